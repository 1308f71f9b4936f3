#pragma once
// The render layer's answers to the console's drawing table (foundation/console/ConsoleDrawing.h):
// the current renderer (`render`) and a cFont. The program installs them at start-up.

void InstallConsoleDrawing();

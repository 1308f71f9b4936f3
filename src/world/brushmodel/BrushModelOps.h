#pragma once
// The world layer's answers to the model instances' brush-model table (model/BrushModelOps.h):
// brush models of the current level (g_world). The program installs them at start-up.

void InstallBrushModelOps();

#pragma once
// A test, benchmark or fuzz program's start: it fills in the start-up interfaces of the layers it
// links, as the game's start (app/LayerServices.h) fills in all of them. A program that links the
// layers only up to, say, world fills in the console's drawing, the render companions and the
// brush models, and leaves the entity classes to the layers it does not link. CMake's
// zr_link_layers chooses the object (cmake/Layers.cmake: the stages). Main thread, first thing.

void InstallLinkedLayerServices();

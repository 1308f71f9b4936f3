#pragma once
// The program's side of the layers' start-up interfaces. A lower layer that must reach a higher
// one calls an interface of its own that the program fills in here, once, before anything runs:
// the entity registry's list of classes (the effects' and the objects'), the console's drawing
// (the renderer and the fonts), the managers the render interface makes and frees with its own
// (the model and animation managers, the light engine, the level's way to the shaders), the
// model instances' brush models (the level's), the entities' bodies (the physics'), the client's
// head-up display and first-person gun (the program's) and the server's and the entities' saved
// games (the menus' profile). The game's start calls it first; so does every test, benchmark and
// fuzz program that builds the game's parts without the game's start. Main thread, before any
// other thread starts.

void InstallLayerServices();

#pragma once
// The world: the one loaded level that the game server and the game client of this process
// share. g_world (world/bsp/BspTree.h) and g_decalManager (world/decal/DecalManager.h) are set
// only here: WorldLoadMap loads a level by name, or resets the one already loaded in place, and
// WorldUnLoadMap releases everything the level brought (tree, path grid, decals, the effects'
// level state). The world counter grows with every tree made, so an entity that kept the counter
// of the level it linked into can tell when that level is gone.
//
// Promises:
// - Map names come from remote servers, console commands and mods: a name that could reach
//   outside the data tree ("..", a drive letter, a leading separator, 200 characters or more) is
//   refused with a log line, and nothing is loaded or released.
// - A failed load leaves no world and no name; the next load of any name reads its file.
// - Each service (renderer, sound, light engine, application, effects) is called only when it
//   exists, so the same code runs in tests and on a dedicated server.
// - Main thread only.

#include "world/LoadedLevel.h"

class cBspTree;

// Longest map name accepted, in characters.
inline constexpr int kMaxMapNameLength = 199;

// Loads "Bsp\<name>.bsp" (or keeps, or resets in place, the map of that name already loaded,
// letter case ignored). 1 when the map is loaded, 0 on failure, a null or a refused name.
int WorldLoadMap(const char* name);
// Releases the loaded level; nothing when none is loaded. The world counter stays.
void WorldUnLoadMap();
// Non-zero: asking again for the loaded map resets it in place (decals, breakables, path grid,
// lights) instead of keeping it as it is.
void WorldAllowMapReset(int flag);
// The name the loaded map was asked for, as the caller gave it; null when none is loaded.
const char* GetWorldMapName();
// 1 when the name may name a map ("mp\dm1" may; "..\x", "C:x", "\x" and overlong names may
// not), else 0. The one check of map names: every level load goes through it.
int IsValidMapName(const char* name);

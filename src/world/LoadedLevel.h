#pragma once
// What the entities ask of the loaded level beside its tree (g_world): the world counter and the
// level's path grid. The game's world (game/World.h) sets both as it loads and releases levels;
// they lie here, below the entities, so that reading them takes nothing of the game. Main thread
// only.

class cPathGrid;

// The number of trees the game's world has made so far.
int GetWorldRefCount();
// The loaded level's path grid; null without a level or when the level has none.
cPathGrid* GetWorldPathGrid();

// The game's world only: one more tree was made; the level's path grid (null for none).
void CountWorldTree();
void SetWorldPathGrid(cPathGrid* grid);

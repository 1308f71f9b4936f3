/*
 * Keeps two file-local values behind accessors: a tree count that is only incremented, and a grid
 * pointer that is stored, never freed.
 */
#include "world/LoadedLevel.h"

namespace
{
int s_loadedTreeCount = 0;
cPathGrid* s_loadedPathGrid = nullptr;
} // namespace

int GetWorldRefCount()
{
    return s_loadedTreeCount;
}

cPathGrid* GetWorldPathGrid()
{
    return s_loadedPathGrid;
}

void CountWorldTree()
{
    ++s_loadedTreeCount;
}

void SetWorldPathGrid(cPathGrid* grid)
{
    s_loadedPathGrid = grid;
}

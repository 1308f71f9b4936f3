// cBspTree: the first step of the read-only walk of the game server's link chains (an entity's
// leaves), whatever side the global link switch selects. The other steps are inline in BspTree.h.

#include "world/bsp/BspTreeServerLinks.h"

int cBspTree::FirstServerLeafOf(const cObjEntity* entity, int* leaf) const
{
    return FirstServerLeaf(*this, entity, leaf);
}

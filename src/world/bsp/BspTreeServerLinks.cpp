// cBspTree: the first step of the read-only walk of the game server's link chains (an entity's
// leaves), whatever side the global link switch selects. The other steps are inline in BspTree.h.

#include "world/bsp/BspEntityLink.h"
#include "world/bsp/BspTree.h"

int cBspTree::FirstServerLeafOf(const cObjEntity* entity, int* leaf) const
{
    if (!entity || entity->m_linkSide != kBspServerSide)
        return -1;
    const tBspLinkPool& pool = m_pools[BSP_POOL_ENTITY_LEAF][kBspServerSide];
    const int link = BspValidLink(pool, entity->m_leafLinkHead);
    if (link == -1 || pool.m_links[link].m_entity != entity)
        return -1;
    *leaf = pool.m_links[link].m_leaf;
    return link;
}

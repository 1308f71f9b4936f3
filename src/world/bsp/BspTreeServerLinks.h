#pragma once
// The first step of the read-only walk of the game server's link chains, inline for the walks
// that take it for every entity of the table every frame (the snapshots); the other steps are
// inline in BspTree.h.

#include "world/bsp/BspEntityLink.h"
#include "world/bsp/BspTree.h"

// As cBspTree::FirstServerLeafOf: the first link of the entity's server-side leaf chain, -1 when
// it has none, with that link's leaf.
inline int FirstServerLeaf(const cBspTree& tree, const cObjEntity* entity, int* leaf)
{
    if (!entity || entity->m_linkSide != kBspServerSide)
        return -1;
    const tBspLinkPool& pool = tree.GetLinkPool(BSP_POOL_ENTITY_LEAF, kBspServerSide);
    const int link = BspValidLink(pool, entity->m_leafLinkHead);
    if (link == -1 || pool.m_links[link].m_entity != entity)
        return -1;
    *leaf = pool.m_links[link].m_leaf;
    return link;
}

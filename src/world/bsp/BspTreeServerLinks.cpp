// cBspTree: the read-only walk of the game server's link chains (an entity's leaves, a leaf's
// entities) that the physics uses, whatever side the global link switch selects. Indices are
// checked against the pools, so a stale head ends the walk instead of reading past a pool.

#include "world/bsp/BspEntityLink.h"
#include "world/bsp/BspTree.h"

namespace
{
constexpr int kServerSide = 1;

int ValidLink(const tBspLinkPool& pool, int index)
{
    return index >= 0 && index < pool.m_count ? index : -1;
}
} // namespace

int cBspTree::FirstServerLeafOf(const cObjEntity* entity, int* leaf) const
{
    if (!entity || entity->m_linkSide != kServerSide)
        return -1;
    const tBspLinkPool& pool = m_pools[BSP_POOL_ENTITY_LEAF][kServerSide];
    const int link = ValidLink(pool, entity->m_leafLinkHead);
    if (link == -1 || pool.m_links[link].m_entity != entity)
        return -1;
    *leaf = pool.m_links[link].m_leaf;
    return link;
}

int cBspTree::NextServerLeafOf(int link, int* leaf) const
{
    const tBspLinkPool& pool = m_pools[BSP_POOL_ENTITY_LEAF][kServerSide];
    if (ValidLink(pool, link) == -1)
        return -1;
    const int next = ValidLink(pool, pool.m_links[link].m_next);
    if (next != -1)
        *leaf = pool.m_links[next].m_leaf;
    return next;
}

int cBspTree::FirstServerEntityIn(int leaf, cObjEntity** entity) const
{
    if (leaf < 0 || leaf >= m_leafCount)
        return -1;
    const tBspLinkPool& pool = m_pools[BSP_POOL_LEAF_ENTITY][kServerSide];
    const int link = ValidLink(pool, m_leaves[leaf].m_linkHead[kServerSide]);
    if (link != -1)
        *entity = pool.m_links[link].m_entity;
    return link;
}

int cBspTree::NextServerEntityIn(int link, cObjEntity** entity) const
{
    const tBspLinkPool& pool = m_pools[BSP_POOL_LEAF_ENTITY][kServerSide];
    if (ValidLink(pool, link) == -1)
        return -1;
    const int next = ValidLink(pool, pool.m_links[link].m_next);
    if (next != -1)
        *entity = pool.m_links[next].m_entity;
    return next;
}

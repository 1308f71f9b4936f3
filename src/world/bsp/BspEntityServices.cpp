// The level tree's answers to the entity system's queries (its service table).

#include "entity/EntityServices.h"
#include "foundation/debug/Guard.h"
#include "world/bsp/BspEntityLink.h"
#include "world/bsp/BspTree.h"

namespace
{
int ServiceGetLeaf(cBspTree* tree, const cVector3& point, int startNode)
{
    return tree ? tree->GetLeaf(point, startNode) : -1;
}

// Content 0 also answers a leaf outside 0 to m_leafCount - 1, so the -1 that ServiceGetLeaf gives
// without a tree can be passed straight in.
int ServiceGetLeafContents(cBspTree* tree, int leaf)
{
    return tree && leaf >= 0 && leaf < tree->m_leafCount ? tree->m_leaves[leaf].m_content : 0;
}

void ServiceEntsInBound(cBspTree* tree, const tAABB* box, cObjEntity** entities, int* count)
{
    // The count is written even without a tree, so a caller may loop up to it; the entities array
    // is then left untouched.
    if (tree)
        tree->EntsInBound(box, entities, count);
    else
        *count = 0;
}

int ServicePoint2Point(cBspTree* tree, const cVector3& from, const cVector3& to, int mask)
{
    // Without a tree this answers 1, whereas ServiceEntSeeEnt answers 0.
    return tree ? tree->Point2Point(from, to, mask) : 1;
}

int ServiceEntSeeEnt(cBspTree* tree, cObjEntity* a, const cVector3& pointA, cObjEntity* b,
                     const cVector3& pointB, int mask)
{
    return tree ? tree->EntSeeEnt(a, pointA, b, pointB, mask) : 0;
}

// With no level loaded the links died with the last one: only the heads are reset.
void ServiceClearEntity(cObjEntity* entity)
{
    if (g_world)
        g_world->ClearEntity(entity);
    // Reset only after the tree's ClearEntity, which still sees the old heads and side.
    EntLeafHead(entity) = -1;
    EntCacheHead(entity) = -1;
    EntLinkSide(entity) = -1;
}
} // namespace

// Can run before a level is loaded, since each handler tests for a null tree on every call.
void InstallBspEntityServices()
{
    g_entityServices.GetLeaf = ServiceGetLeaf;
    g_entityServices.GetLeafContents = ServiceGetLeafContents;
    g_entityServices.EntsInBound = ServiceEntsInBound;
    g_entityServices.Point2Point = ServicePoint2Point;
    g_entityServices.EntSeeEnt = ServiceEntSeeEnt;
    g_entityServices.ClearEntity = ServiceClearEntity;
}

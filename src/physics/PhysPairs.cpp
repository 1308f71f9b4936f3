/*
 * Finds touching pairs of physics objects and hands their contacts to the manager. AskBsp takes
 * the active objects in turn, walks the leaves each one's entity is linked into and treats the
 * other entities there as candidates; those that pass its filters go to NarrowPhase in a
 * tPairContext. NarrowPhase picks the test by which side has a brush model and by the collision
 * flags. Most tests write to the manager's shared m_contact, so a hit must be reported before the
 * next test overwrites it. The manager's m_nColData count tells AskBsp when its cached boxes are
 * stale.
 */
#include "physics/PhysPairs.h"

#include "entity/ObjEntity.h"
#include "foundation/debug/Guard.h"
#include "physics/PhysList.h"
#include "physics/PhysManager.h"
#include "physics/PhysObj.h"
#include "physics/PhysicsObject.h"
#include "world/brushmodel/BspModel.h"
#include "world/bsp/BspTree.h"

#include <cmath>

namespace
{
// Each call spends the flag: a box already marked as updated is used as it stands this once, and
// the next call recomputes it unless the flag is set again in between.
void RefreshBound(cObjEntity* e)
{
    if (!e->m_bBoundUpdated)
        e->UpdateAABB();
    e->m_bBoundUpdated = 0;
}

// Touching faces do not count: a box ending at 5 and one starting at 5 do not overlap. The negated
// test also rejects a NaN bound, since comparisons with NaN are false.
bool StrictOverlap(const tAABB& a, const tAABB& b)
{
    for (int i = 0; i < 3; ++i)
        if (!(a.m_max[i] > b.m_min[i] && a.m_min[i] < b.m_max[i]))
            return false;
    return true;
}

// The entity's box, grown on every axis thinner than 0.04 x the body's speed.
tAABB GrownBound(const cObjEntity* e, const cPhysObj* body)
{
    tAABB box = e->m_bound;
    const float grow = 0.04f * body->m_linVel.Length();
    for (int i = 0; i < 3; ++i)
        if (box.m_max[i] - box.m_min[i] < grow)
        {
            box.m_min[i] -= grow;
            box.m_max[i] += grow;
        }
    return box;
}

// The object's collision box: a copy of its box shape with negative half-sizes raised to 0; a
// sphere or cylinder shape stands in as its upright bounding box. False without a shape.
bool GeomBox(cPhysManager* m, cPhysicsObject* o, tBox& out)
{
    const int slot = o->m_body->m_index;
    const tGeomObject* g = m->m_geomObjects[slot];
    if (!g || !g->m_shape)
        return false;
    switch (g->m_kind)
    {
    case 4:
        out = *static_cast<const tBox*>(g->m_shape);
        for (float& h : out.m_extents)
            if (h < 0.0f)
                h = 0.0f;
        break;
    case 5:
    {
        const tCylinder* c = static_cast<const tCylinder*>(g->m_shape);
        // The cylinder's axis is taken as y, so radius 2 and half-height 5 give half-sizes 2, 5,
        // 2.
        MakeBox(c->m_radius, c->m_halfHeight, c->m_radius, out);
        out.m_center = c->m_center;
        break;
    }
    case 6:
    {
        const tSphere* s = static_cast<const tSphere*>(g->m_shape);
        MakeBox(s->m_radius, s->m_radius, s->m_radius, out);
        out.m_center = s->m_center;
        break;
    }
    default:
        // Returning false leaves out unfilled, so callers must check the result before using the
        // box.
        return false;
    }
    TransformBox(out);
    return true;
}

// A brush of the body's model as an oriented box in the world, and its centre in the body's
// previous pose.
void PlaceBrush(const tModelBrush& brush, const cPhysObj* body, tBox& out, cVector3& previous)
{
    const cMatrix3& R = body->m_orientation2;
    for (int i = 0; i < 3; ++i)
    {
        out.m_axes[i] = MulVectorMatrix33(brush.m_axes[i], R);
        const float h = brush.m_extents[i];
        out.m_extents[i] = h < 0.0f ? 0.0f : h;
    }
    // Rotate first, then translate: the brush centre is relative to the body, and adding the
    // position first would swing it about the world origin.
    out.m_center = VectorAdd(MulVectorMatrix33(brush.m_centre, R), body->m_pos);
    out.m_radius = 0.0f;
    TransformBox(out);
    // The old orientation is applied too, so an off-centre brush shows motion even when the body
    // only spins in place.
    previous = VectorAdd(MulVectorMatrix33(brush.m_centre, body->m_state->m_orientation2),
                         body->m_state->m_pos);
}

// Skips a pair already met this step (with a brush model), else marks it met.
bool PairListStep(cPhysicsObject* a, cPhysicsObject* b)
{
    // Both lists are searched because only a's list is written: when b is the active object, the
    // same pair arrives with the roles exchanged. The mark is made before any box test, so a miss
    // is not retried either.
    if (a->m_colidedList->IsInList(b) || b->m_colidedList->IsInList(a))
        return false;
    a->m_colidedList->AddObject2List(b);
    return true;
}

// One candidate pair: e is the entity of a, and o that of b. AskBsp fills it by position, so the
// field order must match its initialiser.
struct tPairContext
{
    cPhysManager* m;
    cPhysicsObject* a;
    cPhysicsObject* b;
    cObjEntity* e;
    cObjEntity* o;
};

// Passes 0 for the swapped argument, so it suits only records made with a's box given first to
// BoxVsBox.
void Report(tPairContext& p, tColisionInfo& rec)
{
    p.m->AddPhysManagerColisionData(p.a, p.b, &rec, 0);
}

// Reports each brush hit at once, so one pair can yield several records. modelIsA says which side
// owns the brushes and keeps a's box first in BoxVsBox either way, as Report needs.
void ModelAgainstBox(tPairContext& p, cBspModel* model, const tAABB& against, const tBox& box,
                     const cVector3& boxPrev, bool modelIsA)
{
    cPhysObj* owner = modelIsA ? p.a->m_body : p.b->m_body;
    for (int i = 0; i < model->m_brushCount; ++i)
    {
        const tModelBrush& brush = model->m_brushes[i];
        // Rejects cheaply before the brush is placed. The two bounds are compared directly, so
        // they must be in the same space.
        if (!StrictOverlap(brush.m_bounds, against))
            continue;
        tBox placed;
        cVector3 prev;
        PlaceBrush(brush, owner, placed, prev);
        tColisionInfo& rec = p.m->m_contact;
        const int hit = modelIsA ? BoxVsBox(placed, box, &prev, &boxPrev, rec, 0)
                                 : BoxVsBox(box, placed, &boxPrev, &prev, rec, 0);
        if (hit)
            Report(p, rec);
    }
}

// For a side with a model, flag 0x02 tests its brushes one by one; failing that, flag 0x01 lets
// its plain shape box stand in; with neither the pair gives no contact. With both set, the brushes
// win.
void NarrowPhase(tPairContext& p)
{
    cPhysManager* m = p.m;
    cPhysObj* ba = p.a->m_body;
    cPhysObj* bb = p.b->m_body;
    const int slotA = ba->m_index, slotB = bb->m_index;
    cBspModel* modelA = p.a->m_hasColModel ? m->m_colModels[slotA] : nullptr;
    cBspModel* modelB = p.b->m_hasColModel ? m->m_colModels[slotB] : nullptr;
    const int flagsA = p.a->m_colFlags, flagsB = p.b->m_colFlags;
    if (!modelA && !modelB)
    {
        // AskBsp's grown boxes let more pairs through, but one without models goes on only if the
        // ungrown boxes overlap too.
        if (!StrictOverlap(p.e->m_bound, p.o->m_bound))
            return;
        int swapped = 0;
        if (m->TestColision(p.a, p.b, &swapped))
            m->AddPhysManagerColisionData(p.a, p.b, &m->m_contact, swapped);
        return;
    }
    if (!PairListStep(p.a, p.b))
        return;
    tBox boxA, boxB;
    const bool hasBoxA = GeomBox(m, p.a, boxA), hasBoxB = GeomBox(m, p.b, boxB);
    const cVector3 prevA = ba->m_state->m_pos, prevB = bb->m_state->m_pos;
    if (modelA && modelB)
    {
        if (flagsA & 0x02)
        {
            for (int i = 0; i < modelA->m_brushCount; ++i)
            {
                const tModelBrush& brush = modelA->m_brushes[i];
                // B's whole shape box is a gate ahead of B's brushes: a brush of A that misses it
                // is dropped.
                if (!StrictOverlap(brush.m_bounds, modelB->m_bounds) || !hasBoxB)
                    continue;
                tBox placedA;
                cVector3 prevBrushA;
                PlaceBrush(brush, ba, placedA, prevBrushA);
                // When B has flag 0x02 this hit only opens the way to B's brushes and is not
                // itself reported.
                tColisionInfo local{};
                if (!BoxVsBox(placedA, boxB, &prevBrushA, &prevB, local, 0))
                    continue;
                if (flagsB & 0x02)
                    ModelAgainstBox(p, modelB, brush.m_bounds, placedA, prevBrushA, false);
                else if (flagsB & 0x01)
                    Report(p, local);
            }
        }
        else if ((flagsA & 0x01) && hasBoxA && hasBoxB)
        {
            tColisionInfo& rec = m->m_contact;
            if (!BoxVsBox(boxA, boxB, &prevA, &prevB, rec, 0))
                return;
            if (flagsB & 0x02)
                ModelAgainstBox(p, modelB, modelA->m_bounds, boxA, prevA, false);
            else if (flagsB & 0x01)
                Report(p, rec);
        }
        return;
    }
    if (modelA)
    {
        if (!hasBoxB)
            return;
        if (flagsA & 0x02)
            ModelAgainstBox(p, modelA, p.o->m_bound, boxB, prevB, true);
        else if ((flagsA & 0x01) && hasBoxA)
        {
            tColisionInfo& rec = m->m_contact;
            if (BoxVsBox(boxA, boxB, &prevA, &prevB, rec, 0))
                Report(p, rec);
        }
        return;
    }
    if (!hasBoxA)
        return;
    if (flagsB & 0x02)
        ModelAgainstBox(p, modelB, p.e->m_bound, boxA, prevA, false);
    else if ((flagsB & 0x01) && hasBoxB)
    {
        if (!StrictOverlap(GrownBound(p.e, ba), GrownBound(p.o, bb)))
            return;
        // At speed 50 a half-size of 1 is raised to 2, while one of 3 stays.
        const float growA = 0.04f * ba->m_linVel.Length(), growB = 0.04f * bb->m_linVel.Length();
        for (int i = 0; i < 3; ++i)
        {
            boxA.m_extents[i] = fmaxf(boxA.m_extents[i], growA);
            boxB.m_extents[i] = fmaxf(boxB.m_extents[i], growB);
        }
        // GeomBox ran TransformBox with the old half-sizes, so it must run again before the test.
        TransformBox(boxA);
        TransformBox(boxB);
        tColisionInfo& rec = m->m_contact;
        if (BoxVsBox(boxA, boxB, &prevA, &prevB, rec, 0))
            Report(p, rec);
    }
}
} // namespace

int AskBsp(cPhysManager* m, cBspTree* tree)
{
    GUARD("AskBsp");
    if (!m || !tree)
        return 0;
    int visited = 0;
    for (int place = 0; place < m->m_activeObjects->NObjectsInList(); ++place)
    {
        const int slot = m->m_activeObjects->ObjectIndex(place);
        if (slot < 0 || slot >= m->m_maxObjects)
            continue;
        cPhysicsObject* a = m->m_objects[slot];
        if (!a || !a->m_entity)
            continue;
        ++visited;
        cObjEntity* e = a->m_entity;
        RefreshBound(e);
        // Until a contact is reported nothing in this pass moves a body or changes its speed (a
        // report may run a game callback, which may): so E, met again in each of its leaves,
        // needs no new UpdateAABB, and its grown box holds for every candidate. The reports
        // counted when each was last formed; grownAt -1: not formed yet (most bodies meet no
        // candidate at all).
        int refreshedAt = m->m_nColData, grownAt = -1;
        tAABB grownE{};
        int leaf = -1;
        for (int leafLink = tree->FirstServerLeafOf(e, &leaf); leafLink != -1;
             leafLink = tree->NextServerLeafOf(leafLink, &leaf))
        {
            cObjEntity* o = nullptr;
            for (int link = tree->FirstServerEntityIn(leaf, &o); link != -1;
                 link = tree->NextServerEntityIn(link, &o))
            {
                if (!o)
                    continue;
                if (o == e)
                {
                    // If E's box was formed at 5 reports and the count is now 7, the box is
                    // renewed here and the grown box is marked for rebuilding.
                    if (m->m_nColData != refreshedAt)
                    {
                        RefreshBound(e);
                        refreshedAt = m->m_nColData;
                        grownAt = -1;
                    }
                    continue;
                }
                // Unlike E, a candidate is refreshed at each meeting, so both the grown test and
                // NarrowPhase see its current box.
                RefreshBound(o);
                cPhysicsObject* b = o->m_physModel;
                if (!b || b == a)
                    continue;
                // Slots of another world would name other objects in the records.
                const int slotB = b->m_body->m_index;
                // The slot must lead back to b itself, because NarrowPhase uses it to index the
                // manager's shape and model tables.
                if (b->m_physManager != m || slotB < 0 || slotB >= m->m_maxObjects ||
                    m->m_objects[slotB] != b)
                    continue;
                if (!m->StillTestColision(a, b))
                    continue;
                ++m->m_nPairCandidates;
                if (m->m_nColData != grownAt)
                {
                    grownAt = m->m_nColData;
                    grownE = GrownBound(e, a->m_body);
                }
                if (!StrictOverlap(grownE, GrownBound(o, b->m_body)))
                    continue;
                // Counted after the grown boxes meet, so m_nPairCandidates grows by the pairs they
                // rejected as well and this does not.
                ++m->m_nPairTests;
                tPairContext p{m, a, b, e, o};
                NarrowPhase(p);
            }
        }
    }
    return visited;
    UNGUARD;
}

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
void RefreshBound(cObjEntity* e)
{
    if (!e->m_bBoundUpdated)
        e->UpdateAABB();
    e->m_bBoundUpdated = 0;
}

bool StrictOverlap(const tAABB& a, const tAABB& b)
{
    for (int i = 0; i < 3; ++i)
        if (!(a.m_max[i] > b.m_min[i] && a.m_min[i] < b.m_max[i]))
            return false;
    return true;
}

// The entity's box, grown on every axis thinner than 0.04 x the body's speed. A body at rest
// grows nothing (growing by 0 changes no bound): its box as it stands.
tAABB GrownBound(const cObjEntity* e, const cPhysObj* body)
{
    tAABB box = e->m_bound;
    const cVector3& v = body->m_linVel;
    if (v.x == 0.0f && v.y == 0.0f && v.z == 0.0f)
        return box;
    const float grow = 0.04f * v.Length();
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
    out.m_center = VectorAdd(MulVectorMatrix33(brush.m_centre, R), body->m_pos);
    out.m_radius = 0.0f;
    TransformBox(out);
    previous = VectorAdd(MulVectorMatrix33(brush.m_centre, body->m_state->m_orientation2),
                         body->m_state->m_pos);
}

// Skips a pair already met this step (with a brush model), else marks it met.
bool PairListStep(cPhysicsObject* a, cPhysicsObject* b)
{
    if (a->m_colidedList->IsInList(b) || b->m_colidedList->IsInList(a))
        return false;
    a->m_colidedList->AddObject2List(b);
    return true;
}

struct tPairContext
{
    cPhysManager* m;
    cPhysicsObject* a;
    cPhysicsObject* b;
    cObjEntity* e;
    cObjEntity* o;
};

void Report(tPairContext& p, tColisionInfo& rec)
{
    p.m->AddPhysManagerColisionData(p.a, p.b, &rec, 0);
}

void ModelAgainstBox(tPairContext& p, cBspModel* model, const tAABB& against, const tBox& box,
                     const cVector3& boxPrev, bool modelIsA)
{
    cPhysObj* owner = modelIsA ? p.a->m_body : p.b->m_body;
    for (int i = 0; i < model->m_brushCount; ++i)
    {
        const tModelBrush& brush = model->m_brushes[i];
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
                if (!StrictOverlap(brush.m_bounds, modelB->m_bounds) || !hasBoxB)
                    continue;
                tBox placedA;
                cVector3 prevBrushA;
                PlaceBrush(brush, ba, placedA, prevBrushA);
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
        const float growA = 0.04f * ba->m_linVel.Length(), growB = 0.04f * bb->m_linVel.Length();
        for (int i = 0; i < 3; ++i)
        {
            boxA.m_extents[i] = fmaxf(boxA.m_extents[i], growA);
            boxB.m_extents[i] = fmaxf(boxB.m_extents[i], growB);
        }
        TransformBox(boxA);
        TransformBox(boxB);
        tColisionInfo& rec = m->m_contact;
        if (BoxVsBox(boxA, boxB, &prevA, &prevB, rec, 0))
            Report(p, rec);
    }
}

// A candidate already met in an earlier leaf of the active body's walk, and how far it got: 0
// refused before the bounding-box test, 1 refused by it, 2 past it to the narrow phase.
struct tMet
{
    const cObjEntity* o;
    int reached;
};
// The candidates remembered per body; one met after the list is full is simply worked out again.
constexpr int kMetMax = 8;

// The walk of one active body A (entity E) through its leaves.
//
// Until a contact is reported nothing in the pass moves a body or changes its speed, its flags or
// its lists (a report may run a game callback, which may), so what was worked out since the last
// report still holds (the ...At values are the report counts when each was): E, met again in
// each of its leaves, needs no new UpdateAABB; its grown box holds for every candidate (grownAt
// -1: not formed yet, as most bodies meet no candidate at all); a candidate met again from a
// shared leaf gets the same refresh, verdicts and narrow result as the first time (a pair with a
// brush model is refused by its collided list then), so only its counts are repeated. E's own
// refresh after a report moves its box: the verdicts remembered before it go.
struct tBodyWalk
{
    cPhysManager* m;
    cPhysicsObject* a;
    cObjEntity* e;
    int grownAt, metAt, nMet;
    tAABB grownE;
    tMet met[kMetMax];
};

// E met again in one of its leaves after a report (refreshedAt is kept by the walk itself, so the
// common case, nothing reported, is one compare in the walk).
[[gnu::noinline]] void MeetSelfAfterReport(tBodyWalk& w, int& refreshedAt)
{
    RefreshBound(w.e);
    refreshedAt = w.m->m_nColData;
    w.grownAt = -1;
    w.nMet = 0;
}

// Another entity O met in one of E's leaves. Out of line: most leaves hold E alone, and the walk
// stays lean without this.
[[gnu::noinline]] void MeetOther(tBodyWalk& w, cObjEntity* o)
{
    cPhysManager* m = w.m;
    if (m->m_nColData != w.metAt)
    {
        w.metAt = m->m_nColData;
        w.nMet = 0;
    }
    for (int i = 0; i < w.nMet; ++i)
        if (w.met[i].o == o)
        {
            m->m_nPairCandidates += int16_t(w.met[i].reached >= 1);
            m->m_nPairTests += int16_t(w.met[i].reached >= 2);
            return;
        }
    tMet* note = w.nMet < kMetMax ? &w.met[w.nMet++] : nullptr;
    if (note)
        *note = {o, 0};
    RefreshBound(o);
    cPhysicsObject* a = w.a;
    cPhysicsObject* b = o->m_physModel;
    if (!b || b == a)
        return;
    // Slots of another world would name other objects in the records.
    const int slotB = b->m_body->m_index;
    if (b->m_physManager != m || slotB < 0 || slotB >= m->m_maxObjects ||
        m->m_objects[slotB] != b)
        return;
    if (!m->StillTestColision(a, b))
        return;
    ++m->m_nPairCandidates;
    if (note)
        note->reached = 1;
    if (m->m_nColData != w.grownAt)
    {
        w.grownAt = m->m_nColData;
        w.grownE = GrownBound(w.e, a->m_body);
    }
    if (!StrictOverlap(w.grownE, GrownBound(o, b->m_body)))
        return;
    ++m->m_nPairTests;
    if (note)
        note->reached = 2;
    tPairContext p{m, a, b, w.e, o};
    NarrowPhase(p);
}

// The pairs of one active body, in the order of its leaves and of each leaf's entities.
void PairsOf(cPhysManager* m, cBspTree* tree, cPhysicsObject* a)
{
    cObjEntity* e = a->m_entity;
    RefreshBound(e);
    tBodyWalk w;
    w.m = m;
    w.a = a;
    w.e = e;
    w.metAt = m->m_nColData;
    w.grownAt = -1;
    w.nMet = 0;
    int refreshedAt = m->m_nColData;
    const int* reports = &m->m_nColData;
    int first = -1;
    int leafLink = tree->FirstServerLeafOf(e, &first);
    for (int leaf = first; leafLink != -1; leafLink = tree->NextServerLeafOf(leafLink, &leaf))
    {
        cObjEntity* o = nullptr;
        for (int link = tree->FirstServerEntityIn(leaf, &o); link != -1;
             link = tree->NextServerEntityIn(link, &o))
        {
            if (o == e)
            {
                if (*reports != refreshedAt)
                    MeetSelfAfterReport(w, refreshedAt);
            }
            else if (o)
                MeetOther(w, o);
        }
    }
}
} // namespace

int AskBsp(cPhysManager* m, cBspTree* tree)
{
    GUARD("AskBsp");
    if (!m || !tree)
        return 0;
    int visited = 0;
    cPhysList* active = m->m_activeObjects;
    // The list changes only through a report's callback, like everything else in PairsOf.
    int count = active->NObjectsInList(), countAt = m->m_nColData;
    for (int place = 0; place < count; ++place)
    {
        const int slot = active->ObjectIndex(place);
        cPhysicsObject* a = slot >= 0 && slot < m->m_maxObjects ? m->m_objects[slot] : nullptr;
        if (a && a->m_entity)
        {
            ++visited;
            PairsOf(m, tree, a);
        }
        if (m->m_nColData != countAt)
        {
            count = active->NObjectsInList();
            countAt = m->m_nColData;
        }
    }
    return visited;
    UNGUARD;
}

// cPhysManager: the fixed step, the collision pass (pairs, then the level with its brush pass)
// and the solve pass.

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "physics/Joint.h"
#include "physics/PhysLevel.h"
#include "physics/PhysList.h"
#include "physics/PhysManager.h"
#include "physics/PhysObj.h"
#include "physics/PhysPairs.h"
#include "physics/PhysicsObject.h"
#include "world/brushmodel/BspModel.h"
#include "world/bsp/BspTree.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace
{
constexpr float kStep = 0.02f;
// What a solved body pair is left overlapping by: twice the box test's threshold of contact.
constexpr float kRestingOverlap = 0.002f;

cPhysicsObject* ActiveAt(cPhysManager* m, int place)
{
    const int slot = m->m_activeObjects->ObjectIndex(place);
    return slot >= 0 && slot < m->m_maxObjects ? m->m_objects[slot] : nullptr;
}

// The shape of an object when it is of the object's shape kind; null otherwise (a record of
// another kind is never read as this one).
void* ShapeOf(cPhysManager* m, cPhysicsObject* o, int kind)
{
    const int slot = o->m_body->m_index;
    if (slot < 0 || slot >= m->m_maxObjects)
        return nullptr;
    const tGeomObject* g = m->m_geomObjects[slot];
    return g && g->m_kind == kind && o->m_geomType == kind ? g->m_shape : nullptr;
}

// The box the level tests probe: the box shape itself, or for a sphere or a cylinder its upright
// bounding box (a sphere or cylinder record is no box).
tBox* LevelBox(cPhysManager* m, cPhysicsObject* o, tBox& scratch)
{
    const int slot = o->m_body->m_index;
    const tGeomObject* g = m->m_geomObjects[slot];
    if (!g || !g->m_shape)
        return nullptr;
    switch (g->m_kind)
    {
    case 4:
        return static_cast<tBox*>(g->m_shape);
    case 5:
    {
        const tCylinder* c = static_cast<const tCylinder*>(g->m_shape);
        MakeBox(c->m_radius, c->m_halfHeight, c->m_radius, scratch);
        scratch.m_center = c->m_center;
        return &scratch;
    }
    case 6:
    {
        const tSphere* s = static_cast<const tSphere*>(g->m_shape);
        MakeBox(s->m_radius, s->m_radius, s->m_radius, scratch);
        scratch.m_center = s->m_center;
        return &scratch;
    }
    default:
        return nullptr;
    }
}

void PlaceShape(tGeomObject* g, cPhysicsObject* o, const cPhysObj* b, int withTests, bool hasModel)
{
    switch (g->m_kind)
    {
    case 4:
    {
        tBox* box = static_cast<tBox*>(g->m_shape);
        box->m_center = *o->m_pPosition;
        if (o->m_geomType != 4 || (withTests && (o->m_kind == 8 || b->m_isPlayer)))
            break;
        if (hasModel)
        {
            for (int i = 0; i < 3; ++i)
                box->m_axes[i] = MulVectorMatrix33(b->m_colModelAxes.GetRow(i), b->m_orientation2);
            TransformBox(*box);
        }
        else
            TransformBoxAbs(*box, b->m_orientation2);
        break;
    }
    case 5:
        static_cast<tCylinder*>(g->m_shape)->m_center = *o->m_pPosition;
        break;
    case 6:
        static_cast<tSphere*>(g->m_shape)->m_center = *o->m_pPosition;
        break;
    default:
        break;
    }
}
} // namespace

int cPhysManager::Update(float frameTime)
{
    GUARD("cPhysManager::Update");
    // A bad frame time (a stopped clock, a NaN) runs nothing and keeps the carried time.
    if (!std::isfinite(frameTime) || frameTime < 0.0f)
        return 0;
    const float total = frameTime + m_accumTime;
    m_timeScale = kStep / 0.02f;
    const double all = std::floor(double(total / kStep));
    int n = all > 0.0 ? int(std::fmin(all, double(kPhysMaxStepsPerFrame))) : 0;
    if (all > kPhysMaxStepsPerFrame)
    {
        const double dropped = all - kPhysMaxStepsPerFrame;
        m_droppedSteps += uint32_t(std::fmin(dropped, 4e9));
        LogPrintf(LOG_PHYS, "PHYS - frame of %g s: %d steps run, %.0f dropped\n", double(frameTime),
                  n, dropped);
    }
    for (int i = 0; i < n; ++i)
    {
        m_nActive = 0;
        UpdateSoftHumans(kStep);
        ActivateUserObjects();
        ActivateObjects();
        ComputeForcesAndTorques();
        ComputeConstraints();
        Integrate(kStep);
        Flush();
        TestColisions();
        SolveColisions();
        ApplyConstraints();
        DeactivateObjects();
        Flush();
        SetState();
        ++m_stepsRun;
    }
    // The time carried is what the steps did not use; steps dropped take their time with them.
    m_accumTime = total - kStep * float(all > kPhysMaxStepsPerFrame ? all : double(n));
    if (m_accumTime < 0.0f)
        m_accumTime = 0.0f;
    if (n > 0)
        m_nActive = m_activeObjects->NObjectsInList();
    return n > 0;
    UNGUARD;
}

void cPhysManager::UpdateSoftHumans(float step)
{
    GUARD("cPhysManager::UpdateSoftHumans");
    for (int place = 0; place < m_softHumans->NObjectsInList(); ++place)
    {
        const int slot = m_softHumans->ObjectIndex(place);
        cPhysicsObject* ragdoll = slot >= 0 && slot < m_maxObjects ? m_objects[slot] : nullptr;
        if (!ragdoll || !ragdoll->m_body->m_active)
            continue;
        for (float t = 0.0f; t < step; t += step * 0.5f)
            ragdoll->Update(step * 0.5f);
    }
    UNGUARD;
}

void cPhysManager::ComputeForcesAndTorques()
{
    GUARD("cPhysManager::ComputeForcesAndTorques");
    for (int place = 0; place < m_activeObjects->NObjectsInList(); ++place)
        if (cPhysicsObject* o = ActiveAt(this, place))
            o->ComputeForcesAndTorques();
    UNGUARD;
}

void cPhysManager::Integrate(float step)
{
    GUARD("cPhysManager::Integrate");
    ApplyUserSpeeds();
    for (int place = 0; place < m_activeObjects->NObjectsInList(); ++place)
        if (cPhysicsObject* o = ActiveAt(this, place))
            o->Integrate(step);
    UNGUARD;
}

void cPhysManager::ComputeConstraints()
{
    GUARD("cPhysManager::ComputeConstraints");
    for (int slot = 0; slot < m_nJointSlots; ++slot)
        if (m_joints[slot] && m_joints[slot]->m_pConstraint)
            m_joints[slot]->m_pConstraint->ComputeConstraint();
    UNGUARD;
}

void cPhysManager::ApplyConstraints()
{
    GUARD("cPhysManager::ApplyConstraints");
    for (int slot = 0; slot < m_nJointSlots; ++slot)
        if (m_joints[slot] && m_joints[slot]->m_pConstraint)
            m_joints[slot]->m_pConstraint->ApplyConstraint();
    UNGUARD;
}

void cPhysManager::SetState()
{
    GUARD("cPhysManager::SetState");
    for (int place = 0; place < m_activeObjects->NObjectsInList(); ++place)
        if (cPhysicsObject* o = ActiveAt(this, place))
            o->SetState();
    UNGUARD;
}

void cPhysManager::Flush()
{
    GUARD("cPhysManager::Flush");
    for (int place = 0; place < m_activeObjects->NObjectsInList(); ++place)
    {
        cPhysicsObject* o = ActiveAt(this, place);
        if (!o)
            continue;
        cPhysObj* b = o->m_body;
        if (!b->m_jointed || b->m_orizontalizeJointed)
            b->m_orientation2 = b->m_orientation;
        const int slot = b->m_index;
        if (o->m_hasGeomObject && m_geomObjects[slot] && m_geomObjects[slot]->m_shape)
            PlaceShape(m_geomObjects[slot], o, b, 1, o->m_hasColModel && m_colModels[slot]);
    }
    UNGUARD;
}

void cPhysManager::Flush(cPhysicsObject* object)
{
    GUARD("cPhysManager::Flush");
    const int slot = object->m_body->m_index;
    if (slot < 0 || slot >= m_maxObjects || m_objects[slot] != object || !m_geomObjects[slot] ||
        !m_geomObjects[slot]->m_shape)
        return;
    PlaceShape(m_geomObjects[slot], object, object->m_body, 0,
               object->m_hasColModel && m_colModels[slot]);
    UNGUARD;
}

// --- the collision pass ---

void cPhysManager::TestColisions()
{
    GUARD("cPhysManager::TestColisions");
    for (int place = 0; place < m_activeObjects->NObjectsInList(); ++place)
        if (cPhysicsObject* o = ActiveAt(this, place))
        {
            o->m_body->ResetColisionParameters();
            o->m_colidedList->ResetList();
        }
    m_nColData = 0;
    AskBsp(this, g_world);
    LevelPass();
    UNGUARD;
}

void cPhysManager::LevelPass()
{
    GUARD("cPhysManager::LevelPass");
    for (int place = 0; place < m_activeObjects->NObjectsInList(); ++place)
    {
        cPhysicsObject* o = ActiveAt(this, place);
        if (!o || !(o->m_testColisions & 0x01) || (o->m_ignoreColisions & 0x01) ||
            !o->m_hasGeomObject)
            continue;
        cPhysObj* b = o->m_body;
        tBox scratch;
        tBox* box = LevelBox(this, o, scratch);
        if (!box)
            continue;
        int c = 0, unmerged = 0;
        cVector3 points[16];
        int r;
        const bool mover = o->m_kind == 2;
        bool usedCorners = false;
        if (mover)
        {
            if (b->m_isPlayer && (o->m_colFlags & 0x08))
            {
                // Steps in the air: after 8 of them the player's box is probed at its corners.
                if (b->m_levelFromGround > 100)
                    ++b->m_wasDeactivated;
                else
                    b->m_wasDeactivated = 1;
            }
            if (b->m_wasDeactivated < 9)
                r = AABoxOnBsp(g_world, box, &c, m_levelContacts, o->m_colFlags);
            else
            {
                r = BABoxOnBsp(g_world, box, g_vectorZero, &c, m_levelContacts, &unmerged, points,
                               0x10);
                usedCorners = true;
            }
        }
        else if (const tGeomObject* g = m_geomObjects[b->m_index]; g && g->m_kind == 6)
            r = SphereOnBsp(g_world, *static_cast<const tSphere*>(g->m_shape), &c, m_levelContacts,
                            &unmerged, points, o->m_colFlags);
        else
            r = BABoxOnBsp(g_world, box, g_vectorZero, &c, m_levelContacts, &unmerged, points,
                           o->m_colFlags);
        if (r == 2)
        {
            o->Return2PrevPosition();
            b->m_linVel = g_vectorZero;
            b->m_angVel = g_vectorZero;
            o->ForceActivateObject();
            m_stuckObjects->AddObject2List(o);
            continue;
        }
        if (r == 0)
            continue;
        const int slot = b->m_index;
        if (!mover && b->m_managerId == m_id && o->m_hasColModel && m_colModels[slot] &&
            (o->m_colFlags & 0x02))
        {
            BrushPass(o, &c, &r);
            if (r != 1)
                continue;
        }
        else if (!mover)
        {
            if (b->m_managerId == m_id)
                for (int i = 0; i < unmerged; ++i)
                    b->AddColisionPoint(&points[i]);
        }
        else if (usedCorners && b->m_isPlayer)
        {
            bool floor = false;
            for (int i = 0; i < c; ++i)
                if (m_levelContacts[i].m_normal.y > 0.70711f)
                    floor = true;
            if (floor && AABoxOnBsp(g_world, box, &c, m_levelContacts, o->m_colFlags) != 1)
                continue;
        }
        b->m_colliding = 1;
        for (int i = 0; i < c; ++i)
            AddPhysManagerColisionData(o, nullptr, &m_levelContacts[i], 0);
    }
    UNGUARD;
}

void cPhysManager::BrushPass(cPhysicsObject* o, int* count, int* result)
{
    GUARD("cPhysManager::BrushPass");
    cPhysObj* b = o->m_body;
    cBspModel* model = m_colModels[b->m_index];
    int c = 0;
    int R = 0;
    // SetColModel refuses larger models; one that grew past the limit is left out of the step.
    if (model->m_brushCount > kPhysMaxBrushes)
    {
        *count = 0;
        *result = 0;
        return;
    }
    const cMatrix3& R2 = b->m_orientation2;
    for (int j = 0; j < model->m_brushCount; ++j)
    {
        const tModelBrush& brush = model->m_brushes[j];
        tBox placed;
        for (int i = 0; i < 3; ++i)
        {
            placed.m_axes[i] = MulVectorMatrix33(brush.m_axes[i], R2);
            placed.m_extents[i] = brush.m_extents[i];
        }
        placed.m_center = VectorAdd(MulVectorMatrix33(brush.m_centre, R2), b->m_pos);
        placed.m_radius = 0.0f;
        int cj = 0, unmerged = 0;
        cVector3 points[16];
        const int rj = BABoxOnBsp(g_world, &placed, g_vectorZero, &cj, m_brushContacts, &unmerged,
                                  points, o->m_colFlags);
        if (rj == 1)
        {
            R = 1;
            for (int i = 0; i < unmerged; ++i)
                b->AddColisionPoint(&points[i]);
        }
        else if (rj == 2)
        {
            o->Return2PrevPosition();
            b->m_linVel = g_vectorZero;
            b->m_angVel = g_vectorZero;
            o->ForceActivateObject();
            m_stuckObjects->AddObject2List(o);
            b->m_nColisionPoints = 0;
            R = 2;
            continue;
        }
        // The level contacts hold 1024 records: what does not fit is dropped and counted.
        for (int i = 0; i < cj; ++i)
        {
            if (c >= kPhysLevelContacts)
            {
                m_droppedLevelContacts += uint32_t(cj - i);
                break;
            }
            m_levelContacts[c++] = m_brushContacts[i];
        }
    }
    *count = c;
    *result = R;
    UNGUARD;
}

int cPhysManager::TestColision(cPhysicsObject* a, cPhysicsObject* b, int* swapped)
{
    GUARD("cPhysManager::TestColision");
    const int ka = a->m_geomType, kb = b->m_geomType;
    void* sa = ShapeOf(this, a, ka);
    void* sb = ShapeOf(this, b, kb);
    if (!sa || !sb)
        return 0;
    tColisionInfo& rec = m_contact;
    // Only the box pair writes a corner list; no other test may pass on an earlier pair's.
    rec.m_nPoints = 0;
    int hit = 0;
    switch (ka * 10 + kb)
    {
    case 44:
        hit = BoxVsBox(*static_cast<tBox*>(sa), *static_cast<tBox*>(sb), &a->m_body->m_state->m_pos,
                       &b->m_body->m_state->m_pos, rec, 0);
        break;
    case 45:
        hit = CylinderVsBox(*static_cast<tCylinder*>(sb), *static_cast<tBox*>(sa), rec, 0);
        if (hit)
            *swapped = 1;
        break;
    case 46:
        hit = SphereVsBox(*static_cast<tSphere*>(sb), *static_cast<tBox*>(sa), rec, 1);
        if (hit)
            *swapped = 1;
        break;
    case 54:
        hit = CylinderVsBox(*static_cast<tCylinder*>(sa), *static_cast<tBox*>(sb), rec, 0);
        break;
    case 55:
        hit = CylinderVsCylinder(*static_cast<tCylinder*>(sa), *static_cast<tCylinder*>(sb), rec);
        break;
    case 56:
        hit = SphereVsCylinder(*static_cast<tSphere*>(sb), *static_cast<tCylinder*>(sa), rec);
        if (hit)
            *swapped = 1;
        break;
    case 64:
        hit = SphereVsBox(*static_cast<tSphere*>(sa), *static_cast<tBox*>(sb), rec, 1);
        break;
    case 65:
        hit = SphereVsCylinder(*static_cast<tSphere*>(sa), *static_cast<tCylinder*>(sb), rec);
        break;
    case 66:
        hit = SphereVsSphere(*static_cast<tSphere*>(sa), *static_cast<tSphere*>(sb), rec);
        break;
    default:
        return 0;
    }
    return hit ? 1 : 0;
    UNGUARD;
}

int cPhysManager::StillTestColision(cPhysicsObject* a, cPhysicsObject* b)
{
    if ((a->m_ignoreColisions & 0x07) || (b->m_ignoreColisions & 0x07))
        return 0;
    const bool moverA = a->m_kind == 2 || a->m_kind == 8;
    const bool moverB = b->m_kind == 2 || b->m_kind == 8;
    const bool aAsks = (a->m_testColisions & (moverB ? 0x04 : 0x02)) != 0;
    const bool bAsks = (b->m_testColisions & (moverA ? 0x04 : 0x02)) != 0;
    if (!aAsks && !bAsks)
        return 0;
    // The lists last, and only when they hold anything: the pair search asks this for every body
    // in the leaves of every active one.
    const cPhysBaseList* listA = a->m_noColisionList->m_impl;
    const cPhysBaseList* listB = b->m_noColisionList->m_impl;
    return !(listA->m_count > 0 && a->m_noColisionList->IsInList(b)) &&
           !(listB->m_count > 0 && b->m_noColisionList->IsInList(a));
}

int cPhysManager::StillSolveColision(cPhysicsObject* a, cPhysicsObject* b)
{
    const bool aAccepts = (a->m_solveColisions & (b->m_kind == 2 ? 0x04 : 0x02)) != 0;
    const bool bAccepts = (b->m_solveColisions & (a->m_kind == 2 ? 0x04 : 0x02)) != 0;
    return aAccepts && bAccepts;
}

void cPhysManager::AddPhysManagerColisionData(cPhysicsObject* a, cPhysicsObject* b,
                                              tColisionInfo* contact, int flip)
{
    GUARD("cPhysManager::AddPhysManagerColisionData");
    if (m_nColData >= m_colDataCapacity - 1)
    {
        const int capacity = m_colDataCapacity * 2;
        m_colData = static_cast<tPhysManagerColisionData*>(
            SREALLOC(sizeof(tPhysManagerColisionData) * size_t(capacity), m_colData));
        m_colDataCapacity = capacity;
    }
    cPhysObj* ba = a->m_body;
    ba->m_colliding = 1;
    tPhysManagerColisionData& d = m_colData[m_nColData];
    if (!b)
    {
        d.m_withLevel = 1;
        d.m_slotA = ba->m_index;
        d.m_slotB = -1;
        d.m_contact = *contact;
        d.m_contact.m_refPos = ba->m_pos;
        d.m_separation =
            fabsf(DotProduct(VectorSubtract(contact->m_point, ba->m_pos), contact->m_normal)) +
            contact->m_depth;
        ++m_nColData;
        if ((a->m_callbackFlags & 0x02) && a->m_colisionCallback)
            a->m_colisionCallback(a->m_callbackData, nullptr);
        return;
    }
    cPhysObj* bb = b->m_body;
    bb->m_colliding = 1;
    d.m_withLevel = 0;
    if (flip)
        contact->m_normal = VectorNegate(contact->m_normal);
    d.m_slotA = ba->m_index;
    d.m_slotB = bb->m_index;
    d.m_separation = fabsf(DotProduct(VectorSubtract(ba->m_pos, bb->m_pos), contact->m_normal)) +
                     contact->m_depth;
    d.m_contact = *contact;
    d.m_contact.m_refPos = g_vectorZero;
    // The record's own corner list (a box pair's face contact writes the corners that reach
    // into the other box, so a box resting on a box shows its support); a test that writes none
    // is represented by its contact point.
    if (contact->m_nPoints > 0)
        for (int i = 0; i < contact->m_nPoints && i < 15; ++i)
        {
            ba->AddColisionPoint(&contact->m_points[i]);
            bb->AddColisionPoint(&contact->m_points[i]);
        }
    else
    {
        ba->AddColisionPoint(&contact->m_point);
        bb->AddColisionPoint(&contact->m_point);
    }
    ++m_nColData;
    if ((a->m_callbackFlags & 0x01) && a->m_colisionCallback)
        a->m_colisionCallback(a->m_callbackData, b->m_callbackData);
    if ((b->m_callbackFlags & 0x01) && b->m_colisionCallback)
        b->m_colisionCallback(b->m_callbackData, a->m_callbackData);
    UNGUARD;
}

// --- the solve pass ---

void cPhysManager::SolveColisions()
{
    GUARD("cPhysManager::SolveColisions");
    for (int place = 0; place < m_activeObjects->NObjectsInList(); ++place)
        if (cPhysicsObject* o = ActiveAt(this, place))
            o->m_body->m_onGround = 0;
    bool planesReset = false;
    auto resetPlanes = [&]()
    {
        for (int place = 0; place < m_activeObjects->NObjectsInList(); ++place)
            if (cPhysicsObject* o = ActiveAt(this, place))
                o->m_body->ResetPlaneContacts();
        planesReset = true;
    };
    for (int i = 0; i < m_nColData; ++i)
    {
        tPhysManagerColisionData& d = m_colData[i];
        if (d.m_slotA < 0 || d.m_slotA >= m_maxObjects)
            continue;
        cPhysicsObject* a = m_objects[d.m_slotA];
        if (d.m_withLevel)
        {
            if (!planesReset)
                resetPlanes();
            if (!a || !(a->m_solveColisions & 0x01) || m_stuckObjects->IsInList(a))
                continue;
            tColisionInfo& c = d.m_contact;
            // The body may have left the plane since the contact was found.
            if (fabsf(DotProduct(VectorSubtract(c.m_point, *a->m_pPosition), c.m_normal)) >=
                d.m_separation)
            {
                c.m_depth = 0.0f;
                c.m_refPos = a->m_body->m_pos;
            }
            a->m_body->ResetColisionImpulses();
            a->TakeDamage();
            a->SolveColisions(nullptr, &c, g_vectorZero);
            continue;
        }
        if (d.m_slotB < 0 || d.m_slotB >= m_maxObjects)
            continue;
        cPhysicsObject* b = m_objects[d.m_slotB];
        if (!a || !b || a->m_kind == 9 || b->m_kind == 9 || a->m_kind == 8 || b->m_kind == 8)
            continue;
        if (!StillSolveColision(a, b) || m_stuckObjects->IsInList(a) || m_stuckObjects->IsInList(b))
            continue;
        tColisionInfo& c = d.m_contact;
        const float dist =
            fabsf(DotProduct(VectorSubtract(*a->m_pPosition, *b->m_pPosition), c.m_normal));
        // The depth is what the pair overlaps now along the normal, also when that is more than
        // was found: a solve earlier in the pass may have pushed the two together (the floor
        // lifting a crate into the one it carries), and only a depth that may grow carries such
        // a push up a stack within the step. Kept from growing, every level of an awake stack
        // stays one step of fall deeper in the one below.
        c.m_depth = dist > d.m_separation ? 0.0f : d.m_separation - dist;
        // Bodies resting on bodies are left overlapping by a little more than the box test's
        // threshold (0.001): pushed apart to exactly touching, a pile that moves as one (woken
        // together, all falling the same step) shows no overlap, loses every contact between
        // its bodies and falls through itself, one level per step, and never settles.
        c.m_depth = c.m_depth > kRestingOverlap ? c.m_depth - kRestingOverlap : 0.0f;
        // A face contact of two boxes lists the corners of the one box that reach past the
        // other's face, pulled onto it: the pair is pushed at their middle, under a crate that
        // rests flat, and not at the one deepest corner the box test names. Pushed at a corner,
        // every crate of a stack gains the same small turn at every step, and a stack that
        // statics says stands walks and falls.
        if (const int listed = std::min(int(c.m_nPoints), 15);
            listed >= 2 && a->m_geomType == 4 && b->m_geomType == 4)
        {
            cVector3 sum = g_vectorZero;
            for (int k = 0; k < listed; ++k)
                sum = VectorAdd(sum, c.m_points[k]);
            c.m_point = VectorScale(sum, 1.0f / float(listed));
        }
        a->m_body->AddColisionPoint(&c.m_point);
        b->m_body->AddColisionPoint(&c.m_point);
        a->TakeDamage();
        b->TakeDamage();
        a->m_body->ResetColisionImpulses();
        b->m_body->ResetColisionImpulses();
        TestIfTakeDamage(a, b, &c.m_normal, &d);
        // TestIfTakeDamage may exchange the slots (a rolling band second).
        cPhysicsObject* first = m_objects[d.m_slotA];
        cPhysicsObject* second = m_objects[d.m_slotB];
        first->SolveColisions(second, &c, g_vectorZero);
        first->ActivateObject();
        second->ActivateObject();
    }
    if (!planesReset)
        resetPlanes();
    for (int place = 0; place < m_activeObjects->NObjectsInList(); ++place)
        if (cPhysicsObject* o = ActiveAt(this, place))
            o->ResetLevelFromGround();
    m_nColData = 0;
    m_stuckObjects->ResetList();
    RemoveExternalObjects();
    UNGUARD;
}

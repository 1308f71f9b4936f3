// cPhysManager: waking and putting to sleep (the wake-up pass, the sleep pass with the settling
// of standing players and the groups that sleep together), the user speeds of commanded bodies
// and the damage decision of a body pair.

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "physics/PhysList.h"
#include "physics/PhysManager.h"
#include "physics/PhysObj.h"
#include "physics/PhysicsObject.h"

#include <cmath>
#include <initializer_list>

namespace
{
// Decides which bodies are awake, turns player commands into velocity and settles whether a
// colliding pair takes damage. Requests to wake or sleep go into lists first; ActivateObjects and
// DeactivateObjects work through them later and empty them. In each step, cPhysManager::Update
// prepares the commanded players, starts the queued objects, adds the command speeds at
// integration and, once collisions are solved, looks for groups that can sleep. Contacts saved on
// sleeping bodies are what ActivateBodiesInContact follows to wake their neighbours. The lists
// give slot numbers, and a slot out of range is read as no object.
cPhysicsObject* At(cPhysManager* m, cPhysList* list, int place)
{
    const int slot = list->ObjectIndex(place);
    return slot >= 0 && slot < m->m_maxObjects ? m->m_objects[slot] : nullptr;
}

// Does the same lookup for a plain slot number, such as the m_bodyIndex of a contact. The -1 that
// marks a level plane gives null here instead of reading in front of the array.
cPhysicsObject* Slot(cPhysManager* m, int slot)
{
    return slot >= 0 && slot < m->m_maxObjects ? m->m_objects[slot] : nullptr;
}

// Works on a copy, so the normal or move direction passed in keeps its own length.
cVector3 Unit(cVector3 v)
{
    v.Normalize();
    return v;
}

// The y of a unit normal leaning 45 degrees from the vertical (cosine 0.70711). A plane with a
// smaller y counts as too steep to be a floor, and a move with a larger y counts as too steep a
// climb.
constexpr float kFloorY = 0.70711f;
} // namespace

// --- the lists ---

int cPhysManager::AddObject2Activate(cPhysicsObject* object)
{
    // An object that is already awake is reported as a success without being queued.
    if (m_activeObjects->IsInList(object))
        return 1;
    m_objectsToActivate->AddObject2List(object);
    // The list is asked again after the add, so the result is 0 if the object did not get in.
    return m_objectsToActivate->IsInList(object);
}

void cPhysManager::AddObject2ForceActivate(cPhysicsObject* object)
{
    m_objectsToForceActivate->AddObject2List(object);
}

void cPhysManager::AddObject2Deactivate(cPhysicsObject* object)
{
    m_objectsToDeactivate->AddObject2List(object);
}

// The second argument is ignored; the slot overload merely passes it along.
void cPhysManager::AddActiveObject2List(cPhysicsObject* object, int)
{
    m_activeObjects->AddObject2List(object);
}

void cPhysManager::AddActiveObject2List(int slot, int flag)
{
    if (cPhysicsObject* o = Slot(this, slot))
        AddActiveObject2List(o, flag);
}

void cPhysManager::RemoveObjectFromActiveList1(cPhysicsObject* object)
{
    m_activeObjects->RemoveObjectFromList(object);
}

// Accepts only bodies marked as players and ignores null, which is why the slot overload can hand
// over the result of Slot unchecked.
void cPhysManager::AddObject2ActivateByPlayer1(cPhysicsObject* object)
{
    if (object && object->m_body && object->m_body->m_isPlayer)
        m_objectsToActivateByPlayer->AddObject2List(object);
}

void cPhysManager::AddObject2ActivateByPlayer(int slot)
{
    AddObject2ActivateByPlayer1(Slot(this, slot));
}

void cPhysManager::RemoveObjectFromObject2ActivateByPlayerList1(cPhysicsObject* object)
{
    m_objectsToActivateByPlayer->RemoveObjectFromList(object);
}

void cPhysManager::RemoveObjectFromObject2ActivateByPlayerList(int slot)
{
    if (cPhysicsObject* o = Slot(this, slot))
        RemoveObjectFromObject2ActivateByPlayerList1(o);
}

// --- waking ---

void cPhysManager::ActivateObjects()
{
    GUARD("cPhysManager::ActivateObjects");
    // The count is read again on each turn, so an object that Start appends to the list being
    // walked is started in the same pass.
    for (cPhysList* list : {m_objectsToActivate, m_objectsToForceActivate})
        for (int place = 0; place < list->NObjectsInList(); ++place)
            if (cPhysicsObject* o = At(this, list, place))
                o->Start();
    m_objectsToActivate->ResetList();
    m_objectsToForceActivate->ResetList();
    UNGUARD;
}

// Wakes the neighbours saved in the body's contact list. Neighbours already awake or queued are
// passed over, and the saved list is then emptied so that the same contacts do not wake anything
// again.
void cPhysManager::ActivateBodiesInContact(cPhysicsObject* object)
{
    GUARD("cPhysManager::ActivateBodiesInContact");
    cPhysObj* body = object->m_body;
    if (body->m_managerId != m_id)
        return;
    for (int i = 0; i < body->m_nBodiesInContact; ++i)
    {
        const tBodyInContact& c = body->m_bodiesInContact[i];
        // A slot number means something only within its own manager; the same number from another
        // manager would wake an unrelated object here.
        if (c.m_bodyIndex < 0 || c.m_managerId != m_id)
            continue;
        cPhysicsObject* other = Slot(this, c.m_bodyIndex);
        if (other && !m_activeObjects->IsInList(other) && !m_objectsToActivate->IsInList(other))
            other->ForceActivateObject();
    }
    body->m_nBodiesInContact = 0;
    UNGUARD;
}

void cPhysManager::ActivateBodiesInContactIfNeeded()
{
    GUARD("cPhysManager::ActivateBodiesInContactIfNeeded");
    for (int place = 0; place < m_activeObjects->NObjectsInList(); ++place)
        if (cPhysicsObject* o = At(this, m_activeObjects, place))
            ActivateBodiesInContact(o);
    UNGUARD;
}

void cPhysManager::ActivateAllObjects()
{
    GUARD("cPhysManager::ActivateAllObjects");
    for (int slot = 0; slot < m_nObjectSlots; ++slot)
    {
        cPhysicsObject* o = m_objects[slot];
        if (!o)
            continue;
        // Old collision results are cleared before the wake, so the body does not start from
        // contacts of an earlier step.
        o->m_body->ResetColisionInfo();
        o->m_body->ResetColisionParameters();
        o->ForceActivateObject();
        o->m_body->m_nBodiesInContact = 0;
        // Goes straight into the active list, so the object counts as awake at once and does not
        // wait for the next ActivateObjects.
        AddActiveObject2List(slot, 0);
    }
    UNGUARD;
}

// --- sleeping ---

void cPhysManager::Prepare2DeactivateObjects()
{
    GUARD("cPhysManager::Prepare2DeactivateObjects");
    for (int place = 0; place < m_activeObjects->NObjectsInList(); ++place)
    {
        cPhysicsObject* o = At(this, m_activeObjects, place);
        if (o && o->TestStop())
        {
            o->m_body->ForceDeactivate(1);
            // Set after ForceDeactivate on purpose: whatever that call leaves in m_active, the
            // body comes out of this pass still marked active.
            o->m_body->m_active = 1;
        }
    }
    UNGUARD;
}

// Runs after the solve, in three stages: standing players are settled against level planes,
// candidates for sleep are gathered, then each candidate either sleeps or is kept awake by what it
// touches. The order matters, because a candidate can only be judged against the complete
// candidate list.
void cPhysManager::DeactivateObjects()
{
    GUARD("cPhysManager::DeactivateObjects");
    // Ragdolls that have settled.
    for (int place = 0; place < m_softHumans->NObjectsInList(); ++place)
        if (cPhysicsObject* r = At(this, m_softHumans, place))
            if (r->TestStop())
                r->m_body->m_active = 0;

    // Standing players settle against their planes.
    const int activeCount = m_activeObjects->NObjectsInList();
    for (int place = 0; place < activeCount && place < m_activeObjects->NObjectsInList(); ++place)
    {
        cPhysicsObject* o = At(this, m_activeObjects, place);
        if (!o)
            continue;
        cPhysObj* b = o->m_body;
        if (!b->m_isPlayer || !b->IsOnGround() || o->m_fly)
            continue;
        cVector3 carry = g_vectorZero;
        // Counts the level planes (m_bodyIndex of -1) to size both arrays. The filling loop uses
        // the same test, so e ends equal to k; with no planes nothing is allocated and nothing is
        // freed.
        int k = 0;
        for (int i = 0; i < b->m_nContacts; ++i)
            k += b->m_contacts[i].m_bodyIndex == -1;
        // Two scratch arrays of plane entries (normal, depth), freed before the next body.
        cVector3* normals =
            k ? static_cast<cVector3*>(SMALLOC(sizeof(cVector3) * size_t(k))) : nullptr;
        float* depths = k ? static_cast<float*>(SMALLOC(sizeof(float) * size_t(k))) : nullptr;
        int e = 0;
        const cVector3& v = b->m_lastLinVel;
        for (int i = 0; i < b->m_nContacts; ++i)
        {
            const tPhysContact& c = b->m_contacts[i];
            if (c.m_bodyIndex != -1)
                continue;
            const cVector3& n = c.m_normal;
            const float ns = DotProduct(n, c.m_surfaceVel);
            // The plane's surface is moving into the body faster than the body moves away, so its
            // motion is collected. With a normal of (0,1,0), a surface rising at 1 and a body at
            // rest, 0 < 1 adds (0,1,0), which becomes a lift of 0.02 in one step.
            if (DotProduct(n, v) < ns)
                carry = VectorAdd(carry, VectorScale(n, ns));
            normals[e] = n;
            depths[e] = c.m_depth;
            // A plane the body is not moving into is replaced by a vector perpendicular to the
            // vertical axis. Its y is then 0, so it sorts behind the planes that face upwards.
            if (DotProduct(n, v) >= 0.0f)
                normals[e] = Unit(CrossProduct(g_axisY, n));
            ++e;
        }
        // Sorts by falling y, so index 0 is the most upward entry. The depths are swapped along
        // with the normals, since the tests below pair depths[0] with normals[0].
        for (int i = 0; i < e; ++i)
            for (int j = i + 1; j < e; ++j)
                if (normals[j].y > normals[i].y)
                {
                    const cVector3 tn = normals[i];
                    normals[i] = normals[j];
                    normals[j] = tn;
                    const float td = depths[i];
                    depths[i] = depths[j];
                    depths[j] = td;
                }
        // With one plane or none the solved position stands, and the surface motion is not added
        // on top.
        if (e <= 1)
            carry = g_vectorZero;
        else if (e == 2)
        {
            // When the second plane is too steep for a floor, the body may only slide along the
            // line where the two planes meet. For a floor (0,1,0), a wall (1,0,0) and a velocity
            // of (-3,-1,2), d is (0,0,-1) and the body moves 0.04 along z from its position in
            // m_state; the motion into wall and floor is dropped.
            if (normals[1].y < kFloorY)
            {
                const cVector3 d = Unit(CrossProduct(normals[0], normals[1]));
                b->m_pos = VectorAdd(b->m_state->m_pos, VectorScale(d, 0.02f * DotProduct(d, v)));
                // Only an overlap deeper than 0.05 is pushed out; a shallower one is left alone.
                if (depths[0] > 0.05f)
                    b->m_pos = VectorAdd(b->m_pos, VectorScale(normals[0], depths[0]));
            }
        }
        else if (e == 3)
        {
            // Three planes leave no free direction, so the body goes back to its position in
            // m_state, apart from the push out of a deep overlap and the carry. With four or more
            // even the push is left out.
            b->m_pos = b->m_state->m_pos;
            if (depths[0] > 0.05f)
                b->m_pos = VectorAdd(b->m_pos, VectorScale(normals[0], depths[0]));
        }
        else
            b->m_pos = b->m_state->m_pos;
        b->m_pos = VectorAdd(b->m_pos, VectorScale(carry, 0.02f));
        if (normals)
            SFREE(normals);
        if (depths)
            SFREE(depths);
    }

    // The candidates for sleep.
    for (int place = 0; place < m_activeObjects->NObjectsInList(); ++place)
    {
        cPhysicsObject* o = At(this, m_activeObjects, place);
        // A forced wake outranks sleep, so these objects are never candidates. The same test
        // guards all three sources.
        if (o && !m_objectsToForceActivate->IsInList(o) && o->TestStop())
            m_deactivateCandidates->AddObject2List(o);
    }
    for (int place = 0; place < m_objectsToActivate->NObjectsInList(); ++place)
    {
        cPhysicsObject* o = At(this, m_objectsToActivate, place);
        if (o && !m_objectsToForceActivate->IsInList(o) && o->TestStop())
            m_deactivateCandidates->AddObject2List(o);
    }
    for (int place = 0; place < m_objectsToDeactivate->NObjectsInList(); ++place)
    {
        cPhysicsObject* o = At(this, m_objectsToDeactivate, place);
        // An explicit request to sleep needs no TestStop, unlike the two sources above.
        if (o && !m_objectsToForceActivate->IsInList(o))
            m_deactivateCandidates->AddObject2List(o);
    }

    // Groups: a candidate touching anything awake keeps itself and that awake; the others sleep
    // with their contacts saved.
    const int candidates = m_deactivateCandidates->NObjectsInList();
    for (int place = 0; place < candidates; ++place)
    {
        cPhysicsObject* x = At(this, m_deactivateCandidates, place);
        if (!x || x->m_body->m_managerId != m_id)
            continue;
        cPhysObj* bx = x->m_body;
        bool awake = false;
        for (int i = 0; i < bx->m_nContacts && !awake; ++i)
        {
            const tPhysContact& c = bx->m_contacts[i];
            cPhysicsObject* o =
                c.m_bodyIndex >= 0 && c.m_managerId == m_id ? Slot(this, c.m_bodyIndex) : nullptr;
            if (o)
            {
                // A neighbour that is no candidate is awake, and one in m_keepActive was kept by
                // an earlier turn; either keeps x awake too. This is how wakefulness passes along
                // a chain of touching candidates.
                if (!m_deactivateCandidates->IsInList(o) || m_keepActive->IsInList(o))
                {
                    m_keepActive->AddObject2List(x);
                    m_keepActive->AddObject2List(o);
                    x->ActivateObject();
                    o->ActivateObject();
                    awake = true;
                }
                else
                {
                    // Both bodies save the contact, with opposite normals, so that waking either
                    // one can find the other.
                    const cVector3 back = VectorNegate(c.m_normal);
                    bx->AddBodyInContact(o->m_body, &back);
                    o->m_body->AddBodyInContact(bx, &c.m_normal);
                }
            }
            else
                bx->AddBodyInContact(nullptr, &c.m_normal);
        }
        if (!awake)
            x->Stop();
    }
    // Whatever the kept-awake objects touch stays awake too.
    for (int place = 0; place < m_keepActive->NObjectsInList(); ++place)
    {
        // Needed because candidates are judged in order. If A touches only B, and B touches an
        // awake C, A is stopped first since B is still a candidate; B is then kept for C's sake,
        // and this loop wakes A through B's contact.
        cPhysicsObject* k = At(this, m_keepActive, place);
        if (!k)
            continue;
        const cPhysObj* bk = k->m_body;
        for (int i = 0; i < bk->m_nContacts; ++i)
        {
            const tPhysContact& c = bk->m_contacts[i];
            // Only bodies of this manager: another manager's slot number names someone else here.
            if (c.m_bodyIndex < 0 || c.m_managerId != m_id)
                continue;
            if (cPhysicsObject* o = Slot(this, c.m_bodyIndex))
                o->ForceActivateObject();
        }
    }
    m_deactivateCandidates->ResetList();
    m_keepActive->ResetList();
    // A request to sleep lasts for one pass: if the object was kept awake, it has to be asked for
    // again.
    m_objectsToDeactivate->ResetList();
    UNGUARD;
}

// --- user speeds ---

void cPhysManager::ActivateUserObjects()
{
    GUARD("cPhysManager::ActivateUserObjects");
    for (int place = 0; place < m_activeObjects->NObjectsInList(); ++place)
    {
        cPhysicsObject* o = At(this, m_activeObjects, place);
        // Flying bodies lose their velocity before the commands are applied, so command speeds do
        // not pile up from step to step.
        if (o && o->m_fly)
            o->m_body->m_linVel = g_vectorZero;
    }
    for (int place = 0; place < m_objectsToActivateByPlayer->NObjectsInList(); ++place)
    {
        cPhysicsObject* o = At(this, m_objectsToActivateByPlayer, place);
        if (!o)
            continue;
        // Has to be set before ApplyUserSpeeds, which scales the command by it later in the step.
        // A player neither on the ground nor flying is steered with OnAirCoef.
        o->m_fSpeedCoef = (o->m_body->IsOnGround() || o->m_fly) ? 1.0f : cPhysicsObject::OnAirCoef;
        o->ForceActivateObject();
    }
    UNGUARD;
}

void cPhysManager::ApplyUserSpeeds()
{
    GUARD("cPhysManager::ApplyUserSpeeds");
    for (int place = 0; place < m_objectsToActivateByPlayer->NObjectsInList(); ++place)
        ApplyUserSpeeds(m_objectsToActivateByPlayer->ObjectIndex(place));
    UNGUARD;
}

// Builds the velocity for one commanded body from its key weights: a forward part F and a sideways
// part S, each with a running extra that grows over the steps. The sum is fitted to the floor,
// given the jump, and added to the body's velocity.
void cPhysManager::ApplyUserSpeeds(int slot)
{
    GUARD("cPhysManager::ApplyUserSpeeds");
    cPhysicsObject* o = Slot(this, slot);
    if (!o)
        return;
    cPhysObj* b = o->m_body;
    o->UpdateMovement();
    const float fb = o->m_fForward + o->m_fBackward;
    const float lr = o->m_fStrafeLeft + o->m_fStrafeRight;
    float r = 1.0f, rs = 1.0f, c = o->m_fCrouch;
    o->m_userVel = g_vectorZero;
    if (fb + lr > 0.5f && o->m_fRun != 0.0f)
    {
        r = cPhysicsObject::RunCoef;
        rs = cPhysicsObject::StrafeRunCoef;
        // A crouching player (m_fCrouch below 1) who runs gets CrouchRunCoef in place of the
        // crouch factor.
        if (o->m_fCrouch < 1.0f)
            c = cPhysicsObject::CrouchRunCoef;
    }
    cVector3 F = g_vectorZero, S = g_vectorZero;
    if (fb > 0.5f)
    {
        const cVector3 d = Unit(o->m_moveDir);
        o->m_fForwardSpd = (r - 1.0f) * o->m_fForward * o->m_fForwardSpd +
                           cPhysicsObject::Acceleration * o->m_fForward;
        // The cap also switches the extra off when walking, where r is 1 and the limit is 0. With
        // a RunCoef of 2, a ForwardSpeed of 4 and an Acceleration of 1, holding forward gives
        // extras of 1, 2, 3, 4 and then stays at 4, for a total of 8.
        o->m_fForwardSpd = fminf(o->m_fForwardSpd, cPhysicsObject::ForwardSpeed * (r - 1.0f));
        o->m_fBackwardSpd = (r - 1.0f) * o->m_fBackward * o->m_fBackwardSpd +
                            cPhysicsObject::Acceleration * o->m_fBackward;
        o->m_fBackwardSpd = fminf(o->m_fBackwardSpd, cPhysicsObject::BackwardSpeed * (r - 1.0f));
        // Forward and backward enter with opposite signs, so keys held together work against each
        // other.
        const float s = cPhysicsObject::ForwardSpeed * o->m_fForward -
                        cPhysicsObject::BackwardSpeed * o->m_fBackward + o->m_fForwardSpd -
                        o->m_fBackwardSpd;
        F = VectorScale(d, s * o->m_fSpeedCoef * c);
        o->m_userVel = VectorAdd(o->m_userVel, F);
    }
    else
        o->m_fForwardSpd = o->m_fBackwardSpd = 0.0f;
    if (lr > 0.5f)
    {
        const cVector3 e = Unit(CrossProduct(o->m_moveDir, g_axisY));
        o->m_fStrafeLeftSpd = (rs - 1.0f) * o->m_fStrafeLeft * o->m_fStrafeLeftSpd +
                              cPhysicsObject::StrafeAcceleration * o->m_fStrafeLeft;
        o->m_fStrafeLeftSpd = fminf(o->m_fStrafeLeftSpd, cPhysicsObject::StrafeSpeed * (rs - 1.0f));
        o->m_fStrafeRightSpd = (rs - 1.0f) * o->m_fStrafeRight * o->m_fStrafeRightSpd +
                               cPhysicsObject::StrafeAcceleration * o->m_fStrafeRight;
        o->m_fStrafeRightSpd =
            fminf(o->m_fStrafeRightSpd, cPhysicsObject::StrafeSpeed * (rs - 1.0f));
        const float s2 = cPhysicsObject::StrafeSpeed * o->m_fStrafeLeft -
                         cPhysicsObject::StrafeSpeed * o->m_fStrafeRight + o->m_fStrafeLeftSpd -
                         o->m_fStrafeRightSpd;
        S = VectorScale(e, s2 * o->m_fSpeedCoef * c);
        o->m_userVel = VectorAdd(o->m_userVel, S);
    }
    else
        o->m_fStrafeLeftSpd = o->m_fStrafeRightSpd = 0.0f;
    // m_userVel already holds F plus S; the changes made to M from here on do not reach it.
    cVector3 M = VectorAdd(F, S);
    AdjustMoveDir(o, &M);
    if (M.x != 0.0f || M.y != 0.0f || M.z != 0.0f)
    {
        // On foot, a move that climbs at more than 45 degrees is dropped whole. The zero test
        // before it keeps a zero vector from being normalized.
        if (Unit(M).y > kFloorY && !o->m_fly)
            M = g_vectorZero;
    }
    if (b->IsOnGround() && o->m_fJump > 0.5f)
    {
        b->m_linVel = VectorAdd(b->m_linVel, VectorScale(g_axisY, cPhysicsObject::JumpSpeed));
        // Clearing the command makes one press give one jump. Any upward part of the walk is
        // removed as well, so walking uphill does not add to the jump height.
        o->m_fJump = 0.0f;
        if (M.y > 0.0f)
            M.y = 0.0f;
    }
    b->m_linVel = VectorAdd(b->m_linVel, M);
    o->m_commandApplied = 1;
    UNGUARD;
}

// Bends the move to the floors under the body. One floor takes away the part along its normal, so
// (3,1,0) on a floor (0,1,0) becomes (3,0,0); two or three leave only the part along the line
// where the first two meet; four or more stop the move. Flying bodies keep their direction.
void cPhysManager::AdjustMoveDir(cPhysicsObject* o, cVector3* dir)
{
    GUARD("cPhysManager::AdjustMoveDir");
    if (o->m_fly == 1)
        return;
    const cPhysObj* b = o->m_body;
    // The floors, in a scratch array freed before returning.
    cVector3* floors =
        b->m_nContacts ? static_cast<cVector3*>(SMALLOC(sizeof(cVector3) * size_t(b->m_nContacts)))
                       : nullptr;
    int n = 0;
    // The array has room for every contact, so the floors picked from them always fit.
    for (int i = 0; i < b->m_nContacts; ++i)
        if (b->m_contacts[i].m_bodyIndex == -1 && b->m_contacts[i].m_normal.y >= kFloorY)
            floors[n++] = b->m_contacts[i].m_normal;
    if (n == 1)
        *dir = VectorSubtract(*dir, VectorScale(floors[0], DotProduct(*dir, floors[0])));
    else if (n == 2 || n == 3)
    {
        const cVector3 d = Unit(CrossProduct(floors[0], floors[1]));
        *dir = VectorScale(d, DotProduct(*dir, d));
    }
    else if (n >= 4)
        *dir = g_vectorZero;
    if (floors)
        SFREE(floors);
    UNGUARD;
}

void cPhysManager::UnApplyUserSpeeds()
{
    GUARD("cPhysManager::UnApplyUserSpeeds");
    for (int place = 0; place < m_objectsToActivateByPlayer->NObjectsInList(); ++place)
    {
        cPhysicsObject* o = At(this, m_objectsToActivateByPlayer, place);
        // Takes the command speed back only from bodies off the ground whose m_levelFromGround is
        // still below 100.
        if (o && !o->m_body->IsOnGround() && o->m_body->m_state->m_levelFromGround < 100)
            o->m_body->m_linVel = VectorSubtract(o->m_body->m_linVel, o->m_userVel);
    }
    UNGUARD;
}

// Called by SolveColisions after both bodies have been set to take damage, so this is where that
// is withdrawn. It may also change the record's slots, normal and depth, which is why the caller
// looks both objects up again afterwards.
void cPhysManager::TestIfTakeDamage(cPhysicsObject* a, cPhysicsObject* b, const cVector3*,
                                    tPhysManagerColisionData* record)
{
    GUARD("cPhysManager::TestIfTakeDamage");
    if (a->m_kind == 1 || b->m_kind == 1)
    {
        // Puts the object of kind 1 first in the record. The normal has to turn with the slots, or
        // it would push the pair the wrong way.
        if (b->m_kind == 1)
        {
            record->m_contact.m_normal = VectorNegate(record->m_contact.m_normal);
            const int t = record->m_slotA;
            record->m_slotA = record->m_slotB;
            record->m_slotB = t;
        }
        a->TakeNoDamage();
        b->TakeNoDamage();
        record->m_contact.m_depth = 0.0f;
        return;
    }
    // Damage stands only when both volumes reach 0.002: a body of 0.001 against one of 0.5 spares
    // both.
    if (a->m_volume >= 0.002f && b->m_volume >= 0.002f)
        return;
    a->TakeNoDamage();
    b->TakeNoDamage();
    if ((a->m_body->m_isPlayer || b->m_body->m_isPlayer) &&
        (a->m_body->m_jointed || b->m_body->m_jointed))
    {
        // With no depth and no normal, the solve has neither an overlap nor a direction to push a
        // player and a jointed body apart.
        record->m_contact.m_depth = 0.0f;
        record->m_contact.m_normal = g_vectorZero;
    }
    UNGUARD;
}

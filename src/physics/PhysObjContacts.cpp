// cPhysObj: the contact table, the contacts saved while asleep, the collision points of a step,
// and the resting, stop and crush tests built on them.

#include "foundation/debug/Guard.h"
#include "physics/PhysObj.h"
#include "render/Render.h"

#include <cmath>

namespace
{
// An index of -1 means the body has no place in its manager's list. The contact tables use the
// same -1 for plane records, so callers treat such a body, like a null one, as a plane.
bool HasIndex(const cPhysObj* body)
{
    return body && body->m_index != -1;
}

// Removes by moving the last record into slot i, so order is not kept: taking slot 0 out of A, B,
// C leaves C, B. It needs 0 <= i < count, and a loop that carries on after a removal must look at
// slot i again before it advances.
void RemoveAt(tPhysContact* table, int32_t& count, int i)
{
    table[i] = table[count - 1];
    --count;
}

void RemoveAt(tBodyInContact* table, int32_t& count, int i)
{
    table[i] = table[count - 1];
    --count;
}
} // namespace

void cPhysObj::ResetColisionInfo()
{
    // Only the records below the count are ever read: clearing the whole table (7 KB) made
    // building a body, and so loading a world, cost a page of writes per body.
    for (int i = 0; i < m_nContacts && i < kPhysMaxContacts; ++i)
        m_contacts[i] = tPhysContact{0, g_vectorZero, 0.0f, g_vectorZero, g_vectorZero, -2, -1};
    // Body index -1 stands for a plane in this table, but the lookups stop at m_nBodiesInContact
    // and so do not match these blank records.
    for (int i = 0; i < 16; ++i)
        m_bodiesInContact[i] = tBodyInContact{-1, g_vectorZero, -1};
}

// Looks up an existing record and adds nothing: the result is its slot, or -2 when there is none.
// A body is matched by index and manager together, since the index alone does not tell bodies of
// two managers apart; its normal and surface velocity are ignored.
int cPhysObj::NewContact(cPhysObj* body, const cVector3* normal, const cVector3* surfaceVel)
{
    if (HasIndex(body))
    {
        for (int i = 0; i < m_nContacts; ++i)
            if (m_contacts[i].m_bodyIndex == body->m_index &&
                m_contacts[i].m_managerId == body->m_managerId)
                return i;
        return -2;
    }
    for (int i = 0; i < m_nContacts; ++i)
    {
        const tPhysContact& c = m_contacts[i];
        // Planes have no identity, so they are matched by direction: a dot product above 0.95
        // between unit normals means less than about 18 degrees apart.
        if (c.m_bodyIndex != -1 || DotProduct(c.m_normal, *normal) <= 0.95f)
            continue;
        // Two surfaces facing the same way but moving differently stay separate records, which
        // IsCrushed needs to compare their speeds. The limit is on the squared difference, so
        // about 0.03 in speed.
        const cVector3 d = VectorSubtract(c.m_surfaceVel, *surfaceVel);
        if (DotProduct(d, d) <= 0.001f)
            return i;
    }
    return -2;
}

// Keeps one record per body and one per distinct plane. A contact found again is refreshed and its
// m_old mark cleared, which is how contacts still touching are told from those left over from the
// step before.
void cPhysObj::AddContact(cPhysObj* body, const cVector3* normal, const cVector3* surfaceVel,
                          float depth, cVector3 point)
{
    GUARD("cPhysObj::AddContact");
    if (m_nContacts >= kPhysMaxContacts)
    {
        ++s_droppedEntries;
        return;
    }
    if (HasIndex(body))
    {
        // The zero vectors are only placeholders, because a body that has an index is matched
        // without them.
        const int i = NewContact(body, &g_vectorZero, &g_vectorZero);
        if (i >= 0)
        {
            tPhysContact& c = m_contacts[i];
            c.m_old = 0;
            c.m_normal = *normal;
            c.m_depth = depth;
            c.m_point = point;
            return;
        }
        m_contacts[m_nContacts++] =
            tPhysContact{0, *normal, depth, *surfaceVel, point, body->m_index, body->m_managerId};
        return;
    }
    const int i = NewContact(nullptr, normal, surfaceVel);
    if (i >= 0)
    {
        // A plane seen again only loses its old mark; the normal, depth and point of its first
        // record stay as they were.
        m_contacts[i].m_old = 0;
        return;
    }
    // A plane is stored with index -1 and this body's own manager id, so searches for contacts of
    // other managers pass over it.
    m_contacts[m_nContacts++] =
        tPhysContact{0, *normal, depth, *surfaceVel, point, -1, m_managerId};
    UNGUARD;
}

void cPhysObj::AddColisionPoint(const cVector3* p)
{
    if (m_nColisionPoints >= kPhysMaxContacts)
    {
        ++s_droppedEntries;
        return;
    }
    m_colisionPoints[m_nColisionPoints++] = *p;
}

// Removes the first match only. For a plane the surface velocity plays no part here, unlike in
// NewContact, so of two planes with nearly the same normal the earlier record goes.
void cPhysObj::RemoveContact(cPhysObj* body, const cVector3* normal)
{
    for (int i = 0; i < m_nContacts; ++i)
    {
        const tPhysContact& c = m_contacts[i];
        const bool match =
            body ? (c.m_bodyIndex == body->m_index && c.m_managerId == body->m_managerId)
                 : (c.m_bodyIndex == -1 && DotProduct(c.m_normal, *normal) > 0.95f);
        if (match)
        {
            RemoveAt(m_contacts, m_nContacts, i);
            return;
        }
    }
}

void cPhysObj::RemoveExternContact(int bodyIndex, int managerId)
{
    // Index -1 marks planes, so without this test the call could delete a plane contact.
    if (bodyIndex == -1)
        return;
    for (int i = 0; i < m_nContacts; ++i)
        if (m_contacts[i].m_bodyIndex == bodyIndex && m_contacts[i].m_managerId == managerId)
        {
            RemoveAt(m_contacts, m_nContacts, i);
            return;
        }
}

// The normal is ignored: saved records are removed by body identity only, and a saved plane is
// left alone.
void cPhysObj::RemoveBodyFromContact(cPhysObj* body, const cVector3*)
{
    if (!body)
        return;
    RemoveExternBodyFromContact(body->m_index, body->m_managerId);
}

void cPhysObj::RemoveExternBodyFromContact(int bodyIndex, int managerId)
{
    if (bodyIndex == -1)
        return;
    for (int i = 0; i < m_nBodiesInContact; ++i)
        if (m_bodiesInContact[i].m_bodyIndex == bodyIndex &&
            m_bodiesInContact[i].m_managerId == managerId)
        {
            RemoveAt(m_bodiesInContact, m_nBodiesInContact, i);
            return;
        }
}

void cPhysObj::RemoveContacts()
{
    m_nContacts = 0;
    m_nBodiesInContact = 0;
}

// Finds the first contact with a body of another manager. Planes are excluded by the index test,
// and both outputs are -1 when nothing is found.
void cPhysObj::GetFirstExternContact(int* bodyIndex, int* managerId)
{
    *bodyIndex = -1;
    *managerId = -1;
    for (int i = 0; i < m_nContacts; ++i)
        if (m_contacts[i].m_managerId != m_managerId && m_contacts[i].m_bodyIndex >= 0)
        {
            *bodyIndex = m_contacts[i].m_bodyIndex;
            *managerId = m_contacts[i].m_managerId;
            return;
        }
}

void cPhysObj::GetFirstExternBodyInContact(int* bodyIndex, int* managerId)
{
    *bodyIndex = -1;
    *managerId = -1;
    for (int i = 0; i < m_nBodiesInContact; ++i)
        if (m_bodiesInContact[i].m_managerId != m_managerId &&
            m_bodiesInContact[i].m_bodyIndex >= 0)
        {
            *bodyIndex = m_bodiesInContact[i].m_bodyIndex;
            *managerId = m_bodiesInContact[i].m_managerId;
            return;
        }
}

void cPhysObj::RemoveExternContacts()
{
    // Each pass removes the very record the search found, so the count falls every time and the
    // loop ends. Searching afresh from the start also makes the reordering done by RemoveAt
    // harmless.
    for (;;)
    {
        int index, manager;
        GetFirstExternContact(&index, &manager);
        if (index == -1)
            return;
        RemoveExternContact(index, manager);
    }
}

void cPhysObj::RemoveExternBodiesInContact()
{
    for (;;)
    {
        int index, manager;
        GetFirstExternBodyInContact(&index, &manager);
        if (index == -1)
            return;
        RemoveExternBodyFromContact(index, manager);
    }
}

// The same lookup as NewContact, on the contacts saved for sleep. These records hold no surface
// velocity, so planes are matched by normal alone.
int cPhysObj::NewBodyInContact(cPhysObj* body, const cVector3* normal)
{
    if (HasIndex(body))
    {
        for (int i = 0; i < m_nBodiesInContact; ++i)
            if (m_bodiesInContact[i].m_bodyIndex == body->m_index &&
                m_bodiesInContact[i].m_managerId == body->m_managerId)
                return i;
        return -2;
    }
    for (int i = 0; i < m_nBodiesInContact; ++i)
        if (m_bodiesInContact[i].m_bodyIndex == -1 &&
            DotProduct(m_bodiesInContact[i].m_normal, *normal) > 0.95f)
            return i;
    return -2;
}

void cPhysObj::AddBodyInContact(cPhysObj* body, const cVector3* normal)
{
    if (m_nBodiesInContact >= kPhysMaxContacts)
    {
        ++s_droppedEntries;
        return;
    }
    if (HasIndex(body))
    {
        const int i = NewBodyInContact(body, &g_vectorZero);
        if (i >= 0)
            m_bodiesInContact[i].m_normal = *normal;
        else
            m_bodiesInContact[m_nBodiesInContact++] =
                tBodyInContact{body->m_index, *normal, body->m_managerId};
        return;
    }
    const int i = NewBodyInContact(nullptr, normal);
    // Unlike AddContact, a saved plane found again takes the new normal.
    if (i >= 0)
        m_bodiesInContact[i].m_normal = *normal;
    else
        m_bodiesInContact[m_nBodiesInContact++] = tBodyInContact{-1, *normal, m_managerId};
}

// Looks only among bodies of this body's own manager; use the overload taking a body for one from
// another manager. Since planes are stored as -1 with the own manager id, asking for -1 tells
// whether a plane is touched.
int cPhysObj::IsInContact(int bodyIndex)
{
    for (int i = 0; i < m_nContacts; ++i)
        if (m_contacts[i].m_bodyIndex == bodyIndex && m_contacts[i].m_managerId == m_managerId)
            return 1;
    return 0;
}

int cPhysObj::IsInContact(cPhysObj* body)
{
    if (!body)
        return 0;
    for (int i = 0; i < m_nContacts; ++i)
        if (m_contacts[i].m_bodyIndex == body->m_index &&
            m_contacts[i].m_managerId == body->m_managerId)
            return 1;
    return 0;
}

int cPhysObj::IsInBodyContact(int bodyIndex)
{
    for (int i = 0; i < m_nBodiesInContact; ++i)
        if (m_bodiesInContact[i].m_bodyIndex == bodyIndex &&
            m_bodiesInContact[i].m_managerId == m_managerId)
            return 1;
    return 0;
}

int cPhysObj::IsInBodyContact(cPhysObj* body)
{
    if (!body)
        return 0;
    for (int i = 0; i < m_nBodiesInContact; ++i)
        if (m_bodiesInContact[i].m_bodyIndex == body->m_index &&
            m_bodiesInContact[i].m_managerId == body->m_managerId)
            return 1;
    return 0;
}

// Only the normal is recorded, as a plane at rest with no depth or point.
void cPhysObj::AddColision(tColisionInfo* rec)
{
    AddContact(nullptr, &rec->m_normal, &g_vectorZero, 0.0f, g_vectorZero);
}

void cPhysObj::AddPlaneColision(const cVector3* normal, int bothSides)
{
    AddContact(nullptr, normal, &g_vectorZero, 0.0f, g_vectorZero);
    if (bothSides)
    {
        // Opposite normals have a dot product of -1, so the two sides get separate records. Both
        // have zero surface velocity, so this pair alone does not count as crushing.
        const cVector3 back = VectorNegate(*normal);
        AddContact(nullptr, &back, &g_vectorZero, 0.0f, g_vectorZero);
    }
}

// Prepares the contact state for a new step. Impulses, damage and collision points are handled for
// every body; after that a sleeping body gets its saved contacts back, an external one keeps its
// table as it is, and other awake bodies drop or age their contacts.
void cPhysObj::ResetColisionParameters()
{
    GUARD("cPhysObj::ResetColisionParameters");
    ResetColisionImpulses();
    TakeDamage();
    m_colliding = 0;
    m_nColisionPoints = 0;
    if (!m_active)
    {
        // Asleep: the contact table is rebuilt from the contacts saved at sleep.
        m_nContacts = m_nBodiesInContact;
        for (int i = 0; i < m_nContacts; ++i)
        {
            tPhysContact& c = m_contacts[i];
            // Restored contacts count as old until AddContact meets them again. Depth and point
            // are not saved, so those fields keep whatever the slot held.
            c.m_old = 1;
            c.m_bodyIndex = m_bodiesInContact[i].m_bodyIndex;
            c.m_managerId = m_bodiesInContact[i].m_managerId;
            c.m_normal = m_bodiesInContact[i].m_normal;
            c.m_surfaceVel = g_vectorZero;
        }
        return;
    }
    if (m_external)
        return;
    // Contacts with bodies of the same manager are dropped first, so only planes and bodies of
    // other managers remain to be marked old.
    ResetBodyContacts();
    MarkPrevContacts();
    ResetLevelFromGround();
    m_nBodiesInContact = 0;
    m_colSolved = 0;
    UNGUARD;
}

void cPhysObj::ResetBodyContacts()
{
    int i = 0;
    while (i < m_nContacts)
    {
        const tPhysContact& c = m_contacts[i];
        if (c.m_bodyIndex != -1 && c.m_managerId == m_managerId)
        {
            const int before = m_nContacts;
            // Earlier matches are already gone, so the first match is the record at i itself.
            RemoveExternContact(c.m_bodyIndex, m_managerId);
            if (m_nContacts < before)
                continue; // the last record moved into place i
        }
        ++i;
    }
}

void cPhysObj::MarkPrevContacts()
{
    for (int i = 0; i < m_nContacts; ++i)
        m_contacts[i].m_old = 1;
}

// Drops planes that were marked old and not touched since, which makes sense only after
// MarkPrevContacts and the step's AddContact calls.
void cPhysObj::ResetPlaneContacts()
{
    int i = 0;
    while (i < m_nContacts)
    {
        const tPhysContact& c = m_contacts[i];
        if (c.m_bodyIndex == -1 && c.m_old)
        {
            const int before = m_nContacts;
            const cVector3 n = c.m_normal;
            RemoveContact(nullptr, &n);
            // If nothing matched, as with a zero normal whose dot product with itself is 0, the
            // index must advance or the loop would not end.
            if (m_nContacts < before)
                continue;
        }
        ++i;
    }
}

void cPhysObj::PrepareRestingSurface()
{
    cVector3 g = m_gravityForceId >= 0 && m_gravityForceId < kPhysMaxPermForces
                     ? m_permForces[m_gravityForceId].m_force
                     : g_vectorZero;
    g.Normalize();
    m_hasRestingSurface = 0;
    // Support needs at least three points and a level below 1000, the same limit TestStop applies.
    if (m_nColisionPoints > 2 && m_levelFromGround < 1000)
    {
        m_hasRestingSurface = 1;
        for (int i = 0; i < m_nColisionPoints; ++i)
        {
            const cVector3& p = m_colisionPoints[i];
            // Takes out the part along gravity, so that the points lie in one plane. With g = (0,
            // -1, 0), the point (2, 3, 1) becomes (2, 0, 1).
            m_restingPoints[i] = VectorSubtract(p, VectorScale(g, DotProduct(p, g)));
        }
    }
}

// The weight acts inside the support when the resting points, seen around the projected centre,
// leave no angular gap of pi or more.
int cPhysObj::GravityInRestingSurface()
{
    GUARD("cPhysObj::GravityInRestingSurface");
    PrepareRestingSurface();
    if (!m_hasRestingSurface)
        return 0;
    cVector3 g = m_gravityForceId >= 0 && m_gravityForceId < kPhysMaxPermForces
                     ? m_permForces[m_gravityForceId].m_force
                     : g_vectorZero;
    g.Normalize();
    // The centre is projected in the same way, so the offsets below have no part along gravity.
    const cVector3 c = VectorSubtract(m_pos, VectorScale(g, DotProduct(m_pos, g)));
    // A point right under the centre (a cap or a crate standing centred on the body) has no
    // direction: it neither opens nor closes a gap, and may not serve as the reference either
    // (every angle would then read as a right angle and the body could never rest).
    auto underCentre = [&](int i)
    {
        const cVector3 d = VectorSubtract(m_restingPoints[i], c);
        return DotProduct(d, d) <= 1e-8f;
    };
    int first = 0;
    while (first < m_nColisionPoints && underCentre(first))
        m_restingKeys[first++] = 0.0f;
    // With every point under the centre there is no direction to measure from, and the body is not
    // taken as supported.
    if (first >= m_nColisionPoints)
        return 0;
    cVector3 d0 = VectorSubtract(m_restingPoints[first], c);
    d0.Normalize();
    m_restingKeys[first] = 0.0f;
    // Angles run from the reference point at 0. hi is the largest angle below pi and lo the
    // smallest from pi up; lo starts at a full turn, which is the reference point again.
    float lo = 6.2831855f, hi = 0.0f;
    for (int i = first + 1; i < m_nColisionPoints; ++i)
    {
        if (underCentre(i))
        {
            m_restingKeys[i] = 0.0f;
            continue;
        }
        cVector3 di = VectorSubtract(m_restingPoints[i], c);
        di.Normalize();
        float x = DotProduct(di, d0);
        Truncate4(x, 5);
        // Rounding can push the cosine just past 1, where acosf would give NaN, hence the clamp.
        float theta = acosf(x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x));
        // acosf gives only 0 to pi, so the side is read from the cross product. With g = (0, -1,
        // 0) and d0 = (1, 0, 0), a point towards +z gets pi/2 and one towards -z gets 3 pi/2.
        if (DotProduct(CrossProduct(di, d0), g) > 0.0f)
            theta = 6.2831855f - theta;
        m_restingKeys[i] = theta;
        if (theta >= 3.1416f)
            lo = fminf(lo, theta);
        else
            hi = fmaxf(hi, theta);
    }
    // Only the gap that spans pi can be too wide, so it alone is tested. Angles 0, 2.09 and 4.19
    // leave 2.10 and the body rests; 0, 1 and 2 leave 6.28 - 2 = 4.28 and it tips.
    return lo - hi < 3.1416f;
    UNGUARD;
}

void cPhysObj::SortRestingPoints()
{
    for (bool swapped = true; swapped;)
    {
        swapped = false;
        // The comparison is strict: swapping equal keys, such as several zeros, would keep the
        // loop running forever.
        for (int i = 0; i + 1 < m_nColisionPoints; ++i)
            if (m_restingKeys[i] > m_restingKeys[i + 1])
            {
                const float t = m_restingKeys[i];
                m_restingKeys[i] = m_restingKeys[i + 1];
                m_restingKeys[i + 1] = t;
                swapped = true;
            }
    }
}

// Runs the cheap tests first and the support geometry last. The limits are squared: 0.25 is a
// linear speed of 0.5, and 2.25 an angular speed of 1.5.
int cPhysObj::TestStop()
{
    GUARD("cPhysObj::TestStop");
    if (!m_active && !m_colliding)
        return 1;
    const cVector3 v = VectorAdd(m_linVel, m_extraVel);
    if (DotProduct(v, v) >= 0.25f)
        return 0;
    // An immovable body needs no support, so being slow is enough.
    if (m_invMass == 0.0f)
        return 1;
    if (DotProduct(m_angVel, m_angVel) >= 2.25f || m_levelFromGround >= 1000)
        return 0;
    return GravityInRestingSurface();
    UNGUARD;
}

// Looks for two planes facing each other whose surfaces close in on the body between them.
// Contacts with bodies are not considered.
int cPhysObj::IsCrushed()
{
    for (int i = 0; i < m_nContacts; ++i)
    {
        const tPhysContact& ci = m_contacts[i];
        if (ci.m_bodyIndex != -1)
            continue;
        for (int j = i + 1; j < m_nContacts; ++j)
        {
            const tPhysContact& cj = m_contacts[j];
            if (cj.m_bodyIndex != -1 || DotProduct(ci.m_normal, cj.m_normal) >= 0.0f)
                continue;
            // Both speeds are taken along the first normal, which makes them comparable. A still
            // floor with normal (0, 1, 0) and a ceiling moving at (0, -1, 0) give a = 0 and b =
            // -1, so a > b and the body is crushed; two still walls give 0 and 0 and do not count.
            float a = DotProduct(ci.m_normal, ci.m_surfaceVel);
            float b = DotProduct(ci.m_normal, cj.m_surfaceVel);
            Truncate4(a, 3);
            Truncate4(b, 3);
            if (a > b)
                return 1;
        }
    }
    return 0;
}

// A dart along each contact normal: red while the body is awake, green while it sleeps. Nothing is
// drawn without a renderer.
void cPhysObj::DrawColisionNormals()
{
    if (!render)
        return;
    const uint32_t colour = m_active ? 0xffff0000u : 0xff00ff00u;
    for (int i = 0; i < m_nContacts; ++i)
        render->DrawDart(m_contacts[i].m_point, m_contacts[i].m_normal, colour, 1.0f);
}

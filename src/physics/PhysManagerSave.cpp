// cPhysManager: the physics block of a saved game. A tagged header with the object kinds, joint
// types and joint slot pairs, then the object records and the joint records.
//
// The block is outside input when it is read: every read and every count, kind, type and slot
// is checked, the new objects and joints are built aside, and the world changes only when the
// whole block checked out. Objects go back into the slots their records name when those are
// free, so the entities' saved slots resolve to the same objects.

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "physics/Joint.h"
#include "physics/PhysManager.h"
#include "physics/PhysObj.h"
#include "physics/PhysicsObject.h"
#include "physics/PhysicsObjectRecord.h"
#include "platform/MsgBox.h"

#include <cstring>
#include <vector>

namespace
{
constexpr uint32_t kNoObject = 0xFFFF;
const char kTagHeader[8] = "PhysMan";
const char kTagObjects[8] = "objects";
const char kTagJoints[7] = "joints";
const char kTagEnd[11] = "PhysManOut";

class cBlockWriter
{
public:
    explicit cBlockWriter(FILE* file) : m_file(file) {}
    void Bytes(const void* data, size_t size)
    {
        if (m_ok && fwrite(data, size, 1, m_file) != 1)
            m_ok = false;
    }
    void Int(int32_t v)
    {
        const uint32_t u = uint32_t(v);
        const uint8_t b[4] = {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
        Bytes(b, 4);
    }
    bool m_ok = true;

private:
    FILE* m_file;
};

class cBlockReader
{
public:
    explicit cBlockReader(FILE* file) : m_file(file) {}
    bool Bytes(void* out, size_t size) { return fread(out, size, 1, m_file) == 1; }
    bool Int(int32_t& v)
    {
        uint8_t b[4];
        if (!Bytes(b, 4))
            return false;
        v = int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                    uint32_t(b[3]) << 24);
        return true;
    }
    bool Tag(const char* expected, size_t size)
    {
        char tag[16];
        return Bytes(tag, size) && memcmp(tag, expected, size) == 0;
    }

private:
    FILE* m_file;
};

// The slot of a joint's object in this manager; 65535 for none, and for an object this manager
// does not hold there (a door hinge's own frame, an object of another world), which a load could
// not find again.
int SlotOf(const cPhysManager* manager, const cPhysicsObject* o)
{
    if (!o || !o->m_body)
        return int(kNoObject);
    const int slot = o->m_body->m_index;
    if (slot < 0 || slot >= manager->m_maxObjects || manager->m_objects[slot] != o)
        return int(kNoObject);
    return slot;
}

// What a load builds before it touches the world.
struct tPendingObject
{
    cPhysicsObject* m_object;
    int m_savedSlot;
};

void LoadFailed(const char* text)
{
    MessageBoxA(nullptr, text, "Error", MB_OK | MB_ICONERROR);
    LogPrintf(LOG_PHYS, "PHYS - load of the physics block failed: %s\n", text);
}
} // namespace

int cPhysManager::Save(FILE* file)
{
    GUARD("cPhysManager::Save");
    if (!file)
        return 0;
    cBlockWriter w(file);
    w.Bytes(kTagHeader, sizeof(kTagHeader));
    w.Int(m_nObjects);
    w.Int(m_nObjectSlots);
    w.Int(m_nJoints);
    w.Int(m_nJointSlots);
    for (int slot = 0; slot < m_nObjectSlots; ++slot)
        if (cPhysicsObject* o = m_objects[slot])
            // A ragdoll keeps the box body it was made with: it is saved as kind 8, which has no
            // record, rather than coming back as a loose crate.
            w.Int(o->m_kind == 9 ? 8 : o->m_body->m_geometricType);
    for (int slot = 0; slot < m_nJointSlots; ++slot)
        if (cJoint* j = m_joints[slot])
            w.Int(j->m_type);
    for (int slot = 0; slot < m_nJointSlots; ++slot)
        if (cJoint* j = m_joints[slot])
        {
            const cConstraint* c = j->m_pConstraint;
            w.Int(c && !c->OwnsFirstBody() ? SlotOf(this, c->body[0]) : int(kNoObject));
            w.Int(c ? SlotOf(this, c->body[1]) : int(kNoObject));
        }
    w.Bytes(kTagObjects, sizeof(kTagObjects));
    for (int slot = 0; slot < m_nObjectSlots && w.m_ok; ++slot)
    {
        cPhysicsObject* o = m_objects[slot];
        if (o && o->m_kind != 8 && o->m_kind != 9 && !o->Save(file))
            w.m_ok = false;
    }
    w.Bytes(kTagJoints, sizeof(kTagJoints));
    for (int slot = 0; slot < m_nJointSlots && w.m_ok; ++slot)
        if (cJoint* j = m_joints[slot])
            j->Save(file);
    w.Bytes(kTagEnd, sizeof(kTagEnd));
    // The joints' own records are written by their constraints: the stream's error flag tells.
    return w.m_ok && !ferror(file);
    UNGUARD;
}

int cPhysManager::Load(FILE* file)
{
    GUARD("cPhysManager::Load");
    if (!file)
        return 0;
    cBlockReader r(file);
    std::vector<int32_t> kinds, types, pairs;
    std::vector<tPendingObject> objects;
    std::vector<cJoint*> joints;
    // The last record read sets the shared movement speeds, once the whole block is accepted.
    uint8_t lastRecord[kPhysObjectRecordSize];
    bool anyRecord = false;
    auto discard = [&]()
    {
        for (tPendingObject& p : objects)
            SDELETE(p.m_object);
        for (cJoint* j : joints)
            SDELETE(j);
        objects.clear();
        joints.clear();
    };
    int32_t n = 0, objectBound = 0, m = 0, jointBound = 0;
    if (!r.Tag(kTagHeader, sizeof(kTagHeader)) || !r.Int(n) || !r.Int(objectBound) || !r.Int(m) ||
        !r.Int(jointBound) || n < 0 || n > m_maxObjects || m < 0 || m > m_maxJoints)
    {
        LoadFailed("Error loading header");
        return 0;
    }
    kinds.resize(size_t(n));
    types.resize(size_t(m));
    pairs.resize(size_t(2 * m));
    bool headerOk = true;
    for (int32_t& k : kinds)
        headerOk = headerOk && r.Int(k) && ((k >= 0 && k <= 6) || k == 8);
    for (int32_t& t : types)
        headerOk = headerOk && r.Int(t) && cJoint::IsValidType(t);
    for (int32_t& s : pairs)
        headerOk = headerOk && r.Int(s);
    if (!headerOk || !r.Tag(kTagObjects, sizeof(kTagObjects)))
    {
        LoadFailed("Error loading header");
        return 0;
    }
    for (int32_t kind : kinds)
    {
        if (kind == 8)
            continue;
        uint8_t record[kPhysObjectRecordSize];
        if (!r.Bytes(record, sizeof(record)) || !CheckPhysObjectRecord(record, kind))
        {
            discard();
            LoadFailed("Error loading objects");
            return 0;
        }
        const int saved = PhysObjectRecordIndex(record);
        for (const tPendingObject& p : objects)
            if (p.m_savedSlot == saved)
            {
                // Two records naming one slot: not a block this program wrote.
                discard();
                LoadFailed("Error loading objects");
                return 0;
            }
        cPhysicsObject* object = SNEW cPhysicsObject(kind, 0);
        ApplyPhysObjectRecord(object, record);
        objects.push_back(tPendingObject{object, saved});
        memcpy(lastRecord, record, sizeof(record));
        anyRecord = true;
    }
    if (!r.Tag(kTagJoints, sizeof(kTagJoints)) || m_nObjects + int(objects.size()) > m_maxObjects ||
        m_nJoints + m > m_maxJoints)
    {
        discard();
        LoadFailed("Error loading objects");
        return 0;
    }
    auto byslot = [&](int32_t saved, bool& ok) -> cPhysicsObject*
    {
        if (uint32_t(saved) == kNoObject)
            return nullptr;
        for (const tPendingObject& p : objects)
            if (p.m_savedSlot == saved)
                return p.m_object;
        ok = false;
        return nullptr;
    };
    for (int i = 0; i < m; ++i)
    {
        bool ok = true;
        cPhysicsObject* first = byslot(pairs[size_t(2 * i)], ok);
        cPhysicsObject* second = byslot(pairs[size_t(2 * i + 1)], ok);
        if (!ok)
        {
            discard();
            LoadFailed("[PHYS] There was an error loading save file");
            return 0;
        }
        cJoint* joint = SNEW cJoint(types[size_t(i)]);
        joints.push_back(joint);
        joint->SetBodies(first, second);
        if (!joint->LoadChecked(file))
        {
            discard();
            LoadFailed("[PHYS] There was an error loading save file");
            return 0;
        }
    }
    if (ferror(file) || !r.Tag(kTagEnd, sizeof(kTagEnd)))
    {
        discard();
        LoadFailed("[PHYS] There was an error loading save file");
        return 0;
    }
    // The whole block checked out. Every object whose saved slot is free takes it first; only
    // then do the others take the lowest free slots, so that none of them lands in a slot a
    // later saved object needed. The joints already hold the objects themselves, and the joints
    // take the lowest free joint slots in saved order.
    std::vector<bool> displaced(objects.size());
    for (size_t i = 0; i < objects.size(); ++i)
    {
        const int saved = objects[i].m_savedSlot;
        displaced[i] = !(saved >= 0 && saved < m_maxObjects && !m_objects[saved]);
        if (displaced[i])
            continue;
        m_preferredSlot = saved;
        AddObject(objects[i].m_object, 1);
        m_preferredSlot = -1;
    }
    for (size_t i = 0; i < objects.size(); ++i)
        if (displaced[i])
        {
            AddObject(objects[i].m_object, 1);
            LogPrintf(LOG_PHYS,
                      "PHYS - saved object slot %d is taken, object loaded into slot %d\n",
                      objects[i].m_savedSlot, objects[i].m_object->m_body->m_index);
        }
    for (cJoint* j : joints)
        AddJoint(j);
    if (anyRecord)
        ApplyPhysObjectRecordSpeeds(lastRecord);
    return 1;
    UNGUARD;
}

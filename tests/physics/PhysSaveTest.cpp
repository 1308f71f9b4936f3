// The physics block of a saved game and the object record: golden bytes, round trips into the
// saved slots, loading over taken slots, and damaged blocks that must leave the world unchanged.
#include "foundation/debug/Memory.h"
#include "physics/Joint.h"
#include "physics/PhysConfig.h"
#include "physics/PhysManager.h"
#include "physics/PhysObj.h"
#include "physics/PhysicsObject.h"
#include "physics/PhysicsObjectRecord.h"
#include "world/bsp/BspTree.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace
{
// Turns physics worlds into bytes and back through temporary files, and checks what a load
// restores, moves or refuses. Populate builds a varied world, SaveBytes makes its block a byte
// vector, the tests read or alter that vector by offset, and LoadBytes feeds it to another
// manager. Loading adds to what a manager already holds, so several tests put objects in the
// target first. Each test runs with g_world null and the old pointer is put back afterwards. The
// movement speeds are static members of cPhysicsObject and travel in the block too, so a test that
// changes them has to restore them.
class PhysSaveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(WorldInit(400), 1);
        // The pointer is kept before it is cleared, because TearDown has nothing else to restore
        // it from.
        m_savedWorld = g_world;
        g_world = nullptr;
    }
    void TearDown() override { g_world = m_savedWorld; }
    cBspTree* m_savedWorld = nullptr;
};

// The vector's size comes from the file position after Save, so it is the length that was really
// written. That position must be read before rewind sets it back to 0.
std::vector<uint8_t> SaveBytes(cPhysManager& world)
{
    FILE* f = tmpfile();
    EXPECT_EQ(world.Save(f), 1);
    std::vector<uint8_t> bytes(size_t(ftell(f)));
    rewind(f);
    EXPECT_EQ(fread(bytes.data(), 1, bytes.size(), f), bytes.size());
    fclose(f);
    return bytes;
}

int LoadBytes(cPhysManager& world, const std::vector<uint8_t>& bytes)
{
    FILE* f = tmpfile();
    // An empty vector may have a null data pointer, which fwrite should not be given. The
    // truncation test does pass an empty block, at cut 0.
    if (!bytes.empty())
        fwrite(bytes.data(), 1, bytes.size(), f);
    rewind(f);
    const int r = world.Load(f);
    fclose(f);
    return r;
}

// Joins four bytes, lowest first, so the result does not depend on the machine's byte order or on
// the alignment of the offset: 78 56 34 12 gives 0x12345678. The shifts are done unsigned, since
// shifting a set bit into the sign of an int is best avoided. The caller must make sure that at +
// 3 is inside the vector.
int32_t I32(const std::vector<uint8_t>& b, size_t at)
{
    return int32_t(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
                   uint32_t(b[at + 3]) << 24);
}

// Copies the bits instead of converting the number: the integer 0x3FC00000 becomes 1.5, not
// 1069547520.
float F32(const std::vector<uint8_t>& b, size_t at)
{
    const int32_t v = I32(b, at);
    float f;
    memcpy(&f, &v, 4);
    return f;
}

// A world with objects of several kinds in slots 0 to 9 but 3 and 6, moved and pushed, and
// joints between them.
void Populate(cPhysManager& world)
{
    // Keeps each pointer under its creation number, which is also its slot in a fresh world, so
    // that 3 and 6 can be taken out after all ten are in.
    std::vector<cPhysicsObject*> temp;
    for (int i = 0; i < 10; ++i)
    {
        cPhysicsObject* o;
        switch (i % 4)
        {
        case 0:
            o = SNEW cPhysicsObject(1.0f, 0.3f, 0.2f, 0.4f, 0);
            break;
        case 1:
            o = SNEW cPhysicsObject(8.0f, 0);
            o->SetDimensions1(0.3f, 0.9f, 0.3f);
            break;
        case 2:
            o = SNEW cPhysicsObject(0, 0);
            o->SetDimensions1(0.5f, 0.5f, 0.1f);
            break;
        default:
            o = SNEW cPhysicsObject(2.0f, 0.25f, 0);
            break;
        }
        // Each object gets a position of its own, so a record that lands in the wrong slot shows
        // up when positions are compared.
        o->SetPosition(cVector3(float(i), 0.5f + 0.1f * float(i), -float(i)));
        o->SetOrientation(cVector3(0.1f * float(i), 0.2f, 0.0f));
        o->SetLinearSpeed(cVector3(0.5f, -1.0f, 0.25f * float(i)));
        // One lasting and one momentary force per object, so that the force arrays compared after
        // a load hold more than their initial contents.
        o->AddPermForce1(cVector3(1, 2, 3));
        o->AddInstForce(cVector3(4, 5, 6), cVector3(0.1f, 0, 0));
        world.AddObject(o, 1);
        temp.push_back(o);
    }
    // Removing two objects from the middle leaves 8 objects spread over slots 0 to 9. Object count
    // and slot range then differ, and a loader that packed the objects together would be noticed.
    world.RemoveObject(temp[3], 1, 1);
    world.RemoveObject(temp[6], 1, 1);
    struct
    {
        // The bodies are named by slot, and 65535 stands for no second body. The pairs must avoid
        // slots 3 and 6, which have just been emptied.
        int type, a, b;
    } joints[] = {{0, 0, 2}, {5, 4, 65535}, {2, 7, 9}};
    for (const auto& j : joints)
    {
        cJoint* joint = SNEW cJoint(j.type);
        joint->SetBodies(world.GetObject(j.a), j.b == 65535 ? nullptr : world.GetObject(j.b));
        world.AddJoint(joint);
    }
}

// Compares bytes, not values: 0.0 and -0.0 count as different, and a NaN equals a NaN with the
// same bits. A round trip has to pass this stricter test.
bool SameBits(const void* a, const void* b, size_t n)
{
    return memcmp(a, b, n) == 0;
}
} // namespace

TEST_F(PhysSaveTest, EmptyWorldIsFiftyBytes)
{
    cPhysManager world(16, 4);
    const std::vector<uint8_t> bytes = SaveBytes(world);
    // The length adds up from the parts: 8 for the first tag with its terminator, 16 for four
    // counts, then 8, 7 and 11 for the remaining tags, 50 in all. With no objects and no joints
    // the tables between them take no space.
    static const uint8_t golden[50] = {
        'P', 'h', 'y', 's', 'M', 'a', 'n', 0, // tag
        0,   0,   0,   0,   0,   0,   0,   0, // objects, object slots
        0,   0,   0,   0,   0,   0,   0,   0, // joints, joint slots
        'o', 'b', 'j', 'e', 'c', 't', 's', 0, // tag
        'j', 'o', 'i', 'n', 't', 's', 0,      // tag
        'P', 'h', 'y', 's', 'M', 'a', 'n', 'O', 'u', 't', 0};
    ASSERT_EQ(bytes.size(), 50u);
    EXPECT_EQ(memcmp(bytes.data(), golden, 50), 0);
    cPhysManager other(16, 4);
    EXPECT_EQ(LoadBytes(other, bytes), 1);
    EXPECT_EQ(other.m_nObjects, 0);
}

TEST_F(PhysSaveTest, ObjectRecordGoldenFields)
{
    cPhysManager world(16, 4);
    // The mass of 2 given here is what the expected weight of 2 * g_gravity below rests on.
    cPhysicsObject* box = SNEW cPhysicsObject(2.0f, 0.5f, 0.5f, 0.5f, 0);
    world.AddObject(box, 1);
    box->SetPosition(cVector3(1.5f, -2.0f, 3.25f));
    box->TestObjColisions();
    FILE* f = tmpfile();
    ASSERT_EQ(box->Save(f), 1);
    // Sized by the record constant, so the fread below fails if Save writes fewer bytes than that.
    std::vector<uint8_t> r(kPhysObjectRecordSize);
    rewind(f);
    ASSERT_EQ(fread(r.data(), 1, r.size(), f), r.size());
    fclose(f);
    EXPECT_EQ(I32(r, 0), 0);     // slot
    EXPECT_EQ(I32(r, 4), 4);     // kind
    EXPECT_EQ(F32(r, 12), 1.5f); // position
    EXPECT_EQ(F32(r, 16), -2.0f);
    EXPECT_EQ(F32(r, 20), 3.25f);
    EXPECT_EQ(I32(r, 164), 0); // first permanent force: id 0, the weight
    EXPECT_EQ(F32(r, 168), 0.0f);
    EXPECT_FLOAT_EQ(F32(r, 172), 2.0f * g_gravity);
    // As a number this is -6: -8 has all bits set but the lowest three, and 2 adds one of those
    // back. The solve mask 7 is just the lowest three, and the ignore mask -8 is everything above
    // them.
    EXPECT_EQ(I32(r, 856), -8 | 2); // test mask
    EXPECT_EQ(I32(r, 860), 7);      // solve mask
    EXPECT_EQ(I32(r, 864), -8);     // ignore mask
    EXPECT_EQ(I32(r, 852), 1);      // awake
}

TEST_F(PhysSaveTest, EveryKindRoundTrips)
{
    for (int kind = 0; kind <= 6; ++kind)
    {
        cPhysicsObject* o = SNEW cPhysicsObject(kind, 0);
        o->SetPosition(cVector3(1, 2, 3));
        o->SetLinearSpeed(cVector3(0.5f, 0, 0));
        o->m_dimensions.Set(0.3f, 0.4f, 0.5f);
        FILE* f = tmpfile();
        ASSERT_EQ(o->Save(f), 1);
        rewind(f);
        // Load does not change an object's kind to suit the record, it refuses a record of another
        // kind. The receiving object must therefore be built with the right kind beforehand.
        cPhysicsObject* back = SNEW cPhysicsObject(kind, 0);
        ASSERT_EQ(back->Load(f), 1) << kind;
        fclose(f);
        EXPECT_TRUE(SameBits(&back->m_body->m_pos, &o->m_body->m_pos, sizeof(cVector3)));
        EXPECT_TRUE(SameBits(&back->m_body->m_linVel, &o->m_body->m_linVel, sizeof(cVector3)));
        EXPECT_TRUE(SameBits(back->m_body->m_permForces, o->m_body->m_permForces,
                             sizeof(o->m_body->m_permForces)));
        EXPECT_EQ(back->m_kind, kind);
        // These two never join a manager, so the test frees them itself.
        SDELETE(o);
        SDELETE(back);
    }
    // A record of another kind is refused; a short one too.
    cPhysicsObject box(4, 0), sphere(6, 0);
    // The record written here is complete, so only its kind, 4 against the sphere's 6, can be the
    // reason for the refusal.
    FILE* f = tmpfile();
    box.Save(f);
    rewind(f);
    EXPECT_EQ(sphere.Load(f), 0);
    fclose(f);
    f = tmpfile();
    fwrite("short", 1, 5, f);
    rewind(f);
    EXPECT_EQ(box.Load(f), 0);
    fclose(f);
}

TEST_F(PhysSaveTest, WorldComesBackInItsSlots)
{
    cPhysManager world(16, 8);
    Populate(world);
    ASSERT_EQ(world.m_nObjects, 8);
    const std::vector<uint8_t> bytes = SaveBytes(world);
    cPhysManager loaded(16, 8);
    ASSERT_EQ(LoadBytes(loaded, bytes), 1);
    ASSERT_EQ(loaded.m_nObjects, 8);
    for (int slot = 0; slot < 10; ++slot)
    {
        cPhysicsObject* a = world.m_objects[slot];
        cPhysicsObject* b = loaded.m_objects[slot];
        // Stops the test unless both worlds have the slot filled or both have it empty. Past this
        // check, testing a alone is enough before either pointer is used.
        ASSERT_EQ(a == nullptr, b == nullptr) << slot;
        if (!a)
            continue;
        EXPECT_EQ(b->m_kind, a->m_kind);
        EXPECT_EQ(b->m_body->m_index, slot);
        EXPECT_TRUE(SameBits(&b->m_body->m_pos, &a->m_body->m_pos, sizeof(cVector3))) << slot;
        EXPECT_TRUE(
            SameBits(&b->m_body->m_orientation, &a->m_body->m_orientation, sizeof(cMatrix3)));
        EXPECT_TRUE(SameBits(&b->m_body->m_linVel, &a->m_body->m_linVel, sizeof(cVector3)));
        EXPECT_TRUE(SameBits(&b->m_body->m_angVel, &a->m_body->m_angVel, sizeof(cVector3)));
        EXPECT_TRUE(SameBits(b->m_body->m_permForces, a->m_body->m_permForces,
                             sizeof(a->m_body->m_permForces)));
        EXPECT_TRUE(SameBits(b->m_body->m_instForces, a->m_body->m_instForces,
                             sizeof(a->m_body->m_instForces)));
    }
    ASSERT_EQ(loaded.m_nJoints, 3);
    for (int slot = 0; slot < 3; ++slot)
    {
        const cJoint* a = world.m_joints[slot];
        const cJoint* b = loaded.m_joints[slot];
        ASSERT_TRUE(b);
        EXPECT_EQ(b->m_type, a->m_type);
        for (int k = 0; k < 2; ++k)
        {
            // The two worlds hold different objects, so the pointers cannot be compared. A body
            // counts as the same when it has the same slot number, or when it is missing on both
            // sides.
            const cPhysicsObject* oa = a->m_pConstraint->body[k];
            const cPhysicsObject* ob = b->m_pConstraint->body[k];
            ASSERT_EQ(oa == nullptr, ob == nullptr);
            if (oa)
            {
                EXPECT_EQ(ob->m_body->m_index, oa->m_body->m_index);
            }
        }
    }
    // Saved again, the same bytes.
    EXPECT_EQ(SaveBytes(loaded), bytes);
}

TEST_F(PhysSaveTest, TakenSlotsFallBackAndJointsCloseUp)
{
    cPhysManager world(16, 8);
    Populate(world);
    // Leaves joints in slots 0 and 2. After the load they are expected in 0 and 1: unlike objects,
    // joints do not keep their slot numbers.
    world.RemoveJoint(world.m_joints[1], 1); // a gap in the joint table
    const std::vector<uint8_t> bytes = SaveBytes(world);
    cPhysManager busy(16, 8);
    // Slots 0 and 1 are taken already, as when entities hold objects of their own.
    cPhysicsObject* mine0 = SNEW cPhysicsObject(4, 0);
    cPhysicsObject* mine1 = SNEW cPhysicsObject(4, 0);
    busy.AddObject(mine0, 1);
    busy.AddObject(mine1, 1);
    ASSERT_EQ(LoadBytes(busy, bytes), 1);
    EXPECT_EQ(busy.m_objects[0], mine0);
    EXPECT_EQ(busy.m_objects[1], mine1);
    // The 2 objects already there plus the 8 loaded ones.
    EXPECT_EQ(busy.m_nObjects, 10);
    // The saved slots 0 and 1 went to the lowest free ones (3 and 6); the others kept theirs.
    const int placed[10] = {3, 6, 2, -1, 4, 5, -1, 7, 8, 9};
    // A -1 marks slots 3 and 6, which were empty when saved. The table holds only if objects whose
    // own slot is free are placed before the displaced ones: handing out slots in a single pass
    // would give saved object 0 slot 2, the lowest free one, and push saved object 2 out of its
    // place.
    for (int saved = 0; saved < 10; ++saved)
        if (placed[saved] >= 0)
        {
            ASSERT_NE(busy.m_objects[placed[saved]], nullptr) << saved;
            EXPECT_TRUE(SameBits(&busy.m_objects[placed[saved]]->m_body->m_pos,
                                 &world.m_objects[saved]->m_body->m_pos, sizeof(cVector3)))
                << saved;
        }
    EXPECT_EQ(busy.m_nJoints, 2);
    EXPECT_NE(busy.m_joints[0], nullptr);
    EXPECT_NE(busy.m_joints[1], nullptr) << "the joints close up";
}

// A 56-object block loaded over a manager whose slots 0 to 2 are taken: only the three objects
// saved there move (to the lowest slots free after every other object took its own), and every
// joint links the same two bodies as before.
TEST_F(PhysSaveTest, LoadOverTakenSlotsMovesOnlyTheDisplaced)
{
    // With 64 slots there is room for the 56 saved objects and the 3 already in the target, 59
    // together, so nothing is refused for lack of space.
    cPhysManager world(64, 32);
    for (int i = 0; i < 56; ++i)
    {
        cPhysicsObject* o = SNEW cPhysicsObject(1.0f, 0.3f, 0.2f, 0.4f, 0);
        o->SetPosition(cVector3(float(i), 1.0f, 0.5f * float(i)));
        world.AddObject(o, 1);
    }
    // A fixed seed makes the joints the same from run to run with a given standard library.
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> slot(0, 55);
    for (int j = 0; j < 20; ++j)
    {
        // For j below 3 the pairs are 0 with 55, 1 with 54 and 2 with 53: one body that must move
        // and one that keeps its slot. A loader that linked joints by the saved slot numbers would
        // attach these to the objects already sitting in slots 0 to 2.
        cJoint* joint = SNEW cJoint(j % 3 == 0 ? 0 : 2);
        // The first joints link the objects that will be displaced.
        const int a = j < 3 ? j : slot(rng), b = j < 3 ? 55 - j : slot(rng);
        joint->SetBodies(world.GetObject(a), world.GetObject(b));
        ASSERT_EQ(world.AddJoint(joint), 1);
    }
    const std::vector<uint8_t> bytes = SaveBytes(world);

    cPhysManager busy(64, 32);
    cPhysicsObject* mine[3];
    for (cPhysicsObject*& o : mine)
    {
        o = SNEW cPhysicsObject(4, 0);
        busy.AddObject(o, 1);
    }
    ASSERT_EQ(LoadBytes(busy, bytes), 1);
    ASSERT_EQ(busy.m_nObjects, 59);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(busy.m_objects[i], mine[i]);
    // Where each saved object went, found by its position.
    auto whereIs = [&](const cPhysicsObject* saved)
    {
        // The position identifies an object here because x is its saved slot number, different for
        // each. The result is -1 when no object matches, which the caller's ASSERT_GE catches
        // before it is used as an index.
        for (int s = 0; s < busy.m_nObjectSlots; ++s)
            if (busy.m_objects[s] && busy.m_objects[s]->m_kind == 4 &&
                SameBits(&busy.m_objects[s]->m_body->m_pos, &saved->m_body->m_pos,
                         sizeof(cVector3)))
                return s;
        return -1;
    };
    int moved = 0;
    for (int s = 0; s < 56; ++s)
    {
        const int now = whereIs(world.m_objects[s]);
        ASSERT_GE(now, 0) << s;
        EXPECT_EQ(busy.m_objects[now]->m_body->m_index, now);
        if (now != s)
        {
            ++moved;
            // Slots 0 to 2 are taken and 3 to 55 go to their own objects, so the displaced 0, 1
            // and 2 end up in 56, 57 and 58, in their saved order.
            EXPECT_EQ(now, 56 + s) << "a displaced object takes the lowest slot left free";
        }
    }
    EXPECT_EQ(moved, 3);
    ASSERT_EQ(busy.m_nJoints, 20);
    for (int j = 0; j < 20; ++j)
        for (int k = 0; k < 2; ++k)
        {
            const cPhysicsObject* was = world.m_joints[j]->m_pConstraint->body[k];
            const cPhysicsObject* is = busy.m_joints[j]->m_pConstraint->body[k];
            ASSERT_NE(is, nullptr) << j;
            // Checks that the joint points to an object this manager really holds: the body's
            // index must lead back to the same pointer.
            EXPECT_EQ(busy.m_objects[is->m_body->m_index], is) << j;
            EXPECT_TRUE(SameBits(&is->m_body->m_pos, &was->m_body->m_pos, sizeof(cVector3)))
                << "joint " << j << " body " << k;
        }
}

TEST_F(PhysSaveTest, RagdollsAreSavedWithoutABody)
{
    cPhysManager world(8, 2);
    cPhysicsObject* ragdoll = SNEW cPhysicsObject;
    // Kind 9 lies outside the kinds 0 to 6 that have a record of their own in the round trip test.
    ragdoll->m_kind = 9;
    world.AddSoftHuman(ragdoll);
    cPhysicsObject* box = SNEW cPhysicsObject(4, 0);
    world.AddObject(box, 1);
    const std::vector<uint8_t> bytes = SaveBytes(world);
    // The kind table starts at byte 24. The ragdoll's entry is 8, the value that also marks a slot
    // without an object, and the box's entry is 4.
    EXPECT_EQ(I32(bytes, 24), 8);
    EXPECT_EQ(I32(bytes, 28), 4);
    // Two table entries of 4 bytes but only one record: the ragdoll takes up a slot number and
    // nothing more.
    EXPECT_EQ(bytes.size(), 50u + 8u + kPhysObjectRecordSize);
    cPhysManager loaded(8, 2);
    ASSERT_EQ(LoadBytes(loaded, bytes), 1);
    EXPECT_EQ(loaded.m_nObjects, 1);
    // The box stays in slot 1 although slot 0 is empty after the load, because a free saved slot
    // is kept.
    EXPECT_EQ(loaded.m_objects[1]->m_kind, 4);
}

TEST_F(PhysSaveTest, WriteErrorsAreReported)
{
    cPhysManager world(16, 8);
    Populate(world);
    // A stream opened for reading rejects writes, which brings about a write error without needing
    // a full disk. The test depends on a system that has /dev/null.
    FILE* readOnly = fopen("/dev/null", "r");
    ASSERT_NE(readOnly, nullptr);
    EXPECT_EQ(world.Save(readOnly), 0);
    fclose(readOnly);
    EXPECT_EQ(world.Save(nullptr), 0);
}

// The movement speeds every object shares, in the order of the record.
struct tSharedSpeeds
{
    float m_values[8];
    // Now and Set must list the members in the same order, since the array carries no names. A
    // member missing from either would escape both the comparison and the restoring.
    static tSharedSpeeds Now()
    {
        return {{cPhysicsObject::ForwardSpeed, cPhysicsObject::BackwardSpeed,
                 cPhysicsObject::StrafeSpeed, cPhysicsObject::JumpSpeed, cPhysicsObject::RunCoef,
                 cPhysicsObject::StrafeRunCoef, cPhysicsObject::OnAirCoef,
                 cPhysicsObject::CrouchCoef}};
    }
    void Set() const
    {
        cPhysicsObject::ForwardSpeed = m_values[0];
        cPhysicsObject::BackwardSpeed = m_values[1];
        cPhysicsObject::StrafeSpeed = m_values[2];
        cPhysicsObject::JumpSpeed = m_values[3];
        cPhysicsObject::RunCoef = m_values[4];
        cPhysicsObject::StrafeRunCoef = m_values[5];
        cPhysicsObject::OnAirCoef = m_values[6];
        cPhysicsObject::CrouchCoef = m_values[7];
    }
};

// Every truncation and every damaged field: 0, and the world as it was, the movement speeds all
// objects share included (bit for bit). The good block then sets them to those it was saved with.
TEST_F(PhysSaveTest, DamagedBlocksLeaveTheWorldUnchanged)
{
    // Takes its snapshot when constructed, so it has to stand before the first Set. The destructor
    // also runs when an ASSERT leaves the test early, and later tests then still find the usual
    // speeds.
    struct tRestore
    {
        tSharedSpeeds m_speeds = tSharedSpeeds::Now();
        ~tRestore() { m_speeds.Set(); }
    } restore;
    const tSharedSpeeds saved = {{4.5f, 2.25f, 3.125f, 5.5f, 1.75f, 1.375f, 0.3f, 0.45f}};
    // The speeds must be set before SaveBytes, which stores those in force at that moment. They
    // are replaced by different ones afterwards, so a load that touches them can be told from one
    // that does not.
    saved.Set();
    cPhysManager source(16, 8);
    Populate(source);
    const std::vector<uint8_t> good = SaveBytes(source);
    // The -0.0 is there for the bitwise comparison: a load that wrote 0.0 over it would pass an
    // ordinary float comparison.
    const tSharedSpeeds current = {{-0.0f, 1e-30f, 7.0f, 0.1f, 9.0f, 2.0f, 0.7f, 0.2f}};
    current.Set();
    cPhysManager world(16, 8);
    cPhysicsObject* mine = SNEW cPhysicsObject(4, 0);
    world.AddObject(mine, 1);
    // The refused loads all run against this one world, so the check is repeated after each with
    // ASSERT: once something has changed, the later cases would prove nothing.
    auto unchanged = [&]()
    {
        return world.m_nObjects == 1 && world.m_nJoints == 0 && world.m_objects[0] == mine &&
               SameBits(tSharedSpeeds::Now().m_values, current.m_values, sizeof(current));
    };
    // Cuts at each byte up to 200, which takes in the header, the tables and the start of the
    // first record, and at every 97th byte after that to keep the number of loads down.
    for (size_t cut = 0; cut < good.size(); cut += (cut < 200 ? 1 : 97))
    {
        const std::vector<uint8_t> shortened(good.begin(), good.begin() + long(cut));
        EXPECT_EQ(LoadBytes(world, shortened), 0) << cut;
        ASSERT_TRUE(unchanged()) << cut;
    }
    // The table offsets follow from the counts in the block: kinds from byte 24 with 4 bytes each,
    // then joint types with 4 bytes each, then two body slots per joint, then the 8 bytes of the
    // "objects" tag and the first record.
    const size_t n = size_t(I32(good, 8)), m = size_t(I32(good, 16));
    const size_t kinds = 24, types = kinds + 4 * n, pairs = types + 4 * m;
    // Each entry overwrites one 4-byte field and leaves the length as it was. The counts 17 and 9
    // are one above the capacities 16 and 8, slot 12 holds no object in the saved world, and
    // record kind 5 contradicts the 4 that the kind table gives for the box in slot 0.
    struct
    {
        const char* what;
        size_t at;
        int32_t value;
    } damage[] = {
        {"object count", 8, 17},      {"negative count", 8, -1},
        {"joint count", 16, 9},       {"kind", kinds + 4, 7},
        {"joint type", types, 9},     {"joint slot", pairs + 4, 12},
        {"first tag", 0, 0x12345678}, {"record kind", pairs + 8 * m + 8 + 4, 5},
    };
    for (const auto& d : damage)
    {
        std::vector<uint8_t> bad = good;
        const uint32_t v = uint32_t(d.value);
        for (int k = 0; k < 4; ++k)
            bad[d.at + size_t(k)] = uint8_t(v >> (8 * k));
        EXPECT_EQ(LoadBytes(world, bad), 0) << d.what;
        ASSERT_TRUE(unchanged()) << d.what;
    }
    // The tags in the middle and at the end.
    for (const char* tag : {"objects", "joints", "PhysManOut"})
    {
        std::vector<uint8_t> bad = good;
        // The terminator is part of the search, so "PhysManOut" is matched as a whole tag. The
        // change after it only flips the case of the first letter, as from 'o' to 'O'. With the
        // last tag damaged, all the records before it are sound, so a loader that placed objects
        // while reading would be caught here.
        const auto it = std::search(bad.begin(), bad.end(), tag, tag + strlen(tag) + 1);
        ASSERT_NE(it, bad.end());
        *it ^= 0x20;
        EXPECT_EQ(LoadBytes(world, bad), 0) << tag;
        ASSERT_TRUE(unchanged()) << tag;
    }
    // A NaN position in a record.
    std::vector<uint8_t> bad = good;
    const size_t record = pairs + 8 * m + 8;
    const float nan = std::nanf("");
    // Byte 12 of a record is the x of its position. The block keeps its length and its tags, so
    // the refusal has to come from a check of the value.
    memcpy(&bad[record + 12], &nan, 4);
    EXPECT_EQ(LoadBytes(world, bad), 0);
    ASSERT_TRUE(unchanged());
    // The good block still loads.
    EXPECT_EQ(LoadBytes(world, good), 1);
    // The object that was there before plus the 8 from the block.
    EXPECT_EQ(world.m_nObjects, 9);
    EXPECT_TRUE(SameBits(tSharedSpeeds::Now().m_values, saved.m_values, sizeof(saved)));
}

// The fuzz target's seeds: worlds with gaps in the object table and joints.
// ZR_WRITE_PHYSICS_SEEDS=1 writes them again into fuzz/corpus/physics_save; every run checks that
// the seeds still load.
TEST_F(PhysSaveTest, SeedCorpus)
{
    const std::string folder = std::string(ZR_SOURCE_DIR) + "/fuzz/corpus/physics_save/";
    std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
    {
        cPhysManager world(16, 8);
        Populate(world);
        seeds.emplace_back("world.phy", SaveBytes(world));
    }
    {
        cPhysManager world(16, 8);
        seeds.emplace_back("empty.phy", SaveBytes(world));
    }
    {
        // Needs the larger joint capacity: the 3 joints from Populate and the 9 added here make
        // 12.
        cPhysManager world(16, 16);
        Populate(world);
        // Types 0 to 8 once each, up to the last one before the type 9 that the damage test
        // expects to be refused.
        for (int i = 0; i < 9; ++i)
        {
            cJoint* joint = SNEW cJoint(i);
            joint->SetBodies(world.GetObject(0), world.GetObject(1));
            world.AddJoint(joint);
        }
        seeds.emplace_back("joints.phy", SaveBytes(world));
    }
    // Only the presence of the variable is tested, so setting it to 0 also rewrites the files.
    if (getenv("ZR_WRITE_PHYSICS_SEEDS"))
        for (const auto& [name, bytes] : seeds)
        {
            FILE* file = fopen((folder + name).c_str(), "wb");
            ASSERT_NE(file, nullptr);
            fwrite(bytes.data(), 1, bytes.size(), file);
            fclose(file);
        }
    // Loads what is on disk, not the bytes built above, so the seeds have to be in the source tree
    // even when they are not being rewritten. The capacity of 16 joints below is what lets
    // joints.phy with its 12 fit.
    for (const auto& [name, bytes] : seeds)
    {
        FILE* file = fopen((folder + name).c_str(), "rb");
        ASSERT_NE(file, nullptr) << "the seed corpus is missing " << name;
        fseek(file, 0, SEEK_END);
        std::vector<uint8_t> seed(size_t(ftell(file)));
        rewind(file);
        ASSERT_EQ(fread(seed.data(), 1, seed.size(), file), seed.size());
        fclose(file);
        cPhysManager world(16, 16);
        EXPECT_EQ(LoadBytes(world, seed), 1) << name;
    }
}

/*
 * Saves small entity worlds into memory, loads them into fresh worlds and compares what comes
 * back. tWorld builds the data, SaveOf turns it into bytes, and Reader hands those bytes, whole or
 * damaged, to the loader. The save code works on shared state: a current manager, a list that
 * numbers entities by position, and a queue of pointers to relink. Tests that call those pieces
 * directly therefore set the manager first and clear the list afterwards. The remaining tests
 * cover damaged input, out-of-range slots, a full device and the stored fuzz seeds.
 */
#include "EntityTestSupport.h"
#include "foundation/debug/Memory.h"
#include "physics/Joint.h"
#include "physics/PhysManager.h"
#include "physics/PhysObj.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

using namespace enttest;

namespace
{
const char* kTraceName = "SaveLoadTest";

// Runs the writer against a growing memory stream and returns what it wrote, so that saves can be
// compared and cut without temporary files.
std::vector<uint8_t> Bytes(const std::function<void(FILE*)>& write)
{
    char* buffer = nullptr;
    size_t size = 0;
    FILE* file = open_memstream(&buffer, &size);
    write(file);
    // The stream sets buffer and size for good only when it is closed, so the copy must come after
    // this. The buffer comes from the C library's malloc, hence plain free.
    fclose(file);
    std::vector<uint8_t> bytes(buffer, buffer + size);
    free(buffer);
    return bytes;
}

// A FILE reading the bytes; the caller closes it.
FILE* Reader(const std::vector<uint8_t>& bytes)
{
    // data() of an empty vector may be null, so an empty input borrows the address of this byte.
    // The stream reads the caller's bytes in place, so the vector must outlive the FILE.
    static const uint8_t kNothing = 0;
    return fmemopen(const_cast<uint8_t*>(bytes.empty() ? &kNothing : bytes.data()), bytes.size(),
                    "rb");
}

// A world of three entities and what they own, with a physics world of bodies and joints.
struct tWorld
{
    // Declared ahead of the manager and so destroyed after it: entities can still reach their
    // bodies and joints while the manager goes.
    cPhysManager physics{8, 4};
    cObjManager manager;
    cTestAllFields* all = nullptr;
    cTestThing* second = nullptr;
    cTestThing* third = nullptr;
    // Created by the manager but never given an id with Set, so DeleteAllObjects does not cover it
    // and the destructor releases it separately.
    cObjEntity* outsider = nullptr;

    // A joint is saved as its slot number, so the saving and the loading world both need joints in
    // the same slots. Putting two into every tWorld ensures that slot 1 resolves on either side.
    tWorld()
    {
        EnsureTestClasses();
        manager.m_physWorld = &physics;
        physics.AddJoint(SNEW cJoint);
        physics.AddJoint(SNEW cJoint);
    }
    ~tWorld()
    {
        manager.DeleteAllObjects();
        if (outsider)
            outsider->Release();
    }

    // Gives every field a value that would look different if it were skipped, narrowed or read out
    // of place. The ids 2, 5 and 9 leave gaps, so an id cannot pass for a position in the
    // reference list: third has id 9 but position 6.
    void Fill()
    {
        all = static_cast<cTestAllFields*>(manager.CreateEntity("test_all_fields", 0));
        second = static_cast<cTestThing*>(manager.CreateEntity("test_thing", 0));
        third = static_cast<cTestThing*>(manager.CreateEntity("test_child", 0));
        manager.Set(2, all);
        manager.Set(5, second);
        manager.Set(9, third);
        // Base fields.
        all->m_nMonsterClass = 3;
        all->m_pos.Set(1.5f, -2, 3);
        all->m_angle.Set(10, 20, 30);
        all->ParseKey("name", "all");
        // An empty text, not a missing one. m_targetName stays unset, so the round trip can tell
        // the two forms apart.
        all->ParseKey("target", "");
        all->m_health = 55;
        all->m_baseHealth = 100;
        all->m_lifeTime = 12.25;
        all->m_flags = 0x8011;
        all->m_properties = 0x1234;
        all->m_bound = tAABB{{-1, -2, -3}, {4, 5, 6}};
        all->m_deathSoundIndex = 9;
        all->m_interpolatePos[0].Set(7, 8, 9);
        // Set to nonzero values on purpose: the round trip expects zeros here, which shows that
        // only the first vector of the pair is stored.
        all->m_interpolatePos[1].Set(70, 80, 90);
        all->m_bDead = 1;
        cRecordingBody* body = SNEW cRecordingBody;
        all->m_physModel = body;
        // Linking gives the body its slot in the physics world, and the save stores that slot, not
        // the body itself.
        all->LinkWithPhysics(&physics);
        // Every field type.
        all->m_i8 = -5;
        all->m_u8 = 250;
        all->m_i16 = -12345;
        all->m_bits = 0xDEADBEEF;
        all->m_ints[0] = 1;
        all->m_ints[1] = -2;
        all->m_ints[2] = 3;
        all->m_float = 0.125f;
        all->m_double = -1e100;
        all->m_bool = 1;
        all->m_i64 = -1234567890123LL;
        all->m_vectors[0].Set(1, 2, 3);
        all->m_vectors[1].Set(4, 5, 6);
        // Each cell gets its own value, so swapped rows or columns would show: the last cell here
        // is 8 + 0.5 = 8.5, and in the 4x4 matrix 15 - 0.25 = 14.75.
        for (int i = 0; i < 9; ++i)
            all->m_m3.m[i / 3][i % 3] = float(i) + 0.5f;
        for (int i = 0; i < 16; ++i)
            all->m_m4.m[i / 4][i % 4] = float(i) - 0.25f;
        all->m_text = static_cast<char*>(SMALLOC(6));
        memcpy(all->m_text, "hello", 6);
        all->m_models[0] = NewFakeModel("objects/models/guard/model.model", 3);
        all->m_models[1] = NewFakeModel("", 0);
        // Never passed to Set: an owned entity is written inside its owner and comes back with id
        // -1.
        all->m_owned = manager.CreateEntity("test_thing", 0);
        all->m_owned->ParseKey("name", "owned");
        memcpy(all->m_raw, "\x01\x02\x03\x04\x05\x06", 6);
        // Slot 0 stays null, so the array covers both an absent and a present entry.
        all->m_ownedArray[1] = manager.CreateEntity("test_child2", 0);
        // third is saved after all, so this reference points forward and can only be resolved once
        // every entity has been read. The next one points to an entity nested inside its own
        // holder.
        all->m_refs[0] = third;
        all->m_refs[1] = all->m_owned;
        all->m_joint = physics.m_joints[1];
        memcpy(all->m_block, "ABCDEFGHIJ", 10);
        all->m_record = SMALLOC(16);
        memset(all->m_record, 0x5A, 16);
        all->m_list = SNEW cList<cObjEntity*>(16, 16);
        all->m_list->Add(manager.CreateEntity("test_thing", 0));
        all->m_list->Add(manager.CreateEntity("test_item", 0));
        all->m_bone = BoneNamed("Bip01_R_Hand");
        all->m_shader = 1;
        second->m_health = 1;
        outsider = manager.CreateEntity("test_thing", 0);
        second->m_uses.clear();
        // second keeps its base fields; third refers to nobody.
    }
};

std::vector<uint8_t> SaveOf(tWorld& world)
{
    return Bytes([&](FILE* file) { SaveWorld(file, &world.manager); });
}

TEST(EntitySave, StringForms)
{
    // A text is a four-byte length, low byte first, then its characters. The length counts the
    // terminator, so "ab" gives 3 and "" gives 1, which leaves 0 free to mean null.
    EXPECT_EQ(Bytes([](FILE* f) { SaveString(f, nullptr); }), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(Bytes([](FILE* f) { SaveString(f, ""); }), (std::vector<uint8_t>{1, 0, 0, 0, 0}));
    EXPECT_EQ(Bytes([](FILE* f) { SaveString(f, "ab"); }),
              (std::vector<uint8_t>{3, 0, 0, 0, 'a', 'b', 0}));
    // Four texts in a row: null, empty, three bytes "abc" without a terminator, and a length of
    // -1. Reading them from one stream also shows that each load stops exactly where the next text
    // begins.
    const std::vector<uint8_t> bytes = {0, 0, 0, 0,   1,   0,   0,    0,    0,    3,
                                        0, 0, 0, 'a', 'b', 'c', 0xFF, 0xFF, 0xFF, 0xFF};
    FILE* f = Reader(bytes);
    EXPECT_EQ(LoadString(f), nullptr);
    char* empty = LoadString(f);
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
    SFREE(empty);
    char* text = LoadString(f);
    EXPECT_STREQ(text, "ab") << "the last byte is forced to end the text";
    SFREE(text);
    EXPECT_EQ(LoadString(f), nullptr) << "a negative length reads as none";
    fclose(f);
}

TEST(EntitySave, RoundTripsEveryFieldType)
{
    cServicesScope services;
    std::vector<uint8_t> saved;
    {
        // The inner scope destroys the source world before loading starts, so nothing but the
        // bytes carries over.
        tWorld world;
        world.Fill();
        saved = SaveOf(world);
    }
    tWorld loaded;
    // The physics world comes back with its bodies in their slots before the entities.
    cRecordingBody* body = SNEW cRecordingBody;
    loaded.physics.AddObject(body, 1);
    FILE* file = Reader(saved);
    LoadWorld(file, &loaded.manager);
    EXPECT_EQ(fgetc(file), EOF) << "everything was read";
    fclose(file);

    // Entities return under their old ids, and dynamic_cast gives null if the class is wrong, so
    // the ASSERT below checks id and class together.
    auto* all = dynamic_cast<cTestAllFields*>(loaded.manager.GetEntity(2));
    auto* second = dynamic_cast<cTestThing*>(loaded.manager.GetEntity(5));
    auto* third = dynamic_cast<cTestChild*>(loaded.manager.GetEntity(9));
    ASSERT_TRUE(all && second && third);
    EXPECT_EQ(all->m_nMonsterClass, 3);
    EXPECT_EQ(all->m_pos.x, 1.5f);
    EXPECT_EQ(all->m_angle.z, 30.0f);
    EXPECT_STREQ(all->m_name, "all");
    ASSERT_NE(all->m_target, nullptr);
    EXPECT_STREQ(all->m_target, "");
    EXPECT_EQ(all->m_targetName, nullptr);
    EXPECT_EQ(all->m_health, 55.0f);
    EXPECT_EQ(all->m_baseHealth, 100.0f);
    EXPECT_EQ(all->m_lifeTime, 12.25);
    EXPECT_EQ(all->m_flags, 0x8011u);
    EXPECT_EQ(all->m_properties, 0x1234);
    EXPECT_EQ(all->m_bound.m_max.z, 6.0f);
    EXPECT_EQ(all->m_deathSoundIndex, 9);
    EXPECT_EQ(all->m_bDead, 1);
    EXPECT_EQ(all->m_interpolatePos[0].y, 8.0f);
    EXPECT_EQ(all->m_interpolatePos[1].y, 0.0f) << "the second vector of the pair is not saved";
    // The stored slot finds the body placed there beforehand, and the body in turn is pointed at
    // its new entity.
    EXPECT_EQ(all->m_physModel, body);
    EXPECT_EQ(body->m_entity, all);
    EXPECT_EQ(all->m_i8, -5);
    EXPECT_EQ(all->m_u8, 250);
    EXPECT_EQ(all->m_i16, -12345);
    EXPECT_EQ(all->m_bits, 0xDEADBEEFu);
    EXPECT_EQ(all->m_ints[1], -2);
    EXPECT_EQ(all->m_ints[2], 3);
    EXPECT_EQ(all->m_float, 0.125f);
    EXPECT_EQ(all->m_double, -1e100);
    EXPECT_EQ(all->m_bool, 1);
    EXPECT_EQ(all->m_i64, -1234567890123LL);
    EXPECT_EQ(all->m_vectors[1].z, 6.0f);
    EXPECT_EQ(all->m_m3.m[2][2], 8.5f);
    EXPECT_EQ(all->m_m4.m[3][3], 14.75f);
    EXPECT_STREQ(all->m_text, "hello");
    ASSERT_NE(all->m_models[0], nullptr);
    EXPECT_EQ(AsFake(all->m_models[0])->m_name, "objects/models/guard/model.model");
    EXPECT_EQ(AsFake(all->m_models[0])->m_anim, 3);
    EXPECT_EQ(AsFake(all->m_models[0])->m_loads, 1);
    ASSERT_NE(all->m_models[1], nullptr);
    EXPECT_EQ(AsFake(all->m_models[1])->m_loads, 0) << "an empty name loads nothing";
    ASSERT_NE(all->m_owned, nullptr);
    EXPECT_STREQ(all->m_owned->m_name, "owned");
    EXPECT_EQ(all->m_owned->m_id, -1) << "owned entities are in no manager";
    EXPECT_EQ(memcmp(all->m_raw, "\x01\x02\x03\x04\x05\x06", 6), 0);
    EXPECT_EQ(all->m_ownedArray[0], nullptr);
    ASSERT_NE(all->m_ownedArray[1], nullptr);
    EXPECT_EQ(all->m_ownedArray[1]->GetReplicator(), &cTestChild2::s_replicator);
    EXPECT_EQ(all->m_refs[0], third) << "a reference across entities relinks";
    EXPECT_EQ(all->m_refs[1], all->m_owned) << "a reference to an owned entity relinks";
    EXPECT_EQ(all->m_joint, loaded.physics.m_joints[1]);
    EXPECT_EQ(memcmp(all->m_block, "ABCDEFGHIJ", 10), 0);
    ASSERT_NE(all->m_record, nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(all->m_record)[15], 0x5A);
    ASSERT_NE(all->m_list, nullptr);
    ASSERT_EQ(all->m_list->Count(), 2);
    EXPECT_EQ((*all->m_list->Get(1))->GetReplicator(), &cTestItem::s_replicator);
    EXPECT_EQ(all->m_bone, BoneNamed("Bip01_R_Hand"));
    EXPECT_EQ(all->m_shader, 1);
    EXPECT_EQ(second->m_health, 1.0f);
    // This entity was saved without a body, and must not pick up the one that stands in the loaded
    // world.
    EXPECT_EQ(second->m_physModel, nullptr);
}

TEST(EntitySave, ReferencesOutsideTheListAndEmptyValues)
{
    cServicesScope services;
    std::vector<uint8_t> saved;
    {
        tWorld world;
        world.Fill();
        // The reference list does not hold this entity, so its position is -1, which loads as null
        // just like the missing reference below.
        world.all->m_refs[0] = world.outsider; // in no manager and owned by none
        world.all->m_refs[1] = nullptr;
        world.all->m_shader = -1;
        world.all->m_bone = nullptr;
        if (world.all->m_list)
        {
            // The entities are released before the list is deleted, because afterwards nothing
            // here points to them any more.
            for (int i = 0; i < world.all->m_list->Count(); ++i)
                (*world.all->m_list->Get(i))->Release();
            SDELETE(world.all->m_list);
            world.all->m_list = nullptr;
        }
        saved = SaveOf(world);
    }
    // No body is added this time. A valid slot with nothing in it gives null and is no error,
    // unlike a slot outside the table.
    tWorld loaded;
    FILE* file = Reader(saved);
    LoadWorld(file, &loaded.manager);
    fclose(file);
    auto* all = dynamic_cast<cTestAllFields*>(loaded.manager.GetEntity(2));
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->m_refs[0], nullptr);
    EXPECT_EQ(all->m_refs[1], nullptr);
    EXPECT_EQ(all->m_shader, -1);
    EXPECT_EQ(all->m_bone, nullptr);
    EXPECT_EQ(all->m_list, nullptr);
    EXPECT_EQ(all->m_physModel, nullptr) << "no body stood in the slot";
}

TEST(EntitySave, ReferenceListOrderAndLookups)
{
    cServicesScope services;
    tWorld world;
    world.Fill();
    SetSaveLoadManager(&world.manager);
    BuildReferenceList();
    // An entity comes first, then what it owns in field order, then the next entity by id. The
    // null in m_ownedArray[0] takes no position, and m_refs adds nothing, so third appears once,
    // at 6.
    std::vector<cObjEntity*> expected = {world.all,
                                         world.all->m_owned,
                                         world.all->m_ownedArray[1],
                                         *world.all->m_list->Get(0),
                                         *world.all->m_list->Get(1),
                                         world.second,
                                         world.third};
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(GetEntityFromReference(int(i)), expected[i]) << i;
        // The two lookups must be inverses: a save writes the position found here, and a load
        // turns that position back into a pointer.
        EXPECT_EQ(FindEntityReference(expected[i]), int(i)) << i;
    }
    EXPECT_EQ(GetEntityFromReference(int(expected.size())), nullptr);
    EXPECT_EQ(GetEntityFromReference(-1), nullptr);
    EXPECT_EQ(FindEntityReference(nullptr), -1);
    EXPECT_EQ(FindEntityReference(world.outsider), -1);
    ClearReferenceList();
    EXPECT_EQ(GetEntityFromReference(0), nullptr);
}

// Every shortened file, and every file with one byte changed, fails cleanly or loads; nothing
// crashes or leaks (run under the sanitizers).
TEST(EntitySave, DamagedFilesFailCleanly)
{
    cServicesScope services;
    std::vector<uint8_t> saved;
    {
        tWorld world;
        world.Fill();
        saved = SaveOf(world);
    }
    // Returns whether the load got through. Only cBackTraceException counts as a clean failure;
    // another exception would escape and fail the test.
    auto attempt = [](const std::vector<uint8_t>& bytes)
    {
        // Every attempt has its own world, whose destructor clears up the entities that were
        // loaded before a throw.
        tWorld loaded;
        cRecordingBody* body = SNEW cRecordingBody;
        loaded.physics.AddObject(body, 1);
        FILE* file = Reader(bytes);
        bool ok = true;
        try
        {
            LoadWorld(file, &loaded.manager);
        }
        catch (const cBackTraceException&)
        {
            ok = false;
        }
        fclose(file);
        return ok;
    };
    int failures = 0;
    // Runs from 0 to one byte short of the full size, so an empty file must throw as well, and so
    // must one that lacks only its last byte.
    for (size_t length = 0; length < saved.size(); ++length)
        failures += attempt(std::vector<uint8_t>(saved.begin(), saved.begin() + length)) ? 0 : 1;
    EXPECT_EQ(failures, int(saved.size())) << "every truncation fails";
    // Visits every third byte with three masks: the lowest bit, the top bit, which can turn a
    // length or slot negative, and all bits. The result is not checked, because a changed health
    // or position is still a loadable value.
    for (size_t at = 0; at < saved.size(); at += 3)
        for (uint8_t flip : {uint8_t(0x01), uint8_t(0x80), uint8_t(0xFF)})
        {
            std::vector<uint8_t> damaged = saved;
            damaged[at] ^= flip;
            attempt(damaged);
        }
}

TEST(EntitySave, HostileValuesAreRefused)
{
    cServicesScope services;
    tWorld world;
    SetSaveLoadManager(&world.manager);
    // Loads one entity without an owner and returns true if that threw. On a throw e stays null,
    // so there is nothing to release. Clearing the list keeps one case from leaving positions to
    // the next.
    auto loadEntity = [](std::vector<uint8_t> bytes)
    {
        FILE* file = Reader(bytes);
        cObjEntity* e = nullptr;
        bool failed = false;
        try
        {
            e = LoadEntity(file, nullptr);
        }
        catch (const cBackTraceException&)
        {
            failed = true;
        }
        fclose(file);
        if (e)
            e->Release();
        ClearReferenceList();
        return failed;
    };
    // Writes the low byte first, as the saves do: 1 becomes 01 00 00 00, and -1 becomes four FF
    // bytes.
    auto word = [](std::vector<uint8_t>& out, int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    };
    auto text = [&](std::vector<uint8_t>& out, const char* s)
    {
        word(out, int32_t(strlen(s) + 1));
        out.insert(out.end(), s, s + strlen(s) + 1);
    };
    // An unknown class name.
    std::vector<uint8_t> unknown;
    // An entity starts with a presence word, 1 for present and 0 for null, followed by its class
    // name as a text.
    word(unknown, 1);
    text(unknown, "no_such_class");
    EXPECT_TRUE(loadEntity(unknown));
    // A text claiming 2 GB: refused against the bytes left, before any block is asked for.
    std::vector<uint8_t> huge;
    word(huge, 1);
    // Still positive as a signed number, so the rule that a negative length means no text does not
    // catch it.
    word(huge, 0x7FFFFFF0);
    SetMemoryStatistics(1);
    const int64_t blocks = GetMemoryStatistics().m_smalloc;
    EXPECT_TRUE(loadEntity(huge));
    EXPECT_EQ(GetMemoryStatistics().m_smalloc, blocks);
    SetMemoryStatistics(0);
    // A joint slot outside the table: the base fields, then the all-fields block up to m_joint.
    auto allFieldsUpTo = [&](int32_t jointSlot)
    {
        std::vector<uint8_t> out;
        word(out, 1);
        text(out, "test_all_fields");
        std::vector<uint8_t> body = Bytes(
            [](FILE* f)
            {
                cTestAllFields* e = static_cast<cTestAllFields*>(CreatecTestAllFields());
                // The qualified call skips the override and writes the base fields alone. Taking
                // them from a real entity spares this test from spelling out their layout.
                e->cObjEntity::Save(f);
                e->Release();
            });
        out.insert(out.end(), body.begin(), body.end());
        // i8, u8, i16, bits, 3 ints, float, double, bool, i64, 2 vectors, m3, m4
        out.insert(out.end(), 1 + 1 + 2 + 4 + 12 + 4 + 8 + 4 + 8 + 24 + 36 + 64, 0);
        word(out, 0);                // text
        word(out, 0);                // model 0
        word(out, 0);                // model 1
        word(out, 0);                // owned
        out.insert(out.end(), 6, 0); // raw
        word(out, 0);                // owned array
        word(out, 0);
        // A reference is a position, so null has to be -1; 0 would mean the first entity in the
        // list.
        word(out, -1); // refs
        word(out, -1);
        word(out, jointSlot);
        out.insert(out.end(), 10, 0); // block
        word(out, 0);                 // record
        word(out, 0);                 // list
        word(out, 0);                 // bone
        word(out, 0);                 // shader
        return out;
    };
    world.manager.m_physWorld = &world.physics;
    // Shows that the handmade layout itself loads, so that a refusal further down comes from the
    // slot put into it.
    EXPECT_FALSE(loadEntity(allFieldsUpTo(-1)));
    // Entities nested beyond the limit: each one's owned entity is the next.
    std::vector<uint8_t> deep;
    for (int i = 0; i < kMaxSaveNesting + 5; ++i)
    {
        const std::vector<uint8_t> level = allFieldsUpTo(-1);
        // Cut after the two models: the next level's presence word is this one's m_owned.
        const size_t tail = 4 + 6 + 8 + 8 + 4 + 10 + 4 + 4 + 4 + 4;
        ASSERT_GT(level.size(), tail);
        deep.insert(deep.end(), level.begin(), level.end() - std::ptrdiff_t(tail));
    }
    EXPECT_TRUE(loadEntity(deep));
    // Loaded entities have no owner yet, so joint slots resolve to null without a check; a slot
    // read through an owner is checked against the table below.
    cTestAllFields* owned = static_cast<cTestAllFields*>(CreatecTestAllFields());
    // Gives the entity its manager, through which Load reaches the physics world and its tables.
    world.manager.AddEntity(owned);
    auto fieldsOnly = allFieldsUpTo(7);
    // Drops the 24 bytes of header that Load does not read: the presence word, the name length,
    // and "test_all_fields" with its terminator, 15 + 1 = 16.
    fieldsOnly.erase(fieldsOnly.begin(), fieldsOnly.begin() + 4 + 4 + 16);
    FILE* file = Reader(fieldsOnly);
    EXPECT_THROW(owned->Load(file), cBackTraceException);
    fclose(file);
    auto good = allFieldsUpTo(1);
    good.erase(good.begin(), good.begin() + 4 + 4 + 16);
    file = Reader(good);
    owned->Load(file);
    fclose(file);
    EXPECT_EQ(owned->m_joint, world.physics.m_joints[1]);
    ClearReferenceList();

    // A slot equal to its table's size lies one past the table, for joints and for bodies. The
    // body slot sits in the base fields: where, a save with a body in slot 0 shows.
    auto ownerLoads = [&](std::vector<uint8_t> bytes)
    {
        bytes.erase(bytes.begin(), bytes.begin() + 4 + 4 + 16);
        FILE* f = Reader(bytes);
        bool loaded = true;
        try
        {
            owned->Load(f);
        }
        catch (const cBackTraceException&)
        {
            loaded = false;
        }
        fclose(f);
        ClearReferenceList();
        return loaded;
    };
    const std::vector<uint8_t> plainBase = Bytes(
        [](FILE* f)
        {
            cObjEntity* e = CreatecTestAllFields();
            e->cObjEntity::Save(f);
            e->Release();
        });
    const std::vector<uint8_t> bodyBase = Bytes(
        [&](FILE* f)
        {
            cObjEntity* e = CreatecTestAllFields();
            e->m_physModel = SNEW cRecordingBody;
            e->LinkWithPhysics(&world.physics);
            // This is the first body in this physics world, so it takes slot 0. The search for the
            // slot's offset below relies on that.
            ASSERT_EQ(e->m_physModel->m_body->m_index, 0);
            e->cObjEntity::Save(f);
            e->Release();
        });
    ASSERT_EQ(plainBase.size(), bodyBase.size());
    // The two base saves should differ in the body slot alone, so the first differing byte is
    // where that word begins. This holds only while the words for "no body" and slot 0 differ in
    // their lowest byte.
    const size_t bodyWord = size_t(
        std::mismatch(plainBase.begin(), plainBase.end(), bodyBase.begin()).first - plainBase.begin());
    ASSERT_LE(bodyWord + 4, plainBase.size());
    auto withBodySlot = [&](int32_t slot)
    {
        std::vector<uint8_t> bytes = allFieldsUpTo(-1);
        // Skips the 24-byte header, then overwrites the slot within the base fields.
        memcpy(&bytes[4 + 4 + 16 + bodyWord], &slot, 4);
        return bytes;
    };
    // Tests both sides of each limit: size - 1 is the last valid slot and loads even when empty,
    // while size itself must throw.
    struct
    {
        std::vector<uint8_t> bytes;
        bool loads;
    } slots[] = {
        {allFieldsUpTo(world.physics.m_maxJoints - 1), true}, // an empty joint slot
        {allFieldsUpTo(world.physics.m_maxJoints), false},
        {withBodySlot(world.physics.m_maxObjects - 1), true}, // an empty body slot
        {withBodySlot(world.physics.m_maxObjects), false},
    };
    for (const auto& c : slots)
        EXPECT_EQ(ownerLoads(c.bytes), c.loads) << &c - slots;
}

TEST(EntitySave, ShortWritesFailTheSave)
{
    // On Linux every write to this device fails for lack of space; systems without it skip the
    // test.
    FILE* full = fopen("/dev/full", "wb");
    if (!full)
        GTEST_SKIP() << "no /dev/full";
    // Without buffering, each write reaches the device at once. Otherwise small writes would sit
    // in memory and the error would appear only at fclose, too late for Save to throw.
    setvbuf(full, nullptr, _IONBF, 0);
    cObjEntity* e = SNEW cObjEntity;
    EXPECT_THROW(e->Save(full), cBackTraceException);
    EXPECT_THROW(SaveString(full, "text"), cBackTraceException);
    fclose(full);
    e->Release();
}

TEST(EntitySave, RelinkRunsOncePerQueue)
{
    cServicesScope services;
    tWorld world;
    world.Fill();
    SetSaveLoadManager(&world.manager);
    BuildReferenceList();
    // Until it is relinked, a loaded pointer holds a list position instead of an address. Position
    // 5 is second, after all, its two owned entities and the two in its list.
    cObjEntity* field = reinterpret_cast<cObjEntity*>(intptr_t(5));
    // The queue keeps the address of the pointer, so the variable must stay in place until the
    // relink has run.
    AddEntityPtr4Relink(&field);
    RelinkEntityReferences();
    EXPECT_EQ(field, world.second);
    RelinkEntityReferences();
    EXPECT_EQ(field, world.second) << "a relinked pointer is not read as a position again";
    ClearReferenceList();
}
} // namespace

namespace
{
// The fuzz target's seeds: a full world and a few small ones. ZR_WRITE_ENTITY_SEEDS=1 writes them
// again into fuzz/corpus/entity_save; every run checks that the full one still loads.
TEST(EntitySave, SeedCorpus)
{
    cServicesScope services;
    const std::string folder = std::string(ZR_SOURCE_DIR) + "/fuzz/corpus/entity_save/";
    std::vector<uint8_t> full;
    {
        tWorld world;
        world.Fill();
        full = SaveOf(world);
    }
    // Writing comes before the comparison below, so a run with the variable set compares against
    // the files it has just written.
    if (getenv("ZR_WRITE_ENTITY_SEEDS"))
    {
        auto write = [&](const char* name, const std::vector<uint8_t>& bytes)
        {
            FILE* file = fopen((folder + name).c_str(), "wb");
            ASSERT_NE(file, nullptr);
            fwrite(bytes.data(), 1, bytes.size(), file);
            fclose(file);
        };
        write("world.sav", full);
        write("empty.sav", {0, 0, 0, 0});
        std::vector<uint8_t> one;
        {
            tWorld world;
            cObjEntity* thing = world.manager.CreateEntity("test_thing", 0);
            thing->ParseKey("name", "single");
            world.manager.Set(3, thing);
            one = SaveOf(world);
        }
        write("one.sav", one);
        // Half of a full save, which gives the fuzzer a start inside the failure paths.
        write("truncated.sav", std::vector<uint8_t>(full.begin(), full.begin() + full.size() / 2));
    }
    std::vector<uint8_t> seed;
    FILE* file = fopen((folder + "world.sav").c_str(), "rb");
    ASSERT_NE(file, nullptr) << "the seed corpus is missing";
    // c is an int so that a data byte of 0xFF is not mistaken for EOF.
    for (int c; (c = fgetc(file)) != EOF;)
        seed.push_back(uint8_t(c));
    fclose(file);
    // Compares bytes, so a change to the values in tWorld::Fill also calls for new seeds, even if
    // the format stays the same.
    EXPECT_EQ(seed, full) << "the save format changed: write the seeds again";
}
} // namespace

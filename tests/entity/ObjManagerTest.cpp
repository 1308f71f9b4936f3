/*
 * These tests fix the rules by which the manager hands out slots and serials, takes entities over
 * and lets them go. CreateEntity only makes an entity; adding or setting it gives it an id, an
 * owner and a serial, and hands its reference to the manager. Removal undoes that identity.
 * Permanent and temporary entities have separate slot tables but share one run of serials.
 */
#include "EntityTestSupport.h"

#include <gtest/gtest.h>

using namespace enttest;

namespace
{
// The entity comes back unstored with one reference, so the caller must either give it to the
// manager or release it.
cObjEntity* Thing(cObjManager& manager)
{
    EnsureTestClasses();
    return manager.CreateEntity("test_thing", 0);
}

TEST(ObjManager, FreedSlotsWaitUntilAllHaveBeenHandedOut)
{
    cObjManager manager;
    // This fills slots 0 to 1022 and leaves one of the 1024 fresh.
    for (int i = 0; i < 1023; ++i)
        ASSERT_EQ(manager.AddEntity(Thing(manager)), i);
    EXPECT_EQ(manager.RemoveEntity1(5, 1), 1);
    EXPECT_EQ(manager.GetEntity(5), nullptr);
    EXPECT_EQ(manager.AddEntity(Thing(manager)), 1023) << "a fresh slot while any is left";
    EXPECT_EQ(manager.m_nEntities, 1024);
    // No fresh slot is left, so the search now goes back to the hole at 5. Serials 0 to 1023 are
    // used up, which makes this one 1024.
    cObjEntity* reused = Thing(manager);
    EXPECT_EQ(manager.AddEntity(reused), 5);
    EXPECT_EQ(reused->m_id, 5);
    EXPECT_EQ(reused->m_owner, &manager);
    EXPECT_EQ(reused->m_serial, 1024) << "serials are never reused";
    cObjEntity* extra = Thing(manager);
    EXPECT_EQ(manager.AddEntity(extra), -1) << "full";
    EXPECT_EQ(extra->m_id, -1);
    // A refused entity still belongs to the caller.
    extra->Release();
    EXPECT_EQ(manager.AddEntity(nullptr), -1);
    // The last slot is searched too: emptied, it takes the next entity.
    EXPECT_EQ(manager.RemoveEntity1(1023, 1), 1);
    EXPECT_EQ(manager.AddEntity(Thing(manager)), 1023);
}

TEST(ObjManager, RemovalKeepsTheUsedCountButTemporaryDropsByOne)
{
    cObjManager manager;
    for (int i = 0; i < 3; ++i)
    {
        manager.AddEntity(Thing(manager));
        cObjEntity* temp = Thing(manager);
        temp->m_creationKind = 0;
        // Temporary slots count from 0 on their own, so both tables reach the same index in each
        // round. Adding also changes the creation kind from 0 to 1.
        EXPECT_EQ(manager.AddTempEntity(temp), i);
        EXPECT_EQ(temp->m_creationKind, 1);
    }
    EXPECT_EQ(manager.RemoveEntity1(2, 1), 1);
    // m_nEntities marks how far the table has been used, not how many entities live, so it stays
    // at 3 even when the last slot is emptied.
    EXPECT_EQ(manager.m_nEntities, 3);
    EXPECT_EQ(manager.RemoveTempEntity1(1, 1), 1);
    EXPECT_EQ(manager.m_nTempEntities, 3);
    // Only removing the last temporary slot lowers the count, from 3 to 2, though slot 1 is empty
    // as well.
    EXPECT_EQ(manager.RemoveTempEntity1(2, 1), 1);
    EXPECT_EQ(manager.m_nTempEntities, 2) << "by one only, not past the hole";
    // An empty slot and an index outside the table both give 0.
    EXPECT_EQ(manager.RemoveEntity1(2, 1), 0);
    EXPECT_EQ(manager.RemoveEntity1(-1, 1), 0);
    EXPECT_EQ(manager.RemoveEntity1(1024, 1), 0);
    EXPECT_EQ(manager.RemoveTempEntity1(1024, 1), 0);
}

TEST(ObjManager, RemovalClearsIdentityAndReleasesWhenAsked)
{
    cObjManager manager;
    cObjEntity* kept = Thing(manager);
    manager.AddEntity(kept);
    kept->m_netId = 12;
    // With 0 as the second argument the manager's reference goes back to the caller, who has to
    // release it.
    EXPECT_EQ(manager.RemoveEntity2(kept, 0), 1);
    EXPECT_EQ(kept->m_id, -1);
    EXPECT_EQ(kept->m_serial, 0);
    EXPECT_EQ(kept->m_owner, nullptr);
    EXPECT_EQ(kept->m_netId, -1);
    EXPECT_EQ(kept->m_refCount, 1);
    // The entity is in no slot, so the release flag must have no effect; otherwise the caller's
    // only reference would be lost.
    EXPECT_EQ(manager.RemoveEntity2(kept, 1), 0) << "no longer in a slot";
    kept->Release();

    cObjEntity* temp = Thing(manager);
    manager.AddTempEntity(temp);
    // The second reference is needed to look at the entity afterwards, because the removal below
    // takes one away even with 0.
    temp->AddRef();
    EXPECT_EQ(manager.RemoveTempEntity2(temp, 0), 1);
    EXPECT_EQ(temp->m_refCount, 1) << "temporary removal always releases";
    temp->Release();
}

TEST(ObjManager, DeleteAllObjectsStartsAtSlotZeroWithSerialsGoingOn)
{
    cObjManager manager;
    for (int i = 0; i < 4; ++i)
    {
        manager.AddEntity(Thing(manager));
        manager.AddTempEntity(Thing(manager));
    }
    manager.DeleteAllObjects();
    EXPECT_EQ(cObjEntity::s_deletedCount, 8);
    EXPECT_EQ(manager.m_nEntities, 0);
    EXPECT_EQ(manager.m_nTempEntities, 0);
    cObjEntity* next = Thing(manager);
    EXPECT_EQ(manager.AddEntity(next), 0);
    // Ids start again at 0, but the eight entities before used serials 0 to 7, so this one gets 8.
    // A stored serial therefore can't match a newer entity in the same slot.
    EXPECT_EQ(next->m_serial, 8);
}

TEST(ObjManager, SetDisplacesAndTheDisplacedCannotRemoveItsSuccessor)
{
    cObjManager manager;
    cObjEntity* old = Thing(manager);
    manager.AddEntity(old);
    old->AddRef(); // keep it alive to look at
    cObjEntity* replacement = Thing(manager);
    // Set releases the old occupant, taking its count from 2 to 1, and clears its identity. The
    // cleared id is why the old entity can't remove the new one below.
    manager.Set(0, replacement);
    EXPECT_EQ(old->m_refCount, 1) << "the manager's reference was released";
    EXPECT_EQ(old->m_id, -1);
    EXPECT_EQ(old->m_owner, nullptr);
    EXPECT_EQ(manager.RemoveEntity2(old, 1), 0);
    EXPECT_EQ(manager.GetEntity(0), replacement);
    EXPECT_EQ(replacement->m_id, 0);
    EXPECT_EQ(replacement->m_serial, 1);
    old->Release();

    manager.Set(40, Thing(manager));
    // Setting slot 40 moves the used count just past it, to 41, with the slots between left empty.
    EXPECT_EQ(manager.m_nEntities, 41);
    cObjEntity* stray = Thing(manager);
    // Slots outside 0 to 1023 are ignored without taking the entity, so the test still has to
    // release it.
    manager.Set(1024, stray);
    manager.Set(-1, stray);
    EXPECT_EQ(stray->m_id, -1);
    manager.Set(3, nullptr);
    EXPECT_EQ(manager.GetEntity(3), nullptr);
    stray->Release();
    // Setting an entity into its own slot keeps it.
    manager.Set(40, manager.GetEntity(40));
    ASSERT_NE(manager.GetEntity(40), nullptr);
    EXPECT_EQ(manager.GetEntity(40)->m_refCount, 1);
    // Moving an entity to another slot leaves the first one empty.
    cObjEntity* moving = manager.GetEntity(40);
    manager.Set(7, moving);
    EXPECT_EQ(manager.GetEntity(40), nullptr);
    EXPECT_EQ(manager.GetEntity(7), moving);
}

TEST(ObjManager, CreationByIdAndName)
{
    // EnsureTestClasses returns the class id of cTestThing, which the creation by id relies on.
    const int first = EnsureTestClasses();
    cObjManager manager;
    cObjEntity* byId = manager.CreateEntity(first, 4);
    ASSERT_NE(byId, nullptr);
    EXPECT_EQ(byId->GetReplicator(), &cTestThing::s_replicator);
    EXPECT_EQ(byId->m_creationKind, 4);
    EXPECT_EQ(byId->m_id, -1) << "created, not stored";
    byId->Release();
    cObjEntity* withNet = manager.CreateEntity(first, 3, 77);
    EXPECT_EQ(withNet->m_netId, 77);
    withNet->Release();
    EXPECT_EQ(manager.CreateEntity(-1, 0), nullptr);
    EXPECT_EQ(manager.CreateEntity(GetEntityClassCount(), 0), nullptr);
    // Creation gives null for the base class's own name, for an unknown name and for a class that
    // has no factory.
    EXPECT_EQ(manager.CreateEntity("base_entity", 0), nullptr);
    EXPECT_EQ(manager.CreateEntity("no_such_thing", 0), nullptr);
    EXPECT_EQ(manager.CreateEntity("test_no_factory", 0), nullptr);
    cObjEntity* item = manager.CreateEntity("test_item", 0);
    EXPECT_EQ(item->GetReplicator(), &cTestItem::s_replicator);
    item->Release();
    EXPECT_EQ(manager.CreateAndAddByName("test_child", 0), 0);
    EXPECT_EQ(manager.CreateAndAddById(first, 0), 1);
    // A failed creation returns -1 and uses up no slot, so slot 2 is still empty below.
    EXPECT_EQ(manager.CreateAndAddByName("nothing", 0), -1);
    EXPECT_EQ(manager.GetEntity(0)->GetReplicator(), &cTestChild::s_replicator);
    EXPECT_EQ(manager.GetEntity(2), nullptr);
    EXPECT_EQ(manager.GetEntity(-1), nullptr);
}

TEST(ObjManager, GetEntityByTargetNameIncludesTheStart)
{
    cObjManager manager;
    const char* names[] = {"a", "door", "b", "DOOR"};
    for (const char* name : names)
    {
        cObjEntity* e = Thing(manager);
        e->ParseKey("target_name", name);
        manager.AddEntity(e);
    }
    EXPECT_EQ(manager.GetEntityByTargetName("Door", nullptr), 1);
    // The search begins with the given entity itself, so starting from a match returns it again.
    // To go on, a caller has to start from the following entity, as the next line does from slot
    // 2. FindNextTarget, in contrast, skips its argument.
    EXPECT_EQ(manager.GetEntityByTargetName("Door", manager.GetEntity(1)), 1);
    EXPECT_EQ(manager.GetEntityByTargetName("Door", manager.GetEntity(2)), 3);
    // Empty and null names match nothing and give -1.
    EXPECT_EQ(manager.GetEntityByTargetName("", nullptr), -1);
    EXPECT_EQ(manager.GetEntityByTargetName(nullptr, nullptr), -1);
    EXPECT_EQ(manager.GetEntityByTargetName("window", nullptr), -1);
}

TEST(ObjManager, AnswersOfTheBase)
{
    cObjManager manager;
    EXPECT_EQ(manager.IsServer(), 1);
    EXPECT_EQ(manager.GetConnectionCount(), 1);
    EXPECT_EQ(manager.m_physWorld, nullptr);
    const float t = manager.GetTime();
    EXPECT_GE(t, 0.0f);
    // The time is in milliseconds, so 3.6e6 is one hour.
    EXPECT_LT(t, 3.6e6f) << "counted from the start of the process";
    // The round trip through an integer keeps the value only when it has no fraction.
    EXPECT_EQ(t, float(int64_t(t))) << "whole milliseconds";
}
} // namespace

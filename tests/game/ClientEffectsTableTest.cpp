// An effect the client makes while its temporary table is full is let go (counted), not lost:
// with ASan's leak check a lost one fails the run. The effects of the message's type 1 are six
// particle systems; a full table refuses every one, and a freed slot takes the next.
#include "entity/ObjEntity.h"
#include "game/GameMessages.h"
#include "game/client/QVClient.h"
#include "support/GameTestSupport.h"

#include <gtest/gtest.h>

using namespace gametest;

TEST(ClientEffectsTable, AnEffectRefusedByAFullTemporaryTableIsLetGo)
{
    RegisterGameTestClasses();
    cQVClient client;
    const int slots = cObjManager::kSlots;
    for (int i = 0; i < slots; ++i)
    {
        cObjEntity* e = client.CreateEntity("test_mirrored", 1);
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(client.AddTempEntity(e), i);
    }
    const int before = g_fxTableFull;
    client.PlayFX(cVector3(1, 1, 1), cVector3(0, 1, 0), 1);
    EXPECT_EQ(g_fxTableFull - before, 6);
    EXPECT_EQ(client.m_nTempEntities, slots);

    // One slot freed: the next effect takes it, the five after it are let go.
    ASSERT_EQ(client.RemoveTempEntity2(client.GetTempEntity(100), 1), 1);
    client.PlayFX(cVector3(1, 1, 1), cVector3(0, 1, 0), 1);
    EXPECT_EQ(g_fxTableFull - before, 11);
    ASSERT_NE(client.GetTempEntity(100), nullptr);
    EXPECT_STREQ(client.GetTempEntity(100)->GetReplicator()->m_scriptName, "fx_ps_system");
    client.DeleteAllObjects();
}

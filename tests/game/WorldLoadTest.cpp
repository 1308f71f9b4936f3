// Level loading: WorldLoadMap and WorldUnLoadMap on levels made by the level builder, first with
// every service absent (as on a dedicated server and in these tests by default), then with the
// render interface, its light engine and model manager present. The same map asked again is kept
// or reset in place, a failed load leaves nothing, map names from outside are checked, and
// unloading gives back everything.

#include "LevelBuilder.h"
#include "WorldTestSupport.h"
#include "foundation/debug/Memory.h"
#include "game/World.h"
#include "game/WorldLists.h"
#include "model/ModelData.h"
#include "objects/character/Character.h"
#include "render/RenderInterface.h"
#include "sound/QVSoundInterface.h"
#include "support/GameTestSupport.h"
#include "world/bsp/BspTree.h"
#include "world/decal/DecalClip.h"
#include "world/decal/DecalManager.h"
#include "world/light/BaseLight.h"
#include "world/light/LightEngine.h"
#include "world/path/PathGrid.h"
#include "world/path/PathGridBuilder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using worldtest::cDataHome;
using worldtest::cLog;

namespace
{
// Two rooms joined by a corridor, a crate that breaks in the first, and the path grid.
std::vector<uint8_t> BuildLevel(float width)
{
    tLevelDescription description;
    std::string error;
    const std::string text =
        "room 0 0 0 " + std::to_string(int(width)) +
        " 256 512\n"
        "corridor " +
        std::to_string(int(width)) + " 0 192 " + std::to_string(int(width) + 256) +
        " 128 320\n"
        "room " +
        std::to_string(int(width) + 256) + " 0 0 " + std::to_string(int(width) + 768) +
        " 256 512\n"
        "breakable 100 0 100 164 64 164\n";
    EXPECT_EQ(ParseLevelDescription(text, description, error), 1) << error;
    tBuiltLevel level;
    cLevelBuilder builder;
    EXPECT_EQ(builder.Build(description, level, error), 1) << error;
    std::vector<uint8_t> bytes = WriteLevel(level);
    cPathGridBuilder grid;
    for (const tLevelAirBox& air : description.m_air)
        grid.AddFloor(air.m_box.m_min.x, air.m_box.m_min.z, air.m_box.m_max.x, air.m_box.m_max.z,
                      air.m_box.m_min.y);
    grid.AddTouchingDoorways();
    EXPECT_EQ(grid.BuildForLevel(bytes), 1) << grid.GetError();
    return bytes;
}

void WriteLevel(const cDataHome& home, const std::string& relative, float width)
{
    const std::vector<uint8_t> bytes = BuildLevel(width);
    home.Write(relative, std::string(bytes.begin(), bytes.end()));
}

// One decal polygon on the first surface, as the decal search would hand it over.
void AddOneDecal()
{
    tDecalVertex* vertices = static_cast<tDecalVertex*>(SMALLOC(3 * sizeof(tDecalVertex)));
    uint16_t* indices = static_cast<uint16_t*>(SMALLOC(3 * sizeof(uint16_t)));
    memset(vertices, 0, 3 * sizeof(tDecalVertex));
    indices[0] = 0, indices[1] = 1, indices[2] = 2;
    const cVector3 point(0.0f, 0.0f, 0.0f);
    g_decalManager->AddDecalData(0, 0, -1, vertices, 3, indices, 3, &point);
}

int FindBreakable()
{
    for (int i = 0; i < g_world->m_brushCount; ++i)
        if (g_world->m_brushes[i].m_flags & 0x20)
            return i;
    return -1;
}

// Every service of the level loader absent, and no level, around each test.
class cWorldLoadTest : public testing::Test
{
protected:
    cWorldLoadTest()
    {
        EXPECT_EQ(g_world, nullptr);
        EXPECT_EQ(renderInterface, nullptr);
        EXPECT_EQ(g_lightEngine, nullptr);
        WorldAllowMapReset(0);
        WriteLevel(m_home, "Bsp/one.bsp", 512.0f);
        WriteLevel(m_home, "Bsp/two.bsp", 768.0f);
        WriteLevel(m_home, "Bsp/mp/dm1.bsp", 640.0f);
        m_home.Rescan();
    }
    ~cWorldLoadTest() override
    {
        WorldUnLoadMap();
        WorldAllowMapReset(0);
    }

    cDataHome m_home;
};
} // namespace

TEST_F(cWorldLoadTest, LoadsALevelWithEveryServiceAbsent)
{
    cLog log;
    const int counter = GetWorldRefCount();
    ASSERT_EQ(WorldLoadMap("one"), 1);
    ASSERT_NE(g_world, nullptr);
    EXPECT_EQ(GetWorldRefCount(), counter + 1);
    EXPECT_STREQ(GetWorldMapName(), "one");
    EXPECT_EQ(g_world->m_drawMode, 1);
    EXPECT_FLOAT_EQ(g_world->m_worldScale, 0.01f);
    ASSERT_NE(g_decalManager, nullptr);
    EXPECT_EQ(g_decalManager->m_tree, g_world);
    ASSERT_NE(GetWorldPathGrid(), nullptr);
    EXPECT_GT(GetWorldPathGrid()->GetNodeCount(), 0);
    EXPECT_TRUE(log.Has("map 'one' loaded succesfully\n")) << log.Text();
    // The loaded map's own models follow the world list in the copy.
    static tWorldModelName table[kMaxWorldModels];
    int count = -1;
    DuplicateWorldModelList(table, &count);
    EXPECT_EQ(count, GetWorldModelCount() + g_world->m_modelCount);
    for (int i = 0; i < g_world->m_modelCount; ++i)
        EXPECT_STREQ(table[GetWorldModelCount() + i], g_world->m_models[i].m_name);

    // Another map: the first goes, the counter grows again.
    ASSERT_EQ(WorldLoadMap("two"), 1);
    EXPECT_EQ(GetWorldRefCount(), counter + 2);
    EXPECT_STREQ(GetWorldMapName(), "two");
    // A map in a sub-folder.
    ASSERT_EQ(WorldLoadMap("mp\\dm1"), 1);
    EXPECT_STREQ(GetWorldMapName(), "mp\\dm1");

    WorldUnLoadMap();
    EXPECT_EQ(g_world, nullptr);
    EXPECT_EQ(g_decalManager, nullptr);
    EXPECT_EQ(GetWorldPathGrid(), nullptr);
    EXPECT_EQ(GetWorldMapName(), nullptr);
    EXPECT_EQ(GetWorldRefCount(), counter + 3);
    WorldUnLoadMap(); // nothing loaded: nothing happens
    EXPECT_EQ(WorldLoadMap(nullptr), 0);
}

TEST_F(cWorldLoadTest, TheSameMapIsKeptOrResetInPlaceWithoutReadingItAgain)
{
    ASSERT_EQ(WorldLoadMap("one"), 1);
    cBspTree* tree = g_world;
    const int counter = GetWorldRefCount();
    const int breakable = FindBreakable();
    ASSERT_GE(breakable, 0);
    // Play on it: a decal, a broken crate, a blocked grid node.
    AddOneDecal();
    g_world->m_brushes[breakable].m_flags &= ~BSP_BRUSH_STANDING;
    GetWorldPathGrid()->BlockNod(0);
    ASSERT_EQ(g_decalManager->Count(), 1);
    ASSERT_EQ(GetWorldPathGrid()->GetBlockCount(0), 1);

    // Reset off: kept as it is, whatever the letter case.
    ASSERT_EQ(WorldLoadMap("ONE"), 1);
    EXPECT_EQ(g_world, tree);
    EXPECT_EQ(GetWorldRefCount(), counter);
    EXPECT_EQ(g_decalManager->Count(), 1);
    EXPECT_EQ(g_world->m_brushes[breakable].m_flags & BSP_BRUSH_STANDING, 0);
    EXPECT_EQ(GetWorldPathGrid()->GetBlockCount(0), 1);

    // Reset on: decals gone, the crate back, the node free; the file is not read again (it is
    // no longer there).
    std::filesystem::remove(m_home.File("Bsp/one.bsp"));
    m_home.Rescan();
    WorldAllowMapReset(1);
    ASSERT_EQ(WorldLoadMap("One"), 1);
    EXPECT_EQ(g_world, tree);
    EXPECT_EQ(GetWorldRefCount(), counter);
    EXPECT_STREQ(GetWorldMapName(), "one");
    EXPECT_EQ(g_decalManager->Count(), 0);
    EXPECT_NE(g_world->m_brushes[breakable].m_flags & BSP_BRUSH_STANDING, 0);
    EXPECT_EQ(GetWorldPathGrid()->GetBlockCount(0), 0);
}

TEST_F(cWorldLoadTest, AFailedLoadLeavesNoWorldAndTheNextLoadReadsTheFile)
{
    m_home.Write("Bsp/broken.bsp", "not a level");
    m_home.Rescan();
    ASSERT_EQ(WorldLoadMap("one"), 1);
    for (const char* name : {"missing", "broken"})
    {
        cLog log;
        const int counter = GetWorldRefCount();
        EXPECT_EQ(WorldLoadMap(name), 0);
        EXPECT_TRUE(log.Has(std::string("failed to load map '") + name + "'\n")) << log.Text();
        EXPECT_EQ(g_world, nullptr);
        EXPECT_EQ(GetWorldMapName(), nullptr);
        EXPECT_EQ(g_decalManager, nullptr);
        EXPECT_EQ(GetWorldPathGrid(), nullptr);
        EXPECT_EQ(GetWorldRefCount(), counter + 1);
        // The same name again, and the last good one: both read their file.
        EXPECT_EQ(WorldLoadMap(name), 0);
        EXPECT_EQ(GetWorldRefCount(), counter + 2);
        ASSERT_EQ(WorldLoadMap("one"), 1);
        EXPECT_EQ(GetWorldRefCount(), counter + 3);
    }
}

TEST_F(cWorldLoadTest, MapNamesThatCouldLeaveTheDataTreeAreRefused)
{
    ASSERT_EQ(WorldLoadMap("one"), 1);
    cBspTree* tree = g_world;
    const std::string tooLong(200, 'a');
    const std::string refused[] = {"..\\one", "../one",  "mp\\..\\..\\one", "mp/../one", "..",
                                   "C:one",   "c:\\one", "\\one",           "/one",      "Bsp:x",
                                   "",        tooLong};
    for (const std::string& name : refused)
    {
        cLog log;
        EXPECT_EQ(IsValidMapName(name.c_str()), 0) << name;
        EXPECT_EQ(WorldLoadMap(name.c_str()), 0) << name;
        EXPECT_TRUE(log.Has("invalid map name '" + name + "'\n")) << log.Text();
        // Nothing released: the loaded map stays.
        EXPECT_EQ(g_world, tree);
        EXPECT_STREQ(GetWorldMapName(), "one");
    }
    for (const char* name : {"one", "mp\\dm1", "mp/dm1", "a..b", "...x", "x.."})
        EXPECT_EQ(IsValidMapName(name), 1) << name;
    EXPECT_EQ(IsValidMapName(std::string(199, 'a').c_str()), 1);
    EXPECT_EQ(IsValidMapName(nullptr), 0);
}

TEST_F(cWorldLoadTest, WithTheServicesTheLevelReachesThemAndItsLightsAreReset)
{
    InitRenderInterface();
    ASSERT_NE(renderInterface, nullptr);
    ASSERT_NE(g_lightEngine, nullptr);
    InitSound(nullptr);
    ASSERT_NE(g_soundInterface, nullptr);
    ASSERT_EQ(WorldLoadMap("one"), 1);
    EXPECT_EQ(renderInterface->m_pMap, g_world);
    EXPECT_GT(g_soundInterface->RoomCount(), 0); // the level's rooms
    // Give every static light another appearance.
    cLightEngine& lights = *g_lightEngine;
    ASSERT_GT(lights.GetStaticLightCount(), 0);
    std::vector<int> initial;
    for (int i = 0; i < lights.GetStaticLightCount(); ++i)
    {
        initial.push_back(lights.GetStaticLight(i)->m_appearance);
        lights.SetAppearance(i, initial.back() == 0 ? 1 : 0);
        ASSERT_NE(lights.GetStaticLight(i)->m_appearance, initial.back()) << i;
    }
    // Kept as they are with reset off, back with reset on.
    ASSERT_EQ(WorldLoadMap("one"), 1);
    for (int i = 0; i < lights.GetStaticLightCount(); ++i)
        EXPECT_NE(lights.GetStaticLight(i)->m_appearance, initial[size_t(i)]) << i;
    WorldAllowMapReset(1);
    ASSERT_EQ(WorldLoadMap("one"), 1);
    for (int i = 0; i < lights.GetStaticLightCount(); ++i)
        EXPECT_EQ(lights.GetStaticLight(i)->m_appearance, initial[size_t(i)]) << i;

    WorldUnLoadMap();
    EXPECT_EQ(renderInterface->m_pMap, nullptr);
    EXPECT_EQ(g_soundInterface->RoomCount(), 0);
    DoneSound();
    DoneRenderInterface();
    EXPECT_EQ(renderInterface, nullptr);
}

TEST_F(cWorldLoadTest, FiftyLoadAndUnloadCyclesGiveBackEverything)
{
    // One cycle first, so that what the first load makes once (caches, tables) is made.
    ASSERT_EQ(WorldLoadMap("one"), 1);
    WorldUnLoadMap();
    SetMemoryStatistics(1);
    const int64_t before = GetMemoryStatistics().m_total;
    for (int cycle = 0; cycle < 50; ++cycle)
    {
        ASSERT_EQ(WorldLoadMap(cycle % 2 ? "two" : "one"), 1);
        AddOneDecal();
        if (cycle % 3 == 0)
        {
            ASSERT_EQ(WorldLoadMap(cycle % 2 ? "one" : "two"), 1); // replaces without an unload
        }
        WorldUnLoadMap();
    }
    EXPECT_EQ(GetMemoryStatistics().m_total, before);
    SetMemoryStatistics(0);
}

// A game home made after a render interface came and went (it deletes the model managers it
// finds) still loads the player's model with its mesh.
TEST(WorldLoad, AGameHomeAfterTheRenderInterfaceWentDownLoadsThePlayersModel)
{
    {
        gametest::cGameHome first;
    }
    InitRenderInterface();
    DoneRenderInterface();
    gametest::cGameHome home;
    const std::string name = std::string("objects/models/") +
                             GetCharacterModel(kPlayerModelRow).m_folder + "/model.model";
    cModelData model;
    model.Load(name.c_str());
    EXPECT_NE(model.GetModel(), nullptr) << name;
}

TEST(WorldLoad, TheDemoLevelLoadsWithSpawnPointsForEveryTeam)
{
    cDataHome home(ZR_DEMO_DATA);
    ASSERT_EQ(WorldLoadMap("demo"), 1);
    ASSERT_NE(g_world->m_entityText, nullptr);
    const std::string script = g_world->m_entityText;
    for (const char* team : {"0", "1", "3"})
    {
        const std::string key = std::string("property(\"team\", \"") + team + "\")";
        size_t count = 0;
        for (size_t at = script.find(key); at != std::string::npos; at = script.find(key, at + 1))
            ++count;
        EXPECT_GE(count, 2u) << team;
    }
    EXPECT_NE(GetWorldPathGrid(), nullptr);
    WorldUnLoadMap();
}

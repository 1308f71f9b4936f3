// Hostile input for the rules, flag, light, music and physics-link entities: level scripts whose
// keys carry huge, negative, NaN, infinite, empty and garbage values, run by a real game on both
// ends for many frames; and a stream of light-state messages with random light indices and
// appearances through the client's receiver. Under the sanitizers nothing may crash or report.
#include "entity/EntityReplicator.h"
#include "entity/ObjEntity.h"
#include "game/GameFlags.h"
#include "game/GameMessages.h"
#include "game/World.h"
#include "objects/level/CtfFlag.h"
#include "objects/level/GameRules.h"
#include "objects/level/MusicSource.h"
#include "objects/level/PhysLink.h"
#include "objects/light/LightDirectional.h"
#include "objects/light/LightDynamic.h"
#include "objects/light/LightPointRadial.h"
#include "objects/light/LightPointSpot.h"
#include "platform/MsgBox.h"
#include "support/GameTestSupport.h"
#include "world/light/LightEngine.h"

#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace gametest;

namespace
{
const cEntityReplicator* const kClasses[] = {
    &cObjGameRulesData::s_replicator,     &cObjCTFFlag::s_replicator,
    &cObjLightPointRadial::s_replicator,  &cObjLightPointSpot::s_replicator,
    &cObjMusicSource::s_replicator,       &cObjPhysLink::s_replicator,
    &cObjPhysLinkSpring::s_replicator,    &cObjPhysLinkBallAndSocket::s_replicator,
    &cObjPhysLinkPendulum::s_replicator,  &cObjPhysLinkHinge::s_replicator,
    &cObjPhysLinkUniversal::s_replicator, &cObjPhysLinkPrismatic::s_replicator,
    &cObjLightDynamic::s_replicator,      &cObjLightDirectional::s_replicator,
    &cObjLightAmbiental::s_replicator,
};

const char* const kValues[] = {
    "",
    "0",
    "-1",
    "1e39",
    "-1e39",
    "3.4e38 3.4e38 3.4e38",
    "nan",
    "nan nan nan",
    "-nan",
    "inf",
    "-inf -inf -inf",
    "2147483648",
    "-2147483649",
    "99999999999999999999",
    "0x7fffffff",
    "-0",
    "1 2",
    "255 255 255 255 255",
    "abc",
    "lamp2",
    "music1",
    "win_game",
    "'quoted' \\back",
    "300",
    "-300",
    "90",
    "180",
};

// The keys a level may give the class: its own and its ancestors', and the base entity's.
std::vector<std::string> KeysOf(const cEntityReplicator* r)
{
    std::vector<std::string> keys = {"origin",      "angles",     "target",
                                     "target_name", "model_name", "name"};
    for (; r; r = r->m_parent)
    {
        std::stringstream list(r->m_editorKeys ? r->m_editorKeys : "");
        std::string key;
        while (std::getline(list, key, ','))
            if (!key.empty())
                keys.push_back(key);
    }
    return keys;
}

std::string LuaText(const std::string& s)
{
    return "[==[" + s + "]==]";
}

// A level script of every class a few times, each with random keys and hostile values.
std::string HostileScript(uint32_t seed)
{
    std::mt19937 random(seed);
    std::string script;
    for (const cEntityReplicator* r : kClasses)
    {
        const std::vector<std::string> keys = KeysOf(r);
        for (int copy = 0; copy < 3; ++copy)
        {
            script += "entity(" + LuaText(r->m_scriptName) + ")\n";
            const int count = int(random() % 12);
            for (int k = 0; k < count; ++k)
            {
                const std::string& key = keys[random() % keys.size()];
                std::string value = kValues[random() % std::size(kValues)];
                if (random() % 16 == 0)
                    value = std::string(5000, '9'); // a long number
                script += "property(" + LuaText(key) + ", " + LuaText(value) + ")\n";
            }
        }
    }
    return script;
}

class WorldEntitiesInput : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterGameTestClasses();
        // A model name that names no model meets the model loader's assertion; the released
        // game goes on past it, and so do these runs.
        SetMessageBoxPolicy(MSGBOX_POLICY_AUTO, 1);
        m_savedSingle = g_singlePlayer;
        m_madeEngine = g_lightEngine == nullptr;
        if (m_madeEngine)
            CreateLightEngine();
    }
    void TearDown() override
    {
        g_singlePlayer = m_savedSingle;
        g_server = nullptr;
        WorldUnLoadMap();
        if (m_madeEngine)
            DeleteLightEngine();
        SetMessageBoxPolicy(MSGBOX_POLICY_DEFAULT, -1);
    }
    cGameHome m_home;
    int m_savedSingle = 0;
    bool m_madeEngine = false;
};
} // namespace

// Both ends run the hostile script in a real game (the server's entities spawn and update, the
// client makes its own light entities) and keep running; the script's entities exist.
TEST_F(WorldEntitiesInput, HostileKeysOnBothEndsRunWithoutFault)
{
    for (uint32_t seed : {1u, 2u, 3u})
    {
        SCOPED_TRACE(seed);
        tLevelDescription level = LightsLevel();
        level.m_entities = HostileScript(seed);
        ASSERT_TRUE(m_home.WriteLevel("hostile", level));
        for (int single : {0, 1})
        {
            g_singlePlayer = single;
            cGameHarness h(false);
            g_server = &h.m_server;
            ASSERT_TRUE(h.Listen(8, nullptr, 0));
            ASSERT_EQ(h.m_server.StartGame("hostile"), 1);
            int placed = 0;
            for (int i = 0; i < h.m_server.m_nEntities; ++i)
                if (cObjEntity* e = h.m_server.GetEntity(i))
                    for (const cEntityReplicator* r : kClasses)
                        placed += e->GetReplicator() == r ? 1 : 0;
            EXPECT_GT(placed, 0);
            const int c = h.AddClient("Pell", nullptr);
            ASSERT_TRUE(
                h.FramesUntil([&] { return h.Client(c).GetClientState() == Client_GameStarted; }));
            for (int f = 0; f < 60; ++f)
                h.Frame(f % 7 == 0 ? 0.0f : 0.25f);
            EXPECT_EQ(h.Client(c).GetClientState(), Client_GameStarted);
            g_server = nullptr;
        }
    }
}

// Random light indices (inside, at and past the static lights, and the 16-bit top) and random
// appearances through the client's receiver of message 36: lights inside take the appearance
// when it is a known one, nothing else changes.
TEST_F(WorldEntitiesInput, LightStateStreamWithRandomIndices)
{
    ASSERT_TRUE(m_home.WriteLevel("lights", LightsLevel()));
    ASSERT_EQ(WorldLoadMap("lights"), 1);
    ASSERT_NE(g_lightEngine, nullptr);
    const int lights = g_lightEngine->GetStaticLightCount();
    ASSERT_EQ(lights, 3);
    const int appearances = g_lightEngine->GetAppearances()->GetCount();
    ASSERT_GT(appearances, 0);
    cQVClient client;
    client.SetState(Client_GameStarted);
    std::mt19937 random(36);
    std::vector<int> want(size_t(lights), -1);
    for (int message = 0; message < 40; ++message)
    {
        cByteStream stream;
        cGameMsgWriter out(stream);
        WriteTimeMsg(out, float(message));
        for (int i = 0; i < 50; ++i)
        {
            const uint16_t pick[] = {uint16_t(random() % 4), uint16_t(lights), uint16_t(random()),
                                     0xFFFF, 0x8000};
            const uint16_t light = pick[random() % std::size(pick)];
            const uint8_t appearance = uint8_t(random());
            out.WriteU8(SvMsg_LightState);
            out.WriteU16(light);
            out.WriteU8(appearance);
            if (light < lights && appearance <= appearances) // the count names the empty one
                want[light] = appearance;
        }
        FeedClient(client, std::vector<uint8_t>(stream.GetBuffer(),
                                                stream.GetBuffer() + stream.GetLength()));
        ASSERT_EQ(client.ReceiveMessage(), 1);
        client.ParseMessage();
    }
    for (int i = 0; i < lights; ++i)
    {
        if (want[size_t(i)] >= 0)
        {
            EXPECT_EQ(g_lightEngine->GetStaticLight(i)->m_appearance, want[size_t(i)]) << i;
        }
    }
}

// The game's own effect script and effect shaders: the indices the code plays by number are all
// defined and start working systems, one effect uses every command, blood follows the wounds
// setting, and three loads give the same indices with the shader references and sound slots
// where they were.

#include "FXTestSupport.h"
#include "fx/FXManager.h"
#include "fx/FXPSSystem.h"
#include "fx/GameSettings.h"
#include "fx/Material.h"
#include "platform/Crt.h"
#include "render/ShaderManager.h"
#include "sound/QVSoundInterface.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <lua.hpp>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace fxtest;

namespace
{
std::string SourceFile(const std::string& relative)
{
    return zrtest::ReadFileText(std::string(ZR_SOURCE_DIR) + "/" + relative);
}

// The effect indices the effect types play (bursts of their own), the splashes of debris.
const int kTypeEffects[] = {19, 1,  25, 29, 26, 27, 28, 30, 33, 31, 34, 20, 21, 22, 23, 24,
                            32, 36, 35, 37, 38, 39, 40, 41, 52, 53, 56, 54, 55, 61, 62, 63,
                            64, 65, 68, 66, 67, 70, 82, 75, 76, 79, 77, 78, 81, 51};

// Counts the calls of each command, then runs it: a closure over the original and its name.
std::map<std::string, int> s_calls;
int Counting(lua_State* L)
{
    ++s_calls[lua_tostring(L, lua_upvalueindex(2))];
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 0);
    return 0;
}

class FXData : public ::testing::Test
{
protected:
    void SetUp() override { m_scope.UseShippedEffects(); }
    void TearDown() override { m_scope.Close(); }
    int Slots() const
    {
        int used = 0;
        for (int i = 0; i < cSoundInterface::kMaxSlots; ++i)
            used += m_sounds.m_sound->Slot(i) != nullptr;
        return used;
    }
    cObjFXPSSystem* Start(int index, uint8_t count)
    {
        auto* s = new (__FILE__, __LINE__, "test") cObjFXPSSystem;
        s->Init(cVector3(1, 1, 1), g_vectorZero, count, uint8_t(index));
        return s;
    }
    // The scope first: the sound interface reads its settings through the scope's files.
    cFXScope m_scope;
    cSoundScope m_sounds;
};
} // namespace

TEST_F(FXData, EveryIndexTheCodePlaysStartsAWorkingSystem)
{
    cLogCapture log;
    ASSERT_EQ(m_scope.Init(), 1);
    EXPECT_FALSE(log.Contains("Error while running")) << log.Text().substr(0, 3000);
    const cFXManager& m = *g_fxManager;
    EXPECT_GE(m.m_nFX, 83 + 1 + 3);
    EXPECT_EQ(m.GetFXIndex("FXPSSYSTEM_SANDSTORM"), 83) << "right after the contract indices";
    EXPECT_EQ(m.GetFXIndex("pipe_smoke"), 51);
    for (const char* demo : {"demo_vent_plume", "demo_spark_fountain", "demo_drifting_cloud"})
        EXPECT_GT(m.GetFXIndex(demo), 83) << demo;
    for (int i = 0; i < m.m_nShaders; ++i)
        EXPECT_GE(m.m_shaders[i], 0) << "every shader the script loads exists: " << i;

    // Every index of the material table, the effect types and the debris.
    std::set<int> played(std::begin(kTypeEffects), std::end(kTypeEffects));
    SetMaterials();
    for (const tMaterial& material : g_materials)
        for (const auto& pair : material.fx)
            if (pair[0] != -1)
                played.insert(pair[0]);
    for (int random = 20; random < 30; ++random)
        played.insert(random);
    ASSERT_TRUE(played.count(43) && played.count(45) && played.count(16));
    for (int i = 0; i < 83; ++i)
    {
        log.Clear();
        cObjFXPSSystem* burst = Start(i, 4);
        cObjFXPSSystem* steady = Start(i, 0);
        EXPECT_NE(burst->m_nShader, -1) << i;
        EXPECT_GT(burst->m_nMaxParticles, 0) << i;
        EXPECT_FALSE(log.Contains("has no function")) << i;
        // Whatever it is, it runs and ends or keeps running cleanly.
        for (int frame = 0; frame < 30; ++frame)
        {
            burst->Update(0.05f);
            steady->Update(0.05f);
        }
        if (played.count(i))
        {
            EXPECT_FALSE(log.Contains("Error")) << i << log.Text();
        }
        Free(burst);
        Free(steady);
    }
    // 51 emits continuously when started with a burst of 0 (type 179).
    cObjFXPSSystem* pipe = Start(51, 0);
    EXPECT_EQ(pipe->m_bAutoSpawn, 1);
    EXPECT_GT(pipe->m_keyDebit.Count(), 0);
    pipe->Update(0.5f);
    EXPECT_GT(pipe->m_nParticles, 0);
    Free(pipe);
}

TEST_F(FXData, OneEffectUsesEveryCommand)
{
    ASSERT_EQ(m_scope.Init(), 1);
    lua_State* L = g_fxManager->m_L;
    const char* system[] = {"MaxParticles",  "FXLife",
                            "Type",          "Shader",
                            "Force",         "Friction",
                            "KeyDebit",      "KeyMinLife",
                            "KeyMaxLife",    "ShapeBox",
                            "ShapeSphere",   "VelocityBox",
                            "VelocityCone",  "VelocityMultiplier",
                            "KeyMinScale",   "KeyMaxScale",
                            "Rotation",      "FlipXY",
                            "Animation",     "KeyRect",
                            "KeyRotAdd",     "KeySize",
                            "UseLightLevel", "KeyAlpha",
                            "KeyRed",        "KeyGreen",
                            "KeyBlue",       "Sound",
                            "Model",         "AForce",
                            "Colision",      "AVelocity",
                            "KeySizeX",      "KeySizeY",
                            "KeySizeZ"};
    for (const char* name : system)
    {
        lua_getglobal(L, name);
        lua_pushstring(L, name);
        lua_pushcclosure(L, Counting, 2);
        lua_setglobal(L, name);
    }
    int covering = -1;
    for (int i = 0; i < g_fxManager->m_nFX && covering < 0; ++i)
    {
        s_calls.clear();
        Free(Start(i, 1));
        bool all = true;
        for (const char* name : system)
            all &= s_calls[name] == 1;
        if (all)
            covering = i;
    }
    EXPECT_EQ(covering, 42);
}

TEST_F(FXData, BloodFollowsTheWoundsSetting)
{
    for (int wounds : {1, 0})
    {
        g_gameSettings.bloodWounds = wounds;
        ASSERT_EQ(m_scope.Init(), 1);
        cObjFXPSSystem* s = Start(g_fxManager->GetFXIndex("blood_mist_small"), 4);
        EXPECT_EQ(s->m_nShader, m_scope.Slot(wounds ? "fx_mist" : "fx_dust"));
        Free(s);
        m_scope.Close();
    }
    g_gameSettings.bloodWounds = 1;
}

// The two trails the client plays by number are grey smoke: a shot's muzzle trail, which starts
// at the firer's eyes, stays small and faint there, and a projectile's trail shows; neither is the
// red of blood over the player's view.
TEST_F(FXData, TheTrailsAreGreySmokeAndTheShotsStaysFaintBeforeTheEyes)
{
    ASSERT_EQ(m_scope.Init(), 1);
    for (int index : {17, 18})
    {
        SCOPED_TRACE(index);
        cObjFXPSSystem* s = Start(index, 5);
        EXPECT_EQ(s->m_nShader, m_scope.Slot("fx_smoke"));
        const int r = s->m_keyRed.Get(0.0f, 1, uint8_t(0));
        const int g = s->m_keyGreen.Get(0.0f, 1, uint8_t(0));
        const int b = s->m_keyBlue.Get(0.0f, 1, uint8_t(0));
        EXPECT_GE(std::min({r, g, b}), 100);
        EXPECT_LE(std::max({r, g, b}) - std::min({r, g, b}), 20);
        if (index == 17)
        {
            EXPECT_LE(s->m_keyAlpha.Get(0.0f, 1, uint8_t(255)), 60);
            EXPECT_LE(s->m_keySize.Get(1.0f, 1, 1.0f), 0.1f);
        }
        Free(s);
    }
}

TEST_F(FXData, ThreeLoadsGiveTheSameIndicesAndLeaveReferencesAndSlotsAlone)
{
    const int slots = Slots();
    std::vector<std::string> first;
    for (int load = 0; load < 3; ++load)
    {
        ASSERT_EQ(m_scope.Init(), 1);
        std::vector<std::string> names;
        for (int i = 0; i < g_fxManager->m_nFX; ++i)
            names.push_back(g_fxManager->m_fxNames[i]);
        if (load == 0)
            first = names;
        EXPECT_EQ(names, first);
        EXPECT_EQ(Slots(), slots + 2) << "the two sounds loaded in advance";
        std::vector<int> loaded(g_fxManager->m_shaders,
                                g_fxManager->m_shaders + g_fxManager->m_nShaders);
        m_scope.Close();
        EXPECT_EQ(Slots(), slots);
        for (int slot : loaded)
            EXPECT_EQ(m_scope.Refs(slot), 0) << slot;
    }
}

TEST_F(FXData, TheDemoLevelPlacesTheDemoEffects)
{
    tLevelDescription d;
    std::string error;
    ASSERT_EQ(ParseLevelDescription(SourceFile("tools/levelbuild/demo.lvl"), d, error), 1) << error;
    ASSERT_EQ(m_scope.Init(), 1);
    cClientEntities client;
    // Each placed effect's keys, parsed as the level's entity script gives them.
    int systems = 0;
    const std::string mark = "property(\"script name\", \"";
    size_t at = 0;
    while ((at = d.m_entities.find(mark, at)) != std::string::npos)
    {
        at += mark.size();
        const std::string name = d.m_entities.substr(at, d.m_entities.find('"', at) - at);
        cObjEntity* e = client.CreateEntity("fx_ps_system", 0);
        e->ParseKey("script name", name.c_str());
        e->Spawn();
        EXPECT_EQ(e->m_flags & 0x2, 0u) << name << " starts";
        Free(e);
        ++systems;
    }
    EXPECT_EQ(systems, 3);
    EXPECT_NE(d.m_entities.find("entity(\"fx_ps_mov\")"), std::string::npos);
    EXPECT_NE(d.m_entities.find("entity(\"info_rain\")"), std::string::npos);
    EXPECT_NE(d.m_entities.find("property(\"drop size\", \"0.05\")"), std::string::npos);
}

TEST_F(FXData, AnEffectsSoundSlotIsReleasedOnceWithItsSystem)
{
    ASSERT_EQ(m_scope.Init(), 1);
    const int slots = Slots();
    cObjFXPSSystem* s = Start(36, 4); // the electric sparks fizz
    ASSERT_NE(s->m_nSound, -1);
    EXPECT_EQ(Slots(), slots + 1);
    const tSoundSlot* slot = m_sounds.m_sound->Slot(s->m_nSound);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->m_cull, 1) << "parameter 19";
    EXPECT_EQ(slot->m_minDistance, 1.0f);
    EXPECT_EQ(slot->m_maxDistance, 30.0f);
    EXPECT_EQ(slot->m_position.x, 1.0f) << "the sound stays where the system started";
    s->Destroy();
    EXPECT_EQ(s->m_nSound, -1);
    EXPECT_EQ(Slots(), slots);
    Free(s);
    EXPECT_EQ(Slots(), slots) << "released once";
}

namespace
{
// The entities of a level description: class and keys, in file order.
struct tLevelEntity
{
    std::string m_class;
    std::map<std::string, std::string> m_keys;
};
std::vector<tLevelEntity> LevelEntities(const std::string& text)
{
    std::vector<tLevelEntity> entities;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
    {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "entity")
        {
            entities.emplace_back();
            words >> entities.back().m_class;
        }
        else if (word == "property" && !entities.empty())
        {
            std::string key, rest;
            words >> std::ws;
            if (words.peek() == '"')
            {
                words.get();
                std::getline(words, key, '"');
            }
            else
                words >> key;
            std::getline(words >> std::ws, rest);
            entities.back().m_keys[key] = rest;
        }
    }
    return entities;
}

cVector3 MapPoint(const std::string& text)
{
    float x = 0, y = 0, z = 0;
    sscanf(text.c_str(), "%f %f %f", &x, &y, &z);
    return cVector3(x * 0.01f, y * 0.01f, z * 0.01f);
}

// The share of a 4:3 screen with a 90-degree horizontal view that the particles' upright squares
// cover, added up: how many screens of blended fill they cost from that eye. A square that
// reaches the eye's plane counts as a whole screen.
double ScreensOfFill(const cObjFXPSSystem& s, const cVector3& eye, float yaw, float pitch)
{
    const float cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
    const cVector3 forward(sy * cp, sp, cy * cp), right(cy, 0.0f, -sy);
    const cVector3 up(-sy * sp, cp, -cy * sp);
    double screens = 0.0;
    for (int i = 0; i < s.m_nParticles; ++i)
    {
        const tFXParticle& p = s.m_pParticles[i];
        const cVector3 d = VectorSubtract(p.pos, eye);
        const double z = DotProduct(d, forward), x = DotProduct(d, right), y = DotProduct(d, up);
        const double half = p.fSize / std::sqrt(2.0);
        if (z <= -half)
            continue;
        if (z < 0.05)
        {
            if (std::fabs(x) < half && std::fabs(y) < half)
                screens += 1.0;
            continue;
        }
        const double x0 = std::max(-1.0, (x - half) / z), x1 = std::min(1.0, (x + half) / z);
        const double y0 = std::max(-1.0, (y - half) / (0.75 * z)), y1 = std::min(1.0, (y + half) / (0.75 * z));
        if (x1 > x0 && y1 > y0)
            screens += (x1 - x0) * (y1 - y0) / 4.0;
    }
    return screens;
}
} // namespace

// The drifting cloud of the demo level's room 4, carried along its loop of way points as the
// level moves it: from a player's eye anywhere in the room, looking level or up to 30 degrees
// up or down in any direction, its particles never cost more than two screens of blended fill
// (on llvmpipe at 640 x 480, 2 cores, a screen of blended fill is about a millisecond; two leave
// the frame its budget).
TEST_F(FXData, TheDriftingCloudOfRoomFourStaysWithinItsFillBudget)
{
    ASSERT_EQ(m_scope.Init(), 1);
    const int index = g_fxManager->GetFXIndex("demo_drifting_cloud");
    ASSERT_GE(index, 0);
    // The cloud and its loop, from the level's description.
    const std::vector<tLevelEntity> entities = LevelEntities(SourceFile("tools/levelbuild/demo.lvl"));
    const tLevelEntity* cloud = nullptr;
    for (const tLevelEntity& e : entities)
        if (e.m_class == "fx_ps_mov" && e.m_keys.count("script name") &&
            e.m_keys.at("script name") == "demo_drifting_cloud")
            cloud = &e;
    ASSERT_NE(cloud, nullptr);
    std::vector<cVector3> loop;
    std::vector<float> speeds;
    std::string next = cloud->m_keys.at("target");
    for (int guard = 0; guard < 16 && (loop.empty() || next != cloud->m_keys.at("target")); ++guard)
    {
        const tLevelEntity* point = nullptr;
        for (const tLevelEntity& e : entities)
            if (e.m_class == "info_way_point" && e.m_keys.count("target_name") &&
                e.m_keys.at("target_name") == next)
                point = &e;
        ASSERT_NE(point, nullptr) << next;
        loop.push_back(MapPoint(point->m_keys.at("position")));
        speeds.push_back(float(atof(point->m_keys.at("speed").c_str())));
        next = point->m_keys.at("target");
    }
    ASSERT_GE(loop.size(), 2u);

    double worst = 0.0;
    cVector3 worstEye;
    // The particles' spread comes from the game's generator: three seeds.
    for (const unsigned seed : {1u, 77u, 4242u})
    {
        srand(seed);
        auto* s = new (__FILE__, __LINE__, "test") cObjFXPSSystem;
        s->Init(loop[0], g_vectorZero, 0, uint8_t(index));
        ASSERT_EQ(s->m_bAutoSpawn, 1);
        // Room 4: x 30.72 .. 35.84, z 0 .. 5.12; a standing player's eye 1.6 up.
        size_t leg = 0;
        cVector3 at = loop[0];
        const float dt = 1.0f / 30.0f;
        for (int frame = 0; frame < 30 * 40; ++frame)
        {
            // Along the loop at the way point's speed; the particles travel with the system.
            const cVector3 to = loop[(leg + 1) % loop.size()];
            cVector3 way = VectorSubtract(to, at);
            const float left = way.Length(), step = speeds[leg] * dt;
            cVector3 moved = left <= step ? to : VectorAdd(at, VectorScale(way, step / left));
            if (left <= step)
                leg = (leg + 1) % loop.size();
            const cVector3 d = VectorSubtract(moved, at);
            for (int i = 0; i < s->m_nParticles; ++i)
                s->m_pParticles[i].pos = VectorAdd(s->m_pParticles[i].pos, d);
            at = moved;
            s->m_pos = at;
            s->Update(dt);
            if (frame < 30 * 10 || frame % 15 != 0)
                continue;
            for (float x = 31.0f; x < 35.84f; x += 0.6f)
                for (float z = 0.3f; z < 5.12f; z += 0.6f)
                    for (int turn = 0; turn < 8; ++turn)
                        for (float pitch : {-0.5236f, 0.0f, 0.5236f})
                        {
                            const cVector3 eye(x, 1.6f, z);
                            const double screens = ScreensOfFill(*s, eye, float(turn) * 0.7854f, pitch);
                            if (screens > worst)
                            {
                                worst = screens;
                                worstEye = eye;
                            }
                        }
        }
        EXPECT_GT(s->m_nParticles, 0);
        Free(s);
    }
    EXPECT_LE(worst, 2.0) << "from " << worstEye.x << ", " << worstEye.y << ", " << worstEye.z;
}

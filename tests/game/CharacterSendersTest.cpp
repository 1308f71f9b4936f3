// What the characters, the player and the cut-scene camera send, seen from a client of a running
// game: water splashes, rings and splash sounds, landing and fall sounds, weapon change, pick-up
// and drop sounds, death cries and blood pools, footsteps and the ladder's heard step, the texts
// of the use action and of the status button, and the camera's view and modes.
#include "SoundMaker.h"
#include "game/GameMessages.h"
#include "model/AnimControl.h"
#include "objects/character/GameCamera.h"
#include "objects/character/Player.h"
#include "objects/level/WayPoint.h"
#include "objects/weapon/EntityWeapon.h"
#include "objects/weapon/ObjItem.h"
#include "physics/PhysObj.h"
#include "physics/PhysicsObject.h"
#include "support/EntityRegistration.h"
#include "support/GameTestSupport.h"
#include "world/bsp/BspTree.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

using namespace gametest;

namespace
{
// One message a client took: its id and what it carried.
struct tTaken
{
    int m_id = 0;
    tPlaySoundMsg m_sound;
    tFXMsg m_fx;
    tFXPoolMsg m_pool;
    tCameraParamsMsg m_camera;
};

std::vector<tTaken> g_taken;

// The client's handler of one message: reads and keeps it.
template <int Id> int Take(cQVClient& c)
{
    tTaken t;
    t.m_id = Id;
    if constexpr (Id == SvMsg_FX)
        ReadFXMsg(c.Reader(), &t.m_fx);
    else if constexpr (Id == SvMsg_FXPool)
        ReadFXPoolMsg(c.Reader(), &t.m_pool);
    else if constexpr (Id == SvMsg_CameraParams)
        ReadCameraParamsMsg(c.Reader(), &t.m_camera);
    else
        ReadPlaySoundMsg(c.Reader(), eGameMessageId(Id), &t.m_sound);
    g_taken.push_back(t);
    return cQVClient::PARSE_NEXT;
}

// "test_senders_hook": runs the test's step inside the server's entity update (what the server
// sends outside its frame is dropped with the frame's broadcast).
std::function<void()> g_hook;
class cHook : public cObjEntity
{
public:
    cEntityReplicator* GetReplicator() override { return &s_replicator; }
    void Update(float) override
    {
        if (g_hook)
        {
            const std::function<void()> step = std::move(g_hook);
            g_hook = nullptr;
            step();
        }
    }
    // A use that reaches it through the server is counted.
    void Use(int mode, cObjEntity* activator) override { m_uses.emplace_back(mode, activator); }
    static cEntityReplicator s_replicator;
    std::vector<std::pair<int, cObjEntity*>> m_uses;
};
cEntityReplicator cHook::s_replicator = {
    "cHook", sizeof(cHook), "test_senders_hook", -1, nullptr, nullptr, 2, 0, "hook", ""};
cObjEntity* CreateHook()
{
    return new cHook;
}

// A level from the level builder's text.
tLevelDescription Level(const std::string& text)
{
    tLevelDescription d;
    std::string error;
    EXPECT_EQ(ParseLevelDescription(text, d, error), 1) << error;
    return d;
}

// The server's link set for the steps a test runs outside the server's frame.
class cServerSide
{
public:
    cServerSide() : m_saved(GetBspSide()) { SetBspSide(1); }
    ~cServerSide() { SetBspSide(m_saved); }

private:
    int m_saved;
};

const char* const kPool = "room 0 0 0 1600 512 1000\nwater 800 0 0 1600 150 1000\ncontents 2 1\n"
                          "no sky\nno light\nvis none\n";

class CharacterSenders : public testing::Test
{
protected:
    // Starts a game on the level with one loopback client that records what it takes.
    void Start(const std::string& level)
    {
        RegisterGameTestClasses();
        zrtest::RegisterTestEntityClass(&cHook::s_replicator, &cObjEntity::s_replicator,
                                        CreateHook);
        for (const tMadeFile& f : soundmake::CharacterSounds())
        {
            std::string name = f.m_name;
            std::replace(name.begin(), name.end(), '\\', '/');
            const std::filesystem::path path = m_home.Root() + "/" + name;
            std::filesystem::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary)
                .write(f.m_bytes.data(), std::streamsize(f.m_bytes.size()));
        }
        m_home.Mount();
        ASSERT_TRUE(m_home.WriteLevel("senders", Level(level)));
        ASSERT_TRUE(m_h.Listen(8, nullptr, 0));
        ASSERT_EQ(m_h.m_server.StartGame("senders"), 1);
        m_c = m_h.AddClient("Pell", nullptr);
        ASSERT_TRUE(
            Until([&] { return m_h.Client(m_c).GetClientState() == Client_GameStarted; }, 300));
        cQVClient& client = m_h.Client(m_c);
        RecordTexts(client);
        for (const auto& [id, handler] :
             {std::pair{SvMsg_PlaySound, &cQVClient::Entry<Take<SvMsg_PlaySound>>},
              std::pair{SvMsg_PlaySoundWithEnt, &cQVClient::Entry<Take<SvMsg_PlaySoundWithEnt>>},
              std::pair{SvMsg_FX, &cQVClient::Entry<Take<SvMsg_FX>>},
              std::pair{SvMsg_FXPool, &cQVClient::Entry<Take<SvMsg_FXPool>>},
              std::pair{SvMsg_CameraParams, &cQVClient::Entry<Take<SvMsg_CameraParams>>}})
            client.SetMessageHandler(id, handler);
        cObjEntity* hook = m_h.m_server.CreateEntity("test_senders_hook", 0);
        ASSERT_NE(hook, nullptr);
        ASSERT_GE(m_h.m_server.AddEntity(hook), 0);
        Frames(5);
        g_taken.clear();
    }
    // One frame with the step run inside it.
    void Step(const std::function<void()>& step)
    {
        g_hook = step;
        Frame();
        g_hook = nullptr;
    }
    // Runs the step inside the next server frame, then lets the client take what it sent.
    void InFrame(const std::function<void()>& step, int after = 2)
    {
        g_hook = step;
        Frame();
        EXPECT_FALSE(g_hook) << "the step did not run";
        g_hook = nullptr;
        Frames(after);
    }
    // One game frame (the harness moves the animation clock on as the game's frame does).
    void Frame() { m_h.Frame(); }
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            Frame();
    }
    bool Until(const std::function<bool()>& done, int bound)
    {
        for (int i = 0; i < bound && !done(); ++i)
            Frame();
        return done();
    }
    // A game on the pool level with a player of no client at the position, the frames run and
    // what they sent forgotten.
    cObjPlayer* Begin(const cVector3& pos, int frames)
    {
        Start(kPool);
        cObjPlayer* player = AddPlayer(pos);
        Frames(frames);
        g_taken.clear();
        return player;
    }
    // A player of no client, spawned and standing at the position.
    cObjPlayer* AddPlayer(const cVector3& pos)
    {
        cObjPlayer* player = nullptr;
        InFrame(
            [&]
            {
                cObjEntity* e = m_h.m_server.CreateEntity("obj_player", 0);
                if (!e || m_h.m_server.AddEntity(e) < 0)
                    return;
                e->Spawn();
                e->SetPos(pos);
                player = dynamic_cast<cObjPlayer*>(e);
            });
        return player;
    }
    static PlayerCommand Buttons(uint32_t buttons)
    {
        PlayerCommand command{};
        command.m_buttons = buttons;
        return command;
    }
    // The client's own player.
    cObjPlayer* ClientPlayer()
    {
        for (auto& [id, info] : tServerTestAccess::Clients(m_h.m_server))
            return dynamic_cast<cObjPlayer*>(m_h.m_server.GetEntity(info.m_playerEntity));
        return nullptr;
    }
    // The file the client's sound cache holds at a cache index, in capitals ("" for none).
    std::string FileOf(uint16_t index)
    {
        return Upper(m_h.Client(m_c).GetSoundEntry(index).m_path);
    }
    static std::string Upper(const char* text)
    {
        std::string upper = text ? text : "";
        for (char& c : upper)
            c = char(toupper(static_cast<unsigned char>(c)));
        return upper;
    }
    // The sounds the client took, by file, in order.
    std::vector<tTaken> Sounds(const std::string& part)
    {
        std::vector<tTaken> found;
        for (const tTaken& t : g_taken)
            if ((t.m_id == SvMsg_PlaySound || t.m_id == SvMsg_PlaySoundWithEnt) &&
                FileOf(t.m_sound.m_cacheIndex).find(Upper(part.c_str())) != std::string::npos)
                found.push_back(t);
        return found;
    }
    std::vector<tTaken> Of(int id)
    {
        std::vector<tTaken> found;
        for (const tTaken& t : g_taken)
            if (t.m_id == id)
                found.push_back(t);
        return found;
    }

    cGameHome m_home;
    cGameHarness m_h{false};
    std::vector<std::string> m_expected;
    int m_c = -1;
};

} // namespace

// Walking into the pool: a splash on the water's face where the feet went through, one of the
// three splash sounds there, and water rings under the eyes while wading; walking out splashes
// again without a sound.
TEST_F(CharacterSenders, WaterSplashesRingsAndSounds)
{
    cObjPlayer* p = Begin(cVector3(4, 0, 5), 10);
    ASSERT_NE(p, nullptr);
    const PlayerCommand walk = Buttons(BUTTON_FORWARD);
    p->m_angle.Set(0, 90, 0);
    for (int f = 0; f < 400 && !p->m_bInWater; ++f)
    {
        Step([&] { p->SetCommand(&walk); });
    }
    ASSERT_EQ(p->m_bInWater, 1);
    Frames(2);
    const std::vector<tTaken> in = Of(SvMsg_FX);
    ASSERT_EQ(in.size(), 1u);
    EXPECT_EQ(in[0].m_fx.m_type, 7);
    EXPECT_NEAR(in[0].m_fx.m_pos.x, 8.0f, 0.3f);
    EXPECT_NEAR(in[0].m_fx.m_pos.y, 0.1f + 0.008f, 0.02f);
    EXPECT_EQ(in[0].m_fx.m_dir.x, -90.0f);
    const std::vector<tTaken> splash = Sounds("Rollover\\Water");
    ASSERT_EQ(splash.size(), 1u);
    EXPECT_EQ(splash[0].m_id, SvMsg_PlaySound);
    EXPECT_EQ(splash[0].m_sound.m_gain, 100);
    EXPECT_NEAR(splash[0].m_sound.m_pos.x, in[0].m_fx.m_pos.x, 1e-4f);
    EXPECT_NEAR(splash[0].m_sound.m_pos.y, in[0].m_fx.m_pos.y - 0.008f, 1e-4f);
    // Wading on: a ring at the eyes, no more than one each 0.12 s.
    g_taken.clear();
    for (int f = 0; f < 60; ++f)
    {
        Step([&] { p->SetCommand(&walk); });
    }
    const std::vector<tTaken> rings = Of(SvMsg_FXPool);
    ASSERT_GE(rings.size(), 3u);
    EXPECT_LE(rings.size(), 60u * 16u / 120u + 1u);
    for (const tTaken& r : rings)
    {
        EXPECT_EQ(r.m_pool.m_kind, 1);
        EXPECT_NEAR(r.m_pool.m_pos.y, 1.6f, 0.1f);
    }
    // Out again: the splash without a sound.
    p->m_angle.Set(0, 270, 0);
    for (int f = 0; f < 600 && p->m_pos.x > 7.0f; ++f)
    {
        Step([&] { p->SetCommand(&walk); });
    }
    Frames(2);
    g_taken.erase(std::remove_if(g_taken.begin(), g_taken.end(),
                                 [](const tTaken& t) { return t.m_id == SvMsg_FXPool; }),
                  g_taken.end());
    EXPECT_EQ(Of(SvMsg_FX).size(), 1u);
    EXPECT_TRUE(Sounds("Rollover\\Water").empty());
}

// A jump lands with the sound of the floor attached to the jumper; a fall from 4 units hurts,
// and the hurt player cries once.
TEST_F(CharacterSenders, LandingAndFallSounds)
{
    cObjPlayer* p = Begin(cVector3(3, 0, 5), 150);
    ASSERT_NE(p, nullptr);
    const PlayerCommand jump = Buttons(BUTTON_JUMP);
    InFrame([&] { p->SetCommand(&jump); });
    ASSERT_TRUE(p->m_nWalkFlags & WALK_JUMPING);
    ASSERT_TRUE(Until([&] { return !(p->m_nWalkFlags & WALK_JUMPING); }, 300));
    Frames(2);
    const std::vector<tTaken> landed = Sounds("_land.wav");
    ASSERT_EQ(landed.size(), 1u);
    EXPECT_EQ(landed[0].m_id, SvMsg_PlaySoundWithEnt);
    EXPECT_EQ(landed[0].m_sound.m_entity, p->m_id);
    EXPECT_EQ(landed[0].m_sound.m_gain, 201);
    // 1 above the feet less the eye's height over the ground.
    EXPECT_NEAR(landed[0].m_sound.m_pos.y, p->m_pos.y + 1.0f - 1.6f, 0.05f);
    EXPECT_NEAR(landed[0].m_sound.m_pos.x, p->m_pos.x, 0.05f);
    EXPECT_TRUE(Sounds("FallDamage").empty());
    EXPECT_EQ(p->m_health, 100.0f);

    g_taken.clear();
    InFrame([&] { p->SetPos(cVector3(3, 4, 5)); });
    ASSERT_TRUE(Until([&] { return p->m_health < 100.0f; }, 300));
    Frames(2);
    EXPECT_GE(100.0f - p->m_health, 10.0f);
    const std::vector<tTaken> cries = Sounds("FallDamage\\");
    ASSERT_EQ(cries.size(), 1u);
    EXPECT_EQ(cries[0].m_id, SvMsg_PlaySoundWithEnt);
    EXPECT_EQ(cries[0].m_sound.m_entity, p->m_id);
    EXPECT_EQ(cries[0].m_sound.m_gain, 100);
}

// Picking up a weapon sounds from the chest; putting the empty hands away for it sounds its
// change (none for the knife); dropping it sounds again.
TEST_F(CharacterSenders, PickChangeAndDropSounds)
{
    cObjPlayer* p = Begin(cVector3(3, 0, 5), 5);
    ASSERT_NE(p, nullptr);
    cObjEntityItem* rifle = nullptr;
    InFrame(
        [&]
        {
            rifle = dynamic_cast<cObjEntityItem*>(m_h.m_server.CreateEntity("weapon_m4", 0));
            ASSERT_NE(rifle, nullptr);
            ASSERT_GE(m_h.m_server.AddEntity(rifle), 0);
            rifle->Spawn();
            ASSERT_EQ(p->PickItem(rifle), 1);
        });
    Frames(1);
    const std::vector<tTaken> picked = Sounds("W\\pick.wav");
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked[0].m_id, SvMsg_PlaySound);
    EXPECT_EQ(picked[0].m_sound.m_gain, 100);
    EXPECT_NEAR(picked[0].m_sound.m_pos.y, p->m_pos.y + 1.5f, 1e-3f);

    // The knife first: it comes in silently.
    g_taken.clear();
    InFrame([&] { p->SwitchToKnife(); });
    ASSERT_TRUE(Until(
        [&] { return p->GetHandItem() && p->GetHandItem()->IsEntityKindOf("weapon_knife"); }, 300));
    Frames(2);
    EXPECT_TRUE(Sounds("W\\change").empty());
    // Then the rifle: its change sound, attached to the player, from the chest.
    const int index = p->SeekItem("weapon_m4", 0);
    ASSERT_GE(index, 0);
    InFrame([&] { p->SwitchToWeapon(index, 0); });
    ASSERT_TRUE(Until([&] { return p->GetHandItem() == rifle; }, 300));
    Frames(2);
    const char* expected = rifle->GetItemType() == 11 ? "W\\change1.wav" : "W\\change2.wav";
    const std::vector<tTaken> change = Sounds("W\\change");
    ASSERT_EQ(change.size(), 1u);
    EXPECT_NE(FileOf(change[0].m_sound.m_cacheIndex).find(Upper(expected)), std::string::npos);
    EXPECT_EQ(change[0].m_id, SvMsg_PlaySoundWithEnt);
    EXPECT_EQ(change[0].m_sound.m_entity, p->m_id);
    EXPECT_NEAR(change[0].m_sound.m_pos.y, p->m_pos.y + 1.5f, 0.05f);

    g_taken.clear();
    InFrame([&] { p->DropPrimary(0); });
    Frames(1);
    const std::vector<tTaken> dropped = Sounds("W\\drop.wav");
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0].m_id, SvMsg_PlaySound);
    EXPECT_EQ(dropped[0].m_sound.m_gain, 100);
}

// A death cries out where the body falls (a head hit dies silent); the end of the dying leaves a
// blood pool under the bone of the hit.
TEST_F(CharacterSenders, DeathCryAndBloodPool)
{
    Start(kPool);
    cObjPlayer* a = AddPlayer(cVector3(3, 0, 3));
    cObjPlayer* b = AddPlayer(cVector3(3, 0, 7));
    ASSERT_TRUE(a && b);
    Frames(150);
    g_taken.clear();
    const cVector3 zero(0, 0, 0), down(0, -1, 0);
    InFrame(
        [&]
        {
            a->m_nLastHitType = 4;
            a->Hurt(200, b, b, a->m_pos, down, 1);
        });
    ASSERT_EQ(a->m_bDead, 1);
    Frames(1);
    const std::vector<tTaken> cry = Sounds("Dth\\");
    ASSERT_EQ(cry.size(), 1u);
    EXPECT_EQ(cry[0].m_id, SvMsg_PlaySound);
    EXPECT_EQ(cry[0].m_sound.m_gain, 100);
    EXPECT_EQ(FileOf(cry[0].m_sound.m_cacheIndex),
              Upper(m_h.m_server.GetSoundEntry(a->m_deathSoundIndex).m_path));
    bool ended = false;
    for (int f = 0; f < 1500 && !ended; ++f)
        Step([&] { ended = a->IsDeathEnded() != 0; });
    ASSERT_TRUE(ended);
    g_taken.clear();
    InFrame([&] { a->EndDie(); });
    const std::vector<tTaken> pools = Of(SvMsg_FXPool);
    ASSERT_EQ(pools.size(), 1u);
    EXPECT_EQ(pools[0].m_pool.m_kind, 0);
    // Under the spine of the body lying on the floor, 0.1 up.
    cVector3 pool;
    {
        cServerSide side;
        pool = a->GetDeathPoolPosition();
    }
    EXPECT_GT(pool.y, 0.1f);
    EXPECT_LT(pool.y, 0.6f);
    EXPECT_NEAR(pools[0].m_pool.m_pos.x, pool.x, 0.01f);
    EXPECT_NEAR(pools[0].m_pool.m_pos.y, pool.y, 0.01f);
    EXPECT_NEAR(pools[0].m_pool.m_pos.z, pool.z, 0.01f);

    g_taken.clear();
    InFrame(
        [&]
        {
            b->m_nLastHitType = 1;
            b->Hurt(200, a, a, b->m_pos, down, 1);
        });
    ASSERT_EQ(b->m_bDead, 1);
    Frames(1);
    EXPECT_TRUE(Sounds("Dth\\").empty());
}

// Walking steps sound at the stance's volume, 0.2 above the floor, attached to the walker, never
// the same variant twice running; on a ladder the AI hears a step that does not play.
TEST_F(CharacterSenders, FootstepsAndTheLaddersHeardStep)
{
    cObjPlayer* p = Begin(cVector3(1, 0, 5), 10);
    ASSERT_NE(p, nullptr);
    const PlayerCommand walk = Buttons(BUTTON_FORWARD);
    p->m_angle.Set(0, 90, 0);
    for (int f = 0; f < 90; ++f)
        Step([&] { p->SetCommand(&walk); });
    ASSERT_LT(p->m_pos.x, 7.5f); // still on dry ground
    const std::vector<tTaken> steps = Sounds("Sound\\S\\");
    ASSERT_GE(steps.size(), 4u);
    std::string last;
    for (const tTaken& t : steps)
    {
        EXPECT_EQ(t.m_id, SvMsg_PlaySoundWithEnt);
        EXPECT_EQ(t.m_sound.m_entity, p->m_id);
        const std::string file = FileOf(t.m_sound.m_cacheIndex);
        // The same floor, a plain walk: one group at volume 141 (a creak on wood comes louder).
        if (t.m_sound.m_gain == 201)
        {
            EXPECT_NE(file.find("S\\FL"), std::string::npos);
            continue;
        }
        EXPECT_EQ(t.m_sound.m_gain, 141);
        EXPECT_NEAR(t.m_sound.m_pos.y, 0.2f, 0.05f);
        EXPECT_NE(file, last);
        if (!last.empty())
        {
            EXPECT_EQ(file.substr(0, file.size() - 5), last.substr(0, last.size() - 5));
        }
        last = file;
    }

    // The ladder: no sound, a heard step of kind 9 one unit over the eyes, once per 0.6 s.
    g_taken.clear();
    cServerSide side;
    m_h.m_server.ClearSoundEvents();
    cVector3 gun;
    p->GetGunPos(gun);
    p->m_timeStep = 0.5f;
    EXPECT_EQ(p->PlayStepSound(0, 0, cVector3(0, 0, 1), 1), -1);
    EXPECT_TRUE(m_h.m_server.GetSoundEvents().empty());
    p->m_timeStep = 0.7f;
    EXPECT_EQ(p->PlayStepSound(0, 0, cVector3(0, 0, 1), 1), -1);
    ASSERT_EQ(m_h.m_server.GetSoundEvents().size(), 1u);
    const tSoundEvent& heard = m_h.m_server.GetSoundEvents().begin()->second;
    EXPECT_EQ(heard.m_kind, 9);
    EXPECT_EQ(heard.m_entity, p->m_id);
    EXPECT_NEAR(heard.m_pos.y, gun.y + 1.0f, 1e-4f);
    EXPECT_EQ(p->m_timeStep, 0.0f);
    tSoundEvent out[4];
    EXPECT_EQ(m_h.m_server.HearSound(gun, out, 4), 1);
}

// The status button and the use action answer the client of the player alone.
TEST_F(CharacterSenders, StatusAndPickTextsGoToThePlayersClient)
{
    Start(kPool);
    cObjPlayer* p = ClientPlayer();
    ASSERT_NE(p, nullptr);
    const PlayerCommand status = Buttons(BUTTON_CHECK_STATUS);
    InFrame([&] { p->SetCommand(&status); });
    Frames(3);
    const std::vector<std::string>& texts = TextsOf(m_h.Client(m_c));
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "No kills yet.");

    // A rifle floating a unit before the eyes is picked up; a second one is refused (one primary
    // at most, when the game data makes it one; else the first is kept and the second taken).
    // The server links a new entity at its place in its next frame: the rifle lies there one
    // frame before the use.
    auto offer = [&](cObjPlayer* taker)
    {
        cObjEntityItem* rifle = nullptr;
        InFrame(
            [&]
            {
                rifle = dynamic_cast<cObjEntityItem*>(m_h.m_server.CreateEntity("weapon_m4", 0));
                ASSERT_NE(rifle, nullptr);
                rifle->Spawn();
                rifle->m_pos = cVector3(3, 1.6f, 6);
                ASSERT_GE(m_h.m_server.AddEntity(rifle), 0);
            },
            0);
        ASSERT_NE(rifle, nullptr);
        InFrame(
            [&]
            {
                const std::string name = rifle->GetItemName() ? rifle->GetItemName() : "";
                ASSERT_EQ(taker->GetTargetedEntity(2.0f), rifle);
                const int before = taker->GetInventoryCount();
                EXPECT_EQ(taker->Pick(), 1);
                const bool taken = taker->GetInventoryCount() > before;
                m_expected.push_back(taken ? name + " has been picked up"
                                           : "You can not pick " + name + "; drop some items");
            });
    };
    auto place = [&](cObjPlayer* taker)
    {
        InFrame(
            [&]
            {
                taker->SetPos(cVector3(3, 0, 5));
                taker->m_angle.Set(0, 0, 0);
            },
            10);
    };
    place(p);
    offer(p);
    offer(p);
    ASSERT_EQ(m_expected.size(), 2u);
    const std::vector<std::string> last(
        texts.end() - std::min<ptrdiff_t>(2, ptrdiff_t(texts.size())), texts.end());
    EXPECT_EQ(last, m_expected);
    EXPECT_EQ(m_expected[0].find(" has been picked up") != std::string::npos, true);
    // A player of no client picks up silently: the client hears nothing of it.
    cObjPlayer* q = AddPlayer(cVector3(8, 0, 8));
    ASSERT_NE(q, nullptr);
    place(q);
    const size_t heard = texts.size();
    offer(q);
    Frames(3);
    EXPECT_EQ(texts.size(), heard);

    // Using what is neither an item, a body nor a prop goes on to the server's use, which hands
    // it to the entity in front.
    cHook* panel = nullptr;
    InFrame(
        [&]
        {
            panel = dynamic_cast<cHook*>(m_h.m_server.CreateEntity("test_senders_hook", 0));
            ASSERT_NE(panel, nullptr);
            panel->m_localBound = {cVector3(-0.3f, -0.3f, -0.3f), cVector3(0.3f, 0.3f, 0.3f)};
            panel->m_properties |= 0x400;
            panel->m_pos = cVector3(3, 1.6f, 6);
            ASSERT_GE(m_h.m_server.AddEntity(panel), 0);
        },
        0);
    ASSERT_NE(panel, nullptr);
    const PlayerCommand use = Buttons(BUTTON_USE);
    const PlayerCommand none = Buttons(0);
    InFrame([&] { p->SetCommand(&use); });
    InFrame([&] { p->SetCommand(&use); }); // held: no edge, no second use
    InFrame([&] { p->SetCommand(&none); });
    ASSERT_EQ(panel->m_uses.size(), 1u);
    EXPECT_EQ(panel->m_uses[0], std::make_pair(1, static_cast<cObjEntity*>(p)));
}

// A used camera takes every client's view and hands the way points' camera modes over: 0.8 for
// modes below 128, 0 from 128 on, (0, 0) for none.
TEST_F(CharacterSenders, CameraViewAndModes)
{
    Start(kPool);
    cServerSide side;
    cQVServer& s = m_h.m_server;
    auto point = [&](const char* name, const cVector3& pos, const char* target, const char* mode)
    {
        cObjEntity* w = s.CreateEntity("info_way_point", 0);
        w->ParseKey("target_name", name);
        if (target)
            w->ParseKey("target", target);
        w->ParseKey("camera mode", mode);
        w->ParseKey("speed", "20");
        w->m_pos = pos;
        s.AddEntity(w);
        w->Spawn();
    };
    point("c1", cVector3(2, 2, 2), "c2", "5");
    point("c2", cVector3(4, 2, 2), "c3", "200");
    point("c3", cVector3(6, 2, 2), "c4", "0");
    point("c4", cVector3(8, 2, 2), nullptr, "7");
    cObjCamera* camera = dynamic_cast<cObjCamera*>(s.CreateEntity("obj_camera", 0));
    ASSERT_NE(camera, nullptr);
    camera->ParseKey("target", "c1");
    ASSERT_GE(s.AddEntity(camera), 0);
    camera->Spawn();
    g_taken.clear();
    Step([&] { camera->Use(1, nullptr); });
    EXPECT_EQ(camera->m_bActive, 1);
    Frames(60);
    EXPECT_EQ(camera->m_bActive, 0); // the walk ended at its last way point
    EXPECT_EQ(m_h.Client(m_c).GetViewEntity(), camera->m_id);
    std::vector<std::pair<int, float>> modes;
    for (const tTaken& t : Of(SvMsg_CameraParams))
        modes.emplace_back(t.m_camera.m_effect, t.m_camera.m_level);
    const std::vector<std::pair<int, float>> expected = {
        {5, 0.8f}, {200, 0.0f}, {0, 0.0f}, {7, 0.8f}};
    EXPECT_EQ(modes, expected);
}

// A camera riding the bones of an animated model: (0, 0) when used, then its way point's mode
// every frame while it is the clients' view.
TEST_F(CharacterSenders, LinkedCameraSendsItsModeEveryFrame)
{
    Start(kPool);
    cObjCamera* camera = nullptr;
    InFrame(
        [&]
        {
            cQVServer& s = m_h.m_server;
            auto make = [&](const char* script,
                            const std::vector<std::pair<const char*, const char*>>& keys)
            {
                cObjEntity* e = s.CreateEntity(script, 0);
                for (const auto& [key, value] : keys)
                    e->ParseKey(key, value);
                s.AddEntity(e);
                e->Spawn();
                return e;
            };
            make("model_entity",
                 {{"model_name", "objects/models/camera/rig.model"}, {"target_name", "rig"}});
            make("info_way_point", {{"target_name", "shot"}, {"camera mode", "9"}});
            camera = dynamic_cast<cObjCamera*>(
                make("obj_camera", {{"link to", "rig"}, {"target", "shot"}}));
        });
    ASSERT_NE(camera, nullptr);
    g_taken.clear();
    Step([&] { camera->Use(1, nullptr); });
    Frames(10);
    ASSERT_NE(camera->GetLinkedModel(nullptr, nullptr), nullptr);
    EXPECT_EQ(m_h.Client(m_c).GetViewEntity(), camera->m_id);
    const std::vector<tTaken> modes = Of(SvMsg_CameraParams);
    ASSERT_GE(modes.size(), 10u);
    EXPECT_EQ(modes[0].m_camera.m_effect, 0);
    EXPECT_EQ(modes[0].m_camera.m_level, 0.0f);
    for (size_t i = 1; i < modes.size(); ++i)
    {
        EXPECT_EQ(modes[i].m_camera.m_effect, 9);
        EXPECT_EQ(modes[i].m_camera.m_level, 0.8f);
    }
}

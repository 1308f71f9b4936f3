// The game's bots on a running server with a joined player, through the server's console as a
// host types into it: what the bot commands do with hostile arguments, eight bots fighting for a
// stretch of game time while they are kicked and added, hint nodes go and items are taken from
// under them, two bots that start apart finding each other, the arena's walk goals, and what a
// bot sees at the lowest skill.
#include "LevelBuilder.h"
#include "SoundMaker.h"
#include "foundation/console/Console.h"
#include "foundation/io/CmdLine.h"
#include "game/GameFlags.h"
#include "game/World.h"
#include "game/server/QVServer.h"
#include "model/AnimControl.h"
#include "objects/GameData.h"
#include "objects/ai/ObjBot.h"
#include "objects/character/Player.h"
#include "objects/level/GameRules.h"
#include "objects/level/SpawnPoint.h"
#include "objects/weapon/EntityWeapon.h"
#include "objects/weapon/ObjItem.h"
#include "render/Font.h"
#include "support/GameTestSupport.h"
#include "support/TestSupport.h"
#include "world/bsp/BspTree.h"
#include "world/path/PathGrid.h"
#include "world/path/PathGridBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace gametest;

namespace
{
constexpr uint32_t kRed = 0xFFFF0000;
constexpr float kStep = 1.0f / 30.0f;

// A game on a test level with one joined player, and the game's console made before the server
// so that the server registers its commands on it. The skill and the globals go back after.
class ServerBotPlay : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterGameTestClasses();
        m_console.Init(&m_font, -1, 0, 0, 640, 320);
        m_savedConsole = g_console;
        g_console = &m_console;
        m_savedLine = g_cmdLine;
        m_line.ReadFromString("game");
        g_cmdLine = &m_line;
        m_savedServer = g_server;
        cObjBot::SetSkillLevel(0.5f);
    }
    void TearDown() override
    {
        m_h.reset();
        cObjBot::SetSkillLevel(0.5f);
        g_console = m_savedConsole;
        g_cmdLine = m_savedLine;
        g_server = m_savedServer;
    }

    // Starts the game on the level (maxPlayers places), a deathmatch without teams, with the
    // weapons' and characters' sounds in the home, and joins the player. The level is written
    // with its path grid, as the level builder writes the game's levels.
    void Start(const char* name, const tLevelDescription& level, int maxPlayers = 8)
    {
        tBuiltLevel built;
        std::string error;
        cLevelBuilder builder;
        ASSERT_TRUE(builder.Build(level, built, error)) << error;
        std::vector<uint8_t> bytes = WriteLevel(built);
        cPathGridBuilder grid;
        for (const tLevelAirBox& air : level.m_air)
            grid.AddFloor(air.m_box.m_min.x, air.m_box.m_min.z, air.m_box.m_max.x,
                          air.m_box.m_max.z, air.m_box.m_min.y);
        grid.AddTouchingDoorways();
        ASSERT_TRUE(grid.BuildForLevel(bytes)) << grid.GetError();
        StartOn(name, bytes, maxPlayers);
    }

    // A level of the game's demo data as the build wrote it; empty when there is none.
    static std::vector<uint8_t> DemoLevelFile(const char* name)
    {
        const std::string text =
            zrtest::ReadFileText(std::string(ZR_DEMO_DATA) + "/Bsp/" + name + ".bsp");
        return std::vector<uint8_t>(text.begin(), text.end());
    }

    // The same on a level file as written.
    void StartOn(const char* name, const std::vector<uint8_t>& bytes, int maxPlayers = 8)
    {
        m_home.Write(std::string("Bsp\\") + name + ".bsp", bytes);
        for (auto files : {soundmake::WeaponSounds(), soundmake::CharacterSounds()})
            for (const tMadeFile& f : files)
                m_home.Write(f.m_name, std::vector<uint8_t>(f.m_bytes.begin(), f.m_bytes.end()));
        m_home.Mount();
        m_h = std::make_unique<cGameHarness>(false);
        g_server = &m_h->m_server;
        ASSERT_TRUE(m_h->Listen(maxPlayers, nullptr, 0));
        ASSERT_EQ(m_h->m_server.StartGame(name), 1);
        tServerTestAccess::SetGameKind(m_h->m_server, 2);
        m_c = m_h->AddClient("Pell", nullptr);
        ASSERT_TRUE(m_h->FramesUntil(
            [&] { return m_h->Client(m_c).GetClientState() == Client_GameStarted && Body(); },
            300));
    }

    // Types a line; the lines the console showed after the typed one.
    std::vector<std::pair<uint32_t, std::string>> Type(const std::string& line)
    {
        int skip = 0;
        for (const tConsoleLine* l = m_console.GetFirstLine(); l; l = l->next)
            ++skip;
        m_console.ProcessCommand(line.c_str());
        std::vector<std::pair<uint32_t, std::string>> shown;
        int index = 0;
        for (const tConsoleLine* l = m_console.GetFirstLine(); l; l = l->next, ++index)
            if (index > skip)
                shown.emplace_back(l->colour, l->text);
        return shown;
    }

    // What the test does to the server's entities is done on the level's server side (the
    // harness's frame ends with the client's).
    static void ServerSide() { SetBspSide(1); }

    cObjPlayer* Body()
    {
        const ClientInfo* info = m_h->m_server.GetClientInfo(m_h->m_server.GetClientId(0));
        return info && info->m_playerEntity >= 0
                   ? dynamic_cast<cObjPlayer*>(m_h->m_server.GetEntity(info->m_playerEntity))
                   : nullptr;
    }

    // A rifle put into a body's hands with the rounds given (the bots of the test's game data
    // carry the knife alone); the body switches to it over the next frames.
    cObjEntityWeapon* Arm(cObjCharacter* body, int rounds)
    {
        ServerSide();
        auto* rifle = dynamic_cast<cObjEntityWeapon*>(m_h->m_server.CreateEntity("weapon_m4", 0));
        if (!rifle || m_h->m_server.AddEntity(rifle) < 0)
            return nullptr;
        rifle->Spawn();
        // The test's game data has no record of the rifle, which would make it a primary.
        rifle->SetItemTypeId(ITEM_TYPE_PRIMARY);
        rifle->SetPos(body->m_pos);
        if (body->PickItem(rifle) != 1)
            return nullptr;
        if (rifle->m_priAmmo)
            rifle->m_priAmmo->m_ammo = rounds;
        rifle->CalcTotalAmmo();
        body->SwitchToWeapon(body->SeekItem("weapon_m4", 0), 0);
        return rifle;
    }

    // Rifles into the bots' hands instead of their knives; their own thinking waits while they
    // take them. Whether every bot holds its rifle.
    bool ArmBots(const std::vector<cObjBot*>& bots, int rounds)
    {
        std::vector<cObjEntityWeapon*> rifles;
        for (cObjBot* bot : bots)
        {
            bot->m_bDisabled = 1;
            // The knife in hand goes: the test's characters have no move to put it away.
            if (const int knife = bot->SeekItem("weapon_knife", 0); knife >= 0)
                bot->DeleteItem(knife);
            rifles.push_back(Arm(bot, rounds));
        }
        auto held = [&]
        {
            for (size_t k = 0; k < bots.size(); ++k)
                if (!rifles[k] || bots[k]->GetHandWeapon() != rifles[k])
                    return false;
            return true;
        };
        for (int i = 0; i < 120 && !held(); ++i)
            m_h->Frame(kStep);
        for (cObjBot* bot : bots)
            bot->m_bDisabled = 0;
        return held();
    }

    // The bots of the server's clients, in client order.
    std::vector<cObjBot*> Bots()
    {
        std::vector<cObjBot*> bots;
        for (int n = 0; n < m_h->m_server.GetClientCount(); ++n)
        {
            const ClientInfo* info = m_h->m_server.GetClientInfo(m_h->m_server.GetClientId(n));
            if (info && info->m_bBot && info->m_playerEntity >= 0)
                if (auto* bot =
                        dynamic_cast<cObjBot*>(m_h->m_server.GetEntity(info->m_playerEntity)))
                    bots.push_back(bot);
        }
        return bots;
    }

    // Frames of the game.
    void Frames(float seconds)
    {
        for (float t = 0.0f; t < seconds - 1e-3f; t += kStep)
            m_h->Frame(kStep);
    }

    cGameHome m_home;
    std::unique_ptr<cGameHarness> m_h;
    int m_c = -1;
    cFont m_font;
    cConsole m_console;
    cConsole* m_savedConsole = nullptr;
    cCmdLine m_line;
    cCmdLine* m_savedLine = nullptr;
    cQVServer* m_savedServer = nullptr;
};

bool ShowsRed(const std::vector<std::pair<uint32_t, std::string>>& shown, const std::string& part)
{
    for (const auto& [colour, text] : shown)
        if (colour == kRed && text.find(part) != std::string::npos)
            return true;
    return false;
}
} // namespace

// The skill takes what the console's float conversion gives, clamped to [0, 1]: not a number
// and minus infinity give 0, a number too big for a float gives 1, text that is no number
// passes 0. A wrong count of arguments is refused and leaves the skill; so are arguments to the
// commands that take none, and a line longer than the console's word. An unknown name kicks
// nobody. Past the server's places a
// bot request answers "could not add new bot" and makes no client. The game runs on after each.
TEST_F(ServerBotPlay, HostileArgumentsToTheBotCommands)
{
    ASSERT_NO_FATAL_FAILURE(Start("small", SmallLevel(), 4));
    const struct
    {
        std::string line;
        float skill; // after the line; the one before it is 0.5
        const char* refusal;
    } cases[] = {
        {"srvSetBotSkill(nan)", 0.0f, nullptr},
        {"srvSetBotSkill(NAN)", 0.0f, nullptr},
        {"srvSetBotSkill(-inf)", 0.0f, nullptr},
        {"srvSetBotSkill(inf)", 1.0f, nullptr},
        {"srvSetBotSkill(1e40)", 1.0f, nullptr},
        {"srvSetBotSkill(-1e40)", 0.0f, nullptr},
        {"srvSetBotSkill(abc)", 0.0f, nullptr},
        {"srvSetBotSkill(0x1p-2)", 0.25f, nullptr},
        // Longer than the console's word: the closing parenthesis is cut off.
        {"srvSetBotSkill(" + std::string(300, '9') + ")", 0.5f, "')' not found"},
        {"srvSetBotSkill()", 0.5f, "invalid number of parameters"},
        {"srvSetBotSkill(0.1,0.2)", 0.5f, "invalid number of parameters"},
        {"srvSetBotSkill(0.1,)", 0.5f, "(invalid params)"},
        {"srvSetBotSkill(0.1", 0.5f, "')' not found"},
        {"srvSetBotSkill 0.1", 0.5f, "Invalid variable name : srvSetBotSkill"},
        {"srvSetBotSkill", 0.5f, "Invalid variable name : srvSetBotSkill"},
        {"srvAddBot(1)", 0.5f, "invalid number of parameters"},
        {"srvAddBot", 0.5f, "Invalid variable name : srvAddBot"},
        {"srvKickClient()", 0.5f, "invalid number of parameters"},
        {"srvKickClient(" + std::string(300, 'B') + ")", 0.5f, "')' not found"},
        {"srvKickClient(" + std::string(100, 'B') + ")", 0.5f,
         "could not disconnect specified client"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line.substr(0, 40));
        cObjBot::SetSkillLevel(0.5f);
        const int clients = m_h->m_server.GetClientCount();
        const auto shown = Type(c.line);
        Frames(0.1f);
        EXPECT_EQ(cObjBot::GetSkillLevel(), c.skill);
        EXPECT_EQ(m_h->m_server.GetClientCount(), clients);
        if (c.refusal)
            EXPECT_TRUE(ShowsRed(shown, c.refusal));
        else
            EXPECT_TRUE(shown.empty()) << shown.front().second;
    }
    // Three places are left beside the player's: the fourth request is refused.
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE(Type("srvAddBot()").empty());
        Frames(0.1f);
    }
    EXPECT_EQ(Bots().size(), 3u);
    EXPECT_TRUE(Type("srvAddBot()").empty());
    int clients = m_h->m_server.GetClientCount();
    std::vector<std::pair<uint32_t, std::string>> shown;
    int skip = 0;
    for (const tConsoleLine* l = m_console.GetFirstLine(); l; l = l->next)
        ++skip;
    Frames(kStep);
    int index = 0;
    for (const tConsoleLine* l = m_console.GetFirstLine(); l; l = l->next, ++index)
        if (index >= skip)
            shown.emplace_back(l->colour, l->text);
    EXPECT_TRUE(ShowsRed(shown, "could not add new bot"));
    EXPECT_EQ(m_h->m_server.GetClientCount(), clients);
    // Kicking by a bot's name takes every bot of that name away; the game runs on.
    const std::string name = m_h->m_server.GetClientInfo(m_h->m_server.GetClientId(1))->m_name;
    Type("srvKickClient(" + name + ")");
    Frames(0.5f);
    for (cObjBot* bot : Bots())
    {
        const char* left = m_h->m_server.GetPlayerName(bot);
        EXPECT_NE(std::string(left ? left : ""), name);
    }
    EXPECT_LT(m_h->m_server.GetClientCount(), clients);
    EXPECT_EQ(m_h->m_server.GetState(), Server_GameStarted);
    EXPECT_NE(Body(), nullptr);
}

namespace
{
// A room of 16 by 16 with four crates, six hint nodes and eight spawn points of the games
// without teams.
tLevelDescription BotRunLevel()
{
    std::string text = "room 0 0 0 1600 300 1600\nvis all\nno map\n"
                       "crate 500 0 500 600 100 600\ncrate 1000 0 500 1100 100 600\n"
                       "crate 500 0 1000 600 100 1100\ncrate 1000 0 1000 1100 100 1100\n";
    for (int i = 0; i < 8; ++i)
        text += "entity info_spawn_point\nproperty position " +
                std::to_string(200 + 400 * (i % 4)) + " 0 " + std::to_string(i < 4 ? 200 : 1400) +
                "\nproperty team 3\n";
    for (int i = 0; i < 6; ++i)
        text += "entity info_hintnode\nproperty position " + std::to_string(300 + 500 * (i % 3)) +
                " 0 " + std::to_string(i < 3 ? 400 : 1200) + "\n";
    tLevelDescription d;
    std::string error;
    EXPECT_EQ(ParseLevelDescription(text, d, error), 1) << error;
    return d;
}

bool Finite(const cVector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
} // namespace

// Eight bots fight for a stretch of game time at 30 frames a second (20 s here; the long run
// of the bots sets ZR_BOT_RUN_SECONDS, e.g. 1800 for half an hour): every 4 s a bot is kicked
// by its name and the server is filled up again, every 5 s a hint node goes, and rifles are
// laid down and picked up by the player from under the bots. No entity's place or angles ever
// stops being a number; once every bot is kicked, nothing holds a reference any more beyond
// the table's own, and the sanitizers find no fault or leak.
TEST_F(ServerBotPlay, EightBotsForAStretchOfGameTime)
{
    ASSERT_NO_FATAL_FAILURE(Start("botrun", BotRunLevel(), 9));
    const char* env = getenv("ZR_BOT_RUN_SECONDS");
    const int seconds = env && atoi(env) > 0 ? atoi(env) : 20;
    cQVServer& server = m_h->m_server;
    cObjPlayer* player = Body();
    ASSERT_NE(player, nullptr);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_TRUE(Type("srvAddBot()").empty());
        Frames(kStep);
    }
    ASSERT_EQ(Bots().size(), 8u);
    std::vector<int> hintNodes;
    for (int i = 0; i < server.m_nEntities; ++i)
        if (cObjEntity* e = server.GetEntity(i); e && e->IsEntityKindOf("info_hintnode"))
            hintNodes.push_back(i);
    ASSERT_EQ(hintNodes.size(), 6u);
    int kicked = 0, removed = 0, picked = 0, frames = 0;
    cObjEntityWeapon* lying = nullptr;
    for (int frame = 0; frame < seconds * 30; ++frame)
    {
        m_h->Frame(kStep);
        ++frames;
        for (int i = 0; i < server.m_nEntities; ++i)
        {
            if (cObjEntity* e = server.GetEntity(i))
            {
                ASSERT_TRUE(Finite(e->m_pos) && Finite(e->m_angle))
                    << e->GetReplicator()->m_scriptName << " at frame " << frame;
            }
        }
        for (cObjBot* bot : Bots())
            if (cObjEntityWeapon* weapon = bot->GetHandWeapon();
                weapon && weapon->m_priAmmo && weapon->m_priAmmo->m_ammo < 30)
            {
                weapon->m_priAmmo->m_ammo = 120;
                weapon->CalcTotalAmmo();
            }
        if (frame % 120 == 60 && !Bots().empty())
        {
            const char* name = server.GetPlayerName(Bots()[size_t(frame / 120) % Bots().size()]);
            if (name && *name)
            {
                Type("srvKickClient(" + std::string(name) + ")");
                ++kicked;
            }
        }
        if (frame % 120 == 90)
            while (Bots().size() < 8 && server.GetClientCount() < 9)
            {
                const size_t before = Bots().size();
                Type("srvAddBot()");
                m_h->Frame(kStep);
                if (Bots().size() == before)
                    break;
            }
        if (frame % 150 == 75 && removed < int(hintNodes.size()) - 1)
        {
            if (cObjEntity* node = server.GetEntity(hintNodes[size_t(removed)]))
                node->m_flags |= kEntityFlagRemove;
            ++removed;
        }
        // A rifle laid in the middle of the room, picked up by the player a second later
        // wherever the bots are, and dropped again.
        if (frame % 90 == 0)
        {
            ServerSide();
            lying = dynamic_cast<cObjEntityWeapon*>(server.CreateEntity("weapon_m4", 0));
            ASSERT_NE(lying, nullptr);
            ASSERT_GE(server.AddEntity(lying), 0);
            lying->Spawn();
            lying->SetPos(cVector3(8.0f, 0.2f, 8.0f));
            // Held by the test while it watches the rifle: a bot may take it and die with it.
            lying->AddRef();
        }
        if (frame % 90 == 30 && lying)
        {
            if (lying->m_id >= 0 && !lying->m_parent)
            {
                ServerSide();
                player = Body();
                if (player && player->m_health > 0.0f && player->PickItem(lying) == 1)
                {
                    ++picked;
                    const int index = player->SeekItem("weapon_m4", 0);
                    if (index >= 0)
                        player->DropItem(index, 1);
                }
            }
            lying->InternalRelease();
            lying = nullptr;
        }
    }
    if (lying)
        lying->InternalRelease();
    EXPECT_GT(kicked, 0);
    EXPECT_GT(removed, 0);
    EXPECT_GT(picked, 0) << "the player never took a rifle";
    EXPECT_EQ(frames, seconds * 30);
    // Every bot goes; a few frames let their last references go.
    for (cObjBot* bot : Bots())
        server.KillClient(server.GetPlayerId(bot));
    Frames(0.5f);
    EXPECT_TRUE(Bots().empty());
    for (int i = 0; i < server.m_nEntities; ++i)
    {
        if (cObjEntity* e = server.GetEntity(i))
        {
            EXPECT_EQ(e->m_refCount, 1) << e->GetReplicator()->m_scriptName << " in slot " << i;
        }
    }
}

namespace
{
// The rooms given (description lines) with four spawn points of the games without teams at
// x 1.5 to 4.5 and the z given, in a closed room apart that the lines include, and hint nodes
// at the points given.
tLevelDescription RoomsLevel(const std::string& rooms, int spawnZ,
                             std::initializer_list<const char*> nodes)
{
    std::string text = rooms + "vis all\nno map\n";
    for (int i = 0; i < 4; ++i)
        text += "entity info_spawn_point\nproperty position " + std::to_string(150 + 100 * i) +
                " 0 " + std::to_string(spawnZ) + "\nproperty team 3\n";
    for (const char* at : nodes)
        text += std::string("entity info_hintnode\nproperty position ") + at + "\n";
    tLevelDescription d;
    std::string error;
    EXPECT_EQ(ParseLevelDescription(text, d, error), 1) << error;
    return d;
}

// Two rooms of 8 by 8 joined by a corridor along their south walls, so that nobody in one room
// sees into the other, with hint nodes on the floors; and a closed room apart, where every spawn
// point is. The hint nodes and the bodies stand on the floor, where the walks have to find them.
tLevelDescription TwoRoomsLevel()
{
    return RoomsLevel("room 0 0 0 800 300 800\nroom 1400 0 0 2200 300 800\n"
                      "corridor 800 0 0 1400 250 200\nroom 0 0 1400 600 300 2000\n",
                      1700,
                      {"200 0 600", "600 0 600", "400 0 250", "1100 0 100", "1600 0 600",
                       "2000 0 600", "1800 0 250"});
}
} // namespace

// Two bots added by the console, one put in each room out of the other's sight, find each other
// by walking the hint nodes and take each other on ("Bot follow and shoot enemy" with the other
// as the target), within a minute of game time. (Hint nodes and bodies on the floor once gave
// the walks no way there: bots stood at their spawn points for good and never met.)
TEST_F(ServerBotPlay, TwoBotsInRoomsApartFindEachOther)
{
    ASSERT_NO_FATAL_FAILURE(Start("tworooms", TwoRoomsLevel(), 4));
    srand(7);
    cObjBot::SetSkillLevel(1.0f);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_TRUE(Type("srvAddBot()").empty());
        m_h->Frame(kStep);
    }
    std::vector<cObjBot*> bots = Bots();
    ASSERT_EQ(bots.size(), 2u);
    ServerSide();
    bots[0]->SetPos(cVector3(2.0f, 0.0f, 6.5f));
    bots[1]->SetPos(cVector3(20.0f, 0.0f, 6.5f));
    ASSERT_TRUE(ArmBots(bots, 300));
    for (cObjBot* bot : bots)
        bot->ChangeSchedule(bot->GetScheduleById(SCHED_BOT_FIND_ENEMY));
    const cVector3 start[2] = {bots[0]->m_pos, bots[1]->m_pos};
    bool walked = false, met = false;
    int frame = 0;
    for (; frame < 60 * 30 && !met; ++frame)
    {
        m_h->Frame(kStep);
        ASSERT_EQ(Bots(), bots) << "a bot died or left at frame " << frame;
        for (int k = 0; k < 2; ++k)
        {
            walked = walked || VectorSubtract(bots[k]->m_pos, start[k]).Length() > 2.0f;
            met = met || (bots[k]->m_aiTarget == bots[1 - k] &&
                          bots[k]->m_nScheduleCode == SCHED_BOT_FOLLOW_AND_SHOOT_ENEMY);
        }
    }
    EXPECT_TRUE(walked) << "no bot left its place";
    EXPECT_TRUE(met) << "they did not meet in " << frame << " frames";
    // The player in the closed room never took part.
    for (cObjBot* bot : bots)
        EXPECT_NE(bot->m_aiTarget, Body());
}

// On the bots' arena as the game builds it, every hint node and every item lying on the floor is
// a place a walk finds its way to from a spawn point, as a bot asks: from where it stands to where
// the thing lies, both on the floor; and so is every corner of the wood-floored room, whose floor
// is a crate of its own shader. (The grid once looked for the ground from the floor's own plane
// and found none, five hint nodes stood inside crates, and the wood room had no grid node at all:
// they lay inside its floor.)
TEST_F(ServerBotPlay, EveryArenaHintNodeAndItemCanBeWalkedTo)
{
    const std::vector<uint8_t> bytes = DemoLevelFile("arena");
    ASSERT_FALSE(bytes.empty()) << "no arena.bsp in " << ZR_DEMO_DATA;
    ASSERT_NO_FATAL_FAILURE(StartOn("arena", bytes, 4));
    cPathGrid* grid = GetWorldPathGrid();
    ASSERT_NE(grid, nullptr);
    cQVServer& server = m_h->m_server;
    ServerSide();
    const auto walk = [&](const cVector3& goal, const std::string& what)
    {
        tPathRequest r;
        r.m_start = cVector3(1.0f, 0.0f, 1.0f); // the north-west room's spawn point
        r.m_goal = goal;
        r.m_height = -1.0f;
        cPathGrid::ResetSearchBudget();
        EXPECT_EQ(grid->FindSolution(&r, nullptr, nullptr, 0), 1)
            << what << " at " << goal.x << " " << goal.y << " " << goal.z << ": failure "
            << grid->GetLastFailure();
        r.FreeArrays();
    };
    int hintNodes = 0, items = 0, inWoodRoom = 0;
    for (int i = 0; i < server.m_nEntities; ++i)
    {
        cObjEntity* e = server.GetEntity(i);
        const bool node = e && e->IsEntityKindOf("info_hintnode");
        const auto* lying = dynamic_cast<cObjEntityItem*>(e);
        const bool item = lying && !lying->m_parent;
        if (!node && !item)
            continue;
        (node ? hintNodes : items) += 1;
        inWoodRoom += e->m_pos.x > 20.0f && e->m_pos.z > 20.0f;
        walk(e->m_pos, e->GetReplicator()->m_scriptName);
    }
    EXPECT_EQ(hintNodes, 12);
    EXPECT_EQ(items, 9);
    EXPECT_EQ(inWoodRoom, 2); // a hiding place and a rifle
    // The wood room (south-east, 20 to 28 on both axes) from corner to corner, on its floor.
    for (const cVector3& at :
         {cVector3(20.5f, 0.0f, 20.5f), cVector3(27.5f, 0.0f, 20.5f), cVector3(20.5f, 0.0f, 27.5f),
          cVector3(27.5f, 0.0f, 27.5f), cVector3(24.0f, 0.0f, 24.0f)})
        walk(at, "the wood room's floor");
}

namespace
{
// What a run of bots on the arena showed: every stretch a living bot stood within half a unit of
// one place with no target in sight for more than 10 s, and every bot's wait from its death to
// its new body.
struct tStuckStretch
{
    std::string name;
    float x = 0.0f, z = 0.0f;
    float from = 0.0f, seconds = 0.0f;
    std::string schedule;
};

struct tArenaRun
{
    std::vector<tStuckStretch> stuck;
    std::vector<float> respawnDelays;
    std::vector<float> deadTooLong; // deaths still waiting at the end, longer than 15 s
    int deaths = 0;
    float longestStill = 0.0f;
};

std::string Describe(const tStuckStretch& s)
{
    char text[256];
    snprintf(text, sizeof text, "%s stood %.1f s from %.1f s at (%.2f, %.2f) in \"%s\"",
             s.name.c_str(), double(s.seconds), double(s.from), double(s.x), double(s.z),
             s.schedule.c_str());
    return text;
}

float Median(std::vector<float> v)
{
    if (v.empty())
        return 0.0f;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : 0.5f * (v[v.size() / 2 - 1] + v[v.size() / 2]);
}

// Game seconds from the variable when it is set to a positive number, else the default.
int SecondsFrom(const char* variable, int fallback)
{
    const char* env = getenv(variable);
    return env && atoi(env) > 0 ? atoi(env) : fallback;
}
} // namespace

// The watch of a run on the arena: count bots as the host adds them ("srvSetBotSkill(0.8)"
// first, as an operator does), then the game runs for the seconds given at the dedicated
// server's 100 frames a second.
// Each living bot is "still" while it stays within 0.5 units of where it stood; a target in sight
// (fighting) ends the stretch. Deaths and new bodies are read from the server's state.
class ServerBotArena : public ServerBotPlay
{
protected:
    // The dedicated server's frames a second at its default limit: what the bots' frame-by-frame
    // rules meet on an operator's server.
    static constexpr int kServerRate = 100;

    void TearDown() override
    {
        ServerBotPlay::TearDown();
        std::copy(std::begin(m_savedGames), std::end(m_savedGames), g_mpGameTypes);
        g_mpGameTypeIndex = m_savedGameIndex;
        g_singlePlayer = m_savedSinglePlayer;
    }

    // The arena as the program starts it for "-gametype 0", with one joined player and the
    // bots' skill set; false when it did not start.
    bool StartArena(int places)
    {
        // One long deathmatch, as "-gametype 0" chooses: no kill, time or respawn limit ends it
        // (the program would show its end table and start the map again).
        std::copy(std::begin(g_mpGameTypes), std::end(g_mpGameTypes), m_savedGames);
        m_savedGameIndex = g_mpGameTypeIndex;
        m_savedSinglePlayer = g_singlePlayer;
        g_singlePlayer = 0;
        g_mpGameTypeIndex = 0;
        g_mpGameTypes[0].m_type = 2;
        g_mpGameTypes[0].m_teamMode = 2;
        for (tMPGameType& game : g_mpGameTypes)
        {
            game.m_killLimit = 0;
            game.m_hasTimeLimit = 0;
            game.m_hasRespawnLimit = 0;
            game.m_useTimeLimit = 0;
            game.m_useRespawnLimit = 0;
        }
        const std::vector<uint8_t> bytes = DemoLevelFile("arena");
        EXPECT_FALSE(bytes.empty()) << "no arena.bsp in " << ZR_DEMO_DATA;
        if (bytes.empty())
            return false;
        StartOn("arena", bytes, places);
        if (HasFatalFailure())
            return false;
        EXPECT_TRUE(Type("srvSetBotSkill(0.8)").empty());
        return true;
    }

    tArenaRun Run(int count, int seconds)
    {
        tArenaRun run;
        if (!StartArena(count + 1))
            return run;
        srand(unsigned(SecondsFrom("ZR_BOT_ARENA_SEED", 11)));
        for (int i = 0; i < count; ++i)
        {
            EXPECT_TRUE(Type("srvAddBot()").empty());
            m_h->Frame(kStep);
        }
        EXPECT_EQ(int(Bots().size()), count);
        cQVServer& server = m_h->m_server;
        struct tWatch
        {
            int entity = -1;
            cVector3 anchor;
            float since = 0.0f;
            int stretch = -1; // its entry in run.stuck once reported
            float diedAt = -1.0f;
        };
        std::map<int, tWatch> watch; // by client id
        for (int frame = 0; frame < seconds * kServerRate; ++frame)
        {
            m_h->Frame(1.0f / kServerRate);
            ServerSide();
            const float now = server.GetGameTime();
            for (int n = 0; n < server.GetClientCount(); ++n)
            {
                const int id = server.GetClientId(n);
                const ClientInfo* info = server.GetClientInfo(id);
                if (!info || !info->m_bBot)
                    continue;
                auto* bot = dynamic_cast<cObjBot*>(server.GetEntity(info->m_playerEntity));
                if (!bot)
                    continue;
                tWatch& w = watch[id];
                const bool alive = !bot->m_bDead && bot->m_health > 0.0f;
                if (info->m_playerEntity != w.entity)
                {
                    // A new body: the end of the wait when the last one died.
                    if (w.diedAt >= 0.0f)
                        run.respawnDelays.push_back(now - w.diedAt);
                    w = tWatch();
                    w.entity = info->m_playerEntity;
                    w.anchor = bot->m_pos;
                    w.since = now;
                }
                if (!alive)
                {
                    if (w.diedAt < 0.0f)
                    {
                        w.diedAt = now;
                        ++run.deaths;
                    }
                    continue;
                }
                cObjEntity* target = bot->m_aiTarget;
                const bool fighting = target && target->m_id >= 0 && !target->m_bDead &&
                                      bot->SeeEntity(target);
                const float dx = bot->m_pos.x - w.anchor.x, dz = bot->m_pos.z - w.anchor.z;
                if (fighting || dx * dx + dz * dz > 0.25f)
                {
                    w.anchor = bot->m_pos;
                    w.since = now;
                    w.stretch = -1;
                    continue;
                }
                const float still = now - w.since;
                run.longestStill = std::max(run.longestStill, still);
                if (w.stretch >= 0)
                    run.stuck[size_t(w.stretch)].seconds = still;
                else if (still > 10.0f)
                {
                    w.stretch = int(run.stuck.size());
                    tStuckStretch s;
                    const char* name = server.GetPlayerName(bot);
                    s.name = name ? name : "?";
                    s.x = bot->m_pos.x;
                    s.z = bot->m_pos.z;
                    s.from = w.since;
                    s.seconds = still;
                    s.schedule = bot->m_pSchedule && bot->m_pSchedule->name
                                     ? bot->m_pSchedule->name
                                     : "";
                    run.stuck.push_back(s);
                }
            }
        }
        const float end = server.GetGameTime();
        for (const auto& [id, w] : watch)
            if (w.diedAt >= 0.0f && end - w.diedAt > 15.0f)
                run.deadTooLong.push_back(end - w.diedAt);
        const cObjGameRules* rules = server.GetGameRules();
        EXPECT_FALSE(server.IsPaused())
            << "the game ended: "
            << (rules && rules->GetDebriefLine(0) ? rules->GetDebriefLine(0) : "?") << " type "
            << (rules ? rules->GetGameType() : -1);
        return run;
    }

    tMPGameType m_savedGames[2 * kMPGameTypeCount] = {};
    int32_t m_savedGameIndex = 0;
    int m_savedSinglePlayer = 0;
};

// Eight bots on the arena keep moving: none stands within half a unit of one place for more
// than 10 s while it has no target in sight. (Bots stood turning beside a crate's corner or
// against its face for up to 37 s: each walk from there was judged stuck as it began.)
// 60 game seconds here; ZR_BOT_ARENA_SECONDS sets the long run's (600 for ten minutes) and
// ZR_BOT_ARENA_SEED the game's random draws (11 here).
TEST_F(ServerBotArena, EightBotsKeepMoving)
{
    const int seconds = SecondsFrom("ZR_BOT_ARENA_SECONDS", 60);
    const tArenaRun run = Run(8, seconds);
    ASSERT_FALSE(HasFatalFailure());
    for (const tStuckStretch& s : run.stuck)
        ADD_FAILURE() << Describe(s);
    printf("8 bots, %d s: longest still %.1f s, %d deaths\n", seconds, double(run.longestStill),
           run.deaths);
}

// A bot put where bots stood turning for half a minute, against the faces and corners of the
// arena's crates, facing the crate, walks away within 10 s at the server's 100 frames a second:
// its walks from there were judged stuck while they slid along the crate (less than a fixed
// distance a frame, which at 100 frames is less than a walk), so every walk failed where it began.
TEST_F(ServerBotArena, ABotBesideACrateWalksAway)
{
    const struct
    {
        const char* where;
        float x, z; // where it stands
        float cx, cz; // a point of the crate it faces
    } spots[] = {
        {"the crate corner at (6.5, 12.5)", 6.3f, 12.8f, 6.0f, 12.0f},
        {"the crate face at x 11.5", 11.65f, 5.27f, 11.0f, 5.27f},
        {"the crate face at z 2.5", 6.0f, 2.78f, 6.0f, 2.0f},
        {"the crate corner at (1.5, 5.5)", 1.25f, 5.75f, 2.0f, 5.0f},
        {"the spawn point in the corner at (1, 27)", 1.0f, 27.0f, 0.0f, 28.0f},
        {"the spawn point in the corner at (1, 27), facing out", 1.0f, 27.0f, 2.0f, 26.0f},
    };
    ASSERT_TRUE(StartArena(3));
    srand(7);
    EXPECT_TRUE(Type("srvAddBot()").empty());
    m_h->Frame(kStep);
    ASSERT_EQ(Bots().size(), 1u);
    for (const auto& spot : spots)
    {
        SCOPED_TRACE(spot.where);
        cObjBot* bot = Bots().empty() ? nullptr : Bots()[0];
        ASSERT_NE(bot, nullptr);
        ServerSide();
        bot->SetPos(cVector3(spot.x, 0.0f, spot.z));
        bot->FaceAt(cVector3(spot.cx, 1.5f, spot.cz));
        bot->ChangeSchedule(bot->GetScheduleById(SCHED_BOT_FIND_ENEMY));
        bot->m_nCurrentTask = 3;
        bot->m_nTaskStatus = TASKSTATE_STARTING;
        const cVector3 start = bot->m_pos;
        float left = -1.0f;
        for (int frame = 0; frame < 20 * kServerRate && left < 0.0f; ++frame)
        {
            m_h->Frame(1.0f / kServerRate);
            ServerSide();
            const float dx = bot->m_pos.x - start.x, dz = bot->m_pos.z - start.z;
            if (dx * dx + dz * dz > 1.0f)
                left = float(frame) / kServerRate;
            ASSERT_FALSE(bot->m_bDead);
        }
        EXPECT_GE(left, 0.0f) << "still at " << bot->m_pos.x << " " << bot->m_pos.z;
        EXPECT_LT(left, 10.0f);
    }
}

// Sixteen bots on the arena come back soon after they die: the median wait from death to the new
// body is at most 8 s and none is over 15 s. (Bodies lying on crates and on each other never
// came to rest, and bots waited up to a minute.) 60 game seconds here; ZR_BOT_RESPAWN_SECONDS
// sets the long run's (300 for five minutes).
TEST_F(ServerBotArena, SixteenBotsComeBackSoon)
{
    const int seconds = SecondsFrom("ZR_BOT_RESPAWN_SECONDS", 60);
    const tArenaRun run = Run(16, seconds);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_GE(run.respawnDelays.size(), 3u) << "too few deaths to judge: " << run.deaths;
    const float longest = *std::max_element(run.respawnDelays.begin(), run.respawnDelays.end());
    printf("16 bots, %d s: %zu respawns, median %.1f s, longest %.1f s\n", seconds,
           run.respawnDelays.size(), double(Median(run.respawnDelays)), double(longest));
    EXPECT_LE(Median(run.respawnDelays), 8.0f);
    EXPECT_LE(longest, 15.0f);
    for (float waited : run.deadTooLong)
        ADD_FAILURE() << "a bot dead for " << waited << " s at the end";
}

// The demo level's own tangos play in its team games too: no SpecOps start lies in the sight of
// a tango where it stands or on its patrol's hint nodes, seen eye to eye through the level. (A
// start down the line of the doorways from room 33 had the player shot as he came in.)
TEST_F(ServerBotPlay, NoDemoSpecOpsStartIsInTheSightOfATangosPatrol)
{
    const std::vector<uint8_t> bytes = DemoLevelFile("demo");
    ASSERT_FALSE(bytes.empty()) << "no demo.bsp in " << ZR_DEMO_DATA;
    ASSERT_NO_FATAL_FAILURE(StartOn("demo", bytes, 4));
    cQVServer& server = m_h->m_server;
    ServerSide();
    // Everyone stands on the ground floor: eyes 1.6 above it.
    const auto eye = [](const cVector3& at) { return cVector3(at.x, 1.6f, at.z); };
    std::vector<cVector3> starts, watchers;
    for (int i = 0; i < server.m_nEntities; ++i)
    {
        cObjEntity* e = server.GetEntity(i);
        if (!e)
            continue;
        const auto* start = dynamic_cast<cObjSpawnPoint*>(e);
        const bool patrol = e->IsEntityKindOf("info_hintnode") && e->m_targetName &&
                            strncmp(e->m_targetName, "tango_", 6) == 0;
        if (start && start->GetTeam() == 0)
            starts.push_back(eye(e->m_pos));
        else if (patrol || e->IsEntityKindOf("obj_tango"))
            watchers.push_back(eye(e->m_pos));
    }
    ASSERT_EQ(starts.size(), 2u);
    ASSERT_GE(watchers.size(), 9u);
    for (const cVector3& start : starts)
        for (const cVector3& watcher : watchers)
            EXPECT_EQ(g_world->Point2Point(watcher, start, 0x33), 0)
                << "a SpecOps start at " << start.x << " " << start.z << " is seen from "
                << watcher.x << " " << watcher.y << " " << watcher.z;
}

namespace
{
// A room whose hint nodes all lie along its north wall, and a closed room apart with the spawn
// points.
tLevelDescription NorthNodesLevel()
{
    return RoomsLevel("room 0 0 0 800 300 800\nroom 0 0 1400 600 300 2000\n", 1700,
                      {"250 0 720", "400 0 720", "550 0 720"});
}
} // namespace

// "srvSetBotSkill(nan)" leaves the bots the lowest skill, not a skill no rule ever passes: a bot
// walking the hint nodes towards the player takes him as its target within a second and a half.
TEST_F(ServerBotPlay, ABotOfSkillNanStillSeesThePlayerInFrontOfIt)
{
    ASSERT_NO_FATAL_FAILURE(Start("north", NorthNodesLevel(), 4));
    srand(5);
    EXPECT_TRUE(Type("srvSetBotSkill(nan)").empty());
    EXPECT_EQ(cObjBot::GetSkillLevel(), 0.0f);
    EXPECT_TRUE(Type("srvAddBot()").empty());
    m_h->Frame(kStep);
    ASSERT_EQ(Bots().size(), 1u);
    cObjBot* bot = Bots()[0];
    cObjPlayer* player = Body();
    ASSERT_NE(player, nullptr);
    ServerSide();
    player->SetPos(cVector3(4.0f, 0.0f, 5.0f));
    bot->SetPos(cVector3(4.0f, 0.0f, 1.0f));
    ASSERT_TRUE(ArmBots({bot}, 300));
    // Armed from the start, as a bot of the game's data is, and about to walk the hint nodes of
    // "Bot Find Enemy", the task whose looks take enemies.
    bot->ChangeSchedule(bot->GetScheduleById(SCHED_BOT_FIND_ENEMY));
    bot->m_nCurrentTask = 3;
    bot->m_nTaskStatus = TASKSTATE_STARTING;
    cVector3 gun;
    player->GetGunPos(gun);
    bot->FaceAt(gun);
    int frame = 0;
    for (; frame < 45 && bot->m_aiTarget != player; ++frame)
        m_h->Frame(kStep);
    EXPECT_EQ(bot->m_aiTarget, player) << "not seen in " << frame << " frames";
}

namespace
{
// Two rooms of 8 by 7.8 with a wall of 0.4 between them (the level's solid, which stops sounds
// as a crate does not), with two hint nodes in the corners of the south room by the wall, six
// units apart; and a closed room apart with the spawn points.
tLevelDescription WalledLevel()
{
    return RoomsLevel("room 0 0 0 800 300 780\nroom 0 0 820 800 300 1600\n"
                      "room 0 0 2000 600 300 2600\n",
                      2300, {"100 0 650", "700 0 650"});
}
} // namespace

// The player's shot as the game makes it: his fire button in the command his client sends over
// the wire, his rifle's rounds and their sound through the server's cache into the heard sounds.
// A bot walking the hint nodes of "Bot Find Enemy" behind a wall that hides the player hears it
// once its walk has brought it within the 6 units a wall leaves a shot (it starts 7.5 away),
// and takes him as its target by hearing alone: never in sight, so its listen found him a
// potential target first, which the enemy search then made its target. Standing silent for as
// long before, the player is not taken. So with single shots, each round's sound a heard sound
// of its own, and with automatic fire let go now and then: the burst's looping sound is one heard
// sound, which the record of its first round's impact (kept under the latest play id, the
// burst's) replaces at once, but the closing sound each burst ends with is heard.
TEST_F(ServerBotPlay, ABotBehindAWallHearsThePlayersShot)
{
    const struct
    {
        const char* name;
        int mode;       // the rifle's fire mode
        int heldFrames; // of every 12 the trigger is held
    } cases[] = {{"single shots", 1, 6}, {"automatic fire in bursts", 3, 9}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Start("walled", WalledLevel(), 4));
        const auto frame = [&] { m_h->Frame(kStep); };
        srand(11);
        cObjBot::SetSkillLevel(1.0f);
        EXPECT_TRUE(Type("srvAddBot()").empty());
        frame();
        ASSERT_EQ(Bots().size(), 1u);
        cObjBot* bot = Bots()[0];
        cObjPlayer* player = Body();
        ASSERT_NE(player, nullptr);
        ServerSide();
        player->SetPos(cVector3(4.0f, 0.0f, 9.0f));
        bot->SetPos(cVector3(4.0f, 0.0f, 1.5f));
        ASSERT_TRUE(ArmBots({bot}, 300));
        cObjEntityWeapon* rifle = Arm(player, 120);
        ASSERT_NE(rifle, nullptr);
        // Drawn and ready, with rounds in its clip as well as in its reserve.
        for (int i = 0;
             i < 180 && !(player->GetHandWeapon() == rifle && (rifle->m_state & WEAPON_STATE_IDLE));
             ++i)
            frame();
        ASSERT_EQ(player->GetHandWeapon(), rifle);
        ASSERT_TRUE(rifle->m_state & WEAPON_STATE_IDLE) << rifle->m_state;
        ServerSide();
        cObjEntityWeapon::FillRecord(rifle->m_pri, rifle->m_priAmmo, rifle->m_pri->m_clipSize);
        ASSERT_GT(rifle->m_pri->m_loaded, 0);
        bot->ChangeSchedule(bot->GetScheduleById(SCHED_BOT_FIND_ENEMY));
        bot->m_nCurrentTask = 3;
        bot->m_nTaskStatus = TASKSTATE_STARTING;
        cQVClient& client = m_h->Client(m_c);
        // The mode chosen with the fire-mode key.
        for (int i = 0; i < 12 && rifle->m_modPri != c.mode; ++i)
        {
            tClientTestAccess::SendButtons(client, i % 2 == 0 ? BUTTON_FIRE_MODE : 0);
            frame();
        }
        ASSERT_EQ(rifle->m_modPri, c.mode);
        // Silent: nothing to hear, and the wall hides him.
        for (int i = 0; i < 60; ++i)
        {
            tClientTestAccess::SendButtons(client, 0);
            frame();
            ASSERT_NE(bot->m_aiTarget, player) << "taken unheard at frame " << i;
        }
        int frames = 0, rounds = 0, seenWhenTaken = -1;
        float distance = 0.0f;
        for (; frames < 600 && bot->m_aiTarget != player; ++frames)
        {
            // The trigger pulled and let go in turn, the clip kept filled from the reserve.
            ServerSide();
            cObjEntityWeapon::FillRecord(rifle->m_pri, rifle->m_priAmmo, rifle->m_pri->m_clipSize);
            rifle->m_priAmmo->m_ammo = 120;
            const int loaded = rifle->m_pri->m_loaded;
            tClientTestAccess::SendButtons(client, frames % 12 < c.heldFrames ? BUTTON_FIRE : 0);
            frame();
            rounds += loaded - rifle->m_pri->m_loaded;
            if (bot->m_aiTarget == player)
            {
                ServerSide();
                seenWhenTaken = bot->SeeEntity(player);
                cVector3 a, b;
                bot->GetGunPos(a);
                player->GetGunPos(b);
                distance = VectorSubtract(a, b).Length();
            }
        }
        EXPECT_GT(rounds, 0) << "no round was fired";
        ASSERT_EQ(bot->m_aiTarget, player) << "not heard in " << frames << " frames";
        EXPECT_EQ(seenWhenTaken, 0);
        EXPECT_LT(distance, 6.0f);
        EXPECT_GT(player->m_health, 0.0f);
        m_h.reset();
    }
}

namespace
{
// One open room of 12 by 12 with hint nodes along its south wall, and a closed room apart with
// the spawn points.
tLevelDescription OpenRoomLevel()
{
    return RoomsLevel("room 0 0 0 1200 300 1200\nroom 0 0 1600 600 300 2200\n", 1900,
                      {"200 0 150", "600 0 150", "1000 0 150"});
}
} // namespace

// A bot armed with a rifle that sees its enemy in front of it takes him on and shoots him
// through the game's own path: its rounds leave the rifle, hit, and take health off. The enemy
// is the joined player, who reads his own health falling from what the server sends him, or a
// second bot standing still, which records the shooter as the one that hurt it. (With the
// animation clock standing still a drawn rifle never left its draw and no bot ever fired.)
TEST_F(ServerBotPlay, ABotShootsAndHurtsThePlayerAndAnotherBot)
{
    for (const bool atBot : {false, true})
    {
        SCOPED_TRACE(atBot ? "at a bot" : "at the player");
        ASSERT_NO_FATAL_FAILURE(Start("open", OpenRoomLevel(), 4));
        srand(13);
        cObjBot::SetSkillLevel(1.0f);
        for (int i = 0; i < (atBot ? 2 : 1); ++i)
        {
            EXPECT_TRUE(Type("srvAddBot()").empty());
            m_h->Frame(kStep);
        }
        std::vector<cObjBot*> bots = Bots();
        ASSERT_EQ(bots.size(), atBot ? 2u : 1u);
        cObjBot* shooter = bots[0];
        cObjPlayer* player = Body();
        ASSERT_NE(player, nullptr);
        cObjCharacter* target = atBot ? static_cast<cObjCharacter*>(bots[1]) : player;
        ServerSide();
        shooter->SetPos(cVector3(6.0f, 0.0f, 3.0f));
        target->SetPos(cVector3(6.0f, 0.0f, 9.5f));
        ASSERT_TRUE(ArmBots(bots, 300));
        // The bot target stands where it is put and does nothing but take the rounds.
        if (atBot)
            bots[1]->m_bDisabled = 1;
        cObjEntityWeapon* rifle = shooter->GetHandWeapon();
        ASSERT_NE(rifle, nullptr);
        const int roundsBefore = rifle->GetTotalAmmo(1);
        cQVClient& client = m_h->Client(m_c);
        // The player is given four times the health, so that a burst leaves him alive to read
        // what is left of it.
        if (!atBot)
            player->m_health = player->m_baseHealth = 400.0f;
        const float health = target->m_health;
        shooter->ChangeSchedule(shooter->GetScheduleById(SCHED_BOT_FIND_ENEMY));
        shooter->m_nCurrentTask = 3;
        shooter->m_nTaskStatus = TASKSTATE_STARTING;
        cVector3 gun;
        target->GetGunPos(gun);
        shooter->FaceAt(gun);
        bool fought = false;
        int frame = 0;
        for (; frame < 20 * 30 && target->m_health >= health; ++frame)
        {
            m_h->Frame(kStep);
            ASSERT_EQ(Body(), player) << "the player left at frame " << frame;
            fought = fought || shooter->m_nScheduleCode == SCHED_BOT_FOLLOW_AND_SHOOT_ENEMY;
        }
        EXPECT_EQ(shooter->m_aiTarget, target);
        EXPECT_TRUE(fought);
        EXPECT_LT(rifle->GetTotalAmmo(1), roundsBefore) << "no round left the rifle";
        EXPECT_LT(target->m_health, health) << "not hurt in " << frame << " frames";
        if (atBot)
        {
            EXPECT_EQ(bots[1]->m_pDamageInflictor, shooter);
        }
        else
        {
            // What the player's own client shows a few frames on, the bot held still: his
            // health as the server has it (the client hears of his health once it changes).
            shooter->m_bDisabled = 1;
            Frames(0.2f);
            const int shown = tClientTestAccess::ClientData(client).m_healthPercent & 0x7F;
            ASSERT_GT(player->m_health, 0.0f);
            EXPECT_GT(shown, 0);
            EXPECT_LT(shown, 100);
            EXPECT_EQ(shown, int(std::ceil(player->m_health * 100.0f / 400.0f)));
        }
        m_h.reset();
    }
}

namespace
{
// A hall of 8 by 24 with a hint node at either end, and a closed room apart with the spawn
// points. With a wall, the hall's south end is a room of its own behind a wall of 0.4 (the
// level's solid) 2 units from the end.
tLevelDescription HallLevel(bool wall)
{
    return RoomsLevel(std::string(wall ? "room 0 0 0 800 300 200\nroom 0 0 240 800 300 2400\n"
                                       : "room 0 0 0 800 300 2400\n") +
                          "room 0 0 2800 600 300 3400\n",
                      3100, {"400 0 300", "400 0 2250"});
}
} // namespace

// The player's footsteps as the game makes them: his walk keys in the commands his client
// sends, his steps through the server's sound cache into the heard sounds. A bot that walks the
// hint nodes of "Bot Find Enemy" away from him, with the player following on foot right behind
// its back (outside its field of view), hears his steps and takes him as its target by hearing
// alone. Standing silent in the same place he is not taken; nor is he when a wall stands
// between them, which leaves no footstep any range.
TEST_F(ServerBotPlay, ABotHearsThePlayerWalkingBehindIt)
{
    const struct
    {
        const char* name;
        bool wall;
        uint32_t buttons;
        bool heard;
    } cases[] = {
        {"walking behind it", false, BUTTON_FORWARD, true},
        {"standing behind it", false, 0, false},
        {"walking behind a wall", true, BUTTON_FORWARD, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Start(c.wall ? "hallwall" : "hall", HallLevel(c.wall), 4));
        srand(17);
        cObjBot::SetSkillLevel(1.0f);
        EXPECT_TRUE(Type("srvAddBot()").empty());
        m_h->Frame(kStep);
        ASSERT_EQ(Bots().size(), 1u);
        cObjBot* bot = Bots()[0];
        cObjPlayer* player = Body();
        ASSERT_NE(player, nullptr);
        ServerSide();
        player->SetPos(cVector3(4.0f, 0.0f, 1.0f));
        bot->SetPos(cVector3(4.0f, 0.0f, 3.5f));
        ASSERT_TRUE(ArmBots({bot}, 300));
        // Facing north, the player at its back, about to walk to the north end.
        bot->FaceAt(cVector3(4.0f, 1.5f, 20.0f));
        bot->ChangeSchedule(bot->GetScheduleById(SCHED_BOT_FIND_ENEMY));
        bot->m_nCurrentTask = 3;
        bot->m_nTaskStatus = TASKSTATE_STARTING;
        cQVClient& client = m_h->Client(m_c);
        int frames = 0, inViewWhenTaken = -1;
        float distance = 0.0f;
        const cVector3 start = bot->m_pos;
        for (; frames < 45 && bot->m_aiTarget != player; ++frames)
        {
            tClientTestAccess::SendButtons(client, c.buttons);
            m_h->Frame(kStep);
            ServerSide();
            if (bot->m_aiTarget == player)
                inViewWhenTaken = bot->IsInVisibilityCone(player);
            distance = VectorSubtract(bot->m_pos, player->m_pos).Length();
        }
        EXPECT_GT(VectorSubtract(bot->m_pos, start).Length(), 0.5f) << "the bot did not walk";
        if (c.heard)
        {
            ASSERT_EQ(bot->m_aiTarget, player) << "not heard in " << frames << " frames";
            EXPECT_EQ(inViewWhenTaken, 0);
            EXPECT_LT(distance, 5.0f);
        }
        else
            EXPECT_NE(bot->m_aiTarget, player) << "taken at frame " << frames;
        m_h.reset();
    }
}

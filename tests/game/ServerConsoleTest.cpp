// The game server's console commands, typed into a real console: their refusals and reports with
// their colours, what they request or change, the developer commands that come only with the
// switch, and that nothing a remote client sends reaches the console.
#include "game/server/ServerConsole.h"
#include "objects/ai/ObjBot.h"

#include "ScriptTestClasses.h"
#include "entity/ObjEntity.h"
#include "foundation/console/Console.h"
#include "foundation/debug/Memory.h"
#include "foundation/io/CmdLine.h"
#include "objects/character/Player.h"
#include "objects/level/GameRules.h"
#include "render/Font.h"
#include "support/GameTestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace gametest;

namespace
{
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kWhite = 0xFFFFFFFF;

// A console as the game has one, made before the server so that the server registers its
// commands on it.
class ServerConsole : public testing::Test
{
protected:
    // The order matters: a server registers its commands on whatever console g_console holds when
    // it is made, and which ones it registers depends on g_cmdLine. Both globals must therefore be
    // set before a test body constructs a cGameHarness or a cQVServer.
    void SetUp() override
    {
        RegisterGameTestClasses();
        ASSERT_TRUE(m_home.WriteLevel("small", SmallLevel()));
        m_console.Init(&m_font, -1, 0, 0, 640, 320);
        m_saved = g_console;
        g_console = &m_console;
        // These counters are globals, so a request left by one test would otherwise be counted in
        // the next.
        g_giveAllRequest = g_giveAmmoRequest = 0;
        // The skill level is shared by all bots and outlives a test. Half is none of the values
        // the clamping test expects, so its first case has to change it to pass.
        cObjBot::SetSkillLevel(0.5f);
        // The developer's command line, unless a test takes it away.
        m_savedLine = g_cmdLine;
        m_line.ReadFromString("game -zizorev");
        g_cmdLine = &m_line;
    }
    // The servers are locals of the test bodies and are gone by now, so they are destroyed while
    // g_console still points to m_console. The globals must be put back because the fixture's own
    // console and command line die with it.
    void TearDown() override
    {
        g_console = m_saved;
        g_cmdLine = m_savedLine;
    }

    // Types a line ("name(arguments)"); the lines it showed after the typed line, with their
    // colours.
    std::vector<std::pair<uint32_t, std::string>> Type(const char* line)
    {
        // Counts the lines already there, so that only new ones are returned. With 3 old lines,
        // skip is 3, the typed line has index 3 and is passed over, and replies start at index 4.
        // This relies on new lines being added at the end and on no old line being dropped
        // meanwhile.
        const tConsoleLine* before = m_console.GetFirstLine();
        int skip = 0;
        for (; before; before = before->next)
            ++skip;
        m_console.ProcessCommand(line);
        std::vector<std::pair<uint32_t, std::string>> shown;
        int index = 0;
        // The console shows the typed line first.
        for (const tConsoleLine* l = m_console.GetFirstLine(); l; l = l->next, ++index)
            if (index > skip)
                shown.emplace_back(l->colour, l->text);
        return shown;
    }
    static std::vector<std::pair<uint32_t, std::string>> Line(uint32_t colour,
                                                              const std::string& text)
    {
        // A list of exactly one line, so a comparison with it also fails when a command shows a
        // second line or none.
        return {{colour, text}};
    }

    // One client in a game on the small level; its index.
    int StartWithClient(cGameHarness& h, const char* name)
    {
        // Uses EXPECT because the ASSERT macros return without a value and cannot stand in a
        // function that returns an int. A failure here is recorded, but the test goes on.
        EXPECT_TRUE(h.Listen(8, nullptr, 0));
        EXPECT_EQ(h.m_server.StartGame("small"), 1);
        const int c = h.AddClient(name, nullptr);
        EXPECT_TRUE(
            h.FramesUntil([&] { return h.Client(c).GetClientState() == Client_GameStarted; }, 300));
        return c;
    }

    cGameHome m_home;
    // Declared before m_console, which is given its address in SetUp: members are destroyed in
    // reverse order, so the font outlives the console.
    cFont m_font;
    cConsole m_console;
    cConsole* m_saved = nullptr;
    cCmdLine m_line;
    cCmdLine* m_savedLine = nullptr;
};
} // namespace

TEST_F(ServerConsole, BotsAreRefusedUntilAGameRuns)
{
    cGameHarness h(false);
    for (const char* command : {"srvAddBot()", "srvAddTangoBot()", "srvAddSopBot()"})
        EXPECT_EQ(Type(command),
                  Line(kRed, "You cannot add bots while game is not started on server"));
    // Listening alone is not enough: the refusal stays the same until StartGame has succeeded.
    ASSERT_TRUE(h.Listen(8, nullptr, 0));
    EXPECT_EQ(Type("srvAddBot()"),
              Line(kRed, "You cannot add bots while game is not started on server"));
    // A refused command must not leave a request behind that would add a bot once the game starts.
    EXPECT_EQ(h.m_server.m_botRequestAny + h.m_server.m_botRequestTango +
                  h.m_server.m_botRequestSpecOps,
              0);
    ASSERT_EQ(h.m_server.StartGame("small"), 1);
    EXPECT_TRUE(Type("srvAddTangoBot()").empty());
    EXPECT_TRUE(Type("srvAddSopBot()").empty());
    EXPECT_TRUE(Type("srvAddBot()").empty());
    // Each command raises its own counter by one. No frame runs between typing and checking, so
    // the counts are read just as the commands left them.
    EXPECT_EQ(h.m_server.m_botRequestAny, 1);
    EXPECT_EQ(h.m_server.m_botRequestTango, 1);
    EXPECT_EQ(h.m_server.m_botRequestSpecOps, 1);
}

TEST_F(ServerConsole, BotSkillIsClamped)
{
    cQVServer server;
    // One value below the range, one above it and one inside: -3 becomes 0, 7 becomes 1, and 0.25
    // is kept as typed. No game has to be running.
    const std::pair<const char*, float> cases[] = {
        {"srvSetBotSkill(-3)", 0.0f}, {"srvSetBotSkill(7)", 1.0f}, {"srvSetBotSkill(0.25)", 0.25f}};
    for (const auto& [line, skill] : cases)
    {
        Type(line);
        EXPECT_FLOAT_EQ(cObjBot::GetSkillLevel(), skill) << line;
    }
}

TEST_F(ServerConsole, KickingByName)
{
    cGameHarness h(false);
    StartWithClient(h, "Pell");
    EXPECT_EQ(Type("srvKickClient(Nobody)"), Line(kRed, "could not disconnect specified client"));
    EXPECT_EQ(h.m_server.GetClientInfoCount(), 1);
    // The client joined as "Pell", so the name is matched without regard to case.
    EXPECT_EQ(Type("srvKickClient(pell)"), Line(kWhite, "client disconnected"));
    // The report comes at once, but the client may stay in the count for some frames, so the test
    // waits for up to 100 of them.
    EXPECT_TRUE(h.FramesUntil([&] { return h.m_server.GetClientInfoCount() == 0; }, 100));
}

TEST_F(ServerConsole, TeleportMovesTheFirstPlayer)
{
    cGameHarness h(false);
    StartWithClient(h, "Pell");
    // Another entity of the class comes second: the first player is the one moved.
    cObjEntity* player = h.m_server.SpawnClient(0);
    ASSERT_NE(player, nullptr);
    cObjEntity* second = h.m_server.CreateEntity("obj_player", 0);
    ASSERT_TRUE(second);
    // The slot right after the player's own, so a search in slot order meets Pell first.
    h.m_server.Set(player->m_id + 1, second);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(Type("srvTeleportPlayer(1, 2.5, -3)"),
              Line(kWhite, "Teleporting player Pell to 1.000, 2.500, -3.000"));
    EXPECT_FLOAT_EQ(player->m_pos.x, 1.0f);
    EXPECT_FLOAT_EQ(player->m_pos.y, 2.5f);
    EXPECT_FLOAT_EQ(player->m_pos.z, -3.0f);
    EXPECT_FLOAT_EQ(second->m_pos.x, 0.0f);
    // Without a player nothing is said or moved.
    cQVServer alone;
    // Called directly to choose the server: h.m_server is still alive and has a player, while this
    // one has none. The return value is 0 and Pell stays at x = 1.
    EXPECT_EQ(cQVServer::s_Teleport(&alone, 4, 5, 6), 0);
    EXPECT_FLOAT_EQ(player->m_pos.x, 1.0f);
}

TEST_F(ServerConsole, GiveRequestsNeedALivingPlayer)
{
    cQVServer server;
    Type("GiveAll()");
    Type("GiveAmmo()");
    EXPECT_EQ(g_giveAllRequest + g_giveAmmoRequest, 0);
    cObjEntity* player = server.CreateEntity("obj_player", 0);
    ASSERT_NE(player, nullptr);
    server.Set(3, player);
    // An entity marked for removal still sits in its slot but does not count as a living player.
    player->m_flags |= kEntityFlagRemove;
    Type("GiveAll()");
    EXPECT_EQ(g_giveAllRequest, 0);
    player->m_flags &= ~kEntityFlagRemove;
    Type("GiveAll()");
    // Exactly 1: the two earlier attempts were dropped, not saved up until a player could take
    // them.
    EXPECT_EQ(g_giveAllRequest, 1);
    EXPECT_EQ(g_giveAmmoRequest, 0);
    Type("GiveAmmo()");
    EXPECT_EQ(g_giveAmmoRequest, 1);
}

TEST_F(ServerConsole, TangoPositionsAndDumps)
{
    cQVServer server;
    cObjEntity* tango = server.CreateEntity("obj_tango", 0);
    cObjEntity* removed = server.CreateEntity("obj_tango", 0);
    cObjEntity* other = server.CreateEntity("test_keyed", 0);
    ASSERT_TRUE(tango && removed && other);
    tango->m_pos = cVector3(1.5f, 2, 3);
    removed->m_flags |= kEntityFlagRemove;
    server.Set(0, other);
    server.Set(4, tango);
    server.Set(12, removed);
    // Only slot 4 is reported: slot 0 holds another class and slot 12 is marked for removal. The
    // slot is padded to two digits, and coordinates have three decimals, so 1.5 shows as 1.500.
    EXPECT_EQ(Type("srvDumpAiPos()"),
              Line(kWhite, "Ent[04]        cObjTango at 1.500, 2.000, 3.000"));
    EXPECT_TRUE(Type("srvDumpEntities()").empty());
    EXPECT_TRUE(Type("srvDumpTempEntities()").empty());
}

TEST_F(ServerConsole, WinLevelNeedsARunningGame)
{
    cGameHarness h(false);
    ASSERT_TRUE(h.Listen(8, nullptr, 0));
    cObjGameRules* rules = h.m_server.GetGameRules();
    ASSERT_NE(rules, nullptr); // the server's for its whole life
    Type("WinLevel()");        // only listening
    EXPECT_EQ(rules->m_bGameOver, 0);
    ASSERT_EQ(h.m_server.StartGame("small"), 1);
    // Neither starting the game nor the command typed too early may end it, so the win below comes
    // from the second command alone.
    EXPECT_EQ(rules->m_bGameOver, 0);
    Type("WinLevel()");
    EXPECT_EQ(rules->m_bGameOver, 1);
    EXPECT_EQ(rules->m_bWin, 1);
    ASSERT_EQ(rules->GetDebriefLineCount(), 1);
    EXPECT_STREQ(rules->GetDebriefLine(0), "Forced Game Completion");
}

// The developer commands come with the switch, listed and run when typed; without it they do
// not exist, and typing one changes nothing.
TEST_F(ServerConsole, DeveloperCommandsComeOnlyWithTheSwitch)
{
    const char* const developer[] = {"srvInfo",
                                     "srvStart",
                                     "srvStop",
                                     "srvStartGame",
                                     "srvStopGame",
                                     "srvDumpEntities",
                                     "srvDumpTempEntities",
                                     "srvTeleportPlayer",
                                     "srvDumpAiPos",
                                     "GiveAll",
                                     "GiveAmmo",
                                     "WinLevel"};
    const char* const everyone[] = {"srvAddBot", "srvAddTangoBot", "srvAddSopBot", "srvSetBotSkill",
                                    "srvKickClient"};
    {
        cCmdLine plain;
        plain.ReadFromString("game");
        g_cmdLine = &plain;
        ASSERT_EQ(cConsoleEntries::IsDeveloper(), 0);
        cGameHarness h(false);
        for (const char* name : developer)
            EXPECT_EQ(m_console.FindFun(name, -1), nullptr) << name;
        for (const char* name : everyone)
            EXPECT_NE(m_console.FindFun(name, -1), nullptr) << name;
        Type("srvStart()");
        Type("GiveAll()");
        EXPECT_EQ(h.m_server.GetState(), Server_NotStarted);
        EXPECT_EQ(g_giveAllRequest, 0);
        // Must be done before the block ends, as plain is destroyed there and g_cmdLine would be
        // left pointing at it.
        g_cmdLine = &m_line;
    }
    ASSERT_EQ(cConsoleEntries::IsDeveloper(), 1);
    // A fresh server is needed, since the commands are chosen when it is made.
    cGameHarness h(false);
    for (const char* name : developer)
    {
        const tConsCell* cell = m_console.FindFun(name, -1);
        ASSERT_NE(cell, nullptr) << name;
        EXPECT_EQ(cell->m_visible, 1) << name;
    }
    for (const char* name : everyone)
        EXPECT_EQ(m_console.FindFun(name, -1)->m_visible, 1) << name;

    // "srvStart" listens for 32 without a password, and tells clients there is none.
    Type("srvStart()");
    EXPECT_EQ(h.m_server.GetState(), Server_Listening);
    EXPECT_EQ(h.m_server.GetMaxPlayers(), 32);
    EXPECT_EQ(h.m_server.HasPassword(), 0);
    EXPECT_EQ(h.m_server.GetServerFlags(), 0);
    // The map name goes through the level loading's check.
    Type("srvStartGame(..\\small)");
    // The name with a parent directory in it is refused, so the server goes on listening and no
    // game starts.
    EXPECT_EQ(h.m_server.GetState(), Server_Listening);
    Type("srvStartGame(small)");
    EXPECT_EQ(h.m_server.GetState(), Server_GameStarted);
    Type("srvStopGame()");
    // Stopping the game leaves the server listening; only srvStop takes it back to not started.
    EXPECT_EQ(h.m_server.GetState(), Server_Listening);
    Type("srvStop()");
    EXPECT_EQ(h.m_server.GetState(), Server_NotStarted);
}

// Chat is never a command: a remote client's texts that look like commands change nothing.
TEST_F(ServerConsole, RemoteChatNeverReachesTheConsole)
{
    cGameHarness h(true);
    ASSERT_TRUE(h.Listen(8, nullptr, 0));
    ASSERT_EQ(h.m_server.StartGame("small"), 1);
    // This client's name is the one in the kick text below, so an obeyed chat line would show as a
    // lost client.
    const int a = h.AddClient("Bot", nullptr);
    const int b = h.AddClient("Pell", nullptr);
    ASSERT_TRUE(h.FramesUntil(
        [&]
        {
            return h.Client(a).GetClientState() == Client_GameStarted &&
                   h.Client(b).GetClientState() == Client_GameStarted;
        },
        600));
    // Taken after both clients have joined, so lines written during the start are not held against
    // the chat.
    const int lines = m_console.GetLineCount();
    for (const char* text : {"srvStopGame", "/srvKickClient Bot", "srvStop", "WinLevel", "GiveAll"})
    {
        h.Client(b).SendChat(text, 0);
        h.Client(b).SendChat(text, 1);
    }
    // Gives the messages time to travel and be handled; checking at once could pass simply because
    // nothing had arrived.
    for (int i = 0; i < 60; ++i)
        h.Frame();
    EXPECT_EQ(h.m_server.GetState(), Server_GameStarted);
    EXPECT_EQ(h.m_server.GetClientInfoCount(), 2);
    EXPECT_EQ(h.Client(a).GetClientState(), Client_GameStarted);
    EXPECT_EQ(g_giveAllRequest, 0);
    EXPECT_EQ(m_console.GetLineCount(), lines);
    EXPECT_EQ(m_console.GetHistoryCount(), 0);
    // Typed here, the same text is a command.
    Type("srvStopGame()");
    // Shows that the command was registered and the game could be stopped, so the checks above did
    // not pass merely for want of a working command.
    EXPECT_EQ(h.m_server.GetState(), Server_Listening);
}

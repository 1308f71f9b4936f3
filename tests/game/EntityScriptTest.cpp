// The level entity scripts on both ends: entities at their script indices, the client's own
// classes, the cases of skipped and unknown classes, long names and values, an index beyond the
// table, and every way a chunk can fail (syntax, run, memory, a command that raises, an endless
// loop, a precompiled chunk), none of which leaves a state unusable or a C++ exception inside Lua.
#include "ScriptTestClasses.h"
#include "entity/ObjEntity.h"
#include "foundation/debug/Guard.h"
#include "foundation/script/ScriptBudget.h"
#include "foundation/script/ScriptMeter.h"
#include "game/World.h"
#include "objects/level/WorldProperties.h"
#include "support/GameTestSupport.h"
#include "support/TestSupport.h"
#include "world/bsp/BspTree.h"

#include <gtest/gtest.h>
#include <lua.hpp>
#include <string>

using namespace gametest;

namespace
{
class EntityScript : public testing::Test
{
protected:
    void SetUp() override { RegisterGameTestClasses(); }
    void TearDown() override { WorldUnLoadMap(); }

    // Runs the chunk on the server; the text of the raise, "" when none.
    static std::string RunServer(cQVServer& server, const std::string& chunk)
    {
        return Raised([&] { server.ExecuteScript(chunk.c_str()); });
    }
    static std::string RunClient(cQVClient& client, const std::string& chunk)
    {
        return Raised([&] { client.ExecuteScript(chunk.c_str()); });
    }
    // "raised" when the work raised the error report (the back-trace capture forgotten again).
    template <class F> static std::string Raised(F&& work)
    {
        const tBackTraceMark mark = MarkBackTrace();
        try
        {
            work();
            return "";
        }
        catch (const cBackTraceException&)
        {
            ForgetCaughtFailure(mark);
            return "raised";
        }
    }
    static std::string ClassAt(cObjManager& manager, int slot)
    {
        cObjEntity* entity = manager.GetEntity(slot);
        return entity ? entity->GetReplicator()->m_scriptName : "";
    }
    static int TempCount(cObjManager& manager)
    {
        int count = 0;
        for (int i = 0; i < manager.m_nTempEntities; ++i)
            count += manager.GetTempEntity(i) ? 1 : 0;
        return count;
    }
    static int EntityCount(cObjManager& manager)
    {
        int count = 0;
        for (int i = 0; i < manager.m_nEntities; ++i)
            count += manager.GetEntity(i) ? 1 : 0;
        return count;
    }
};

const char kThreeWithBase[] = "entity('test_keyed') property('name', 'first')\n"
                              "entity('base_entity') property('name', 'ignored')\n"
                              "entity('test_keyed_mirrored') property('name', 'third')\n";
} // namespace

TEST_F(EntityScript, ServerPlacesAtScriptIndicesAndSkipsTheBaseClass)
{
    cQVServer server;
    EXPECT_EQ(RunServer(server, kThreeWithBase), "");
    EXPECT_EQ(ClassAt(server, 0), "test_keyed");
    EXPECT_EQ(server.GetEntity(1), nullptr);
    EXPECT_EQ(ClassAt(server, 2), "test_keyed_mirrored");
    EXPECT_EQ(server.m_script.m_index, 3);
    EXPECT_EQ(server.m_script.m_pending, nullptr);
    tScriptEntityLog* first = GetScriptEntityLog(server.GetEntity(0));
    tScriptEntityLog* third = GetScriptEntityLog(server.GetEntity(2));
    ASSERT_TRUE(first && third);
    EXPECT_EQ(first->m_keys, (std::vector<std::pair<std::string, std::string>>{{"name", "first"}}));
    EXPECT_EQ(third->m_keys, (std::vector<std::pair<std::string, std::string>>{{"name", "third"}}));
    // The server places; the game start spawns.
    EXPECT_EQ(first->m_spawns, 0);
    EXPECT_EQ(server.GetEntity(0)->m_id, 0);
    EXPECT_EQ(server.GetEntity(2)->m_owner, &server);
}

TEST_F(EntityScript, ClientMakesItsOwnClassesAndPlacesOnlyTheMirroredOnes)
{
    const std::string chunk = "entity('light_point_spot') property('a', '1')\n"
                              "entity('test_keyed_mirrored')\n"
                              "entity('world_properties') property('splash_screen', 'x.lua')\n"
                              "entity('fx_ps_mov')\n"
                              "entity('light_point_radial')\n"
                              "entity('test_keyed')\n";
    cQVServer server;
    cQVClient client;
    EXPECT_EQ(RunServer(server, chunk), "");
    EXPECT_EQ(RunClient(client, chunk), "");
    // The server has them all, in script order.
    for (int i = 0; i < 6; ++i)
        EXPECT_NE(server.GetEntity(i), nullptr) << i;
    // The client places the mirrored classes of its own list at their index, spawned (the
    // effect's own class is mirrored by its property word); the server's mirrored class
    // "test_keyed_mirrored" comes by snapshot, not from the chunk.
    EXPECT_EQ(ClassAt(client, 3), "fx_ps_mov");
    EXPECT_EQ(EntityCount(client), 1);
    // The others of its list (the lights among them) are its own temporary entities, spawned,
    // in script order.
    ASSERT_EQ(TempCount(client), 3);
    const char* temporary[] = {"light_point_spot", "world_properties", "light_point_radial"};
    for (int i = 0; i < 3; ++i)
    {
        cObjEntity* entity = client.GetTempEntity(i);
        ASSERT_NE(entity, nullptr);
        EXPECT_STREQ(entity->GetReplicator()->m_scriptName, temporary[i]);
        EXPECT_EQ(entity->m_owner, &client);
    }
    // The world properties are the game's own class.
    const cObjWorld* world = dynamic_cast<cObjWorld*>(client.GetTempEntity(1));
    ASSERT_NE(world, nullptr);
    EXPECT_STREQ(world->m_szSplashScreen, "x.lua");
    EXPECT_EQ(client.m_script.m_index, 6);
    // What stood at an index on the client gives way to the chunk's entity.
    cObjEntity* before = client.GetEntity(3);
    EXPECT_EQ(RunClient(client, chunk), "");
    EXPECT_EQ(EntityCount(client), 1);
    EXPECT_EQ(ClassAt(client, 3), "fx_ps_mov");
    EXPECT_NE(client.GetEntity(3), before);
}

TEST_F(EntityScript, EmptyChunksAndLevelsWithoutAScriptCreateNothing)
{
    cQVServer server;
    cQVClient client;
    for (const char* chunk : {"", "   \n-- nothing\n"})
    {
        EXPECT_EQ(RunServer(server, chunk), "");
        EXPECT_EQ(RunClient(client, chunk), "");
    }
    server.ExecuteScript(nullptr);
    client.ExecuteScript(nullptr);
    EXPECT_EQ(EntityCount(server), 0);
    EXPECT_EQ(EntityCount(client) + TempCount(client), 0);

    // A level made without entities starts a game with none.
    cGameHome home;
    ASSERT_TRUE(home.WriteLevel("bare", SmallLevel()));
    ASSERT_EQ(WorldLoadMap("bare"), 1);
    ASSERT_EQ(g_world->m_entityText, nullptr);
    server.ExecuteScript(g_world->m_entityText);
    EXPECT_EQ(EntityCount(server), 0);
}

TEST_F(EntityScript, UnknownAndNumberClassNamesAreLoggedAndKeepTheirIndex)
{
    cQVServer server;
    cLogLines log;
    EXPECT_EQ(RunServer(server, "entity(5) property('a', 'b') entity('no_such_class') "
                                "entity('test_keyed') entity('')"),
              "");
    EXPECT_TRUE(log.Has("invalid class name : '5', skipped at loading"));
    EXPECT_TRUE(log.Has("invalid class name : 'no_such_class', skipped at loading"));
    EXPECT_EQ(log.Count("invalid class name"), 2);
    EXPECT_EQ(ClassAt(server, 2), "test_keyed");
    EXPECT_EQ(EntityCount(server), 1);
    // A property before any entity, or after a skipped one, goes nowhere.
    EXPECT_EQ(RunServer(server, "property('x', 'y') entity('base_entity') property(1, 2, 3)"), "");
    EXPECT_EQ(server.m_script.m_index, 1);
}

TEST_F(EntityScript, IndicesBeyondTheTableAreSkippedWithTheirLine)
{
    std::string chunk;
    for (int i = 0; i < 1100; ++i)
        chunk += "entity('test_keyed') property('n', '" + std::to_string(i) + "')\n";
    cQVServer server;
    cLogLines log;
    EXPECT_EQ(RunServer(server, chunk), "");
    EXPECT_EQ(EntityCount(server), 1024);
    EXPECT_EQ(GetScriptEntityLog(server.GetEntity(1023))->m_keys.at(0).second, "1023");
    EXPECT_EQ(log.Count("beyond the table"), 76);
    EXPECT_TRUE(log.Has("entity index 1024 beyond the table, 'test_keyed' skipped"));
    EXPECT_TRUE(log.Has("entity index 1099 beyond the table, 'test_keyed' skipped"));
    EXPECT_EQ(server.m_script.m_index, 1100);

    // The client the same for its mirrored classes.
    std::string lights;
    for (int i = 0; i < 1030; ++i)
        lights += "entity('fx_ps_mov')\n";
    cQVClient client;
    EXPECT_EQ(RunClient(client, lights), "");
    EXPECT_EQ(EntityCount(client), 1024);
}

TEST_F(EntityScript, LongNamesKeysAndValuesAreCut)
{
    const std::string longName(300, 'c');
    const std::string longKey(300, 'k');
    const std::string longValue(2000, 'v');
    cQVServer server;
    cLogLines log;
    EXPECT_EQ(RunServer(server, "entity('" + longName + "') entity('test_keyed') property('" +
                                    longKey + "', 'v') property('key', '" + longValue + "')"),
              "");
    EXPECT_TRUE(log.Has("entity: value for 'class' cut to 255 characters"));
    EXPECT_TRUE(log.Has("invalid class name : '" + std::string(255, 'c') + "'"));
    EXPECT_TRUE(log.Has("property: value for 'key' cut to 255 characters"));
    EXPECT_TRUE(log.Has("property: value for 'key' cut to 1279 characters"));
    tScriptEntityLog* entity = GetScriptEntityLog(server.GetEntity(1));
    ASSERT_NE(entity, nullptr);
    ASSERT_EQ(entity->m_keys.size(), 2u);
    EXPECT_EQ(entity->m_keys[0].first, std::string(255, 'k'));
    EXPECT_EQ(entity->m_keys[1].second, std::string(1279, 'v'));
}

// Each failure's report and text; what was placed before the failure stays.
TEST_F(EntityScript, FailuresRaiseTheErrorReportWithTheirTexts)
{
    struct tCase
    {
        const char* m_chunk;
        const char* m_serverLine; // on the server: "_ERRORMESSAGE"'s message, else the category
        const char* m_clientLine;
    };
    const tCase cases[] = {
        {"entity('test_keyed') entity('test_keyed' ",
         "Syntax error during pre-compilation in script",
         "Syntax error during pre-compilation in script"},
        {"entity('test_keyed') entity()", "Invalid parameter count (expecting 1 parameters).",
         "Error while running the chunk in script"},
        {"entity('test_keyed') entity({})", "Expecting first parameter to be a string.",
         "Error while running the chunk in script"},
        {"entity('test_keyed') property('a')", "Invalid parameter count (expecting 2 parameters).",
         "Error while running the chunk in script"},
        {"entity('test_keyed') property({}, 'a')", "Expecting first parameter to be a string.",
         "Error while running the chunk in script"},
        {"entity('test_keyed') property('a', {})", "Expecting second parameter to be a string.",
         "Error while running the chunk in script"},
        {"entity('test_keyed') property('fail', '1')", "property 'fail' could not be given",
         "Error while running the chunk in script"},
        {"entity('test_keyed') local s = 'x' while 1 do s = s .. s end",
         "Memory allocation error while executing script",
         "Memory allocation error while executing script"},
        {"entity('test_keyed') nothing()", "attempt to call global 'nothing'",
         "Error while running the chunk in script"},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.m_chunk);
        // The entity before the failing one stays pending; the one before that is placed.
        const std::string chunk =
            std::string("entity('test_keyed') entity('base_entity') ") + c.m_chunk;
        cQVServer server;
        {
            cLogLines log;
            EXPECT_EQ(RunServer(server, chunk), "raised");
            EXPECT_TRUE(log.Has(c.m_serverLine));
        }
        // The first entity of a chunk that fails later stays placed, unless it never compiled.
        if (std::string(c.m_serverLine).find("Syntax") == std::string::npos)
        {
            EXPECT_EQ(ClassAt(server, 0), "test_keyed");
        }
        // The client for its own classes. The game's world properties take any key, so a
        // refused key is the server's test class's alone.
        if (std::string(c.m_chunk).find("'fail'") != std::string::npos)
            continue;
        std::string clientChunk = chunk;
        for (size_t at; (at = clientChunk.find("test_keyed")) != std::string::npos;)
            clientChunk.replace(at, 10, "world_properties");
        cQVClient client;
        cLogLines log;
        EXPECT_EQ(RunClient(client, clientChunk), "raised");
        EXPECT_TRUE(log.Has(c.m_clientLine));
        if (std::string(c.m_serverLine).find("Syntax") == std::string::npos)
        {
            ASSERT_GE(TempCount(client), 1);
            EXPECT_STREQ(client.GetTempEntity(0)->GetReplicator()->m_scriptName,
                         "world_properties");
        }
    }
}

// A failure inside a command never unwinds through Lua: 300 failing chunks of every kind in one
// server state, then a good chunk runs and places its entities.
TEST_F(EntityScript, ThreeHundredFailingChunksLeaveTheStateUsable)
{
    const char* failing[] = {
        "entity('test_keyed') property('fail', 'x')",
        "entity()",
        "error('plain')",
        "entity('test_keyed') property('a', 'b', 'c')",
        "for i = 1, 10 do entity({}) end",
    };
    cQVServer server;
    cQVClient client;
    lua_State* L = server.m_script.m_lua;
    const int top = lua_gettop(L);
    for (int i = 0; i < 300; ++i)
    {
        const char* chunk = failing[i % 5];
        ASSERT_EQ(RunServer(server, chunk), "raised") << i;
        std::string clientChunk = chunk;
        if (const size_t at = clientChunk.find("test_keyed"); at != std::string::npos)
            clientChunk.replace(at, 10, "world_properties");
        // The game's world properties take any key: that chunk runs on the client.
        const bool refusedKey = clientChunk.find("'fail'") != std::string::npos;
        ASSERT_EQ(RunClient(client, clientChunk), refusedKey ? "" : "raised") << i;
    }
    EXPECT_EQ(lua_gettop(L), top);
    server.DeleteAllObjects();
    EXPECT_EQ(RunServer(server, kThreeWithBase), "");
    EXPECT_EQ(ClassAt(server, 0), "test_keyed");
    EXPECT_EQ(ClassAt(server, 2), "test_keyed_mirrored");
    EXPECT_EQ(RunClient(client, "entity('fx_ps_mov')"), "");
    EXPECT_EQ(ClassAt(client, 0), "fx_ps_mov");
}

// An endless chunk is stopped by the runner's instruction budget on either end, and reported.
// The bound on its cost is in this thread's processor time, which a loaded machine does not
// stretch: the slowest chunk spends the budget in about 1.5 s on both ends in the sanitized
// build; a runner that never stopped a chunk ends the test program at the limit.
TEST_F(EntityScript, EndlessChunksEndInTheReportAtTheInstructionBudget)
{
    for (const char* chunk :
         {"while 1 do end", "entity('test_keyed') while 1 do entity('base_entity') end",
          // The chunk's own handler would run with every hook off: it is taken back first.
          "_ERRORMESSAGE = function() while 1 do end end while 1 do end"})
    {
        SCOPED_TRACE(chunk);
        cQVServer server;
        cQVClient client;
        cLogLines log;
        const zrtest::ThreadCpuLimit limit(30.0, std::string("endless entity chunk ") + chunk);
        EXPECT_EQ(RunServer(server, chunk), "raised");
        EXPECT_EQ(ScriptBudgetSpent(server.m_script.m_lua), 1);
        EXPECT_EQ(RunClient(client, chunk), "raised");
        EXPECT_EQ(ScriptBudgetSpent(client.m_script.m_lua), 1);
        EXPECT_LT(limit.Used(), 10.0);
        EXPECT_EQ(log.Count(kScriptBudgetMessage), 2);
    }
}

// A chunk whose work is in the game's command (an endless run of a class nobody has) is stopped
// by the cost of its calls, its one bad name is logged once, the entity made before it is kept in
// its slot, and the state runs the next level's chunk.
TEST_F(EntityScript, AnEndlessRunOfABadClassIsStoppedByTheCostOfItsCallsAndLoggedOnce)
{
    cQVServer server;
    cLogLines log;
    bool byTheClock = false;
    {
        // Only a hang guard: the bounds below are counted in calls.
        const zrtest::ThreadCpuLimit limit(30.0, "endless run of a bad class");
        const int64_t started = ScriptClockMs();
        EXPECT_EQ(RunServer(server, "entity('test_keyed') while 1 do entity('x') end"), "raised");
        // A machine loaded enough to reach the wall-clock limit first stops the run before its
        // calls have spent the budget: the lower bound then says nothing.
        byTheClock = ScriptClockMs() - started >= kScriptTimeLimitMs;
    }
    // Every call moves the script's index on: the budget paid for the calls and a few
    // instructions of the loop around each. Uncharged calls would have run until the time limit,
    // tens of times as many.
    const int64_t calls = int64_t(server.m_script.m_index) + 1;
    EXPECT_LE(calls, kEntityScriptBudget / kScriptCallCost);
    if (!byTheClock)
    {
        EXPECT_GE(calls, kEntityScriptBudget / kScriptCallCost * 9 / 10);
    }
    EXPECT_EQ(ScriptBudgetSpent(server.m_script.m_lua), 1);
    EXPECT_EQ(log.Count("invalid class name : 'x'"), 1);
    EXPECT_EQ(log.Count(kScriptBudgetMessage), 1);
    EXPECT_EQ(ClassAt(server, 0), "test_keyed");
    // Many bad names: each once, then one line that no more are logged.
    EXPECT_EQ(RunServer(server, "for i = 1, 4/0 do entity('bad' .. i % 100) end"), "raised");
    EXPECT_EQ(log.Count("invalid class name : 'bad"), int(kEntityScriptLoggedNames));
    EXPECT_EQ(log.Count("no more logged"), 1);
    EXPECT_EQ(RunServer(server, "entity('test_keyed') entity('x') entity('x')"), "");
    EXPECT_EQ(log.Count("invalid class name : 'x'"), 2);
}

TEST_F(EntityScript, PrecompiledChunksAreRefused)
{
    // A real precompiled chunk that would create an entity.
    lua_State* L = luaL_newstate();
    ASSERT_EQ(luaL_loadstring(L, "entity('test_keyed')"), 0);
    std::string bytes;
    lua_dump(
        L,
        [](lua_State*, const void* p, size_t size, void* out)
        {
            static_cast<std::string*>(out)->append(static_cast<const char*>(p), size);
            return 0;
        },
        &bytes);
    lua_close(L);
    ASSERT_EQ(bytes[0], '\033');
    cQVServer server;
    cQVClient client;
    cLogLines log;
    EXPECT_EQ(RunServer(server, bytes), "raised");
    EXPECT_EQ(RunClient(client, bytes), "raised");
    EXPECT_EQ(log.Count("Syntax error during pre-compilation in script"), 2);
    EXPECT_TRUE(log.Has("precompiled chunks are not run"));
    EXPECT_EQ(EntityCount(server), 0);
}

// What one level's chunk leaves behind never reaches the next: its globals go, and the commands
// come back.
TEST_F(EntityScript, EachChunkStartsWithOnlyTheCommands)
{
    cQVServer server;
    EXPECT_EQ(RunServer(server, "entity = nil property = nil _ERRORMESSAGE = nil left = 1"), "");
    EXPECT_EQ(RunServer(server, "if left then error('seen') end entity('test_keyed')"), "");
    EXPECT_EQ(ClassAt(server, 0), "test_keyed");
    // No library at all: the chunk sees the commands alone.
    cQVClient client;
    EXPECT_EQ(RunServer(server, "if print or string or math or loadstring or require or io or "
                                "os or debug or pcall or setmetatable then error('library') end"),
              "");
    EXPECT_EQ(RunClient(client, "if _ERRORMESSAGE or print then error('library') end"), "");
}

// The demo level's chunk: the client's world properties get the overlay's name.
TEST_F(EntityScript, DemoLevelChunkOnBothEnds)
{
    cGameHome home;
    tLevelDescription description;
    std::string error;
    FILE* file = fopen(ZR_SOURCE_DIR "/tools/levelbuild/demo.lvl", "rb");
    ASSERT_NE(file, nullptr);
    std::string text;
    for (int c; (c = fgetc(file)) != EOF;)
        text += char(c);
    fclose(file);
    ASSERT_EQ(ParseLevelDescription(text, description, error), 1) << error;
    ASSERT_TRUE(home.WriteLevel("demo", description));
    ASSERT_EQ(WorldLoadMap("demo"), 1);
    cQVServer server;
    cQVClient client;
    EXPECT_EQ(RunServer(server, g_world->m_entityText), "");
    EXPECT_EQ(RunClient(client, g_world->m_entityText), "");
    // The level's properties are one of the client's own entities (beside its effects).
    const cObjWorld* properties = nullptr;
    for (int i = 0; i < TempCount(client); ++i)
        if (std::string(client.GetTempEntity(i)->GetReplicator()->m_scriptName) ==
            "world_properties")
        {
            EXPECT_EQ(properties, nullptr) << "a second world_properties";
            properties = dynamic_cast<cObjWorld*>(client.GetTempEntity(i));
        }
    ASSERT_NE(properties, nullptr);
    EXPECT_STREQ(properties->m_szSplashScreen, "Script\\Splash\\demo_splash.lua");
    EXPECT_STREQ(properties->m_szTrackName, "1,2");
    EXPECT_EQ(client.m_script.m_index, server.m_script.m_index);
}

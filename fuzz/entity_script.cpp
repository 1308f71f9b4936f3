// A level's entity script on any Lua text (at most 64 KB), run on a game server end and a game
// client end with the tests' entity classes and the script budget. A chunk may fail (the error
// report is raised and caught here, as a game start would), but never crash, hang or leak; every
// placed entity stands in its own slot; the state's stack stays empty; and both ends still run a
// good chunk afterwards.
#include "entity/ObjEntity.h"
#include "foundation/debug/Guard.h"
#include "platform/MsgBox.h"
#include "support/GameTestSupport.h"

#include <cstdlib>
#include <lua.hpp>
#include <memory>
#include <string>

namespace
{
struct tEnds
{
    tEnds()
    {
        SetMessageBoxPolicy(MSGBOX_POLICY_AUTO, 1);
        gametest::RegisterGameTestClasses();
        m_server = std::make_unique<cQVServer>();
        m_client = std::make_unique<cQVClient>();
    }
    std::unique_ptr<cQVServer> m_server;
    std::unique_ptr<cQVClient> m_client;
};

template <class F> void Caught(F&& run)
{
    const tBackTraceMark mark = MarkBackTrace();
    try
    {
        run();
    }
    catch (const cBackTraceException&)
    {
        ForgetCaughtFailure(mark);
    }
}

void CheckSlots(cObjManager& manager, lua_State* L)
{
    if (manager.m_nEntities > cObjManager::kSlots || lua_gettop(L) != 0)
        abort();
    for (int i = 0; i < manager.m_nEntities; ++i)
        if (cObjEntity* entity = manager.GetEntity(i))
            if (entity->m_id != i || entity->m_owner != &manager)
                abort();
    for (int i = 0; i < manager.m_nTempEntities; ++i)
        if (cObjEntity* entity = manager.GetTempEntity(i))
            if (entity->m_id != i || entity->m_owner != &manager)
                abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    static tEnds* ends = new tEnds;
    cQVServer& server = *ends->m_server;
    cQVClient& client = *ends->m_client;
    const std::string chunk(reinterpret_cast<const char*>(data), size);
    try
    {
        GUARD("fuzz_entity_script");
        Caught([&] { server.ExecuteScript(chunk.c_str()); });
        Caught([&] { client.ExecuteScript(chunk.c_str()); });
        CheckSlots(server, server.m_script.m_lua);
        CheckSlots(client, client.m_script.m_lua);
        server.DeleteAllObjects();
        client.DeleteAllObjects();
        server.ExecuteScript("entity('base_entity') entity('test_keyed') property('k', 'v')");
        client.ExecuteScript("entity('base_entity') entity('fx_ps_mov')");
        if (!server.GetEntity(1) || !client.GetEntity(1) || server.m_script.m_index != 2)
            abort();
        server.DeleteAllObjects();
        client.DeleteAllObjects();
        UNGUARD;
    }
    catch (...)
    {
        abort(); // a broken chunk is reported and caught above, never raised further
    }
    return 0;
}

// The test entity classes of the game server and client tests, registered after the game's own:
// a plain mirrored entity, an entity that logs its updates, one that asks for its removal in its
// first update, and the classes of the level entity script and console tests
// (ScriptTestClasses.h). Tangos, civilians and the protectee are the game's own classes.
#include "ScriptTestClasses.h"
#include "entity/ObjEntity.h"
#include "entity/ObjManager.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "support/EntityRegistration.h"
#include "support/GameTestSupport.h"

#include <iterator>
#include <map>

namespace gametest
{
namespace
{
template <class T> cObjEntity* Create()
{
    GUARD("Create");
    return SNEW T;
    UNGUARD;
}

// Mirrored to clients by index and made there by class name.
class cTestMirrored : public cObjEntity
{
public:
    cTestMirrored() { m_properties = 0x0010 | 0x1000; }
    cEntityReplicator* GetReplicator() override { return &s_replicator; }
    static cEntityReplicator s_replicator;
};
cEntityReplicator cTestMirrored::s_replicator = {"cTestMirrored",
                                                 sizeof(cTestMirrored),
                                                 "test_mirrored",
                                                 -1,
                                                 nullptr,
                                                 nullptr,
                                                 2,
                                                 0x808080,
                                                 "mirrored",
                                                 ""};

// Logs "update <slot>" into the shared update log.
class cTestRecorder : public cObjEntity
{
public:
    cEntityReplicator* GetReplicator() override { return &s_replicator; }
    void Update(float) override { UpdateLog().push_back("update " + std::to_string(m_id)); }
    static cEntityReplicator s_replicator;
};
cEntityReplicator cTestRecorder::s_replicator = {"cTestRecorder",
                                                 sizeof(cTestRecorder),
                                                 "test_recorder",
                                                 -1,
                                                 nullptr,
                                                 nullptr,
                                                 2,
                                                 0x0000FF,
                                                 "recorder",
                                                 ""};

// Asks for its removal in its own first update.
class cTestSelfRemoving : public cObjEntity
{
public:
    cEntityReplicator* GetReplicator() override { return &s_replicator; }
    void Update(float) override
    {
        UpdateLog().push_back("remove " + std::to_string(m_id));
        m_flags |= kEntityFlagRemove;
    }
    static cEntityReplicator s_replicator;
};
cEntityReplicator cTestSelfRemoving::s_replicator = {"cTestSelfRemoving",
                                                     sizeof(cTestSelfRemoving),
                                                     "test_self_removing",
                                                     -1,
                                                     nullptr,
                                                     nullptr,
                                                     2,
                                                     0xFF0000,
                                                     "self removing",
                                                     ""};
// The recording classes of the level entity script tests: every key parsed (after the base
// class's own parsing) and every spawn.
class cTestScripted : public cObjEntity
{
public:
    int ParseKey(const char* key, const char* value) override
    {
        GUARD("cTestScripted::ParseKey");
        if (std::string(key) == "fail")
            RAISE_ERROR(LOG_DATA, "test entity refuses the key 'fail'\n");
        m_log.m_keys.emplace_back(key, value);
        return cObjEntity::ParseKey(key, value);
        UNGUARD;
    }
    void Spawn() override { ++m_log.m_spawns; }
    tScriptEntityLog m_log;
};

// One recording class per script name; N picks the name and the property word.
struct tScriptedClass
{
    const char* m_className;
    const char* m_scriptName;
    uint16_t m_properties;
};
constexpr tScriptedClass kScriptedClasses[] = {
    {"cTestKeyed", "test_keyed", 0},
    {"cTestKeyedMirrored", "test_keyed_mirrored", 0x0010},
    {"cTestWorldProperties", "world_properties", 0},
};

template <int N> class cTestScriptedAs : public cTestScripted
{
public:
    cTestScriptedAs() { m_properties = kScriptedClasses[N].m_properties; }
    cEntityReplicator* GetReplicator() override { return &s_replicator; }
    static cEntityReplicator s_replicator;
};
template <int N>
cEntityReplicator cTestScriptedAs<N>::s_replicator = {kScriptedClasses[N].m_className,
                                                      sizeof(cTestScriptedAs<N>),
                                                      kScriptedClasses[N].m_scriptName,
                                                      -1,
                                                      nullptr,
                                                      nullptr,
                                                      2,
                                                      0xFFFF00,
                                                      "script test",
                                                      ""};

template <int N> void RegisterScripted()
{
    // A name the game's own list registers (the effects' particle systems) keeps the game's class.
    if (cTestScriptedAs<N>::s_replicator.m_classId >= 0 ||
        cObjManager::GetClassIdByName(kScriptedClasses[N].m_scriptName) < 0)
        zrtest::RegisterTestEntityClass(&cTestScriptedAs<N>::s_replicator,
                                        &cObjEntity::s_replicator, Create<cTestScriptedAs<N>>);
    if constexpr (N + 1 < int(std::size(kScriptedClasses)))
        RegisterScripted<N + 1>();
}
} // namespace

tScriptEntityLog* GetScriptEntityLog(cObjEntity* entity)
{
    cTestScripted* scripted = dynamic_cast<cTestScripted*>(entity);
    return scripted ? &scripted->m_log : nullptr;
}

void RegisterGameTestClasses()
{
    zrtest::RegisterTestEntityClass(&cTestMirrored::s_replicator, &cObjEntity::s_replicator,
                                    Create<cTestMirrored>);
    zrtest::RegisterTestEntityClass(&cTestRecorder::s_replicator, &cObjEntity::s_replicator,
                                    Create<cTestRecorder>);
    zrtest::RegisterTestEntityClass(&cTestSelfRemoving::s_replicator, &cObjEntity::s_replicator,
                                    Create<cTestSelfRemoving>);
    RegisterScripted<0>();
}

bool g_recordFrameSteps = false;

std::vector<std::string>& UpdateLog()
{
    static std::vector<std::string> log;
    return log;
}
} // namespace gametest

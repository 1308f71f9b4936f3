// The test entity classes of the game server and client tests, registered after the game's own:
// a plain mirrored entity, the test player "obj_player" (it records the commands it is given),
// an entity that logs its updates, and one that asks for its removal in its first update.
#include "entity/ObjEntity.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "support/EntityRegistration.h"
#include "support/GameTestSupport.h"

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

// The test player: what a player's command setter was given.
class cTestPlayer : public cObjEntity
{
public:
    cTestPlayer() { m_properties = 0x0010 | 0x1000; }
    cEntityReplicator* GetReplicator() override { return &s_replicator; }
    void SetCommand(const PlayerCommand* command) { m_log.m_commands.push_back(*command); }
    tTestPlayerLog m_log;
    static cEntityReplicator s_replicator;
};
cEntityReplicator cTestPlayer::s_replicator = {"cTestPlayer",
                                               sizeof(cTestPlayer),
                                               "obj_player",
                                               -1,
                                               nullptr,
                                               nullptr,
                                               2,
                                               0x00FF00,
                                               "test player",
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
} // namespace

void RegisterGameTestClasses()
{
    zrtest::RegisterTestEntityClass(&cTestMirrored::s_replicator, &cObjEntity::s_replicator,
                                    Create<cTestMirrored>);
    zrtest::RegisterTestEntityClass(&cTestPlayer::s_replicator, &cObjEntity::s_replicator,
                                    Create<cTestPlayer>);
    zrtest::RegisterTestEntityClass(&cTestRecorder::s_replicator, &cObjEntity::s_replicator,
                                    Create<cTestRecorder>);
    zrtest::RegisterTestEntityClass(&cTestSelfRemoving::s_replicator, &cObjEntity::s_replicator,
                                    Create<cTestSelfRemoving>);
}

tTestPlayerLog* GetTestPlayerLog(cObjEntity* player)
{
    if (!player || player->GetReplicator() != &cTestPlayer::s_replicator)
        return nullptr;
    return &static_cast<cTestPlayer*>(player)->m_log;
}

bool g_recordFrameSteps = false;

std::vector<std::string>& UpdateLog()
{
    static std::vector<std::string> log;
    return log;
}
} // namespace gametest

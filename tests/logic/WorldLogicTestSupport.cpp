#include "WorldLogicTestSupport.h"

#include "foundation/debug/Memory.h"
#include "objects/level/WorldEntityServer.h"
#include "support/EntityRegistration.h"

#include <cstdio>

namespace worldtest
{
double cWorld::s_time = 0.0;

cEntityReplicator cTestTarget::s_replicator = {
    "cTestTarget", sizeof(cTestTarget), "test_target", -1, nullptr, nullptr, 1, 0, "", ""};
cEntityReplicator cTestCharacter::s_replicator = {
    "cTestCharacter", sizeof(cTestCharacter), "obj_character", -1, nullptr, nullptr, 1, 0, "", ""};
cEntityReplicator cTestPlayer::s_replicator = {
    "cTestPlayer", sizeof(cTestPlayer), "obj_player", -1, nullptr, nullptr, 1, 0, "", ""};
cEntityReplicator cTestProtectee::s_replicator = {
    "cTestProtectee", sizeof(cTestProtectee), "obj_protectee", -1, nullptr, nullptr, 1, 0, "", ""};

cEntityReplicator* cTestTarget::GetReplicator()
{
    return &s_replicator;
}
cEntityReplicator* cTestCharacter::GetReplicator()
{
    return &s_replicator;
}
cEntityReplicator* cTestPlayer::GetReplicator()
{
    return &s_replicator;
}
cEntityReplicator* cTestProtectee::GetReplicator()
{
    return &s_replicator;
}

void cTestTarget::Use(int mode, cObjEntity* activator)
{
    m_uses.push_back({cWorld::s_time, mode, activator});
}

void cTestTarget::Hurt(float amount, cObjEntity*, cObjEntity*, const cVector3&, const cVector3&,
                       int damageType)
{
    m_hurts.emplace_back(amount, damageType);
}

namespace
{
template <class T> cObjEntity* Create()
{
    return SNEW T;
}
} // namespace

void RegisterWorldTestClasses()
{
    zrtest::RegisterTestEntityClass(&cTestTarget::s_replicator, &cObjEntity::s_replicator,
                                    Create<cTestTarget>);
    zrtest::RegisterTestEntityClass(&cTestCharacter::s_replicator, &cObjEntity::s_replicator,
                                    Create<cTestCharacter>);
    zrtest::RegisterTestEntityClass(&cTestPlayer::s_replicator, &cTestCharacter::s_replicator,
                                    Create<cTestPlayer>);
    zrtest::RegisterTestEntityClass(&cTestProtectee::s_replicator, &cObjEntity::s_replicator,
                                    Create<cTestProtectee>);
}

std::vector<std::string>& Calls()
{
    static std::vector<std::string> calls;
    return calls;
}

namespace
{
void Push(const std::string& line)
{
    Calls().push_back(line);
}
tWorldEntityServer MakeRecorder()
{
    tWorldEntityServer r = {};
    r.GameOver = [](cObjManager*, int win) { Push("gameover " + std::to_string(win)); };
    r.AddDebriefMsg = [](cObjManager*, const char* text) { Push(std::string("debrief ") + text); };
    r.RequestNewLevel = [](cObjManager*, const char* level, int record)
    { Push(std::string("level ") + level + " " + std::to_string(record)); };
    r.SendText = [](cObjManager*, const char* text) { Push(std::string("text ") + text); };
    r.PlayDialog =
        [](cObjManager*, const char* name, int, int, const cVector3& p, float dist, int, int)
    {
        char line[512];
        snprintf(line, sizeof line, "dialog %s %g %g %g %g", name, p.x, p.y, p.z, dist);
        Push(line);
    };
    r.BreakBsp = [](cObjManager*, int brush, const cVector3&, const cVector3&, int kind)
    { Push("break " + std::to_string(brush) + " " + std::to_string(kind)); };
    r.MenuRequest = [](cObjManager*, int request) { Push("menu " + std::to_string(request)); };
    return r;
}
} // namespace

cRecordServer::cRecordServer()
{
    m_saved = new tWorldEntityServer(g_worldEntityServer);
    g_worldEntityServer = MakeRecorder();
    Calls().clear();
}

cRecordServer::~cRecordServer()
{
    g_worldEntityServer = *static_cast<tWorldEntityServer*>(m_saved);
    delete static_cast<tWorldEntityServer*>(m_saved);
}

cWorld::cWorld()
{
    RegisterWorldTestClasses();
    s_time = 0.0;
}

cWorld::~cWorld()
{
    m_manager.DeleteAllObjects();
}

cObjEntity* cWorld::Make(const char* scriptName,
                         const std::vector<std::pair<std::string, std::string>>& keys)
{
    const int slot = m_manager.CreateAndAddByName(scriptName, 0);
    cObjEntity* entity = m_manager.GetEntity(slot);
    if (!entity)
        return nullptr;
    for (const auto& [key, value] : keys)
        entity->ParseKey(key.c_str(), value.c_str());
    entity->Spawn();
    return entity;
}

void cWorld::Frame(float dt)
{
    s_time += dt;
    for (int i = 0; i < m_manager.m_nEntities; ++i)
        if (cObjEntity* entity = m_manager.GetEntity(i))
            entity->Update(dt);
}
} // namespace worldtest

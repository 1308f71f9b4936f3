#include "objects/EntityServer.h"

#include "entity/ObjEntity.h"
#include "entity/ObjManager.h"

cEntityServer* g_entityServer = nullptr;

cEntityServer::~cEntityServer() = default;

const char* cEntityServer::GetTeamName(int index)
{
    static const char* const kNames[] = {"SpecOps", "Tango", "Observers", "the Game", "NONE"};
    return index >= 0 && index <= 4 ? kNames[index] : "NONE";
}

cEntityServer* EntityServerOf(cObjEntity* entity)
{
    // Only a game server answers IsServer with a yes, but a test's manager may too: the type
    // decides.
    cObjManager* manager = entity ? entity->GetObjMgr() : nullptr;
    return manager && manager->IsServer() ? dynamic_cast<cEntityServer*>(manager) : nullptr;
}

// cQVServer's bots: a client record without a connection, a team, a skin and two weapons drawn
// from the host's restrictions, and a body that respawns like a player's. How a bot moves and
// fights is the bot class's; the chosen character's skin is handed to the bot class before it
// spawns, and the chosen items after.
#include "entity/ObjEntity.h"
#include "entity/ObjManager.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "game/server/QVServer.h"
#include "objects/GameData.h"
#include "objects/ai/ObjBot.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace
{
// Whether another client on the server has the name. Kicks by name ignore case, and so does this.
bool NameTaken(cQVServer& server, const ClientInfo* self, const char* name)
{
    for (int c = 0; c < server.GetClientCount(); ++c)
    {
        const ClientInfo* other = server.GetClientInfo(server.GetClientId(c));
        if (other && other != self && strcasecmp(other->m_name, name) == 0)
            return true;
    }
    return false;
}

// The restriction block's four masks, each four u32 words.
enum
{
    MASK_WEAPONS = 0, // SpecOps and games without teams
    MASK_WEAPONS_TANGO = 1,
    MASK_CHARACTERS = 2, // SpecOps and games without teams
    MASK_CHARACTERS_TANGO = 3,
};
constexpr int kMaskRecords = 128;

// Record k is allowed when bit (31 - k mod 32) of word k / 32 of the mask is set.
bool Allowed(const uint8_t* block, int mask, int k)
{
    if (k < 0 || k >= kMaskRecords)
        return false;
    uint32_t word;
    memcpy(&word, block + mask * 16 + (k / 32) * 4, 4);
    return (word >> (31 - k % 32)) & 1u;
}

// A random allowed weapon record of the type: its id, or -1 when none is allowed.
int DrawWeapon(const uint8_t* block, int mask, int type)
{
    const int count = g_gameData ? g_gameData->GetWeaponCount() : 0;
    int allowed = 0;
    for (int k = 0; k < count && k < kMaskRecords; ++k)
        if (Allowed(block, mask, k) && g_gameData->GetWeapon(k)->m_type == type)
            ++allowed;
    if (allowed == 0)
        return -1;
    int rank = rand() % allowed;
    for (int k = 0; k < count && k < kMaskRecords; ++k)
        if (Allowed(block, mask, k) && g_gameData->GetWeapon(k)->m_type == type && rank-- == 0)
            return g_gameData->GetWeapon(k)->m_id;
    return -1;
}
} // namespace

const char* cQVServer::GetBotClassName(int team)
{
    if (team == TEAM_SPECOPS)
        return "obj_agentBot";
    if (team == TEAM_TANGO)
        return "obj_tangoBot";
    return "obj_Bot";
}

cObjEntity* cQVServer::AddBot(int team)
{
    GUARD("cQVServer::AddBot");
    if (GetClientCount() >= GetMaxClients())
    {
        LogPrintf(LOG_SERVER, "could not add bot; client count %d exceded\n", GetMaxClients());
        return nullptr;
    }
    // Without its class a bot could not be made: nothing is created for it.
    const char* className = GetBotClassName(team);
    if (cObjManager::GetClassIdByName(className) < 0)
    {
        LogPrintf(LOG_SERVER, "could not add bot; class '%s' not registered\n", className);
        return nullptr;
    }
    const int id = AddBotClient();
    ClientInfo& info = m_clients[id];
    info.m_state = ClientInfo_GameStarted;
    snprintf(info.m_name, sizeof info.m_name, "%s", "Bot");
    info.m_bBot = 1;
    InitClientStats(id, kStatsKeepNothing);
    ResetClientStates(id, 1, 0);

    const int index = GetClientCount() - 1;
    SetClientTeam(id, team);
    SetDefaultTeamEquipment(index, team);
    SelectBotSkin(index, team);
    // Past the skins, the score table could not tell bots of one skin apart: the name takes the
    // first number nobody on the server has with it ("Gunman 2").
    {
        char base[sizeof info.m_name];
        snprintf(base, sizeof base, "%s", info.m_name);
        for (int n = 2; NameTaken(*this, &info, info.m_name) && n <= GetClientCount() + 1; ++n)
            snprintf(info.m_name, sizeof info.m_name, "%.50s %d", base, n);
    }
    SelectBotRandomWeapons(index, team);
    cObjEntity* bot = SpawnBot(index);

    SendJoinInfoToClient(index);
    SendJoinMessage(id, team);
    ++m_botCount;
    // A dedicated server's operator sees its bots come only here, as he sees the players.
    LogPrintf(LOG_SERVER, "bot '%s' joined, %s\n", info.m_name, GetTeamLogText(team));
    SetServerInfo(m_mapName, GetServerGameRulesType());
    return bot;
    UNGUARD;
}

void cQVServer::SelectBotSkin(int clientIndex, int team)
{
    GUARD("cQVServer::SelectBotSkin");
    ClientInfo* info = GetClientInfo(GetClientId(clientIndex));
    if (!info || !g_gameData)
        return;
    const int mask = team == TEAM_TANGO ? MASK_CHARACTERS_TANGO : MASK_CHARACTERS;
    const int count = g_gameData->GetCharacterCount();
    // The bot is named after its skin: a skin nobody on the server is named after yet is drawn
    // first, so that kill messages and kicks by name tell two bots apart while skins last.
    const auto taken = [&](int k)
    { return NameTaken(*this, info, g_gameData->GetCharacter(k)->m_shortName); };
    int allowed = 0, untaken = 0;
    for (int k = 0; k < count && k < kMaskRecords; ++k)
        if (Allowed(m_restrictions, mask, k))
        {
            ++allowed;
            untaken += taken(k) ? 0 : 1;
        }
    if (allowed == 0)
        return;
    const bool onlyUntaken = untaken > 0;
    int rank = rand() % (onlyUntaken ? untaken : allowed);
    for (int k = 0; k < count && k < kMaskRecords; ++k)
        if (Allowed(m_restrictions, mask, k) && !(onlyUntaken && taken(k)) && rank-- == 0)
        {
            const tGameCharacter* character = g_gameData->GetCharacter(k);
            info->m_equipment.m_slots[0] = uint16_t(character->m_id);
            snprintf(info->m_name, sizeof info->m_name, "%s", character->m_shortName);
            return;
        }
    UNGUARD;
}

void cQVServer::SelectBotRandomWeapons(int clientIndex, int team)
{
    GUARD("cQVServer::SelectBotRandomWeapons");
    ClientInfo* info = GetClientInfo(GetClientId(clientIndex));
    if (!info)
        return;
    const int mask = team == TEAM_TANGO ? MASK_WEAPONS_TANGO : MASK_WEAPONS;
    const int first = DrawWeapon(m_restrictions, mask, 11);
    if (first >= 0)
        info->m_equipment.m_slots[1] = uint16_t(first);
    const int second = DrawWeapon(m_restrictions, mask, 12);
    if (second >= 0)
        info->m_equipment.m_slots[2] = uint16_t(second);
    UNGUARD;
}

cObjEntity* cQVServer::SpawnBot(int clientIndex)
{
    GUARD("cQVServer::SpawnBot");
    ClientInfo* info = GetClientInfo(GetClientId(clientIndex));
    if (!info)
        return nullptr;
    // How long the player behind the bot sat out: the operator's measure of the respawn wait.
    if (auto* dead = dynamic_cast<cObjBot*>(GetEntity(info->m_playerEntity)); dead && dead->m_bDead)
        LogPrintf(LOG_SERVER, "bot '%s' respawns %.1f s after its death\n", info->m_name,
                  double(dead->m_fDeadTime));
    const cVector3 previous = DropClientBody(*info);
    cObjEntity* bot = CreateEntity(GetBotClassName(info->m_team), 0);
    const int slot = bot ? AddEntity(bot) : -1;
    if (slot < 0)
    {
        if (bot)
            bot->InternalRelease();
        RAISE_ERROR(LOG_SERVER, "failed to create bot\n");
        return nullptr;
    }
    info->m_playerEntity = slot;
    // The chosen character dresses the bot before it spawns.
    const uint16_t character = info->m_equipment.m_slots[0];
    cObjBot* dressed = dynamic_cast<cObjBot*>(bot);
    if (character != 0xFFFF && g_gameData && dressed)
        for (int k = 1; k < g_gameData->GetCharacterCount(); ++k)
        {
            const tGameCharacter* record = g_gameData->GetCharacter(k);
            if (record->m_id == int(character))
                dressed->SetMultiplayerSkin(record->m_model, record->m_gender);
        }
    bot->Spawn();
    GiveChosenItems(bot, *info);
    ArmIfRulesSay(bot);
    cVector3 pos, angles;
    FindSpawnPoint(&pos, &angles, info->m_team, previous);
    bot->SetPos(pos);
    bot->m_angle = angles;
    SetClientTeamColour(bot, info->m_team);
    info->m_viewEntity = slot;
    info->m_viewMode = 1;
    info->m_bBot = 1;
    return bot;
    UNGUARD;
}

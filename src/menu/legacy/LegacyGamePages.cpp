#include "menu/legacy/LegacyGamePages.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "game/client/QVClient.h"
#include "menu/GameMenu.h"
#include "menu/legacy/DlgDebriefing.h"
#include "menu/legacy/DlgEnterIP.h"
#include "menu/legacy/DlgEquipAgent.h"
#include "menu/legacy/DlgGameMainMenu.h"
#include "menu/legacy/DlgInventory.h"
#include "menu/legacy/DlgPickItem.h"
#include "menu/legacy/DlgSelectTeam.h"
#include "objects/GameData.h"
#include "objects/level/VerboseServerInfo.h"

namespace
{
// Commands the host posts to itself for the pages whose data arrives after InitMenu.
constexpr int kOpenPickItem = 1301;
constexpr int kOpenInventory = 1302;

// A team game by the running game's definition (its "server" value 3); without a client or a
// known game type, by the page the application chose.
int TeamGame(int page)
{
    if (g_client && g_client->GetGameType() > 0)
        for (int i = 0; i < kMPGameTypeCount; ++i)
            if (g_mpGameTypes[i].m_type == g_client->GetGameType())
                return g_mpGameTypes[i].m_teamMode == 3 ? 1 : 0;
    return page == GAME_MENU_PAGE_TEAM_SELECT ? 1 : 0;
}

// The score table of a finished multiplayer game, titled with the level's name.
void OpenScores(cGameMenu* host)
{
    const char* map = g_client ? g_client->GetMapName() : nullptr;
    const tGameLevel* level = map && g_gameData ? g_gameData->FindLevelByMap(map) : nullptr;
    cDlgStatistics* scores = SNEW cDlgStatistics(host);
    scores->CreateDlg(g_client ? g_client->GetJoinedClientCount() : 0, host->GetColor(2, -1),
                      level ? level->m_name
                      : map ? map
                            : "");
}
// A multiplayer game's settings in a window under the menu box. The box comes back after a
// display-mode change over the window that is still there, so a second one is not made.
void OpenServerInfo(cGameMenu* host)
{
    for (int i = 0; i < host->GetOpenCount(); ++i)
        if (dynamic_cast<cDlgServerInfo*>(host->DialogAt(i)))
            return;
    char text[cDlgServerInfo::kTextSize];
    VerboseServerInfo(g_client ? &g_client->GetCompactServerInfo() : nullptr, text, sizeof text);
    cDlgServerInfo* info = SNEW cDlgServerInfo(host);
    info->CreateDlg(host->GetColor(2, -1), text);
}
} // namespace

bool LegacyGamePageBuilt(int page)
{
    switch (page)
    {
    case GAME_MENU_PAGE_MAIN:
    case GAME_MENU_PAGE_EQUIPMENT:
    case GAME_MENU_PAGE_TEAM_SELECT:
    case GAME_MENU_PAGE_TEAM_SELECT_ANY:
    case GAME_MENU_PAGE_PICK_ITEM:
    case GAME_MENU_PAGE_INVENTORY:
    case GAME_MENU_PAGE_WAIT_SERVER:
    case GAME_MENU_PAGE_RESTART_MAP:
        return true;
    default:
        return false;
    }
}

bool OpenLegacyGamePage(cGameMenu* host, int page)
{
    GUARD("OpenLegacyGamePage");
    switch (page)
    {
    case GAME_MENU_PAGE_MAIN:
    {
        if (!host->m_singlePlayer)
            OpenServerInfo(host);
        cDlgGameMainMenu* menu = SNEW cDlgGameMainMenu(host);
        menu->CreateDlg(host->m_singlePlayer);
        return true;
    }
    case GAME_MENU_PAGE_TEAM_SELECT:
    case GAME_MENU_PAGE_TEAM_SELECT_ANY:
    {
        cDlgSelectTeam* box = SNEW cDlgSelectTeam(host);
        box->CreateDlg(TeamGame(page));
        return true;
    }
    case GAME_MENU_PAGE_PICK_ITEM:
        cWnd::PostCommand(UI_EVENT_COMMAND, kOpenPickItem, host);
        return true;
    case GAME_MENU_PAGE_INVENTORY:
        cWnd::PostCommand(UI_EVENT_COMMAND, kOpenInventory, host);
        return true;
    case GAME_MENU_PAGE_WAIT_SERVER:
    {
        OpenScores(host);
        cDlgWaitServer* box = SNEW cDlgWaitServer(host);
        box->CreateDlg();
        return true;
    }
    case GAME_MENU_PAGE_RESTART_MAP:
    {
        OpenScores(host);
        cDlgRestartMap* box = SNEW cDlgRestartMap(host);
        box->CreateDlg();
        return true;
    }
    default:
        return false;
    }
    UNGUARD;
}

bool LegacyGameMenuCommand(cGameMenu* host, int code)
{
    GUARD("LegacyGameMenuCommand");
    switch (code)
    {
    case GAME_MENU_CMD_DEBRIEFING:
    {
        // The outcome the application handed over with the page: 1 won, 0 failed.
        cDlgDebriefing* box = SNEW cDlgDebriefing(host);
        box->CreateDlg(host->m_debriefingData);
        return true;
    }
    case GAME_MENU_CMD_EQUIPMENT:
    {
        // The equipment box in its multiplayer mode over the record, the team flag and the
        // side the application handed over with the page.
        cDlgEquipAgent* box = SNEW cDlgEquipAgent(host);
        box->SetInfo(host->m_equipment);
        box->SetTeam(host->m_equipTeamMode ? 1 : 0, host->m_equipTeam);
        box->CreateDlg(0, -1, 0, 10);
        return true;
    }
    case kOpenPickItem:
    {
        cDlgPickItem* box = SNEW cDlgPickItem(host);
        box->CreateDlg();
        box->SetDataFromGame(host->m_playerCells, cGameMenu::kPlayerCells, host->m_groundCells,
                             cGameMenu::kGroundCells);
        return true;
    }
    case kOpenInventory:
    {
        cDlgInventory* box = SNEW cDlgInventory(host);
        box->CreateDlg();
        box->SetDataFromGame(host->m_playerCells, cGameMenu::kPlayerCells);
        return true;
    }
    default:
        return false;
    }
    UNGUARD;
}

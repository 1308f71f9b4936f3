// The application's in-game menus: the in-game host (cGameMenu) over a running game with the
// pages the game and the keys ask for, what its requests do when it closes (stop the game, go
// back to the front end, restart, hand the page's data back to the client), the chat line, and
// the menu, chat and notebook keys of the frame's input.
//
// At most one in-game host and one chat line live at a time, and only over a game. Managers of
// the toolkit must go in the reverse order of their making: so the in-game host closes an open
// chat line before it opens, and no chat line opens over the in-game host. Main thread only.
#include "app/GameApp.h"
#include "app/GameAppFlags.h"
#include "app/hud/Hud.h"
#include "entity/EntityReplicator.h"
#include "entity/ObjEntity.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/input/Input.h"
#include "game/client/KeyActions.h"
#include "game/client/QVClient.h"
#include "game/server/QVServer.h"
#include "menu/ChatLine.h"
#include "menu/GameMenu.h"
#include "menu/Menu.h"
#include "objects/GameData.h"
#include "objects/level/GameRules.h"
#include "objects/level/Objectives.h"
#include "sound/Music.h"
#include "sound/QVSoundInterface.h"
#include "ui/Wnd.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <string>

namespace
{
constexpr int kEscapeKey = 1;

// The game kind of the running game as the client knows it: 1 single player, 2 multiplayer
// without teams, 3 with teams.
int InGameKind()
{
    return g_client ? g_client->GetGameMode() : 0;
}

bool InGameServerRuns()
{
    return g_server && g_server->GetState() == Server_GameStarted;
}

// A page whose dialog this build lacks: the line is logged and no host opens.
bool InGamePageMissing(int page)
{
    const char* name = cGameMenu::MissingPageName(page);
    if (!name)
        return false;
    MenuPageMissing(name);
    return true;
}

// The objective notice ends once the player looks at the objectives.
void InGameClearObjectiveNotice()
{
    for (int i = 0; i < g_server->m_nEntities; ++i)
    {
        cObjEntity* entity = g_server->GetEntity(i);
        const cEntityReplicator* replicator = entity ? entity->GetReplicator() : nullptr;
        if (replicator && replicator->m_scriptName &&
            strcmp(replicator->m_scriptName, "trigger_objective") == 0)
        {
            g_objectiveUpdated = 0;
            return;
        }
    }
}

// The server restarts its map at the end of the frame.
void InGameRequestRestart()
{
    if (!g_server)
        return;
    // A copy: the server stores the name over the one it gives out.
    const std::string map = g_server->GetMapName();
    g_server->RequestNewLevel(map.c_str(), 0);
}

// Keys and mouse go to the open menu, unswapped and upright.
void GameMenuInputMode()
{
    if (!g_input)
        return;
    g_input->SetMode(1);
    g_input->SwapButtons(0);
    g_input->SwapYAxe(0);
}

// Whether the client's connection leads to this machine: the loopback driver, or UDP to a
// loopback address or to an address of one of this machine's interfaces.
int InGameConnectionIsLocal()
{
    if (!g_networkGame)
        return 1;
    if (!g_client)
        return 0;
    const uint32_t address = g_client->GetRemoteInetAddr(); // network order
    if ((ntohl(address) >> 24) == 127)
        return 1;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return 0;
    int local = 0;
    for (ifaddrs* a = list; a && !local; a = a->ifa_next)
        if (a->ifa_addr && a->ifa_addr->sa_family == AF_INET &&
            reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr == address)
            local = 1;
    freeifaddrs(list);
    return local;
}

// Whether this program's own server runs: listening in its lobby or running the game.
bool InGameOwnServerRuns()
{
    return g_server &&
           (g_server->GetState() == Server_Listening || g_server->GetState() == Server_GameStarted);
}

// At most 32 characters of a start text, as the application reads them.
void InGameCopy32(char* out, size_t size, const char* text)
{
    const size_t length = text ? strnlen(text, std::min<size_t>(size - 1, 32)) : 0;
    if (length)
        memcpy(out, text, length);
    out[length] = 0;
}
} // namespace

cGameMenu* cGameApp::OpenGameMenu(int page)
{
    GUARD("cGameApp::OpenGameMenu");
    if (g_gameMenu)
        return nullptr;
    // A finished mission shows its debriefing and nothing else.
    if (InGameKind() == 1 && page != GAME_MENU_PAGE_DEBRIEFING && g_server &&
        g_server->GetGameRules() && g_server->GetGameRules()->IsGameFinished())
        return nullptr;
    // Managers go in the reverse order of their making: the chat line first.
    if (m_pChatLine)
        CloseChat();
    if (g_hud)
        g_hud->DeleteStatistics();
    GameMenuInputMode();
    g_gameMenu = SNEW cGameMenu(nullptr);
    g_menuMode = page;
    g_gameMenu->m_singlePlayer = g_singlePlayer;
    g_gameMenu->InitMenu();
    m_bPauseOwned = g_server && g_server->IsPaused() ? 1 : 0;
    if (!m_bPauseOwned && InGameKind() == 1 && g_server)
        g_server->PauseGame(1);
    g_gameMenuOpen = 1;
    return g_gameMenu;
    UNGUARD;
}

void cGameApp::CloseGameMenu()
{
    GUARD("cGameApp::CloseGameMenu");
    cGameMenu* menu = g_gameMenu;
    if (!menu)
        return;
    if (menu->m_abortMission || menu->m_toMainMenu || menu->m_toSinglePlayer ||
        menu->m_toMultiplayer || menu->m_toCredits)
    {
        DeleteHud();
        if (!IsMenuOpen())
        {
            StopGame();
            // The last request set wins; abort alone keeps the mode.
            if (menu->m_toMainMenu)
                m_menuMode = MENU_MODE_MAIN;
            if (menu->m_toSinglePlayer)
                m_menuMode = MENU_MODE_SINGLE_PLAYER_AGAIN;
            if (menu->m_toMultiplayer)
                m_menuMode = MENU_MODE_MULTIPLAYER;
            if (menu->m_toCredits)
                m_menuMode = MENU_MODE_CREDITS;
            g_gameMenu = nullptr;
            SDELETE(menu);
            OpenMenu(nullptr);
        }
        g_gameMenuOpen = 0;
        return;
    }

    if (!m_bPauseOwned && InGameServerRuns())
        g_server->PauseGame(0);
    RescaleHud();
    switch (g_menuMode)
    {
    case GAME_MENU_PAGE_LOBBY_TEAMS:
    case GAME_MENU_PAGE_LOBBY:
        CloseLobbyDialog();
        break;
    case GAME_MENU_PAGE_PICK_ITEM:
        ClosePickItemDialog();
        break;
    case GAME_MENU_PAGE_INVENTORY:
        CloseInventoryDialog();
        break;
    case GAME_MENU_PAGE_DEBRIEFING:
        CloseDebriefingDialog();
        break;
    case GAME_MENU_PAGE_TEAM_SELECT:
    case GAME_MENU_PAGE_TEAM_SELECT_ANY:
        CloseJoinDialog();
        break;
    case GAME_MENU_PAGE_EQUIPMENT:
        if (!menu->m_equipCancelled)
        {
            CloseEquipDialog();
            if (g_menuMode == GAME_MENU_PAGE_WAIT_SERVER ||
                g_menuMode == GAME_MENU_PAGE_RESTART_MAP)
                CloseMultiplayerGameOver();
        }
        break;
    case GAME_MENU_PAGE_WAIT_SERVER:
    case GAME_MENU_PAGE_RESTART_MAP:
        CloseMultiplayerGameOver();
        break;
    default:
        break;
    }
    if (InGameKind() == 1 && menu->m_restartLevel)
        InGameRequestRestart();
    g_gameMenu = nullptr;
    SDELETE(menu);
    SetInputMode();
    g_gameMenuOpen = 0;
    UNGUARD;
}

void cGameApp::DropGameMenu()
{
    GUARD("cGameApp::DropGameMenu");
    if (g_gameMenu)
        SDELETE(g_gameMenu);
    g_gameMenu = nullptr;
    g_gameMenuOpen = 0;
    UNGUARD;
}

void cGameApp::RescaleHud()
{
    if (!g_hud || (g_hud->m_sx == g_uiScaleX && g_hud->m_sy == g_uiScaleY))
        return;
    g_hud->m_sx = float(UiScreenWidth()) * 0.0015625f;
    g_hud->m_sy = float(UiScreenHeight()) * 0.0020833334f;
    g_hud->CalculateMaxMessageLines();
}

void cGameApp::DrawGameMenu()
{
    GUARD("cGameApp::DrawGameMenu");
    if (g_gameMenu)
        g_gameMenu->DrawMenu();
    UNGUARD;
}

// --- the pages and their closing steps ---

void cGameApp::OpenPickItemDialog()
{
    GUARD("cGameApp::OpenPickItemDialog");
    if (IsMenuOpen() || g_gameMenu || !g_client)
        return;
    cGameMenu* menu = OpenGameMenu(GAME_MENU_PAGE_PICK_ITEM);
    if (!menu)
        return;
    tItemInfo player[kClientDialogList], ground[kClientDialogList];
    int playerCount = 0, groundCount = 0;
    g_client->GetPickData(player, &playerCount, ground, &groundCount);
    menu->SetPickItemPlayerData(player, std::min(playerCount, cGameMenu::kPlayerCells));
    menu->SetPickItemGroundData(ground, std::min(groundCount, cGameMenu::kGroundCells));
    UNGUARD;
}

void cGameApp::ClosePickItemDialog()
{
    GUARD("cGameApp::ClosePickItemDialog");
    if (!g_gameMenu || !g_client)
        return;
    if (!g_gameMenu->m_pickItemAccepted)
    {
        g_client->SendPickDialogCancel();
        return;
    }
    tItemInfo player[cGameMenu::kPlayerCells], ground[cGameMenu::kGroundCells],
        equipped[cGameMenu::kEquippedCells];
    int playerCount = 0, groundCount = 0, equippedCount = 0;
    g_gameMenu->GetPickItemData(player, &playerCount, ground, &groundCount, equipped,
                                &equippedCount);
    g_client->SetPickData(player, playerCount, ground, groundCount, equipped, equippedCount);
    g_client->SendPickDialogData();
    UNGUARD;
}

void cGameApp::OpenInventoryDialog()
{
    GUARD("cGameApp::OpenInventoryDialog");
    if (IsMenuOpen() || g_gameMenu || !g_client)
        return;
    cGameMenu* menu = OpenGameMenu(GAME_MENU_PAGE_INVENTORY);
    if (!menu)
        return;
    tItemInfo items[kClientDialogList];
    int count = 0;
    g_client->GetInventoryData(items, &count);
    menu->SetPickItemPlayerData(items, std::min(count, cGameMenu::kPlayerCells));
    UNGUARD;
}

void cGameApp::CloseInventoryDialog()
{
    GUARD("cGameApp::CloseInventoryDialog");
    if (!g_gameMenu || !g_client || !g_gameMenu->m_inventoryAccepted)
        return;
    tItemInfo player[cGameMenu::kPlayerCells], equipped[cGameMenu::kEquippedCells];
    int playerCount = 0, equippedCount = 0;
    g_gameMenu->GetInventoryData(player, &playerCount, equipped, &equippedCount);
    g_client->SetInventoryData(player, playerCount, equipped, equippedCount);
    g_client->SendInventoryDialogData();
    UNGUARD;
}

void cGameApp::OpenDebriefingDialog()
{
    GUARD("cGameApp::OpenDebriefingDialog");
    if (IsMenuOpen())
        return;
    if (g_soundInterface)
        g_soundInterface->Stop();
    if (!InGameServerRuns())
        return;
    InGameClearObjectiveNotice();
    if (g_hud)
    {
        g_hud->UpdateHud(g_frameTime);
        g_hud->ShowHud(0);
    }
    if (!g_gameMenu)
        OpenGameMenu(GAME_MENU_PAGE_DEBRIEFING);
    if (g_gameMenu && g_client)
        g_gameMenu->SetDebriefingData(g_client->m_bWon);
    UNGUARD;
}

void cGameApp::CloseDebriefingDialog()
{
    GUARD("cGameApp::CloseDebriefingDialog");
    if (!g_gameMenu)
        return;
    if (g_gameMenu->m_restartLevel && g_server)
    {
        snprintf(m_levelName, sizeof m_levelName, "%s", g_server->GetMapName());
        InGameRequestRestart();
    }
    if (g_soundInterface)
        g_soundInterface->Stop();
    StopMusic();
    UNGUARD;
}

void cGameApp::OpenLobbyDialog(int hostFlag)
{
    GUARD("cGameApp::OpenLobbyDialog");
    if (IsMenuOpen() || g_gameMenu || !g_client)
        return;
    int page = 0;
    for (int i = 0; i < kMPGameTypeCount && !page; ++i)
        if (g_mpGameTypes[i].m_type == g_client->GetGameType())
        {
            if (g_mpGameTypes[i].m_teamMode == 2)
                page = GAME_MENU_PAGE_LOBBY;
            else if (g_mpGameTypes[i].m_teamMode == 3)
                page = GAME_MENU_PAGE_LOBBY_TEAMS;
        }
    if (!page || InGamePageMissing(page))
        return;
    if (cGameMenu* menu = OpenGameMenu(page))
        menu->m_lobbyHostFlag = hostFlag;
    UNGUARD;
}

int cGameApp::LobbyHostFlag() const
{
    // A connection to this machine alone does not make the host: the server there may be
    // another program's, whose start this one cannot give.
    return InGameOwnServerRuns() ? InGameConnectionIsLocal() : 0;
}

void cGameApp::CloseLobbyDialog()
{
    GUARD("cGameApp::CloseLobbyDialog");
    if (!g_gameMenu || !g_gameMenu->m_lobbyHostFlag || !g_gameMenu->m_lobbyStart || !g_server)
        return;
    InGameCopy32(m_levelName, sizeof m_levelName, g_menuStartRequest.m_level);
    if (g_gameData)
    {
        char cutscene[sizeof m_levelName] = "";
        g_gameData->GetCutscene4Level(m_levelName, cutscene);
        if (cutscene[0])
            snprintf(m_levelName, sizeof m_levelName, "%s", cutscene);
    }
    g_server->StartGame(m_levelName);
    UNGUARD;
}

void cGameApp::OpenJoinDialog()
{
    GUARD("cGameApp::OpenJoinDialog");
    if (IsMenuOpen() || g_gameMenu)
        return;
    const int kind = InGameKind();
    const int page = kind == 2   ? GAME_MENU_PAGE_TEAM_SELECT_ANY
                     : kind == 3 ? GAME_MENU_PAGE_TEAM_SELECT
                                 : 0;
    if (!page || InGamePageMissing(page))
        return;
    OpenGameMenu(page);
    UNGUARD;
}

void cGameApp::CloseJoinDialog()
{
    GUARD("cGameApp::CloseJoinDialog");
    // No team chosen: nothing to ask the server for.
    if (g_gameMenu && g_client && g_gameMenu->m_team >= 0)
        g_client->SendJoinTeam(g_gameMenu->m_team);
    UNGUARD;
}

void cGameApp::OpenEquipDialog()
{
    GUARD("cGameApp::OpenEquipDialog");
    if (IsMenuOpen() || g_gameMenu || !g_client)
        return;
    int team = -1;
    if (!g_client->GetClientTeam(&team) || team < 0)
        return;
    if (InGamePageMissing(GAME_MENU_PAGE_EQUIPMENT))
        return;
    cGameMenu* menu = OpenGameMenu(GAME_MENU_PAGE_EQUIPMENT);
    if (!menu)
        return;
    tRespawnEquipment equipment{};
    g_client->GetNextRespawnEquipment(&equipment);
    menu->SetEquipData(equipment, InGameKind() == 3 ? 1 : 0, team);
    UNGUARD;
}

void cGameApp::CloseEquipDialog()
{
    GUARD("cGameApp::CloseEquipDialog");
    if (!g_gameMenu || !g_client)
        return;
    tRespawnEquipment equipment{};
    g_gameMenu->GetEquipData(&equipment);
    g_client->SetNextRespawnEquipment(&equipment);
    UNGUARD;
}

void cGameApp::OpenMultiplayerGameOver()
{
    GUARD("cGameApp::OpenMultiplayerGameOver");
    if (IsMenuOpen() || g_gameMenu)
        return;
    const int page = InGameServerRuns() ? GAME_MENU_PAGE_RESTART_MAP : GAME_MENU_PAGE_WAIT_SERVER;
    if (InGamePageMissing(page))
        return;
    OpenGameMenu(page);
    UNGUARD;
}

void cGameApp::CloseMultiplayerGameOver()
{
    GUARD("cGameApp::CloseMultiplayerGameOver");
    if (g_gameMenu && InGameServerRuns() && g_gameMenu->m_restartMap)
        InGameRequestRestart();
    UNGUARD;
}

void cGameApp::OpenNoteBookDialog()
{
    GUARD("cGameApp::OpenNoteBookDialog");
    if (IsMenuOpen() || !InGameServerRuns())
        return;
    InGameClearObjectiveNotice();
    if (g_hud)
        g_hud->UpdateHud(g_frameTime);
    if (g_gameMenu || InGamePageMissing(GAME_MENU_PAGE_NOTEBOOK))
        return;
    OpenGameMenu(GAME_MENU_PAGE_NOTEBOOK);
    UNGUARD;
}

// --- the frame's share (UpdateMenus) ---

void cGameApp::UpdateConnectingBox()
{
    GUARD("cGameApp::UpdateConnectingBox");
    // Its Cancel closed it, or an error took the player to the front end.
    if (m_bConnectingBox && !g_gameMenu)
        m_bConnectingBox = 0;
    const bool joining = g_client && g_client->GetClientState() == Client_Joining &&
                         !IsMenuOpen() && !InGameOwnServerRuns();
    if (joining && !g_gameMenu)
    {
        if (OpenGameMenu(GAME_MENU_PAGE_CONNECTING))
        {
            m_bConnectingBox = 1;
            LogPrintf(LOG_APP, "connecting to '%s' port %d\n", g_client->GetJoinAddress(),
                      g_client->GetJoinPort());
        }
    }
    else if (!joining && m_bConnectingBox)
    {
        // Through (the lobby or the game takes over), or stopped: the box goes without a word.
        DropGameMenu();
        SetInputMode();
        m_bConnectingBox = 0;
    }
    UNGUARD;
}

void cGameApp::UpdateGameMenuRequests()
{
    GUARD("cGameApp::UpdateGameMenuRequests");
    if (!g_client)
        return;
    UpdateConnectingBox();
    // A new game or a team game's end closes the in-game menu.
    if (g_client->GetCloseGameMenu())
        CloseGameMenu();
    if (g_client->GetOpenDebriefingDialogStatus())
        OpenDebriefingDialog();
    if (g_client->GetOpenNoteBookDialogStatus())
        OpenNoteBookDialog();
    if (g_client->GetOpenJoinDlgStatus())
        OpenJoinDialog();
    if (g_client->GetOpenEquipDlgStatus())
        OpenEquipDialog();
    if (g_client->GetOpenLobyDialogStatus())
        OpenLobbyDialog(LobbyHostFlag());
    // Only the older set has boxes for the server's item lists. A request that comes while
    // another page is open waits for it to close: the server waits for the answer, so it must
    // not be lost.
    if (g_legacyMenus && !IsMenuOpen())
    {
        if (!g_gameMenu && g_client->GetOpenPickDialogStatus())
            OpenPickItemDialog();
        if (!g_gameMenu && g_client->GetOpenInventoryDialogStatus())
            OpenInventoryDialog();
    }
    UNGUARD;
}

void cGameApp::UpdateGameMenu()
{
    GUARD("cGameApp::UpdateGameMenu");
    if (!g_gameMenu)
        return;
    g_gameMenu->UpdateMenu();
    if (g_gameMenu->m_exitRequested)
        m_bQuit = 1;
    else if (g_gameMenu->m_closeRequested)
        CloseGameMenu();
    RescaleHud();
    UNGUARD;
}

// --- the chat line ---

void cGameApp::OpenChat(int mode)
{
    GUARD("cGameApp::OpenChat");
    // No chat over the in-game host: it would have to go before the host.
    if (m_pChatLine || g_gameMenu)
        return;
    if (g_hud)
        g_hud->DeleteStatistics();
    GameMenuInputMode();
    m_pChatLine = SNEW cChatLine(nullptr);
    m_pChatLine->Init(mode);
    g_chatOpen = 1;
    UNGUARD;
}

// --- the keys ---

void cGameApp::UpdateMenuKeys()
{
    GUARD("cGameApp::UpdateMenuKeys");
    if (g_input)
    {
        const int escape = g_input->m_keyStates[kEscapeKey] ? 1 : 0;
        if (escape && !m_escapeLatch && !g_gameMenu)
            m_bMenuRequest = 1;
        m_escapeLatch = escape;
        // The menu opens when the key is let go, so its release does not reach the menu.
        if (m_bMenuRequest && !escape)
        {
            m_bMenuRequest = 0;
            if (g_server && g_server->CanOpenMenus() && !m_pChatLine && !IsMenuOpen())
            {
                // The end table's flag, not the game-over flag: that one lasts only the
                // parse of the message that set it.
                if (g_client && g_client->m_bShowStats && InGameKind() != 1)
                    OpenMultiplayerGameOver();
                else if (!InGamePageMissing(GAME_MENU_PAGE_MAIN))
                    OpenGameMenu(GAME_MENU_PAGE_MAIN);
            }
        }
    }
    if (g_keyActions[KEYACTION_SAY_TEAM].m_value > 0.0f && InGameKind() == 3)
        OpenChat(2);
    if (g_keyActions[KEYACTION_SAY_ALL].m_value > 0.0f && InGameKind() != 1)
        OpenChat(1);
    UNGUARD;
}

void cGameApp::UpdateNoteBookKey()
{
    GUARD("cGameApp::UpdateNoteBookKey");
    const int down = g_keyActions[KEYACTION_NOTE_BOOK].m_value > 0.0f ? 1 : 0;
    const int pressed = down && !m_noteBookLatch;
    m_noteBookLatch = down;
    if (!pressed)
        return;
    if (g_gameMenu && g_gameMenu->m_noteBookOpen)
        CloseGameMenu();
    else if (!IsMenuOpen() && g_client)
        g_client->RequestNoteBook();
    UNGUARD;
}

// The game application's menu hosting: the front end opened and closed, its start request
// turned into a started game, the menus' share of the frame, and the chat line's closing.
#include "app/GameApp.h"
#include "app/GameAppFlags.h"
#include "app/HostRestrictions.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/FileManager.h"
#include "foundation/input/Input.h"
#include "game/World.h"
#include "game/client/QVClient.h"
#include "game/server/QVServer.h"
#include "menu/ChatLine.h"
#include "menu/Menu.h"
#include "menu/Profile.h"
#include "model/ModelData.h"
#include "net/NetClient.h"
#include "objects/GameData.h"
#include "render/Render.h"
#include "sound/Music.h"
#include "sound/QVSoundInterface.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// A start text as the application takes it: at most 32 characters.
void Take32(const char* text, char (&out)[33])
{
    const size_t length = strnlen(text, 32);
    memcpy(out, text, length);
    out[length] = 0;
}

// Keys and mouse go to the open menu, unswapped and upright.
void MenuInputMode()
{
    if (!g_input)
        return;
    g_input->SetMode(1);
    g_input->SwapButtons(0);
    g_input->SwapYAxe(0);
}
} // namespace

void cGameApp::SetInputMode()
{
    GUARD("cGameApp::SetInputMode");
    if (!g_input)
        return;
    g_input->SetMode(0);
    // The mouse as the profile's options set it (Options, Mouse); without a profile, as it is.
    const tProfileControls* controls = g_profile ? &g_profile->controls : nullptr;
    g_input->SwapButtons(controls && controls->invertMouseButtons ? 1 : 0);
    g_input->SwapYAxe(controls && controls->invertVerticalAxis ? 1 : 0);
    UNGUARD;
}

void cGameApp::OpenMenu(const char* text)
{
    GUARD("cGameApp::OpenMenu");
    if (m_pMenu)
        return;
    if (g_soundInterface)
        g_soundInterface->Stop();
    StopMusic();
    WorldUnLoadMap();
    CloseChat();
    DropGameMenu();
    m_pMenu = SNEW cMenu(nullptr);
    g_menuMode = m_menuMode;
    m_pMenu->InitMenu();
    if (text)
    {
        m_pMenu->ErrorMessage(text);
        LogPrintf(LOG_APP, "ERROR : %s\n", text);
        // Also on standard error, for whoever started the program from a shell or script.
        fprintf(stderr, "zrgame: %s\n", text);
        fflush(stderr);
        // The run ends with a failure status whenever it ends: a script that ran the program
        // learns that a game failed.
        m_exitStatus = 1;
    }
    // Last: who waits for the front end finds the error told already.
    LogPrintf(LOG_APP, "front-end menu opened in mode %d\n", m_menuMode);
    MenuInputMode();
    UNGUARD;
}

void cGameApp::CloseMenu()
{
    GUARD("cGameApp::CloseMenu");
    if (!m_pMenu)
        return;
    const int quit = m_pMenu->m_quitRequested;
    // Only the front end's own start carries out the request: the console commands that close
    // it start their game themselves.
    const int start = m_pMenu->m_startRequested;
    SDELETE(m_pMenu);
    m_pMenu = nullptr;
    SetInputMode();
    if (!quit && !m_bQuit && start)
    {
        tMenuStartRequest& r = g_menuStartRequest;
        if (r.m_bPlayRecord)
        {
            std::string relative = std::string("Data\\Library\\") +
                                   std::string(r.m_recordFile, strnlen(r.m_recordFile, 1023));
            const char* found =
                g_fileManager ? g_fileManager->GetInstallPath(relative.c_str()) : nullptr;
            // At most 1024 characters with the terminator.
            const std::string path = std::string(found ? found : relative.c_str()).substr(0, 1023);
            cModelData::SetSkin(0);
            g_networkGame = 1;
            if (g_client && !path.empty())
                g_client->PlayRecordFile(path.c_str());
        }
        else if (r.m_bJoin && g_client)
        {
            g_singlePlayer = 0;
            char address[33], name[33], password[33];
            Take32(r.m_address, address);
            Take32(r.m_playerName, name);
            Take32(r.m_password, password);
            m_menuMode = MENU_MODE_MULTIPLAYER;
            cModelData::SetSkin(0);
            SetLevelName(nullptr);
            g_networkGame = 1;
            g_client->SetMissionTitle(nullptr);
            g_client->Join(address, name, password, cQVClient::kGamePort);
        }
        else if (r.m_bHost && g_server && g_client)
        {
            g_singlePlayer = 0;
            char name[33], level[33], password[33];
            Take32(r.m_playerName, name);
            Take32(r.m_level, level);
            Take32(r.m_password, password);
            m_menuMode = MENU_MODE_MULTIPLAYER;
            cModelData::SetSkin(0);
            g_networkGame = 1;
            // The game the player chose on the host page is the one the server's rules and
            // restrictions take; the data script's choice only stands for dedicated servers.
            if (r.m_gameDefinition >= 0 && r.m_gameDefinition < kMPGameTypeCount)
                g_mpGameTypeIndex = r.m_gameDefinition;
            g_server->StartListen(r.m_maxPlayers, password, 0);
            // The host page's kit and model choices are the profile's allow tables; without a
            // profile the block is an untouched new profile's.
            uint8_t restrictions[sizeof(tRestrictions)] = {};
            const int teamMode = g_mpGameTypeIndex >= 0 && g_mpGameTypeIndex < kMPGameTypeCount
                                     ? g_mpGameTypes[g_mpGameTypeIndex].m_teamMode
                                     : 0;
            if (!g_profile)
                BuildHostRestrictions(restrictions);
            else if (teamMode == 2 || teamMode == 3)
            {
                tRestrictions masks{};
                g_profile->GetRestrictions(teamMode == 3 ? 1 : 0, &masks);
                memcpy(restrictions, &masks, sizeof masks);
            }
            g_server->SetRestrictions(restrictions);
            g_client->SetMissionTitle(nullptr);
            g_server->StartLoby(level);
            g_client->JoinOwnServer(name, password, cQVClient::kGamePort);
        }
        else if (r.m_bSinglePlayer && g_server && g_client)
        {
            g_singlePlayer = 1;
            const cProfileGame* game = g_profile ? g_profile->GetCurrentGame() : nullptr;
            const tGameLevel* level = nullptr;
            if (game && g_gameData && game->currentLevel >= 0 &&
                game->currentLevel < kProfileLevels)
            {
                int index = game->levels[game->currentLevel].levelIndex;
                if (index < 0)
                    index = game->currentLevel;
                if (index < g_gameData->GetLevelCount())
                    level = g_gameData->GetLevel(index);
            }
            if (level)
            {
                m_menuMode = MENU_MODE_SINGLE_PLAYER;
                cModelData::SetSkin(level->m_skin);
                SetLevelName(level->m_bsp);
                char map[1024];
                snprintf(map, sizeof map, "%s", level->m_bsp);
                g_gameData->GetCutscene4Level(level->m_bsp, map);
                // Missions that share a level tell themselves apart by their titles.
                g_client->SetMissionTitle(level->m_name);
                g_networkGame = 0;
                g_server->StopServer();
                g_server->StartListen(1, "", 0);
                g_server->IgnoreRemotes(1);
                g_server->StartGame(map);
                g_client->JoinOwnServer(g_profile->displayName, "", cQVClient::kGamePort);
            }
            else
                LogPrintf(LOG_APP, "no single-player level to start\n");
        }
        if (g_soundInterface)
        {
            SetMusicVolume(g_soundInterface->m_settings.MusicGain);
            g_soundInterface->Set(7, g_soundInterface->m_settings.Gain);
        }
    }
    // Loading the level is no frame time.
    m_clock.Reset();
    m_prevPass = m_pass = m_passStep = m_accumulated = m_lastFrame = 0.0;
    m_bPacingRestart = 1;
    UNGUARD;
}

void cGameApp::UpdateMenus()
{
    GUARD("cGameApp::UpdateMenus");
    UpdateGameMenuRequests();
    if (m_pMenu)
    {
        m_pMenu->UpdateMenu();
        if (m_pMenu->m_quitRequested)
            m_bQuit = 1;
        else if (m_pMenu->m_startRequested)
            CloseMenu();
    }
    UpdateGameMenu();
    if ((m_pMenu || g_gameMenu) && g_input && g_input->GetMode() != 1)
        MenuInputMode();
    if (m_pChatLine)
    {
        m_pChatLine->UpdateMenu();
        if (m_pChatLine->m_bDone)
            CloseChat();
    }
    UNGUARD;
}

void cGameApp::CloseChat()
{
    GUARD("cGameApp::CloseChat");
    if (!m_pChatLine)
        return;
    SDELETE(m_pChatLine);
    m_pChatLine = nullptr;
    SetInputMode();
    g_chatOpen = 0;
    UNGUARD;
}

void cGameApp::DrawMainMenu()
{
    GUARD("cGameApp::DrawMainMenu");
    if (!m_pMenu || !render)
        return;
    m_camera.SetFov(90.0f);
    render->SetCamera(&m_camera);
    m_pMenu->DrawMenu();
    UNGUARD;
}

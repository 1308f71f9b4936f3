// The application's game: the game server and client it owns, the frame that drives them, the
// control of a running game (stop, back to the menus) and the console commands that start,
// join, record and play games.
//
// A program has these once it calls InstallGameHost: that call is what links the game server
// and client into it. Until then the application runs its level view (see GameAppFrame.cpp).
#include "app/FirstPersonGun.h"
#include "app/GameApp.h"
#include "app/GameAppFlags.h"
#include "app/HostRestrictions.h"
#include "app/OperatorConsole.h"
#include "app/hud/Hud.h"
#include "entity/EntityReplicator.h"
#include "entity/ObjEntity.h"
#include "foundation/app/Application.h"
#include "foundation/console/Console.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/Archive.h"
#include "foundation/file/FileManager.h"
#include "foundation/input/Input.h"
#include "foundation/io/CmdLine.h"
#include "fx/FXEye.h"
#include "game/World.h"
#include "game/client/KeyActions.h"
#include "game/client/QVClient.h"
#include "game/server/QVServer.h"
#include "menu/ChatLine.h"
#include "menu/Menu.h"
#include "menu/Profile.h"
#include "menu/Statistics.h"
#include "model/AnimControl.h"
#include "net/NetClient.h"
#include "objects/GameData.h"
#include "objects/level/GameRules.h"
#include "physics/PhysManager.h"
#include "physics/PhysObj.h"
#include "physics/PhysicsObject.h"
#include "platform/Crt.h"
#include "render/Render.h"
#include "render/RenderInterface.h"
#include "render/ShaderManager.h"
#include "sound/Music.h"
#include "sound/QVSoundInterface.h"
#include "world/LevelMap.h"
#include "world/bsp/BspTree.h"
#include "world/light/LightEngine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace
{
// What the server's world holds, for the quick-save lines: its entities (slot, class, position)
// and its physics world's bodies (slot, kind, position) folded into one number, positions to a
// thousandth.
void LogWorldSummary(cQVServer* server, const char* what, const char* name)
{
    uint32_t hash = 2166136261u;
    auto fold = [&hash](int32_t value)
    {
        for (int k = 0; k < 4; ++k)
            hash = (hash ^ uint8_t(uint32_t(value) >> (8 * k))) * 16777619u;
    };
    auto foldPosition = [&fold](const cVector3& p)
    {
        fold(int32_t(lrintf(p.x * 1000.0f)));
        fold(int32_t(lrintf(p.y * 1000.0f)));
        fold(int32_t(lrintf(p.z * 1000.0f)));
    };
    int entities = 0, bodies = 0, joints = 0;
    for (int i = 0; i < server->m_nEntities; ++i)
        if (cObjEntity* entity = server->GetEntity(i))
        {
            ++entities;
            fold(i);
            for (const char* c = entity->GetReplicator()->m_scriptName; c && *c; ++c)
                fold(*c);
            foldPosition(entity->m_pos);
        }
    if (cPhysManager* physics = server->GetPhysManager())
    {
        for (int i = 0; i < physics->m_maxObjects; ++i)
            if (cPhysicsObject* body = physics->m_objects[i])
            {
                ++bodies;
                fold(i);
                fold(body->m_kind);
                if (body->m_body)
                    foldPosition(body->m_body->m_pos);
            }
        joints = physics->m_nJoints;
    }
    LogPrintf(LOG_APP, "Quick %s '%s': %d entities, %d bodies, %d joints, world %08x\n", what, name,
              entities, bodies, joints, hash);
}

void QuickSaveAndLoad(cQVServer* server, const char* name)
{
    GUARD("QuickSaveAndLoad");
    if (!server->QuickSaveGame(name))
    {
        LogPrintf(LOG_APP, "Quick save '%s' failed\n", name);
        return;
    }
    LogWorldSummary(server, "save", name);
    if (!server->QuickLoadGame(name))
    {
        LogPrintf(LOG_APP, "Quick load '%s' failed\n", name);
        return;
    }
    LogWorldSummary(server, "load", name);
    UNGUARD;
}
} // namespace

namespace
{
constexpr uint32_t kHostGreen = 0xff00ff00u;

// The action keys of the frame (DirectInput scan codes).
constexpr int kKeyNumPad0 = 82, kKeyNumPad1 = 79, kKeyNumPad2 = 80, kKeyNumPad3 = 81,
              kKeyNumPad4 = 75, kKeyNumPad5 = 76, kKeyNumPad6 = 77, kKeyNumPad9 = 73,
              kKeyFullStop = 52;

// The client's entity of a wire id: -1 for an id outside the table or naming an empty slot.
int ValidEntity(int id)
{
    if (!g_client || id < 0 || id >= g_client->m_nEntities || !g_client->GetEntity(id))
        return -1;
    return id;
}

// The path of a recording under the install folder's "Data\Library\".
void LibraryPath(const char* file, char* out, size_t size)
{
    char relative[1100];
    snprintf(relative, sizeof relative, "Data\\Library\\%s", file ? file : "");
    const char* path = g_fileManager ? g_fileManager->GetInstallPath(relative) : relative;
    const char* chosen = path ? path : relative;
    const size_t length = strnlen(chosen, size - 1);
    memcpy(out, chosen, length);
    out[length] = 0;
}

// The data folders levels are read from, quoted, for an error that names a missing level.
std::string DataFolders()
{
    std::string list;
    for (int i = 0; g_fileManager && i < g_fileManager->GetArchiveCount(); ++i)
    {
        const char* name = g_fileManager->GetArchive(i)->GetPath();
        std::string path = name ? name : "";
        std::replace(path.begin(), path.end(), '\\', '/');
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        std::error_code error;
        if (path.empty() || !std::filesystem::is_directory(path, error))
            continue;
        list += list.empty() ? "'" : ", '";
        list += path;
        list += "'";
    }
    return list.empty() ? "(none)" : list;
}

void HostStart(cGameApp& app)
{
    app.StartGameEnds();
}
void HostFrame(cGameApp& app, double step)
{
    app.HostFrame(step);
}
void HostDone(cGameApp& app)
{
    app.DoneGameEnds();
}
const tGameHostOps kHostOps = {HostStart, HostFrame, HostDone};

// The server's lines and chat, into the HUD's message list while there is one, and into the log
// also in the lobby, before any HUD (what the players said stays on record after the lines fade).
void HudText(const char* text, int kind)
{
    if (!text)
        return;
    if (g_hud)
        g_hud->AddNewMessage(text, kind);
    // The text comes from the network: control characters would forge lines of the log.
    char line[256];
    size_t n = 0;
    for (; text[n] && n + 1 < sizeof line; ++n)
        line[n] = static_cast<unsigned char>(text[n]) < 32 ? '?' : text[n];
    line[n] = 0;
    LogPrintf(LOG_APP, "message of kind %d: %s\n", kind, line);
}

// One press of an action: 1 on the frame its value is first seen above 0.
int ActionPressed(int action, int& latch)
{
    const int down = g_keyActions[action].m_value > 0.0f ? 1 : 0;
    const int pressed = down && !latch;
    latch = down;
    return pressed;
}
} // namespace

void CreateHud()
{
    GUARD("CreateHud");
    // Nothing would draw it: no application, or no renderer (a headless client).
    if (!render || !g_app)
        return;
    DeleteHud();
    g_hud = SNEW cHud();
    g_hud->SinglePlayerGame(g_singlePlayer);
    if (g_world && g_world->m_levelMap)
        g_hud->SetMapLevel(g_world->m_levelMap);
    g_hud->InitHud();
    if (g_app)
        g_app->SetHudToggle(1);
    g_hud->ShowHud(1);
    UNGUARD;
}

void DeleteHud()
{
    GUARD("DeleteHud");
    if (g_hud)
        SDELETE(g_hud);
    g_hud = nullptr;
    UNGUARD;
}

void InstallGameHost()
{
    g_gameHost = &kHostOps;
}

void cGameApp::StartGameEnds()
{
    GUARD("cGameApp::StartGameEnds");
    if (g_console)
    {
        g_console->AddFunctionV1("Record", s_Record, CONSOLE_STRING, -1);
        g_console->AddFunctionV1("Play", s_Play, CONSOLE_STRING, -1);
        g_console->AddFunctionV1("Stop", s_Stop, -1);
        g_console->AddFunctionV1("Join", s_Join, CONSOLE_STRING, -1);
        g_console->AddFunctionV1("Map", s_Map, CONSOLE_STRING, -1);
        g_console->AddFunctionHiddenV1("aiShowInfo", s_ShowAIInfo, -1);
    }
    if (!g_server)
        g_server = SNEW cQVServer();
    if (!g_client)
        g_client = SNEW cQVClient();
    g_hudTextReceiver = HudText;
    if (g_cmdLine)
    {
        // "-timeout N": the seconds a silent peer keeps its place in a game (0: for ever).
        const int timeout = g_cmdLine->Search("-timeout", 0);
        if (timeout >= 0)
        {
            const char* value = g_cmdLine->Get(timeout + 1);
            char* end = nullptr;
            const long seconds = value ? strtol(value, &end, 10) : -1;
            if (value && end != value && !*end && seconds >= 0 && seconds <= 3600)
                g_gamePeerTimeout = uint32_t(seconds) * 1000u;
            else
                LogPrintf(LOG_APP, "-timeout '%s' is not within 0 to 3600 seconds: %u s\n",
                          value ? value : "", g_gamePeerTimeout / 1000u);
        }
        const int join = g_cmdLine->Search("-join", 0);
        if (join >= 0 && g_cmdLine->Get(join + 1))
            s_Join(g_cmdLine->Get(join + 1));
        const int map = g_cmdLine->Search("-map", 0);
        if (map >= 0 && g_cmdLine->Get(map + 1))
            s_Map(g_cmdLine->Get(map + 1));
        else if (join < 0)
            OpenMenu(nullptr);
    }
    // A dedicated server runs its frames whatever the window's state.
    if (g_server->IsDedicated())
        g_alwaysRun = 1;
    UNGUARD;
}

int cGameApp::RunsWithoutFocus()
{
    cQVServer* server = g_server;
    cQVClient* client = g_client;
    if (server && server->IsDedicated())
        return 1;
    // The players on the other machines would find a frozen host, and a frozen guest's server
    // drops him once he has been silent for its time-out.
    if (!g_networkGame || g_singlePlayer)
        return 0;
    const bool serving = server && (server->GetState() == Server_Listening ||
                                    server->GetState() == Server_GameStarted);
    const bool joined = client && client->GetClientState() != Client_Disconnected;
    return serving || joined ? 1 : 0;
}

void cGameApp::LogPlayerPlace(const char* what)
{
    cQVClient* client = g_client;
    if (!client || client->GetClientState() != Client_GameStarted ||
        ValidEntity(client->GetPlayerEntity()) < 0)
        return;
    const cObjEntity* player = client->GetEntity(client->GetPlayerEntity());
    if (!player)
        return;
    LogPrintf(LOG_APP, "player %s: entity %d at (%.2f, %.2f, %.2f)\n", what,
              client->GetPlayerEntity(), double(player->m_pos.x), double(player->m_pos.y),
              double(player->m_pos.z));
}

void cGameApp::DoneGameEnds()
{
    GUARD("cGameApp::DoneGameEnds");
    // The peers hear that the game ends (the disconnect messages leave at once, unreliable)
    // rather than wait for the silence to tell them; the server's players' slots free at once.
    if (g_client && g_client->GetClientState() != Client_Disconnected)
    {
        g_client->Disconnect();
        g_client->RxTx();
    }
    if (g_server)
        g_server->StopServer();
    WorldUnLoadMap();
    if (g_hudTextReceiver == HudText)
        g_hudTextReceiver = nullptr;
    DeleteHud();
    if (g_client)
        SDELETE(g_client);
    g_client = nullptr;
    if (g_server)
        SDELETE(g_server);
    g_server = nullptr;
    if (g_console)
    {
        g_console->RemoveFunction("Record", s_Record);
        g_console->RemoveFunction("Play", s_Play);
        g_console->RemoveFunction("Stop", s_Stop);
        g_console->RemoveFunction("Join", s_Join);
        g_console->RemoveFunction("Map", s_Map);
        g_console->RemoveFunction("aiShowInfo", s_ShowAIInfo);
    }
    UNGUARD;
}

void cGameApp::HostFrame(double step)
{
    GUARD("cGameApp::HostFrame");
    if (!SlowEnough(step))
        return;
    m_thirdPersonCopy = g_camThirdPerson;
    CountFrameRate();
    tFramePhases phases;
    auto mark = std::chrono::steady_clock::now();
    // The time since the last mark, added to a phase.
    auto lap = [&mark](double& phase)
    {
        const auto now = std::chrono::steady_clock::now();
        phase += std::chrono::duration<double>(now - mark).count();
        mark = now;
    };
    UpdateInput();
    cQVServer* server = g_server;
    // The operator's typing: a line each server step, as a player types one line at a time.
    if (server && server->IsDedicated())
        PollOperatorConsole();
    lap(phases.m_input);
    cQVClient* client = g_client;
    const float frameTime = float(g_frameTime);
    // The world stands still unless a game runs that nobody paused; the front end's models turn
    // on the same clock.
    const bool serverRuns =
        server && server->GetState() == Server_GameStarted && !server->IsPaused();
    const bool clientRuns =
        client && client->GetClientState() == Client_GameStarted && !client->IsPaused();
    AdvanceGlobalTime(m_pMenu || serverRuns || clientRuns ? frameTime : 0.0f);
    const int wasConnected = client ? client->IsConnected() : 0;
    // The player's commands: before the local server's step when it runs the game, so that the
    // server moves the player in the same frame; after it when the game is on another machine.
    const bool clientInGame = client && client->GetClientState() == Client_GameStarted;
    const bool localGame = server && server->GetState() == Server_GameStarted;
    if (clientInGame && localGame)
        client->SendCommandsToServer();
    lap(phases.m_client);
    if (server &&
        (server->GetState() == Server_Listening || server->GetState() == Server_GameStarted))
        server->Update(frameTime);
    lap(phases.m_server);
    if (clientInGame && !localGame)
        client->SendCommandsToServer();
    if (client)
    {
        const int state = client->GetClientState();
        if (state != Client_Joining && state != Client_Disconnected)
            client->RxTx();
        client->ReceiveServerMessages(-1);
        client->Update(frameTime);
    }
    UpdateMenus();
    if (g_world)
        SetBspSide(0);
    if (g_hud && !g_gameMenuOpen && !(g_console && g_console->Opened()))
        g_hud->UpdateHud(g_frameTime);
    lap(phases.m_client);
    // Players coming and going, and the own game showing, in the log (a dedicated server has no
    // other view of them).
    if (server && server->GetState() != Server_NotStarted &&
        server->GetClientCount() != m_nLastClients)
    {
        m_nLastClients = server->GetClientCount();
        LogPrintf(LOG_APP, "%d client(s) on the server\n", m_nLastClients);
    }
    const int shown = client && client->GetClientState() == Client_GameStarted
                          ? ValidEntity(client->GetPlayerEntity())
                          : -1;
    const int serial = shown >= 0 ? client->GetEntity(shown)->m_serial : -1;
    if (shown >= 0 && (shown != m_nLoggedPlayer || serial != m_nLoggedPlayerSerial))
        LogPlayerPlace("spawned");
    m_nLoggedPlayer = shown;
    m_nLoggedPlayerSerial = serial;
    lap(phases.m_client);
    UpdateMusic(step);
    SoundListenerFrame(m_camera.m_vPos, m_camera.m_vDir, m_camera.m_vUp, &m_camera.m_mView);
    lap(phases.m_sound);
    DrawGameFrame();
    lap(phases.m_draw);
    m_phases = phases;
    ++m_nHostFrames;
    if (server && server->IsDedicated())
        RestartEndedDedicatedGame(server, frameTime);
    // A restart asked for in the game (a trigger's level change, the menus' restart).
    if (server && server->IsLevelChangeRequested())
        server->RestartGame();
    // "-quicksave <name>" with "-frames": the last frame saves the running world and loads it
    // back, each step logged with what the world holds, so a run shows both are the same.
    if (m_nFrameLimit > 0 && m_nHostFrames == m_nFrameLimit && server &&
        server->GetState() == Server_GameStarted)
    {
        const int quick = g_cmdLine->Search("-quicksave", 0);
        if (quick >= 0 && g_cmdLine->Get(quick + 1))
            QuickSaveAndLoad(server, g_cmdLine->Get(quick + 1));
    }
    if (server && server->GetError())
    {
        char text[2048];
        const int written = snprintf(text, sizeof text, "SERVER ERROR: '%s'",
                                     cQVServer::GetErrorMessage(server->GetError()));
        // Where it went wrong, for a player who has no menu to read it in.
        if (server->GetError() == SERVER_ERROR_MAP && written > 0 && size_t(written) < sizeof text)
            snprintf(text + written, sizeof text - size_t(written),
                     ": no level '%.200s' in the data folders %s", server->GetMapName(),
                     DataFolders().c_str());
        else if (server->GetError() == SERVER_ERROR_CREATE && written > 0 &&
                 size_t(written) < sizeof text)
            snprintf(text + written, sizeof text - size_t(written),
                     ": the game port %d (UDP) could not be opened", cQVClient::kGamePort);
        server->SetError(0);
        if (client)
            client->SetError(0);
        Return2Menu(text);
    }
    if (client && client->GetError())
    {
        char text[512];
        const int written = snprintf(text, sizeof text, "CLIENT ERROR: '%s'",
                                     cQVClient::GetErrorMessage(client->GetError()));
        // What the player can act on: a name that has no address, or a server that never
        // answered at the address and port he gave.
        const int error = client->GetError();
        if (client->GetJoinAddress()[0] && written > 0 && size_t(written) < sizeof text)
        {
            if (error == CLIENT_ERROR_NO_SUCH_HOST)
                snprintf(text + written, sizeof text - size_t(written),
                         ": no address was found for the server name '%.128s'",
                         client->GetJoinAddress());
            else
                snprintf(text + written, sizeof text - size_t(written),
                         ": the server at %.128s port %d%s", client->GetJoinAddress(),
                         client->GetJoinPort(),
                         error == CLIENT_ERROR_CONNECT ? " did not answer" : "");
        }
        if (server)
            server->SetError(0);
        client->SetError(0);
        Return2Menu(text);
    }
    if (client && client->GetClientState() == Client_Disconnected)
    {
        // Nothing when the menus are where the player is already, nor on a dedicated server.
        if (!m_pMenu && !(server && server->IsDedicated()))
        {
            LogPrintf(LOG_APP, "no client, no dedicated server, return to menus\n");
            Return2Menu(nullptr);
        }
    }
    // A drop while joining is left to the join's next poll, which names it (a refused password,
    // a failed connection) with the error the menus show.
    else if (client && wasConnected && !client->IsConnected() &&
             client->GetClientState() != Client_Joining)
    {
        LogPrintf(LOG_APP, "client disconnected\n");
        Return2Menu(nullptr);
    }
    else if (client && !client->IsConnected() &&
             (client->GetClientState() == Client_WaitForGameToStart ||
              client->GetClientState() == Client_GameStarted))
    {
        LogPrintf(LOG_APP,
                  "inconsistent client state (connect state while client not connected !)\n");
        Return2Menu(nullptr);
    }
    // A third person forced while drawing lasts one frame; the toggle keys change both copies.
    g_camThirdPerson = m_thirdPersonCopy;
    UNGUARD;
}

void cGameApp::UpdateInput()
{
    GUARD("cGameApp::UpdateInput");
    if (g_input)
        g_input->Refresh();
    if (g_console)
    {
        g_console->Update();
        if (g_console->Opened())
            return;
    }
    UpdateMenuKeys();
    if (ActionPressed(KEYACTION_TOGGLE_PERSON, m_personLatch))
    {
        g_camThirdPerson = !g_camThirdPerson;
        m_thirdPersonCopy = !m_thirdPersonCopy;
    }
    if (ActionPressed(KEYACTION_TOGGLE_HUD, m_hudLatch) && g_hud)
    {
        m_bHudToggle = !m_bHudToggle;
        g_hud->ShowHud(m_bHudToggle);
    }
    UpdateNoteBookKey();
    if (!m_bDebug || !g_input)
        return;
    struct tDebugKey
    {
        int m_key;
        int m_action;
    };
    static const tDebugKey kKeys[] = {{kKeyNumPad0, 0}, {kKeyNumPad1, 1}, {kKeyNumPad2, 2},
                                      {kKeyNumPad3, 3}, {kKeyNumPad4, 4}, {kKeyNumPad5, 5},
                                      {kKeyNumPad6, 6}, {kKeyNumPad9, 7}, {kKeyFullStop, 8}};
    for (const tDebugKey& k : kKeys)
    {
        const int down = g_input->m_keyStates[k.m_key] ? 1 : 0;
        const int pressed = down && !m_debugLatch[k.m_action];
        m_debugLatch[k.m_action] = down;
        if (!pressed)
            continue;
        const char* message = nullptr;
        switch (k.m_action)
        {
        case 0:
            rFromServer = !rFromServer;
            message = rFromServer ? "rendering from server" : "rendering from client";
            break;
        case 1:
            g_rDrawPhysModel = !g_rDrawPhysModel;
            message = g_rDrawPhysModel ? "show phys model" : "hide phys model";
            break;
        case 2:
            message = g_rPathGrid > 0 ? "hide path grid" : "show path grid";
            g_rPathGrid = g_rPathGrid > 0 ? 0 : 1;
            break;
        case 3:
            g_camThirdPerson = !g_camThirdPerson;
            m_thirdPersonCopy = !m_thirdPersonCopy;
            message = g_camThirdPerson ? "third person" : "first person";
            break;
        case 4:
            g_aiDisable = !g_aiDisable;
            message = g_aiDisable ? "AI disabled" : "AI enabled";
            break;
        case 5:
            g_noClip = !g_noClip;
            message = g_noClip ? "noClip ON" : "noClip OFF";
            break;
        case 6:
        case 7:
            message = "nothing yet";
            break;
        case 8:
            m_bDrawHudSwitch = !m_bDrawHudSwitch;
            break;
        }
        if (message && g_server)
            g_server->SendTextMessage(message, 0, -1);
    }
    UNGUARD;
}

int cGameApp::GameStarted()
{
    GUARD("cGameApp::GameStarted");
    if (g_server && g_server->IsDedicated() &&
        (g_server->GetState() == Server_Listening || g_server->GetState() == Server_GameStarted))
        return 1;
    if (!g_client || g_client->GetClientState() != Client_GameStarted)
        return 0;
    const int join = g_client->GetJoinState();
    if (join == 2)
        return 0;
    if (join != 0 && ValidEntity(g_client->GetViewEntity()) < 0 &&
        ValidEntity(g_client->GetPlayerEntity()) < 0)
        return 0;
    return 1;
    UNGUARD;
}

void cGameApp::StopGame()
{
    GUARD("cGameApp::StopGame");
    if (g_soundInterface)
        g_soundInterface->Stop();
    LogPlayerPlace("left");
    if (g_client)
    {
        if (g_client->IsRecording())
        {
            cGameApp::Print(kHostGreen, "Stop recording ...");
            g_client->StopRecord();
        }
        g_client->StopPlayRecord();
        g_client->Disconnect();
    }
    if (g_server)
        g_server->StopServer();
    // A single-player game ran over the loopback: the next game uses the network again.
    if (g_client && !g_networkGame)
        g_client->ResetLanDrv();
    WorldUnLoadMap();
    UNGUARD;
}

void cGameApp::Return2Menu(const char* text)
{
    GUARD("cGameApp::Return2Menu");
    // The game's displays go without their closing steps.
    DeleteHud();
    if (m_pMenu)
        return;
    StopGame();
    if (g_server && g_server->IsDedicated())
    {
        LogPrintf(LOG_APP, "Dedicated server was shut down... exiting.\n");
        m_bQuit = 1;
        return;
    }
    OpenMenu(text);
    UNGUARD;
}

namespace
{
// The "-password" of the command line: the host's server takes it, and every client this program
// joins with (its own on a host, "-join" elsewhere) sends it, so a protected server stays joinable.
// The name a command-line join or host plays under: the current profile's multiplayer name, as
// the front end's join page would send it (every player was "Pell Arvo" before).
const char* CommandLinePlayerName()
{
    return g_profile ? g_profile->GetMultiplayerName() : kDefaultMultiplayerName;
}

const char* CommandLinePassword()
{
    if (!g_cmdLine)
        return "";
    const int at = g_cmdLine->Search("-password", 0);
    const char* password = at >= 0 ? g_cmdLine->Get(at + 1) : nullptr;
    return password ? password : "";
}
} // namespace

void cGameApp::s_Join(const char* address)
{
    GUARD("cGameApp::s_Join");
    cGameApp::Print(kWhite, "Connecting to '%s'\n", address ? address : "");
    if (g_app)
        g_app->CloseMenu();
    g_networkGame = 1;
    // A joined game is a network game, never a mission, whatever ran before: the in-game menu
    // and the head-up display ask this flag.
    g_singlePlayer = 0;
    if (g_client)
        g_client->SetMissionTitle(nullptr);
    if (g_client &&
        !g_client->Join(address, CommandLinePlayerName(), CommandLinePassword(),
                         cQVClient::kGamePort))
        LogPrintf(LOG_APP, "could not join '%s'\n", address ? address : "");
    UNGUARD;
}

void cGameApp::s_Map(const char* level)
{
    GUARD("cGameApp::s_Map");
    g_menuStartRequest.m_bHost = 1;
    g_menuStartRequest.m_bPlayRecord = g_menuStartRequest.m_bJoin =
        g_menuStartRequest.m_bSinglePlayer = 0;
    g_singlePlayer = 0;
    if (!level || !*level || strstr(level, ".bsp"))
        return;
    if (g_app)
    {
        g_app->CloseMenu();
        g_app->SetLevelName(level);
    }
    if (!g_server || !g_client)
        return;
    g_client->SetMissionTitle(nullptr);
    int players = 16;
    if (g_server->IsDedicated() && g_cmdLine)
    {
        const int at = g_cmdLine->Search("-maxplayers", 0);
        if (at >= 0)
        {
            const char* value = g_cmdLine->Get(at + 1);
            const int asked = value ? atoi(value) : 0;
            if (asked >= 1 && asked <= 32)
                players = asked;
            else
                LogPrintf(LOG_APP, "-maxplayers '%s' is not within 1 to %d: %d players\n",
                          value ? value : "", 32, players);
        }
    }
    // "-gametype N" chooses the multiplayer game a command-line host plays (0 Deathmatch, 1 Team
    // Deathmatch, 2 Capture The Flag, 3 Survival); without it the game-data script's choice
    // stands. Bots of "srvAddBot()" are plain bots only in the games without teams.
    if (g_cmdLine)
    {
        const int at = g_cmdLine->Search("-gametype", 0);
        if (at >= 0)
        {
            const char* value = g_cmdLine->Get(at + 1);
            char* end = nullptr;
            const long game = value ? strtol(value, &end, 10) : -1;
            if (value && end != value && !*end && game >= 0 && game < kMPGameTypeCount)
                g_mpGameTypeIndex = int32_t(game);
            else
                LogPrintf(LOG_APP, "-gametype '%s' is not within 0 to %d: game %d\n",
                          value ? value : "", kMPGameTypeCount - 1, g_mpGameTypeIndex);
        }
    }
    g_networkGame = 1;
    g_server->StartListen(players, CommandLinePassword(), 0);
    // No setup menu comes before a command-line host: its equipment is the untouched setup's.
    uint8_t restrictions[64];
    BuildHostRestrictions(restrictions);
    g_server->SetRestrictions(restrictions);
    g_client->Disconnect();
    g_server->StartGame(level);
    if (!g_server->IsDedicated())
        g_client->JoinOwnServer(CommandLinePlayerName(), CommandLinePassword(),
                                cQVClient::kGamePort);
    UNGUARD;
}

void cGameApp::s_Stop()
{
    GUARD("cGameApp::s_Stop");
    if (g_app)
        g_app->StopGame();
    UNGUARD;
}

void cGameApp::s_Record(const char* file)
{
    GUARD("cGameApp::s_Record");
    // Only from the menus; this build has none open during a game.
    cGameApp::Print(kRed, "Records can be started only from menus");
    (void)file;
    UNGUARD;
}

void cGameApp::s_Play(const char* file)
{
    GUARD("cGameApp::s_Play");
    char path[1024];
    LibraryPath(file, path, sizeof path);
    g_menuStartRequest.m_bPlayRecord = 1;
    g_menuStartRequest.m_bHost = 1;
    g_menuStartRequest.m_bJoin = g_menuStartRequest.m_bSinglePlayer = 0;
    if (!g_app)
        return;
    g_app->CloseMenu();
    g_app->StopGame();
    g_networkGame = 1;
    if (g_client)
        g_client->PlayRecordFile(path);
    UNGUARD;
}

void cGameApp::s_ShowAIInfo()
{
    GUARD("cGameApp::s_ShowAIInfo");
    static const char* const kClasses[5] = {"obj_agent", "obj_tango", "obj_Bot", "obj_protectee",
                                            "obj_civilian"};
    static const char* const kLabels[5] = {"Agent count:       %d", "Tango count:       %d",
                                           "Bot   count:       %d", "Protectee count:   %d",
                                           "Civilian count:    %d"};
    int counts[2][5] = {};
    if (g_server)
        for (int i = 0; i < g_server->m_nEntities; ++i)
        {
            cObjEntity* e = g_server->GetEntity(i);
            if (!e)
                continue;
            for (int k = 0; k < 5; ++k)
                if (e->IsEntityKindOf(kClasses[k]))
                    ++counts[e->m_bDead ? 1 : 0][k];
        }
    for (int dead = 0; dead < 2; ++dead)
    {
        if (dead)
            cGameApp::Print(kWhite, "         ");
        cGameApp::Print(kWhite, "%s", dead ? "Dead AIs:" : "Alive AIs:");
        cGameApp::Print(kWhite, "-------------------------");
        for (int k = 0; k < 5; ++k)
            cGameApp::Print(kWhite, kLabels[k], counts[dead][k]);
    }
    UNGUARD;
}

// The own player's view: the eyes above the entity, the head turning about the neck, first or
// third person.
void cGameApp::PlaceOwnPlayerCamera(cObjEntity* player)
{
    GUARD("cGameApp::PlaceOwnPlayerCamera");
    if (render)
        render->SetViewPortRect(nullptr);
    const float eyeHeight = g_client->GetHeadHeight();
    cVector3 angles = player->m_angle;
    if (eyeHeight < 0.8f)
    {
        // Lying on the ground: the client's own view angles, seen from outside.
        angles = g_client->m_viewAngles;
        g_camThirdPerson = 1;
    }
    const cVector3 neck(player->m_pos.x, player->m_pos.y + eyeHeight - 0.6f, player->m_pos.z);
    const cMatrix3 head = cFirstPersonGun::ViewRotation(
        cVector3(angles.x + g_camAngleUp, angles.y - g_camAngle, angles.z));
    const cVector3 up = MulVectorMatrix33(cVector3(0.0f, 0.6f, 0.0f), head);
    cVector3 eye(neck.x + up.x, neck.y + up.y, neck.z + up.z);
    // Looking down swings the eyes up to 0.6 ahead of a body 0.3 wide: against a wall they would
    // pass through it. They stay short of the first wall between neck and eyes by the reach of
    // the near plane's corners, so no corner of the view reaches past the wall either.
    if (g_world)
    {
        const float tanX = m_camera.m_fTanX, tanY = m_camera.m_fTanY;
        const float margin = m_camera.m_fZNear * std::sqrt(1.0f + tanX * tanX + tanY * tanY);
        cVector3 along = up;
        const float length = along.Length();
        tRayHit hit;
        if (length > 0.0f && along.Normalize() &&
            g_world->RayHit(neck, along, length + margin, &hit, 0x435))
        {
            const cVector3 d(hit.m_point.x - neck.x, hit.m_point.y - neck.y,
                             hit.m_point.z - neck.z);
            const float reach = std::min(std::max(d.Length() - margin, 0.0f), length);
            eye = cVector3(neck.x + along.x * reach, neck.y + along.y * reach,
                           neck.z + along.z * reach);
        }
    }
    m_storedCameraPos = eye;
    m_storedViewAngles = angles;
    m_camera.SetPosition(eye);
    m_camera.SetRotation(cFirstPersonGun::ViewRotation(angles));
    if (g_firstPersonGun && !g_client->IsPaused())
    {
        const int moving = g_keyActions[KEYACTION_FORWARD].m_value != 0.0f ||
                           g_keyActions[KEYACTION_BACKWARD].m_value != 0.0f ||
                           g_keyActions[KEYACTION_STRAFE_LEFT].m_value != 0.0f ||
                           g_keyActions[KEYACTION_STRAFE_RIGHT].m_value != 0.0f;
        const int running = g_keyActions[KEYACTION_RUN].m_value != 0.0f;
        g_firstPersonGun->UpdatePos(eye, angles, moving, running, float(g_frameTime));
    }
    const int side = GetBspSide();
    SetBspSide(0);
    // The gun's lights shine as the player's own lights do (the character's light mask), on the
    // client's links. An unarmed player has no gun model: no light calls at all.
    const bool gunLights = g_firstPersonGun && g_firstPersonGun->HasGunModel();
    if (gunLights)
    {
        g_firstPersonGun->LightsSetBits(player->m_reserved7);
        g_firstPersonGun->LightsUpdate();
    }
    const cMatrix3 view = cFirstPersonGun::ViewRotation(angles);
    const cVector3 direction(view.m[2][0], view.m[2][1], view.m[2][2]);
    if (g_hud)
    {
        g_hud->SetPlayerDirection(direction);
        // The radar's centre: the fraction of the map's width and depth from its corner (a map
        // that holds no extent places nothing).
        const cLevelMap* map = g_world ? g_world->m_levelMap : nullptr;
        if (map && map->m_width > 0.0f && map->m_depth > 0.0f)
            g_hud->SetPlayerPosition(cVector3(
                (player->m_pos.x - map->m_bounds.m_min.x) / map->m_width, player->m_pos.y + 1.0f,
                (player->m_pos.z - map->m_bounds.m_min.z) / map->m_depth));
    }
    if (!g_camThirdPerson)
    {
        if (gunLights)
            g_firstPersonGun->LightsLinkBsp();
    }
    else
    {
        // Behind the head along the reversed view, short of any wall it meets.
        const cVector3 back(-direction.x, -direction.y, -direction.z);
        float reach = g_camDistance;
        tRayHit hit;
        if (g_world && g_world->RayHit(eye, back, g_camDistance, &hit, 0x435))
        {
            const cVector3 d(hit.m_point.x - eye.x, hit.m_point.y - eye.y, hit.m_point.z - eye.z);
            // Never in front of the eyes, however close the wall.
            reach = std::max(d.Length() - 0.3f, 0.0f);
        }
        m_camera.SetPosition(
            cVector3(eye.x + back.x * reach, eye.y + back.y * reach, eye.z + back.z * reach));
        m_camera.SetRotation(cFirstPersonGun::ViewRotation(
            cVector3(angles.x + g_camAngleUp, angles.y - g_camAngle, 0.0f)));
        if (gunLights)
            g_firstPersonGun->LightsUnlinkBsp();
    }
    SetBspSide(side);
    UNGUARD;
}

void cGameApp::SetCamera()
{
    GUARD("cGameApp::SetCamera");
    // The view effects set the draw flags they need anew each frame (night vision's full
    // light, the scope's and binoculars' flag): kept, one would outlive its effect.
    m_camera.m_nDrawFlags = 0;
    if (g_firstPersonGun)
        g_firstPersonGun->SetGunModel(g_client ? g_client->GetViewModelEntity() : nullptr);
    if (g_camFov != m_lastFov)
    {
        g_camFov = g_camFov < 10.0f ? 10.0f : g_camFov > 179.0f ? 179.0f : g_camFov;
        cGameApp::Print(kRed, "cam_fov set to %.0f", double(g_camFov));
        m_lastFov = g_camFov;
    }
    if (render)
        m_camera.SetProjection(g_camFov,
                               float(render->m_config.nHeight) / float(render->m_config.nWidth),
                               m_camera.m_fRatio, m_camera.m_fZNear, m_camera.m_fZFar);
    if (!g_client)
        return;
    // The gun's owner is the local player, whose shells start at the gun's exhaust.
    const int own = ValidEntity(g_client->GetPlayerEntity());
    if (g_firstPersonGun)
        g_firstPersonGun->SetOwnerId(own >= 0 ? uint16_t(own) : uint16_t(0xFFFF));
    const int view = ValidEntity(g_client->GetViewEntity());
    if (view >= 0 && view != own)
    {
        // A followed entity or a cut-scene camera: letter-boxed.
        cObjEntity* e = g_client->GetEntity(view);
        if (render)
        {
            render->ClearTarget(0xff000000);
            const int32_t w = render->m_config.nWidth, h = render->m_config.nHeight;
            const int32_t rect[4] = {0, h / 8, w, h - h / 8};
            render->SetViewPortRect(rect);
        }
        m_camera.SetPosition(e->m_pos);
        m_camera.SetRotation(cFirstPersonGun::ViewRotation(e->m_angle));
        FollowedViewEffects();
    }
    else if (view >= 0 && view == own)
    {
        PlaceOwnPlayerCamera(g_client->GetEntity(own));
        OwnViewEffects();
    }
    else if (view < 0 && g_client->GetJoinState() != 0)
    {
        // The camera stays where it is.
    }
    else
    {
        if (render)
            render->SetViewPortRect(nullptr);
        m_camera.SetPosition(g_client->m_cameraPos);
        m_camera.SetRotation(cFirstPersonGun::ViewRotation(g_client->m_viewAngles));
    }
    if (g_fxEye)
    {
        g_fxEye->m_pCamera = &m_camera;
        g_fxEye->Update();
    }
    if (render)
        render->SetCamera(&m_camera);
    UNGUARD;
}

void cGameApp::FollowedViewEffects()
{
    GUARD("cGameApp::FollowedViewEffects");
    if (!g_fxEye || !g_client)
        return;
    cFXEye& fx = *g_fxEye;
    const int kind = g_client->m_cameraEffect;
    if (kind < 128)
    {
        fx.Zoom(g_client->m_cameraEffectLevel, kind);
        fx.m_bZoomCamera = 1;
        fx.m_bNightVisionAllowed = 0;
    }
    else if (kind <= 129)
    {
        fx.DoNightVision(1);
        fx.m_bNightVisionAllowed = 1;
        fx.m_bNightVisionCamera = kind == 129 ? 1 : 0;
        fx.m_bZoomCamera = 0;
    }
    else if (kind <= 139)
    {
        fx.m_bFadeDraw = 1;
        fx.DoFade(kind);
    }
    UNGUARD;
}

void cGameApp::OwnViewEffects()
{
    GUARD("cGameApp::OwnViewEffects");
    if (!g_fxEye || !g_client)
        return;
    const float health = float(g_client->m_health);
    cFXEye& fx = *g_fxEye;
    const tClientData& data = g_client->GetClientData();
    const int firstPerson = g_camThirdPerson ? 0 : 1;
    // Any game over the server reported, single player or multiplayer.
    const int playing = g_client->m_bGameOver || g_client->m_bShowStats ? 0 : 1;
    fx.m_bBlindDraw = firstPerson;
    fx.DoNightVision(data.m_eyeBits & 0x01 ? 1 : 0);
    fx.m_bNightVisionAllowed = firstPerson;
    fx.m_bNightVisionCamera = 0;
    // The binoculars' view replaces the weapon's zoom.
    if (data.m_eyeBits & 0x02)
        fx.Zoom(0.8f, 2);
    else
        fx.Zoom(data.m_zoomLevel, data.m_zoomKind);
    fx.m_bZoomCamera = firstPerson && playing;
    fx.m_bHurtCamera = firstPerson && playing;
    fx.m_bDizzyCamera = firstPerson && playing && g_profile && g_profile->lowHealthDizzy ? 1 : 0;
    fx.m_bFadeDraw = 1;
    if (health < 25.0f && rand() % 500 == 0)
        fx.DoEyeDizzy();
    if (health < m_lastHealth - 4.0f)
    {
        fx.DoFade(130);
        fx.DoEyeHurt();
        m_lastHealth = health;
    }
    else if (health > m_lastHealth)
        m_lastHealth = health;
    UNGUARD;
}

void cGameApp::DrawLevel()
{
    GUARD("cGameApp::DrawLevel");
    if (g_client && ValidEntity(g_client->GetViewEntity()) < 0 && g_client->GetJoinState() == 2)
        return;
    SetBspSide(rFromServer && g_server ? 1 : 0);
    if (g_world && m_bDrawLevel)
    {
        DrawBspFrame(g_world);
        if (g_rPathGrid >= 1 && g_rPathGrid <= 3)
            DrawPathGrid();
    }
    UNGUARD;
}

void cGameApp::DrawEyeFx()
{
    GUARD("cGameApp::DrawEyeFx");
    if (g_fxEye)
        g_fxEye->Draw();
    UNGUARD;
}

// The own player's weapon or, seen from behind, where its shots would go.
void cGameApp::Draw1stPerson()
{
    GUARD("cGameApp::Draw1stPerson");
    if (!g_client)
        return;
    const int own = ValidEntity(g_client->GetPlayerEntity());
    const int view = ValidEntity(g_client->GetViewEntity());
    const bool ownView = own >= 0 && (view < 0 || view == own);
    int crossHair = 0;
    if (!g_camThirdPerson)
    {
        if (ownView && g_firstPersonGun && g_firstPersonGun->HasGunModel())
        {
            if (g_fxEye && g_fxEye->m_nZoomKind != 0)
                g_firstPersonGun->UpdateAnimation();
            else if (render)
            {
                const float fov = std::trunc(m_camera.m_fFov);
                m_camera.SetProjection(g_gunFov, m_camera.m_fAspect, m_camera.m_fRatio,
                                       m_camera.m_fZNear, m_camera.m_fZFar);
                render->SetCamera(&m_camera);
                // The gun is drawn over the level, never into it: up against a wall the level's
                // depth hid it whole. What the level queued goes out before its depth goes.
                render->Flush();
                render->ClearZBuffer();
                g_firstPersonGun->Draw();
                crossHair = 1;
                m_camera.SetProjection(fov, m_camera.m_fAspect, m_camera.m_fRatio,
                                       m_camera.m_fZNear, m_camera.m_fZFar);
                render->SetCamera(&m_camera);
            }
        }
    }
    else if (ownView && g_world && g_client->GetClientData().m_weaponModel != kNoModelIndex)
        DrawAimMarker();
    if (g_hud)
        g_hud->ShowCrossHair(crossHair);
    UNGUARD;
}

void cGameApp::DrawAimMarker()
{
    GUARD("cGameApp::DrawAimMarker");
    if (!render)
        return;
    constexpr float kReach = 15.0f, kArm = 0.15f, kStub = 0.03f, kLift = 0.008f;
    constexpr uint32_t kMarkerColour = 0xff6dbd52u;
    const cMatrix3 view = cFirstPersonGun::ViewRotation(m_storedViewAngles);
    const cVector3 direction(view.m[2][0], view.m[2][1], view.m[2][2]);
    const cVector3& from = m_storedCameraPos;
    // Facing the eye where the ray meets nothing.
    cVector3 at(from.x + direction.x * kReach, from.y + direction.y * kReach,
                from.z + direction.z * kReach);
    cVector3 normal(-direction.x, -direction.y, -direction.z);
    tRayHit hit;
    if (g_world && g_world->RayHit(from, direction, kReach, &hit, 0x605))
    {
        at = hit.m_point;
        cVector3 surface = hit.m_normal;
        if (surface.Normalize())
            normal = surface;
    }
    // Two arms along the surface, square to each other, and a stub standing off it.
    const cVector3 helper = std::fabs(normal.y) < 0.9f ? cVector3(0, 1, 0) : cVector3(1, 0, 0);
    cVector3 u = CrossProduct(helper, normal);
    u.Normalize();
    const cVector3 v = CrossProduct(normal, u);
    const cVector3 c(at.x + normal.x * kLift, at.y + normal.y * kLift, at.z + normal.z * kLift);
    auto along = [&c](const cVector3& axis, float length)
    { return cVector3(c.x + axis.x * length, c.y + axis.y * length, c.z + axis.z * length); };
    render->DrawLine3D(along(u, -kArm), along(u, kArm), kMarkerColour);
    render->DrawLine3D(along(v, -kArm), along(v, kArm), kMarkerColour);
    render->DrawLine3D(c, along(normal, kStub), kMarkerColour);
    UNGUARD;
}

void cGameApp::RestartEndedDedicatedGame(cQVServer* server, float frameTime)
{
    GUARD("cGameApp::RestartEndedDedicatedGame");
    const cObjGameRules* rules = server->GetGameRules();
    // The server pauses its game when it tells the players it is over.
    const bool ended = server->GetState() == Server_GameStarted && server->IsPaused() && rules &&
                       rules->IsGameFinished();
    if (!ended)
    {
        m_endedGameSeconds = -1.0f;
        return;
    }
    if (m_endedGameSeconds < 0.0f)
    {
        m_endedGameSeconds = 0.0f;
        LogPrintf(LOG_SERVER, "the game is over: map '%s' starts again in %d s\n",
                  server->GetMapName(), int(kEndedGameSeconds));
        return;
    }
    m_endedGameSeconds += std::max(frameTime, 0.0f);
    if (m_endedGameSeconds < kEndedGameSeconds)
        return;
    m_endedGameSeconds = -1.0f;
    LogPrintf(LOG_SERVER, "map '%s' starts again\n", server->GetMapName());
    server->RestartGame();
    UNGUARD;
}

void cGameApp::DrawHud()
{
    GUARD("cGameApp::DrawHud");
    if (!g_client)
        return;
    const int own = ValidEntity(g_client->GetPlayerEntity());
    const int view = ValidEntity(g_client->GetViewEntity());
    const bool ownView = own >= 0 && (view < 0 || view == own);
    if (!g_client->m_bShowStats)
    {
        if (g_hud)
        {
            const tClientData& data = g_client->GetClientData();
            g_hud->SetWeapon(data.m_weaponType);
            g_hud->SetFireMode(data.m_fireMode);
            g_hud->SetAmmo(data.m_clips, data.m_shotsLeft);
            g_hud->SetRecul(data.m_recoil);
            g_hud->SetHealth(float(g_client->m_health));
            g_hud->SetBreathing(g_client->IsExhausted());
            g_hud->SetBClock(data.m_bombClock);
            g_hud->SetGClock(g_client->GetServerGameTime());
            g_hud->SetArmorType(data.m_armorType);
            g_hud->SetCustom(data.m_ammoKind);
            if (ownView)
            {
                g_hud->DrawHud();
                return;
            }
        }
        if (g_client->GetJoinState() == 0 && g_hud &&
            (g_hud->m_bStatistics || g_hud->m_bServerInfo))
            g_hud->DrawEndHud();
        return;
    }
    // The multiplayer game is over: the score table stays up with the end text.
    if (g_chatOpen || !g_hud)
        return;
    if (g_hud->m_pStatistics && g_hud->m_bServerInfo)
        g_hud->DeleteStatistics();
    if (!g_hud->m_pStatistics && !g_singlePlayer && !(g_console && g_console->Opened()) &&
        !g_gameMenu && g_createStatistics)
    {
        g_hud->m_bStatistics = 1;
        g_hud->m_pStatistics = g_createStatistics();
        if (g_hud->m_pStatistics)
        {
            g_hud->m_pStatistics->Init();
            g_hud->m_pStatistics->SetColor(0xff45dc90u);
            g_hud->m_pStatistics->SetPlayers(g_client->GetJoinedClientCount(), "");
        }
    }
    g_hud->m_bGameOver = 1;
    g_hud->SetStatisticsMessage(g_client->m_gameOverText[0] ? g_client->m_gameOverText
                                                            : "Game Over");
    if (g_hud->m_pStatistics)
        g_hud->DrawEndHud();
    UNGUARD;
}

void cGameApp::DrawChat()
{
    GUARD("cGameApp::DrawChat");
    if (m_pChatLine)
        m_pChatLine->DrawMenu();
    UNGUARD;
}

void cGameApp::DrawGameFrame()
{
    GUARD("cGameApp::DrawGameFrame");
    if (!render)
        return;
    if (shaderManager)
        shaderManager->Animate(float(m_accumulated));
    // Nothing to show: nothing is cleared or presented; the first two frames of a game neither.
    // The front end always shows.
    const bool menu = m_pMenu != nullptr;
    // Before the game starts, the lobby of a hosted or joined game (with the boxes over it), or
    // the box of a join on its way, is the whole picture.
    const bool pagesOnly =
        !menu && g_gameMenu && (g_gameMenu->m_lobbyDialog || m_bConnectingBox) && !GameStarted();
    if (!menu && !pagesOnly)
    {
        if (!GameStarted())
        {
            m_nGameStartFrames = 0;
            return;
        }
        if (m_nGameStartFrames < 2)
        {
            ++m_nGameStartFrames;
            return;
        }
    }
    const bool dedicated = g_server && g_server->IsDedicated();
    if (!render->BeginFrame(0xff000000))
        return;
    render->SetViewPortRect(nullptr);
    if (menu)
        DrawMainMenu();
    else if (pagesOnly)
    {
        m_nGameStartFrames = 0;
        DrawGameMenu();
    }
    else if (!dedicated)
    {
        // The view's drawing may change the lighting (night vision brightens the ambient colour
        // for this frame only): it is put back once the game view is drawn.
        float ambient[4] = {};
        if (g_lightEngine)
            memcpy(ambient, g_lightEngine->m_ambient, sizeof ambient);
        if (g_lightEngine && g_client)
            g_lightEngine->m_currentTime = GetGlobalTime();
        SetCamera();
        if (g_client)
            g_client->PreDrawClientScript();
        DrawLevel();
        Draw1stPerson();
        DrawEyeFx();
        if (g_client)
            g_client->PostDrawClientScript();
        if (m_bDrawHudSwitch)
            DrawHud();
        DrawChat();
        DrawGameMenu();
        if (g_lightEngine)
            memcpy(g_lightEngine->m_ambient, ambient, sizeof ambient);
        if (g_soundInterface)
            g_soundInterface->EnableEnvSound(1);
    }
    else
        m_camera.SetProjection(g_camFov, m_camera.m_fAspect, m_camera.m_fRatio, m_camera.m_fZNear,
                               m_camera.m_fZFar);
    DrawConsole();
    DrawStatistics();
    ++m_nFramesDrawn;
    if (!render->EndFrame(1) && renderInterface)
        renderInterface->ResetRender(g_hWnd, render->m_nApi, &renderInterface->m_displayConfig, 0);
    // "-snapshot": the first frame the program shows and, where that was a join's box or a
    // lobby page, the first frame of the game's own view as well.
    const bool gameView = !menu && !pagesOnly && !dedicated;
    if (m_bSnapshotFirst && (m_nFramesDrawn == 1 || (gameView && !m_bGameViewShot)))
        render->SnapShoot();
    if (gameView)
        m_bGameViewShot = 1;
    const int printScreen = g_input && g_input->m_keyStates[183] ? 1 : 0;
    if (printScreen && !m_bPrintScreenLatch)
        render->SnapShoot();
    m_bPrintScreenLatch = printScreen;
    UNGUARD;
}

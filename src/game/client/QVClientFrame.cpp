// cQVClient's frame: the state machine from joining to playing, the level's start and one frame
// of the mirrored world.
#include "entity/ObjEntity.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "game/GameFlags.h"
#include "game/World.h"
#include "game/client/ClientOverlays.h"
#include "game/client/QVClient.h"
#include "objects/ObjectVars.h"
#include "sound/QVSoundInterface.h"
#include "world/bsp/BspRecords.h"
#include "world/bsp/BspTree.h"
#include "world/light/LightEngine.h"

namespace
{
// The own player looks through his own eyes: he is the view (or there is none), the view is not
// the third person, and he stands (a lying player is seen from outside).
bool OwnFirstPersonView(const cQVClient& client)
{
    const int own = client.GetPlayerEntity(), view = client.GetViewEntity();
    return own >= 0 && (view < 0 || view == own) && !g_camThirdPerson &&
           client.GetHeadHeight() >= 0.8f;
}
} // namespace

namespace
{
constexpr int kQueryAI = 0;
}

void cQVClient::Update(double frameTime)
{
    GUARD("cQVClient::Update");
    const float t = float(frameTime);
    SetBspSide(0);
    if (!m_bPaused)
    {
        m_timeSinceGameStart += t;
        m_timeSinceServerTime += t;
    }
    switch (m_state)
    {
    case Client_Joining:
        PollJoin();
        break;
    case Client_WaitForGameToStart:
        WaitForGameStart();
        break;
    case Client_StartingGame:
        StartingGame();
        break;
    case Client_GameStarted:
        GameStarted(t);
        break;
    case Client_ConnectFailed:
    {
        // A failure that said why (a name without an address) keeps its word.
        const int reason = GetError() ? GetError() : int(CLIENT_ERROR_CONNECT);
        Disconnect();
        LogPrintf(LOG_CLIENT, "Client_ConnectFailed\n");
        SetError(reason);
        SetState(Client_Disconnected);
        break;
    }
    case Client_AuthFailed:
        Disconnect();
        LogPrintf(LOG_CLIENT, "Client_AuthFailed\n");
        SetError(CLIENT_ERROR_AUTH);
        SetState(Client_Disconnected);
        break;
    default:
        break;
    }
    UNGUARD;
}

void cQVClient::StartingGame()
{
    GUARD("cQVClient::StartingGame");
    DeleteAllObjects();
    ClearClientScript();
    // The name came from the server: the world's check of map names is the only one it passes.
    if (!WorldLoadMap(m_mapName))
    {
        SendGameLoaded(0);
        SetError(CLIENT_ERROR_MAP);
        SetState(Client_WaitForGameToStart);
        return;
    }
    ExecuteScript(g_world ? g_world->m_entityText : nullptr);
    g_clientModelCount = 0;
    DuplicateWorldModelList(g_clientModelNames, &g_clientModelCount);
    if (g_clientModelCount != m_gameStart->m_modelCount)
    {
        SetError(CLIENT_ERROR_MISMATCH);
        SendGameLoaded(0);
        return;
    }
    if (g_soundInterface)
        g_soundInterface->LoadEnvSounds();
    clLoadMaterialSounds();
    if (g_lightEngine && m_gameStart->m_lightBytes > 0)
    {
        const int size = g_lightEngine->GetLightsStatesSize();
        if (size == m_gameStart->m_lightBytes)
            g_lightEngine->SetLightsStates(m_gameStart->m_lights, m_gameStart->m_lightBytes);
        else
            LogPrintf(LOG_SERVER,
                      "WARNING: got %d lights but map has %d lights!, message ignored.\n",
                      m_gameStart->m_lightBytes, size);
    }
    if (g_world && g_world->m_brushes)
    {
        // The indices came from the server: one the level does not have changes nothing.
        int skipped = 0;
        for (int i = 0; i < m_gameStart->m_brushCount; ++i)
        {
            const int brush = m_gameStart->m_brushes[i];
            if (brush >= g_world->m_brushCount)
            {
                ++skipped;
                continue;
            }
            g_world->m_brushes[brush].m_flags &= ~int32_t(BSP_BRUSH_STANDING);
            if (g_world->m_brushPortals && g_world->m_brushPortals[brush] >= 0)
                g_world->SetPortalState(g_world->m_brushPortals[brush], 1);
        }
        if (skipped)
        {
            LogPrintf(LOG_CLIENT,
                      "game start: %d broken brushes are not in the level (%d brushes), skipped\n",
                      skipped, g_world->m_brushCount);
            CountGameMsgRefused(GAME_SIDE_CLIENT, GAME_REFUSED_BRUSH_INDEX);
        }
    }
    m_bPaused = 0;
    // The view model entity comes with the model entities' class; without it there is none.
    m_viewModel = CreateEntity("model_entity", 0);
    if (m_viewModel)
        m_viewModel->m_nWorldRef = GetWorldRefCount();
    // The level is in: the player's head-up display for it.
    ClientCreateHud();
    SendGameLoaded(1);
    g_gameMenuOpen = 0;
    g_chatOpen = 0;
    m_timeSinceGameStart = 0;
    ResetMenuBools();
    SetState(Client_GameStarted);
    UNGUARD;
}

void cQVClient::GameStarted(float frameTime)
{
    GUARD("cQVClient::GameStarted");
    // What came before the connection closed is read first: a server that ends says so (its
    // disconnect message) just before it closes, and the player is to hear why.
    while (ReceiveMessage())
        ParseMessage();
    if (m_state != Client_GameStarted)
        return;
    if (!IsConnected())
    {
        SetState(Client_Disconnected);
        return;
    }
    // A server that stopped answering (its machine or its network gone) ends the game as its
    // disconnect message would.
    cLanDataChannel* channel = GetChannel();
    if (m_state == Client_GameStarted && g_gamePeerTimeout > 0 && channel &&
        channel->GetSilence() > g_gamePeerTimeout)
    {
        LogPrintf(LOG_CLIENT, "the server has been silent for %u ms: the game ends\n",
                  channel->GetSilence());
        Disconnect();
        SetError(CLIENT_ERROR_DISCONNECTED);
        SetState(Client_Disconnected);
        return;
    }
    if (!m_bPaused)
    {
        if (g_lightEngine)
            g_lightEngine->m_currentTime = m_serverTime;
        ClInterpolation();
        BspQueryLogin(kQueryAI);
        for (int i = 0; i < m_nEntities; ++i)
        {
            cObjEntity* entity = m_entities[i];
            if (!entity)
                continue;
            entity->Update(frameTime);
            if (m_entities[i] == entity && (entity->m_flags & kEntityFlagRemove))
                RemoveEntity2(entity, 1);
        }
        for (int i = 0; i < m_nTempEntities; ++i)
        {
            cObjEntity* entity = m_tempEntities[i];
            if (!entity)
                continue;
            entity->Update(frameTime);
            if (m_tempEntities[i] == entity && (entity->m_flags & kEntityFlagRemove))
                RemoveTempEntity2(entity, 1);
        }
        BspQueryLogout(kQueryAI);
        SetBspSide(0);
        UpdateClientScript(frameTime);
        if (g_world)
        {
            const int world = GetWorldRefCount();
            for (int i = 0; i < m_nEntities; ++i)
            {
                cObjEntity* entity = m_entities[i];
                if (!entity || entity->m_nWorldRef != world)
                    continue;
                if (!entity->m_bActive)
                {
                    entity->LightsUnlinkBsp();
                    g_world->ClearEntity(entity);
                    continue;
                }
                entity->UpdateAABB();
                // The own body seen from its own eyes would cover the view with the inside of
                // the head and the arms: it leaves the level's drawing while the view is first
                // person, its lights (the flash light) still shine.
                if (i == m_playerEntity && OwnFirstPersonView(*this))
                    g_world->ClearEntity(entity);
                else
                    g_world->UpdateEntity(entity);
                entity->LightsUpdate();
                entity->LightsLinkBsp();
            }
            for (int i = 0; i < m_nTempEntities; ++i)
            {
                cObjEntity* entity = m_tempEntities[i];
                if (!entity || entity->m_nWorldRef != world)
                    continue;
                entity->UpdateAABB();
                g_world->UpdateEntity(entity);
            }
        }
    }
    ClRefreshSound(frameTime);
    SendMessages();
    UNGUARD;
}

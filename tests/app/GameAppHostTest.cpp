// The application's game on the real game server and client in one process, over the loopback
// driver (as a single-player start makes it): the frame that drives them, the first two frames
// of a game drawn as nothing, errors turned into one way back to the (missing) menus, and the
// end of a game.
#include "ModelBuilder.h"
#include "app/FirstPersonGun.h"
#include "app/GameApp.h"
#include "app/GameAppFlags.h"
#include "app/hud/Hud.h"
#include "entity/EntityReplicator.h"
#include "entity/ObjEntity.h"
#include "entity/ObjManager.h"
#include "foundation/console/Console.h"
#include "foundation/debug/Memory.h"
#include "foundation/io/CmdLine.h"
#include "fx/FXEye.h"
#include "game/client/KeyActions.h"
#include "game/server/QVServer.h"
#include "menu/ChatLine.h"
#include "menu/Menu.h"
#include "menu/PrjMessageBox.h"
#include "menu/Profile.h"
#include "model/BoneLight.h"
#include "model/ModelData.h"
#include "net/LocalDriver.h"
#include "net/NetClient.h"
#include "objects/GameData.h"
#include "objects/level/ObjEntityModel.h"
#include "objects/light/LightDynamic.h"
#include "support/GameTestSupport.h"
#include "support/RenderRecorder.h"
#include "ui/StaticText.h"
#include "world/LevelMap.h"
#include "world/bsp/BspTree.h"
#include "world/light/LightEngine.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>

using namespace gametest;

namespace
{
class cCountingRender : public zrtest::cRenderRecorder
{
public:
    int BeginFrame(uint32_t colour) override
    {
        ++m_begins;
        return 1;
    }
    int EndFrame(int present) override
    {
        ++m_ends;
        Flush();
        return 1;
    }
    void SetViewPortRect(const int32_t* rect) override { m_wholeScreen = rect == nullptr; }
    void ClearTarget(uint32_t) override {}
    int m_begins = 0, m_ends = 0;
    bool m_wholeScreen = false;
};

class GameAppHost : public testing::Test
{
protected:
    void SetUp() override
    {
        // The joining client's player is the game tests' stand-in until the real one links.
        RegisterGameTestClasses();
        ASSERT_TRUE(m_home.WriteLevel("small", SmallLevel()));
        ResetLocalDriverState();
        m_savedFlag = g_networkGame;
        g_networkGame = 0;
        m_render.m_config.nWidth = 640;
        m_render.m_config.nHeight = 480;
        InstallGameHost();
        g_server = new cQVServer();
        g_server->m_listenPort = 0;
        g_client = new cQVClient();
        m_app = std::make_unique<cGameApp>();
    }
    void TearDown() override
    {
        m_app->StopGame();
        delete g_client;
        g_client = nullptr;
        delete g_server;
        g_server = nullptr;
        m_app.reset();
        g_gameHost = nullptr;
        g_networkGame = m_savedFlag;
    }
    // The single-player start: the loopback, one player, remote clients ignored.
    void StartLoopbackGame()
    {
        ASSERT_EQ(g_server->StartListen(1, "", 0), 1);
        g_server->IgnoreRemotes(1);
        ASSERT_EQ(g_server->StartGame("small"), 1);
        ASSERT_EQ(g_client->Join("127.0.0.1", "Pell Arvo", "", cQVClient::kGamePort), 1);
    }
    // Host frames of 20 ms (above the 10 ms period: one frame each) until the condition holds.
    bool FramesUntil(const std::function<bool()>& done, int bound = 60)
    {
        for (int i = 0; i < bound; ++i)
        {
            m_app->HostFrame(0.02);
            if (done())
                return true;
        }
        return false;
    }

    // A model entity in a free slot of the client's table stands for the own player, standing
    // (the small level has no spawn point); it is also the view.
    cObjEntity* StandInPlayer()
    {
        const int own = g_client->m_nEntities + 2;
        g_client->Set(own, g_client->CreateEntity("model_entity", 0));
        tClientTestAccess::SetPlayerEntity(*g_client, own);
        tClientTestAccess::SetViewEntity(*g_client, own);
        tClientTestAccess::SetHeadHeight(*g_client, 1.6f);
        return g_client->GetEntity(own);
    }

    cGameHome m_home;
    cTicks m_ticks;
    cLogLines m_log;
    cCountingRender m_render;
    std::unique_ptr<cGameApp> m_app;
    int m_savedFlag = 0;
};
} // namespace

TEST_F(GameAppHost, TheFrameRunsALoopbackGameAndDrawsNothingWithoutAGameToShow)
{
    EXPECT_EQ(m_app->GameStarted(), 0);
    StartLoopbackGame();
    ASSERT_TRUE(FramesUntil([] { return g_client->GetClientState() == Client_GameStarted; }));
    for (int i = 0; i < 5; ++i)
        m_app->HostFrame(0.02);
    EXPECT_NEAR(g_frameTime, 0.02, 1e-9);
    EXPECT_EQ(m_app->IsQuitting(), 0);
    EXPECT_EQ(g_server->GetState(), Server_GameStarted);
    // The player's id names no mirrored entity until snapshots bring it: an id that names an
    // empty slot counts as none, so there is no game to show and nothing is begun or presented.
    if (g_client->GetEntity(g_client->GetPlayerEntity()) == nullptr &&
        g_client->GetViewEntity() < 0)
    {
        EXPECT_EQ(m_app->GameStarted(), 0);
        EXPECT_EQ(m_render.m_begins, 0);
        EXPECT_EQ(m_render.m_ends, 0);
    }
    // The third-person switch comes back at the frame's end.
    g_camThirdPerson = 0;
    m_app->HostFrame(0.02);
    EXPECT_EQ(g_camThirdPerson, 0);

    m_app->StopGame();
    EXPECT_EQ(g_server->GetState(), Server_NotStarted);
    EXPECT_EQ(g_client->GetClientState(), Client_Disconnected);
}

// A game the server ends (a map restart's reset) takes the client's head-up display with it: the
// client waits for the next game with no HUD left of the old one.
TEST_F(GameAppHost, AGameResetDeletesTheHud)
{
    g_app = m_app.get();
    CmdInit("-join");
    m_app->StartGameEnds();
    StartLoopbackGame();
    ASSERT_TRUE(FramesUntil([] { return g_client->GetClientState() == Client_GameStarted; }));
    ASSERT_NE(g_hud, nullptr);
    ASSERT_EQ(g_server->StopGame(), 1);
    EXPECT_TRUE(
        FramesUntil([] { return g_client->GetClientState() == Client_WaitForGameToStart; }));
    EXPECT_EQ(g_hud, nullptr);
    m_app->DoneGameEnds();
    g_server = new cQVServer();
    g_client = new cQVClient();
    g_app = nullptr;
    CmdDone();
}

// The client makes the head-up display when its level is in, the server's lines are routed to it,
// "toggle HUD" hides and shows it once a press, and the way back to the menus deletes it.
TEST_F(GameAppHost, TheHudComesWithTheLevelAndGoesWithTheGame)
{
    g_app = m_app.get();
    // "-join" without an address: the game's ends start, nothing is joined, no menu opens.
    CmdInit("-join");
    m_app->StartGameEnds();
    StartLoopbackGame();
    ASSERT_TRUE(FramesUntil([] { return g_client->GetClientState() == Client_GameStarted; }));
    ASSERT_NE(g_hud, nullptr);
    EXPECT_EQ(g_hud->m_bVisible, 1);
    // The server's lines go to the HUD (its list needs its font, which this home lacks).
    EXPECT_NE(g_hudTextReceiver, nullptr);
    struct tStep
    {
        float m_value;
        int m_visible;
    } steps[] = {{1.0f, 0}, {1.0f, 0}, {0.0f, 0}, {1.0f, 1}, {0.0f, 1}};
    for (const tStep& step : steps)
    {
        g_keyActions[KEYACTION_TOGGLE_HUD].m_value = step.m_value;
        m_app->UpdateInput();
        EXPECT_EQ(g_hud->m_bVisible, step.m_visible);
        EXPECT_EQ(m_app->GetHudToggle(), step.m_visible);
    }
    g_keyActions[KEYACTION_TOGGLE_PERSON].m_value = 1.0f;
    m_app->UpdateInput();
    EXPECT_EQ(g_camThirdPerson, 1);
    m_app->UpdateInput();
    EXPECT_EQ(g_camThirdPerson, 1);
    g_keyActions[KEYACTION_TOGGLE_PERSON].m_value = 0.0f;
    m_app->UpdateInput();
    g_camThirdPerson = 0;
    m_app->Return2Menu(nullptr);
    EXPECT_EQ(g_hud, nullptr);
    m_app->DoneGameEnds();
    EXPECT_EQ(g_hudTextReceiver, nullptr);
    g_server = new cQVServer();
    g_client = new cQVClient();
    g_app = nullptr;
    CmdDone();
}

TEST_F(GameAppHost, AServerErrorReturnsToTheMenusOnceWithItsText)
{
    StartLoopbackGame();
    ASSERT_TRUE(FramesUntil([] { return g_client->GetClientState() == Client_GameStarted; }));
    g_server->SetError(SERVER_ERROR_UNKNOWN);
    m_app->HostFrame(0.02);
    EXPECT_EQ(m_log.Count("ERROR : SERVER ERROR: '"), 1);
    EXPECT_EQ(m_log.Count("front-end menu opened"), 1);
    EXPECT_EQ(g_server->GetError(), 0);
    EXPECT_EQ(g_client->GetError(), 0);
    EXPECT_EQ(g_server->GetState(), Server_NotStarted);
    // The front end shows the text in its box; the program goes on.
    ASSERT_TRUE(m_app->IsMenuOpen());
    cMenu* menu = m_app->GetMenu();
    ASSERT_GE(menu->GetOpenCount(), 1);
    cDialog* box = menu->DialogAt(menu->GetOpenCount() - 1);
    ASSERT_NE(dynamic_cast<cPrjMessageBox*>(box), nullptr);
    bool shown = false;
    for (cWnd* w = box->m_firstChild; w; w = w->m_nextSibling)
        if (auto* text = dynamic_cast<cStaticText*>(w); text && text->GetText())
            shown |= strstr(text->GetText(), "SERVER ERROR: '") != nullptr;
    EXPECT_TRUE(shown);
    m_app->HostFrame(0.02);
    EXPECT_EQ(m_log.Count("ERROR : SERVER ERROR: '"), 1);
    EXPECT_EQ(m_app->IsQuitting(), 0);
    EXPECT_EQ(m_app->GetExitStatus(), 1);
}

// A refused password: the server's refusal and its closing of the connection come together;
// the player is back at the front end with the client's error, not a plain disconnection, and
// the program will end with status 1.
TEST_F(GameAppHost, ARefusedPasswordReturnsToTheMenusWithTheClientsErrorAndStatus1)
{
    ASSERT_EQ(g_server->StartListen(2, "sesame", 0), 1);
    ASSERT_EQ(g_server->StartGame("small"), 1);
    ASSERT_EQ(g_client->Join("127.0.0.1", "Eve", "guess", cQVClient::kGamePort), 1);
    ASSERT_TRUE(FramesUntil([&] { return m_app->IsMenuOpen(); }, 200));
    EXPECT_EQ(m_log.Count("CLIENT ERROR: 'Authentication Failed'"), 1);
    EXPECT_EQ(m_log.Count("client disconnected"), 0);
    EXPECT_EQ(m_log.Count("front-end menu opened"), 1);
    EXPECT_EQ(m_app->IsQuitting(), 0);
    EXPECT_EQ(m_app->GetExitStatus(), 1);
}

TEST_F(GameAppHost, AnUnknownLevelEndsWithTheServersError)
{
    ASSERT_EQ(g_server->StartListen(1, "", 0), 1);
    g_server->StartGame("nosuchlevel");
    m_app->HostFrame(0.02);
    EXPECT_EQ(m_log.Count("SERVER ERROR: '"), 1) << [&]
    {
        std::string all;
        for (const auto& l : m_log.Lines())
            all += l;
        return all;
    }();
    EXPECT_TRUE(m_app->IsMenuOpen());
    EXPECT_EQ(m_app->IsQuitting(), 0);
    EXPECT_EQ(m_app->GetExitStatus(), 1);
}

TEST_F(GameAppHost, ADedicatedServerShowsItsGameWithoutAClient)
{
    // The server that the command line made dedicated: a game to show while it listens.
    delete g_server;
    CmdInit("-dedicated");
    g_server = new cQVServer();
    g_server->m_listenPort = 0;
    EXPECT_EQ(g_server->IsDedicated(), 1);
    EXPECT_EQ(m_app->GameStarted(), 0);
    ASSERT_EQ(g_server->StartListen(4, "", 0), 1);
    EXPECT_EQ(m_app->GameStarted(), 1);
    // Its frames are black frames: begun and presented from the third on, with the camera's
    // field of view the console's.
    const float savedFov = g_camFov;
    g_camFov = 75.0f;
    for (int i = 0; i < 4; ++i)
        m_app->HostFrame(0.02);
    EXPECT_EQ(m_render.m_begins, 2);
    EXPECT_EQ(m_render.m_ends, 2);
    EXPECT_EQ(m_app->m_camera.m_fFov, 75.0f);
    g_camFov = savedFov;
    // A lost client does nothing on a dedicated server; its game's end ends the program.
    EXPECT_EQ(m_app->IsQuitting(), 0);
    g_server->SetError(SERVER_ERROR_UNKNOWN);
    m_app->HostFrame(0.02);
    EXPECT_EQ(m_log.Count("Dedicated server was shut down... exiting."), 1);
    EXPECT_EQ(m_app->IsQuitting(), 1);
    EXPECT_EQ(m_app->GetExitStatus(), 0);
    CmdDone();
}

TEST_F(GameAppHost, CamFovIsClampedAndReportedOnce)
{
    CmdInit("");
    g_console = new cConsole();
    g_console->Init(nullptr, -1, 0, 0, 640, 320);
    const float saved = g_camFov;
    g_camFov = 200.0f;
    m_app->SetCamera();
    m_app->SetCamera();
    int reports = 0;
    for (const tConsoleLine* line = g_console->GetFirstLine(); line; line = line->next)
        reports += std::string(line->text) == "cam_fov set to 179";
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(g_camFov, 179.0f);
    g_camFov = saved;
    m_app->SetCamera();
    delete g_console;
    g_console = nullptr;
    CmdDone();
}

// The camera step drives the view effects: the own player's view sets their permissions from the
// view in force and the game's end, asks for night vision, the weapon's zoom or the binoculars'
// from the client data, and starts the hurt flash and shake at a fall of health of more than 4
// since the last value taken; a followed camera's effect kind picks zoom, night vision or a fade.
TEST_F(GameAppHost, TheCameraStepDrivesTheViewEffects)
{
    StartLoopbackGame();
    ASSERT_TRUE(FramesUntil([] { return g_client->GetClientState() == Client_GameStarted; }));
    // The small level has no spawn point: model entities in two free slots of the client's table
    // stand in for the own player and for a followed entity.
    const int own = g_client->m_nEntities + 2, other = own + 1;
    g_client->Set(own, g_client->CreateEntity("model_entity", 0));
    g_client->Set(other, g_client->CreateEntity("model_entity", 0));
    ASSERT_NE(g_client->GetEntity(own), nullptr);
    ASSERT_NE(g_client->GetEntity(other), nullptr);
    tClientTestAccess::SetPlayerEntity(*g_client, own);
    tClientTestAccess::SetViewEntity(*g_client, own);
    g_fxEye = new cFXEye();
    cFXEye& fx = *g_fxEye;
    tClientData& data = tClientTestAccess::ClientData(*g_client);
    const int savedPerson = g_camThirdPerson;
    // Standing: the view is the one the switch chooses.
    data.m_headHeight = 1.6f;
    struct tStep
    {
        int m_health, m_thirdPerson, m_gameOver, m_eyeBits, m_zoomKind;
        int m_hurt;                          // the hurt flash and shake start
        int m_firstPersonFlags, m_liveFlags; // blindness and night vision; zoom and shake
        int m_nightVision, m_nextZoomKind;
        float m_nextZoomLevel;
    } steps[] = {
        {100, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0.0f}, // the first value is taken
        {97, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0.0f},  // a fall of 3
        {95, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0.0f},  // 5 below the last taken (100)
        {91, 0, 0, 1, 0, 0, 1, 1, 1, 0, 0.0f},  // 4 below 95; night vision on
        {90, 1, 0, 1, 3, 1, 0, 0, 1, 3, 0.5f},  // 5 below 95; third person; the weapon's zoom
        {100, 0, 1, 2, 3, 0, 1, 0, 0, 2, 0.8f}, // a rise is taken; game over; binoculars
        {96, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0.0f},  // 4 below 100
        {95, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0.0f},  // 5 below 100
    };
    int n = 0;
    for (const tStep& step : steps)
    {
        SCOPED_TRACE(n++);
        g_client->m_health = uint8_t(step.m_health);
        g_camThirdPerson = step.m_thirdPerson;
        g_client->m_bGameOver = step.m_gameOver;
        data.m_eyeBits = uint8_t(step.m_eyeBits);
        data.m_zoomKind = uint8_t(step.m_zoomKind);
        data.m_zoomLevel = 0.5f;
        fx.m_bHurt = 0;
        fx.m_bFade = 0;
        fx.m_nFadeKind = -1;
        m_app->SetCamera();
        EXPECT_EQ(fx.m_bHurt, step.m_hurt);
        EXPECT_EQ(fx.m_nFadeKind, step.m_hurt ? 130 : -1);
        EXPECT_EQ(fx.m_bBlindDraw, step.m_firstPersonFlags);
        EXPECT_EQ(fx.m_bNightVisionAllowed, step.m_firstPersonFlags);
        EXPECT_EQ(fx.m_bNightVisionCamera, 0);
        EXPECT_EQ(fx.m_bZoomCamera, step.m_liveFlags);
        EXPECT_EQ(fx.m_bHurtCamera, step.m_liveFlags);
        // No profile: the pain option is off.
        EXPECT_EQ(fx.m_bDizzyCamera, 0);
        EXPECT_EQ(fx.m_bFadeDraw, 1);
        EXPECT_EQ(fx.m_bNightVision, step.m_nightVision);
        EXPECT_EQ(fx.m_nZoomNextKind, step.m_nextZoomKind);
        EXPECT_EQ(fx.m_fZoomNextLevel, step.m_nextZoomLevel);
        EXPECT_EQ(fx.m_pCamera, &m_app->m_camera);
        // Night vision's full light lasts the frames it is shown in: the flags start empty.
        EXPECT_EQ(m_app->m_camera.m_nDrawFlags & 0x80,
                  step.m_nightVision && step.m_firstPersonFlags ? 0x80 : 0);
    }
    // The binoculars' flag likewise: set while they are up in first person, gone in the third
    // person view that does not drive the zoom.
    g_client->m_bGameOver = 0;
    g_camThirdPerson = 0;
    data.m_eyeBits = 2;
    m_app->SetCamera();
    EXPECT_EQ(m_app->m_camera.m_nDrawFlags, 0x01);
    g_camThirdPerson = 1;
    data.m_eyeBits = 0;
    m_app->SetCamera();
    EXPECT_EQ(m_app->m_camera.m_nDrawFlags, 0);
    g_camThirdPerson = savedPerson;

    // A followed entity with the effect kind of its camera.
    tClientTestAccess::SetViewEntity(*g_client, other);
    fx.m_bFadeDraw = 0;
    g_client->m_cameraEffect = 5;
    g_client->m_cameraEffectLevel = 0.25f;
    m_app->SetCamera();
    EXPECT_EQ(fx.m_nZoomNextKind, 5);
    EXPECT_EQ(fx.m_fZoomNextLevel, 0.25f);
    EXPECT_EQ(fx.m_bZoomCamera, 1);
    EXPECT_EQ(fx.m_bNightVisionAllowed, 0);
    EXPECT_EQ(fx.m_bFadeDraw, 0);
    for (const int look : {128, 129})
    {
        g_client->m_cameraEffect = uint8_t(look);
        m_app->SetCamera();
        EXPECT_EQ(fx.m_bNightVision, 1);
        EXPECT_EQ(fx.m_bNightVisionAllowed, 1);
        EXPECT_EQ(fx.m_bNightVisionCamera, look - 128);
        EXPECT_EQ(fx.m_bZoomCamera, 0);
    }
    g_client->m_cameraEffect = 131;
    m_app->SetCamera();
    EXPECT_EQ(fx.m_bFadeDraw, 1);
    EXPECT_EQ(fx.m_nFadeKind, 131);
    // Higher kinds change nothing.
    fx.m_bFadeDraw = 0;
    g_client->m_cameraEffect = 200;
    m_app->SetCamera();
    EXPECT_EQ(fx.m_bFadeDraw, 0);
    EXPECT_EQ(fx.m_nFadeKind, 131);
    EXPECT_EQ(fx.m_bNightVisionCamera, 1);
    tClientTestAccess::SetViewEntity(*g_client, own);
    g_client->m_cameraEffect = 0;
    delete g_fxEye;
    g_fxEye = nullptr;
}

namespace
{
// A gun model with one omni bone light a unit above its root, and a triangle for a barrel.
void WriteLampGun(cGameHome& home)
{
    modelbuild::tMeshFile mesh;
    mesh.m_bones.push_back({"World", "Root", 4, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}});
    mesh.m_bones.push_back({"Root", "Muzzle", 6, {0, 1, 0}, {0, 0, 0, 1}, {1, 1, 1}});
    modelbuild::tObject barrel;
    barrel.m_node = "Root";
    barrel.m_vertices = {{{0.1f, -0.1f, 0.2f}, {0, 0, -1}, {0, 0}},
                         {{0.3f, -0.1f, 0.2f}, {0, 0, -1}, {1, 0}},
                         {{0.2f, -0.2f, 0.6f}, {0, 0, -1}, {0, 1}}};
    barrel.m_indices = {0, 1, 2};
    mesh.m_objects.push_back(barrel);
    const std::string bytes = modelbuild::WriteMeshBinary(mesh);
    home.Write("objects/test/lampgun.msh", std::vector<uint8_t>(bytes.begin(), bytes.end()));
    const std::string script = "mesh(\"objects/test/lampgun.msh\")\n";
    home.Write("objects/test/lampgun.model", std::vector<uint8_t>(script.begin(), script.end()));
}

// The dynamic lights the light engine was given by the last level drawing.
int EngineLights()
{
    return g_lightEngine->GetDynamicLightCount();
}
} // namespace

// The camera step drives the gun's lights on the client's links: they take the own player's
// light mask, shine in the level (the light engine places them when the level is drawn) in first
// person, and are gone with the mask's bit cleared or in third person.
TEST_F(GameAppHost, TheGunsLightShinesWithThePlayersMaskInFirstPersonOnly)
{
    InstallModelManagers();
    WriteLampGun(m_home);
    ASSERT_EQ(g_lightEngine, nullptr);
    CreateLightEngine();
    g_firstPersonGun = new cFirstPersonGun();
    StartLoopbackGame();
    ASSERT_TRUE(FramesUntil([] { return g_client->GetClientState() == Client_GameStarted; }));
    ASSERT_EQ(g_lightEngine->GetMap(), g_world);
    cObjEntity* player = StandInPlayer();
    ASSERT_NE(player, nullptr);
    cVector3 place(0, 0, 0);
    for (const float scale : {1.0f, 1.0f / 64.0f, 1.0f / 32.0f})
    {
        place.Set(256.0f * scale, 64.0f * scale, 256.0f * scale);
        if (g_world->GetLeaf(place) >= 0 && !g_world->PointInSolid(place, 0xFFFF))
            break;
    }
    player->m_pos = place;

    // Unarmed: the view model holds no model and nothing is lit.
    cObjEntityModel* gun = g_client->GetViewModelEntity();
    ASSERT_NE(gun, nullptr);
    ASSERT_EQ(gun->m_model, nullptr);
    const int savedPerson = g_camThirdPerson;
    g_camThirdPerson = 0;
    m_app->SetCamera();
    m_app->DrawLevel();
    EXPECT_EQ(EngineLights(), 0);

    // Armed with the lamp gun, as the client arms its view model.
    gun->SetModel("objects/test/lampgun.model");
    ASSERT_NE(gun->m_model, nullptr);
    ASSERT_EQ(gun->m_model->GetLightCount(), 1);
    gun->LightsLink();
    ASSERT_NE(gun->m_lights[0], nullptr);
    cBoneLight* bone = gun->m_model->GetLight(0);
    bone->m_intensity = 1.0f;
    bone->m_color.Set(1.0f, 0.5f, 0.25f);
    bone->m_radius = 2.0f;
    auto* light = dynamic_cast<cObjLightDynamic*>(gun->m_lights[0]);
    ASSERT_NE(light, nullptr);
    struct tStep
    {
        uint8_t m_mask;
        int m_thirdPerson;
        int m_linked, m_shining; // in the level; among the engine's lights
    } steps[] = {
        {0xFF, 0, 1, 1}, // the player's lights on: the gun's shines
        {0xFE, 0, 0, 0}, // its bit cleared: the light leaves the level
        {0x01, 0, 1, 1}, // on again
        {0x01, 1, 0, 0}, // third person: unlinked, though its bit is set
        {0x01, 0, 1, 1},
    };
    int n = 0;
    for (const tStep& step : steps)
    {
        SCOPED_TRACE(n++);
        gun->SetLightMask(uint8_t(~step.m_mask));
        player->m_reserved7 = step.m_mask;
        g_camThirdPerson = step.m_thirdPerson;
        m_app->SetCamera();
        EXPECT_EQ(gun->GetLightMask(), step.m_mask);
        EXPECT_EQ(gun->m_lightLinked[0], step.m_linked);
        m_app->DrawLevel();
        ASSERT_EQ(EngineLights(), step.m_shining);
        if (!step.m_shining)
            continue;
        // The light stands at the gun's bone, a unit above the eye, in the bone's colour.
        const cVector3 eye = m_app->m_camera.m_vPos;
        const cVector3 d(light->m_pos.x - eye.x, light->m_pos.y - eye.y, light->m_pos.z - eye.z);
        EXPECT_NEAR(d.Length(), 1.0f, 0.01f);
        EXPECT_EQ(light->m_color, 0xFF7F3Fu);
        EXPECT_EQ(light->m_radius, 2.0f);
        EXPECT_EQ(g_lightEngine->GetDynamicLight(0)->m_position.x, light->m_pos.x);
    }
    g_camThirdPerson = savedPerson;
    m_app->StopGame();
    delete g_firstPersonGun;
    g_firstPersonGun = nullptr;
    DeleteLightEngine();
}

// The first-person gun is drawn over the level whatever depth the level left: up against a wall
// the wall's depth hid the whole gun. The level's meshes all go out before the depth is cleared,
// and the gun's after.
TEST_F(GameAppHost, TheGunIsDrawnOverTheLevelNotIntoIt)
{
    InstallModelManagers();
    WriteLampGun(m_home);
    g_firstPersonGun = new cFirstPersonGun();
    StartLoopbackGame();
    ASSERT_TRUE(FramesUntil([] { return g_client->GetClientState() == Client_GameStarted; }));
    ASSERT_NE(StandInPlayer(), nullptr);
    cObjEntityModel* gun = g_client->GetViewModelEntity();
    ASSERT_NE(gun, nullptr);
    gun->SetModel("objects/test/lampgun.model");
    ASSERT_NE(gun->m_model, nullptr);
    const int savedPerson = g_camThirdPerson;
    g_camThirdPerson = 0;
    m_app->SetCamera();
    ASSERT_TRUE(g_firstPersonGun->HasGunModel());
    m_app->DrawLevel();
    const size_t level = m_render.m_meshes.size();
    m_app->Draw1stPerson();
    EXPECT_EQ(m_render.m_zClears, 1);
    EXPECT_EQ(m_render.m_meshesAtZClear, level);
    EXPECT_GT(m_render.m_meshes.size(), level) << "the gun drew nothing";
    // In third person there is no gun, and the level's depth stays for the aim marker.
    g_camThirdPerson = 1;
    m_app->SetCamera();
    m_app->DrawLevel();
    m_app->Draw1stPerson();
    EXPECT_EQ(m_render.m_zClears, 1);
    g_camThirdPerson = savedPerson;
    m_app->StopGame();
    delete g_firstPersonGun;
    g_firstPersonGun = nullptr;
}

namespace
{
// A chat line of the test: it notes the lighting it is drawn under and draws a strip.
class cNotingChatLine : public cChatLine
{
public:
    void Init(int) override {}
    void UpdateMenu() override {}
    void DrawMenu() override
    {
        ++m_draws;
        m_ambient = g_lightEngine ? g_lightEngine->m_ambient[0] : -1.0f;
        tRenderRect rect{0, 440, 640, 460};
        tTextureRect uv{0, 0, 1, 1};
        render->DrawSprite(rect, uv, 3, 0xFFFFFFFFu);
    }
    int m_draws = 0;
    float m_ambient = 0.0f;
};
} // namespace

// The game view is drawn under the frame's own lighting and the chat line over it: night vision
// brightens the ambient colour for the level, the gun and the chat line, and the frame puts the
// level's colour back at its end. Frames that show nothing draw no chat line.
TEST_F(GameAppHost, TheChatLineIsDrawnUnderTheFramesLightingWhichIsPutBackAfter)
{
    ASSERT_EQ(g_lightEngine, nullptr);
    CreateLightEngine();
    StartLoopbackGame();
    ASSERT_TRUE(FramesUntil([] { return g_client->GetClientState() == Client_GameStarted; }));
    ASSERT_NE(StandInPlayer(), nullptr);
    tClientTestAccess::SetJoinState(*g_client, 1);
    tClientTestAccess::ClientData(*g_client).m_eyeBits = 0x01;
    g_fxEye = new cFXEye();
    const int savedPerson = g_camThirdPerson;
    g_camThirdPerson = 0;
    auto* chat = new cNotingChatLine();
    m_app->m_pChatLine = chat;
    g_lightEngine->m_ambient[0] = 0.25f;
    const int begins = m_render.m_begins;
    for (int frame = 0; frame < 4; ++frame)
    {
        SCOPED_TRACE(frame);
        m_app->DrawGameFrame();
        // The first two frames of a game show nothing.
        const int drawn = std::max(0, frame - 1);
        EXPECT_EQ(m_render.m_begins - begins, drawn);
        EXPECT_EQ(chat->m_draws, drawn);
        EXPECT_EQ(g_lightEngine->m_ambient[0], 0.25f);
    }
    EXPECT_EQ(chat->m_ambient, 1.0f);
    // Without night vision the frame's lighting is the level's.
    tClientTestAccess::ClientData(*g_client).m_eyeBits = 0;
    g_fxEye->DoNightVision(0);
    m_app->DrawGameFrame();
    EXPECT_EQ(chat->m_draws, 3);
    EXPECT_EQ(chat->m_ambient, 0.25f);
    // Without a chat line nothing more is drawn.
    m_app->m_pChatLine = nullptr;
    delete chat;
    m_app->DrawGameFrame();
    g_camThirdPerson = savedPerson;
    delete g_fxEye;
    g_fxEye = nullptr;
    m_app->StopGame();
    DeleteLightEngine();
}

// The camera step tells the head-up display where the own player stands on the level's map: the
// fractions of the map's width and depth from its corner, the height raised by 1.
TEST_F(GameAppHost, TheHudTakesThePlayersPlaceOnTheLevelMap)
{
    g_app = m_app.get();
    StartLoopbackGame();
    ASSERT_TRUE(FramesUntil([] { return g_client->GetClientState() == Client_GameStarted; }));
    ASSERT_NE(g_hud, nullptr);
    ASSERT_NE(g_world->m_levelMap, nullptr);
    const cLevelMap& map = *g_world->m_levelMap;
    ASSERT_GT(map.m_width, 0.0f);
    ASSERT_GT(map.m_depth, 0.0f);
    cObjEntity* player = StandInPlayer();
    ASSERT_NE(player, nullptr);
    // The map's corner, its far corner and a quarter of the way along each side.
    const struct
    {
        float m_x, m_z, m_mapX, m_mapZ;
    } places[] = {{0.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {0.25f, 0.75f, 0.25f, 0.75f}};
    for (const auto& place : places)
    {
        player->m_pos.Set(map.m_bounds.m_min.x + place.m_x * map.m_width, 0.5f,
                          map.m_bounds.m_min.z + place.m_z * map.m_depth);
        m_app->SetCamera();
        EXPECT_NEAR(g_hud->m_playerPos.x, place.m_mapX, 1e-5f);
        EXPECT_EQ(g_hud->m_playerPos.y, 1.5f);
        EXPECT_NEAR(g_hud->m_playerPos.z, place.m_mapZ, 1e-5f);
    }
    m_app->StopGame();
    g_app = nullptr;
}

TEST_F(GameAppHost, TheFrontEndOpensOnceAndCarriesItsQuitAndStartRequests)
{
    m_app->OpenMenu(nullptr);
    ASSERT_TRUE(m_app->IsMenuOpen());
    cMenu* first = m_app->GetMenu();
    m_app->OpenMenu("again");
    m_app->Return2Menu("an error while the front end shows");
    EXPECT_EQ(m_app->GetMenu(), first);
    EXPECT_EQ(m_log.Count("front-end menu opened in mode 3"), 1);
    EXPECT_EQ(m_log.Count("ERROR : "), 0);
    ASSERT_NE(first->m_mainMenuDialog, nullptr);
    // Frames draw the front end: the renderer's frames come without a game.
    const int frames = m_render.m_flushCalls;
    m_app->HostFrame(0.02);
    EXPECT_GT(m_render.m_flushCalls, frames);
    // A start without a request closes the front end and starts nothing: with no game and no
    // client the same frame brings the player back to a new front end.
    g_menuStartRequest.m_bSinglePlayer = g_menuStartRequest.m_bJoin = 0;
    g_menuStartRequest.m_bHost = g_menuStartRequest.m_bPlayRecord = 0;
    cWnd::PostCommand(UI_EVENT_COMMAND, MENU_CMD_START, first);
    m_app->HostFrame(0.02);
    EXPECT_EQ(m_log.Count("front-end menu opened in mode 3"), 2);
    EXPECT_EQ(m_log.Count("no client, no dedicated server, return to menus"), 1);
    ASSERT_TRUE(m_app->IsMenuOpen());
    EXPECT_EQ(m_app->IsQuitting(), 0);
    EXPECT_EQ(g_server->GetState(), Server_NotStarted);
    EXPECT_EQ(m_app->GetExitStatus(), 0);
    // The quit request of the new front end ends the program.
    cWnd::PostCommand(UI_EVENT_COMMAND, MENU_CMD_QUIT, m_app->GetMenu());
    m_app->HostFrame(0.02);
    EXPECT_EQ(m_app->IsQuitting(), 1);
    EXPECT_EQ(m_log.Count("front-end menu opened in mode 3"), 2);
}

// Hosting from the front end starts the game definition the player picked on the host page, not
// the one the data script left current: its rules (with or without teams) reach the server.
TEST_F(GameAppHost, HostingStartsTheGameDefinitionThePlayerPicked)
{
    const int savedIndex = g_mpGameTypeIndex;
    const int savedModes[2] = {g_mpGameTypes[0].m_teamMode, g_mpGameTypes[1].m_teamMode};
    g_mpGameTypes[0].m_teamMode = 2; // a game without teams
    g_mpGameTypes[1].m_teamMode = 3; // a team game
    for (const int definition : {1, 0, 1})
    {
        SCOPED_TRACE(definition);
        g_mpGameTypeIndex = 1 - definition;
        m_app->OpenMenu(nullptr);
        ASSERT_TRUE(m_app->IsMenuOpen());
        g_menuStartRequest = tMenuStartRequest{};
        g_menuStartRequest.m_bHost = 1;
        strcpy(g_menuStartRequest.m_playerName, "Pell Arvo");
        strcpy(g_menuStartRequest.m_level, "small");
        g_menuStartRequest.m_maxPlayers = 4;
        g_menuStartRequest.m_gameDefinition = definition;
        cWnd::PostCommand(UI_EVENT_COMMAND, MENU_CMD_START, m_app->GetMenu());
        m_app->HostFrame(0.02);
        EXPECT_EQ(g_mpGameTypeIndex, definition);
        EXPECT_EQ(g_server->GetGameKind(), definition == 1 ? 3 : 2);
        m_app->StopGame();
        g_server->StopServer();
        g_client->Disconnect();
    }
    g_menuStartRequest = tMenuStartRequest{};
    g_mpGameTypes[0].m_teamMode = savedModes[0];
    g_mpGameTypes[1].m_teamMode = savedModes[1];
    g_mpGameTypeIndex = savedIndex;
}

// Hosting from the front end hands the server the masks of the profile's kit tables, with or
// without teams as the picked game asks, not the block of an untouched profile.
TEST_F(GameAppHost, HostingGivesTheServerTheProfilesMasks)
{
    const int savedIndex = g_mpGameTypeIndex;
    const int savedModes[3] = {g_mpGameTypes[0].m_teamMode, g_mpGameTypes[1].m_teamMode,
                               g_mpGameTypes[2].m_teamMode};
    g_mpGameTypes[0].m_teamMode = 2; // a game without teams
    g_mpGameTypes[1].m_teamMode = 3; // a team game
    g_mpGameTypes[2].m_teamMode = 1; // neither: no masks
    cProfile profile;
    profile.CreateNewProfile("Tamsin Vale");
    const unsigned seed = 6501;
    std::printf("seed %u\n", seed);
    std::mt19937 rng(seed);
    for (tKitRestriction& k : profile.multiplayer.kitRestrictions)
    {
        k.allowed = int32_t(rng() & 1);
        k.allowedTeam0 = int32_t(rng() & 1);
        k.allowedTeam1 = int32_t(rng() & 1);
    }
    cProfile* const savedProfile = g_profile;
    g_profile = &profile;
    for (const int definition : {1, 0, 2})
    {
        SCOPED_TRACE(definition);
        m_app->OpenMenu(nullptr);
        ASSERT_TRUE(m_app->IsMenuOpen());
        g_menuStartRequest = tMenuStartRequest{};
        g_menuStartRequest.m_bHost = 1;
        strcpy(g_menuStartRequest.m_playerName, "Tamsin Vale");
        strcpy(g_menuStartRequest.m_level, "small");
        g_menuStartRequest.m_maxPlayers = 4;
        g_menuStartRequest.m_gameDefinition = definition;
        cWnd::PostCommand(UI_EVENT_COMMAND, MENU_CMD_START, m_app->GetMenu());
        m_app->HostFrame(0.02);
        tRestrictions want{};
        if (definition != 2)
            profile.GetRestrictions(definition == 1 ? 1 : 0, &want);
        uint8_t got[sizeof(tRestrictions)];
        memset(got, 0xAB, sizeof got);
        g_server->GetRestrictions(got);
        EXPECT_EQ(memcmp(got, &want, sizeof got), 0);
        if (definition != 2)
        {
            EXPECT_NE(want.masks[0][0], 0u);
        }
        m_app->StopGame();
        g_server->StopServer();
        g_client->Disconnect();
    }
    g_profile = savedProfile;
    g_menuStartRequest = tMenuStartRequest{};
    for (int i = 0; i < 3; ++i)
        g_mpGameTypes[i].m_teamMode = savedModes[i];
    g_mpGameTypeIndex = savedIndex;
}

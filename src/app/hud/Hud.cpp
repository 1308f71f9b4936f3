// The head-up display object: its resources, its switches, the frame's update and the drawing
// order of its elements.
#include "app/hud/Hud.h"

#include "app/hud/HudInternal.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "game/client/KeyActions.h"
#include "game/client/QVClient.h"
#include "menu/Statistics.h"
#include "render/Font.h"
#include "render/ShaderManager.h"
#include "sound/QVSoundInterface.h"

#include <cstring>

// Construction puts every resource slot into a "not loaded" state, and InitHud later fills the
// slots and computes the screen scale that the layout needs. From then on UpdateHud advances
// timers, key-driven states and messages once a frame, and DrawHud turns that state into pictures
// behind the show switches. DrawEndHud is the reduced drawing path that ignores those switches.
// The destructor gives back what was loaded and also copes with slots that never were.
int showHealth = 0;

namespace
{
// Entry i fills m_nCapsuleShaders[i], so this list, that array and the loop bound in
// LoadHudShaders must keep the same length.
const char* const kCapsuleNames[9] = {"hudcapsule_0", "hudcapsule_1", "hudcapsule_2",
                                      "hudcapsule_3", "hudcapsule_4", "hudcapsule_5",
                                      "hudcapsule_6", "hudcapsule_7", "hudcapsule_8"};

// Without a shader manager the result is -1, just as for a failed load. Both are logged and
// neither stops the start.
int LoadHudShader(const char* name)
{
    const int slot = shaderManager ? shaderManager->LoadShader(name) : -1;
    if (slot == -1)
        LogPrintf(LOG_APP, "HUD: shader \"%s\" could not be loaded\n", name);
    return slot;
}

// The slot is taken by reference and ends at -1 even when the manager is already gone, so
// releasing it twice does nothing the second time.
void ReleaseHudShader(int& slot)
{
    if (slot != -1 && shaderManager)
        shaderManager->DeleteShader(slot);
    slot = -1;
}
} // namespace

// The memset also wipes the default initializers in the class, which are all zero. A new member
// with another first value must be set here, and one such as std::string, or a virtual function,
// would be corrupted by it.
cHud::cHud()
{
    // The object is large and mostly fixed arrays: everything starts at zero, then the fields
    // whose first value is not zero.
    memset(static_cast<void*>(this), 0, sizeof *this);
    m_nBreathSound = -1;
    m_nCrossHairShader = m_nNoteBookShader = m_nSpecOpsShader = m_nTangosShader = -1;
    m_nCarrierShader = m_nStatusShader = -1;
    for (int& slot : m_nCapsuleShaders)
        slot = -1;
    m_bVisible = m_bCrossHair = m_bWeapons = m_bMessages = m_bPlayer = 1;
    m_bTeam = 1;
    m_fadeTime = 25.0;

    m_nWeapon = 255;
    m_nFireMode = -1;
    m_nHealth = 100;
    strcpy(m_szArmor, "NONE");
    m_statusRect[2] = 27.0f;
    m_statusRect[3] = 64.0f;
    m_nStatusSize = 64;
    m_fChargeMax = 100.0f;

    // Zero would pass the -1 test in ReleaseHudShader, so the destructor would delete a shader
    // this object never loaded.
    for (int i = 0; i < HUD_AGENT_SLOTS; ++i)
        m_nPortrait[i] = m_nCharacter[i] = -1;
    m_fZoom = 8.0f;
    m_playerPos = cVector3(10.0f, 0.0f, 10.0f);

    for (tAgentListEntry& entry : m_protection)
        entry.m_id = -1;
    for (tAgentListEntry& entry : m_static)
        entry.m_id = -1;
    for (int& id : m_selected)
        id = -1;
    ShowCommand(1);
}

cHud::~cHud()
{
    GUARD("cHud::~cHud");
    if (shaderManager)
    {
        // The cross-hair goes back by its name, as it was registered.
        const int crossHair = shaderManager->GetShaderIndex("crosshair");
        if (crossHair != -1)
            shaderManager->DeleteShader(crossHair);
    }
    // The reference was given back by name above, so the slot is only cleared; ReleaseHudShader
    // here would drop a second one.
    m_nCrossHairShader = -1;
    ReleaseHudShader(m_nNoteBookShader);
    ReleaseHudShader(m_nSpecOpsShader);
    ReleaseHudShader(m_nTangosShader);
    ReleaseHudShader(m_nCarrierShader);
    ReleaseHudShader(m_nStatusShader);
    for (int& slot : m_nCapsuleShaders)
        ReleaseHudShader(slot);
    // The team panel's portraits hold references of their own.
    for (int& slot : m_nPortrait)
        ReleaseHudShader(slot);
    if (m_pFont)
        SDELETE(m_pFont);
    m_pFont = nullptr;
    DeleteStatistics();
    if (g_soundInterface && m_nBreathSound != -1)
        g_soundInterface->ReleaseSound(m_nBreathSound);
    m_nBreathSound = -1;
    UNGUARD;
}

// Slots are overwritten without being released first, so this expects them to be still -1.
void cHud::LoadHudShaders()
{
    GUARD("cHud::LoadHudShaders");
    m_nCrossHairShader = LoadHudShader("crosshair");
    m_nNoteBookShader = LoadHudShader("infopadicon");
    m_nSpecOpsShader = LoadHudShader("ctfspecops");
    m_nTangosShader = LoadHudShader("ctftangos");
    m_nCarrierShader = LoadHudShader("ctfflagcarrier");
    m_nStatusShader = LoadHudShader("status");
    SetPlayerStatus(0.0f, 0.0f, 27.0f, 64.0f, 64);
    for (int i = 0; i < 9; ++i)
        m_nCapsuleShaders[i] = LoadHudShader(kCapsuleNames[i]);
    UNGUARD;
}

void cHud::InitHud()
{
    GUARD("cHud::InitHud");
    if (shaderManager)
    {
        shaderManager->BeginShadersLoad();
        LoadHudShaders();
        shaderManager->EndShadersLoad();
    }
    else
        LoadHudShaders();
    // The factors are 1/640 and 1/480: a 1280 x 960 screen gives 2.0 for both. They must be set
    // before SetMessage, whose layout uses them.
    m_sx = hud::ScreenWidth() * 0.0015625f;
    m_sy = hud::ScreenHeight() * 0.0020833334f;
    if (!m_pFont)
        m_pFont = SNEW cFont();
    if (m_pFont->Load(hud::kFontName) != 1)
        LogPrintf(LOG_APP, "HUD: font \"%s\" could not be loaded\n", hud::kFontName);
    m_noticeDuration = 10000;
    SetCrossHairs();
    SetMessage(40);
    if (g_soundInterface)
    {
        m_nBreathSound = g_soundInterface->NewSound("Sound\\Hud\\breath.wav", 255, 0, 1, 0);
        if (m_nBreathSound == -1)
            LogPrintf(LOG_APP, "HUD: sound \"%s\" could not be loaded\n", "Sound\\Hud\\breath.wav");
    }
    UNGUARD;
}

// Overwrites the individual settings of these five switches; the clock, map and team switches keep
// theirs.
void cHud::ShowHud(int on)
{
    m_bVisible = m_bCrossHair = m_bWeapons = m_bMessages = m_bPlayer = on;
}

void cHud::UpdateHud(double dt)
{
    GUARD("cHud::UpdateHud");
    // The throw step and the overlays' steps follow the keys of the game's binding table.
    UpdateObjective();
    UpdateBreathing(dt);
    // Adds up while the health is 0 or less and restarts at once on recovery: two dead frames of
    // 0.5 s give 1.0, then a health of 100 gives 0. The respawn hint compares this with the
    // respawn delay.
    m_fDeadSeconds = m_nHealth <= 0 ? m_fDeadSeconds + float(dt) : 0.0f;
    UpdateThrowing(dt, g_keyActions[KEYACTION_FIRE].m_value > 0.0f ? 1 : 0);
    UpdateMessages(dt);
    UpdateStatistics(g_keyActions[KEYACTION_STATISTICS].m_value);
    UpdateServerInfo(g_keyActions[KEYACTION_SERVER_INFO].m_value);
    UpdateCommandMenu();
    UNGUARD;
}

void cHud::DrawHud()
{
    GUARD("cHud::DrawHud");
    if (m_bVisible)
    {
        if (m_bClock)
            DrawTime();
        // The panel is placed by DrawWeapons; DrawPlayer draws on it.
        if (m_bWeapons)
            DrawWeapons();
        if (m_bCrossHair)
            DrawCrossHair();
        if (m_bMessages)
            DrawMessages();
        if (m_bThrowing)
            DrawThrowing();
        if (m_bPlayer)
            DrawPlayer();
        if (m_nObjective)
            DrawNoteBookIcon();
        // Game type 4 is the one with the capture-the-flag display; without a client there is no
        // type to ask for.
        if (g_client && g_client->GetGameType() == 4)
            DrawCTF();
        if (m_bCommandMenu)
            DrawCommands();
        if (RespawnAwaited())
            DrawRespawnHint();
    }
    // Outside the visibility test, so an open score table or server information still shows while
    // the rest is hidden.
    if (m_bStatistics || m_bServerInfo)
        DrawStatistics();
    UNGUARD;
}

// Neither m_bVisible nor the overlay flags are tested here, so DrawStatistics is also called when
// no overlay is open.
void cHud::DrawEndHud()
{
    GUARD("cHud::DrawEndHud");
    DrawMessages();
    DrawStatistics();
    UNGUARD;
}

#pragma once
// cHud: the head-up display of a running game, laid out in the 640 x 480 virtual frame and
// scaled to the screen by sx and sy: the message list, the weapon and status panel, the
// cross-hair and the throw-power bar, the objective notice, the clocks, the out-of-breath sound,
// and the single-player team panel, level-map box and team-command pages.
//
// What it promises:
// - One instance while a game runs (g_hud), made by CreateHud when the client has loaded its
//   level, fed every frame by the application's setters and drawn by it; main thread only.
// - It owns its font, its shader references, its breathing sound slot and its score overlay,
//   and gives every one back in its destructor. It never owns the level map it is handed.
// - Every element sets the font's scale and colour before it measures or draws.
// - Every text copied into a fixed field is cut to the field; a message from the network, a
//   name from the game data or a clock value that is not a number never writes out of bounds
//   and never converts out of range.
// - After InitHud, the setters, UpdateHud, AddNewMessage and DrawHud allocate nothing while no
//   overlay shows.
// - A missing font or shader logs its name and draws nothing of its own.

#include "foundation/math/Vector3.h"
#include "objects/level/CompactServerInfo.h"

#include <cstdint>

class cFont;
class cLevelMap;
class cStatistics;

inline constexpr int HUD_MAX_MESSAGES = 100;
inline constexpr int HUD_MESSAGE_TEXT = 128; // characters a record keeps, without the terminator
inline constexpr int HUD_WRAP_LINES = 16;
inline constexpr int HUD_PANEL_TEXT = 128;
inline constexpr int HUD_AGENT_SLOTS = 5;
inline constexpr int HUD_STRIP_TEXT = 15;
inline constexpr int HUD_LIST_AGENTS = 16;
inline constexpr int HUD_MAX_PAGES = 32;
inline constexpr int HUD_PAGE_LINES = 16;
inline constexpr int HUD_MAX_SELECTED = 16;
inline constexpr int HUD_STATISTICS_TEXT = 1024;
inline constexpr int HUD_SERVER_INFO_TEXT = 4096;

// The console variable "showHealth": the status panel writes the health above itself while it
// is not 0.
extern int showHealth;

// One line of the message list.
struct tHudMessage
{
    char m_text[HUD_MESSAGE_TEXT + 1];
    double m_age;      // seconds since it came, at most the fade time
    uint32_t m_colour; // its type's colour with the alpha of its age; 0: faded out
};

// A texture rectangle as fractions of the texture: left, top to right, bottom.
struct tHudTexRect
{
    float m_u0, m_v0, m_u1, m_v1;
};

// One cross-hair style: four pieces of the "crosshair" texture, the piece width and height and
// the gap between opposite pieces, in virtual units.
struct tCrossHairStyle
{
    tHudTexRect m_pieces[4];
    float m_w, m_h, m_g;
};

struct tHeartBeatPoint
{
    float m_x, m_y; // fractions of the strip's width and height, y downward
};

struct tCommandLine
{
    char m_text[128];
    int m_command;
};

struct tCommandPage
{
    int m_lineCount;
    float m_widest; // the widest line's width at the font scale it was measured with
    tCommandLine m_lines[HUD_PAGE_LINES];
};

struct tAgentListEntry
{
    char m_name[128];
    int m_id; // -1: empty
};

class cHud
{
public:
    cHud();
    ~cHud();
    cHud(const cHud&) = delete;
    cHud& operator=(const cHud&) = delete;

    // --- the object and its frame ---
    // Loads the shaders, the font and the breathing sound and lays the elements out for the
    // renderer's current screen size.
    void InitHud();
    void LoadHudShaders();
    void ShowHud(int on);
    void ShowCrossHair(int on) { m_bCrossHair = on; }
    void ShowWeapons(int on) { m_bWeapons = on; }
    void ShowMessages(int on) { m_bMessages = on; }
    void ShowTime(int on) { m_bClock = on; }
    void ShowMap(int on) { m_bMap = on; }
    void ShowTeam(int on) { m_bTeam = on; }
    void SinglePlayerGame(int on) { m_bSinglePlayer = on; }
    // The frame's update, dt in seconds.
    void UpdateHud(double dt);
    void DrawHud();
    // The messages and the overlay only: the end of a game, a view other than the player's own.
    void DrawEndHud();
    // The word the client copies into every player command: always 0.
    int GetTeamCommand() const { return m_nTeamCommand; }

    // --- message list ---
    // Characters a wrapped line keeps (at most 128); lays the list out again; 25 s of fading.
    void SetMessage(int characters);
    // The list's place, width and line count for the current sx, sy and screen height.
    void CalculateMaxMessageLines();
    // Wraps, colours by the type's low byte and appends a message of up to 255 characters.
    void AddNewMessage(const char* text, int type);
    void DrawMessages();
    // The fading step of UpdateHud.
    void UpdateMessages(double dt);

    // --- weapon and status panel ---
    void SetWeapon(int id);
    void SetFireMode(int mode);
    void SetAmmo(int first, int second);
    void SetHealth(float health);
    void SetArmorType(int type);
    void SetCustom(int state);
    void SetPlayerStatus(float x, float y, float width, float height, int size);
    static int IsGrenade(int id);
    void DrawWeapons();
    void DrawFrame();
    void DrawPlayer();

    // --- cross-hair and throw-power bar ---
    void SetCrossHairs();
    void SetRecul(float recoil) { m_fRecoil = -recoil; }
    void DrawCrossHair();
    void InitThrowing();
    void StopThrowing() { m_bThrowing = 0; }
    // The throw step of UpdateHud, with whether the "fire" key is held.
    void UpdateThrowing(double dt, int fireHeld);
    void DrawThrowing();
    void InitUsingBar(float value) { m_fUsingValue = value; }
    void DrawUsingBar();

    // --- objective notice, clocks, breathing ---
    // The objective step of UpdateHud: takes g_objectiveUpdated and stamps when it was seen.
    void UpdateObjective();
    // The objective notice: ends it after its duration, else blinks its icon.
    void DrawNoteBookIcon();
    // The blinking of the objective notice's icon at the tick count: 350 ms shown, 350 ms
    // hidden; the first call after the notice is seen only starts it.
    void BlinkNoteBookIcon(uint32_t now);
    // The capture-the-flag display: both team icons (a carried flag shows the carrier icon) and
    // the client's team scores in the top-left corner.
    void DrawCTF();
    // In a multiplayer game, once a dead player may come back (the server's respawn delay has
    // passed and the game's respawn limit is not reached), the line saying which key brings
    // him back, under the middle of the screen.
    void DrawRespawnHint();
    bool RespawnAwaited() const;
    // The rule itself: a dead player of a multiplayer game other than Survival, dead longer than
    // the respawn delay, with deaths (when known) below the game's respawn limit (0xFFFF: none).
    static bool RespawnHintDue(bool singlePlayer, int health, float deadSeconds,
                               const tCompactServerInfo& info, const int* deaths);
    void SetGClock(float seconds);
    void SetBClock(float seconds);
    void DrawTime();
    void SetBreathing(int on);
    // The breathing step of UpdateHud.
    void UpdateBreathing(double dt);

    // --- overlays ---
    // The score table's and the server information's steps of UpdateHud, each with the state
    // of its key ("multiplayer statistics", "server info"; above 0 while held).
    void UpdateStatistics(float keyState);
    void UpdateServerInfo(float keyState);
    // Not a single-player mission, no open console, no open chat line.
    int MayOpenOverlay() const;
    // Deletes the overlay; the score table, server information and game-over states end.
    void DeleteStatistics();
    void DrawStatistics();
    void SetStatisticsMessage(const char* text);

    // --- team panel and level map ---
    void DrawTeam();
    void DrawHeartBeat(int slot, int kind);
    void SetHealtyPoints();
    void SetWoundedPoints();
    void SetDeadPoints();
    // Keeps the map (the level owns it) and sets the zoom to 8.
    void SetMapLevel(cLevelMap* map);
    void SetPlayerPosition(const cVector3& position) { m_playerPos = position; }
    void SetPlayerDirection(const cVector3& direction) { m_playerDir = direction; }
    void SetZoom(float a, float b, float c);
    void DrawMap();
    // Refresh one agent's strips from the server's team: the weapon strip from its first primary
    // weapon with ammunition (by agent id), the state strip from its current order (by team
    // entry index; a "DEAD" strip stays), the heart-beat kind from its health (by agent id; a
    // dead agent also leaves the command page of the protection list).
    void ChangeAgentPrimary(int id);
    void ChangeAgentAction(int index);
    void ChangeAgentState(int id);

    // --- team command pages and selection ---
    // Builds the eight pages of a single-player game (nothing otherwise), each measured.
    void InitCommands();
    void ShowCommand(int on) { m_nCurrentPage = on ? 0 : -1; }
    // The two agent lists from the server's team (kept as they were without one): the living
    // agents that are not static, which also fill an empty team panel, and the static agents.
    void MakeProtectionAgentsList();
    void MakeStaticAgentsList();
    // Page 2 and page 3 from freshly made lists.
    void MakeProtectionAgentsCommandPage();
    void MakeStaticAgentsCommandPage();
    // Selects the team's point, middle and rear agents, in team order.
    void SelectDetailTeam();
    // Gives the team command to the selected agents, speaks its voice line and clears the
    // selection.
    void SendCommandToSelected(int command);
    void DrawCommands();
    int AddSelectedFromProtection(int command);
    int AddSelectedFromStatic(int command);
    int AddSelectedFromYou(int id);
    void ClearSelected();
    void SelectAllTeam();
    // The voice line of a team command, played as a speaker (the voice of SendCommandToSelected).
    void SpeakCommand(int command);
    // The pieces of the pages: the six fixed pages (0, 1, 4 to 7); an agent page of "%i. %s"
    // lines with commands from the first on and its cancel line, measured at scale 0.7; a page's
    // widest line at the font's current scale.
    void FillFixedPages();
    void FillAgentPage(int page, const tAgentListEntry* list, int count, int firstCommand,
                       int cancel);

    // --- the squad menu: the command pages in play ---
    // In a single-player game the "select team" key opens page 0 and closes the menu again; while
    // it is open the digit keys 1 to 9 of the keyboard's top row pick the current page's lines
    // and Tab cancels. Page 0 chooses who: the whole team (page 1), agents from the team list
    // (page 2, then their orders on page 4, "...and Agent" back to page 2 for one more), static
    // agents (page 3, then page 7), the agent or protectee the player looks at (page 5, or the
    // protectee's page 6), or "Get down" for the civilians around. An order goes to the chosen
    // agents with its voice line and closes the menu.
    void OpenCommandMenu();
    void CloseCommandMenu();
    int IsCommandMenuOpen() const { return m_bCommandMenu; }
    // A line picked by its digit (1 to 9; 0 for Tab's cancel): 1 when it did something.
    int PickCommandLine(int digit);
    // The step of UpdateHud: the menu's key, and the digits and Tab while it is open.
    void UpdateCommandMenu();
    // Whether the game's own use of a key (weapon choice, dropping) waits: the menu has it, or
    // it went to the menu and is not yet let go.
    int CommandMenuHoldsKey(int key) const;
    int m_bCommandMenu = 0;
    int m_bCommandMenuLatch = 0;
    // Per menu key (digits 1 to 9, then Tab): down at the last step, and taken by the menu
    // until let go.
    uint32_t m_commandKeysDown = 0;
    uint32_t m_commandKeysHeld = 0;
    void MeasurePage(int page);

    // --- stored, never read ---
    void SetYOUSelectType(int type) { m_nYouSelectType = type; }
    void SetHBAState(int state) { m_nHBAState = state; }
    void StartHBAAction(int action)
    {
        m_nHBAAction = action;
        m_bHBAActive = 1;
    }
    void StopHBAAction() { m_bHBAActive = 0; }

    // --- state: the application and the tests read and write some of it directly ---

    // Layout: the virtual frame's scale to the screen.
    float m_sx, m_sy;
    cFont* m_pFont;
    int m_nBreathSound;
    int m_nTeamCommand;

    // Shader slots, -1 while not loaded.
    int m_nCrossHairShader;
    int m_nNoteBookShader;
    int m_nSpecOpsShader;
    int m_nTangosShader;
    int m_nCarrierShader;
    int m_nStatusShader;
    int m_nCapsuleShaders[9];

    // Switches.
    int m_bVisible, m_bCrossHair, m_bWeapons, m_bMessages, m_bPlayer, m_bClock, m_bMap, m_bTeam;
    int m_bSinglePlayer;
    int m_bStatistics, m_bServerInfo, m_bGameOver;

    // Message list.
    tHudMessage m_messages[HUD_MAX_MESSAGES];
    int m_nMessages;
    int m_nMaxMessages;
    int m_nCharsPerLine;
    double m_fadeTime;
    float m_msgLeft, m_msgBottom, m_msgTop, m_msgWidth;

    // Weapon and status panel.
    int m_nWeapon; // 255: none
    int m_nFireMode;
    int m_nAmmo[2];
    int m_nHealth;
    float m_fDeadSeconds = 0.0f; // since the health fell to 0
    char m_szAmmo[HUD_PANEL_TEXT];
    char m_szFireMode[HUD_PANEL_TEXT];
    char m_szWeapon[HUD_PANEL_TEXT];
    char m_szAmmoName[HUD_PANEL_TEXT];
    char m_szArmor[HUD_PANEL_TEXT];
    int m_nCustom;
    float m_statusRect[4]; // x, y, width, height in texels
    int m_nStatusSize;
    float m_panel[4]; // x, y, width, height in pixels, placed by DrawWeapons
    int m_bIsGrenade, m_bThrowReady, m_bThrowArmed, m_bThrowReleased, m_bMayThrow;

    // Cross-hair and throw.
    int m_nCrossStyle;
    float m_fRecoil; // e: the negated recoil, screen pixels
    tCrossHairStyle m_crossHairs[4];
    int m_bThrowing;
    float m_fCharge;
    float m_fChargeMax;
    float m_fUsingValue;
    float m_fUsingProgress;

    // Objective notice and clocks.
    int m_nObjective;
    uint32_t m_firstSeen; // tick count, 0: none
    uint32_t m_noticeDuration;
    int m_nBlinkPhase;
    uint32_t m_blinkTime;
    int m_gClock[3];  // hours, minutes, seconds
    int m_nBClock[2]; // minutes, seconds, with the sign of the value

    // Breathing.
    int m_bBreathing;
    int m_nBreathState; // 0 idle, 1 rising, 2 holding, 3 falling
    float m_fBreathVolume;
    float m_fHoldTime;

    // Overlays.
    cStatistics* m_pStatistics;
    char m_szStatisticsMessage[HUD_STATISTICS_TEXT];
    char m_szServerInfo[HUD_SERVER_INFO_TEXT];
    int m_bStatisticsLatch, m_bServerInfoLatch;

    // Team panel.
    int m_nAgents;
    int m_nPortrait[HUD_AGENT_SLOTS];
    int m_nCharacter[HUD_AGENT_SLOTS];
    char m_szAgentWeapon[HUD_AGENT_SLOTS][HUD_STRIP_TEXT + 1];
    char m_szAgentState[HUD_AGENT_SLOTS][HUD_STRIP_TEXT + 1];
    int m_nHeartKind[HUD_AGENT_SLOTS];
    tHeartBeatPoint m_heartPoints[3][12];
    int m_nHeartPoints[3];
    float m_fSweep[3];

    // Level map.
    cLevelMap* m_pLevelMap;
    float m_fZoom;
    float m_zoomValues[3];
    cVector3 m_playerPos;
    cVector3 m_playerDir;

    // Command pages and selection.
    tCommandPage m_pages[HUD_MAX_PAGES];
    int m_nPages;
    int m_nCurrentPage;
    tAgentListEntry m_protection[HUD_LIST_AGENTS];
    int m_nProtection;
    tAgentListEntry m_static[HUD_LIST_AGENTS];
    int m_nStatic;
    int m_selected[HUD_MAX_SELECTED];
    int m_nSelected;

    int m_nYouSelectType, m_nHBAState, m_nHBAAction, m_bHBAActive;

private:
    void SelectId(int id);
    // Fills the empty team panel from the protection list.
    void FillTeamPanel();
    // The game-data character id of a panel slot, -1 for none.
    int SlotCharacterId(int slot) const;
    // A weapon strip: "None" for -1, else the weapon's short name, in upper case. 0 and the
    // strip untouched when the game data has no such weapon.
    int SetWeaponStrip(int slot, int weaponId);
    // A new overlay (when the menus make one), initialised and coloured, showing the score table
    // or the server information.
    void OpenScoreTable();
    void OpenServerInfo();
    void ToggleOverlay(float keyState, int& latch, int& mine, int& other, void (cHud::*open)());
    cStatistics* NewOverlay();
    void DrawShadowText(float x, float y, uint32_t colour, const char* text);
    void DrawBoxFrame(float x0, float y0, float x1, float y1);
};

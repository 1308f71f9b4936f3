#pragma once
// cGameApp: the game's application object on the frame work. So far it holds the game's
// identity (window title, window class, the intro movies), the console (its start: the console
// shader in one load session, the console over the application's small font, the log hook that
// prints log lines into it; its frame step and its end), the console commands of the
// application, the level of "-map" kept loaded while the frame runs, and a stand-in frame that
// draws the level's path grid, a status line and the console over the framework's fly camera
// until the game's own frame exists. The game application completes this class; it does not
// replace it.
//
// One instance, made by the entry routine (g_app) after the foundation is up, deleted after
// its Done. Main thread only.

#include "app/FrameWork.h"
#include "foundation/io/Clock.h"

#include <cstdint>
#include <vector>

class cBspTree;
class cObjEntity;
class cGameApp;
class cChatLine;
class cMenu;
class cGameMenu;
class cPathGrid;
class cQVServer;

// The game's ends on the application: made and taken down with it, and the frame that drives
// them. Null until the program installs them (InstallGameHost, which links the game server and
// client); without them the application shows its level view.
struct tGameHostOps
{
    void (*m_start)(cGameApp& app);
    void (*m_frame)(cGameApp& app, double step);
    void (*m_done)(cGameApp& app);
};
extern const tGameHostOps* g_gameHost;
void InstallGameHost();

class cGameApp : public cFrameWork
{
public:
    cGameApp();
    ~cGameApp() override;

    // --- identity ---
    const char* GetWindowName() override;
    const char* GetClassName() override;
    // "Data\Avi\brannock.avi" and "Data\Avi\Vivuzidez.avi".
    const char* const* GetMovieList(int* count) override;

    // The framework's start stays callable beside the game's own.
    using cFrameWork::InitApp;
    // The game start, after the framework start: the console steps (loads "ConsoleShader" in one
    // session, creates g_console on the application font at (0, 0), 640 x 320, installs the log
    // hook), the application's console commands, sound, then the level of "-map". Returns 1.
    int InitApp();
    // The game end: the level, the console, sound, then the framework's end (fonts, input,
    // renderer, window).
    int Done() override;
    // The framework's frame, then one drawn frame; 0 ends the message loop.
    int MainLoop() override;
    // A network game (hosted, joined or served) goes on without the window's focus, at the
    // frame limit, with the input released; a single-player game waits for the focus.
    int RunsWithoutFocus() override;

    // The console's frame: its own key and typed lines, then its drawing when open.
    void UpdateConsole();
    void DrawConsole();
    // The console's end: puts the default log hook back, then deletes the console and gives its
    // shader back.
    void DoneConsole();

    // Loads the level through the world (WorldLoadMap: "Bsp\<name>.bsp" with its path grid) and
    // reports it on channel 5 (and the level's ambience on channel 10 when sound runs); 0 when it
    // could not be loaded. FreeLevel unloads the world's level (WorldUnLoadMap).
    int LoadLevel(const char* name);
    void FreeLevel();
    // The world's level and path grid.
    cBspTree* GetLevel() const;
    cPathGrid* GetPathGrid() const;

    // --- life cycle ---
    // "WM_DESTROY" on channel 5, then the shell's own.
    int OnDestroy() override;
    // The two exit pictures, each a whole frame of its own, each kept up to 7 s unless a key or
    // a mouse button goes down; the wait is skipped with the offscreen driver or on a dedicated
    // server (nobody can see the picture).
    void Advertising();
    // The level about to be loaded (at most 1023 characters; null or empty: none); the loading
    // picture is looked up again.
    void SetLevelName(const char* name);
    const char* GetLevelName() const { return m_levelName; }
    const char* GetLoadingPictureName() const { return m_loadingName; }

    // --- the game's ends (GameAppHost.cpp) ---
    // The game server and client with the game's console commands, then "-join", "-map" (or
    // the menu that would open without either).
    void StartGameEnds();
    // The level, the client and the server, and the game's console commands.
    void DoneGameEnds();
    // "player <what>: entity N at (x, y, z)" in the log while the own player is in the game, so
    // a server operator and the tests see where it came in and where it left.
    void LogPlayerPlace(const char* what);
    // One whole frame when the limiter lets one through: input, the server and the client, the
    // sound listener, the drawing, then errors and lost connections turned into the way back to
    // the menus (a dedicated server ends instead).
    void HostFrame(double step);
    // A dedicated server's ended game: nobody there answers "Restart map?", so the map starts
    // again once the players have had the end table for kEndedGameSeconds.
    void RestartEndedDedicatedGame(cQVServer* server, float frameTime);
    static constexpr float kEndedGameSeconds = 15.0f;
    void UpdateInput();
    // 1 when there is a game to show.
    int GameStarted();
    void StopGame();
    void Return2Menu(const char* text);
    // --- menu and dialog hosting (GameAppMenus.cpp) ---
    // Opens the front end (sounds, music, the level and the chat line go first), showing the
    // error text when there is one; nothing while it is open. A dedicated server never calls it.
    void OpenMenu(const char* text);
    // Closes the front end; when the front end asked to start (not to quit), starts what its
    // start request names. Nothing while it is closed.
    void CloseMenu();
    // Every frame: the front end's update and requests, the input mode, the chat line.
    void UpdateMenus();
    // Input back to the game: mode 0, no mouse swap or inversion.
    void SetInputMode();
    void CloseChat();
    // The front end over the cleared frame, with the field of view it is laid out for.
    void DrawMainMenu();
    int IsMenuOpen() const { return m_pMenu != nullptr; }
    cMenu* GetMenu() const { return m_pMenu; }

    // --- the in-game menus (GameAppGameMenu.cpp) ---
    // The in-game host over the running game on the page (g_gameMenu); null when one is open
    // already, or when a finished mission asks for another page than its debriefing. An open
    // chat line closes first; a single-player game pauses unless it was paused.
    cGameMenu* OpenGameMenu(int page);
    // Carries out the host's requests and deletes it: a stopping request stops the game and
    // opens the front end in the mode the requests choose; otherwise the page's closing step.
    void CloseGameMenu();
    // Deletes the in-game host without its requests: the front end opens over no other manager
    // (managers go in the reverse order of their making).
    void DropGameMenu();
    void DrawGameMenu();
    // The chat line (1 to all players, 2 to the team); nothing while it or the in-game host is
    // open.
    void OpenChat(int mode);
    // The pages the game and the keys ask for, with their closing steps (run by CloseGameMenu).
    void OpenPickItemDialog();
    void ClosePickItemDialog();
    void OpenInventoryDialog();
    void CloseInventoryDialog();
    void OpenDebriefingDialog();
    void CloseDebriefingDialog();
    void OpenLobbyDialog(int hostFlag);
    void CloseLobbyDialog();
    // The lobby's host flag: 1 when this program's own server runs the game its client is in
    // (the loopback, or a connection to this machine while that server runs); a second copy on
    // the same machine joined over 127.0.0.1 is a guest.
    int LobbyHostFlag() const;
    void OpenJoinDialog();
    void CloseJoinDialog();
    void OpenEquipDialog();
    void CloseEquipDialog();
    void OpenMultiplayerGameOver();
    void CloseMultiplayerGameOver();
    void OpenNoteBookDialog();
    // UpdateMenus' share: the client's close and one-shot requests (before the front end), and
    // the in-game host's frame with its requests (after it).
    void UpdateGameMenuRequests();
    void UpdateGameMenu();
    // The connecting box over a join that is not through yet (none over the program's own
    // server, whose join is at once): opened while the client joins, closed once it is through.
    void UpdateConnectingBox();
    // UpdateInput's share: Escape (the in-game menu on its release) and the chat keys; the
    // notebook key.
    void UpdateMenuKeys();
    void UpdateNoteBookKey();
    int GetMenuMode() const { return m_menuMode; }
    // The game's frame drawing (with a game to show).
    void DrawGameFrame();
    void SetCamera();
    void PlaceOwnPlayerCamera(cObjEntity* player);
    // The view effects of a followed entity or cut-scene camera (its effect kind and level), and
    // of the own player (its vision bits, zoom, health and the view in force).
    void FollowedViewEffects();
    void OwnViewEffects();
    void DrawLevel();
    void DrawEyeFx();
    // The first-person gun in first person, the aim marker in third person (a held weapon
    // only); the HUD's cross-hair only with the gun drawn.
    void Draw1stPerson();
    // Three short lines where the stored eye's 15-unit ray meets the level, or at its end.
    void DrawAimMarker();
    // The eye's place and angles as the own player's camera stores them for the aim marker.
    void SetStoredView(const cVector3& eye, const cVector3& angles)
    {
        m_storedCameraPos = eye;
        m_storedViewAngles = angles;
    }
    // The head-up display fed with the player's state from the client and drawn (the messages
    // and the score overlay only, after a game's end or through another's view).
    void DrawHud();
    // The chat line over the game view, when one is open.
    void DrawChat();
    // The chat line, owned, null while closed (Done deletes it).
    cChatLine* m_pChatLine = nullptr;
    // The application's HUD toggle ("toggle HUD"), 1 again whenever a HUD is made.
    int GetHudToggle() const { return m_bHudToggle; }
    void SetHudToggle(int on) { m_bHudToggle = on; }
    static void s_Join(const char* address);
    static void s_Map(const char* level);
    static void s_Stop();
    static void s_Record(const char* file);
    static void s_Play(const char* file);
    static void s_ShowAIInfo();
    // The status the program ends with: 1 once an error has sent the player to the menus.
    int GetExitStatus() const { return m_exitStatus; }
    int GetHostFrames() const { return m_nHostFrames; }
    int GetGameStartFrames() const { return m_nGameStartFrames; }

    // --- the frame limiter ---
    // 1 when a frame is due after a pass of this step (seconds), and then g_frameTime is set;
    // a step above 1 s or below 0 restarts the timing and gives no frame.
    int SlowEnough(double step);
    // The periods between the frames the limiter gave (the first after a restart of the timing
    // not counted), for the pacing line the program logs at its end.
    struct tFramePacing
    {
        static constexpr size_t kBins = 4000;
        static constexpr double kBinMicroseconds = 50.0;
        uint64_t m_bins[kBins] = {};
        uint64_t m_count = 0;
        double m_sum = 0.0, m_max = 0.0;
        void Add(double seconds);
        // The period that this share of the periods does not exceed (to the bin's width).
        double Percentile(double share) const;
        double Mean() const { return m_count ? m_sum / double(m_count) : 0.0; }
    };
    const tFramePacing& GetFramePacing() const { return m_pacing; }
    int GetMaxFps() const { return m_nMaxFps; }
    double GetAccumulatedTime() const { return m_accumulated; }
    double GetLastFrameTime() const { return m_lastFrame; }
    int IsQuitting() const { return m_bQuit; }
    cClock& GetClock() { return m_clock; }

    // --- drawing ---
    // The level's loading picture (the game data's, else the "loadscreen" shader), as a whole
    // frame of its own when asked.
    void DrawLoadingScreen(int ownFrame);
    // The picture file (a game file) over the whole screen through a shader made for it: 1 when
    // drawn. A name with control characters is refused.
    int DrawLoadingScreenTga(const char* file, int ownFrame);
    // The developer overlay of engine statistics ("showPosition", "showStats", "showStatsEx",
    // "showMemory") and, with "-debug", the shader picker.
    void DrawStatistics();
    // The rows the overlay draws, label and value, at their positions (what DrawStatistics
    // prints; the tests read it).
    struct tStatRow
    {
        float m_x, m_y;
        char m_label[64];
        char m_value[96];
    };
    void BuildStatisticsRows(std::vector<tStatRow>& rows);

    // --- console ---
    // Registers the application's console functions and variables (the developer ones only with
    // "-zizorev"); RemoveConsoleEntries takes every one of them off again.
    void RegisterConsoleEntries();
    void RemoveConsoleEntries();
    // The console's colours of refusals and reports.
    static constexpr uint32_t kRed = 0xffff0000u;
    static constexpr uint32_t kWhite = 0xffffffffu;
    // A line on the console in that colour (nothing without a console).
    static void Print(uint32_t colour, const char* format, ...)
        __attribute__((format(printf, 2, 3)));
    static void s_Exit();
    static void s_Version();
    static void s_SetMaxFps(int fps);
    static void s_BspShaders();
    static void s_SetFog(float start, float end, int red, int green, int blue);
    static void s_DisplayFog();
    static void s_DumpTextures();
    // The Lua string literal of a text (the %q rule); false for a text with control characters.
    static bool QuoteLuaString(const char* text, char* out, size_t size);

    // Console command: the shader manager's reference list on channel 0.
    static void s_ReportShaders();
    // The log's console hook: the finished line into the console when one exists (the console's
    // answer), else 0.
    static int s_Log2Console(const char* text);

    // The level's path grid through the renderer's 3D lines, as "rPathGrid" 1 shows it (links,
    // areas, blocked nodes), from the framework camera: each line once, and none wholly outside
    // the view. Nothing without a grid.
    void DrawPathGrid();
    // Whether no part of the line can show in the camera's perspective view: both ends lie
    // beyond the same side of it (behind the eye, past the far plane, or off one edge, with a
    // small margin). The grid of a whole level is tens of thousands of lines, most of them out of
    // view; the frame queues only the others. Always false for a parallel view.
    static bool LineOutsideView(const cCamera& camera, const cVector3& from, const cVector3& to);

    // One line as the grid gives it.
    struct tGridLine
    {
        float m_from[3], m_to[3];
        uint32_t m_colour;
    };

    // A set of lines, so a grid link given from both of its ends (the grid keeps a link at each
    // node) is queued once. A line is its two ends in either order and
    // its colour, compared bit for bit.
    class cLineSet
    {
    public:
        // Forgets every line (the table is kept for the next frame).
        void Clear();
        // 1 when the line was not in the set (it is now), else 0.
        int Insert(const cVector3& from, const cVector3& to, uint32_t colour);
        int Count() const { return m_nCount; }

    private:
        struct tEntry
        {
            float m_ends[6];
            uint32_t m_colour;
            uint32_t m_stamp; // the frame's stamp while the entry holds a line of it
        };
        void Grow();
        std::vector<tEntry> m_table;
        uint32_t m_stamp = 1;
        int m_nCount = 0;
    };

    // 0 leaves the level out of the frame, its path grid still drawn: what the frame costs
    // without the level drawing (benchmarks). 1 by default.
    int m_bDrawLevel;
    // Grid lines the last frame queued.
    int m_nGridLinesQueued;
    // Frames whose grid lines were not those of the frame before, so the set of lines was built
    // again (the first frame, a move into another part of the level, a changed grid).
    int m_nGridRebuilds;
    // Frames drawn so far.
    int m_nFramesDrawn;
    // Where the last host frame's time went, in seconds: input, the server's step, the client
    // (its commands, exchange, messages and step), the sound step and the drawing.
    struct tFramePhases
    {
        double m_input = 0, m_server = 0, m_client = 0, m_sound = 0, m_draw = 0;
    };
    tFramePhases m_phases;

private:
    // The stand-in for the game's frame drawing: see GameAppFrame.cpp.
    void DrawFrame();

    int m_nConsoleShader;
    uint32_t m_startTick;
    // "-frames N": the loop ends after N frames (0: runs until closed).
    int m_nFrameLimit;
    int m_bSnapshotFirst;
    int m_bGameViewShot; // "-snapshot" has shot the game's own view
    int m_bPrintScreenLatch;
    cLineSet m_gridLines;
    // The lines the grid gave last frame, this frame's when they differ, and the last lines each
    // once, in the order they were first given. The grid gives the same lines frame after frame
    // while the camera stays in one part of the level, so the set is built only when they change.
    std::vector<tGridLine> m_gridGiven, m_gridGivenBefore, m_gridUnique;
    bool m_bGridUniqueValid = false;
    // The frame-rate limit and the five timing values of the limiter (seconds of m_clock).
    int m_nMaxFps;
    double m_prevPass, m_pass, m_passStep, m_accumulated, m_lastFrame;
    // The wait of a pass on which no frame is due, with the time left until it is.
    void WaitForFrame(double remaining);
    tFramePacing m_pacing;
    int m_bPacingRestart = 1;
    int m_bQuit;
    cClock m_clock;
    int m_menuMode;
    char m_levelName[1024];
    char m_loadingName[1024];
    int m_bPauseOwned;
    // The in-game host open is the connecting box.
    int m_bConnectingBox = 0;
    // "-debug": the debug keys and the shader picker.
    int m_bDebug;
    int m_bShaderPicker;
    int m_bPickerLatch;
    // The frame's copy of "camThirdPerson", put back at its end; the debug keys' latches; the
    // HUD drawing switch; the frames hosted; the game-start frame counter; the exit status.
    int m_thirdPersonCopy = 0;
    int m_debugLatch[9] = {};
    int m_bDrawHudSwitch = 1;
    int m_bHudToggle = 1;
    int m_personLatch = 0;
    int m_hudLatch = 0;
    int m_nLastClients = 0;
    // The player's body last logged as spawned (slot and serial; -1 while none is shown): each
    // new body, a respawn's too, is logged once.
    int m_nLoggedPlayer = -1;
    int m_nLoggedPlayerSerial = -1;
    int m_nHostFrames = 0;
    int m_nGameStartFrames = 0;
    // How long a dedicated server's game has been over; -1 while it is not.
    float m_endedGameSeconds = -1.0f;
    int m_exitStatus = 0;
    // The front end, owned, null while it does not show.
    cMenu* m_pMenu = nullptr;
    // Escape was seen down (its latch), and the menu it asked for waits for its release; the
    // notebook key's latch.
    int m_escapeLatch = 0;
    int m_bMenuRequest = 0;
    int m_noteBookLatch = 0;
    // The HUD's scales follow the menus' after a host changed them.
    void RescaleHud();
    float m_lastFov = 90.0f;
    // The own player's health as the view effects last took it (-1: none yet).
    float m_lastHealth = -1.0f;
    // Where the own player's eyes were put last, and their angles (the aim marker's ray).
    cVector3 m_storedCameraPos{0, 0, 0};
    cVector3 m_storedViewAngles{0, 0, 0};
};

// The one application object, null outside steps 15 to 18 of the start.
extern cGameApp* g_app;

// Console variables of the application (the camera's, the loop's, the overlay's).
extern float g_camFov;              // "camFov" (90, clamped to 10..179 when applied)
extern float g_gunFov;              // "gunFov" (60)
extern float g_camDistance;         // "camDistance" (1.5)
extern float g_camAngle;            // "camAngle" (0)
extern float g_camAngleUp;          // "camAngleUp" (25)
extern float g_camRotateWithObject; // "camRotateWithObject" (1; nothing reads it)
extern int g_useSleep;              // "useSleep"
extern float g_fixedFrameTime;      // "frameTime" (0: off)
extern int g_rPathGrid;             // "rPathGrid"
extern int g_showMemory;            // "showMemory"
extern int g_showPosition;          // "showPosition"
extern int g_showStatsEx;           // "showStatsEx"
extern int g_showStats;             // "showStats"

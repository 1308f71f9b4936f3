#pragma once
// The client script overlay: a level's world properties may name a Lua script ("splash_screen")
// that draws over the game. cSplashScreen runs it in a Lua state of its own with a clock and
// fifteen commands: rectangles, viewports and texts in the 640 x 480 virtual frame, shaders, one
// font, and key-frame tracks (cKeyFrame) whose values drive what is drawn. The script defines
// SplashPrecache (run once after loading, inside one shader-loading session), SplashPreDraw and
// SplashPostDraw (before the level and after the 3D frame), and SplashDestroy (before the
// overlay goes). At most one overlay exists (g_clientScript); the game client's hooks make it,
// run its clock and its drawing, and delete it with its level.
//
// A level is outside input, so the script is fenced (script/ScriptBudget.h): text only, the math
// library alone (no loader, file or environment access), a byte cap, and an instruction budget for
// loading and for each call of its functions. Every command checks its arguments: track indices
// name one of the 64 slots or nothing, a track reads only its own keys, numbers that are not
// finite or not in range draw nothing, and no shader reference the overlay took outlives it. A Lua
// error in a function goes to "_ERRORMESSAGE", which logs it, and the frame goes on; no C++
// exception crosses a Lua frame.
//
// Main thread only: the client's frame and the game application's drawing.

#include <cstddef>
#include <cstdint>

class cFont;
struct lua_State;

inline constexpr int kSplashKeyFrames = 64;
inline constexpr int kSplashValues = 4;
inline constexpr int kSplashStack = 1024;
inline constexpr size_t kSplashMemoryCap = size_t(16) << 20;
inline constexpr int64_t kSplashBudget = 2000000;
// The longest text the overlay draws, and the longest "EngineTrace" line.
inline constexpr int kSplashTextSize = 1280;
inline constexpr int kSplashTraceSize = 1024;

// One key-frame track: keys of up to four values, evaluated at the overlay's time, repeating with
// the time of its last key.
class cKeyFrame
{
public:
    cKeyFrame() = default;
    virtual ~cKeyFrame();
    cKeyFrame(const cKeyFrame&) = delete;
    cKeyFrame& operator=(const cKeyFrame&) = delete;

    // Reads "t1, {values}, t2, {values}, ..., interpolate" from the Lua arguments first to last:
    // 1, or 0 (nothing kept) when there is no key or a value argument is not a table.
    int Load(lua_State* L, int first, int last);
    // The current values at the overlay time.
    void Evaluate(float time);

    int32_t m_interpolate = 1;
    float m_values[kSplashValues] = {};
    float m_startTime = 0.0f;
    int32_t m_keyCount = 0;
    int32_t m_valueCount = 0;
    int32_t m_currentKey = 0;
    float* m_keyTimes = nullptr;  // m_keyCount times
    float* m_keyValues = nullptr; // kSplashValues per key
    float m_lastLocalTime = -777.0f;
};

class cSplashScreen
{
public:
    cSplashScreen();
    virtual ~cSplashScreen();
    cSplashScreen(const cSplashScreen&) = delete;
    cSplashScreen& operator=(const cSplashScreen&) = delete;

    // Runs the script file: non-zero when it ran.
    int Load(const char* fileName);
    // A text global the script can read, set before Load.
    void SetGlobalText(const char* name, const char* text);
    // SplashPrecache inside one shader-loading session: 0 when it ran out of its budget or its
    // memory (the overlay is then of no use), else 1.
    int Precache();
    void Destroy();
    void Update(float frameTime) { m_time += frameTime; }
    void SetTime(float time) { m_time = time; }
    void PreDraw();
    void PostDraw();

    float GetTime() const { return m_time; }
    lua_State* GetLuaState() const { return m_lua; }
    cKeyFrame* GetKeyFrame(int index) const;
    cFont* GetFont() const { return m_font; }
    // The shader references the overlay holds on a slot.
    int GetShaderReferences(int slot) const;
    // The track of a slot, evaluated at the overlay time; null (and "<command> invalid index"
    // logged) when the slot holds none.
    cKeyFrame* TrackFor(int slot, const char* command);

    // ---- the script's commands ----
    static int s_ErrorProcessing(lua_State* L);
    static int s_EngineTrace(lua_State* L);
    static int s_RenderLoadShader(lua_State* L);
    static int s_RenderDeleteShader(lua_State* L);
    static int s_RenderRectangle(lua_State* L);
    static int s_RenderKeyRectangle(lua_State* L);
    static int s_RenderViewPort(lua_State* L);
    static int s_RenderKeyViewPort(lua_State* L);
    static int s_KeyFrameLoad(lua_State* L);
    static int s_KeyFrameDelete(lua_State* L);
    static int s_KeyFrameStartTime(lua_State* L);
    static int s_FontLoad(lua_State* L);
    static int s_FontDelete(lua_State* L);
    static int s_FontTextOut(lua_State* L);
    static int s_FontKeyTextOut(lua_State* L);

private:
    // Calls a function of the script under a new budget, "EngineTime" first set to the clock
    // when asked; Lua's result (0 when it ran or the script has no such function).
    int CallFunction(const char* name, int setTime);
    // The commands' halves that may raise; each runs at the Lua boundary.
    void LoadShader(const char* name, int* slot);
    void DeleteShader(int slot);
    void LoadFont(const char* fileName);
    void DeleteFont();
    float m_time = 0.0f;
    lua_State* m_lua = nullptr;
    cKeyFrame* m_keyFrames[kSplashKeyFrames] = {};
    cFont* m_font = nullptr;
    // References taken through "RenderLoadShader", per shader slot (4096 slots).
    int32_t* m_shaderReferences = nullptr;
};

// The one overlay; null when none runs.
extern cSplashScreen* g_clientScript;

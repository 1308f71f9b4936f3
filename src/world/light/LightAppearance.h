#pragma once
// cLightAppearance: the named on/off patterns of lights (steady, throbbing, fire flicker, a
// stutter on or off). A light carries an appearance index and the time it was given; the light
// engine asks every frame whether the light is on at the current time.
//
// Appearances are defined by a small Lua script (CreateAppearance, AppearanceSwitch,
// AppearanceColor, AppearanceType). The light engine runs the built-in script at once, so the
// 16 standard appearances always exist; loading another script redefines them from index 0.
// At most 31 appearances are defined; the array holds 32 records so an index equal to the count
// names an empty record (a light given it keeps its state).
//
// Owned by the light engine, main thread only. Every text of a record comes from the accounted
// allocator and is released when the record is redefined or the object dies.

#include <cstdint>

struct lua_State;

enum
{
    APPEARANCE_NORMAL = 0, // play once and hold the last character
    APPEARANCE_REPEAT = 1, // loop
};

inline constexpr int kLightAppearanceSlots = 32;
inline constexpr int kLightAppearanceMax = 31;

struct tLightAppearance
{
    char* m_name;
    int32_t m_playType;
    char* m_pattern; // one character per step: '1' on, anything else off; null none
    float m_switchRate;
    int32_t m_patternLength;
    float* m_colourKeys; // four floats a key (red, green, blue, unused); null none
    float m_colourRate;
    int32_t m_colourKeyCount;
};

class cLightAppearance
{
public:
    cLightAppearance();
    virtual ~cLightAppearance();
    cLightAppearance(const cLightAppearance&) = delete;
    cLightAppearance& operator=(const cLightAppearance&) = delete;

    // Runs a definition text from index 0 on; a failing text raises the error report on channel
    // 24 with the failure's message and the whole text.
    void LoadBuffer(const char* text);
    // The same with a file through the script runner (which reports its own failures).
    void LoadScript(const char* fileName);

    // The on flag of appearance index at time, for a light given it at startTime. colour is
    // accepted for the callers' sake and left as it is; onFlag is in and out (kept when the
    // appearance says nothing).
    void UpdateParams(int index, float time, float startTime, float* colour, int* onFlag) const;
    // 0 steady, 1 switching, 2 with colour keys; 0 for an index outside the records.
    int GetStyle(int index) const;
    // The combined class of two appearances.
    int GetStyle(int a, int b) const;

    int GetCount() const { return m_count; }
    const tLightAppearance& Get(int index) const { return m_records[index]; }
    // The index of the first appearance of that name, -1 none.
    int Find(const char* name) const;

    // The built-in definition text the light engine runs.
    static const char* const s_builtIn;

private:
    static int s_CreateAppearance(lua_State* L);
    static int s_AppearanceSwitch(lua_State* L);
    static int s_AppearanceColor(lua_State* L);
    static int s_AppearanceType(lua_State* L);
    static int s_ErrorMessage(lua_State* L);
    static cLightAppearance* Self(lua_State* L);
    static void ClearRecord(tLightAppearance& record);
    tLightAppearance* Current();

    int32_t m_count;
    lua_State* m_lua;
    tLightAppearance m_records[kLightAppearanceSlots];
    int32_t m_current;
};

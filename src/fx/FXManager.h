#pragma once
// cFXManager: the effects manager. It owns the Lua state in which the effect scripts run
// ("Fx\Scripts\init.fx" and the files it loads), the table of effect names (an effect's index is
// the position of its DefineFX call) and the shaders the scripts load. An effect entity starts an
// effect by making itself the current system and calling the effect's Lua function, whose
// commands write straight into it; afterwards the manager is not involved again.
//
// What it promises:
// - One manager per loaded level: InitFX makes it (with the view effects) after the level's tree
//   is loaded, CloseFX deletes both at unload. Every load runs the scripts in a fresh state, so
//   the same scripts give the same indices.
// - The state has no Lua libraries: three numbers and the 39 commands, each a C closure over the
//   manager. Commands read their arguments without count or type checks (a missing or
//   non-numeric number is 0; whole numbers are truncated, NaN is 0, and beyond the int range
//   they are clamped), and a system command does nothing outside an effect function.
// - Bad scripts never stop the game: a failing "init.fx" leaves the effects defined before the
//   fault; an error inside an effect function is logged on channel 32 and the system keeps what
//   the commands before it filled; a script that runs away is stopped as an error (20 million
//   instructions for the scripts, one million for an effect function); no C++ exception crosses
//   a Lua frame.
// - An effect function that writes nothing is recorded at its first start and afterwards played
//   from its record through the commands' native bodies, without Lua, for as long as no other Lua
//   code runs in the state (see FXReplay.h). Anything that runs Lua code in the state from outside
//   the manager calls ScriptRan.
// - The manager holds one shader reference for each LoadShader and the sound slots of
//   "LoadSound", and gives them back in Destroy, so a level reload leaves both where they were.
// Main thread only.

#include "fx/FXReplay.h"

#include <cstdint>

struct lua_State;
class cFXEye;
class cObjFXPSSystem;
class cObjFXGeSystem;

enum
{
    FXCLASS_PSSYSTEM = 0,
    FXCLASS_GESYSTEM = 1,
};

class cFXManager
{
public:
    static constexpr int kMaxShaders = 1024;
    static constexpr int kMaxEffects = 256;
    static constexpr int kNameSize = 64;

    cFXManager();
    virtual ~cFXManager();
    cFXManager(const cFXManager&) = delete;
    cFXManager& operator=(const cFXManager&) = delete;

    // 0 without a renderer or shader manager; else runs the scripts and returns 1.
    int Init();
    // Gives back the shader references and closes the state; the names stay.
    void Destroy();
    // The first defined effect of that name, letter case ignored; -1 none.
    int GetFXIndex(const char* name) const;
    // The name of a defined effect, null outside the table.
    const char* GetFXName(int index) const
    {
        return index >= 0 && index < m_nFX ? m_fxNames[index] : nullptr;
    }

    // Runs the effect's function with the system as the current one of its class. 1 when the
    // function ran to its end; 0 when the index names no defined effect, the effect has no
    // function or the function failed (logged). Either way the current class and systems are
    // cleared afterwards.
    int StartPS(cObjFXPSSystem* system, int index);
    int StartGE(cObjFXGeSystem* system, int index);

    // Code was run in the state from outside the manager: what effect functions read may have
    // changed, so no record made before is played again.
    void ScriptRan() { ++m_generation; }
    // Whether a start of the effect now would be played from its record.
    bool IsReplayed(int index) const;

    cObjFXPSSystem* m_pCurrentPS;
    cObjFXGeSystem* m_pCurrentGE;
    int32_t m_nCurrentClass;
    lua_State* m_L;
    int32_t m_nShaders;
    int32_t m_shaders[kMaxShaders];
    int32_t m_nFX;
    char m_fxNames[kMaxEffects][kNameSize];
    // A defined name without a function is logged once.
    uint8_t m_missingLogged[kMaxEffects];
    // Each name as a Lua string kept in the registry (LUA_NOREF until defined).
    int32_t m_nameRefs[kMaxEffects];
    // The slots "LoadSound" made; given back with the level.
    static constexpr int kMaxSounds = 512;
    int32_t m_nSounds;
    int32_t m_sounds[kMaxSounds];

    // Starts play recorded effects (tests switch it off to compare with the Lua path).
    bool m_bReplay;
    // While an effect's run is recorded, the recording its commands add to; else null.
    cFXRecording* m_pRecording;
    // Called by the state's hook when a function is entered while recording.
    void Entered(lua_State* L, struct lua_Debug* ar);

private:
    void RegisterCommands();
    int RunEffect(int index);
    int RunLua(int index);

    // Counts the Lua runs that may have changed the state; a record is played only in the count
    // it was made in.
    uint32_t m_generation;
    cFXRecording* m_recording;
    cFXRecording::tRecord m_records[kMaxEffects];
    // The function of an effect found to write (pinned, so never another's): run without
    // recording.
    const void* m_writers[kMaxEffects];
};

// The level's effects manager; null while no level is loaded.
extern cFXManager* g_fxManager;

// Level load: makes the manager and runs the scripts, then the view effects. 0 when a manager
// exists already or its Init failed (no manager remains).
int InitFX();
// Level unload: the view effects first, then the manager.
void CloseFX();

// The effect script's file.
inline constexpr const char* kFXScriptName = "Fx\\Scripts\\init.fx";

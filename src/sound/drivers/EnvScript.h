#pragma once
// The environment script "Sound\Env\env.lua" as the EAX 2.0, EAX 3.0 and A3D drivers run it:
// a Lua state of its own with only the base, string and math libraries (the file is data), the
// driver's four commands bound to the driver, the whole file through the file manager.
//
// A broken script never ends the game: a command that finds a fault logs its text on the
// driver's channel and ends the run with a Lua error; the definitions made before stay. No C++
// exception crosses a Lua frame: command bodies report faults as texts, and the runner's error
// report is caught here once the chunk has returned.

#include <cstddef>

struct lua_State;
typedef int (*tEnvCommand)(lua_State* L);

struct tEnvCommandEntry
{
    const char* m_name;
    tEnvCommand m_function;
};

// Runs the script with the commands bound to owner. Logs the missing-file line on the channel
// and returns 0 when there is no script; 1 when it ran (to its end or to its first fault).
int RunEnvironmentScript(void* owner, const tEnvCommandEntry* commands, int count, int channel);
// Runs a text instead of the file (the fuzz target and the tests).
int RunEnvironmentText(void* owner, const tEnvCommandEntry* commands, int count, int channel,
                       const char* text, size_t length);

// In a command: the owner bound to it.
void* EnvOwner(lua_State* L);
// Argument i (1-based) is a string or a number.
bool EnvIsText(lua_State* L, int i);
// Argument i as text, at most 255 characters, into the buffer of 256.
void EnvText(lua_State* L, int i, char buffer[256]);
// Logs the text on the channel, then raises it as a Lua error (does not return).
int EnvFail(lua_State* L, int channel, const char* text);
// sscanf of one value with the format ("%d", "%f", "%f %f %f"); what does not parse is 0.
void EnvScan(const char* text, const char* format, void* value);

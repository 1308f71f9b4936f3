#pragma once
// The pattern functions of the scripts' string library (find, match, gmatch and gsub, and gfind
// where the library has it) over cPatternMatcher, so that a script's pattern is charged step by
// step to the budget of its run (ScriptMeter.h): Lua's own functions do all their work in one
// call that no instruction count sees, and one hostile pattern kept the game's start-up busy for
// minutes. Results, errors and argument checks are those of the library they replace; a match
// that spends the budget ends in the budget's own error, and a pattern nested past the matcher's
// depth fails with "pattern too complex".

struct lua_State;

// Puts the metered functions in the state's string library in place of Lua's own (its methods of
// strings are the same table). Call after the library is opened and before old names such as
// strfind and gsub are laid over it; a state without the library is left alone.
void OpenMeteredPatterns(lua_State* L);

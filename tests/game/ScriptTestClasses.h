#pragma once
// The test entity classes of the level entity script and console tests (registered by
// RegisterGameTestClasses with the other test classes):
//   "test_keyed"           a point class that records every key it parses and counts its spawns;
//   "test_keyed_mirrored"  the same, mirrored to clients by index (property bit 0x10);
//   "world_properties"     a class the client makes itself, recording like "test_keyed" (the
//                          lights, "fx_ps_system" and "fx_ps_mov" are the game's own);
// The key "fail" makes a recording class raise the error report (a failure inside a command).

#include <string>
#include <utility>
#include <vector>

class cObjEntity;

namespace gametest
{
struct tScriptEntityLog
{
    std::vector<std::pair<std::string, std::string>> m_keys;
    int m_spawns = 0;
};
// The record of a recording class's entity; null for any other entity.
tScriptEntityLog* GetScriptEntityLog(cObjEntity* entity);
} // namespace gametest

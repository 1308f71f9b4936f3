// Fuzz target: the player profile reader and the profile list reader. Any bytes must load without
// a crash, leave the file as it was and keep every count, index and key code in its bounds; what
// was loaded must save and load back to the same profile, and save again to the same bytes.
#include "FuzzFiles.h"
#include "menu/Profile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace
{
std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Check(bool holds)
{
    if (!holds)
        abort();
}

void CheckBounds(const cProfile& p)
{
    Check(p.gameCount >= 0 && (p.gameCount == 0) == (p.games == nullptr));
    Check(p.currentGame >= -1 && p.currentGame < p.gameCount);
    Check(strnlen(p.displayName, sizeof p.displayName) < sizeof p.displayName);
    for (int g = 0; g < p.gameCount; ++g)
    {
        const cProfileGame& game = *p.games[g];
        Check(game.currentLevel >= 0 && game.currentLevel < kProfileLevels);
        Check(strnlen(game.name, sizeof game.name) < sizeof game.name);
        for (const tLevelProgress& level : game.levels)
        {
            Check(level.levelIndex == -1);
            Check(level.debriefLineCount >= 0 && level.debriefLineCount <= kProfileDebriefLines);
            for (const auto& line : level.debriefLines)
                Check(strnlen(line, sizeof line) < sizeof line);
            Check(strnlen(level.missionTime, sizeof level.missionTime) < sizeof level.missionTime);
        }
    }
    for (const int32_t* keys : {p.controls.primaryKeys, p.controls.secondaryKeys})
        for (int j = 0; j < kProfileKeySlots; ++j)
            Check(keys[j] >= -1 && keys[j] < kProfileKeyCodeLimit);
    const tProfileMultiplayer& m = p.multiplayer;
    Check(m.modelCount >= 0 && m.modelCount <= kProfileRestrictions);
    for (const tModelRestriction& r : m.modelRestrictions)
        Check(r.characterIndex >= -1 && r.characterIndex < kProfileRestrictions);
    for (const char* text : {m.mapName, m.playerName, m.serverName, m.serverPassword})
        Check(strnlen(text, 256) < 256);
    for (const tMPGameDefinition& d : m.gameDefinitions)
        Check(strnlen(d.m_name, sizeof d.m_name) < sizeof d.m_name);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzfiles::StartFileManager({});
    g_fileManager->SetUserFolder(fuzzfiles::PathOf("user").c_str());
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    fuzzfiles::WriteFile("user/Save/fuzz.profile", data, size);

    cProfile first;
    Check(first.Load("fuzz.profile") == 1);
    Check(ReadWhole(fuzzfiles::PathOf("user/Save/fuzz.profile")) == bytes);
    CheckBounds(first);

    Check(first.Save("again.profile") == 1);
    const std::string saved = ReadWhole(fuzzfiles::PathOf("user/Save/again.profile"));
    cProfile second;
    Check(second.Load("again.profile") == 1);
    Check(second.Save("again.profile") == 1);
    Check(ReadWhole(fuzzfiles::PathOf("user/Save/again.profile")) == saved);
    Check(second.gameCount == first.gameCount && second.currentGame == first.currentGame);
    Check(memcmp(&second.controls, &first.controls, sizeof first.controls) == 0);
    // Loaded over the games it holds, the file gives what it gave a fresh profile.
    Check(second.Load("fuzz.profile") == 1);
    CheckBounds(second);
    Check(second.gameCount == first.gameCount && second.currentGame == first.currentGame);
    for (int g = 0; g < first.gameCount; ++g)
        Check(memcmp(second.games[g]->levels, first.games[g]->levels,
                     sizeof first.games[g]->levels) == 0 &&
              second.games[g]->currentLevel == first.games[g]->currentLevel &&
              second.games[g]->difficulty == first.games[g]->difficulty &&
              strcmp(second.games[g]->name, first.games[g]->name) == 0);
    Check(memcmp(&second.multiplayer, &first.multiplayer, sizeof first.multiplayer) == 0);

    // The same bytes as the profile list.
    fuzzfiles::WriteFile("user/Save/profile.cfg", data, size < 300 ? size : 300);
    Check(ReadProfileList() == 1);
    Check(strnlen(g_lastProfileFile, sizeof g_lastProfileFile) < sizeof g_lastProfileFile);
    return 0;
}

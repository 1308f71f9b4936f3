#pragma once
// The saved profile's layout on disk, as the program tests read it back: the profile's name, the
// game count and current game, then each game's name and difficulty before its 128 level blocks
// of 15,768 bytes (unlocked and completion count first, then the level's index) and its current
// level. A level block keeps each character's plan at int 1350 + 20 x the character (+8 the
// assignment, +9 the place, +11 the floor).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace savedprofile
{
constexpr size_t kGame0 = 256 + 4 + 4;
constexpr size_t kLevel0 = kGame0 + 256 + 4;
constexpr size_t kLevelSize = 15768;
constexpr size_t kCurrentLevel = kLevel0 + 128 * kLevelSize;

inline size_t AgentInt(int level, int character, int k)
{
    return kLevel0 + size_t(level) * kLevelSize + 4 * size_t(1350 + 20 * character + k);
}

// The little-endian word at a place of the file's bytes; 0 past its end.
inline int32_t Word(const std::string& file, size_t at)
{
    int32_t v = 0;
    if (at + 4 <= file.size())
        std::memcpy(&v, file.data() + at, 4);
    return v;
}
} // namespace savedprofile

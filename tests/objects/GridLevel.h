// A level built from its text description, with a path grid over the floors of its air boxes:
// the levels the AI tests and benchmarks walk on.
#pragma once

#include "LevelBuilder.h"
#include "world/path/PathGridBuilder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace objtest
{
// The level file's bytes, or none when the text does not parse or build or the grid cannot be
// made.
inline std::vector<uint8_t> BuildGridLevel(const std::string& text)
{
    tLevelDescription d;
    std::string error;
    tBuiltLevel built;
    cLevelBuilder builder;
    if (!ParseLevelDescription(text, d, error) || !builder.Build(d, built, error))
        return {};
    std::vector<uint8_t> bytes = WriteLevel(built);
    cPathGridBuilder grid;
    for (const tLevelAirBox& air : d.m_air)
        grid.AddFloor(air.m_box.m_min.x, air.m_box.m_min.z, air.m_box.m_max.x, air.m_box.m_max.z,
                      air.m_box.m_min.y);
    if (!grid.BuildForLevel(bytes))
        return {};
    return bytes;
}
} // namespace objtest

// The level the physics benchmarks share: a 10 x 10 grid of rooms built in-process, unlit, at the
// game's scale.
#pragma once

#include "LevelBuilder.h"
#include "world/bsp/BspTree.h"

#include <string>
#include <vector>

// A level built in-process from its description, without shaders and light maps, at the game's
// scale.
inline cBspTree* BuildScaledBenchLevel(const std::string& description)
{
    tLevelDescription d;
    std::string error;
    ParseLevelDescription(description, d, error);
    tBuiltLevel built;
    cLevelBuilder().Build(d, built, error);
    const std::vector<uint8_t> bytes = WriteLevel(built);
    cBspTree* t = new cBspTree;
    t->LoadFromMemory(bytes.data(), bytes.size(),
                      BSP_LOAD_ALL & ~(BSP_LOAD_SHADERS | BSP_LOAD_LIGHTMAPS));
    t->Scale(0.01f);
    return t;
}

inline cBspTree& PhysicsBenchGrid()
{
    static cBspTree* tree = BuildScaledBenchLevel("grid 10\nno light\nno sky\n");
    return *tree;
}

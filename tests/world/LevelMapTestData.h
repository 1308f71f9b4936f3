/*
 * Packs a map into the byte order that LoadFromMemory takes, each block directly after the last.
 * Tests patch fields at fixed byte offsets, so resizing or moving a block here breaks those
 * offsets.
 */
#pragma once
// A small hand-made level map for the level-map tests.

#include "world/LevelMap.h"

#include <cstdio>
#include <cstring>
#include <vector>

// A small hand-made map: two floors; floor 0 a square of four points, floor 1 one line.
inline std::vector<uint8_t> TwoFloors()
{
    std::vector<uint8_t> out;
    auto put = [&](const void* p, size_t n)
    { out.insert(out.end(), (const uint8_t*)p, (const uint8_t*)p + n); };
    const int32_t counts[6] = {6, 10, 2, 3, 2, 2};
    put(counts, 24);
    const float bounds[6] = {0, 0, 0, 10, 10, 10};
    put(bounds, 24);
    const float wd[4] = {10, 10, 0, 0};
    put(wd, 16);
    const float pts[6][3] = {{1, 0, 1}, {9, 0, 1}, {9, 0, 9}, {1, 0, 9}, {2, 5, 2}, {8, 5, 8}};
    put(pts, sizeof(pts));
    const uint8_t lineCounts[6] = {2, 2, 2, 2, 1, 1};
    put(lineCounts, 6);
    // Running sums of lineCounts: point 4 starts at 2 + 2 + 2 + 2 = 8.
    const int32_t firstLines[6] = {0, 2, 4, 6, 8, 9};
    put(firstLines, 24);
    // Each line is stored from both its ends: point 0 lists 3 and 1, and both list 0 back, so four
    // sides take 8 entries.
    const int32_t ends[10] = {3, 1, 0, 2, 1, 3, 2, 0, 5, 4};
    put(ends, 40);
    const uint8_t flags[10] = {0};
    put(flags, 10);
    const int32_t firsts[2] = {0, 4}, pcounts[2] = {4, 2};
    put(firsts, 8);
    put(pcounts, 8);
    const float heights[4] = {-1, 3, 3, 8};
    put(heights, 16);
    // Per floor, first index and count of agents, information points and exits; floor 1's leading
    // 2, 1 selects only agent 2.
    const int32_t ranges[12] = {0, 2, 0, 1, 0, 1, 2, 1, 1, 1, 1, 1};
    put(ranges, 48);
    const float agents[3][3] = {{2, 0, 2}, {3, 0, 3}, {4, 5, 4}};
    put(agents, sizeof(agents));
    for (int i = 0; i < 2; ++i)
    {
        tMapInfoPoint info{};
        snprintf(info.m_text, sizeof(info.m_text), "info %d", i);
        info.m_pos.Set(5.0f + i, (float)i * 5.0f, 5.0f);
        put(&info, sizeof(info));
    }
    for (int i = 0; i < 2; ++i)
    {
        tMapExitArea exit{};
        exit.m_pos.Set(7.0f, (float)i * 5.0f, 7.0f + i);
        put(&exit, sizeof(exit));
    }
    return out;
}

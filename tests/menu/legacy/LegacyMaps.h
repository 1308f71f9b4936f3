#pragma once
// Level map files for the older set's tests, written the way the level builder lays out a map
// chunk, and the demo-like two-storey map most cases use.

#include "world/LevelMap.h"
#include "world/bsp/BspRecords.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace legacytest
{
// One floor of a test map: agent places, named points and escape zones (x, z in map units of
// 0..1000 before the control's scale of 0.01).
struct tMapFloor
{
    std::vector<std::pair<float, float>> places;
    std::vector<std::pair<std::string, std::pair<float, float>>> names;
    std::vector<std::pair<float, float>> zones;
};

// The level file: a map chunk alone, in the layout of the level map (counts, bounds, size, the
// outline points and lines, the floors, agents, named points and zones).
inline std::vector<uint8_t> MapFile(const std::vector<tMapFloor>& floors, float width = 1000.0f,
                                    float depth = 800.0f)
{
    std::vector<uint8_t> m;
    auto put = [&](const void* p, size_t n)
    { m.insert(m.end(), (const uint8_t*)p, (const uint8_t*)p + n); };
    const int32_t F = int32_t(floors.size());
    int32_t agents = 0, infos = 0, exits = 0;
    for (const tMapFloor& f : floors)
    {
        agents += int32_t(f.places.size());
        infos += int32_t(f.names.size());
        exits += int32_t(f.zones.size());
    }
    const int32_t points = 4 * F, ends = 8 * F;
    const int32_t counts[6] = {points, ends, F, agents, infos, exits};
    put(counts, 24);
    const float bounds[6] = {0, 0, 0, width, 300.0f * float(F), depth};
    put(bounds, 24);
    const float wd[4] = {width, depth, 0, 0};
    put(wd, 16);
    for (int f = 0; f < F; ++f)
    {
        const float y = 300.0f * float(f);
        const float pts[4][3] = {{0, y, 0}, {width, y, 0}, {width, y, depth}, {0, y, depth}};
        put(pts, sizeof pts);
    }
    std::vector<uint8_t> lineCounts(size_t(points), 2);
    put(lineCounts.data(), lineCounts.size());
    for (int32_t i = 0; i < points; ++i)
    {
        const int32_t first = 2 * i;
        put(&first, 4);
    }
    for (int32_t f = 0; f < F; ++f)
        for (int32_t k = 0; k < 4; ++k)
        {
            const int32_t e[2] = {4 * f + (k + 3) % 4, 4 * f + (k + 1) % 4};
            put(e, 8);
        }
    std::vector<uint8_t> flags(size_t(ends), 0);
    put(flags.data(), flags.size());
    for (int32_t f = 0; f < F; ++f)
    {
        const int32_t first = 4 * f;
        put(&first, 4);
    }
    for (int32_t f = 0; f < F; ++f)
    {
        const int32_t four = 4;
        put(&four, 4);
    }
    for (int32_t f = 0; f < F; ++f)
    {
        const float h[2] = {300.0f * float(f) - 1.0f, 300.0f * float(f + 1) - 1.0f};
        put(h, 8);
    }
    int32_t a = 0, n = 0, z = 0;
    for (const tMapFloor& f : floors)
    {
        const int32_t r[6] = {a, int32_t(f.places.size()), n, int32_t(f.names.size()),
                              z, int32_t(f.zones.size())};
        put(r, 24);
        a += r[1];
        n += r[3];
        z += r[5];
    }
    for (int f = 0; f < F; ++f)
        for (auto [x, zz] : floors[size_t(f)].places)
        {
            const float p[3] = {x, 300.0f * float(f) + 10.0f, zz};
            put(p, 12);
        }
    for (int f = 0; f < F; ++f)
        for (const auto& [name, pos] : floors[size_t(f)].names)
        {
            tMapInfoPoint info{};
            memcpy(info.m_text, name.data(), std::min(name.size(), sizeof info.m_text));
            info.m_pos.Set(pos.first, 300.0f * float(f) + 10.0f, pos.second);
            put(&info, sizeof info);
        }
    for (int f = 0; f < F; ++f)
        for (auto [x, zz] : floors[size_t(f)].zones)
        {
            tMapExitArea exit{};
            exit.m_pos.Set(x, 300.0f * float(f) + 10.0f, zz);
            put(&exit, sizeof exit);
        }
    std::vector<uint8_t> file;
    tBspInfo info{};
    info.m_major = kBspMajorVersion;
    info.m_minor = kBspMinorVersion;
    const int32_t infoHead[2] = {CHUNK_INFO, int32_t(sizeof info)};
    file.insert(file.end(), (const uint8_t*)infoHead, (const uint8_t*)infoHead + 8);
    file.insert(file.end(), (const uint8_t*)&info, (const uint8_t*)&info + sizeof info);
    const int32_t head[2] = {CHUNK_MAP, int32_t(m.size())};
    file.insert(file.end(), (const uint8_t*)head, (const uint8_t*)head + 8);
    file.insert(file.end(), m.begin(), m.end());
    return file;
}

// The demo-like map: two floors, six places and two names below (one an entry point), two
// places, a name and a zone above, two zones below.
inline std::vector<tMapFloor> TwoStoreys()
{
    tMapFloor ground, upper;
    ground.places = {{100, 100}, {200, 100}, {300, 400}, {600, 600}, {800, 200}, {805, 205}};
    ground.names = {{"Entry point", {500, 100}}, {"Old well", {500, 600}}, {"", {900, 700}}};
    ground.zones = {{150, 700}, {850, 700}};
    upper.places = {{100, 100}, {500, 500}};
    upper.names = {{"Roof hatch", {700, 300}}};
    upper.zones = {{400, 400}};
    return {ground, upper};
}
} // namespace legacytest

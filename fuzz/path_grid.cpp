// Fuzz target: the navigation grid reader (PATH chunk and standalone grid file) and everything
// that walks a grid once it is loaded: the area components, saving it back, blocking, the debug
// drawing and the searches that need no level.
//
// Input: the grid bytes; when a grid loads, the input's last area-count bytes are also read as
// its PATHEXTRA components. A refused grid is fine; a crash, a sanitizer report, a leaf range
// left outside the nodes, or a grid that does not save back to the bytes it was read from (but
// for the run-time node flags and the repaired leaf ranges) is not.

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "world/path/PathGrid.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
int s_lines = 0;
void CountLine(const cVector3&, const cVector3&, uint32_t)
{
    ++s_lines;
}

void Exercise(cPathGrid& grid, const uint8_t* data, size_t size)
{
    const int n = grid.GetNodeCount();
    if (n < 1)
        return;
    if (size >= static_cast<size_t>(grid.GetAreaCount()) && grid.GetAreaCount() > 0)
        grid.LoadExtraFromMemory(data + size - static_cast<size_t>(grid.GetAreaCount()),
                                 static_cast<size_t>(grid.GetAreaCount()));

    // Whatever loaded must save back to the same bytes, but for the run-time node flags, which
    // a load clears.
    std::vector<uint8_t> saved, expected(data, data + size);
    for (int i = 0; i < n; ++i)
        expected[16 + 36 * static_cast<size_t>(i) + 33] &=
            static_cast<uint8_t>(~(PATHNODE_RUNTIME_FLAGS >> 8));
    for (int i = 0; i < n; ++i)
        expected[16 + 36 * static_cast<size_t>(i) + 32] &=
            static_cast<uint8_t>(~(PATHNODE_RUNTIME_FLAGS & 0xff));
    // The leaf tables are repaired on load (ranges outside the nodes emptied): compared as rules.
    const size_t leafBytes =
        grid.GetLeafCount() > 0 ? 8 * static_cast<size_t>(grid.GetLeafCount()) : 0;
    if (grid.SaveToMemory(saved) != 1 || saved.size() > size || saved.size() < leafBytes ||
        std::memcmp(saved.data(), expected.data(), saved.size() - leafBytes) != 0)
    {
        fprintf(stderr, "path_grid: a loaded grid does not save back to its bytes\n");
        abort();
    }
    for (int leaf = 0; leaf < grid.GetLeafCount(); ++leaf)
    {
        const int64_t first = grid.GetLeafFirstNode(leaf), count = grid.GetLeafNodeCount(leaf);
        if (first < 0 || count < 0 || first + count > n)
        {
            fprintf(stderr, "path_grid: leaf %d keeps nodes %lld+%lld of %d\n", leaf,
                    (long long)first, (long long)count, n);
            abort();
        }
    }

    // Node picks from the input itself, so the fuzzer can steer them.
    auto pick = [&](size_t i)
    { return static_cast<int>(data[i % size] | (data[(i * 7 + 3) % size] << 8)) % n; };
    int32_t blocked[8];
    for (int i = 0; i < 8; ++i)
        blocked[i] = pick(static_cast<size_t>(i) * 13 + 1);
    grid.BlockNodes(blocked, 8);

    g_pathDrawLine = CountLine;
    grid.DrawGrid(cVector3(0.0f, 0.0f, 0.0f), 0x7f);
    g_pathDrawLine = nullptr;

    for (int round = 0; round < 4; ++round)
    {
        const int a = pick(static_cast<size_t>(round) * 31 + 5),
                  b = pick(static_cast<size_t>(round) * 17 + 11);
        int32_t* path = nullptr;
        int count = 0, reached = 0;
        if (grid.GetFullPath(a, b, &path, &count, &reached, round & 1 ? 1 : 3, 0, 0))
        {
            for (int i = 0; i < count; ++i)
                if (path[i] < 0 || path[i] >= n)
                    abort();
            const float sizes[3] = {0.42f, 1.0f, 0.55f};
            int outCount = 0;
            grid.AdjustPath(path, path, count, &outCount, sizes, round & 2 ? 32 : 4);
        }
        if (path)
            SFREE(path);
        int32_t* primaries = nullptr;
        if (grid.GetPrimaryPath(a, b, &primaries, &count))
        {
            for (int i = 0; i < count; ++i)
                if (primaries[i] < 0 || primaries[i] >= grid.GetPrimaryCount())
                    abort();
        }
        if (primaries)
            SFREE(primaries);
        int primary = -1;
        grid.GetBotNod(a, -1.0e6, &primary);
    }
    grid.UnBlockNodes(blocked, 8);
    grid.Scale(0.01f);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const tBackTraceMark mark = MarkBackTrace();
    try
    {
        std::unique_ptr<cPathGrid> grid(new cPathGrid);
        if (grid->LoadFromMemory(data, size))
            Exercise(*grid, data, size);
    }
    catch (const cBackTraceException&)
    {
        // Reported through the engine's error path: a clean failure.
        ForgetCaughtFailure(mark);
    }
    return 0;
}

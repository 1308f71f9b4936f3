// Path requests side by side with a Dijkstra reference over the same grid:
//  - a capped worst-case FindSolution: a hall of some 17,700 nodes whose goal stands inside a
//    closed ring of crates, so the detailed search runs to the queue cap (target: 2 ms);
//  - a server frame's budget of three such searches (target: 6 ms);
//  - a typical cross-level FindSolution with smoothing on the demo level, from the first room to
//    the far corner room (target: 0.3 ms).
// The reference is a plain Dijkstra (std::priority_queue, Euclidean steps) between the same two
// grid nodes; each "ratio" counter is our time / the reference's time, measured alternately.
//
// The levels come from the level builder program next to this one: the demo level the build
// makes (<build>/data/Bsp/demo.bsp), and the hall, built into a temporary folder at start.
#include "foundation/debug/Memory.h"
#include "world/bsp/BspTree.h"
#include "world/path/PathGrid.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <queue>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
typedef std::chrono::steady_clock tClock;

double Seconds(tClock::time_point start)
{
    return std::chrono::duration<double>(tClock::now() - start).count();
}

std::filesystem::path BuildFolder()
{
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return exe.parent_path().parent_path();
}

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

// A level file from a description, made by the level builder program.
std::vector<uint8_t> BuildLevel(const std::string& description)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("pathbench." + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path text = folder / "level.lvl", level = folder / "level.bsp";
    std::ofstream(text) << description;
    const std::string command = (BuildFolder() / "bin" / "levelbuild").string() + " " +
                                text.string() + " " + level.string() + " >/dev/null";
    std::vector<uint8_t> bytes;
    if (system(command.c_str()) == 0)
        bytes = ReadBytes(level);
    std::filesystem::remove_all(folder);
    return bytes;
}

struct tLevel
{
    std::unique_ptr<cBspTree> tree;
    std::unique_ptr<cPathGrid> grid;
    bool ok = false;
};

tLevel LoadLevel(const std::vector<uint8_t>& bytes)
{
    tLevel level;
    level.tree = std::make_unique<cBspTree>();
    level.grid = std::make_unique<cPathGrid>();
    if (bytes.empty() ||
        !level.tree->LoadFromMemory(bytes.data(), bytes.size(), BSP_LOAD_WORLD | BSP_LOAD_PATH))
        return level;
    level.tree->Scale(0.01f);
    level.ok = level.grid->LoadFromLevel(level.tree.get()) == 1;
    return level;
}

tLevel& Hall()
{
    static tLevel level =
        LoadLevel(BuildLevel("room 0 0 0 8000 256 8000\n"
                             "crate 3880 0 3880 4120 128 3896\n"
                             "crate 3880 0 4104 4120 128 4120\n"
                             "crate 3880 0 3896 3896 128 4104\n"
                             "crate 4104 0 3896 4120 128 4104\n"
                             "no light\nno models\nno map\nno sky\nno eax\nvis none\n"));
    return level;
}

tLevel& Demo()
{
    static tLevel level = LoadLevel(ReadBytes(BuildFolder() / "data" / "Bsp" / "demo.bsp"));
    return level;
}

// The reference: Dijkstra from one grid node to another (or over everything it reaches).
double Dijkstra(const cPathGrid& grid, int from, int to)
{
    const size_t n = static_cast<size_t>(grid.GetNodeCount());
    static std::vector<double> best;
    best.assign(n, 1e300);
    using tItem = std::pair<double, int>;
    std::priority_queue<tItem, std::vector<tItem>, std::greater<tItem>> open;
    best[static_cast<size_t>(from)] = 0.0;
    open.emplace(0.0, from);
    while (!open.empty())
    {
        const auto [d, node] = open.top();
        open.pop();
        if (node == to)
            return d;
        if (d > best[static_cast<size_t>(node)])
            continue;
        const tPathNode& p = grid.GetNode(node);
        for (int k = 0; k < p.m_linkCount; ++k)
        {
            const int t = grid.GetLink(p.m_firstLink + k);
            const cVector3& q = grid.GetNode(t).m_pos;
            const double nd = d + std::sqrt(double(p.m_pos.x - q.x) * (p.m_pos.x - q.x) +
                                            double(p.m_pos.y - q.y) * (p.m_pos.y - q.y) +
                                            double(p.m_pos.z - q.z) * (p.m_pos.z - q.z));
            if (nd < best[static_cast<size_t>(t)])
            {
                best[static_cast<size_t>(t)] = nd;
                open.emplace(nd, t);
            }
        }
    }
    return -1.0;
}

// One request from start to goal; the grid nodes it used for the reference.
int Request(cPathGrid& grid, const cVector3& start, const cVector3& goal, int* startNode,
            int* goalNode)
{
    tPathRequest r;
    r.m_start = start;
    r.m_goal = goal;
    r.m_height = -1.0f;
    const int ok = grid.FindSolution(&r, nullptr, nullptr, 0);
    *startNode = r.m_startNode;
    *goalNode = r.m_goalNode;
    r.FreeArrays();
    return ok;
}

void RunSideBySide(benchmark::State& state, tLevel& level, const cVector3& start,
                   const cVector3& goal, int requestsPerFrame, int expectOk)
{
    if (!level.ok)
    {
        state.SkipWithError("the level could not be built or loaded");
        return;
    }
    cPathGrid& grid = *level.grid;
    int startNode = -1, goalNode = -1;
    cPathGrid::ResetSearchBudget();
    if (Request(grid, start, goal, &startNode, &goalNode) != expectOk || startNode < 1 ||
        goalNode < 1)
    {
        state.SkipWithError("the request does not behave as this benchmark needs");
        return;
    }
    double ours = 0.0, reference = 0.0;
    int queued = 0;
    for (auto _ : state)
    {
        auto begin = tClock::now();
        cPathGrid::ResetSearchBudget();
        for (int i = 0; i < requestsPerFrame; ++i)
        {
            int s, g;
            benchmark::DoNotOptimize(Request(grid, start, goal, &s, &g));
        }
        ours += Seconds(begin);
        queued = grid.GetQueuedSearchNodes();
        begin = tClock::now();
        for (int i = 0; i < requestsPerFrame; ++i)
            benchmark::DoNotOptimize(Dijkstra(grid, startNode, goalNode));
        reference += Seconds(begin);
    }
    const double n = double(state.iterations());
    state.counters["ms_per_frame"] = ours / n * 1e3;
    state.counters["ms_per_request"] = ours / n / requestsPerFrame * 1e3;
    state.counters["dijkstra_ms"] = reference / n / requestsPerFrame * 1e3;
    state.counters["ratio"] = ours / reference;
    state.counters["queued"] = queued;
    state.counters["nodes"] = grid.GetNodeCount();
}

void BM_FindSolutionCapped(benchmark::State& state)
{
    RunSideBySide(state, Hall(), cVector3(1.0f, 1.0f, 1.0f), cVector3(40.0f, 1.0f, 40.0f), 1, 0);
}
BENCHMARK(BM_FindSolutionCapped)->Iterations(60)->Unit(benchmark::kMillisecond);

void BM_FrameOfThreeCapped(benchmark::State& state)
{
    RunSideBySide(state, Hall(), cVector3(1.0f, 1.0f, 1.0f), cVector3(40.0f, 1.0f, 40.0f), 3, 0);
}
BENCHMARK(BM_FrameOfThreeCapped)->Iterations(30)->Unit(benchmark::kMillisecond);

void BM_FindSolutionTypical(benchmark::State& state)
{
    // The demo level's first room to its far corner room, across the whole level.
    RunSideBySide(state, Demo(), cVector3(3.5f, 1.0f, 3.5f), cVector3(70.6f, 1.0f, 70.6f), 1, 1);
}
BENCHMARK(BM_FindSolutionTypical)->Iterations(500)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();

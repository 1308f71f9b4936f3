// The older dialog set's level map control against the level map it draws on: a frame of the
// agent-places map (map lines, 16 placed agents, the places' outlines and every named point) at
// zoom 8 against the level map's own drawing of the same window, and 10,000 hit tests over a
// floor of 200 places and 50 named points against a plain loop over the same squares.
#include "UiBenchWorld.h"
#include "menu/legacy/Map.h"
#include "world/LevelMap.h"
#include "world/bsp/BspRecords.h"
#include "world/bsp/BspTree.h"

#include <cstring>
#include <memory>

using namespace uibench;

namespace
{
constexpr int kPlaces = 200, kNames = 50, kRooms = 60;

// One floor of kRooms square rooms on a 1000 x 800 map, kPlaces places and kNames named points
// spread over it, as a level file of an info and a map chunk.
std::vector<uint8_t> BenchMapFile()
{
    std::vector<uint8_t> m;
    auto put = [&](const void* p, size_t n)
    { m.insert(m.end(), (const uint8_t*)p, (const uint8_t*)p + n); };
    const int32_t points = 4 * kRooms, ends = 8 * kRooms;
    const int32_t counts[6] = {points, ends, 1, kPlaces, kNames, 1};
    put(counts, 24);
    const float bounds[6] = {0, 0, 0, 1000, 300, 800};
    put(bounds, 24);
    const float wd[4] = {1000, 800, 0, 0};
    put(wd, 16);
    for (int r = 0; r < kRooms; ++r)
    {
        const float x = float(r % 10) * 100.0f, z = float(r / 10) * 130.0f;
        const float pts[4][3] = {{x, 0, z}, {x + 90, 0, z}, {x + 90, 0, z + 120}, {x, 0, z + 120}};
        put(pts, sizeof pts);
    }
    std::vector<uint8_t> lineCounts(size_t(points), 2);
    put(lineCounts.data(), lineCounts.size());
    for (int32_t i = 0; i < points; ++i)
    {
        const int32_t first = 2 * i;
        put(&first, 4);
    }
    for (int32_t r = 0; r < kRooms; ++r)
        for (int32_t k = 0; k < 4; ++k)
        {
            const int32_t e[2] = {4 * r + (k + 3) % 4, 4 * r + (k + 1) % 4};
            put(e, 8);
        }
    std::vector<uint8_t> flags(size_t(ends), 0);
    put(flags.data(), flags.size());
    const int32_t firstPoint = 0;
    put(&firstPoint, 4);
    put(&points, 4);
    const float heights[2] = {-1, 299};
    put(heights, 8);
    const int32_t ranges[6] = {0, kPlaces, 0, kNames, 0, 1};
    put(ranges, 24);
    for (int i = 0; i < kPlaces; ++i)
    {
        const float p[3] = {float((i * 37) % 1000), 10, float((i * 53) % 800)};
        put(p, 12);
    }
    for (int i = 0; i < kNames; ++i)
    {
        tMapInfoPoint info{};
        snprintf(info.m_text, sizeof info.m_text, i == 0 ? "Entry point" : "Point %d", i);
        info.m_pos.Set(float((i * 71 + 13) % 1000), 10, float((i * 29 + 7) % 800));
        put(&info, sizeof info);
    }
    tMapExitArea exit{};
    exit.m_pos.Set(900, 10, 700);
    put(&exit, sizeof exit);
    std::vector<uint8_t> file;
    tBspInfo head{};
    head.m_major = kBspMajorVersion;
    head.m_minor = kBspMinorVersion;
    const int32_t infoHead[2] = {CHUNK_INFO, int32_t(sizeof head)};
    file.insert(file.end(), (const uint8_t*)infoHead, (const uint8_t*)infoHead + 8);
    file.insert(file.end(), (const uint8_t*)&head, (const uint8_t*)&head + sizeof head);
    const int32_t mapHead[2] = {CHUNK_MAP, int32_t(m.size())};
    file.insert(file.end(), (const uint8_t*)mapHead, (const uint8_t*)mapHead + 8);
    file.insert(file.end(), m.begin(), m.end());
    return file;
}

// The planning page's agent-places map over the bench map, 16 agents placed, at zoom 8.
struct tMapWorld
{
    tMapWorld()
    {
        const char* kTraceName = "tMapWorld";
        const std::vector<uint8_t> bytes = BenchMapFile();
        std::shared_ptr<cBspTree> tree(SNEW cBspTree(),
                                       [](cBspTree* t)
                                       {
                                           const char* kTraceName = "tMapWorld tree";
                                           t->Free();
                                           SDELETE(t);
                                       });
        if (!tree->LoadFromMemory(bytes.data(), bytes.size(), BSP_LOAD_MAP))
            abort();
        tree->Scale(0.01f);
        m_tree = tree;
        m_map = SNEW cMap(nullptr);
        m_map->SetWnd(12, 12, 498, 306, 1040);
        m_map->SetMode(1);
        m_map->SetMapArea(12.0f, 7.0f, 7.0f);
        m_map->SetZoom(2.0f, 1.0f, 64.0f);
        const tTexStruct cells = NineCells();
        m_map->SetHorizScroll(0xFF000000, 6, 12, 2, &cells, &cells, 12, 12, 0, &cells);
        m_map->SetVertScroll(0xFF000000, 12, 6, 2, &cells, &cells, 12, 12, 0, &cells);
        m_map->SetStandardTool();
        m_map->SetMap(m_tree);
        m_map->SetMaxAgents(16);
        tTexStruct face = EmptyTexStruct();
        face.cell[0][0] = tImageCell{20, 64, 64.0f, 64.0f};
        for (int i = 0; i < 16; ++i)
            m_map->AddAgent(11 + i, &face, i * 7, 0);
        m_map->m_zoom = 8.0f;
        m_map->m_centerX = 0.4f;
        m_map->m_centerY = 0.5f;
        m_map->Draw(); // the points' screen places
        render->Flush();
    }
    cDiscardRender m_render;
    std::shared_ptr<cBspTree> m_tree;
    cMap* m_map = nullptr;
};

tMapWorld& World()
{
    static tMapWorld* world = new tMapWorld(); // lives to the end of the program
    return *world;
}

void FrameOurs(benchmark::State& state)
{
    tMapWorld& w = World();
    for (auto _ : state)
    {
        w.m_map->Draw();
        render->Flush();
    }
}

void FrameReference(benchmark::State& state)
{
    tMapWorld& w = World();
    cLevelMap* map = w.m_map->GetLevelMap();
    float x, y;
    w.m_map->GetGlobalPos(&x, &y);
    for (auto _ : state)
    {
        map->Draw(float(int(x)), float(int(y)), w.m_map->m_areaWidth, w.m_map->m_areaHeight,
                  w.m_map->m_centerX, w.m_map->m_centerY, 0.5f / w.m_map->m_zoom,
                  0.5f / w.m_map->m_zoom, 0, 0, -1, 0);
        render->Flush();
    }
}

// The probe points: every place and name with an offset, and points between them.
std::vector<std::pair<int, int>> Probes()
{
    tMapWorld& w = World();
    int places = 0, names = 0;
    const cVector3* p = w.m_map->GetLevelMap()->GetAgentPoints(0, 0, &places, 1);
    std::vector<std::pair<int, int>> out;
    for (int i = 0; int(out.size()) < 10000; ++i)
    {
        const cVector3& a = p[i % places];
        out.push_back({int(a.x) + (i % 7) - 3, int(a.z) + (i % 5) * 9 - 18});
    }
    (void)names;
    return out;
}

void HitOurs(benchmark::State& state)
{
    tMapWorld& w = World();
    const std::vector<std::pair<int, int>> probes = Probes();
    int found = 0;
    for (auto _ : state)
        for (const auto& [x, y] : probes)
            found += w.m_map->MouseInHotRects(x, y) != -1;
    benchmark::DoNotOptimize(found);
}

void HitReference(benchmark::State& state)
{
    tMapWorld& w = World();
    const std::vector<std::pair<int, int>> probes = Probes();
    cLevelMap* map = w.m_map->GetLevelMap();
    int places = 0, names = 0;
    const cVector3* p = map->GetAgentPoints(0, 0, &places, 1);
    std::vector<cVector3> placeCopy(p, p + places);
    const tMapInfoPoint* n = map->GetInfoPoints(0, 0, &names, 1);
    std::vector<cVector3> nameCopy;
    for (int i = 0; i < names; ++i)
        nameCopy.push_back(n[i].m_pos);
    const float half = 6.0f * w.m_map->m_zoom;
    int found = 0;
    for (auto _ : state)
        for (const auto& [x, y] : probes)
        {
            const float fx = float(x), fy = float(y);
            int hit = -1;
            for (size_t i = 0; i < placeCopy.size(); ++i)
                if (std::fabs(fx - placeCopy[i].x) <= half &&
                    std::fabs(fy - placeCopy[i].z) <= half)
                    hit = int(i);
            if (hit == -1)
                for (size_t i = 0; i < nameCopy.size(); ++i)
                    if (std::fabs(fx - nameCopy[i].x) <= half &&
                        std::fabs(fy - nameCopy[i].z) <= half)
                        hit = int(i);
            found += hit != -1;
        }
    benchmark::DoNotOptimize(found);
}
} // namespace

int main(int argc, char** argv)
{
    static const tCase cases[] = {{"MapFrame", FrameOurs, FrameReference, 1.6},
                                  {"MapHitTest", HitOurs, HitReference, 2.0}};
    return RunCases(argc, argv, cases);
}

// The older dialog set's level map control against the level map it draws on: a frame of the
// agent-places map (map lines, 16 placed agents, the places' outlines and every named point) at
// zoom 8 against the level map's own drawing of the same window, and 10,000 hit tests over a
// floor of 200 places and 50 named points against a plain loop over the same squares. Then the
// single-player page's details of a played mission with 15 agents against the same viewers,
// lines and faces put straight into a panel, and the equipment box's opening (and closing) with
// 64 weapons against the same shader loads, pictures and widgets made in one flat function.
#include "LegacyBenchRun.h"
#include "UiBenchWorld.h"
#include "menu/Profile.h"
#include "menu/legacy/Arms.h"
#include "menu/legacy/DlgEquipAgent.h"
#include "menu/legacy/DlgSinglePlayer.h"
#include "menu/legacy/Legacy.h"
#include "menu/legacy/Map.h"
#include "objects/GameData.h"
#include "render/ShaderManager.h"
#include "ui/Button.h"
#include "ui/CheckButton.h"
#include "ui/GeneralScroller.h"
#include "ui/Group.h"
#include "ui/MenuManager.h"
#include "ui/Scroller.h"
#include "ui/StaticText.h"
#include "world/LevelMap.h"
#include "world/bsp/BspRecords.h"
#include "world/bsp/BspTree.h"

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

using namespace uibench;

namespace
{
// Ten rooms stand in a row at steps of 100 by 130, so 60 rooms make six rows. The last row runs
// from z 650 to 770 and the last column ends at x 990, both inside the 1000 x 800 map.
constexpr int kPlaces = 200, kNames = 50, kRooms = 60;

// One floor of kRooms square rooms on a 1000 x 800 map, kPlaces places and kNames named points
// spread over it, as a level file of an info and a map chunk.
std::vector<uint8_t> BenchMapFile()
{
    // The body of the map chunk, built front to back. Nothing in it is tagged, so the order and
    // byte size of the put calls are the format itself; moving one shifts everything the loader
    // reads after it.
    std::vector<uint8_t> m;
    auto put = [&](const void* p, size_t n)
    { m.insert(m.end(), (const uint8_t*)p, (const uint8_t*)p + n); };
    // Each room has four corners and each corner lists two neighbours, which gives 240 points and
    // 480 line ends for 60 rooms. The later blocks must hold exactly these numbers of entries.
    const int32_t points = 4 * kRooms, ends = 8 * kRooms;
    const int32_t counts[6] = {points, ends, 1, kPlaces, kNames, 1};
    put(counts, 24);
    const float bounds[6] = {0, 0, 0, 1000, 300, 800};
    put(bounds, 24);
    const float wd[4] = {1000, 800, 0, 0};
    put(wd, 16);
    for (int r = 0; r < kRooms; ++r)
    {
        // Room 17, for example, is column 7 of row 1 and starts at x 700, z 130. The walls are 90
        // and 120 long, which leaves gaps of 10 between rooms.
        const float x = float(r % 10) * 100.0f, z = float(r / 10) * 130.0f;
        const float pts[4][3] = {{x, 0, z}, {x + 90, 0, z}, {x + 90, 0, z + 120}, {x, 0, z + 120}};
        put(pts, sizeof pts);
    }
    std::vector<uint8_t> lineCounts(size_t(points), 2);
    put(lineCounts.data(), lineCounts.size());
    for (int32_t i = 0; i < points; ++i)
    {
        // Since every point has two ends, the ends of point i begin at entry 2 * i of the list
        // written next.
        const int32_t first = 2 * i;
        put(&first, 4);
    }
    for (int32_t r = 0; r < kRooms; ++r)
        for (int32_t k = 0; k < 4; ++k)
        {
            // The neighbours before and after corner k, wrapped within the room by the modulo.
            // Corner 0 of room 1 is point 4 and gets points 7 and 5. A wall is thus listed twice,
            // once from each of its corners.
            const int32_t e[2] = {4 * r + (k + 3) % 4, 4 * r + (k + 1) % 4};
            put(e, 8);
        }
    std::vector<uint8_t> flags(size_t(ends), 0);
    put(flags.data(), flags.size());
    // The single floor takes all the points, starting at the first. Its heights, -1 to 299,
    // enclose the rooms at height 0 and the places, names and exit at height 10.
    const int32_t firstPoint = 0;
    put(&firstPoint, 4);
    put(&points, 4);
    const float heights[2] = {-1, 299};
    put(heights, 8);
    // Pairs of first index and count for the places, the named points and the exit, all given to
    // the one floor. The counts have to agree with those in the chunk's head.
    const int32_t ranges[6] = {0, kPlaces, 0, kNames, 0, 1};
    put(ranges, 24);
    for (int i = 0; i < kPlaces; ++i)
    {
        // The factors spread the places without random numbers, so each run measures the same map.
        // Place 30 lands at x 1110 % 1000 = 110 and z 1590 % 800 = 790. As 37 shares no factor
        // with 1000, no two of the 200 places have the same x.
        const float p[3] = {float((i * 37) % 1000), 10, float((i * 53) % 800)};
        put(p, 12);
    }
    for (int i = 0; i < kNames; ++i)
    {
        // Value-initialised because the whole struct goes into the file as raw bytes: text beyond
        // the terminator and fields not set here are then zero.
        tMapInfoPoint info{};
        snprintf(info.m_text, sizeof info.m_text, i == 0 ? "Entry point" : "Point %d", i);
        info.m_pos.Set(float((i * 71 + 13) % 1000), 10, float((i * 29 + 7) % 800));
        put(&info, sizeof info);
    }
    tMapExitArea exit{};
    exit.m_pos.Set(900, 10, 700);
    put(&exit, sizeof exit);
    std::vector<uint8_t> file;
    // The file is two chunks, info before map, each led by its type and its size in bytes. The
    // size of the map chunk is only known now, which is why its body was gathered in a buffer of
    // its own.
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
        // The deleter frees the tree's contents before deleting the object, and does so when the
        // last shared owner lets go, be it this struct or another holder of the pointer.
        std::shared_ptr<cBspTree> tree(SNEW cBspTree(),
                                       [](cBspTree* t)
                                       {
                                           const char* kTraceName = "tMapWorld tree";
                                           t->Free();
                                           SDELETE(t);
                                       });
        // A failed load ends the program at once, since timings over an incomplete map would look
        // like valid results.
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
        // Room for 16 agents is set before the loop below adds that many. Their third arguments
        // run from 0 to 105 in steps of 7, all below the 200 places.
        m_map->SetMaxAgents(16);
        tTexStruct face = EmptyTexStruct();
        face.cell[0][0] = tImageCell{20, 64, 64.0f, 64.0f};
        for (int i = 0; i < 16; ++i)
            m_map->AddAgent(11 + i, &face, i * 7, 0);
        // The view is fixed here and the benchmarks leave it alone, so every frame and hit test
        // sees the same window. The draw below has to come after it, because the points' screen
        // places depend on zoom and centre.
        m_map->m_zoom = 8.0f;
        m_map->m_centerX = 0.4f;
        m_map->m_centerY = 0.5f;
        m_map->Draw(); // the points' screen places
        render->Flush();
    }
    // As a member it is constructed before the constructor's body runs, which already draws and
    // flushes through the renderer.
    cDiscardRender m_render;
    std::shared_ptr<cBspTree> m_tree;
    cMap* m_map = nullptr;
};

// Built on the first call, so a run filtered to other cases never loads the map. The benchmarks
// call it ahead of their timed loops, which keeps the set-up out of the measurement, and both
// sides work on the same map.
tMapWorld& World()
{
    static tMapWorld* world = new tMapWorld(); // lives to the end of the program
    return *world;
}

// The flush belongs to the timed work: each iteration finishes its own frame instead of leaving
// queued drawing to the next. The reference flushes in the same way, so its cost falls on both
// sides.
void FrameOurs(benchmark::State& state)
{
    tMapWorld& w = World();
    for (auto _ : state)
    {
        w.m_map->Draw();
        render->Flush();
    }
}

// Draws the very level map that the control holds, with the control's own position, size, centre
// and zoom. What FrameOurs takes beyond this is the control's share: agents, outlines, named
// points and its other drawing.
void FrameReference(benchmark::State& state)
{
    tMapWorld& w = World();
    cLevelMap* map = w.m_map->GetLevelMap();
    float x, y;
    // Read once before the loop, so that finding the position is not charged to the reference.
    w.m_map->GetGlobalPos(&x, &y);
    for (auto _ : state)
    {
        // The position is cut to whole pixels by the casts. The scale is half the inverse of the
        // zoom, so zoom 8 gives 0.5 / 8 = 0.0625 on both axes.
        map->Draw(float(int(x)), float(int(y)), w.m_map->m_areaWidth, w.m_map->m_areaHeight,
                  w.m_map->m_centerX, w.m_map->m_centerY, 0.5f / w.m_map->m_zoom,
                  0.5f / w.m_map->m_zoom, 0, 0, -1, 0);
        render->Flush();
    }
}

// Both sides batch against batch in one loop, the reference's call as FrameReference makes it.
void FramePaired(benchmark::State& state)
{
    tMapWorld& w = World();
    cLevelMap* map = w.m_map->GetLevelMap();
    float x, y;
    w.m_map->GetGlobalPos(&x, &y);
    // The two lambdas repeat the loop bodies of FrameOurs and FrameReference. A change to one of
    // those must be made here too, or the paired ratio and the ratio of the separate rows will
    // compare different work.
    zrbench::Compare(
        state, 64, 64,
        [&]
        {
            w.m_map->Draw();
            render->Flush();
        },
        [&]
        {
            map->Draw(float(int(x)), float(int(y)), w.m_map->m_areaWidth, w.m_map->m_areaHeight,
                      w.m_map->m_centerX, w.m_map->m_centerY, 0.5f / w.m_map->m_zoom,
                      0.5f / w.m_map->m_zoom, 0, 0, -1, 0);
            render->Flush();
        });
}

// The probe points: every place and name with an offset, and points between them.
std::vector<std::pair<int, int>> Probes()
{
    // Calling World first matters: its constructor has drawn the map once, and that draw is what
    // gives the points the screen places read here.
    tMapWorld& w = World();
    int places = 0, names = 0;
    const cVector3* p = w.m_map->GetLevelMap()->GetAgentPoints(0, 0, &places, 1);
    std::vector<std::pair<int, int>> out;
    for (int i = 0; int(out.size()) < 10000; ++i)
    {
        // Needs at least one place, as the count is the divisor. With 200 places the 10,000 probes
        // go round the list 50 times.
        const cVector3& a = p[i % places];
        // The offsets run from -3 to 3 in x and from -18 to 18 in steps of 9 in z. Probe 9 takes
        // place 9, moved by 2 % 7 - 3 = -1 and 4 * 9 - 18 = 18. The map is a plan seen from above,
        // so z serves as the screen's y.
        out.push_back({int(a.x) + (i % 7) - 3, int(a.z) + (i % 5) * 9 - 18});
    }
    (void)names;
    return out;
}

// One iteration is the whole set of probes, so the reported time is for 10,000 tests and not for
// one. The probes are made before the loop, and the count of hits is handed to DoNotOptimize so
// that the compiler can't drop the tests as unused.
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
    // Positions are copied into plain arrays before timing, so the reference loop walks nothing
    // but coordinates and makes no calls into the map.
    std::vector<cVector3> placeCopy(p, p + places);
    const tMapInfoPoint* n = map->GetInfoPoints(0, 0, &names, 1);
    std::vector<cVector3> nameCopy;
    for (int i = 0; i < names; ++i)
        nameCopy.push_back(n[i].m_pos);
    // Half the side of a hit square, growing with the zoom: 6 * 8 = 48 here. A probe moved by at
    // most 3 and 18 from its place therefore still lies in that place's square.
    const float half = 6.0f * w.m_map->m_zoom;
    int found = 0;
    for (auto _ : state)
        for (const auto& [x, y] : probes)
        {
            const float fx = float(x), fy = float(y);
            int hit = -1;
            // There is no early exit: all places are compared for every probe and the last match
            // wins, so the work does not depend on where the hit lies.
            for (size_t i = 0; i < placeCopy.size(); ++i)
                if (std::fabs(fx - placeCopy[i].x) <= half &&
                    std::fabs(fy - placeCopy[i].z) <= half)
                    hit = int(i);
            // Named points are tried only when no place was hit, so a place takes precedence where
            // the squares overlap.
            if (hit == -1)
                for (size_t i = 0; i < nameCopy.size(); ++i)
                    if (std::fabs(fx - nameCopy[i].x) <= half &&
                        std::fabs(fy - nameCopy[i].z) <= half)
                        hit = int(i);
            found += hit != -1;
        }
    benchmark::DoNotOptimize(found);
}
// --- the single-player page's details and the equipment box ---

constexpr int kBenchWeapons = 64, kBenchAgents = 15;

// A host answering every image table with nine cells and every colour with one value.
class cBenchHost : public cMenuManager
{
public:
    cBenchHost() : cMenuManager(nullptr), m_cells(NineCells()) {}
    // Hands out the address of a member, which stays valid as long as the host does. Every index
    // gets it, -1 included, so the set-up calls below never receive a null table from this host.
    const tTexStruct* GetTex(int) override { return &m_cells; }
    uint32_t GetColor(int, int) override { return 0xFF405060; }
    int GetSound(int) override { return -1; }
    tTexStruct m_cells;
};

// A file that can't be opened yields an empty string, not an error. Binary mode keeps the bytes as
// they are on disk.
std::string Slurp(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// 64 weapons of the four kinds on the gallery skin's shaders (without textures), the player and
// 15 agents, one mission; a profile whose current mission was played by all of them.
struct tDialogWorld
{
    cDiscardRender m_render;
    cShaderManager m_shaders;
    cGameData m_data;
    cProfile m_profile;
    // The profile reaches its game through this one-entry table, and both the table and the game
    // lie inside this struct. The object must therefore stay where it was made; a copy's profile
    // would still point into the old one.
    cProfileGame* m_games[1];
    cProfileGame m_game;
    cBenchHost* m_host;
    tDialogWorld()
    {
        const char* kTraceName = "tDialogWorld";
        m_shaders.LoadTextures(0);
        m_shaders.m_bNoNameList = 1;
        m_shaders.ExecuteBuffer(Slurp(ZR_SOURCE_DIR "/data/Shaders/uitest.script").c_str());
        // The global is set before the host, the dialogs and the reference code come to use it.
        // The manager is a member of this world, which is never destroyed, so the pointer holds.
        shaderManager = &m_shaders;
        m_host = SNEW cBenchHost(); // makes the font list
        g_uiFonts->Add(MakeFont());
        g_uiFonts->Add(MakeFont());
        std::string script;
        char text[512];
        for (int w = 0; w < kBenchWeapons; ++w)
        {
            // Types cycle through 11 to 14, sixteen weapons of each, and ids run from 1 to 64.
            // Weapon 50 gets type 13, id 51 and shader 50 % 48 = 2. With 48 shaders for 64
            // weapons, the last sixteen use shaders that earlier weapons already have.
            snprintf(text, sizeof text,
                     "DefineWeapon()\nSet(\"shortname\", \"W%d\")\nSet(\"name\", \"Weapon %d\")\n"
                     "Set(\"type\", \"%d\")\nSet(\"id\", \"%d\")\nSet(\"weight\", \"1.5\")\n"
                     "Set(\"shader\", \"uitest_c%02d\")\nSet(\"shadertexture\", \"64\")\n",
                     w, w, 11 + w % 4, w + 1, w % 48);
            script += text;
        }
        for (int c = 0; c < kBenchAgents; ++c)
        {
            // The first character has id 1 and the others 11 to 24. Face and equipment pictures
            // are four shaders in a row, so neighbouring characters share some; the last one uses
            // 14 to 17.
            snprintf(text, sizeof text,
                     "DefineCharacter()\nSet(\"shortname\", \"A%d\")\nSet(\"name\", \"Agent %d\")\n"
                     "Set(\"id\", \"%d\")\nSet(\"modeltype\", \"1\")\nSet(\"shaderFace\", "
                     "\"uitest_c%02d\")\nSet(\"shaderEquip1\", \"uitest_c%02d\")\n"
                     "Set(\"shaderEquip2\", \"uitest_c%02d\")\nSet(\"shaderEquip3\", "
                     "\"uitest_c%02d\")\n",
                     c, c, c == 0 ? 1 : 10 + c, c, c + 1, c + 2, c + 3);
            script += text;
        }
        script += "DefineLevel()\nSet(\"name\", \"Harbour Gate\")\nSet(\"singleplayer\", \"1\")\n";
        if (!m_data.LoadText(script.data(), script.size(), "bench"))
            abort();
        g_gameData = &m_data;
        m_profile.games = m_games;
        m_games[0] = &m_game;
        m_profile.gameCount = 1;
        m_profile.currentGame = 0;
        m_game.currentLevel = 0;
        m_game.difficulty = 2;
        tLevelProgress& level = m_game.levels[0];
        level.unlocked = 1;
        level.resultCount = 1;
        level.levelIndex = 0;
        level.debriefLineCount = 3;
        for (int k = 0; k < 3; ++k)
            snprintf(level.debriefLines[k], sizeof level.debriefLines[k], "Objective %d done", k);
        // The agents' results are addressed as plain ints within the level record. Both constants
        // count ints, not bytes, so agent a starts kLegacyAgentBlock + a * kLegacyAgentBlockInts
        // ints in.
        int32_t* block = reinterpret_cast<int32_t*>(&level);
        for (int a = 0; a < kBenchAgents; ++a)
        {
            int32_t* agent = block + kLegacyAgentBlock + kLegacyAgentBlockInts * a;
            agent[0] = 1;
            // The modulo keeps the five items within 1 to 64, the ids defined above, so every
            // carried item can be found. Agent 1 gets 6, 19, 32, 45 and 58. EquipReference depends
            // on this, as it uses the weapon it finds without a test.
            for (int s = 0; s < 5; ++s)
                agent[2 + s] = 1 + (a * 5 + s * 13) % kBenchWeapons;
            agent[8] = a == 0 ? 27 : 26;
            agent[9] = a;
            agent[12] = 40 + a;
            agent[13] = 20 + a;
            const float accuracy = 50.0f;
            // The float's bits are copied unchanged into the int slot. A plain assignment would
            // convert 50.0 to the integer 50, which reads back as a different float.
            memcpy(&agent[14], &accuracy, 4);
            agent[15] = a % 3;
        }
        g_profile = &m_profile;
    }
};

// Made on first use and shared by both sides of the details and equipment cases, so they work on
// the same shaders, game data and profile.
tDialogWorld& DialogWorld()
{
    static tDialogWorld* world = new tDialogWorld(); // lives to the end of the program
    return *world;
}

// The dialog leaves the host's list before it is deleted, so the host is not left with a pointer
// to freed memory.
void Close(cMenuManager* host, cDialog* d)
{
    const char* kTraceName = "LegacyMenuBench::Close";
    host->DeleteDlgFromList(d);
    SDELETE(d);
}

// The windows in a panel (its own scroll bars among them).
int Children(const cWnd* w)
{
    // Counts direct children only, not their own children; a null panel counts as 0.
    int n = 0;
    for (const cWnd* c = w ? w->m_firstChild.Get() : nullptr; c; c = c->m_nextSibling)
        ++n;
    return n;
}

void DetailsOurs(benchmark::State& state)
{
    tDialogWorld& w = DialogWorld();
    const char* kTraceName = "DetailsOurs";
    cDlgSinglePlayer* page = SNEW cDlgSinglePlayer(w.m_host);
    page->SetWnd(0, 0, 640, 480, cDlgSinglePlayer::kId);
    w.m_host->ExecuteDlg(page);
    // Each pass after the first also pays for removing the panel before it. DetailsReference
    // clears its old panel inside its loop as well, so both sides time a rebuild.
    for (auto _ : state)
        page->MakeMissionDetails(); // the last panel goes first
    // One head viewer plus a picture and two viewers for each of the 15 agents makes at least 46
    // windows. Without this test, a page that failed to show the agents would pass for a fast one.
    if (Children(page->m_details) < 1 + 3 * kBenchAgents)
        state.SkipWithError("the details do not show every agent");
    Close(w.m_host, page);
}

// Makes one viewer with the full run of set-up calls and hangs it in the panel. Callers use the
// returned pointer just to add lines; they delete the panel and never the viewer itself.
cTextViewer* Viewer(cDialog* page, cGeneralScroller* panel, float x, float y, float w, float h)
{
    const char* kTraceName = "LegacyMenuBench::Viewer";
    cTextViewer* viewer = SNEW cTextViewer(panel);
    viewer->SetWnd(x, y, w, h, -1);
    viewer->SetScrollerCell(15);
    viewer->SetColors(1, 0.8f, 0xFFFAFAFA);
    viewer->SetScrollProperties(0, 0, 12, 12, 0, 0);
    viewer->SetScrollerTextD(0, 0, 10, 15);
    viewer->SetScrollerStyles(2, 0, int(0xFF000000));
    viewer->SetScrollerButtons(6, 12, 12, 6, 12, 12, 12, 12);
    viewer->SetListScrollerTex(page->GetTex(1), page->GetTex(2), page->GetTex(5), page->GetTex(6),
                               page->GetTex(3), page->GetTex(7), page->GetTex(-1), page->GetTex(-1),
                               page->GetTex(-1));
    const uint32_t c2 = page->GetColor(2, -1);
    viewer->SetWndColor(c2, c2, c2, c2);
    viewer->SetClipping(0);
    viewer->SetDlgParent(page);
    panel->AddChild(viewer);
    return viewer;
}

// The same panel, viewers, lines and faces, the lines written once beforehand.
void DetailsReference(benchmark::State& state)
{
    tDialogWorld& w = DialogWorld();
    const char* kTraceName = "DetailsReference";
    cDialog* page = SNEW cDialog(w.m_host);
    page->SetWnd(0, 0, 640, 480, -1);
    w.m_host->ExecuteDlg(page);
    std::vector<std::string> head = {"Difficulty: Normal",
                                     "",
                                     "Civilian Casualties: 0",
                                     "Objective 0 done",
                                     "Objective 1 done",
                                     "Objective 2 done",
                                     "",
                                     "Team:"};
    std::vector<std::vector<std::string>> sheets, names;
    std::vector<int> faces;
    for (int a = 0; a < kBenchAgents; ++a)
    {
        names.push_back({"Name: Agent " + std::to_string(a), "State: OK"});
        std::vector<std::string> sheet;
        // Five items, a blank, six figures and a closing blank give 13 lines per agent. The step
        // to the next agent further down counts on that number.
        for (const char* slot : {"Primary", "Sidearm", "Armor", "Equipment", "Equipment"})
            sheet.push_back(std::string(slot) + ": Weapon 1");
        sheet.push_back("");
        for (const char* stat :
             {"Shots fired: 40", "Hits: 20", "Accuracy: 50 %", "Hostiles neutralized: 0",
              "Explosives used: 0", "Explosives kills: 0"})
            sheet.push_back(stat);
        sheet.push_back("");
        sheets.push_back(sheet);
    }
    // Panel and shader list outlive an iteration: each pass clears away what the last one made,
    // and the final panel remains for the check after the loop.
    cGeneralScroller* panel = nullptr;
    std::vector<int> taken;
    for (auto _ : state)
    {
        if (panel)
            SDELETE(panel);
        // One entry is kept per load, so a shader loaded twice is also given back twice. Negative
        // slots are passed over, as there is nothing to release for them.
        for (int slot : taken)
            if (slot >= 0)
                shaderManager->DeleteShader(slot);
        taken.clear();
        panel = SNEW cGeneralScroller(page);
        panel->SetWnd(385, 82, 246, 373, -1);
        panel->SetImage(4, page->GetTex(-1), 1);
        panel->SetColor(0);
        panel->SetScrollProperties(1, 1, 12, 12, 0, 0);
        panel->SetScrollerStyles(2, 0, 0xFF000000);
        panel->SetEdges(10, 10);
        panel->SetStep(10);
        panel->SetScrollerButtons(6, 12, 12, 6, 12, 12, 12, 12);
        panel->SetListScrollerTex(page->GetTex(1), page->GetTex(2), page->GetTex(5),
                                  page->GetTex(6), page->GetTex(3), page->GetTex(7),
                                  page->GetTex(-1), page->GetTex(-1), page->GetTex(-1));
        panel->SetDlgParent(page);
        const uint32_t c2 = page->GetColor(2, -1);
        panel->SetWndColor(c2, c2, c2, c2);
        panel->SetScrollerText(1, 0.8f, 0xFFFAFAFA);
        cTextViewer* top = Viewer(page, panel, 20, 10, 300, 350);
        for (const std::string& line : head)
            top->AddTextLine(line.c_str());
        float y = 130.0f;
        // The faces of all agents are loaded within one begin and end pair, not one pair each.
        shaderManager->BeginShadersLoad();
        for (int a = 0; a < kBenchAgents; ++a)
        {
            const int face = shaderManager->LoadShader(w.m_data.GetCharacter(a)->m_shaderFace);
            taken.push_back(face);
            tTexStruct table = EmptyTexStruct();
            table.cell[0][0] = tImageCell{face, 64, 64.0f, 64.0f};
            cImage* picture = SNEW cImage(panel);
            picture->SetWnd(10, y + 5.0f, 64, 64, -1);
            picture->SetImage(0, &table, 0);
            picture->SetWndColor(page->GetColor(4, -1));
            picture->SetDlgParent(page);
            panel->AddChild(picture);
            cTextViewer* who = Viewer(page, panel, 84, y + 5.0f, 160, 100);
            for (const std::string& line : names[size_t(a)])
                who->AddTextLine(line.c_str());
            cTextViewer* sheet = Viewer(page, panel, 20, y + 74.0f, 320, 300);
            for (const std::string& line : sheets[size_t(a)])
                sheet->AddTextLine(line.c_str());
            // 74 for the picture and its margins, then 13 lines of 15, makes 269 per agent. From
            // 130, fifteen agents end at 4165, and the scroller's height becomes 4187.
            y += 74.0f + 15.0f * 13.0f;
        }
        shaderManager->EndShadersLoad();
        panel->SetScrollerSize(300.0f, y + 22.0f);
    }
    // Also catches a loop that never ran, since the panel is then null and counts as 0. It has to
    // come before the deletion below.
    if (Children(panel) < 1 + 3 * kBenchAgents)
        state.SkipWithError("the panel does not show every agent");
    if (panel)
        SDELETE(panel);
    // The last pass's shaders are returned once the panel that shows them is gone. The page goes
    // last, because the panel was made with it as parent.
    for (int slot : taken)
        if (slot >= 0)
            shaderManager->DeleteShader(slot);
    Close(w.m_host, page);
}

// Opening and closing are timed together, and the reference closes its box inside the loop too.
// The check on the grid costs one search by id in each pass.
void EquipOurs(benchmark::State& state)
{
    tDialogWorld& w = DialogWorld();
    for (auto _ : state)
    {
        const char* kTraceName = "EquipOurs";
        cDlgEquipAgent* box = SNEW cDlgEquipAgent(w.m_host);
        box->CreateDlg(1, 1, 0, 10);
        const cArms* grid = static_cast<cArms*>(box->FindChildrenWithId(cDlgEquipAgent::kGridId));
        if (!grid || grid->m_picCount != kBenchWeapons)
            state.SkipWithError("the box does not show every weapon");
        Close(w.m_host, box);
    }
}

cButton* Button(cDialog* d, float x, float y, float w, const char* caption)
{
    return LegacyButton(d, x, y, w, 32, caption, caption, 510);
}

// The same box made flat: its widgets with the same set-up calls, the 64 pictures with their
// shader loads, the three character pictures and the five slots with their items.
void EquipReference(benchmark::State& state)
{
    tDialogWorld& w = DialogWorld();
    // Skips one agent's ints to reach the second agent, the same one whose character is fetched by
    // index 1 below. Pictures and carried items thus belong together.
    const int32_t* block = reinterpret_cast<const int32_t*>(&w.m_game.levels[0]) +
                           kLegacyAgentBlock + kLegacyAgentBlockInts;
    for (auto _ : state)
    {
        const char* kTraceName = "EquipReference";
        cDialog* box = SNEW cDialog(w.m_host);
        box->SetWnd(0, 10, 345, 461, cDlgEquipAgent::kId);
        box->SetImage(0, box->GetTex(18), 1);
        box->SetDlgParent(w.m_host);
        box->SetWndColor(box->GetColor(2, -1));
        w.m_host->ExecuteDlg(box);
        LegacyToolTip(box);
        box->AddStripes(box, 25, 10, 281, 40);
        Button(box, 9, 14, 55, "<");
        Button(box, 267, 14, 55, ">");
        LegacyText(box, 0, 0.5f, 100, 15, "Agent 1");
        LegacyText(box, 1, 0.8f, 100, 35, "Static agent 2");
        for (float top : {53.0f, 344.0f})
        {
            cImage* frame = SNEW cImage(box);
            frame->SetWnd(9, top, 313, 93, -1);
            frame->SetStandard("", 1);
        }
        box->AddStripes(box, 36, 277, 245, 40);
        Button(box, 20, 281, 106, "Equip All");
        Button(box, 20, 237, 106, "Stats");
        cTextViewer* stats = SNEW cTextViewer(box);
        stats->SetWnd(25, 70, 95, 200, -1);
        stats->SetColors(1, 0.8f, 0xFFFAFAFA);
        stats->SetScrollerCell(15);
        stats->SetScrollProperties(0, 0, 0, 0, 0, 0);
        stats->SetScrollerTextD(0, 0, 0, 0);
        stats->SetScrollerStyles(2, 0, int(0xFF000000));
        stats->SetScrollerButtons(6, 12, 12, 6, 12, 12, 12, 12);
        stats->SetListScrollerTex(box->GetTex(1), box->GetTex(2), box->GetTex(5), box->GetTex(6),
                                  box->GetTex(3), box->GetTex(7), box->GetTex(-1), box->GetTex(-1),
                                  box->GetTex(-1));
        stats->SetDlgParent(box);
        box->AddChild(stats);
        Button(box, 132, 281, 80, " Ok ");
        Button(box, 217, 281, 80, "Cancel");
        cArms* grid = SNEW cArms(box);
        grid->SetWnd(25, 353, 292, 82, cDlgEquipAgent::kGridId);
        grid->SetPicPropreties(5, 46, 46, 1, 14, 9, 0);
        // With five pictures in view the scroll range ends at 64 - 5 = 59, where weapons 59 to 63
        // are showing.
        grid->SetArmsScroll(0, kBenchWeapons - 5, 1, 1);
        grid->SetArmsScrollButtons(268, 16, 6, 12, 12, 12, 2, 0);
        grid->SetArmsScrollTex(box->GetTex(1), box->GetTex(2), box->GetTex(3));
        grid->SetArmsStep(1, 5);
        // Gathers 64 weapon shaders and three character pictures, 67 entries in each pass, all
        // released at its end.
        std::vector<int> taken;
        shaderManager->BeginShadersLoad();
        for (int i = 0; i < kBenchWeapons; ++i)
        {
            const tGameWeapon* weapon = w.m_data.GetWeapon(i);
            const int shader = shaderManager->LoadShader(weapon->m_shader);
            taken.push_back(shader);
            tTexStruct table = EmptyTexStruct();
            table.cell[0][0] = tImageCell{shader, 64, 64.0f, 64.0f};
            grid->AddPic(&table, i);
        }
        grid->SetDragType(1);
        grid->SetDlgParent(box);
        grid->SetStaticText(0, 1, "Right click for details", 1, 0.6f, 0xFFFAFAFA);
        box->AddChild(grid);
        shaderManager->EndShadersLoad();
        const tGameCharacter* character = w.m_data.GetCharacter(1);
        const char* pictures[3] = {character->m_shaderEquip1, character->m_shaderEquip2,
                                   character->m_shaderEquip3};
        for (int i = 0; i < 3; ++i)
        {
            // Each character picture gets a begin and end pair of its own, unlike the weapons,
            // which share one. The number of pairs is part of the cost being compared.
            shaderManager->BeginShadersLoad();
            const int shader = shaderManager->LoadShader(pictures[i]);
            shaderManager->EndShadersLoad();
            taken.push_back(shader);
            tTexStruct table = EmptyTexStruct();
            table.cell[0][0] = tImageCell{shader, 64, 64.0f, 64.0f};
            cImage* picture = SNEW cImage(box);
            picture->SetWnd(184, 64.0f + 64.0f * float(i), 64, 64, 1212 + i);
            picture->SetImage(0, &table, 0);
            picture->SetDlgParent(box);
            box->AddChild(picture);
        }
        cGroup* group = SNEW cGroup(box);
        group->SetWnd(132, 64, 172, 200, 1034);
        group->SetHorizontal(0);
        group->SetStandard();
        for (int s = 0; s < 5; ++s)
        {
            cRadioButton* slot = SNEW cRadioButton(group);
            // Slots fill downwards, three to a column: 0 to 2 stand at x 0, and 3 and 4 at x 118.
            // Slot 4 sits at y 75.
            slot->SetWnd(float(s / 3) * 118.0f, float(s % 3) * 75.0f, 46, 46, 1028 + s);
            slot->SetImage(2, box->GetTex(22), 1);
            slot->SetButton("", 0, 0.5f, 1, 0xFFFAFAFA, 0xFFFAFAFA, 0xFFFAFAFA, 0xFFFAFAFA);
            // The first four slots take 11 to 14, the same numbers as the weapons' types, and the
            // fifth repeats 14, so the last two slots are of one kind.
            slot->SetDragDrop(3, 11 + (s < 4 ? s : 3), -1);
            slot->SetDlgParent(box);
            slot->SetToolTipText("slot");
            group->AddChild(slot);
            const tGameWeapon* weapon = nullptr;
            // A plain search by id that stops at the first match. It always finds one here,
            // because the carried ids were all drawn from those defined in DialogWorld.
            for (int i = 0; i < kBenchWeapons && !weapon; ++i)
                if (w.m_data.GetWeapon(i)->m_id == block[2 + s])
                    weapon = w.m_data.GetWeapon(i);
            slot->m_carried = 1;
            slot->m_dragValue = block[2 + s];
            slot->m_dragTex = EmptyTexStruct();
            // Looks the shader up without loading it, so nothing is added to the list of shaders
            // to release. That works because the grid above has already loaded every weapon's
            // shader and they are held until the box is closed.
            slot->m_dragTex.cell[0][0] =
                tImageCell{shaderManager->GetShaderIndex(weapon->m_shader), 64, 64.0f, 64.0f};
        }
        for (const char* label : {"Primary", "Sidearm", "Armor", "Equipment", "7.5 kg", "Load:"})
            LegacyText(box, 1, 0.8f, 132, 112, label);
        // The box goes before its shaders, so none of its pictures is left referring to a slot
        // that has been given back.
        Close(w.m_host, box);
        for (int slot : taken)
            if (slot >= 0)
                shaderManager->DeleteShader(slot);
    }
}
} // namespace

int main(int argc, char** argv)
{
    // Names become the row names, such as MapFrame/ours, which is also what a benchmark filter
    // matches. Only the map frame has a paired row; a null there leaves it out. The last number is
    // printed beside the measured ratios and does not affect the exit code.
    static const legacybench::tCase cases[] = {
        {"MapFrame", FrameOurs, FrameReference, FramePaired, 1.6},
        {"MapHitTest", HitOurs, HitReference, nullptr, 2.0},
        {"SpDetails", DetailsOurs, DetailsReference, nullptr, 1.5},
        {"EquipOpen", EquipOurs, EquipReference, nullptr, 1.3}};
    return legacybench::RunCases(argc, argv, cases);
}

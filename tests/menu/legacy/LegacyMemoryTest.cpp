// Opening the set's controls again and again: a page with the agent-places map, the
// escape-zones map on its tree, the protection board, the weapon grid and a question box, with
// a drag on the map, closed by the host each time, leaves the allocator and the shader counts as
// they were after the first opening (the tool pictures and point marks given back, the shared
// tree freed with its last map, whichever goes first).
#include "LegacySupport.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/FileManager.h"
#include "menu/legacy/Arms.h"
#include "menu/legacy/Map.h"
#include "menu/legacy/MessageBox.h"
#include "menu/legacy/Protection.h"
#include "render/ShaderManager.h"
#include "world/LevelMap.h"
#include "world/bsp/BspRecords.h"

#include <fstream>
#include <sys/stat.h>

using namespace legacytest;

namespace
{
// A one-floor map with two places, a name and a zone, as a level file of an info and a map
// chunk.
std::vector<uint8_t> SmallMapFile()
{
    std::vector<uint8_t> m;
    auto put = [&](const void* p, size_t n)
    { m.insert(m.end(), (const uint8_t*)p, (const uint8_t*)p + n); };
    const int32_t counts[6] = {4, 8, 1, 2, 1, 1};
    put(counts, 24);
    const float bounds[6] = {0, 0, 0, 1000, 300, 800};
    put(bounds, 24);
    const float wd[4] = {1000, 800, 0, 0};
    put(wd, 16);
    const float pts[4][3] = {{0, 0, 0}, {1000, 0, 0}, {1000, 0, 800}, {0, 0, 800}};
    put(pts, sizeof pts);
    const uint8_t lineCounts[4] = {2, 2, 2, 2};
    put(lineCounts, 4);
    const int32_t firstLines[4] = {0, 2, 4, 6};
    put(firstLines, 16);
    const int32_t ends[8] = {3, 1, 0, 2, 1, 3, 2, 0};
    put(ends, 32);
    const uint8_t flags[8] = {};
    put(flags, 8);
    const int32_t first = 0, count = 4;
    put(&first, 4);
    put(&count, 4);
    const float heights[2] = {-1, 299};
    put(heights, 8);
    const int32_t ranges[6] = {0, 2, 0, 1, 0, 1};
    put(ranges, 24);
    const float agents[2][3] = {{200, 10, 200}, {700, 10, 500}};
    put(agents, sizeof agents);
    tMapInfoPoint info{};
    snprintf(info.m_text, sizeof info.m_text, "Entry point");
    info.m_pos.Set(500, 10, 400);
    put(&info, sizeof info);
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

class LegacyMemory : public LegacyFixture
{
protected:
    void SetUp() override
    {
        StartAt(640, 480);
        const std::string dir = m_dir.File("maps");
        mkdir(dir.c_str(), 0755);
        mkdir((dir + "/Bsp").c_str(), 0755);
        const std::vector<uint8_t> bytes = SmallMapFile();
        std::ofstream(dir + "/Bsp/small.map", std::ios::binary)
            .write((const char*)bytes.data(), std::streamsize(bytes.size()));
        m_files->AddHomeDirectory(dir.c_str());
        ASSERT_EQ(m_shaders->ExecuteScript("Shaders\\legacy.script"), 1);
        LoadGameData("DefineCharacter()\nSet(\"id\", \"1\")\nDefineCharacter()\nSet(\"id\", "
                     "\"6\")\nDefineWeapon()\nSet(\"type\", \"11\")\nSet(\"id\", \"1\")\n"
                     "Set(\"available\", \"1\")\n");
        Saved();
    }
    void TearDown() override
    {
        SetMemoryStatistics(0);
        LegacyFixture::TearDown();
    }
    cMap* NewMap(cDialog* page, int mode)
    {
        const char* kTraceName = "LegacyMemory::NewMap";
        cMap* m = SNEW cMap(page);
        m->SetWnd(12, 12, 498, 306, 1040 + mode);
        m->SetMode(mode);
        m->SetMapArea(12.0f, 7.0f, 7.0f);
        m->SetControlsColor(0xFFFFFFFF);
        m->SetZoom(2.0f, 1.0f, 64.0f);
        m->SetHorizScroll(0xFF000000, 6, 12, 2, m_host->GetTex(1), m_host->GetTex(2), 12, 12, 0,
                          m_host->GetTex(3));
        m->SetVertScroll(0xFF000000, 12, 6, 2, m_host->GetTex(5), m_host->GetTex(6), 12, 12, 0,
                         m_host->GetTex(3));
        m->SetDlgParent(page);
        m->SetStandardTool();
        return m;
    }
    // One opening: the page and its controls, a drag from the map off it, a zoom, a box; then
    // everything closed by the host.
    void OneOpening(int round)
    {
        const char* kTraceName = "LegacyMemory::OneOpening";
        cRecordingDialog* page = OpenRecording();
        cMap* places = NewMap(page, 1);
        places->SetMap("small");
        places->SetDragDrop(3, 10, -1);
        places->SetMaxAgents(4);
        places->SetDragIconSize(26, 25);
        places->AddAgent(11, m_host->GetTex(12), 0, 0);
        page->AddChild(places);
        cMap* zones = NewMap(page, 0);
        zones->SetMap(places->m_level);
        page->AddChild(zones);
        zones->ShowWnd(0);
        cProtection* board = SNEW cProtection(page);
        board->SetWnd(12, 12, 476, 284, 1043);
        board->SetGrid(5, 5, 26, 5);
        board->SetProtective(6, -1);
        board->SetMaxAgents(3);
        board->SetDragIconSize(26, 25);
        board->AddAgent(1, -1, 0, 23);
        board->ShowWnd(0);
        page->AddChild(board);
        cArms* grid = SNEW cArms(page);
        grid->SetWnd(25, 353, 292, 82, 1033);
        grid->SetPicPropreties(5, 46, 46, 1, 14, 9, 0);
        grid->SetArmsScrollTex(m_host->GetTex(1), m_host->GetTex(2), m_host->GetTex(3));
        grid->AddPic(m_host->GetTex(12), 0);
        grid->SetStaticText(0, 1, "Right click for details", 1, 0.6f, 0xFFFAFAFA);
        page->AddChild(grid);
        // Draw (the places' screen points), pick the agent up and let it go outside.
        Frame();
        m_host->DrawMenu();
        render->Flush();
        Drawn();
        int count = 0;
        const cVector3* p = places->GetLevelMap()->GetAgentPoints(0, 0, &count, 1);
        ASSERT_EQ(count, 2);
        Frame(2000);
        PointerTo(int(p[0].x), int(p[0].z));
        Pump();
        Button(SDL_BUTTON_LEFT, true);
        Pump();
        PointerTo(600, 450);
        Pump();
        Button(SDL_BUTTON_LEFT, false);
        Pump();
        EXPECT_EQ(places->m_agents.Count(), 0);
        cWnd::PostCommand(UI_EVENT_COMMAND, 95, places);
        cDlgConfirmation* box = SNEW cDlgConfirmation(page);
        box->CreateDlg(377, 187, "Leave the planning?");
        Deliver();
        // The tree's owner goes first every other round.
        if (round % 2)
        {
            page->RemoveChild(places);
            SDELETE(places);
        }
        cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, box);
        cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, page);
        Deliver();
        Commands();
        ASSERT_EQ(m_host->GetOpenCount(), 0);
    }
};
} // namespace

TEST_F(LegacyMemory, RepeatedOpeningsLeaveAllocatorAndShadersBalanced)
{
    SetMemoryStatistics(1);
    OneOpening(0);
    const int64_t before = GetMemoryStatistics().m_total;
    const int shaders = m_shaders->GetShadersCount();
    for (int round = 1; round <= 40; ++round)
    {
        ASSERT_NO_FATAL_FAILURE(OneOpening(round));
        ASSERT_EQ(GetMemoryStatistics().m_total, before) << round;
    }
    EXPECT_EQ(m_shaders->GetShadersCount(), shaders);
    for (const char* name : {"zoomicon", "toolbar_4", "alphaarrowup", "spawn", "info"})
        EXPECT_EQ(m_shaders->GetShaderIndex(name), -1) << name;
}

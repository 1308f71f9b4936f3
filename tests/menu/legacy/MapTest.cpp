// The level map control with the planning page's set-up (498 x 306 at 12, 12; bars of 12 with
// margins of 7) on level map files written by the test: the layout, zoom and scroll arithmetic
// against the formulas written out here, floors and their names, agent places (hit tests
// against a brute-force walk at several zooms, drops from a list stand-in, pick-ups, refusals,
// the commands), named points with over-long names, escape zones kept per floor in the saved
// game (floors past the kept 32 keep nothing), a shared level deleted in either order, a missing
// file, the overlays as drawn, and their pixels on llvmpipe at two screen sizes.
#include "menu/legacy/Map.h"

#include "LegacyMaps.h"
#include "LegacySupport.h"
#include "TexMaker.h"
#include "foundation/file/FileManager.h"
#include "render/Render.h"
#include "render/ShaderManager.h"
#include "ui/Button.h"
#include "ui/ScrollBar.h"
#include "ui/StaticText.h"
#include "world/LevelMap.h"
#include "world/bsp/BspRecords.h"
#include "world/bsp/BspTree.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <sys/stat.h>

using namespace legacytest;

namespace
{
class MapControl : public LegacyFixture
{
protected:
    void Begin(int width = 640, int height = 480, bool gl = false)
    {
        StartAt(width, height, gl);
        m_mapDir = m_dir.File("maps");
        mkdir(m_mapDir.c_str(), 0755);
        mkdir((m_mapDir + "/Bsp").c_str(), 0755);
        m_mapsKnown = false;
        ASSERT_EQ(m_shaders->ExecuteScript("Shaders\\legacy.script"), 1);
        m_shaders->BeginShadersLoad();
        for (int i = 0; i < 6; ++i)
        {
            char name[32];
            snprintf(name, sizeof name, "uitest_c%02d", 20 + i);
            m_face[i] = m_shaders->LoadShader(name);
        }
        m_shaders->EndShadersLoad();
    }
    void WriteMap(const char* name, const std::vector<uint8_t>& bytes)
    {
        std::ofstream out(m_mapDir + "/Bsp/" + name + ".map", std::ios::binary);
        out.write((const char*)bytes.data(), std::streamsize(bytes.size()));
    }
    // The control as the planning page builds its agent-places map (mode 1) or its escape-zones
    // map (mode 0, sound 1 only).
    cMap* Make(cDialog* d, int mode, const char* level)
    {
        const char* kTraceName = "MapControl::Make";
        // The file manager lists a home folder when it is added: after the maps are written.
        if (!m_mapsKnown)
            m_files->AddHomeDirectory(m_mapDir.c_str());
        m_mapsKnown = true;
        cMap* m = SNEW cMap(d);
        Configure(m, d, mode);
        m->SetMap(level);
        Finish(m, d, mode);
        return m;
    }
    void Configure(cMap* m, cDialog* d, int mode)
    {
        m->SetWnd(12, 12, 498, 306, mode == 1 ? 1040 : 1041);
        m->SetMode(mode);
        m->SetColor(m_host->GetColor(2, -1));
        m->SetMapArea(12.0f, 7.0f, 7.0f);
        m->SetControlsColor(0xFFC0C0C0);
        m->SetZoom(2.0f, 1.0f, 64.0f);
        m->SetHorizScroll(0xFF000000, 6, 12, 2, m_host->GetTex(1), m_host->GetTex(2), 12, 12, 0,
                          m_host->GetTex(3));
        m->SetVertScroll(0xFF000000, 12, 6, 2, m_host->GetTex(5), m_host->GetTex(6), 12, 12, 0,
                         m_host->GetTex(3));
        m->SetDlgParent(d);
        m->SetStandardTool();
        m->SetSound(1, m_host->GetSound(4));
        if (mode == 1)
        {
            m->SetSound(2, m_host->GetSound(5));
            m->SetSound(3, m_host->GetSound(7));
        }
    }
    void Finish(cMap* m, cDialog* d, int mode)
    {
        m->SetDragDrop(3, 10, -1);
        if (mode == 1)
        {
            m->SetMaxAgents(3);
            m->SetCommand(137, UI_EVENT_COMMAND, d);
            m->SetDragIconSize(26.0f, 25.0f);
        }
        d->AddChild(m);
    }
    // Draws the host once (the points' screen places come from the last drawing).
    void DrawOnce()
    {
        Frame();
        if (m_dx)
            render->BeginFrame(0xFF000000);
        m_host->DrawMenu();
        render->Flush();
    }
    // Independent: the screen place of a map point (x, z in map units) in the current view.
    void ScreenOf(const cMap* m, float x, float z, float* sx, float* sy, float width = 1000.0f,
                  float depth = 800.0f) const
    {
        float gx, gy;
        m->GetGlobalPos(&gx, &gy);
        const float X0 = float(int(gx)), Y0 = float(int(gy));
        const float hw = 0.5f / m->m_zoom, hh = 0.5f / m->m_zoom;
        *sx = X0 + (m->m_areaWidth - 2.0f) * (x / width - (m->m_centerX - hw)) / (2.0f * hw);
        *sy = Y0 + m->m_areaHeight - 2.0f -
              (m->m_areaHeight - 2.0f) * (z / depth - (m->m_centerY - hh)) / (2.0f * hh);
    }
    void ClickButton(const cButton* b)
    {
        int x, y;
        CentreOf(b, &x, &y);
        Click(x, y);
        Frame();
    }
    void DragTo(int fromX, int fromY, int toX, int toY, int button = SDL_BUTTON_LEFT)
    {
        Frame(2000); // earlier tones have ended
        PointerTo(fromX, fromY);
        Pump();
        Button(button, true);
        Pump();
        PointerTo(toX, toY);
        Pump();
        Button(button, false);
        Pump();
    }
    void PlacePoint(const cMap* m, float x, float z, int* px, int* py) const
    {
        float sx, sy;
        ScreenOf(m, x, z, &sx, &sy);
        *px = int(std::lround(sx));
        *py = int(std::lround(sy));
    }
    std::string m_mapDir;
    bool m_mapsKnown = false;
    int m_face[6];
};
} // namespace

// The children where the layout puts them, the map area, the first labels; zoom in to the
// limit and back with the buttons, the scroll ranges and values on the way, the scroll commands'
// centres.
TEST_F(MapControl, LayoutZoomAndScrolling)
{
    for (auto [w, h] : {std::pair{640, 480}, std::pair{1024, 768}})
    {
        SCOPED_TRACE(w);
        Begin(w, h);
        WriteMap("two", MapFile(TwoStoreys()));
        cRecordingDialog* d = OpenRecording();
        cMap* m = Make(d, 1, "two");
        ASSERT_NE(m->GetLevelMap(), nullptr);
        const float sx = float(w) / 640.0f, sy = float(h) / 480.0f;
        const float W = 498.0f * sx, H = 306.0f * sy;
        EXPECT_NEAR(m->m_areaWidth, W - 7.0f * sx - 12.0f * sx, 1e-3f);
        EXPECT_NEAR(m->m_areaHeight, H - 7.0f * sy - 12.0f * sy, 1e-3f);
        EXPECT_NEAR(m->m_hScroll->m_y, H - (12.0f * sy + 4.0f), 1e-3f);
        EXPECT_NEAR(m->m_hScroll->m_width, W - (12.0f * sy + 4.0f) - 7.0f * sx, 1e-3f);
        EXPECT_NEAR(m->m_vScroll->m_x, W - (12.0f * sx + 4.0f), 1e-3f);
        EXPECT_NEAR(m->m_vScroll->m_height, H - (12.0f * sx + 4.0f) - 7.0f * sy, 1e-3f);
        EXPECT_EQ(m->m_hScroll->m_pageStep, int(W - 12.0f - 7.0f * sx));
        EXPECT_NEAR(m->m_zoomIn->m_x, 440.0f * sx, 1e-3f);
        EXPECT_NEAR(m->m_floorDown->m_y, 158.0f * sy, 1e-3f);
        EXPECT_STREQ(m->m_zoomLabel->GetText(), "Zoom factor 1");
        EXPECT_STREQ(m->m_floorLabel->GetText(), "First Floor");
        EXPECT_STREQ(m->m_agentsLabel->GetText(), "Agents places left < 3 >");
        EXPECT_STREQ(m->m_zoomIn->GetToolTipText(), "Zoom in");
        Commands();

        for (int z = 2; z <= 128; z *= 2)
        {
            ClickButton(m->m_zoomIn);
            const float zoom = float(std::min(z, 64));
            EXPECT_EQ(m->m_zoom, zoom);
            char label[32];
            snprintf(label, sizeof label, "Zoom Factor %.0f", double(zoom));
            EXPECT_STREQ(m->m_zoomLabel->GetText(), label);
            EXPECT_EQ(m->m_hScroll->m_max, int((zoom - 1.0f) * m->m_areaWidth));
            EXPECT_EQ(m->m_vScroll->m_max, int((zoom - 1.0f) * m->m_areaHeight));
            // The centre stays in the middle, the thumbs at half the range.
            EXPECT_NEAR(m->m_centerX, 0.5f, 1e-6f);
            EXPECT_EQ(m->m_hScroll->m_value,
                      int(0.25f / 0.5f * 0.0f + (0.5f - 0.5f / zoom) * float(m->m_hScroll->m_max) /
                                                    (1.0f - 1.0f / zoom)));
        }
        // Zoom 2, then the scroll commands: the horizontal bar at its maximum shows the right
        // edge, the vertical bar at 0 the top.
        for (int k = 0; k < 6; ++k)
            ClickButton(m->m_zoomOut);
        EXPECT_EQ(m->m_zoom, 1.0f);
        EXPECT_EQ(m->m_hScroll->m_max, 0);
        ClickButton(m->m_zoomIn);
        m->m_hScroll->SetRirar(m->m_hScroll->m_max);
        cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_HSCROLL_CHANGED, m);
        m->m_vScroll->SetRirar(0);
        cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_VSCROLL_CHANGED, m);
        Deliver();
        EXPECT_NEAR(m->m_centerX, 1.0f - 0.5f / 2.0f, 1e-6f);
        EXPECT_NEAR(m->m_centerY, 1.0f - 0.5f / 2.0f, 1e-6f);
        // A zoom step keeps the centre and derives the bars from it (both over the horizontal
        // span).
        ClickButton(m->m_zoomIn);
        EXPECT_NEAR(m->m_centerX, 0.75f, 1e-6f);
        EXPECT_EQ(m->m_hScroll->m_value,
                  int((0.75f - 0.125f) * float(m->m_hScroll->m_max) / (1.0f - 0.25f)));
        EXPECT_EQ(m->m_vScroll->m_value,
                  int((1.0f - 0.125f - 0.75f) * float(m->m_vScroll->m_max) / (1.0f - 0.25f)));
        // Scrolled to the left edge and zoomed out: the centre is pulled back inside.
        m->m_hScroll->SetRirar(0);
        cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_HSCROLL_CHANGED, m);
        Deliver();
        EXPECT_NEAR(m->m_centerX, 0.125f, 1e-6f);
        ClickButton(m->m_zoomOut);
        EXPECT_NEAR(m->m_centerX, 0.25f, 1e-6f);
        EXPECT_EQ(m->m_hScroll->m_value, 0);
        TearDown();
    }
}

// Floors: the arrows stop at both ends, the names ("4th floor", "21th floor"); escape zones of a
// floor are stored when it is left and read back when it is shown; floors past the 32 kept ones
// store nothing, and the next level's block stays as it was.
TEST_F(MapControl, FloorsAndEscapeZonesPerFloor)
{
    Begin();
    std::vector<tMapFloor> tall(34);
    for (tMapFloor& f : tall)
        f.zones = {{200, 200}, {700, 600}};
    WriteMap("tall", MapFile(tall));
    WriteMap("two", MapFile(TwoStoreys()));
    cTestProfile& saved = Saved(3);
    int32_t* block = saved.Block(3);
    int32_t* next = saved.Block(4);
    std::vector<int32_t> nextBefore(next, next + kLegacyLevelBlockInts);
    cRecordingDialog* d = OpenRecording();
    cMap* m = Make(d, 0, "tall");
    ASSERT_EQ(m->FloorCount(), 34);
    ClickButton(m->m_floorDown);
    EXPECT_EQ(m->m_floor, 0);
    DrawOnce();
    // Choose zone 1 on floor 0 by a press, go up a floor and back.
    float zx, zy;
    ScreenOf(m, 700, 600, &zx, &zy);
    Tones();
    Click(int(zx), int(zy));
    EXPECT_EQ(m->m_escapeZone, 1);
    EXPECT_EQ(Tones(), (std::vector<int>{4}));
    ClickButton(m->m_floorUp);
    EXPECT_EQ(block[kLegacyEscapeZones + 0], 1);
    EXPECT_EQ(m->m_escapeZone, -1);
    EXPECT_STREQ(m->m_floorLabel->GetText(), "Second Floor");
    ClickButton(m->m_floorDown);
    EXPECT_EQ(m->m_escapeZone, 1);
    struct tName
    {
        int floor;
        const char* name;
    };
    for (tName c : {tName{2, "Third Floor"}, tName{3, "4th floor"}, tName{20, "21th floor"},
                    tName{33, "34th floor"}})
    {
        while (m->m_floor < c.floor)
            ClickButton(m->m_floorUp);
        EXPECT_STREQ(m->m_floorLabel->GetText(), c.name);
    }
    // Floor 33: choose, go down and back; nothing was kept for it, and the next block is as it
    // was (the kept choices end at floor 31).
    DrawOnce();
    Click(int(zx), int(zy));
    EXPECT_EQ(m->m_escapeZone, 1);
    ClickButton(m->m_floorUp);
    EXPECT_EQ(m->m_floor, 33);
    ClickButton(m->m_floorDown);
    ClickButton(m->m_floorUp);
    EXPECT_EQ(m->m_escapeZone, -1);
    EXPECT_EQ(std::vector<int32_t>(next, next + kLegacyLevelBlockInts), nextBefore);
    // The agent-places map stores nothing when its floor changes.
    block[kLegacyEscapeZones + 1] = 7;
    m->ShowWnd(0);
    cMap* places = Make(d, 1, "two");
    ClickButton(places->m_floorUp);
    EXPECT_EQ(places->m_floor, 1);
    EXPECT_EQ(block[kLegacyEscapeZones + 0], 1);
    EXPECT_EQ(places->m_escapeZone, -1);
}

// Hit tests of every pixel near the points against the squares written out here, at zooms 1 and
// 4 (squares of 12 x zoom, edges included, the last in list order winning, a place before any
// name).
TEST_F(MapControl, HitTestsMatchTheSquares)
{
    Begin();
    WriteMap("two", MapFile(TwoStoreys()));
    cMap* m = Make(OpenRecording(), 1, "two");
    const std::vector<tMapFloor> floors = TwoStoreys();
    for (int zoomIns : {0, 2})
    {
        for (int k = 0; k < zoomIns; ++k)
        {
            ClickButton(m->m_zoomIn);
        }
        // At zoom 4 the view holds the two overlapping places near (800, 200).
        if (zoomIns)
        {
            m->m_centerX = 0.8f;
            m->m_centerY = 0.25f;
        }
        DrawOnce();
        const float half = 6.0f * m->m_zoom;
        const tMapFloor& f = floors[0];
        int checked = 0;
        for (int y = 12; y < 12 + int(m->m_areaHeight); ++y)
            for (int x = 12; x < 12 + int(m->m_areaWidth); ++x)
            {
                int place = -1, name = -1;
                for (size_t i = 0; i < f.places.size(); ++i)
                {
                    float px, py;
                    ScreenOf(m, f.places[i].first, f.places[i].second, &px, &py);
                    if (std::fabs(float(x) - px) <= half + 0.01f &&
                        std::fabs(float(y) - py) <= half + 0.01f)
                    {
                        // Points right on an edge may round either way; leave them out.
                        if (std::fabs(std::fabs(float(x) - px) - half) < 0.02f ||
                            std::fabs(std::fabs(float(y) - py) - half) < 0.02f)
                            goto next;
                        place = int(i);
                    }
                }
                if (place == -1)
                    for (size_t i = 0; i < f.names.size(); ++i)
                    {
                        float px, py;
                        ScreenOf(m, f.names[i].second.first, f.names[i].second.second, &px, &py);
                        if (std::fabs(float(x) - px) <= half + 0.01f &&
                            std::fabs(float(y) - py) <= half + 0.01f)
                        {
                            if (std::fabs(std::fabs(float(x) - px) - half) < 0.02f ||
                                std::fabs(std::fabs(float(y) - py) - half) < 0.02f)
                                goto next;
                            name = int(i);
                        }
                    }
                {
                    const int got = m->MouseInHotRects(x, y);
                    if (place != -1)
                    {
                        ASSERT_EQ(got, place) << x << "," << y;
                        ASSERT_EQ(m->m_inAgentPlace, 1);
                    }
                    else if (name != -1)
                    {
                        ASSERT_EQ(got, name) << x << "," << y;
                        ASSERT_EQ(m->m_inNamedPoint, 1);
                    }
                    else
                        ASSERT_EQ(got, -1) << x << "," << y;
                    checked += got != -1;
                }
            next:;
            }
        EXPECT_GT(checked, 100);
    }
}

// Agents from the list onto places with real input: placed (518, sound 2), the icon shrinking to
// a place over it and growing back off it; refused on a held place, for an agent already on the
// map, and with every place used (fail sound); picked up (519) and gone when released off the
// places; a place on the other floor with the same number is free; presses on held places
// select (99) and a right press asks the owner (137); named points post 540 with their names.
TEST_F(MapControl, AgentsOnPlacesAndNamedPoints)
{
    Begin();
    WriteMap("two", MapFile(TwoStoreys()));
    cRecordingDialog* d = OpenRecording();
    cMap* m = Make(d, 1, "two");
    const char* kTraceName = "MapControl";
    std::vector<cAgentDragSource*> list;
    for (int i = 0; i < 4; ++i)
    {
        cAgentDragSource* s = SNEW cAgentDragSource(d, 11 + i, m_face[i], 26.0f, 25.0f);
        s->SetWnd(560, 20 + 40 * float(i), 40, 30, -1);
        d->AddChild(s);
        list.push_back(s);
    }
    DrawOnce();
    Commands();
    Tones();
    auto dropAt = [&](int agent, float x, float z)
    {
        int fx, fy, px, py;
        CentreOf(list[size_t(agent - 11)], &fx, &fy);
        PlacePoint(m, x, z, &px, &py);
        DragTo(fx, fy, px, py);
    };
    auto placeOf = [&](int agent)
    {
        for (int i = 0; i < m->m_agents.Count(); ++i)
            if (m->m_agents.Get(i)->agentId == agent)
                return m->m_agents.Get(i)->floor * 100 + m->m_agents.Get(i)->place;
        return -1;
    };
    // The icon while moving: list size off the places, place size over one.
    {
        int fx, fy, px, py;
        CentreOf(list[0], &fx, &fy);
        PointerTo(fx, fy);
        Pump();
        Button(SDL_BUTTON_LEFT, true);
        Pump();
        PointerTo(250, 200);
        Pump();
        EXPECT_EQ(g_dragDrop.iconWidth, 26.0f);
        PlacePoint(m, 200, 100, &px, &py);
        PointerTo(px, py);
        Pump();
        EXPECT_EQ(g_dragDrop.iconWidth, 12.0f);
        EXPECT_EQ(g_dragDrop.iconHeight, 12.0f);
        PointerTo(250, 200);
        Pump();
        EXPECT_EQ(g_dragDrop.iconWidth, 26.0f);
        EXPECT_EQ(g_dragDrop.iconHeight, 25.0f);
        PlacePoint(m, 200, 100, &px, &py);
        PointerTo(px, py);
        Pump();
        Button(SDL_BUTTON_LEFT, false);
        Pump();
    }
    EXPECT_EQ(placeOf(11), 1);
    EXPECT_EQ(Codes(), (std::vector<int>{518}));
    EXPECT_EQ(Tones(), (std::vector<int>{5}));
    EXPECT_EQ(m->m_draggedAgent, 11);
    EXPECT_STREQ(m->m_agentsLabel->GetText(), "Agents places left < 2 >");
    struct tRefusal
    {
        const char* name;
        int agent;
        float x, z;
    };
    for (tRefusal c :
         {tRefusal{"held place", 12, 200, 100}, tRefusal{"already placed", 11, 600, 600},
          tRefusal{"named point", 12, 500, 600}})
    {
        SCOPED_TRACE(c.name);
        dropAt(c.agent, c.x, c.z);
        EXPECT_TRUE(Codes().empty());
        EXPECT_EQ(Tones(), (std::vector<int>{7}));
        EXPECT_EQ(m->m_agents.Count(), 1);
    }
    dropAt(12, 600, 600);
    dropAt(13, 100, 100);
    EXPECT_EQ(m->m_agents.Count(), 3);
    Codes();
    Tones();
    dropAt(14, 300, 400);
    EXPECT_EQ(placeOf(14), -1);
    EXPECT_EQ(Tones(), (std::vector<int>{7}));
    // Pick agent 12 up and let go outside the map: gone, 99 then 519; the list order kept.
    int px, py;
    PlacePoint(m, 600, 600, &px, &py);
    DragTo(px, py, 600, 420);
    EXPECT_EQ(Codes(), (std::vector<int>{99, 519}));
    EXPECT_EQ(m->m_draggedAgent, 12);
    ASSERT_EQ(m->m_agents.Count(), 2);
    EXPECT_EQ(m->m_agents.Get(0)->agentId, 11);
    EXPECT_EQ(m->m_agents.Get(1)->agentId, 13);
    EXPECT_STREQ(m->m_agentsLabel->GetText(), "Agents places left < 1 >");
    // Right press on a held place: 99 then the own command; on a free place nothing.
    PlacePoint(m, 100, 100, &px, &py);
    Click(px, py, SDL_BUTTON_RIGHT);
    EXPECT_EQ(Codes(), (std::vector<int>{99, 137}));
    EXPECT_EQ(m->m_selectedAgent, 13);
    PlacePoint(m, 300, 400, &px, &py);
    Click(px, py, SDL_BUTTON_RIGHT);
    EXPECT_TRUE(Codes().empty());
    // Named points: the name with 540 on either button; an empty name posts nothing.
    PlacePoint(m, 500, 600, &px, &py);
    Click(px, py);
    EXPECT_EQ(Codes(), (std::vector<int>{540}));
    EXPECT_STREQ(m->m_pointName, "Old well");
    PlacePoint(m, 900, 700, &px, &py);
    Click(px, py, SDL_BUTTON_RIGHT);
    EXPECT_TRUE(Codes().empty());
    // Place 0 of the upper floor is free although place 0 below is held.
    ClickButton(m->m_floorUp);
    DrawOnce();
    dropAt(14, 100, 100);
    EXPECT_EQ(placeOf(14), 100);
}

// Point names of 259 bytes without a terminator: a press posts 540 with the first 255.
TEST_F(MapControl, LongPointNamesAreCut)
{
    Begin();
    tMapFloor f;
    f.names = {{std::string(259, 'n'), {500, 400}}, {std::string(300, 'm'), {200, 200}}};
    WriteMap("names", MapFile({f}));
    cMap* m = Make(OpenRecording(), 1, "names");
    DrawOnce();
    Commands();
    for (auto [x, z, letter] : {std::tuple{500.0f, 400.0f, 'n'}, std::tuple{200.0f, 200.0f, 'm'}})
    {
        int px, py;
        PlacePoint(m, x, z, &px, &py);
        Click(px, py);
        EXPECT_EQ(Codes(), (std::vector<int>{540}));
        EXPECT_EQ(std::string(m->m_pointName), std::string(255, letter));
    }
}

// A second control on the first one's tree shows it without reading the file; the two may go in
// either order; a missing file, a map without floors and a file of garbage give no level: the
// tool bar stays and the commands do nothing.
TEST_F(MapControl, SharedLevelsAndMissingMaps)
{
    Begin();
    WriteMap("two", MapFile(TwoStoreys()));
    WriteMap("empty", MapFile({}));
    WriteMap("junk", std::vector<uint8_t>(100, 0xEE));
    cRecordingDialog* d = OpenRecording();
    for (bool ownerFirst : {true, false})
    {
        SCOPED_TRACE(ownerFirst);
        cMap* owner = Make(d, 1, "two");
        const char* kTraceName = "MapControl";
        cMap* borrower = SNEW cMap(d);
        Configure(borrower, d, 0);
        borrower->SetMap(owner->m_level);
        Finish(borrower, d, 0);
        EXPECT_EQ(borrower->m_borrowedLevel, 1);
        EXPECT_EQ(borrower->GetLevelMap(), owner->GetLevelMap());
        EXPECT_EQ(owner->m_borrowedLevel, 0);
        cMap* first = ownerFirst ? owner : borrower;
        cMap* second = ownerFirst ? borrower : owner;
        d->RemoveChild(first);
        SDELETE(first);
        DrawOnce();
        ASSERT_NE(second->GetLevelMap(), nullptr);
        EXPECT_EQ(second->GetLevelMap()->m_floorCount, 2);
        d->RemoveChild(second);
        SDELETE(second);
    }
    for (const char* name : {"missing", "empty", "junk"})
    {
        SCOPED_TRACE(name);
        cMap* m = Make(d, 1, name);
        EXPECT_EQ(m->GetLevelMap(), nullptr);
        EXPECT_EQ(m->m_level, nullptr);
        ClickButton(m->m_zoomIn);
        ClickButton(m->m_floorUp);
        EXPECT_EQ(m->m_zoom, 1.0f);
        EXPECT_EQ(m->m_floor, 0);
        EXPECT_EQ(m->MouseInHotRects(100, 100), -1);
        Drawn();
        m->Draw();
        const uitest::tDrawn drawn = Drawn();
        for (const uitest::tLine& l : drawn.lines)
            EXPECT_TRUE(l.colour != 0xFF505879 && l.colour != 0xFFFFF799);
        EXPECT_NE(m->m_toolBar, nullptr);
        d->RemoveChild(m);
        SDELETE(m);
    }
}

// The overlays as drawn: mode 1 the places' outlines on whole pixels (the right edge one
// longer), a placed agent's picture see-through over its square, the entry point and the other
// names with their pictures; mode 0 the zones as green bars.
TEST_F(MapControl, OverlaysAsDrawn)
{
    Begin(1024, 768);
    WriteMap("two", MapFile(TwoStoreys()));
    cRecordingDialog* d = OpenRecording();
    cMap* m = Make(d, 1, "two");
    tTexStruct face = EmptyTexStruct();
    face.cell[0][0] = tImageCell{m_face[3], 64, 32.0f, 64.0f};
    m->AddAgent(15, &face, 2, 0);
    Drawn();
    m->Draw();
    uitest::tDrawn drawn = Drawn();
    std::vector<uitest::tLine> outlines;
    for (const uitest::tLine& l : drawn.lines)
        if (l.colour == 0xFFFFF799)
            outlines.push_back(l);
    const std::vector<tMapFloor> floors = TwoStoreys();
    ASSERT_EQ(outlines.size(), 4 * floors[0].places.size());
    const float half = 6.0f;
    for (size_t i = 0; i < floors[0].places.size(); ++i)
    {
        float x, y;
        ScreenOf(m, floors[0].places[i].first, floors[0].places[i].second, &x, &y);
        const uitest::tLine* o = &outlines[4 * i];
        EXPECT_NEAR(o[0].x0, std::ceil(x - half), 1.01f);
        EXPECT_NEAR(o[0].y0, std::ceil(y - half), 1.01f);
        EXPECT_NEAR(o[0].x0, std::round(o[0].x0), 0.01f);
        EXPECT_NEAR(o[3].y1, o[2].y0 + 1.0f, 0.01f);
        EXPECT_NEAR(o[3].x0 - o[0].x0, o[2].y0 - o[0].y0, 0.01f); // a square
    }
    int agent = 0, spawn = 0, info = 0;
    for (const uitest::tQuad& q : drawn.quads)
    {
        if (q.shader == m_face[3] && q.colour == 0xA0FFFFFF)
        {
            ++agent;
            EXPECT_NEAR(q.x1 - q.x0, 12.0f, 0.01f);
            EXPECT_NEAR(q.uR, 0.5f, 1e-5f);
            EXPECT_NEAR(q.vB, 1.0f, 1e-5f);
        }
        spawn += q.shader == m->m_spawnShader && m->m_spawnShader >= 0;
        info += q.shader == m->m_infoShader && m->m_infoShader >= 0;
    }
    EXPECT_EQ(agent, 1);
    if (m->m_spawnShader >= 0 && m->m_spawnShader != m->m_infoShader)
    {
        EXPECT_EQ(spawn, 1);
        EXPECT_EQ(info, 2);
    }
    cMap* zones = Make(d, 0, "two");
    Drawn();
    zones->Draw();
    drawn = Drawn();
    int bars = 0;
    for (const uitest::tQuad& q : drawn.quads)
        if (q.colour == 0xFF45FF99)
        {
            ++bars;
            EXPECT_NEAR(q.x1 - q.x0, 12.0f, 0.01f);
        }
    EXPECT_EQ(bars, 2);
}

// Overlapping squares of one kind: a point under both answers the later in the map's list, a
// point under the first alone the first; for places, named points (with the name taken) and
// escape zones.
TEST_F(MapControl, OverlappingSquaresAnswerTheLaterPoint)
{
    Begin();
    tMapFloor f;
    f.places = {{300, 300}, {306, 306}, {700, 100}};
    f.names = {{"First", {600, 600}}, {"Second", {606, 606}}, {"Third", {100, 700}}};
    f.zones = {{200, 500}, {206, 506}, {900, 100}};
    WriteMap("overlap", MapFile({f}));
    cRecordingDialog* d = OpenRecording();
    cMap* places = Make(d, 1, "overlap");
    cMap* zones = Make(d, 0, "overlap");
    DrawOnce();
    const float half = 6.0f;
    struct tCase
    {
        cMap* map;
        int kind; // 0 places, 1 names, 2 zones
    };
    for (const tCase& c : {tCase{places, 0}, tCase{places, 1}, tCase{zones, 2}})
    {
        cLevelMap* level = c.map->GetLevelMap();
        int count = 0;
        float x[2], y[2];
        for (int i = 0; i < 2; ++i)
        {
            if (c.kind == 0)
            {
                const cVector3* p = level->GetAgentPoints(0, 0, &count, 1);
                x[i] = p[i].x;
                y[i] = p[i].z;
            }
            else if (c.kind == 1)
            {
                const tMapInfoPoint* p = level->GetInfoPoints(0, 0, &count, 1);
                x[i] = p[i].m_pos.x;
                y[i] = p[i].m_pos.z;
            }
            else
            {
                const tMapExitArea* p = level->GetExitAreas(0, 0, &count, 1);
                x[i] = p[i].m_pos.x;
                y[i] = p[i].m_pos.z;
            }
        }
        ASSERT_EQ(count, 3);
        // The squares overlap, and each has a corner the other does not cover.
        ASSERT_LT(std::fabs(x[1] - x[0]), half);
        ASSERT_GT(std::fabs(x[1] - x[0]), 1.5f);
        const int bothX = int(std::lround((x[0] + x[1]) / 2)), bothY = int(std::lround((y[0] + y[1]) / 2));
        // Inside the first square on its side away from the second.
        const int firstX = int(std::lround(x[0] + (x[0] < x[1] ? -1.0f : 1.0f) * (half - 1.0f))),
                  firstY = int(std::lround(y[0] + (y[0] < y[1] ? -1.0f : 1.0f) * (half - 1.0f)));
        EXPECT_EQ(c.map->MouseInHotRects(bothX, bothY), 1) << c.kind;
        if (c.kind == 1)
        {
            EXPECT_STREQ(c.map->m_pointName, "Second");
        }
        EXPECT_EQ(c.map->MouseInHotRects(firstX, firstY), 0) << c.kind;
        if (c.kind == 1)
        {
            EXPECT_STREQ(c.map->m_pointName, "First");
        }
        EXPECT_EQ(c.kind == 0 ? c.map->m_inAgentPlace
                              : c.kind == 1 ? c.map->m_inNamedPoint : c.map->m_inEscapeZone,
                  1);
    }
}

// Zoomed in, the places' outlines at the map area's edges are cut there: for views that put
// squares across each edge, every outline line is the square's edge on whole pixels cut to the
// area (the clipping rectangle keeps x in [left, right) and y in [top, bottom), a cut end lands
// on the edge), places in order, lines in the order top, left, bottom, right; lines wholly
// outside the area are not drawn, nor are squares wholly outside it.
TEST_F(MapControl, OutlinesCutAtTheAreaEdges)
{
    Begin();
    WriteMap("two", MapFile(TwoStoreys()));
    cRecordingDialog* d = OpenRecording();
    cMap* m = Make(d, 1, "two");
    m->m_zoom = 4.0f;
    int cut = 0, whole = 0;
    // Views that put a place on each edge of the area in turn, and one of the middle.
    const float hw = 0.5f / m->m_zoom;
    std::vector<std::pair<float, float>> views = {{0.5f, 0.5f}};
    for (const auto& [px, pz] : std::vector<std::pair<float, float>>{{300, 400}, {600, 600}, {800, 200}})
    {
        const float fx = px / 1000.0f, fz = pz / 800.0f;
        for (const auto& v : {std::pair{fx + hw, fz}, std::pair{fx - hw, fz}, std::pair{fx, fz - hw},
                              std::pair{fx, fz + hw}})
            views.push_back(v);
    }
    for (const auto& [cx, cy] : views)
        {
            m->m_centerX = cx;
            m->m_centerY = cy;
            Drawn();
            m->Draw();
            const uitest::tDrawn drawn = Drawn();
            std::vector<uitest::tLine> outlines;
            for (const uitest::tLine& l : drawn.lines)
                if (l.colour == 0xFFFFF799)
                    outlines.push_back(l);
            float gx, gy;
            m->GetGlobalPos(&gx, &gy);
            const float left = gx, top = gy, right = gx + m->m_areaWidth,
                        bottom = gy + m->m_areaHeight;
            int count = 0;
            const cVector3* p = m->GetLevelMap()->GetAgentPoints(0, 0, &count, 1);
            ASSERT_EQ(count, 6);
            const float half = 6.0f * m->m_zoom;
            std::vector<uitest::tLine> expected;
            for (int i = 0; i < count; ++i)
            {
                // A square wholly outside the area draws nothing.
                if (p[i].x + half < left || p[i].x - half > right || p[i].z + half < top ||
                    p[i].z - half > bottom)
                    continue;
                const float L = std::ceil(p[i].x - half), T = std::ceil(p[i].z - half),
                            R = std::ceil(p[i].x + half), B = std::ceil(p[i].z + half);
                const float edges[4][4] = {
                    {L, T, R, T}, {L, T, L, B}, {L, B, R, B}, {R, T, R, B + 1.0f}};
                for (const auto& e : edges)
                {
                    uitest::tLine l{e[0], e[1], e[2], e[3], 0xFFFFF799};
                    if (l.y0 == l.y1)
                    {
                        if (l.y0 < top || l.y0 >= bottom || l.x1 < left || l.x0 >= right)
                            continue;
                        l.x0 = std::max(l.x0, left);
                        l.x1 = std::min(l.x1, right);
                    }
                    else
                    {
                        if (l.x0 < left || l.x0 >= right || l.y1 < top || l.y0 >= bottom)
                            continue;
                        l.y0 = std::max(l.y0, top);
                        l.y1 = std::min(l.y1, bottom);
                    }
                    const bool isCut = l.x0 != e[0] || l.y0 != e[1] || l.x1 != e[2] || l.y1 != e[3];
                    cut += isCut;
                    whole += !isCut;
                    expected.push_back(l);
                }
            }
            ASSERT_EQ(outlines.size(), expected.size()) << cx << " " << cy;
            for (size_t k = 0; k < expected.size(); ++k)
            {
                EXPECT_NEAR(outlines[k].x0, expected[k].x0, 0.02f) << cx << " " << cy << " " << k;
                EXPECT_NEAR(outlines[k].y0, expected[k].y0, 0.02f) << cx << " " << cy << " " << k;
                EXPECT_NEAR(outlines[k].x1, expected[k].x1, 0.02f) << cx << " " << cy << " " << k;
                EXPECT_NEAR(outlines[k].y1, expected[k].y1, 0.02f) << cx << " " << cy << " " << k;
            }
        }
    // The views hold both kinds.
    EXPECT_GT(cut, 8);
    EXPECT_GT(whole, 8);
}

// On llvmpipe: a zone's green and the line colour of the map's outline, at both sizes.
TEST_F(MapControl, PixelsOfZonesAndOutline)
{
    for (auto [w, h] : {std::pair{640, 480}, std::pair{1024, 768}})
    {
        SCOPED_TRACE(w);
        Begin(w, h, true);
        WriteMap("two", MapFile(TwoStoreys()));
        cMap* m = Make(OpenRecording(), 0, "two");
        DrawOnce();
        const std::vector<uint8_t> pixels = ReadPixels();
        render->EndFrame(0);
        float x, y;
        ScreenOf(m, 150, 700, &x, &y);
        EXPECT_TRUE(uitest::Near(Pixel(pixels, int(x), int(y)), 0xFF45FF99, 8))
            << std::hex << Pixel(pixels, int(x), int(y));
        // The map's left outline runs down the area's first column.
        float gx, gy;
        m->GetGlobalPos(&gx, &gy);
        const int lx = int(gx) + 1, ly = int(gy + m->m_areaHeight * 0.5f);
        bool line = false;
        for (int dx = -1; dx <= 1; ++dx)
            line |= uitest::Near(Pixel(pixels, lx + dx, ly), 0xFF505879, 8);
        EXPECT_TRUE(line) << std::hex << Pixel(pixels, lx, ly);
        // The tool pictures of the set's own data, tinted by the controls' colour: the zoom
        // lens's middle and the floors picture's first slab.
        auto tinted = [](uint32_t c)
        {
            uint32_t out = 0xFF000000u;
            for (int s = 0; s < 24; s += 8)
                out |= (((c >> s) & 0xFFu) * 0xC0u / 0xFFu) << s;
            return out;
        };
        int zx, zy;
        CentreOf(m->m_zoomIcon, &zx, &zy);
        EXPECT_TRUE(uitest::Near(Pixel(pixels, zx, zy), tinted(texmake::LegacyIconColour(0)), 8))
            << std::hex << Pixel(pixels, zx, zy);
        float fx, fy;
        m->m_floorIcon->GetGlobalPos(&fx, &fy);
        const float s = float(w) / 640.0f;
        const int px = int(fx + 16.0f * s), py = int(fy + 6.0f * float(h) / 480.0f);
        EXPECT_TRUE(uitest::Near(Pixel(pixels, px, py), tinted(texmake::LegacyIconColour(1)), 8))
            << std::hex << Pixel(pixels, px, py);
        EXPECT_GE(m->m_spawnShader, 0);
        EXPECT_GE(m->m_infoShader, 0);
        TearDown();
    }
}

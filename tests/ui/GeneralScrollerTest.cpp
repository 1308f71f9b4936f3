// The scrolled panel of the older dialogs: the elements its page files build (the Part's own
// example, the stops, an unclosed block, numbers that are not finite or too large at every field,
// a shader that does not exist, a zero byte), its bars and their sizes, scrolling by keys, wheel
// and bar commands, which children meet the view, drawing shifted and clipped, and the shader
// references its pictures hold.
#include "ui/GeneralScroller.h"

#include "ControlsSupport.h"
#include "foundation/debug/Log.h"
#include "foundation/file/FileManager.h"
#include "render/Font.h"
#include "render/Shader.h"
#include "render/ShaderManager.h"
#include "ui/Button.h"
#include "ui/ScrollBar.h"
#include "ui/Scroller.h"

#include <cstring>
#include <string>
#include <sys/stat.h>

using namespace uitest;

namespace
{
std::vector<std::string> g_logLines;
int CaptureLog(const char* text)
{
    g_logLines.push_back(text);
    return 1;
}

class Panels : public ControlsFixture
{
protected:
    // The typical set-up of the older dialogs, without a page yet.
    cGeneralScroller* Panel(cDialog* d, float x = 20, float y = 20, float w = 300, float h = 200)
    {
        const char* kTraceName = "Panels::Panel";
        cGeneralScroller* p = SNEW cGeneralScroller(d);
        p->SetWnd(x, y, w, h, 9);
        p->SetScrollProperties(1, 1, 12.0f, 12.0f, 0, 0);
        p->SetScrollerStyles(2, 0, 0xFF000000);
        p->SetScrollerButtons(6, 12, 12, 6, 12, 12, 12, 12);
        p->SetEdges(10, 15);
        p->SetStep(10);
        p->SetWndColor(0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004);
        const tTexStruct* t = m_host->GetTex(15);
        p->SetListScrollerTex(m_host->GetTex(1), m_host->GetTex(2), m_host->GetTex(5),
                              m_host->GetTex(6), m_host->GetTex(3), m_host->GetTex(7), nullptr,
                              m_host->GetTex(4), t);
        p->SetScrollerText(1, 0.5f, 0xFFFAFAFA);
        d->AddChild(p);
        p->SetDlgParent(d);
        return p;
    }
    // The panel's elements (children that are not its bars or corner), in order.
    static std::vector<cWnd*> Elements(cGeneralScroller* p)
    {
        std::vector<cWnd*> out;
        for (cWnd* c = p->m_firstChild; c; c = c->m_nextSibling)
            if (c != static_cast<cWnd*>(p->m_hBar) && c != static_cast<cWnd*>(p->m_vBar) &&
                c != p->m_corner)
                out.push_back(c);
        return out;
    }
    // A page file with its bytes as given, in a home of its own (homes are walked when added).
    std::string Page(const std::string& bytes)
    {
        static int n = 0;
        const std::string folder = m_dir.File("home" + std::to_string(n));
        const std::string name = "page" + std::to_string(n++) + ".txt";
        mkdir(folder.c_str(), 0755);
        FILE* f = fopen((folder + "/" + name).c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        m_files->AddHomeDirectory(folder.c_str());
        return name;
    }
    int References(const char* shader) const
    {
        const int slot = m_shaders->GetShaderIndex(shader);
        const cShader* s = m_shaders->GetShader(slot);
        return s ? s->m_nRefCount : 0;
    }
};
} // namespace

TEST_F(Panels, ThePartsExamplePage)
{
    cDialog* d = OpenDialog();
    cGeneralScroller* p = Panel(d);
    p->SetScript("pages\\basic.txt");
    const std::vector<cWnd*> e = Elements(p);
    ASSERT_EQ(e.size(), 2u);
    ASSERT_EQ(e[0]->m_type, WND_IMAGE);
    EXPECT_FLOAT_EQ(e[0]->m_width, 100.0f);
    EXPECT_FLOAT_EQ(e[0]->m_height, 50.0f);
    const tImageCell& cell = e[0]->m_tex.cell[0][0];
    EXPECT_EQ(cell.shader, m_shaders->GetShaderIndex("uitest_face0"));
    EXPECT_EQ(cell.texSize, 64);
    EXPECT_FLOAT_EQ(cell.width, 64.0f);
    EXPECT_FLOAT_EQ(cell.height, 64.0f);
    for (int s = 0; s < 4; ++s)
        for (int c = 0; c < 9; ++c)
            if (s || c)
            {
                EXPECT_EQ(e[0]->m_tex.cell[s][c].shader, -1);
                EXPECT_EQ(e[0]->m_tex.cell[s][c].texSize, -1);
                EXPECT_FLOAT_EQ(e[0]->m_tex.cell[s][c].width, -1.0f);
            }
    EXPECT_EQ(e[0]->m_nineSlice, 0);
    EXPECT_EQ(e[0]->m_tints[2], 0xFFFAFAFAu);
    EXPECT_EQ(e[0]->m_owner, p);
    ASSERT_EQ(e[1]->m_type, WND_TEXTVIEWER);
    const cTextViewer* v = static_cast<const cTextViewer*>(e[1]);
    EXPECT_FLOAT_EQ(v->m_y, 60.0f);
    EXPECT_FLOAT_EQ(v->m_lineHeight, 15.0f);
    EXPECT_EQ(v->m_clipping, 0);
    EXPECT_EQ(v->m_owner, p);
    EXPECT_EQ(v->m_hBar, nullptr);
    ASSERT_EQ(v->m_lineCount, 2);
    EXPECT_STREQ(v->GetLine(0), "First line of the briefing");
    EXPECT_STREQ(v->GetLine(1), "Second line of the briefing");
    EXPECT_FLOAT_EQ(p->m_contentWidth, 100.0f);
    EXPECT_FLOAT_EQ(p->m_contentHeight, 80.0f);
}

TEST_F(Panels, StopsMissingFilesAndUnclosedBlocks)
{
    cDialog* d = OpenDialog();
    cGeneralScroller* p = Panel(d);
    // Lower case, an unknown kind skipped, a picture, then "." stops the page.
    p->SetScript("pages\\stops.txt");
    std::vector<cWnd*> e = Elements(p);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0]->m_type, WND_TEXTVIEWER);
    EXPECT_EQ(e[1]->m_type, WND_IMAGE);
    EXPECT_EQ(e[1]->m_tex.cell[0][0].shader, m_shaders->GetShaderIndex("uitest_face1"));
    EXPECT_FLOAT_EQ(p->m_contentWidth, 80.0f);
    EXPECT_FLOAT_EQ(p->m_contentHeight, 124.0f);
    // Without the token after the picture's height the next element's "X" is eaten.
    cGeneralScroller* q = Panel(d);
    q->SetScript("pages\\noextra.txt");
    e = Elements(q);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0]->m_type, WND_IMAGE);
    EXPECT_FLOAT_EQ(q->m_contentHeight, 50.0f);
    // A block the page ends inside is not kept; the extent still covers it.
    cGeneralScroller* r = Panel(d);
    r->SetScript("pages\\unclosed.txt");
    e = Elements(r);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0]->m_type, WND_IMAGE);
    EXPECT_FLOAT_EQ(r->m_contentHeight, 70.0f);
    // A missing file: content 0 and hidden bars.
    cGeneralScroller* m = Panel(d);
    m->SetScript("pages\\missing.txt");
    EXPECT_TRUE(Elements(m).empty());
    EXPECT_FLOAT_EQ(m->m_contentWidth, 0.0f);
    EXPECT_EQ(m->m_hBar->m_visible, 0);
    EXPECT_EQ(m->m_vBar->m_visible, 0);
    EXPECT_EQ(m->m_corner->m_visible, 0);
    // A zero byte ends the text.
    cGeneralScroller* z = Panel(d);
    z->SetScript(Page(std::string("X 0 Y 0 W 10 H 10 Q\0X 0 Y 0 W 20 H 90 Q", 39)).c_str());
    EXPECT_FLOAT_EQ(z->m_contentWidth, 10.0f);
    EXPECT_FLOAT_EQ(z->m_contentHeight, 10.0f);
}

TEST_F(Panels, NumbersThatAreNotFiniteOrTooLargeEndTheReadingAtTheirElement)
{
    cDialog* d = OpenDialog();
    const std::string good = "X 0 Y 0 W 40 H 30 I uitest_c01 TEXTURE 8 IW 8 IH 8 end\n";
    const std::string after = "X 0 Y 300 W 400 H 10 I uitest_c02 TEXTURE 8 IW 8 IH 8 end\n";
    const char* fields[] = {"X", "Y", "W", "H", "IW", "IH"};
    const char* bad[] = {"nan", "inf", "-inf", "1e30", "100001", "-100000.5", "1e999"};
    int cases = 0;
    for (const char* field : fields)
        for (const char* value : bad)
        {
            std::string values[6] = {"1", "2", "30", "40", "8", "8"};
            for (int i = 0; i < 6; ++i)
                if (!strcmp(fields[i], field))
                    values[i] = value;
            const std::string element = "X " + values[0] + " Y " + values[1] + " W " + values[2] +
                                        " H " + values[3] + " I uitest_c03 TEXTURE 8 IW " +
                                        values[4] + " IH " + values[5] + " end\n";
            cGeneralScroller* p = Panel(d);
            p->SetScript(Page(good + element + after).c_str());
            const std::vector<cWnd*> e = Elements(p);
            ASSERT_EQ(e.size(), 1u) << field << " " << value;
            EXPECT_EQ(e[0]->m_tex.cell[0][0].shader, m_shaders->GetShaderIndex("uitest_c01"));
            // X to H end the element before the extent takes it; IW and IH after.
            const bool placed = strcmp(field, "IW") == 0 || strcmp(field, "IH") == 0;
            EXPECT_FLOAT_EQ(p->m_contentWidth, placed ? 40.0f : 40.0f) << field;
            EXPECT_FLOAT_EQ(p->m_contentHeight, placed ? 42.0f : 30.0f) << field << " " << value;
            ++cases;
        }
    for (const char* size : {"0", "-3", "abc", "99999999999", "100001", "2147483648"})
    {
        cGeneralScroller* p = Panel(d);
        p->SetScript(
            Page(good + "X 0 Y 0 W 1 H 1 I uitest_c03 TEXTURE " + size + " IW 8 IH 8 end\n" + after)
                .c_str());
        EXPECT_EQ(Elements(p).size(), 1u) << size;
        ++cases;
    }
    // The limits themselves are allowed.
    cGeneralScroller* p = Panel(d);
    p->SetScript(
        Page("X -100000 Y 100000 W 100000 H 1 I uitest_c03 TEXTURE 100000 IW 1 IH 1 e\n").c_str());
    EXPECT_EQ(Elements(p).size(), 1u);
    EXPECT_FLOAT_EQ(p->m_contentHeight, 100001.0f);
    EXPECT_EQ(cases, 6 * 7 + 6);
}

TEST_F(Panels, AnUnknownShaderAndTheReferencesBalance)
{
    const int face0 = References("uitest_face0");
    const int face1 = References("uitest_face1");
    {
        cDialog* d = OpenDialog();
        cGeneralScroller* a = Panel(d);
        a->SetScript("pages\\basic.txt");
        a->SetScript("pages\\basic.txt"); // a second reading adds its elements
        EXPECT_EQ(Elements(a).size(), 4u);
        EXPECT_EQ(References("uitest_face0"), face0 + 2);
        cGeneralScroller* b = Panel(d);
        b->SetScript("pages\\stops.txt");
        EXPECT_EQ(References("uitest_face1"), face1 + 1);
        g_logLines.clear();
        SetLogHook(CaptureLog);
        cGeneralScroller* u = Panel(d);
        u->SetScript(Page("X 0 Y 0 W 50 H 50 I no_such_shader TEXTURE 64 IW 64 IH 64 end\n"
                          "X 0 Y 60 W 50 H 50 I uitest_face1 TEXTURE 64 IW 41 IH 41 end\n")
                         .c_str());
        SetLogHook(nullptr);
        int lines = 0;
        for (const std::string& l : g_logLines)
            lines += l.find("no_such_shader") != std::string::npos;
        EXPECT_EQ(lines, 1);
        const std::vector<cWnd*> e = Elements(u);
        ASSERT_EQ(e.size(), 2u);
        EXPECT_EQ(e[0]->m_tex.cell[0][0].shader, -1);
        Drawn();
        u->Draw();
        Drawn();
        m_host->Debug(tEvent());
        cWnd::PostCommand(UI_EVENT_COMMAND, 19, d); // closes the dialog and deletes everything
        Deliver();
    }
    EXPECT_EQ(References("uitest_face0"), face0);
    EXPECT_EQ(References("uitest_face1"), face1);
}

TEST_F(Panels, BarsFollowTheContent)
{
    cDialog* d = OpenDialog();
    cGeneralScroller* p = Panel(d);
    const float vw = 12.0f + 4.0f, hh = 12.0f + 4.0f;
    EXPECT_FLOAT_EQ(p->m_viewWidth, 300.0f - 10.0f - vw);
    EXPECT_FLOAT_EQ(p->m_viewHeight, 200.0f - 15.0f - hh);
    ASSERT_NE(p->m_hBar, nullptr);
    ASSERT_NE(p->m_vBar, nullptr);
    ASSERT_NE(p->m_corner, nullptr);
    EXPECT_FLOAT_EQ(p->m_hBar->m_y, 200.0f - hh);
    EXPECT_FLOAT_EQ(p->m_hBar->m_width, p->m_viewWidth);
    EXPECT_FLOAT_EQ(p->m_vBar->m_x, 300.0f - vw);
    EXPECT_FLOAT_EQ(p->m_vBar->m_height, p->m_viewHeight);
    EXPECT_EQ(p->m_vBar->m_pageStep, 200);
    EXPECT_EQ(p->m_hBar->m_pageStep, 300);
    EXPECT_EQ(p->m_vBar->m_step, 10);
    EXPECT_EQ(p->m_vBar->m_fillColor, 0xFF000000u);
    EXPECT_EQ(p->m_vBar->m_imageMode, 0);
    EXPECT_EQ(p->m_vBar->m_tints[1], 0xFF000002u);
    // The vertical slider takes its two sizes as height, then width.
    EXPECT_FLOAT_EQ(p->m_vBar->m_slide->m_height, 12.0f);
    EXPECT_FLOAT_EQ(p->m_corner->m_x, p->m_vBar->m_x);
    EXPECT_FLOAT_EQ(p->m_corner->m_y, p->m_hBar->m_y);
    p->SetScrollerSize(200, 500);
    EXPECT_EQ(p->m_vBar->m_visible, 1);
    EXPECT_EQ(p->m_hBar->m_visible, 0);
    EXPECT_EQ(p->m_corner->m_visible, 0);
    EXPECT_EQ(p->m_vBar->m_max, int(500.0f - p->m_viewHeight));
    p->SetScrollerSize(p->m_viewWidth, 500);
    EXPECT_EQ(p->m_hBar->m_visible, 1);
    EXPECT_EQ(p->m_corner->m_visible, 1);
}

TEST_F(Panels, KeysWheelAndBarsScroll)
{
    cDialog* d = OpenDialog();
    cGeneralScroller* p = Panel(d, 10, 10, 300, 300);
    p->SetScrollerSize(600, 500);
    p->m_vBar->SetRirar(232);
    p->m_vOffset = 232;
    // 500 + 32 <= 232 + 300: Down only consumes.
    EXPECT_EQ(Send(p, InputEvent(UI_EVENT_PRESS, 100, 100, UI_KEY_DOWN)).type, UI_EVENT_NONE);
    EXPECT_EQ(p->m_vOffset, 232);
    Deliver();
    EXPECT_TRUE(Posted().empty());
    p->m_vOffset = 231;
    p->m_vBar->SetRirar(231);
    Send(p, InputEvent(UI_EVENT_RELEASE, 100, 100, UI_KEY_WHEEL_DOWN));
    EXPECT_EQ(p->m_vOffset, 232);
    // The bar steps by its own step and tells the panel, which takes the bar's value.
    Deliver();
    EXPECT_EQ(p->m_vOffset, p->m_vBar->GetRirar());
    auto posted = Posted();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0], std::make_pair(0, static_cast<cWnd*>(p->m_vBar)));
    EXPECT_EQ(posted[1], std::make_pair(7, static_cast<cWnd*>(p)));
    // Up and Left post the step back in any case; outside the panel nothing happens.
    p->m_hOffset = 0;
    Send(p, InputEvent(UI_EVENT_PRESS, 100, 100, UI_KEY_LEFT));
    Deliver();
    posted = Posted();
    ASSERT_GE(posted.size(), 1u);
    EXPECT_EQ(posted[0], std::make_pair(1, static_cast<cWnd*>(p->m_hBar)));
    EXPECT_EQ(p->m_hOffset, 0);
    EXPECT_NE(Send(p, InputEvent(UI_EVENT_PRESS, 500, 100, UI_KEY_UP)).type, UI_EVENT_NONE);
    // A key repeat carries no pointer position (0, 0): not over the panel.
    EXPECT_NE(Send(p, InputEvent(UI_EVENT_REPEAT, 0, 0, UI_KEY_RIGHT)).type, UI_EVENT_NONE);
    Send(p, InputEvent(UI_EVENT_PRESS, 100, 100, UI_KEY_RIGHT));
    EXPECT_EQ(p->m_hOffset, 1);
    Deliver();
    EXPECT_EQ(p->m_hOffset, p->m_hBar->GetRirar());
    // A move over the panel is consumed; elements get no events.
    EXPECT_EQ(Send(p, InputEvent(UI_EVENT_MOVE, 100, 100, 0)).type, UI_EVENT_NONE);
}

TEST_F(Panels, OnlyChildrenMeetingTheViewAreDrawnShiftedAndClipped)
{
    cDialog* d = OpenDialog();
    cGeneralScroller* p = Panel(d, 0, 0, 300, 300);
    p->m_hOffset = 100;
    p->m_vOffset = 50;
    const float vw = p->m_viewWidth, vh = p->m_viewHeight;
    struct
    {
        float x, y, w, h;
        bool meets;
    } cases[] = {
        {110, 60, 10, 10, true},           // inside
        {90, 40, 20, 20, true},            // the top-left corner inside
        {100 + vw, 50 + vh, 10, 10, true}, // a corner on the bounds
        {0, 0, 50, 40, false},             // before the view
        {50, 60, 500, 10, true},           // across the width, its top inside
        {200, 0, 10, 600, true},           // across the height, its left inside
        {0, 0, 1000, 1000, false},         // covering the view both ways
        {100 + vw + 1, 60, 10, 10, false}, // right of the view
    };
    for (const auto& k : cases)
        EXPECT_EQ(p->MeetsView(k.x, k.y, k.w, k.h), k.meets) << k.x << "," << k.y;
    const char* kTraceName = "draw";
    cWnd* near = SNEW cWnd(p);
    near->SetPosition(120, 60);
    near->SetSize(500, 20); // reaches past the view: clipped
    near->SetColor(0xFF00FF00);
    p->AddChild(near);
    cWnd* covering = SNEW cWnd(p);
    covering->SetPosition(0, 0);
    covering->SetSize(1000, 1000);
    covering->SetColor(0xFFFF0000);
    p->AddChild(covering);
    p->ShowWnd(1);
    Drawn();
    p->Draw();
    const tDrawn drawn = Drawn();
    int green = 0;
    for (const tQuad& q : drawn.quads)
    {
        EXPECT_NE(q.colour, 0xFFFF0000u);
        if (q.colour != 0xFF00FF00u)
            continue;
        ++green;
        EXPECT_NEAR(q.x0, 20.0f, 0.01f);
        EXPECT_NEAR(q.y0, 10.0f, 0.01f);
        EXPECT_NEAR(q.x1, vw, 0.01f); // cut at the view's right edge
    }
    EXPECT_EQ(green, 1);
    EXPECT_FLOAT_EQ(near->m_x, 120.0f);                 // restored
    EXPECT_FLOAT_EQ(m_recorder->m_clipRect[2], 640.0f); // clipping off again
    // The panel keeps its children by rows between frames: a window resized into the view and
    // one moved out of it are seen on the next frame.
    covering->SetSize(20, 20);
    covering->SetPosition(150, 70);
    near->SetPosition(120, 400);
    Drawn();
    p->Draw();
    int red = 0;
    for (const tQuad& q : Drawn().quads)
    {
        EXPECT_NE(q.colour, 0xFF00FF00u);
        red += q.colour == 0xFFFF0000u;
    }
    EXPECT_EQ(red, 1);
}

TEST_F(Panels, ATextLineAndTheStandardLook)
{
    cDialog* d = OpenDialog();
    cGeneralScroller* p = Panel(d);
    p->SetTextLine("Walk along the river");
    const std::vector<cWnd*> e = Elements(p);
    ASSERT_EQ(e.size(), 1u);
    const cTextViewer* v = static_cast<const cTextViewer*>(e[0]);
    EXPECT_FLOAT_EQ(v->m_x, 10.0f);
    EXPECT_FLOAT_EQ(v->m_height, 20.0f);
    cFont* font = m_host->GetFont(1);
    font->m_fScaleX = font->m_fScaleY = 0.5f;
    EXPECT_FLOAT_EQ(v->m_width, font->GetCharWidth('W'));
    EXPECT_STREQ(v->GetLine(0), "Walk along the river");

    const char* kTraceName = "standard";
    cGeneralScroller* s = SNEW cGeneralScroller(d);
    s->SetWnd(0, 0, 200, 200, 3);
    s->SetScrollProperties(1, 1, 12, 12);
    s->SetScrollerButtons(6, 12, 12, 6, 12, 12, 12, 12);
    s->SetEdges(10, 10);
    s->SetStandard("pages\\basic.txt");
    EXPECT_EQ(s->m_owner, d);
    EXPECT_EQ(s->m_imageMode, 0);
    EXPECT_EQ(s->m_fillColor, 0u);
    EXPECT_EQ(d->FindChildrenWithId(3), s);
    EXPECT_EQ(Elements(s).size(), 2u);
    EXPECT_EQ(s->m_vBar->m_arrowDown->m_tex.cell[0][0].shader,
              m_host->m_tables[5].cell[0][0].shader);
    EXPECT_EQ(s->m_vBar->m_slide->m_tex.cell[0][0].shader, m_host->m_tables[7].cell[0][0].shader);
}

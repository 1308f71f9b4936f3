// The live dialogs' scrolled areas: the view and the bars standing in the margins, content sizes
// and ranges, keys and the wheel stepping by the bars' click step while the pointer is over the
// area, page files with wrapped "T" blocks (a 20-pixel panel too), text lines, Clear with the
// shader references, drawing with the clip region and only what reaches the view, and the window
// scroller of 60 check boxes and entries taking clicks in content coordinates.
#include "ControlsSupport.h"
#include "foundation/file/FileManager.h"
#include "render/Font.h"
#include "render/Shader.h"
#include "render/ShaderManager.h"
#include "ui/Button.h"
#include "ui/CheckButton.h"
#include "ui/GeneralScroller2.h"
#include "ui/InputLine.h"
#include "ui/NumInputLineNeg.h"
#include "ui/ScrollBar.h"
#include "ui/Scroller.h"
#include "ui/StaticText.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <sys/stat.h>

using namespace uitest;

namespace
{
class Areas : public ControlsFixture
{
protected:
    // The live dialogs' order of set-up.
    template <class T> T* Area(cDialog* d, float x, float y, float w, float h)
    {
        const char* kTraceName = "Areas::Area";
        T* a = SNEW T(d);
        a->SetWnd(x, y, w, h, 20);
        a->SetImage(4, m_host->GetTex(-1), 1);
        a->SetSound(2, m_host->GetSound(2));
        a->SetScrollProperties(1, 1, 14, 14, 0, 0);
        a->SetScrollerStyles(2, 0, 0xFF000000);
        a->SetScrollerButtons(31, 14, 14, 31, 28, 21, 21, 28);
        a->SetEdges(6, 8);
        a->SetStep(10);
        a->SetListScrollerTex(m_host->GetTex(1), m_host->GetTex(2), m_host->GetTex(5),
                              m_host->GetTex(6), m_host->GetTex(3), m_host->GetTex(7),
                              m_host->GetTex(-1), m_host->GetTex(4), m_host->GetTex(8));
        a->SetDlgParent(d);
        a->SetWndColor(0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004);
        a->SetScrollerText(1, 0.5f, 0xFFFAFAFA);
        d->AddChild(a);
        return a;
    }
    std::string Page(const std::string& bytes)
    {
        static int n = 0;
        const std::string folder = m_dir.File("area" + std::to_string(n));
        const std::string name = "area" + std::to_string(n++) + ".txt";
        mkdir(folder.c_str(), 0755);
        FILE* f = fopen((folder + "/" + name).c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        m_files->AddHomeDirectory(folder.c_str());
        return name;
    }
    static std::vector<cWnd*> Elements(cWnd* a)
    {
        std::vector<cWnd*> out;
        for (cWnd* c = a->m_firstChild; c; c = c->m_nextSibling)
            if (c->m_type != WND_SCROLLBAR)
                out.push_back(c);
        return out;
    }
};
} // namespace

TEST_F(Areas, TheViewAndTheBarsInTheMargins)
{
    cDialog* d = OpenDialog();
    auto* a = Area<cGeneralScroller2>(d, 20, 20, 300, 200);
    EXPECT_FLOAT_EQ(a->m_viewWidth, 300.0f - 6.0f - 21.0f);  // the wider of 14 and 21
    EXPECT_FLOAT_EQ(a->m_viewHeight, 200.0f - 8.0f - 21.0f); // the taller of 14 and 21
    ASSERT_NE(a->m_hBar, nullptr);
    ASSERT_NE(a->m_vBar, nullptr);
    EXPECT_EQ(a->m_corner, nullptr);
    EXPECT_FLOAT_EQ(a->m_hBar->m_x, 31.0f);
    EXPECT_FLOAT_EQ(a->m_hBar->m_y, 200.0f - (21.0f + 14.0f) * 0.5f);
    EXPECT_FLOAT_EQ(a->m_hBar->m_width, a->m_viewWidth - 62.0f);
    EXPECT_FLOAT_EQ(a->m_vBar->m_x, 300.0f - (14.0f + 21.0f) * 0.5f);
    EXPECT_FLOAT_EQ(a->m_vBar->m_y, 31.0f);
    EXPECT_FLOAT_EQ(a->m_vBar->m_height, a->m_viewHeight - 62.0f);
    EXPECT_EQ(a->m_vBar->m_step, 10);
    EXPECT_EQ(a->m_vBar->m_pageStep, 200);
    EXPECT_EQ(a->m_hBar->m_pageStep, 300);
    EXPECT_EQ(a->m_vBar->m_sounds[2], m_host->GetSound(2));
    EXPECT_EQ(a->m_vBar->m_tints[0], 0xFF000001u);
    EXPECT_EQ(a->m_vBar->m_slideTint, 0xFF000002u);
    // A content exactly the view's size shows the bar with a range of 0.
    a->SetScrollerSize(a->m_viewWidth, a->m_viewHeight);
    EXPECT_EQ(a->m_vBar->m_visible, 1);
    EXPECT_EQ(a->m_vBar->m_max, 0);
    a->SetScrollerSize(10, a->m_viewHeight - 1);
    EXPECT_EQ(a->m_vBar->m_visible, 0);
    EXPECT_EQ(a->m_hBar->m_visible, 0);
}

TEST_F(Areas, KeysAndTheWheelStepByTheBarsStepWhileThePointerIsOver)
{
    cDialog* d = OpenDialog();
    auto* a = Area<cGeneralScroller2>(d, 20, 20, 300, 200);
    a->SetScrollerSize(600, 800);
    // Outside the area: nothing.
    EXPECT_NE(Send(a, InputEvent(UI_EVENT_PRESS, 500, 400, UI_KEY_DOWN)).type, UI_EVENT_NONE);
    // A press and a release each step by the click step.
    Send(a, InputEvent(UI_EVENT_PRESS, 100, 100, UI_KEY_DOWN));
    Deliver();
    EXPECT_EQ(a->m_vOffset, 10);
    Send(a, InputEvent(UI_EVENT_RELEASE, 100, 100, UI_KEY_DOWN));
    Deliver();
    EXPECT_EQ(a->m_vOffset, 20);
    Send(a, InputEvent(UI_EVENT_PRESS, 100, 100, UI_KEY_WHEEL_UP));
    Deliver();
    EXPECT_EQ(a->m_vOffset, 10);
    Send(a, InputEvent(UI_EVENT_PRESS, 100, 100, UI_KEY_RIGHT));
    Deliver();
    EXPECT_EQ(a->m_hOffset, 10);
    // At the top, Up posts nothing.
    a->m_vBar->SetRirar(0);
    a->m_vOffset = 0;
    Posted();
    EXPECT_EQ(Send(a, InputEvent(UI_EVENT_PRESS, 100, 100, UI_KEY_UP)).type, UI_EVENT_NONE);
    Deliver();
    EXPECT_TRUE(Posted().empty());
    // At the bottom (32 + content no longer beyond the offset and height), Down only consumes.
    a->m_vOffset = int(800.0f + 32.0f - 200.0f);
    EXPECT_EQ(Send(a, InputEvent(UI_EVENT_PRESS, 100, 100, UI_KEY_DOWN)).type, UI_EVENT_NONE);
    EXPECT_EQ(a->m_vOffset, 632);
    Deliver();
    EXPECT_TRUE(Posted().empty());
}

TEST_F(Areas, PagesWrapBlocksWithoutAWidthAndKeepOthersAsTheyAre)
{
    cDialog* d = OpenDialog();
    auto* a = Area<cGeneralScroller2>(d, 20, 20, 300, 200);
    a->SetScript("pages\\wrap.txt");
    std::vector<cWnd*> e = Elements(a);
    ASSERT_EQ(e.size(), 2u);
    const cTextViewer* v = static_cast<const cTextViewer*>(e[0]);
    EXPECT_FLOAT_EQ(v->m_x, 10.0f);
    EXPECT_FLOAT_EQ(v->m_width, a->m_viewWidth); // the view's size, not scaled again
    EXPECT_FLOAT_EQ(v->m_height, a->m_viewHeight);
    ASSERT_GT(v->m_lineCount, 3);
    cFont* font = m_host->GetFont(1);
    font->m_fScaleX = font->m_fScaleY = 0.5f;
    std::string joined;
    for (int i = 0; i < v->m_lineCount; ++i)
    {
        const char* line = v->GetLine(i);
        // Check adds the characters' widths without their spacing.
        float width = 0.0f;
        for (const char* c = line; *c; ++c)
            width += font->GetCharWidth(static_cast<unsigned char>(*c));
        EXPECT_LE(width, a->m_viewWidth - 10.0f) << line;
        EXPECT_EQ(strchr(line, '\r'), nullptr);
        EXPECT_NE(line[0], ' ');
        joined += std::string(line) + " ";
    }
    EXPECT_NE(joined.find("the gear. Dune holds"), std::string::npos) << joined;
    EXPECT_FLOAT_EQ(a->m_contentHeight, 5.0f + 15.0f * float(v->m_lineCount));
    EXPECT_EQ(e[1]->m_type, WND_IMAGE);
    // With a width the lines are taken as they are; an unknown kind ends the page.
    auto* b = Area<cGeneralScroller2>(d, 20, 20, 300, 200);
    b->SetScript("pages\\stops.txt");
    e = Elements(b);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_STREQ(static_cast<const cTextViewer*>(e[0])->GetLine(0), "lower case keywords");
    EXPECT_FLOAT_EQ(b->m_contentHeight, 50.0f);
    // A picture whose texture keywords are missing ends the page after what came before.
    auto* c = Area<cGeneralScroller2>(d, 20, 20, 300, 200);
    c->SetScript(Page("X 0 Y 0 W 40 H 40 I uitest_c01 TEXTURE 8 IW 8 IH 8 end\n"
                      "X 0 Y 50 W 40 H 40 I uitest_c02 8 IW 8 IH 8 end\n"
                      "X 0 Y 100 W 40 H 40 I uitest_c03 TEXTURE 8 IW 8 IH 8 end\n")
                     .c_str());
    EXPECT_EQ(Elements(c).size(), 1u);
}

TEST_F(Areas, ANarrowPanelWrapsOneCharacterALineAndEnds)
{
    cDialog* d = OpenDialog();
    const char* kTraceName = "narrow";
    auto* a = SNEW cGeneralScroller2(d);
    a->SetWnd(0, 0, 20, 100, 1);
    a->SetScrollProperties(0, 1, 0, 4);
    a->SetScrollerButtons(0, 0, 4, 4, 0, 0, 4, 4);
    a->SetEdges(0, 0);
    a->SetScrollerText(1, 0.5f, 0xFFFFFFFF);
    a->SetListScrollerTex(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr);
    d->AddChild(a);
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += char('a' + i % 26);
    a->SetScript(Page("X 15 Y 0 W 0 H 0 T <\n" + text + ">\n").c_str());
    const std::vector<cWnd*> e = Elements(a);
    ASSERT_EQ(e.size(), 1u);
    const cTextViewer* v = static_cast<const cTextViewer*>(e[0]);
    ASSERT_EQ(v->m_lineCount, 200);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(strlen(v->GetLine(i)), 1u);
    EXPECT_FLOAT_EQ(a->m_contentHeight, 15.0f * 200.0f);
}

// A wrapped block reads alike whatever line ends its file was saved with: a line end that stayed
// in a wrapped line would be drawn as a break inside it, over the next line.
TEST_F(Areas, AWrappedBlockReadsAlikeWithEveryKindOfLineEnd)
{
    cDialog* d = OpenDialog();
    const char* kLines[] = {"A warehouse block on the river front. The lights are on, the doors",
                            "are not locked, and the wind keeps slamming the one to the yard.",
                            "Walk the block and learn the ground before the night's work."};
    std::vector<std::string> wrapped[3];
    float heights[3] = {};
    const char* ends[3] = {"\r\n", "\n", "\r"};
    for (int e = 0; e < 3; ++e)
    {
        SCOPED_TRACE(e);
        auto* a = Area<cGeneralScroller2>(d, 20, 20, 300, 200);
        std::string text;
        for (const char* line : kLines)
            text += std::string(line) + ends[e];
        a->SetScript(Page("X 0 Y 0 W 0 H 0 T\n<\n" + text + ">\n").c_str());
        const std::vector<cWnd*> el = Elements(a);
        ASSERT_EQ(el.size(), 1u);
        const cTextViewer* v = static_cast<const cTextViewer*>(el[0]);
        for (int i = 0; i < v->m_lineCount; ++i)
        {
            const std::string line = v->GetLine(i);
            EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
            wrapped[e].push_back(line);
        }
        heights[e] = a->m_contentHeight;
    }
    // Three script lines wrap to more lines than that in a 300-wide view.
    EXPECT_GT(wrapped[0].size(), 3u);
    EXPECT_EQ(wrapped[1], wrapped[0]);
    EXPECT_EQ(wrapped[2], wrapped[0]);
    EXPECT_FLOAT_EQ(heights[1], heights[0]);
    EXPECT_FLOAT_EQ(heights[2], heights[0]);
}

TEST_F(Areas, TextLinesAndClear)
{
    cDialog* d = OpenDialog();
    auto* a = Area<cGeneralScroller2>(d, 20, 20, 300, 200);
    a->SetTextLine("Briefing", 0);
    a->SetTextLine("The agents move at dawn along the river road, Ash at the point and Birch, "
                   "Cedar and Dune behind him, Elm at the rear.",
                   1);
    const std::vector<cWnd*> e = Elements(a);
    ASSERT_EQ(e.size(), 2u);
    const cTextViewer* first = static_cast<const cTextViewer*>(e[0]);
    const cTextViewer* second = static_cast<const cTextViewer*>(e[1]);
    EXPECT_FLOAT_EQ(first->m_x, 10.0f);
    EXPECT_FLOAT_EQ(first->m_y, 0.0f);
    EXPECT_FLOAT_EQ(second->m_y, 15.0f);
    EXPECT_GT(second->m_lineCount, 1);
    EXPECT_FLOAT_EQ(a->m_contentHeight, 15.0f * float(1 + second->m_lineCount));
    // Clear: everything but the bars goes, pictures give back every cell of a nine-cell table.
    m_shaders->BeginShadersLoad();
    const int slots[2] = {m_shaders->LoadShader("uitest_c10"), m_shaders->LoadShader("uitest_c11")};
    m_shaders->LoadShader("uitest_c12");
    m_shaders->EndShadersLoad();
    auto refs = [&](int slot)
    {
        const cShader* s = m_shaders->GetShader(slot);
        return s ? s->m_nRefCount : 0;
    };
    const int before[2] = {refs(slots[0]), refs(slots[1])};
    const char* kTraceName = "clear";
    tTexStruct table = EmptyTexStruct();
    table.cell[0][0] = tImageCell{slots[0], 8, 8, 8};
    table.cell[2][4] = tImageCell{slots[1], 8, 8, 8};
    cImage* nine = SNEW cImage(a);
    nine->SetImage(0, &table, 1);
    a->AddChild(nine);
    a->m_vOffset = 7;
    a->m_vBar->SetRirar(7);
    a->Clear();
    EXPECT_TRUE(Elements(a).empty());
    EXPECT_NE(a->m_vBar, nullptr);
    EXPECT_EQ(a->m_vOffset, 0);
    EXPECT_EQ(a->m_vBar->GetRirar(), 0);
    EXPECT_FLOAT_EQ(a->m_contentHeight, 0.0f);
    EXPECT_EQ(refs(slots[0]), before[0] - 1);
    EXPECT_EQ(refs(slots[1]), before[1] - 1);
}

TEST_F(Areas, DrawingClipsToTheViewAndSkipsWhatCannotReachIt)
{
    cDialog* d = OpenDialog();
    auto* a = Area<cWndScroller>(d, 20, 20, 300, 200);
    a->DefineStandardText(1, 0.5f, 0xFF00FF00);
    a->DefineStandardInput(150, 24, 4, m_host->GetTex(15), 1, 1, 0.5f, 20, 8, 0xFF0000FF,
                           0xFFFFFFFF, 0xFFFFFFFF);
    for (int i = 0; i < 40; ++i)
        a->AddStandardText(10, 10 + 30 * float(i), "Alpha", 100 + i);
    cInputLine* line = a->AddStandardInput(120, 40, 300, "Bravo", "");
    EXPECT_GT(a->m_contentHeight, a->m_viewHeight);
    EXPECT_EQ(a->m_vBar->m_visible, 1); // the content grew past the view
    a->m_vOffset = 30;
    Drawn();
    a->Draw();
    const tDrawn drawn = Drawn();
    // The clip is the area less the strip of the shown vertical bar (no horizontal one here).
    EXPECT_EQ(a->m_hBar->m_visible, 0);
    const float right = 20.0f + 300.0f - 21.0f, bottom = 20.0f + 200.0f;
    int texts = 0;
    for (const tQuad& q : drawn.quads)
        if (q.colour == 0xFF00FF00u)
        {
            ++texts;
            EXPECT_GE(q.y0, 20.0f - 0.01f);
            EXPECT_LE(q.y1, bottom + 0.01f);
            EXPECT_LE(q.x1, right + 0.01f);
        }
    // Rows 30 pixels apart, shifted up by 30, in a clip 200 high: rows 1 to 7.
    EXPECT_EQ(texts, 5 * 7);
    int blue = 0;
    for (const tQuad& q : drawn.quads)
        blue += q.colour == 0xFF0000FFu;
    EXPECT_EQ(blue, 5); // the line's text, after it narrowed the clip and it was set again
    EXPECT_FLOAT_EQ(line->m_y, 40.0f);
    for (float c : g_uiClipRect)
        EXPECT_EQ(c, 0.0f);
    EXPECT_FLOAT_EQ(m_recorder->m_clipRect[2], 640.0f);
}

TEST_F(Areas, TheWindowScrollerOfSixtyControls)
{
    cDialog* d = OpenDialog();
    auto* a = Area<cWndScroller>(d, 20, 20, 300, 200);
    a->DefineStandardCheck(20, 20, 3, m_host->GetTex(11), 0, 1, 0.5f, 0, 0xFF00FF00, 0xFF00FF00,
                           0xFF00FF00, 0xFF00FF00, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
    a->DefineSoundCheck(2, m_host->GetSound(12));
    a->DefineSoundCheck(7, 3); // ignored
    a->DefineStandardInput(100, 20, 4, m_host->GetTex(15), 1, 1, 0.5f, 6, 4, 0xFFFFFFFF, 0xFFB0B0B0,
                           0xFFFFFFFF);
    std::vector<cCheckButton*> checks;
    std::vector<cInputLine*> lines;
    for (int i = 0; i < 30; ++i)
    {
        checks.push_back(a->AddStandardCheck(10, 10 + 30 * float(i), 400 + i, 30, -1, "Kit", "",
                                             i % 2, 500 + i));
        lines.push_back(
            i % 3 == 0
                ? a->AddStandardNegativeNumericInput(150, 10 + 30 * float(i), 600 + i, "12", "tip")
            : i % 3 == 1 ? a->AddStandardNumericInput(150, 10 + 30 * float(i), 600 + i, "7", "")
                         : a->AddStandardInput(150, 10 + 30 * float(i), 600 + i, "Alpha", ""));
    }
    EXPECT_FLOAT_EQ(a->m_contentHeight, 10.0f + 30.0f * 29.0f + 20.0f);
    EXPECT_EQ(checks[3]->m_sounds[2], m_host->GetSound(12));
    EXPECT_EQ(checks[3]->m_commandTarget, d);
    EXPECT_EQ(checks[3]->GetCheck(), 1);
    EXPECT_EQ(lines[0]->m_type, WND_NUMINPUTLINE);
    EXPECT_NE(dynamic_cast<cNumInputLineNeg*>(lines[0]), nullptr);
    EXPECT_STREQ(lines[0]->GetToolTipText(), "tip");
    EXPECT_EQ(lines[1]->GetToolTipText(), nullptr);
    // A check box's caption widens the content.
    cFont* font = m_host->GetFont(1);
    font->m_fScaleX = font->m_fScaleY = 0.5f;
    cCheckButton* wide = a->AddStandardCheck(400, 0, 499, 30, -1, "A long caption", "", 0, 599);
    EXPECT_FLOAT_EQ(a->m_contentWidth, 400.0f + 30.0f + font->GetTextWidth("A long caption"));
    EXPECT_EQ(a->m_hBar->m_visible, 1);
    (void)wide;
    // Scrolled down by 300 pixels, a click on the box drawn at the top of the view reaches the
    // box at content y 310.
    a->m_vBar->SetRirar(300);
    a->m_vOffset = 300;
    Deliver();
    Posted();
    Click(20 + 10 + 5, 20 + 10 + 5);
    EXPECT_EQ(checks[10]->GetCheck(), 1);
    const auto posted = Posted();
    ASSERT_FALSE(posted.empty());
    EXPECT_EQ(posted.back().first, 510);
    // A move outside only lets go of the focused child.
    EXPECT_EQ(a->m_selected, checks[10]);
    EXPECT_NE(Send(a, InputEvent(UI_EVENT_MOVE, 600, 400, 0)).type, UI_EVENT_NONE);
    EXPECT_EQ(a->m_selected, nullptr);
    // Editing a line: the focused child gets every event first and it is consumed.
    float lx, ly;
    lines[11]->GetGlobalPos(&lx, &ly);
    Click(int(lx) + 5 - 0, int(ly) + 5 - 300);
    EXPECT_EQ(lines[11]->m_active, 1);
    EXPECT_EQ(g_textEntry, 1);
    EXPECT_EQ(Send(a, InputEvent(UI_EVENT_PRESS, 0, 0, UI_KEY_DOWN)).type, UI_EVENT_NONE);
    EXPECT_EQ(a->m_vOffset, 300);
    Tap(SDL_SCANCODE_RETURN);
    EXPECT_EQ(g_textEntry, 0);
}

// A picture that notes each call of its Draw.
struct tNotedPicture : cImage
{
    using cImage::cImage;
    int drawn = 0;
    void Draw() override
    {
        ++drawn;
        cImage::Draw();
    }
};

// Plain pictures scattered in and around the view: each one that overlaps the view is drawn once,
// each one apart from it is not even asked (those touching an edge within a pixel are left out).
TEST_F(Areas, DrawsExactlyThePicturesThatOverlapTheView)
{
    cDialog* d = OpenDialog();
    auto* a = Area<cGeneralScroller2>(d, 20, 20, 300, 200);
    std::mt19937 rng(4747);
    std::uniform_int_distribution<int> x(-60, 420), y(-60, 900), side(1, 80);
    struct tRect
    {
        float x, y, w, h;
    };
    std::vector<tRect> rects;
    std::vector<tNotedPicture*> pictures;
    for (int i = 0; i < 300; ++i)
    {
        const tRect r{float(x(rng)), float(y(rng)), float(side(rng)), float(side(rng))};
        tNotedPicture* p = SNEW tNotedPicture(a);
        pictures.push_back(p);
        p->SetWnd(r.x, r.y, r.w, r.h, -1);
        p->SetImage(0, m_host->GetTex(1), 0);
        p->SetWndColor(0xFF100000u + uint32_t(i));
        a->AddChild(p);
        rects.push_back(r);
    }
    a->SetScrollerSize(480, 960);
    a->m_vOffset = 130;
    a->m_hOffset = 25;
    Drawn();
    a->Draw();
    const tDrawn drawn = Drawn();
    std::vector<int> seen(rects.size(), 0);
    for (const tQuad& q : drawn.quads)
        if (q.colour >= 0xFF100000u && q.colour < 0xFF100000u + rects.size())
            seen[q.colour - 0xFF100000u] = 1;
    // Asked to draw means drawn: nothing off view is asked.
    for (size_t i = 0; i < rects.size(); ++i)
        EXPECT_EQ(pictures[i]->drawn, seen[i]) << i;
    // The view in content pixels: the area less the shown bars' strips, shifted by the offsets.
    const float* b = a->m_buttonSizes;
    const float right = 300.0f - (a->m_vBar->m_visible ? std::max(b[2], b[6]) * g_uiScaleX : 0.0f);
    const float bottom = 200.0f - (a->m_hBar->m_visible ? std::max(b[1], b[5]) * g_uiScaleY : 0.0f);
    const float v[4] = {25.0f, 130.0f, 25.0f + right, 130.0f + bottom};
    int in = 0, out = 0;
    for (size_t i = 0; i < rects.size(); ++i)
    {
        const tRect& r = rects[i];
        const float gap = std::max(std::max(v[0] - (r.x + r.w), r.x - v[2]),
                                   std::max(v[1] - (r.y + r.h), r.y - v[3]));
        if (gap < -1.0f)
        {
            ++in;
            EXPECT_EQ(seen[i], 1) << i;
        }
        else if (gap > 1.0f)
        {
            ++out;
            EXPECT_EQ(seen[i], 0) << i;
        }
    }
    EXPECT_GT(in, 10);
    EXPECT_GT(out, 150);
}

// The toolkit on llvmpipe at 640 x 480 and 1280 x 960: a nine-slice table in each of its four
// states read back by the colour of every cell, within one pixel of each cell border; the scroll
// bar's frame lines and the table with titles and rows as they land on the screen.
#include "ControlsSupport.h"
#include "foundation/debug/Memory.h"
#include "render/dx/RenderDX.h"
#include "ui/Dialog.h"
#include "ui/ListMulti.h"
#include "ui/ScrollBar.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace uitest;

namespace
{
class Pixels : public UiFixture, public testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(Start(640 * GetParam(), 480 * GetParam(), true));
    }
    std::vector<uint8_t> DrawFrame(cWnd* w)
    {
        m_dx->BeginFrame(0xFF000000);
        w->Draw();
        m_dx->Flush();
        std::vector<uint8_t> pixels = ReadPixels();
        m_dx->EndFrame(0);
        return pixels;
    }
};
} // namespace

TEST_P(Pixels, NineCellsInEveryStateLandOnTheirRectangles)
{
    const float s = float(GetParam());
    cWnd w(m_host);
    w.SetImage(7, m_host->GetTex(15), 1); // 16 x 16 cells, a colour per cell and state
    w.SetWnd(40, 30, 200, 120, 1);
    w.cWnd::SetWndColor(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
    for (int state = 0; state < 4; ++state)
    {
        w.m_state = state;
        const std::vector<uint8_t> p = DrawFrame(&w);
        const int* colour = m_host->m_colour[15][state];
        // Cell borders in pixels: the corners are 16 units, the rest stretches.
        const float x[4] = {40 * s, 56 * s, 224 * s, 240 * s};
        const float y[4] = {30 * s, 46 * s, 134 * s, 150 * s};
        const int order[3][3] = {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}};
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
            {
                const int cell = order[row][col];
                const uint32_t want = GalleryColour(colour[cell]);
                // Every pixel more than one pixel inside the cell's rectangle has its colour.
                for (int py = int(y[row]) + 1; py < int(y[row + 1]) - 1; py += 3)
                    for (int px = int(x[col]) + 1; px < int(x[col + 1]) - 1; px += 3)
                        ASSERT_TRUE(Near(Pixel(p, px, py), want))
                            << "state " << state << " cell " << cell << " at " << px << "," << py
                            << " " << std::hex << Pixel(p, px, py) << " want " << want;
            }
        // Nothing outside the window.
        EXPECT_EQ(Pixel(p, int(40 * s) - 2, int(30 * s) + 5) & 0xFFFFFF, 0u);
        EXPECT_EQ(Pixel(p, int(240 * s) + 1, int(30 * s) + 5) & 0xFFFFFF, 0u);
        EXPECT_EQ(Pixel(p, int(60 * s), int(150 * s) + 1) & 0xFFFFFF, 0u);
    }
}

TEST_P(Pixels, TheScrollBarFrameAndTheTableRows)
{
    const float s = float(GetParam());
    const char* kTraceName = "pixels";
    cDialog* d = SNEW cDialog(m_host);
    m_host->ExecuteDlg(d);
    cScrollBar* bar = SNEW cScrollBar(d);
    d->AddChild(bar);
    bar->SetWnd(300, 40, 20, 200, 1);
    bar->SetScroll(0, 100, 0);
    bar->SetWndColor(0xFF00FF00, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
    std::vector<uint8_t> p = DrawFrame(bar);
    const int left = int(std::ceil(300 * s)), top = int(std::ceil(40 * s));
    const int right = int(std::ceil(300 * s + 20 * s - 1)),
              bottom = int(std::ceil(40 * s + 200 * s - 1));
    EXPECT_TRUE(Near(Pixel(p, left + 5, top), 0xFF00FF00));
    EXPECT_TRUE(Near(Pixel(p, left, top + 50), 0xFF00FF00));
    EXPECT_TRUE(Near(Pixel(p, left + 5, bottom), 0xFF00FF00));
    EXPECT_TRUE(Near(Pixel(p, right, top + 50), 0xFF00FF00));
    EXPECT_EQ(Pixel(p, left + 5, top + 50) & 0xFFFFFF, 0u);

    // A 6-column table with titles and 20 rows: the row backgrounds are the table's own image,
    // and the selected row's outline lies one line height below the title row.
    cListMulti* t = SixColumnTable(d, m_host, 20, 20, 260, 300);
    for (int r = 0; r < 20; ++r)
        t->SetColumnsText(0xFFFFFFFF, "1", "Red", "Alpha", "10", "2", "3");
    t->m_selectedIndex = 1;
    p = DrawFrame(t);
    const int outlineTop = int(std::ceil((20 + 4 + 18 + 18) * s));
    int magenta = 0;
    for (int x = int(30 * s); x < int(200 * s); ++x)
        magenta += Near(Pixel(p, x, outlineTop), 0xFFFF00FF, 8);
    EXPECT_GT(magenta, int(150 * s));
    // The background cell shows where no text is.
    EXPECT_TRUE(
        Near(Pixel(p, int(250 * s), int(300 * s)), GalleryColour(m_host->m_colour[18][0][0])));
}
INSTANTIATE_TEST_SUITE_P(Sizes, Pixels, testing::Values(1, 2));

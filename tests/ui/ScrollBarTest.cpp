// The slide and the scroll bars with real input: arrows, repeat on the replaced clock at 189, 190
// and 191 ms, page steps on the track, dragging the thumb, the value-position rounding, the frame
// lines, and the skinned bar's placement with its one-unit overlap.
#include "ui/ScrollBar.h"

#include "UiTestSupport.h"
#include "foundation/debug/Memory.h"
#include "ui/Button.h"
#include "ui/Dialog.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace uitest;

namespace
{
class Bars : public UiFixture
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(Start()); }
    // A vertical bar 0..100 at (100, 50), 20 x 200, with 16 x 16 arrows and a 16 x 20 slide.
    cScrollBar* MakeBar()
    {
        const char* kTraceName = "Bars::MakeBar";
        m_dialog = SNEW cDialog(m_host);
        m_dialog->SetWnd(0, 0, 640, 480, -1);
        m_host->ExecuteDlg(m_dialog);
        cScrollBar* bar = SNEW cScrollBar(m_dialog);
        bar->SetWnd(100, 50, 20, 200, 1);
        bar->SetScroll(0, 100, 0);
        bar->SetWndColor(0xFF101010, 0xFF202020, 0xFF303030, 0xFF404040);
        bar->SetScrollDown(16, 16, 6, m_host->GetTex(5));
        bar->SetScrollUp(16, 16, 6, m_host->GetTex(6));
        bar->SetScrollSlider(16, 20, 6, m_host->GetTex(7));
        bar->m_sounds[2] = m_host->m_sounds[10];
        m_dialog->AddChild(bar);
        return bar;
    }
    std::vector<int> Codes()
    {
        std::vector<int> out;
        for (const tEvent& e : UiFixture::Commands())
            out.push_back(e.command.code);
        return out;
    }
    cDialog* m_dialog = nullptr;
};
} // namespace

TEST_F(Bars, PartsValueClampAndFrame)
{
    cScrollBar* bar = MakeBar();
    EXPECT_FLOAT_EQ(bar->m_arrowDown->m_x, 2.0f);
    EXPECT_FLOAT_EQ(bar->m_arrowUp->m_y, 200.0f - 2.0f - 16.0f);
    EXPECT_FLOAT_EQ(bar->m_slide->m_y, 16.0f + 3.0f);
    EXPECT_EQ(bar->m_slide->m_trackLength, 200 - 16 - 16 - 20 - 6);
    EXPECT_EQ(bar->m_slide->m_horizontal, 0);
    EXPECT_EQ(bar->m_arrowDown->m_tints[2], 0xFF404040u);
    EXPECT_EQ(bar->m_slide->m_tints[3], 0xFF202020u);
    bar->SetRirar(-5);
    EXPECT_EQ(bar->GetRirar(), 0);
    bar->SetRirar(500);
    EXPECT_EQ(bar->GetRirar(), 100);
    bar->SetScroll(10, 5, 0);
    bar->SetRirar(7);
    EXPECT_EQ(bar->GetRirar(), 5); // the maximum below the minimum wins
    bar->SetScroll(0, 100, 0);

    bar->SetPosition(100.4f, bar->m_y);
    bar->Draw();
    const tDrawn d = Drawn();
    ASSERT_EQ(d.lines.size(), 4u);
    const float x = 101.0f, y = 50.0f; // ceiled
    const float expected[4][4] = {{x, y, std::ceil(100.4f + 19.0f), y},
                                  {x, y, x, y + 199.0f},
                                  {x, y + 199.0f, std::ceil(120.4f), y + 199.0f},
                                  {std::ceil(119.4f), y, std::ceil(119.4f), y + 200.0f}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(d.lines[size_t(i)].x0, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(d.lines[size_t(i)].y0, expected[i][1]) << i;
        EXPECT_FLOAT_EQ(d.lines[size_t(i)].x1, expected[i][2]) << i;
        EXPECT_FLOAT_EQ(d.lines[size_t(i)].y1, expected[i][3]) << i;
        EXPECT_EQ(d.lines[size_t(i)].colour, 0xFF101010u);
    }
}

TEST_F(Bars, ArrowsStepRepeatAndNotify)
{
    cScrollBar* bar = MakeBar();
    // The first arrow at the minimum: no change, no sound, still a notification.
    Click(110, 60);
    EXPECT_EQ(bar->GetRirar(), 0);
    std::vector<int> codes = Codes();
    EXPECT_EQ(codes, (std::vector<int>{8, 1, 9, 7}));
    EXPECT_EQ(Tones(), std::vector<int>{}); // the bar's sound plays only on a change
    // The second arrow repeats every frame once more than 190 ms have passed.
    PointerTo(110, 240);
    Frame();
    Button(SDL_BUTTON_LEFT, true);
    Frame(); // the press: 8, and the repeat starts now
    Frame(189);
    EXPECT_EQ(bar->GetRirar(), 0);
    Frame(1);
    EXPECT_EQ(bar->GetRirar(), 0);
    Frame(1);
    EXPECT_EQ(bar->GetRirar(), 1);
    Frame(0);
    EXPECT_EQ(bar->GetRirar(), 2);
    Button(SDL_BUTTON_LEFT, false);
    Pump();
    EXPECT_EQ(bar->GetRirar(), 3); // one more on the release
    Frame(500);
    EXPECT_EQ(bar->GetRirar(), 3);
    EXPECT_EQ(bar->m_slide->m_position, bar->m_slide->m_trackLength * 3 / 100);
    // Command 21 steps without notifying, also as a broadcast.
    Codes();
    cWnd::PostCommand(UI_EVENT_BROADCAST, UI_CMD_SCROLL_QUIET, bar);
    Frame();
    EXPECT_EQ(bar->GetRirar(), 4);
    EXPECT_EQ(Codes(), (std::vector<int>{21}));
}

TEST_F(Bars, TrackClicksPageAndTheThumbDrags)
{
    cScrollBar* bar = MakeBar();
    bar->SetRirar(50);
    bar->MoveSlide();
    float sx, sy;
    bar->m_slide->GetGlobalPos(&sx, &sy);
    // Above a vertical bar's slide the page step goes back.
    Click(110, int(sy) - 5);
    EXPECT_EQ(bar->GetRirar(), 40);
    bar->m_slide->GetGlobalPos(&sx, &sy);
    Click(110, int(sy) + 30);
    EXPECT_EQ(bar->GetRirar(), 50);
    Codes();
    // Dragging the thumb: position 101 of a track of 200 gives 51 (half up), 51 gives 102.
    bar->m_slide->m_trackLength = 200;
    bar->SetRirar(0);
    bar->MoveSlide();
    bar->m_slide->GetGlobalPos(&sx, &sy);
    PointerTo(int(sx) + 4, int(sy) + 4);
    Frame();
    Button(SDL_BUTTON_LEFT, true);
    Frame();
    EXPECT_EQ(bar->m_slide->m_dragging, 1);
    EXPECT_EQ(bar->m_slide->m_state, 2);
    PointerTo(int(sx) + 4, int(sy) + 4 + 101);
    Frame();
    EXPECT_EQ(bar->m_slide->m_position, 101);
    EXPECT_EQ(bar->GetRirar(), 51);
    // Far past the end the thumb stops at the end of its track.
    PointerTo(int(sx) + 4, 470);
    Frame();
    Button(SDL_BUTTON_LEFT, false);
    Pump();
    EXPECT_EQ(bar->m_slide->m_dragging, 0);
    EXPECT_EQ(bar->m_slide->m_position, 200);
    EXPECT_EQ(bar->GetRirar(), 100);
    bar->m_slide->SetPos(51);
    EXPECT_EQ(bar->m_slide->m_position, 102);
    bar->SetScroll(0, 0, 0);
    EXPECT_EQ(bar->m_slide->GetPos(), 0);
    bar->m_slide->SetPos(40);
    EXPECT_EQ(bar->m_slide->m_position, 0);
}

TEST_F(Bars, TheSkinnedBarPlacesItsPartsOutsideTheTrack)
{
    g_uiScaleX = g_uiScaleY = 2.0f;
    const char* kTraceName = "bar2";
    cDialog* d = SNEW cDialog(m_host);
    m_host->ExecuteDlg(d);
    cScrollBar2* bar = SNEW cScrollBar2(d);
    d->AddChild(bar);
    bar->SetWnd(100, 20, 14, 150, 1);
    bar->SetScroll(0, 0, 0);
    bar->SetImage(0, m_host->GetTex(8), 0);
    bar->SetWndColor(0xFF111111, 0xFF222222, 0xFF333333, 0xFF444444);
    bar->SetScrollDown(14, 31, 0, m_host->GetTex(5));
    bar->SetScrollUp(14, 31, 0, m_host->GetTex(6));
    bar->SetScrollSlider(21, 28, 0, m_host->GetTex(7));
    EXPECT_EQ(bar->m_tints[0], 0xFF111111u);
    EXPECT_EQ(bar->m_arrowDown->m_parent, bar);
    EXPECT_EQ(bar->m_arrowDown->m_command, UI_CMD_SCROLL_BACK);
    // The decrease arrow overlaps the track by one unit (two pixels at scale 2).
    EXPECT_FLOAT_EQ(bar->m_arrowDown->m_y, 2.0f * (1.0f - 31.0f));
    EXPECT_FLOAT_EQ(bar->m_arrowDown->m_y + bar->m_arrowDown->m_height, 2.0f);
    EXPECT_FLOAT_EQ(bar->m_arrowUp->m_y, 300.0f);
    EXPECT_FLOAT_EQ(bar->m_slide->m_x, 2.0f * (14.0f - 21.0f) * 0.5f);
    EXPECT_EQ(bar->m_slide->m_trackLength, int(300.0f - 56.0f + 1.0f));
    // A range of 0 keeps the slide at the start.
    bar->SetRirar(5);
    bar->MoveSlide();
    EXPECT_EQ(bar->m_slide->m_position, 0);
    // No frame lines; the track, the two arrows and the slide.
    bar->Draw();
    const tDrawn drawn = Drawn();
    EXPECT_TRUE(drawn.lines.empty());
    EXPECT_EQ(drawn.quads.size(), 4u);
}

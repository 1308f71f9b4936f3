// The value slider: position and value round trips over every position of many tracks and
// ranges against integer arithmetic (half up one way, truncated the other), thumb drags with real
// input (past the end too), track page steps, keys acting on press and release, SetRirar posting
// before it clamps, the caption with and without "%", the frame lines, and sliders without a
// thumb or with an empty range.
#include "ui/Slider.h"

#include "ControlsSupport.h"
#include "render/Font.h"

#include <algorithm>
#include <cmath>
#include <random>

using namespace uitest;

namespace
{
class Sliders : public ControlsFixture
{
protected:
    cSlider* AddSlider(cDialog* d, float x, float y, float length, int horizontal, int command)
    {
        const char* kTraceName = "Sliders::AddSlider";
        cSlider* s = SNEW cSlider(d);
        if (horizontal)
            s->SetWnd(x, y, length, 16, command);
        else
            s->SetWnd(x, y, 16, length, command);
        s->SetSlider(0, 100, horizontal);
        s->SetWndColor(0xFF102030, 0xFFFFFFFF);
        s->SetSlideButton(12, 12, 0, m_host->GetTex(3));
        s->SetCommand(command, UI_EVENT_COMMAND, m_host);
        s->SetSound(2, m_host->GetSound(10));
        d->AddChild(s);
        return s;
    }
    std::vector<int> Codes()
    {
        std::vector<int> out;
        for (const auto& c : Posted())
            out.push_back(c.first);
        return out;
    }
};
} // namespace

TEST_F(Sliders, ValueAndPositionRoundTrips)
{
    const char* kTraceName = "roundtrips";
    cSlider track(nullptr);
    cSlide* slide = SNEW cSlide(&track);
    for (int length : {1, 2, 3, 7, 50, 99, 100, 101, 199, 200, 333, 640})
        for (int range : {1, 2, 3, 10, 99, 100, 101, 255, 1000})
        {
            track.SetSlider(0, range, 1);
            slide->SetSlide(length, 1);
            for (int p = 0; p <= length; ++p)
            {
                slide->m_position = p;
                // Half up in integers: floor((2 R p + L) / 2L).
                const int64_t want = (2 * int64_t(range) * p + length) / (2 * int64_t(length));
                ASSERT_EQ(slide->GetPos(), want) << length << " " << range << " " << p;
            }
            for (int v = 0; v <= range; v += range > 300 ? 7 : 1)
            {
                const float x = slide->m_x;
                const int before = slide->m_position;
                slide->SetPos(v);
                const int want = int(int64_t(length) * v / range);
                ASSERT_EQ(slide->m_position, want);
                ASSERT_FLOAT_EQ(slide->m_x, x + float(want - before));
                // Back and forth lands on the same value.
                ASSERT_EQ(slide->GetPos() == v,
                          (2 * int64_t(range) * want + length) / (2 * int64_t(length)) == v);
            }
        }
    // An empty range: position 0, GetPos 0.
    track.SetSlider(5, 5, 1);
    slide->SetPos(3);
    EXPECT_EQ(slide->m_position, 0);
    EXPECT_EQ(slide->GetPos(), 0);
    track.RemoveChild(slide);
    SDELETE(slide);
}

TEST_F(Sliders, DraggingTheThumbRoundsHalfUpAndStopsAtTheEnd)
{
    cDialog* d = OpenDialog();
    cSlider* s = AddSlider(d, 100, 100, 216, 1, 70); // track 216 - 12 - 4 = 200
    ASSERT_EQ(s->m_thumb->m_trackLength, 200);
    EXPECT_FLOAT_EQ(s->m_height, 20.0f);
    EXPECT_FLOAT_EQ(s->m_thumb->m_x, 2.0f);
    EXPECT_FLOAT_EQ(s->m_thumb->m_y, 2.0f);
    PointerTo(105, 105);
    Frame();
    Button(SDL_BUTTON_LEFT, true);
    Pump();
    EXPECT_EQ(d->m_selected, s);
    EXPECT_EQ(s->m_thumb->m_dragging, 1);
    Tones();
    PointerTo(206, 105);
    Pump();
    EXPECT_EQ(s->m_thumb->m_position, 101);
    EXPECT_EQ(s->GetRirar(), 51);
    EXPECT_EQ(Tones(), std::vector<int>{10});
    // Far past the end: the thumb follows up to the end and stops there.
    PointerTo(600, 105);
    Pump();
    EXPECT_EQ(s->m_thumb->m_position, 200);
    EXPECT_EQ(s->GetRirar(), 100);
    PointerTo(630, 105);
    Pump();
    EXPECT_EQ(s->m_thumb->m_position, 200);
    Button(SDL_BUTTON_LEFT, false);
    Pump();
    EXPECT_EQ(s->m_thumb->m_dragging, 0);
    EXPECT_EQ(Codes(), (std::vector<int>{3, 70, 3, 70}));
    s->SetRirar(51);
    s->PlaceThumb();
    EXPECT_EQ(s->m_thumb->m_position, 102);
}

TEST_F(Sliders, TrackClicksKeysAndSetRirar)
{
    cDialog* d = OpenDialog();
    cSlider* h = AddSlider(d, 100, 100, 216, 1, 70);
    cSlider* v = AddSlider(d, 400, 100, 216, 0, 71);
    // A vertical slider at 0 clicked below its thumb: -10 is asked, posted, and 0 kept.
    v->SetRirar(0);
    v->PlaceThumb();
    Deliver();
    Posted();
    float tx, ty;
    v->m_thumb->GetGlobalPos(&tx, &ty);
    EXPECT_FLOAT_EQ(ty, 100.0f + 2.0f + 200.0f); // value 0 at the bottom
    Click(405, 200);
    EXPECT_EQ(v->GetRirar(), 10);
    Click(405, 310);
    EXPECT_EQ(v->GetRirar(), 0);
    Posted();
    Click(405, 315);
    EXPECT_EQ(v->GetRirar(), 0);
    EXPECT_EQ(Codes(), std::vector<int>{71});
    // Right once at 40: the press and the release each step.
    h->SetRirar(40);
    h->PlaceThumb();
    d->m_selected = h;
    Deliver();
    Posted();
    Tones();
    Send(d, InputEvent(UI_EVENT_PRESS, 0, 0, UI_KEY_RIGHT));
    Frame(); // each step's sound starts at its own refresh
    Send(d, InputEvent(UI_EVENT_RELEASE, 0, 0, UI_KEY_RIGHT));
    Frame();
    EXPECT_EQ(h->GetRirar(), 42);
    Send(d, InputEvent(UI_EVENT_REPEAT, 0, 0, UI_KEY_LEFT));
    EXPECT_EQ(h->GetRirar(), 41);
    EXPECT_EQ(h->m_thumb->m_position, 82);
    // Up and Down belong to vertical sliders.
    EXPECT_NE(Send(d, InputEvent(UI_EVENT_RELEASE, 0, 0, UI_KEY_UP)).type, UI_EVENT_NONE);
    Deliver();
    EXPECT_EQ(Codes(), (std::vector<int>{70, 70, 70}));
    EXPECT_EQ(Tones(), (std::vector<int>{10, 10, 10}));
    // Data: clamped, and the thumb placed.
    int value = 130;
    h->SetData(&value);
    EXPECT_EQ(h->GetRirar(), 100);
    EXPECT_EQ(h->m_thumb->m_position, 200);
    h->GetData(&value);
    EXPECT_EQ(value, 100);
    Deliver();
    Posted();
    h->SetRirar(100);
    h->SetRirar(130); // differs before the clamp: posted
    Deliver();
    EXPECT_EQ(Codes(), std::vector<int>{70});
}

TEST_F(Sliders, TheFrameAndTheCaption)
{
    cDialog* d = OpenDialog();
    cSlider* s = AddSlider(d, 100.5f, 100, 216, 1, 70);
    s->SetButton(10, 2, 1, 0.5f, 0xFF00FF00);
    s->SetRirar(75);
    Drawn();
    s->Draw();
    tDrawn drawn = Drawn();
    ASSERT_EQ(drawn.lines.size(), 4u);
    const float gx = 100.5f, gy = 100.0f, w = 216.0f, hgt = 20.0f;
    const float want[4][4] = {{gx, gy, gx + w - 1, gy},
                              {gx, gy, gx, gy + hgt - 1},
                              {gx, gy + hgt - 1, gx + w - 1, gy + hgt - 1},
                              {gx + w - 1, gy, gx + w - 1, gy + hgt}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(drawn.lines[size_t(i)].x0, std::ceil(want[i][0]));
        EXPECT_FLOAT_EQ(drawn.lines[size_t(i)].y0, std::ceil(want[i][1]));
        EXPECT_FLOAT_EQ(drawn.lines[size_t(i)].x1, std::ceil(want[i][2]));
        EXPECT_FLOAT_EQ(drawn.lines[size_t(i)].y1, std::ceil(want[i][3]));
        EXPECT_EQ(drawn.lines[size_t(i)].colour, 0xFF102030u);
    }
    // The thumb, then "75%" to the right of the slider.
    std::vector<tQuad> glyphs;
    for (const tQuad& q : drawn.quads)
        if (q.colour == 0xFF00FF00u)
            glyphs.push_back(q);
    ASSERT_EQ(glyphs.size(), 3u);
    EXPECT_NEAR(glyphs[0].x0, gx + w + 10.0f, 2.0f);
    s->SetSlider(0, 50, 1);
    s->SetRirar(25);
    s->Draw();
    drawn = Drawn();
    int caption = 0;
    for (const tQuad& q : drawn.quads)
        caption += q.colour == 0xFF00FF00u;
    EXPECT_EQ(caption, 2);
}

TEST_F(Sliders, StandardLookAndSlidersWithoutAThumbOrARange)
{
    cDialog* d = OpenDialog();
    const char* kTraceName = "standard";
    cSlider* s = SNEW cSlider(d);
    s->SetWnd(10, 10, 200, 16, 1);
    s->SetStandard("tip");
    EXPECT_EQ(s->m_min, 0);
    EXPECT_EQ(s->m_max, 100);
    EXPECT_EQ(s->m_horizontal, 1);
    EXPECT_EQ(s->m_owner, d);
    EXPECT_EQ(s->m_sounds[2], m_host->GetSound(10));
    ASSERT_NE(s->m_thumb, nullptr);
    EXPECT_EQ(s->m_thumb->m_tex.cell[0][0].shader, m_host->m_tables[3].cell[0][0].shader);
    EXPECT_EQ(s->m_thumb->m_trackLength, 200 - 12 - 4);
    EXPECT_EQ(d->FindChildrenWithId(1), s);

    cSlider* bare = SNEW cSlider(d);
    bare->SetWnd(10, 100, 200, 16, 2);
    bare->SetSlider(0, 100, 1);
    d->AddChild(bare);
    Click(50, 105);
    EXPECT_EQ(bare->GetRirar(), 10);
    bare->SetRirar(-5);
    EXPECT_EQ(bare->GetRirar(), 0);
    bare->Draw();
    EXPECT_EQ(Drawn().quads.size(), 0u);

    cSlider* empty = AddSlider(d, 10, 200, 216, 1, 3);
    empty->SetSlider(0, 0, 1);
    Click(20, 205);
    Click(150, 205);
    EXPECT_EQ(empty->GetRirar(), 0);
    EXPECT_EQ(empty->m_thumb->m_position, 0);
    Drawn();
    empty->Draw();
    for (const tQuad& q : Drawn().quads)
        EXPECT_NE(q.shader, m_host->m_tables[3].cell[0][0].shader);
}

// Random track clicks and key strokes on a horizontal and a vertical slider against a model:
// the last one clicked holds the keys; a click pages by 10 toward the pointer (a vertical
// slider's value grows upwards), each key press, repeat and release of its axis steps by 1, the
// other axis' keys do nothing; a step posts when the asked value differs before it is clamped
// to 0..100; the thumb sits 2 pixels per unit in.
TEST_F(Sliders, RandomClicksAndKeysFollowTheModel)
{
    cDialog* d = OpenDialog();
    cSlider* s[2] = {AddSlider(d, 100, 100, 216, 1, 70), AddSlider(d, 400, 100, 216, 0, 71)};
    struct tModel
    {
        int value = 0;
    } model[2];
    int selected = 0;
    for (cSlider* one : s)
        one->PlaceThumb();
    d->m_selected = s[0];
    Deliver();
    Posted();
    std::mt19937 rng(147);
    std::vector<int> want;
    auto step = [&](int k, int asked)
    {
        if (asked != model[k].value)
            want.push_back(70 + k);
        model[k].value = std::clamp(asked, 0, 100);
    };
    for (int i = 0; i < 400; ++i)
    {
        const int k = int(rng() % 2);
        if (rng() % 3 == 0)
        {
            // A point on the track away from the thumb (in slider pixels along its axis).
            const int thumb = 2 + 2 * (k == 0 ? model[k].value : 100 - model[k].value);
            int along;
            do
                along = int(rng() % 216);
            while (along >= thumb - 1 && along <= thumb + 13);
            if (k == 0)
                Click(100 + along, 108);
            else
                Click(408, 100 + along);
            const bool beyond = along > thumb;
            step(k, k == 0 ? model[k].value + (beyond ? 10 : -10)
                           : model[k].value + (beyond ? -10 : 10));
            selected = k;
        }
        else
        {
            static const int kTypes[3] = {UI_EVENT_PRESS, UI_EVENT_REPEAT, UI_EVENT_RELEASE};
            static const int kKeys[4] = {UI_KEY_LEFT, UI_KEY_RIGHT, UI_KEY_DOWN, UI_KEY_UP};
            const int key = kKeys[rng() % 4];
            Send(d, InputEvent(kTypes[rng() % 3], 0, 0, key));
            const int down = selected == 0 ? UI_KEY_LEFT : UI_KEY_DOWN;
            const int up = selected == 0 ? UI_KEY_RIGHT : UI_KEY_UP;
            if (key == down || key == up)
                step(selected, model[selected].value + (key == up ? 1 : -1));
        }
        Deliver();
        for (int j = 0; j < 2; ++j)
        {
            ASSERT_EQ(s[j]->GetRirar(), model[j].value) << "step " << i << " slider " << j;
            ASSERT_EQ(s[j]->m_thumb->m_position,
                      2 * (j == 0 ? model[j].value : 100 - model[j].value))
                << "step " << i;
        }
        ASSERT_EQ(Codes(), want) << "step " << i;
        want.clear();
    }
}

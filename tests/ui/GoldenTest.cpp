// The controls as llvmpipe draws them at 640 x 480 and 1280 x 960, against small checked-in
// golden images (run-length TGA files in tests/ui/data/golden, one per scene and size): a
// nine-cell table in its four states, the 6-column table with titles and 20 rows, the live tab
// strip with its lifted active tab, the skinned slider with its end images, and check boxes and
// radio buttons in every look. A pixel counts as equal within 24 per channel, and at most 0.5 %
// of a scene's pixels may differ (edges that the rasteriser rounds either way); a scene moved by
// one pixel differs along a whole edge and fails.
//
// To make the images again after an intended change of look, run
//   ZR_UPDATE_GOLDEN=1 build-test/tests/test_ui --gtest_filter='Sizes/Golden.*'
// and look at the written files before committing them.
#include "ControlsSupport.h"
#include "foundation/debug/Memory.h"
#include "render/dx/RenderDX.h"
#include "ui/CheckButton.h"
#include "ui/Dialog.h"
#include "ui/Group.h"
#include "ui/ListMulti.h"
#include "ui/Slider2.h"
#include "ui/TabControl2.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>

using namespace uitest;

namespace
{
const uint32_t kWhite = 0xFFFFFFFF;

// An image of 32-bit BGRA pixels, top row first.
struct tImage
{
    int width = 0, height = 0;
    std::vector<uint8_t> bgra;
};

// Writes a run-length TGA (type 10, 32 bits, top-left origin).
bool WriteTga(const std::string& path, const tImage& image)
{
    std::vector<uint8_t> out = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    out.push_back(uint8_t(image.width & 0xFF));
    out.push_back(uint8_t(image.width >> 8));
    out.push_back(uint8_t(image.height & 0xFF));
    out.push_back(uint8_t(image.height >> 8));
    out.push_back(32);
    out.push_back(0x28); // 8 alpha bits, top-left origin
    const auto pixel = [&](size_t i) { return &image.bgra[i * 4]; };
    const size_t count = size_t(image.width) * size_t(image.height);
    for (size_t i = 0; i < count;)
    {
        size_t run = 1;
        while (i + run < count && run < 128 && memcmp(pixel(i), pixel(i + run), 4) == 0)
            ++run;
        if (run > 1)
        {
            out.push_back(uint8_t(0x80 | (run - 1)));
            out.insert(out.end(), pixel(i), pixel(i) + 4);
            i += run;
            continue;
        }
        // Raw pixels until the next run of two.
        size_t raw = 1;
        while (i + raw < count && raw < 128 &&
               !(i + raw + 1 < count && memcmp(pixel(i + raw), pixel(i + raw + 1), 4) == 0))
            ++raw;
        out.push_back(uint8_t(raw - 1));
        out.insert(out.end(), pixel(i), pixel(i) + raw * 4);
        i += raw;
    }
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = fwrite(out.data(), 1, out.size(), f) == out.size();
    return fclose(f) == 0 && ok;
}

// Reads what WriteTga writes; false for anything else.
bool ReadTga(const std::string& path, tImage* image)
{
    const std::string bytes = zrtest::ReadFileText(path);
    if (bytes.size() < 18 || bytes[2] != 10 || uint8_t(bytes[16]) != 32)
        return false;
    const auto u8 = [&](size_t i) { return uint8_t(bytes[i]); };
    image->width = u8(12) | u8(13) << 8;
    image->height = u8(14) | u8(15) << 8;
    const size_t count = size_t(image->width) * size_t(image->height);
    image->bgra.clear();
    size_t at = 18 + u8(0);
    while (image->bgra.size() < count * 4)
    {
        if (at >= bytes.size())
            return false;
        const uint8_t head = u8(at++);
        const size_t n = (head & 0x7F) + 1u;
        const size_t need = head & 0x80 ? 4 : 4 * n;
        if (at + need > bytes.size() || image->bgra.size() + 4 * n > count * 4)
            return false;
        for (size_t k = 0; k < n; ++k)
            for (size_t c = 0; c < 4; ++c)
                image->bgra.push_back(u8(at + (head & 0x80 ? c : 4 * k + c)));
        at += need;
    }
    return true;
}

class Golden : public ControlsFixture, public testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(Start(640 * GetParam(), 480 * GetParam(), true));
    }
    // Draws the window and compares the rectangle (menu units) with the scene's golden image.
    void Compare(const char* scene, cWnd* w, int x, int y, int width, int height)
    {
        const int s = GetParam();
        m_dx->BeginFrame(0xFF000000);
        w->Draw();
        m_dx->Flush();
        const std::vector<uint8_t> screen = ReadPixels();
        m_dx->EndFrame(0);
        tImage got;
        got.width = width * s;
        got.height = height * s;
        for (int py = y * s; py < (y + height) * s; ++py)
            for (int px = x * s; px < (x + width) * s; ++px)
            {
                const uint8_t* p = &screen[(size_t(py) * size_t(640 * s) + size_t(px)) * 4];
                got.bgra.insert(got.bgra.end(), p, p + 4);
            }
        const std::string path = std::string(ZR_UI_TEST_DATA) + "/golden/" + scene + "_" +
                                 std::to_string(640 * s) + ".tga";
        const char* update = getenv("ZR_UPDATE_GOLDEN");
        if (update && *update && *update != '0')
        {
            ASSERT_TRUE(WriteTga(path, got)) << path;
            return;
        }
        tImage want;
        ASSERT_TRUE(ReadTga(path, &want))
            << path << " is missing or not a run-length TGA; ZR_UPDATE_GOLDEN=1 makes it";
        ASSERT_EQ(want.width, got.width) << scene;
        ASSERT_EQ(want.height, got.height) << scene;
        size_t differ = 0, first = SIZE_MAX;
        for (size_t i = 0; i < got.bgra.size(); i += 4)
            for (size_t c = 0; c < 3; ++c)
                if (std::abs(int(got.bgra[i + c]) - int(want.bgra[i + c])) > 24)
                {
                    ++differ;
                    first = std::min(first, i / 4);
                    break;
                }
        const size_t pixels = got.bgra.size() / 4;
        EXPECT_LE(differ * 200, pixels)
            << scene << ": " << differ << " of " << pixels << " pixels differ, the first at ("
            << first % size_t(got.width) << ", " << first / size_t(got.width) << ")";
        // The scene must show something: a blank frame would match a blank golden image.
        size_t lit = 0;
        for (size_t i = 0; i < got.bgra.size(); i += 4)
            lit += (got.bgra[i] | got.bgra[i + 1] | got.bgra[i + 2]) != 0;
        EXPECT_GT(lit * 20, pixels) << scene;
    }
};
} // namespace

TEST_P(Golden, NineCellsInTheirFourStates)
{
    cDialog* d = OpenDialog();
    const char* kTraceName = "golden";
    for (int state = 0; state < 4; ++state)
    {
        cWnd* w = SNEW cWnd(d);
        w->SetImage(7, m_host->GetTex(15), 1);
        w->SetWnd(10 + 75 * float(state), 10, 70, 50, -1);
        w->cWnd::SetWndColor(kWhite, kWhite, kWhite, kWhite);
        w->m_state = state;
        d->AddChild(w);
    }
    d->SetColor(0);
    Compare("nine_cells", d, 0, 0, 320, 70);
}

TEST_P(Golden, TheTableWithTitlesAndRows)
{
    cDialog* d = OpenDialog();
    cListMulti* t = SixColumnTable(d, m_host, 10, 10, 300, 420);
    static const char* const kNames[] = {"Ash", "Birch", "Cedar", "Dune", "Elm"};
    for (int r = 0; r < 20; ++r)
        t->SetColumnsText(r % 3 ? kWhite : 0xFF80FF80, std::to_string(r + 1).c_str(),
                          r % 2 ? "Red" : "Blue", kNames[r % 5], std::to_string(r * 7).c_str(),
                          std::to_string(r % 4).c_str(), std::to_string(r % 6).c_str());
    t->m_selectedIndex = 2;
    Compare("table", t, 0, 0, 320, 440);
}

TEST_P(Golden, TheLiveTabStripWithItsLiftedTab)
{
    cDialog* d = OpenDialog();
    const char* kTraceName = "golden";
    cTabControl2* t = SNEW cTabControl2(d);
    t->SetWnd(20, 20, 400, 120, 5);
    t->SetHorizontal(1);
    t->SetDlgParent(d);
    d->AddChild(t);
    t->SetTabButtons(148, 32, 2, m_host->GetTex(16), 1);
    t->SetTabFont(1, 0.8f, 2, kWhite, 0xFFFFFF00, 0xFF00FFFF, 0xFF808080);
    t->SetTabTextPos(10, 15);
    t->SetDistance(4, 6, 1);
    t->AddTabButton("Host Game");
    t->AddTabButton("Join Game");
    t->SetWndColor(kWhite, kWhite, kWhite);
    Compare("tab_strip", t, 10, 10, 420, 150);
}

TEST_P(Golden, TheSkinnedSliderWithItsEnds)
{
    cDialog* d = OpenDialog();
    const char* kTraceName = "golden";
    cSlider2* s = SNEW cSlider2(d);
    s->SetWnd(60, 30, 200, 24, 11);
    s->SetImage(0, m_host->GetTex(4), 1);
    s->SetWndColor(kWhite, kWhite);
    s->SetStandard("volume");
    s->SetButton(8, 2, 1, 0.5f, 0xFF00FF00);
    const int value = 35;
    s->SetData(&value);
    Compare("slider", s, 20, 10, 320, 60);
}

TEST_P(Golden, CheckBoxesAndRadioButtonsInEveryLook)
{
    cDialog* d = OpenDialog();
    const char* kTraceName = "golden";
    for (int i = 0; i < 3; ++i)
    {
        cCheckButton* c = SNEW cCheckButton(d);
        c->SetWnd(10, 10 + 30 * float(i), 24, 24, 40 + i);
        c->SetStandard("tip");
        c->SetButton(i ? "Bravo" : "Alpha", 1, 0.5f, 0, kWhite, 0xFFFFFF00, 0xFF00FFFF, 0xFF808080);
        c->cWnd::SetWndColor(kWhite, kWhite, kWhite, kWhite);
        c->SetCheck(i == 1);
        if (i == 2)
            c->SetState(3);
    }
    cGroup* g = SNEW cGroup(d);
    g->SetWnd(150, 10, 100, 100, 50);
    g->SetStandard();
    for (int i = 0; i < 3; ++i)
    {
        cRadioButton* r = SNEW cRadioButton(g);
        r->SetWnd(0, 30 * float(i), 60, 24, 51 + i);
        r->SetStandard("radio");
        r->SetButton(i ? "Dune" : "Cedar", 1, 0.5f, 0, kWhite, 0xFFFFFF00, 0xFF00FFFF, 0xFF808080);
        r->cWnd::SetWndColor(kWhite, kWhite, kWhite, kWhite);
        if (i == 1)
            r->SetCheck(1);
    }
    Compare("checks", d, 0, 0, 280, 110);
}
INSTANTIATE_TEST_SUITE_P(Sizes, Golden, testing::Values(1, 2));

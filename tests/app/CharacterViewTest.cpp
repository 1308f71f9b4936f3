// The demo character as a player sees it in the third person, through the real program: standing
// and walking on a walkway with the weapon held low, then dead in the trench beside it after
// stepping off. Each shot is checked for the body's outline (the pixels of its fatigues) within
// the box a body standing, walking or lying takes, and for the fatigues' pattern.
#include "GameChild.h"
#include "LevelBuilder.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using zrtest::tShot;

namespace
{
// A walkway a unit wide, 10 units over the floor of a trench on each side (map units, 100 a
// unit), lit white; brick walls and a chequered grey floor, neither of which has the green or
// the brown of the fatigues. The player starts on it looking along it (east). A fall from it
// kills.
constexpr const char* kWalkwayLevel = R"(
room 0 1000 -400 3000 1400 1100
room 0 0 -400 3000 1000 300
room 0 0 400 3000 1000 1100
vis all
no map
light bake
light point 400 1300 350 1 1 1 900
light point 1500 1300 350 1 1 1 900
light point 400 300 -50 1 1 1 700
light point 400 300 750 1 1 1 700
light point 1500 300 -50 1 1 1 700
light point 1500 300 750 1 1 1 700
entity info_spawn_point
property position 200 1000 350
property angle 0 90 0
)";

void WriteWalkwayLevel(const zrtest::TempDir& dir)
{
    tLevelDescription description;
    std::string error;
    ASSERT_EQ(ParseLevelDescription(kWalkwayLevel, description, error), 1) << error;
    tBuiltLevel level;
    cLevelBuilder builder;
    ASSERT_TRUE(builder.Build(description, level, error)) << error;
    const std::vector<uint8_t> bytes = WriteLevel(level);
    std::filesystem::create_directories(dir.File("Data/Bsp"));
    zrtest::WriteFileText(dir.File("Data/Bsp/walkway.bsp"),
                          std::string(bytes.begin(), bytes.end()));
}

std::string Key(int frame, const char* key, const char* how)
{
    return std::to_string(frame) + " key " + key + " " + how + "\n";
}
std::string Press(int frame, const char* key)
{
    return Key(frame, key, "down") + Key(frame + 6, key, "up");
}
std::string Shot(int frame)
{
    return Key(frame, "PrintScreen", "down") + Key(frame + 1, "PrintScreen", "up");
}

// A pixel of the fatigues: olive, green or brown, blue well below green; not the red of the
// bricks nor the beige of their mortar (red further above green than green above blue), nor the
// bright green of the aim marker.
bool Fatigues(const uint8_t* bgra)
{
    const int b = bgra[0], g = bgra[1], r = bgra[2];
    return g >= 16 && g - b >= std::max(8, g / 5) && r - g <= g - b - 4 && g - r <= 30;
}
bool GreenFatigues(const uint8_t* bgra)
{
    return Fatigues(bgra) && bgra[1] >= bgra[2] + 4;
}
bool BrownFatigues(const uint8_t* bgra)
{
    return Fatigues(bgra) && bgra[2] >= bgra[1] + 4;
}

// The body's pixels in a shot: their count, their box (the rows and columns with at least eight
// of them, so that stray pixels and the thin lines of the level's edges do not widen it), and the
// count of each of the pattern's hues.
struct tBody
{
    int m_pixels = 0, m_green = 0, m_brown = 0;
    int m_left = 0, m_top = 0, m_right = -1, m_bottom = -1;
    int Width() const { return m_right - m_left + 1; }
    int Height() const { return m_bottom - m_top + 1; }
    double CentreX() const { return 0.5 * (m_left + m_right); }
};

tBody FindBody(const tShot& shot)
{
    tBody body;
    std::vector<int> columns(size_t(shot.m_width), 0), rows(size_t(shot.m_height), 0);
    for (int y = 0; y < shot.m_height; ++y)
        for (int x = 0; x < shot.m_width; ++x)
        {
            const uint8_t* p = shot.At(x, y);
            if (!Fatigues(p))
                continue;
            ++body.m_pixels;
            body.m_green += GreenFatigues(p) ? 1 : 0;
            body.m_brown += BrownFatigues(p) ? 1 : 0;
            ++columns[size_t(x)];
            ++rows[size_t(y)];
        }
    auto span = [](const std::vector<int>& counts, int& first, int& last)
    {
        first = 0;
        last = -1;
        for (int i = 0; i < int(counts.size()); ++i)
            if (counts[size_t(i)] >= 8)
            {
                if (last < 0)
                    first = i;
                last = i;
            }
    };
    span(columns, body.m_left, body.m_right);
    span(rows, body.m_top, body.m_bottom);
    return body;
}

std::string Describe(const tBody& b)
{
    return "pixels " + std::to_string(b.m_pixels) + " (green " + std::to_string(b.m_green) +
           ", brown " + std::to_string(b.m_brown) + "), box x " + std::to_string(b.m_left) + ".." +
           std::to_string(b.m_right) + ", y " + std::to_string(b.m_top) + ".." +
           std::to_string(b.m_bottom);
}

// The share of pixels that are the body's in one shot and not in the other.
double BodyChange(const tShot& a, const tShot& b)
{
    int changed = 0, either = 0;
    for (int y = 0; y < a.m_height; ++y)
        for (int x = 0; x < a.m_width; ++x)
        {
            const bool inA = Fatigues(a.At(x, y)), inB = Fatigues(b.At(x, y));
            either += inA || inB ? 1 : 0;
            changed += inA != inB ? 1 : 0;
        }
    return either ? double(changed) / double(either) : 0.0;
}
} // namespace

// Standing and walking, seen from behind: a body of fatigues in the middle of the view, half as
// tall again as wide (the arms down at its sides holding the weapon, not spread), its
// pattern of greens and browns; walking moves its legs. Dead after the fall: the body lies,
// more than twice as wide as tall in the view from its side, whole (no part flung out of it),
// in the same pattern.
TEST(CharacterView, StandingWalkingAndDeadBodiesTakeTheirBoxesInTheirFatigues)
{
    zrtest::TempDir dir;
    ASSERT_NO_FATAL_FAILURE(WriteWalkwayLevel(dir));
    // Home hides the HUD, Insert turns to the third person; W walks along the walkway, D steps
    // off it.
    const std::string script = Press(20, "Home") + Press(30, "Insert") + Shot(45) +
                               Key(50, "W", "down") + Shot(56) + Key(62, "W", "up") +
                               Key(68, "D", "down") + Key(110, "D", "up") + Shot(200);
    zrtest::WriteFileText(dir.File("input.txt"), script);
    std::filesystem::create_directories(dir.File("run"));
    std::string out;
    int status = -1;
    {
        zrtest::GamePortLock port;
        zrtest::cGameChild game(dir.File("run"),
                                std::string("+path '") + ZR_DEMO_DATA +
                                    "' -nointro -maxfps 30 -map walkway -frames 210 -inputscript '" +
                                    dir.File("input.txt") + "'");
        status = game.Wait(240.0);
        out = game.Output();
    }
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("died"), std::string::npos) << out;
    std::vector<tShot> shots;
    for (const std::string& path : zrtest::Shots(dir.File("run")))
        shots.push_back(zrtest::ReadShot(path));
    ASSERT_EQ(shots.size(), 3u) << out;
    const int w = shots[0].m_width, h = shots[0].m_height;
    ASSERT_GT(w, 0);

    for (int i = 0; i < 3; ++i)
    {
        const tBody body = FindBody(shots[size_t(i)]);
        SCOPED_TRACE(std::string(i == 0   ? "standing"
                                 : i == 1 ? "walking"
                                          : "dead") +
                     ": " + Describe(body));
        ASSERT_GT(body.m_pixels, w * h / 100);
        // The fatigues' pattern: both hues, each a good share of the body (the brown patches
        // are some 5% of the body seen from behind, 11% from its side).
        EXPECT_GT(body.m_green, body.m_pixels / 10);
        EXPECT_GT(body.m_brown, body.m_pixels / 30);
        if (i < 2)
        {
            // Upright in the middle, the shoulders in the upper third and the feet in the
            // lowest (the helmet and the bare face are not fatigues); the arms at the sides: a
            // body with its arms spread would be about as wide as tall.
            EXPECT_GT(2 * body.Height(), 3 * body.Width());
            EXPECT_NEAR(body.CentreX(), 0.5 * w, 0.1 * w);
            EXPECT_LT(body.m_top, h / 3);
            EXPECT_GT(body.m_bottom, h * 2 / 3);
            EXPECT_LT(body.Width(), w / 3);
        }
        else
        {
            // Lying on the floor below the eye, whole.
            EXPECT_GT(body.Width(), 2 * body.Height());
            EXPECT_GT(body.m_top, h / 4);
            EXPECT_LT(body.Height(), h / 4);
        }
    }
    EXPECT_GT(BodyChange(shots[0], shots[1]), 0.05) << "the legs did not move";
}

// The demo level's map drawn by the real renderer (llvmpipe, 320 x 240) with the game's line
// shader, read back and compared with where the map's lines must land: as the fixed map (the map
// window stretched over the rectangle less a one-pixel border, z up), in dot mode, and as the
// radar turned so that the view direction points up the screen, around the pan point. Every lit
// pixel lies on an expected line inside the rectangle; every expected line is lit along its
// length; outside the rectangle nothing is drawn but the frame.

#include "DecalTestSupport.h"
#include "WorldTestSupport.h"
#include "foundation/file/FileManager.h"
#include "foundation/script/ScriptRunner.h"
#include "render/Render.h"
#include "render/ShaderManager.h"
#include "render/TextureManager.h"
#include "render/dx/RenderDX.h"
#include "support/PixelRenderer.h"
#include "support/TestSupport.h"
#include "world/LevelMap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int kWidth = 320, kHeight = 240;
constexpr uint32_t kFrameColour = 0xFFFF0000, kLineColour = 0xFF00FF00;

struct tSeg
{
    double x0, y0, x1, y1;
};

// The segment's part inside the rectangle (Liang-Barsky); false when none.
bool ClipSegment(tSeg& s, double left, double top, double right, double bottom)
{
    double t0 = 0.0, t1 = 1.0;
    const double dx = s.x1 - s.x0, dy = s.y1 - s.y0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {s.x0 - left, right - s.x0, s.y0 - top, bottom - s.y0};
    for (int i = 0; i < 4; ++i)
    {
        if (p[i] == 0.0)
        {
            if (q[i] < 0.0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
    }
    if (t0 > t1)
        return false;
    s = tSeg{s.x0 + t0 * dx, s.y0 + t0 * dy, s.x0 + t1 * dx, s.y0 + t1 * dy};
    return true;
}

double DistanceToSegment(double px, double py, const tSeg& s)
{
    const double dx = s.x1 - s.x0, dy = s.y1 - s.y0, len2 = dx * dx + dy * dy;
    double t = len2 > 0.0 ? ((px - s.x0) * dx + (py - s.y0) * dy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (s.x0 + t * dx), py - (s.y0 + t * dy));
}

// A frame read back: 0x00RRGGBB, top row first.
struct tImage
{
    std::vector<uint32_t> m_pixels;
    uint32_t At(int x, int y) const { return m_pixels[(size_t)y * kWidth + x]; }
};

// A screen rectangle as the map's drawings take it.
struct tRect
{
    float x, y, w, h;
};

class LevelMapPixels : public testing::Test
{
protected:
    void SetUp() override
    {
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
        m_savedDir = cwd;
        ASSERT_EQ(chdir(m_dir.Path().c_str()), 0); // a failing device call's log lands here
        m_savedFiles = g_fileManager;
        m_files = std::make_unique<cFileManager>(".zip", 2, ".kelto");
        m_files->AddHomeDirectory(ZR_DEMO_DATA);
        g_fileManager = m_files.get();
        SetScriptFileReader(ReadGameFile);

        zrtest::tPixelCaps caps;
        caps.textures = 2;
        caps.blendStages = 0;
        caps.textureMemory = 0;
        ASSERT_TRUE(m_r.Open(kWidth, kHeight, caps));
        ASSERT_EQ(shaderManager->ExecuteScript("Shaders\\renderer.script"), 1);
        shaderManager->BeginShadersLoad();
        const int line = shaderManager->LoadShader("LineShader");
        shaderManager->EndShadersLoad();
        ASSERT_GE(line, 0);
        m_r->SetLineShader(line);

        // The demo level's map as the level loader keeps it: scaled to metres.
        const std::vector<uint8_t> chunk =
            worldtest::SplitChunks(decaltest::DemoLevel().m_bytes)[CHUNK_MAP];
        ASSERT_EQ(m_map.LoadFromMemory(chunk.data(), chunk.size(), 255), 1);
        m_map.Scale(0.01f);
        const int style[5] = {(int)kFrameColour, (int)kLineColour, 0, 0, 0};
        m_map.SetStyle(style);
    }
    void TearDown() override
    {
        m_r.Close();
        SetScriptFileReader(nullptr);
        g_fileManager = m_savedFiles;
        if (!m_savedDir.empty())
        {
            EXPECT_EQ(chdir(m_savedDir.c_str()), 0);
        }
    }

    template <class tDraw> tImage Frame(tDraw draw)
    {
        tImage image;
        image.m_pixels = m_r.Frame(0xFF000000, draw);
        for (uint32_t& p : image.m_pixels)
            p &= 0x00FFFFFFu;
        return image;
    }

    // Every line of the floor, once per end as the map stores it, through the screen mapping.
    template <class tToScreen> std::vector<tSeg> FloorLines(int floor, tToScreen toScreen) const
    {
        std::vector<tSeg> out;
        const int first = m_map.m_floorFirstPoints[floor], count = m_map.m_floorPointCounts[floor];
        for (int i = first; i < first + count; ++i)
            for (int k = 0; k < m_map.m_lineCounts[i]; ++k)
            {
                const cVector3& a = m_map.m_points[i];
                const cVector3& b = m_map.m_points[m_map.m_lineEnds[m_map.m_firstLines[i] + k]];
                double x0, y0, x1, y1;
                toScreen(a, x0, y0);
                toScreen(b, x1, y1);
                out.push_back(tSeg{x0, y0, x1, y1});
            }
        return out;
    }

    // The fixed map's screen place of a map point: the window (centre bounds minimum + pan *
    // extent, half size zoom * extent) stretched over the rectangle less its one-pixel border,
    // larger z higher up.
    std::vector<tSeg> MapOracle(const tRect& r, float panX, float panZ, float zoomX, float zoomZ,
                                int floor) const
    {
        const double cx = m_map.m_bounds.m_min.x + (double)panX * m_map.m_width;
        const double cz = m_map.m_bounds.m_min.z + (double)panZ * m_map.m_depth;
        const double hx = (double)zoomX * m_map.m_width, hz = (double)zoomZ * m_map.m_depth;
        return FloorLines(floor,
                          [&](const cVector3& p, double& sx, double& sy)
                          {
                              sx = r.x + 1.0 + (r.w - 2.0) * (p.x - (cx - hx)) / (2.0 * hx);
                              sy = r.y + r.h - 1.0 - (r.h - 2.0) * (p.z - (cz - hz)) / (2.0 * hz);
                          });
    }

    // The radar's screen place of a map point: its offset from the pan point turned so that the
    // direction points up (its right-hand side, for a left-handed world seen from above, to the
    // right), scaled so that the radius 2 * zoom * half diagonal reaches the rectangle's corner.
    std::vector<tSeg> RadarOracle(const tRect& r, const cVector3& direction, float panX, float panZ,
                                  float zoom, int floor, double* radiusOnScreen) const
    {
        const double cx = m_map.m_bounds.m_min.x + (double)panX * m_map.m_width;
        const double cz = m_map.m_bounds.m_min.z + (double)panZ * m_map.m_depth;
        const double len = std::hypot((double)direction.x, (double)direction.z);
        const double dx = direction.x / len, dz = direction.z / len;
        const double radius = 2.0 * zoom * std::hypot(m_map.m_width * 0.5, m_map.m_depth * 0.5);
        const double corner = std::hypot(r.w * 0.5, r.h * 0.5);
        *radiusOnScreen = corner;
        return FloorLines(floor,
                          [&](const cVector3& p, double& sx, double& sy)
                          {
                              const double ox = p.x - cx, oz = p.z - cz;
                              const double ahead = ox * dx + oz * dz, right = ox * dz - oz * dx;
                              sx = r.x + r.w * 0.5 + right * corner / radius;
                              sy = r.y + r.h - 2.0 - (r.h * 0.5 + ahead * corner / radius);
                          });
    }

    // Lit pixels all of the colour, on an expected line clipped to the rectangle; none outside
    // the rectangle; every expected line (inside the circle of the given centre and radius, when
    // one is given) lit along its length. The number of lit pixels.
    int CheckLines(const tImage& image, const std::vector<tSeg>& expected, const tRect& r,
                   double circleX = 0.0, double circleY = 0.0, double circleR = 0.0)
    {
        std::vector<tSeg> inside;
        for (tSeg s : expected)
            if (ClipSegment(s, r.x, r.y, r.x + r.w, r.y + r.h))
                inside.push_back(s);
        int lit = 0, stray = 0, wrongColour = 0, outside = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
            {
                const uint32_t p = image.At(x, y);
                if (!p)
                    continue;
                ++lit;
                wrongColour += p != (kLineColour & 0xffffff);
                if (x < r.x - 1 || x > r.x + r.w + 1 || y < r.y - 1 || y > r.y + r.h + 1)
                {
                    ++outside;
                    continue;
                }
                bool near = false;
                for (const tSeg& s : inside)
                    if (DistanceToSegment(x, y, s) <= 1.5)
                    {
                        near = true;
                        break;
                    }
                if (!near && ++stray <= 5)
                    ADD_FAILURE() << "a lit pixel on no line of the map at " << x << ", " << y;
            }
        EXPECT_EQ(wrongColour, 0);
        EXPECT_EQ(outside, 0);
        EXPECT_EQ(stray, 0);

        // Coverage: every pixel step of every line, 2 pixels from its ends and from the
        // rectangle's border, has a lit pixel within one pixel.
        int samples = 0, missing = 0;
        for (const tSeg& s : inside)
        {
            const double length = std::hypot(s.x1 - s.x0, s.y1 - s.y0);
            for (double d = 2.0; d <= length - 2.0; d += 1.0)
            {
                const double t = d / length;
                const double sx = s.x0 + t * (s.x1 - s.x0), sy = s.y0 + t * (s.y1 - s.y0);
                if (sx < r.x + 2 || sx > r.x + r.w - 2 || sy < r.y + 2 || sy > r.y + r.h - 2)
                    continue;
                if (circleR > 0.0 && std::hypot(sx - circleX, sy - circleY) > circleR - 2.0)
                    continue;
                ++samples;
                const int px = (int)std::lround(sx), py = (int)std::lround(sy);
                bool found = false;
                for (int oy = -1; oy <= 1 && !found; ++oy)
                    for (int ox = -1; ox <= 1 && !found; ++ox)
                        found = image.At(px + ox, py + oy) != 0;
                if (!found && ++missing <= 5)
                    ADD_FAILURE() << "no line drawn at " << sx << ", " << sy;
            }
        }
        EXPECT_EQ(missing, 0);
        EXPECT_GT(samples, 0);
        return lit;
    }

    std::string m_savedDir;
    zrtest::TempDir m_dir;
    cFileManager* m_savedFiles = nullptr;
    std::unique_ptr<cFileManager> m_files;
    zrtest::cPixelRenderer m_r;
    cLevelMap m_map;
};
} // namespace

TEST_F(LevelMapPixels, TheFixedMapShowsTheFloorsOutlinesInItsWindow)
{
    ASSERT_EQ(m_map.m_floorCount, 2);
    const tRect r{24.0f, 16.0f, 256.0f, 200.0f};
    // The upper floor's room, in map fractions: the pan point that centres it.
    float upperX = 0.0f, upperZ = 0.0f;
    const int upperFirst = m_map.m_floorFirstPoints[1], upperCount = m_map.m_floorPointCounts[1];
    ASSERT_EQ(upperCount, 4);
    for (int i = upperFirst; i < upperFirst + upperCount; ++i)
    {
        upperX +=
            (m_map.m_points[i].x - m_map.m_bounds.m_min.x) / m_map.m_width / (float)upperCount;
        upperZ +=
            (m_map.m_points[i].z - m_map.m_bounds.m_min.z) / m_map.m_depth / (float)upperCount;
    }
    struct tCase
    {
        const char* what;
        float panX, panZ, zoomX, zoomZ;
        int floor;
        int minLit;
    };
    // The whole ground floor; a corner of it magnified (lines leave the rectangle on every
    // side); the upper floor whole (its one room, small) and magnified around its room.
    for (const tCase& c : {tCase{"whole", 0.5f, 0.5f, 0.5f, 0.5f, 0, 2000},
                           tCase{"magnified", 0.3f, 0.6f, 0.12f, 0.1f, 0, 400},
                           tCase{"upper", 0.5f, 0.5f, 0.5f, 0.5f, 1, 40},
                           tCase{"upper magnified", upperX, upperZ, 0.06f, 0.06f, 1, 400}})
    {
        SCOPED_TRACE(c.what);
        const tImage image = Frame(
            [&] {
                m_map.Draw(r.x, r.y, r.w, r.h, c.panX, c.panZ, c.zoomX, c.zoomZ, c.floor, 0, 0, 0);
            });
        const int lit =
            CheckLines(image, MapOracle(r, c.panX, c.panZ, c.zoomX, c.zoomZ, c.floor), r);
        EXPECT_GT(lit, c.minLit);
    }

    // With the frame: its four edges in the frame colour along the rectangle, the map inside.
    const tImage framed =
        Frame([&] { m_map.Draw(r.x, r.y, r.w, r.h, 0.5f, 0.5f, 0.5f, 0.5f, 1, 1, 0, 0); });
    int frame = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (framed.At(x, y) == (kFrameColour & 0xffffff))
            {
                ++frame;
                const double border =
                    std::min(std::min(std::fabs(x - r.x), std::fabs(x - r.x - r.w)),
                             std::min(std::fabs(y - r.y), std::fabs(y - r.y - r.h)));
                EXPECT_LE(border, 1.0) << x << ", " << y;
            }
    EXPECT_GT(frame, (int)(2 * (r.w + r.h)) - 16);

    // A window without extent draws nothing.
    const tImage none =
        Frame([&] { m_map.Draw(r.x, r.y, r.w, r.h, 0.5f, 0.5f, 0.0f, 0.0f, 0, 0, 0, 0); });
    EXPECT_EQ(std::count(none.m_pixels.begin(), none.m_pixels.end(), 0u),
              (long)none.m_pixels.size());
}

TEST_F(LevelMapPixels, DotModeMarksThePointsInTheWindow)
{
    const tRect r{24.0f, 16.0f, 256.0f, 200.0f};
    const float panX = 0.35f, panZ = 0.45f, zoom = 0.2f;
    const tImage image =
        Frame([&] { m_map.Draw(r.x, r.y, r.w, r.h, panX, panZ, zoom, zoom, 0, 0, 0, 1); });
    // The points as the oracle places them: a line's first end is its point.
    std::vector<tSeg> points;
    for (const tSeg& s : MapOracle(r, panX, panZ, zoom, zoom, 0))
        if (s.x0 >= r.x && s.x0 <= r.x + r.w && s.y0 >= r.y && s.y0 <= r.y + r.h)
            points.push_back(tSeg{s.x0, s.y0, s.x0 + 1.0, s.y0});
    ASSERT_GT(points.size(), 20u);
    int lit = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (image.At(x, y))
            {
                ++lit;
                bool near = false;
                for (const tSeg& p : points)
                    near = near || DistanceToSegment(x, y, p) <= 1.5;
                EXPECT_TRUE(near) << x << ", " << y;
            }
    // A dot is a pixel or two; the points lie apart, so each shows.
    int shown = 0;
    for (const tSeg& p : points)
    {
        const int px = (int)std::lround(p.x0), py = (int)std::lround(p.y0);
        bool found = false;
        for (int oy = -1; oy <= 1; ++oy)
            for (int ox = -1; ox <= 2; ++ox)
                found = found || image.At(std::clamp(px + ox, 0, kWidth - 1),
                                          std::clamp(py + oy, 0, kHeight - 1));
        shown += found;
    }
    EXPECT_EQ(shown, (int)points.size());
    EXPECT_LE(lit, 4 * (int)points.size());
}

TEST_F(LevelMapPixels, TheRadarTurnsWithTheViewAroundThePanPoint)
{
    ASSERT_EQ(m_r->m_camera.m_fRatio, 1.0f);
    const tRect r{40.0f, 20.0f, 200.0f, 180.0f};
    const float panX = 0.27f, panZ = 0.41f, zoom = 0.08f;
    const cVector3 views[3] = {cVector3(0.6f, 0.0f, 0.8f), cVector3(0.0f, 0.3f, 1.0f),
                               cVector3(-1.0f, 0.0f, -0.4f)};
    std::vector<tImage> first;
    for (const cVector3& view : views)
    {
        SCOPED_TRACE(testing::Message() << view.x << " " << view.z);
        double radius = 0.0;
        const std::vector<tSeg> expected = RadarOracle(r, view, panX, panZ, zoom, 0, &radius);
        const tImage image =
            Frame([&] { m_map.Draw(view, r.x, r.y, r.w, r.h, panX, panZ, zoom, 0, 0, 0, 0); });
        const int lit =
            CheckLines(image, expected, r, r.x + r.w * 0.5, r.y + r.h * 0.5 - 2.0, radius);
        EXPECT_GT(lit, 300);
        first.push_back(image);
    }
    // The first view again, now from a cache made for another: the same picture; and once more
    // unchanged, drawn from the cache without transforming a point.
    const tImage again =
        Frame([&] { m_map.Draw(views[0], r.x, r.y, r.w, r.h, panX, panZ, zoom, 0, 0, 0, 0); });
    EXPECT_TRUE(again.m_pixels == first[0].m_pixels);
    const uint32_t transforms = m_map.m_transformCount;
    const tImage cached =
        Frame([&] { m_map.Draw(views[0], r.x, r.y, r.w, r.h, panX, panZ, zoom, 0, 0, 0, 0); });
    EXPECT_EQ(m_map.m_transformCount, transforms);
    EXPECT_TRUE(cached.m_pixels == first[0].m_pixels);
    EXPECT_FALSE(first[1].m_pixels == first[0].m_pixels);
}

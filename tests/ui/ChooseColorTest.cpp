// The colour picker: picks at many random points of pickers of random sizes and places against a
// second barycentric computation (a 2 x 2 inverse per triangle in double precision, the first
// triangle holding the point winning), the Part's fixed points, a click outside the triangle,
// the triangle kept where SetStandard put it, and the shader reference it takes and gives back.
#include "ui/ChooseColor.h"

#include "ControlsSupport.h"
#include "render/Shader.h"
#include "render/ShaderManager.h"

#include <cmath>
#include <cstring>
#include <random>

using namespace uitest;

namespace
{
class Picker : public ControlsFixture
{
protected:
    cChooseColor* AddPicker(cDialog* d, float x, float y, float w)
    {
        const char* kTraceName = "Picker::AddPicker";
        cChooseColor* p = SNEW cChooseColor(d);
        p->SetWnd(x, y, w, w, 7);
        p->SetCommand(77, UI_EVENT_COMMAND, m_host);
        p->SetStandard("pick a colour");
        return p;
    }
    int References(int slot) const
    {
        const cShader* s = m_shaders->GetShader(slot);
        return s ? s->m_nRefCount : 0;
    }
};

// The independent reference: the seven points and six triangles written out again, barycentric
// weights from the inverse of the 2 x 2 edge matrix. Returns the triangle and writes the colour;
// -1 outside. near is set when a weight lies within eps of 0 (the triangle is then uncertain).
int ReferencePick(double gx, double gy, double w, double px, double py, double* rgb, bool* near,
                  double eps)
{
    const double h = 0.875 * w;
    const double pts[7][2] = {{gx, gy + h},
                              {gx + 0.5 * w, gy + h},
                              {gx + w, gy + h},
                              {gx + 0.25 * w, gy + h / 2},
                              {gx + 0.5 * w, gy},
                              {gx + 0.75 * w, gy + h / 2},
                              {gx + 0.5 * w, gy + h * 2.0 / 3.0}};
    const double col[7][3] = {{1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {1, 1, 0},
                              {0, 1, 0}, {0, 1, 1}, {1, 1, 1}};
    const int tri[6][3] = {{0, 6, 1}, {1, 6, 2}, {0, 6, 3}, {3, 6, 4}, {4, 6, 5}, {5, 6, 2}};
    *near = false;
    for (int t = 0; t < 6; ++t)
    {
        const double* a = pts[tri[t][0]];
        const double* b = pts[tri[t][1]];
        const double* c = pts[tri[t][2]];
        // p = c + s (a - c) + u (b - c): solve the 2 x 2 system.
        const double m00 = a[0] - c[0], m01 = b[0] - c[0], m10 = a[1] - c[1], m11 = b[1] - c[1];
        const double det = m00 * m11 - m01 * m10;
        const double rx = px - c[0], ry = py - c[1];
        const double s = (m11 * rx - m01 * ry) / det, u = (-m10 * rx + m00 * ry) / det;
        const double v = 1.0 - s - u;
        const double lo = std::min(s, std::min(u, v));
        if (std::fabs(lo) < eps)
            *near = true;
        if (lo < 0.0)
            continue;
        for (int k = 0; k < 3; ++k)
            rgb[k] = s * col[tri[t][0]][k] + u * col[tri[t][1]][k] + v * col[tri[t][2]][k];
        return t;
    }
    return -1;
}
} // namespace

TEST_F(Picker, PicksAgainstASecondBarycentricComputation)
{
    cDialog* d = OpenDialog();
    std::mt19937 rng(47);
    std::uniform_real_distribution<float> place(0.0f, 300.0f), side(16.0f, 200.0f);
    int checked = 0, inside = 0;
    for (int round = 0; round < 40; ++round)
    {
        const float x = std::round(place(rng)), y = std::round(place(rng)),
                    w = std::round(side(rng));
        cChooseColor* p = AddPicker(d, x, y, w);
        std::uniform_real_distribution<float> px(x - 4, x + w + 4), py(y - 4, y + w + 4);
        for (int i = 0; i < 2000; ++i)
        {
            const float qx = px(rng), qy = py(rng);
            double want[3];
            bool near = false;
            const int t = ReferencePick(x, y, w, qx, qy, want, &near, 1e-4);
            float got[3] = {-1, -1, -1};
            const int mine = p->Pick(qx, qy, got);
            if (near)
                continue; // on an edge within rounding: both sides agree below
            ++checked;
            ASSERT_EQ(mine, t) << qx << "," << qy << " in " << x << "," << y << "," << w;
            if (t < 0)
                continue;
            ++inside;
            for (int k = 0; k < 3; ++k)
                ASSERT_NEAR(got[k], want[k], 1e-4);
        }
        d->RemoveChild(p);
        SDELETE(p);
    }
    EXPECT_GT(checked, 70000);
    EXPECT_GT(inside, 25000);
}

TEST_F(Picker, FixedPointsClicksAndTheKeptTriangle)
{
    cDialog* d = OpenDialog();
    cChooseColor* p = AddPicker(d, 96, 48, 96); // triangle height 84
    EXPECT_EQ(p->m_owner, d);
    EXPECT_EQ(p->m_tints[0], 0xFFFAFAFAu);
    EXPECT_EQ(p->m_nineSlice, 0);
    EXPECT_EQ(p->m_tex.cell[0][0].shader, m_shaders->GetShaderIndex("colortriangle64"));
    EXPECT_EQ(p->m_tex.cell[0][0].texSize, 64);
    EXPECT_EQ(p->m_tex.cell[1][0].shader, -1);
    float c[4];
    p->GetChoosenColor(c);
    EXPECT_EQ(c[0] + c[1] + c[2] + c[3], 4.0f); // white at first
    struct
    {
        float x, y, r, g, b;
        int triangle;
    } cases[] = {
        {96 + 48, 48 + 56, 1, 1, 1, 0},             // the centre
        {96, 48 + 84, 1, 0, 0, 0},                  // bottom left
        {96 + 48, 48 + 28, 0.5f, 1, 0.5f, 3},       // halfway from the centre to the top
        {96 + 12, 48 + 84 - 7, 1, 0.25f, 0.25f, 0}, // on the edge shared by 0 and 2
        {96 + 96, 48 + 84, 0, 0, 1, 1},             // bottom right
    };
    for (const auto& k : cases)
    {
        float got[3];
        EXPECT_EQ(p->Pick(k.x, k.y, got), k.triangle) << k.x << "," << k.y;
        EXPECT_NEAR(got[0], k.r, 1e-5);
        EXPECT_NEAR(got[1], k.g, 1e-5);
        EXPECT_NEAR(got[2], k.b, 1e-5);
    }
    // A click: the colour and the command; the alpha stays.
    Click(96 + 48, 48 + 28);
    p->GetChoosenColor(c);
    EXPECT_NEAR(c[0], 0.5f, 1e-5);
    EXPECT_NEAR(c[1], 1.0f, 1e-5);
    EXPECT_EQ(c[3], 1.0f);
    auto posted = Posted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].first, 77);
    // Outside the triangle: consumed, nothing changes, nothing posted.
    EXPECT_EQ(Send(d, InputEvent(UI_EVENT_PRESS, 97, 49, UI_KEY_MOUSE_LEFT)).type, UI_EVENT_NONE);
    Deliver();
    EXPECT_TRUE(Posted().empty());
    p->GetChoosenColor(c);
    EXPECT_NEAR(c[0], 0.5f, 1e-5);
    // The triangle stays where SetStandard put it.
    p->MoveTo(p->m_x + 100, p->m_y);
    float got[3];
    EXPECT_EQ(p->Pick(96, 48 + 84, got), 0);
    EXPECT_EQ(p->Pick(196 + 95, 48 + 84, got), -1);
}

TEST_F(Picker, ThePickerGivesBackOnlyTheReferenceItTook)
{
    const int slot = m_shaders->GetShaderIndex("colortriangle64");
    const int before = slot >= 0 ? References(slot) : 0;
    cDialog* d = OpenDialog();
    cChooseColor* set = AddPicker(d, 10, 10, 64);
    const int loaded = m_shaders->GetShaderIndex("colortriangle64");
    ASSERT_GE(loaded, 0);
    EXPECT_EQ(References(loaded), before + 1);
    // A picker never set up holds nothing and gives nothing back.
    {
        const char* kTraceName = "unset";
        cChooseColor* unset = SNEW cChooseColor(d);
        SDELETE(unset);
    }
    EXPECT_EQ(References(loaded), before + 1);
    set->Draw();
    const tDrawn drawn = Drawn();
    ASSERT_EQ(drawn.quads.size(), 1u);
    EXPECT_EQ(drawn.quads[0].shader, loaded);
    EXPECT_FLOAT_EQ(drawn.quads[0].uR, 1.0f);
    // Set up twice: still one reference.
    d->RemoveChild(set);
    set->SetStandard("again");
    EXPECT_EQ(References(loaded), before + 1);
    d->RemoveChild(set);
    SDELETE(set);
    if (before == 0)
        EXPECT_EQ(m_shaders->GetShader(loaded), nullptr);
    else
        EXPECT_EQ(References(loaded), before);
}

// Passing over points away from the triangle changes no pick: every pick equals the six exact
// tests run in order, bit for bit, on a fine grid reaching past the triangle and its edges, for
// whole, fractional and empty pickers.
TEST_F(Picker, PassingOverFarPointsChangesNoPick)
{
    cDialog* d = OpenDialog();
    struct
    {
        float x, y, w;
    } const kPickers[] = {{96, 48, 96}, {10.5f, 3.25f, 37.75f}, {200, 120, 0}, {0, 0, 1}};
    int inside = 0;
    for (const auto& k : kPickers)
    {
        cChooseColor* p = AddPicker(d, k.x, k.y, k.w);
        for (float qy = k.y - 3; qy <= k.y + k.w + 3; qy += 0.0625f)
            for (float qx = k.x - 3; qx <= k.x + k.w + 3; qx += 0.0625f)
            {
                float got[3] = {-1, -1, -1}, want[3] = {-1, -1, -1};
                const int mine = p->Pick(qx, qy, got);
                int all = -1;
                for (int t = 0; t < 6 && all < 0; ++t)
                    if (p->TriangleColor(p->m_triangles[t], p->m_colours[t], want))
                        all = t;
                ASSERT_EQ(mine, all) << qx << "," << qy;
                if (all >= 0)
                {
                    ASSERT_EQ(memcmp(got, want, sizeof got), 0) << qx << "," << qy;
                }
                inside += all >= 0;
            }
        d->RemoveChild(p);
        SDELETE(p);
    }
    EXPECT_GT(inside, 500000);
}

#include "ui/ChooseColor.h"

#include "foundation/debug/Guard.h"
#include "render/ShaderManager.h"

#include <cmath>
#include <cstring>

namespace
{
// The seven points of the layout, as fractions of the width (x) and of the triangle's height
// (y, which is 0.875 of the width), with their colours.
enum
{
    BOTTOM_LEFT,
    BOTTOM_MIDDLE,
    BOTTOM_RIGHT,
    LEFT_MIDDLE,
    TOP,
    RIGHT_MIDDLE,
    CENTRE
};
const float kPointX[7] = {0.0f, 0.5f, 1.0f, 0.25f, 0.5f, 0.75f, 0.5f};
const float kPointY[7] = {1.0f, 1.0f, 1.0f, 0.5f, 0.0f, 0.5f, 0.6666667f};
const float kPointColour[7][4] = {{1, 0, 0, 1}, {1, 0, 1, 1}, {0, 0, 1, 1}, {1, 1, 0, 1},
                                  {0, 1, 0, 1}, {0, 1, 1, 1}, {1, 1, 1, 1}};
const int kCorners[6][3] = {
    {BOTTOM_LEFT, CENTRE, BOTTOM_MIDDLE}, {BOTTOM_MIDDLE, CENTRE, BOTTOM_RIGHT},
    {BOTTOM_LEFT, CENTRE, LEFT_MIDDLE},   {LEFT_MIDDLE, CENTRE, TOP},
    {TOP, CENTRE, RIGHT_MIDDLE},          {RIGHT_MIDDLE, CENTRE, BOTTOM_RIGHT}};
} // namespace

cChooseColor::cChooseColor(cWnd* parent)
    : cImage(parent), m_chosen{1.0f, 1.0f, 1.0f, 1.0f}, m_pickX(0.0f),
      m_pickY(0.0f), m_triangles{}, m_colours{}, m_shader(-1), m_apexX(0.0f), m_topY(0.0f),
      m_bottomY(0.0f), m_slope(0.0f)
{
}

cChooseColor::~cChooseColor()
{
    GUARD("cChooseColor::~cChooseColor");
    // Only the reference SetStandard took; a picker never set up holds none.
    if (m_shader >= 0 && shaderManager)
        shaderManager->DeleteShader(m_shader);
    m_shader = -1;
    UNGUARD;
}

void cChooseColor::SetStandard(const char* toolTip)
{
    GUARD("cChooseColor::SetStandard");
    if (m_shader >= 0 && shaderManager)
        shaderManager->DeleteShader(m_shader);
    m_shader = -1;
    if (shaderManager)
    {
        shaderManager->BeginShadersLoad();
        m_shader = shaderManager->LoadShader("colortriangle64");
        shaderManager->EndShadersLoad();
    }
    tTexStruct table = EmptyTexStruct();
    table.cell[0][0] = tImageCell{m_shader, 64, 64.0f, 64.0f};
    SetImage(0, &table, 0);
    SetDlgParent(m_parent);
    SetToolTipText(toolTip);
    SetWndColor(0xFFFAFAFA);
    if (m_parent)
        m_parent->AddChild(this);
    BuildTriangles();
    UNGUARD;
}

void cChooseColor::BuildTriangles()
{
    float gx, gy;
    GetGlobalPos(&gx, &gy);
    const float w = m_width, h = 0.875f * m_width;
    for (int t = 0; t < 6; ++t)
        for (int k = 0; k < 3; ++k)
        {
            const int p = kCorners[t][k];
            m_triangles[t][k] = gx + w * kPointX[p];
            m_triangles[t][3 + k] = gy + h * kPointY[p];
            memcpy(m_colours[t][k], kPointColour[p], sizeof m_colours[t][k]);
        }
    m_apexX = gx + w * kPointX[TOP];
    m_topY = gy;
    m_bottomY = gy + h;
    m_slope = w > 0.0f ? 0.5f * w / h : 0.0f;
}

void cChooseColor::GetChoosenColor(float* colour) const
{
    memcpy(colour, m_chosen, sizeof m_chosen);
}

int cChooseColor::TriangleColor(const float* c, const float colours[3][4], float* colour) const
{
    const float x0 = c[0], x1 = c[1], x2 = c[2], y0 = c[3], y1 = c[4], y2 = c[5];
    const float px = m_pickX, py = m_pickY;
    const float d = (x1 - x2) * (y0 - y2) - (y1 - y2) * (x0 - x2);
    // A triangle of no area (a picker of no width) holds nothing.
    if (d == 0.0f || x0 == x2)
        return 0;
    // A quotient is negative exactly when its dividend and divisor differ in sign (a zero
    // dividend gives a zero, which counts as inside), so most misses are known before dividing.
    auto negative = [](float dividend, float divisor)
    { return dividend != 0.0f && (dividend < 0.0f) != (divisor < 0.0f); };
    const float n1 = (px - x2) * (y0 - y2) - (py - y2) * (x0 - x2);
    if (negative(n1, d))
        return 0;
    const float t1 = n1 / d;
    const float n0 = px - (x1 - x2) * t1 - x2;
    if (negative(n0, x0 - x2))
        return 0;
    const float t0 = n0 / (x0 - x2);
    const float t2 = 1.0f - t0 - t1;
    // Points on an edge count as inside, so the earlier triangle takes them.
    if (!(t0 >= 0.0f && t1 >= 0.0f && t2 >= 0.0f))
        return 0;
    for (int i = 0; i < 3; ++i)
        colour[i] = t0 * colours[0][i] + t1 * colours[1][i] + t2 * colours[2][i];
    return 1;
}

int cChooseColor::Pick(float x, float y, float* colour)
{
    m_pickX = x;
    m_pickY = y;
    // A point a whole pixel outside the big triangle lies in none of the six, whatever the
    // rounding of the exact tests below, which are all that decide on points nearer than that.
    if (m_slope > 0.0f && (y < m_topY - 1.0f || y > m_bottomY + 1.0f ||
                           std::fabs(x - m_apexX) > m_slope * (y - m_topY) + 1.0f))
        return -1;
    for (int t = 0; t < 6; ++t)
        if (TriangleColor(m_triangles[t], m_colours[t], colour))
            return t;
    return -1;
}

void cChooseColor::HandleEvent(tEvent* e)
{
    GUARD("cChooseColor::HandleEvent");
    if (!m_visible || m_state == 3)
        return;
    cWnd::HandleEvent(e);
    if (e->type != UI_EVENT_PRESS || e->input.key != UI_KEY_MOUSE_LEFT ||
        !MouseInWnd(e->input.x, e->input.y))
        return;
    float colour[3];
    if (Pick(float(e->input.x), float(e->input.y), colour) >= 0)
    {
        // The alpha stays as it was.
        memcpy(m_chosen, colour, sizeof colour);
        PostCommand(m_commandType, m_command, m_commandTarget);
    }
    // Consumed also outside the triangle.
    ClearEvent(e);
    UNGUARD;
}

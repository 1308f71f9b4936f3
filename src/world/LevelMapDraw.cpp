// cLevelMap: the map and radar drawings. (Apart from the file code: the renderer's records and
// the level's share names.)

#include "world/LevelMap.h"

#include "foundation/debug/Guard.h"
#include "render/Render.h"

#include <cmath>

namespace
{
// Does nothing without a renderer, so callers may draw before one exists.
void Line(float x0, float y0, float x1, float y1, uint32_t colour)
{
    if (!render)
        return;
    render->DrawLine2D(tRenderPoint2D{x0, y0}, tRenderPoint2D{x1, y1}, colour);
}
} // namespace

// --- drawing ---

void cLevelMap::Draw(float x, float y, float width, float height, float panX, float panZ,
                     float zoomX, float zoomZ, int floor, int frame, int, int dotMode)
{
    GUARD("cLevelMap::Draw - map");
    if (floor < 0 || floor >= m_floorCount || !render)
        return;
    const uint32_t frameColour = (uint32_t)m_style[0], lineColour = (uint32_t)m_style[1];
    if (frame)
    {
        Line(x, y, x + width, y, frameColour);
        Line(x + width, y, x + width, y + height, frameColour);
        Line(x + width, y + height, x, y + height, frameColour);
        Line(x, y + height, x, y, frameColour);
    }
    // The window is centred on the pan point and reaches zoom times the map size to each side: pan
    // 0.5 and zoom 0.5 give m_min.x to m_min.x + m_width. Depth works the same way along z.
    const float right = zoomX * m_width + panX * m_width + m_bounds.m_min.x;
    const float left = right - 2.0f * zoomX * m_width;
    const float top = zoomZ * m_depth + panZ * m_depth + m_bounds.m_min.z;
    const float bottom = top - 2.0f * zoomZ * m_depth;
    // A window without extent (zoom 0) shows nothing rather than dividing by zero.
    if (!(right > left) || !(top > bottom))
        return;
    const float clip[4] = {x, y, x + width, y + height};
    render->SetClippingRect(clip);
    // Two pixels are held back to keep one pixel clear on each side: left lands on x + 1 and right
    // on x + width - 1.
    const float sx = (width - 2.0f) / (right - left), sz = (height - 2.0f) / (top - bottom);
    // Kept for the screen positions the getters return. The early returns come first, so a refused
    // drawing leaves the previous transform in place.
    m_mapLeft = left;
    m_mapBottom = bottom;
    m_mapSX = sx;
    m_mapSZ = sz;
    m_mapX = x;
    m_mapY = y;
    m_mapHeight = height;
    auto sxOf = [&](const cVector3& p) { return x + 1.0f + sx * (p.x - left); };
    // Screen y grows downwards while z grows up the map, hence the subtraction: bottom gives y +
    // height - 1, top gives y + 1.
    auto syOf = [&](const cVector3& p) { return y + height - 1.0f - sz * (p.z - bottom); };
    const int first = m_floorFirstPoints[floor], count = m_floorPointCounts[floor];
    for (int i = first; i < first + count; ++i)
    {
        const cVector3& p = m_points[i];
        const bool inside = Drawable(p, left, right, bottom, top) != 0;
        for (int k = 0; k < m_lineCounts[i]; ++k)
        {
            // A line belongs to its start point: point i owns m_lineCounts[i] entries of
            // m_lineEnds from m_firstLines[i] on, each naming the other end.
            const cVector3& q = m_points[m_lineEnds[m_firstLines[i] + k]];
            if (!inside && !Drawable(p, q, left, right, bottom, top))
                continue;
            if (dotMode == 1)
                Line(sxOf(p), syOf(p), sxOf(p) + 1.0f, syOf(p), lineColour);
            else
                Line(sxOf(p), syOf(p), sxOf(q), syOf(q), lineColour);
        }
    }
    render->SetClippingRect(nullptr);
    UNGUARD;
}

// Puts one map point into m_transformed as an offset inside the radar rectangle: height is
// dropped, the rest is taken relative to the centre, rotated, scaled and shifted. Bit 0x2 then
// tells the radar drawing that the point is done until the view changes.
void cLevelMap::TransformMapPoints(int point, const cMatrix4& rotation, const cVector3& centre,
                                   float offsetX, float offsetZ, float scale)
{
    const cVector3& p = m_points[point];
    cVector3 t;
    RotateVector(cVector3(p.x - centre.x, 0.0f, p.z - centre.z), rotation, t);
    t = VectorScale(t, scale);
    t.x += offsetX;
    t.z += offsetZ;
    t.z *= render ? render->m_camera.m_fRatio : 1.0f;
    m_transformed[point] = t;
    m_pointFlags[point] |= 0x2;
    ++m_transformCount;
}

void cLevelMap::Draw(const cVector3& direction, float x, float y, float width, float height,
                     float panX, float panZ, float zoom, int floor, int frame, int, int)
{
    GUARD("cLevelMap::Draw - radar");
    if (floor < 0 || floor >= m_floorCount || !render)
        return;
    const uint32_t frameColour = (uint32_t)m_style[0], lineColour = (uint32_t)m_style[1];
    if (frame)
    {
        Line(x, y, x + width, y, frameColour);
        Line(x + width, y, x + width, y + height, frameColour);
        Line(x + width, y + height, x, y + height, frameColour);
        Line(x, y + height, x, y, frameColour);
    }
    const float clip[4] = {x, y, x + width, y + height};
    render->SetClippingRect(clip);
    float dx = direction.x, dz = direction.z;
    const float l = sqrtf(dx * dx + dz * dz);
    if (l != 0.0f)
        dx /= l, dz /= l;
    const int first = m_floorFirstPoints[floor], count = m_floorPointCounts[floor];
    // x and y are absent because they are added only while drawing, so moving the radar costs no
    // transforms. The direction is compared with the cached one, not with the last frame's, so a
    // slow turn still triggers once it has drifted by more than 0.001.
    const bool changed = floor != m_radarFloor || zoom != m_radarZoom || panX != m_radarPan[0] ||
                         panZ != m_radarPan[1] || fabsf(dx - m_radarDir[0]) > 0.001f ||
                         fabsf(dz - m_radarDir[1]) > 0.001f || width != m_radarSize[0] ||
                         height != m_radarSize[1];
    if (changed)
    {
        m_radarFloor = floor;
        m_radarZoom = zoom;
        m_radarPan[0] = panX;
        m_radarPan[1] = panZ;
        m_radarDir[0] = dx;
        m_radarDir[1] = dz;
        m_radarSize[0] = width;
        m_radarSize[1] = height;
        m_radius2 = (2.0f * zoom) * (2.0f * zoom) * m_halfDiagonal2;
        m_halfW = width * 0.5f;
        m_halfH = height * 0.5f;
        // The scale fits the circle around the rectangle, so the corners are covered at any turn:
        // for 80 by 60 pixels the half diagonal is 50, and a radius of 100 map units gives 0.5
        // pixels per unit.
        m_radarScale = m_radius2 > 0.0f ? sqrtf(m_halfW * m_halfW + m_halfH * m_halfH) / sqrtf(m_radius2) : 0.0f;
        m_radarRotation = g_identity44;
        // Turns the unit direction (dx, dz) onto +z, which the drawing shows as up. A zero
        // direction keeps the identity, with the map's own +z up.
        if (dx != 0.0f || dz != 0.0f)
        {
            m_radarRotation.m[0][0] = dz;
            m_radarRotation.m[0][2] = dx;
            m_radarRotation.m[2][0] = -dx;
            m_radarRotation.m[2][2] = dz;
        }
        m_radarCentre.Set(panX * m_width + m_bounds.m_min.x, 0.0f, panZ * m_depth + m_bounds.m_min.z);
        for (int i = first; i < first + count; ++i)
        {
            const float ex = m_points[i].x - m_radarCentre.x, ez = m_points[i].z - m_radarCentre.z;
            if (ex * ex + ez * ez <= m_radius2)
            {
                // Bit 0x1 means inside the circle, 0x2 transformed. Assigning rather than or-ing
                // drops the old view's 0x2, so outside points are redone when a line needs them.
                m_pointFlags[i] = 1;
                TransformMapPoints(i, m_radarRotation, m_radarCentre, m_halfW, m_halfH, m_radarScale);
            }
            else
                m_pointFlags[i] = 0;
        }
    }
    auto ensure = [&](int i)
    {
        if (!(m_pointFlags[i] & 0x2))
            TransformMapPoints(i, m_radarRotation, m_radarCentre, m_halfW, m_halfH, m_radarScale);
    };
    auto sx = [&](int i) { return x + m_transformed[i].x; };
    auto sy = [&](int i) { return y + height - 2.0f - m_transformed[i].z; };
    for (int i = first; i < first + count; ++i)
        for (int k = 0; k < m_lineCounts[i]; ++k)
        {
            const int line = m_firstLines[i] + k;
            const int j = m_lineEnds[line];
            const bool in = m_pointFlags[i] & 0x1, jin = m_pointFlags[j] & 0x1;
            if (!in && !jin)
            {
                // Both outside: only a line that passes through the circle.
                const float ax = m_points[i].x - m_radarCentre.x, az = m_points[i].z - m_radarCentre.z;
                const float bx = m_points[j].x - m_radarCentre.x, bz = m_points[j].z - m_radarCentre.z;
                const float ux = bx - ax, uz = bz - az;
                const float uu = ux * ux + uz * uz;
                if (uu == 0.0f)
                    continue;
                // t is where the line comes closest to the centre. From (-10, 3) to (10, 3) t is
                // 0.5 and the squared distance 9, so a radius of 5 draws it. With t outside 0 to 1
                // the nearest point is an end, already known to be outside.
                const float t = -(ax * ux + az * uz) / uu;
                const float cx = ax + t * ux, cz = az + t * uz;
                if (!(t > 0.0f && t < 1.0f) || cx * cx + cz * cz >= m_radius2)
                    continue;
                m_lineFlags[line] |= 0x1;
            }
            ensure(i);
            ensure(j);
            Line(sx(i), sy(i), sx(j), sy(j), lineColour);
        }
    render->SetClippingRect(nullptr);
    UNGUARD;
}

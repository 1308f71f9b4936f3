// The drawing primitives of cRender: every one builds tRenderVertex groups and appends them to
// the draw queue through SetShader and PushDynamicElements; nothing is drawn before a flush.
// 2D routines take pixels (y down), are laid out on the camera's 2D plane and pushed in screen
// space; 3D routines take world positions.
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/math/MathUtil.h"
#include "render/Render.h"

#include <cmath>
#include <cstring>
#include <utility>

static const uint16_t kLineIndices[2] = {0, 1};
static const uint16_t kTriangleIndices[3] = {0, 1, 2};
// The corners come clockwise on screen from the top left, so the triangles 0-2-3 and 0-1-2 share
// the diagonal from top left to bottom right. DrawSprite must build its vertices in that order.
static const uint16_t kSpriteIndices[6] = {0, 2, 3, 0, 1, 2};
static const uint16_t kQuadIndices[6] = {0, 1, 2, 0, 2, 3};

static tRenderVertex MakeVertex(const cVector3& p, uint32_t color, float u, float v)
{
    return tRenderVertex{p.x, p.y, p.z, color, u, v};
}

// Asks QueueInPlace for room in the queue and copies the two vertices there; when it returns null,
// the same data goes through PushDynamicElements. SetShader has to come first, so the line is
// queued under the line shader. The callers have already checked that g_lineShader is not -1.
void cRender::PushLine(const tRenderVertex vertices[2], int space)
{
    SetShader(g_lineShader);
    if (uint8_t* queued = QueueInPlace(2, kLineIndices, 2, sizeof(tRenderVertex), space))
        memcpy(queued, vertices, 2 * sizeof(tRenderVertex));
    else
        PushDynamicElements(vertices, 2, kLineIndices, 2, sizeof(tRenderVertex), space);
}

void cRender::DrawLine3D(const cVector3& p0, const cVector3& p1, uint32_t color)
{
    GUARD("cRender::DrawLine3D");
    if (g_lineShader == -1)
        return;
    const tRenderVertex v[2] = {MakeVertex(p0, color, 0.0f, 0.0f), MakeVertex(p1, color, 1.0f, 1.0f)};
    PushLine(v, RENDER_SPACE_WORLD);
    UNGUARD;
}

void cRender::DrawLine2D(const tRenderPoint2D& p0, const tRenderPoint2D& p1, uint32_t color)
{
    DrawLine2D(p0, p1, color, color);
}

void cRender::DrawLine2D(const tRenderPoint2D& p0, const tRenderPoint2D& p1, uint32_t color0, uint32_t color1)
{
    GUARD("cRender::DrawLine2D");
    if (g_lineShader == -1)
        return;
    // ClipLine2D moves the points it is given, so the clipping works on copies and the caller's
    // end points stay as they were.
    tRenderPoint2D a = p0, b = p1;
    if (m_bClipping && !ClipLine2D(a, b))
        return;
    tRenderVertex v[2];
    MapScreen(a.x, a.y, v[0].x, v[0].y, v[0].z);
    MapScreen(b.x, b.y, v[1].x, v[1].y, v[1].z);
    v[0].color = color0;
    v[1].color = color1;
    v[0].u = v[0].v = v[1].u = v[1].v = 0.0f;
    PushLine(v, RENDER_SPACE_SCREEN);
    UNGUARD;
}

// Drawn as a sprite with the triangle shader. With clipping on, DrawSprite trims the rectangle in
// place, so the caller gets rect back cut to the clip rectangle; the texture rectangle is a local
// and its change is lost.
void cRender::DrawBar(tRenderRect& rect, uint32_t color)
{
    GUARD("cRender::DrawBar");
    if (g_triangleShader == -1)
        return;
    tTextureRect uv{0.0f, 0.0f, 0.5f, 0.5f};
    DrawSprite(rect, uv, g_triangleShader, color);
    UNGUARD;
}

// Both rect and uv are in-out: clipping writes the trimmed values back, so a caller that draws the
// same sprite again must refill them. The shader is selected before the clip test, so it stays
// selected even when the sprite is rejected.
void cRender::DrawSprite(tRenderRect& rect, tTextureRect& uv, int shader, uint32_t color)
{
    GUARD("cRender::DrawSprite");
    if (shader == -1)
        return;
    SetShader(shader);
    if (m_bClipping)
    {
        const float left = m_clipRect[0], top = m_clipRect[1], right = m_clipRect[2], bottom = m_clipRect[3];
        // Besides skipping what lies outside, this keeps the divisions below away from zero: a
        // rectangle of no width that crosses left or right has both sides beyond that edge and
        // leaves here. The same holds for its height.
        if (rect.x1 < left || rect.x0 > right || rect.y1 < top || rect.y0 > bottom)
            return;
        // Every step takes its ratio from the rectangle as it was before clipping.
        const tRenderRect r = rect;
        const tTextureRect t = uv;
        if (r.x0 < left)
        {
            // The texture edge moves by the same share as the screen edge. With x from 0 to 100, u
            // from 0 to 1 and left at 25, uL becomes 0 + 1 * 25 / 100 = 0.25 and x0 becomes 25, so
            // the visible texels keep their place and scale.
            uv.uL = t.uL + (t.uR - t.uL) * (left - r.x0) / (r.x1 - r.x0);
            rect.x0 = left;
        }
        if (r.x1 > right)
        {
            uv.uR = t.uR - (t.uR - t.uL) * (r.x1 - right) / (r.x1 - r.x0);
            rect.x1 = right;
        }
        if (r.y0 < top)
        {
            uv.vT = t.vT + (t.vB - t.vT) * (top - r.y0) / (r.y1 - r.y0);
            rect.y0 = top;
        }
        if (r.y1 > bottom)
        {
            uv.vB = t.vB - (t.vB - t.vT) * (r.y1 - bottom) / (r.y1 - r.y0);
            rect.y1 = bottom;
        }
    }
    // The screen mapping once for the two columns and the two rows.
    float left, right, top, bottom, depth;
    MapScreen(rect.x0, rect.y0, left, top, depth);
    // This call overwrites the depth of the first one, and all four corners use the value it
    // leaves.
    MapScreen(rect.x1, rect.y1, right, bottom, depth);
    const tRenderVertex v[4] = {{left, top, depth, color, uv.uL, uv.vT},
                                {right, top, depth, color, uv.uR, uv.vT},
                                {right, bottom, depth, color, uv.uR, uv.vB},
                                {left, bottom, depth, color, uv.uL, uv.vB}};
    if (uint8_t* queued = QueueInPlace(4, kSpriteIndices, 6, sizeof(tRenderVertex), RENDER_SPACE_SCREEN))
        memcpy(queued, v, sizeof v);
    else
        PushDynamicElements(v, 4, kSpriteIndices, 6, sizeof(tRenderVertex), RENDER_SPACE_SCREEN);
    UNGUARD;
}

// Does not look at m_bClipping: the triangle is queued whole, so a caller that needs it cut must
// clip the points beforehand, for example with ClipPoly.
void cRender::DrawTriangle2D(const tRenderPoint2D& p0, const tRenderPoint2D& p1, const tRenderPoint2D& p2,
                             uint32_t color)
{
    GUARD("cRender::DrawTriangle2D");
    if (g_triangleShader == -1)
        return;
    SetShader(g_triangleShader);
    const tRenderPoint2D* p[3] = {&p0, &p1, &p2};
    const float tu[3] = {0.0f, 1.0f, 1.0f}, tv[3] = {0.0f, 0.0f, 1.0f};
    tRenderVertex v[3];
    for (int i = 0; i < 3; ++i)
    {
        MapScreen(p[i]->x, p[i]->y, v[i].x, v[i].y, v[i].z);
        v[i].color = color;
        v[i].u = tu[i];
        v[i].v = tv[i];
    }
    PushDynamicElements(v, 3, kTriangleIndices, 3, sizeof(tRenderVertex), RENDER_SPACE_SCREEN);
    UNGUARD;
}

void cRender::DrawTriangle3D(const cVector3& p0, const cVector3& p1, const cVector3& p2, uint32_t color)
{
    GUARD("cRender::DrawTriangle3D");
    if (g_triangleShader == -1)
        return;
    SetShader(g_triangleShader);
    const tRenderVertex v[3] = {MakeVertex(p0, color, 0.0f, 0.0f), MakeVertex(p1, color, 1.0f, 0.0f),
                                MakeVertex(p2, color, 1.0f, 1.0f)};
    PushDynamicElements(v, 3, kTriangleIndices, 3, sizeof(tRenderVertex), RENDER_SPACE_WORLD);
    UNGUARD;
}

// Returns what PushDynamicElements returns, or -1 when there is no shader and nothing was queued.
int cRender::DrawTriangle3D(const cVector3& p0, float u0, float v0, const cVector3& p1, float u1, float v1,
                            const cVector3& p2, float u2, float v2, int shader, uint32_t color)
{
    GUARD("cRender::DrawTriangle3D");
    if (shader == -1)
        return -1;
    SetShader(shader);
    const tRenderVertex v[3] = {MakeVertex(p0, color, u0, v0), MakeVertex(p1, color, u1, v1),
                                MakeVertex(p2, color, u2, v2)};
    return PushDynamicElements(v, 3, kTriangleIndices, 3, sizeof(tRenderVertex), RENDER_SPACE_WORLD);
    UNGUARD;
}

// Builds a square that faces the camera: the centre goes into view space, the corners are offset
// there in x and y alone, and each corner is taken back to world space, because the queue receives
// it as world geometry.
void cRender::DrawPointSprite(const cVector3& pos, float size, float angle, uint32_t color, const tTextureRect& uv,
                              int shader)
{
    GUARD("cRender::DrawPointSprite");
    if (shader == -1)
        return;
    SetShader(shader);
    cVector3 P;
    TransformPoint(pos, m_camera.m_mView, P);
    // Size is the distance from the centre to a corner; angle 0 stands the square upright.
    const float a = (angle + 135.0f) * 0.017453292f;
    // At angle 0 the cosine of 135 degrees gives c = -0.707 * size and s = 0.707 * size. The
    // corners below then run top left, top right, bottom right, bottom left, matching the order of
    // tu and tv, and the square's side is 1.414 * size.
    const float c = size * cosf(a), s = size * sinf(a);
    const cVector3 corners[4] = {cVector3(P.x + c, P.y + s, P.z), cVector3(P.x + s, P.y - c, P.z),
                                 cVector3(P.x - c, P.y - s, P.z), cVector3(P.x - s, P.y + c, P.z)};
    const float tu[4] = {uv.uL, uv.uR, uv.uR, uv.uL}, tv[4] = {uv.vT, uv.vT, uv.vB, uv.vB};
    tRenderVertex v[4];
    for (int i = 0; i < 4; ++i)
    {
        cVector3 w;
        TransformPoint(corners[i], m_camera.m_mWorld, w);
        v[i] = MakeVertex(w, color, tu[i], tv[i]);
    }
    PushDynamicElements(v, 4, kQuadIndices, 6, sizeof(tRenderVertex), RENDER_SPACE_WORLD);
    UNGUARD;
}

// Draws a textured strip from p0 to p1 that may taper. The widths are measured from the centre
// line to one side, so width0 = 2 makes the strip 4 units wide at p0. Returns the result of the
// push, or -1 without a shader.
int cRender::DrawLineSprite(const cVector3& p0, const cVector3& p1, float width0, float width1, uint32_t color,
                            const tTextureRect& uv, int shader)
{
    GUARD("cRender::DrawLineSprite");
    if (shader == -1)
        return -1;
    SetShader(shader);
    cVector3 A, B;
    TransformPoint(p0, m_camera.m_mView, A);
    TransformPoint(p1, m_camera.m_mView, B);
    // Perpendicular to the line and to the eye's view of it, so the strip faces the camera.
    cVector3 w = CrossProduct(A, VectorSubtract(B, A));
    // In view space the eye is the origin, so A is also the direction from the eye to the first
    // point. The cross product's length depends on both vectors; at unit length, width0 and width1
    // are plain distances.
    w.Normalize();
    const cVector3 corners[4] = {VectorAdd(A, VectorScale(w, width0)), VectorAdd(B, VectorScale(w, width1)),
                                 VectorSubtract(B, VectorScale(w, width1)), VectorSubtract(A, VectorScale(w, width0))};
    const float tu[4] = {uv.uL, uv.uR, uv.uR, uv.uL}, tv[4] = {uv.vT, uv.vT, uv.vB, uv.vB};
    tRenderVertex v[4];
    for (int i = 0; i < 4; ++i)
    {
        cVector3 world;
        TransformPoint(corners[i], m_camera.m_mWorld, world);
        v[i] = MakeVertex(world, color, tu[i], tv[i]);
    }
    return PushDynamicElements(v, 4, kQuadIndices, 6, sizeof(tRenderVertex), RENDER_SPACE_WORLD);
    UNGUARD;
}

// Writes a whole mesh, transformed to world space on the CPU and in one colour, straight to the
// start of the vertex and index buffers, then draws it at once. It goes round the push functions,
// so it has to do their bookkeeping itself.
void cRender::DrawMeshAsFX(const cMatrix4& world, const tMeshVertex* vertices, int vertexCount,
                           const uint16_t* indices, int indexCount, int shader, uint32_t color)
{
    GUARD("cRender::DrawMeshAsFX");
    // What is already queued must be drawn first, because the mesh is written from the start of
    // the same buffers and would overwrite it. This happens even when the shader turns out to be
    // -1.
    Flush();
    if (shader == -1)
        return;
    SetShader(shader);
    if (!m_pVB || !m_pIB || !PushFits(vertexCount, indexCount, sizeof(tRenderVertex)))
        return;
    // An index outside the mesh would make the draw read past its vertices.
    for (int i = 0; i < indexCount; ++i)
        if (indices[i] >= vertexCount)
        {
            // One bad index drops the whole mesh, before anything is written to the buffers; the
            // counter records that it was skipped.
            ++m_nSkippedMeshes;
            return;
        }
    tRenderVertex* out = reinterpret_cast<tRenderVertex*>(m_pVB);
    for (int i = 0; i < vertexCount; ++i)
    {
        cVector3 p;
        TransformPoint(cVector3(vertices[i].x, vertices[i].y, vertices[i].z), world, p);
        out[i] = MakeVertex(p, color, vertices[i].u, vertices[i].v);
    }
    memcpy(m_pIB, indices, size_t(indexCount) * sizeof(uint16_t));
    // These fields describe the buffer contents to Flush. They are set after the vertices and
    // indices are written and replace the old counts instead of adding to them, which is right
    // because the queue was emptied above.
    m_nSpace = RENDER_SPACE_WORLD;
    m_nVertices = vertexCount;
    m_nVBUsed = vertexCount * int(sizeof(tRenderVertex));
    m_nIndices = indexCount;
    Flush();
    UNGUARD;
}

// --- debug shapes ---

void cRender::DrawPoint(const cVector3& p, uint32_t color)
{
    GUARD("cRender::DrawPoint");
    // Each axis vector is subtracted from and added to p, which makes p the middle of three
    // crossing lines.
    const cVector3* axes[3] = {&g_axisX, &g_axisY, &g_axisZ};
    for (const cVector3* axis : axes)
        DrawLine3D(VectorSubtract(p, *axis), VectorAdd(p, *axis), color);
    UNGUARD;
}

// The line runs both ways from the origin. An origin of (0, 0, 0), a direction of (0, 0, 1) and a
// length of 5 give a line from z = 5 to z = -5. The direction is not normalized, so its own length
// scales the result.
void cRender::DrawRay(const tRay& ray, uint32_t color, float length)
{
    GUARD("cRender::DrawRay");
    // The line is drawn through the global renderer, not through this object, so nothing happens
    // while there is none.
    if (!render)
        return;
    const cVector3 d = VectorScale(ray.m_dir, length);
    render->DrawLine3D(VectorAdd(ray.m_origin, d), VectorSubtract(ray.m_origin, d), color);
    UNGUARD;
}

void cRender::DrawSeg(const cVector3 segment[2], uint32_t color)
{
    GUARD("cRender::DrawSeg");
    if (render)
        render->DrawLine3D(segment[0], segment[1], color);
    UNGUARD;
}

void cRender::DrawBox(const tBox& box, uint32_t color)
{
    GUARD("cRender::DrawBox");
    // TransformBox works on the box it is given and the corners are read from it afterwards, so a
    // copy keeps the caller's box unchanged.
    tBox b = box;
    TransformBox(b);
    const cVector3* c = b.m_corners;
    const uint32_t face = RenderFaceColor(color);
    static const int kTriangles[12][3] = {{0, 1, 2}, {0, 2, 3}, {4, 5, 6}, {4, 6, 7}, {0, 4, 7}, {0, 7, 3},
                                          {1, 5, 6}, {1, 6, 2}, {0, 4, 5}, {0, 5, 1}, {3, 7, 6}, {3, 6, 2}};
    static const int kEdges[12][2] = {{0, 1}, {0, 3}, {0, 4}, {5, 1}, {5, 6}, {5, 4},
                                      {2, 1}, {2, 3}, {2, 6}, {7, 6}, {7, 3}, {7, 4}};
    // Two triangles for each of the six faces, then the twelve edges. The faces are queued first
    // in their own colour, so the outline follows them in the full colour.
    for (const auto& t : kTriangles)
        DrawTriangle3D(c[t[0]], c[t[1]], c[t[2]], face);
    for (const auto& e : kEdges)
        DrawLine3D(c[e[0]], c[e[1]], color);
    UNGUARD;
}

void cRender::DrawBox(const tAABB& box, uint32_t color)
{
    GUARD("cRender::DrawBox");
    const cVector3& a = box.m_min;
    const cVector3& b = box.m_max;
    // Both rings go round in the same order. That lets (i + 1) % 4 close each ring, and lower[i]
    // and upper[i] stand above each other for the four upright edges. This overload draws lines
    // without faces.
    const cVector3 lower[4] = {cVector3(a.x, a.y, a.z), cVector3(b.x, a.y, a.z), cVector3(b.x, a.y, b.z),
                               cVector3(a.x, a.y, b.z)};
    const cVector3 upper[4] = {cVector3(a.x, b.y, a.z), cVector3(b.x, b.y, a.z), cVector3(b.x, b.y, b.z),
                               cVector3(a.x, b.y, b.z)};
    for (int i = 0; i < 4; ++i)
        DrawLine3D(lower[i], lower[(i + 1) % 4], color);
    for (int i = 0; i < 4; ++i)
        DrawLine3D(upper[i], upper[(i + 1) % 4], color);
    for (int i = 0; i < 4; ++i)
        DrawLine3D(lower[i], upper[i], color);
    UNGUARD;
}

void cRender::DrawCylinder(const tRenderCylinder& cylinder, int segments, uint32_t color)
{
    GUARD("cRender::DrawCylinder");
    // Zero segments would divide by zero in the step below, and a negative count describes no
    // shape.
    if (segments <= 0)
        return;
    const cVector3& C = cylinder.center;
    const float r = cylinder.radius, h = cylinder.halfHeight;
    const float step = 6.2831855f / float(segments);
    const uint32_t face = RenderFaceColor(color);
    const cVector3 bottomCentre(C.x, C.y - h, C.z), topCentre(C.x, C.y + h, C.z);
    // The first pass queues all the triangles and the second all the lines, so the wireframe
    // follows the faces and the shader does not alternate within each segment. With 8 segments
    // that makes 32 triangles and 24 lines.
    for (int pass = 0; pass < 2; ++pass)
    {
        // Both passes start at angle 0, on the +X side. The last segment ends at a full turn, so
        // it closes the ring without a special case.
        cVector3 prevBottom(C.x + r, C.y - h, C.z), prevTop(C.x + r, C.y + h, C.z);
        for (int i = 1; i <= segments; ++i)
        {
            const float angle = float(i) * step;
            const cVector3 B(C.x + cosf(angle) * r, C.y - h, C.z + sinf(angle) * r);
            const cVector3 T(B.x, C.y + h, B.z);
            if (pass == 0)
            {
                DrawTriangle3D(B, T, prevTop, face);
                DrawTriangle3D(B, prevTop, prevBottom, face);
                DrawTriangle3D(B, bottomCentre, prevBottom, face);
                DrawTriangle3D(T, topCentre, prevTop, face);
            }
            else
            {
                DrawLine3D(B, T, color);
                DrawLine3D(B, prevBottom, color);
                DrawLine3D(T, prevTop, color);
            }
            prevBottom = B;
            prevTop = T;
        }
    }
    UNGUARD;
}

void cRender::DrawPlane(const tPlane& plane, uint32_t color, float halfSize)
{
    GUARD("cRender::DrawPlane");
    // An endless grid would never finish.
    if (!std::isfinite(halfSize) || !render)
        return;
    const cVector3& n = plane.m_normal;
    const cVector3 centre = VectorScale(n, plane.m_dist);
    // The reference axis must not be nearly parallel to the normal, or the cross product below
    // would shrink to almost nothing and give no usable direction. A normal of (1, 0, 0) therefore
    // takes the Y axis, while (0, 1, 0) keeps X.
    const cVector3* reference = &g_axisX;
    if (fabsf(DotProduct(n, g_axisX)) > 0.99f)
        reference = fabsf(DotProduct(n, g_axisY)) > 0.99f ? &g_axisZ : &g_axisY;
    // t1 and t2 are at right angles to the normal and to each other, and span the plane. The
    // square and its grid are laid out from them around the centre.
    cVector3 t1 = CrossProduct(n, *reference);
    t1.Normalize();
    cVector3 t2 = CrossProduct(n, t1);
    t2.Normalize();
    const float s = halfSize;
    const cVector3 a = VectorScale(t1, s), b = VectorScale(t2, s);
    const cVector3 c00 = VectorSubtract(VectorSubtract(centre, a), b), c10 = VectorSubtract(VectorAdd(centre, a), b);
    const cVector3 c11 = VectorAdd(VectorAdd(centre, a), b), c01 = VectorAdd(VectorSubtract(centre, a), b);
    const uint32_t face = RenderFaceColor(color);
    DrawTriangle3D(c00, c10, c11, face);
    DrawTriangle3D(c00, c11, c01, face);
    // Grid lines lie 4 units apart in both directions, starting on the negative edge. With
    // halfSize 10, k takes -10, -6, -2, 2 and 6. The test is strict, so no line is drawn at k = s.
    for (float k = -s; k < s; k += 4.0f)
    {
        const cVector3 alongT2 = VectorAdd(centre, VectorScale(t2, k));
        render->DrawLine3D(VectorSubtract(alongT2, a), VectorAdd(alongT2, a), color);
        const cVector3 alongT1 = VectorAdd(centre, VectorScale(t1, k));
        render->DrawLine3D(VectorSubtract(alongT1, b), VectorAdd(alongT1, b), color);
    }
    UNGUARD;
}

void cRender::DrawSphere(const tRenderSphere& sphere, uint32_t color)
{
    GUARD("cRender::DrawSphere");
    // The factor is 1 / sqrt(3), which puts the corners of the starting cube on the sphere. A
    // radius of 3 gives a half side of 1.732, and the corner distance sqrt(3) * 1.732 is 3 again.
    const float half = sphere.radius * 0.577350269189f;
    tBox box;
    MakeBox(half, half, half, box);
    // The centre has to be set before TransformBox, because the corners used below are read from
    // the box after that call.
    box.m_center = sphere.center;
    TransformBox(box);
    const cVector3* c = box.m_corners;
    // The order within a triple matters: DrawSR splits the edge between the first and third
    // corner, and here that is the diagonal shared by both triangles of a face. Both halves then
    // get the same new point and no gap opens between them.
    static const int kTriangles[12][3] = {{1, 5, 6}, {6, 2, 1}, {0, 4, 5}, {5, 1, 0}, {0, 1, 2}, {2, 3, 0},
                                          {7, 4, 0}, {0, 3, 7}, {7, 3, 2}, {2, 6, 7}, {5, 4, 7}, {7, 6, 5}};
    const uint32_t face = RenderFaceColor(color);
    // Each of the 12 triangles is halved three times, giving 96 small ones. They are queued filled
    // first, then once more as outlines.
    for (const auto& t : kTriangles)
        DrawSR(sphere, c[t[0]], c[t[1]], c[t[2]], 0, face, 0);
    for (const auto& t : kTriangles)
        DrawSR(sphere, c[t[0]], c[t[1]], c[t[2]], 0, color, 1);
    UNGUARD;
}

void cRender::DrawSR(const tRenderSphere& sphere, const cVector3& a, const cVector3& b, const cVector3& c, int depth,
                     uint32_t color, int lines)
{
    // Depths 0, 1 and 2 split and depth 3 draws, so one starting triangle ends as 2 * 2 * 2 = 8.
    // Raising the limit by one doubles the number of primitives.
    if (depth > 2)
    {
        if (lines)
        {
            DrawLine3D(a, b, color);
            DrawLine3D(a, c, color);
            DrawLine3D(c, b, color);
        }
        else
            DrawTriangle3D(a, b, c, color);
        return;
    }
    // The middle of edge a-c lies inside the sphere, so it is pushed out from the centre to the
    // full radius. The point depends on the two ends alone, so neighbours that share the edge
    // compute the same one.
    const cVector3 m = VectorScale(VectorAdd(a, c), 0.5f);
    cVector3 d = VectorSubtract(m, sphere.center);
    d.Normalize();
    const cVector3 p = VectorAdd(sphere.center, VectorScale(d, sphere.radius));
    // The corners are passed so that each half splits an edge of the present triangle next, b-a
    // and c-b, and not one that ends in the new point. This keeps the pieces evenly shaped.
    DrawSR(sphere, b, p, a, depth + 1, color, lines);
    DrawSR(sphere, c, p, b, depth + 1, color, lines);
}

void cRender::DrawDart(const cVector3& pos, const cVector3& dir, uint32_t color, float length)
{
    GUARD("cRender::DrawDart");
    const float L = length;
    // The arrow is built along local +Z with the tip first and four barb ends after it. A length
    // of 10 puts the tip at z = 10 and the barbs at z = 8, each 1 unit off the axis.
    cVector3 points[5] = {cVector3(0, 0, L), cVector3(-0.1f * L, 0, 0.8f * L), cVector3(0, 0.1f * L, 0.8f * L),
                          cVector3(0.1f * L, 0, 0.8f * L), cVector3(0, -0.1f * L, 0.8f * L)};
    const float d = dir.Length();
    // A zero direction has no orientation and would divide by zero below, so the dart then keeps
    // pointing along +Z. The length of dir does not affect the size, since it is divided out.
    if (d != 0.0f)
    {
        // Turns local +Z onto the direction with the local X axis kept horizontal.
        const float w = sqrtf(dir.x * dir.x + dir.z * dir.z);
        // For a direction straight up or down w is 0 and no yaw can be derived, so the defaults
        // stand for a yaw of zero and the pitch does all the turning.
        float sinYaw = 0.0f, cosYaw = 1.0f;
        if (w != 0.0f)
        {
            sinYaw = -dir.x / w;
            cosYaw = dir.z / w;
        }
        cMatrix4 m;
        m.SetRotationYX(sinYaw, cosYaw, dir.y / d, w / d);
        // The matrix turns the direction onto local +Z, so the points need its inverse to go the
        // other way.
        const cMatrix4 inverse = InvertMatrix(m);
        for (cVector3& p : points)
            TransformPointAssign(p, inverse);
    }
    // The position is added after the turn, because the rotation is about the origin.
    for (cVector3& p : points)
        p = VectorAdd(p, pos);
    DrawLine3D(pos, points[0], color);
    for (int i = 1; i < 5; ++i)
        DrawLine3D(points[0], points[i], color);
    UNGUARD;
}

// --- 2D clipping ---

int cRender::ClipLine2D(tRenderPoint2D& p0, tRenderPoint2D& p1) const
{
    const float left = m_clipRect[0], top = m_clipRect[1], right = m_clipRect[2], bottom = m_clipRect[3];
    // The points are put in order from left to right, which the crossing test at the end relies
    // on. They are swapped back before returning, so each end keeps its place and DrawLine2D still
    // gives it the right colour.
    const bool swapped = p0.x > p1.x;
    if (swapped)
        std::swap(p0, p1);
    // One bit for each side: 1 left, 2 right, 4 above, 8 below, and 0 for a point inside. The
    // right and bottom edges themselves count as outside.
    auto code = [&](const tRenderPoint2D& p) {
        int c = p.x < left ? 1 : (p.x >= right ? 2 : 0);
        c |= p.y < top ? 4 : (p.y >= bottom ? 8 : 0);
        return c;
    };
    const int c0 = code(p0), c1 = code(p1);
    int result = 1;
    if (c0 == 0 && c1 == 0)
        result = 1;
    else if (c0 & c1)
        result = 0;
    else
    {
        // A nearly vertical line would give a huge or infinite slope. It gets slope 0 instead, and
        // the steps against top and bottom leave its x alone.
        const bool vertical = fabsf(p1.x - p0.x) < 0.001f;
        const float slope = vertical ? 0.0f : (p1.y - p0.y) / (p1.x - p0.x);
        // The x step may already bring y into range, so y is tested again. With a clip rectangle
        // from 0 to 100, the line (-50, 0) to (150, 100) has slope 0.5; its second end is beyond
        // right and bottom, moves to (100, 75), and needs no bottom step. The divisions by slope
        // are not reached by a level line: beyond top or bottom, both ends share that bit and are
        // rejected earlier.
        auto clipPoint = [&](tRenderPoint2D& p, int c) {
            if (c & 1)
            {
                p.y += slope * (left - p.x);
                p.x = left;
            }
            else if (c & 2)
            {
                p.y += slope * (right - p.x);
                p.x = right;
            }
            if ((c & 4) && p.y < top)
            {
                if (!vertical)
                    p.x += (top - p.y) / slope;
                p.y = top;
            }
            if ((c & 8) && p.y >= bottom)
            {
                if (!vertical)
                    p.x += (bottom - p.y) / slope;
                p.y = bottom;
            }
        };
        clipPoint(p0, c0);
        clipPoint(p1, c1);
        // A line that passes outside a corner ends with its points in the wrong order. With left
        // and top at 0, (-20, 10) to (10, -20) becomes (0, -10) and (-10, 0), and since 0 > -10 it
        // is rejected. The points have been changed even then.
        result = p0.x > p1.x ? 0 : 1;
    }
    if (swapped)
        std::swap(p0, p1);
    return result;
}

// One Sutherland-Hodgman step against the edge where inside(p) holds; cross(a, b) gives the
// point where the segment a-b meets the edge.
template <class Inside, class Cross>
static int ClipStep(const tRenderPoint2D* in, int inCount, tRenderPoint2D* out, int* outCount, int capacity,
                    Inside inside, Cross cross)
{
    // Returning 0 means that the output array was too small. A polygon that lies wholly outside is
    // a success with a count of 0.
    int n = 0;
    auto emit = [&](const tRenderPoint2D& p) {
        if (n >= capacity)
            return false;
        out[n++] = p;
        return true;
    };
    for (int i = 0; i < inCount; ++i)
    {
        const tRenderPoint2D& cur = in[i];
        // The predecessor of the first point is the last one, so the closing edge of the polygon
        // is clipped too.
        const tRenderPoint2D& prev = in[i == 0 ? inCount - 1 : i - 1];
        const bool curIn = inside(cur), prevIn = inside(prev);
        bool ok = true;
        if (curIn)
        {
            // An edge that comes in adds the crossing before the point itself, and one that goes
            // out adds the crossing alone; this keeps the outline in order.
            if (!prevIn)
                ok = emit(cross(prev, cur));
            ok = ok && emit(cur);
        }
        else if (prevIn)
            ok = emit(cross(prev, cur));
        if (!ok)
        {
            *outCount = 0;
            return 0;
        }
    }
    *outCount = n;
    return 1;
}

// ClipStep calls this when one point is inside and the other outside, so the two x values differ
// and the division is defined. From (-10, 0) to (30, 40) at x = 0, t is 10 / 40 = 0.25 and the
// result is (0, 10).
static tRenderPoint2D CrossX(const tRenderPoint2D& a, const tRenderPoint2D& b, float x)
{
    const float t = (x - a.x) / (b.x - a.x);
    return tRenderPoint2D{x, a.y + (b.y - a.y) * t};
}

static tRenderPoint2D CrossY(const tRenderPoint2D& a, const tRenderPoint2D& b, float y)
{
    const float t = (y - a.y) / (b.y - a.y);
    return tRenderPoint2D{a.x + (b.x - a.x) * t, y};
}

int cRender::ClipPolyLeft(const tRenderPoint2D* in, int inCount, tRenderPoint2D* out, int* outCount,
                          int capacity) const
{
    // The input and output arrays must be different, because the step still reads earlier input
    // points after it has written output.
    const float e = m_clipRect[0];
    return ClipStep(
        in, inCount, out, outCount, capacity, [e](const tRenderPoint2D& p) { return p.x >= e; },
        [e](const tRenderPoint2D& a, const tRenderPoint2D& b) { return CrossX(a, b, e); });
}

int cRender::ClipPolyRight(const tRenderPoint2D* in, int inCount, tRenderPoint2D* out, int* outCount,
                           int capacity) const
{
    // A point exactly on the edge counts as inside here, while ClipLine2D treats it as outside.
    const float e = m_clipRect[2];
    return ClipStep(
        in, inCount, out, outCount, capacity, [e](const tRenderPoint2D& p) { return p.x <= e; },
        [e](const tRenderPoint2D& a, const tRenderPoint2D& b) { return CrossX(a, b, e); });
}

int cRender::ClipPolyTop(const tRenderPoint2D* in, int inCount, tRenderPoint2D* out, int* outCount,
                         int capacity) const
{
    const float e = m_clipRect[1];
    return ClipStep(
        in, inCount, out, outCount, capacity, [e](const tRenderPoint2D& p) { return p.y >= e; },
        [e](const tRenderPoint2D& a, const tRenderPoint2D& b) { return CrossY(a, b, e); });
}

int cRender::ClipPolyBottom(const tRenderPoint2D* in, int inCount, tRenderPoint2D* out, int* outCount,
                            int capacity) const
{
    const float e = m_clipRect[3];
    return ClipStep(
        in, inCount, out, outCount, capacity, [e](const tRenderPoint2D& p) { return p.y <= e; },
        [e](const tRenderPoint2D& a, const tRenderPoint2D& b) { return CrossY(a, b, e); });
}

int cRender::ClipPoly(tRenderPoint2D* points, int* count, int capacity) const
{
    // Each step adds at most one point; the temporary array holds what the caller's can.
    constexpr int kTemporary = 16;
    tRenderPoint2D temporary[kTemporary];
    // The limit is the smaller of the two arrays, because the steps write to both in turn. A
    // polygon of more than 16 points is refused below even if the caller has room for it.
    const int cap = capacity < kTemporary ? capacity : kTemporary;
    int n = *count;
    if (n < 0 || n > cap)
    {
        *count = 0;
        return 0;
    }
    // The four steps go from points to temporary and back twice, so the result ends in the
    // caller's array. Each count is passed by value before n is overwritten, and && stops at the
    // first step that runs out of room. A triangle can grow to 7 points on the way.
    int ok = ClipPolyLeft(points, n, temporary, &n, cap) && ClipPolyRight(temporary, n, points, &n, cap) &&
             ClipPolyTop(points, n, temporary, &n, cap) && ClipPolyBottom(temporary, n, points, &n, cap);
    if (!ok)
        n = 0;
    *count = n;
    // Returns 1 when something is left to draw. Nothing visible and too little room both give 0
    // with a count of 0, and the contents of points may have been overwritten.
    return ok && n > 0;
}

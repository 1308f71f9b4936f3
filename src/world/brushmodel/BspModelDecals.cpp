// cBspModelDecals: the ring of a brush model's decals, their cutting onto the model's sides and
// their drawing with the model.

#include "world/brushmodel/BspModelDecals.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/math/MathUtil.h"
#include "platform/Crt.h"
#include "world/bsp/BspServices.h"
#include "world/brushmodel/BspModel.h"
#include "world/decal/DecalManager.h"
#include "world/decal/MaterialRecord.h"

#include <cmath>
#include <cstring>

// Cuts a decal square onto the sides of a brush model and keeps the resulting polygons in a ring
// of heap-backed records. AddDecal drives the work: SetStyle picks the texture rectangle and size,
// SplitRect clips the square to the sides through CutMeshPolyByPlane, and AddDecalData stores each
// accepted piece. The ring indices, the empty flag and the per-side chains, which start in the
// owner's sides, must change together, and only AddDecalData and DelDecal move them. Removal goes
// strictly from the tail, so a record that has faded out early still holds its slot until the
// older ones are gone.
cBspModelDecals::cBspModelDecals(cBspModel* owner)
{
    GUARD("cBspModelDecals::cBspModelDecals");
    m_fadeTime = 2.0f;
    m_count = 0;
    m_capacity = kCapacity;
    m_records = static_cast<tRecord*>(SMALLOC(sizeof(tRecord) * kCapacity));
    memset(m_records, 0, sizeof(tRecord) * kCapacity);
    // Head equals tail both when the ring is empty and when it is full; m_empty tells the two
    // apart.
    m_head = m_tail = 0;
    m_empty = 1;
    m_owner = owner;
    UNGUARD;
}

// Deleting record by record frees the arrays and also unlinks each decal from its side. DelDecal
// writes to the owner's sides on the way, so the owner's brushes must still be alive here.
cBspModelDecals::~cBspModelDecals()
{
    static constexpr const char* kTraceName = "cBspModelDecals::~cBspModelDecals";
    while (!m_empty)
        DelDecal();
    SFREE(m_records);
}

// Turns the stored numbers back into a side, or null when there is no owner or a number is out of
// range. A record whose side is not found stays in the ring but belongs to no chain.
tModelSide* cBspModelDecals::OwnerSide(int brush, int side) const
{
    if (!m_owner || brush < 0 || brush >= m_owner->m_brushCount)
        return nullptr;
    tModelBrush& b = m_owner->m_brushes[brush];
    return side >= 0 && side < b.m_sideCount ? &b.m_sides[side] : nullptr;
}


namespace
{
// A side takes the decal when its normal lies within this of the decal normal.
constexpr float kSideCone = 0.65f;
// Twice kLift: a corner shared by two sides is lifted along two unit normals, so its copies end up
// at most 0.016 apart.
constexpr float kWeldDistance = 0.016f;
// Raises the decal off its side, as coplanar polygons would flicker against each other in the
// depth test.
constexpr float kLift = 0.008f;
} // namespace

// For a style outside 0 to 20 only the shader is written, as -1; rect and halfSize keep the
// caller's values, so test the shader first.
void cBspModelDecals::SetStyle(int style, float rect[4], int* shader, float* halfSize)
{
    GUARD("cBspModelDecals::SetStyle");
    int which = -1;
    if (style >= 0 && style <= 15)
    {
        which = kModelDecalShader1;
        // Sixteen cells in a 4 by 4 grid, row by row: style 5 gives column 1, row 1, so the
        // rectangle 0.25, 0.25, 0.5, 0.5. The random half size lies from 0.12 up to 0.18.
        rect[0] = 0.25f * (float)(style % 4);
        rect[1] = 0.25f * (float)(style / 4);
        rect[2] = rect[0] + 0.25f;
        rect[3] = rect[1] + 0.25f;
        *halfSize = (float)(fmod(rand() * 0.001, 0.06) + 0.12);
    }
    else if (style >= 16 && style <= 19)
    {
        // Styles 16 to 18 each take a quarter of one texture; 19 takes the whole of another.
        static const float rects[4][4] = {
            {0.0f, 0.0f, 0.5f, 0.5f}, {0.5f, 0.0f, 1.0f, 0.5f}, {0.0f, 0.5f, 0.5f, 1.0f},
            {0.0f, 0.0f, 1.0f, 1.0f}};
        which = style == 19 ? kModelDecalShaderExp : kModelDecalShaderBlood;
        memcpy(rect, rects[style - 16], sizeof(float) * 4);
        *halfSize = (float)(fmod(rand() * 0.001, 0.06) + 0.22);
    }
    else if (style == 20)
    {
        which = kModelDecalShader2;
        const int k = rand() % 3;
        rect[0] = 0.125f * (float)k;
        rect[1] = 0.25f;
        rect[2] = 0.125f + 0.125f * (float)k;
        rect[3] = 0.375f;
        *halfSize = (float)(fmod(rand() * 0.001, 0.026) + 0.06);
    }
    *shader = which >= 0 ? GetDecalShader(which) : -1;
    UNGUARD;
}

// Projects a square of half size a around p onto each side that faces it closely enough, then
// trims it to the outline of that side. Without an owner the piece count is 0. A zero normal also
// yields no pieces, because its dot product with any side normal stays below kSideCone.
void cBspModelDecals::SplitRect(const cVector3& p, const cVector3& normal, const float rect[4],
                                float a, float angle, tModelDecalPiece* pieces, int* pieceCount,
                                tBspMeshVertex* vertices) const
{
    GUARD("cBspModelDecals::SplitRect");
    *pieceCount = 0;
    if (!m_owner)
        return;
    cVector3 n = normal;
    const float length = n.Length();
    cMatrix4 frame;
    if (length == 0.0f)
        frame.SetIdentity();
    else
    {
        n = VectorScale(n, 1.0f / length);
        // A normal along the y axis has no horizontal part, so 0 and 1 replace the quotients that
        // would divide by zero.
        const float hxz = sqrtf(n.x * n.x + n.z * n.z);
        frame.SetRotationXY(-n.y, hxz, hxz == 0.0f ? 0.0f : n.x / hxz, hxz == 0.0f ? 1.0f : n.z / hxz);
    }
    cMatrix4 spin;
    spin.SetIdentity();
    const float c = cosf(angle * kDegToRad), s = sinf(angle * kDegToRad);
    spin.m[0][0] = c;
    spin.m[0][1] = s;
    spin.m[1][0] = -s;
    spin.m[1][1] = c;
    // The square lies in z = 0, so the spin turns it within its own plane before the frame tilts
    // it. The translation is set after the product, so p goes in unrotated.
    MultiplyMatrices(spin, frame, frame);
    frame.SetTranslation(p);
    const float corners[4][2] = {{-a, a}, {a, a}, {a, -a}, {-a, -a}};
    const float uv[4][2] = {{rect[0], rect[1]}, {rect[2], rect[1]}, {rect[2], rect[3]},
                            {rect[0], rect[3]}};
    tBspMeshVertex bufA[kMaxVertices], bufB[kMaxVertices];
    int count = 0, vertexCount = 0;
    for (int b = 0; b < m_owner->m_brushCount && count < kMaxPieces; ++b)
    {
        const tModelBrush& brush = m_owner->m_brushes[b];
        for (int k = 0; k < brush.m_sideCount && count < kMaxPieces; ++k)
        {
            const tModelSide& side = brush.m_sides[k];
            const cVector3& sn = side.m_plane.m_normal;
            const float d = side.m_plane.m_dist;
            // A cosine of 0.65 admits sides up to about 49 degrees from the decal normal. The
            // second test drops sides whose plane lies a or more behind the point.
            if (DotProduct(n, sn) < kSideCone || DotProduct(p, sn) - d >= a)
                continue;
            int n0 = 4;
            for (int i = 0; i < 4; ++i)
            {
                cVector3 q;
                TransformPoint(cVector3(corners[i][0], corners[i][1], 0.0f), frame, q);
                // Moves the corner along the side normal onto the side's plane; the texture
                // coordinates stay with the corners and are interpolated by the cuts.
                q = VectorSubtract(q, VectorScale(sn, DotProduct(q, sn) - d));
                bufA[i].m_pos = q;
                bufA[i].m_normal = sn;
                bufA[i].m_u = uv[i][0];
                bufA[i].m_v = uv[i][1];
            }
            tBspMeshVertex* cur = bufA;
            tBspMeshVertex* other = bufB;
            for (int j = 0; j < brush.m_sideCount && n0 >= 3; ++j)
            {
                if (j == k)
                    continue;
                // The clipper keeps what is in front, so the plane is flipped to keep the part
                // behind this neighbouring side. With normal (1,0,0) and distance 2, a vertex at x
                // = 1 gets +1 and stays, one at x = 3 gets -1 and goes.
                tBspPlane behind = brush.m_sides[j].m_plane;
                behind.m_normal = VectorNegate(behind.m_normal);
                behind.m_dist = -behind.m_dist;
                int out = 0;
                CutMeshPolyByPlane(behind, n0, cur, &out, other);
                n0 = out;
                // The two buffers swap roles after each cut, as the clipper reads its input while
                // writing its output; cur holds the latest polygon.
                tBspMeshVertex* t = cur;
                cur = other;
                other = t;
            }
            if (n0 < 3)
                continue;
            const cVector3 lift = VectorScale(sn, kLift);
            tModelDecalPiece& piece = pieces[count++];
            piece.m_brush = b;
            piece.m_side = k;
            piece.m_firstVertex = vertexCount;
            piece.m_vertexCount = n0;
            for (int i = 0; i < n0; ++i)
            {
                vertices[vertexCount] = cur[i];
                vertices[vertexCount].m_pos = VectorAdd(cur[i].m_pos, lift);
                ++vertexCount;
            }
        }
    }
    *pieceCount = count;
    UNGUARD;
}

void cBspModelDecals::AddDecal(const cVector3& point, cVector3& normal, int style)
{
    GUARD("cBspModelDecals::AddDecal");
    // Normalises the caller's own vector, not a copy.
    normal.Normalize();
    float rect[4], half = 0.0f;
    int shader = -1;
    SetStyle(style, rect, &shader, &half);
    if (shader < 0)
        return;
    tModelDecalPiece pieces[kMaxPieces];
    tBspMeshVertex* vertices =
        static_cast<tBspMeshVertex*>(SMALLOC(sizeof(tBspMeshVertex) * kMaxPieces * kMaxVertices));
    int count = 0;
    SplitRect(point, normal, rect, half, 0.0f, pieces, &count, vertices);
    // Closes the gaps that the lift opens between pieces meeting at an edge. At a right angle the
    // copies of a corner lie 0.008 along two different axes, about 0.0113 apart, and both move to
    // the midpoint.
    for (int x = 0; x < count; ++x)
        for (int y = 0; y < count; ++y)
        {
            if (x == y)
                continue;
            for (int i = 0; i < pieces[x].m_vertexCount; ++i)
                for (int j = 0; j < pieces[y].m_vertexCount; ++j)
                {
                    cVector3& a = vertices[pieces[x].m_firstVertex + i].m_pos;
                    cVector3& b = vertices[pieces[y].m_firstVertex + j].m_pos;
                    if (VectorSubtract(a, b).Length() < kWeldDistance)
                    {
                        const cVector3 mid((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f);
                        a = b = mid;
                    }
                }
        }
    // Without a decal manager there is no table, and the pieces are stored without the material
    // test.
    const tMaterial* table = g_decalManager ? g_decalManager->m_materials : nullptr;
    for (int k = 0; k < count; ++k)
    {
        const tModelDecalPiece& piece = pieces[k];
        if (table)
        {
            // A side whose material has no bullet-hole styles takes no decal; a side without a
            // shader or with a material number outside the table takes none either.
            const int sideShader = m_owner->m_brushes[piece.m_brush].m_sides[piece.m_side].m_shader;
            const int material = sideShader >= 0 && g_bspRenderServices
                                     ? g_bspRenderServices->GetMaterial(sideShader)
                                     : -1;
            if (material < 0 || material >= kMaterialCount || table[material].nDecals <= 0)
                continue;
        }
        const int n = piece.m_vertexCount;
        // The scratch array is freed below, while the record keeps its arrays until DelDecal, so
        // each piece gets its own copies.
        tBspMeshVertex* v = static_cast<tBspMeshVertex*>(SMALLOC(sizeof(tBspMeshVertex) * n));
        memcpy(v, vertices + piece.m_firstVertex, sizeof(tBspMeshVertex) * n);
        uint16_t* idx = static_cast<uint16_t*>(SMALLOC(sizeof(uint16_t) * 3 * (n - 2)));
        // A fan around vertex 0, wound against the vertex order: five vertices give (0,2,1),
        // (0,3,2), (0,4,3). SplitRect returns no piece with fewer than three vertices, so n - 2 is
        // at least 1.
        for (int i = 0; i < n - 2; ++i)
        {
            idx[3 * i] = 0;
            idx[3 * i + 1] = (uint16_t)(i + 2);
            idx[3 * i + 2] = (uint16_t)(i + 1);
        }
        AddDecalData(piece.m_brush, piece.m_side, shader, v, n, idx, 3 * (n - 2), point);
    }
    SFREE(vertices);
    UNGUARD;
}

void cBspModelDecals::AddDecalData(int brush, int side, int shader, tBspMeshVertex* vertices,
                                   int vertexCount, uint16_t* indices, int indexCount,
                                   const cVector3& point)
{
    GUARD("cBspModelDecals::AddDecalData");
    // In a full ring the head slot still holds the oldest decal; it must be freed and unlinked
    // before the slot is overwritten.
    if (!m_empty && m_head == m_tail)
        DelDecal();
    tRecord& r = m_records[m_head];
    r.m_brush = brush;
    r.m_side = side;
    r.m_spare = 0;
    r.m_shader = shader;
    r.m_vertexCount = vertexCount;
    r.m_vertices = vertices;
    r.m_indexCount = indexCount;
    r.m_indices = indices;
    r.m_point = point;
    r.m_life = -1.0f;
    r.m_next = -1;
    r.m_prev = -1;
    if (tModelSide* s = OwnerSide(brush, side))
    {
        if (s->m_firstDecal < 0)
            s->m_firstDecal = m_head;
        else
        {
            int last = s->m_firstDecal;
            while (m_records[last].m_next >= 0)
                last = m_records[last].m_next;
            m_records[last].m_next = m_head;
            r.m_prev = last;
        }
    }
    m_head = (m_head + 1) % m_capacity;
    m_empty = 0;
    ++m_count;
    // The single-precision 0.9 times 80 lies just below 72: the fade starts with the 72nd.
    if ((double)m_count > (double)m_capacity * (double)0.9f)
    {
        // Each add above the threshold starts the fade of one more decal, the oldest still
        // permanent. The loop tests at its end because a full ring starts with i equal to the
        // head.
        int i = m_tail;
        do
        {
            if (m_records[i].m_life < 0.0f)
            {
                m_records[i].m_life = m_fadeTime;
                break;
            }
            i = (i + 1) % m_capacity;
        } while (i != m_head);
    }
    UNGUARD;
}

void cBspModelDecals::DelDecal()
{
    GUARD("cBspModelDecals::DelDecal");
    if (m_empty)
        return;
    tRecord& r = m_records[m_tail];
    if (r.m_vertices)
        SFREE(r.m_vertices);
    if (r.m_indices)
        SFREE(r.m_indices);
    r.m_vertices = nullptr;
    r.m_indices = nullptr;
    // Unlinking needs the record's own links and side, so it comes before the slot is given up.
    // With no predecessor, the side's first index moves on to the next decal.
    if (r.m_prev >= 0)
        m_records[r.m_prev].m_next = r.m_next;
    else if (tModelSide* s = OwnerSide(r.m_brush, r.m_side))
        s->m_firstDecal = r.m_next;
    if (r.m_next >= 0)
        m_records[r.m_next].m_prev = r.m_prev;
    m_tail = (m_tail + 1) % m_capacity;
    // After a removal, equal indices can only mean empty.
    if (m_tail == m_head)
        m_empty = 1;
    --m_count;
    UNGUARD;
}

void cBspModelDecals::Update(float elapsed)
{
    GUARD("cBspModelDecals::Update");
    if (m_empty)
        return;
    int i = m_tail;
    do
    {
        tRecord& r = m_records[i];
        // Lives are handed out from the oldest onwards, so the first permanent record ends the
        // fading run.
        if (r.m_life < 0.0f)
            break;
        const int next = (i + 1) % m_capacity;
        r.m_life -= elapsed;
        // Several decals can go in one call, since the next record becomes the tail after a
        // deletion. A waiting one is held at 0 because a negative life would mark it permanent.
        if (r.m_life <= 0.0f)
        {
            // Only the oldest can go; a younger one waits at 0 until it is the oldest.
            if (i == m_tail)
                DelDecal();
            else
                r.m_life = 0.0f;
        }
        i = next;
    } while (!m_empty && i != m_head);
    UNGUARD;
}

// Walks the edges once, copying kept vertices and adding one where an edge crosses. Fewer than
// three input vertices give 0, and the result itself may have fewer than three, so callers must
// check. The plane normal must be of unit length, and in and out must be different arrays.
int CutMeshPolyByPlane(const tBspPlane& plane, int count, const tBspMeshVertex* in, int* outCount,
                       tBspMeshVertex* out)
{
    int n = 0;
    if (count >= 3)
    {
        if (count > cBspModelDecals::kMaxVertices)
            count = cBspModelDecals::kMaxVertices;
        float d[cBspModelDecals::kMaxVertices];
        const cVector3 onPlane = VectorScale(plane.m_normal, plane.m_dist);
        for (int i = 0; i < count; ++i)
            d[i] = DotProduct(VectorSubtract(in[i].m_pos, onPlane), plane.m_normal);
        for (int i = 0; i < count && n < cBspModelDecals::kMaxVertices; ++i)
        {
            const int j = (i + 1) % count;
            if (d[i] >= 0.0f)
                out[n++] = in[i];
            // Strict on both sides: a vertex exactly on the plane was already copied, so an edge
            // ending there adds no duplicate, and the divisor below cannot be zero.
            const bool crosses = (d[i] > 0.0f && d[j] < 0.0f) || (d[i] < 0.0f && d[j] > 0.0f);
            if (crosses && n < cBspModelDecals::kMaxVertices)
            {
                // The share of the edge before the crossing: distances 1 and -3 give 1 / 4, a
                // quarter of the way from i to j.
                const float f = fabsf(d[i]) / (fabsf(d[i]) + fabsf(d[j]));
                tBspMeshVertex& v = out[n++];
                v.m_pos.Set(in[i].m_pos.x + (in[j].m_pos.x - in[i].m_pos.x) * f,
                            in[i].m_pos.y + (in[j].m_pos.y - in[i].m_pos.y) * f,
                            in[i].m_pos.z + (in[j].m_pos.z - in[i].m_pos.z) * f);
                v.m_normal = in[i].m_normal;
                v.m_u = in[i].m_u + (in[j].m_u - in[i].m_u) * f;
                v.m_v = in[i].m_v + (in[j].m_v - in[i].m_v) * f;
            }
        }
    }
    *outCount = n;
    return n;
}

// cBspModelDecals: the ring of a brush model's decals, their cutting onto the model's sides and
// their drawing with the model.

#include "world/brushmodel/BspModelDecals.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "world/brushmodel/BspModel.h"

#include <cmath>
#include <cstring>

cBspModelDecals::cBspModelDecals(cBspModel* owner)
{
    GUARD("cBspModelDecals::cBspModelDecals");
    m_fadeTime = 2.0f;
    m_count = 0;
    m_capacity = kCapacity;
    m_records = static_cast<tRecord*>(SMALLOC(sizeof(tRecord) * kCapacity));
    memset(m_records, 0, sizeof(tRecord) * kCapacity);
    m_head = m_tail = 0;
    m_empty = 1;
    m_owner = owner;
    UNGUARD;
}

cBspModelDecals::~cBspModelDecals()
{
    static constexpr const char* kTraceName = "cBspModelDecals::~cBspModelDecals";
    while (!m_empty)
        DelDecal();
    SFREE(m_records);
}

tModelSide* cBspModelDecals::OwnerSide(int brush, int side) const
{
    if (!m_owner || brush < 0 || brush >= m_owner->m_brushCount)
        return nullptr;
    tModelBrush& b = m_owner->m_brushes[brush];
    return side >= 0 && side < b.m_sideCount ? &b.m_sides[side] : nullptr;
}

void cBspModelDecals::AddDecalData(int brush, int side, int shader, tBspMeshVertex* vertices,
                                   int vertexCount, uint16_t* indices, int indexCount,
                                   const cVector3& point)
{
    GUARD("cBspModelDecals::AddDecalData");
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
    if (r.m_prev >= 0)
        m_records[r.m_prev].m_next = r.m_next;
    else if (tModelSide* s = OwnerSide(r.m_brush, r.m_side))
        s->m_firstDecal = r.m_next;
    if (r.m_next >= 0)
        m_records[r.m_next].m_prev = r.m_prev;
    m_tail = (m_tail + 1) % m_capacity;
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
        if (r.m_life < 0.0f)
            break;
        const int next = (i + 1) % m_capacity;
        r.m_life -= elapsed;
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
            const bool crosses = (d[i] > 0.0f && d[j] < 0.0f) || (d[i] < 0.0f && d[j] > 0.0f);
            if (crosses && n < cBspModelDecals::kMaxVertices)
            {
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

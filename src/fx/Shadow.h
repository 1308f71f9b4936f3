#pragma once
// cShadow: the blob shadow of one model entity on the client, a soft dark spot cut onto the level
// surfaces under the entity's shadow point. The higher the point above the surface, the larger
// and fainter the spot; 3 units up it is gone. The polygons are cached and rebuilt only when the
// point moves or the angle turns, so a standing entity costs no ray and no clipping per frame,
// only the queuing of its fans into the shared dynamic buffers.
//
// Not an entity: the client makes one for each model entity that arrives with property 0x40 and
// the entity deletes it with itself. The shader "fx_shadow" must already be loaded (looked up,
// no reference taken); without it there is no shadow. Main thread only.

#include "foundation/math/Vector3.h"
#include "fx/FXFan.h"
#include "world/decal/DecalClip.h"

#include <bit>
#include <cstdint>

class cShadow
{
public:
    cShadow();
    virtual ~cShadow();

    // Forgets the polygons and looks the shader up.
    void Spawn();
    // Rebuilds the polygons when needed and queues them; the point is the entity's shadow point,
    // the angle its yaw in degrees. Inline for a standing entity (the very same point and angle,
    // which compare as moved by 0 and never rebuild): every frame of every shadow takes it.
    void Draw(const cVector3& point, float angle)
    {
        if (!m_bFirstDraw && m_nShader != -1 && SameBits(point.x, m_lastPos.x) &&
            SameBits(point.y, m_lastPos.y) && SameBits(point.z, m_lastPos.z) &&
            SameBits(angle, m_fLastAngle))
            PushFans();
        else
            DrawMoved(point, angle);
    }

    cVector3 m_lastPos;
    float m_fLastAngle;
    int32_t m_nShader;
    int32_t m_nParts;
    tDecalPiece m_parts[kMaxSplitPieces];
    tDecalVertex m_vertices[kMaxSplitPieces * kMaxSplitVerts];
    // Set by Spawn: the next Draw rebuilds whatever the point.
    int32_t m_bFirstDraw;
    // Rebuilds since the object was made (the tests and the statistics read it).
    int32_t m_nBuilds;

private:
    static bool SameBits(float a, float b)
    {
        return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
    }
    // Draw when the point or the angle may have changed.
    void DrawMoved(const cVector3& point, float angle);
    // Queues the polygons' fans, up to the first without a vertex.
    void PushFans() const
    {
        if (!render)
            return;
        for (int i = 0; i < m_nParts && m_parts[i].m_vertexCount >= 1; ++i)
        {
            render->SetShader(m_nShader);
            FXPushPolygonFan(m_vertices + m_parts[i].m_firstVertex, m_parts[i].m_vertexCount);
        }
    }
    // Casts the ray and cuts the polygons again; 0 when nothing is to be drawn this frame (the
    // ray found no surface), 1 otherwise (the polygons stay as they were on a wall).
    int Rebuild(const cVector3& point, float angle);
};

#pragma once
// The polygons that SplitRect cuts (pools, blob shadows) queued as fans of world-space vertices.

#include "render/Render.h"
#include "world/decal/DecalClip.h"

#include <cstdint>

// The indices of a fan of up to 32 vertices, (0, j + 2, j + 1) for j from 0: a fan of n vertices
// uses the first 3 (n - 2), the same for every polygon.
struct tFXFanIndices
{
    constexpr tFXFanIndices() : m_indices()
    {
        for (int j = 0; j < kMaxSplitVerts - 2; ++j)
        {
            m_indices[3 * j] = 0;
            m_indices[3 * j + 1] = uint16_t(j + 2);
            m_indices[3 * j + 2] = uint16_t(j + 1);
        }
    }
    uint16_t m_indices[3 * (kMaxSplitVerts - 2)];
};
inline constexpr tFXFanIndices kFXFanIndices;

// Queues one polygon of a cut square as a fan of world-space vertices with the renderer's current
// shader; nothing for fewer than three vertices.
inline void FXPushPolygonFan(const tDecalVertex* vertices, int count)
{
    if (count < 3 || count > kMaxSplitVerts)
        return;
    render->PushDynamicElements(vertices, count, kFXFanIndices.m_indices, 3 * (count - 2),
                                int(sizeof(tDecalVertex)), RENDER_SPACE_WORLD);
}

#pragma once
// The records of the shadow projection onto the level: what a shadow-casting model gets for one
// light (the light camera and the receiver geometry cut out of the visible level), and the
// receiver vertices it draws with the light's shadow shader.

#include "foundation/math/Vector3.h"

#include <cstdint>

inline constexpr int kShadowMaxVertices = 1024;
inline constexpr int kShadowMaxIndices = 3072;
inline constexpr int kShadowMaxPolygons = 256;
inline constexpr int kShadowMaxWinding = 256;

// A receiver vertex: position, colour (only the alpha byte set), u, v.
struct tShadowVertex
{
    cVector3 m_pos;
    uint32_t m_colour;
    float m_u;
    float m_v;
};
static_assert(sizeof(tShadowVertex) == 24, "receiver vertices are the 24-byte effect vertex");

struct tShadowProjection
{
    int32_t m_vertexCount;
    tShadowVertex* m_vertices;
    int32_t m_indexCount;
    uint16_t* m_indices;
    cVector3 m_eye;       // the box centre moved along the light onto the box's top plane
    cVector3 m_axisA;     // horizontal axis across the light
    cVector3 m_axisB;     // L x A, the light camera's up
    cVector3 m_direction; // L, towards the receivers
    float m_width;
    float m_height;
};

// One receiver polygon of a projection: its points in the point array.
struct tShadowPolygon
{
    int32_t m_pointCount;
    int32_t m_firstPoint;
    uint32_t m_colour; // green uncut, red cut; for debugging only
};

// Keeps the part of a convex winding on the inner side of the plane (n . p - d <= 0); returns
// the number of points written to out (at most count + 1 are written, and never more than
// capacity).
int ClipWinding(const cVector3* winding, int count, const cVector3& normal, float dist,
                cVector3* out, int capacity);

#pragma once
// The geometric records of the math unit and their builders: the plane tPlane, the ray tRay and
// the oriented box tBox, which carries besides its centre, extents and axes everything its users
// test against: eight corners and six outward face planes, derived whenever the box moves.
// RaySeparated tests on the horizontal plane whether a view ray crosses a segment ahead of the
// viewer. Degenerate input gives degenerate records (zero normals, zero directions), never a
// report.

#include <cstdint>

#include "foundation/math/Matrix3.h"
#include "foundation/math/Matrix4.h"
#include "foundation/math/Vector3.h"

// A plane: the points p with m_normal . p == m_dist; p lies in front when m_normal . p > m_dist.
// The same record as the level file's planes. The type and the sign bits are set by the level
// loader and the camera, never by the builders here.
struct tPlane
{
    cVector3 m_normal;
    float m_dist;
    uint16_t m_type;      // 0, 1, 2: facing the X, Y or Z axis; above 2 any other
    uint16_t m_signBits;  // bit i set when m_normal[i] < 0
};
static_assert(sizeof(tPlane) == 20, "tPlane is the 20-byte level plane record");

// A ray: its direction is unit length unless it was built from two equal points.
struct tRay
{
    cVector3 m_origin;
    cVector3 m_dir;
};

// An oriented box. Corners are the centre plus (+-a, +-b, +-c) with a, b, c the axes scaled by
// their extents, in the order (+++), (++-), (+--), (+-+), (-++), (-+-), (---), (--+). Planes, with
// outward normals: +axis 0 through corner 0, -axis 0 through corner 4, +axis 1 through corner 0,
// -axis 1 through corner 2, +axis 2 through corner 0, -axis 2 through corner 1. A point is inside
// when it is in front of none of them.
struct tBox
{
    cVector3 m_center;
    float m_extents[3];
    cVector3 m_axes[3];
    float m_radius;  // of the bounding sphere; set by MakeBox only
    cVector3 m_corners[8];
    tPlane m_planes[6];
};

// Centre 0, the world axes, the given half-sizes; corners and planes derived.
void MakeBox(float extent0, float extent1, float extent2, tBox& box);
// Derives the corners and planes from centre, extents and axes.
void TransformBox(tBox& box);
// Turns the axes by M, then derives.
void TransformBox(tBox& box, const cMatrix3& M);
// Turns the axes by M's rotation and moves the centre by M's translation (the centre is not
// turned), then derives.
void TransformBox(tBox& box, const cMatrix4& M);
void TransformBoxRel(tBox& box, const cMatrix3& M);
void TransformBoxRel(tBox& box, const cMatrix4& M);
// The axes become the rows of M (the world axes turned by M), then derives.
void TransformBoxAbs(tBox& box, const cMatrix3& M);
// Derives corners and planes from the axes turned by M but keeps the stored axes.
void TransformBoxWMAxis(tBox& box, const cMatrix3& M);

// Origin point 0, direction towards point 1 normalised (zero when the points are equal).
void MakeRay(const cVector3& p0, const cVector3& p1, tRay& ray);
// Through three points: normal (p1 - p0) x (p2 - p0) normalised, distance normal . p0.
void MakePlane(const cVector3& p0, const cVector3& p1, const cVector3& p2, tPlane& plane);
// Through a ray and a point: normal (point - origin) x direction normalised, distance
// normal . point.
void MakePlane(const tRay& ray, const cVector3& point, tPlane& plane);
// A normal (taken as it is) and a point on the plane.
void MakePlane(const cVector3& normal, const cVector3& point, tPlane& plane);
// Turns the normal by M; the distance stays.
void PlaneTransform(tPlane& plane, const cMatrix3& M);

// 1 when, seen from above (x and z; heights play no part), the view ray from the position along
// the view angles (degrees) crosses the segment A-B strictly ahead of the position; 0 otherwise,
// also when both ends lie on the same side of the ray's line or the segment runs parallel to it.
int RaySeparated(const cVector3& position, const cVector3& viewAngles, const cVector3& a, const cVector3& b);

// --- Frame changes of an oriented box and the ray against it ---
// The axes argument is the box's own axes (box.m_axes), passed apart so that a caller can hand
// in turned axes. A local point (x, y, z) lies at centre + x X + y Y + z Z. In the axis-order
// forms, order k lists the local components starting at axis k: 0 (x, y, z), 1 (y, z, x),
// 2 (z, x, y); any other order places the point at the centre (Local2World) or writes nothing
// (World2Local).
cVector3& Local2World(const cVector3& local, const tBox& box, const cVector3* axes, cVector3& out);
cVector3& Local2World(const cVector3& localDir, const cVector3* axes, cVector3& out);
cVector3& Local2World(const cVector3& local, const tBox& box, const cVector3* axes, int axisOrder,
                      cVector3& out);
const cVector3* World2Local(const cVector3& point, const tBox& box, const cVector3* axes,
                            cVector3& out);
cVector3& World2Local(const cVector3& dir, const cVector3* axes, cVector3& out);
void World2Local(const cVector3& point, const tBox& box, const cVector3* axes, int axisOrder,
                 cVector3& out);

// Whether the ray's whole line (crossings behind the origin count) meets a face of the box. The
// direction is taken as it is; an axis whose local direction is within 0.001 of zero is skipped.
int RayInBox(const tRay& ray, const tBox& box);
// The face crossing of smallest parameter along the whole line (a box behind the origin, or the
// face behind an origin inside, is reported), written as a world point; 1 when there is one,
// else 0 and out untouched. The earlier face in the order +x, -x, +y, -y, +z, -z wins a tie.
int RayInBox(const tRay& ray, const tBox& box, cVector3& out);

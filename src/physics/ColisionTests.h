#pragma once
// The collision primitives: free functions over plain shape records (spheres, upright cylinders,
// oriented boxes of the math unit, planes, rays and segments) and the contact record that the
// pair tests fill. The physics step, the model code (bone boxes) and the world code (a point
// against a bounding box) call them.
//
// Promises: every function is stateless, allocates nothing, raises no error and computes in
// single precision. A pair test reads nothing from the contact record and writes only the fields
// its comment names; when it returns 0 the record's contents mean nothing. Pair tests report the
// normal from their first shape into their second. Cylinders are upright: their axis is the
// world y axis and the axis field is never read. Values strictly between -0.001 and 0.001 count
// as parallel.

#include "entity/AABB.h"
#include "foundation/math/Geometry.h"
#include "foundation/math/Vector3.h"

#include <cstdint>

struct tSphere
{
    cVector3 m_center;
    float m_radius;
};

struct tCylinder
{
    cVector3 m_center;
    cVector3 m_axis; // kept, never read: every cylinder is upright
    float m_radius;
    float m_halfHeight;
    float m_boundRadius; // sqrt(radius^2 + halfHeight^2)
};

// One contact: point and normal in world, depth positive when the shapes overlap. The second
// vector belongs to the physics manager (the body's reference position for a level contact).
struct tColisionInfo
{
    cVector3 m_point;
    cVector3 m_refPos;
    cVector3 m_normal;
    float m_depth;
    cVector3 m_points[15]; // penetrating corners (BoxVsPlane; BoxVsBox face contacts)
    int8_t m_nPoints;      // their count (the level merge writes its group size)
    int32_t m_edgeContact; // BoxVsPlane: exactly two corners share the deepest depth
    int32_t m_faceContact; // BoxVsPlane: three or four do
};

// Out-code bits of the PointRelBox family: at most one bit of each pair is set.
enum
{
    kOutPosX = 1,
    kOutNegX = 2,
    kOutPosY = 4,
    kOutNegY = 8,
    kOutPosZ = 16,
    kOutNegZ = 32,
};

void MakeSphere(float radius, tSphere& sphere);
void makeCylinder(float radius, float halfHeight, tCylinder& cylinder);

// --- points ---
// Points on a face, cap or side count as inside.
int PointInBox(const cVector3& point, const tBox& box);
int PointInCylinder(const cVector3& point, const tCylinder& cylinder);

// --- planes, rays, segments ---
// The segment is two points, start then end. 1 when it crosses the plane within its length; the
// crossing of the forward line is written even when the segment stops short (result 0).
int PlaneVsSegment(const tPlane& plane, const cVector3* segment, cVector3& out);
// The line's crossing for any sign of its parameter; 0 only when parallel.
int PlaneVsRay(const tPlane& plane, const tRay& ray, cVector3& out);
// Rays are whole lines (crossings behind the origin count); the direction is taken as unit.
int RayInSphere(const tRay& ray, const tSphere& sphere);
int RayInSphere(const tRay& ray, const tSphere& sphere, cVector3& out);
int RayInCylinder(const tRay& ray, const tCylinder& cylinder);
int RayInCylinder(const tRay& ray, const tCylinder& cylinder, cVector3& out);

// --- contacts ---
// Writes point, normal (the plane's) and depth; 1 unless the sphere lies wholly in front.
int SphereVsPlane(const tSphere& sphere, const tPlane& plane, tColisionInfo& rec);
// Normal from A to B; 1 when the depth exceeds 0.001.
int SphereVsSphere(const tSphere& a, const tSphere& b, tColisionInfo& rec);
// Box against plane: every field of the record. transform: derive the corners first.
int BoxVsPlane(tBox& box, const tPlane& plane, tColisionInfo& rec, int transform);
int CylinderVsPlane(const tCylinder& cylinder, const tPlane& plane, tColisionInfo& rec);
// Normal from the sphere into the box; point, normal and depth.
int SphereVsBox(const tSphere& sphere, tBox& box, tColisionInfo& rec, int transform);
int SphereVsCylinder(const tSphere& sphere, const tCylinder& cylinder, tColisionInfo& rec);
int CylinderVsCylinder(const tCylinder& a, const tCylinder& b, tColisionInfo& rec);
// Decided by the least overlap of the two shapes, which is also the depth, its direction the
// normal (from the cylinder into the box); the face rules choose the point, and a cap pressed on
// a face lying flat on it lists the corners of what they share.
int CylinderVsBox(const tCylinder& cylinder, tBox& box, tColisionInfo& rec, int transform);
// The separating-axis test of two oriented boxes (centres, half-sizes and axes only); normal
// from A to B. The previous positions and the last argument are not read.
int BoxVsBox(const tBox& a, const tBox& b, const cVector3* prevA, const cVector3* prevB,
             tColisionInfo& rec, int unused);
// Parameters of the closest points P0 + t D0 and P1 + s D1 of two lines that are not parallel.
int LineVsLine(float& t, float& s, const cVector3& p0, const cVector3& d0, const cVector3& p1,
               const cVector3& d1);

// --- out-codes ---
// Of a local point against the half-sizes.
uint8_t PointRelBox(const cVector3& local, const tBox& box);
// Against the half-sizes grown by 0.001.
uint8_t PointRelBox1(const cVector3& local, const tBox& box);
// Of a world point against an axis-aligned box grown by the margin (on the grown face: inside).
uint8_t PointRelBox1(const cVector3& point, const tAABB& box, float margin);
// Against the half-sizes grown by one margin per axis.
uint8_t PointRelBox2(const cVector3& local, const tBox& box, float marginX, float marginY,
                     float marginZ);

// --- what CylinderVsBox weighed, for reading a failing case ---
enum eCylinderBoxSlotKind
{
    CBS_FACE = 0,     // normal: minus the face's outward normal
    CBS_CAP_UP = 1,   // (0, 1, 0)
    CBS_CAP_DOWN = 2, // (0, -1, 0)
    CBS_OWN = 3,      // the slot's own normal
};
struct tCylinderBoxSlot
{
    float m_depth; // 9999999 when empty
    int m_kind;
    cVector3 m_point;
    cVector3 m_normal; // CBS_OWN only
};
struct tCylinderBoxTrace
{
    // Per face +x, -x, +y, -y, +z, -z: 0 tested, 1 parallel to the axis, 2 no side line reaches
    // its plane within the height (all 2: the shapes are apart, no face was cut).
    int m_skipped[6];
    tCylinderBoxSlot m_slots[6][9]; // 0-3 corners, 4-7 edges, 8 cap or side-line ends
    float m_choice[6];              // the face's kept depth (9999999 none)
    int m_sideContact; // no face rule found the contact: 1 the upright side gave its point, 2 the
                       // least overlap's normal did
    int m_winnerFace;  // face and slot of the reported contact, -1 none
    int m_winnerSlot;
};
// CylinderVsBox that also fills the trace (null: none).
int CylinderVsBoxTraced(const tCylinder& cylinder, tBox& box, tColisionInfo& rec, int transform,
                        tCylinderBoxTrace* trace);
// The trace as text, one line per face and non-empty slot.
void FormatCylinderBoxTrace(const tCylinderBoxTrace& trace, char* out, int size);

#pragma once
// cCamera: the viewpoint of every draw. A projection (perspective or parallel), a view built from
// a position and three axes, the frustum derived from both, and the walk, free and fly models
// that move it from per-frame input. It answers box-in-view tests and picking rays, and gives
// the renderer the depth and extent of the plane on which 2D primitives are laid out.
//
// What it promises:
// - Row vectors and Direct3D matrices (translation in row 3); view space is left-handed, x
//   right, y up, z forward. Angles are degrees: x pitch (positive looks down), y yaw (positive
//   turns +z towards +x), z roll.
// - After every operation that changes the view, m_mWorld is the inverse of m_mView and the
//   frustum is rebuilt; a perspective projection change rebuilds it too. SetParalel does not:
//   the frustum follows at the next view change. Move operations only move m_vPos; the view
//   follows at the next Apply.
// - Degenerate input never puts NaN or infinity into the matrices: a projection with a field of
//   view outside (0, 180), a non-positive aspect, ratio or near plane, a far plane not beyond
//   the near one (or a parallel view of no width, height or depth), and a rotation or view
//   matrix without a usable forward axis leave the camera as it was. Zero vectors are never
//   normalised.
// - Copies are plain member-wise copies (the renderer and the menus copy whole cameras).
// Main thread only.

#include "entity/AABB.h"
#include "foundation/math/Geometry.h"
#include "foundation/math/Matrix3.h"
#include "foundation/math/Matrix4.h"
#include "foundation/math/Vector3.h"

#include <cstdint>

// Plane bits of the clip-code box tests.
enum : int
{
    CAMERA_CLIP_LEFT = 0x01,
    CAMERA_CLIP_RIGHT = 0x02,
    CAMERA_CLIP_TOP = 0x04,
    CAMERA_CLIP_BOTTOM = 0x08,
    CAMERA_CLIP_NEAR = 0x10,
    CAMERA_CLIP_FAR = 0x20,
    CAMERA_CLIP_ALL = 0x3F,
};

// Draw flags of a frame (m_nDrawFlags).
enum : int
{
    CAMERA_DRAW_ZOOM = 0x01,        // a scope or binocular zoom is drawn
    CAMERA_DRAW_NOLIGHTMAP = 0x80,  // the level is drawn fully lit, without light maps
};

class cCamera
{
public:
    cCamera();
    virtual ~cCamera();

    // --- projection ---
    void SetProjection(float fov, float aspect, float ratio, float znear, float zfar);
    // The stored values; turns a parallel camera back into a perspective one.
    void SetProjection();
    // In parallel mode these only store the value.
    void SetFov(float fov);
    void SetAspect(float aspect);
    void SetRatio(float ratio);
    void SetZNear(float znear, float zfar);
    void SetParalel(float width, float height, float znear, float zfar);
    void SetParalel();
    // In perspective mode this only stores the two values.
    void SetWidthHeight(float width, float height);
    void CalculatePerspectiveMatrix();
    void CalculateParalelMatrix();

    // --- view ---
    void SetPosition(const cVector3& pos);
    void SetRotation(float x, float y, float z);
    // The rows of m are the camera axes.
    void SetRotation(const cMatrix3& m);
    // m is the view transform itself.
    void SetMatrix(const cMatrix4& m);
    void SetTarget(const cVector3& eye, const cVector3& at, const cVector3& up);

    // --- camera models: a Move, then the matching Apply, once a frame ---
    void FreeMove(const cVector3& d);
    void FlyMove(const cVector3& d);
    void WalkMove(const cVector3& d);
    void WalkApply();
    void FlyApply();
    void FreeApply();

    // --- frustum and queries ---
    void GetFrustumNormals();
    // Clip-code test in view space for hierarchical culling: clip holds the planes still to be
    // tested (CAMERA_CLIP_*) and receives the planes the box crosses; false (clip untouched)
    // when the box lies wholly outside one of them.
    bool BoxInView(const tAABB& box, int& clip) const;
    bool BoxInView(const cVector3 corners[8], int& clip) const;
    // Eight points against all six planes in view space; planes receives the OR of the corner
    // codes (0x01 near, 0x02 far, 0x04 left, 0x08 right, 0x10 bottom, 0x20 top).
    bool BoxInViewSpace(const cVector3 corners[8], int& planes) const;
    // Eight points against the stored frustum normals; planes as BoxInViewSpace gives them.
    bool BoxInViewPlanes(const cVector3 corners[8], int& planes) const;
    // Unit direction from the camera through a point of the near plane, (0, 0) the left-bottom
    // and (1, 1) the right-top corner of the view.
    void GetRay(const float point[2], cVector3& dir) const;
    // Queues the twelve frustum edges as 3D lines through the renderer.
    void DrawFrustum(uint32_t color) const;

    int32_t m_nProjection;  // 0 perspective, 1 parallel
    float m_fFov;           // horizontal field of view, degrees
    float m_fAspect;        // vertical-to-horizontal extent factor
    float m_fRatio;         // correction divisor of the vertical extent
    float m_fZNear;
    float m_fZFar;
    float m_fWidth;         // parallel view width
    float m_fHeight;        // parallel view height
    cMatrix4 m_mProj;
    float m_fTanX;          // horizontal half extent at depth 1
    float m_fTanY;          // vertical half extent at depth 1
    float m_fPlaneDepth;    // view depth of the 2D plane
    float m_fPlaneWidth;    // width of the view at that depth
    float m_fPlaneHeight;   // height of the view at that depth
    cVector3 m_vPos;
    cVector3 m_vAngles;     // pitch, yaw, roll in degrees
    cMatrix4 m_mView;       // world to view
    cMatrix4 m_mWorld;      // view to world, the inverse of m_mView
    cVector3 m_vRight;
    cVector3 m_vUp;
    cVector3 m_vDir;
    int32_t m_nDrawFlags;
    // Eye; near right-bottom, right-top, left-top, left-bottom; far the same.
    cVector3 m_vFrustum[9];
    // Unit outward normals of the near, far, left, right, bottom and top planes.
    cVector3 m_vFrustumNormal[6];
    tPlane m_frustumPlane[6];
    cVector3 m_vAngleDelta; // the last change of m_vAngles, consumed by FreeApply

private:
    // m_mView by look-at from the position and the stored axes, its inverse and the frustum.
    void RebuildView();
    // The 2D plane values of the current projection mode.
    void SetPlaneValues();
    // Angles and axes from the rows of a rotation; false when the forward row has no length.
    bool TakeRotationRows(const cVector3& right, const cVector3& up, const cVector3& forward);
    // The clip-code test on the view coordinates of eight corners.
    bool ClipCodes(const float x[8], const float y[8], const float z[8], int& clip) const;
    void WalkFlyApply(bool keepRoll);
};

#pragma once
// cBspModel: a movable piece of level geometry (a door, a mover, a breakable object, a broken
// world brush, a piece of debris). Convex brushes whose sides are polygons, kept in model space;
// a position and a rotation from which Update derives the world-space side planes, the brush
// and model bounds and the render matrix. One triangle mesh per shader for drawing, and its own
// ring of decals in model space (cBspModelDecals), so that they move with it.
//
// Promises:
// - SetPos and SetRot only mark (dirty bit 0 moved, bit 1 rotated); nothing is derived until
//   Update, which Draw runs itself. The ray tests read the world planes as they are: callers
//   update first.
// - Model-space geometry never changes after construction, except by GenerateShaderList, which
//   re-centres a fresh piece of a break.
// - The model owns every array it points to (brushes, sides, points, meshes, the decal list);
//   all of it comes from the checked allocator and goes back in the destructor.
// - Break never changes the broken model; its pieces are new models owned by the caller.
// - Main thread only.

#include "foundation/math/Matrix3.h"
#include "foundation/math/Matrix4.h"
#include "world/bsp/BspRecords.h"

#include <cstdint>

class cBspTree;
class cBspModelDecals;

// The in-memory forms of the level file's model records: the file holds block indices where
// these hold the arrays themselves.

// One polygon side of a brush. A point p is in front when p . normal - dist > 0; the brush lies
// behind all its sides. A texture coordinate is (p - dist * normal) . axis + offset.
struct tModelSide
{
    tBspPlane m_plane;      // model space
    int32_t m_shader;       // shader slot, -1 none
    int32_t m_pointCount;
    cVector3* m_points;     // owned, model space, the polygon in order
    cVector3* m_normals;    // owned, one per point
    cVector3 m_axisS;
    cVector3 m_axisT;
    float m_offsetS;
    float m_offsetT;
    cVector3 m_worldNormal; // derived by Update
    float m_worldDist;      // derived by Update
    float m_value;          // carried, unused
    int32_t m_firstDecal;   // head of the side's decal chain in the model's decal list, -1 none
};

// Brush flags of a model brush (the world brush flags keep their meaning).
enum
{
    MODEL_BRUSH_SINGLE_POLYGON = 0x1, // one side, no volume (a pane)
    MODEL_BRUSH_TRANSLUCENT = 0x4,    // does not block lines of sight
};

struct tModelBrush
{
    int32_t m_sideCount;
    tModelSide* m_sides; // owned
    int32_t m_flags;
    cVector3 m_centre;   // model space
    cVector3 m_axes[3];  // unit axes, model space
    cVector3 m_extents;  // half-sizes along the axes
    tAABB m_bounds;      // world space, derived by Update
};

struct tModelMesh
{
    int32_t m_shader; // shader slot, -1 none
    int32_t m_vertexCount;
    tBspMeshVertex* m_vertices; // owned, model space
    int32_t m_indexCount;
    uint16_t* m_indices;        // owned, three per triangle, relative to the mesh's vertices
};

// Dirty bits.
enum
{
    MODEL_DIRTY_MOVED = 0x1,
    MODEL_DIRTY_ROTATED = 0x2,
};

class cBspModel
{
public:
    // No brushes, no meshes, identity rotation and render matrix, an empty decal list, draw
    // value 1, nothing dirty.
    cBspModel();
    // A copy of the level's brush model of that index (the MODELS chunk). Both dirty bits set.
    cBspModel(cBspTree* tree, int modelIndex);
    // A one-brush model made of a world brush of the tree, centred on the brush's bounds. Both
    // dirty bits set. Sides without a surface are left out (and logged).
    cBspModel(cBspTree* tree, const tBspBrush& brush);
    virtual ~cBspModel();
    cBspModel(const cBspModel&) = delete;
    cBspModel& operator=(const cBspModel&) = delete;

    // Marks only when something changed: a coordinate differs, or an element by more than 1e-7.
    void SetPos(float x, float y, float z);
    void SetRot(const cMatrix3& rotation);
    void SetDrawColor(float value) { m_drawValue = value; }
    // Derives the world state when a dirty bit is set; nothing otherwise.
    void Update();
    // Updates when dirty, then draws the meshes with the render matrix (each mesh's shader
    // takes the draw value first), the rDrawPlanes side marks and the decals.
    void Draw();

    // 1 hit (the nearest brush wins), 0 none, -1 the start lies inside a brush. Fills the
    // record's point, brush, local point, local normal and side; the second form also the exit.
    int RayHit(const cVector3& start, const cVector3& end, tRayHit* hit);
    int RayHit(const cVector3& start, const cVector3& end, tRayHit* entry, tRayHit* exit);
    // 1 when no brush but a translucent one lies on the segment, else 0.
    int Point2Point(const cVector3& start, const cVector3& end);
    // Bitwise OR of the blend flags of the meshes' shaders.
    int Opaque() const;

    // --- breaking ---
    // Cuts the model at a world hit point along a world direction into pieces (radial, random or
    // pane cuts); *count and *pieces (a plain SMALLOC array) belong to the caller afterwards.
    void Break(const cVector3& hitPoint, const cVector3& hitDirection, int* count,
               cBspModel*** pieces);
    // 1 when both halves have brushes; 0 with a copy of the piece in the one non-empty output.
    static int SplitModelByPlane(const cBspModel* piece, const tBspPlane& plane, cBspModel** front,
                                 cBspModel** back);
    // 1 when cut (two new brushes); 0 with a copy of the brush in one output.
    static int SplitBrushByPlane(const tModelBrush& brush, const tBspPlane& plane,
                                 tModelBrush** front, tModelBrush** back);
    // 1 when cut (two new sides); 0 with a copy of the side in one output.
    static int SplitSideByPlane(const tModelSide& side, const tBspPlane& plane, tModelSide** front,
                                tModelSide** back);
    // 1 in front or on the plane (within 0.001), -1 behind, 0 on both sides.
    static int SideOnPlane(const tModelSide& side, const tBspPlane& plane);
    // Builds the piece's meshes (one per shader) and re-centres it on its vertices' middle.
    static void GenerateShaderList(cBspModel* piece);
    static cBspModel* Duplicate(const cBspModel* model);
    static tModelSide* Duplicate(const tModelSide& side);
    static tModelBrush* Duplicate(const tModelBrush& brush);
    // Deletes a side or brush made by the forms above (the record and its arrays).
    static void DeleteSide(tModelSide* side);
    static void DeleteBrush(tModelBrush* brush);

    // Members in the order of the design.
    cVector3 m_axes[3];
    float m_extents[3];
    tAABB m_bounds;
    int32_t m_brushCount;
    tModelBrush* m_brushes;
    cBspModelDecals* m_decals;
    cMatrix4 m_renderMatrix;
    float m_drawValue;
    cVector3 m_position;
    cVector3 m_prevPosition;
    cMatrix3 m_rotation;    // model to world: world = local * rotation + position
    cMatrix3 m_invRotation; // derived by Update
    int32_t m_meshCount;
    tModelMesh* m_meshes;
    int32_t m_dirty;

    // Splits the Break had to pass on uncut because a work list would have overflowed.
    static uint32_t s_overflowedSplits;
    // Brushes kept whole behind a plane they only touch within the tolerance, where sorting
    // their sides one by one would have split off a front of on-plane faces.
    static uint32_t s_onPlaneSplitsKept;

private:
    int RayHitBrush(const tModelBrush& brush, const cVector3& start, const cVector3& end,
                    cVector3* entryPoint, int* entrySide, cVector3* exitPoint, int* exitSide) const;
    void FillLocal(tRayHit* hit, int brush, int side) const;
};

// Marks each brush side that lies on its world plane with a dart when non-zero; registered by
// RegisterBrushModelConsoleVariables.
extern int rDrawPlanes;
void RegisterBrushModelConsoleVariables(class cConsoleEntries& console);

// The brush side's world plane type: 0, 1, 2 when that normal component exceeds 0.9999 in size
// (the first such axis), else 3 plus the axis of the largest component.
void GetPlaneType(tBspPlane& plane);
// Texture axes (1/64 world units) and offsets of a side from its plane.
void TexVecsFromPlane(tModelSide& side);
// Texture axes and offsets of a side that reproduce a world surface's texture coordinates, from
// its first three vertices. 1 done, 0 when the surface has no usable triangle.
int TexVecsFromSurf(const cBspTree& tree, int surface, tModelSide& side);
// Frees a side's arrays and a brush's sides (not the records themselves).
void FreeModelSide(tModelSide& side);
void FreeModelBrush(tModelBrush& brush);

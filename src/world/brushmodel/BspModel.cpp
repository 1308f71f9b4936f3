// cBspModel: construction, the move and turn marks, Update, the ray and line-of-sight tests and
// the tree's GetModel. Drawing is in BspModelDraw.cpp, breaking in BspModelBreak.cpp.

#include "world/brushmodel/BspModel.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "world/bsp/BspServices.h"
#include "world/bsp/BspTree.h"
#include "world/brushmodel/BspModelDecals.h"

#include <cmath>
#include <cstring>

// Copies brush models out of a level's shared arrays, or builds one from a single world brush,
// then places them in the world and traces segments against them. SetPos and SetRot only record
// the new placement and a dirty mark; Update later brings the world planes, bounds and render
// matrix in line. The ray tests read those world planes without calling Update, so it has to run
// after a move, a turn or construction and before a trace. Each model owns its brushes, sides and
// meshes, and the destructor frees them.
uint32_t cBspModel::s_overflowedSplits = 0;
uint32_t cBspModel::s_onPlaneSplitsKept = 0;

namespace
{
// An empty box every point widens.
constexpr float kEmptyBound = 9999999.0f;
// Model bounds are never thinner than this after a turn: flat models still need a box.
constexpr float kMinHalfThickness = 0.2f;

// Gives raw memory with no constructors run, so the caller has to fill the fields itself. A count
// of 0 or less gives null, which FreeBlock accepts.
template <class T> T* AllocArray(int count)
{
    static constexpr const char* kTraceName = "cBspModel::AllocArray";
    if (count <= 0)
        return nullptr;
    return static_cast<T*>(SMALLOC(sizeof(T) * (size_t)count));
}

// Null is skipped, so arrays that AllocArray left null for a zero count can be passed without a
// test.
void FreeBlock(void* block)
{
    static constexpr const char* kTraceName = "cBspModel::FreeBlock";
    if (block)
        SFREE(block);
}

// Zero is a class of its own: a point exactly on a plane compares as different from a point on
// either side of it.
int Sign(float d) { return d > 0.0f ? 1 : (d < 0.0f ? -1 : 0); }

// An inverted box as the target is simply replaced by the first box merged in, which is how Update
// starts its bounds.
void MergeBounds(tAABB& into, const tAABB& box)
{
    for (int i = 0; i < 3; ++i)
    {
        if (box.m_min[i] < into.m_min[i])
            into.m_min[i] = box.m_min[i];
        if (box.m_max[i] > into.m_max[i])
            into.m_max[i] = box.m_max[i];
    }
}
} // namespace

// Clears the pointers and the count after freeing, so a second call on the same side does nothing.
// The side itself stays in its brush's array.
void FreeModelSide(tModelSide& side)
{
    FreeBlock(side.m_points);
    FreeBlock(side.m_normals);
    side.m_points = side.m_normals = nullptr;
    side.m_pointCount = 0;
}

// The sides' own arrays go before the block that holds the sides. The brush record is not freed,
// since it sits in an array its owner releases.
void FreeModelBrush(tModelBrush& brush)
{
    for (int s = 0; s < brush.m_sideCount; ++s)
        FreeModelSide(brush.m_sides[s]);
    FreeBlock(brush.m_sides);
    brush.m_sides = nullptr;
    brush.m_sideCount = 0;
}

// Sets up an empty model with zero counts and null arrays. The two other constructors delegate
// here, so they start from that state with the decals already made.
cBspModel::cBspModel()
{
    GUARD("cBspModel::cBspModel");
    for (int i = 0; i < 3; ++i)
    {
        m_axes[i] = g_axisDirections[i];
        m_extents[i] = 0.0f;
    }
    m_bounds = tAABB{g_vectorZero, g_vectorZero};
    m_brushCount = 0;
    m_brushes = nullptr;
    m_decals = nullptr;
    m_renderMatrix = g_identity44;
    m_drawValue = 1.0f;
    m_position = m_prevPosition = g_vectorZero;
    m_rotation = m_invRotation = g_identity33;
    m_meshCount = 0;
    m_meshes = nullptr;
    m_dirty = 0;
    // The decals receive this model's pointer, so they are made once the other fields set here
    // hold their starting values.
    m_decals = SNEW cBspModelDecals(this);
    UNGUARD;
}

// Deep-copies one level model: the tree keeps all models' brushes, sides, points and meshes in
// shared arrays, and each record holds the first index and count of its run. Nothing in the copy
// points back into the tree, so the model can change without touching the level. An index outside
// the tree's models raises an error.
cBspModel::cBspModel(cBspTree* tree, int modelIndex) : cBspModel()
{
    GUARD("cBspModel::cBspModel - level model");
    if (!tree || modelIndex < 0 || modelIndex >= tree->m_modelCount)
        RAISE_ERROR(LOG_BSP, "no brush model %d in the level\n", modelIndex);
    const tBspModel& model = tree->m_models[modelIndex];
    m_position = m_prevPosition = model.m_position;
    // The record keeps the world-to-model matrix: its transpose turns model into world.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m_rotation.m[r][c] = model.m_matrix[c * 3 + r];
    m_bounds = model.m_bounds;
    // Each stored vector is split into a length and a unit direction: (0, 8, 0) becomes extent 8
    // along axis (0, 1, 0).
    for (int i = 0; i < 3; ++i)
    {
        cVector3 v = model.m_positions[i];
        m_extents[i] = v.Length();
        // A flat model has a zero vector on its flat axis; keep the unit axis there instead of
        // dividing by zero.
        m_axes[i] = m_extents[i] > 0.0f ? VectorScale(v, 1.0f / m_extents[i]) : g_axisDirections[i];
    }

    // Turns a shader number local to this model into the index held in the tree's shared shader
    // table. A number outside the model's own range becomes -1, which Opaque skips.
    auto shaderSlot = [&](int local) -> int
    {
        if (local < 0 || local >= model.m_shaderCount)
            return -1;
        return tree->m_modelShaders[model.m_firstShader + local].m_index;
    };

    m_brushCount = model.m_brushCount;
    m_brushes = AllocArray<tModelBrush>(m_brushCount);
    for (int b = 0; b < m_brushCount; ++b)
    {
        const tBspModelBrush& in = tree->m_modelBrushes[model.m_firstBrush + b];
        tModelBrush& out = m_brushes[b];
        out.m_sideCount = in.m_sideCount;
        out.m_flags = in.m_flags;
        out.m_centre = in.m_centre;
        for (int a = 0; a < 3; ++a)
            out.m_axes[a].Set(in.m_axes[a * 3], in.m_axes[a * 3 + 1], in.m_axes[a * 3 + 2]);
        out.m_extents = in.m_extents;
        out.m_bounds = in.m_bounds;
        out.m_sides = AllocArray<tModelSide>(out.m_sideCount);
        for (int s = 0; s < out.m_sideCount; ++s)
        {
            const tBspModelSide& fs = tree->m_modelSides[in.m_firstSide + s];
            tModelSide& side = out.m_sides[s];
            side.m_plane = fs.m_plane;
            side.m_shader = shaderSlot(fs.m_shader);
            side.m_pointCount = fs.m_pointCount;
            side.m_points = AllocArray<cVector3>(fs.m_pointCount);
            side.m_normals = AllocArray<cVector3>(fs.m_pointCount);
            // With no points both arrays are null, and memcpy must not be given a null pointer
            // even for zero bytes.
            if (fs.m_pointCount > 0)
            {
                memcpy(side.m_points, tree->m_modelPoints + fs.m_firstPoint,
                       sizeof(cVector3) * (size_t)fs.m_pointCount);
                memcpy(side.m_normals, tree->m_modelNormals + fs.m_firstNormal,
                       sizeof(cVector3) * (size_t)fs.m_pointCount);
            }
            side.m_axisS = fs.m_axisS;
            side.m_axisT = fs.m_axisT;
            side.m_offsetS = fs.m_offsetS;
            side.m_offsetT = fs.m_offsetT;
            // The stored world plane is only a starting value; the rotated mark set at the end
            // makes the next Update recompute it from the local plane.
            side.m_worldNormal = fs.m_worldNormal;
            side.m_worldDist = fs.m_worldDist;
            side.m_value = fs.m_value;
            side.m_firstDecal = -1;
        }
    }

    // There is one mesh per shader of the model, so mesh i uses local shader i and the shader
    // count is also the mesh count.
    m_meshCount = model.m_shaderCount;
    m_meshes = AllocArray<tModelMesh>(m_meshCount);
    for (int i = 0; i < m_meshCount; ++i)
    {
        const tBspModelMesh& in = tree->m_modelMeshes[model.m_firstMesh + i];
        tModelMesh& mesh = m_meshes[i];
        mesh.m_shader = shaderSlot(i);
        mesh.m_vertexCount = in.m_vertexCount;
        mesh.m_indexCount = in.m_indexCount;
        mesh.m_vertices = AllocArray<tBspMeshVertex>(in.m_vertexCount);
        mesh.m_indices = AllocArray<uint16_t>(in.m_indexCount);
        if (in.m_vertexCount > 0)
            memcpy(mesh.m_vertices, tree->m_meshVertices + in.m_firstVertex,
                   sizeof(tBspMeshVertex) * (size_t)in.m_vertexCount);
        if (in.m_indexCount > 0)
            memcpy(mesh.m_indices, tree->m_meshIndices + in.m_firstIndex,
                   sizeof(uint16_t) * (size_t)in.m_indexCount);
    }
    m_renderMatrix = g_identity44;
    // The inverse rotation and the render matrix are still identity here. The rotated mark forces
    // the next Update down its full path, which derives both from m_rotation.
    m_dirty = MODEL_DIRTY_MOVED | MODEL_DIRTY_ROTATED;
    UNGUARD;
}

// Builds a model of one brush whose origin is the centre of the brush's box, with the rotation
// left at identity. Sides that have a surface become polygons relative to that centre, and those
// polygons are then joined into a single mesh.
cBspModel::cBspModel(cBspTree* tree, const tBspBrush& brush) : cBspModel()
{
    GUARD("cBspModel::cBspModel - world brush");
    if (!tree)
        RAISE_ERROR(LOG_BSP, "a world brush model needs a level\n");
    // For a box from 0 to 64 on an axis, the centre is 32 and the half extent is 32.
    const cVector3 c((brush.m_bounds.m_min.x + brush.m_bounds.m_max.x) * 0.5f,
                     (brush.m_bounds.m_min.y + brush.m_bounds.m_max.y) * 0.5f,
                     (brush.m_bounds.m_min.z + brush.m_bounds.m_max.z) * 0.5f);
    const cVector3 extents = VectorSubtract(brush.m_bounds.m_max, c);
    m_position = m_prevPosition = c;
    m_bounds = brush.m_bounds;
    for (int i = 0; i < 3; ++i)
        m_extents[i] = extents[i];

    // Sides with a surface only: a side without one has no outline to make a polygon of.
    const tBspBrushSide* sides = tree->m_brushSides + brush.m_firstSide;
    // This pass only counts the sides to keep, so that the side array can be sized before it is
    // filled.
    int kept = 0, firstSurface = -1;
    for (int s = 0; s < brush.m_sideCount; ++s)
    {
        const int surface = sides[s].m_surface;
        if (surface < 0 || surface >= tree->m_surfaceCount)
        {
            LogPrintf(LOG_BSP, "cBspModel: brush side %d has no surface; left out\n",
                      brush.m_firstSide + s);
            continue;
        }
        // The first side with a surface decides the shader for the whole model; different shaders
        // on other sides are not carried over.
        if (firstSurface < 0)
            firstSurface = surface;
        ++kept;
    }

    int shader = -1;
    if (firstSurface >= 0)
    {
        const int levelShader = tree->m_surfaces[firstSurface].m_shader;
        const int slot = levelShader >= 0 && levelShader < tree->m_shaderCount
                             ? tree->m_shaders[levelShader].m_index
                             : -1;
        // With render services present the shader is obtained through DuplicateBspShader, between
        // the begin and end calls of a shader load. Without them the level's own slot is used. A
        // missing shader stays -1 either way.
        if (cBspRenderServices* sv = g_bspRenderServices)
        {
            sv->BeginShadersLoad();
            shader = slot < 0 ? -1 : sv->DuplicateBspShader(slot);
            sv->EndShadersLoad();
        }
        else
            shader = slot;
    }

    m_brushCount = 1;
    m_brushes = AllocArray<tModelBrush>(1);
    tModelBrush& out = m_brushes[0];
    out.m_flags = brush.m_flags;
    // The brush centre is the model's origin, so in model space it is zero, while m_bounds below
    // stays in world space.
    out.m_centre = g_vectorZero;
    for (int a = 0; a < 3; ++a)
        out.m_axes[a] = g_axisDirections[a];
    out.m_extents = extents;
    out.m_bounds = brush.m_bounds;
    out.m_sideCount = kept;
    out.m_sides = AllocArray<tModelSide>(kept);

    int vertexCount = 0, indexCount = 0, k = 0;
    for (int s = 0; s < brush.m_sideCount; ++s)
    {
        const tBspBrushSide& bs = sides[s];
        // This has to be the same test as in the counting pass, or k would run past the kept sides
        // or leave some of them unfilled.
        if (bs.m_surface < 0 || bs.m_surface >= tree->m_surfaceCount)
            continue;
        const tBspSurface& surface = tree->m_surfaces[bs.m_surface];
        const tBspVertex* vertices = tree->GetSurfaceVertices(bs.m_surface);
        tModelSide& side = out.m_sides[k++];
        side.m_plane = tree->m_planes[surface.m_plane];
        // Moving the origin to c lowers the distance by c along the normal: a plane at x = 64 with
        // c.x = 32 ends up at 32.
        side.m_plane.m_dist -= DotProduct(c, side.m_plane.m_normal);
        side.m_shader = shader;
        side.m_pointCount = surface.m_vertexCount;
        side.m_points = AllocArray<cVector3>(side.m_pointCount);
        side.m_normals = AllocArray<cVector3>(side.m_pointCount);
        for (int i = 0; i < side.m_pointCount; ++i)
        {
            side.m_points[i] = VectorSubtract(vertices[i].m_pos, c);
            side.m_normals[i] = vertices[i].m_normal;
        }
        side.m_axisS = bs.m_axisS;
        side.m_axisT = bs.m_axisT;
        // The offset makes up for the points having moved by c, given an axis lying in the side's
        // plane. With axis (0.5, 0, 0) and c.x = 32 it grows by 16: a point at x = 40 is now at 8,
        // and 8 * 0.5 + 16 equals the former 40 * 0.5.
        side.m_offsetS = bs.m_offsetS + DotProduct(c, bs.m_axisS);
        side.m_offsetT = bs.m_offsetT + DotProduct(c, bs.m_axisT);
        side.m_worldNormal = g_vectorZero;
        side.m_worldDist = 0.0f;
        side.m_value = 0.0f;
        side.m_firstDecal = -1;
        // A polygon of n points makes n - 2 triangles, so 5 points need 9 indices. Sides with
        // fewer than 3 points stay in the brush but add nothing to the mesh, and the filling loop
        // below skips them by the same rule.
        if (side.m_pointCount >= 3)
        {
            vertexCount += side.m_pointCount;
            indexCount += (side.m_pointCount - 2) * 3;
        }
    }

    m_meshCount = 1;
    m_meshes = AllocArray<tModelMesh>(1);
    tModelMesh& mesh = m_meshes[0];
    mesh.m_shader = shader;
    mesh.m_vertexCount = vertexCount;
    mesh.m_indexCount = indexCount;
    mesh.m_vertices = AllocArray<tBspMeshVertex>(vertexCount);
    mesh.m_indices = AllocArray<uint16_t>(indexCount);
    // v and x run on across all sides, so each side's vertices form one block in the shared
    // arrays, starting at first.
    int v = 0, x = 0;
    for (int s = 0; s < out.m_sideCount; ++s)
    {
        const tModelSide& side = out.m_sides[s];
        if (side.m_pointCount < 3)
            continue;
        const int first = v;
        // Texture coordinates are measured from this point on the plane, the same reference
        // TexVecsFromSurf uses for its offsets. Changing one without the other would shift the
        // texture.
        const cVector3 onPlane = VectorScale(side.m_plane.m_normal, side.m_plane.m_dist);
        for (int i = 0; i < side.m_pointCount; ++i)
        {
            tBspMeshVertex& mv = mesh.m_vertices[v++];
            mv.m_pos = side.m_points[i];
            mv.m_normal = side.m_normals[i];
            const cVector3 rel = VectorSubtract(side.m_points[i], onPlane);
            mv.m_u = DotProduct(rel, side.m_axisS) + side.m_offsetS;
            mv.m_v = DotProduct(rel, side.m_axisT) + side.m_offsetT;
        }
        // Makes a triangle fan around the side's first vertex: with first = 4 and 4 points the
        // indices are 4, 5, 6 and 4, 6, 7. Indices are 16 bits wide, which limits how many
        // vertices the mesh can address.
        for (int i = 0; i < side.m_pointCount - 2; ++i)
        {
            mesh.m_indices[x++] = (uint16_t)first;
            mesh.m_indices[x++] = (uint16_t)(first + i + 1);
            mesh.m_indices[x++] = (uint16_t)(first + i + 2);
        }
    }
    // The world planes were left at zero above; the rotated mark makes the next Update compute
    // them.
    m_dirty = MODEL_DIRTY_MOVED | MODEL_DIRTY_ROTATED;
    UNGUARD;
}

// The decals were given this model when they were made, so they go first, while the brushes and
// meshes still exist.
cBspModel::~cBspModel()
{
    if (m_decals)
    {
        static constexpr const char* kTraceName = "cBspModel::~cBspModel";
        SDELETE(m_decals);
        m_decals = nullptr;
    }
    for (int b = 0; b < m_brushCount; ++b)
        FreeModelBrush(m_brushes[b]);
    FreeBlock(m_brushes);
    for (int i = 0; i < m_meshCount; ++i)
    {
        FreeBlock(m_meshes[i].m_vertices);
        FreeBlock(m_meshes[i].m_indices);
    }
    FreeBlock(m_meshes);
}

// Only an exactly equal position is ignored. m_prevPosition is left alone, so several moves before
// one Update add up: from 0 to 10 and then to 15 gives a single shift of 15.
void cBspModel::SetPos(float x, float y, float z)
{
    if (x == m_position.x && y == m_position.y && z == m_position.z)
        return;
    m_position.Set(x, y, z);
    m_dirty |= MODEL_DIRTY_MOVED;
}

// A matrix whose elements all lie within 1e-7 of the current one is dropped, which spares the
// costly full path in Update. The comparison is with the last accepted rotation, so slow drift
// gets through once it has added up.
void cBspModel::SetRot(const cMatrix3& rotation)
{
    bool differs = false;
    for (int r = 0; r < 3 && !differs; ++r)
        for (int c = 0; c < 3; ++c)
            if (fabsf(rotation.m[r][c] - m_rotation.m[r][c]) > 1e-7f)
            {
                differs = true;
                break;
            }
    if (!differs)
        return;
    m_rotation = rotation;
    m_dirty |= MODEL_DIRTY_ROTATED;
}

// Brings the world-space data up to the current placement, and returns at once when nothing is
// marked. Without the rotated mark it shifts the existing values; with it, it rebuilds them from
// the model-space planes and boxes, which discards any rounding left by earlier shifts.
void cBspModel::Update()
{
    GUARD("cBspModel::Update");
    if (!m_dirty)
        return;
    // Both paths need the translation; the rotated path below writes only the 3x3 part of the
    // matrix.
    m_renderMatrix.SetTranslation(m_position);
    if (!(m_dirty & MODEL_DIRTY_ROTATED))
    {
        // A pure move shifts everything by the same offset: the shapes stay exact.
        const cVector3 d = VectorSubtract(m_position, m_prevPosition);
        m_bounds.m_min = VectorAdd(m_bounds.m_min, d);
        m_bounds.m_max = VectorAdd(m_bounds.m_max, d);
        for (int b = 0; b < m_brushCount; ++b)
        {
            tModelBrush& brush = m_brushes[b];
            brush.m_bounds.m_min = VectorAdd(brush.m_bounds.m_min, d);
            brush.m_bounds.m_max = VectorAdd(brush.m_bounds.m_max, d);
            // A plane moves only by the part of the shift along its normal: normal (0, 0, 1) at
            // distance 64, moved up by 16, goes to 80.
            for (int s = 0; s < brush.m_sideCount; ++s)
                brush.m_sides[s].m_worldDist += DotProduct(d, brush.m_sides[s].m_worldNormal);
        }
    }
    else
    {
        // The transpose is the inverse only for a pure rotation, so m_rotation must hold no scale
        // or shear.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
            {
                m_invRotation.m[r][c] = m_rotation.m[c][r];
                m_renderMatrix.m[r][c] = m_rotation.m[r][c];
            }
        // Minimum and maximum are swapped, so the first point or box added replaces both.
        const tAABB empty{{kEmptyBound, kEmptyBound, kEmptyBound},
                          {-kEmptyBound, -kEmptyBound, -kEmptyBound}};
        m_bounds = empty;
        for (int b = 0; b < m_brushCount; ++b)
        {
            tModelBrush& brush = m_brushes[b];
            for (int s = 0; s < brush.m_sideCount; ++s)
            {
                tModelSide& side = brush.m_sides[s];
                side.m_worldNormal = MulVectorMatrix33(side.m_plane.m_normal, m_rotation);
                // Takes a point on the local plane into the world and measures it along the turned
                // normal. A plane at distance 8 whose normal turns to (0, 1, 0), in a model at (0,
                // 100, 0), passes through (0, 108, 0) and so gets distance 108.
                const cVector3 onPlane = VectorAdd(
                    MulVectorMatrix33(VectorScale(side.m_plane.m_normal, side.m_plane.m_dist),
                                      m_rotation),
                    m_position);
                side.m_worldDist = DotProduct(onPlane, side.m_worldNormal);
            }
            brush.m_bounds = empty;
            const cVector3 a =
                MulVectorMatrix33(VectorScale(brush.m_axes[0], brush.m_extents.x), m_rotation);
            const cVector3 bb =
                MulVectorMatrix33(VectorScale(brush.m_axes[1], brush.m_extents.y), m_rotation);
            const cVector3 c =
                MulVectorMatrix33(VectorScale(brush.m_axes[2], brush.m_extents.z), m_rotation);
            // The eight corners of a box lie in opposite pairs about its centre, so four of them
            // and their negatives give them all.
            const cVector3 diagonals[4] = {
                VectorAdd(VectorAdd(a, bb), c), VectorSubtract(VectorAdd(a, bb), c),
                VectorAdd(VectorSubtract(a, bb), c), VectorSubtract(VectorSubtract(a, bb), c)};
            cVector3 box[2] = {brush.m_bounds.m_min, brush.m_bounds.m_max};
            for (const cVector3& corner : diagonals)
            {
                ExtendAABB(corner, box);
                ExtendAABB(VectorNegate(corner), box);
            }
            // The corners were taken relative to the brush centre, so the turned and moved centre
            // is added only after the box has been found.
            const cVector3 centre =
                VectorAdd(MulVectorMatrix33(brush.m_centre, m_rotation), m_position);
            brush.m_bounds.m_min = VectorAdd(box[0], centre);
            brush.m_bounds.m_max = VectorAdd(box[1], centre);
            MergeBounds(m_bounds, brush.m_bounds);
        }
        // The box grows about its middle: a model flat at z = 10 gets 9.8 to 10.2. With no brushes
        // the box is still inverted and also lands here, ending as a small box around the world
        // origin.
        for (int i = 0; i < 3; ++i)
            if (m_bounds.m_max[i] - m_bounds.m_min[i] < 2.0f * kMinHalfThickness)
            {
                const float mid = (m_bounds.m_max[i] + m_bounds.m_min[i]) * 0.5f;
                m_bounds.m_min[i] = mid - kMinHalfThickness;
                m_bounds.m_max[i] = mid + kMinHalfThickness;
            }
    }
    // The next pure move is measured from here; a stale value would apply this shift twice.
    m_prevPosition = m_position;
    m_dirty = 0;
    UNGUARD;
}

// Clips the segment against the brush's world planes. Gives 1 for a hit, 0 for a miss, and -1 when
// the segment is not ruled out but enters through no side, as when it starts inside. The entry
// outputs are written only for 1. exitPoint and exitSide go together: only exitPoint is tested for
// null before both are written.
int cBspModel::RayHitBrush(const tModelBrush& brush, const cVector3& startIn,
                           const cVector3& endIn, cVector3* entryPoint, int* entrySide,
                           cVector3* exitPoint, int* exitSide) const
{
    if (brush.m_sideCount < 1)
        return 0;
    if (brush.m_flags & MODEL_BRUSH_SINGLE_POLYGON)
    {
        const tModelSide& side = brush.m_sides[0];
        const float ds = DotProduct(startIn, side.m_worldNormal) - side.m_worldDist;
        const float de = DotProduct(endIn, side.m_worldNormal) - side.m_worldDist;
        // Equal signs mean no crossing, which includes a segment lying in the plane. Past this
        // test ds and de differ, so the division is by a nonzero number: 6 and -2 give 6 / 8,
        // three quarters of the way along.
        if (Sign(ds) == Sign(de))
            return 0;
        const cVector3 hit = Lerp(startIn, endIn, ds / (ds - de));
        const cVector3 h = MulVectorMatrix33(VectorSubtract(hit, m_position), m_invRotation);
        const int type = side.m_plane.m_type;
        // The inside test is done in two dimensions, in model space, by dropping one axis. Type 2
        // keeps x and y, and type 5 gives the same pair.
        const int A = (type + 1) % 3, B = (type + 2) % 3;
        const int n = side.m_pointCount;
        if (n < 3)
            return 0;
        // A 2D cross product whose sign tells on which side of edge i the hit lies. The modulo
        // joins the last point to the first.
        auto edge = [&](int i)
        {
            const cVector3& pi = side.m_points[i];
            const cVector3& pj = side.m_points[(i + 1) % n];
            return (pi[B] - pj[B]) * (pi[A] - h[A]) - (pi[A] - pj[A]) * (pi[B] - h[B]);
        };
        // The first edge sets the side the others must agree with, so both windings work. A zero
        // from a later edge passes, so touching that edge still counts.
        const bool positive = edge(0) > 0.0f;
        for (int i = 1; i < n; ++i)
        {
            const float e = edge(i);
            if (positive ? e < 0.0f : e > 0.0f)
                return 0;
        }
        *entryPoint = hit;
        *entrySide = ds <= 0.0f ? 1 : 0;
        // A polygon has no thickness, so the segment enters and leaves at the same point. The side
        // number here names a face, 0 the front and 1 the back, and the exit gets the opposite
        // one.
        if (exitPoint)
        {
            *exitPoint = hit;
            *exitSide = ds <= 0.0f ? 0 : 1;
        }
        return 1;
    }

    // These copies shrink as the sides are walked. Take a slab from x = 0 to 10 and a segment from
    // -5 to 15: the side at 10 cuts the end to 10, then the side at 0 has distances 5 and -10 and
    // moves the start a third of the way, to 0.
    cVector3 start = startIn, end = endIn;
    int enter = -1, leave = -1;
    for (int s = 0; s < brush.m_sideCount; ++s)
    {
        const tModelSide& side = brush.m_sides[s];
        const float ds = DotProduct(start, side.m_worldNormal) - side.m_worldDist;
        const float de = DotProduct(end, side.m_worldNormal) - side.m_worldDist;
        // A crossing that starts in front moves the start forward, otherwise the end is pulled
        // back. With no crossing, a piece in front of or on the plane lies outside the brush, and
        // one miss settles it.
        if (Sign(ds) != Sign(de))
        {
            const cVector3 x = Lerp(start, end, ds / (ds - de));
            if (ds > 0.0f)
            {
                start = x;
                enter = s;
            }
            else
            {
                end = x;
                leave = s;
            }
        }
        else if (ds >= 0.0f)
            return 0;
    }
    if (enter < 0)
        return -1;
    *entryPoint = start;
    *entrySide = enter;
    // When the segment ends inside the brush no side is left, so exitSide is -1 and the exit point
    // is the segment's end.
    if (exitPoint)
    {
        *exitPoint = end;
        *exitSide = leave;
    }
    return 1;
}

// Needs m_point set first, and uses the inverse rotation of the last Update. A single polygon
// reports side 0's normal whichever face was hit, since its side number is a face and not an
// index. A side of -1, from a segment ending inside, gives a zero normal.
void cBspModel::FillLocal(tRayHit* hit, int brush, int side) const
{
    hit->m_localPoint = MulVectorMatrix33(VectorSubtract(hit->m_point, m_position), m_invRotation);
    const tModelBrush& b = m_brushes[brush];
    if (b.m_flags & MODEL_BRUSH_SINGLE_POLYGON)
        hit->m_localNormal = b.m_sides[0].m_plane.m_normal;
    else if (side >= 0 && side < b.m_sideCount)
        hit->m_localNormal = b.m_sides[side].m_plane.m_normal;
    else
        hit->m_localNormal = g_vectorZero;
}

int cBspModel::RayHit(const cVector3& start, const cVector3& end, tRayHit* hit)
{
    return RayHit(start, end, hit, nullptr);
}

// Finds the first brush along the segment, and the exit from that same brush. Gives 1 for a hit
// and 0 for none; -1 comes back as soon as one brush answers so, even after an earlier hit, and
// then neither record is written.
int cBspModel::RayHit(const cVector3& start, const cVector3& end, tRayHit* entry, tRayHit* exit)
{
    GUARD("cBspModel::RayHit");
    cVector3 currentEnd = end;
    int hitBrush = -1, hitSide = -1, outSide = -1;
    cVector3 hitPoint = g_vectorZero, outPoint = g_vectorZero;
    for (int b = 0; b < m_brushCount; ++b)
    {
        cVector3 in, out;
        int inSide = -1, outS = -1;
        const int r = RayHitBrush(m_brushes[b], start, currentEnd, &in, &inSide,
                                  exit ? &out : nullptr, exit ? &outS : nullptr);
        if (r == 0)
            continue;
        if (r < 0)
            return -1;
        // Later brushes see only the part before this hit, so another hit cannot be farther away
        // and the last one found is the nearest. It also means a later brush's exit point can be
        // this shortened end.
        currentEnd = in;
        hitBrush = b;
        hitSide = inSide;
        hitPoint = in;
        if (exit)
        {
            outPoint = out;
            outSide = outS;
        }
    }
    if (hitBrush < 0)
        return 0;
    if (entry)
    {
        entry->m_point = hitPoint;
        entry->m_brush = hitBrush;
        entry->m_side = hitSide;
        FillLocal(entry, hitBrush, hitSide);
    }
    if (exit)
    {
        exit->m_point = outPoint;
        exit->m_brush = hitBrush;
        exit->m_side = outSide;
        FillLocal(exit, hitBrush, outSide);
    }
    return 1;
    UNGUARD;
}

// Gives 1 when nothing blocks the line. Any nonzero answer blocks, including the -1 for a start
// inside a brush, and the first blocker ends the search since its distance does not matter.
int cBspModel::Point2Point(const cVector3& start, const cVector3& end)
{
    GUARD("cBspModel::Point2Point");
    for (int b = 0; b < m_brushCount; ++b)
    {
        if (m_brushes[b].m_flags & MODEL_BRUSH_TRANSLUCENT)
            continue;
        cVector3 in;
        int side;
        if (RayHitBrush(m_brushes[b], start, end, &in, &side, nullptr, nullptr) != 0)
            return 0;
    }
    return 1;
    UNGUARD;
}

// Combines the GetBlend values of the meshes' shaders with a bitwise or, so the result is nonzero
// once one of them reports a blend. It is 0 without render services too.
int cBspModel::Opaque() const
{
    cBspRenderServices* sv = g_bspRenderServices;
    int blend = 0;
    if (!sv)
        return 0;
    for (int i = 0; i < m_meshCount; ++i)
        if (m_meshes[i].m_shader != -1)
            blend |= sv->GetBlend(m_meshes[i].m_shader);
    return blend;
}

// Works out the texture axes and offsets of a side from the first three vertices of a surface.
// side.m_plane must be set beforehand. A bad index, fewer than 3 vertices or three vertices in a
// line give 0 and leave the side unchanged.
int TexVecsFromSurf(const cBspTree& tree, int surface, tModelSide& side)
{
    if (surface < 0 || surface >= tree.m_surfaceCount || tree.m_surfaces[surface].m_vertexCount < 3)
        return 0;
    const tBspVertex* v = tree.GetSurfaceVertices(surface);
    const cVector3 e1 = VectorSubtract(v[1].m_pos, v[0].m_pos);
    const cVector3 e2 = VectorSubtract(v[2].m_pos, v[0].m_pos);
    const cVector3 n = CrossProduct(e1, e2);
    const float nn = DotProduct(n, n);
    if (nn == 0.0f)
        return 0;
    // The in-plane gradient g with g . e1 = du1 and g . e2 = du2.
    const cVector3 a = CrossProduct(e2, n), b = CrossProduct(n, e1);
    // a is perpendicular to e2 and b to e1, and each has dot product nn with the other edge, so
    // the two differences do not disturb each other. With edges (4, 0, 0) and (0, 4, 0), nn is 256
    // and a is (64, 0, 0); a difference of 1 along e1 gives 0.25 per unit.
    for (int k = 0; k < 2; ++k)
    {
        const float d1 = v[1].m_uv[k] - v[0].m_uv[k], d2 = v[2].m_uv[k] - v[0].m_uv[k];
        const cVector3 g = VectorScale(VectorAdd(VectorScale(a, d1), VectorScale(b, d2)), 1.0f / nn);
        const cVector3 onPlane = VectorScale(side.m_plane.m_normal, side.m_plane.m_dist);
        // Chosen so that vertex 0 gets back exactly its own coordinate when the mesh formula is
        // applied to it.
        const float offset = v[0].m_uv[k] - DotProduct(VectorSubtract(v[0].m_pos, onPlane), g);
        if (k == 0)
        {
            side.m_axisS = g;
            side.m_offsetS = offset;
        }
        else
        {
            side.m_axisT = g;
            side.m_offsetT = offset;
        }
    }
    return 1;
}

// An unknown name gives null. Otherwise each call makes a new, independent model that the caller
// owns and has to delete, even when the name was asked for before.
cBspModel* cBspTree::GetModel(const char* name)
{
    GUARD("cBspTree::GetModel");
    const int index = FindModel(name);
    if (index < 0)
        return nullptr;
    return SNEW cBspModel(this, index);
    UNGUARD;
}

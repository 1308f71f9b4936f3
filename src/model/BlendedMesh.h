#pragma once
// Skinned meshes: cBlendedMesh (a mesh in its bind pose with two-bone weights), cSkeleton (the
// bones of one model instance that deform it, each with its inverse bind matrix) and
// cBlendedMesh_AnimContext (one mesh tied to one instance's skeleton).
//
// Before a mesh model draws its skinned mesh, the context skins it for the current global time
// into one vertex buffer shared by every skinned mesh, from which the mesh is drawn at once.
// The palette of 64 matrices and that buffer are process-wide and hold only the most recent
// skinning: skin, draw, then the next mesh, on the main thread. The buffer grows in steps of
// 2,048 vertices as larger meshes get contexts (or as a wound mesh grows), and goes with the
// last context. While a mesh model draws a skinned mesh it publishes the buffer and that mesh's
// vertex count, so that a texture animation writes into the mesh being drawn and nowhere else.
//
// Meshes are shared between a cached model and its clones by reference count; each clone owns
// its skeleton (cloned onto its own tree) and its context. The skinned block of a mesh file is
// outside input: at most 64 bones, bone indices below the skeleton's count and triangle corners
// below the vertex count, or the load raises the error report.
//
// The same class builds wound meshes: copies of the triangles around a hit vertex, with texture
// coordinates projected into one of three quarters of a wound texture.

#include "foundation/common/List.h"
#include "foundation/math/Matrix4.h"
#include "foundation/math/Vector3.h"
#include "model/RefCounted.h"
#include "render/Render.h"

#include <cstdint>

class cBone;
class cFile;
class cModelFileReader;
class cBlendedMesh_AnimContext;

// Weight record of a skinned vertex: the first bone gets the weight, the second 1 - weight.
struct tVertexWeight
{
    float m_weight;
    uint16_t m_bone0;
    uint16_t m_bone1;
};
static_assert(sizeof(tVertexWeight) == 8, "tVertexWeight is the 8-byte weight record");

class cSkeleton : public cList<cBone*>
{
public:
    // The palette holds this many matrices.
    static constexpr int kMaxBones = 64;

    // Room for that many bones before the lists grow.
    explicit cSkeleton(int capacity = 16);
    ~cSkeleton() override;

    // Appends the bone with the inverse of its world transform at time 0, which also becomes
    // the bone's box matrix.
    void AddBone(cBone* bone);
    // The first bone whose name equals the name ignoring case; raises "Could not find bone: %s".
    int GetBoneIndex(const char* name);
    cMatrix4 GetInitMat(int index) const { return *m_initMats.Get(index); }
    const cMatrix4* GetInitMats() const { return Count() ? m_initMats.Get(0) : nullptr; }
    // The same bones found by name in another tree, with the same inverse bind matrices; a bone
    // the tree lacks raises "Could not find bone: %s".
    cSkeleton* Clone(cBone* root);
    // Debug lines in opaque red between each bone's and its parent's stored matrix origins.
    void Draw();

private:
    cList<cMatrix4> m_initMats;
};

class cBlendedMesh : public cRefCounted
{
public:
    cBlendedMesh();
    ~cBlendedMesh() override;

    // Read the skinned block; bones missing from the tree under root are created, and every
    // bone of the block is added to the skeleton.
    void LoadASCII(cFile* file, cBone* root, cSkeleton* skeleton);
    void LoadBIN(cFile* file, cBone* root, cSkeleton* skeleton);
    void LoadASCII(cModelFileReader& reader, cBone* root, cSkeleton* skeleton);
    void LoadBIN(cModelFileReader& reader, cBone* root, cSkeleton* skeleton);

    cBlendedMesh_AnimContext* CreateAnimContext(cSkeleton* skeleton);
    // Draws the shared buffer as it was last skinned.
    void Draw(const cMatrix4& world, cBlendedMesh_AnimContext* context, int shader);
    // Skins, then draws.
    void DrawShadow(const cMatrix4& world, cBlendedMesh_AnimContext* context, int shader);
    // The bind-pose box in the bone box corner order.
    void GetOOBB(cVector3* corners) const;
    // Gives each skeleton bone after the first the box of the bind positions that name it.
    void UpdateBoundingBoxes(cBone* root, cSkeleton* skeleton);
    // Appends a wound patch around the source vertex nearest to the point; 1 when added.
    int CreateWound(const cVector3& point, cBlendedMesh* source, uint8_t* sourceWoundFlags);

    uint16_t m_vertexCount;
    tMeshVertex* m_vertices;
    tVertexWeight* m_weights;
    uint16_t m_triangleCount;
    uint16_t* m_indices;

private:
    void Free();
    // Room for the given counts (the wound mesh grows).
    void Reserve(int vertexCount, int triangleCount);
    // The block's bone records into the tree and the skeleton.
    void ReadBone(cModelFileReader& reader, cBone* root, cSkeleton* skeleton, int binary);
    void CheckAfterLoad(cModelFileReader& reader, cSkeleton* skeleton);

    int m_vertexCapacity;
    int m_triangleCapacity;
};

class cBlendedMesh_AnimContext
{
public:
    explicit cBlendedMesh_AnimContext(int vertexCount);
    virtual ~cBlendedMesh_AnimContext();

    cBlendedMesh_AnimContext(const cBlendedMesh_AnimContext&) = delete;
    cBlendedMesh_AnimContext& operator=(const cBlendedMesh_AnimContext&) = delete;

    // Skins the mesh for the current global time into the shared buffer.
    void Update();
    // One byte per vertex of the mesh, set where a wound was made; made zero on first use.
    uint8_t* GetWoundFlags();

    cSkeleton* m_skeleton;
    cBlendedMesh* m_mesh;
    uint8_t* m_woundFlags;
    int m_woundFlagCount;
    float m_nudgeTime;
};

// --- the shared skinning state ---
tMeshVertex* GetSkinnedBuffer();
int GetSkinnedBufferCapacity();
int GetLiveSkinContexts();
const cMatrix4* GetSkinPalette();
// Grows the shared buffer (steps of 2,048 vertices) to hold count vertices.
void EnsureSkinnedBuffer(int count);

// The vertices of the skinned mesh being drawn, or null outside a draw.
tMeshVertex* GetPublishedSkinVertices(int* count);
// Publishes the shared buffer with a mesh's vertex count for the scope of one draw.
class cSkinPublishScope
{
public:
    explicit cSkinPublishScope(int vertexCount);
    ~cSkinPublishScope();
};

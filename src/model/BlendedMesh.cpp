/*
 * Loads meshes whose vertices follow one or two bones and deforms them on the CPU. A load puts the
 * file's bones into the tree and the skeleton, keeps each bone's inverse starting matrix, and
 * checks vertices and triangles against the counts. A context joins a mesh to a skeleton; its
 * Update fills the bone palette and writes the deformed vertices to one buffer shared by the whole
 * process, from which Draw renders. The next Update overwrites that buffer, so each instance must
 * be drawn before another is updated. CreateWound grows a separate mesh out of the triangles
 * around a hit.
 */
#include "model/BlendedMesh.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/File.h"
#include "model/AnimControl.h"
#include "model/Bone.h"
#include "model/ModelFileReader.h"
#include "render/Render.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

namespace
{
// The process-wide skinning state (main thread only).
struct tSkinState
{
    // Indexed by a bone's position in the skeleton. It holds the matrices of the context updated
    // last, whichever that was.
    cMatrix4 m_palette[cSkeleton::kMaxBones];
    tMeshVertex* m_buffer = nullptr;
    int m_capacity = 0;
    // Counts the contexts that keep m_buffer alive; the destructor of the last one frees it.
    int m_liveContexts = 0;
    int m_published = -1; // vertex count of the mesh being drawn, -1 outside a draw
};
tSkinState g_skin;

constexpr int kBufferStep = 2048;

// The number of bones above a bone.
int Depth(const cBone* bone)
{
    int depth = 0;
    for (const cBone* b = bone->m_parent; b; b = b->m_parent)
        ++depth;
    return depth;
}
} // namespace

tMeshVertex* GetSkinnedBuffer()
{
    return g_skin.m_buffer;
}

int GetSkinnedBufferCapacity()
{
    return g_skin.m_capacity;
}

int GetLiveSkinContexts()
{
    return g_skin.m_liveContexts;
}

const cMatrix4* GetSkinPalette()
{
    return g_skin.m_palette;
}

// The old contents are dropped, not copied, because Update rewrites them. A pointer obtained from
// GetSkinnedBuffer earlier is therefore invalid after a growth. Sizes go up in steps of 2048
// vertices, so a request for 3000 on an empty buffer gives 4096.
void EnsureSkinnedBuffer(int count)
{
    GUARD("EnsureSkinnedBuffer");
    if (g_skin.m_capacity >= count)
        return;
    if (g_skin.m_buffer)
        SFREE(g_skin.m_buffer);
    g_skin.m_buffer = nullptr;
    int capacity = g_skin.m_capacity;
    while (capacity < count)
        capacity += kBufferStep;
    g_skin.m_buffer = static_cast<tMeshVertex*>(SMALLOC(sizeof(tMeshVertex) * size_t(capacity)));
    g_skin.m_capacity = capacity;
    UNGUARD;
}

// Answers null and a count of 0 outside a publish scope, so a caller need not ask separately
// whether a mesh is being drawn.
tMeshVertex* GetPublishedSkinVertices(int* count)
{
    if (g_skin.m_published < 0 || !g_skin.m_buffer)
    {
        if (count)
            *count = 0;
        return nullptr;
    }
    if (count)
        *count = g_skin.m_published;
    return g_skin.m_buffer;
}

cSkinPublishScope::cSkinPublishScope(int vertexCount)
{
    // Limited to the capacity, so that readers of the published vertices stay inside the buffer.
    g_skin.m_published = vertexCount < g_skin.m_capacity ? vertexCount : g_skin.m_capacity;
}

cSkinPublishScope::~cSkinPublishScope()
{
    // Goes back to -1 and not to an earlier value, so scopes must not be nested: the end of an
    // inner one would end the outer one too.
    g_skin.m_published = -1;
}

// ---------------------------------------------------------------------------------------------
// cSkeleton

cSkeleton::cSkeleton(int capacity) : cList<cBone*>(capacity, 16), m_initMats(capacity, 16) {}

cSkeleton::~cSkeleton() {}

// Takes the bone's matrix at time 0 as its starting pose, so position, rotation, scale and parent
// must be in place before this call. The bone and its inverse go into two lists that have to stay
// in step, because the same index is used for both.
void cSkeleton::AddBone(cBone* bone)
{
    GUARD("cSkeleton::AddBone");
    const cMatrix4 inverse = InvertMatrix(*bone->GetTM(0.0f));
    bone->m_boxMatrix = inverse;
    Add(bone);
    m_initMats.Add(inverse);
    UNGUARD;
}

// Compares without regard to case and answers the first match. It never returns a "not found"
// value: a null or unknown name raises.
int cSkeleton::GetBoneIndex(const char* name)
{
    GUARD("cSkeleton::GetBoneIndex");
    for (int i = 0; i < Count(); ++i)
        if (name && strcasecmp((*Get(i))->m_name, name) == 0)
            return i;
    RAISE_ERROR(LOG_SYSTEM, "Could not find bone: %s", name ? name : "NULL");
    UNGUARD;
}

// Finds the bones of another tree by name, in the same order, so the bone indices stored in the
// mesh weights fit the copy as well.
cSkeleton* cSkeleton::Clone(cBone* root)
{
    GUARD("cSkeleton::Clone");
    // Sized for the bones (a list grows once fewer than two places are free).
    cSkeleton* copy = SNEW cSkeleton(Count() + 2);
    for (int i = 0; i < Count(); ++i)
    {
        const char* name = (*Get(i))->m_name;
        cBone* bone = FindBoneIndexed(root, name);
        if (!bone)
        {
            // The half-built copy is freed before raising. The name stays readable, since it
            // belongs to a bone of this skeleton and not to the copy.
            SDELETE(copy);
            RAISE_ERROR(LOG_SYSTEM, "Could not find bone: %s", name);
        }
        // The inverse is copied, not computed again, so the pose the other tree happens to be in
        // does not matter.
        bone->m_boxMatrix = *m_initMats.Get(i);
        copy->Add(bone);
        copy->m_initMats.Add(*m_initMats.Get(i));
    }
    return copy;
    UNGUARD;
}

void cSkeleton::Draw()
{
    GUARD("cSkeleton::Draw");
    if (!render)
        return;
    for (int i = 0; i < Count(); ++i)
    {
        cBone* bone = *Get(i);
        // GetBoneIndex raises for a name the skeleton lacks, so a bone without a parent or
        // directly under "World" is left out before its parent is looked up.
        if (!bone->m_parent || strcasecmp(bone->m_parent->m_name, "World") == 0)
            continue;
        const int parent = GetBoneIndex(bone->m_parent->m_name);
        cVector3 a, b;
        TransformPoint(g_vectorZero, *m_initMats.Get(parent), a);
        TransformPoint(g_vectorZero, *m_initMats.Get(i), b);
        render->DrawLine3D(a, b, 0xFFFF0000u);
    }
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// cBlendedMesh

cBlendedMesh::cBlendedMesh()
    : cRefCounted("BlendedMesh"), m_vertexCount(0), m_vertices(nullptr), m_weights(nullptr), m_triangleCount(0),
      m_indices(nullptr), m_vertexCapacity(0), m_triangleCapacity(0)
{
}

cBlendedMesh::~cBlendedMesh()
{
    GUARD("cBlendedMesh::~cBlendedMesh");
    Free();
    UNGUARD;
}

// Leaves an empty mesh with all pointers null and all counts 0, so it can be called again, and
// both loaders start with it.
void cBlendedMesh::Free()
{
    GUARD("cBlendedMesh::Free");
    if (m_vertices)
        SFREE(m_vertices);
    if (m_weights)
        SFREE(m_weights);
    if (m_indices)
        SFREE(m_indices);
    m_vertices = nullptr;
    m_weights = nullptr;
    m_indices = nullptr;
    m_vertexCount = 0;
    m_triangleCount = 0;
    m_vertexCapacity = 0;
    m_triangleCapacity = 0;
    UNGUARD;
}

// Makes room but leaves the counts alone; the caller sets them once the new entries are filled.
// Passing 0 for one size leaves that array as it is, which the loaders use to reserve vertices and
// triangles separately. Existing entries survive a growth, but the arrays can move, so pointers
// into them must be taken afterwards.
void cBlendedMesh::Reserve(int vertexCount, int triangleCount)
{
    GUARD("cBlendedMesh::Reserve");
    if (vertexCount > m_vertexCapacity)
    {
        m_vertices = static_cast<tMeshVertex*>(SREALLOC(sizeof(tMeshVertex) * size_t(vertexCount), m_vertices));
        // Weights run parallel to the vertices, one for each, so both arrays share one capacity
        // and grow together.
        m_weights = static_cast<tVertexWeight*>(SREALLOC(sizeof(tVertexWeight) * size_t(vertexCount), m_weights));
        m_vertexCapacity = vertexCount;
    }
    if (triangleCount > m_triangleCapacity)
    {
        m_indices = static_cast<uint16_t*>(SREALLOC(sizeof(uint16_t) * 3 * size_t(triangleCount), m_indices));
        m_triangleCapacity = triangleCount;
    }
    UNGUARD;
}

void cBlendedMesh::LoadASCII(cFile* file, cBone* root, cSkeleton* skeleton)
{
    GUARD("cBlendedMesh::LoadASCII");
    cModelFileReader reader(file, nullptr, LOG_MESHMAN);
    LoadASCII(reader, root, skeleton);
    UNGUARD;
}

void cBlendedMesh::LoadBIN(cFile* file, cBone* root, cSkeleton* skeleton)
{
    GUARD("cBlendedMesh::LoadBIN");
    cModelFileReader reader(file, nullptr, LOG_MESHMAN);
    LoadBIN(reader, root, skeleton);
    UNGUARD;
}

// Reads one bone in the order of the file: parent name, bone name, type, position, rotation and,
// for some types, scale. A bone already in the tree is reused and takes the values read here; a
// new one is hung under its parent. Adding it to the skeleton comes last, because AddBone inverts
// the matrix that results from all these values.
void cBlendedMesh::ReadBone(cModelFileReader& reader, cBone* root, cSkeleton* skeleton, int binary)
{
    GUARD("cBlendedMesh::ReadBone");
    char parentName[cBone::kNameSize];
    char boneName[cBone::kNameSize];
    if (binary)
        reader.ReadName(parentName, int(sizeof parentName), "skinned mesh: parent name");
    else
        reader.ReadToken(parentName, int(sizeof parentName), "skinned mesh: parent name");
    cBone* parent = root->FindBone(parentName);
    if (!parent)
    {
        // The model root takes the name of a parent the tree lacks.
        root->SetName(parentName);
        root->CalcBoneCode();
        parent = root;
    }
    if (binary)
        reader.ReadName(boneName, int(sizeof boneName), "skinned mesh: bone name");
    else
        reader.ReadToken(boneName, int(sizeof boneName), "skinned mesh: bone name");
    cBone* bone = root->FindBone(boneName);
    if (!bone)
    {
        // The root has depth 0, so a new bone lies one deeper than its parent. The test comes
        // before the allocation, so a failure leaves no loose bone behind.
        if (Depth(parent) + 1 > cBone::kMaxDepth)
            reader.Fail("skinned mesh: bone \"%s\" lies deeper than %d levels", boneName, cBone::kMaxDepth);
        bone = SNEW cBone();
        bone->SetName(boneName);
        bone->CalcBoneCode();
        parent->AddChild(bone);
    }
    const int type = binary ? reader.ReadU16("skinned mesh: bone type")
                            : reader.ReadIntRange("skinned mesh: bone type", 0, 65535);
    bone->SetPos(binary ? reader.ReadVector("skinned mesh: bone position")
                        : reader.ReadTextVector("skinned mesh: bone position"));
    bone->SetInitRot(binary ? reader.ReadQuaternion("skinned mesh: bone rotation")
                            : reader.ReadTextQuaternion("skinned mesh: bone rotation"));
    // Only types above 2 carry a scale in the file. Reading one for another type would take the
    // bytes of the next record.
    if (type > 2)
    {
        const cVector3 scale = binary ? reader.ReadVector("skinned mesh: bone scale")
                                      : reader.ReadTextVector("skinned mesh: bone scale");
        // The scale is assigned straight to the field, so the matrix is invalidated by hand before
        // AddBone asks for it.
        bone->InvalidateTM();
        bone->m_scale = scale;
    }
    // The loaders limit the count in the file, but the skeleton may already hold bones from
    // before. The palette has room for kMaxBones matrices.
    if (skeleton->Count() >= cSkeleton::kMaxBones)
        reader.Fail("skinned mesh: more than %d bones", cSkeleton::kMaxBones);
    skeleton->AddBone(bone);
    UNGUARD;
}

// Relies on m_vertexCount being set already; with a count of 0 it would check nothing.
void cBlendedMesh::CheckAfterLoad(cModelFileReader& reader, cSkeleton* skeleton)
{
    GUARD("cBlendedMesh::CheckAfterLoad");
    const int bones = skeleton->Count();
    for (int v = 0; v < m_vertexCount; ++v)
    {
        // Update indexes the palette with these numbers and does not test them, so this is where
        // the range is enforced. In a skeleton of 3 bones the indices 0 to 2 pass and 3 fails. The
        // second bone is tested even when a weight of 1 leaves it unused.
        if (m_weights[v].m_bone0 >= bones || m_weights[v].m_bone1 >= bones)
            reader.Fail("skinned mesh: vertex %d names bone %d or %d of a skeleton of %d", v, m_weights[v].m_bone0,
                        m_weights[v].m_bone1, bones);
        tMeshVertex& vertex = m_vertices[v];
        cVector3 normal(vertex.nx, vertex.ny, vertex.nz);
        // A normal that cannot be normalised, such as one of length 0, keeps the values from the
        // file.
        if (normal.Normalize())
        {
            vertex.nx = normal.x;
            vertex.ny = normal.y;
            vertex.nz = normal.z;
        }
    }
    UNGUARD;
}

void cBlendedMesh::LoadBIN(cModelFileReader& reader, cBone* root, cSkeleton* skeleton)
{
    GUARD("cBlendedMesh::LoadBIN");
    Free();
    const int bones = reader.ReadU16("skinned mesh: bone count");
    if (bones > cSkeleton::kMaxBones)
        reader.Fail("skinned mesh: %d bones, at most %d", bones, cSkeleton::kMaxBones);
    for (int i = 0; i < bones; ++i)
        ReadBone(reader, root, skeleton, 1);
    const int vertices = reader.ReadU16("skinned mesh: vertex count");
    // One vertex takes 40 bytes: 8 for a float weight with two 16-bit bone indices, and 32 for
    // eight floats. 1000 vertices thus need 40000 bytes, which is checked before memory is
    // reserved for them.
    reader.CheckFits(uint64_t(vertices), 8u + 32u, "skinned mesh: vertices");
    Reserve(vertices, 0);
    for (int v = 0; v < vertices; ++v)
    {
        m_weights[v].m_weight = reader.ReadF32("skinned mesh: weight");
        m_weights[v].m_bone0 = reader.ReadU16("skinned mesh: weight");
        m_weights[v].m_bone1 = reader.ReadU16("skinned mesh: weight");
    }
    for (int v = 0; v < vertices; ++v)
    {
        float f[8];
        for (float& x : f)
            x = reader.ReadF32("skinned mesh: vertex");
        m_vertices[v] = tMeshVertex{f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]};
    }
    // Set before the checks, because CheckAfterLoad loops over it and the triangle corners below
    // are compared with it.
    m_vertexCount = uint16_t(vertices);
    CheckAfterLoad(reader, skeleton);
    const int triangles = reader.ReadU16("skinned mesh: triangle count");
    reader.CheckFits(uint64_t(triangles), 6u, "skinned mesh: triangles");
    Reserve(0, triangles);
    for (int i = 0; i < triangles * 3; ++i)
    {
        m_indices[i] = reader.ReadU16("skinned mesh: triangle");
        if (m_indices[i] >= m_vertexCount)
            reader.Fail("skinned mesh: corner %d names vertex %d of %d", i, m_indices[i], m_vertexCount);
    }
    // Stays 0 from Free until every corner has been read and checked, so a load that fails halfway
    // leaves no triangles to draw.
    m_triangleCount = uint16_t(triangles);
    UpdateBoundingBoxes(root, skeleton);
    UNGUARD;
}

void cBlendedMesh::LoadASCII(cModelFileReader& reader, cBone* root, cSkeleton* skeleton)
{
    GUARD("cBlendedMesh::LoadASCII");
    Free();
    // The range given to the reader already covers the bone limit that the binary form tests by
    // itself.
    const int bones = reader.ReadIntRange("skinned mesh: bone count", 0, cSkeleton::kMaxBones);
    for (int i = 0; i < bones; ++i)
        ReadBone(reader, root, skeleton, 0);
    const int vertices = reader.ReadIntRange("skinned mesh: vertex count", 0, 65535);
    Reserve(vertices, 0);
    for (int v = 0; v < vertices; ++v)
    {
        m_weights[v].m_weight = reader.ReadFloat("skinned mesh: weight");
        m_weights[v].m_bone0 = uint16_t(reader.ReadIntRange("skinned mesh: weight bone", 0, 65535));
        m_weights[v].m_bone1 = uint16_t(reader.ReadIntRange("skinned mesh: weight bone", 0, 65535));
    }
    for (int v = 0; v < vertices; ++v)
    {
        float f[8];
        for (float& x : f)
            x = reader.ReadFloat("skinned mesh: vertex");
        m_vertices[v] = tMeshVertex{f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]};
    }
    m_vertexCount = uint16_t(vertices);
    CheckAfterLoad(reader, skeleton);
    const int triangles = reader.ReadIntRange("skinned mesh: triangle count", 0, 65535);
    Reserve(0, triangles);
    for (int i = 0; i < triangles * 3; ++i)
    {
        // Kept as an int until it has been compared; the range of 0 to 65535 then makes the
        // narrowing to 16 bits lossless.
        const int index = reader.ReadIntRange("skinned mesh: triangle", 0, 65535);
        if (index >= m_vertexCount)
            reader.Fail("skinned mesh: corner %d names vertex %d of %d", i, index, m_vertexCount);
        m_indices[i] = uint16_t(index);
    }
    m_triangleCount = uint16_t(triangles);
    UpdateBoundingBoxes(root, skeleton);
    UNGUARD;
}

// The context only points to the mesh and the skeleton and deletes neither, so both must outlive
// it. Making it also makes sure the shared buffer can hold this mesh.
cBlendedMesh_AnimContext* cBlendedMesh::CreateAnimContext(cSkeleton* skeleton)
{
    GUARD("cBlendedMesh::CreateAnimContext");
    cBlendedMesh_AnimContext* context = SNEW cBlendedMesh_AnimContext(m_vertexCount);
    context->m_mesh = this;
    context->m_skeleton = skeleton;
    // The wound flags (one zero byte per vertex) are made by the first wound: most instances
    // are never hit, and a clone stays small.
    return context;
    UNGUARD;
}

void cBlendedMesh::Draw(const cMatrix4& world, cBlendedMesh_AnimContext* context, int shader)
{
    GUARD("cBlendedMesh::Draw");
    // The buffer may be missing or too small if no context was updated for this mesh since it
    // grew. Drawing then would read past the end, so nothing is drawn.
    if (!render || !g_skin.m_buffer || m_vertexCount > g_skin.m_capacity)
        return;
    // Positions, normals and texture coordinates come from the shared buffer and only the indices
    // from the mesh. What appears is therefore the pose of the last Update, whatever context is
    // passed.
    render->DrawMesh(world, g_skin.m_buffer, m_vertexCount, m_indices, m_triangleCount * 3, shader);
    UNGUARD;
}

void cBlendedMesh::DrawShadow(const cMatrix4& world, cBlendedMesh_AnimContext* context, int shader)
{
    GUARD("cBlendedMesh::DrawShadow");
    // Other instances may have used the buffer since this one was drawn, so the vertices are
    // computed again for the shadow.
    if (context)
        context->Update();
    Draw(world, context, shader);
    UNGUARD;
}

// Measures the stored vertices, not the deformed ones, so the box does not follow the animation.
// An empty mesh gives eight corners at the origin instead of the inverted start values.
void cBlendedMesh::GetOOBB(cVector3* corners) const
{
    if (m_vertexCount == 0)
    {
        MakeBoxCorners(g_vectorZero, g_vectorZero, corners);
        return;
    }
    cVector3 box[2] = {cVector3(1e8f, 1e8f, 1e8f), cVector3(-1e8f, -1e8f, -1e8f)};
    for (int v = 0; v < m_vertexCount; ++v)
        ExtendAABB(cVector3(m_vertices[v].x, m_vertices[v].y, m_vertices[v].z), box);
    MakeBoxCorners(box[0], box[1], corners);
}

void cBlendedMesh::UpdateBoundingBoxes(cBone* root, cSkeleton* skeleton)
{
    GUARD("cBlendedMesh::UpdateBoundingBoxes");
    // Starts at 1, so bone 0 gets no box from here.
    for (int i = 1; i < skeleton->Count(); ++i)
    {
        cVector3 box[2] = {cVector3(1e8f, 1e8f, 1e8f), cVector3(-1e8f, -1e8f, -1e8f)};
        // A vertex widens the boxes of both bones it names, whatever its weight. One named by
        // bones 2 and 5 counts for each of them.
        for (int v = 0; v < m_vertexCount; ++v)
            if (m_weights[v].m_bone0 == i || m_weights[v].m_bone1 == i)
                ExtendAABB(cVector3(m_vertices[v].x, m_vertices[v].y, m_vertices[v].z), box);
        // The start value is untouched when no vertex names this bone, and the box the bone
        // already has is kept.
        if (box[0].x >= 1e8f)
            continue;
        cVector3 corners[8];
        MakeBoxCorners(box[0], box[1], corners);
        (*skeleton->Get(i))->SetOOBB(corners);
    }
    UNGUARD;
}

// Appends to this mesh a copy of the source triangles that touch the vertex nearest to the point,
// with texture coordinates laid flat around the hit. Returns 1 when a wound was added and 0 when
// not. The source has to be a different mesh, because references into its vertices are still used
// after Reserve, which may move this mesh's arrays.
int cBlendedMesh::CreateWound(const cVector3& point, cBlendedMesh* source, uint8_t* sourceWoundFlags)
{
    GUARD("cBlendedMesh::CreateWound");
    if (!source || source->m_triangleCount == 0)
        return 0;
    float best = 1e10f;
    int nearest = -1;
    for (int v = 0; v < source->m_vertexCount; ++v)
    {
        const tMeshVertex& s = source->m_vertices[v];
        const float d = cVector3(s.x - point.x, s.y - point.y, s.z - point.z).Length();
        // The strict comparison lets the lowest index win among vertices at the same distance.
        // Repeated hits on one spot therefore meet the same flag, even where several vertices
        // share the position.
        if (d < best)
        {
            best = d;
            nearest = v;
        }
    }
    if (nearest < 0 || (sourceWoundFlags && sourceWoundFlags[nearest]))
        return 0;
    if (sourceWoundFlags)
        sourceWoundFlags[nearest] = 1;
    const tMeshVertex& hit = source->m_vertices[nearest];
    // Vertices that share a position but differ in normal or texture coordinates are separate
    // entries. Comparing positions exactly finds all of them, so the wound goes across such seams.
    auto atHit = [&](int v)
    {
        const tMeshVertex& s = source->m_vertices[v];
        return s.x == hit.x && s.y == hit.y && s.z == hit.z;
    };
    const int corners = source->m_triangleCount * 3;
    int atCount = 0;
    for (int i = 0; i < corners; ++i)
        if (atHit(source->m_indices[i]))
            ++atCount;
    if (atCount == 0)
        return 0;

    // The triangles touching the position, and their vertices in order of first appearance.
    std::vector<int> triangles;
    std::vector<int> collected;
    // Maps a source vertex to its place in the patch, with -1 for not yet collected. Triangles
    // (5,7,9) and (7,9,12) collect 5, 7, 9, 12 as places 0 to 3. If this mesh already has 100
    // vertices, the second triangle is written as (101,102,103).
    std::vector<int> slot(source->m_vertexCount, -1);
    for (int t = 0; t < source->m_triangleCount; ++t)
    {
        const uint16_t* tri = source->m_indices + 3 * t;
        if (!atHit(tri[0]) && !atHit(tri[1]) && !atHit(tri[2]))
            continue;
        triangles.push_back(t);
        for (int k = 0; k < 3; ++k)
        {
            if (slot[tri[k]] < 0)
            {
                slot[tri[k]] = int(collected.size());
                collected.push_back(tri[k]);
            }
        }
    }
    const int firstVertex = m_vertexCount;
    const int newVertexCount = firstVertex + int(collected.size());
    // The limit below allows 21845 triangles, as 21845 * 3 is 65535. It is tested before Reserve,
    // so a refused wound leaves this mesh as it was.
    const int newTriangleCount = m_triangleCount + int(triangles.size());
    // The counts are 16-bit, and so are the indices.
    if (newVertexCount > 65535 || newTriangleCount * 3 > 65535)
        return 0;
    Reserve(newVertexCount, newTriangleCount);
    for (size_t c = 0; c < collected.size(); ++c)
    {
        m_vertices[firstVertex + int(c)] = source->m_vertices[collected[c]];
        // The weights come along unchanged, so the wound follows the same bones as the skin under
        // it.
        m_weights[firstVertex + int(c)] = source->m_weights[collected[c]];
    }
    for (size_t t = 0; t < triangles.size(); ++t)
    {
        const uint16_t* tri = source->m_indices + 3 * triangles[t];
        uint16_t* out = m_indices + 3 * (m_triangleCount + int(t));
        for (int k = 0; k < 3; ++k)
            out[k] = uint16_t(firstVertex + slot[tri[k]]);
    }

    // The normal of the hit position: the average of the copies there.
    cVector3 n(0.0f, 0.0f, 0.0f);
    for (size_t c = 0; c < collected.size(); ++c)
    {
        const tMeshVertex& v = m_vertices[firstVertex + int(c)];
        if (v.x == hit.x && v.y == hit.y && v.z == hit.z)
            n.Set(n.x + v.nx, n.y + v.ny, n.z + v.nz);
    }
    n.Normalize();
    // The length is 1 after normalising, or 0 when the normals cancelled out; in that case the
    // default axes below stay in use.
    const float H = n.Length();
    const float h = std::sqrt(n.x * n.x + n.z * n.z);
    // T and B span the plane across the normal, with T kept horizontal. A normal of (0,0,1) gives
    // T (1,0,0) and B (0,1,0). A normal of (0,1,0) has no horizontal part, so h is 0 and the fixed
    // pair T (1,0,0), B (0,0,-1) replaces the division by h.
    cVector3 T(1.0f, 0.0f, 0.0f), B(0.0f, 1.0f, 0.0f);
    if (H != 0.0f)
    {
        if (h != 0.0f)
        {
            T.Set(n.z / h, 0.0f, -n.x / h);
            B.Set(-n.x * n.y / (h * H), h * h / (h * H), -n.y * n.z / (h * H));
        }
        else
        {
            T.Set(1.0f, 0.0f, 0.0f);
            B.Set(0.0f, 0.0f, -n.y / H);
        }
    }
    float minU = 1e6f, maxU = -1e6f, minV = 1e6f, maxV = -1e6f;
    std::vector<float> us(collected.size()), vs(collected.size());
    for (size_t c = 0; c < collected.size(); ++c)
    {
        const tMeshVertex& v = m_vertices[firstVertex + int(c)];
        const cVector3 d(v.x - hit.x, v.y - hit.y, v.z - hit.z);
        us[c] = DotProduct(d, T);
        vs[c] = DotProduct(d, B);
        minU = std::min(minU, us[c]);
        maxU = std::max(maxU, us[c]);
        minV = std::min(minV, vs[c]);
        maxV = std::max(maxV, vs[c]);
    }
    // Picks one of three quarters of the texture: the first, the one shifted in u, or the one
    // shifted in v. The quarter shifted both ways is not used.
    const int quarter = rand() % 3;
    // A patch lying in one line has no extent across it: 1 instead of a division by 0.
    const float rangeU = maxU - minU != 0.0f ? maxU - minU : 1.0f;
    const float rangeV = maxV - minV != 0.0f ? maxV - minV : 1.0f;
    for (size_t c = 0; c < collected.size(); ++c)
    {
        // Distances are stretched by 1.5 about the hit, whose own offset is 0. In a patch reaching
        // from -1 to 1 the hit gets (0 + 1) / 2 * 0.5 = 0.25, the middle of its quarter, and a
        // vertex at 1 gets (1.5 + 1) / 2 * 0.5 = 0.625.
        float u = (us[c] * 1.5f - minU) / rangeU;
        float v = (vs[c] * 1.5f - minV) / rangeV;
        u *= 0.5f;
        v *= 0.5f;
        if (quarter == 1)
            u += 0.5f;
        else if (quarter == 2)
            v += 0.5f;
        m_vertices[firstVertex + int(c)].u = u;
        m_vertices[firstVertex + int(c)].v = v;
    }
    // The counts change last, when the new vertices, weights and indices are complete.
    m_vertexCount = uint16_t(newVertexCount);
    m_triangleCount = uint16_t(newTriangleCount);
    return 1;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// cBlendedMesh_AnimContext

cBlendedMesh_AnimContext::cBlendedMesh_AnimContext(int vertexCount)
    : m_skeleton(nullptr), m_mesh(nullptr), m_woundFlags(nullptr), m_woundFlagCount(0), m_nudgeTime(0.0f)
{
    GUARD("cBlendedMesh_AnimContext::cBlendedMesh_AnimContext");
    EnsureSkinnedBuffer(vertexCount);
    // Counted after the buffer is ready: if the allocation raises, no destructor runs for this
    // object and the count stays right.
    ++g_skin.m_liveContexts;
    UNGUARD;
}

cBlendedMesh_AnimContext::~cBlendedMesh_AnimContext()
{
    GUARD("cBlendedMesh_AnimContext::~cBlendedMesh_AnimContext");
    if (--g_skin.m_liveContexts == 0)
    {
        if (g_skin.m_buffer)
            SFREE(g_skin.m_buffer);
        g_skin.m_buffer = nullptr;
        // The capacity has to go to 0 with the buffer, or EnsureSkinnedBuffer would take the
        // missing buffer for large enough.
        g_skin.m_capacity = 0;
    }
    if (m_woundFlags)
        SFREE(m_woundFlags);
    m_woundFlags = nullptr;
    UNGUARD;
}

// Makes the flags on first use, sized by the vertex count of that moment, and answers the same
// array afterwards. Without a mesh or vertices the answer is null, which CreateWound accepts as
// "no flags". The context keeps ownership.
uint8_t* cBlendedMesh_AnimContext::GetWoundFlags()
{
    GUARD("cBlendedMesh_AnimContext::GetWoundFlags");
    if (!m_woundFlags && m_mesh && m_mesh->m_vertexCount > 0)
    {
        m_woundFlagCount = m_mesh->m_vertexCount;
        m_woundFlags = static_cast<uint8_t*>(SMALLOC(size_t(m_woundFlagCount)));
        std::memset(m_woundFlags, 0, size_t(m_woundFlagCount));
    }
    return m_woundFlags;
    UNGUARD;
}

void cBlendedMesh_AnimContext::Update()
{
    GUARD("cBlendedMesh_AnimContext::Update");
    if (!m_mesh || !m_skeleton || m_mesh->m_vertexCount == 0)
        return;
    // A wound mesh grows after its context was made: make room before writing.
    EnsureSkinnedBuffer(m_mesh->m_vertexCount);
    float t = GetGlobalTime();
    const int bones = m_skeleton->Count();
    const cMatrix4* inverse = m_skeleton->GetInitMats();
    cMatrix4* palette = g_skin.m_palette;
    for (int i = 0; i < bones && i < cSkeleton::kMaxBones; ++i)
    {
        cBone* bone = *m_skeleton->Get(i);
        // Applies while m_nudgeTime is still 0. With t at 5.0 and bone 2 started at 5.0, bones 0
        // and 1 are evaluated at 5.0, and bone 2 and all later ones at 5.001.
        if (m_nudgeTime == 0.0f && t == bone->m_startTime)
        {
            t += 0.001f;
            m_nudgeTime = t;
        }
        // The inverse starting matrix comes first: it takes a vertex from the mesh's space into
        // the bone's, and the current matrix then carries it to the animated place. In the
        // starting pose the two cancel out.
        MultiplyMatrices(inverse[i], *bone->GetTM(t), palette[i]);
    }

    const int count = m_mesh->m_vertexCount;
    const tMeshVertex* __restrict in = m_mesh->m_vertices;
    const tVertexWeight* __restrict weights = m_mesh->m_weights;
    // The restrict promise holds because the shared buffer is allocated apart from the mesh's own
    // arrays.
    tMeshVertex* __restrict out = g_skin.m_buffer;
    for (int v = 0; v < count; ++v)
    {
        const tMeshVertex& s = in[v];
        const tVertexWeight& w = weights[v];
        const cMatrix4& A = palette[w.m_bone0];
        // Points are row vectors, so the translation sits in row 3. The normals below leave that
        // row out, since a direction must not be moved.
        float px = s.x * A.m[0][0] + s.y * A.m[1][0] + s.z * A.m[2][0] + A.m[3][0];
        float py = s.x * A.m[0][1] + s.y * A.m[1][1] + s.z * A.m[2][1] + A.m[3][1];
        float pz = s.x * A.m[0][2] + s.y * A.m[1][2] + s.z * A.m[2][2] + A.m[3][2];
        float nx = s.nx * A.m[0][0] + s.ny * A.m[1][0] + s.nz * A.m[2][0];
        float ny = s.nx * A.m[0][1] + s.ny * A.m[1][1] + s.nz * A.m[2][1];
        float nz = s.nx * A.m[0][2] + s.ny * A.m[1][2] + s.nz * A.m[2][2];
        // With a weight of 1 the second bone has no share, and its whole transform is skipped.
        if (w.m_weight != 1.0f)
        {
            const cMatrix4& B = palette[w.m_bone1];
            const float a = w.m_weight, b = 1.0f - w.m_weight;
            const float qx = s.x * B.m[0][0] + s.y * B.m[1][0] + s.z * B.m[2][0] + B.m[3][0];
            const float qy = s.x * B.m[0][1] + s.y * B.m[1][1] + s.z * B.m[2][1] + B.m[3][1];
            const float qz = s.x * B.m[0][2] + s.y * B.m[1][2] + s.z * B.m[2][2] + B.m[3][2];
            const float mx = s.nx * B.m[0][0] + s.ny * B.m[1][0] + s.nz * B.m[2][0];
            const float my = s.nx * B.m[0][1] + s.ny * B.m[1][1] + s.nz * B.m[2][1];
            const float mz = s.nx * B.m[0][2] + s.ny * B.m[1][2] + s.nz * B.m[2][2];
            // The weight is the share of the first bone and the second gets the rest. At 0.75, an
            // x of 10 from the first and 14 from the second give 7.5 + 3.5 = 11.
            px = a * px + b * qx;
            py = a * py + b * qy;
            pz = a * pz + b * qz;
            nx = a * nx + b * mx;
            ny = a * ny + b * my;
            nz = a * nz + b * mz;
        }
        out[v] = tMeshVertex{px, py, pz, nx, ny, nz, s.u, s.v};
    }
    UNGUARD;
}

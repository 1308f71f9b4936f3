/*
 * Loads a static mesh from a binary or text block and hands it to the renderer as one indexed
 * triangle list. A load frees the old arrays, reads the vertices, normalizes their normals in
 * Finish and then reads the triangles, because each corner is checked against the vertex count.
 * The cFile forms wrap the file in a reader and go through the cModelFileReader forms.
 */
#include "model/RigidMesh.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "model/Bone.h"
#include "model/ModelFileReader.h"

cRigidMesh::cRigidMesh()
    : cRefCounted("RigidMesh"), m_vertexCount(0), m_vertices(nullptr), m_triangleCount(0), m_indices(nullptr)
{
}

cRigidMesh::~cRigidMesh()
{
    GUARD("cRigidMesh::~cRigidMesh");
    Free();
    UNGUARD;
}

// Leaves null pointers and zero counts behind, so it can run again: at the start of each load and
// once more in the destructor.
void cRigidMesh::Free()
{
    GUARD("cRigidMesh::Free");
    if (m_vertices)
        SFREE(m_vertices);
    if (m_indices)
        SFREE(m_indices);
    m_vertices = nullptr;
    m_indices = nullptr;
    m_vertexCount = 0;
    m_triangleCount = 0;
    UNGUARD;
}

void cRigidMesh::LoadASCII(cFile* file)
{
    GUARD("cRigidMesh::LoadASCII");
    cModelFileReader reader(file, nullptr, LOG_MESHMAN);
    LoadASCII(reader);
    UNGUARD;
}

void cRigidMesh::LoadBIN(cFile* file)
{
    GUARD("cRigidMesh::LoadBIN");
    cModelFileReader reader(file, nullptr, LOG_MESHMAN);
    LoadBIN(reader);
    UNGUARD;
}

void cRigidMesh::Finish(cModelFileReader& reader)
{
    GUARD("cRigidMesh::Finish");
    for (int v = 0; v < m_vertexCount; ++v)
    {
        tMeshVertex& vertex = m_vertices[v];
        cVector3 normal(vertex.nx, vertex.ny, vertex.nz);
        // A normal that cannot be normalized keeps the values read from the file.
        if (normal.Normalize())
        {
            vertex.nx = normal.x;
            vertex.ny = normal.y;
            vertex.nz = normal.z;
        }
    }
    UNGUARD;
}

void cRigidMesh::LoadBIN(cModelFileReader& reader)
{
    GUARD("cRigidMesh::LoadBIN");
    Free();
    const int vertices = reader.ReadU16("rigid mesh: vertex count");
    // Rejects a count the file cannot hold before memory is taken. A vertex is 8 floats of 4
    // bytes, so 1000 vertices need 32000 bytes.
    reader.CheckFits(uint64_t(vertices), 32u, "rigid mesh: vertices");
    if (vertices > 0)
        m_vertices = static_cast<tMeshVertex*>(SMALLOC(sizeof(tMeshVertex) * size_t(vertices)));
    for (int v = 0; v < vertices; ++v)
    {
        float f[8];
        for (float& x : f)
            x = reader.ReadF32("rigid mesh: vertex");
        m_vertices[v] = tMeshVertex{f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]};
    }
    m_vertexCount = uint16_t(vertices);
    Finish(reader);
    const int triangles = reader.ReadU16("rigid mesh: triangle count");
    reader.CheckFits(uint64_t(triangles), 6u, "rigid mesh: triangles");
    if (triangles > 0)
        m_indices = static_cast<uint16_t*>(SMALLOC(sizeof(uint16_t) * 3 * size_t(triangles)));
    for (int i = 0; i < triangles * 3; ++i)
    {
        m_indices[i] = reader.ReadU16("rigid mesh: triangle");
        // Draw passes the indices on unchecked, so one past the last vertex would read outside the
        // array. In a mesh without vertices corner 0 already fails, since 0 >= 0.
        if (m_indices[i] >= m_vertexCount)
            reader.Fail("rigid mesh: corner %d names vertex %d of %d", i, m_indices[i], m_vertexCount);
    }
    m_triangleCount = uint16_t(triangles);
    UNGUARD;
}

void cRigidMesh::LoadASCII(cModelFileReader& reader)
{
    GUARD("cRigidMesh::LoadASCII");
    Free();
    const int vertices = reader.ReadIntRange("rigid mesh: vertex count", 0, 65535);
    if (vertices > 0)
        m_vertices = static_cast<tMeshVertex*>(SMALLOC(sizeof(tMeshVertex) * size_t(vertices)));
    for (int v = 0; v < vertices; ++v)
    {
        float f[8];
        for (float& x : f)
            x = reader.ReadFloat("rigid mesh: vertex");
        m_vertices[v] = tMeshVertex{f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]};
        // Counts up with each vertex, so a read that raises halfway leaves a count covering only
        // filled vertices.
        m_vertexCount = uint16_t(v + 1);
    }
    Finish(reader);
    const int triangles = reader.ReadIntRange("rigid mesh: triangle count", 0, 65535);
    if (triangles > 0)
        m_indices = static_cast<uint16_t*>(SMALLOC(sizeof(uint16_t) * 3 * size_t(triangles)));
    for (int i = 0; i < triangles * 3; ++i)
    {
        const int index = reader.ReadIntRange("rigid mesh: triangle", 0, 65535);
        if (index >= m_vertexCount)
            reader.Fail("rigid mesh: corner %d names vertex %d of %d", i, index, m_vertexCount);
        m_indices[i] = uint16_t(index);
    }
    m_triangleCount = uint16_t(triangles);
    UNGUARD;
}

void cRigidMesh::Draw(const cMatrix4& world, int shader)
{
    GUARD("cRigidMesh::Draw");
    // DrawMesh is given the number of indices, not of triangles: 100 triangles pass 300.
    if (render)
        render->DrawMesh(world, m_vertices, m_vertexCount, m_indices, m_triangleCount * 3, shader);
    UNGUARD;
}

void cRigidMesh::DrawShadow(const cMatrix4& world, int shader)
{
    GUARD("cRigidMesh::DrawShadow");
    if (render)
        render->DrawMesh(world, m_vertices, m_vertexCount, m_indices, m_triangleCount * 3, shader);
    UNGUARD;
}

void cRigidMesh::GetOOBB(cVector3* corners) const
{
    // An empty mesh has no first vertex to start from, so its box is made from g_vectorZero twice.
    if (m_vertexCount == 0)
    {
        MakeBoxCorners(g_vectorZero, g_vectorZero, corners);
        return;
    }
    // Both corners start at vertex 0. Starting at the origin would stretch the box of a mesh that
    // lies away from it.
    cVector3 box[2] = {cVector3(m_vertices[0].x, m_vertices[0].y, m_vertices[0].z),
                       cVector3(m_vertices[0].x, m_vertices[0].y, m_vertices[0].z)};
    for (int v = 1; v < m_vertexCount; ++v)
        ExtendAABB(cVector3(m_vertices[v].x, m_vertices[v].y, m_vertices[v].z), box);
    MakeBoxCorners(box[0], box[1], corners);
}

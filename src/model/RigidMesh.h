#pragma once
// cRigidMesh: a static triangle mesh that moves with the mesh model node carrying it (weapons,
// props, rigid body parts). Read once from a mesh file's rigid block and shared between a cached
// model and its clones by reference count. Normals are unit length unless zero in the file;
// every triangle corner names a vertex of the mesh (checked at load). Main thread only.

#include "foundation/math/Matrix4.h"
#include "foundation/math/Vector3.h"
#include "model/RefCounted.h"
#include "render/Render.h"

#include <cstdint>

class cFile;
class cModelFileReader;

class cRigidMesh : public cRefCounted
{
public:
    cRigidMesh();
    ~cRigidMesh() override;

    void LoadASCII(cFile* file);
    void LoadBIN(cFile* file);
    void LoadASCII(cModelFileReader& reader);
    void LoadBIN(cModelFileReader& reader);

    // One DrawMesh of the whole mesh with the given world matrix and shader.
    void Draw(const cMatrix4& world, int shader);
    void DrawShadow(const cMatrix4& world, int shader);
    // The box of the positions in the bone box corner order.
    void GetOOBB(cVector3* corners) const;

    uint16_t m_vertexCount;
    tMeshVertex* m_vertices;
    uint16_t m_triangleCount;
    uint16_t* m_indices;

private:
    void Free();
    void Finish(cModelFileReader& reader);
};

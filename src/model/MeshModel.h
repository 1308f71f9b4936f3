#pragma once
// cMeshModel: the bone-tree node that carries geometry, a rigid mesh drawn with the node's world
// transform or a skinned mesh deformed by a skeleton of bones of the same tree. The root
// "World" of every loaded model is one (often without a mesh of its own), and so are the
// level-of-detail nodes ("LOD_1" ...), the mesh nodes of the file, the "MeshDummy" children that
// carry a second mesh of a node and the wound node "Wound".
//
// Meshes are shared with the cached master and the other clones by reference count; the
// skeleton and the skinning context belong to this node. The node holds one reference to its
// shader. Besides drawing and shadows it chooses the visible level-of-detail child by the eye's
// distance, answers rays against its skeleton's bone boxes (hit tests on characters), draws its
// rigid mesh as an effect overlay and grows a wound mesh where a bullet hits. Main thread only.

#include "model/Bone.h"

#include <cstdint>

class cBlendedMesh;
class cBlendedMesh_AnimContext;
class cRigidMesh;
class cSkeleton;

class cMeshModel : public cBone
{
public:
    static constexpr int kFileNameSize = 260;

    cMeshModel();
    // Gives back the skeleton, the meshes, the shader and the context, then the subtree.
    ~cMeshModel() override;

    void CopyModelData(cBone* newRoot) override;
    void DrawModel() override;
    void DrawShadow(int shader) override;
    cBone* Clone(cBone* newRoot) override;
    int HasMesh() override;
    cBone* RayHitBone(const cVector3& origin, const cVector3& direction, cVector3& hitPoint,
                      cVector3* localPoint) override;
    int GetBlend() override;

    // Takes the loader's hold on the mesh; its box becomes the node's.
    void SetMesh(cRigidMesh* mesh);
    // Takes the skeleton and the loader's hold on the mesh, and makes the skinning context.
    void SetSkin(cSkeleton* skeleton, cBlendedMesh* mesh);
    // The node's own shader (one reference, taken by the caller).
    void SetShader(int shader) { m_shader = shader; }
    int GetShader() const { return m_shader; }
    void SetFileName(const char* name);
    const char* GetFileName() const { return m_fileName; }
    // The rigid mesh once more through the effect drawing, in the given colour.
    void DrawAsFX(const cMatrix4& transform, uint32_t color);
    // A wound at a point of the skinned mesh's bind space (called on the root); 1 when added.
    int CreateWound(const cVector3& point, int shader);
    // The progress of the jaw's lip sync, 1e8 without "Bip01_Ponytail1".
    float GetSpeakingStatus();

    // The nearest crossing of the ray with a box given by its eight world corners, ahead of the
    // origin (an origin inside gives the origin itself): 1 and the point, or 0.
    static int RayHitCorners(const cVector3* corners, const cVector3& origin,
                             const cVector3& direction, cVector3& point, int* degenerate);

    cBlendedMesh_AnimContext* m_animContext;
    cBlendedMesh* m_blendedMesh;
    cSkeleton* m_skeleton;
    cRigidMesh* m_rigidMesh;
    int m_shader;
    char m_fileName[kFileNameSize];

private:
    // "World" with more than two children, the first an LOD node or "Bip01".
    bool IsLodRoot() const;
    void SelectLod();
};

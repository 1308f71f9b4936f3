// Fuzz target: mesh files of both forms with their rigid and skinned blocks. Any bytes must load
// or fail through the error report, never crash, hang or leak; a model that loads must clone,
// pose, skin, answer rays and boxes, take a wound and be deleted.
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/MemFile.h"
#include "model/BlendedMesh.h"
#include "model/MeshModel.h"
#include "model/ModelManager.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace
{
void Exercise(cBone* bone, cMeshModel* root, int& budget)
{
    if (--budget < 0)
        return;
    if (auto* mesh = dynamic_cast<cMeshModel*>(bone))
    {
        if (mesh->m_animContext)
            mesh->m_animContext->Update();
        if (mesh->m_blendedMesh && mesh->m_blendedMesh->m_vertexCount > 0)
        {
            const tMeshVertex& v = mesh->m_blendedMesh->m_vertices[0];
            root->CreateWound(cVector3(v.x, v.y, v.z), -1);
        }
    }
    for (int i = 0; i < bone->GetChildCount(); ++i)
        Exercise(bone->GetChild(i), root, budget);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint8_t* block = static_cast<uint8_t*>(SMALLOC(size + 1));
    if (size)
        std::memcpy(block, data, size);
    cMemFile file;
    file.OpenBlock(block, uint32_t(size));
    cMeshModel* master = nullptr;
    try
    {
        master = cModelManager::LoadMaster(&file, "fuzz.msh");
    }
    catch (const cBackTraceException&)
    {
        return 0;
    }
    try
    {
        cBone* clone = master->Clone(nullptr);
        cMeshModel* root = static_cast<cMeshModel*>(clone);
        root->UpdateAnimation(0.5f);
        tAABB box;
        root->GetTotalAABB(box);
        cVector3 hit, local;
        root->RayHitBone(cVector3(0.0f, 1.0f, -5.0f), cVector3(0.0f, 0.0f, 1.0f), hit, &local);
        root->RayHitBone(cVector3(3.0f, 0.5f, 0.0f), cVector3(-1.0f, 0.1f, 0.0f), hit, nullptr);
        int budget = 4096;
        Exercise(root, root, budget);
        root->DrawModel();
        root->DrawShadow(1);
        SDELETE(clone);
    }
    catch (const cBackTraceException&)
    {
    }
    SDELETE(master);
    return 0;
}

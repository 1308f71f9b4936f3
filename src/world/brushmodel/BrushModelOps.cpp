#include "world/brushmodel/BrushModelOps.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "model/BrushModelOps.h"
#include "world/brushmodel/BspModel.h"
#include "world/bsp/BspTree.h"

namespace
{
cBspModel* FindBrushModelInLevel(const char* name)
{
    // Without a level (menus, the model view) there is no brush model either.
    return g_world ? g_world->GetModel(name) : nullptr;
}

void DeleteBrushModel(cBspModel* model)
{
    // The level tree made it with the counting allocator; the model instance gives it back.
    static constexpr const char* kTraceName = "cModelData::Clean";
    SDELETE(model);
}

void DrawBrushModel(cBspModel* model)
{
    model->Draw();
}

void SetBrushModelPos(cBspModel* model, float x, float y, float z)
{
    model->SetPos(x, y, z);
}

void SetBrushModelRot(cBspModel* model, const cMatrix3& rotation)
{
    model->SetRot(rotation);
}

void GetBrushModelBounds(cBspModel* model, tAABB& out)
{
    model->Update();
    out = model->m_bounds;
}

int BrushModelOpaque(const cBspModel* model)
{
    return model->Opaque();
}

const tBrushModelOps kWorldBrushModelOps = {
    FindBrushModelInLevel, DeleteBrushModel,    DrawBrushModel,  SetBrushModelPos,
    SetBrushModelRot,      GetBrushModelBounds, BrushModelOpaque};
} // namespace

void InstallBrushModelOps()
{
    SetBrushModelOps(&kWorldBrushModelOps);
}

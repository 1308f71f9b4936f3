/*
 * Connects the entity system to models, bones and shaders through the function pointers in
 * g_entityServices. InstallModelEntityServices fills that table, and the small functions above it
 * forward each call to the model, the bone or the shader manager. They keep no state of their own;
 * a null model or bone gives null, 0 or -1, or does nothing.
 */
#include "model/ModelEntityServices.h"

#include "entity/EntityServices.h"
#include "foundation/debug/Memory.h"
#include "model/Bone.h"
#include "model/ModelData.h"
#include "render/Shader.h"
#include "render/ShaderManager.h"

namespace
{
cModelData* ServiceNewModel()
{
    static constexpr const char* kTraceName = "ServiceNewModel";
    return SNEW cModelData;
}

// Counterpart of ServiceNewModel: what SNEW made there must come back here for SDELETE.
void ServiceDeleteModel(cModelData* model)
{
    static constexpr const char* kTraceName = "ServiceDeleteModel";
    if (model)
        SDELETE(model);
}

void ServiceLoadModel(cModelData* model, const char* name)
{
    if (model)
        model->Load(name);
}

int ServiceSetAnimByIndex(cModelData* model, int index)
{
    return model ? model->SetAnimByIndex(index) : 0;
}

// Answers GetFileName, not GetName; the two are separate texts of the instance.
const char* ServiceGetModelName(const cModelData* model)
{
    return model ? model->GetFileName() : nullptr;
}

int ServiceGetCurrentAnim(const cModelData* model)
{
    return model ? model->GetCurrentAnim() : -1;
}

const char* ServiceGetBoneName(const cBone* bone)
{
    return bone ? bone->GetName() : nullptr;
}

// The shader manager may come and go with the renderer: asked at each use.
int ServiceGetShaderIndex(const char* name)
{
    return shaderManager && name ? shaderManager->GetShaderIndex(name) : -1;
}

// Null covers both cases: no shader manager, and an index for which it has no shader.
const char* ServiceGetShaderName(int index)
{
    const cShader* shader = shaderManager ? shaderManager->GetShader(index) : nullptr;
    return shader ? shader->m_name : nullptr;
}
} // namespace

void InstallModelEntityServices()
{
    g_entityServices.NewModel = ServiceNewModel;
    g_entityServices.DeleteModel = ServiceDeleteModel;
    g_entityServices.LoadModel = ServiceLoadModel;
    g_entityServices.SetAnimByIndex = ServiceSetAnimByIndex;
    g_entityServices.GetModelName = ServiceGetModelName;
    g_entityServices.GetCurrentAnim = ServiceGetCurrentAnim;
    g_entityServices.GetBoneName = ServiceGetBoneName;
    g_entityServices.GetShaderIndex = ServiceGetShaderIndex;
    g_entityServices.GetShaderName = ServiceGetShaderName;
}

/*
 * Passes the model code's shader requests on to shaderManager and tests that pointer in each
 * function. ModelLoadShader and ModelAddShaderRef each take a reference that one ModelDeleteShader
 * has to give back, while the blend and name look-ups take none.
 */
#include "model/ModelShaders.h"

#include "foundation/debug/Guard.h"
#include "render/Shader.h"
#include "render/ShaderManager.h"

void ModelBeginShadersLoad()
{
    GUARD("ModelBeginShadersLoad");
    if (shaderManager)
        shaderManager->BeginShadersLoad();
    UNGUARD;
}

void ModelEndShadersLoad()
{
    GUARD("ModelEndShadersLoad");
    if (shaderManager)
        shaderManager->EndShadersLoad();
    UNGUARD;
}

int ModelLoadShader(const char* name)
{
    GUARD("ModelLoadShader");
    if (!shaderManager)
        return -1;
    int slot = name ? shaderManager->LoadShader(name) : -1;
    // A null name comes here as well. If the fallback cannot be loaded either, its -1 goes to the
    // caller, and the add and delete functions ignore that value.
    if (slot == -1)
        slot = shaderManager->LoadShader("MeshShader");
    return slot;
    UNGUARD;
}

void ModelAddShaderRef(int slot)
{
    GUARD("ModelAddShaderRef");
    if (!shaderManager || slot < 0)
        return;
    // A copied index is counted once more directly: the copy gives it back with DeleteShader.
    if (cShader* shader = shaderManager->GetShader(slot))
        ++shader->m_nRefCount;
    UNGUARD;
}

void ModelDeleteShader(int slot)
{
    GUARD("ModelDeleteShader");
    if (shaderManager && slot != -1)
        shaderManager->DeleteShader(slot);
    UNGUARD;
}

int ModelShaderBlend(int slot)
{
    GUARD("ModelShaderBlend");
    if (!shaderManager)
        return 0;
    const cShader* shader = shaderManager->GetShader(slot);
    return shader ? shader->GetBlend() : 0;
    UNGUARD;
}

int ModelFindShader(const char* name)
{
    GUARD("ModelFindShader");
    return shaderManager && name ? shaderManager->GetShaderIndex(name) : -1;
    UNGUARD;
}

/*
 * Forwards the level's render requests to the global shader manager, texture manager and renderer,
 * replacing a missing one with a fixed neutral answer so that callers need no null checks. The
 * object holds no state of its own: slots are the managers' indices, and a failed load's -1 can be
 * handed back to the delete calls, which ignore it. Light maps are edited by slot: ask for the bit
 * depth, lock a rectangle, write, then unlock.
 */
#include "world/bsp/RenderBspServices.h"

#include "foundation/debug/Guard.h"
#include "render/Render.h"
#include "render/Shader.h"
#include "render/ShaderManager.h"
#include "render/Texture.h"
#include "render/TextureManager.h"

namespace
{
cRenderBspServices g_renderBspServices;
}

void cRenderBspServices::BeginShadersLoad()
{
    if (shaderManager)
        shaderManager->BeginShadersLoad();
}

void cRenderBspServices::EndShadersLoad()
{
    if (shaderManager)
        shaderManager->EndShadersLoad();
}

int cRenderBspServices::LoadShader(const char* name)
{
    return shaderManager ? shaderManager->LoadShader(name) : -1;
}

int cRenderBspServices::DeleteShader(int slot)
{
    // The level keeps -1 for shaders that did not load.
    if (!shaderManager || slot < 0 || slot >= cShaderManager::kMaxShaders)
        return 0;
    return shaderManager->DeleteShader(slot);
}

int cRenderBspServices::CastShadows(int slot)
{
    // A slot of -1, a shader that did not load, counts as casting shadows.
    return shaderManager && slot >= 0 ? shaderManager->CastShadows(slot) : 1;
}

int cRenderBspServices::GetBlend(int slot)
{
    const cShader* shader = shaderManager ? shaderManager->GetShader(slot) : nullptr;
    return shader ? shader->GetBlend() : 0;
}

int cRenderBspServices::GetMaterial(int slot)
{
    const cShader* shader = shaderManager ? shaderManager->GetShader(slot) : nullptr;
    return shader ? shader->m_nMaterial : 0;
}

int cRenderBspServices::GetShaderIndex(const char* name)
{
    return shaderManager && name ? shaderManager->GetShaderIndex(name) : -1;
}

uint64_t cRenderBspServices::GetShaderNamesGeneration()
{
    return shaderManager ? shaderManager->GetNamesGeneration() : 0;
}

int cRenderBspServices::DuplicateBspShader(int slot)
{
    // A slot out of range comes back unchanged, so a caller's -1 stays -1.
    if (!shaderManager || slot < 0 || slot >= cShaderManager::kMaxShaders)
        return slot;
    return shaderManager->DuplicateBspShader(slot);
}

// Without a renderer the level counts as drawn with light maps and without night vision.
int cRenderBspServices::GetLightMapSwitch()
{
    return render ? render->m_bLightMap : 1;
}

int cRenderBspServices::GetCameraFlags()
{
    return render ? render->m_camera.m_nDrawFlags : 0;
}

int cRenderBspServices::LoadLightMap(const uint32_t* texels, int width, int height)
{
    return textureManager ? textureManager->LoadLightMap(texels, width, height) : -1;
}

void cRenderBspServices::DeleteTexture(int slot)
{
    if (textureManager && slot >= 0)
        textureManager->Delete(slot);
}

int cRenderBspServices::ExecuteShaderBuffer(const char* text)
{
    return shaderManager && text ? shaderManager->ExecuteBuffer(text) : 0;
}

namespace
{
// The light-map texture of a slot, null unless it is a lockable one.
cTexture* LightMapTexture(int slot)
{
    // The range is tested here because callers may pass the -1 of a failed LoadLightMap.
    if (!textureManager || slot < 0 || slot >= TEXTUREMANAGER_MAX_TEXTURES)
        return nullptr;
    cTexture* texture = textureManager->GetTexture(slot);
    return texture && (texture->GetFlags() & TEXTURE_LOCABLE) ? texture : nullptr;
}
} // namespace

int cRenderBspServices::GetLightMapBits(int slot)
{
    const cTexture* texture = LightMapTexture(slot);
    // Depths other than 16 and 32 answer 0, as a missing texture does: a 24-bit one gives 0.
    return texture && (texture->m_nBpp == 16 || texture->m_nBpp == 32) ? texture->m_nBpp : 0;
}

int cRenderBspServices::LockLightMap(int slot, const int32_t* rect, uint8_t** bits, int* pitch)
{
    cTexture* texture = LightMapTexture(slot);
    if (!texture || !rect || !bits || !pitch)
        return 0;
    // The order is left, top, right, bottom: {8, 0, 24, 16} locks 16 by 16 texels starting at
    // column 8.
    const RECT r = {rect[0], rect[1], rect[2], rect[3]};
    void* address = nullptr;
    // The address goes through a local, so *bits is written only when the lock succeeds; pitch is
    // handed straight to Lock.
    if (!texture->Lock(&r, &address, pitch))
        return 0;
    *bits = static_cast<uint8_t*>(address);
    return 1;
}

int cRenderBspServices::UnlockLightMap(int slot)
{
    // The texture is looked up afresh, not remembered from the lock, so the slot must still hold
    // the same one.
    cTexture* texture = LightMapTexture(slot);
    return texture ? texture->Unlock() : 0;
}

void InstallRenderBspServices()
{
    g_bspRenderServices = &g_renderBspServices;
}

void RemoveRenderBspServices()
{
    // Services installed by someone else since then stay in place.
    if (g_bspRenderServices == &g_renderBspServices)
        g_bspRenderServices = nullptr;
}

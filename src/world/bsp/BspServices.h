#pragma once
// What the level asks of rendering and of the light engine while it loads, frees and lights
// itself. The rendering subsystem installs an object that forwards to its shader manager and
// texture manager; the light engine installs itself. Either may be absent (tests, dedicated
// servers, tools): the level then skips the steps that need it.

#include <cstdint>

class cBspTree;

// The shader manager's and the texture manager's operations the level calls.
class cBspRenderServices
{
public:
    virtual ~cBspRenderServices() {}

    // cShaderManager::BeginShadersLoad / EndShadersLoad: bracket a run of shader loading.
    virtual void BeginShadersLoad() = 0;
    virtual void EndShadersLoad() = 0;
    // cShaderManager::LoadShader: the slot of the named shader (one reference taken), -1 none.
    virtual int LoadShader(const char* name) = 0;
    // cShaderManager::DeleteShader: gives one reference back; 1 done, 0 not.
    virtual int DeleteShader(int slot) = 0;
    // cShaderManager::CastShadows: 0 when the shader casts no shadows.
    virtual int CastShadows(int slot) = 0;
    // cShader::GetBlend of the slot's shader: its blend flags, 0 for none.
    virtual int GetBlend(int slot) = 0;
    // The material number the shader's script sets (3 is breakable glass).
    virtual int GetMaterial(int slot) = 0;
    // cShaderManager::GetShaderIndex: the slot of a loaded shader by name, no reference taken;
    // -1 none. (Decals and rain look their shaders up by name.)
    virtual int GetShaderIndex(const char* /*name*/) { return -1; }
    // cShaderManager::GetNamesGeneration: while it stays the same, GetShaderIndex keeps its
    // answers. A non-zero value is never handed out for two different states of the names (nor
    // by two managers); 0 promises nothing, and names are then looked up every time.
    virtual uint64_t GetShaderNamesGeneration() { return 0; }
    // cShaderManager::DuplicateBspShader: a slot of the shader usable on meshes (the shader
    // itself or its mesh copy).
    virtual int DuplicateBspShader(int slot) { return slot; }
    // The renderer's light-map switch (non-zero while light maps are drawn) and the current
    // camera's flags (bit 0x80 night vision): the decals' colours follow both.
    virtual int GetLightMapSwitch() { return 1; }
    virtual int GetCameraFlags() { return 0; }
    // cTextureManager::LoadLightMap: a light-map texture from a page of 32-bit texels (blue in
    // the low byte); its texture slot, -1 when it could not be made.
    virtual int LoadLightMap(const uint32_t* texels, int width, int height) = 0;
    // cTextureManager::Delete.
    virtual void DeleteTexture(int slot) = 0;
    // The light-map texture of a slot for the light engine's writes: its bits per texel (16 or
    // 32; 0 when there is no lockable texture), and the lock of a texel rectangle (x0, y0, x1,
    // y1 with x1, y1 exclusive) giving the first texel's address and the row pitch in bytes.
    // Lock returns 1, or 0 when it cannot be locked (already locked, no texture); Unlock 1, or 0
    // when it was not locked.
    virtual int GetLightMapBits(int /*slot*/) { return 0; }
    virtual int LockLightMap(int /*slot*/, const int32_t* /*rect*/, uint8_t** /*bits*/,
                             int* /*pitch*/)
    {
        return 0;
    }
    virtual int UnlockLightMap(int /*slot*/) { return 0; }
    // cShaderManager::ExecuteBuffer: runs shader script text; 0 without a shader manager.
    virtual int ExecuteShaderBuffer(const char* /*text*/) { return 0; }
};

// The light engine's operations the level calls.
class cBspLightServices
{
public:
    virtual ~cBspLightServices() {}

    // cLightEngine::SetMap: called at the start of the LIGHT chunk's installation.
    virtual void SetMap(cBspTree* tree) = 0;
    // cLightEngine::Load: the static light block of the LIGHT chunk (size above 0).
    virtual void Load(const uint8_t* block, int size) = 0;
    // cLightEngine::Free: drops the engine's lights of the level.
    virtual void Free() = 0;
    // The tree is being freed: its lights go and the engine forgets the tree (an engine
    // lighting another tree keeps that one). By default the lights go.
    virtual void ReleaseMap(cBspTree* /*tree*/) { Free(); }
    // The tree was scaled by factor s (cBspTree::Scale): the lights it installed follow it, so
    // they stay where the level's light maps were baked from them.
    virtual void Scale(cBspTree* /*tree*/, float /*s*/) {}
    // cLightEngine::ClearDynamicLights, UpdateLight, ApplyDynamicLights: one frame's lighting.
    virtual void ClearDynamicLights() = 0;
    virtual void UpdateLight(int light) = 0;
    virtual void ApplyDynamicLights() = 0;
    // cLightEngine::ReleaseAllShadowShaders: the zone drawing starts every frame with it.
    virtual void ReleaseAllShadowShaders() {}
};

// Installed by their owners; null while absent.
extern cBspRenderServices* g_bspRenderServices;
extern cBspLightServices* g_bspLightServices;

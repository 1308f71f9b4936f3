#pragma once
// The level's way to the shader manager and the texture manager: the rendering subsystem's
// cBspRenderServices. Installed while a shader manager exists; every answer reads the managers
// as they are at the call (a missing texture manager makes no light maps).

#include "world/bsp/BspServices.h"

class cRenderBspServices : public cBspRenderServices
{
public:
    void BeginShadersLoad() override;
    void EndShadersLoad() override;
    int LoadShader(const char* name) override;
    int DeleteShader(int slot) override;
    int CastShadows(int slot) override;
    int GetBlend(int slot) override;
    int GetMaterial(int slot) override;
    int GetShaderIndex(const char* name) override;
    uint64_t GetShaderNamesGeneration() override;
    int DuplicateBspShader(int slot) override;
    int GetLightMapSwitch() override;
    int GetCameraFlags() override;
    int LoadLightMap(const uint32_t* texels, int width, int height) override;
    void DeleteTexture(int slot) override;
    int ExecuteShaderBuffer(const char* text) override;
    // Light maps are lockable textures of the texture manager; a lock holds one rectangle.
    int GetLightMapBits(int slot) override;
    int LockLightMap(int slot, const int32_t* rect, uint8_t** bits, int* pitch) override;
    int UnlockLightMap(int slot) override;
};

// Makes the forwarder the level's render services (g_bspRenderServices); Remove takes it away
// again when it is the one installed.
void InstallRenderBspServices();
void RemoveRenderBspServices();

#pragma once
// cTextureManager: the owner of every texture of the renderer in 512 numbered, reference-counted
// slots (a slot index is how shaders, light maps and render targets name a texture).
//
// Only the operations the shader model and the shader manager call are declared so far; the
// texture manager's own change completes the class and defines them. Until then the class is
// an interface, so that its callers link without a definition, and no instance exists
// (textureManager stays null): every caller tests the pointer first.

#include <cstdint>

class cTextureManager
{
public:
    virtual ~cTextureManager() {}

    // Load sessions: textures declared inside one are fitted into memory and loaded at its end.
    virtual void BeginTextureLoad() = 0;
    virtual int EndTextureLoad() = 0;
    // The expected amount of texture memory (bytes, 0 for none) that chooses the load scale.
    virtual void SetLoadMemoryAmount(uint32_t amount) = 0;
    virtual uint32_t GetLoadMemoryAmount() = 0;
    // A texture file's slot, shared by name (one reference more), or -1; inside a session only.
    virtual int LoadTexture(const char* name) = 0;
    // A new render target, or -1.
    virtual int CreateRenderIn2Texture(int width, int height, int depth16) = 0;
    // A new light map from 32-bit texels, or -1.
    virtual int LoadLightMap(const uint32_t* texels, int width, int height) = 0;
    // One reference more; returns the slot.
    virtual int Duplicate(int slot) = 0;
    // One reference less; destroys the texture at the last.
    virtual void Delete(int slot) = 0;
    // The smallest and largest alpha of the texture.
    virtual void GetAlphaMinMax(int slot, int* minimum, int* maximum) = 0;
    // The texture's name, or null; outside a session only.
    virtual const char* GetTextureName(int slot) = 0;
    // Around a rebuild of the renderer.
    virtual void PreReset() = 0;
    virtual void Reset() = 0;
    // The texture list and totals on channel 0.
    virtual void Report() = 0;
};

// The one texture manager, null while none exists.
inline cTextureManager* textureManager = nullptr;

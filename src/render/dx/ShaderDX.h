#pragma once
// cShaderDX: the Direct3D 8 form of a material shader. Optimise turns the passes a script wrote
// into up to four ready-to-draw pass lists (plain, without detail passes, with the level's light
// map, light map without detail), merging passes into texture stages where the device allows;
// SetPass sets every render state, texture-stage state, texture and transform one pass of the
// active list needs.
//
// Device states go through one process-wide cache (28 render states, 8 x 11 stage states, 8
// textures): a state already holding the wanted value is never sent again, and a failing call
// is logged to "render.log" while the cache keeps the new value. Code that changes device
// states around the cache (a new device, another render target chain) calls ResetState.
// Main thread only.

#include "platform/d3d8/D3D8.h"
#include "render/Shader.h"

// Entries of the render-state cache, in the cache's order.
enum eRenderStateEntry
{
    RS_ZENABLE,
    RS_ZFUNC,
    RS_ZWRITEENABLE,
    RS_ZBIAS,
    RS_CULLMODE,
    RS_LIGHTING,
    RS_SPECULARENABLE,
    RS_DIFFUSEMATERIALSOURCE,
    RS_TEXTUREFACTOR,
    RS_ALPHABLENDENABLE,
    RS_SRCBLEND,
    RS_DESTBLEND,
    RS_ALPHATESTENABLE,
    RS_ALPHAREF,
    RS_ALPHAFUNC,
    RS_FOGENABLE,
    RS_FOGCOLOR,
    RS_FOGSTART,
    RS_FOGEND,
    RS_STENCILENABLE,
    RS_STENCILFUNC,
    RS_STENCILZFAIL,
    RS_STENCILFAIL,
    RS_STENCILREF,
    RS_STENCILMASK,
    RS_STENCILWRITEMASK,
    RS_STENCILPASS,
    RS_AMBIENT,
    RS_COUNT,
};

// Entries of the texture-stage cache, per stage.
enum eTextureStateEntry
{
    TSS_TEXTURETRANSFORMFLAGS,
    TSS_TEXCOORDINDEX,
    TSS_ADDRESSU,
    TSS_ADDRESSV,
    TSS_MIPFILTER,
    TSS_COLOROP,
    TSS_COLORARG1,
    TSS_COLORARG2,
    TSS_ALPHAOP,
    TSS_ALPHAARG1,
    TSS_ALPHAARG2,
    TSS_COUNT,
};

// The cached calls; the text is the call's own for the log line.
void RenderStateAt(IDirect3DDevice8* device, int entry, uint32_t value, const char* file, int line,
                   const char* text);
void TextureStateAt(IDirect3DDevice8* device, int stage, int entry, uint32_t value, const char* file, int line,
                    const char* text);
void SetTextureAt(IDirect3DDevice8* device, int stage, IDirect3DTexture8* texture, const char* file, int line,
                  const char* text);
#define RenderState(device, entry, value, text) RenderStateAt(device, entry, value, __FILE__, __LINE__, text)
#define TextureState(device, stage, entry, value, text)                                                            \
    TextureStateAt(device, stage, entry, value, __FILE__, __LINE__, text)
#define SetTextureCached(device, stage, texture, text) SetTextureAt(device, stage, texture, __FILE__, __LINE__, text)
// Forgets what the device holds: every value becomes the unknown mark, every texture none.
void ResetState();
// What the cache believes the device holds (tests).
uint32_t GetCachedRenderState(int entry);

class cShaderDX : public cShader
{
public:
    cShaderDX() {}
    ~cShaderDX() override {}

    void SetPass(int pass) override;
    void Optimise() override;
    void Prewarm() override;

    IDirect3DDevice8* m_d3dd = nullptr;

private:
    void LightMap();
    void NoDetailGroups();
    void ColapsPasses(int list);
    void Disolve(int list, int pass);
    void LeaveOnlyOnePass(int list);
    void SetTexturesFlags(int list);
    void SetPassStates(int pass);
};

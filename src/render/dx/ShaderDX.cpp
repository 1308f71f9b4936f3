/*
 * Turns a shader's passes into Direct3D 8 fixed-function states and sends the device only what
 * changed. Optimise comes first: it builds the pass lists (plain, without detail, and both again
 * with a light map), merges neighbouring passes into texture stages and records where script
 * passes ended up. SetActiveList can then switch the list for a draw, and SetPass sets one pass at
 * a time, beginning with pass 0, which also carries the states shared by the whole shader. Render
 * states, stage states and textures go through one file-wide cache, which ResetState marks as
 * unknown. Prewarm walks the finished lists ahead of drawing.
 */
#include "render/dx/ShaderDX.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "render/Pass.h"
#include "render/RenderInterface.h"
#include "render/ShaderFunction.h"
#include "render/TextureDeformation.h"
#include "render/TextureManager.h"
#include "render/dx/RenderDX.h"

#include <cstring>

namespace
{
// The unknown mark: what the tables hold at start and after ResetState.
constexpr uint32_t kUnknown = 0xFFFFFFFFu;

// Indexed by the RS_ entry, so the order here must follow that enumeration; two swapped rows would
// send values to the wrong state.
const D3DRENDERSTATETYPE kRenderStates[RS_COUNT] = {
    D3DRS_ZENABLE,         D3DRS_ZFUNC,        D3DRS_ZWRITEENABLE,   D3DRS_ZBIAS,
    D3DRS_CULLMODE,        D3DRS_LIGHTING,     D3DRS_SPECULARENABLE, D3DRS_DIFFUSEMATERIALSOURCE,
    D3DRS_TEXTUREFACTOR,   D3DRS_ALPHABLENDENABLE, D3DRS_SRCBLEND,   D3DRS_DESTBLEND,
    D3DRS_ALPHATESTENABLE, D3DRS_ALPHAREF,     D3DRS_ALPHAFUNC,      D3DRS_FOGENABLE,
    D3DRS_FOGCOLOR,        D3DRS_FOGSTART,     D3DRS_FOGEND,         D3DRS_STENCILENABLE,
    D3DRS_STENCILFUNC,     D3DRS_STENCILZFAIL, D3DRS_STENCILFAIL,    D3DRS_STENCILREF,
    D3DRS_STENCILMASK,     D3DRS_STENCILWRITEMASK, D3DRS_STENCILPASS, D3DRS_AMBIENT};

// Indexed by the TSS_ entry in the same way, and must keep its order.
const D3DTEXTURESTAGESTATETYPE kStageStates[TSS_COUNT] = {
    D3DTSS_TEXTURETRANSFORMFLAGS, D3DTSS_TEXCOORDINDEX, D3DTSS_ADDRESSU,  D3DTSS_ADDRESSV,
    D3DTSS_MIPFILTER,             D3DTSS_COLOROP,       D3DTSS_COLORARG1, D3DTSS_COLORARG2,
    D3DTSS_ALPHAOP,               D3DTSS_ALPHAARG1,     D3DTSS_ALPHAARG2};

// The last values set through the functions below. It mirrors a single device, so a state set past
// it must either be one it doesn't track or be followed by ResetState.
struct tStateCache
{
    tStateCache() { Reset(); }
    void Reset()
    {
        for (uint32_t& v : m_render)
            v = kUnknown;
        for (auto& stage : m_stage)
            for (uint32_t& v : stage)
                v = kUnknown;
        // Null is a real value here, meaning no texture, so the unknown mark has to be a different
        // pointer.
        for (IDirect3DTexture8*& t : m_texture)
            t = reinterpret_cast<IDirect3DTexture8*>(~uintptr_t(0));
    }
    uint32_t m_render[RS_COUNT];
    uint32_t m_stage[8][TSS_COUNT];
    IDirect3DTexture8* m_texture[8]; // all ones: unknown; null: none
} g_cache;

// Formats the line the renderer's log uses for failed calls; snprintf cuts a text that doesn't fit
// the buffer.
void LogFailure(HRESULT hr, const char* file, int line, const char* text)
{
    char message[1024];
    snprintf(message, sizeof message, "%s in %s line %d \n%s", GetD3DErrorName(hr), file, line, text);
    cRender::RenderThrowError(message);
}

// Direct3D takes float render states as the raw bits in a DWORD, so 1.0 is passed as 0x3F800000
// and not as 1.
uint32_t FloatBits(float f)
{
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

// A byte of a colour from a 0..1 value: truncated, then kept inside the byte so that values
// beyond the range never spill into the neighbouring channel.
uint32_t ColorByte(float value)
{
    const float scaled = value * 255.0f;
    // The negated test also sends a value that is not a number to 0. In the normal range 0.5 gives
    // 127.5, cut to 127, and 1.0 gives 255.
    if (!(scaled > 0.0f))
        return 0;
    if (scaled >= 255.0f)
        return 255;
    return uint32_t(scaled);
}

// The device is looked up at each use, so a renderer rebuilt since Optimise is picked up. The
// result is null without a renderer or when it is not a cRenderDX.
IDirect3DDevice8* CurrentDevice()
{
    auto* dx = dynamic_cast<cRenderDX*>(render);
    return dx ? dx->d3dd : nullptr;
}

// Overwrites the pass's stored value with the function's present one; without a function the fixed
// value stays.
void TakeFunctionValue(float& value, const cShaderFunction* function)
{
    if (function)
        value = function->m_fRirar;
}

// Looks at the coefficients alone, not at the blend's flags. SetPassStates uses the answer to
// decide whether the alpha stages need setting.
bool UsesSourceAlpha(const tBlend* blend)
{
    return blend && (blend->srcCoef == D3DBLEND_SRCALPHA || blend->srcCoef == D3DBLEND_INVSRCALPHA ||
                     blend->destCoef == D3DBLEND_SRCALPHA || blend->destCoef == D3DBLEND_INVSRCALPHA);
}

// With release the pass first gives up what it holds; without it only the object goes, for a pass
// whose contents another pass has taken over. The caller's pointer is cleared either way.
void DestroyPass(cPass*& pass, bool release)
{
    GUARD("DestroyPass");
    if (!pass)
        return;
    if (release)
        pass->Delete();
    SDELETE(pass);
    pass = nullptr;
    UNGUARD;
}
} // namespace

// --- the cache ---

void RenderStateAt(IDirect3DDevice8* device, int entry, uint32_t value, const char* file, int line, const char* text)
{
    // Filters repeated values. The entry is not range-checked and must be below RS_COUNT.
    if (g_cache.m_render[entry] == value)
        return;
    g_cache.m_render[entry] = value;
    if (!device)
        return;
    const HRESULT hr = device->SetRenderState(kRenderStates[entry], value);
    if (FAILED(hr))
        LogFailure(hr, file, line, text);
}

void TextureStateAt(IDirect3DDevice8* device, int stage, int entry, uint32_t value, const char* file, int line,
                    const char* text)
{
    // The same filter, kept per stage. The stage must be 0 to 7 and the entry below TSS_COUNT.
    if (g_cache.m_stage[stage][entry] == value)
        return;
    g_cache.m_stage[stage][entry] = value;
    if (!device)
        return;
    const HRESULT hr = device->SetTextureStageState(DWORD(stage), kStageStates[entry], value);
    if (FAILED(hr))
        LogFailure(hr, file, line, text);
}

void SetTextureAt(IDirect3DDevice8* device, int stage, IDirect3DTexture8* texture, const char* file, int line,
                  const char* text)
{
    // Compares pointers only; null is passed on like any other value and unbinds the stage.
    if (g_cache.m_texture[stage] == texture)
        return;
    g_cache.m_texture[stage] = texture;
    if (!device)
        return;
    const HRESULT hr = device->SetTexture(DWORD(stage), texture);
    if (FAILED(hr))
        LogFailure(hr, file, line, text);
}

// Makes the next call for a state reach the device again, unless its value equals the unknown mark
// itself.
void ResetState() { g_cache.Reset(); }

// Gives 0 for an entry out of range, and 0xFFFFFFFF for a state that has not been set since the
// last reset.
uint32_t GetCachedRenderState(int entry) { return entry >= 0 && entry < RS_COUNT ? g_cache.m_render[entry] : 0; }

// --- SetPass ---

void cShaderDX::SetPass(int pass)
{
    // Wraps SetPassStates so that an exception leaves the shader's name and the pass number in the
    // log before it goes on to the caller.
    GUARD("cShaderDX::SetPass");
    try
    {
        SetPassStates(pass);
    }
    catch (...)
    {
        LogPrintf(0, "shader %s pass %d\n", m_name ? m_name : "", pass);
        throw;
    }
    UNGUARD;
}

// Sets everything the device needs for pass p of the active list. The steps build on each other:
// the light type decides the colour source of the stages, and the stages report whether a texture
// supplies alpha, which the blending step needs.
void cShaderDX::SetPassStates(int p)
{
    // A pass or list out of range, or an empty slot, changes nothing, and the device keeps the
    // states of the pass before.
    if (p < 0 || p >= SHADER_MAX_PASSES || m_nActiveList < 0 || m_nActiveList >= SHADER_MAX_PASS_LISTS)
        return;
    cPass* pass = m_pass[m_nActiveList][p];
    if (!pass)
        return;
    // m_d3dd, stored by Optimise, is only the fallback for when no renderer can be asked.
    IDirect3DDevice8* dev = CurrentDevice();
    if (!dev)
        dev = m_d3dd;

    // 1. The shader's own states, once for its first pass.
    if (p == 0)
    {
        RenderState(dev, RS_ZENABLE, D3DZB_TRUE, "RenderState (m_d3dd, RS_ZENABLE, D3DZB_TRUE)");
        RenderState(dev, RS_ZFUNC, uint32_t(m_nZBufferFunction),
                    "RenderState (m_d3dd, RS_ZFUNC,(D3DCMPFUNC)m_nZBufferFunction)");
        RenderState(dev, RS_ZWRITEENABLE, (m_nFlags & SHADER_FLAG_ZWRITEDISABLE) ? 0 : 1,
                    "RenderState (m_d3dd, RS_ZWRITEENABLE, zwrite)");
        RenderState(dev, RS_CULLMODE, uint32_t(m_nCull), "RenderState (m_d3dd, RS_CULLMODE, (D3DCULL)m_nCull)");
        RenderState(dev, RS_STENCILENABLE, 0, "RenderState (m_d3dd, RS_STENCILENABLE, FALSE)");
        RenderState(dev, RS_STENCILFAIL, D3DSTENCILOP_KEEP, "RenderState (m_d3dd, RS_STENCILFAIL, D3DSTENCILOP_KEEP)");
        RenderState(dev, RS_STENCILZFAIL, D3DSTENCILOP_KEEP,
                    "RenderState (m_d3dd, RS_STENCILZFAIL, D3DSTENCILOP_KEEP)");
        RenderState(dev, RS_STENCILPASS, D3DSTENCILOP_KEEP, "RenderState (m_d3dd, RS_STENCILPASS, D3DSTENCILOP_KEEP)");
        RenderState(dev, RS_STENCILFUNC, D3DCMP_ALWAYS, "RenderState (m_d3dd, RS_STENCILFUNC, D3DCMP_ALWAYS)");
        RenderState(dev, RS_STENCILREF, 0, "RenderState (m_d3dd, RS_STENCILREF, 0)");
        // This value is also the cache's unknown mark, so right after a reset the two mask calls
        // are filtered out. It is Direct3D's default for both masks as well, so a newly created or
        // reset device already holds it.
        RenderState(dev, RS_STENCILMASK, 0xFFFFFFFFu, "RenderState (m_d3dd, RS_STENCILMASK, 0xFFFFFFFF)");
        RenderState(dev, RS_STENCILWRITEMASK, 0xFFFFFFFFu, "RenderState (m_d3dd, RS_STENCILWRITEMASK, 0xFFFFFFFF)");
    }

    // 2. Lighting.
    const int lightType = pass->m_nLightType;
    if (lightType == SHADER_VERTEX_LIGHT)
    {
        RenderState(dev, RS_LIGHTING, 1, "RenderState (m_d3dd, RS_LIGHTING, TRUE)");
        RenderState(dev, RS_SPECULARENABLE, pass->m_bSpecular ? 1 : 0,
                    "RenderState (m_d3dd, RS_SPECULARENABLE, pass->m_bSpecular)");
        for (int i = 0; i < 4; ++i)
            TakeFunctionValue(pass->m_diffuse[i], pass->m_diffuseFunc[i]);
        for (int i = 0; i < 3; ++i)
        {
            TakeFunctionValue(pass->m_specular[i], pass->m_specularFunc[i]);
            TakeFunctionValue(pass->m_emissive[i], pass->m_emissiveFunc[i]);
        }
        TakeFunctionValue(pass->m_fShines, pass->m_shinesFunc);
        D3DMATERIAL8 mtrl;
        // m_diffuse keeps alpha first, then red, green and blue, while D3DCOLORVALUE wants alpha
        // last.
        mtrl.Diffuse = D3DCOLORVALUE{pass->m_diffuse[1], pass->m_diffuse[2], pass->m_diffuse[3], pass->m_diffuse[0]};
        // Full white lets the ambient light set by SetAmbient through unscaled.
        mtrl.Ambient = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 1.0f};
        mtrl.Specular = D3DCOLORVALUE{pass->m_specular[0], pass->m_specular[1], pass->m_specular[2], 0.0f};
        mtrl.Emissive = D3DCOLORVALUE{pass->m_emissive[0], pass->m_emissive[1], pass->m_emissive[2], 0.0f};
        mtrl.Power = pass->m_fShines;
        // Takes the diffuse colour from the material; otherwise a colour source left by a
        // vertex-coloured pass would stay in force.
        RenderState(dev, RS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL,
                    "RenderState (m_d3dd, RS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL)");
        if (dev)
            if (const HRESULT hr = dev->SetMaterial(&mtrl); FAILED(hr))
                LogFailure(hr, __FILE__, __LINE__, "m_d3dd->SetMaterial( &mtrl )");
    }
    else
    {
        RenderState(dev, RS_LIGHTING, 0, "RenderState (m_d3dd, RS_LIGHTING, FALSE)");
        RenderState(dev, RS_SPECULARENABLE, 0, "RenderState (m_d3dd, RS_SPECULARENABLE, FALSE)");
        if (lightType == SHADER_CUSTOM)
        {
            for (int i = 0; i < 4; ++i)
                TakeFunctionValue(pass->m_diffuse[i], pass->m_diffuseFunc[i]);
            // Packs the colour as alpha, red, green, blue: the values 1, 0.5, 0, 0 give
            // 0xFF7F0000.
            const uint32_t factor = ColorByte(pass->m_diffuse[0]) << 24 | ColorByte(pass->m_diffuse[1]) << 16 |
                                    ColorByte(pass->m_diffuse[2]) << 8 | ColorByte(pass->m_diffuse[3]);
            RenderState(dev, RS_TEXTUREFACTOR, factor, "RenderState (m_d3dd, RS_TEXTUREFACTOR, color)");
        }
        else if (lightType == SHADER_VERTEX_COLOR)
            RenderState(dev, RS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1,
                        "RenderState (m_d3dd, RS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1)");
    }

    // 3. The stages.
    const uint32_t factor = lightType == SHADER_CUSTOM ? D3DTA_TFACTOR : D3DTA_DIFFUSE;
    const bool alphaBlended = UsesSourceAlpha(pass->m_blend);
    bool textureAlpha = false;
    const int stages = pass->m_nStages < SHADER_MAX_STAGES ? pass->m_nStages : SHADER_MAX_STAGES;
    for (int i = 0; i < stages; ++i)
    {
        tShaderStage& stage = pass->m_stage[i];
        // Starts as the identity for each stage, and the deformations apply to it in turn, so
        // their order counts.
        float texDef[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
        TextureState(dev, i, TSS_TEXTURETRANSFORMFLAGS, stage.nDeformations ? D3DTTFF_COUNT2 : D3DTTFF_DISABLE,
                     "TextureState(m_d3dd, i, TSS_TEXTURETRANSFORMFLAGS, flags)");
        for (int d = 0; d < stage.nDeformations && d < SHADER_MAX_DEFORMATIONS; ++d)
            if (stage.deformation[d])
                stage.deformation[d]->Apply(texDef);
        switch (stage.mappingSource)
        {
        case SHADER_DEFAULT:
            TextureState(dev, i, TSS_TEXCOORDINDEX, 0, "TextureState(m_d3dd, i, TSS_TEXCOORDINDEX, 0)");
            break;
        case SHADER_LIGHTMAP:
            TextureState(dev, i, TSS_TEXCOORDINDEX, 1, "TextureState(m_d3dd, i, TSS_TEXCOORDINDEX, 1)");
            break;
        case SHADER_ENV:
        case SHADER_PLANAR_ENV:
            // Overrides the flags set above, because generated coordinates must pass through the
            // matrix even when the stage has no deformation.
            TextureState(dev, i, TSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2,
                         "TextureState(m_d3dd, i, TSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2)");
            TextureState(dev, i, TSS_TEXCOORDINDEX,
                         stage.mappingSource == SHADER_ENV ? D3DTSS_TCI_CAMERASPACENORMAL
                                                           : D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR,
                         "TextureState(m_d3dd, i, TSS_TEXCOORDINDEX, tci)");
            // Generated coordinates carry 1 in their fourth place: the translation moves down.
            texDef[3][0] = texDef[2][0];
            texDef[3][1] = texDef[2][1];
            break;
        default:
        {
            // The camera-space position also has 1 in its fourth place, so the translation moves
            // to the last row. The old row is then cleared, as it is now multiplied by z and depth
            // would shift the mapping.
            texDef[3][0] = texDef[2][0];
            texDef[3][1] = texDef[2][1];
            texDef[2][0] = 0.0f;
            texDef[2][1] = 0.0f;
            const float planeWidth = render ? render->m_camera.m_fPlaneWidth : 1.0f;
            const float planeHeight = render ? render->m_camera.m_fPlaneHeight : 1.0f;
            // Scales the mapping to the camera's plane: with a plane width of 4, a camera-space x
            // of 4 adds 1 to u where it would otherwise add 4.
            texDef[0][0] /= planeWidth;
            texDef[0][1] /= planeWidth;
            texDef[1][0] /= planeHeight;
            texDef[1][1] /= planeHeight;
            TextureState(dev, i, TSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION,
                         "TextureState(m_d3dd, i, TSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION)");
            break;
        }
        }
        if (dev)
            if (const HRESULT hr = dev->SetTransform(D3DTRANSFORMSTATETYPE(D3DTS_TEXTURE0 + i),
                                                     reinterpret_cast<const D3DMATRIX*>(texDef));
                FAILED(hr))
                LogFailure(hr, __FILE__, __LINE__,
                           "m_d3dd->SetTransform ((D3DTRANSFORMSTATETYPE)(D3DTS_TEXTURE0 + i) , (D3DXMATRIX*)&texDef)");
        TextureState(dev, i, TSS_ADDRESSU, uint32_t(stage.addressMode),
                     "TextureState(m_d3dd, i, TSS_ADDRESSU, pass->m_stage[i].addressMode)");
        TextureState(dev, i, TSS_ADDRESSV, uint32_t(stage.addressMode),
                     "TextureState(m_d3dd, i, TSS_ADDRESSV, pass->m_stage[i].addressMode)");
        // A shader flagged NOMIPMAP samples the top level only; others follow the configured
        // filter.
        const uint32_t mip = (m_nFlags & SHADER_FLAG_NOMIPMAP) ? D3DTEXF_NONE
                             : render                           ? uint32_t(render->m_config.nMipFilter)
                                                                : D3DTEXF_NONE;
        TextureState(dev, i, TSS_MIPFILTER, mip, "TextureState(m_d3dd, i, TSS_MIPFILTER, mipFilter)");
        // Stays null for a stage without textures, which unbinds whatever the previous pass had
        // there.
        IDirect3DTexture8* texture = nullptr;
        if (stage.nTextures && textureManager)
            texture = textureManager->GetDXTexture(stage.currentTexture);
        SetTextureCached(dev, i, texture, "SetTexture (m_d3dd, i, texture->texture)");

        int usage = stage.usage;
        // Multiplying by white leaves the texture's colour as it is, so the constant is dropped
        // and the stage can use its own operation in place of MODULATE. Only the local copy of
        // usage changes.
        if (lightType == SHADER_CUSTOM && pass->m_diffuse[1] == 1.0f && pass->m_diffuse[2] == 1.0f &&
            pass->m_diffuse[3] == 1.0f && (usage & SHADER_STAGE_TEXTURE))
            usage &= ~SHADER_STAGE_DIFFUSE;
        // These defaults serve a stage with both texture and diffuse: the two are multiplied, and
        // the result of the stage before is not read. A stage with only one of them combines it
        // with that result through its own operation.
        uint32_t op = D3DTOP_MODULATE, arg1 = D3DTA_TEXTURE, arg2 = factor;
        if (usage == SHADER_STAGE_TEXTURE)
            op = uint32_t(stage.operation), arg1 = D3DTA_TEXTURE, arg2 = D3DTA_CURRENT;
        else if (usage == SHADER_STAGE_DIFFUSE)
            op = uint32_t(stage.operation), arg1 = factor, arg2 = D3DTA_CURRENT;
        TextureState(dev, i, TSS_COLOROP, op, "TextureState(m_d3dd, i, TSS_COLOROP, pass->m_stage[i].operation)");
        TextureState(dev, i, TSS_COLORARG1, arg1, "TextureState(m_d3dd, i, TSS_COLORARG1, arg1)");
        TextureState(dev, i, TSS_COLORARG2, arg2, "TextureState(m_d3dd, i, TSS_COLORARG2, arg2)");

        // Alpha is worked out only when a blend coefficient reads it.
        if (alphaBlended)
        {
            const bool diffuse = (usage & SHADER_STAGE_DIFFUSE) != 0;
            uint32_t aop, aarg2;
            // A texture with alpha supplies it, multiplied by the diffuse alpha if the stage uses
            // diffuse. Without texture alpha the second argument alone counts: the diffuse alpha,
            // or what the previous stage produced.
            if (stage.alphaSource)
                aop = diffuse ? D3DTOP_MODULATE : D3DTOP_SELECTARG1, aarg2 = diffuse ? factor : D3DTA_DIFFUSE;
            else
                aop = D3DTOP_SELECTARG2, aarg2 = diffuse ? factor : D3DTA_CURRENT;
            TextureState(dev, i, TSS_ALPHAOP, aop, "TextureState(m_d3dd, i, TSS_ALPHAOP, alphaOp)");
            TextureState(dev, i, TSS_ALPHAARG1, D3DTA_TEXTURE, "TextureState(m_d3dd, i, TSS_ALPHAARG1, D3DTA_TEXTURE)");
            TextureState(dev, i, TSS_ALPHAARG2, aarg2, "TextureState(m_d3dd, i, TSS_ALPHAARG2, alphaArg2)");
            if (stage.alphaSource)
                textureAlpha = true;
        }
    }

    // 4. The stage after the last ends the cascade.
    if (stages < SHADER_MAX_STAGES)
    {
        TextureState(dev, stages, TSS_COLOROP, D3DTOP_DISABLE,
                     "TextureState(m_d3dd, pass->m_nStages, TSS_COLOROP, D3DTOP_DISABLE)");
        TextureState(dev, stages, TSS_ALPHAOP, D3DTOP_DISABLE,
                     "TextureState(m_d3dd, pass->m_nStages, TSS_ALPHAOP, D3DTOP_DISABLE)");
    }

    // 5. Blending and the alpha test.
    tBlend* blend = pass->m_blend;
    if (!blend)
    {
        RenderState(dev, RS_ALPHATESTENABLE, 0, "RenderState (m_d3dd, RS_ALPHATESTENABLE, FALSE)");
        RenderState(dev, RS_ALPHABLENDENABLE, 0, "RenderState (m_d3dd, RS_ALPHABLENDENABLE, FALSE)");
    }
    else
    {
        if (blend->flags & SHADER_BLEND)
        {
            // A lit, fully opaque alpha blend draws the same without blending.
            const bool opaque = pass->m_diffuse[0] == 1.0f && blend->srcCoef == D3DBLEND_SRCALPHA &&
                                blend->destCoef == D3DBLEND_INVSRCALPHA && lightType == SHADER_VERTEX_LIGHT &&
                                !textureAlpha;
            if (opaque)
                RenderState(dev, RS_ALPHABLENDENABLE, 0, "RenderState (m_d3dd, RS_ALPHABLENDENABLE, FALSE)");
            else
            {
                RenderState(dev, RS_ALPHABLENDENABLE, 1, "RenderState (m_d3dd, RS_ALPHABLENDENABLE, TRUE)");
                RenderState(dev, RS_SRCBLEND, uint32_t(blend->srcCoef), "RenderState (m_d3dd, RS_SRCBLEND, m_blend->srcCoef)");
                RenderState(dev, RS_DESTBLEND, uint32_t(blend->destCoef),
                            "RenderState (m_d3dd, RS_DESTBLEND, m_blend->destCoef)");
            }
        }
        else
            RenderState(dev, RS_ALPHABLENDENABLE, 0, "RenderState (m_d3dd, RS_ALPHABLENDENABLE, FALSE)");
        if (blend->flags & SHADER_ALPHATEST)
        {
            RenderState(dev, RS_ALPHATESTENABLE, 1, "RenderState (m_d3dd, RS_ALPHATESTENABLE, TRUE)");
            // The function's value is cut to an integer and stored, then kept within 0 to 255 for
            // the device. With a reference of 128, pixels with alpha 128 and above are drawn.
            if (blend->alphaFunc)
                blend->alphaRirar = int32_t(blend->alphaFunc->m_fRirar);
            const int32_t ref = blend->alphaRirar < 0 ? 0 : blend->alphaRirar > 255 ? 255 : blend->alphaRirar;
            RenderState(dev, RS_ALPHAREF, uint32_t(ref), "RenderState (m_d3dd, RS_ALPHAREF , m_blend->alphaRirar)");
            RenderState(dev, RS_ALPHAFUNC, D3DCMP_GREATEREQUAL,
                        "RenderState (m_d3dd, RS_ALPHAFUNC, D3DCMP_GREATEREQUAL)");
        }
        else
            RenderState(dev, RS_ALPHATESTENABLE, 0, "RenderState (m_d3dd, RS_ALPHATESTENABLE, FALSE)");
    }

    // 6. Fog: additive passes fog to black, multiplying ones to white, detail ones to grey.
    if (m_bFog)
    {
        uint32_t color = m_fogColor;
        // A later pass is combined with a picture that is already fogged. Fogging it with the
        // normal colour would apply that colour twice; black adds nothing and white multiplies by
        // one, so the distant picture stays as the first pass left it.
        if (blend && (blend->flags & SHADER_BLEND))
        {
            const int op = BlendToOp(blend);
            if (op == SHADER_ADD)
                color = 0;
            else if (op == SHADER_MODULATE)
                color = 0xFFFFFF;
            else if (op == SHADER_DETAILOP)
                color = 0x807F80;
        }
        RenderState(dev, RS_FOGENABLE, 1, "RenderState (m_d3dd, RS_FOGENABLE, TRUE)");
        RenderState(dev, RS_FOGCOLOR, color, "RenderState (m_d3dd, RS_FOGCOLOR, color)");
        RenderState(dev, RS_FOGSTART, FloatBits(m_fFogStart), "RenderState (m_d3dd, RS_FOGSTART, *(DWORD*)&m_fFogStart)");
        RenderState(dev, RS_FOGEND, FloatBits(m_fFogEnd), "RenderState (m_d3dd, RS_FOGEND, *(DWORD*)&m_fFogEnd)");
    }
    else
        RenderState(dev, RS_FOGENABLE, 0, "RenderState (m_d3dd, RS_FOGENABLE, FALSE)");
}

// --- Optimise ---

void cShaderDX::Optimise()
{
    GUARD("cShaderDX::Optimise");
    m_d3dd = CurrentDevice();
    // A shader without passes stays unoptimised, except a light-mapped one, which still gets its
    // light-map pass.
    if (m_nPasses[0] == 0 && !(m_nFlags & SHADER_FLAG_LIGHTMAP))
        return;
    // LeaveOnlyOnePass later looks for this mark to find the pass to keep.
    if (m_nPasses[0] > 0 && m_pass[0][0])
        m_pass[0][0]->m_stage[0].mainStage = 1;
    for (int i = 0; i < m_nPasses[0]; ++i)
        if (m_pass[0][i])
            m_pass[0][i]->m_stage[0].scriptPass = i;

    m_nPassLists = 1;
    // Has to come before NoDetailGroups, which derives list 3 from list 2.
    if (m_nFlags & SHADER_FLAG_LIGHTMAP)
        LightMap();
    NoDetailGroups();
    for (int list = 0; list < SHADER_MAX_PASS_LISTS; ++list)
        ColapsPasses(list);

    // A blend given for the whole shader replaces those of the passes, and each list is cut down
    // to a single pass to carry it.
    if (m_blend)
    {
        for (int list = 0; list < SHADER_MAX_PASS_LISTS; ++list)
        {
            if (m_nPasses[list] == 0)
                continue;
            LeaveOnlyOnePass(list);
            cPass* main = m_pass[list][0];
            main->DeleteBlend();
            if (list == 0)
                main->m_blend = m_blend;
            else
            {
                // List 0 uses the shader's own blend object; the other lists get copies, so no two
                // passes own the same object. A copy still points to the same alpha function,
                // hence the extra reference.
                main->m_blend = SNEW tBlend(*m_blend);
                if (main->m_blend->alphaFunc)
                    ++main->m_blend->alphaFunc->m_nRefCount;
            }
        }
    }

    for (int list = 0; list < SHADER_MAX_PASS_LISTS; ++list)
        SetTexturesFlags(list);

    for (int c = 0; c < SHADER_MAX_PASS_LISTS; ++c)
    {
        // A script pass that was dropped, as a detail pass is in list 1, keeps {-1, -1}. If script
        // pass 1 became the second stage of pass 0, its entry reads {0, 1}.
        for (int t = 0; t < SHADER_MAX_PASSES; ++t)
            m_passLocation[c][t] = tPassLocation{-1, -1};
        m_lightMapPass[c] = -1;
        m_lightMapStage[c] = -1;
        for (int p = 0; p < m_nPasses[c]; ++p)
            for (int s = 0; s < m_pass[c][p]->m_nStages; ++s)
            {
                const tShaderStage& stage = m_pass[c][p]->m_stage[s];
                if (stage.scriptPass >= 0 && stage.scriptPass < SHADER_MAX_PASSES)
                    m_passLocation[c][stage.scriptPass] = tPassLocation{p, s};
                if (stage.lightMap)
                    m_lightMapPass[c] = p, m_lightMapStage[c] = s;
            }
    }
    m_bOptimised = 1;
    m_nActiveList = g_noDetailTextures ? 1 : 0;
    // List 0 or 1 is the standing choice; only SetActiveList can move on to the light-mapped
    // lists.
    m_nActivePasses = m_nPasses[m_nActiveList];
    UNGUARD;
}

// --- programs built ahead ---

void cShaderDX::Prewarm()
{
    // Goes through every list and pass, sets the states as a draw would, and requests a program
    // for each mix of vertex format, fog and bound textures the pass may meet. Needs a device and
    // a finished Optimise.
    GUARD("cShaderDX::Prewarm");
    IDirect3DDevice8* dev = CurrentDevice();
    if (!dev || !m_bOptimised)
        return;
    // The vertex format the flush and mesh drawing use for the shader's type.
    DWORD fvf;
    // Must match the formats chosen by Flush and DrawMesh, or programs would be prepared for a
    // layout that is never drawn.
    if (m_nType == SHADER_FX)
        fvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    else if (m_nType == SHADER_MESH)
        fvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
    else if (m_nType == SHADER_BSP)
        fvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2;
    else
        return;
    // Fog follows the renderer's at draw time unless the shader keeps its own.
    const int fogs[2] = {0, 1};
    // A shader that ignores the renderer's fog has one fog state, its own; any other may be drawn
    // with fog on or off.
    const int fogCount = (m_nFlags & SHADER_FLAG_FOGDISABLE) ? 1 : 2;
    const int ownFog = m_bFog ? 1 : 0;

    const int savedList = m_nActiveList, savedPasses = m_nActivePasses;
    for (int list = 0; list < SHADER_MAX_PASS_LISTS; ++list)
    {
        // SetPassStates reads the active list, so it is switched here and restored at the end for
        // the next draw.
        m_nActiveList = list;
        m_nActivePasses = m_nPasses[list];
        for (int p = 0; p < m_nPasses[list]; ++p)
        {
            cPass* pass = m_pass[list][p];
            if (!pass)
                continue;
            // The pass's states, as a draw sets them; they go through the cache like any pass's.
            SetPassStates(p);
            // Stages that always draw with a texture, and stages whose frames differ in having one.
            DWORD always = 0, sometimes = 0;
            for (int i = 0; i < pass->m_nStages && i < SHADER_MAX_STAGES; ++i)
            {
                const tShaderStage& stage = pass->m_stage[i];
                if (stage.lightMap)
                {
                    always |= 1u << i; // the level's light map, chosen at draw time
                    continue;
                }
                int present = 0;
                const int frames = stage.nTextures < SHADER_MAX_TEXTURES ? stage.nTextures : SHADER_MAX_TEXTURES;
                for (int k = 0; k < frames; ++k)
                    present += textureManager && textureManager->GetDXTexture(stage.texture[k]) ? 1 : 0;
                // A stage with a texture in every frame always counts as textured. If only some
                // frames have one, both cases must be prepared.
                if (present && present == frames)
                    always |= 1u << i;
                else if (present)
                    sometimes |= 1u << i;
            }
            for (int f = 0; f < fogCount; ++f)
            {
                const int fog = fogCount == 1 ? ownFog : fogs[f];
                // Steps through all subsets of the uncertain stages, down to the empty one. For
                // the bits 101 it visits 101, 100, 001 and 000; the break after the call is what
                // lets 000 be prepared too.
                for (DWORD sub = sometimes;; sub = (sub - 1) & sometimes)
                {
                    D3D8PrewarmProgram(dev, fvf, fog, always | sub);
                    if (!sub)
                        break;
                }
            }
        }
    }
    m_nActiveList = savedList;
    m_nActivePasses = savedPasses;
    UNGUARD;
}

// Builds list 2 as a copy of list 0 with a light-map pass in second place, so that it multiplies
// the base pass before later passes are drawn: A, B becomes A, light map, B. With no passes to
// copy, the light map stands alone and unblended.
void cShaderDX::LightMap()
{
    GUARD("cShaderDX::LightMap");
    int& count = m_nPasses[2];
    for (int i = 0; i < m_nPasses[0] && count < SHADER_MAX_PASSES; ++i)
        m_pass[2][count++] = m_pass[0][i]->Duplicate();
    // Room for the light-map pass.
    if (count == SHADER_MAX_PASSES)
        DestroyPass(m_pass[2][--count], true);
    const int at = count == 0 ? 0 : 1;
    // Moves from the end backwards so that no pass is overwritten before it has been copied.
    for (int i = count; i > at; --i)
        m_pass[2][i] = m_pass[2][i - 1];
    cPass* pass = SNEW cPass();
    pass->SetShaderFunctionManager(m_functionManager);
    pass->m_nStages = 1;
    tShaderStage& stage = pass->m_stage[0];
    stage.nTextures = 1;
    stage.mappingSource = SHADER_LIGHTMAP;
    stage.lightMap = 1;
    if (count > 0)
    {
        // Multiplies what is drawn already.
        pass->m_blend = SNEW tBlend();
        pass->m_blend->flags = SHADER_BLEND;
        // Source times zero plus target times source colour: a light-map value of 0.5 halves what
        // is on the screen.
        pass->m_blend->destCoef = D3DBLEND_SRCCOLOR;
        pass->m_blend->srcCoef = D3DBLEND_ZERO;
        pass->m_blend->alphaRirar = 128;
    }
    m_pass[2][at] = pass;
    ++count;
    ++m_nPassLists;
    UNGUARD;
}

void cShaderDX::NoDetailGroups()
{
    GUARD("cShaderDX::NoDetailGroups");
    // Derives list 1 from list 0 and list 3 from list 2, leaving out the detail passes. The first
    // pass is copied whatever its blend, so a list with passes never yields an empty one.
    for (int from = 0; from <= 2; from += 2)
    {
        if (m_nPasses[from] == 0)
            continue;
        const int to = from + 1;
        for (int i = 0; i < m_nPasses[from]; ++i)
            if (i == 0 || BlendToOp(m_pass[from][i]->m_blend) != SHADER_DETAILOP)
                m_pass[to][m_nPasses[to]++] = m_pass[from][i]->Duplicate();
        ++m_nPassLists;
    }
    UNGUARD;
}

// Marks the stages that need a diffuse colour, then lets each pass take in its successor as long
// as Add accepts it, to save drawing the geometry again.
void cShaderDX::ColapsPasses(int list)
{
    GUARD("cShaderDX::ColapsPasses");
    for (int i = 0; i < m_nPasses[list]; ++i)
    {
        cPass* pass = m_pass[list][i];
        if (pass->m_nLightType == SHADER_VERTEX_LIGHT)
        {
            for (int c = 0; c < 3; ++c)
                if (pass->m_specular[c] != 0.0f || pass->m_specularFunc[c])
                    pass->m_bSpecular = 1;
            pass->m_stage[0].usage |= SHADER_STAGE_DIFFUSE;
        }
        else if (pass->m_nLightType == SHADER_CUSTOM || pass->m_nLightType == SHADER_VERTEX_COLOR)
            pass->m_stage[0].usage |= SHADER_STAGE_DIFFUSE;
    }
    // Without a renderer the limits are one stage and no extra operations.
    const int stages = render ? render->m_caps.nMaxSimultaneousTextures : 1;
    const int ops = render ? render->m_caps.nTextureOpCaps : 0;
    for (int j = 0; j + 1 < m_nPasses[list];)
    {
        // After a success j stays, so the same pass is tried with its new neighbour: three passes
        // that all fit end up as one. The count drops only after Disolve, which still needs the
        // old length for closing the gap.
        if (m_pass[list][j]->Add(m_pass[list][j + 1], stages, ops))
        {
            Disolve(list, j + 1);
            --m_nPasses[list];
        }
        else
            ++j;
    }
    for (int i = 0; i < m_nPasses[list]; ++i)
        m_pass[list][i]->m_stage[0].operation = D3DTOP_SELECTARG1;
    UNGUARD;
}

void cShaderDX::Disolve(int list, int index)
{
    GUARD("cShaderDX::Disolve");
    cPass*& pass = m_pass[list][index];
    // The blend is freed here because it did not move to the other pass with the rest.
    pass->DeleteBlend();
    // Its stage, textures and functions now belong to the pass that took it in.
    DestroyPass(pass, false);
    for (int i = index; i + 1 < m_nPasses[list]; ++i)
        m_pass[list][i] = m_pass[list][i + 1];
    // After the shift the last pointer stands in the list twice; clearing it leaves each pass with
    // one owner.
    m_pass[list][m_nPasses[list] - 1] = nullptr;
    UNGUARD;
}

// Keeps the pass that holds the marked main stage, wherever merging put it, or the first pass if
// none is marked. The others are released with their contents and the kept one moves to slot 0.
void cShaderDX::LeaveOnlyOnePass(int list)
{
    GUARD("cShaderDX::LeaveOnlyOnePass");
    const int count = m_nPasses[list];
    if (count == 0)
        return;
    int main = 0;
    for (int p = 0; p < count; ++p)
        for (int s = 0; s < m_pass[list][p]->m_nStages; ++s)
            if (m_pass[list][p]->m_stage[s].mainStage)
                main = p;
    cPass* kept = m_pass[list][main];
    for (int p = 0; p < count; ++p)
        if (p != main)
            DestroyPass(m_pass[list][p], true);
    for (int p = 0; p < SHADER_MAX_PASSES; ++p)
        m_pass[list][p] = nullptr;
    m_pass[list][0] = kept;
    m_nPasses[list] = 1;
    UNGUARD;
}

// Tells the texture manager how each texture will be used, judged from the finished passes, so it
// has to run after merging and after the shader's blend is in place.
void cShaderDX::SetTexturesFlags(int list)
{
    GUARD("cShaderDX::SetTexturesFlags");
    for (int p = 0; p < m_nPasses[list]; ++p)
    {
        cPass* pass = m_pass[list][p];
        const tBlend* blend = pass->m_blend;
        const bool blended = blend && (blend->flags & SHADER_BLEND);
        for (int s = 0; s < pass->m_nStages; ++s)
        {
            tShaderStage& stage = pass->m_stage[s];
            // The light map's own texture is not known yet, since SetActiveList puts it in at draw
            // time, so its stage is left out here.
            if (!stage.lightMap && textureManager)
                for (int k = 0; k < stage.nTextures && k < SHADER_MAX_TEXTURES; ++k)
                {
                    int& slot = stage.texture[k];
                    if (stage.alphaSource)
                        textureManager->SetType(slot, blended ? 2 : 1);
                    if (blend && blend->destCoef == D3DBLEND_SRCCOLOR && blend->srcCoef == D3DBLEND_DESTCOLOR)
                        textureManager->SetDetail(slot);
                    if (stage.addressMode == SHADER_CLAMP)
                        textureManager->SetClamp(slot);
                    if (!(m_nFlags & SHADER_FLAG_NOMIPMAP))
                        textureManager->SetMipMap(slot);
                    if (stage.noResize)
                        textureManager->SetNoResize(slot);
                }
            if (stage.nTextures)
            {
                // Light-map stages are included: they need the texture bit as well, and their
                // current texture is replaced later.
                stage.usage |= SHADER_STAGE_TEXTURE;
                stage.currentTexture = stage.texture[0];
            }
        }
    }
    UNGUARD;
}

// --- the active list, chosen by the draw code ---

void cShader::SetActiveList(int lightMap)
{
    // Lists 2 and 3 are lists 0 and 1 with the light map added, so the detail setting is an offset
    // of 0 or 1 in both pairs.
    const int d = g_noDetailTextures ? 1 : 0;
    if ((m_nFlags & SHADER_FLAG_LIGHTMAP) && lightMap != -1)
    {
        m_nActiveList = 2 + d;
        const int p = m_lightMapPass[m_nActiveList], s = m_lightMapStage[m_nActiveList];
        // Writes the batch's light map into the stage that Optimise recorded for this list. The
        // stage belongs to the shader, so this has to be repeated for each batch with another
        // light map.
        if (p != -1 && s != -1 && m_pass[m_nActiveList][p])
            m_pass[m_nActiveList][p]->m_stage[s].currentTexture = lightMap;
    }
    else
        m_nActiveList = d;
    // Must follow every change of list, because the draw loops take their pass count from here.
    m_nActivePasses = m_nPasses[m_nActiveList];
}

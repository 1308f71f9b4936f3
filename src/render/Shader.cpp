/*
 * Builds a shader step by step from script-like calls and can describe the result as text. AddPass
 * and AddStage append to pass list 0, and the setters that follow act on the last pass or last
 * stage, so a pass must exist before its stages, and a stage before its textures and deformations.
 * A shader-wide blend and a vertex deformation hang off the shader itself and have to be added
 * before their own setters work. Building calls return 1 when they took effect and 0 when refused.
 * Parameters that vary are function objects obtained from m_functionManager, while textures are
 * slot numbers from the global textureManager. Deform applies the vertex functions to a caller's
 * buffer, and Report prints the state through the field-name tables.
 */
#include "render/Shader.h"

#include "foundation/common/Text.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "render/ShaderFunction.h"
#include "render/TextureDeformation.h"
#include "render/TextureManager.h"

#include <cctype>
#include <cstdarg>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace
{
// The longest render-target name that is read.
constexpr int kMaxTargetName = 1000;
// The largest blank texture a script may ask for, when no renderer says otherwise.
constexpr int kMaxVoidTexture = 4096;

// Takes the address of the slot so the manager gets the caller's own pointer variable. An empty
// slot or a missing manager makes this a no-op, which lets callers pass slots without testing them
// first.
void Release(cShaderFunctionManager* manager, cShaderFunction** function)
{
    if (*function && manager)
        manager->DeleteFunction(function);
}
}

// Order matters here: whether the blend was handed over is decided by comparing pointers in pass
// 0, so it has to be worked out before the loop deletes that pass and clears its entry.
cShader::~cShader()
{
    GUARD("cShader::~cShader");
    // The shader's own blend belongs to pass 0 of list 0 once Optimise handed it over.
    const bool blendHandedOver = m_blend && m_nPasses[0] > 0 && m_pass[0][0] && m_pass[0][0]->m_blend == m_blend;
    for (int list = 0; list < SHADER_MAX_PASS_LISTS; ++list)
    {
        // Runs over the used entries of each list, not only list 0, and skips null ones. The count
        // is zeroed afterwards so that no list still claims passes that are gone.
        for (int i = 0; i < m_nPasses[list]; ++i)
            if (m_pass[list][i])
            {
                // The pass gets its own Delete call while the object is still alive; only then is
                // the memory given back.
                m_pass[list][i]->Delete();
                SDELETE(m_pass[list][i]);
                m_pass[list][i] = nullptr;
            }
        m_nPasses[list] = 0;
    }
    // Reached with a blend still owned by the shader, for instance when Optimise never ran. Its
    // alpha function goes back to the manager first, because the pointer to it lives inside the
    // blend. A handed-over blend must not be freed here, or it would be released twice.
    if (m_blend && !blendHandedOver)
    {
        Release(m_functionManager, &m_blend->alphaFunc);
        SDELETE(m_blend);
    }
    m_blend = nullptr;
    if (m_vertexDef)
    {
        // Functions are returned to the manager before the structure holding their pointers is
        // deleted. Only the first nFuncs[c] slots of each component are in use.
        for (int c = 0; c < SHADER_MAX_COMPONENTS; ++c)
            for (int j = 0; j < m_vertexDef->nFuncs[c]; ++j)
                Release(m_functionManager, &m_vertexDef->func[c][j]);
        SDELETE(m_vertexDef);
        m_vertexDef = nullptr;
    }
    if (m_name)
        SFREE(m_name);
    m_name = nullptr;
    UNGUARD;
}

// A null name is stored as an empty string. The old copy is freed before the new one is made, so
// the argument must not point into the current m_name.
void cShader::SetName(const char* name)
{
    GUARD("cShader::SetName");
    if (m_name)
        SFREE(m_name);
    m_name = sstrdup(name ? name : "");
    UNGUARD;
}

// The last pass added to list 0 is the current one: with three passes that is index 2. Null before
// the first AddPass, which is how the pass setters know to refuse.
cPass* cShader::GetCurrentPass() const
{
    return m_nPasses[0] > 0 ? m_pass[0][m_nPasses[0] - 1] : nullptr;
}

// The last stage of the last pass. As soon as a new pass is added this returns null again until
// AddStage is called, so stage setters can't reach back into an earlier pass.
tShaderStage* cShader::GetCurrentStage() const
{
    cPass* pass = GetCurrentPass();
    return pass && pass->m_nStages > 0 ? &pass->m_stage[pass->m_nStages - 1] : nullptr;
}

// --- passes and stages ---

int cShader::AddPass()
{
    GUARD("cShader::AddPass");
    // A full list is refused before anything is allocated, so a failed call leaves the shader as
    // it was.
    if (m_nPasses[0] >= SHADER_MAX_PASSES)
        return 0;
    cPass* pass = SNEW cPass();
    // The pass receives the shader's function manager when it is created. A manager assigned to
    // the shader later isn't passed on from here.
    pass->SetShaderFunctionManager(m_functionManager);
    m_pass[0][m_nPasses[0]++] = pass;
    return 1;
    UNGUARD;
}

// Allocates nothing: the stages are already part of the pass, and raising the count is what brings
// the next one into use. Fails without a pass or when the pass has no stage left.
int cShader::AddStage()
{
    cPass* pass = GetCurrentPass();
    if (!pass || pass->m_nStages >= SHADER_MAX_STAGES)
        return 0;
    // Stages past the count keep the values of a new stage: nothing writes them.
    ++pass->m_nStages;
    return 1;
}

// Applies to the whole current pass, unlike the setters below it that work on a stage. The value
// is stored unchecked; CheckFieldRirar has the accepted range.
int cShader::SetLightType(int type)
{
    cPass* pass = GetCurrentPass();
    if (!pass)
        return 0;
    pass->m_nLightType = type;
    return 1;
}

int cShader::SetTextureAddressMode(int mode)
{
    tShaderStage* stage = GetCurrentStage();
    if (!stage)
        return 0;
    stage->addressMode = mode;
    return 1;
}

// A one-way switch: nothing here turns it off again. VoidTexture sets the same field for the
// textures it makes.
int cShader::SetNoresize()
{
    tShaderStage* stage = GetCurrentStage();
    if (!stage)
        return 0;
    stage->noResize = 1;
    return 1;
}

int cShader::SetMappingSource(int source)
{
    tShaderStage* stage = GetCurrentStage();
    if (!stage)
        return 0;
    stage->mappingSource = source;
    return 1;
}

// Marks the stage as one whose textures supply alpha. GetBlend looks at the textures of marked
// stages only when deciding whether the shader is opaque.
int cShader::SetAlphaSource()
{
    tShaderStage* stage = GetCurrentStage();
    if (!stage)
        return 0;
    stage->alphaSource = 1;
    return 1;
}

// --- texture deformations ---

int cShader::AddTextureDeformation(int type)
{
    GUARD("cShader::AddTextureDeformation");
    tShaderStage* stage = GetCurrentStage();
    // Deformations pile up on the current stage in call order, up to the limit. The parameter
    // setters below reach only the newest one, so each must be filled in before the next is added.
    if (!stage || stage->nDeformations >= SHADER_MAX_DEFORMATIONS)
        return 0;
    stage->deformation[stage->nDeformations++] = SNEW cTextureDeformation(type);
    return 1;
    UNGUARD;
}

// Sets one of the four parameters, 0 to 3, of the newest deformation. How many of them matter
// depends on its type: Report prints two for a translation, four for a scale and three otherwise.
int cShader::SetTextureDefRirar(int param, float value)
{
    tShaderStage* stage = GetCurrentStage();
    if (!stage || stage->nDeformations < 1 || param < 0 || param > 3)
        return 0;
    stage->deformation[stage->nDeformations - 1]->m_param[param] = value;
    return 1;
}

// Makes a parameter of the newest deformation follow a function. Unlike SetFunc, which refuses a
// slot already in use, a second call replaces the earlier function.
int cShader::SetTextureDefParamFunc(int param, int kind, const float* params, int count)
{
    GUARD("cShader::SetTextureDefParamFunc");
    tShaderStage* stage = GetCurrentStage();
    if (!stage || stage->nDeformations < 1 || param < 0 || param > 3 || !m_functionManager)
        return 0;
    cShaderFunction* function = m_functionManager->AddFunction(kind, params, count);
    if (!function)
        return 0;
    cTextureDeformation* deformation = stage->deformation[stage->nDeformations - 1];
    // The old function is released only once its replacement exists, so a failed AddFunction
    // leaves the parameter as it was.
    Release(m_functionManager, &deformation->m_paramFunc[param]);
    deformation->m_paramFunc[param] = function;
    return 1;
    UNGUARD;
}

// --- colours ---

int cShader::SetFunc(cShaderFunction** slot, int kind, const float* params, int count)
{
    GUARD("cShader::SetFunc");
    // Each slot takes one function for good: a second call returns 0 and keeps the first. Testing
    // the slot before AddFunction means no function is created that would have no owner.
    if (*slot || !m_functionManager)
        return 0;
    cShaderFunction* function = m_functionManager->AddFunction(kind, params, count);
    if (!function)
        return 0;
    *slot = function;
    return 1;
    UNGUARD;
}

// Diffuse has four components, 0 to 3, while specular and emissive below have three. The constant
// and the function are stored separately, so setting one doesn't clear the other; Report shows the
// function when both are present.
int cShader::SetDiffuseRirar(int component, float value)
{
    cPass* pass = GetCurrentPass();
    if (!pass || component < 0 || component > 3)
        return 0;
    pass->m_diffuse[component] = value;
    return 1;
}

int cShader::SetDiffuseFunc(int component, int kind, const float* params, int count)
{
    cPass* pass = GetCurrentPass();
    if (!pass || component < 0 || component > 3)
        return 0;
    return SetFunc(&pass->m_diffuseFunc[component], kind, params, count);
}

// Components 0 to 2 only; an index of 3, valid for diffuse, is refused here.
int cShader::SetSpecularRirar(int component, float value)
{
    cPass* pass = GetCurrentPass();
    if (!pass || component < 0 || component > 2)
        return 0;
    pass->m_specular[component] = value;
    return 1;
}

int cShader::SetSpecularFunc(int component, int kind, const float* params, int count)
{
    cPass* pass = GetCurrentPass();
    if (!pass || component < 0 || component > 2)
        return 0;
    return SetFunc(&pass->m_specularFunc[component], kind, params, count);
}

int cShader::SetEmissiveRirar(int component, float value)
{
    cPass* pass = GetCurrentPass();
    if (!pass || component < 0 || component > 2)
        return 0;
    pass->m_emissive[component] = value;
    return 1;
}

int cShader::SetEmissiveFunc(int component, int kind, const float* params, int count)
{
    cPass* pass = GetCurrentPass();
    if (!pass || component < 0 || component > 2)
        return 0;
    return SetFunc(&pass->m_emissiveFunc[component], kind, params, count);
}

// A single number for the pass, so there is no component index to check.
int cShader::SetShinesRirar(float value)
{
    cPass* pass = GetCurrentPass();
    if (!pass)
        return 0;
    pass->m_fShines = value;
    return 1;
}

int cShader::SetShinesFunc(int kind, const float* params, int count)
{
    cPass* pass = GetCurrentPass();
    if (!pass)
        return 0;
    return SetFunc(&pass->m_shinesFunc, kind, params, count);
}

// --- blends ---

int cShader::SetAlphaCompRirar(int value)
{
    // Works on the shader's own blend, so AddBlend has to come first. A blend made by AddOp
    // belongs to a pass and isn't touched.
    if (!m_blend)
        return 0;
    m_blend->alphaRirar = value;
    return 1;
}

int cShader::SetAlphaCompFunc(int kind, const float* params, int count)
{
    if (!m_blend)
        return 0;
    return SetFunc(&m_blend->alphaFunc, kind, params, count);
}

// Creates the one blend owned by the shader itself; a second call is refused. It needs no pass,
// since Optimise later gives the blend to pass 0.
int cShader::AddBlend(int flags)
{
    GUARD("cShader::AddBlend");
    if (m_blend)
        return 0;
    m_blend = SNEW tBlend();
    // SHADER_ALPHABLEND is an operation code, not a set of flag bits, so it is translated: by the
    // name tables below, 14 becomes 2. Other values are taken as flags unchanged.
    m_blend->flags = flags == SHADER_ALPHABLEND ? SHADER_BLEND : flags;
    m_blend->destCoef = SHADER_INVSRCALPHA;
    m_blend->srcCoef = SHADER_SRCALPHA;
    m_blend->alphaRirar = 128;
    m_blend->alphaFunc = nullptr;
    return 1;
    UNGUARD;
}

// Gives the current pass a blend whose two factors express the operation, at most one per pass.
// BlendToOp does the reverse.
int cShader::AddOp(int operation)
{
    GUARD("cShader::AddOp");
    cPass* pass = GetCurrentPass();
    if (!pass || pass->m_blend)
        return 0;
    tBlend* blend = SNEW tBlend();
    blend->flags = SHADER_BLEND;
    blend->alphaRirar = 128;
    blend->alphaFunc = nullptr;
    switch (operation)
    {
    case SHADER_ADD:
        // With the usual blending sum, source times its factor plus destination times its factor,
        // this is a plain addition: 0.25 over 0.5 gives 0.75.
        blend->srcCoef = SHADER_ONE;
        blend->destCoef = SHADER_ONE;
        break;
    case SHADER_MODULATE:
        // The source term drops out and the destination is multiplied by the source colour: 0.5
        // over 0.5 gives 0.25.
        blend->srcCoef = SHADER_ZERO;
        blend->destCoef = SHADER_SRCCOLOR;
        break;
    case SHADER_DETAILOP:
        // Both terms are source times destination, so the product counts twice: 0.5 over 0.5 gives
        // 0.5, which leaves the destination unchanged for a mid-grey source.
        blend->srcCoef = SHADER_DESTCOLOR;
        blend->destCoef = SHADER_SRCCOLOR;
        break;
    // Any operation not listed above becomes ordinary alpha blending, so BlendToOp reports it as
    // SHADER_ALPHABLEND whatever number was passed in.
    default:
        blend->srcCoef = SHADER_SRCALPHA;
        blend->destCoef = SHADER_INVSRCALPHA;
        break;
    }
    pass->m_blend = blend;
    return 1;
    UNGUARD;
}

// Recognises only the four factor pairs that AddOp can produce and ignores the flags. A null blend
// or another pair gives -1, which matches no entry in the operation table and so prints as empty
// text.
int cShader::BlendToOp(const tBlend* blend)
{
    if (!blend)
        return -1;
    const int src = blend->srcCoef, dest = blend->destCoef;
    if (src == SHADER_ONE && dest == SHADER_ONE)
        return SHADER_ADD;
    if (src == SHADER_ZERO && dest == SHADER_SRCCOLOR)
        return SHADER_MODULATE;
    if (src == SHADER_DESTCOLOR && dest == SHADER_SRCCOLOR)
        return SHADER_DETAILOP;
    if (src == SHADER_SRCALPHA && dest == SHADER_INVSRCALPHA)
        return SHADER_ALPHABLEND;
    return -1;
}

// Returns the blend flags of the first pass with bit 0x4 added, and takes that bit away again when
// the textures prove to be opaque. Flags of 0x2 give 6, or 2 in the opaque case. Before
// optimisation, or without a blend in pass 0, the answer is 0.
int cShader::GetBlend() const
{
    GUARD("cShader::GetBlend");
    if (!m_bOptimised || m_nPasses[0] < 1 || !m_pass[0][0] || !m_pass[0][0]->m_blend)
        return 0;
    const cPass* pass = m_pass[0][0];
    const tBlend* blend = pass->m_blend;
    const int result = blend->flags | 0x4;

    // A range test, so it relies on the light types being consecutive: by the name table 1 to 3
    // pass, which includes SHADER_CUSTOM, and 0 does not.
    const bool lit = pass->m_nLightType >= SHADER_VERTEX_LIGHT && pass->m_nLightType <= SHADER_VERTEX_COLOR;
    const bool usesAlpha = (blend->flags & SHADER_ALPHATEST) || blend->srcCoef == SHADER_SRCALPHA ||
                           blend->srcCoef == SHADER_INVSRCALPHA || blend->destCoef == SHADER_SRCALPHA ||
                           blend->destCoef == SHADER_INVSRCALPHA;
    // The textures are examined only if the blend depends on alpha and the pass has one of those
    // light types. Otherwise the bit stays set.
    if (!lit || !usesAlpha)
        return result;
    // Opaque after all when every texture that gives alpha is fully opaque.
    for (int s = 0; s < pass->m_nStages; ++s)
    {
        const tShaderStage& stage = pass->m_stage[s];
        if (!stage.alphaSource)
            continue;
        for (int t = 0; t < stage.nTextures; ++t)
        {
            // Starting both at 0 means a texture whose range isn't filled in counts as not opaque,
            // which keeps the bit.
            int minimum = 0, maximum = 0;
            if (!textureManager)
                return result;
            textureManager->GetAlphaMinMax(stage.texture[t], &minimum, &maximum);
            if (minimum != 255 || maximum != 255)
                return result;
        }
    }
    // Reached when no texture of an alpha-giving stage fell short of 255. That includes a pass
    // with no such stage at all.
    return result & ~0x4;
    UNGUARD;
}

// --- textures ---

int cShader::ParseAndAddTexture(const char* name)
{
    // Returns a texture slot, or -1 without a name or manager. Slot 0 is valid, so callers must
    // test for a negative value and not for zero. A '*' anywhere in the name selects the
    // render-target form.
    GUARD("cShader::ParseAndAddTexture");
    if (!name || !textureManager)
        return -1;
    if (!strchr(name, '*'))
        return textureManager->LoadTexture(name);

    // A render target: '*' with optional width, height and "z16" in any of the separators.
    int width = 32, height = 32, depth16 = 0;
    char text[kMaxTargetName + 1];
    if (strlen(name) > (size_t)kMaxTargetName)
        LogPrintf(LOG_SYSTEM, "Texture name exceed 1000 \n");
    // strtok_r writes into the text it splits, so it works on a copy. A name longer than 1000
    // characters is logged and then cut to fit, not rejected.
    snprintf(text, sizeof text, "%s", name);
    int index = 0;
    char* save = nullptr;
    // For example "*256,128,z16" gives width 256, height 128 and depth16 1, while a lone "*" keeps
    // 32 by 32 and 0. Runs of separators count as one, so a value can't be skipped by leaving it
    // blank: in "*,64" the 64 is the width.
    for (char* token = strtok_r(text, " *,()", &save); token; token = strtok_r(nullptr, " *,()", &save), ++index)
    {
        if (index < 2)
        {
            char* end = nullptr;
            errno = 0;
            const long value = strtol(token, &end, 10);
            // The continue still advances index, so an unreadable word uses up its place:
            // "*abc,64" keeps the width of 32 and sets the height to 64.
            if (end == token)
                continue; // does not read: the default stays
            // A long can be wider than an int, so the value is limited before the cast instead of
            // having its upper bits dropped. Zero and negative sizes pass through to the manager.
            const int clamped = value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : (int)value;
            (index == 0 ? width : height) = clamped;
        }
        else if (index == 2)
            depth16 = strcasecmp(token, "z16") == 0;
    }
    return textureManager->CreateRenderIn2Texture(width, height, depth16);
    UNGUARD;
}

int cShader::AddTexture(const char* name, int animMode, float animPeriod)
{
    GUARD("cShader::AddTexture");
    tShaderStage* stage = GetCurrentStage();
    if (!stage || stage->nTextures >= SHADER_MAX_TEXTURES)
        return 0;
    // The name is resolved before the stage is changed, so a failed load leaves both the texture
    // list and the animation settings alone.
    const int slot = ParseAndAddTexture(name);
    if (slot < 0)
        return 0;
    stage->texture[stage->nTextures++] = slot;
    // Mode and period belong to the stage, not to the texture, so the last call wins: adding
    // textures with periods 1.0 and then 2.0 leaves 2.0 for both.
    stage->animMode = animMode;
    stage->animPeriod = animPeriod;
    return 1;
    UNGUARD;
}

// Adds a texture of the given size, filled with one constant value, to the current stage. All
// refusals that can be decided early come before the allocation.
int cShader::VoidTexture(int width, int height)
{
    GUARD("cShader::VoidTexture");
    tShaderStage* stage = GetCurrentStage();
    if (!stage || stage->nTextures >= SHADER_MAX_TEXTURES || !textureManager)
        return 0;
    // The script's numbers size an allocation: keep them to what a device can hold.
    if (width < 1 || height < 1 || width > kMaxVoidTexture || height > kMaxVoidTexture)
        return 0;
    // Widened before multiplying so the product is computed in size_t. The largest request, 4096
    // by 4096, is 16777216 texels or 67108864 bytes.
    const size_t count = (size_t)width * (size_t)height;
    uint32_t* texels = static_cast<uint32_t*>(SMALLOC(count * 4));
    for (size_t i = 0; i < count; ++i)
        texels[i] = 0x000000FF;
    const int slot = textureManager->LoadLightMap(texels, width, height);
    // Freed whether or not the manager accepted the image, and before the slot is tested, so
    // neither way out leaks it. The manager must therefore not hold on to this pointer.
    SFREE(texels);
    if (slot < 0)
        return 0;
    stage->texture[stage->nTextures++] = slot;
    stage->animMode = SHADER_ANIM_TEXTURE;
    stage->animPeriod = 1.0f;
    stage->noResize = 1;
    // This flag is on the shader, so it affects more than the stage that received the blank
    // texture; noResize above is limited to the stage.
    m_nFlags |= SHADER_FLAG_NOMIPMAP;
    return 1;
    UNGUARD;
}

// --- vertex deformation ---

int cShader::AddVertexDeformation()
{
    GUARD("cShader::AddVertexDeformation");
    // One vertex deformation per shader. A repeated call returns 0 and keeps the functions already
    // collected.
    if (m_vertexDef)
        return 0;
    m_vertexDef = SNEW tVertexDeformation();
    return 1;
    UNGUARD;
}

// Appends a function to one of the components: x, y, z or along the normal. The count goes up only
// after the function exists, so the first nFuncs entries are never null, which Component relies
// on.
int cShader::AddVertexDefFunc(int component, int kind, const float* params, int count)
{
    GUARD("cShader::AddVertexDefFunc");
    if (!m_vertexDef || component < 0 || component >= SHADER_MAX_COMPONENTS || !m_functionManager ||
        m_vertexDef->nFuncs[component] >= SHADER_MAX_COMPONENT_FUNCS)
        return 0;
    cShaderFunction* function = m_functionManager->AddFunction(kind, params, count);
    if (!function)
        return 0;
    m_vertexDef->func[component][m_vertexDef->nFuncs[component]++] = function;
    return 1;
    UNGUARD;
}

// Operations are kept apart from the functions: entry j - 1 joins function j to the result so far,
// so n functions use n - 1 operations. The two counts aren't compared here.
int cShader::AddVertexDefOp(int component, int operation)
{
    if (!m_vertexDef || component < 0 || component >= SHADER_MAX_COMPONENTS ||
        m_vertexDef->nOps[component] >= SHADER_MAX_COMPONENT_OPS)
        return 0;
    m_vertexDef->op[component][m_vertexDef->nOps[component]++] = operation;
    return 1;
}

namespace
{
// The value of one component for a vertex: its functions evaluated there and folded left to
// right (operation 4 multiplies, any other adds).
inline float Component(const tVertexDeformation& def, int c, const cVector3& position, float u, float v)
{
    // Needs at least one function, since the fold starts from entry 0; Deform checks that before
    // calling. Each function leaves its result in its own m_fRirar, so evaluation overwrites the
    // value from the previous vertex.
    const int n = def.nFuncs[c];
    for (int j = 0; j < n; ++j)
    {
        cShaderFunction* f = def.func[c][j];
        if (f->m_nFlags == SHADER_FUNC_POSITION)
            f->EvaluatePosition(position);
        else
            f->EvaluateMapping(u, v);
    }
    // There is no precedence: values 2, 3 and 4 joined by an addition and then a multiplication
    // give (2 + 3) * 4 = 20, not 14.
    float value = def.func[c][0]->m_fRirar;
    for (int j = 1; j < n; ++j)
        value = def.op[c][j - 1] == 4 ? value * def.func[c][j]->m_fRirar : value + def.func[c][j]->m_fRirar;
    return value;
}
}

// Moves the vertices in place, so running it twice on the same buffer adds the offsets twice.
// Strides are in bytes, which allows interleaved vertex data. Without texture coordinates u and v
// are 0, and without normals the normal component is skipped. The normals themselves are not
// changed.
void cShader::Deform(void* positions, int positionStride, const void* texCoords, int texCoordStride,
                     const void* normals, int normalStride, int count)
{
    if (!m_vertexDef || !positions)
        return;
    const tVertexDeformation& def = *m_vertexDef;
    uint8_t* p = static_cast<uint8_t*>(positions);
    const uint8_t* t = static_cast<const uint8_t*>(texCoords);
    const uint8_t* n = static_cast<const uint8_t*>(normals);
    for (int i = 0; i < count; ++i)
    {
        float* position = reinterpret_cast<float*>(p + (size_t)i * positionStride);
        const float* uv = t ? reinterpret_cast<const float*>(t + (size_t)i * texCoordStride) : nullptr;
        // A copy of the original position. Every component is evaluated from it and the offsets
        // are added only at the end, so moving x can't influence the result for y or z.
        const cVector3 at(position[0], position[1], position[2]);
        const float u = uv ? uv[0] : 0.0f, v = uv ? uv[1] : 0.0f;
        float offset[3] = {0.0f, 0.0f, 0.0f};
        for (int c = 0; c < 3; ++c)
            if (def.nFuncs[c] > 0)
                offset[c] = Component(def, c, at, u, v);
        if (def.nFuncs[SHADER_COMPONENT_NORMAL] > 0 && n)
        {
            // One value pushes the vertex along its normal: 2 with a normal of (0, 0, 1) adds 2 to
            // z. The normal isn't normalised here, so its length scales the push.
            const float s = Component(def, SHADER_COMPONENT_NORMAL, at, u, v);
            const float* normal = reinterpret_cast<const float*>(n + (size_t)i * normalStride);
            offset[0] += s * normal[0];
            offset[1] += s * normal[1];
            offset[2] += s * normal[2];
        }
        position[0] += offset[0];
        position[1] += offset[1];
        position[2] += offset[2];
    }
}

// --- small setters ---

int cShader::SetTessSize(float size)
{
    // Needs no pass or stage and can't fail; it returns 1 to fit the convention of the other
    // building calls.
    m_fTessSize = size;
    return 1;
}

// Adds its bit with an OR, so flags set by earlier calls survive and the order of the calls
// doesn't matter.
int cShader::DontCastShadows()
{
    m_nFlags |= SHADER_FLAG_NOSHADOWS;
    return 1;
}

int cShader::SkyShader()
{
    m_nFlags |= SHADER_FLAG_SKY;
    return 1;
}

int cShader::SetMaterial(int material)
{
    m_nMaterial = material;
    return 1;
}

// --- field names ---

namespace
{
// One entry of a table that pairs a number with its name. Tables end at the null name, not at
// value 0, because 0 is a real value in several of them.
struct tFieldName
{
    int m_value;
    const char* m_name;
};

const tFieldName kFlags[] = {{0x1, "SHADER_FLAG_LINE"},          {0x2, "SHADER_FLAG_NOMIPMAP"},
                             {0x4, "SHADER_FLAG_MIRROR"},        {0x8, "SHADER_FLAG_ZWRITEDISABLE"},
                             {0x10, "SHADER_FLAG_FOGDISABLE"},   {0x20, "SHADER_FLAG_LIGHTMAP"},
                             {0x40, "SHADER_FLAG_POLYGONOFFSET"}, {0, nullptr}};
const tFieldName kBufferTypes[] = {{0, "SHADER_BSP"}, {1, "SHADER_MESH"}, {2, "SHADER_FX"}, {0, nullptr}};
const tFieldName kCull[] = {{1, "SHADER_NONE"}, {2, "SHADER_CW"}, {3, "SHADER_CCW"}, {0, nullptr}};
const tFieldName kCompare[] = {{1, "SHADER_NEVER"},   {2, "SHADER_LESS"},     {3, "SHADER_EQUAL"},
                               {4, "SHADER_LESSEQUAL"}, {5, "SHADER_GREATER"}, {6, "SHADER_NOTEQUAL"},
                               {7, "SHADER_GREATEREQUAL"}, {8, "SHADER_ALWAYS"}, {0, nullptr}};
const tFieldName kLightTypes[] = {{0, "SHADER_DISABLE"}, {1, "SHADER_VERTEX_LIGHT"}, {2, "SHADER_CUSTOM"},
                                  {3, "SHADER_VERTEX_COLOR"}, {0, nullptr}};
const tFieldName kAnimModes[] = {{0, "SHADER_ANIM_TEXTURE"}, {1, "SHADER_ANIM_TEXTURE_MIRROR"}, {0, nullptr}};
const tFieldName kMapping[] = {{0, "SHADER_DEFAULT"}, {1, "SHADER_LIGHTMAP"}, {2, "SHADER_ENV"},
                               {3, "SHADER_PLANAR_ENV"}, {0, nullptr}};
const tFieldName kDeformations[] = {{1, "SHADER_TEXTURE_ROTATE"}, {2, "SHADER_TEXTURE_SCALE"},
                                    {4, "SHADER_TEXTURE_TRANSLATE"}, {0, nullptr}};
const tFieldName kStageUsage[] = {{0x1, "SHADER_STAGE_DIFFUSE"}, {0x2, "SHADER_STAGE_TEXTURE"}, {0, nullptr}};
const tFieldName kAddress[] = {{1, "SHADER_WRAP"}, {2, "SHADER_MIRROR"}, {3, "SHADER_CLAMP"}, {0, nullptr}};
const tFieldName kOperations[] = {{4, "SHADER_MODULATE"}, {5, "SHADER_DETAILOP"}, {7, "SHADER_ADD"},
                                  {14, "SHADER_ALPHABLEND"}, {0, nullptr}};
const tFieldName kBlendFlags[] = {{0x1, "SHADER_ALPHATEST"}, {0x2, "SHADER_BLEND"}, {0, nullptr}};
const tFieldName kFactors[] = {{1, "SHADER_ZERO"},        {2, "SHADER_ONE"},         {3, "SHADER_SRCCOLOR"},
                               {4, "SHADER_INVSRCCOLOR"}, {5, "SHADER_SRCALPHA"},    {6, "SHADER_INVSRCALPHA"},
                               {9, "SHADER_DESTCOLOR"},   {10, "SHADER_INVDESTCOLOR"}, {0, nullptr}};
const tFieldName kComponents[] = {{0, "SHADER_COMPONENT_X"}, {1, "SHADER_COMPONENT_Y"}, {2, "SHADER_COMPONENT_Z"},
                                  {3, "SHADER_COMPONENT_NORMAL"}, {0, nullptr}};

struct tFieldKind
{
    const tFieldName* m_names;
    const char* m_none; // bit sets: the text when no named bit is set; null for single values
};
// Indexed directly by the SHADER_FIELD_ kind, so the order here has to follow the numbering of
// those constants. A new kind needs its table at the matching position and a case in
// CheckFieldRirar.
const tFieldKind kFieldKinds[] = {
    {kFlags, "No Flags"},    {kBufferTypes, nullptr}, {kCull, nullptr},         {kCompare, nullptr},
    {kLightTypes, nullptr},  {kAnimModes, nullptr},   {kMapping, nullptr},      {kDeformations, nullptr},
    {kStageUsage, "No Stage Usage"}, {kAddress, nullptr}, {kOperations, nullptr}, {kBlendFlags, "No Blend"},
    {kFactors, nullptr},     {kComponents, nullptr},
};

// Adds as much of the part as fits and keeps the text terminated. With a size of 8 and 7
// characters already used there is room only for the terminator, so nothing is added.
void Append(char* text, int size, const char* part)
{
    const size_t used = strlen(text);
    if (used + 1 < (size_t)size)
        snprintf(text + used, (size_t)size - used, "%s", part);
}
}

// Tells whether a number is acceptable for a kind of field. The ranges repeat what the name tables
// list, so both must change together. An unknown kind accepts nothing.
int cShader::CheckFieldRirar(int kind, int value)
{
    switch (kind)
    {
    // Bit sets are tested for stray bits: 0 and any mix within 0x7F pass, 0x80 does not.
    case SHADER_FIELD_FLAGS: return (value & ~0x7F) == 0;
    case SHADER_FIELD_BUFFER_TYPE: return value >= 0 && value <= 2;
    case SHADER_FIELD_CULL:
    case SHADER_FIELD_ADDRESS: return value >= 1 && value <= 3;
    case SHADER_FIELD_COMPARE: return value >= 1 && value <= 8;
    case SHADER_FIELD_LIGHT_TYPE:
    case SHADER_FIELD_MAPPING:
    case SHADER_FIELD_COMPONENT: return value >= 0 && value <= 3;
    case SHADER_FIELD_ANIM_MODE: return value == 0 || value == 1;
    case SHADER_FIELD_DEFORMATION: return value == 1 || value == 2 || value == 4;
    case SHADER_FIELD_STAGE_USAGE:
    case SHADER_FIELD_BLEND_FLAGS: return (value & ~0x3) == 0;
    case SHADER_FIELD_OPERATION: return value == 4 || value == 5 || value == 7 || value == 14;
    // The gap is deliberate in both places: 7 and 8 have no name in the factor table and are
    // refused here.
    case SHADER_FIELD_BLEND_FACTOR: return (value >= 1 && value <= 6) || value == 9 || value == 10;
    default: return 0;
    }
}

void cShader::GetFieldString(int kind, int value, char* text, int size)
{
    if (!text || size <= 0)
        return;
    // Cleared first so that an unknown kind, or a single value without a name, yields an empty
    // string instead of whatever the buffer held.
    text[0] = 0;
    if (kind < 0 || kind >= (int)(sizeof kFieldKinds / sizeof kFieldKinds[0]))
        return;
    const tFieldKind& field = kFieldKinds[kind];
    if (!field.m_none)
    {
        for (const tFieldName* n = field.m_names; n->m_name; ++n)
            if (n->m_value == value)
            {
                Append(text, size, n->m_name);
                return;
            }
        return;
    }
    // Names every bit that is set, each followed by a space: 0x3 gives "SHADER_FLAG_LINE
    // SHADER_FLAG_NOMIPMAP " with the trailing space kept.
    for (const tFieldName* n = field.m_names; n->m_name; ++n)
        if (value & n->m_value)
        {
            Append(text, size, n->m_name);
            Append(text, size, " ");
        }
    if (!text[0])
        Append(text, size, field.m_none);
}

// --- report ---

namespace
{
// The attribute has the compiler check the arguments against the format, which is parameter 3 with
// its values starting at 4.
void Line(std::string& text, const char* indent, const char* format, ...) __attribute__((format(printf, 3, 4)));
void Line(std::string& text, const char* indent, const char* format, ...)
{
    // Formatted text beyond 1023 characters is cut. The indent and the line break are added
    // outside the buffer, so even a cut line ends properly.
    char buffer[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    text += indent;
    text += buffer;
    text += "\n";
}

std::string Field(int kind, int value)
{
    char buffer[512];
    cShader::GetFieldString(kind, value, buffer, sizeof buffer);
    return buffer;
}

// A plain value with "%f", or the function's name and parameters.
std::string Value(float value, const cShaderFunction* function)
{
    char buffer[4096];
    if (function)
        cShaderFunctionManager::GetFunctionText(function, buffer, sizeof buffer);
    else
        snprintf(buffer, sizeof buffer, "%f", value);
    return buffer;
}
}

void cShader::Report(const char* indent, std::string& text) const
{
    // Appends to the text and never clears it, so a caller can collect several shaders in one
    // string. A null indent counts as none.
    GUARD("cShader::Report");
    const std::string in = indent ? indent : "";
    Line(text, in.c_str(), "Shader '%s'", m_name ? m_name : "");
    Line(text, in.c_str(), "  Flags: %s", Field(SHADER_FIELD_FLAGS, m_nFlags).c_str());
    Line(text, in.c_str(), "  Buffer type: %s", Field(SHADER_FIELD_BUFFER_TYPE, m_nType).c_str());
    Line(text, in.c_str(), "  Cull: %s", Field(SHADER_FIELD_CULL, m_nCull).c_str());
    Line(text, in.c_str(), "  Depth function: %s", Field(SHADER_FIELD_COMPARE, m_nZBufferFunction).c_str());
    // Prints at most two lists, and fewer if m_nPassLists says so. Lists beyond that are left out
    // even if they hold passes.
    for (int list = 0; list < 2 && list < m_nPassLists; ++list)
        for (int i = 0; i < m_nPasses[list]; ++i)
        {
            const cPass* pass = m_pass[list][i];
            Line(text, in.c_str(), "  List %d pass %d", list, i);
            if (pass->m_blend)
            {
                const tBlend* b = pass->m_blend;
                Line(text, in.c_str(), "    Blend: %s %s / %s, alpha %s", Field(SHADER_FIELD_BLEND_FLAGS, b->flags).c_str(),
                     Field(SHADER_FIELD_BLEND_FACTOR, b->srcCoef).c_str(),
                     Field(SHADER_FIELD_BLEND_FACTOR, b->destCoef).c_str(),
                     Value((float)b->alphaRirar, b->alphaFunc).c_str());
                Line(text, in.c_str(), "    Operation: %s", Field(SHADER_FIELD_OPERATION, BlendToOp(b)).c_str());
            }
            Line(text, in.c_str(), "    Light type: %s", Field(SHADER_FIELD_LIGHT_TYPE, pass->m_nLightType).c_str());
            Line(text, in.c_str(), "    Diffuse: %s, %s, %s, %s", Value(pass->m_diffuse[0], pass->m_diffuseFunc[0]).c_str(),
                 Value(pass->m_diffuse[1], pass->m_diffuseFunc[1]).c_str(),
                 Value(pass->m_diffuse[2], pass->m_diffuseFunc[2]).c_str(),
                 Value(pass->m_diffuse[3], pass->m_diffuseFunc[3]).c_str());
            Line(text, in.c_str(), "    Specular: %s, %s, %s", Value(pass->m_specular[0], pass->m_specularFunc[0]).c_str(),
                 Value(pass->m_specular[1], pass->m_specularFunc[1]).c_str(),
                 Value(pass->m_specular[2], pass->m_specularFunc[2]).c_str());
            Line(text, in.c_str(), "    Emissive: %s, %s, %s", Value(pass->m_emissive[0], pass->m_emissiveFunc[0]).c_str(),
                 Value(pass->m_emissive[1], pass->m_emissiveFunc[1]).c_str(),
                 Value(pass->m_emissive[2], pass->m_emissiveFunc[2]).c_str());
            Line(text, in.c_str(), "    Shines: %s", Value(pass->m_fShines, pass->m_shinesFunc).c_str());
            for (int s = 0; s < pass->m_nStages; ++s)
            {
                const tShaderStage& stage = pass->m_stage[s];
                Line(text, in.c_str(), "    Stage %d: %s", s, Field(SHADER_FIELD_STAGE_USAGE, stage.usage).c_str());
                for (int t = 0; t < stage.nTextures; ++t)
                {
                    // A light-map stage shows only its slot number, as no name is looked up for
                    // it. A missing name is printed as empty text because a null must not reach
                    // "%s".
                    const char* name = stage.lightMap || !textureManager ? nullptr : textureManager->GetTextureName(stage.texture[t]);
                    Line(text, in.c_str(), "      Texture %d: %s", stage.texture[t], name ? name : "");
                }
                Line(text, in.c_str(), "      Animation: %s %f", Field(SHADER_FIELD_ANIM_MODE, stage.animMode).c_str(),
                     stage.animPeriod);
                Line(text, in.c_str(), "      Mapping: %s", Field(SHADER_FIELD_MAPPING, stage.mappingSource).c_str());
                Line(text, in.c_str(), "      Address: %s", Field(SHADER_FIELD_ADDRESS, stage.addressMode).c_str());
                for (int d = 0; d < stage.nDeformations; ++d)
                {
                    const cTextureDeformation* def = stage.deformation[d];
                    const char* kind = def->m_nType == SHADER_TEXTURE_SCALE       ? "Scale ("
                                       : def->m_nType == SHADER_TEXTURE_TRANSLATE ? "Translate ("
                                                                                  : "Rotate (";
                    // Must agree with the label chosen above: two parameters for a translation,
                    // four for a scale, and three for anything else, which is labelled as a
                    // rotation.
                    const int params = def->m_nType == SHADER_TEXTURE_TRANSLATE ? 2 : def->m_nType == SHADER_TEXTURE_SCALE ? 4 : 3;
                    std::string line = kind;
                    for (int k = 0; k < params; ++k)
                        line += (k ? ", " : "") + Value(def->m_param[k], def->m_paramFunc[k]);
                    line += ")";
                    // The finished text goes in as an argument, not as the format, so a percent
                    // sign in it is printed as it is.
                    Line(text, in.c_str(), "      %s", line.c_str());
                }
                Line(text, in.c_str(), "      Operation: %s", Field(SHADER_FIELD_OPERATION, stage.operation).c_str());
            }
        }
    // The slots in use hold a function, so Value prints its text and the 0.0f passed along is only
    // a filler. The joining operations are not printed.
    if (m_vertexDef)
        for (int c = 0; c < SHADER_MAX_COMPONENTS; ++c)
            for (int j = 0; j < m_vertexDef->nFuncs[c]; ++j)
                Line(text, in.c_str(), "  Vertex deformation %s: %s", Field(SHADER_FIELD_COMPONENT, c).c_str(),
                     Value(0.0f, m_vertexDef->func[c][j]).c_str());
    UNGUARD;
}

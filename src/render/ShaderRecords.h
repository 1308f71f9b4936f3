#pragma once
// The plain records and the numeric vocabularies of the material shaders: what a script builds
// (cShader, cPass in Shader.h and Pass.h), what the Direct3D shader turns into device states,
// and what the shader manager keeps across a rebuild of the renderer.
//
// Most values are the numbers of the matching Direct3D 8 enumerations, so the pass code hands
// them to the device unchanged. The script constants of the same names carry the same values.

#include "foundation/common/Text.h"

#include <cstdint>

class cShaderFunction;
class cTextureDeformation;

// Limits of the model.
enum
{
    SHADER_MAX_PASS_LISTS = 4,
    SHADER_MAX_PASSES = 8,      // per pass list
    SHADER_MAX_STAGES = 8,      // per pass
    SHADER_MAX_TEXTURES = 32,   // per stage
    SHADER_MAX_DEFORMATIONS = 4, // texture deformations per stage
    SHADER_MAX_COMPONENTS = 4,  // vertex-deformation components X, Y, Z, NORMAL
    SHADER_MAX_COMPONENT_FUNCS = 4,
    SHADER_MAX_COMPONENT_OPS = 3,
    SHADER_BACK_NAME_SIZE = 36, // m_backShaderName, with its terminating zero
};

// Shader flags (bit set, field kind 0).
enum
{
    SHADER_FLAG_LINE = 0x1,
    SHADER_FLAG_NOMIPMAP = 0x2,
    SHADER_FLAG_MIRROR = 0x4,
    SHADER_FLAG_ZWRITEDISABLE = 0x8,
    SHADER_FLAG_FOGDISABLE = 0x10,
    SHADER_FLAG_LIGHTMAP = 0x20,
    SHADER_FLAG_POLYGONOFFSET = 0x40,
    SHADER_FLAG_NOSHADOWS = 0x80, // script DontCastShadows; no text of its own
    SHADER_FLAG_SKY = 0x100,      // script SkyShader; no text of its own
};

// Buffer type (m_nType, field kind 1): the vertex layout of what the shader draws.
enum
{
    SHADER_BSP = 0,  // 40-byte level vertices
    SHADER_MESH = 1, // 32-byte mesh vertices
    SHADER_FX = 2,   // 24-byte coloured vertices
};

// Cull mode (kind 2).
enum
{
    SHADER_NONE = 1,
    SHADER_CW = 2,
    SHADER_CCW = 3,
};

// Depth compare function (kind 3).
enum
{
    SHADER_NEVER = 1,
    SHADER_LESS = 2,
    SHADER_EQUAL = 3,
    SHADER_LESSEQUAL = 4,
    SHADER_GREATER = 5,
    SHADER_NOTEQUAL = 6,
    SHADER_GREATEREQUAL = 7,
    SHADER_ALWAYS = 8,
};

// Light type of a pass (kind 4, script ColorGen).
enum
{
    SHADER_DISABLE = 0,
    SHADER_VERTEX_LIGHT = 1,
    SHADER_CUSTOM = 2,
    SHADER_VERTEX_COLOR = 3,
};

// Texture animation mode (kind 5).
enum
{
    SHADER_ANIM_TEXTURE = 0,        // loop
    SHADER_ANIM_TEXTURE_MIRROR = 1, // forth and back
};

// Mapping source of a stage (kind 6).
enum
{
    SHADER_DEFAULT = 0,
    SHADER_LIGHTMAP = 1,
    SHADER_ENV = 2,
    SHADER_PLANAR_ENV = 3,
    SHADER_SCREEN = 4, // no text in the field names
};

// Texture deformation type (kind 7).
enum
{
    SHADER_TEXTURE_ROTATE = 1,
    SHADER_TEXTURE_SCALE = 2,
    SHADER_TEXTURE_TRANSLATE = 4,
};

// Stage usage (bit set, kind 8), set by the pass optimisation.
enum
{
    SHADER_STAGE_DIFFUSE = 0x1,
    SHADER_STAGE_TEXTURE = 0x2,
};

// Texture address mode (kind 9).
enum
{
    SHADER_WRAP = 1,
    SHADER_MIRROR = 2,
    SHADER_CLAMP = 3,
};

// Stage and pass operation (kind 10).
enum
{
    SHADER_MODULATE = 4,
    SHADER_DETAILOP = 5, // modulate twice
    SHADER_ADD = 7,
    SHADER_ALPHABLEND = 14,
};

// Blend flags (bit set, kind 11).
enum
{
    SHADER_ALPHATEST = 0x1,
    SHADER_BLEND = 0x2,
};

// Blend factor (kind 12).
enum
{
    SHADER_ZERO = 1,
    SHADER_ONE = 2,
    SHADER_SRCCOLOR = 3,
    SHADER_INVSRCCOLOR = 4,
    SHADER_SRCALPHA = 5,
    SHADER_INVSRCALPHA = 6,
    SHADER_DESTCOLOR = 9,
    SHADER_INVDESTCOLOR = 10,
};

// Vertex-deformation component (kind 13).
enum
{
    SHADER_COMPONENT_X = 0,
    SHADER_COMPONENT_Y = 1,
    SHADER_COMPONENT_Z = 2,
    SHADER_COMPONENT_NORMAL = 3,
};

// The field kinds of cShader::GetFieldString and CheckFieldRirar.
enum eShaderField
{
    SHADER_FIELD_FLAGS = 0,
    SHADER_FIELD_BUFFER_TYPE = 1,
    SHADER_FIELD_CULL = 2,
    SHADER_FIELD_COMPARE = 3,
    SHADER_FIELD_LIGHT_TYPE = 4,
    SHADER_FIELD_ANIM_MODE = 5,
    SHADER_FIELD_MAPPING = 6,
    SHADER_FIELD_DEFORMATION = 7,
    SHADER_FIELD_STAGE_USAGE = 8,
    SHADER_FIELD_ADDRESS = 9,
    SHADER_FIELD_OPERATION = 10,
    SHADER_FIELD_BLEND_FLAGS = 11,
    SHADER_FIELD_BLEND_FACTOR = 12,
    SHADER_FIELD_COMPONENT = 13,
};

// One texture stage of a pass. A new stage's values are the member initialisers. Texture
// animation and texture deformations always apply to a stage; they have no switches here.
struct tShaderStage
{
    int32_t usage = 0;                      // SHADER_STAGE_* bits
    int32_t texture[SHADER_MAX_TEXTURES] = {}; // texture-manager slots
    int32_t currentTexture = 0;             // the slot bound when the pass is set
    int32_t nTextures = 0;
    int32_t animMode = SHADER_ANIM_TEXTURE;
    float animPeriod = 1.0f;                // seconds for one cycle through the textures
    int32_t mappingSource = SHADER_DEFAULT;
    int32_t addressMode = SHADER_WRAP;
    int32_t mainStage = 0;                  // 1 on stage 0 of pass 0 of list 0 after Optimise
    int32_t alphaSource = 0;                // 1: the stage's alpha comes from its texture
    int32_t noResize = 0;                   // 1: the textures keep their size
    cTextureDeformation* deformation[SHADER_MAX_DEFORMATIONS] = {};
    int32_t nDeformations = 0;
    int32_t operation = SHADER_MODULATE;
    int32_t scriptPass = -1;                // the script pass the stage came from
    int32_t lightMap = 0;                   // 1: the light-map stage; holds no texture reference
};

// How a pass combines with what is already drawn, with its alpha test.
struct tBlend
{
    int32_t flags = 0;    // SHADER_ALPHATEST | SHADER_BLEND
    int32_t destCoef = 0; // SHADER_ZERO ...
    int32_t srcCoef = 0;
    int32_t alphaRirar = 128;             // alpha-test reference, 0..255
    cShaderFunction* alphaFunc = nullptr; // animates alphaRirar
};

// The shader's vertex deformation: per component (SHADER_COMPONENT_*), up to four functions
// folded left to right by the operation between them (4 multiplies, anything else adds).
struct tVertexDeformation
{
    cShaderFunction* func[SHADER_MAX_COMPONENTS][SHADER_MAX_COMPONENT_FUNCS] = {};
    int32_t op[SHADER_MAX_COMPONENTS][SHADER_MAX_COMPONENT_OPS] = {
        {7, 7, 7}, {7, 7, 7}, {7, 7, 7}, {7, 7, 7}};
    int32_t nFuncs[SHADER_MAX_COMPONENTS] = {};
    int32_t nOps[SHADER_MAX_COMPONENTS] = {};
};

// Where script pass t ended up in a pass list after Optimise; {-1, -1} when absent.
struct tPassLocation
{
    int32_t pass = -1;
    int32_t stage = -1;
};

// One shader to build again after the renderer is rebuilt. The name is kept whole, whatever its
// length, so that the rebuilt shader carries it unchanged.
struct tSavedShader
{
    cText name;
    int32_t slot = 0;
    int32_t meshCopy = -1; // the slot of its mesh copy, -1 none
    int32_t refCount = 0;
};

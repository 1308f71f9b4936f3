// Drawing: the current Direct3D state becomes a GLSL program (chosen by a key of what changes
// its code) and uniforms, then the named vertex range is streamed and drawn.
//
// Conventions kept here (each one visible in the pixels if missed):
// - Direct3D's row-vector matrices are uploaded as they are; GLSL's column-major reading makes
//   them the transposes, so M * v in GLSL is v * M in Direct3D.
// - Rows are stored top first: clip y is negated, so the framebuffer's first row is the top.
//   With that, llvmpipe's fill rule (left and low-y edges inclusive) is Direct3D's top-left
//   rule, and a shift of half a pixel right and down puts the sample points on Direct3D's
//   integer pixel centres. Screen-space winding is then GL's winding mirrored.
// - Lighting, fog and texture coordinates follow Direct3D 8's fixed-function formulas:
//   attenuation 1/(a0 + a1 d + a2 d^2) with nothing beyond the range, spot factors from the
//   half angles, ambient = material ambient x (ambient state + light ambients), normals by the
//   inverse transpose of world x view without renormalising, specular with a local viewer
//   added after the stages, linear vertex fog on the view depth, then the alpha test.
// - A stage that reads a texture where none is bound reads opaque white.
#include "platform/d3d8/D3D8Internal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// Counts build attempts: GetProgram raises it before compiling, and a program that fails to link
// is not cached, so asking for it again counts again.
int g_programCompiles = 0;
// Counts draws handed to GL, not Direct3D calls. Three list draws joined into one held draw add 1,
// and they add it when D3DDrawHeld issues them.
uint64_t g_draws = 0;
// Told of each accepted, non-empty draw call before D3DDraw runs, so it sees calls one by one even
// when they are later joined.
tD3DDrawObserver g_drawObserver = nullptr;
void* g_drawObserverContext = nullptr;

GLenum CompareFunc(DWORD f)
{
    // Indexed by Direct3D's compare values, which run from 1 (never) to 8 (always). Entry 0 covers
    // an unset state and passes everything, as do values above 8.
    static const GLenum table[] = {GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL,
                                   GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return f <= 8 ? table[f] : GL_ALWAYS;
}

GLenum BlendFactor(DWORD f)
{
    switch (f)
    {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
    }
}

GLenum StencilOp(DWORD op)
{
    // The names cross over: Direct3D's INCRSAT and DECRSAT clamp, which GL calls INCR and DECR,
    // while Direct3D's plain INCR and DECR wrap round and need GL's _WRAP forms.
    switch (op)
    {
    case D3DSTENCILOP_ZERO: return GL_ZERO;
    case D3DSTENCILOP_REPLACE: return GL_REPLACE;
    case D3DSTENCILOP_INCRSAT: return GL_INCR;
    case D3DSTENCILOP_DECRSAT: return GL_DECR;
    case D3DSTENCILOP_INVERT: return GL_INVERT;
    case D3DSTENCILOP_INCR: return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR: return GL_DECR_WRAP;
    default: return GL_KEEP;
    }
}

GLenum BlendEquation(DWORD op)
{
    switch (op)
    {
    case D3DBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN: return GL_MIN;
    case D3DBLENDOP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
    }
}

// --- the key ---

// Whether the colour target stores the alpha a draw writes.
bool TargetKeepsAlpha(const cD3DDeviceState& s)
{
    // Bit 0x8 of the write mask is alpha. With it clear, or with a format that has no alpha
    // channel, the alpha a draw computes never reaches the target.
    if (!s.m_renderTarget || !(s.m_rs[D3DRS_COLORWRITEENABLE] & 0x8)) // alpha written
        return false;
    const D3DFORMAT f = s.m_renderTarget->m_format;
    return f == D3DFMT_A8R8G8B8 || f == D3DFMT_A1R5G5B5 || f == D3DFMT_A4R4G4B4 || f == D3DFMT_A8R3G3B2;
}

bool ReadsSourceAlpha(DWORD factor)
{
    // Destination-alpha factors are left out on purpose: they read what the target already stores,
    // not the alpha this draw makes.
    return factor == D3DBLEND_SRCALPHA || factor == D3DBLEND_INVSRCALPHA || factor == D3DBLEND_SRCALPHASAT ||
           factor == 12 || factor == 13; // the "both" source-alpha factors
}

// The key of the program a draw needs. fog (-1 as the states say, else off or on) and textured
// (-1 as bound, else one bit a stage) stand in for what a prewarm cannot know yet.
tD3DProgramKey BuildKey(const cD3DDeviceState& s, DWORD fvf, int fog, int64_t textured)
{
    tD3DProgramKey k;
    // Keys are compared with memcmp over the whole struct, so padding and unused stages must be
    // zero. Without this, two equal keys could differ in stray bytes and the same program would be
    // compiled twice.
    memset(&k, 0, sizeof k);
    // The number stands for the vertex layout everywhere after this: it picks the vertex array and
    // its attribute offsets in PrepareVertexArray and decides in VertexSource whether there are
    // normals and a second coordinate set.
    k.m_fvf = fvf == (D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1) ? 0
              : fvf == (D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1) ? 1
                                                                   : 2;
    const bool hasColor = k.m_fvf == 0;
    k.m_lighting = s.m_rs[D3DRS_LIGHTING] ? 1 : 0;
    // Specular light is worked out in the lighting loop, so without lighting the state has no
    // effect and must not split the key.
    k.m_specular = k.m_lighting && s.m_rs[D3DRS_SPECULARENABLE] ? 1 : 0;
    const bool fogOn = fog < 0 ? s.m_rs[D3DRS_FOGENABLE] != 0 : fog != 0;
    k.m_fog = fogOn && s.m_rs[D3DRS_FOGVERTEXMODE] == D3DFOG_LINEAR ? 1 : 0;
    // Zero means no alpha test. The reference value stays out of the key because it is a uniform,
    // so changing it needs no new program.
    k.m_alphaFunc = s.m_rs[D3DRS_ALPHATESTENABLE] ? uint8_t(s.m_rs[D3DRS_ALPHAFUNC] & 0xF) : 0;
    // With lighting on, the vertex colour replaces the material's diffuse only if the states ask
    // for it. With lighting off, it is the diffuse colour whenever the vertices carry one.
    if (k.m_lighting)
        k.m_vertexDiffuse = hasColor && s.m_rs[D3DRS_COLORVERTEX] && s.m_rs[D3DRS_DIFFUSEMATERIALSOURCE] == D3DMCS_COLOR1;
    else
        k.m_vertexDiffuse = hasColor;
    // Four things can read the final alpha: the alpha test, a target that stores it, a
    // source-alpha blend factor, and a later stage's arguments or operation. The stage loop below
    // adds the last of these.
    bool alphaSeen = (k.m_alphaFunc && k.m_alphaFunc != D3DCMP_ALWAYS) || TargetKeepsAlpha(s) ||
                     (s.m_rs[D3DRS_ALPHABLENDENABLE] &&
                      (ReadsSourceAlpha(s.m_rs[D3DRS_SRCBLEND]) || ReadsSourceAlpha(s.m_rs[D3DRS_DESTBLEND])));
    for (int i = 0; i < 8; ++i)
    {
        const DWORD* t = s.m_tss[i];
        // The first disabled stage ends the cascade, so settings left in later stages stay zero in
        // the key and do not create more programs.
        if (t[D3DTSS_COLOROP] == D3DTOP_DISABLE || t[D3DTSS_COLOROP] > 26)
            break;
        auto& st = k.m_stage[i];
        st.colorOp = uint8_t(t[D3DTSS_COLOROP]);
        // The low four bits select the source, 0x10 asks for the complement and 0x20 for alpha
        // replicated; Argument decodes the same bits.
        st.colorArg1 = uint8_t(t[D3DTSS_COLORARG1] & 0x3F);
        st.colorArg2 = uint8_t(t[D3DTSS_COLORARG2] & 0x3F);
        st.alphaOp = uint8_t(t[D3DTSS_ALPHAOP] > 26 ? D3DTOP_DISABLE : t[D3DTSS_ALPHAOP]);
        st.alphaArg1 = uint8_t(t[D3DTSS_ALPHAARG1] & 0x3F);
        st.alphaArg2 = uint8_t(t[D3DTSS_ALPHAARG2] & 0x3F);
        const DWORD tci = t[D3DTSS_TEXCOORDINDEX];
        // The coordinate index state packs two things: the high word says where coordinates come
        // from (0 the vertex, 1 the view-space normal, 2 the view-space position, 3 the reflection
        // vector) and the low bits say which vertex set. For example 0x20001 gives source 2, index
        // 1.
        st.coordSource = uint8_t((tci >> 16) & 0x3);
        st.coordIndex = uint8_t(tci & 0x7);
        st.transform = (t[D3DTSS_TEXTURETRANSFORMFLAGS] & 0xFF) != D3DTTFF_DISABLE ? 1 : 0;
        // Being textured is part of the key because an empty stage compiles to a constant white
        // instead of a texture fetch.
        st.textured = textured < 0 ? (s.m_textures[i] ? 1 : 0) : uint8_t((textured >> i) & 1);
        k.m_stages = uint8_t(i + 1);
        if (((st.colorArg1 | st.colorArg2) & D3DTA_ALPHAREPLICATE) != 0 || st.colorOp == 16) // blend by current alpha
            alphaSeen = true;
    }
    // The alpha operations only matter when something reads the alpha they make. Otherwise they
    // are whatever an earlier pass left, so one program serves every such history.
    if (!alphaSeen)
        for (int i = 0; i < k.m_stages; ++i)
        {
            // Both the operation and its arguments are cleared, since a leftover argument alone
            // would still make a different key. FragmentSource then passes the current alpha
            // through.
            auto& st = k.m_stage[i];
            st.alphaOp = D3DTOP_DISABLE;
            st.alphaArg1 = st.alphaArg2 = 0;
        }
    return k;
}

// --- the generated source ---

std::string VertexSource(const tD3DProgramKey& k)
{
    // Writes the vertex shader. Positions go to view space first, because lighting, fog and
    // generated texture coordinates all work there. The attribute locations must match
    // PrepareVertexArray, and the uniform names must match the lookups in GetProgram. The shift is
    // multiplied by clip.w so that it is still half a pixel after the perspective divide.
    std::string s = "#version 450 core\n"
                    "layout(location = 0) in vec3 aPos;\n"
                    "layout(location = 1) in vec3 aNormal;\n"
                    "layout(location = 2) in vec4 aColor;\n"
                    "layout(location = 3) in vec2 aTex0;\n"
                    "layout(location = 4) in vec2 aTex1;\n"
                    "uniform mat4 uWorld, uView, uProj;\n"
                    "uniform mat3 uNormalMatrix;\n"
                    "uniform vec2 uPixelShift;\n"
                    "uniform mat4 uTexMatrix[8];\n"
                    "uniform vec4 uAmbient;\n"
                    "uniform vec4 uMaterial[5];\n"
                    "uniform vec4 uLights[56];\n"
                    "uniform int uLightCount;\n"
                    "uniform vec2 uFogParams;\n"
                    "out vec4 vDiffuse;\n"
                    "out vec4 vSpecular;\n"
                    "out float vFog;\n"
                    "out vec2 vTex[8];\n"
                    "void main() {\n"
                    "  vec4 eye = uView * (uWorld * vec4(aPos, 1.0));\n"
                    "  vec4 clip = uProj * eye;\n"
                    "  clip.y = -clip.y;\n"
                    "  clip.xy += uPixelShift * clip.w;\n"
                    "  gl_Position = clip;\n";
    s += k.m_fvf != 0 ? "  vec3 n = uNormalMatrix * aNormal;\n" : "  vec3 n = vec3(0.0);\n";
    if (k.m_lighting)
    {
        s += k.m_vertexDiffuse ? "  vec4 cd = aColor;\n" : "  vec4 cd = uMaterial[0];\n";
        // Each light takes seven vec4s, filled by SetUniforms: 0 diffuse, 1 specular, 2 ambient, 3
        // position and type, 4 direction and range, 5 attenuation and falloff, 6 the cosines of
        // half theta and half phi. A light out of range is skipped before any sum, so it adds no
        // ambient either. The outer cone is tested first, so equal cones never divide by zero.
        // With theta 60 and phi 90 degrees the cosines are 0.866 and 0.707, and rho 0.8 gives
        // about 0.585 raised to the falloff.
        s += "  vec3 dsum = vec3(0.0), ssum = vec3(0.0), asum = vec3(0.0);\n"
             "  vec3 toEye = normalize(-eye.xyz);\n"
             "  for (int i = 0; i < uLightCount; ++i) {\n"
             "    vec4 L3 = uLights[i * 7 + 3], L4 = uLights[i * 7 + 4], L5 = uLights[i * 7 + 5], L6 = uLights[i * 7 + 6];\n"
             "    int type = int(L3.w + 0.5);\n"
             "    vec3 l; float att = 1.0, spot = 1.0;\n"
             "    if (type == 3) l = normalize(-L4.xyz);\n"
             "    else {\n"
             "      vec3 d = L3.xyz - eye.xyz; float dist = length(d);\n"
             "      if (dist > L4.w) continue;\n"
             "      l = dist > 0.0 ? d / dist : vec3(0.0, 0.0, 1.0);\n"
             "      att = 1.0 / (L5.x + L5.y * dist + L5.z * dist * dist);\n"
             "      if (type == 2) {\n"
             "        float rho = dot(-l, normalize(L4.xyz));\n"
             "        if (rho <= L6.y) spot = 0.0;\n"
             "        else if (rho <= L6.x) spot = pow((rho - L6.y) / (L6.x - L6.y), L5.w);\n"
             "      }\n"
             "    }\n"
             "    float ndl = max(dot(n, l), 0.0);\n"
             "    dsum += uLights[i * 7].rgb * (ndl * att * spot);\n"
             "    asum += uLights[i * 7 + 2].rgb * (att * spot);\n";
        // The term is left out where the surface faces away from the light, as the half vector
        // could otherwise still give a highlight there.
        if (k.m_specular)
            s += "    if (ndl > 0.0) ssum += uLights[i * 7 + 1].rgb * (pow(max(dot(n, normalize(toEye + l)), 0.0), "
                 "uMaterial[4].x) * att * spot);\n";
        // Lighting sums are clamped here, before interpolation, so the stages receive colours from
        // 0 to 1. The colour's alpha comes from cd alone; lights do not change it.
        s += "  }\n"
             "  vDiffuse = vec4(clamp(cd.rgb * dsum + uMaterial[1].rgb * (uAmbient.rgb + asum) + uMaterial[3].rgb, 0.0, "
             "1.0), clamp(cd.a, 0.0, 1.0));\n"
             "  vSpecular = vec4(clamp(uMaterial[2].rgb * ssum, 0.0, 1.0), 0.0);\n";
    }
    else
    {
        // Without lighting and without a vertex colour the diffuse colour is opaque white, so a
        // modulating stage shows its texture unchanged.
        s += k.m_vertexDiffuse ? "  vDiffuse = aColor;\n" : "  vDiffuse = vec4(1.0);\n";
        s += "  vSpecular = vec4(0.0);\n";
    }
    // vFog is the share of the unfogged colour: 1 is clear, 0 is all fog. With start 10 and end 50
    // the parameters are 50 and 0.025, so depth 20 gives (50 - 20) * 0.025 = 0.75.
    s += k.m_fog ? "  vFog = clamp((uFogParams.x - eye.z) * uFogParams.y, 0.0, 1.0);\n" : "  vFog = 1.0;\n";
    for (int i = 0; i < 8; ++i)
    {
        char line[512];
        // Each output is written even for stages the program does not use, because the fragment
        // shader declares the whole array and an unwritten element would be undefined.
        if (i >= k.m_stages)
        {
            snprintf(line, sizeof line, "  vTex[%d] = vec2(0.0);\n", i);
            s += line;
            continue;
        }
        const auto& st = k.m_stage[i];
        const char* source;
        switch (st.coordSource)
        {
        case 1: source = "vec4(n, 1.0)"; break;
        case 2: source = "vec4(eye.xyz, 1.0)"; break;
        case 3:
            // A zero normal is passed on as it is, since normalising it would divide by zero and
            // spread NaNs into the coordinates.
            source = "vec4(reflect(normalize(eye.xyz), n != vec3(0.0) ? normalize(n) : n), 1.0)";
            break;
        // Two-component coordinates are extended to (u, v, 1, 0), so in Direct3D's layout a
        // translation sits in the matrix's third row, not its fourth. A matrix with 0.5 at _31
        // moves u by 0.5.
        default: source = st.coordIndex == 1 && k.m_fvf == 2 ? "vec4(aTex1, 1.0, 0.0)" : "vec4(aTex0, 1.0, 0.0)"; break;
        }
        if (st.transform)
            snprintf(line, sizeof line, "  vTex[%d] = (uTexMatrix[%d] * %s).xy;\n", i, i, source);
        else
            snprintf(line, sizeof line, "  vTex[%d] = (%s).xy;\n", i, source);
        s += line;
    }
    s += "}\n";
    return s;
}

// Turns an argument code into a GLSL expression. The result may be pasted after a multiplication
// or minus sign, so a compound form must keep its own brackets.
std::string Argument(int code, int stage)
{
    std::string v;
    switch (code & 0xF)
    {
    case 0: v = "diffuse"; break;
    case 1: v = "current"; break;
    case 2: v = "tex" + std::to_string(stage); break;
    case 3: v = "uTFactor"; break;
    case 4: v = "specular"; break;
    default: v = "current"; break;
    }
    // Replication comes before the complement, so a code with both bits set, such as 0x32 on stage
    // 0, gives (vec4(1.0) - tex0.aaaa).
    if (code & 0x20)
        v = v + ".aaaa";
    if (code & 0x10)
        v = "(vec4(1.0) - " + v + ")";
    return v;
}

// Builds the expression for one stage operation over whole vec4s. FragmentSource calls it
// separately for colour and alpha and keeps rgb from the one and a from the other.
std::string Operation(int op, const std::string& a1, const std::string& a2, int stage)
{
    const std::string tex = "tex" + std::to_string(stage);
    switch (op)
    {
    case D3DTOP_SELECTARG1: return a1;
    case D3DTOP_SELECTARG2: return a2;
    case D3DTOP_MODULATE: return a1 + " * " + a2;
    case D3DTOP_MODULATE2X: return "clamp(2.0 * " + a1 + " * " + a2 + ", 0.0, 1.0)";
    case D3DTOP_MODULATE4X: return "clamp(4.0 * " + a1 + " * " + a2 + ", 0.0, 1.0)";
    case D3DTOP_ADD: return "clamp(" + a1 + " + " + a2 + ", 0.0, 1.0)";
    // The bias of 0.5 makes an argument act as a signed offset: 0.6 + 0.7 - 0.5 gives 0.8, and an
    // argument of 0.5 leaves the other unchanged.
    case D3DTOP_ADDSIGNED: return "clamp(" + a1 + " + " + a2 + " - 0.5, 0.0, 1.0)";
    case D3DTOP_ADDSIGNED2X: return "clamp(2.0 * (" + a1 + " + " + a2 + " - 0.5), 0.0, 1.0)";
    case D3DTOP_SUBTRACT: return "clamp(" + a1 + " - " + a2 + ", 0.0, 1.0)";
    case D3DTOP_ADDSMOOTH: return "clamp(" + a1 + " + " + a2 + " - " + a1 + " * " + a2 + ", 0.0, 1.0)";
    // The blends weight the first argument by the alpha, and mix returns its second operand at
    // weight 1, which is why a2 is written before a1.
    case D3DTOP_BLENDDIFFUSEALPHA: return "mix(" + a2 + ", " + a1 + ", diffuse.a)";
    case D3DTOP_BLENDTEXTUREALPHA: return "mix(" + a2 + ", " + a1 + ", " + tex + ".a)";
    case D3DTOP_BLENDFACTORALPHA: return "mix(" + a2 + ", " + a1 + ", uTFactor.a)";
    default: return a1;
    }
}

std::string FragmentSource(const tD3DProgramKey& k)
{
    std::string s = "#version 450 core\n"
                    "in vec4 vDiffuse;\n"
                    "in vec4 vSpecular;\n"
                    "in float vFog;\n"
                    "in vec2 vTex[8];\n"
                    "layout(binding = 0) uniform sampler2D uTex0;\n"
                    "layout(binding = 1) uniform sampler2D uTex1;\n"
                    "layout(binding = 2) uniform sampler2D uTex2;\n"
                    "layout(binding = 3) uniform sampler2D uTex3;\n"
                    "layout(binding = 4) uniform sampler2D uTex4;\n"
                    "layout(binding = 5) uniform sampler2D uTex5;\n"
                    "layout(binding = 6) uniform sampler2D uTex6;\n"
                    "layout(binding = 7) uniform sampler2D uTex7;\n"
                    "uniform vec4 uTFactor;\n"
                    "uniform float uAlphaRef;\n"
                    "uniform vec3 uFogColor;\n"
                    "out vec4 oColor;\n"
                    "void main() {\n"
                    "  vec4 diffuse = vDiffuse;\n"
                    "  vec4 specular = vSpecular;\n"
                    "  vec4 current = diffuse;\n";
    // Stages chain through the variable current, which starts as the diffuse colour. A program
    // with no stages therefore outputs the diffuse colour.
    for (int i = 0; i < k.m_stages; ++i)
    {
        const auto& st = k.m_stage[i];
        const std::string tex = "tex" + std::to_string(i);
        s += "  vec4 " + tex + " = " +
             (st.textured ? "texture(uTex" + std::to_string(i) + ", vTex[" + std::to_string(i) + "])" : "vec4(1.0)") +
             ";\n";
        const std::string color = Operation(st.colorOp, Argument(st.colorArg1, i), Argument(st.colorArg2, i), i);
        const std::string alpha = st.alphaOp == D3DTOP_DISABLE
                                      ? "current"
                                      : Operation(st.alphaOp, Argument(st.alphaArg1, i), Argument(st.alphaArg2, i), i);
        // Colour and alpha are both computed from the old value of current before it is replaced.
        // Assigning rgb first would let the alpha operation see this stage's new colour.
        s += "  { vec4 c = " + color + "; vec4 a = " + alpha + "; current = vec4(c.rgb, a.a); }\n";
    }
    // The order matters: specular is added to the result of the stages, fog then covers both, and
    // the alpha test comes last. Specular and fog touch only rgb, so the tested alpha is that of
    // the stages.
    if (k.m_specular)
        s += "  current.rgb = clamp(current.rgb + specular.rgb, 0.0, 1.0);\n";
    if (k.m_fog)
        s += "  current.rgb = mix(uFogColor, current.rgb, vFog);\n";
    if (k.m_alphaFunc && k.m_alphaFunc != D3DCMP_ALWAYS)
    {
        static const char* ops[] = {"", "false", "<", "==", "<=", ">", "!=", ">=", "true"};
        const int f = k.m_alphaFunc <= 8 ? k.m_alphaFunc : 8;
        std::string test = f == 1 ? "false" : std::string("a8 ") + ops[f] + " uAlphaRef";
        // Alpha is rounded to a whole number from 0 to 255 and compared with the reference on the
        // same scale, so the equality tests are exact. An alpha of 0.5 becomes floor(127.5 + 0.5)
        // = 128, which passes GREATER against 127 but not against 128.
        s += "  float a8 = floor(clamp(current.a, 0.0, 1.0) * 255.0 + 0.5);\n"
             "  if (!(" +
             test + ")) discard;\n";
    }
    s += "  oColor = current;\n}\n";
    return s;
}

GLuint Compile(GLenum kind, const std::string& source)
{
    GLuint shader = glCreateShader(kind);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    // A failure is only logged here. The shader is still returned, the link in GetProgram then
    // fails, and that is where the caller learns of it.
    if (!ok)
    {
        char log[2048];
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        fprintf(stderr, "d3d8: shader compile failed:\n%s\n%s\n", log, text);
    }
    return shader;
}

// Finds the key's program in the context's cache or builds it. Returns null when the link fails,
// and nothing is stored in that case.
tD3DProgram* GetProgram(tD3DGLContext* c, const tD3DProgramKey& key)
{
    auto it = c->m_programs.find(key);
    if (it != c->m_programs.end())
        return &it->second;
    ++g_programCompiles;
    tD3DProgram p;
    p.m_program = glCreateProgram();
    const GLuint vs = Compile(GL_VERTEX_SHADER, VertexSource(key));
    const GLuint fs = Compile(GL_FRAGMENT_SHADER, FragmentSource(key));
    glAttachShader(p.m_program, vs);
    glAttachShader(p.m_program, fs);
    glLinkProgram(p.m_program);
    // GL keeps attached shaders until the program itself is deleted, so dropping our names here
    // leaves the program intact and leaks nothing on either path.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p.m_program, GL_LINK_STATUS, &ok);
    if (!ok)
    {
        char log[2048];
        glGetProgramInfoLog(p.m_program, sizeof log, nullptr, log);
        fprintf(stderr, "d3d8: program link failed: %s\n", log);
        glDeleteProgram(p.m_program);
        return nullptr;
    }
    const GLuint g = p.m_program;
    // A uniform the compiler found unused gets location -1. GL ignores uploads to -1, and
    // SetUniforms also tests several of these to avoid working out values nobody reads.
    p.m_world = glGetUniformLocation(g, "uWorld");
    p.m_view = glGetUniformLocation(g, "uView");
    p.m_proj = glGetUniformLocation(g, "uProj");
    p.m_normalMatrix = glGetUniformLocation(g, "uNormalMatrix");
    p.m_pixelShift = glGetUniformLocation(g, "uPixelShift");
    p.m_texMatrix = glGetUniformLocation(g, "uTexMatrix");
    p.m_tfactor = glGetUniformLocation(g, "uTFactor");
    p.m_alphaRef = glGetUniformLocation(g, "uAlphaRef");
    p.m_fogColor = glGetUniformLocation(g, "uFogColor");
    p.m_fogParams = glGetUniformLocation(g, "uFogParams");
    p.m_ambient = glGetUniformLocation(g, "uAmbient");
    p.m_material = glGetUniformLocation(g, "uMaterial");
    p.m_lights = glGetUniformLocation(g, "uLights");
    p.m_lightCount = glGetUniformLocation(g, "uLightCount");
    return &c->m_programs.emplace(key, p).first->second;
}

void ColorToVec4(DWORD c, float* out)
{
    // Direct3D packs colours as 0xAARRGGBB. For example 0x80FF4000 gives red 1.0, green 0.251,
    // blue 0.0 and alpha 0.502.
    out[0] = float((c >> 16) & 0xFF) / 255.0f;
    out[1] = float((c >> 8) & 0xFF) / 255.0f;
    out[2] = float(c & 0xFF) / 255.0f;
    out[3] = float(c >> 24) / 255.0f;
}

// Fog distances are kept in DWORD render states as the bits of a float, so they are copied, not
// converted: 0x41200000 is 10.0.
float BitsFloat(DWORD d)
{
    float f;
    memcpy(&f, &d, 4);
    return f;
}

// a * b for Direct3D's row-vector matrices.
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b)
{
    D3DMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    return r;
}

// The normal transform: the inverse transpose of the upper 3 x 3, laid out for upload.
void NormalMatrix(const D3DMATRIX& m, float out[9])
{
    const double a = m.m[0][0], b = m.m[0][1], c = m.m[0][2];
    const double d = m.m[1][0], e = m.m[1][1], f = m.m[1][2];
    const double g = m.m[2][0], h = m.m[2][1], i = m.m[2][2];
    const double A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    const double det = a * A + b * B + c * C;
    // A singular matrix gives zero normals instead of infinities, so such geometry gets no diffuse
    // or specular light. For a uniform scale of 2 the cofactors are 4 and the determinant 8, so
    // normals come out at half length; the shader does not renormalise them, and diffuse light is
    // halved.
    const double inv = det != 0.0 ? 1.0 / det : 0.0;
    // The inverse's transpose is the cofactor matrix over the determinant. For row vectors
    // n' = n * (M^-1)^T, uploaded as it stands like every other matrix.
    const double cof[3][3] = {{A, B, C},
                              {-(b * i - c * h), a * i - c * g, -(a * h - b * g)},
                              {b * f - c * e, -(a * f - c * d), a * e - b * d}};
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col)
            out[r * 3 + col] = float(cof[r][col] * inv);
}

// Mirrors hold what GL was last told, so calls that would change nothing are skipped. Any other
// code that switches one of these capabilities must keep its mirror in step, or the next change is
// wrongly skipped.
void SetCap(GLenum cap, int want, int& mirror)
{
    if (mirror == want)
        return;
    if (want)
        ZGL(glEnable(cap));
    else
        ZGL(glDisable(cap));
    mirror = want;
}

// Brings GL's fixed state in line with the render states, going through the context's mirror.
// Detail states are updated only while their feature is on, so their mirrors may lag behind the
// render states until it is needed.
void ApplyRasterState(IDirect3DDevice8* device)
{
    const cD3DDeviceState& s = *device->m_state;
    tD3DGLContext::tMirror& m = device->m_context->m_mirror;
    const DWORD* rs = s.m_rs;

    // Without a depth surface the test is off whatever the state says.
    const int depth = s.m_depth && rs[D3DRS_ZENABLE] != D3DZB_FALSE ? 1 : 0;
    SetCap(GL_DEPTH_TEST, depth, m.depthTest);
    if (depth)
    {
        const int func = int(CompareFunc(rs[D3DRS_ZFUNC]));
        if (m.depthFunc != func)
            ZGL(glDepthFunc(GLenum(func))), m.depthFunc = func;
        // The write mask needs setting only with the test on, because GL writes no depth while the
        // depth test is disabled.
        const int mask = rs[D3DRS_ZWRITEENABLE] ? 1 : 0;
        if (m.depthMask != mask)
            ZGL(glDepthMask(GLboolean(mask))), m.depthMask = mask;
    }

    const int blend = rs[D3DRS_ALPHABLENDENABLE] ? 1 : 0;
    SetCap(GL_BLEND, blend, m.blend);
    if (blend)
    {
        const int src = int(BlendFactor(rs[D3DRS_SRCBLEND])), dst = int(BlendFactor(rs[D3DRS_DESTBLEND]));
        if (m.blendSrc != src || m.blendDst != dst)
        {
            ZGL(glBlendFunc(GLenum(src), GLenum(dst)));
            ZGL(glBlendEquation(BlendEquation(rs[D3DRS_BLENDOP])));
            m.blendSrc = src;
            m.blendDst = dst;
        }
    }

    const DWORD cull = rs[D3DRS_CULLMODE];
    SetCap(GL_CULL_FACE, cull == D3DCULL_CW || cull == D3DCULL_CCW ? 1 : 0, m.cull);
    if (cull == D3DCULL_CW || cull == D3DCULL_CCW)
    {
        // Rows top first mirror the winding: what Direct3D sees counter-clockwise on screen,
        // GL sees clockwise, so it is GL's back face when GL's front is counter-clockwise.
        const int front = cull == D3DCULL_CCW ? GL_CCW : GL_CW;
        if (m.frontFace != front)
            ZGL(glFrontFace(GLenum(front))), ZGL(glCullFace(GL_BACK)), m.frontFace = front;
    }

    const int fill = rs[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
                     : rs[D3DRS_FILLMODE] == D3DFILL_POINT   ? GL_POINT
                                                             : GL_FILL;
    if (m.polygonMode != fill)
        ZGL(glPolygonMode(GL_FRONT_AND_BACK, GLenum(fill))), m.polygonMode = fill;

    const int colorMask = int(rs[D3DRS_COLORWRITEENABLE] & 0xF);
    if (m.colorMask != colorMask)
    {
        // Direct3D's mask bits run red 1, green 2, blue 4, alpha 8, the same order as
        // glColorMask's parameters.
        ZGL(glColorMask(colorMask & 1, (colorMask >> 1) & 1, (colorMask >> 2) & 1, (colorMask >> 3) & 1));
        m.colorMask = colorMask;
    }

    // Stencil runs only on a surface whose format has stencil bits; D24S8 is the one accepted
    // here.
    const int stencil = rs[D3DRS_STENCILENABLE] && s.m_depth && s.m_depth->m_format == D3DFMT_D24S8 ? 1 : 0;
    SetCap(GL_STENCIL_TEST, stencil, m.stencil);
    if (stencil)
    {
        // A draw may change the stencil in places, so from here on the surface is marked as no
        // longer holding one known value.
        s.m_depth->m_stencil = IDirect3DSurface8::STENCIL_MIXED;
        const int func = int(CompareFunc(rs[D3DRS_STENCILFUNC])), ref = int(rs[D3DRS_STENCILREF]),
                  mask = int(rs[D3DRS_STENCILMASK]);
        if (m.stencilFunc != func || m.stencilRef != ref || m.stencilMask != mask)
        {
            ZGL(glStencilFunc(GLenum(func), ref, GLuint(mask)));
            m.stencilFunc = func, m.stencilRef = ref, m.stencilMask = mask;
        }
        const int fail = int(StencilOp(rs[D3DRS_STENCILFAIL])), zfail = int(StencilOp(rs[D3DRS_STENCILZFAIL])),
                  pass = int(StencilOp(rs[D3DRS_STENCILPASS]));
        if (m.stencilFail != fail || m.stencilZFail != zfail || m.stencilPass != pass)
        {
            ZGL(glStencilOp(GLenum(fail), GLenum(zfail), GLenum(pass)));
            m.stencilFail = fail, m.stencilZFail = zfail, m.stencilPass = pass;
        }
        const int write = int(rs[D3DRS_STENCILWRITEMASK]);
        if (m.stencilWriteMask != write)
            ZGL(glStencilMask(GLuint(write))), m.stencilWriteMask = write;
    }
}

// Binds each active stage's texture, or the context's white one, and sets its sampler. Filters and
// wrapping live in sampler objects, one per stage, so a texture used in two stages can be sampled
// differently in each.
void BindTextures(IDirect3DDevice8* device, const tD3DProgramKey& key)
{
    tD3DGLContext* c = device->m_context;
    const cD3DDeviceState& s = *device->m_state;
    for (int i = 0; i < key.m_stages; ++i)
    {
        const IDirect3DTexture8* t = s.m_textures[i];
        const GLuint name = t ? t->m_glName : c->m_whiteTexture;
        if (c->m_mirror.textures[i] != name)
        {
            ZGL(glBindTextureUnit(GLuint(i), name));
            c->m_mirror.textures[i] = name;
        }
        if (!t)
            continue;
        const DWORD* tss = s.m_tss[i];
        const int mag = tss[D3DTSS_MAGFILTER] == D3DTEXF_POINT || tss[D3DTSS_MAGFILTER] == D3DTEXF_NONE ? GL_NEAREST
                                                                                                          : GL_LINEAR;
        // A minification filter of none samples as point.
        const bool minLinear = tss[D3DTSS_MINFILTER] >= D3DTEXF_LINEAR;
        // A texture with a single level is sampled without mipmaps whatever the filter state says.
        const DWORD mip = t->m_levels > 1 ? tss[D3DTSS_MIPFILTER] : D3DTEXF_NONE;
        int min;
        if (mip == D3DTEXF_NONE)
            min = minLinear ? GL_LINEAR : GL_NEAREST;
        else if (mip == D3DTEXF_POINT)
            min = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
        else
            min = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
        auto wrap = [](DWORD a) {
            return int(a == D3DTADDRESS_MIRROR ? GL_MIRRORED_REPEAT
                       : a == D3DTADDRESS_CLAMP ? GL_CLAMP_TO_EDGE
                       : a == D3DTADDRESS_BORDER ? GL_CLAMP_TO_BORDER
                                                 : GL_REPEAT);
        };
        const int state[4] = {mag, min, wrap(tss[D3DTSS_ADDRESSU]), wrap(tss[D3DTSS_ADDRESSV])};
        int* mirror = c->m_mirror.samplerState[i];
        const GLuint sampler = c->m_samplers[i];
        // The four values are compared and sent as one group, so a change to one of them resends
        // all four.
        if (memcmp(state, mirror, sizeof state) != 0)
        {
            ZGL(glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, state[0]));
            ZGL(glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, state[1]));
            ZGL(glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, state[2]));
            ZGL(glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, state[3]));
            ZGL(glBindSampler(GLuint(i), sampler));
            memcpy(mirror, state, sizeof state);
        }
    }
}

// Sends a uniform's values when they differ from what the program last received.
template <typename Send>
void SendIfChanged(bool valid, float* sent, const float* value, size_t count, Send send)
{
    if (valid && memcmp(sent, value, count * sizeof(float)) == 0)
        return;
    memcpy(sent, value, count * sizeof(float));
    send();
}

// The program must already be in use, because the glUniform calls act on the current one. What was
// last sent is remembered per program, since uniform values belong to the program and survive
// switching away and back.
void SetUniforms(IDirect3DDevice8* device, tD3DProgram& p, const tD3DProgramKey& key)
{
    const cD3DDeviceState& s = *device->m_state;
    const DWORD* rs = s.m_rs;
    tD3DProgram::tSent& sent = p.m_sent;
    const bool valid = sent.m_valid;
    // After the first call the remembered values count as real. This holds because the conditions
    // that skip a uniform below depend only on the key and the locations, which are fixed for a
    // program: whatever is skipped once is skipped each time.
    sent.m_valid = true;
    SendIfChanged(valid, sent.m_world, &s.m_world.m[0][0], 16,
                  [&] { ZGL(glUniformMatrix4fv(p.m_world, 1, GL_FALSE, &s.m_world.m[0][0])); });
    SendIfChanged(valid, sent.m_view, &s.m_view.m[0][0], 16,
                  [&] { ZGL(glUniformMatrix4fv(p.m_view, 1, GL_FALSE, &s.m_view.m[0][0])); });
    SendIfChanged(valid, sent.m_proj, &s.m_proj.m[0][0], 16,
                  [&] { ZGL(glUniformMatrix4fv(p.m_proj, 1, GL_FALSE, &s.m_proj.m[0][0])); });
    // Clip space is 2 units across the viewport, so half a pixel is 0.5 * 2 / width = 1 / width.
    // On a 640-pixel viewport that is 1/640.
    const float shift[2] = {1.0f / float(s.m_viewport.Width), 1.0f / float(s.m_viewport.Height)};
    SendIfChanged(valid, sent.m_shift, shift, 2, [&] { ZGL(glUniform2fv(p.m_pixelShift, 1, shift)); });
    // Vertices with a colour in place of a normal have nothing to transform, and a program that
    // never uses the normal has no location, so the matrix inverse is saved in both cases.
    if (key.m_fvf != 0 && p.m_normalMatrix >= 0)
    {
        float n[9];
        NormalMatrix(Multiply(s.m_world, s.m_view), n);
        SendIfChanged(valid, sent.m_normal, n, 9, [&] { ZGL(glUniformMatrix3fv(p.m_normalMatrix, 1, GL_FALSE, n)); });
    }
    // The eight stage matrices lie one after the other and are compared and sent as one block of
    // 128 floats.
    if (p.m_texMatrix >= 0)
        SendIfChanged(valid, sent.m_tex, &s.m_tex[0].m[0][0], 8 * 16,
                      [&] { ZGL(glUniformMatrix4fv(p.m_texMatrix, 8, GL_FALSE, &s.m_tex[0].m[0][0])); });
    float v[4];
    if (p.m_tfactor >= 0)
    {
        ColorToVec4(rs[D3DRS_TEXTUREFACTOR], v);
        SendIfChanged(valid, sent.m_tfactor, v, 4, [&] { ZGL(glUniform4fv(p.m_tfactor, 1, v)); });
    }
    if (p.m_alphaRef >= 0)
    {
        // Kept on the 0 to 255 scale, matching the rounded alpha in the fragment shader.
        const float ref = float(rs[D3DRS_ALPHAREF] & 0xFF);
        SendIfChanged(valid, &sent.m_alphaRef, &ref, 1, [&] { ZGL(glUniform1f(p.m_alphaRef, ref)); });
    }
    if (p.m_fogColor >= 0)
    {
        ColorToVec4(rs[D3DRS_FOGCOLOR], v);
        SendIfChanged(valid, sent.m_fogColor, v, 3, [&] { ZGL(glUniform3fv(p.m_fogColor, 1, v)); });
    }
    if (p.m_fogParams >= 0)
    {
        const float start = BitsFloat(rs[D3DRS_FOGSTART]), end = BitsFloat(rs[D3DRS_FOGEND]);
        // When start equals end the huge slope turns fog into a step: depths nearer than the end
        // clamp to 1 (clear), and the end itself and beyond give 0 (all fog), without dividing by
        // zero.
        const float params[2] = {end, end != start ? 1.0f / (end - start) : 1e30f};
        SendIfChanged(valid, sent.m_fogParams, params, 2, [&] { ZGL(glUniform2fv(p.m_fogParams, 1, params)); });
    }
    // The uniforms from here on are read only by the lighting code, which an unlit program does
    // not contain.
    if (!key.m_lighting)
        return;
    ColorToVec4(rs[D3DRS_AMBIENT], v);
    SendIfChanged(valid, sent.m_ambient, v, 4, [&] { ZGL(glUniform4fv(p.m_ambient, 1, v)); });
    const D3DMATERIAL8& m = s.m_material;
    const float material[20] = {m.Diffuse.r,  m.Diffuse.g,  m.Diffuse.b,  m.Diffuse.a,  m.Ambient.r,
                                m.Ambient.g,  m.Ambient.b,  m.Ambient.a,  m.Specular.r, m.Specular.g,
                                m.Specular.b, m.Specular.a, m.Emissive.r, m.Emissive.g, m.Emissive.b,
                                m.Emissive.a, m.Power,      0.0f,         0.0f,         0.0f};
    SendIfChanged(valid, sent.m_material, material, 20, [&] { ZGL(glUniform4fv(p.m_material, 5, material)); });
    // Lights move into view space here, once per draw.
    float lights[56 * 4] = {};
    int count = 0;
    const D3DMATRIX& view = s.m_view;
    for (int i = 0; i < 8; ++i)
    {
        if (!s.m_lightEnabled[i])
            continue;
        const D3DLIGHT8& l = s.m_lights[i];
        // Enabled lights are packed to the front, 28 floats each. With lights 0 and 2 enabled,
        // light 2 is written from float 28 and the count is 2, so the shader's loop needs no
        // enabled flags.
        float* o = lights + count * 28;
        const D3DCOLORVALUE* colors[3] = {&l.Diffuse, &l.Specular, &l.Ambient};
        for (int k = 0; k < 3; ++k)
            o[k * 4 + 0] = colors[k]->r, o[k * 4 + 1] = colors[k]->g, o[k * 4 + 2] = colors[k]->b,
                        o[k * 4 + 3] = colors[k]->a;
        const D3DVECTOR& p0 = l.Position;
        const D3DVECTOR& d0 = l.Direction;
        for (int c = 0; c < 3; ++c)
        {
            // The position takes the view's translation row, the direction only its rotation part;
            // a direction moved by the camera's position would be wrong.
            o[12 + c] = p0.x * view.m[0][c] + p0.y * view.m[1][c] + p0.z * view.m[2][c] + view.m[3][c];
            o[16 + c] = d0.x * view.m[0][c] + d0.y * view.m[1][c] + d0.z * view.m[2][c];
        }
        o[15] = float(l.Type);
        o[19] = l.Range;
        o[20] = l.Attenuation0, o[21] = l.Attenuation1, o[22] = l.Attenuation2, o[23] = l.Falloff;
        // The angles are full cone angles, and the shader compares cosines with the axis, so they
        // are halved once here instead of for each vertex.
        o[24] = cosf(l.Theta * 0.5f), o[25] = cosf(l.Phi * 0.5f);
        ++count;
    }
    SendIfChanged(valid, sent.m_lights, lights, 56 * 4, [&] { ZGL(glUniform4fv(p.m_lights, 56, lights)); });
    if (!valid || sent.m_lightCount != count)
    {
        ZGL(glUniform1i(p.m_lightCount, count));
        sent.m_lightCount = count;
    }
}

constexpr int kStreamAlign = 64;

// Deleting the buffer also unmaps it. The reset leaves a null map and a size of 0, which makes the
// next RingFits allocate again.
void DeleteRing(tD3DGLContext::tStreamRing& r)
{
    for (GLsync& f : r.m_fences)
        if (f)
            glDeleteSync(f), f = nullptr;
    if (r.m_buffer)
        glDeleteBuffers(1, &r.m_buffer);
    r = tD3DGLContext::tStreamRing();
}

// Makes sure a part of the ring holds the bytes; false when no storage could be had.
bool RingFits(tD3DGLContext::tStreamRing& r, int bytes, int minimum)
{
    const int part = r.m_size / tD3DGLContext::tStreamRing::PARTS;
    // The extra alignment allowance means that a request that passes here fits in one part
    // wherever the head stands.
    if (r.m_map && bytes + kStreamAlign <= part)
        return true;
    // Made again larger: draws queued with the old storage keep it until they are done.
    const int64_t wanted = std::max<int64_t>(minimum, (int64_t(bytes) + kStreamAlign) * 2 *
                                                          tD3DGLContext::tStreamRing::PARTS);
    if (wanted > (int64_t(1) << 30))
        return false;
    DeleteRing(r);
    // A persistent, coherent mapping stays valid while GL draws from the buffer, so vertices can
    // be written with a plain memcpy and need no unmap or flush. In return nothing stops a write
    // over data still being read; the fences in RingReserve do that.
    const GLbitfield flags = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
    glCreateBuffers(1, &r.m_buffer);
    glNamedBufferStorage(r.m_buffer, GLsizeiptr(wanted), nullptr, flags);
    r.m_map =
        static_cast<uint8_t*>(glMapNamedBufferRange(r.m_buffer, 0, GLsizeiptr(wanted), flags));
    if (!r.m_map)
    {
        DeleteRing(r);
        return false;
    }
    r.m_size = int(wanted);
    return true;
}

// The offset of room for the bytes after what earlier draws used; RingFits first.
GLintptr RingReserve(tD3DGLContext::tStreamRing& r, int bytes)
{
    const int part = r.m_size / tD3DGLContext::tStreamRing::PARTS;
    // Rounds the head up to the next multiple of 64: 100 becomes 128, and 128 stays.
    int offset = (r.m_head + kStreamAlign - 1) / kStreamAlign * kStreamAlign;
    if (offset + bytes > (r.m_part + 1) * part)
    {
        // On to the next part, once what last read it is done.
        GLsync& left = r.m_fences[r.m_part];
        if (left)
            glDeleteSync(left);
        // The fence covers only draws already given to GL. D3DDraw issues the held draw before it
        // gets here, so each draw that reads the part being left comes before its fence.
        left = ZGL(glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0));
        r.m_part = (r.m_part + 1) % tD3DGLContext::tStreamRing::PARTS;
        if (GLsync& next = r.m_fences[r.m_part])
        {
            // Waits in steps of one second until the part's old draws are done. The flush bit
            // matters: an unflushed fence might never reach the GPU, and the wait would not end.
            while (ZGL(glClientWaitSync(next, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000)) ==
                   GL_TIMEOUT_EXPIRED)
            {
            }
            glDeleteSync(next);
            next = nullptr;
        }
        offset = r.m_part * part;
    }
    r.m_head = offset + bytes;
    return offset;
}

// Whether bytes written at the ring's head stay in its part.
bool RingContinues(const tD3DGLContext::tStreamRing& r, GLintptr at, int bytes)
{
    const int part = r.m_size / tD3DGLContext::tStreamRing::PARTS;
    // The bytes must start exactly at the head, with no alignment gap. A held draw at offset 128
    // with 6 vertices of 24 bytes ends at 272, and the head must be 272 for the next draw to
    // follow it.
    return r.m_map && at == r.m_head && at + bytes <= (r.m_part + 1) * part;
}

// Points the layout's vertex array at this draw's data. The offset goes into the buffer binding,
// so vertex 0 of the draw is the first vertex just streamed, and neither indices nor glDrawArrays
// need an added base.
void PrepareVertexArray(tD3DGLContext* c, int fvfIndex, UINT stride, GLintptr offset)
{
    const GLuint vao = c->m_vao[fvfIndex];
    // Formats are set once per array (attribute formats do not depend on the stride).
    if (!c->m_vaoReady[fvfIndex])
    {
        c->m_vaoReady[fvfIndex] = true;
        glEnableVertexArrayAttrib(vao, 0);
        glVertexArrayAttribFormat(vao, 0, 3, GL_FLOAT, GL_FALSE, 0);
        glVertexArrayAttribBinding(vao, 0, 0);
        if (fvfIndex == 0)
        {
            glEnableVertexArrayAttrib(vao, 2);
            // A Direct3D colour lies in memory as blue, green, red, alpha. GL_BGRA puts the
            // channels back in order, and normalising maps 255 to 1.0.
            glVertexArrayAttribFormat(vao, 2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 12);
            glVertexArrayAttribBinding(vao, 2, 0);
            glEnableVertexArrayAttrib(vao, 3);
            glVertexArrayAttribFormat(vao, 3, 2, GL_FLOAT, GL_FALSE, 16);
            glVertexArrayAttribBinding(vao, 3, 0);
        }
        else
        {
            glEnableVertexArrayAttrib(vao, 1);
            glVertexArrayAttribFormat(vao, 1, 3, GL_FLOAT, GL_FALSE, 12);
            glVertexArrayAttribBinding(vao, 1, 0);
            glEnableVertexArrayAttrib(vao, 3);
            glVertexArrayAttribFormat(vao, 3, 2, GL_FLOAT, GL_FALSE, 24);
            glVertexArrayAttribBinding(vao, 3, 0);
            if (fvfIndex == 2)
            {
                glEnableVertexArrayAttrib(vao, 4);
                glVertexArrayAttribFormat(vao, 4, 2, GL_FLOAT, GL_FALSE, 32);
                glVertexArrayAttribBinding(vao, 4, 0);
            }
        }
    }
    // The index buffer is part of a vertex array's own state, so each array remembers which one it
    // was given and gets the ring's current buffer when that differs.
    if (c->m_vaoIndexBuffer[fvfIndex] != c->m_indexRing.m_buffer)
    {
        c->m_vaoIndexBuffer[fvfIndex] = c->m_indexRing.m_buffer;
        ZGL(glVertexArrayElementBuffer(vao, c->m_indexRing.m_buffer));
    }
    ZGL(glVertexArrayVertexBuffer(vao, 0, c->m_vertexRing.m_buffer, offset, GLsizei(stride)));
    if (c->m_mirror.vao != vao)
        ZGL(glBindVertexArray(vao)), c->m_mirror.vao = vao;
}
} // namespace

int D3D8GetProgramCompileCount() { return g_programCompiles; }

void D3D8SetDrawObserver(tD3DDrawObserver observer, void* context)
{
    g_drawObserver = observer;
    g_drawObserverContext = context;
}

uint64_t D3D8GetDrawCount() { return g_draws; }

// Builds the program for the present states ahead of time, with the vertex format, fog and bound
// textures supplied by the caller. Returns 1 when it was built, 0 when it was already there, and
// -1 on failure.
int D3D8PrewarmProgram(IDirect3DDevice8* device, DWORD fvf, int fog, DWORD texturedStages)
{
    if (!device || !device->m_context || !device->m_state)
        return -1;
    tD3DGLContext* c = device->m_context;
    D3DMakeCurrent(c);
    const tD3DProgramKey key = BuildKey(*device->m_state, fvf, fog < 0 ? -1 : fog != 0, int64_t(texturedStages & 0xFF));
    if (c->m_programs.count(key))
        return 0;
    return GetProgram(c, key) ? 1 : -1;
}


// An order by raw bytes, meaningful only as a map order. It relies on BuildKey zeroing the whole
// key first.
bool tD3DProgramKey::operator<(const tD3DProgramKey& o) const { return memcmp(this, &o, sizeof *this) < 0; }

namespace
{
// A list draw held back, so that the next list draw with the same states joins it and GL sees
// one draw: the renderer cuts its batches into draws of a few hundred primitives, and each GL
// draw has a fixed cost in the driver. GL draws the primitives of one draw in their order, so
// the pixels are those of the separate draws. Anything else that reaches GL (every entry makes
// the context current first) draws the held one before.
struct tHeldDraw
{
    tD3DGLContext* m_context = nullptr; // null while none is held
    IDirect3DDevice8* m_device = nullptr;
    GLenum m_mode = 0;
    UINT m_stride = 0;
    GLintptr m_offset = 0; // of its first vertex in the vertex ring (the array's binding)
    int m_count = 0;       // vertices
    // The device's states it was drawn with, byte for byte.
    alignas(cD3DDeviceState) unsigned char m_state[sizeof(cD3DDeviceState)];
};
tHeldDraw g_held;
// The most vertices one joined draw holds. Measured on llvmpipe: its vertex pipeline's cost
// per draw grows with the draw's size times its internal flushes, so one draw of a whole
// frame's lines costs more than draws of a few thousand vertices.
constexpr int kMaxJoinedVertices = 2048;

bool Joinable(const tD3DGLContext* c, const IDirect3DDevice8* device, GLenum mode, UINT stride, int bytes)
{
    // The context test also covers the case of nothing held, as the held context is then null. The
    // stride test comes before the division, so the divisor is the stride of a draw already
    // accepted. A held draw of 1800 vertices refuses 300 more, since 2100 is over the limit.
    if (g_held.m_context != c || g_held.m_device != device || g_held.m_mode != mode || g_held.m_stride != stride ||
        g_held.m_count + bytes / int(stride) > kMaxJoinedVertices || SDL_GL_GetCurrentContext() != c->m_gl)
        return false;
    const GLintptr end = g_held.m_offset + GLintptr(g_held.m_count) * GLintptr(stride);
    // Its vertices must follow the held ones in the ring, in the same part.
    if (!RingContinues(c->m_vertexRing, end, bytes))
        return false;
    // Compares the whole state, so any difference, even in a state that would not change the
    // pixels, keeps the draws apart. That errs on the side of one more GL draw.
    return memcmp(g_held.m_state, device->m_state, sizeof(cD3DDeviceState)) == 0;
}
} // namespace

// Issues the held draw with whatever program, vertex array and state GL has at that moment. It
// must therefore run before any of them is changed for something else.
void D3DDrawHeld()
{
    tD3DGLContext* c = g_held.m_context;
    if (!c)
        return;
    // Cleared before the draw is issued, so a nested call finds nothing held and the same vertices
    // cannot be drawn twice.
    g_held.m_context = nullptr;
    if (SDL_GL_GetCurrentContext() != c->m_gl || SDL_GL_GetCurrentWindow() != c->m_sdl)
        SDL_GL_MakeCurrent(c->m_sdl, c->m_gl);
    ++g_draws;
    ZGL(glDrawArrays(g_held.m_mode, 0, g_held.m_count));
}

void D3DDeleteStreamRings(tD3DGLContext* context)
{
    DeleteRing(context->m_vertexRing);
    DeleteRing(context->m_indexRing);
}

// Drops the held draw without drawing it, if it belongs to this context. The pointer would
// otherwise outlive the context, and the next D3DDrawHeld would follow it.
void D3DForgetHeld(const tD3DGLContext* context)
{
    if (g_held.m_context == context)
        g_held.m_context = nullptr;
}

HRESULT D3DDraw(IDirect3DDevice8* device, GLenum mode, int count, const void* vertices, int vertexCount, UINT stride,
                const uint16_t* indices, int indexCount)
{
    tD3DGLContext* c = device->m_context;
    // Only lists can be joined: each of their primitives owns its vertices, so two lists end to
    // end are still the same primitives. Strips and fans share vertices, and joining them would
    // connect the last primitive of one to the first of the next.
    const bool list = !indices && (mode == GL_LINES || mode == GL_TRIANGLES || mode == GL_POINTS);
    const int bytes = vertexCount * int(stride);
    if (list && Joinable(c, device, mode, stride, bytes))
    {
        const GLintptr end = g_held.m_offset + GLintptr(g_held.m_count) * GLintptr(stride);
        // Joining makes no GL call. The states match those of the held draw, so only the vertices
        // are added, right behind its own, and the head is moved past them for the next join.
        memcpy(c->m_vertexRing.m_map + end, vertices, size_t(bytes));
        c->m_vertexRing.m_head = int(end) + bytes;
        g_held.m_count += count;
        return D3D_OK;
    }
    // This has to come first: the steps below change the target, the program, the uniforms and the
    // rings, all of which the held draw still depends on.
    D3DMakeCurrent(c); // draws a held draw first
    D3DRestoreContent(device->m_state->m_renderTarget);
    if (!D3DBindTarget(device))
        return D3DERR_INVALIDCALL;
    D3DApplyViewport(device);
    const tD3DProgramKey key = BuildKey(*device->m_state, device->m_state->m_fvf, -1, -1);
    tD3DProgram* program = GetProgram(c, key);
    if (!program)
        return D3DERR_DRIVERINTERNALERROR;
    // Bound before SetUniforms, whose uploads go to the program in use.
    if (c->m_mirror.program != program->m_program)
        ZGL(glUseProgram(program->m_program)), c->m_mirror.program = program->m_program;
    ApplyRasterState(device);
    BindTextures(device, key);
    SetUniforms(device, *program, key);

    // Stream the named range into the rings.
    if (!RingFits(c->m_vertexRing, bytes, 4 << 20) ||
        !RingFits(c->m_indexRing, indexCount * 2, 1 << 20))
        return D3DERR_OUTOFVIDEOMEMORY;
    const GLintptr vertexOffset = RingReserve(c->m_vertexRing, bytes);
    memcpy(c->m_vertexRing.m_map + vertexOffset, vertices, size_t(bytes));
    GLintptr indexOffset = 0;
    if (indices)
    {
        indexOffset = RingReserve(c->m_indexRing, indexCount * 2);
        memcpy(c->m_indexRing.m_map + indexOffset, indices, size_t(indexCount) * 2);
    }
    PrepareVertexArray(c, key.m_fvf, stride, vertexOffset);
    // GL is now fully set up for this draw, and only the draw call itself is put off. The copy of
    // the states is what Joinable compares the next draw with.
    if (list)
    {
        g_held.m_context = c;
        g_held.m_device = device;
        g_held.m_mode = mode;
        g_held.m_stride = stride;
        g_held.m_offset = vertexOffset;
        g_held.m_count = count;
        memcpy(g_held.m_state, device->m_state, sizeof(cD3DDeviceState));
        return D3D_OK;
    }
    ++g_draws;
    // With an index buffer attached to the vertex array, GL takes the pointer argument as a byte
    // offset into that buffer.
    ZGL(glDrawElements(mode, indexCount, GL_UNSIGNED_SHORT, reinterpret_cast<const void*>(indexOffset)));
    return D3D_OK;
}

// --- the draw calls ---

static int VertexCount(D3DPRIMITIVETYPE type, UINT primitives)
{
    switch (type)
    {
    case D3DPT_POINTLIST: return int(primitives);
    case D3DPT_LINELIST: return int(primitives) * 2;
    case D3DPT_LINESTRIP: return int(primitives) + 1;
    case D3DPT_TRIANGLELIST: return int(primitives) * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return int(primitives) + 2;
    default: return -1;
    }
}

static GLenum GLMode(D3DPRIMITIVETYPE type)
{
    switch (type)
    {
    case D3DPT_POINTLIST: return GL_POINTS;
    case D3DPT_LINELIST: return GL_LINES;
    case D3DPT_LINESTRIP: return GL_LINE_STRIP;
    case D3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
    // Unknown types do not get this far, because VertexCount has already refused them, so the
    // default stands for triangle lists.
    default: return GL_TRIANGLES;
    }
}

static bool StrideFits(DWORD fvf, UINT stride)
{
    // The sizes are sums of the vertex's parts: position 12, colour 4 and one coordinate pair 8
    // make 24; position 12, normal 12 and one pair make 32; a second pair makes 40. A larger
    // stride is fine, as the extra bytes are skipped.
    const UINT need = fvf == (D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2) ? 40 : fvf == (D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1) ? 32 : 24;
    return fvf != 0 && stride >= need;
}

HRESULT IDirect3DDevice8::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride)
{
    // The call is recorded before any checks, and a failing result from the recorder is returned
    // in place of drawing.
    if (const HRESULT forced = D3DRecordCall(D3DCALL_DRAWPRIMITIVEUP, type, primitiveCount, 0, 0, vertices);
        FAILED(forced))
        return forced;
    const int count = VertexCount(type, primitiveCount);
    if (count < 0 || !vertices || !StrideFits(m_state->m_fvf, stride) || primitiveCount > 0x100000)
        return D3DERR_INVALIDCALL;
    // Checked apart from the vertex count, which is not zero for an empty strip or fan: 0
    // primitives would still give 1 or 2 vertices.
    if (primitiveCount == 0)
        return D3D_OK;
    if (g_drawObserver)
        g_drawObserver(this, tD3DDrawSeen{type, primitiveCount, vertices, count, stride, nullptr, 0},
                       g_drawObserverContext);
    return D3DDraw(this, GLMode(type), count, vertices, count, stride, nullptr, 0);
}

HRESULT IDirect3DDevice8::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices,
                                                 UINT primitiveCount, const void* indices, D3DFORMAT indexFormat,
                                                 const void* vertices, UINT stride)
{
    if (const HRESULT forced =
            D3DRecordCall(D3DCALL_DRAWINDEXEDPRIMITIVEUP, type, primitiveCount, minIndex, numVertices, indices);
        FAILED(forced))
        return forced;
    const int count = VertexCount(type, primitiveCount);
    // The sum is done in 64 bits so that a huge minIndex cannot wrap round to a small number. The
    // limit of 65536 is as many vertices as 16-bit indices can name.
    if (count < 0 || !vertices || !indices || indexFormat != D3DFMT_INDEX16 || !StrideFits(m_state->m_fvf, stride) ||
        primitiveCount > 0x100000 || uint64_t(minIndex) + numVertices > 65536)
        return D3DERR_INVALIDCALL;
    if (primitiveCount == 0)
        return D3D_OK;
    // An index outside the named range would make the draw read past the vertices given.
    const uint16_t* idx = static_cast<const uint16_t*>(indices);
    for (int i = 0; i < count; ++i)
        if (idx[i] < minIndex || idx[i] >= minIndex + numVertices)
            return D3DERR_INVALIDCALL;
    if (g_drawObserver)
        g_drawObserver(this,
                       tD3DDrawSeen{type, primitiveCount, vertices, int(minIndex + numVertices), stride, idx, count},
                       g_drawObserverContext);
    // Indices count from the start of the vertex data, not from minIndex, so the vertices before
    // the range are streamed too. With minIndex 10 and 20 vertices, 30 are copied and index 10
    // still finds its vertex.
    return D3DDraw(this, GLMode(type), count, vertices, int(minIndex + numVertices), stride, idx, count);
}

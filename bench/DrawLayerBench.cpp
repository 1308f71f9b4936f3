// The drawing layer's overhead on llvmpipe at 800 x 600, side by side with a plain GL program
// drawing the same triangles with the same textures and states, in the same run and on the same
// GL context:
//  - BM_Scene20000: 20,000 triangles a frame queued through the game's renderer: 100 level
//    batches with the demo level's light-map pages (10,000), 30 lit meshes drawn with DrawMesh
//    (6,000), 1,500 blended point sprites (3,000) and 500 glyph-sized quads in 2D (1,000);
//  - BM_DemoLevel: the demo level as the game draws it (DrawBspFrame), from 16 fixed cameras;
//  - BM_EmptyFrame: BeginFrame with a clear and EndFrame with the present, at the default
//    colour levels and at levels whose gamma ramp the present reads from a table.
// Targets: the scenes at >= 0.7 of the plain program's speed ("speed" = its time / ours), the
// empty frame at the default levels at <= 1.5 x its time ("time" = ours / its). Each side draws
// blocks of frames and then waits for GL (glFinish), the sides alternating, so each keeps its own
// overlap of CPU and rasteriser. "*_cpu_ms" is the process's CPU time a frame (the rasteriser's
// threads included), steadier than the wall time on a shared machine.
//
// The plain program is written here: one frame of ours is captured at the device (every draw
// with its vertices, indices and the device's states at that moment), and the program draws
// those triangles with a few hand-written GLSL programs, one per kind of material the scenes use
// (light-mapped texture, texture, moving texture, texture x vertex colour, vertex colour, lit
// texture), states and uniforms set when they change, vertices and indices written into a
// persistently mapped ring, one draw per batch (the renderer's 512-triangle fragments of a batch
// joined). It shows its frames two ways, each timed in its own blocks:
//  - through a framebuffer object of its own (colour texture, 24-bit depth and 8-bit stencil, as
//    ours), copied into the window with glBlitFramebuffer, then a swap: "plain", the targets'
//    reference. Like ours, it pays a full-screen copy into the window each frame;
//  - straight into the window's own framebuffer (24-bit depth, 8-bit stencil), then a swap:
//    "window", reported beside. On the offscreen driver the window is a single-buffered pbuffer:
//    frames with many draws run slower there (each flush waits for the front buffer), an empty
//    frame is a clear and nothing else.
// It has no gamma ramp: the device's ramp, applied in our present pass (a full-screen pass our
// frames pay and the plain program's do not), is part of our cost.
// A check compares the two pictures (ours read back as presented, the plain one through our ramp
// on the CPU): "mismatch_pct" is the share of 8 x 8 blocks whose mean differs by more than 16 in
// a channel (our pixel centres sit half a pixel off GL's, which moves the texels of busy
// textures; the blocks' means do not care).
// Run headless: SDL_VIDEODRIVER=offscreen. Needs the built demo data (ZR_DEMO_DATA).
#include "DemoLevelBench.h"
#include "platform/d3d8/D3D8Internal.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace
{
typedef std::chrono::steady_clock tClock;
double Seconds(tClock::time_point start)
{
    return std::chrono::duration<double>(tClock::now() - start).count();
}

// CPU time of the whole process (the rasteriser's threads included).
double ProcessSeconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

constexpr int kWidth = 800, kHeight = 600;
constexpr uint32_t kClearColor = 0xFF000000u;

// The scene's own shaders: a lit textured mesh as models draw.
const char* kSceneShaders = "function bench_mesh()\n"
                            "    BeginShader()\n"
                            "    BufferType(SHADER_MESH)\n"
                            "    BeginStage()\n"
                            "    Texture(\"Textures\\\\crate.tga\")\n"
                            "    ColorGen(SHADER_VERTEX_LIGHT)\n"
                            "    EndStage()\n"
                            "    EndShader()\n"
                            "end\n";

// --- the capture: every draw of one frame with what the plain program needs to draw it ---

struct tCapturedDraw
{
    GLenum m_mode;
    DWORD m_fvf;
    UINT m_stride;
    const void* m_source;  // the renderer's vertex pointer (fragments of a batch share it)
    size_t m_vertexOffset; // bytes into the frame's vertex copy
    int m_vertexCount;
    size_t m_indexOffset; // indices into the frame's index copy; none for a list draw
    int m_indexCount;     // 0: unindexed, m_count vertices
    int m_count;
    // The device's states.
    DWORD m_rs[D3DRS_MAX];
    DWORD m_tss[2][D3DTSS_MAX];
    GLuint m_texture[2];
    int m_levels[2];
    D3DMATRIX m_world, m_view, m_proj, m_tex0;
    D3DMATERIAL8 m_material;
    D3DLIGHT8 m_lights[8];
    int m_lightCount;
};

struct tCapturedFrame
{
    std::vector<uint8_t> m_vertices;
    std::vector<uint16_t> m_indices;
    std::vector<tCapturedDraw> m_draws;
};

void Observe(IDirect3DDevice8* device, const tD3DDrawSeen& seen, void* context)
{
    auto* frame = static_cast<tCapturedFrame*>(context);
    const cD3DDeviceState& s = *device->m_state;
    tCapturedDraw d;
    memset(&d, 0, sizeof d);
    d.m_mode = seen.m_type == D3DPT_LINELIST ? GL_LINES : GL_TRIANGLES;
    d.m_fvf = s.m_fvf;
    d.m_stride = seen.m_stride;
    d.m_source = seen.m_vertices;
    d.m_vertexOffset = frame->m_vertices.size();
    d.m_vertexCount = seen.m_vertexCount;
    const auto* bytes = static_cast<const uint8_t*>(seen.m_vertices);
    frame->m_vertices.insert(frame->m_vertices.end(), bytes,
                             bytes + size_t(seen.m_vertexCount) * seen.m_stride);
    d.m_indexOffset = frame->m_indices.size();
    d.m_indexCount = seen.m_indexCount;
    d.m_count = seen.m_indices ? seen.m_indexCount : seen.m_vertexCount;
    if (seen.m_indices)
        frame->m_indices.insert(frame->m_indices.end(), seen.m_indices,
                                seen.m_indices + seen.m_indexCount);
    memcpy(d.m_rs, s.m_rs, sizeof d.m_rs);
    for (int i = 0; i < 2; ++i)
    {
        memcpy(d.m_tss[i], s.m_tss[i], sizeof d.m_tss[i]);
        d.m_texture[i] = s.m_textures[i] ? s.m_textures[i]->m_glName : 0;
        d.m_levels[i] = s.m_textures[i] ? int(s.m_textures[i]->m_levels) : 0;
    }
    d.m_world = s.m_world;
    d.m_view = s.m_view;
    d.m_proj = s.m_proj;
    d.m_tex0 = s.m_tex[0];
    d.m_material = s.m_material;
    for (int i = 0; i < 8; ++i)
        if (s.m_lightEnabled[i])
            d.m_lights[d.m_lightCount++] = s.m_lights[i];
    frame->m_draws.push_back(d);
}

// --- the plain program ---

D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b)
{
    D3DMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] +
                        a.m[i][3] * b.m[3][j];
    return r;
}

// The normal transform of row vectors: the inverse transpose of the upper 3 x 3.
void NormalMatrix(const D3DMATRIX& m, float out[9])
{
    const float a = m.m[0][0], b = m.m[0][1], c = m.m[0][2], d = m.m[1][0], e = m.m[1][1],
                f = m.m[1][2];
    const float g = m.m[2][0], h = m.m[2][1], i = m.m[2][2];
    const float cof[9] = {e * i - f * h, f * g - d * i, d * h - e * g, c * h - b * i, a * i - c * g,
                          b * g - a * h, b * f - c * e, c * d - a * f, a * e - b * d};
    const float det = a * cof[0] + b * cof[1] + c * cof[2];
    for (int k = 0; k < 9; ++k)
        out[k] = det != 0.0f ? cof[k] / det : 0.0f;
}

// The kinds of material the scenes use, each one hand-written program.
enum eKind
{
    KIND_LIGHTMAPPED,    // level: texture x light map
    KIND_TEXTURE,        // level: texture alone (sky, glass, water), its alpha kept
    KIND_TEXTURE_MOVING, // the same with a texture matrix
    KIND_FX_TEXTURE,     // effects and 2D: texture x vertex colour
    KIND_FX_COLOR,       // lines and untextured effects: vertex colour
    KIND_LIT,            // meshes: lit vertex colour x texture
    KIND_COUNT,
    KIND_UNKNOWN = KIND_COUNT,
};

const char* kKindNames[KIND_COUNT] = {"lightmapped", "texture",  "texture_moving",
                                      "fx_texture",  "fx_color", "lit"};

const char* kVertexSources[KIND_COUNT] = {
    // KIND_LIGHTMAPPED
    "layout(location = 0) in vec3 aPos; layout(location = 3) in vec2 aTex0; layout(location = 4) "
    "in vec2 aTex1;\n"
    "uniform mat4 uMVP; out vec2 vTex0; out vec2 vTex1;\n"
    "void main() { gl_Position = uMVP * vec4(aPos, 1.0); vTex0 = aTex0; vTex1 = aTex1; }\n",
    // KIND_TEXTURE
    "layout(location = 0) in vec3 aPos; layout(location = 3) in vec2 aTex0;\n"
    "uniform mat4 uMVP; out vec2 vTex0;\n"
    "void main() { gl_Position = uMVP * vec4(aPos, 1.0); vTex0 = aTex0; }\n",
    // KIND_TEXTURE_MOVING
    "layout(location = 0) in vec3 aPos; layout(location = 3) in vec2 aTex0;\n"
    "uniform mat4 uMVP; uniform mat4 uTex; out vec2 vTex0;\n"
    "void main() { gl_Position = uMVP * vec4(aPos, 1.0); vTex0 = (uTex * vec4(aTex0, 1.0, "
    "0.0)).xy; }\n",
    // KIND_FX_TEXTURE
    "layout(location = 0) in vec3 aPos; layout(location = 2) in vec4 aColor; layout(location = 3) "
    "in vec2 aTex0;\n"
    "uniform mat4 uMVP; out vec2 vTex0; out vec4 vColor;\n"
    "void main() { gl_Position = uMVP * vec4(aPos, 1.0); vTex0 = aTex0; vColor = aColor; }\n",
    // KIND_FX_COLOR
    "layout(location = 0) in vec3 aPos; layout(location = 2) in vec4 aColor;\n"
    "uniform mat4 uMVP; out vec4 vColor;\n"
    "void main() { gl_Position = uMVP * vec4(aPos, 1.0); vColor = aColor; }\n",
    // KIND_LIT: Direct3D's vertex lighting, lights in view space
    "layout(location = 0) in vec3 aPos; layout(location = 1) in vec3 aNormal; layout(location = 3) "
    "in vec2 aTex0;\n"
    "uniform mat4 uMVP; uniform mat4 uMV; uniform mat3 uNormal; uniform vec4 uMaterial[3]; uniform "
    "vec4 uLights[32]; uniform int "
    "uLightCount;\n"
    "out vec2 vTex0; out vec4 vColor;\n"
    "void main() {\n"
    "  gl_Position = uMVP * vec4(aPos, 1.0);\n"
    "  vec3 eye = (uMV * vec4(aPos, 1.0)).xyz; vec3 n = uNormal * aNormal;\n"
    "  vec3 d = vec3(0.0), a = vec3(0.0);\n"
    "  for (int i = 0; i < uLightCount; ++i) {\n"
    "    vec4 color = uLights[i * 4], ambient = uLights[i * 4 + 1], where = uLights[i * 4 + 2], "
    "att = "
    "uLights[i * 4 + 3];\n"
    "    vec3 l; float k = 1.0;\n"
    "    if (where.w == 0.0) l = -where.xyz;\n"
    "    else { vec3 v = where.xyz - eye; float r = length(v); if (r > att.w) continue; l = v / "
    "r;\n"
    "           k = 1.0 / (att.x + att.y * r + att.z * r * r); }\n"
    "    d += color.rgb * (max(dot(n, l), 0.0) * k); a += ambient.rgb * k;\n"
    "  }\n"
    "  vColor = vec4(clamp(uMaterial[0].rgb * d + uMaterial[1].rgb * a + uMaterial[2].rgb, 0.0, "
    "1.0), "
    "uMaterial[0].a);\n"
    "  vTex0 = aTex0;\n"
    "}\n",
};

const char* kFragmentSources[KIND_COUNT] = {
    "in vec2 vTex0; in vec2 vTex1; layout(binding = 0) uniform sampler2D uTex0; layout(binding = "
    "1) uniform "
    "sampler2D uTex1; out vec4 o;\n"
    "void main() { o = vec4(texture(uTex0, vTex0).rgb * texture(uTex1, vTex1).rgb, 1.0); }\n",
    "in vec2 vTex0; layout(binding = 0) uniform sampler2D uTex0; out vec4 o;\n"
    "void main() { o = texture(uTex0, vTex0); }\n",
    "in vec2 vTex0; layout(binding = 0) uniform sampler2D uTex0; out vec4 o;\n"
    "void main() { o = texture(uTex0, vTex0); }\n",
    "in vec2 vTex0; in vec4 vColor; layout(binding = 0) uniform sampler2D uTex0; out vec4 o;\n"
    "void main() { o = texture(uTex0, vTex0) * vColor; }\n",
    "in vec4 vColor; out vec4 o;\n"
    "void main() { o = vColor; }\n",
    "in vec2 vTex0; in vec4 vColor; layout(binding = 0) uniform sampler2D uTex0; out vec4 o;\n"
    "void main() { o = texture(uTex0, vTex0) * vColor; }\n",
};

// The kind of a captured draw, from its vertex format and stage states.
eKind KindOf(const tCapturedDraw& d)
{
    const DWORD* t0 = d.m_tss[0];
    const DWORD* t1 = d.m_tss[1];
    const bool stage1 =
        t0[D3DTSS_COLOROP] != D3DTOP_DISABLE && t1[D3DTSS_COLOROP] != D3DTOP_DISABLE;
    const bool tex0 = d.m_texture[0] != 0 && t0[D3DTSS_COLOROP] != D3DTOP_DISABLE;
    const DWORD op0 = t0[D3DTSS_COLOROP];
    const bool readsTexture0 = tex0 && (((op0 == D3DTOP_SELECTARG1 || op0 == D3DTOP_MODULATE) &&
                                         (t0[D3DTSS_COLORARG1] & 0xF) == D3DTA_TEXTURE));
    if (d.m_fvf == (D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2))
    {
        if (d.m_rs[D3DRS_LIGHTING] || !readsTexture0)
            return KIND_UNKNOWN;
        if (stage1)
            return t1[D3DTSS_COLOROP] == D3DTOP_MODULATE && d.m_texture[1] &&
                           (t1[D3DTSS_TEXCOORDINDEX] & 0xFFFF) == 1
                       ? KIND_LIGHTMAPPED
                       : KIND_UNKNOWN;
        return t0[D3DTSS_TEXTURETRANSFORMFLAGS] != D3DTTFF_DISABLE ? KIND_TEXTURE_MOVING
                                                                   : KIND_TEXTURE;
    }
    if (stage1)
        return KIND_UNKNOWN;
    if (d.m_fvf == (D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1))
    {
        if (d.m_rs[D3DRS_LIGHTING])
            return KIND_UNKNOWN;
        if (!tex0)
            return KIND_FX_COLOR;
        return op0 == D3DTOP_MODULATE ? KIND_FX_TEXTURE : KIND_UNKNOWN;
    }
    if (d.m_fvf == (D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1))
        return d.m_rs[D3DRS_LIGHTING] && op0 == D3DTOP_MODULATE && tex0 ? KIND_LIT : KIND_UNKNOWN;
    return KIND_UNKNOWN;
}

GLenum CompareFunc(DWORD f)
{
    static const GLenum table[] = {GL_ALWAYS,  GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                   GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return f <= 8 ? table[f] : GL_ALWAYS;
}

GLenum BlendFactor(DWORD f)
{
    switch (f)
    {
    case D3DBLEND_ZERO:
        return GL_ZERO;
    case D3DBLEND_SRCCOLOR:
        return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR:
        return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA:
        return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA:
        return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTCOLOR:
        return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR:
        return GL_ONE_MINUS_DST_COLOR;
    default:
        return GL_ONE;
    }
}

// The fixed states of one draw, as the plain program would keep them per material.
struct tRasterState
{
    int depthTest, depthFunc, depthWrite, cull, frontFace, blend, src, dst;
    bool operator!=(const tRasterState& o) const { return memcmp(this, &o, sizeof *this) != 0; }
};

tRasterState RasterOf(const tCapturedDraw& d)
{
    tRasterState r;
    memset(&r, 0, sizeof r);
    r.depthTest = d.m_rs[D3DRS_ZENABLE] != D3DZB_FALSE;
    r.depthFunc = int(CompareFunc(d.m_rs[D3DRS_ZFUNC]));
    r.depthWrite = d.m_rs[D3DRS_ZWRITEENABLE] ? 1 : 0;
    const DWORD cull = d.m_rs[D3DRS_CULLMODE];
    r.cull = cull == D3DCULL_CW || cull == D3DCULL_CCW;
    // Straight into a window whose rows count upwards: Direct3D's screen winding is GL's.
    r.frontFace = cull == D3DCULL_CCW ? GL_CW : GL_CCW;
    r.blend = d.m_rs[D3DRS_ALPHABLENDENABLE] ? 1 : 0;
    r.src = r.blend ? int(BlendFactor(d.m_rs[D3DRS_SRCBLEND])) : GL_ONE;
    r.dst = r.blend ? int(BlendFactor(d.m_rs[D3DRS_DESTBLEND])) : GL_ZERO;
    return r;
}

// A sampler's parameters from the stage states, as ours reads them.
struct tSamplerKey
{
    int mag, min, wrapS, wrapT;
    bool operator<(const tSamplerKey& o) const { return memcmp(this, &o, sizeof *this) < 0; }
};

tSamplerKey SamplerOf(const tCapturedDraw& d, int stage)
{
    const DWORD* t = d.m_tss[stage];
    tSamplerKey k;
    k.mag = t[D3DTSS_MAGFILTER] >= D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST;
    const bool minLinear = t[D3DTSS_MINFILTER] >= D3DTEXF_LINEAR;
    const DWORD mip = d.m_levels[stage] > 1 ? t[D3DTSS_MIPFILTER] : D3DTEXF_NONE;
    k.min = mip == D3DTEXF_NONE ? (minLinear ? GL_LINEAR : GL_NEAREST)
            : mip == D3DTEXF_POINT
                ? (minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST)
                : (minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR);
    auto wrap = [](DWORD a)
    {
        return int(a == D3DTADDRESS_MIRROR  ? GL_MIRRORED_REPEAT
                   : a == D3DTADDRESS_CLAMP ? GL_CLAMP_TO_EDGE
                                            : GL_REPEAT);
    };
    k.wrapS = wrap(t[D3DTSS_ADDRESSU]);
    k.wrapT = wrap(t[D3DTSS_ADDRESSV]);
    return k;
}

// One draw of the plain program: a batch of the captured frame (its fragments joined).
struct tPlainDraw
{
    eKind m_kind;
    GLenum m_mode;
    int m_format; // 0 effect, 1 mesh, 2 level vertices
    UINT m_stride;
    size_t m_vertexOffset, m_vertexBytes;
    std::vector<uint16_t> m_indices; // empty: m_count vertices, unindexed
    int m_count;
    tRasterState m_raster;
    GLuint m_texture[2];
    GLuint m_sampler[2];
    float m_mvp[16], m_mv[16], m_tex[16], m_normal[9];
    float m_material[12];
    float m_lights[32 * 4];
    int m_lightCount;
};

// How the plain program shows a frame: through its framebuffer object and a blit into the
// window, drawn straight into the window, or not at all (the picture check reads the object).
enum ePresent
{
    PRESENT_BLIT,
    PRESENT_WINDOW,
    PRESENT_NONE,
};

class cPlainProgram
{
public:
    void Build()
    {
        for (int k = 0; k < KIND_COUNT; ++k)
        {
            const std::string vs = std::string("#version 450 core\n") + kVertexSources[k];
            const std::string fs = std::string("#version 450 core\n") + kFragmentSources[k];
            GLuint p = glCreateProgram();
            for (auto [kind, text] :
                 {std::pair{GL_VERTEX_SHADER, vs}, std::pair{GL_FRAGMENT_SHADER, fs}})
            {
                GLuint s = glCreateShader(kind);
                const char* source = text.c_str();
                glShaderSource(s, 1, &source, nullptr);
                glCompileShader(s);
                GLint ok = 0;
                glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
                if (!ok)
                {
                    char log[2048];
                    glGetShaderInfoLog(s, sizeof log, nullptr, log);
                    fprintf(stderr, "plain program %s: %s\n", kKindNames[k], log);
                    abort();
                }
                glAttachShader(p, s);
                glDeleteShader(s);
            }
            glLinkProgram(p);
            m_programs[k] = p;
            m_mvp[k] = glGetUniformLocation(p, "uMVP");
            m_mv[k] = glGetUniformLocation(p, "uMV");
            m_tex[k] = glGetUniformLocation(p, "uTex");
            m_normal[k] = glGetUniformLocation(p, "uNormal");
            m_materialLocation[k] = glGetUniformLocation(p, "uMaterial");
            m_lightsLocation[k] = glGetUniformLocation(p, "uLights");
            m_lightCountLocation[k] = glGetUniformLocation(p, "uLightCount");
        }
        glCreateFramebuffers(1, &m_fbo);
        glCreateTextures(GL_TEXTURE_2D, 1, &m_fboColor);
        glTextureStorage2D(m_fboColor, 1, GL_RGBA8, kWidth, kHeight);
        glCreateRenderbuffers(1, &m_fboDepth);
        glNamedRenderbufferStorage(m_fboDepth, GL_DEPTH24_STENCIL8, kWidth, kHeight);
        glNamedFramebufferTexture(m_fbo, GL_COLOR_ATTACHMENT0, m_fboColor, 0);
        glNamedFramebufferRenderbuffer(m_fbo, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                       m_fboDepth);
        glCreateVertexArrays(3, m_vao);
        const GLbitfield flags = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
        glCreateBuffers(1, &m_vertexBuffer);
        glNamedBufferStorage(m_vertexBuffer, kVertexRing, nullptr, flags);
        m_vertexRing =
            static_cast<uint8_t*>(glMapNamedBufferRange(m_vertexBuffer, 0, kVertexRing, flags));
        glCreateBuffers(1, &m_indexBuffer);
        glNamedBufferStorage(m_indexBuffer, kIndexRing, nullptr, flags);
        m_indexRing =
            static_cast<uint8_t*>(glMapNamedBufferRange(m_indexBuffer, 0, kIndexRing, flags));
        // Effect (24 bytes), mesh (32) and level (40) vertices.
        for (int f = 0; f < 3; ++f)
        {
            const GLuint vao = m_vao[f];
            auto attribute =
                [vao](GLuint location, GLint size, GLenum type, GLboolean normalised, GLuint offset)
            {
                glEnableVertexArrayAttrib(vao, location);
                glVertexArrayAttribFormat(vao, location, size, type, normalised, offset);
                glVertexArrayAttribBinding(vao, location, 0);
            };
            attribute(0, 3, GL_FLOAT, GL_FALSE, 0);
            if (f == 0)
            {
                attribute(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 12);
                attribute(3, 2, GL_FLOAT, GL_FALSE, 16);
            }
            else
            {
                attribute(1, 3, GL_FLOAT, GL_FALSE, 12);
                attribute(3, 2, GL_FLOAT, GL_FALSE, 24);
                if (f == 2)
                    attribute(4, 2, GL_FLOAT, GL_FALSE, 32);
            }
            glVertexArrayElementBuffer(vao, m_indexBuffer);
            glVertexArrayVertexBuffer(vao, 0, m_vertexBuffer, 0, f == 0 ? 24 : f == 1 ? 32 : 40);
        }
    }

    GLuint Sampler(const tSamplerKey& key)
    {
        auto it = m_samplers.find(key);
        if (it != m_samplers.end())
            return it->second;
        GLuint s = 0;
        glCreateSamplers(1, &s);
        glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, key.mag);
        glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, key.min);
        glSamplerParameteri(s, GL_TEXTURE_WRAP_S, key.wrapS);
        glSamplerParameteri(s, GL_TEXTURE_WRAP_T, key.wrapT);
        m_samplers[key] = s;
        return s;
    }

    // The plain program's draw list of a captured frame: a batch's fragments become one draw.
    std::vector<tPlainDraw> Prepare(const tCapturedFrame& frame, int* unknown)
    {
        std::vector<tPlainDraw> draws;
        *unknown = 0;
        const tCapturedDraw* previous = nullptr;
        for (const tCapturedDraw& d : frame.m_draws)
        {
            const bool sameBatch =
                previous && d.m_indexCount && previous->m_indexCount &&
                previous->m_source == d.m_source && previous->m_vertexCount == d.m_vertexCount &&
                memcmp(&frame.m_vertices[previous->m_vertexOffset],
                       &frame.m_vertices[d.m_vertexOffset],
                       size_t(d.m_vertexCount) * d.m_stride) == 0 &&
                memcmp(previous->m_rs, d.m_rs,
                       offsetof(tCapturedDraw, m_lightCount) - offsetof(tCapturedDraw, m_rs)) == 0;
            previous = &d;
            if (sameBatch)
            {
                tPlainDraw& p = draws.back();
                p.m_indices.insert(p.m_indices.end(), &frame.m_indices[d.m_indexOffset],
                                   &frame.m_indices[d.m_indexOffset] + d.m_indexCount);
                p.m_count += d.m_indexCount;
                continue;
            }
            tPlainDraw p;
            memset(p.m_mvp, 0, sizeof p.m_mvp);
            p.m_kind = KindOf(d);
            if (p.m_kind == KIND_UNKNOWN)
            {
                ++*unknown;
                p.m_kind = d.m_fvf == (D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1) ? KIND_FX_COLOR
                                                                                  : KIND_TEXTURE;
            }
            p.m_mode = d.m_mode;
            p.m_format = d.m_fvf == (D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1)  ? 0
                         : d.m_fvf == (D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1) ? 1
                                                                                 : 2;
            p.m_stride = d.m_stride;
            p.m_vertexOffset = d.m_vertexOffset;
            p.m_vertexBytes = size_t(d.m_vertexCount) * d.m_stride;
            if (d.m_indexCount)
                p.m_indices.assign(&frame.m_indices[d.m_indexOffset],
                                   &frame.m_indices[d.m_indexOffset] + d.m_indexCount);
            p.m_count = d.m_count;
            p.m_raster = RasterOf(d);
            for (int i = 0; i < 2; ++i)
            {
                p.m_texture[i] = d.m_texture[i];
                p.m_sampler[i] = d.m_texture[i] ? Sampler(SamplerOf(d, i)) : 0;
            }
            const D3DMATRIX mv = Multiply(d.m_world, d.m_view);
            const D3DMATRIX mvp = Multiply(mv, d.m_proj);
            memcpy(p.m_mvp, &mvp.m[0][0], sizeof p.m_mvp);
            memcpy(p.m_mv, &mv.m[0][0], sizeof p.m_mv);
            NormalMatrix(mv, p.m_normal);
            memcpy(p.m_tex, &d.m_tex0.m[0][0], sizeof p.m_tex);
            const D3DMATERIAL8& m = d.m_material;
            const float material[12] = {m.Diffuse.r,  m.Diffuse.g,  m.Diffuse.b,  m.Diffuse.a,
                                        m.Ambient.r,  m.Ambient.g,  m.Ambient.b,  m.Ambient.a,
                                        m.Emissive.r, m.Emissive.g, m.Emissive.b, 0.0f};
            memcpy(p.m_material, material, sizeof material);
            // Lights into view space, with the ambient state folded into the first ambient.
            memset(p.m_lights, 0, sizeof p.m_lights);
            p.m_lightCount = d.m_lightCount;
            const DWORD ambient = d.m_rs[D3DRS_AMBIENT];
            for (int i = 0; i < d.m_lightCount; ++i)
            {
                const D3DLIGHT8& l = d.m_lights[i];
                float* o = p.m_lights + i * 16;
                o[0] = l.Diffuse.r, o[1] = l.Diffuse.g, o[2] = l.Diffuse.b;
                o[4] = l.Ambient.r, o[5] = l.Ambient.g, o[6] = l.Ambient.b;
                if (i == 0)
                    o[4] += float((ambient >> 16) & 0xFF) / 255.0f,
                        o[5] += float((ambient >> 8) & 0xFF) / 255.0f,
                        o[6] += float(ambient & 0xFF) / 255.0f;
                const D3DMATRIX& v = d.m_view;
                const bool directional = l.Type == D3DLIGHT_DIRECTIONAL;
                const D3DVECTOR& q = directional ? l.Direction : l.Position;
                for (int c = 0; c < 3; ++c)
                    o[8 + c] = q.x * v.m[0][c] + q.y * v.m[1][c] + q.z * v.m[2][c] +
                               (directional ? 0.0f : v.m[3][c]);
                o[11] = directional ? 0.0f : 1.0f;
                o[12] = l.Attenuation0, o[13] = l.Attenuation1, o[14] = l.Attenuation2,
                o[15] = l.Range;
            }
            draws.push_back(std::move(p));
        }
        return draws;
    }

    // One frame: clear, the draws, swap.
    void Frame(const std::vector<tPlainDraw>& draws, SDL_Window* window, ePresent present)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, present == PRESENT_WINDOW ? 0 : m_fbo);
        glViewport(0, 0, kWidth, kHeight);
        glScissor(0, 0, kWidth, kHeight);
        glDepthMask(GL_TRUE);
        glColorMask(1, 1, 1, 1);
        glClearColor(0, 0, 0, 1);
        glClearDepth(1.0);
        glClearStencil(0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glDisable(GL_STENCIL_TEST);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glDepthRange(0.0, 1.0);
        glBlendEquation(GL_FUNC_ADD);
        glCullFace(GL_BACK);
        int kind = -1, format = -1;
        GLuint textures[2] = {~0u, ~0u}, samplers[2] = {~0u, ~0u};
        tRasterState raster;
        memset(&raster, 0xFF, sizeof raster);
        const float* mvp = nullptr;
        for (const tPlainDraw& d : draws)
        {
            if (kind != d.m_kind)
            {
                kind = d.m_kind;
                glUseProgram(m_programs[kind]);
                mvp = nullptr;
            }
            if (format != d.m_format)
                glBindVertexArray(m_vao[format = d.m_format]);
            for (int i = 0; i < 2; ++i)
            {
                if (textures[i] != d.m_texture[i] && d.m_texture[i])
                    glBindTextureUnit(GLuint(i), textures[i] = d.m_texture[i]);
                if (samplers[i] != d.m_sampler[i] && d.m_sampler[i])
                    glBindSampler(GLuint(i), samplers[i] = d.m_sampler[i]);
            }
            if (raster != d.m_raster)
            {
                const tRasterState& r = d.m_raster;
                r.depthTest ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
                glDepthFunc(GLenum(r.depthFunc));
                glDepthMask(GLboolean(r.depthWrite));
                r.cull ? glEnable(GL_CULL_FACE) : glDisable(GL_CULL_FACE);
                glFrontFace(GLenum(r.frontFace));
                r.blend ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
                glBlendFunc(GLenum(r.src), GLenum(r.dst));
                raster = r;
            }
            if (!mvp || memcmp(mvp, d.m_mvp, sizeof d.m_mvp) != 0)
            {
                glUniformMatrix4fv(m_mvp[kind], 1, GL_FALSE, d.m_mvp);
                mvp = d.m_mvp;
                if (kind == KIND_LIT)
                {
                    glUniformMatrix4fv(m_mv[kind], 1, GL_FALSE, d.m_mv);
                    glUniformMatrix3fv(m_normal[kind], 1, GL_FALSE, d.m_normal);
                }
            }
            if (kind == KIND_TEXTURE_MOVING)
                glUniformMatrix4fv(m_tex[kind], 1, GL_FALSE, d.m_tex);
            if (kind == KIND_LIT)
            {
                glUniform4fv(m_materialLocation[kind], 3, d.m_material);
                glUniform4fv(m_lightsLocation[kind], d.m_lightCount * 4, d.m_lights);
                glUniform1i(m_lightCountLocation[kind], d.m_lightCount);
            }
            // The batch's vertices and indices into the rings.
            const size_t vertexAt = (m_vertexHead + d.m_stride - 1) / d.m_stride * d.m_stride;
            memcpy(m_vertexRing + vertexAt, m_frameVertices + d.m_vertexOffset, d.m_vertexBytes);
            m_vertexHead = vertexAt + d.m_vertexBytes;
            const GLint baseVertex = GLint(vertexAt / d.m_stride);
            if (d.m_indices.empty())
                glDrawArrays(d.m_mode, baseVertex, d.m_count);
            else
            {
                memcpy(m_indexRing + m_indexHead, d.m_indices.data(), d.m_indices.size() * 2);
                glDrawElementsBaseVertex(d.m_mode, d.m_count, GL_UNSIGNED_SHORT,
                                         reinterpret_cast<const void*>(m_indexHead), baseVertex);
                m_indexHead += (d.m_indices.size() * 2 + 63) / 64 * 64;
            }
        }
        if (present == PRESENT_BLIT)
        {
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glBlitNamedFramebuffer(m_fbo, 0, 0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight,
                                   GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
        if (present != PRESENT_NONE)
            SDL_GL_SwapWindow(window);
    }

    // The rings start again after a wait for GL (a block of frames fits in them).
    void Restart() { m_vertexHead = m_indexHead = 0; }

    const uint8_t* m_frameVertices = nullptr;

private:
    static constexpr size_t kVertexRing = 64u << 20, kIndexRing = 16u << 20;
    GLuint m_programs[KIND_COUNT] = {};
    GLint m_mvp[KIND_COUNT], m_mv[KIND_COUNT], m_normal[KIND_COUNT], m_tex[KIND_COUNT],
        m_materialLocation[KIND_COUNT], m_lightsLocation[KIND_COUNT],
        m_lightCountLocation[KIND_COUNT];
    GLuint m_vao[3] = {};
    GLuint m_fbo = 0, m_fboColor = 0, m_fboDepth = 0;
    GLuint m_vertexBuffer = 0, m_indexBuffer = 0;
    uint8_t* m_vertexRing = nullptr;
    uint8_t* m_indexRing = nullptr;
    size_t m_vertexHead = 0, m_indexHead = 0;
    std::map<tSamplerKey, GLuint> m_samplers;
};

// --- the world: the renderer on an 800 x 600 window with the demo data ---

struct tWorld : benchlevel::tDemoLevel
{
    tWorld()
    {
        // The window's own framebuffer, which the plain program also draws into, gets the depth
        // and stencil buffer the device's depth surface has.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        InitPlatformVideo();
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        benchlevel::StartDemoLevel(
            *this, "ZrDrawLayerBench", kWidth, kHeight, true,
            []
            {
                if (shaderManager->ExecuteScript("Shaders\\ui.script") != 1 ||
                    shaderManager->ExecuteBuffer(kSceneShaders) != 1)
                    abort();
            },
            [this]
            {
                for (const char* name : {"wall", "floor", "crate", "door"})
                    m_levelShaders.push_back(shaderManager->LoadShader(name));
                for (const char* name : {"fx_blood", "fx_decal1", "fx_decal2"})
                    m_spriteShaders.push_back(shaderManager->LoadShader(name));
                m_meshShader = shaderManager->LoadShader("bench_mesh");
                m_fontShader = shaderManager->LoadShader("fontsmall");
            });
        for (int p = 0; p < m_tree.m_pageCount; ++p)
            m_pages.push_back(m_tree.m_pageTextures[p]);
        if (m_pages.empty())
            m_pages.push_back(-1);
        m_cameras = benchlevel::ZoneCameras(m_tree, 16);
        m_sceneCamera.SetProjection(90.0f, 0.75f, 1.0f, 0.1f, 200.0f);
        m_sceneCamera.SetRotation(0.0f, 0.0f, 0.0f);
        m_sceneCamera.SetPosition(cVector3(0.0f, 0.0f, 0.0f));
        MakeScene();
        m_plain.Build();
    }

    // The 20,000-triangle scene's geometry, made once; the frame queues it.
    void MakeScene()
    {
        std::mt19937 rng(33);
        auto uniform = [&rng](float a, float b)
        { return std::uniform_real_distribution<float>(a, b)(rng); };
        // 100 level batches of 5 x 10 quads (100 triangles) facing the camera.
        for (int b = 0; b < 100; ++b)
        {
            tLevelBatch batch;
            const float z = uniform(8.0f, 60.0f), w = uniform(0.1f, 0.3f) * z,
                        h = uniform(0.07f, 0.2f) * z;
            const float x0 = uniform(-0.8f, 0.8f) * z - w * 0.5f,
                        y0 = uniform(-0.6f, 0.6f) * z - h * 0.5f;
            const float pu = uniform(0.0f, 1.0f), pv = uniform(0.0f, 1.0f);
            for (int j = 0; j <= 5; ++j)
                for (int i = 0; i <= 10; ++i)
                {
                    tBspVertex v = {};
                    v.m_pos[0] = x0 + w * float(i) / 10.0f;
                    v.m_pos[1] = y0 + h * float(j) / 5.0f;
                    v.m_pos[2] = z + 0.02f * float(i * j);
                    v.m_normal[2] = -1.0f;
                    v.m_uv[0] = float(i) * 0.5f;
                    v.m_uv[1] = float(j) * 0.5f;
                    v.m_lightUV[0] = pu * 0.5f + float(i) * 0.05f;
                    v.m_lightUV[1] = pv * 0.5f + float(j) * 0.05f;
                    batch.m_vertices.push_back(v);
                }
            for (int j = 0; j < 5; ++j)
                for (int i = 0; i < 10; ++i)
                {
                    const uint16_t a = uint16_t(j * 11 + i), c = uint16_t(a + 11);
                    for (uint16_t k : {a, c, uint16_t(a + 1), uint16_t(a + 1), c, uint16_t(c + 1)})
                        batch.m_indices.push_back(k);
                }
            batch.m_shader = m_levelShaders[size_t(b) % m_levelShaders.size()];
            batch.m_lightMap = m_pages[size_t(b / 4) % m_pages.size()];
            m_levelBatches.push_back(batch);
        }
        // A sphere of 10 rings by 10 segments (200 triangles) for the meshes.
        for (int r = 0; r <= 10; ++r)
            for (int s = 0; s <= 10; ++s)
            {
                const float theta = 3.14159265f * float(r) / 10.0f,
                            phi = 6.2831853f * float(s) / 10.0f;
                const float nx = sinf(theta) * cosf(phi), ny = cosf(theta),
                            nz = sinf(theta) * sinf(phi);
                m_sphere.push_back(
                    tMeshVertex{nx, ny, nz, nx, ny, nz, float(s) / 10.0f, float(r) / 10.0f});
            }
        for (int r = 0; r < 10; ++r)
            for (int s = 0; s < 10; ++s)
            {
                const uint16_t a = uint16_t(r * 11 + s), c = uint16_t(a + 11);
                for (uint16_t k : {a, uint16_t(a + 1), c, uint16_t(a + 1), uint16_t(c + 1), c})
                    m_sphereIndices.push_back(k);
            }
        for (int m = 0; m < 30; ++m)
        {
            cMatrix4 world;
            const float z = uniform(6.0f, 30.0f), scale = uniform(0.3f, 1.5f);
            const float yaw = uniform(0.0f, 6.28f);
            world.m[0][0] = scale * cosf(yaw), world.m[0][1] = 0.0f,
            world.m[0][2] = -scale * sinf(yaw), world.m[0][3] = 0.0f;
            world.m[1][0] = 0.0f, world.m[1][1] = scale, world.m[1][2] = 0.0f, world.m[1][3] = 0.0f;
            world.m[2][0] = scale * sinf(yaw), world.m[2][1] = 0.0f,
            world.m[2][2] = scale * cosf(yaw), world.m[2][3] = 0.0f;
            world.m[3][0] = uniform(-0.7f, 0.7f) * z, world.m[3][1] = uniform(-0.5f, 0.5f) * z,
            world.m[3][2] = z, world.m[3][3] = 1.0f;
            m_meshWorlds.push_back(world);
        }
        // 1,500 point sprites in 6 groups of 250, and 500 glyph quads.
        for (int k = 0; k < 1500; ++k)
        {
            const float z = uniform(4.0f, 40.0f);
            m_sprites.push_back(
                tSprite{cVector3(uniform(-0.8f, 0.8f) * z, uniform(-0.6f, 0.6f) * z, z),
                        uniform(0.05f, 0.3f), uniform(0.0f, 360.0f),
                        0x80FFFFFFu | (uint32_t(rng() & 0x7F) << 24)});
        }
        for (int k = 0; k < 500; ++k)
            m_glyphs.push_back(tRenderRect{float(8 + (k % 50) * 15), float(8 + (k / 50) * 18),
                                           float(8 + (k % 50) * 15 + 9),
                                           float(8 + (k / 50) * 18 + 14)});
        m_lights[0] = D3DLIGHT8{};
        m_lights[0].Type = D3DLIGHT_DIRECTIONAL;
        m_lights[0].Diffuse = D3DCOLORVALUE{0.8f, 0.7f, 0.6f, 1.0f};
        m_lights[0].Direction = D3DVECTOR{0.3f, -0.8f, 0.5f};
        m_lights[1] = D3DLIGHT8{};
        m_lights[1].Type = D3DLIGHT_POINT;
        m_lights[1].Diffuse = D3DCOLORVALUE{0.5f, 0.6f, 0.9f, 1.0f};
        m_lights[1].Position = D3DVECTOR{0.0f, 5.0f, 12.0f};
        m_lights[1].Range = 40.0f;
        m_lights[1].Attenuation0 = 1.0f;
        m_lights[1].Attenuation1 = 0.05f;
    }

    // The 20,000-triangle frame through the renderer.
    void SceneFrame()
    {
        cRenderDX& r = *m_render;
        r.SetCamera(&m_sceneCamera);
        r.BeginFrame(kClearColor);
        for (tLevelBatch& b : m_levelBatches)
        {
            r.SetShader(b.m_shader, b.m_lightMap);
            r.PushDynamicElements(b.m_vertices.data(), int(b.m_vertices.size()), b.m_indices.data(),
                                  int(b.m_indices.size()), int(sizeof(tBspVertex)),
                                  RENDER_SPACE_WORLD);
        }
        r.Flush();
        r.ClearAllLights();
        r.AddLight(&m_lights[0]);
        r.AddLight(&m_lights[1]);
        r.SetAmbient(0xFF303030u);
        for (const cMatrix4& world : m_meshWorlds)
            r.DrawMesh(world, m_sphere.data(), int(m_sphere.size()), m_sphereIndices.data(),
                       int(m_sphereIndices.size()), m_meshShader);
        const tTextureRect uv{0.0f, 0.0f, 1.0f, 1.0f};
        for (size_t k = 0; k < m_sprites.size(); ++k)
        {
            const tSprite& s = m_sprites[k];
            r.DrawPointSprite(s.m_pos, s.m_size, s.m_angle, s.m_color, uv,
                              m_spriteShaders[(k / 250) % 3]);
        }
        for (const tRenderRect& g : m_glyphs)
        {
            tRenderRect rect = g;
            tTextureRect glyph{0.1f, 0.1f, 0.16f, 0.2f};
            r.DrawSprite(rect, glyph, m_fontShader, 0xFFFFE0A0u);
        }
        r.EndFrame(1);
    }

    void LevelFrame(size_t i)
    {
        m_render->SetCamera(&m_cameras[i % m_cameras.size()]);
        m_render->BeginFrame(kClearColor);
        DrawBspFrame(&m_tree);
        m_render->EndFrame(1);
    }

    // One frame of ours captured at the device.
    template <typename Draw> tCapturedFrame Capture(Draw draw)
    {
        tCapturedFrame frame;
        D3D8SetDrawObserver(Observe, &frame);
        draw();
        D3D8SetDrawObserver(nullptr, nullptr);
        return frame;
    }

    SDL_Window* Window() const { return GetSDLWindow(m_window); }

    // Our presented picture against the plain program's (through our ramp on the CPU): the
    // percentage of pixels differing by more than 48 in a channel.
    double Mismatch(const std::vector<tPlainDraw>& plain)
    {
        std::vector<uint8_t> ours;
        int w = 0, h = 0;
        m_render->d3dd->ReadPresented(ours, &w, &h);
        m_plain.Restart();
        m_plain.Frame(plain, Window(), PRESENT_NONE);
        std::vector<uint8_t> theirs(size_t(kWidth) * kHeight * 4);
        glReadPixels(0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, theirs.data());
        D3DGAMMARAMP ramp;
        m_render->d3dd->GetGammaRamp(&ramp);
        const WORD* channel[3] = {ramp.blue, ramp.green, ramp.red};
        if (w != kWidth || h != kHeight)
            return 100.0;
        // Blocks of 8 x 8 pixels: their means, so that the half-pixel shift of our pixel centres
        // (texels of busy textures move by half a pixel) does not count.
        int differing = 0;
        for (int by = 0; by < kHeight / 8; ++by)
            for (int bx = 0; bx < kWidth / 8; ++bx)
            {
                int sum[2][3] = {};
                for (int y = by * 8; y < by * 8 + 8; ++y)
                    for (int x = bx * 8; x < bx * 8 + 8; ++x)
                    {
                        const uint8_t* a = &ours[(size_t(y) * kWidth + x) * 4];
                        const uint8_t* b = &theirs[(size_t(kHeight - 1 - y) * kWidth + x) * 4];
                        for (int c = 0; c < 3; ++c)
                        {
                            sum[0][c] += a[c];
                            sum[1][c] += int(lrintf(float(channel[c][b[c]]) / 65535.0f * 255.0f));
                        }
                    }
                bool differs = false;
                for (int c = 0; c < 3; ++c)
                    differs |= abs(sum[0][c] - sum[1][c]) > 16 * 64;
                differing += differs;
            }
        return 100.0 * differing / (double(kWidth / 8) * (kHeight / 8));
    }

    struct tLevelBatch
    {
        std::vector<tBspVertex> m_vertices;
        std::vector<uint16_t> m_indices;
        int m_shader, m_lightMap;
    };
    struct tSprite
    {
        cVector3 m_pos;
        float m_size, m_angle;
        uint32_t m_color;
    };

    std::vector<int> m_pages, m_levelShaders, m_spriteShaders;
    int m_meshShader = -1, m_fontShader = -1;
    std::vector<cCamera> m_cameras;
    cCamera m_sceneCamera;
    std::vector<tLevelBatch> m_levelBatches;
    std::vector<tMeshVertex> m_sphere;
    std::vector<uint16_t> m_sphereIndices;
    std::vector<cMatrix4> m_meshWorlds;
    std::vector<tSprite> m_sprites;
    std::vector<tRenderRect> m_glyphs;
    D3DLIGHT8 m_lights[2];
    cPlainProgram m_plain;
};

tWorld& World()
{
    static tWorld* w = new tWorld();
    return *w;
}

constexpr int kBlock = 4; // frames a side draws between waits

// Times blocks of our frames and of the plain program's in both forms, alternately. The plain
// program is given the frame index and how it presents.
template <typename Ours, typename Plain>
void SideBySide(benchmark::State& state, Ours ours, Plain plain, bool speedRatio)
{
    // Ours, the plain program through a blit, the plain program straight into the window.
    double seconds[3] = {}, cpu[3] = {};
    int64_t frames = 0;
    const uint64_t drawsBefore = D3D8GetDrawCount();
    uint64_t ourDraws = 0;
    for (auto _ : state)
    {
        for (int side = 0; side < 3; ++side)
        {
            glFinish();
            World().m_plain.Restart();
            const uint64_t draws = D3D8GetDrawCount();
            const double c0 = ProcessSeconds();
            const auto t0 = tClock::now();
            for (int k = 0; k < kBlock; ++k)
                if (side == 0)
                    ours(frames + k);
                else
                    plain(frames + k, side == 1 ? PRESENT_BLIT : PRESENT_WINDOW);
            glFinish();
            seconds[side] += Seconds(t0);
            cpu[side] += ProcessSeconds() - c0;
            if (side == 0)
                ourDraws += D3D8GetDrawCount() - draws;
        }
        frames += kBlock;
    }
    (void)drawsBefore;
    const double n = double(frames);
    state.counters["ours_ms"] = seconds[0] / n * 1e3;
    state.counters["plain_ms"] = seconds[1] / n * 1e3;
    state.counters["window_ms"] = seconds[2] / n * 1e3;
    state.counters["ours_cpu_ms"] = cpu[0] / n * 1e3;
    state.counters["plain_cpu_ms"] = cpu[1] / n * 1e3;
    state.counters["window_cpu_ms"] = cpu[2] / n * 1e3;
    state.counters["our_gl_draws"] = double(ourDraws) / n;
    if (speedRatio)
    {
        state.counters["speed"] = seconds[1] / seconds[0];
        state.counters["speed_window"] = seconds[2] / seconds[0];
    }
    else
    {
        state.counters["time"] = seconds[0] / seconds[1];
        state.counters["time_window"] = seconds[0] / seconds[2];
    }
}

// The plain program's draw lists of captured frames, with their checks as counters.
struct tPlainFrames
{
    std::vector<tCapturedFrame> m_captured;
    std::vector<std::vector<tPlainDraw>> m_draws;
    int m_unknown = 0;
    double m_mismatch = 0.0, m_triangles = 0.0, m_plainDraws = 0.0;
};

template <typename Draw> void CaptureFrames(tPlainFrames& out, size_t count, Draw draw)
{
    tWorld& w = World();
    for (size_t i = 0; i < count; ++i)
    {
        draw(i); // programs and textures settle
        out.m_captured.push_back(w.Capture([&] { draw(i); }));
        int unknown = 0;
        out.m_draws.push_back(w.m_plain.Prepare(out.m_captured.back(), &unknown));
        out.m_unknown += unknown;
        w.m_plain.m_frameVertices = out.m_captured.back().m_vertices.data();
        draw(i);
        out.m_mismatch = std::max(out.m_mismatch, w.Mismatch(out.m_draws.back()));
        for (const tPlainDraw& d : out.m_draws.back())
            out.m_triangles += d.m_mode == GL_TRIANGLES ? d.m_count / 3 : 0;
        out.m_plainDraws += double(out.m_draws.back().size());
    }
    out.m_triangles /= double(count);
    out.m_plainDraws /= double(count);
}

void Report(benchmark::State& state, const tPlainFrames& f)
{
    state.counters["triangles"] = f.m_triangles;
    state.counters["plain_draws"] = f.m_plainDraws;
    state.counters["unknown_kinds"] = f.m_unknown;
    state.counters["mismatch_pct"] = f.m_mismatch;
}

void BM_Scene20000(benchmark::State& state)
{
    tWorld& w = World();
    tPlainFrames f;
    CaptureFrames(f, 1, [&](size_t) { w.SceneFrame(); });
    w.m_plain.m_frameVertices = f.m_captured[0].m_vertices.data();
    SideBySide(
        state, [&](int64_t) { w.SceneFrame(); },
        [&](int64_t, ePresent how) { w.m_plain.Frame(f.m_draws[0], w.Window(), how); }, true);
    Report(state, f);
}
BENCHMARK(BM_Scene20000)->Iterations(25)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DemoLevel(benchmark::State& state)
{
    tWorld& w = World();
    tPlainFrames f;
    CaptureFrames(f, w.m_cameras.size(), [&](size_t i) { w.LevelFrame(i); });
    SideBySide(
        state, [&](int64_t i) { w.LevelFrame(size_t(i)); },
        [&](int64_t i, ePresent how)
        {
            const size_t c = size_t(i) % f.m_draws.size();
            w.m_plain.m_frameVertices = f.m_captured[c].m_vertices.data();
            w.m_plain.Frame(f.m_draws[c], w.Window(), how);
        },
        true);
    Report(state, f);
}
BENCHMARK(BM_DemoLevel)->Iterations(40)->Unit(benchmark::kMillisecond)->UseRealTime();

// Argument 0: the default colour levels; 1: gamma and brightness levels of 60 (a ramp the
// present reads from a table; reported, the target is the default's).
void BM_EmptyFrame(benchmark::State& state)
{
    tWorld& w = World();
    const std::vector<tPlainDraw> none;
    const int level = state.range(0) ? 60 : 50;
    w.m_render->SetGammaI(level);
    w.m_render->SetBrightnessI(level);
    w.m_render->ApplyGamma();
    SideBySide(
        state,
        [&](int64_t)
        {
            w.m_render->BeginFrame(kClearColor);
            w.m_render->EndFrame(1);
        },
        [&](int64_t, ePresent how) { w.m_plain.Frame(none, w.Window(), how); }, false);
    w.m_render->SetGammaI(50);
    w.m_render->SetBrightnessI(50);
    w.m_render->ApplyGamma();
}
BENCHMARK(BM_EmptyFrame)
    ->ArgName("levels")
    ->DenseRange(0, 1)
    ->Iterations(100)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Prints the ratios (medians when repeated) after the table.
class cRatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
                continue;
            const std::string name = run.benchmark_name();
            auto value = [&run](const char* counter)
            {
                const auto it = run.counters.find(counter);
                return it == run.counters.end() ? 0.0 : it->second.value;
            };
            const std::string plain =
                "; plain program through a blit " + Format(value("plain_ms")) + " ms, ";
            const std::string window =
                "; straight into the window " + Format(value("window_ms")) + " ms, ";
            if (run.counters.count("speed"))
                m_lines.push_back(name + ": ours " + Format(value("ours_ms")) + " ms a frame" +
                                  plain + "speed ours/plain " + Format(value("speed")) +
                                  " (target >= 0.70)" + window + "speed " +
                                  Format(value("speed_window")));
            else if (run.counters.count("time"))
                m_lines.push_back(name + ": ours " + Format(value("ours_ms")) + " ms a frame" +
                                  plain + "time ours/plain " + Format(value("time")) +
                                  " (target <= 1.50)" + window + "time " +
                                  Format(value("time_window")));
        }
    }
    std::vector<std::string> m_lines;

private:
    static std::string Format(double v)
    {
        char text[32];
        snprintf(text, sizeof text, "%.2f", v);
        return text;
    }
};
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    cRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const std::string& line : reporter.m_lines)
        printf("%s\n", line.c_str());
    benchmark::Shutdown();
    return 0;
}

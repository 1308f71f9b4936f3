// The renderer's costs on llvmpipe, each side by side with its reference in the same run; every
// "ratio" counter is our time / the reference's time:
//  - A frame of 10,000 textured triangles at 640 x 480 queued through cRender (sprites), flushed
//    in fragments of 512 with one pass per batch, presented (target: at least 0.8 x the
//    reference's frames a second, i.e. ratio <= 1.25). Reference: a plain GL program with the
//    same GLSL work and the same streaming buffer, no queue, no state translation.
//  - 1,000 single-sprite flushes per frame (target: ratio <= 1.25 per draw). Reference: 1,000
//    plain GL draws of one sprite each with buffer orphaning.
//  - DrawSprite with clipping into the queue (target: 10 million sprites a second). Reference:
//    memcpy of the same vertex and index bytes.
//  - SetPass of a pass already set (target: 0.3 us at most, no GL call).
// Run headless: SDL_VIDEODRIVER=offscreen.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include "foundation/debug/Log.h"
#include "platform/d3d8/D3D8.h"
#include "render/Pass.h"
#include "render/ShaderManager.h"
#include "render/dx/RenderDX.h"
#include "render/dx/ShaderDX.h"

#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
typedef std::chrono::steady_clock tClock;
double Seconds(tClock::time_point start) { return std::chrono::duration<double>(tClock::now() - start).count(); }

LRESULT Procedure(HWND w, UINT m, WPARAM a, LPARAM b) { return DefWindowProcA(w, m, a, b); }

// One renderer on a hidden 640 x 480 window, a textured effect shader in slot 1, and a plain GL
// program doing the same per-pixel work for the references.
struct tWorld
{
    // The order matters: the config and caps are filled in before Init runs, the texture is
    // created through the device that exists only after it, and BuildReference comes last because
    // its GL calls need a current context. A failed Init aborts the process, since no benchmark on
    // this world could run.
    tWorld()
    {
        // The last argument 0 keeps a value already in the environment, so a run can still choose
        // another video driver.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        SetLogFileName("/dev/null");
        WNDCLASSA wc = {};
        wc.lpfnWndProc = Procedure;
        wc.lpszClassName = "ZrRenderBench";
        RegisterClassA(&wc);
        SetWindowOpenGL(1);
        m_window = CreateWindowExA(0, "ZrRenderBench", "bench", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr,
                                   nullptr);
        shaderManager = new cShaderManager();
        m_render = new cRenderDX();
        m_render->m_config = tRenderConfig{0, 640, 480, 0, 1, PF_X8R8G8B8, PF_D24S8, PF_X8R8G8B8, PF_A8R8G8B8,
                                           PF_A8R8G8B8, 1, 1, 0, 0, 50, 50, 50};
        m_render->m_caps.bHardwareTL = 1;
        m_render->m_caps.nMaxSimultaneousTextures = 2;
        m_render->m_caps.bFullScreenGamma = 1;
        render = m_render;
        if (!m_render->Init(m_window))
            abort();
        m_render->d3dd->CreateTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &m_texture);
        // One pass with one stage, built by hand and not from a script. Slot 1 is the number
        // QueueSprites hands to DrawSprite and BM_SetPassCached fetches, so the three must change
        // together.
        auto* shader = new cShaderDX();
        shader->m_nType = SHADER_FX;
        shader->m_nFlags = SHADER_FLAG_FOGDISABLE;
        shader->m_nCull = SHADER_NONE;
        shader->AddPass();
        shader->AddStage();
        shader->m_pass[0][0]->m_nLightType = SHADER_VERTEX_COLOR;
        shader->Optimise();
        shaderManager->m_shader[1] = shader;
        m_render->d3dd->SetTexture(0, m_texture);
        BuildReference();
    }

    void BuildReference()
    {
        // Locations 0, 2 and 3 must match the attributes enabled on the vertex array below. The
        // three matrix products stay separate even though world and view are identity, so that
        // their per-vertex cost is still paid. The last step negates y in clip space.
        static const char* vs = "#version 450 core\n"
                                "layout(location = 0) in vec3 aPos;\n"
                                "layout(location = 2) in vec4 aColor;\n"
                                "layout(location = 3) in vec2 aTex;\n"
                                "uniform mat4 uWorld, uView, uProj;\n"
                                "out vec4 vColor; out vec2 vTex;\n"
                                "void main() { vec4 c = uProj * (uView * (uWorld * vec4(aPos, 1.0))); c.y = -c.y;\n"
                                "  gl_Position = c; vColor = aColor; vTex = aTex; }\n";
        static const char* fs = "#version 450 core\n"
                                "in vec4 vColor; in vec2 vTex; layout(binding = 0) uniform sampler2D uTex;\n"
                                "out vec4 o; void main() { o = texture(uTex, vTex) * vColor; }\n";
        m_program = glCreateProgram();
        for (auto [kind, text] : {std::pair{GL_VERTEX_SHADER, vs}, std::pair{GL_FRAGMENT_SHADER, fs}})
        {
            GLuint s = glCreateShader(kind);
            glShaderSource(s, 1, &text, nullptr);
            glCompileShader(s);
            glAttachShader(m_program, s);
            // The shader is still attached, so GL only marks it here and frees it once the program
            // lets go of it.
            glDeleteShader(s);
        }
        glLinkProgram(m_program);
        glCreateVertexArrays(1, &m_vao);
        glCreateBuffers(1, &m_vbo);
        glCreateBuffers(1, &m_ibo);
        glEnableVertexArrayAttrib(m_vao, 0);
        // The layout of one 24-byte vertex: three position floats at 0, four colour bytes at 12,
        // two texture floats at 16. A change to tRenderVertex has to be repeated in these offsets,
        // in the stride and in the upload sizes of ReferenceDraw.
        glVertexArrayAttribFormat(m_vao, 0, 3, GL_FLOAT, GL_FALSE, 0);
        glVertexArrayAttribBinding(m_vao, 0, 0);
        glEnableVertexArrayAttrib(m_vao, 2);
        // GL_BGRA in place of a component count makes GL read the bytes as blue, green, red,
        // alpha, and GL_TRUE scales 0..255 to 0..1.
        glVertexArrayAttribFormat(m_vao, 2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 12);
        glVertexArrayAttribBinding(m_vao, 2, 0);
        glEnableVertexArrayAttrib(m_vao, 3);
        glVertexArrayAttribFormat(m_vao, 3, 2, GL_FLOAT, GL_FALSE, 16);
        glVertexArrayAttribBinding(m_vao, 3, 0);
        // The vertex array refers to the buffers by name, so this binding survives ReferenceDraw
        // giving them new storage for each draw.
        glVertexArrayVertexBuffer(m_vao, 0, m_vbo, 0, 24);
        glVertexArrayElementBuffer(m_vao, m_ibo);
    }

    // The reference: the same vertices straight into GL, one draw per 512 triangles.
    void ReferenceDraw(const tRenderVertex* vertices, int vertexCount, const uint16_t* indices, int triangles)
    {
        // Has to come before the uniforms, because glUniformMatrix4fv writes to the program in
        // use. Program, uniforms, vertex array and texture are set again on each call, so that
        // cost is part of the reference time.
        glUseProgram(m_program);
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        glUniformMatrix4fv(glGetUniformLocation(m_program, "uWorld"), 1, GL_FALSE, identity);
        glUniformMatrix4fv(glGetUniformLocation(m_program, "uView"), 1, GL_FALSE, identity);
        // Read from the renderer at each call, so the reference follows its current projection.
        // GL_FALSE means each run of four floats in memory becomes one column.
        glUniformMatrix4fv(glGetUniformLocation(m_program, "uProj"), 1, GL_FALSE, &m_render->m_camera.m_mProj.m[0][0]);
        glBindVertexArray(m_vao);
        // The sprites' texture, whatever the device last left on the unit (the present's image).
        glBindTextureUnit(0, m_texture->m_glName);
        // For 682 triangles this makes two draws, of 512 and then 170.
        for (int start = 0; start < triangles; start += 512)
        {
            const int count = std::min(512, triangles - start);
            // Null data gives the buffer fresh storage, so the upload need not wait for an earlier
            // draw that still reads the old one. The whole vertex array goes up for each fragment
            // because the indices count from its start, not from the fragment's.
            glNamedBufferData(m_vbo, vertexCount * 24, nullptr, GL_STREAM_DRAW);
            glNamedBufferSubData(m_vbo, 0, vertexCount * 24, vertices);
            glNamedBufferData(m_ibo, count * 6, nullptr, GL_STREAM_DRAW);
            glNamedBufferSubData(m_ibo, 0, count * 6, indices + start * 3);
            glDrawElements(GL_TRIANGLES, count * 3, GL_UNSIGNED_SHORT, nullptr);
        }
    }

    HWND m_window = nullptr;
    cRenderDX* m_render = nullptr;
    IDirect3DTexture8* m_texture = nullptr;
    GLuint m_program = 0, m_vao = 0, m_vbo = 0, m_ibo = 0;
};

// Built on the first call and then shared by the benchmarks that draw or set passes, so renderer
// state left by one is what the next one finds. BM_QueueSprites does without it.
tWorld& World()
{
    static tWorld world;
    return world;
}

// 5,000 sprites (10,000 triangles) covering the screen.
void QueueSprites(cRender& r, int count)
{
    for (int i = 0; i < count; ++i)
    {
        // The two strides scatter the sprites, and the moduli keep them on screen: x is at most
        // 619, so the right edge is at most 639, and y is at most 459, so the bottom is at most
        // 479. For i = 17, x is 629 % 620 = 9 and y is 901 % 460 = 441.
        const float x = float((i * 37) % 620), y = float((i * 53) % 460);
        tRenderRect rect{x, y, x + 20, y + 20};
        tTextureRect uv{0, 0, 1, 1};
        r.DrawSprite(rect, uv, 1, 0xFFFFFFFF);
    }
}

void BM_Frame10000Triangles(benchmark::State& state)
{
    tWorld& w = World();
    cRenderDX& r = *w.m_render;
    // The same vertices for the reference, captured from one queued batch.
    std::vector<tRenderVertex> vertices;
    std::vector<uint16_t> indices;
    // Integer division gives 341 sprites, which at four vertices each is 1,364 vertices and 682
    // triangles.
    QueueSprites(r, 1365 / 4);
    // Vertices and indices are copied out before the Flush below, which hands the queue on and
    // leaves it empty for the first timed frame.
    vertices.assign(reinterpret_cast<tRenderVertex*>(r.m_pVB), reinterpret_cast<tRenderVertex*>(r.m_pVB) + r.m_nVertices);
    indices.assign(r.m_pIB, r.m_pIB + r.m_nIndices);
    r.Flush();
    double ours = 0, reference = 0;
    int frames = 0;
    for (auto _ : state)
    {
        auto start = tClock::now();
        r.BeginFrame(0xFF000000);
        QueueSprites(r, 5000);
        r.EndFrame(1);
        // GL may put work off, so each side waits for its own drawing inside its own time. Without
        // this, our unfinished work would be charged to the reference.
        glFinish();
        ours += Seconds(start);
        start = tClock::now();
        // The reference goes through the same BeginFrame and EndFrame, so clearing and presenting
        // weigh on both sides and the difference lies in how the triangles get to GL.
        r.BeginFrame(0xFF000000);
        // Rounds up, so the reference draws no fewer than 10,000 triangles: with 682 in a batch,
        // (10000 + 681) / 682 = 15 batches.
        const int batches = (10000 + int(indices.size() / 3) - 1) / int(indices.size() / 3);
        for (int b = 0; b < batches; ++b)
            w.ReferenceDraw(vertices.data(), int(vertices.size()), indices.data(), int(indices.size() / 3));
        r.EndFrame(1);
        glFinish();
        reference += Seconds(start);
        ++frames;
    }
    state.counters["ours_fps"] = frames / ours;
    state.counters["reference_fps"] = frames / reference;
    state.counters["ratio"] = ours / reference;
}
BENCHMARK(BM_Frame10000Triangles)->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_SmallBatches(benchmark::State& state)
{
    tWorld& w = World();
    cRenderDX& r = *w.m_render;
    // A single sprite is i = 0, at the top left corner. The timed loop queues that same sprite
    // each time, so both sides fill the same pixels.
    QueueSprites(r, 1);
    std::vector<tRenderVertex> vertices(reinterpret_cast<tRenderVertex*>(r.m_pVB),
                                        reinterpret_cast<tRenderVertex*>(r.m_pVB) + 4);
    std::vector<uint16_t> indices(r.m_pIB, r.m_pIB + 6);
    r.Flush();
    double ours = 0, reference = 0;
    int draws = 0;
    for (auto _ : state)
    {
        r.BeginFrame(0xFF000000);
        // The clock starts after BeginFrame and both sides finish before EndFrame, so clearing and
        // presenting stay out of the cost per draw.
        auto start = tClock::now();
        for (int i = 0; i < 1000; ++i)
        {
            QueueSprites(r, 1);
            // Flushing after each sprite keeps the queue from merging them, which forces the full
            // cost of a flush a thousand times.
            r.Flush();
        }
        glFinish();
        ours += Seconds(start);
        start = tClock::now();
        // Two triangles fit one fragment, so each call makes exactly one draw.
        for (int i = 0; i < 1000; ++i)
            w.ReferenceDraw(vertices.data(), 4, indices.data(), 2);
        glFinish();
        reference += Seconds(start);
        r.EndFrame(1);
        draws += 1000;
    }
    // Seconds over all frames to microseconds a draw: ten frames make 10,000 draws, so 0.05 s in
    // all would be 5 us.
    state.counters["ours_us_per_draw"] = ours / draws * 1e6;
    state.counters["reference_us_per_draw"] = reference / draws * 1e6;
    state.counters["ratio"] = ours / reference;
    state.counters["flushes_per_frame"] = 1000;
}
BENCHMARK(BM_SmallBatches)->Iterations(10)->Unit(benchmark::kMillisecond);

// A renderer whose flush only empties the queue: the cost of building and queueing.
class cQueueOnly : public cRender
{
public:
    cQueueOnly()
    {
        AllocateQueue();
        SetClippingRect(nullptr);
    }
    // The benchmark never calls this itself, so the queue is emptied only when the base class
    // flushes. It must really empty the queue, or there would be no room for further sprites.
    void Flush() override { DiscardQueue(); }
    void DrawMesh(const cMatrix4&, const tMeshVertex*, int, const uint16_t*, int, int) override {}
};

void BM_QueueSprites(benchmark::State& state)
{
    cQueueOnly q;
    // Sprites start anywhere from 0 to 511 on both axes, so some lie inside this rectangle, some
    // cross its edge and some fall outside, and the clipping code is exercised in each case.
    const float clip[4] = {10, 10, 600, 450};
    q.SetClippingRect(clip);
    std::vector<uint8_t> target(32768);
    std::vector<uint16_t> indexTarget(10240);
    tRenderVertex source[4] = {};
    const uint16_t sourceIndices[6] = {0, 2, 3, 0, 1, 2};
    const int n = 1 << 20;
    double ours = 0, reference = 0;
    for (auto _ : state)
    {
        auto start = tClock::now();
        for (int i = 0; i < n; ++i)
        {
            // The low nine bits of i give x and the next nine give y, so the 512 x 512 positions
            // repeat after 262,144 sprites and are walked four times in one pass of n.
            const float x = float(i & 511), y = float((i >> 9) & 511);
            tRenderRect rect{x, y, x + 16, y + 16};
            tTextureRect uv{0, 0, 1, 1};
            q.DrawSprite(rect, uv, 1, 0xFFFFFFFF);
        }
        ours += Seconds(start);
        start = tClock::now();
        size_t at = 0, indexAt = 0;
        for (int i = 0; i < n; ++i)
        {
            // Wraps to the start before a copy would overrun. With 24-byte vertices a sprite takes
            // 96 bytes, so 341 fit in 32,768, and their 2,046 indices stay well inside
            // indexTarget.
            if (at + sizeof source > target.size())
                at = 0, indexAt = 0;
            // Changes the source at each step, so the copies are not all of the same bytes.
            source[0].x = float(i);
            memcpy(target.data() + at, source, sizeof source);
            memcpy(indexTarget.data() + indexAt, sourceIndices, sizeof sourceIndices);
            at += sizeof source;
            indexAt += 6;
        }
        // Makes the copied bytes count as used, so the compiler cannot drop the loop as dead work.
        benchmark::DoNotOptimize(target.data());
        benchmark::DoNotOptimize(indexTarget.data());
        reference += Seconds(start);
        state.counters["sprites_per_second"] = n / ours;
    }
    state.counters["ratio"] = ours / reference;
}
BENCHMARK(BM_QueueSprites)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_SetPassCached(benchmark::State& state)
{
    // Called for its effect: the first call creates shaderManager and fills slot 1, which the next
    // line reads.
    tWorld& w = World();
    cShader* shader = shaderManager->GetShader(1);
    // Sets the pass once before the call count is read, so the timed loop measures only repeats of
    // a pass already set.
    shader->SetPass(0);
    const uint64_t glBefore = D3D8GetGLCallCount();
    const int n = 100000;
    double seconds = 0;
    for (auto _ : state)
    {
        auto start = tClock::now();
        for (int i = 0; i < n; ++i)
            shader->SetPass(0);
        seconds += Seconds(start);
    }
    // Divides by the calls of all iterations: 5 x 100,000 is 500,000, so 0.05 s in all would be
    // 0.1 us a call.
    state.counters["us_per_setpass"] = seconds / (double(n) * double(state.iterations())) * 1e6;
    // The total over the whole run, not a figure per call, so even a single stray GL call shows.
    state.counters["gl_calls"] = double(D3D8GetGLCallCount() - glBefore);
    (void)w;
}
BENCHMARK(BM_SetPassCached)->Iterations(5)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();

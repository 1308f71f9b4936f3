// Textures side by side with stb_image (libstb, the reference):
// - the TGA reader from memory against stbi_load_from_memory on 256 x 256 images (24-bit raw,
//   32-bit raw, 32-bit run-length of noise);
// - the box resampling 256 -> 128 against stbir_resize_uint8_generic with its box filter;
// - loading 100 textures of 256 x 256, 32-bit, mip-mapped, in one session on llvmpipe (header
//   pass, fitting, read, resample, convert, mip chain, upload) against stb_image decode +
//   glTexImage2D + glGenerateMipmap of the same files.
// After the runs a table gives ours / reference for each pair.
#include <benchmark/benchmark.h>

#include "foundation/debug/Memory.h"
#include "foundation/file/FileManager.h"
#include "render/Texture.h"
#include "render/TextureManager.h"
#include "render/dx/RenderDX.h"
#include "support/GLWindow.h"
#include "support/TestSupport.h"

#include "TexMaker.h"

// Must stand before the GL headers: glext.h declares prototypes such as glGenerateMipmap's when
// this is defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <stb_image.h>
#include <stb_image_resize.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Fills the image from a linear congruential generator modulo 2^32, so one seed gives the same
// texels in every run. With seed 7 the first texel is 7 * 1664525 + 1013904223 = 1025555898. The
// constants give the full period of 2^32, so no value repeats within a 256 x 256 image and a
// run-length encoder finds no equal neighbours.
texmake::tImage Noise(int w, int h, uint32_t seed)
{
    texmake::tImage im;
    im.width = w;
    im.height = h;
    im.texels.resize(size_t(w) * size_t(h));
    uint32_t s = seed;
    for (uint32_t& t : im.texels)
    {
        s = s * 1664525u + 1013904223u;
        t = s;
    }
    return im;
}

struct tCase
{
    std::string name;
    std::vector<uint8_t> file;
};

// Builds the encoded files on the first call and never changes the vector afterwards. That matters
// because main registers pointers to its elements, which the benchmarks read much later; adding a
// case after that could move them.
const std::vector<tCase>& Cases()
{
    static std::vector<tCase> cases;
    if (cases.empty())
    {
        // One image serves the three encodings, so the cases differ by file format and not by
        // content.
        const texmake::tImage image = Noise(256, 256, 7);
        cases.push_back({"24-raw", texmake::EncodeTga(image, {24, false, true, ""})});
        cases.push_back({"32-raw", texmake::EncodeTga(image, {32, false, true, ""})});
        cases.push_back({"32-rle", texmake::EncodeTga(image, {32, true, true, ""})});
    }
    return cases;
}

void OursDecode(benchmark::State& state, const tCase* c)
{
    cTexture texture;
    for (auto _ : state)
    {
        uint32_t* p = texture.DecodeTga(c->file.data(), c->file.size(), "bench.tga");
        benchmark::DoNotOptimize(p);
        // The buffer belongs to the caller. It is freed inside the timed loop, as the reference
        // frees its own, so both sides pay for an allocation and its release.
        safe_free(p, __FILE__, __LINE__, "bench");
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void StbDecode(benchmark::State& state, const tCase* c)
{
    for (auto _ : state)
    {
        int w, h, n;
        // The last argument asks for four channels whatever the file holds, so the 24-bit case is
        // widened to 32 bits here; n receives the file's own channel count.
        stbi_uc* p = stbi_load_from_memory(c->file.data(), int(c->file.size()), &w, &h, &n, 4);
        benchmark::DoNotOptimize(p);
        stbi_image_free(p);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void OursResize(benchmark::State& state)
{
    const texmake::tImage image = Noise(256, 256, 3);
    cTexture texture;
    // Size and scale are set by hand, as no file is loaded: 256 * 0.5 gives the 128 x 128 output
    // that StbResize asks for.
    texture.SetLightMap(256, 256);
    texture.SetScale(0.5f);
    for (auto _ : state)
    {
        // ResizeTga takes this buffer over, so every round needs a new one of 65536 * 4 = 262144
        // bytes from the matching allocator. Reusing it would hand over freed memory.
        auto* in = static_cast<uint32_t*>(safe_malloc(image.texels.size() * 4, __FILE__, __LINE__, "bench"));
        memcpy(in, image.texels.data(), image.texels.size() * 4);
        uint32_t* out = texture.ResizeTga(in);
        benchmark::DoNotOptimize(out);
        safe_free(out, __FILE__, __LINE__, "bench");
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void StbResize(benchmark::State& state)
{
    const texmake::tImage image = Noise(256, 256, 3);
    // The same copy of the input each round, as ours takes a buffer it frees.
    std::vector<uint8_t> in(image.texels.size() * 4), out(128 * 128 * 4);
    for (auto _ : state)
    {
        memcpy(in.data(), image.texels.data(), in.size());
        // Zero strides mean tightly packed rows. Without an alpha channel and in linear space the
        // four bytes are filtered alike, with no weighting or gamma step, so halving averages 2 x
        // 2 texels.
        stbir_resize_uint8_generic(in.data(), 256, 256, 0, out.data(), 128, 128, 0, 4, STBIR_ALPHA_CHANNEL_NONE, 0,
                                   STBIR_EDGE_CLAMP, STBIR_FILTER_BOX, STBIR_COLORSPACE_LINEAR, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

// A renderer on llvmpipe and 100 texture files in a data home, for the load benchmarks.
struct tLoadScene
{
    // Sets up in the order the parts depend on each other: the window before the renderer that
    // draws into it, the global render before Init, and the files on disk before their directory
    // is added to the manager.
    tLoadScene()
    {
        window = std::make_unique<zrtest::cGLWindow>(64, 64);
        r = new cRenderDX();
        tRenderConfig& c = r->m_config;
        c = tRenderConfig{0, 64, 64, 0, 1, PF_X8R8G8B8, PF_D24S8, PF_A8R8G8B8, PF_A8R8G8B8, PF_A8R8G8B8,
                          2, 2, 2, 0, 50, 50, 50};
        r->m_caps.bCanRenderWindowed = 1;
        r->m_caps.nMaxSimultaneousTextures = 2;
        r->m_caps.nMaxTextureWidth = r->m_caps.nMaxTextureHeight = 4096;
        render = r;
        ok = r->Init(window->Handle()) == 1;
        r->m_caps.nTextureMemory = 512u << 20;
        for (int i = 0; i < 100; ++i)
        {
            const std::string name = "t" + std::to_string(i) + ".tga";
            // The index is the seed, so the hundred files all differ in content.
            std::vector<uint8_t> bytes = texmake::EncodeTga(Noise(256, 256, uint32_t(i)), {32, false, false, ""});
            texmake::WriteFile(dir.File(name), bytes);
            names.push_back(name);
            files.push_back(std::move(bytes));
        }
        manager = new cFileManager(".zip", 2, ".kelto");
        manager->AddHomeDirectory(dir.Path().c_str());
        g_fileManager = manager;
    }
    // Clears g_fileManager before the manager goes, and closes the renderer only if Init
    // succeeded. The window and the temporary directory are members, so they are destroyed after
    // this body, when the renderer is already gone.
    ~tLoadScene()
    {
        g_fileManager = nullptr;
        delete manager;
        if (ok)
            r->Close();
        delete r;
        render = nullptr;
    }
    zrtest::TempDir dir;
    std::unique_ptr<zrtest::cGLWindow> window;
    cRenderDX* r = nullptr;
    cFileManager* manager = nullptr;
    bool ok = false;
    std::vector<std::string> names;
    std::vector<std::vector<uint8_t>> files;
};

// Built by the first load benchmark that runs and then shared by both, before their timed loops. A
// run filtered to decoding or resizing never opens a window.
tLoadScene& Scene()
{
    static tLoadScene scene;
    return scene;
}

void OursLoad100(benchmark::State& state)
{
    tLoadScene& scene = Scene();
    if (!scene.ok)
    {
        state.SkipWithError("no GL context");
        return;
    }
    for (auto _ : state)
    {
        cTextureManager manager;
        textureManager = &manager;
        manager.BeginTextureLoad();
        std::vector<int> slots;
        for (const std::string& name : scene.names)
        {
            int slot = manager.LoadTexture(name.c_str());
            // Marked while the session is still open, before EndTextureLoad closes it.
            manager.SetMipMap(slot);
            slots.push_back(slot);
        }
        manager.EndTextureLoad();
        // GL may queue commands and return early. Waiting here puts the uploads inside the
        // measured time; the reference does the same.
        glFinish();
        state.PauseTiming();
        for (int slot : slots)
            manager.Delete(slot);
        textureManager = nullptr;
        state.ResumeTiming();
    }
    // Counts textures and not sessions: 5 iterations report 500 items.
    state.SetItemsProcessed(int64_t(state.iterations()) * 100);
}

void ReferenceLoad100(benchmark::State& state)
{
    tLoadScene& scene = Scene();
    if (!scene.ok)
    {
        state.SkipWithError("no GL context");
        return;
    }
    for (auto _ : state)
    {
        std::vector<GLuint> names(100);
        glGenTextures(100, names.data());
        for (size_t i = 0; i < 100; ++i)
        {
            // The file read as the engine reads it: through the file manager.
            cFile* file = g_fileManager->Open(scene.names[i].c_str());
            // The buffer takes its size from the opened file, which the caller then has to delete.
            std::vector<uint8_t> bytes(size_t(file->GetSize()));
            file->Read(bytes.data(), int(bytes.size()));
            SDELETE(file);
            int w, h, n;
            stbi_uc* p = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &n, 4);
            glBindTexture(GL_TEXTURE_2D, names[i]);
            // GL copies the texels before this returns, so p can be freed in the same round. The
            // mip chain is derived from this level and has to come after it.
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, p);
            glGenerateMipmap(GL_TEXTURE_2D);
            stbi_image_free(p);
        }
        glFinish();
        state.PauseTiming();
        glDeleteTextures(100, names.data());
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 100);
}

// Collects each benchmark's time per iteration (the median of the repetitions when there are).
class cTimeReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            const std::string name = run.benchmark_name();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
                continue;
            // An aggregate's full name carries a suffix such as "_median", so the median is stored
            // under the bare registered name. A plain run keeps its full name, including parts
            // such as "/iterations:5".
            const std::string key = run.run_type == Run::RT_Aggregate ? run.run_name.function_name : name;
            // CPU time: on a shared machine the wall clock measures the neighbours too.
            m_times[key] = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e6;
        }
    }
    std::map<std::string, double> m_times; // microseconds
};
} // namespace

int main(int argc, char** argv)
{
    // Keeps a driver chosen by the user and otherwise falls back to offscreen. It has to be set
    // before Scene() opens its window.
    setenv("SDL_VIDEODRIVER", getenv("SDL_VIDEODRIVER") ? getenv("SDL_VIDEODRIVER") : "offscreen", 1);
    benchmark::Initialize(&argc, argv);
    for (const tCase& c : Cases())
    {
        benchmark::RegisterBenchmark(("LoadTga/ours/" + c.name).c_str(), OursDecode, &c);
        benchmark::RegisterBenchmark(("LoadTga/stb/" + c.name).c_str(), StbDecode, &c);
    }
    benchmark::RegisterBenchmark("Resize256to128/ours", OursResize);
    benchmark::RegisterBenchmark("Resize256to128/stb", StbResize);
    // The fixed count becomes part of the reported name, so the table at the end looks up
    // ".../iterations:5". Change both together.
    benchmark::RegisterBenchmark("Load100Mipmapped/ours", OursLoad100)->Unit(benchmark::kMillisecond)->Iterations(5);
    benchmark::RegisterBenchmark("Load100Mipmapped/stb+gl", ReferenceLoad100)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    cTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // Yields 0 for a benchmark that did not run, for example one filtered out on the command line;
    // row then leaves its line out, which also avoids dividing by zero.
    auto time = [&](const std::string& name) {
        auto it = reporter.m_times.find(name);
        return it == reporter.m_times.end() ? 0.0 : it->second;
    };
    printf("\n%-28s %12s %12s %8s\n", "case", "ours us", "ref us", "ratio");
    auto row = [&](const std::string& label, const std::string& ours, const std::string& ref) {
        const double a = time(ours), b = time(ref);
        if (a > 0 && b > 0)
            printf("%-28s %12.1f %12.1f %8.2f\n", label.c_str(), a, b, a / b);
    };
    for (const tCase& c : Cases())
        row("LoadTga " + c.name, "LoadTga/ours/" + c.name, "LoadTga/stb/" + c.name);
    row("Resize 256->128 (box)", "Resize256to128/ours", "Resize256to128/stb");
    row("Load 100 x 256^2 mipmapped", "Load100Mipmapped/ours/iterations:5", "Load100Mipmapped/stb+gl/iterations:5");
    benchmark::Shutdown();
    return 0;
}

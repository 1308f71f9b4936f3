// cFont::Text of a 1,000-character line into the draw queue (no drawing: a full queue is only
// emptied), beside the reference: a plain loop that writes the same 4 vertices and 6 indices per
// glyph into arrays. Prints glyphs per second and ours / reference.
#include <benchmark/benchmark.h>

#include "render/Font.h"
#include "render/Render.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace
{
// A renderer whose flush empties the queue without drawing.
class cDiscardRender : public cRender
{
public:
    cDiscardRender()
    {
        m_config.nWidth = 640;
        m_config.nHeight = 480;
        AllocateQueue();
        SetClippingRect(nullptr);
        // cFont draws through this global pointer, so it is set only once the queue exists, and
        // the destructor clears it before freeing the queue. Only one such renderer can be in use
        // at a time.
        render = this;
    }
    ~cDiscardRender() override
    {
        render = nullptr;
        FreeQueue();
    }
    void Flush() override { DiscardQueue(); }
    void DrawMesh(const cMatrix4&, const tMeshVertex*, int, const uint16_t*, int, int) override {}
};

const std::string& Line()
{
    static std::string line;
    // Filled on the first call only. The letters run from A to Z and start again, ending on L at i
    // = 999, so each character has a glyph from SetUpFont.
    if (line.empty())
        for (int i = 0; i < 1000; ++i)
            line += char('A' + i % 26);
    return line;
}

void SetUpFont(cFont& font)
{
    font.m_nShader = 1;
    font.m_fCellWidth = 10;
    font.m_fCellHeight = 16;
    font.m_fSpaceWidth = 5;
    font.m_fSpacing = 1;
    font.m_nTextureWidth = font.m_nTextureHeight = 256;
    // Glyphs are indexed from character 33, so A lands at 32 and Z at 57. Their first values lie
    // one cell width of 10 apart.
    for (int c = 'A'; c <= 'Z'; ++c)
        font.m_glyphs[c - 33] = tFontGlyph{uint16_t((c - 'A') * 10), 16, 1, 8};
}

void Ours(benchmark::State& state)
{
    // Declared before the font so that it is destroyed after it.
    cDiscardRender r;
    cFont font;
    SetUpFont(font);
    // The pen leaves the screen after a few dozen glyphs: keep the line on it by scaling down.
    font.m_fScaleX = 0.05f;
    for (auto _ : state)
        font.Text(0.0f, 100.0f, Line().c_str());
    // The number 1 belongs to no loaded shader, so it is taken back before the font is destroyed.
    font.m_nShader = -1;
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
}

void Reference(benchmark::State& state)
{
    // Room for 1,000 glyphs, allocated outside the timed loop.
    std::vector<tRenderVertex> vertices(4000);
    std::vector<uint16_t> indices(6000);
    const float planeW = 50.1995f, planeH = 50.1995f, depth = 25.09975f;
    for (auto _ : state)
    {
        float pen = 0.0f;
        const std::string& line = Line();
        for (size_t i = 0; i < line.size(); ++i)
        {
            const int c = line[i];
            const float x0 = pen - 0.05f, x1 = x0 + 0.5f, y0 = 100.0f, y1 = 116.0f;
            const float u0 = float((c - 'A') * 10) / 255.0f, u1 = u0 + 10.0f / 255.0f;
            const float px[4] = {x0, x1, x1, x0}, py[4] = {y0, y0, y1, y1};
            const float tu[4] = {u0, u1, u1, u0}, tv[4] = {16 / 255.0f, 16 / 255.0f, 32 / 255.0f, 32 / 255.0f};
            tRenderVertex* v = &vertices[i * 4];
            // Moves screen pixels to a plane centred on the view, with y pointing up: x = 0
            // becomes -planeW / 2 and x = 640 becomes planeW / 2.
            for (int k = 0; k < 4; ++k)
                v[k] = tRenderVertex{(px[k] - 320.0f) * planeW / 640.0f, (240.0f - py[k]) * planeH / 480.0f, depth,
                                     0xFFFFFFFF, tu[k], tv[k]};
            uint16_t* ix = &indices[i * 6];
            // The last glyph starts at vertex 3,996, well within 16 bits.
            const uint16_t base = uint16_t(i * 4);
            const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
            for (int k = 0; k < 6; ++k)
                ix[k] = uint16_t(base + quad[k]);
            // Each glyph advances the pen by 0.45, so the line ends near x = 450, inside the
            // 640-pixel screen.
            pen += 9.0f * 0.05f;
        }
        // Without these three calls the compiler could drop the writes, as nothing reads the
        // arrays.
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
}

class cRateReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // Only measured runs are kept, not the averages that repetitions add. A run without the
        // counter is stored as 0, which main treats as no result.
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                m_rates[run.benchmark_name()] = run.counters.count("items_per_second")
                                                    ? double(run.counters.at("items_per_second"))
                                                    : 0.0;
    }
    std::map<std::string, double> m_rates;
};
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("FontText1000/ours", Ours);
    benchmark::RegisterBenchmark("FontText1000/plain-loop", Reference);
    cRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A benchmark that was filtered out is inserted here with rate 0, and the row is then not
    // printed.
    const double ours = reporter.m_rates["FontText1000/ours"], ref = reporter.m_rates["FontText1000/plain-loop"];
    printf("\n%-16s %14s %14s %16s\n", "case", "ours glyphs/s", "ref glyphs/s", "ours time / ref");
    // The rates are divided the other way round to give a ratio of times: 50 million glyphs a
    // second against 100 million prints 2.00, twice the time of the plain loop.
    if (ours > 0 && ref > 0)
        printf("%-16s %14.3g %14.3g %16.2f\n", "Text 1000", ours, ref, ref / ours);
    benchmark::Shutdown();
    return 0;
}

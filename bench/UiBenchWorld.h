#pragma once
// What the interface toolkit's benchmarks share: a renderer whose queue is only emptied, a font
// of fixed glyphs on a made-up shader, a nine-cell table, and the reporter that keeps each
// case's CPU time for the ours / reference table.
#include "foundation/debug/Memory.h"
#include "render/Font.h"
#include "render/Render.h"
#include "ui/Wnd.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace uibench
{
class cDiscardRender : public cRender
{
public:
    cDiscardRender()
    {
        m_config.nWidth = 640;
        m_config.nHeight = 480;
        AllocateQueue();
        SetClippingRect(nullptr);
        render = this;
        g_triangleShader = 3;
        g_lineShader = 1;
    }
    ~cDiscardRender() override
    {
        render = nullptr;
        FreeQueue();
    }
    void Flush() override { DiscardQueue(); }
    void DrawMesh(const cMatrix4&, const tMeshVertex*, int, const uint16_t*, int, int) override {}
};

inline cFont* MakeFont()
{
    const char* kTraceName = "uibench::MakeFont";
    cFont* font = SNEW cFont();
    font->m_nShader = 2;
    font->m_fCellWidth = 10;
    font->m_fCellHeight = 16;
    font->m_fSpaceWidth = 5;
    font->m_fSpacing = 1;
    font->m_nTextureWidth = font->m_nTextureHeight = 256;
    for (int c = 33; c <= 127; ++c)
        font->m_glyphs[c - 33] = tFontGlyph{uint16_t((c % 16) * 16), uint16_t((c / 16) * 16), 1, 8};
    return font;
}

inline tTexStruct NineCells()
{
    tTexStruct t = EmptyTexStruct();
    for (int s = 0; s < 4; ++s)
        for (int c = 0; c < 9; ++c)
            t.cell[s][c] = tImageCell{10 + c, 32, 8, 8};
    return t;
}

class cTimeReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                m_times[run.benchmark_name()].push_back(
                    run.GetAdjustedCPUTime()); // steadier than the wall clock on a shared machine
    }
    // The median of the repetitions (--benchmark_repetitions), so that one disturbed run on a
    // shared machine does not decide the ratio.
    double Time(const std::string& name)
    {
        std::vector<double>& t = m_times[name];
        if (t.empty())
            return 0.0;
        std::sort(t.begin(), t.end());
        return t.size() % 2 ? t[t.size() / 2] : 0.5 * (t[t.size() / 2 - 1] + t[t.size() / 2]);
    }
    std::map<std::string, std::vector<double>> m_times;
};

// One case: our side, the reference and the target ratio.
struct tCase
{
    const char* name;
    void (*ours)(benchmark::State&);
    void (*reference)(benchmark::State&);
    double target;
};

// Runs every case's two sides and prints the table of ratios.
template <size_t N> int RunCases(int argc, char** argv, const tCase (&cases)[N])
{
    benchmark::Initialize(&argc, argv);
    for (const tCase& c : cases)
    {
        benchmark::RegisterBenchmark((std::string(c.name) + "/ours").c_str(), c.ours);
        benchmark::RegisterBenchmark((std::string(c.name) + "/reference").c_str(), c.reference);
    }
    cTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printf("\n%-12s %16s %8s\n", "case", "ours / reference", "target");
    for (const tCase& c : cases)
    {
        const double ours = reporter.Time(std::string(c.name) + "/ours");
        const double ref = reporter.Time(std::string(c.name) + "/reference");
        if (ours > 0 && ref > 0)
            printf("%-12s %16.2f %8.2f\n", c.name, ours / ref, c.target);
    }
    benchmark::Shutdown();
    return 0;
}
} // namespace uibench

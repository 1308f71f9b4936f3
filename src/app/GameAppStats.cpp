// The developer overlay of engine statistics: label and value rows in columns, and the shader
// picker of "-debug". Byte counts are 64-bit and printed as such.
#include "app/GameApp.h"
#include "app/GameAppFlags.h"
#include "foundation/console/Console.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "foundation/input/Input.h"
#include "objects/ai/ObjBaseAI.h"
#include "render/Font.h"
#include "render/Render.h"
#include "render/ShaderManager.h"
#include "render/TextureManager.h"
#include "sound/QVSoundInterface.h"
#include "world/bsp/BspTree.h"
#include "world/light/LightEngine.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>

namespace
{
// Collects engine counters into positioned label and value rows and prints them with the
// application's font. DrawStatistics calls BuildStatisticsRows, which fills a caller-owned vector
// according to the global show flags, and the row layout class gives each entry its place in the
// order of the calls. The memory figures are read from the system afresh on each build, and only
// while the memory flag is set. The picker's key is handled on the same path, ahead of the rows,
// so it works with no statistics shown.
constexpr int kKeyP = 25;

// Sizes are in bytes and m_load is a whole percentage. A source that can't be read leaves its
// figures at 0 rather than failing.
struct tMemoryStatus
{
    unsigned long long m_load = 0, m_totalPhys = 0, m_availPhys = 0, m_totalPageFile = 0,
                       m_totalVirtual = 0, m_availVirtual = 0;
};

// From /proc/meminfo and /proc/self/status (kB values), with the address-space limit.
tMemoryStatus ReadMemoryStatus()
{
    tMemoryStatus s;
    unsigned long long total = 0, available = 0, swap = 0, vmSize = 0;
    if (FILE* f = fopen("/proc/meminfo", "r"))
    {
        char line[256];
        while (fgets(line, sizeof line, f))
        {
            unsigned long long kb = 0;
            // The literal prefix must match before the number is converted, so any other line
            // yields no conversion and falls through to the next test.
            if (sscanf(line, "MemTotal: %llu", &kb) == 1)
                total = kb * 1024;
            else if (sscanf(line, "MemAvailable: %llu", &kb) == 1)
                available = kb * 1024;
            else if (sscanf(line, "SwapTotal: %llu", &kb) == 1)
                swap = kb * 1024;
        }
        fclose(f);
    }
    if (FILE* f = fopen("/proc/self/status", "r"))
    {
        char line[256];
        while (fgets(line, sizeof line, f))
        {
            unsigned long long kb = 0;
            if (sscanf(line, "VmSize: %llu", &kb) == 1)
                vmSize = kb * 1024;
        }
        fclose(f);
    }
    s.m_totalPhys = total;
    s.m_availPhys = available;
    // The share of memory in use, cut to a whole number: 16 GB in total with 4 GB available gives
    // 75. A total of 0 would divide by zero, so it reports 0.
    s.m_load = total ? (unsigned long long)(100.0 * (1.0 - double(available) / double(total))) : 0;
    s.m_totalPageFile = total + swap;
    rlimit limit{};
    // Without a finite limit on the address space, 2^47 bytes (128 TiB) stands in as the total.
    s.m_totalVirtual = getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                           ? (unsigned long long)limit.rlim_cur
                           : (1ull << 47);
    // The values are unsigned, so a size above the total would wrap to a huge number; it gives 0
    // instead.
    s.m_availVirtual = s.m_totalVirtual > vmSize ? s.m_totalVirtual - vmSize : 0;
    return s;
}

// The layout of the rows: each moves down 12, and past y 200 the next starts a new column.
class cRows
{
public:
    // Keeps a reference, so the vector must outlive this object.
    explicit cRows(std::vector<cGameApp::tStatRow>& rows) : m_rows(rows) {}
    // The format is argument 3 because the hidden this pointer counts as the first.
    void Add(const char* label, const char* format, ...) __attribute__((format(printf, 3, 4)))
    {
        cGameApp::tStatRow row;
        // Advancing comes first, so a column starts at y 12. Its 17th row lands at 204, past the
        // limit, and the 18th goes to x 270, y 12.
        m_y += 12.0f;
        row.m_x = m_x;
        row.m_y = m_y;
        snprintf(row.m_label, sizeof row.m_label, "%s", label);
        va_list args;
        va_start(args, format);
        vsnprintf(row.m_value, sizeof row.m_value, format, args);
        va_end(args);
        m_rows.push_back(row);
        if (m_y > 200.0f)
        {
            m_x += 260.0f;
            m_y = 0.0f;
        }
    }

private:
    std::vector<cGameApp::tStatRow>& m_rows;
    float m_x = 10.0f;
    float m_y = 0.0f;
};
} // namespace

void cGameApp::BuildStatisticsRows(std::vector<tStatRow>& out)
{
    GUARD("cGameApp::BuildStatisticsRows");
    // Cleared before the early return, so an empty vector tells the caller that there is nothing
    // to draw.
    out.clear();
    if (!g_showStats && !g_showStatsEx && !g_showPosition && !g_showMemory)
        return;
    cRows rows(out);
    if (g_showPosition)
        rows.Add("camera position", "%.2f %.2f, %.2f", double(m_camera.m_vPos.x),
                 double(m_camera.m_vPos.y), double(m_camera.m_vPos.z));
    const tMemoryStatistics memory = GetMemoryStatistics();
    if (g_showStats || g_showStatsEx)
    {
        rows.Add("triangles", "%d", render ? int(render->m_nStatTriangles) : 0);
        rows.Add("fps", "%2f", double(m_fFps));
        rows.Add("flushes", "%d", render ? int(render->m_nStatFlushes) : 0);
        rows.Add("textures", "%d", textureManager ? textureManager->GetTextureCount() : 0);
        rows.Add("shaders", "%d", shaderManager ? shaderManager->GetShadersCount() : 0);
        rows.Add("memory", "%llu", (unsigned long long)memory.m_total);
    }
    if (g_showMemory)
    {
        const tMemoryStatus status = ReadMemoryStatus();
        rows.Add("smalloc", "%lld", (long long)memory.m_smalloc);
        rows.Add("sfree", "%lld", (long long)memory.m_sfree);
        rows.Add("snew", "%lld", (long long)memory.m_snew);
        rows.Add("sdelete", "%lld", (long long)memory.m_sdelete);
        rows.Add("mem.dwMemoryLoad", "%llu%%", status.m_load);
        rows.Add("mem.dwTotalPhys", "%llu", status.m_totalPhys);
        rows.Add("mem.dwAvailPhys", "%llu", status.m_availPhys);
        rows.Add("mem.dwTotalPageFile", "%llu", status.m_totalPageFile);
        rows.Add("mem.dwTotalVirtual", "%llu", status.m_totalVirtual);
        rows.Add("mem.dwAvailVirtual", "%llu", status.m_availVirtual);
    }
    if (g_showStatsEx)
    {
        // Without a world these rows are left out, not shown as 0, and the later ones move up.
        if (g_world)
        {
            rows.Add("visleafs", "%d", int(g_world->m_visibleLeafCount));
            rows.Add("vissurfs", "%d", int(g_world->m_visSurfaceInt));
        }
        int sounds = 0;
        if (g_soundInterface)
            g_soundInterface->Get(17, &sounds);
        if (g_world)
            rows.Add("numVisEnts", "%d", int(g_world->m_visibleEntityCount));
        rows.Add("dynamic lights", "%d", g_lightEngine ? g_lightEngine->GetDynamicLightCount() : 0);
        rows.Add("sound channels used", "%d", sounds);
        // Kept by the AI, which does not exist yet.
        rows.Add("tangos firing", "%d", g_nAttackingTangos);
    }
    UNGUARD;
}

void cGameApp::DrawStatistics()
{
    GUARD("cGameApp::DrawStatistics");
    // The picker's key, once per press, only with "-debug" and the console closed.
    if (m_bDebug && g_input && !(g_console && g_console->Opened()))
    {
        const int down = g_input->m_keyStates[kKeyP] ? 1 : 0;
        if (down && !m_bPickerLatch)
            m_bShaderPicker = !m_bShaderPicker;
        // Stored on every pass through this block, so a key held for three frames toggles once,
        // and its release arms the next press.
        m_bPickerLatch = down;
    }
    std::vector<tStatRow> rows;
    BuildStatisticsRows(rows);
    if (rows.empty() || !m_pFont)
        return;
    m_pFont->m_colour = 0xffffffff;
    for (const tStatRow& row : rows)
    {
        // Text goes through "%s" because a value such as "75%" holds a percent sign that would
        // otherwise be read as a format.
        m_pFont->TextF(row.m_x, row.m_y, "%s", row.m_label);
        m_pFont->TextF(row.m_x + 160.0f, row.m_y, "%s", row.m_value);
    }
    UNGUARD;
}

// The stand-in for the game's frame, until the game's own frame loop and frame drawing exist:
// the framework's camera step, then one frame with the level and its path grid as lines, a
// status line, the console, and the screenshot key. Kept small on purpose; the game's frame
// replaces all of it.
#include "app/GameApp.h"
#include "app/GameAppFlags.h"
#include "app/InputScript.h"
#include "foundation/console/Console.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/input/Input.h"
#include "platform/Time.h"
#include "render/Font.h"
#include "render/Render.h"
#include "render/RenderInterface.h"
#include "render/ShaderManager.h"
#include "sound/QVSoundInterface.h"
#include "world/bsp/BspTree.h"
#include "world/light/LightEngine.h"
#include "world/path/PathGrid.h"

#include <cstring>

namespace
{
// Scan code of Print Screen.
constexpr int kKeyPrintScreen = 183;
// The grid's links, its nodes and the marker nodes, as "rPathGrid" 1 shows them.
constexpr int kPathGridDisplay = 37;

// The lines the grid gives while it is drawn, checked against last frame's as they come: while
// they match nothing is copied; at the first difference the matching ones are copied and the
// rest recorded.
struct tGridRecording
{
    const std::vector<cGameApp::tGridLine>* m_before = nullptr;
    std::vector<cGameApp::tGridLine>* m_given = nullptr;
    size_t m_count = 0;
    bool m_same = false;
};
tGridRecording* s_recording = nullptr;

void RecordPathLine(const cVector3& from, const cVector3& to, uint32_t colour)
{
    tGridRecording* r = s_recording;
    if (!r)
        return;
    const cGameApp::tGridLine line{{from.x, from.y, from.z}, {to.x, to.y, to.z}, colour};
    if (r->m_same)
    {
        if (r->m_count < r->m_before->size() &&
            memcmp(&(*r->m_before)[r->m_count], &line, sizeof line) == 0)
        {
            ++r->m_count;
            return;
        }
        r->m_same = false;
        r->m_given->assign(r->m_before->begin(), r->m_before->begin() + long(r->m_count));
    }
    r->m_given->push_back(line);
    ++r->m_count;
}

uint32_t Mix(uint32_t h, uint32_t word)
{
    h ^= word;
    h *= 0x9E3779B1u;
    return h ^ (h >> 15);
}

// The sides of the view a view-space point lies beyond, one bit a side.
int OutCodes(const cCamera& camera, const cVector3& p)
{
    // Wider than the view by a few percent and a little more: a line that ends just beyond an
    // edge may still light the edge's pixels, and the renderer rounds its own projection.
    constexpr float kWiden = 1.05f;
    constexpr float kSlack = 0.05f;
    const float x = camera.m_fTanX * kWiden * p.z + kSlack;
    const float y = camera.m_fTanY * kWiden * p.z + kSlack;
    int codes = 0;
    codes |= p.z < camera.m_fZNear * 0.5f ? 0x01 : 0;
    codes |= p.z > camera.m_fZFar * kWiden ? 0x02 : 0;
    codes |= p.x < -x ? 0x04 : 0;
    codes |= p.x > x ? 0x08 : 0;
    codes |= p.y < -y ? 0x10 : 0;
    codes |= p.y > y ? 0x20 : 0;
    return codes;
}
} // namespace

void cGameApp::cLineSet::Clear()
{
    m_nCount = 0;
    if (++m_stamp == 0)
    {
        // The stamp wrapped: stale entries could pass for this frame's.
        for (tEntry& e : m_table)
            e.m_stamp = 0;
        m_stamp = 1;
    }
}

void cGameApp::cLineSet::Grow()
{
    std::vector<tEntry> old;
    old.swap(m_table);
    m_table.assign(old.empty() ? 4096 : old.size() * 2, tEntry{});
    const size_t mask = m_table.size() - 1;
    for (const tEntry& e : old)
    {
        if (e.m_stamp != m_stamp)
            continue;
        uint32_t h = e.m_colour;
        for (float f : e.m_ends)
        {
            uint32_t bits;
            memcpy(&bits, &f, sizeof bits);
            h = Mix(h, bits);
        }
        size_t i = h & mask;
        while (m_table[i].m_stamp == m_stamp)
            i = (i + 1) & mask;
        m_table[i] = e;
    }
}

int cGameApp::cLineSet::Insert(const cVector3& from, const cVector3& to, uint32_t colour)
{
    // The ends in one order, whichever order they came in.
    const float a[3] = {from.x, from.y, from.z};
    const float b[3] = {to.x, to.y, to.z};
    tEntry entry;
    const bool swap = memcmp(a, b, sizeof a) > 0;
    memcpy(entry.m_ends, swap ? b : a, sizeof a);
    memcpy(entry.m_ends + 3, swap ? a : b, sizeof b);
    entry.m_colour = colour;
    entry.m_stamp = m_stamp;
    // At most half full, so a probe always ends at a free slot.
    if (size_t(m_nCount + 1) * 2 > m_table.size())
        Grow();
    uint32_t h = colour;
    for (float f : entry.m_ends)
    {
        uint32_t bits;
        memcpy(&bits, &f, sizeof bits);
        h = Mix(h, bits);
    }
    const size_t mask = m_table.size() - 1;
    for (size_t i = h & mask;; i = (i + 1) & mask)
    {
        tEntry& slot = m_table[i];
        if (slot.m_stamp != m_stamp)
        {
            slot = entry;
            ++m_nCount;
            return 1;
        }
        if (slot.m_colour == colour && memcmp(slot.m_ends, entry.m_ends, sizeof entry.m_ends) == 0)
            return 0;
    }
}

bool cGameApp::LineOutsideView(const cCamera& camera, const cVector3& from, const cVector3& to)
{
    // A parallel view has no depth-scaled sides; it draws everything.
    if (camera.m_nProjection != 0)
        return false;
    cVector3 a, b;
    TransformPoint(from, camera.m_mView, a);
    TransformPoint(to, camera.m_mView, b);
    // Both ends beyond the same side: no part of the line can be seen.
    return (OutCodes(camera, a) & OutCodes(camera, b)) != 0;
}

const tGameHostOps* g_gameHost = nullptr;

int cGameApp::MainLoop()
{
    GUARD("cGameApp::MainLoop");
    if (g_gameHost)
    {
        const double t = m_clock.Time();
        const double step = t - m_prevPass;
        m_prevPass = t;
        if (g_useSleep)
            Sleep(1);
        StepInputScript(g_hWnd, m_nFramesDrawn);
        g_gameHost->m_frame(*this, step);
        if (m_nFrameLimit > 0 && m_nHostFrames >= m_nFrameLimit)
            m_bQuit = 1;
        if (m_bQuit || m_bCloseRequest)
        {
            m_bQuit = 1;
            return 0;
        }
        return 1;
    }
    if (g_input)
        g_input->Refresh();
    int go = cFrameWork::MainLoop();
    UpdateConsole();
    // The sound step: the listener follows the camera, then every sound is refreshed.
    SoundListenerFrame(m_camera.m_vPos, m_camera.m_vDir, m_camera.m_vUp, &m_camera.m_mView);
    DrawFrame();
    if (m_nFrameLimit > 0 && m_nFramesDrawn >= m_nFrameLimit)
        go = 0;
    return go;
    UNGUARD;
}

void cGameApp::DrawPathGrid()
{
    GUARD("cGameApp::DrawPathGrid");
    m_nGridLinesQueued = 0;
    cPathGrid* grid = GetPathGrid();
    if (!grid || !render)
        return;
    const tPathDrawLine saved = g_pathDrawLine;
    g_pathDrawLine = RecordPathLine;
    m_gridGiven.clear();
    tGridRecording recording;
    recording.m_before = &m_gridGivenBefore;
    recording.m_given = &m_gridGiven;
    recording.m_same = m_bGridUniqueValid;
    s_recording = &recording;
    grid->DrawGrid(m_camera.m_vPos, kPathGridDisplay);
    s_recording = nullptr;
    g_pathDrawLine = saved;
    // Each line once, in the order first given: a link comes from both of its ends.
    const bool same = recording.m_same && recording.m_count == m_gridGivenBefore.size();
    if (!same && recording.m_same)
        m_gridGiven.assign(m_gridGivenBefore.begin(),
                           m_gridGivenBefore.begin() + long(recording.m_count));
    if (!same)
    {
        ++m_nGridRebuilds;
        m_gridUnique.clear();
        m_gridLines.Clear();
        for (const tGridLine& line : m_gridGiven)
            if (m_gridLines.Insert(cVector3(line.m_from[0], line.m_from[1], line.m_from[2]),
                                   cVector3(line.m_to[0], line.m_to[1], line.m_to[2]),
                                   line.m_colour))
                m_gridUnique.push_back(line);
        m_gridGiven.swap(m_gridGivenBefore);
        m_bGridUniqueValid = true;
    }
    // Lines wholly outside the view are not queued.
    for (const tGridLine& line : m_gridUnique)
    {
        const cVector3 from(line.m_from[0], line.m_from[1], line.m_from[2]);
        const cVector3 to(line.m_to[0], line.m_to[1], line.m_to[2]);
        if (LineOutsideView(m_camera, from, to))
            continue;
        render->DrawLine3D(from, to, line.m_colour);
        ++m_nGridLinesQueued;
    }
    UNGUARD;
}

void cGameApp::DrawFrame()
{
    GUARD("cGameApp::DrawFrame");
    if (!render)
        return;
    if (shaderManager)
        shaderManager->Animate(float(uint32_t(GetTickCount() - m_startTick)) * 0.001f);
    if (!render->BeginFrame(0xFF000000))
        return;
    render->SetCamera(&m_camera);
    // The level by its zones ("rZones" 0: by the frustum alone), then its path grid over it.
    if (g_world && m_bDrawLevel)
    {
        // The light appearances run on the application's clock until the game client sets it.
        if (g_lightEngine)
            g_lightEngine->m_currentTime = float(uint32_t(GetTickCount() - m_startTick)) * 0.001f;
        DrawBspFrame(g_world);
    }
    DrawPathGrid();
    // Our own status line until the game's statistics exist.
    if (m_pFont)
    {
        m_pFont->m_colour = 0xFFFFFFFF;
        m_pFont->TextF(4.0f, 4.0f, "%.1f fps  %s", double(m_fFps), GetCameraModelName());
    }
    DrawConsole();
    ++m_nFramesDrawn;
    if (!render->EndFrame(1) && renderInterface)
        renderInterface->ResetRender(g_hWnd, render->m_nApi, &renderInterface->m_displayConfig, 0);
    if (render && m_nFramesDrawn == 1 && m_bSnapshotFirst)
        render->SnapShoot();
    // One screenshot per press.
    const int printScreen = g_input && g_input->m_keyStates[kKeyPrintScreen] ? 1 : 0;
    if (printScreen && !m_bPrintScreenLatch && render)
        render->SnapShoot();
    m_bPrintScreenLatch = printScreen;
    UNGUARD;
}

int cGameApp::SlowEnough(double step)
{
    GUARD("cGameApp::SlowEnough");
    // A stall or a restarted clock is not one huge frame: the timing starts again.
    if (step > 1.0 || step < 0.0)
    {
        step = 0.0;
        m_accumulated = m_lastFrame = m_clock.Time();
        m_bPacingRestart = 1;
    }
    m_accumulated += step;
    const double elapsed = m_accumulated - m_lastFrame;
    const double period = 1.0 / double(m_nMaxFps);
    if (period > elapsed)
    {
        WaitForFrame(period - elapsed);
        return 0;
    }
    g_frameTime = g_fixedFrameTime > 0.0f ? double(g_fixedFrameTime) : elapsed;
    m_lastFrame = m_accumulated;
    if (!m_bPacingRestart)
        m_pacing.Add(elapsed);
    m_bPacingRestart = 0;
    return 1;
    UNGUARD;
}

void cGameApp::WaitForFrame(double remaining)
{
    // A sleep ends late by the scheduler's wake-up, never early: the thread sleeps until a
    // millisecond before the frame is due, then again until a tenth of a millisecond before it,
    // and the loop's passes wait out the rest on the clock. Spinning the whole last millisecond
    // would cost a tenth of a core at 100 frames a second, a server with nobody on it included.
    constexpr double kFirstWake = 0.001;
    constexpr double kLastWait = 0.0001;
    // The time this pass has already taken since its step was measured.
    const double since = m_clock.Time() - m_prevPass;
    if (since > 0.0 && since < remaining)
        remaining -= since;
    else if (since >= remaining)
        return;
    double sleep = 0.0;
    if (remaining > kFirstWake + kLastWait)
        sleep = remaining - kFirstWake;
    else if (remaining > kLastWait)
        sleep = remaining - kLastWait;
    if (sleep <= 0.0)
        return;
    int64_t now = 0, frequency = 1;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    SleepUntilCounter(now + int64_t(sleep * double(frequency)));
}

void cGameApp::tFramePacing::Add(double seconds)
{
    const double us = seconds * 1e6;
    const size_t bin = us < 0.0 ? 0 : size_t(us / kBinMicroseconds);
    ++m_bins[bin < kBins ? bin : kBins - 1];
    ++m_count;
    m_sum += seconds;
    if (seconds > m_max)
        m_max = seconds;
}

double cGameApp::tFramePacing::Percentile(double share) const
{
    if (!m_count)
        return 0.0;
    const uint64_t wanted = uint64_t(share * double(m_count) + 0.999999);
    uint64_t seen = 0;
    for (size_t i = 0; i < kBins; ++i)
    {
        seen += m_bins[i];
        if (seen >= wanted)
            return double(i + 1) * kBinMicroseconds * 1e-6; // the bin's upper edge
    }
    return m_max;
}

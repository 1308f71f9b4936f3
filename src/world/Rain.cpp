// cBspRain: loading, scaling and saving the RAIN chunk, and the rain's drawing.

#include "world/Rain.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/File.h"
#include "platform/Crt.h"
#include "platform/Time.h"
#include "render/Render.h"
#include "world/bsp/BspServices.h"
#include "world/bsp/BspTree.h"

#include <cmath>
#include <cstring>

// Seconds on the rain clock at the latest Draw. Draw sets it before any leaf is drawn, so DrawLeaf
// and DrawSlops judge all splashes of a frame by the same time.
float g_rainTime = 0.0f;

namespace
{
const char kDefaultRainShader[] = "DefaultRainShader";

// Reads the chunk field by field; every read is checked against the bytes left.
class cRainReader
{
public:
    cRainReader(const uint8_t* data, size_t size) : m_data(data), m_size(size), m_pos(0) {}
    size_t Left() const { return m_size - m_pos; }
    size_t Pos() const { return m_pos; }
    // Copies nothing and leaves the position alone when too few bytes are left. A count of 0
    // succeeds without touching the data, which may be null then.
    bool Bytes(void* out, size_t count)
    {
        if (count > Left())
            return false;
        if (count)
            std::memcpy(out, m_data + m_pos, count);
        m_pos += count;
        return true;
    }
    template <class T> bool Get(T& value) { return Bytes(&value, sizeof(T)); }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos;
};

void Put(std::vector<uint8_t>& out, const void* data, size_t size)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    out.insert(out.end(), p, p + size);
}

template <class T> void PutValue(std::vector<uint8_t>& out, const T& value)
{
    Put(out, &value, sizeof(T));
}

// Doubles one 8-bit channel, caps it at 255 and leaves it at its own bit position, so that results
// can be or-ed together: 0x40 becomes 0x80, 0x90 becomes 0xff.
uint32_t DoubledChannel(uint32_t colour, int shift)
{
    const uint32_t c = ((colour >> shift) & 0xffu) * 2u;
    return (c > 255u ? 255u : c) << shift;
}
} // namespace

cBspRain::cBspRain()
{
    GUARD("cBspRain::cBspRain");
    m_version = kVersion;
    m_spare = 0;
    m_width = kDefaultWidth;
    std::memset(m_rainShaderName, 0, sizeof(m_rainShaderName));
    std::memset(m_splashShaderName, 0, sizeof(m_splashShaderName));
    std::snprintf(m_rainShaderName, sizeof(m_rainShaderName), "%s", kDefaultRainShader);
    m_rainShader = -1;
    m_splashShader = -1;
    m_lastSpawn = 0.0f;
    m_spawnStarted = 0;
    m_tree = nullptr;
    m_cameraPos.Set(0.0f, 0.0f, 0.0f);
    m_cameraDir.Set(0.0f, 0.0f, 1.0f);
    m_side.Set(0.0f, 0.0f, 0.0f);
    m_cappedSpawns = 0;
    m_streaks = nullptr;
    m_streakCount = 0;
    m_leafLists = nullptr;
    m_leafListCount = 0;
    std::memset(m_splashes, 0, sizeof(m_splashes));
    m_splashCount = 0;
    m_baseTick = GetTickCount();
    g_rainTime = 0.0f;
    CreateSlopMesh();
    UNGUARD;
}

cBspRain::~cBspRain()
{
    GUARD("cBspRain::~cBspRain");
    Free();
    UNGUARD;
}

// The handles go back to -1 even without render services, so a second call deletes nothing twice.
void cBspRain::ReleaseShaders()
{
    if (g_bspRenderServices)
    {
        if (m_rainShader != -1)
            g_bspRenderServices->DeleteShader(m_rainShader);
        if (m_splashShader != -1)
            g_bspRenderServices->DeleteShader(m_splashShader);
    }
    m_rainShader = -1;
    m_splashShader = -1;
}

// Returns the rain to its unloaded state with default width and shader name; the tree, leaf count
// and clock stay. It also serves a load that failed halfway, as the leaf lists are zeroed on
// allocation and unread ones have null indices.
void cBspRain::Free()
{
    GUARD("cBspRain::Free");
    ReleaseShaders();
    std::memset(m_rainShaderName, 0, sizeof(m_rainShaderName));
    std::memset(m_splashShaderName, 0, sizeof(m_splashShaderName));
    std::snprintf(m_rainShaderName, sizeof(m_rainShaderName), "%s", kDefaultRainShader);
    m_width = kDefaultWidth;
    if (m_streaks)
        SFREE(m_streaks);
    m_streaks = nullptr;
    m_streakCount = 0;
    if (m_leafLists)
    {
        for (int i = 0; i < m_leafListCount; ++i)
            if (m_leafLists[i].m_indices)
                SFREE(m_leafLists[i].m_indices);
        SFREE(m_leafLists);
    }
    m_leafLists = nullptr;
    // The list count follows the tree (SetMap), not the loaded data.
    m_splashCount = 0;
    UNGUARD;
}

// Comes before Load: the loader reads one streak list per leaf counted here and checks surface
// numbers against this tree. Free walks the lists by the same count, so it has to stay unchanged
// while lists are loaded.
void cBspRain::SetMap(cBspTree* tree)
{
    m_tree = tree;
    m_leafListCount = tree ? tree->m_leafCount : 0;
}

// Scales the streak positions only; m_width and the splash mesh keep their size. SaveToMemory
// takes the same factor as unscale to undo this.
void cBspRain::Scale(float factor)
{
    for (int i = 0; i < m_streakCount; ++i)
    {
        m_streaks[i].m_top.m_pos = VectorScale(m_streaks[i].m_top.m_pos, factor);
        m_streaks[i].m_bottom.m_pos = VectorScale(m_streaks[i].m_bottom.m_pos, factor);
    }
}

// Takes everything from the file's current position to its end. Failures up to the read leave the
// present rain untouched, while LoadFromMemory drops it before looking at the new bytes.
int cBspRain::Load(cFile* file, int loadShaders)
{
    GUARD("cBspRain::Load");
    if (!file)
        return 0;
    const int start = file->GetPos();
    const int size = file->GetSize();
    if (start < 0 || size < start)
        return 0;
    std::vector<uint8_t> bytes((size_t)(size - start));
    if (!bytes.empty() && file->Read(bytes.data(), (int)bytes.size()) != (int)bytes.size())
        return 0;
    const int result = LoadFromMemory(bytes.data(), bytes.size(), loadShaders);
    return result;
    UNGUARD;
}

// Reads in the order SaveToMemory writes: version, streak count, streaks, width, one index list
// per leaf, the two shader names and the spare value. Whatever is wrong with the bytes, the rain
// ends up without streaks, since the old data is freed first and a partial load is freed again.
int cBspRain::LoadFromMemory(const uint8_t* data, size_t size, int loadShaders)
{
    GUARD("cBspRain::LoadFromMemory");
    const int leafCount = m_leafListCount;
    Free();
    m_leafListCount = leafCount;
    if (!data && size)
        return 0;
    cRainReader in(data, size);
    float version = 0.0f;
    if (!in.Get(version))
        return 0;
    if (version != kVersion)
    {
        LogPrintf(LOG_BSP, "rain invalid version %f. Current is %f\n", (double)version,
                  (double)kVersion);
        return 0;
    }
    m_version = version;
    int32_t count = 0;
    // The streak count must fit the bytes that follow; a bad chunk never allocates beyond them.
    if (!in.Get(count) || count <= 0 || (uint64_t)count > in.Left() / sizeof(tRainStreak))
        return 0;
    const int surfaceCount = m_tree ? m_tree->m_surfaceCount : 0;
    m_streaks = static_cast<tRainStreak*>(SMALLOC(sizeof(tRainStreak) * (size_t)count));
    m_streakCount = count;
    bool ok = in.Bytes(m_streaks, sizeof(tRainStreak) * (size_t)count);
    for (int i = 0; ok && i < count; ++i)
    {
        const int32_t s = m_streaks[i].m_surface;
        // -1 stands for no surface, and DrawSlops then starts from white. Other numbers go on to
        // the tree's GetSurfaceColor, so they are tested here; without a tree only -1 passes.
        if (s != -1 && (s < 0 || s >= surfaceCount))
        {
            LogPrintf(LOG_BSP, "rain streak %d names surface %d of %d\n", i, s, surfaceCount);
            ok = false;
        }
    }
    ok = ok && in.Get(m_width);
    if (ok && m_leafListCount > 0)
    {
        m_leafLists = static_cast<tRainLeafList*>(
            SMALLOC(sizeof(tRainLeafList) * (size_t)m_leafListCount));
        std::memset(m_leafLists, 0, sizeof(tRainLeafList) * (size_t)m_leafListCount);
    }
    for (int leaf = 0; ok && leaf < m_leafListCount; ++leaf)
    {
        int32_t n = 0;
        // Each index takes two bytes. Comparing with half the bytes left bounds n before the
        // allocation, which is why the read of the indices below needs no test.
        if (!in.Get(n) || n < 0 || (uint64_t)n > in.Left() / 2)
        {
            LogPrintf(LOG_BSP, "rain leaf %d: bad list of %d streaks\n", leaf, n);
            ok = false;
            break;
        }
        tRainLeafList& list = m_leafLists[leaf];
        list.m_count = n;
        if (n == 0)
            continue;
        list.m_indices = static_cast<uint16_t*>(SMALLOC(sizeof(uint16_t) * (size_t)n));
        in.Bytes(list.m_indices, sizeof(uint16_t) * (size_t)n);
        // DrawLeaf and DrawLeafWire index m_streaks with these values without a further test. The
        // indices are 16 bits wide, so a list can name streaks 0 to 65535 at most.
        for (int k = 0; k < n; ++k)
            if (list.m_indices[k] >= count)
            {
                LogPrintf(LOG_BSP, "rain leaf %d lists streak %d of %d\n", leaf,
                          list.m_indices[k], count);
                ok = false;
                break;
            }
    }
    ok = ok && in.Bytes(m_rainShaderName, kNameSize) && in.Bytes(m_splashShaderName, kNameSize) &&
         in.Get(m_spare);
    if (!ok)
    {
        Free();
        return 0;
    }
    // The name fields are copied whole from the data and may fill all kNameSize bytes, so the last
    // byte is forced to zero before LoadShader gets them as strings.
    m_rainShaderName[kNameSize - 1] = 0;
    m_splashShaderName[kNameSize - 1] = 0;
    m_baseTick = GetTickCount();
    m_spawnStarted = 0;
    m_lastSpawn = 0.0f;
    if (loadShaders && !LoadShaders())
        return 0;
    return 1;
    UNGUARD;
}

// Tries the stored name first, then the defaults in turn. Without render services it succeeds and
// loads no shader; with both handles at -1 Draw emits no textured streaks or splashes.
int cBspRain::LoadShaders()
{
    GUARD("cBspRain::LoadShaders");
    cBspRenderServices* sv = g_bspRenderServices;
    if (!sv)
        return 1;
    sv->BeginShadersLoad();
    m_rainShader = m_rainShaderName[0] ? sv->LoadShader(m_rainShaderName) : -1;
    if (m_rainShader == -1)
        m_rainShader = sv->LoadShader(kDefaultRainShader);
    if (m_rainShader == -1)
        m_rainShader = sv->LoadShader("DefaultBSPShader");
    if (m_rainShader == -1)
    {
        sv->EndShadersLoad();
        RAISE_ERROR(LOG_BSP, "coudn't load any suitable shader for rain\n");
    }
    m_splashShader = m_splashShaderName[0] ? sv->LoadShader(m_splashShaderName) : -1;
    if (m_splashShader == -1)
        m_splashShader = sv->LoadShader("DefaultFXShader");
    if (m_splashShader == -1)
    {
        sv->EndShadersLoad();
        RAISE_ERROR(LOG_BSP, "coudn't load any suitable shader for rain slop\n");
    }
    sv->EndShadersLoad();
    return 1;
    UNGUARD;
}

// Writes what LoadFromMemory reads. With no streaks only version and count are written, and the
// loader refuses a count of 0.
void cBspRain::SaveToMemory(std::vector<uint8_t>& out, float unscale) const
{
    GUARD("cBspRain::SaveToMemory");
    const float version = kVersion;
    PutValue(out, version);
    PutValue(out, m_streakCount);
    if (m_streakCount == 0)
        return;
    for (int i = 0; i < m_streakCount; ++i)
    {
        tRainStreak s = m_streaks[i];
        if (unscale != 1.0f)
        {
            // Divided, not multiplied by the reciprocal: (x * s) / s gives x back more often.
            for (int a = 0; a < 3; ++a)
            {
                s.m_top.m_pos[a] /= unscale;
                s.m_bottom.m_pos[a] /= unscale;
            }
        }
        PutValue(out, s);
    }
    PutValue(out, m_width);
    for (int leaf = 0; leaf < m_leafListCount; ++leaf)
    {
        // Without loaded lists each leaf still gets a count of 0, because the loader expects one
        // count per leaf.
        const int32_t n = m_leafLists ? m_leafLists[leaf].m_count : 0;
        PutValue(out, n);
        if (n)
            Put(out, m_leafLists[leaf].m_indices, sizeof(uint16_t) * (size_t)n);
    }
    Put(out, m_rainShaderName, kNameSize);
    Put(out, m_splashShaderName, kNameSize);
    PutValue(out, m_spare);
    UNGUARD;
}

int cBspRain::Save(FILE* file) const
{
    GUARD("cBspRain::Save");
    if (!file)
        return 0;
    std::vector<uint8_t> bytes;
    SaveToMemory(bytes);
    return fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() ? 1 : 0;
    UNGUARD;
}

// --- drawing ---

float cBspRain::Now() const
{
    // Starts at one second, so the zero splash times of a fresh chunk lie in the past.
    return 1.0f + (float)(uint32_t)(GetTickCount() - m_baseTick) * 0.001f;
}

void cBspRain::CreateSlopMesh()
{
    // Only the alpha byte matters, as DrawSlops replaces the colour. It falls from 0xff in the
    // middle to 0 at the rim.
    static const uint32_t kRingColour[3] = {0xff000000u, 0x88000000u, 0x00000000u};
    for (int i = 0; i < 5; ++i)
    {
        const float a = (float)i * 0.62831855f;
        const float s = std::sin(a), c = std::cos(a);
        const cVector3 ring[3] = {cVector3(0.0f, 0.0f, 0.0f),
                                  cVector3(0.125f * s, 0.07f, 0.125f * c),
                                  cVector3(0.25f * s, 0.25f, 0.25f * c)};
        // Ring r takes slots 5 * r to 5 * r + 4. Ring 0 has all five vertices in one point,
        // differing only in u; the outer rings lie 0.125 and 0.25 out, at heights 0.07 and 0.25.
        for (int r = 0; r < 3; ++r)
        {
            tDecalVertex& v = m_slopTemplate[5 * r + i];
            v.m_pos = ring[r];
            v.m_colour = kRingColour[r];
            v.m_u = (float)i * 0.2f;
            v.m_v = (float)r * 0.5f;
        }
    }
    int k = 0;
    for (int i = 0; i < 5; ++i)
    {
        const int j = (i + 1) % 5;
        // One triangle joins the middle to ring 1, since ring 0 has no width, and two fill the
        // strip to ring 2. Nine indices for each of five steps make the 45 that DrawSlops passes;
        // for i = 4, j is 0 and the first triangle is 4, 9, 5.
        const int tri[9] = {i, 5 + i, 5 + j, 5 + i, 10 + i, 10 + j, 5 + i, 10 + j, 5 + j};
        for (int t : tri)
            m_slopIndices[k++] = (uint16_t)t;
    }
    std::memcpy(m_slopWork, m_slopTemplate, sizeof(m_slopWork));
}

// Widens the streak by m_side both ways, in the order top minus, top plus, bottom plus, bottom
// minus, so that neighbours in the array share an edge. u runs from 0 to 0.5 across; v stays as
// stored. Draw has to set m_side first.
void cBspRain::QuadOf(const tRainStreak& streak, tBspVertex quad[4]) const
{
    quad[0] = streak.m_top;
    quad[0].m_pos = VectorSubtract(streak.m_top.m_pos, m_side);
    quad[0].m_uv[0] = 0.0f;
    quad[1] = streak.m_top;
    quad[1].m_pos = VectorAdd(streak.m_top.m_pos, m_side);
    quad[1].m_uv[0] = 0.5f;
    quad[2] = streak.m_bottom;
    quad[2].m_pos = VectorAdd(streak.m_bottom.m_pos, m_side);
    quad[2].m_uv[0] = 0.5f;
    quad[3] = streak.m_bottom;
    quad[3].m_pos = VectorSubtract(streak.m_bottom.m_pos, m_side);
    quad[3].m_uv[0] = 0.0f;
}

// Runs a frame in a fixed order: clock, side vector, new splashes, streaks, and last the splashes
// those streaks queued.
void cBspRain::Draw()
{
    GUARD("cBspRain::Draw");
    if (!m_tree || !render || m_streakCount <= 0)
        return;
    const float now = Now();
    g_rainTime = now;
    if (!m_spawnStarted)
    {
        // The first frame spawns nothing: the spawn clock starts here.
        m_lastSpawn = now;
        m_spawnStarted = 1;
    }

    m_cameraPos = m_tree->m_viewPos;
    m_cameraDir = m_tree->m_viewDir;
    // Horizontal and at right angles to the view direction, so the quads turn with the camera.
    // Looking straight up or down gives a zero vector, which is not normalised, and the streaks
    // then have no width.
    cVector3 side(m_cameraDir.z, 0.0f, -m_cameraDir.x);
    const float length = side.Length();
    if (length != 0.0f)
        side = VectorScale(side, 1.0f / length);
    m_side = VectorScale(side, m_width * 0.5f);

    // On average every streak is picked once in two seconds. After a long pause the count is
    // capped: a pick only restarts a splash, so more than two rounds show nothing new.
    m_splashCount = 0;
    // With 200 streaks this is 100 picks a second. After 0.035 seconds 3.5 are due: 3 are made and
    // m_lastSpawn moves on by 0.03, so the remaining 0.005 seconds count towards the next frame.
    const float perSecond = (float)m_streakCount * 0.5f;
    const double wanted = (double)perSecond * (double)(now - m_lastSpawn);
    int64_t n = wanted > 0.0 ? (int64_t)wanted : 0;
    if (n > 2 * (int64_t)m_streakCount)
    {
        n = 2 * (int64_t)m_streakCount;
        m_lastSpawn = now;
        ++m_cappedSpawns;
    }
    else
        m_lastSpawn += (float)n / perSecond;
    for (int64_t i = 0; i < n; ++i)
    {
        tRainStreak& s = m_streaks[rand() % m_streakCount];
        // A streak picked while its splash still runs is left alone, so picking it twice in a
        // frame changes nothing.
        if ((s.m_flags & RAIN_SPLASHES) && now > s.m_splashTime + kSplashTime)
            s.m_splashTime = now;
    }

    if (m_tree->m_drawMode & 1)
    {
        if (m_rainShader >= 0)
        {
            render->SetShader(m_rainShader);
            for (int i = 0; i < m_tree->m_visibleLeafCount; ++i)
                DrawLeaf(m_tree->m_visibleLeaves[i]);
        }
    }
    else
    {
        // The wire view finds its leaves by their frame stamp. It queues no splashes, so DrawSlops
        // returns at once.
        const int32_t frame = (int32_t)m_tree->m_frameCounter;
        for (int l = 0; l < m_tree->m_leafCount; ++l)
            if (m_tree->m_leaves[l].m_frame == frame)
                DrawLeafWire(l);
    }
    DrawSlops();
    UNGUARD;
}

void cBspRain::DrawLeaf(int leaf)
{
    if (leaf < 0 || leaf >= m_leafListCount || !m_leafLists)
        return;
    static const uint16_t kQuadIndices[6] = {0, 1, 2, 0, 2, 3};
    const int32_t frame = (int32_t)m_tree->m_frameCounter;
    const float now = g_rainTime;
    const tRainLeafList& list = m_leafLists[leaf];
    for (int k = 0; k < list.m_count; ++k)
    {
        const int index = list.m_indices[k];
        tRainStreak& s = m_streaks[index];
        // A streak may be listed in several leaves; the stamp makes sure it is drawn, and its
        // splash queued, once per frame.
        if (s.m_frame == frame)
            continue;
        s.m_frame = frame;
        tBspVertex quad[4];
        QuadOf(s, quad);
        render->PushDynamicElements(quad, 4, kQuadIndices, 6, (int)sizeof(tBspVertex), 0);
        if (now >= s.m_splashTime && now < s.m_splashTime + kSplashTime)
            AddSlop(index);
    }
}

void cBspRain::DrawLeafWire(int leaf)
{
    if (leaf < 0 || leaf >= m_leafListCount || !m_leafLists)
        return;
    const uint32_t kRed = 0xffff0000u;
    const int32_t frame = (int32_t)m_tree->m_frameCounter;
    const tRainLeafList& list = m_leafLists[leaf];
    for (int k = 0; k < list.m_count; ++k)
    {
        tRainStreak& s = m_streaks[list.m_indices[k]];
        if (s.m_frame == frame)
            continue;
        s.m_frame = frame;
        tBspVertex quad[4];
        QuadOf(s, quad);
        for (int e = 0; e < 4; ++e)
            render->DrawLine3D(quad[e].m_pos, quad[(e + 1) & 3].m_pos, kRed);
    }
}

// Queues a splash for DrawSlops at the streak's lower end. Once kMaxSplashes are queued, further
// ones are left out for this frame.
void cBspRain::AddSlop(int streak)
{
    if (m_splashCount >= kMaxSplashes || streak < 0 || streak >= m_streakCount)
        return;
    const tRainStreak& s = m_streaks[streak];
    tRainSplash& splash = m_splashes[m_splashCount++];
    splash.m_pos = s.m_bottom.m_pos;
    splash.m_start = s.m_splashTime;
    splash.m_surface = s.m_surface;
}

void cBspRain::DrawSlops()
{
    GUARD("cBspRain::DrawSlops");
    if (m_splashCount == 0 || m_splashShader < 0 || !render)
        return;
    render->SetShader(m_splashShader);
    const float now = g_rainTime;
    for (int i = 0; i < m_splashCount; ++i)
    {
        const tRainSplash& splash = m_splashes[i];
        // The splash fades to nothing in 0.1 seconds: after 0.05 seconds fade is about 0.5, and
        // the middle's alpha of 255 comes out near 127.
        float fade = 1.0f - (now - splash.m_start) * 10.0f;
        fade = fade < 0.0f ? 0.0f : (fade > 1.0f ? 1.0f : fade);
        int colour = -1;
        if (splash.m_surface != -1 && m_tree)
            m_tree->GetSurfaceColor(splash.m_surface, splash.m_pos, &colour);
        const uint32_t c = (uint32_t)colour;
        const uint32_t rgb = DoubledChannel(c, 16) | DoubledChannel(c, 8) | DoubledChannel(c, 0);
        for (int v = 0; v < 15; ++v)
        {
            const tDecalVertex& t = m_slopTemplate[v];
            tDecalVertex& w = m_slopWork[v];
            // Starting again from the template keeps the positions of earlier splashes from adding
            // up in the shared work vertices.
            w = t;
            w.m_pos = VectorAdd(t.m_pos, splash.m_pos);
            const uint32_t alpha = (uint32_t)((float)(t.m_colour >> 24) * fade);
            w.m_colour = (alpha << 24) | rgb;
        }
        render->PushDynamicElements(m_slopWork, 15, m_slopIndices, 45, (int)sizeof(tDecalVertex),
                                    0);
    }
    UNGUARD;
}

// The rain draws with the tree given to SetMap, not with this argument.
void DrawBspRain(cBspTree* tree)
{
    if (tree && tree->m_rain)
        tree->m_rain->Draw();
}

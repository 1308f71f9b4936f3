// cLevelMap: the level map's file, getters, clipping tests and its two drawings.

#include "world/LevelMap.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/DiskFile.h"
#include "foundation/file/MemFile.h"
#include "world/bsp/BspTree.h"

#include <cmath>
#include <cstring>
#include <string>

namespace
{
// Gives zeroed memory, and room for one element when the count is 0. LoadChecked relies on the
// zeros for line flags that the file does not hold.
template <class T> T* Alloc(int64_t count)
{
    static constexpr const char* kTraceName = "cLevelMap::Load";
    T* p = static_cast<T*>(SMALLOC(sizeof(T) * (size_t)(count > 0 ? count : 1)));
    memset(p, 0, sizeof(T) * (size_t)(count > 0 ? count : 1));
    return p;
}

// Clears the caller's pointer through the reference, so Reset can run any number of times.
template <class T> void Release(T*& p)
{
    static constexpr const char* kTraceName = "cLevelMap::~Reset";
    if (p)
        SFREE(p);
    p = nullptr;
}

bool InRange(int first, int count, int size)
{
    // The sum is made in 64 bits, so a first of 2147483647 with a count of 1 is refused instead of
    // wrapping to a negative number. An empty range starting at size itself passes.
    return first >= 0 && count >= 0 && (int64_t)first + count <= size;
}
} // namespace

cLevelMap::cLevelMap()
{
    // The pointers must be null before Reset below, which frees whatever is not null.
    m_points = nullptr;
    m_lineFlags = nullptr;
    m_lineEnds = nullptr;
    m_lineCounts = nullptr;
    m_floorLineTotals = nullptr;
    m_firstLines = nullptr;
    m_floorFirstPoints = nullptr;
    m_floorPointCounts = nullptr;
    m_floorHeights = nullptr;
    m_floorRanges = nullptr;
    m_agents = nullptr;
    m_infos = nullptr;
    m_exits = nullptr;
    m_transformed = nullptr;
    m_agentWork = nullptr;
    m_infoWork = nullptr;
    m_exitWork = nullptr;
    m_pointFlags = nullptr;
    m_transformCount = 0;
    Reset();
    for (int& s : m_style)
        s = -1;
    m_radarFloor = -1;
    m_radarZoom = -1.0f;
    m_radarPan[0] = m_radarPan[1] = 0.0f;
    m_radarDir[0] = m_radarDir[1] = 0.0f;
    m_radarSize[0] = m_radarSize[1] = 0.0f;
    m_radius2 = 0.0f;
    m_halfW = m_halfH = 0.0f;
    m_radarScale = 1.0f;
    m_radarCentre = g_vectorZero;
    m_radarRotation = g_identity44;
    m_mapLeft = m_mapBottom = 0.0f;
    m_mapSX = m_mapSZ = 1.0f;
    m_mapX = m_mapY = m_mapHeight = 0.0f;
    m_agentCursor = m_infoCursor = m_exitCursor = -1;
}

cLevelMap::~cLevelMap()
{
    Reset();
}

// Frees the arrays and zeroes their counts together, so afterwards the getters turn down every
// floor number and the loops over counts do nothing. The style, the map placement and the other
// radar settings are kept, so they survive loading another map.
void cLevelMap::Reset()
{
    GUARD("cLevelMap::~Reset");
    Release(m_points);
    Release(m_lineFlags);
    Release(m_lineEnds);
    Release(m_lineCounts);
    Release(m_floorLineTotals);
    Release(m_firstLines);
    Release(m_floorFirstPoints);
    Release(m_floorPointCounts);
    Release(m_floorHeights);
    Release(m_floorRanges);
    Release(m_agents);
    Release(m_infos);
    Release(m_exits);
    Release(m_transformed);
    Release(m_agentWork);
    Release(m_infoWork);
    Release(m_exitWork);
    Release(m_pointFlags);
    m_pointCount = m_lineCount = m_floorCount = m_agentCount = m_infoCount = m_exitCount = 0;
    m_width = m_depth = -1.0f;
    m_reals[0] = m_reals[1] = -1.0f;
    m_bounds = tAABB{g_vectorZero, g_vectorZero};
    m_halfDiagonal2 = 0.0f;
    m_radarFloor = -1;
    UNGUARD;
}

// Scales the loaded data in place, so factors add up over calls: 2 and then 3 leaves the map 6
// times as large. The factor should be positive, since a negative one would swap the bounds'
// minimum and maximum and turn the floors' height pairs around.
void cLevelMap::Scale(float s)
{
    GUARD("cLevelMap::Scale");
    auto scale = [s](cVector3& v) { v = VectorScale(v, s); };
    for (int i = 0; i < m_pointCount; ++i)
        scale(m_points[i]);
    // Two heights are kept for each floor, the lower at 2 * f and the upper at 2 * f + 1.
    for (int i = 0; i < 2 * m_floorCount; ++i)
        m_floorHeights[i] *= s;
    for (int i = 0; i < m_agentCount; ++i)
        scale(m_agents[i]);
    for (int i = 0; i < m_infoCount; ++i)
        scale(m_infos[i].m_pos);
    for (int i = 0; i < m_exitCount; ++i)
    {
        scale(m_exits[i].m_a);
        scale(m_exits[i].m_b);
        scale(m_exits[i].m_pos);
    }
    scale(m_bounds.m_min);
    scale(m_bounds.m_max);
    m_width *= s;
    m_depth *= s;
    m_reals[0] *= s;
    m_reals[1] *= s;
    // Worked out again from the new sizes because a squared length grows with the square of the
    // factor: width 6 and depth 8 give 9 + 16 = 25, and after scaling by 2 they give 100.
    m_halfDiagonal2 = (m_width * 0.5f) * (m_width * 0.5f) + (m_depth * 0.5f) * (m_depth * 0.5f);
    m_radarFloor = -1;
    UNGUARD;
}

// Writes the blocks in the order in which LoadChecked reads them, so a change to one needs the
// same change in the other. The line flags are written too, so the result must be loaded with flag
// 0x2; without it the floor data would be read from the wrong place. The line totals of the floors
// are left out because loading sums them again.
void cLevelMap::SaveToMemory(std::vector<uint8_t>& out) const
{
    auto put = [&out](const void* p, size_t n)
    { out.insert(out.end(), (const uint8_t*)p, (const uint8_t*)p + n); };
    const int32_t counts[6] = {m_pointCount, m_lineCount, m_floorCount,
                               m_agentCount, m_infoCount, m_exitCount};
    put(counts, sizeof(counts));
    put(&m_bounds, sizeof(m_bounds));
    put(&m_width, 4);
    put(&m_depth, 4);
    put(m_reals, 8);
    // A map without points, lines or floors comes out as little more than its header, which
    // LoadChecked turns down.
    if (m_pointCount > 0)
    {
        put(m_points, sizeof(cVector3) * m_pointCount);
        put(m_lineCounts, (size_t)m_pointCount);
        put(m_firstLines, 4 * (size_t)m_pointCount);
    }
    if (m_lineCount > 0)
    {
        put(m_lineEnds, 4 * (size_t)m_lineCount);
        put(m_lineFlags, (size_t)m_lineCount);
    }
    if (m_floorCount > 0)
    {
        put(m_floorFirstPoints, 4 * (size_t)m_floorCount);
        put(m_floorPointCounts, 4 * (size_t)m_floorCount);
        put(m_floorHeights, 8 * (size_t)m_floorCount);
        put(m_floorRanges, sizeof(tMapFloorRange) * m_floorCount);
    }
    if (m_agentCount > 0)
        put(m_agents, sizeof(cVector3) * m_agentCount);
    if (m_infoCount > 0)
        put(m_infos, sizeof(tMapInfoPoint) * m_infoCount);
    if (m_exitCount > 0)
        put(m_exits, sizeof(tMapExitArea) * m_exitCount);
}

// Builds the whole image in memory and writes it in one go; 1 means that every byte was taken. The
// file stays open and belongs to the caller.
int cLevelMap::Save(FILE* file)
{
    GUARD("cLevelMap::Save");
    if (!file)
        return 0;
    std::vector<uint8_t> bytes;
    SaveToMemory(bytes);
    return fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() ? 1 : 0;
    UNGUARD;
}

int cLevelMap::Save(const char* path)
{
    GUARD("cLevelMap::Save - path");
    if (!path || !*path)
        return 0;
    // Only below the save folder, as the level's own Save: no absolute paths, no way up.
    std::string relative = path;
    // Backslashes are turned round first so that the tests below need to look for one kind of
    // separator.
    for (char& c : relative)
        if (c == '\\')
            c = '/';
    // The colon test turns down drive letters. Two dots are refused wherever they stand, so a
    // plain name such as a..b is refused too.
    if (relative[0] == '/' || relative.find(':') != std::string::npos ||
        relative.find("..") != std::string::npos)
    {
        LogPrintf(LOG_BSP, "cLevelMap::Save: refusing '%s' outside the save folder\n", path);
        return 0;
    }
    const char* folder = cBspTree::GetSaveFolder();
    // Without a save folder the path is used as it is, relative to the working directory.
    const std::string full = folder && *folder ? std::string(folder) + "/" + relative : relative;
    FILE* file = fopen(full.c_str(), "wb");
    if (!file)
        return 0;
    const int ok = Save(file);
    // fclose comes first in the test so that the file is closed even after a failed write. Its own
    // result counts as well, because buffered bytes may fail only when they are flushed at
    // closing.
    return fclose(file) == 0 && ok ? 1 : 0;
    UNGUARD;
}

// A null path or a file that does not open returns before anything is reset, so the map loaded
// earlier stays. Once the file is open the old map is dropped, even if the new one then fails.
int cLevelMap::Load(const char* path, int flags)
{
    GUARD("cLevelMap::Load - path");
    if (!path)
        return 0;
    // cDiskFile::Open goes through the path resolver.
    cDiskFile file;
    if (!file.Open(path, 0))
        return 0;
    const int ok = Load(&file, flags);
    file.Close();
    return ok;
    UNGUARD;
}

int cLevelMap::LoadFromMemory(const uint8_t* data, size_t size, int flags)
{
    GUARD("cLevelMap::LoadFromMemory");
    // Null data or a size above the largest signed 32-bit number is refused before the old map is
    // touched.
    if (!data || size > 0x7fffffff)
        return 0;
    // The memory file works on a copy, so the caller's data is left alone. An empty input still
    // gets a block of one byte and then fails at the header.
    uint8_t* copy = static_cast<uint8_t*>(SMALLOC(size ? size : 1));
    if (size)
        memcpy(copy, data, size);
    cMemFile file;
    file.OpenBlock(copy, (uint32_t)size);
    return Load(&file, flags);
    UNGUARD;
}

int cLevelMap::Load(cFile* file, int flags)
{
    GUARD("cLevelMap::Load");
    // The old map goes first, since LoadChecked fills the pointers without freeing what they held.
    // A null file therefore also leaves an empty map.
    Reset();
    if (!file)
        return 0;
    if (LoadChecked(file, flags))
        return 1;
    // What was read stays until the next Reset; drop it now so nothing half-read is used.
    Reset();
    return 0;
    UNGUARD;
}

// Reads the header, then the points, lines, floors and the optional agents, infos and exits, and
// checks the indices on the way. It may return 0 with arrays half filled, so it must be called
// through Load, which clears them.
int cLevelMap::LoadChecked(cFile* file, int flags)
{
    // Counted from the current position, so the map may start part of the way into a file; bytes
    // after its end are left unread.
    int64_t left = (int64_t)file->GetSize() - file->GetPos();
    auto read = [&](void* p, int64_t n) -> bool
    {
        // Asking for more than is left fails before the read, so a short file cannot leave an
        // array partly filled and accepted.
        if (n < 0 || n > left)
            return false;
        if (n == 0)
            return true;
        if (file->Read(p, (int)n) != (int)n)
            return false;
        left -= n;
        return true;
    };
    int32_t counts[6];
    if (!read(counts, sizeof(counts)) || !read(&m_bounds, sizeof(m_bounds)) || !read(&m_width, 4) ||
        !read(&m_depth, 4) || !read(m_reals, 8))
        return 0;
    m_halfDiagonal2 = (m_width * 0.5f) * (m_width * 0.5f) + (m_depth * 0.5f) * (m_depth * 0.5f);
    const int32_t P = counts[0], L = counts[1], F = counts[2], A = counts[3], I = counts[4],
                  E = counts[5];
    // A map needs at least one point, one line and one floor; agents, infos and exits may be
    // missing.
    if (P <= 0 || L <= 0 || F <= 0 || A < 0 || I < 0 || E < 0)
        return 0;
    // Every count must fit the bytes that are left before anything is allocated for it.
    const int64_t need = (int64_t)P * (12 + 1 + 4) + (int64_t)L * (4 + ((flags & 0x2) ? 1 : 0)) +
                         (int64_t)F * (4 + 4 + 8 + 24) + (int64_t)A * 12 + (int64_t)I * 272 +
                         (int64_t)E * 36;
    // For 4 points, 6 lines and 1 floor with nothing else, the need is 68 + 24 + 40 = 132 bytes,
    // or 138 when flag 0x2 adds a byte for each line.
    if (need > left)
        return 0;
    m_pointCount = P;
    m_lineCount = L;
    m_floorCount = F;
    m_points = Alloc<cVector3>(P);
    // This array and m_pointFlags are not read from the file; they hold one element for each
    // point.
    m_transformed = Alloc<cVector3>(P);
    m_lineCounts = Alloc<uint8_t>(P);
    m_pointFlags = Alloc<uint8_t>(P);
    m_firstLines = Alloc<int32_t>(P);
    // The sizes here and below are fixed by the file format, so the structures must keep exactly
    // these sizes in memory.
    if (!read(m_points, 12 * (int64_t)P) || !read(m_lineCounts, P) || !read(m_firstLines, 4 * (int64_t)P))
        return 0;
    m_lineEnds = Alloc<int32_t>(L);
    m_lineFlags = Alloc<uint8_t>(L);
    if (!read(m_lineEnds, 4 * (int64_t)L))
        return 0;
    // Flag 0x2 says that the file holds a flag byte for each line; without it the flags stay zero.
    if ((flags & 0x2) && !read(m_lineFlags, L))
        return 0;
    // A point owns a run of entries in m_lineEnds, given by its first line and its count. Checking
    // each run once here lets later code walk it without testing the index.
    for (int i = 0; i < P; ++i)
        if (!InRange(m_firstLines[i], m_lineCounts[i], L))
            return 0;
    // Each line end is the index of a point, so it has to lie below the point count.
    for (int i = 0; i < L; ++i)
        if (m_lineEnds[i] < 0 || m_lineEnds[i] >= P)
            return 0;
    m_floorFirstPoints = Alloc<int32_t>(F);
    m_floorPointCounts = Alloc<int32_t>(F);
    m_floorHeights = Alloc<float>(2 * (int64_t)F);
    m_floorRanges = Alloc<tMapFloorRange>(F);
    m_floorLineTotals = Alloc<int32_t>(F);
    if (!read(m_floorFirstPoints, 4 * (int64_t)F) || !read(m_floorPointCounts, 4 * (int64_t)F) ||
        !read(m_floorHeights, 8 * (int64_t)F) || !read(m_floorRanges, 24 * (int64_t)F))
        return 0;
    m_agentCount = A;
    m_infoCount = I;
    m_exitCount = E;
    if (A > 0)
    {
        m_agents = Alloc<cVector3>(A);
        if (!read(m_agents, 12 * (int64_t)A))
            return 0;
    }
    if (I > 0)
    {
        m_infos = Alloc<tMapInfoPoint>(I);
        if (!read(m_infos, 272 * (int64_t)I))
            return 0;
        // The text comes from the file and may lack a terminator, so its last byte is forced to
        // zero.
        for (int i = 0; i < I; ++i)
            m_infos[i].m_text[259] = 0;
    }
    if (E > 0)
    {
        m_exits = Alloc<tMapExitArea>(E);
        if (!read(m_exits, 36 * (int64_t)E))
            return 0;
    }
    int maxA = 1, maxI = 1, maxE = 1;
    for (int f = 0; f < F; ++f)
    {
        // References, so that emptying a bad floor below changes the stored arrays and not just
        // local copies.
        int& first = m_floorFirstPoints[f];
        int& count = m_floorPointCounts[f];
        // A floor whose points lie outside the map keeps no points.
        if (!InRange(first, count, P))
            first = count = 0;
        // With 2, 1 and 3 lines at its points a floor's total is 6; an emptied floor gets 0.
        int total = 0;
        for (int i = first; i < first + count; ++i)
            total += m_lineCounts[i];
        m_floorLineTotals[f] = total;
        const tMapFloorRange& r = m_floorRanges[f];
        // Unlike a bad point range, which just empties the floor, a bad range of agents, infos or
        // exits fails the whole load.
        if (!InRange(r.m_firstAgent, r.m_agentCount, A) || !InRange(r.m_firstInfo, r.m_infoCount, I) ||
            !InRange(r.m_firstExit, r.m_exitCount, E))
            return 0;
        if (r.m_agentCount > maxA)
            maxA = r.m_agentCount;
        if (r.m_infoCount > maxI)
            maxI = r.m_infoCount;
        if (r.m_exitCount > maxE)
            maxE = r.m_exitCount;
    }
    // The getters convert one floor at a time, so each work array needs room for the fullest floor
    // alone: with 3, 7 and 2 agents it gets 7 elements.
    m_agentWork = Alloc<cVector3>(maxA);
    m_infoWork = Alloc<tMapInfoPoint>(maxI);
    m_exitWork = Alloc<tMapExitArea>(maxE);
    m_radarFloor = -1;
    return 1;
}

// --- getters ---

void cLevelMap::ToScreen(const cVector3& w, cVector3& s) const
{
    // The screen position goes into x and z, with y set to 0. The vertical axis is turned over, so
    // a larger world z gives a smaller screen z: with scale 2, m_mapX 10, m_mapY 20, height 100
    // and left and bottom at 0, world (5, 10) becomes (20, 98).
    s.Set(m_mapSX * (w.x - m_mapLeft) + m_mapX, 0.0f,
          m_mapY + m_mapHeight - 2.0f - (w.z - m_mapBottom) * m_mapSZ);
}

// Returns the floor's part of the map's own array, or the shared work array when screen positions
// are wanted. That work array is overwritten by the next such call for any floor, and both are
// freed by Reset. A count of -1 means there is no such floor; a count of 0 may come with a null
// pointer.
const cVector3* cLevelMap::GetAgentPoints(int floor, int, int* count, int toScreen)
{
    if (floor < 0 || floor >= m_floorCount)
    {
        *count = -1;
        return nullptr;
    }
    const tMapFloorRange& r = m_floorRanges[floor];
    *count = r.m_agentCount;
    if (!toScreen)
        return m_agents ? m_agents + r.m_firstAgent : nullptr;
    for (int i = 0; i < r.m_agentCount; ++i)
        ToScreen(m_agents[r.m_firstAgent + i], m_agentWork[i]);
    return m_agentWork;
}

const tMapInfoPoint* cLevelMap::GetInfoPoints(int floor, int, int* count, int toScreen)
{
    if (floor < 0 || floor >= m_floorCount)
    {
        *count = -1;
        return nullptr;
    }
    const tMapFloorRange& r = m_floorRanges[floor];
    *count = r.m_infoCount;
    if (!toScreen)
        return m_infos ? m_infos + r.m_firstInfo : nullptr;
    for (int i = 0; i < r.m_infoCount; ++i)
    {
        // The whole item is copied so that the text comes along; then its position alone is
        // replaced by the screen one.
        m_infoWork[i] = m_infos[r.m_firstInfo + i];
        ToScreen(m_infos[r.m_firstInfo + i].m_pos, m_infoWork[i].m_pos);
    }
    return m_infoWork;
}

const tMapExitArea* cLevelMap::GetExitAreas(int floor, int, int* count, int toScreen)
{
    if (floor < 0 || floor >= m_floorCount)
    {
        *count = -1;
        return nullptr;
    }
    const tMapFloorRange& r = m_floorRanges[floor];
    *count = r.m_exitCount;
    if (!toScreen)
        return m_exits ? m_exits + r.m_firstExit : nullptr;
    for (int i = 0; i < r.m_exitCount; ++i)
    {
        // Only m_pos is converted; the other members keep the values stored in the map.
        m_exitWork[i] = m_exits[r.m_firstExit + i];
        ToScreen(m_exits[r.m_firstExit + i].m_pos, m_exitWork[i].m_pos);
    }
    return m_exitWork;
}

// The index runs over the agents of the whole map, not of one floor; one out of range gives the
// zero vector.
void cLevelMap::GetAgentPos(cVector3* out, int agent)
{
    *out = agent >= 0 && agent < m_agentCount ? m_agents[agent] : g_vectorZero;
}

namespace
{
// Moves the cursor on within [first, first + count); 0 when it starts over.
int Step(int& cursor, int first, int count)
{
    // With first 4 and count 3, a cursor at -1 goes to 4 and gives 0, then 5 and 6 give 1, and the
    // next call is back at 4 with 0. The 0 thus comes together with the first item and not after
    // the last one.
    ++cursor;
    if (cursor < first || cursor >= first + count)
    {
        cursor = first;
        return 0;
    }
    return 1;
}
} // namespace

// Hands out one agent for each call, with the place kept in m_agentCursor between calls. A result
// of 0 can mean a bad floor, an empty floor or a return to the first agent; out is written just in
// the last case.
int cLevelMap::GetAgentPoints(int floor, cVector3* out, int toScreen)
{
    if (floor < 0 || floor >= m_floorCount)
        return 0;
    const tMapFloorRange& r = m_floorRanges[floor];
    const int result = Step(m_agentCursor, r.m_firstAgent, r.m_agentCount);
    if (r.m_agentCount > 0)
    {
        if (toScreen)
            ToScreen(m_agents[m_agentCursor], *out);
        else
            *out = m_agents[m_agentCursor];
    }
    return r.m_agentCount > 0 ? result : 0;
}

// Walks the infos as the stepping GetAgentPoints does the agents, with a cursor of its own, so the
// two walks do not disturb each other.
int cLevelMap::GettInfoPoints(int floor, tMapInfoPoint* out, int toScreen)
{
    if (floor < 0 || floor >= m_floorCount)
        return 0;
    const tMapFloorRange& r = m_floorRanges[floor];
    const int result = Step(m_infoCursor, r.m_firstInfo, r.m_infoCount);
    if (r.m_infoCount > 0)
    {
        *out = m_infos[m_infoCursor];
        if (toScreen)
            ToScreen(m_infos[m_infoCursor].m_pos, out->m_pos);
    }
    return r.m_infoCount > 0 ? result : 0;
}

int cLevelMap::GetNextExitArea(int floor, tMapExitArea* out, int toScreen)
{
    if (floor < 0 || floor >= m_floorCount)
        return 0;
    const tMapFloorRange& r = m_floorRanges[floor];
    const int result = Step(m_exitCursor, r.m_firstExit, r.m_exitCount);
    if (r.m_exitCount > 0)
    {
        *out = m_exits[m_exitCursor];
        // Converted from the stored position and not from out, whose position is being
        // overwritten.
        if (toScreen)
            ToScreen(m_exits[m_exitCursor].m_pos, out->m_pos);
    }
    return r.m_exitCount > 0 ? result : 0;
}

// Gives -1 for a floor that does not exist, which keeps it apart from a floor with 0 agents.
int cLevelMap::GetAgentsNumber(int floor)
{
    return floor < 0 || floor >= m_floorCount ? -1 : m_floorRanges[floor].m_agentCount;
}

int cLevelMap::GetInfosNumber(int floor)
{
    return floor < 0 || floor >= m_floorCount ? -1 : m_floorRanges[floor].m_infoCount;
}

int cLevelMap::GetExitsNumber(int floor)
{
    return floor < 0 || floor >= m_floorCount ? -1 : m_floorRanges[floor].m_exitCount;
}

// Both limits are exclusive and the lowest matching index wins. With floors from 0 to 3 and from 3
// to 6, a height of 4 gives 1, while exactly 3 lies in neither and gives -1.
int cLevelMap::GetLevel(float h)
{
    for (int f = 0; f < m_floorCount; ++f)
        if (m_floorHeights[2 * f] < h && h < m_floorHeights[2 * f + 1])
            return f;
    return -1;
}

void cLevelMap::SetStyle(const int style[5])
{
    // The size is taken from the member because style is really a pointer here, and its sizeof
    // would be that of a pointer.
    memcpy(m_style, style, sizeof(m_style));
}

void cLevelMap::GetStyle(int style[5])
{
    memcpy(style, m_style, sizeof(m_style));
}

// Gives one bit for each side the point is beyond: 1 right, 2 left, 4 top, 8 bottom. The margin
// lies inside the rectangle, so a point on an edge already counts as outside: with right at 10, an
// x of 9.9995 gives bit 1. A code of 0 means well inside.
int cLevelMap::PointRel(const cVector3& p, float left, float right, float bottom, float top)
{
    int code = 0;
    if (p.x > right - 0.001f)
        code |= 0x1;
    else if (p.x < left + 0.001f)
        code |= 0x2;
    if (p.z > top - 0.001f)
        code |= 0x4;
    else if (p.z < bottom + 0.001f)
        code |= 0x8;
    return code;
}

int cLevelMap::Drawable(const cVector3& point, const cVector3& other, float left, float right,
                        float bottom, float top)
{
    const int l = PointRel(other, left, right, bottom, top);
    if (l == 0)
        return 1;
    const int h = PointRel(point, left, right, bottom, top);
    // The line is dropped only when both ends are beyond the same side: codes 5 and 1 share the
    // right side and give 0. Codes 1 and 4 share none and give 1, although such a line may still
    // pass outside the corner, so a 1 does not prove that it crosses the rectangle.
    return (((l ^ h) & 3) || !(h & 3)) && (((l ^ h) & 12) || !(h & 12)) ? 1 : 0;
}

// Here the margin lies outside the rectangle, the opposite of PointRel, so points on an edge are
// drawn: with left at 0, an x of -0.0005 still passes.
int cLevelMap::Drawable(const cVector3& p, float left, float right, float bottom, float top)
{
    return p.x >= left - 0.001f && p.x <= right + 0.001f && p.z >= bottom - 0.001f &&
                   p.z <= top + 0.001f
               ? 1
               : 0;
}


// Decal clipping: SplitRect, GetLeafs, CutPolyByPoly and CutPolyByPlane.

#include "world/decal/DecalClip.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "foundation/math/MathUtil.h"
#include "world/bsp/BspBox.h"
#include "world/bsp/BspTree.h"

#include <cmath>
#include <cstring>
#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
// Surfaces facing the hit normal within 45 degrees take the decal.
constexpr float kCos45 = 0.70710677f;

template <class V> V Interpolate(const V& a, const V& b, float t);

template <> tDecalVertex Interpolate(const tDecalVertex& a, const tDecalVertex& b, float t)
{
    tDecalVertex v;
    v.m_pos.Set(a.m_pos.x + (b.m_pos.x - a.m_pos.x) * t, a.m_pos.y + (b.m_pos.y - a.m_pos.y) * t,
                a.m_pos.z + (b.m_pos.z - a.m_pos.z) * t);
    v.m_colour = a.m_colour;
    v.m_u = a.m_u + (b.m_u - a.m_u) * t;
    v.m_v = a.m_v + (b.m_v - a.m_v) * t;
    return v;
}

// Strict overlap. The six compares are and-ed without short cuts: which bounds overlap is
// random from decal to decal, and one well-predicted branch beats six guessed ones.
bool BoundsOverlap(const tAABB& b, const float box[6])
{
    return (b.m_max.x > box[0]) & (b.m_min.x < box[3]) & (b.m_max.y > box[1]) &
           (b.m_min.y < box[4]) & (b.m_max.z > box[2]) & (b.m_min.z < box[5]);
}

// The search box ready for BoxOverlaps: its maxima and its minima one lane up.
struct tBox4
{
#if defined(__SSE2__)
    __m128 m_max; // max x, y, z, unused
    __m128 m_min; // unused, min x, y, z
#endif
    const float* m_box;
};

tBox4 MakeBox4(const float box[6])
{
    tBox4 b;
#if defined(__SSE2__)
    b.m_max = _mm_setr_ps(box[3], box[4], box[5], 0.0f);
    b.m_min = _mm_setr_ps(0.0f, box[0], box[1], box[2]);
#endif
    b.m_box = box;
    return b;
}

// BoundsOverlap with the six compares in two instructions: the bounds' minima against the box's
// maxima, and (loaded from the minimum's z on, so that no read leaves the record) the bounds'
// maxima against the box's minima. Ordered compares, false for NaN like the scalar ones.
bool BoxOverlaps(const tAABB& b, const tBox4& box)
{
#if defined(__SSE2__)
    const __m128 low = _mm_loadu_ps(&b.m_min.x);  // min x, y, z, max x
    const __m128 high = _mm_loadu_ps(&b.m_min.z); // min z, max x, y, z
    const int below = _mm_movemask_ps(_mm_cmplt_ps(low, box.m_max)) & 0x7;
    const int above = _mm_movemask_ps(_mm_cmpgt_ps(high, box.m_min)) & 0xe;
    return (below == 0x7) & (above == 0xe);
#else
    return BoundsOverlap(b, box.m_box);
#endif
}

// Asks for the cache lines of count records from p on, without waiting for them.
template <class T> void PrefetchLines(const T* p, int count)
{
    const uintptr_t end = (uintptr_t)(p + count);
    for (uintptr_t line = (uintptr_t)p & ~(uintptr_t)63; line < end; line += 64)
        __builtin_prefetch((const void*)line);
}

// The plane of the outline's edge from point i to i + 1, facing the inside (points: 3 floats
// each, counter-clockwise). False when the edge has no plane of its own.
bool EdgePlane(const float* points, int pointCount, int i, tPlane& plane)
{
    auto point = [&](int k)
    {
        const float* p = points + 3 * (k % pointCount);
        return cVector3(p[0], p[1], p[2]);
    };
    const cVector3 pa = point(i), pb = point(i + 1), pc = point(i + 2);
    const cVector3 e1 = VectorSubtract(pb, pa), e2 = VectorSubtract(pc, pb);
    // The turn at pb, |e1 x e2| / (|e1| |e2|), is the sine of the angle between the edges: too
    // small (or an edge of no length) and the edge has no plane of its own. Compared squared, and
    // the edge's normal (the polygon's normal x e1) normalised once, so that an edge costs one
    // square root instead of five.
    const cVector3 n = CrossProduct(e1, e2);
    if (DotProduct(n, n) <= 0.0002f * 0.0002f * DotProduct(e1, e1) * DotProduct(e2, e2))
        return false;
    cVector3 edgeNormal = CrossProduct(n, e1);
    edgeNormal.Normalize();
    if (DotProduct(edgeNormal, edgeNormal) < 0.0001f)
        return false;
    MakePlane(edgeNormal, pa, plane);
    return true;
}

// The decal search's copy of a leaf: its surface and brush-group ranges, where its portal
// entries start, and the run of its surfaces' edge planes (the surfaces' runs lie one after
// another), so that all of a leaf can be asked for as soon as the leaf is known.
struct tClipLeaf
{
    int32_t m_firstSurface;
    int32_t m_surfaceCount;
    int32_t m_firstGroup;
    int32_t m_groupCount;
    int32_t m_firstPortal;
    int32_t m_portalCount;
    int32_t m_firstEdge;
    int32_t m_edgeCount;
};
static_assert(sizeof(tClipLeaf) == 32);

// At most this many records of one run are asked for ahead: a large leaf's far surfaces are
// mostly missed by a small box, and are asked for surface by surface instead.
constexpr int kAheadRecords = 64;

int Ahead(int count) { return count < kAheadRecords ? count : kAheadRecords; }

// One usable portal of a leaf: its bounds, the leaf on its other side and where that leaf's
// portal entries, surface records and edge planes lie, so that a search asks for them as soon
// as it finds the leaf instead of waiting for its record first. The surface and edge counts
// are only how many to ask for ahead (at most kAheadRecords).
struct tClipPortal
{
    tAABB m_bounds;
    int32_t m_other;
    int32_t m_firstPortal;
    int32_t m_portalCount;
    int32_t m_firstSurface;
    uint16_t m_surfacesAhead;
    uint16_t m_edgesAhead;
    int32_t m_firstEdge;
};
static_assert(sizeof(tClipPortal) == 48);

// A surface as the search cuts it: its plane and its outline's edge planes (m_edgeCount -1:
// fewer than three points, nothing to cut). The bounds, tested for every surface of a leaf,
// lie in an array of their own so that a leaf's take few cache lines.
struct tClipSurface
{
    cVector3 m_normal;
    float m_dist;
    int32_t m_firstEdge;
    int32_t m_edgeCount;
};
static_assert(sizeof(tClipSurface) == 24);

struct tClipEdge
{
    cVector3 m_normal;
    float m_dist;
};
} // namespace

struct tDecalClipData
{
    int32_t m_leafCount;
    int32_t m_surfaceCount;
    size_t m_size;
    tAABB* m_bounds;
    tClipSurface* m_surfaces;
    tClipPortal* m_portals;
    tClipEdge* m_edges;
    tClipLeaf* m_leaves;
};

namespace
{
// The portal search over the compact copy, breadth first: the leaves found from leaf k are
// listed (and their records asked for) when leaf k is scanned, so that a caller can work on
// leaf k while the next ones arrive.
struct tLeafSearch
{
    const tDecalClipData* m_data;
    int* m_leaves;
    int m_count = 1;
    // Each found leaf's portal range, from the entry that found it.
    int m_first[kMaxSplitLeaves];
    int m_entries[kMaxSplitLeaves];

    tLeafSearch(const tDecalClipData* data, int startLeaf, int* leaves)
        : m_data(data), m_leaves(leaves)
    {
        leaves[0] = startLeaf;
        m_first[0] = data->m_leaves[startLeaf].m_firstPortal;
        m_entries[0] = data->m_leaves[startLeaf].m_portalCount;
    }
    bool Full() const { return m_count >= kMaxSplitLeaves; }
    // Lists the leaves behind leaf k's portals that overlap the box, up to 64 in all.
    void Scan(int k, const tBox4& box4)
    {
        const tDecalClipData* data = m_data;
        const tClipPortal* portal = data->m_portals + m_first[k];
        const tClipPortal* end = portal + m_entries[k];
        int n = m_count;
        for (; portal < end && n < kMaxSplitLeaves; ++portal)
        {
            if (!BoxOverlaps(portal->m_bounds, box4))
                continue;
            const int other = portal->m_other;
            bool listed = false;
            for (int i = 0; i < n && !listed; ++i)
                listed = m_leaves[i] == other;
            if (listed)
                continue;
            // What is read of it later (its portals, its record, its surfaces' bounds, records
            // and edges) is asked for now, all at once.
            PrefetchLines(data->m_portals + portal->m_firstPortal, portal->m_portalCount);
            PrefetchLines(data->m_leaves + other, 1);
            PrefetchLines(data->m_bounds + portal->m_firstSurface, portal->m_surfacesAhead);
            PrefetchLines(data->m_surfaces + portal->m_firstSurface, portal->m_surfacesAhead);
            PrefetchLines(data->m_edges + portal->m_firstEdge, portal->m_edgesAhead);
            m_first[n] = portal->m_firstPortal;
            m_entries[n] = portal->m_portalCount;
            m_leaves[n++] = other;
        }
        m_count = n;
    }
};

// The square's vertices in a (count of them) cut by the surface's edge planes in turn, a and b
// taking turns; returns the count and leaves *result on the buffer that holds them. The same
// cuts as CutPolyByPoly with CutPolyByPlane, to the bit: a plane that keeps every vertex leaves
// the polygon as it was, so it is not copied.
int CutByEdges(const tClipEdge* edges, int edgeCount, int count, tDecalVertex* a, tDecalVertex* b,
               tDecalVertex** result)
{
    tDecalVertex* current = a;
    tDecalVertex* other = b;
    float d[kMaxSplitVerts];
    int e = 0;
    bool haveD = false;
#if defined(__SSE2__)
    // Most planes keep the whole square. While it is still the square, a plane's four distances
    // are taken at once: in each lane the scalar operations in the scalar order, so the same
    // bits; the compare is false for NaN as the scalar one.
    if (count == 4)
    {
        const __m128 x = _mm_setr_ps(a[0].m_pos.x, a[1].m_pos.x, a[2].m_pos.x, a[3].m_pos.x);
        const __m128 y = _mm_setr_ps(a[0].m_pos.y, a[1].m_pos.y, a[2].m_pos.y, a[3].m_pos.y);
        const __m128 z = _mm_setr_ps(a[0].m_pos.z, a[1].m_pos.z, a[2].m_pos.z, a[3].m_pos.z);
        for (; e < edgeCount; ++e)
        {
            const cVector3 normal = edges[e].m_normal;
            const cVector3 onPlane = VectorScale(normal, edges[e].m_dist);
            const __m128 dx = _mm_sub_ps(x, _mm_set1_ps(onPlane.x));
            const __m128 dy = _mm_sub_ps(y, _mm_set1_ps(onPlane.y));
            const __m128 dz = _mm_sub_ps(z, _mm_set1_ps(onPlane.z));
            const __m128 dist = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, _mm_set1_ps(normal.x)),
                                                      _mm_mul_ps(dy, _mm_set1_ps(normal.y))),
                                           _mm_mul_ps(dz, _mm_set1_ps(normal.z)));
            if (_mm_movemask_ps(_mm_cmpge_ps(dist, _mm_setzero_ps())) != 0xf)
            {
                _mm_storeu_ps(d, dist);
                haveD = true;
                break;
            }
        }
    }
#endif
    for (; e < edgeCount && count > 0; ++e)
    {
        if (count < 3)
        {
            count = 0;
            break;
        }
        if (!haveD)
        {
            const cVector3 normal = edges[e].m_normal;
            const cVector3 onPlane = VectorScale(normal, edges[e].m_dist);
            bool allKept = true;
            for (int i = 0; i < count; ++i)
            {
                d[i] = DotProduct(VectorSubtract(current[i].m_pos, onPlane), normal);
                allKept &= d[i] >= 0.0f;
            }
            if (allKept)
                continue;
        }
        haveD = false;
        int n = 0;
        for (int i = 0; i < count && n < kMaxSplitVerts; ++i)
        {
            const int j = i + 1 == count ? 0 : i + 1;
            if (d[i] >= 0.0f)
                other[n++] = current[i];
            const bool crosses = ((d[i] > 0.0f) & (d[j] < 0.0f)) | ((d[i] < 0.0f) & (d[j] > 0.0f));
            if (crosses && n < kMaxSplitVerts)
            {
                const float t = fabsf(d[i]) / (fabsf(d[i]) + fabsf(d[j]));
                other[n++] = Interpolate(current[i], current[j], t);
            }
        }
        count = n;
        tDecalVertex* swap = current;
        current = other;
        other = swap;
    }
    *result = current;
    return count;
}
} // namespace

tDecalClipData* CreateDecalClipData(const cBspTree& tree)
{
    GUARD("CreateDecalClipData");
    const int leafCount = tree.m_leafCount > 0 ? tree.m_leafCount : 0;
    const int surfaceCount = tree.m_surfaceCount > 0 ? tree.m_surfaceCount : 0;
    size_t portalEntries = 0, edges = 0;
    for (int l = 0; l < leafCount; ++l)
        portalEntries +=
            (size_t)(tree.m_leaves[l].m_portalCount > 0 ? tree.m_leaves[l].m_portalCount : 0);
    for (int s = 0; s < surfaceCount; ++s)
    {
        const int points = tree.m_surfaces[s].m_vertexCount;
        edges += (size_t)(points < 3 ? 0 : points < kMaxSplitVerts ? points : kMaxSplitVerts);
    }
    // One block, the most read arrays first and each on 64-byte lines.
    auto lines = [](size_t bytes) { return (bytes + 63) & ~(size_t)63; };
    const size_t boundsBytes = lines(sizeof(tAABB) * (size_t)surfaceCount);
    const size_t surfaceBytes = lines(sizeof(tClipSurface) * (size_t)surfaceCount);
    const size_t portalBytes = lines(sizeof(tClipPortal) * portalEntries);
    const size_t edgeBytes = lines(sizeof(tClipEdge) * edges);
    const size_t leafBytes = lines(sizeof(tClipLeaf) * (size_t)leafCount);
    const size_t header = lines(sizeof(tDecalClipData));
    const size_t size = header + boundsBytes + surfaceBytes + portalBytes + edgeBytes + leafBytes;
    // A copy larger than the first-level TLB reaches in small pages lies on 2 MB pages where the
    // system grants them: a decal's reads, cold, then wait for no page walk. The slack for the
    // alignment is address space only; its pages are never touched.
    constexpr size_t kHugePage = (size_t)2 << 20;
    const bool huge = size >= ((size_t)256 << 10);
    const size_t align = huge ? kHugePage : 64;
    const size_t span = huge ? (size + kHugePage - 1) & ~(kHugePage - 1) : size;
    uint8_t* raw = static_cast<uint8_t*>(SMALLOC(span + align));
    uint8_t* block =
        reinterpret_cast<uint8_t*>(((uintptr_t)raw + align - 1) & ~(uintptr_t)(align - 1));
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (huge)
        madvise(block, span, MADV_HUGEPAGE); // a hint; refused, the small pages serve
#endif
    tDecalClipData* data = reinterpret_cast<tDecalClipData*>(block);
    // The block's own start is kept just after the header's fields, for the free.
    static_assert(sizeof(tDecalClipData) + sizeof(void*) <= 64);
    data->m_leafCount = leafCount;
    data->m_surfaceCount = surfaceCount;
    data->m_size = span + align;
    uint8_t* at = block + header;
    data->m_bounds = reinterpret_cast<tAABB*>(at);
    data->m_surfaces = reinterpret_cast<tClipSurface*>(at += boundsBytes);
    data->m_portals = reinterpret_cast<tClipPortal*>(at += surfaceBytes);
    data->m_edges = reinterpret_cast<tClipEdge*>(at += portalBytes);
    data->m_leaves = reinterpret_cast<tClipLeaf*>(at += edgeBytes);
    std::memcpy(block + sizeof(tDecalClipData), &raw, sizeof(raw));

    int edgeN = 0;
    float outline[3 * kMaxSplitVerts];
    for (int s = 0; s < surfaceCount; ++s)
    {
        const tBspSurface& surf = tree.m_surfaces[s];
        const tBspPlane& plane = tree.m_planes[surf.m_plane];
        tClipSurface& out = data->m_surfaces[s];
        data->m_bounds[s] = surf.m_bounds;
        out.m_normal = plane.m_normal;
        out.m_dist = plane.m_dist;
        out.m_firstEdge = edgeN;
        out.m_edgeCount = -1;
        const int points =
            surf.m_vertexCount < kMaxSplitVerts ? surf.m_vertexCount : kMaxSplitVerts;
        if (points < 3)
            continue;
        const tBspVertex* sv = tree.GetSurfaceVertices(s);
        for (int i = 0; i < points; ++i)
        {
            outline[3 * i] = sv[i].m_pos.x;
            outline[3 * i + 1] = sv[i].m_pos.y;
            outline[3 * i + 2] = sv[i].m_pos.z;
        }
        out.m_edgeCount = 0;
        for (int i = 0; i < points; ++i)
        {
            tPlane edge;
            if (!EdgePlane(outline, points, i, edge))
                continue;
            data->m_edges[edgeN].m_normal = edge.m_normal;
            data->m_edges[edgeN].m_dist = edge.m_dist;
            ++edgeN;
            ++out.m_edgeCount;
        }
    }

    // Entries naming no portal or no leaf are never followed: left out. The leaf behind an
    // entry may come later, so the leaves' ranges are made first.
    auto other = [&](int l, int index) -> int
    {
        if (index < 0 || index >= tree.m_portalCount)
            return -1;
        const tBspPortal& portal = tree.m_portals[index];
        const int o = portal.m_leaf[0] == l ? portal.m_leaf[1] : portal.m_leaf[0];
        return o >= 0 && o < tree.m_leafCount ? o : -1;
    };
    int portalN = 0;
    for (int l = 0; l < leafCount; ++l)
    {
        const tBspLeaf& leaf = tree.m_leaves[l];
        tClipLeaf& out = data->m_leaves[l];
        out.m_firstSurface = leaf.m_firstSurface;
        out.m_surfaceCount = leaf.m_surfaceCount;
        out.m_firstGroup = leaf.m_firstGroup;
        out.m_groupCount = leaf.m_groupCount;
        out.m_firstPortal = portalN;
        const int32_t* portals = tree.GetLeafPortals(l);
        for (int p = 0; p < leaf.m_portalCount; ++p)
            portalN += other(l, portals[p]) >= 0;
        out.m_portalCount = portalN - out.m_firstPortal;
        // The surfaces' edge runs follow one another: the leaf's run spans its first surface's
        // start to its last one's end (surfaces outside the level left out).
        int lo = leaf.m_firstSurface, hi = leaf.m_firstSurface + leaf.m_surfaceCount;
        lo = lo < 0 ? 0 : lo > surfaceCount ? surfaceCount : lo;
        hi = hi < lo ? lo : hi > surfaceCount ? surfaceCount : hi;
        out.m_firstEdge = lo < surfaceCount ? data->m_surfaces[lo].m_firstEdge : edgeN;
        out.m_edgeCount = 0;
        if (hi > lo)
        {
            const tClipSurface& last = data->m_surfaces[hi - 1];
            out.m_edgeCount =
                last.m_firstEdge + (last.m_edgeCount > 0 ? last.m_edgeCount : 0) - out.m_firstEdge;
        }
    }
    tClipPortal* entry = data->m_portals;
    for (int l = 0; l < leafCount; ++l)
    {
        const int32_t* portals = tree.GetLeafPortals(l);
        for (int p = 0; p < tree.m_leaves[l].m_portalCount; ++p)
        {
            const int o = other(l, portals[p]);
            if (o < 0)
                continue;
            const tClipLeaf& behind = data->m_leaves[o];
            entry->m_bounds = tree.m_portals[portals[p]].m_bounds;
            entry->m_other = o;
            entry->m_firstPortal = behind.m_firstPortal;
            entry->m_portalCount = behind.m_portalCount;
            entry->m_firstSurface = behind.m_firstSurface;
            entry->m_surfacesAhead = (uint16_t)Ahead(behind.m_surfaceCount);
            entry->m_edgesAhead = (uint16_t)Ahead(behind.m_edgeCount);
            entry->m_firstEdge = behind.m_firstEdge;
            ++entry;
        }
    }
    return data;
    UNGUARD;
}

void DeleteDecalClipData(tDecalClipData* data)
{
    GUARD("DeleteDecalClipData");
    if (!data)
        return;
    void* raw = nullptr;
    std::memcpy(&raw, reinterpret_cast<uint8_t*>(data) + sizeof(tDecalClipData), sizeof(raw));
    SFREE(raw);
    UNGUARD;
}

size_t GetDecalClipDataSize(const tDecalClipData* data) { return data ? data->m_size : 0; }

int CutPolyByPlane(const tPlane& plane, int count, const tDecalVertex* in, int* outCount,
                   tDecalVertex* out)
{
    int n = 0;
    if (count >= 3)
    {
        float d[kMaxSplitVerts];
        if (count > kMaxSplitVerts)
            count = kMaxSplitVerts;
        const cVector3 onPlane = VectorScale(plane.m_normal, plane.m_dist);
        for (int i = 0; i < count; ++i)
            d[i] = DotProduct(VectorSubtract(in[i].m_pos, onPlane), plane.m_normal);
        for (int i = 0; i < count && n < kMaxSplitVerts; ++i)
        {
            const int j = i + 1 == count ? 0 : i + 1;
            if (d[i] >= 0.0f)
                out[n++] = in[i];
            const bool crosses = ((d[i] > 0.0f) & (d[j] < 0.0f)) | ((d[i] < 0.0f) & (d[j] > 0.0f));
            if (crosses && n < kMaxSplitVerts)
            {
                const float t = fabsf(d[i]) / (fabsf(d[i]) + fabsf(d[j]));
                out[n++] = Interpolate(in[i], in[j], t);
            }
        }
    }
    *outCount = n;
    return n;
}

int CutPolyByPoly(int pointCount, const float* points, int* inOutCount, tDecalVertex* a,
                  int* outCount, tDecalVertex* b)
{
    if (pointCount > kMaxSplitVerts)
        pointCount = kMaxSplitVerts;
    int count = *inOutCount > kMaxSplitVerts ? kMaxSplitVerts : *inOutCount;
    tDecalVertex* current = a;
    tDecalVertex* other = b;
    for (int i = 0; i < pointCount && count > 0; ++i)
    {
        tPlane plane;
        if (!EdgePlane(points, pointCount, i, plane))
            continue;
        int cut = 0;
        CutPolyByPlane(plane, count, current, &cut, other);
        count = cut;
        tDecalVertex* swap = current;
        current = other;
        other = swap;
    }
    if (current == a)
        memcpy(b, a, sizeof(tDecalVertex) * (size_t)count);
    *inOutCount = count;
    *outCount = count;
    return count;
}

int* GetLeafs(cBspTree* tree, int startLeaf, int* count, int* leaves, float minX, float minY,
              float minZ, float maxX, float maxY, float maxZ)
{
    GUARD("GetLeafs");
    *count = 0;
    if (!tree)
    {
        cDebugSystem::AssertHelper("bsp!=NULL", __FILE__, __LINE__);
        return leaves;
    }
    if (startLeaf < 0 || startLeaf >= tree->m_leafCount)
        return leaves;
    const float box[6] = {minX, minY, minZ, maxX, maxY, maxZ};
    int n = 0;
    leaves[n++] = startLeaf;
    if (const tDecalClipData* data = tree->m_decalClip)
    {
        const tBox4 box4 = MakeBox4(box);
        tLeafSearch search(data, startLeaf, leaves);
        for (int k = 0; k < search.m_count && !search.Full(); ++k)
            search.Scan(k, box4);
        *count = search.m_count;
        return leaves;
    }
    for (int k = 0; k < n && n < kMaxSplitLeaves; ++k)
    {
        const int leaf = leaves[k];
        const int32_t* portals = tree->GetLeafPortals(leaf);
        for (int p = 0; p < tree->m_leaves[leaf].m_portalCount && n < kMaxSplitLeaves; ++p)
        {
            const int index = portals[p];
            if (index < 0 || index >= tree->m_portalCount)
                continue;
            const tBspPortal& portal = tree->m_portals[index];
            if (!BoundsOverlap(portal.m_bounds, box))
                continue;
            const int other = portal.m_leaf[0] == leaf ? portal.m_leaf[1] : portal.m_leaf[0];
            if (other < 0 || other >= tree->m_leafCount)
                continue;
            bool listed = false;
            for (int i = 0; i < n && !listed; ++i)
                listed = leaves[i] == other;
            if (!listed)
                leaves[n++] = other;
        }
    }
    *count = n;
    return leaves;
    UNGUARD;
}

void PrefetchSplitLeaf(const cBspTree* tree, int leaf)
{
    const tDecalClipData* data = tree ? tree->m_decalClip : nullptr;
    if (!data || leaf < 0 || leaf >= data->m_leafCount)
        return;
    const tClipLeaf& start = data->m_leaves[leaf];
    PrefetchLines(data->m_portals + start.m_firstPortal, start.m_portalCount);
    PrefetchLines(data->m_bounds + start.m_firstSurface, Ahead(start.m_surfaceCount));
    PrefetchLines(data->m_surfaces + start.m_firstSurface, Ahead(start.m_surfaceCount));
    PrefetchLines(data->m_edges + start.m_firstEdge, Ahead(start.m_edgeCount));
}

void SplitRect(cBspTree* tree, int leaf, int surface, const cVector3* point,
               const cVector3* normal, int shader, const float* rect, float h, float angle,
               uint32_t colour, int* pieceCount, tDecalPiece* pieces, tDecalVertex* vertices)
{
    GUARD("SplitRect");
    *pieceCount = 0;
    if (!tree || leaf < 0 || leaf >= tree->m_leafCount || surface < 0 ||
        surface >= tree->m_surfaceCount || shader < 0)
        return;
    const cVector3 p = *point, nrm = *normal;
    const tDecalClipData* data = tree->m_decalClip;
    // The start leaf is asked for before the placement is worked out; the leaves found from it
    // are asked for by the search.
    PrefetchSplitLeaf(tree, leaf);

    // Placement: the turn about the square's own z, then the normal's orientation, then the
    // move to the hit point.
    cMatrix4 spin;
    const float a = angle * kDegToRad, s = sinf(a), c = cosf(a);
    spin.SetIdentity();
    spin.m[0][0] = c;
    spin.m[0][1] = s;
    spin.m[1][0] = -s;
    spin.m[1][1] = c;
    cMatrix4 orient;
    const float l = nrm.Length();
    if (l == 0.0f)
        orient.SetIdentity();
    else
    {
        const float hxz = sqrtf(nrm.x * nrm.x + nrm.z * nrm.z);
        const float sinYaw = hxz == 0.0f ? 0.0f : nrm.x / hxz;
        const float cosYaw = hxz == 0.0f ? 1.0f : nrm.z / hxz;
        orient.SetRotationXY(-nrm.y / l, hxz / l, sinYaw, cosYaw);
    }
    cMatrix4 place;
    MultiplyMatrices(spin, orient, place);
    place.SetTranslation(p);

    tDecalVertex square[4];
    const float corners[4][2] = {{-h, h}, {h, h}, {h, -h}, {-h, -h}};
    const float uv[4][2] = {{rect[0], rect[1]}, {rect[2], rect[1]}, {rect[2], rect[3]},
                            {rect[0], rect[3]}};
    for (int k = 0; k < 4; ++k)
    {
        TransformPoint(cVector3(corners[k][0], corners[k][1], 0.0f), place, square[k].m_pos);
        square[k].m_colour = colour;
        square[k].m_u = uv[k][0];
        square[k].m_v = uv[k][1];
    }

    // Twice as deep below the point as above it.
    const float r = 1.41421356f * h;
    const float box[6] = {p.x - r, p.y - 2.0f * h, p.z - r, p.x + r, p.y + h, p.z + r};
    int leaves[kMaxSplitLeaves];
    int leafCount = 0;
    // Read from the records, the leaves are found first; from the compact copy, the search goes
    // on alongside the cuts (below).
    if (!data)
        GetLeafs(tree, leaf, &leafCount, leaves, box[0], box[1], box[2], box[3], box[4], box[5]);

    // Work buffers on the stack (2 KB): a decal is laid many times a second.
    tDecalVertex bufA[kMaxSplitVerts], bufB[kMaxSplitVerts];
    float outline[3 * kMaxSplitVerts];
    int pieceN = 0, vertexN = 0;

    // The cut piece of surface s (result vertices at cut) lifted off its plane into the output.
    auto keep = [&](int fromLeaf, int s, const cVector3& planeNormal, int result,
                    const tDecalVertex* cut) -> bool
    {
        if (result > kMaxSplitVerts)
            cDebugSystem::AssertHelper("nVertsR<=MAXSPLITVERTS", __FILE__, __LINE__);
        if (result >= 3)
        {
            const cVector3 lift = VectorScale(planeNormal, kDecalLift);
            tDecalPiece& piece = pieces[pieceN++];
            piece.m_leaf = fromLeaf;
            piece.m_surface = s;
            piece.m_firstVertex = vertexN;
            piece.m_vertexCount = result;
            for (int i = 0; i < result; ++i)
            {
                vertices[vertexN] = cut[i];
                vertices[vertexN].m_pos = VectorAdd(cut[i].m_pos, lift);
                ++vertexN;
            }
        }
        return pieceN < kMaxSplitPieces;
    };
    // The square laid flat on the plane.
    auto project = [&](const cVector3& planeNormal, float planeDist)
    {
        for (int k = 0; k < 4; ++k)
        {
            bufA[k] = square[k];
            const float d = DotProduct(square[k].m_pos, planeNormal) - planeDist;
            bufA[k].m_pos = VectorSubtract(square[k].m_pos, VectorScale(planeNormal, d));
        }
    };

    const tBox4 box4 = MakeBox4(box);
    auto takeRecords = [&](int fromLeaf, int s) -> bool
    {
        if (s < 0 || s >= tree->m_surfaceCount)
            return true;
        const tBspSurface& surf = tree->m_surfaces[s];
        if (!BoundsOverlap(surf.m_bounds, box))
            return true;
        const tBspPlane& plane = tree->m_planes[surf.m_plane];
        if (DotProduct(plane.m_normal, nrm) < kCos45)
            return true;
        const int points = surf.m_vertexCount < kMaxSplitVerts ? surf.m_vertexCount : kMaxSplitVerts;
        if (points < 3)
            return true;
        const tBspVertex* sv = tree->GetSurfaceVertices(s);
        for (int i = 0; i < points; ++i)
        {
            outline[3 * i] = sv[i].m_pos.x;
            outline[3 * i + 1] = sv[i].m_pos.y;
            outline[3 * i + 2] = sv[i].m_pos.z;
        }
        project(plane.m_normal, plane.m_dist);
        int count = 4, result = 0;
        CutPolyByPoly(points, outline, &count, bufA, &result, bufB);
        return keep(fromLeaf, s, plane.m_normal, result, bufB);
    };
    auto takeCompact = [&](int fromLeaf, int s) -> bool
    {
        if (s < 0 || s >= data->m_surfaceCount)
            return true;
        // Bounds, facing and outline in one branch: which surfaces the box reaches and which
        // face the hit is random, and the surface's record was asked for with its leaf.
        const tClipSurface& surf = data->m_surfaces[s];
        const bool outside = !BoxOverlaps(data->m_bounds[s], box4);
        const bool turnedAway = DotProduct(surf.m_normal, nrm) < kCos45;
        const bool noOutline = surf.m_edgeCount < 0;
        if (outside | turnedAway | noOutline)
            return true;
        project(surf.m_normal, surf.m_dist);
        tDecalVertex* cut = bufA;
        const int result =
            CutByEdges(data->m_edges + surf.m_firstEdge, surf.m_edgeCount, 4, bufA, bufB, &cut);
        return keep(fromLeaf, s, surf.m_normal, result, cut);
    };
    auto take = [&](int fromLeaf, int s)
    { return data ? takeCompact(fromLeaf, s) : takeRecords(fromLeaf, s); };

    bool going = true;
    // The leaf's surfaces, then its brushes' sides, until the pieces are full.
    auto cutLeaf = [&](int l)
    {
        int firstSurface, surfaceCount, firstGroup, groupCount;
        if (data)
        {
            const tClipLeaf& lf = data->m_leaves[l];
            firstSurface = lf.m_firstSurface;
            surfaceCount = lf.m_surfaceCount;
            firstGroup = lf.m_firstGroup;
            groupCount = lf.m_groupCount;
            // A leaf's edges were asked for with the leaf, up to kAheadRecords; a larger leaf's
            // are asked for here, those of the surfaces the box reaches, before the cuts read
            // them one after another.
            for (int s = firstSurface;
                 lf.m_edgeCount > kAheadRecords && s < firstSurface + surfaceCount; ++s)
                if (s >= 0 && s < data->m_surfaceCount && BoxOverlaps(data->m_bounds[s], box4) &&
                    data->m_surfaces[s].m_edgeCount > 0)
                    PrefetchLines(data->m_edges + data->m_surfaces[s].m_firstEdge,
                                  data->m_surfaces[s].m_edgeCount);
        }
        else
        {
            const tBspLeaf& lf = tree->m_leaves[l];
            firstSurface = lf.m_firstSurface;
            surfaceCount = lf.m_surfaceCount;
            firstGroup = lf.m_firstGroup;
            groupCount = lf.m_groupCount;
        }
        for (int s = firstSurface; s < firstSurface + surfaceCount && going; ++s)
            going = take(l, s);
        // Brushes are read from the records: breaking one clears its standing flag.
        for (int g = firstGroup; g < firstGroup + groupCount && going; ++g)
        {
            const tBspBrushGroup& group = tree->m_brushGroups[g];
            if (!BoundsOverlap(group.m_bounds, box))
                continue;
            for (int b = group.m_firstBrush; b < group.m_firstBrush + group.m_brushCount && going;
                 ++b)
            {
                const tBspBrush& brush = tree->m_brushes[b];
                if (!(brush.m_flags & BSP_BRUSH_STANDING) || (brush.m_flags & BSP_BRUSH_CONTENT_8) ||
                    !BoundsOverlap(brush.m_bounds, box))
                    continue;
                for (int k = 0; k < brush.m_sideCount && going; ++k)
                {
                    const int side = tree->m_brushSides[brush.m_firstSide + k].m_surface;
                    if (side >= 0)
                        going = take(l, side);
                }
            }
        }
    };
    if (data)
    {
        // Leaf k is cut after its portals are scanned, while the leaves found behind them
        // arrive: the same leaves in the same order as GetLeafs gives.
        tLeafSearch search(data, leaf, leaves);
        for (int k = 0; k < search.m_count && going; ++k)
        {
            if (!search.Full())
                search.Scan(k, box4);
            cutLeaf(leaves[k]);
        }
    }
    else
        for (int li = 0; li < leafCount && going; ++li)
            cutLeaf(leaves[li]);
    *pieceCount = pieceN;
    UNGUARD;
}

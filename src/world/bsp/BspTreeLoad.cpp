// cBspTree: reading a level file. The chunks are read into a staged level, every count is held
// against the bytes its chunk has left, every cross-reference against its table and the node
// graph against being a tree; only a level that passes all of it replaces the tree's contents.

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "world/bsp/BspServices.h"
#include "world/bsp/BspTree.h"
#include "world/light/LightBlock.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
// A bounded reader over one chunk's payload.
class cChunkCursor
{
public:
    // The cursor borrows the payload and neither copies nor frees it, so the file bytes must stay
    // in place until the reader has returned.
    cChunkCursor(const uint8_t* data, size_t size) : m_data(data), m_left(size) {}

    size_t Left() const { return m_left; }

    // Bytes copies count bytes or none. When the payload is too short, neither the output nor the
    // cursor changes, so a caller can still report Left() as it stood before the failed read.
    bool Bytes(void* out, size_t count)
    {
        // The size is compared before the pointer moves, so m_data never leaves the payload and
        // the unsigned m_left cannot wrap below zero.
        if (count > m_left)
            return false;
        // An empty array has a null destination, and memcpy must not be given a null pointer even
        // for zero bytes, so a count of zero skips the copy and still succeeds.
        if (count)
            std::memcpy(out, m_data, count);
        m_data += count;
        m_left -= count;
        return true;
    }
    // The four bytes go through memcpy because nothing guarantees an aligned position inside the
    // file. They are taken in the byte order of the running machine.
    bool Int(int32_t& value) { return Bytes(&value, 4); }
    bool Float(float& value) { return Bytes(&value, 4); }
    const uint8_t* Here() const { return m_data; }
    bool Skip(size_t count)
    {
        if (count > m_left)
            return false;
        m_data += count;
        m_left -= count;
        return true;
    }

private:
    const uint8_t* m_data;
    size_t m_left;
};

// The whole payload must hold count records of the type; the block is allocated only then, so
// a hostile count can never ask for more memory than the file itself brings.
template <class T> bool ReadArray(cChunkCursor& in, int64_t count, T*& out)
{
    // The output is cleared first, so a refused count leaves a null pointer behind and FreeLevel
    // has nothing to release for it.
    out = nullptr;
    // The bytes left are divided by the record size instead of multiplying the count, so no
    // product can overflow. With 100 bytes left and 12-byte records the limit is 8, and a count of
    // 9 is refused. The negative test must come first, because the cast would turn -1 into a huge
    // number.
    if (count < 0 || (uint64_t)count > in.Left() / sizeof(T))
        return false;
    // Zero records is a valid result with a null array. Code that walks such a table must go by
    // its count and not by the pointer.
    if (count == 0)
        return true;
    // The block is stored straight into the caller's field of the staged level. If a later step of
    // the same chunk fails, FreeLevel finds it there, so the readers need no cleanup of their own.
    out = static_cast<T*>(SMALLOC((size_t)count * sizeof(T)));
    return in.Bytes(out, (size_t)count * sizeof(T));
}

// Both NaN and the infinities are refused here. That matters because comparisons with NaN are
// false, so a bad value would slip through range tests further on.
bool Finite(float v)
{
    return std::isfinite(v);
}
bool FiniteVector(const cVector3& v)
{
    return Finite(v.x) && Finite(v.y) && Finite(v.z);
}
bool FiniteBox(const tAABB& b)
{
    return FiniteVector(b.m_min) && FiniteVector(b.m_max);
}
// The search stops at the end of the array, so a name that fills its field without a zero byte is
// reported instead of being read past its end.
bool Terminated(const char* text, size_t size)
{
    return std::memchr(text, 0, size) != nullptr;
}
// The 64-bit parameters take the loader's 32-bit indices and its wider sums alike. With a count of
// zero no value passes, so a reference into an empty table fails.
bool InRange(int64_t value, int64_t count)
{
    return value >= 0 && value < count;
}
// [first, first + count) inside [0, total).
bool RangeIn(int64_t first, int64_t count, int64_t total)
{
    // Subtracting first from total avoids a sum that could overflow, and first <= total keeps the
    // difference from going negative. With a total of 10, 8+2 passes because 2 <= 2, and 8+3
    // fails. An empty range may start at the total itself, so 10+0 passes.
    return count >= 0 && first >= 0 && first <= total && count <= total - first;
}

// Holds the text of the first failure, since loading stops there. LoadFromMemory logs it once the
// parse has returned; longer messages are cut by snprintf to fit the array, with the closing zero
// kept.
struct tLoadError
{
    char m_text[256];
};

// Expects a tLoadError named error in scope and a function returning bool. The do/while wrapper
// makes it one statement, which the unbraced if and for bodies below rely on.
#define LOAD_FAIL(...)                                                                             \
    do                                                                                             \
    {                                                                                              \
        snprintf(error.m_text, sizeof(error.m_text), __VA_ARGS__);                                 \
        return false;                                                                              \
    } while (0)

uint16_t SignBits(const cVector3& n)
{
    return (uint16_t)GetSignBits(n);
}

// --- chunk readers (payload into the staged level) ---

bool ReadPlanes(cChunkCursor& in, tBspLevel& lv, tLoadError& error)
{
    // The count starts at zero so that the message has a defined value to print when even the
    // count cannot be read.
    int32_t n = 0;
    if (!in.Int(n) || !ReadArray(in, n, lv.m_planes))
        LOAD_FAIL("CHUNK_PLANES: count %d does not fit the chunk", n);
    lv.m_planeCount = n;
    // The sign bits are worked out from the normal and overwrite whatever the record brought from
    // the file, so the two cannot disagree. This happens before CheckLevel has tested the normals;
    // a normal that is not finite still fails the load there.
    for (int i = 0; i < n; ++i)
        lv.m_planes[i].m_signBits = SignBits(lv.m_planes[i].m_normal);
    return true;
}

// Only the size of the table is tested here. The plane and child numbers inside the nodes are left
// to CheckTree, because the tables they name may come later in the file.
bool ReadNodes(cChunkCursor& in, tBspLevel& lv, tLoadError& error)
{
    int32_t n = 0;
    if (!in.Int(n) || !ReadArray(in, n, lv.m_nodes))
        LOAD_FAIL("CHUNK_NODES: count %d does not fit the chunk", n);
    lv.m_nodeCount = n;
    return true;
}

// The chunk holds the count, the fixed leaf records, and then the portal lists of all leaves end
// to end. The first loop derives where each list starts, and one read afterwards brings in the
// lists together.
bool ReadLeafs(cChunkCursor& in, tBspLevel& lv, tLoadError& error)
{
    int32_t n = 0;
    if (!in.Int(n) || !ReadArray(in, n, lv.m_leaves))
        LOAD_FAIL("CHUNK_LEAFS: count %d does not fit the chunk", n);
    lv.m_leafCount = n;
    int64_t total = 0;
    for (int i = 0; i < n; ++i)
    {
        tBspLeaf& leaf = lv.m_leaves[i];
        if (leaf.m_portalCount < 0)
            LOAD_FAIL("CHUNK_LEAFS: leaf %d has %d portals", i, leaf.m_portalCount);
        // The list start is the running sum of the earlier counts, not a value trusted from the
        // record. Portal counts 2, 0 and 3 give starts 0, 2 and 2 and a total of 5.
        leaf.m_portalList = (int32_t)total;
        total += leaf.m_portalCount;
        // Tested on each pass, so the sum is known to fit before the next leaf narrows it to 32
        // bits. A chunk is smaller than 2 GB, so a total that passes is below 2^29 four-byte
        // entries.
        if (total > (int64_t)(in.Left() / 4))
            LOAD_FAIL("CHUNK_LEAFS: portal lists do not fit the chunk");
        // These fields are reset to -1 whatever the file held in them. Of these, m_visRow is
        // filled in by ReadVis when a VIS chunk is read, which is one reason that chunk has to
        // follow this one.
        leaf.m_frame = -1;
        leaf.m_linkHead[0] = -1;
        leaf.m_linkHead[1] = -1;
        leaf.m_visRow = -1;
        leaf.m_parent = -1;
    }
    if (!ReadArray(in, total, lv.m_leafPortals))
        LOAD_FAIL("CHUNK_LEAFS: portal lists do not fit the chunk");
    lv.m_leafPortalCount = (int32_t)total;
    return true;
}

// Works in two passes. The first walks the surface records to total the data and assign offsets;
// the second copies each surface's vertices and then its indices into the two shared blocks, in
// file order.
bool ReadSurfs(cChunkCursor& in, tBspLevel& lv, tLoadError& error)
{
    int32_t n = 0;
    if (!in.Int(n) || !ReadArray(in, n, lv.m_surfaces))
        LOAD_FAIL("CHUNK_SURFS: count %d does not fit the chunk", n);
    lv.m_surfaceCount = n;
    // Vertices and indices lie interleaved in the file; they get one block each here.
    int64_t vertices = 0, indices = 0, bytes = 0;
    for (int i = 0; i < n; ++i)
    {
        tBspSurface& s = lv.m_surfaces[i];
        if (s.m_vertexCount < 0 || s.m_indexCount < 0)
            LOAD_FAIL("CHUNK_SURFS: surface %d has %d vertices and %d indices", i, s.m_vertexCount,
                      s.m_indexCount);
        // Offsets count elements, not bytes, and run over all surfaces. If the first surface has 4
        // vertices and 6 indices, the second one starts at vertex 4 and index 6.
        s.m_firstVertex = (int32_t)vertices;
        s.m_firstIndex = (int32_t)indices;
        vertices += s.m_vertexCount;
        indices += s.m_indexCount;
        // Vertices and indices draw on the same remaining bytes, so they are summed together.
        // Testing the sum on each pass also keeps both running totals small enough for the 32-bit
        // offsets taken on the next one.
        bytes += (int64_t)s.m_vertexCount * sizeof(tBspVertex) + (int64_t)s.m_indexCount * 2;
        if (bytes > (int64_t)in.Left())
            LOAD_FAIL("CHUNK_SURFS: surface data does not fit the chunk");
        // Integer division drops an incomplete triangle from the statistic: 7 indices count as 2
        // triangles.
        lv.m_triangleCount += s.m_indexCount / 3;
        s.m_drawPosition = -1;
    }
    // A block is allocated only when there is something to put in it. With no vertices the pointer
    // stays null, and the reads below then ask for zero bytes, which Bytes accepts without
    // touching it.
    if (vertices)
        lv.m_surfaceVertices =
            static_cast<tBspVertex*>(SMALLOC((size_t)vertices * sizeof(tBspVertex)));
    if (indices)
        lv.m_surfaceIndices = static_cast<uint16_t*>(SMALLOC((size_t)indices * 2));
    lv.m_surfaceVertexCount = (int32_t)vertices;
    lv.m_surfaceIndexCount = (int32_t)indices;
    lv.m_surfaceFileFlags = n ? static_cast<int32_t*>(SMALLOC((size_t)n * 4)) : nullptr;
    for (int i = 0; i < n; ++i)
    {
        const tBspSurface& s = lv.m_surfaces[i];
        // The vertices must be read before the indices, because that is their order in the file
        // for each surface. Swapping the two calls would shift all data that follows.
        if (!in.Bytes(lv.m_surfaceVertices + s.m_firstVertex,
                      (size_t)s.m_vertexCount * sizeof(tBspVertex)) ||
            !in.Bytes(lv.m_surfaceIndices + s.m_firstIndex, (size_t)s.m_indexCount * 2))
            LOAD_FAIL("CHUNK_SURFS: surface data does not fit the chunk");
        // A second copy of the flags as they stood in the file, kept apart from the working value
        // in the surface.
        lv.m_surfaceFileFlags[i] = s.m_flags;
    }
    return true;
}

// Three counted arrays follow one another here: brushes, sides and groups. Each count sits
// directly before its own records, so the order of the reads is the file layout. The side arrays
// with portals, file flags and file bounds are then built in memory.
bool ReadBrushes(cChunkCursor& in, tBspLevel& lv, tLoadError& error)
{
    int32_t nb = 0, ns = 0, ng = 0;
    if (!in.Int(nb) || !ReadArray(in, nb, lv.m_brushes))
        LOAD_FAIL("CHUNK_BRUSHES: brush count %d does not fit the chunk", nb);
    lv.m_brushCount = nb;
    if (!in.Int(ns) || !ReadArray(in, ns, lv.m_brushSides))
        LOAD_FAIL("CHUNK_BRUSHES: side count %d does not fit the chunk", ns);
    lv.m_brushSideCount = ns;
    if (!in.Int(ng) || !ReadArray(in, ng, lv.m_brushGroups))
        LOAD_FAIL("CHUNK_BRUSHES: group count %d does not fit the chunk", ng);
    lv.m_brushGroupCount = ng;
    if (nb)
    {
        lv.m_brushPortals = static_cast<int32_t*>(SMALLOC((size_t)nb * 4));
        lv.m_brushFileFlags = static_cast<int32_t*>(SMALLOC((size_t)nb * 4));
    }
    for (int i = 0; i < nb; ++i)
    {
        // The value -1 means that the brush closes no zone portal. ReadExtra overwrites the whole
        // array when its chunk is present; without it these defaults remain, and CheckLevel
        // accepts them.
        lv.m_brushPortals[i] = -1;
        lv.m_brushFileFlags[i] = lv.m_brushes[i].m_flags;
    }
    if (ng)
        lv.m_groupFileBounds = static_cast<tAABB*>(SMALLOC((size_t)ng * sizeof(tAABB)));
    for (int i = 0; i < ng; ++i)
    {
        tAABB& b = lv.m_brushGroups[i].m_bounds;
        // The bounds are saved before they are grown, so the file's own box stays available. A
        // side from 10 to 20 becomes 9.9 to 20.1 in the group, while m_groupFileBounds keeps 10
        // and 20. Swapping these steps would store the grown box in both places.
        lv.m_groupFileBounds[i] = b;
        b.m_min.Set(b.m_min.x - 0.1f, b.m_min.y - 0.1f, b.m_min.z - 0.1f);
        b.m_max.Set(b.m_max.x + 0.1f, b.m_max.y + 0.1f, b.m_max.z + 0.1f);
    }
    return true;
}

// Has the same shape as the leaf chunk: fixed records first, then the points of all portals in one
// run, with m_firstPoint derived from the running sum.
bool ReadPortals(cChunkCursor& in, tBspLevel& lv, tLoadError& error)
{
    int32_t n = 0;
    if (!in.Int(n) || !ReadArray(in, n, lv.m_portals))
        LOAD_FAIL("CHUNK_PORTALS: count %d does not fit the chunk", n);
    lv.m_portalCount = n;
    int64_t total = 0;
    for (int i = 0; i < n; ++i)
    {
        tBspPortal& p = lv.m_portals[i];
        if (p.m_pointCount < 0)
            LOAD_FAIL("CHUNK_PORTALS: portal %d has %d points", i, p.m_pointCount);
        p.m_firstPoint = (int32_t)total;
        total += p.m_pointCount;
        // The limit is in whole points, so the sum is compared with the remaining bytes divided by
        // the size of one vector. Passing it means the read after the loop cannot fail for want of
        // bytes.
        if (total > (int64_t)(in.Left() / sizeof(cVector3)))
            LOAD_FAIL("CHUNK_PORTALS: points do not fit the chunk");
    }
    if (!ReadArray(in, total, lv.m_portalPoints))
        LOAD_FAIL("CHUNK_PORTALS: points do not fit the chunk");
    lv.m_portalPointCount = (int32_t)total;
    return true;
}

bool ReadShaders(cChunkCursor& in, tBspLevel& lv, tLoadError& error)
{
    int32_t n = 0;
    if (!in.Int(n) || !ReadArray(in, n, lv.m_shaders))
        LOAD_FAIL("CHUNK_SHADERS: count %d does not fit the chunk", n);
    lv.m_shaderCount = n;
    for (int i = 0; i < n; ++i)
    {
        if (!Terminated(lv.m_shaders[i].m_name, sizeof(lv.m_shaders[i].m_name)))
            LOAD_FAIL("CHUNK_SHADERS: shader %d has an unterminated name", i);
        // No shader has been looked up yet, so any index from the file is discarded.
        lv.m_shaders[i].m_index = -1;
    }
    return true;
}

// Reads one row of bits per leaf. The chunk carries no count of its own, so the size comes wholly
// from m_leafCount, and the leaves must already be in the staged level.
bool ReadVis(cChunkCursor& in, tBspLevel& lv, tLoadError& error)
{
    // The row length is (leaves + 31) / 8 in whole bytes, which leaves some slack after the last
    // bit. For 10 leaves that is 41 / 8 = 5 bytes, so the table takes 50 bytes and the row of leaf
    // 3 starts at byte 15. The row length must match the file's layout, or the rows after the
    // first would be read from the wrong place.
    const int64_t rowLength = ((int64_t)lv.m_leafCount + 31) / 8;
    const int64_t size = rowLength * lv.m_leafCount;
    if (size > (int64_t)in.Left())
        LOAD_FAIL("CHUNK_VIS: %lld bytes for %d leaves, the chunk holds %zu", (long long)size,
                  lv.m_leafCount, in.Left());
    if (!ReadArray(in, size, lv.m_vis))
        LOAD_FAIL("CHUNK_VIS: rows do not fit the chunk");
    lv.m_visSize = (int32_t)size;
    lv.m_visRowLength = (int32_t)rowLength;
    for (int i = 0; i < lv.m_leafCount; ++i)
        lv.m_leaves[i].m_visRow = (int32_t)(i * rowLength);
    return true;
}

// The chunk consists of a fixed header, the light-map records, the page texels, and last a static
// light block with its own size. The records and pages are present only when the record count is
// not zero; the static block is read in both cases.
bool ReadLight(cChunkCursor& in, tBspLevel& lv, tLoadError& error)
{
    int32_t n = 0, p = 0, w = 0, h = 0, kept = 0;
    float texel = 0.0f;
    if (!in.Int(n) || !in.Int(p) || !in.Int(w) || !in.Int(h) || !in.Int(kept) || !in.Float(texel))
        LOAD_FAIL("CHUNK_LIGHT: header does not fit the chunk");
    if (n < 0)
        LOAD_FAIL("CHUNK_LIGHT: %d light-map records", n);
    if (!Finite(texel))
        LOAD_FAIL("CHUNK_LIGHT: texel size is not a number");
    lv.m_lightKept = kept;
    lv.m_texelSize = texel;
    if (n != 0)
    {
        // The limits on width and height also protect the product below. At the extremes 65536 *
        // 65536 is 2^32, and multiplied by a page count below 2^31 it still fits a signed 64-bit
        // number.
        if (p < 0 || w <= 0 || h <= 0 || w > 65536 || h > 65536)
            LOAD_FAIL("CHUNK_LIGHT: %d pages of %d x %d texels", p, w, h);
        if (!ReadArray(in, n, lv.m_lightMaps))
            LOAD_FAIL("CHUNK_LIGHT: %d records do not fit the chunk", n);
        // The cast on w makes the whole product 64-bit. Without it w * h would be computed in 32
        // bits and overflow already at 65536 x 32768.
        const int64_t texels = (int64_t)w * h * p;
        if (texels > (int64_t)(in.Left() / 4))
            LOAD_FAIL("CHUNK_LIGHT: %d pages of %d x %d texels do not fit the chunk", p, w, h);
        if (!ReadArray(in, texels, lv.m_pages))
            LOAD_FAIL("CHUNK_LIGHT: pages do not fit the chunk");
        lv.m_lightMapCount = n;
        lv.m_pageCount = p;
        lv.m_pageWidth = w;
        lv.m_pageHeight = h;
    }
    else
    {
        // Without records the chunk holds no pages, whatever the page count says.
        lv.m_pageWidth = w;
        lv.m_pageHeight = h;
    }
    int32_t b = 0;
    // Only the size of the static light block is tested here. Its contents refer to surfaces and
    // light-map records, so CheckLevel has them examined once the entire level is staged.
    if (!in.Int(b) || !ReadArray(in, b, lv.m_staticLights))
        LOAD_FAIL("CHUNK_LIGHT: static light block does not fit the chunk");
    lv.m_staticLightSize = b;
    return true;
}

bool ReadEntities(cChunkCursor& in, tBspLevel& lv, tLoadError& error)
{
    int32_t size = 0;
    // The signed test precedes the cast to size_t, so a negative size is not mistaken for a huge
    // one. After this line the copy below cannot run short, which is why its result is not looked
    // at.
    if (!in.Int(size) || size < 0 || (size_t)size > in.Left())
        LOAD_FAIL("CHUNK_ENTITIES: script size does not fit the chunk");
    // The script runner takes a NUL-terminated chunk.
    lv.m_entityText = static_cast<char*>(SMALLOC((size_t)size + 1));
    in.Bytes(lv.m_entityText, (size_t)size);
    lv.m_entityText[size] = 0;
    lv.m_entityTextSize = size;
    return true;
}

// An origin that is too short and one that is not finite give the same message. The vector is
// already in the staged level by then, but a failed load throws that level away.
bool ReadOrigin(cChunkCursor& in, tBspLevel& lv, tLoadError& error)
{
    if (!in.Bytes(&lv.m_origin, sizeof(cVector3)) || !FiniteVector(lv.m_origin))
        LOAD_FAIL("CHUNK_ORIGIN: no origin");
    return true;
}

// A chunk that is too short for the marker, or that carries a different one, is skipped without
// failing the load, and the sound tables stay empty. Once the marker matches, both counted arrays
// must fit.
bool ReadEax(cChunkCursor& in, tBspLevel& lv, tLoadError& error)
{
    int32_t marker = 0;
    if (!in.Int(marker) || marker != kBspEaxMarker)
        return true; // not ours: ignored
    int32_t z = 0, s = 0;
    if (!in.Int(z) || !ReadArray(in, z, lv.m_soundZones))
        LOAD_FAIL("CHUNK_EAX: %d sound zones do not fit the chunk", z);
    lv.m_soundZoneCount = z;
    if (!in.Int(s) || !ReadArray(in, s, lv.m_soundSources))
        LOAD_FAIL("CHUNK_EAX: %d sound sources do not fit the chunk", s);
    lv.m_soundSourceCount = s;
    return true;
}

// The payload runs models, brushes, sides, points, normals, shaders, mesh records, and last the
// mesh vertices and indices. Only the model count is stored up front; each later array is sized by
// summing counts from the one before it. So each loop must finish, and its offsets be set, before
// the next read.
bool ReadModels(cChunkCursor& in, tBspLevel& lv, tLoadError& error)
{
    int32_t n = 0;
    if (!in.Int(n) || !ReadArray(in, n, lv.m_models))
        LOAD_FAIL("CHUNK_MODELS: count %d does not fit the chunk", n);
    lv.m_modelCount = n;
    int64_t brushes = 0, shaders = 0;
    for (int i = 0; i < n; ++i)
    {
        tBspModel& m = lv.m_models[i];
        if (m.m_brushCount < 0 || m.m_shaderCount < 0)
            LOAD_FAIL("CHUNK_MODELS: model %d has %d brushes and %d shaders", i, m.m_brushCount,
                      m.m_shaderCount);
        if (!Terminated(m.m_name, sizeof(m.m_name)))
            LOAD_FAIL("CHUNK_MODELS: model %d has an unterminated name", i);
        // Each model owns a consecutive slice of the shared arrays. Models with 2 and 3 brushes
        // start at 0 and 2. The mesh start equals the shader start because there is one mesh
        // record for each model shader.
        m.m_firstBrush = (int32_t)brushes;
        m.m_firstShader = (int32_t)shaders;
        m.m_firstMesh = (int32_t)shaders;
        brushes += m.m_brushCount;
        shaders += m.m_shaderCount;
        // A coarse test: a record takes at least one byte, so more records than bytes cannot fit.
        // It keeps the sums within 32 bits for the next pass, while the exact test by record size
        // is left to ReadArray.
        if (brushes > (int64_t)in.Left() || shaders > (int64_t)in.Left())
            LOAD_FAIL("CHUNK_MODELS: model %d does not fit the chunk", i);
    }
    if (!ReadArray(in, brushes, lv.m_modelBrushes))
        LOAD_FAIL("CHUNK_MODELS: %lld brushes do not fit the chunk", (long long)brushes);
    lv.m_modelBrushCount = (int32_t)brushes;
    int64_t sides = 0;
    for (int i = 0; i < brushes; ++i)
    {
        tBspModelBrush& b = lv.m_modelBrushes[i];
        if (b.m_sideCount < 0)
            LOAD_FAIL("CHUNK_MODELS: brush %d has %d sides", i, b.m_sideCount);
        b.m_firstSide = (int32_t)sides;
        sides += b.m_sideCount;
        if (sides > (int64_t)in.Left())
            LOAD_FAIL("CHUNK_MODELS: sides do not fit the chunk");
    }
    if (!ReadArray(in, sides, lv.m_modelSides))
        LOAD_FAIL("CHUNK_MODELS: %lld sides do not fit the chunk", (long long)sides);
    lv.m_modelSideCount = (int32_t)sides;
    int64_t points = 0;
    for (int i = 0; i < sides; ++i)
    {
        tBspModelSide& s = lv.m_modelSides[i];
        if (s.m_pointCount < 0)
            LOAD_FAIL("CHUNK_MODELS: side %d has %d points", i, s.m_pointCount);
        // Points and normals come in two separate arrays of equal length, so one running sum
        // serves as the start in both.
        s.m_firstPoint = (int32_t)points;
        s.m_firstNormal = (int32_t)points;
        points += s.m_pointCount;
        if (points > (int64_t)in.Left())
            LOAD_FAIL("CHUNK_MODELS: side points do not fit the chunk");
    }
    if (!ReadArray(in, points, lv.m_modelPoints) || !ReadArray(in, points, lv.m_modelNormals))
        LOAD_FAIL("CHUNK_MODELS: %lld side points do not fit the chunk", (long long)points);
    lv.m_modelPointCount = (int32_t)points;
    // The shader and mesh arrays are both sized by the shader sum from the model loop, so the file
    // needs no count for either.
    if (!ReadArray(in, shaders, lv.m_modelShaders))
        LOAD_FAIL("CHUNK_MODELS: %lld shaders do not fit the chunk", (long long)shaders);
    lv.m_modelShaderCount = (int32_t)shaders;
    for (int i = 0; i < shaders; ++i)
    {
        if (!Terminated(lv.m_modelShaders[i].m_name, sizeof(lv.m_modelShaders[i].m_name)))
            LOAD_FAIL("CHUNK_MODELS: shader %d has an unterminated name", i);
        lv.m_modelShaders[i].m_index = -1;
    }
    if (!ReadArray(in, shaders, lv.m_modelMeshes))
        LOAD_FAIL("CHUNK_MODELS: %lld meshes do not fit the chunk", (long long)shaders);
    lv.m_modelMeshCount = (int32_t)shaders;
    int64_t vertices = 0, indices = 0, bytes = 0;
    for (int i = 0; i < shaders; ++i)
    {
        tBspModelMesh& m = lv.m_modelMeshes[i];
        if (m.m_vertexCount < 0 || m.m_indexCount < 0)
            LOAD_FAIL("CHUNK_MODELS: mesh %d has %d vertices and %d indices", i, m.m_vertexCount,
                      m.m_indexCount);
        // The mesh has no shader resolved yet, so the value from the file is replaced by -1.
        m.m_shader = -1;
        m.m_firstVertex = (int32_t)vertices;
        m.m_firstIndex = (int32_t)indices;
        vertices += m.m_vertexCount;
        indices += m.m_indexCount;
        // As with surfaces, vertices and indices of a mesh share the remaining bytes. A mesh of 4
        // vertices and 6 indices needs 4 vertex records plus 12 bytes.
        bytes += (int64_t)m.m_vertexCount * sizeof(tBspMeshVertex) + (int64_t)m.m_indexCount * 2;
        if (bytes > (int64_t)in.Left())
            LOAD_FAIL("CHUNK_MODELS: mesh data does not fit the chunk");
    }
    if (vertices)
        lv.m_meshVertices =
            static_cast<tBspMeshVertex*>(SMALLOC((size_t)vertices * sizeof(tBspMeshVertex)));
    if (indices)
        lv.m_meshIndices = static_cast<uint16_t*>(SMALLOC((size_t)indices * 2));
    lv.m_meshVertexCount = (int32_t)vertices;
    lv.m_meshIndexCount = (int32_t)indices;
    for (int i = 0; i < shaders; ++i)
    {
        const tBspModelMesh& m = lv.m_modelMeshes[i];
        // Each mesh stores its vertices and then its indices, so the reads alternate in the same
        // way, although the two kinds end up in separate blocks. The sizes were totalled above,
        // and empty meshes pass through with zero-byte reads.
        if (!in.Bytes(lv.m_meshVertices + m.m_firstVertex,
                      (size_t)m.m_vertexCount * sizeof(tBspMeshVertex)) ||
            !in.Bytes(lv.m_meshIndices + m.m_firstIndex, (size_t)m.m_indexCount * 2))
            LOAD_FAIL("CHUNK_MODELS: mesh data does not fit the chunk");
    }
    return true;
}

// Copies the record as it stands. The version inside it is judged by ParseLevel directly after
// this returns. Bytes beyond the record are ignored.
bool ReadInfo(cChunkCursor& in, tBspLevel& lv, tLoadError& error)
{
    if (!in.Bytes(&lv.m_info, sizeof(tBspInfo)))
        LOAD_FAIL("CHUNK_INFO: %zu bytes, the record needs %zu", in.Left(), sizeof(tBspInfo));
    return true;
}

// Four parts follow in fixed order: the zones, their portal lists as one run, the pieces, and the
// zone portals. The lists name zone portals that are read only at the end, so those numbers cannot
// be tested before CheckLevel.
bool ReadZones(cChunkCursor& in, tBspLevel& lv, tLoadError& error)
{
    int32_t zc = 0;
    if (!in.Int(zc) || !ReadArray(in, zc, lv.m_zones))
        LOAD_FAIL("CHUNK_ZONES: zone count %d does not fit the chunk", zc);
    lv.m_zoneCount = zc;
    int64_t total = 0;
    for (int i = 0; i < zc; ++i)
    {
        tBspZone& z = lv.m_zones[i];
        if (z.m_portalCount < 0)
            LOAD_FAIL("CHUNK_ZONES: zone %d has %d portals", i, z.m_portalCount);
        // Starts follow from the counts again: zones with 1, 4 and 2 portals get list starts 0, 1
        // and 5, and the shared list holds 7 entries.
        z.m_portalList = (int32_t)total;
        total += z.m_portalCount;
        if (total > (int64_t)(in.Left() / 4))
            LOAD_FAIL("CHUNK_ZONES: zone portal lists do not fit the chunk");
    }
    if (!ReadArray(in, total, lv.m_zoneLists))
        LOAD_FAIL("CHUNK_ZONES: zone portal lists do not fit the chunk");
    lv.m_zoneListCount = (int32_t)total;
    int32_t pc = 0, zpc = 0;
    if (!in.Int(pc) || !ReadArray(in, pc, lv.m_pieces))
        LOAD_FAIL("CHUNK_ZONES: piece count %d does not fit the chunk", pc);
    lv.m_pieceCount = pc;
    if (!in.Int(zpc) || !ReadArray(in, zpc, lv.m_zonePortals))
        LOAD_FAIL("CHUNK_ZONES: zone portal count %d does not fit the chunk", zpc);
    lv.m_zonePortalCount = zpc;
    // The flags start at 1 for pieces and zone portals alike, whatever the file contained.
    for (int i = 0; i < pc; ++i)
        lv.m_pieces[i].m_flags = 1;
    for (int i = 0; i < zpc; ++i)
        lv.m_zonePortals[i].m_flags = 1;
    return true;
}

// The chunk has no count: it must hold six faces of 64 cells. Besides copying them, this derives a
// box for each cell and each face, so the corners have to be tested here, before they enter the
// boxes.
bool ReadSky(cChunkCursor& in, tBspLevel& lv, tLoadError& error)
{
    if (!ReadArray(in, 6, lv.m_sky))
        LOAD_FAIL("CHUNK_SKY: %zu bytes, six faces need %d", in.Left(), kBspSkySize);
    for (int f = 0; f < 6; ++f)
    {
        tBspSkyFace& face = lv.m_sky[f];
        if (!Terminated(face.m_shaderName, sizeof(face.m_shaderName)))
            LOAD_FAIL("CHUNK_SKY: face %d has an unterminated shader name", f);
        face.m_shader = -1;
        tAABB& fb = lv.m_skyFaceBounds[f];
        // The face box starts inside out, with the minimum far above the maximum, so the first
        // cell added pulls both ends to real coordinates.
        fb.m_min.Set(9999999.0f, 9999999.0f, 9999999.0f);
        fb.m_max.Set(-9999999.0f, -9999999.0f, -9999999.0f);
        for (int c = 0; c < 64; ++c)
        {
            tBspSkyCell& cell = face.m_cells[c];
            tAABB& cb = lv.m_skyCellBounds[f][c];
            for (int k = 0; k < 4; ++k)
            {
                const cVector3& p0 = cell.m_corners[k].m_pos;
                if (!FiniteVector(p0))
                    LOAD_FAIL("CHUNK_SKY: face %d cell %d has a corner that is not a number", f, c);
                // The boxes are in scaled units while the stored corners keep the file's values. A
                // corner at 1000 enters the box as 5, so boxes and corners must not be compared
                // directly.
                const cVector3 p(p0.x * 0.005f, p0.y * 0.005f, p0.z * 0.005f);
                // The first corner sets both ends of the cell box, so no inside-out start value is
                // needed here.
                if (k == 0)
                    cb.m_min = cb.m_max = p;
                else
                {
                    // ExtendAABB works on an array of two vectors, minimum first, so the box is
                    // copied out and back around the call.
                    cVector3 box[2] = {cb.m_min, cb.m_max};
                    ExtendAABB(p, box);
                    cb.m_min = box[0];
                    cb.m_max = box[1];
                }
            }
            // Each cell has four corners, so an index of 4 or more would reach outside m_corners.
            // The type of the indices leaves room for such values, hence the test.
            for (int k = 0; k < 6; ++k)
                if (cell.m_indices[k] >= 4)
                    LOAD_FAIL("CHUNK_SKY: face %d cell %d index %d names corner %d", f, c, k,
                              cell.m_indices[k]);
            cVector3 box[2] = {fb.m_min, fb.m_max};
            // Adding the two extreme corners of the cell box is enough to make the face box
            // enclose the whole cell.
            ExtendAABB(cb.m_min, box);
            ExtendAABB(cb.m_max, box);
            fb.m_min = box[0];
            fb.m_max = box[1];
        }
    }
    return true;
}

// Replaces the -1 defaults set by ReadBrushes with the file's zone portal numbers, one for each
// brush. The array was allocated there with m_brushCount entries, so this chunk needs the brushes
// to be read first.
bool ReadExtra(cChunkCursor& in, tBspLevel& lv, tLoadError& error)
{
    if ((uint64_t)lv.m_brushCount > in.Left() / 4)
        LOAD_FAIL("CHUNK_EXTRA: %zu bytes for %d brushes", in.Left(), lv.m_brushCount);
    in.Bytes(lv.m_brushPortals, (size_t)lv.m_brushCount * 4);
    return true;
}

// Keeps the payload unparsed in the slot of its kind. ParseLevel passes over empty chunks before
// calling a reader, so the size here is at least one byte.
bool ReadRaw(cChunkCursor& in, tBspLevel& lv, int kind, tLoadError& error)
{
    const size_t size = in.Left();
    lv.m_rawChunk[kind] = static_cast<uint8_t*>(SMALLOC(size));
    in.Bytes(lv.m_rawChunk[kind], size);
    lv.m_rawChunkSize[kind] = (int32_t)size;
    return true;
}

// Names the load option that a chunk belongs to. The value -1 marks the info chunk, which is read
// under any mask because the version has to be known. Kinds without a case of their own, such as
// planes, lights or sky, count as world data.
int ChunkMask(int kind)
{
    switch (kind)
    {
    case CHUNK_VIS:
        return BSP_LOAD_VIS;
    case CHUNK_ENTITIES:
        return BSP_LOAD_ENTITIES;
    case CHUNK_MODELS:
        return BSP_LOAD_MODELS;
    case CHUNK_MAP:
        return BSP_LOAD_MAP;
    case CHUNK_PATH:
    case CHUNK_PATHEXTRA:
        return BSP_LOAD_PATH;
    case CHUNK_INFO:
        return -1;
    default:
        return BSP_LOAD_WORLD;
    }
}

// --- checks over the whole staged level ---

// The node graph must be a tree rooted at node 0: every child in range, node 0 never a child,
// every node and leaf the child of at most one node, every node reached from the root, and no
// path deeper than the walkers may recurse.
bool CheckTree(const tBspLevel& lv, tLoadError& error)
{
    // One mark for each node and leaf records whether a parent has been seen. The counts are not
    // negative here, since ReadArray refused negative ones.
    std::vector<uint8_t> nodeSeen(lv.m_nodeCount, 0), leafSeen(lv.m_leafCount, 0);
    for (int i = 0; i < lv.m_nodeCount; ++i)
    {
        const tBspNode& node = lv.m_nodes[i];
        if (!InRange(node.m_plane, lv.m_planeCount))
            LOAD_FAIL("node %d names plane %d of %d", i, node.m_plane, lv.m_planeCount);
        if (!FiniteBox(node.m_bounds))
            LOAD_FAIL("node %d has bounds that are not numbers", i);
        for (int side = 0; side < 2; ++side)
        {
            // The sign tells the kind of child. A positive number is a node, a negative one is a
            // leaf, and 0 is passed over as no child, which is also why the root can never be
            // named.
            const int32_t child = node.m_children[side];
            if (child > 0)
            {
                if (child >= lv.m_nodeCount)
                    LOAD_FAIL("node %d names child node %d of %d", i, child, lv.m_nodeCount);
                // The mark is tested before it is raised, so the first parent passes and the
                // second one fails. This also rules out a loop within the part reached from the
                // root, so the walk below must end.
                if (nodeSeen[child]++)
                    LOAD_FAIL("node %d is the child of more than one node", child);
            }
            else if (child < 0)
            {
                // Leaf numbers are stored as -(leaf + 1), because 0 is taken. A child of -1 gives
                // leaf 0 and a child of -5 gives leaf 4.
                const int64_t leaf = -((int64_t)child + 1);
                if (leaf >= lv.m_leafCount)
                    LOAD_FAIL("node %d names leaf %lld of %d", i, (long long)leaf, lv.m_leafCount);
                if (leafSeen[leaf]++)
                    LOAD_FAIL("leaf %lld is the child of more than one node", (long long)leaf);
            }
        }
    }
    // A load without the world chunks has no nodes, and that is acceptable. When the world was
    // asked for, CheckLevel has already insisted on at least one node.
    if (lv.m_nodeCount == 0)
        return true;
    // Depth-first from the root with an explicit stack.
    std::vector<std::pair<int, int>> stack;
    stack.push_back({0, 0});
    int reached = 0;
    while (!stack.empty())
    {
        const auto [node, depth] = stack.back();
        stack.pop_back();
        ++reached;
        // The root has depth 0, so the deepest node allowed has depth kBspMaxTreeDepth - 1. The
        // explicit stack means that the test itself does not recurse on a very deep tree.
        if (depth >= kBspMaxTreeDepth)
            LOAD_FAIL("the node tree is deeper than %d", kBspMaxTreeDepth);
        for (int side = 0; side < 2; ++side)
            if (lv.m_nodes[node].m_children[side] > 0)
                stack.push_back({lv.m_nodes[node].m_children[side], depth + 1});
    }
    // The parent marks alone do not catch a detached loop. If nodes 1 and 2 name each other and
    // node 0 names neither, each has one parent, but the walk reaches only 1 of 3 nodes and the
    // load fails here.
    if (reached != lv.m_nodeCount)
        LOAD_FAIL("%d of %d nodes are not reached from the root", lv.m_nodeCount - reached,
                  lv.m_nodeCount);
    return true;
}

// Runs after the last chunk because references cross chunk borders in both directions, and most
// chunks may come in any order. Tables that were not loaded have a count of zero, so their loops
// do nothing, while references into them from loaded tables fail.
bool CheckLevel(const tBspLevel& lv, int mask, tLoadError& error)
{
    if (mask & BSP_LOAD_WORLD)
    {
        if (lv.m_planeCount < 1 || lv.m_nodeCount < 1 || lv.m_leafCount < 1)
            LOAD_FAIL("the level needs planes, nodes and leaves (%d, %d, %d)", lv.m_planeCount,
                      lv.m_nodeCount, lv.m_leafCount);
    }
    for (int i = 0; i < lv.m_planeCount; ++i)
        if (!FiniteVector(lv.m_planes[i].m_normal) || !Finite(lv.m_planes[i].m_dist))
            LOAD_FAIL("plane %d is not a number", i);
    // CheckTree has already filled in the error text, so its failure is passed on unchanged.
    if (!CheckTree(lv, error))
        return false;
    for (int i = 0; i < lv.m_leafCount; ++i)
    {
        const tBspLeaf& leaf = lv.m_leaves[i];
        if (!RangeIn(leaf.m_firstSurface, leaf.m_surfaceCount, lv.m_surfaceCount))
            LOAD_FAIL("leaf %d names surfaces %d+%d of %d", i, leaf.m_firstSurface,
                      leaf.m_surfaceCount, lv.m_surfaceCount);
        if (!RangeIn(leaf.m_firstGroup, leaf.m_groupCount, lv.m_brushGroupCount))
            LOAD_FAIL("leaf %d names brush groups %d+%d of %d", i, leaf.m_firstGroup,
                      leaf.m_groupCount, lv.m_brushGroupCount);
        // A zone of -1 is allowed and stands for none. Any other number must name a loaded zone.
        if (leaf.m_zone != -1 && !InRange(leaf.m_zone, lv.m_zoneCount))
            LOAD_FAIL("leaf %d names zone %d of %d", i, leaf.m_zone, lv.m_zoneCount);
        if (!FiniteBox(leaf.m_bounds))
            LOAD_FAIL("leaf %d has bounds that are not numbers", i);
    }
    // The lists in leaves name entries of m_portals, while the lists in zones further down name
    // m_zonePortals. The two tables have separate numbering and must not be mixed up.
    for (int i = 0; i < lv.m_leafPortalCount; ++i)
        if (!InRange(lv.m_leafPortals[i], lv.m_portalCount))
            LOAD_FAIL("a leaf portal list names portal %d of %d", lv.m_leafPortals[i],
                      lv.m_portalCount);
    for (int i = 0; i < lv.m_surfaceCount; ++i)
    {
        const tBspSurface& s = lv.m_surfaces[i];
        if (!InRange(s.m_shader, lv.m_shaderCount))
            LOAD_FAIL("surface %d names shader %d of %d", i, s.m_shader, lv.m_shaderCount);
        if (!InRange(s.m_plane, lv.m_planeCount))
            LOAD_FAIL("surface %d names plane %d of %d", i, s.m_plane, lv.m_planeCount);
        if (s.m_firstLightMap != -1 && !InRange(s.m_firstLightMap, lv.m_lightMapCount))
            LOAD_FAIL("surface %d names light-map record %d of %d", i, s.m_firstLightMap,
                      lv.m_lightMapCount);
        if (!FiniteBox(s.m_bounds))
            LOAD_FAIL("surface %d has bounds that are not numbers", i);
        // m_firstVertex and m_firstIndex were derived in ReadSurfs from the same counts that sized
        // the blocks, so they need no range test here.
        const tBspVertex* v = lv.m_surfaceVertices + s.m_firstVertex;
        for (int k = 0; k < s.m_vertexCount; ++k)
            if (!FiniteVector(v[k].m_pos))
                LOAD_FAIL("surface %d vertex %d is not a number", i, k);
        const uint16_t* idx = lv.m_surfaceIndices + s.m_firstIndex;
        // Indices count from the surface's own first vertex, not from the start of the shared
        // block. With 4 vertices the values 0 to 3 are valid, wherever the surface lies in the
        // block.
        for (int k = 0; k < s.m_indexCount; ++k)
            if (idx[k] >= s.m_vertexCount)
                LOAD_FAIL("surface %d index %d names vertex %d of %d", i, k, idx[k],
                          s.m_vertexCount);
    }
    for (int i = 0; i < lv.m_brushCount; ++i)
    {
        const tBspBrush& b = lv.m_brushes[i];
        // A brush without sides is refused, although RangeIn alone would accept an empty range.
        if (b.m_sideCount < 1 || !RangeIn(b.m_firstSide, b.m_sideCount, lv.m_brushSideCount))
            LOAD_FAIL("brush %d names sides %d+%d of %d", i, b.m_firstSide, b.m_sideCount,
                      lv.m_brushSideCount);
        if (!FiniteBox(b.m_bounds))
            LOAD_FAIL("brush %d has bounds that are not numbers", i);
        if (lv.m_brushPortals[i] != -1 && !InRange(lv.m_brushPortals[i], lv.m_zonePortalCount))
            LOAD_FAIL("brush %d closes zone portal %d of %d", i, lv.m_brushPortals[i],
                      lv.m_zonePortalCount);
    }
    for (int i = 0; i < lv.m_brushSideCount; ++i)
    {
        const tBspBrushSide& s = lv.m_brushSides[i];
        if (!InRange(s.m_plane, lv.m_planeCount))
            LOAD_FAIL("brush side %d names plane %d of %d", i, s.m_plane, lv.m_planeCount);
        if (s.m_surface != -1 && !InRange(s.m_surface, lv.m_surfaceCount))
            LOAD_FAIL("brush side %d names surface %d of %d", i, s.m_surface, lv.m_surfaceCount);
    }
    for (int i = 0; i < lv.m_brushGroupCount; ++i)
    {
        const tBspBrushGroup& g = lv.m_brushGroups[i];
        if (!RangeIn(g.m_firstBrush, g.m_brushCount, lv.m_brushCount))
            LOAD_FAIL("brush group %d names brushes %d+%d of %d", i, g.m_firstBrush, g.m_brushCount,
                      lv.m_brushCount);
        // The box tested here is the one grown in ReadBrushes. Adding 0.1 to a value that is not
        // finite leaves it not finite, so the bad file value is still caught.
        if (!FiniteBox(g.m_bounds))
            LOAD_FAIL("brush group %d has bounds that are not numbers", i);
    }
    for (int i = 0; i < lv.m_portalCount; ++i)
    {
        const tBspPortal& p = lv.m_portals[i];
        if (!InRange(p.m_leaf[0], lv.m_leafCount) || !InRange(p.m_leaf[1], lv.m_leafCount))
            LOAD_FAIL("portal %d joins leaves %d and %d of %d", i, p.m_leaf[0], p.m_leaf[1],
                      lv.m_leafCount);
    }
    for (int i = 0; i < lv.m_zoneCount; ++i)
    {
        const tBspZone& z = lv.m_zones[i];
        if (!RangeIn(z.m_firstLeaf, z.m_leafCount, lv.m_leafCount))
            LOAD_FAIL("zone %d names leaves %d+%d of %d", i, z.m_firstLeaf, z.m_leafCount,
                      lv.m_leafCount);
    }
    for (int i = 0; i < lv.m_zoneListCount; ++i)
        if (!InRange(lv.m_zoneLists[i], lv.m_zonePortalCount))
            LOAD_FAIL("a zone portal list names zone portal %d of %d", lv.m_zoneLists[i],
                      lv.m_zonePortalCount);
    for (int i = 0; i < lv.m_zonePortalCount; ++i)
    {
        const tBspZonePortal& p = lv.m_zonePortals[i];
        if (!InRange(p.m_plane, lv.m_planeCount))
            LOAD_FAIL("zone portal %d names plane %d of %d", i, p.m_plane, lv.m_planeCount);
        if (!InRange(p.m_side[0], lv.m_zoneCount) || !InRange(p.m_side[1], lv.m_zoneCount))
            LOAD_FAIL("zone portal %d joins zones %d and %d of %d", i, p.m_side[0], p.m_side[1],
                      lv.m_zoneCount);
        if (!RangeIn(p.m_firstPiece, p.m_pieceCount, lv.m_pieceCount))
            LOAD_FAIL("zone portal %d names pieces %d+%d of %d", i, p.m_firstPiece, p.m_pieceCount,
                      lv.m_pieceCount);
    }
    // Pieces use the same record type as zone portals, but their m_side values name leaves instead
    // of zones. Hence the separate loop with a different limit.
    for (int i = 0; i < lv.m_pieceCount; ++i)
    {
        const tBspZonePortal& p = lv.m_pieces[i];
        if (!InRange(p.m_plane, lv.m_planeCount))
            LOAD_FAIL("zone portal piece %d names plane %d of %d", i, p.m_plane, lv.m_planeCount);
        if (!InRange(p.m_side[0], lv.m_leafCount) || !InRange(p.m_side[1], lv.m_leafCount))
            LOAD_FAIL("zone portal piece %d joins leaves %d and %d of %d", i, p.m_side[0],
                      p.m_side[1], lv.m_leafCount);
    }
    for (int i = 0; i < lv.m_lightMapCount; ++i)
    {
        const tLightMapRecord& r = lv.m_lightMaps[i];
        if (!InRange(r.m_page, lv.m_pageCount))
            LOAD_FAIL("light-map record %d names page %d of %d", i, r.m_page, lv.m_pageCount);
        // The far edges may equal the page size, so on a page 128 texels wide 0..128 passes and
        // 0..129 fails. An empty rectangle, with both edges equal, is also accepted.
        if (r.m_x0 < 0 || r.m_x0 > r.m_x1 || r.m_x1 > lv.m_pageWidth || r.m_y0 < 0 ||
            r.m_y0 > r.m_y1 || r.m_y1 > lv.m_pageHeight)
            LOAD_FAIL("light-map record %d covers %d..%d x %d..%d of a %d x %d page", i, r.m_x0,
                      r.m_x1, r.m_y0, r.m_y1, lv.m_pageWidth, lv.m_pageHeight);
    }
    // The block is handed over with the surfaces and light-map count it refers to, so this must
    // come after those tables are read. The reason written into why becomes part of the load
    // error.
    if (lv.m_staticLightSize > 0)
    {
        char why[160];
        if (!CheckStaticLightBlock(lv.m_staticLights, lv.m_staticLightSize, lv.m_surfaces,
                                   lv.m_surfaceCount, lv.m_lightMapCount, why, sizeof why))
            LOAD_FAIL("CHUNK_LIGHT: static light block: %s", why);
    }
    for (int i = 0; i < lv.m_soundZoneCount; ++i)
    {
        const tBspSoundZone& z = lv.m_soundZones[i];
        // The count has to be bounded before the loop below uses it to index m_sources.
        if (z.m_sourceCount < 0 || z.m_sourceCount > 32)
            LOAD_FAIL("sound zone %d has %d sources", i, z.m_sourceCount);
        for (int k = 0; k < z.m_sourceCount; ++k)
            if (!InRange(z.m_sources[k], lv.m_soundSourceCount))
                LOAD_FAIL("sound zone %d names source %d of %d", i, z.m_sources[k],
                          lv.m_soundSourceCount);
    }
    for (int i = 0; i < lv.m_modelCount; ++i)
    {
        const tBspModel& m = lv.m_models[i];
        for (int b = m.m_firstBrush; b < m.m_firstBrush + m.m_brushCount; ++b)
        {
            const tBspModelBrush& brush = lv.m_modelBrushes[b];
            for (int s = brush.m_firstSide; s < brush.m_firstSide + brush.m_sideCount; ++s)
            {
                // Side shaders are numbered within their model, so the limit is the model's own
                // m_shaderCount and not the total. In a model with 3 shaders the values 0, 1, 2
                // and -1 pass, even if the level holds many more.
                const int32_t shader = lv.m_modelSides[s].m_shader;
                if (shader != -1 && !InRange(shader, m.m_shaderCount))
                    LOAD_FAIL("model %d side %d names shader %d of %d", i, s, shader,
                              m.m_shaderCount);
            }
        }
    }
    for (int i = 0; i < lv.m_modelMeshCount; ++i)
    {
        const tBspModelMesh& m = lv.m_modelMeshes[i];
        const uint16_t* idx = lv.m_meshIndices + m.m_firstIndex;
        // As with surfaces, mesh indices count from the mesh's own first vertex.
        for (int k = 0; k < m.m_indexCount; ++k)
            if (idx[k] >= m.m_vertexCount)
                LOAD_FAIL("model mesh %d index %d names vertex %d of %d", i, k, idx[k],
                          m.m_vertexCount);
    }
    return true;
}

// Walks the file as a run of chunks, each with an 8-byte header of kind and payload size. Readers
// fill the staged level directly, so after a failure it may be partly filled and the caller must
// release it.
bool ParseLevel(const uint8_t* data, size_t size, int mask, tBspLevel& lv, tLoadError& error)
{
    bool seen[CHUNK_COUNT] = {};
    size_t pos = 0;
    while (pos < size)
    {
        // pos never exceeds size, so the unsigned difference cannot wrap. One to seven bytes after
        // the last chunk are therefore an error and not padding.
        if (size - pos < 8)
            LOAD_FAIL("a chunk header is cut off after %zu bytes", pos);
        int32_t kind, chunkSize;
        std::memcpy(&kind, data + pos, 4);
        std::memcpy(&chunkSize, data + pos + 4, 4);
        pos += 8;
        if (chunkSize < 0 || (size_t)chunkSize > size - pos)
            LOAD_FAIL("chunk kind %d claims %d bytes, %zu are left", kind, chunkSize, size - pos);
        const uint8_t* payload = data + pos;
        // The position moves on before the payload is looked at, so each continue below lands on
        // the next header, and a reader that leaves bytes unread does not disturb the walk.
        pos += (size_t)chunkSize;
        // Unknown kinds are skipped. An empty chunk is skipped before it is marked as seen, so it
        // counts as absent: an empty CHUNK_INFO fails the load, and an empty copy of another chunk
        // is not a duplicate.
        if (chunkSize == 0 || kind < 0 || kind >= CHUNK_COUNT)
            continue;
        const char* name = GetBspChunkName(kind);
        // Reading a kind twice would overwrite the pointers of the first read and lose its blocks.
        // The test comes before the mask, so a duplicate fails even if the caller did not ask for
        // that kind.
        if (seen[kind])
            LOAD_FAIL("%s appears twice", name);
        seen[kind] = true;
        // The order tests also come before the mask, so a misordered file is refused whatever the
        // caller wants to load. ReadVis and ReadExtra truly depend on this, as they size their
        // data by the leaf and brush counts.
        if ((kind == CHUNK_VIS || kind == CHUNK_RAIN) && !seen[CHUNK_LEAFS])
            LOAD_FAIL("%s comes before CHUNK_LEAFS", name);
        if (kind == CHUNK_EXTRA && !seen[CHUNK_BRUSHES])
            LOAD_FAIL("%s comes before CHUNK_BRUSHES", name);
        if (kind == CHUNK_PATHEXTRA && !seen[CHUNK_PATH])
            LOAD_FAIL("%s comes before CHUNK_PATH", name);
        if (kind == CHUNK_LIGHT && !seen[CHUNK_SURFS])
            LOAD_FAIL("%s comes before CHUNK_SURFS", name);
        const int need = ChunkMask(kind);
        // A skipped chunk gets no bit in m_chunksRead, which keeps later steps from treating it as
        // loaded.
        if (need != -1 && !(mask & need))
            continue;
        // VIS rows are counted in leaves: without the world chunks there is nothing to hang them
        // on.
        if (kind == CHUNK_VIS && !(mask & BSP_LOAD_WORLD))
            continue;
        // The cursor covers this payload alone, so a reader with wrong counts cannot run on into
        // the next chunk.
        cChunkCursor in(payload, (size_t)chunkSize);
        bool ok = true;
        switch (kind)
        {
        case CHUNK_PLANES:
            ok = ReadPlanes(in, lv, error);
            break;
        case CHUNK_NODES:
            ok = ReadNodes(in, lv, error);
            break;
        case CHUNK_LEAFS:
            ok = ReadLeafs(in, lv, error);
            break;
        case CHUNK_SURFS:
            ok = ReadSurfs(in, lv, error);
            break;
        case CHUNK_BRUSHES:
            ok = ReadBrushes(in, lv, error);
            break;
        case CHUNK_PORTALS:
            ok = ReadPortals(in, lv, error);
            break;
        case CHUNK_SHADERS:
            ok = ReadShaders(in, lv, error);
            break;
        case CHUNK_VIS:
            ok = ReadVis(in, lv, error);
            break;
        case CHUNK_LIGHT:
            ok = ReadLight(in, lv, error);
            break;
        case CHUNK_ENTITIES:
            ok = ReadEntities(in, lv, error);
            break;
        case CHUNK_ORIGIN:
            ok = ReadOrigin(in, lv, error);
            break;
        case CHUNK_EAX:
            ok = ReadEax(in, lv, error);
            break;
        case CHUNK_MODELS:
            ok = ReadModels(in, lv, error);
            break;
        case CHUNK_INFO:
            ok = ReadInfo(in, lv, error);
            break;
        case CHUNK_ZONES:
            ok = ReadZones(in, lv, error);
            break;
        case CHUNK_SKY:
            ok = ReadSky(in, lv, error);
            break;
        case CHUNK_EXTRA:
            ok = ReadExtra(in, lv, error);
            break;
        case CHUNK_MAP:
        case CHUNK_PATH:
        case CHUNK_PATHEXTRA:
        case CHUNK_RAIN:
            ok = ReadRaw(in, lv, kind, error);
            break;
        }
        if (!ok)
            return false;
        // Set only after the reader has succeeded. LoadFromMemory uses the light bit to decide
        // whether there is light to install.
        lv.m_chunksRead |= 1 << kind;
        // The major number must match exactly; the minor one is logged but does not decide
        // anything. The test waits for the info chunk wherever it stands, so chunks before it have
        // been read by then.
        if (kind == CHUNK_INFO && lv.m_info.m_major != kBspMajorVersion)
        {
            LogPrintf(LOG_BSP, "ERROR: wrong map version!!! this %d.%d; latest %d.%d\n",
                      lv.m_info.m_major, lv.m_info.m_minor, kBspMajorVersion, kBspMinorVersion);
            LOAD_FAIL("wrong map version %d.%d", lv.m_info.m_major, lv.m_info.m_minor);
        }
    }
    // Without this chunk the version test above would never have run. It is also the error for a
    // file of zero bytes, since the loop then has nothing to do.
    if (!seen[CHUNK_INFO])
        LOAD_FAIL("the level has no CHUNK_INFO");
    return CheckLevel(lv, mask, error);
}
} // namespace

// Releases a staged level that failed as well as one with its run-time blocks, so it must cope
// with any mix of filled and null pointers. A new owned pointer in tBspLevel has to be added to
// this list, or its block will leak.
void cBspTree::FreeLevel(tBspLevel& lv)
{
    GUARD("cBspTree::FreeLevel");
    void* blocks[] = {lv.m_planes,
                      lv.m_nodes,
                      lv.m_leaves,
                      lv.m_portals,
                      lv.m_brushes,
                      lv.m_brushGroups,
                      lv.m_surfaces,
                      lv.m_shaders,
                      lv.m_brushSides,
                      lv.m_models,
                      lv.m_pieces,
                      lv.m_zonePortals,
                      lv.m_zones,
                      lv.m_brushPortals,
                      lv.m_surfaceVertices,
                      lv.m_surfaceIndices,
                      lv.m_portalPoints,
                      lv.m_leafPortals,
                      lv.m_zoneLists,
                      lv.m_vis,
                      lv.m_modelShaders,
                      lv.m_modelPoints,
                      lv.m_modelNormals,
                      lv.m_modelSides,
                      lv.m_modelBrushes,
                      lv.m_meshVertices,
                      lv.m_meshIndices,
                      lv.m_modelMeshes,
                      lv.m_lightMaps,
                      lv.m_pageTextures,
                      lv.m_pages,
                      lv.m_staticLights,
                      lv.m_soundSources,
                      lv.m_soundZones,
                      lv.m_sky,
                      lv.m_entityText,
                      lv.m_nodeMarks,
                      lv.m_walkNodes,
                      lv.m_walkCells,
                      lv.m_visibleLeaves,
                      lv.m_zoneColours,
                      lv.m_leafColours,
                      lv.m_leafDepths,
                      lv.m_planeBits,
                      lv.m_drawOrder,
                      lv.m_brushFileFlags,
                      lv.m_surfaceFileFlags,
                      lv.m_groupFileBounds};
    for (void* block : blocks)
        if (block)
            SFREE(block);
    // The raw chunks live in an array indexed by chunk kind, so they are freed apart from the
    // named blocks.
    for (int k = 0; k < CHUNK_COUNT; ++k)
        if (lv.m_rawChunk[k])
            SFREE(lv.m_rawChunk[k]);
    // Clearing the level drops the freed pointers and the counts together, so a second call finds
    // nothing to free.
    lv = tBspLevel{};
    UNGUARD;
}

int cBspTree::Load(const char* path, int mask, int fileManager)
{
    GUARD("cBspTree::Load");
    if (!path)
        return 0;
    // The file bytes are needed only during the parse. The readers copy what they keep, so the
    // buffer can go when this function returns.
    std::vector<uint8_t> bytes;
    if (!ReadLevelFile(path, fileManager, bytes))
        return 0;
    return LoadFromMemory(bytes.data(), bytes.size(), mask);
    UNGUARD;
}

int cBspTree::LoadFromMemory(const uint8_t* data, size_t size, int mask)
{
    GUARD("cBspTree::LoadFromMemory");
    // Must start out empty, since FreeLevel releases whatever pointers are not null and the parse
    // may stop before most of them are set.
    tBspLevel staged{};
    tLoadError error{};
    // A null pointer with a size is refused without a log line. A null pointer with size zero, as
    // an empty vector may give, goes on to the parse and gets the message about the missing info
    // chunk.
    if (!data && size)
        return 0;
    if (!ParseLevel(data, size, mask, staged, error))
    {
        LogPrintf(LOG_BSP, "ERROR: bad level file: %s\n", error.m_text);
        // The tree has not been touched up to here, so after a failed load it still holds its
        // previous level.
        FreeLevel(staged);
        return 0;
    }

    // The file is sound: it replaces whatever the tree held.
    Free();
    *static_cast<tBspLevel*>(this) = staged;
    // The assignment above copied plain pointers, so the blocks now belong to the tree, and staged
    // must not be passed to FreeLevel any more. From here on there is no failure return.
    m_loadMask = mask;

    if (m_chunksRead & (1 << CHUNK_LIGHT))
        InstallLight();
    CreateChunkObjects(mask);
    ResetBreakables();
    // Depends on the caller's mask. With the world bit set, CheckLevel has guaranteed at least one
    // plane, node and leaf.
    if (mask & BSP_LOAD_WORLD)
        BuildDerivedState();
    // Both bits are required: the shader bit alone does not run the pass, because the shader
    // tables of the level come with the world chunks.
    if ((mask & BSP_LOAD_WORLD) && (mask & BSP_LOAD_SHADERS))
        ShaderPass();
    ShaderReport();
    return 1;
    UNGUARD;
}

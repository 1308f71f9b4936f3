// The grid builder on a level file: the level's own leaves and line-of-sight query drive it, and
// the result replaces the level's PATH and PATHEXTRA chunks.

#include "foundation/debug/Guard.h"
#include "world/bsp/BspTree.h"
#include "world/path/PathGrid.h"
#include "world/path/PathGridBuilder.h"

#include <cstring>

// Runs a normal Build with the level's leaf lookup and sight query plugged in, then copies the
// file chunk by chunk into a new buffer. The level object lives only for the length of Build.
int cPathGridBuilder::BuildForLevel(std::vector<uint8_t>& levelFile)
{
    GUARD("cPathGridBuilder::BuildForLevel");
    cBspTree* level = SNEW cBspTree;
    if (!level->LoadFromMemory(levelFile.data(), levelFile.size(), BSP_LOAD_WORLD))
    {
        SDELETE(level);
        return Fail("the level file cannot be read");
    }
    SetLevel(
        level->m_leafCount, [level](const cVector3& p) { return level->GetLeaf(p, 0); },
        [level](const cVector3& a, const cVector3& b)
        { return level->Point2Point(a, b, kPathGroundMask); });
    const int built = Build();
    SDELETE(level);
    // Both callbacks captured the raw level pointer that was just deleted, so they must not
    // outlive it in the builder.
    m_getLeaf = nullptr;
    m_lineTest = nullptr;
    if (!built)
        return 0;

    // The chunks of the file but the old grid, then the new grid.
    std::vector<uint8_t> out;
    size_t pos = 0;
    // A chunk is a 4-byte kind, a 4-byte payload size and the payload, so the walk needs at least
    // 8 bytes to go on.
    while (pos + 8 <= levelFile.size())
    {
        int32_t kind, size;
        std::memcpy(&kind, &levelFile[pos], 4);
        std::memcpy(&size, &levelFile[pos + 4], 4);
        // The loop condition keeps this subtraction from wrapping. In a 100-byte file with a
        // header at 60, a payload of up to 32 bytes passes.
        if (size < 0 || static_cast<size_t>(size) > levelFile.size() - pos - 8)
            return Fail("the level file has a chunk that runs past its end");
        if (kind != CHUNK_PATH && kind != CHUNK_PATHEXTRA)
            out.insert(out.end(), levelFile.begin() + static_cast<long>(pos),
                       levelFile.begin() + static_cast<long>(pos + 8 + static_cast<size_t>(size)));
        pos += 8 + static_cast<size_t>(size);
    }
    auto append = [&](int32_t kind, const std::vector<uint8_t>& payload)
    {
        const int32_t size = static_cast<int32_t>(payload.size());
        const uint8_t* k = reinterpret_cast<const uint8_t*>(&kind);
        const uint8_t* s = reinterpret_cast<const uint8_t*>(&size);
        out.insert(out.end(), k, k + 4);
        out.insert(out.end(), s, s + 4);
        out.insert(out.end(), payload.begin(), payload.end());
    };
    append(CHUNK_PATH, m_path);
    append(CHUNK_PATHEXTRA, m_extra);
    // The caller's bytes change only here, after the last step that can fail.
    levelFile.swap(out);
    return 1;
    UNGUARD;
}

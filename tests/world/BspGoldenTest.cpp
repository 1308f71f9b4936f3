// A minimal level file written out by hand, byte by byte: one plane pair, one node, one leaf and
// INFO. The reader, the engine's writer and the level builder's writer must all agree with it, so
// a layout mistake they shared would still show.

#include "WorldTestSupport.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

using namespace worldtest;

namespace
{
std::vector<uint8_t> Hex(const std::string& text)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i < text.size();)
    {
        if (isspace((unsigned char)text[i]))
        {
            ++i;
            continue;
        }
        out.push_back((uint8_t)std::stoi(text.substr(i, 2), nullptr, 16));
        i += 2;
    }
    return out;
}

// Floats: 1.0 = 3f800000, -1.0 = bf800000, 8.0 = 41000000, -8.0 = c1000000, 16.0 = 41800000,
// -16.0 = c1800000, each stored low byte first.
const char* const kInfo =
    "0f000000 5c000000"                                                   // kind 15, 92 bytes
    "05000000 2a000000"                                                   // version 5.42
    "00000000 00000000 00000000 00000000 00000000 00000000"               // merge .. onlyents
    "676f6c64656e0000 0000000000000000 0000000000000000 0000000000000000" // "golden"
    "00000000 00000000 00000000 00000000 00000000 00000000"               // six build times
    "00000000";                                                           // onlyshaders
const char* const kPlanes =
    "00000000 2c000000"                                 // kind 0, 44 bytes
    "02000000"                                          // two planes
    "0000803f 00000000 00000000 00000041 0000 0000"     // +x, 8, type 0, signs 0
    "000080bf 00000000 00000000 000000c1 0300 0100";    // -x, -8, type 3, sign bit 0
const char* const kNodes = "01000000 28000000"          // kind 1, 40 bytes
                           "01000000"                   // one node
                           "00000000 ffffffff 00000000" // plane 0, front leaf 0, back solid
                           "000080c1 000080c1 000080c1 00008041 00008041 00008041";
const char* const kLeafs =
    "02000000 50000000"                                     // kind 2, 80 bytes
    "01000000"                                              // one leaf
    "01000000 00000000 00000000 00000000 00000000 00000000" // content 1, no surfaces/groups/portals
    "00000000 ffffffff ffffffff ffffffff 00000000"          // list slot, frame, heads, vis slot
    "ffffffff 00000000"                                     // zone -1, parent node 0
    "00000041 000080c1 000080c1 00008041 00008041 00008041"; // bounds (8,-16,-16)-(16,16,16)

std::vector<uint8_t> GoldenFile()
{
    std::vector<uint8_t> out;
    for (const char* part : {kInfo, kPlanes, kNodes, kLeafs})
    {
        const std::vector<uint8_t> bytes = Hex(part);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

// The chunk of the kind with its header, as it stands in a file.
std::vector<uint8_t> ChunkWithHeader(const std::vector<uint8_t>& file, int kind)
{
    const auto chunks = SplitChunks(file);
    auto it = chunks.find(kind);
    if (it == chunks.end())
        return {};
    const int32_t size = (int32_t)it->second.size();
    std::vector<uint8_t> out((const uint8_t*)&kind, (const uint8_t*)&kind + 4);
    out.insert(out.end(), (const uint8_t*)&size, (const uint8_t*)&size + 4);
    out.insert(out.end(), it->second.begin(), it->second.end());
    return out;
}
} // namespace

TEST(BspGolden, ReaderSeesTheHandWrittenFields)
{
    const std::vector<uint8_t> file = GoldenFile();
    ASSERT_EQ(file.size(), 100u + 52u + 48u + 88u);
    cBspTree tree;
    ASSERT_EQ(tree.LoadFromMemory(file.data(), file.size(), BSP_LOAD_ALL & ~BSP_LOAD_SHADERS), 1);
    EXPECT_EQ(tree.m_info.m_major, 5);
    EXPECT_EQ(tree.m_info.m_minor, 42);
    EXPECT_STREQ(tree.m_info.m_computer, "golden");
    ASSERT_EQ(tree.m_planeCount, 2);
    EXPECT_EQ(tree.m_planes[0].m_normal.x, 1.0f);
    EXPECT_EQ(tree.m_planes[0].m_dist, 8.0f);
    EXPECT_EQ(tree.m_planes[1].m_normal.x, -1.0f);
    EXPECT_EQ(tree.m_planes[1].m_dist, -8.0f);
    EXPECT_EQ(tree.m_planes[1].m_type, 3);
    EXPECT_EQ(tree.m_planes[1].m_signBits, 1);
    ASSERT_EQ(tree.m_nodeCount, 1);
    EXPECT_EQ(tree.m_nodes[0].m_children[0], -1);
    EXPECT_EQ(tree.m_nodes[0].m_children[1], 0);
    EXPECT_EQ(tree.m_nodes[0].m_bounds.m_max.z, 16.0f);
    ASSERT_EQ(tree.m_leafCount, 1);
    EXPECT_EQ(tree.m_leaves[0].m_content, 1);
    EXPECT_EQ(tree.m_leaves[0].m_zone, -1);
    EXPECT_EQ(tree.m_leaves[0].m_parent, 0);
    EXPECT_EQ(tree.m_leaves[0].m_bounds.m_min.x, 8.0f);
    // The tree answers by the plane: x above 8 is the leaf, below it solid.
    EXPECT_EQ(tree.GetLeaf(cVector3(9, 0, 0), 0), 0);
    EXPECT_EQ(tree.GetLeaf(cVector3(7, 0, 0), 0), -1);
    EXPECT_EQ(tree.GetLeaf(cVector3(8, 0, 0), 0), -1); // on the plane: the back child
}

TEST(BspGolden, EngineWriterReproducesTheBytes)
{
    const std::vector<uint8_t> file = GoldenFile();
    cBspTree tree;
    ASSERT_EQ(tree.LoadFromMemory(file.data(), file.size(), BSP_LOAD_ALL & ~BSP_LOAD_SHADERS), 1);
    std::vector<uint8_t> saved;
    ASSERT_EQ(tree.SaveToMemory(BSP_SAVE_WORLD | BSP_SAVE_MAP | BSP_SAVE_ENTITIES, saved), 1);
    // INFO first, byte for byte.
    ASSERT_GE(saved.size(), 100u);
    EXPECT_EQ(std::vector<uint8_t>(saved.begin(), saved.begin() + 100), Hex(kInfo));
    EXPECT_EQ(ChunkWithHeader(saved, CHUNK_PLANES), Hex(kPlanes));
    EXPECT_EQ(ChunkWithHeader(saved, CHUNK_NODES), Hex(kNodes));
    EXPECT_EQ(ChunkWithHeader(saved, CHUNK_LEAFS), Hex(kLeafs));
}

TEST(BspGolden, BuilderWriterReproducesTheBytes)
{
    tBuiltLevel level;
    level.m_info = tBspInfo{};
    level.m_info.m_major = 5;
    level.m_info.m_minor = 42;
    strcpy(level.m_info.m_computer, "golden");
    tBspPlane p0{}, p1{};
    p0.m_normal = cVector3(1, 0, 0);
    p0.m_dist = 8.0f;
    p1.m_normal = cVector3(-1, 0, 0);
    p1.m_dist = -8.0f;
    p1.m_type = 3;
    p1.m_signBits = 1;
    level.m_planes = {p0, p1};
    tBspNode node{};
    node.m_children[0] = -1;
    node.m_bounds = tAABB{{-16, -16, -16}, {16, 16, 16}};
    level.m_nodes = {node};
    tBspLeaf leaf{};
    leaf.m_content = 1;
    leaf.m_frame = -1;
    leaf.m_linkHead[0] = leaf.m_linkHead[1] = -1;
    leaf.m_zone = -1;
    leaf.m_parent = 0;
    leaf.m_bounds = tAABB{{8, -16, -16}, {16, 16, 16}};
    level.m_leaves = {leaf};
    level.m_leafPortals = {{}};
    const std::vector<uint8_t> written = WriteLevel(level);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.begin() + 100), Hex(kInfo));
    EXPECT_EQ(ChunkWithHeader(written, CHUNK_PLANES), Hex(kPlanes));
    EXPECT_EQ(ChunkWithHeader(written, CHUNK_NODES), Hex(kNodes));
    EXPECT_EQ(ChunkWithHeader(written, CHUNK_LEAFS), Hex(kLeafs));
}

#pragma once
// cPathGridBuilder: makes a level's navigation grid from a description of its walkable floors.
//
// The level builder describes every room and corridor as an axis-aligned floor rectangle (one
// area each) and every opening between two of them as a doorway rectangle, in map units, and
// hands over the level's leaf lookup (and, when it has one, a line-of-sight test). Build then
// produces the PATH and PATHEXTRA chunk payloads that cPathGrid loads:
//
// - nodes on the lattice of the cell size (multiples of 60 in x and z) wherever a square of the
//   clearance around the point lies on the walkable floors and doorways, at floor height plus
//   the node lift (1 unit, so that a line between two nodes runs just above the floor);
// - node 0 a sentinel (same position as the first real node, no links, in no leaf);
// - nodes sorted by the BSP leaf that holds them, with first/count tables for every leaf of
//   the level;
// - 8-neighbour links in both directions where the segment stays on the walkable region and
//   (with a line test) the segment at the link-test height above the floor is clear; links
//   between two areas only through a doorway that joins them;
// - with a line test, no node where the upright segment from the node to the link-test height
//   is blocked (crates, clip volumes standing on the floor);
// - one primary node per open doorway (of the doorway nodes linked across it, the one nearest
//   the doorway's centre), touching both areas it joins; doorway nodes carry the mark 0x4. A
//   doorway that no link crosses (a closed pane) gets no primary node;
// - area components: areas joined through open doorways share a component, numbered from 0 in
//   area order (an isolated room gets a component of its own).
//
// A doorway must contain at least one lattice point that keeps the clearance, or the floors it
// joins would not be linked: Build refuses such a description with a message. Single thread;
// the builder owns its results until it is destroyed or builds again.

#include "foundation/math/Vector3.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class cPathGridBuilder
{
public:
    // The BSP leaf that holds a point (-1 in solid space).
    typedef std::function<int(const cVector3& point)> tLeafLookup;
    // 1 when nothing blocks the segment.
    typedef std::function<int(const cVector3& from, const cVector3& to)> tLineTest;

    cPathGridBuilder();

    // Lattice spacing (default 60), clearance from the edge of the walkable region (default 15),
    // node height above its floor (default 1) and height of the link test (default 50).
    void SetCellSize(float size) { m_cellSize = size; }
    void SetClearance(float clearance) { m_clearance = clearance; }
    void SetNodeLift(float lift) { m_nodeLift = lift; }
    void SetLinkTestHeight(float height) { m_linkTestHeight = height; }

    // A walkable floor rectangle at height y; returns its area number (0, 1, ... in call order).
    int AddFloor(float minX, float minZ, float maxX, float maxZ, float y);
    // An opening between two floors of one height; returns its doorway number.
    int AddDoorway(int floorA, int floorB, float minX, float minZ, float maxX, float maxZ);
    // A doorway wherever two floors of one height touch or overlap: the shared edge widened by
    // half a cell into both floors (or the overlap). Returns the number added.
    int AddTouchingDoorways();
    // The level the grid is for: its leaf count, leaf lookup and optional line test.
    void SetLevel(int leafCount, tLeafLookup getLeaf, tLineTest lineTest = nullptr);

    // 1 built; 0 with the reason in GetError.
    int Build();
    const std::string& GetError() const { return m_error; }

    // The PATH chunk payload (also the standalone grid file) and the PATHEXTRA payload.
    const std::vector<uint8_t>& GetPathChunk() const { return m_path; }
    const std::vector<uint8_t>& GetPathExtraChunk() const { return m_extra; }
    // Writes the standalone grid file; 1 written.
    int WriteGridFile(const char* name) const;

    // Builds the grid of a level file held in memory: the level is read with its world chunks,
    // its leaves sort the nodes and its line-of-sight query (content mask 1085) tests the links;
    // then its PATH and PATHEXTRA chunks are replaced by the new ones, at the end of the file.
    // 1 done; 0 with the reason in GetError (the bytes are then unchanged).
    int BuildForLevel(std::vector<uint8_t>& levelFile);

    // Figures of the last build.
    int GetNodeCount() const { return m_nodeCount; }
    int GetLinkCount() const { return m_linkCount; }
    int GetPrimaryCount() const { return m_primaryCount; }
    int GetComponentCount() const { return m_componentCount; }
    int GetAreaComponent(int area) const { return m_extra[static_cast<size_t>(area)]; }
    // The grid node of a doorway's primary node, -1 for a closed doorway; and its primary node.
    int GetDoorwayNode(int doorway) const { return m_doorwayNodes[static_cast<size_t>(doorway)]; }
    int GetDoorwayPrimary(int doorway) const
    {
        return m_doorwayPrimaries[static_cast<size_t>(doorway)];
    }

private:
    struct tRect
    {
        float minX, minZ, maxX, maxZ, y;
        bool Contains(float x, float z) const
        {
            return x >= minX && x <= maxX && z >= minZ && z <= maxZ;
        }
    };
    struct tDoorway
    {
        int floorA, floorB;
        tRect rect;
    };

    bool PointWalkable(float x, float z, float y) const;
    bool SquareWalkable(float x, float z, float y, float half) const;
    bool SegmentWalkable(const cVector3& a, const cVector3& b, float y) const;
    int Fail(const std::string& message);

    float m_cellSize;
    float m_clearance;
    float m_nodeLift;
    float m_linkTestHeight;
    std::vector<tRect> m_floors;
    std::vector<tDoorway> m_doorways;
    int m_leafCount;
    tLeafLookup m_getLeaf;
    tLineTest m_lineTest;

    std::string m_error;
    std::vector<uint8_t> m_path;
    std::vector<uint8_t> m_extra;
    std::vector<int> m_doorwayNodes;
    std::vector<int> m_doorwayPrimaries;
    int m_primaryCount;
    int m_nodeCount;
    int m_linkCount;
    int m_componentCount;
};

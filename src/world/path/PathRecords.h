#pragma once
// The records of the navigation grid, in the exact little-endian layout of the PATH chunk and the
// standalone grid file, and the search node the path finder keeps per visited node.
//
// A grid node is 36 bytes in memory and on disk; the two list positions and the run-time flags
// are kept by the search and the blocking code while the grid is loaded, so a node record is
// never shared between two grids.

#include "foundation/math/Vector3.h"

#include <cstddef>
#include <cstdint>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "grid records are read as little-endian bytes");

// The version text that opens every grid, without a terminating zero.
inline constexpr char kPathGridVersion[] = "Version 1.11";
inline constexpr int kPathGridVersionLength = 12;

// Node flags.
enum
{
    PATHNODE_COMPILER_MARK = 0x0004, // set by the grid builder (doorway nodes); drawn in mode 8
    PATHNODE_OPEN = 0x0080,          // in an open list of the running search
    PATHNODE_CLOSED = 0x0100,        // in a closed list of the running search
    PATHNODE_BLOCKED = 0x0800,       // some entity stands on it (block count above 0)
    PATHNODE_RUNTIME_FLAGS = PATHNODE_OPEN | PATHNODE_CLOSED | PATHNODE_BLOCKED,
};

// One walkable point of the grid. Its links are the link-count entries of the grid's link table
// from the first link.
struct tPathNode
{
    cVector3 m_pos;
    int8_t m_linkCount;
    uint8_t m_pad0[3];
    int32_t m_firstLink;
    uint16_t m_area;
    uint16_t m_pad1;
    int32_t m_openPos;   // heap place in the open list of the running search
    int32_t m_closedPos; // index in the closed list of the running search
    uint16_t m_flags;
    uint16_t m_pad2;
};
static_assert(sizeof(tPathNode) == 36 && offsetof(tPathNode, m_linkCount) == 12 &&
              offsetof(tPathNode, m_firstLink) == 16 && offsetof(tPathNode, m_area) == 20 &&
              offsetof(tPathNode, m_openPos) == 24 && offsetof(tPathNode, m_closedPos) == 28 &&
              offsetof(tPathNode, m_flags) == 32);

// A primary node: a grid node where areas meet (a doorway). It touches the area-entry count
// areas listed in the grid's area-entry table from its first entry.
struct tPrimaryNode
{
    int32_t m_gridNode;
    int32_t m_areaEntryCount;
    int32_t m_firstAreaEntry;
};
static_assert(sizeof(tPrimaryNode) == 12);

// The older 40-byte node record, read only when converting an old grid file.
inline constexpr int kOldPathNodeSize = 40;

// One visited node of a search. The record lives in the search store (cBufList); everything else
// refers to it by its store index, which stays valid when the store grows and moves.
struct tSearchNode
{
    double m_total;       // cost so far plus the estimate to the goal: the heap key
    double m_costSoFar;   // cost from the start
    int32_t m_node;       // grid node (detailed search) or primary node (primary search)
    int32_t m_storeIndex; // index in the store, -1 before it is stored
    int32_t m_parent;     // store index of the record this one was reached from, -1 none
};

#pragma once
// cPathGrid: the level's navigation grid and its path search.
//
// Walkable points (nodes) on a regular horizontal lattice, joined by directed links, grouped in
// areas that meet at primary nodes (doorways), and sorted by the BSP leaf that holds them so that
// the nodes under a point or an entity are found through the leaf tables. Entities standing on
// nodes block them (a count per node). The AI asks for paths: FindSolution plans the area
// crossings with a primary search and produces the first leg with a detailed search, smoothed
// into straight segments; ContinueSolution produces the following legs. SupplyNod picks random
// far destinations.
//
// Promises:
// - The grid is outside input. Load checks the version text, every count against the bytes left
//   and every index against its table; a bad grid is refused with a line on channel 39 ("PATH")
//   and leaves the grid empty. Nothing read from a grid can make a search index out of bounds.
// - A search never reports success with an empty path: a request that did not reach anything
//   answers 0 with a failure code.
// - At most three full searches run per server frame (ResetSearchBudget starts a frame);
//   requests beyond that get a one-node stand-still path.
// - Nodes blocked by two entities stay blocked until both have released them; a grid that goes
//   away detaches the entities that still hold its nodes.
// - Costs are squared distances (by design); paths are good, not shortest.
//
// The level loader owns the grid (one per level); main thread only.

#include "foundation/common/Queue.h"
#include "foundation/math/Vector3.h"
#include "world/path/PathGridIo.h"
#include "world/path/PathQueue.h"
#include "world/path/PathRecords.h"

#include <cstdint>
#include <cstdio>
#include <vector>

class cBspTree;
class cFile;
class cObjEntity;

// What the AI keeps per character for its path requests. The two arrays are allocated by the
// grid through the checked allocator and owned by the request: FreeArrays (or the next
// FindSolution) releases them.
struct tPathRequest
{
    cVector3 m_start;       // replaced by the ground point below it (unless flag 0x4)
    cVector3 m_goal;        // replaced by the ground point below it (unless flag 0x4)
    int32_t m_startLeaf;    // leaf of the start ground point, -1 none
    int32_t m_goalLeaf;     // leaf of the goal ground point
    int32_t m_startNode;    // grid node the path starts from
    int32_t m_goalNode;     // grid node the path ends at
    int32_t* m_primaryPath; // primary nodes still to cross, in order
    int32_t* m_path;        // the current leg: grid nodes in walking order
    int32_t m_primaryCount;
    int32_t m_pathCount;
    int32_t m_legIndex; // the primary node at which the current leg ends
    int32_t m_flags;    // 0x1 no detailed search, 0x2 no smoothing, 0x4 start/goal/leaves as given
    float m_halfWidth;  // half the corridor a smoothed segment keeps clear (0.42)
    float m_height;     // height of start and goal above the ground (1.0); negative: sizes unset
    float m_probeDepth; // ground must lie within this + 0.5 below a shortcut's middle (0.55)
    int32_t m_currentNode; // the AI's walking position in the path; not used by the grid

    tPathRequest();
    void FreeArrays();
};

enum
{
    PATHREQ_NO_DETAIL = 0x1,
    PATHREQ_NO_SMOOTH = 0x2,
    PATHREQ_AS_GIVEN = 0x4,
};

// Last failure codes of FindSolution.
enum
{
    PATHFAIL_NONE = 0,
    PATHFAIL_NO_LEVEL = 1,
    PATHFAIL_START = 2,
    PATHFAIL_GOAL = 3,
    PATHFAIL_PRIMARY = 4,
    PATHFAIL_DETAIL = 5,
    PATHFAIL_SMOOTH = 6,
};

// Smoothing modes of AdjustPath.
enum
{
    PATHADJUST_LINE = 1, // the straight line between the nodes and the ground below its middle
    PATHADJUST_CORRIDOR =
        4,                // two parallel lines half a width apart and the ground below the middle
    PATHADJUST_RUNS = 32, // first merge straight and diagonal lattice runs, then as 4
};

// Drawing modes of DrawGrid (bits).
enum
{
    PATHDRAW_AREAS = 0x1,
    PATHDRAW_NODES = 0x2,
    PATHDRAW_LINKS = 0x4,
    PATHDRAW_MARKED = 0x8,
    PATHDRAW_PRIMARY = 0x10,
    PATHDRAW_BLOCKED = 0x20,
    PATHDRAW_COMPONENTS = 0x40,
};

inline constexpr int kPathBufferSize = 50000;
inline constexpr int kPathMaxCollected = 49999;
// Search nodes a search may queue (re-queued ones included) before it settles for a partial
// result.
inline constexpr int kPathSearchCap = 15000;
inline constexpr int kPathSearchesPerFrame = 3;
inline constexpr int kPathMaxBlockedNodes = 50;
inline constexpr int kPathFailureCacheSize = 50;
inline constexpr int kPathGroundMask = 1085;
inline constexpr float kPathGroundRay = 100000.0f;
// A point is looked for from this far above itself: a body's feet and an item lying on the floor
// rest exactly on the ground, and a ray started on the floor's plane finds no ground below.
inline constexpr float kPathGroundLift = 0.05f;
// A point whose ray finds no ground (it lies inside solid) is tried again this much lower, at
// most this many times.
inline constexpr float kPathGroundStep = 0.5f;
inline constexpr int kPathGroundRetries = 4;

// The renderer's line drawing for DrawGrid; installed by the renderer, null draws nothing.
typedef void (*tPathDrawLine)(const cVector3& from, const cVector3& to, uint32_t colour);
extern tPathDrawLine g_pathDrawLine;
// The marker nodes of DrawGrid, bound to the console variables "rStartNod" and "rEndNod".
extern int rStartNod;
extern int rEndNod;

class cPathGrid
{
public:
    cPathGrid();
    ~cPathGrid();
    cPathGrid(const cPathGrid&) = delete;
    cPathGrid& operator=(const cPathGrid&) = delete;

    // --- the grid ---
    // Ends any search and frees every table; all counts become -1.
    void Reset();
    // Reads a grid (layout "Version 1.11") from the file's position; 1 loaded, 0 refused (empty).
    int Load(cFile* file);
    // A standalone grid file by name.
    int Load(const char* name);
    // A grid held in memory (a PATH chunk payload).
    int LoadFromMemory(const void* data, size_t size);
    int Load(cPathReader& in);
    // 1 written, 0 on a short write or a grid emptied by Reset.
    int Save(FILE* out);
    int Save(const char* name);
    int SaveToMemory(std::vector<uint8_t>& out);
    // The area components (PATHEXTRA): area-count bytes.
    int SaveExtra(FILE* out);
    int SaveExtraToMemory(std::vector<uint8_t>& out);
    int LoadExtra(cFile* file);
    int LoadExtraFromMemory(const void* data, size_t size);
    int LoadExtra(cPathReader& in);
    // Rewrites a grid file of the older 40-byte-node layout in the current layout.
    int Convert(const char* name);
    // Multiplies positions and the cell size; the half cell follows.
    void Scale(float factor);
    // Links the grid to its level. A grid whose leaf tables do not match the level's leaves is
    // not linked (logged): without a level no path is searched.
    void SetBSP(cBspTree* level);
    cBspTree* GetBSP() const { return m_level; }
    // Takes the level's PATH and PATHEXTRA chunks over: loads them, links the level and scales
    // the grid by the level's world scale. 0 when the level has no PATH chunk or it is refused
    // ("WARNING: failed loading pathgrid !\n" on channel 46).
    int LoadFromLevel(cBspTree* level);

    // --- blocking ---
    // Releases the entity's nodes, then blocks the nodes of its server-side leaves that lie in
    // its block box (at most 50).
    void UpdateEntity(cObjEntity* entity);
    // Releases every node the entity blocks.
    void RelaseEntity(cObjEntity* entity);
    void BlockNodes(const int32_t* nodes, int count);
    void BlockNod(int node);
    void UnBlockNodes(const int32_t* nodes, int count);
    void UnBlockNod(int node);
    void UnBlockAll();

    // Debug drawing through g_pathDrawLine (mode bits PATHDRAW_*).
    void DrawGrid(cVector3 position, int mode);

    // --- path search ---
    // Starts the search budget of a new server frame.
    static void ResetSearchBudget();
    static int GetSearchesThisFrame();
    int FindSolution(tPathRequest* request, cObjEntity* own, cObjEntity* target, int flags);
    int ContinueSolution(tPathRequest* request, cObjEntity* own, cObjEntity* target, int flags);
    int GetPrimaryPath(int startNode, int goalNode, int32_t** path, int* count);
    int GetFullPath(int startNode, int goalNode, int32_t** path, int* count, int* reached, int mode,
                    int kept, int oneStep);
    // sizes: half width, height, probe depth. in and out may be the same array.
    int AdjustPath(const int32_t* in, int32_t* out, int count, int* outCount, const float* sizes,
                   int mode);
    // The same into a new array of count entries (checked allocator; the caller frees it).
    int AdjustPath(const int32_t* in, int32_t** out, int count, int* outCount, const float* sizes,
                   int mode);
    void ResetLists();
    int SeekNode(cVector3 position, int skipBlocked);
    int SupplyNod(cVector3* position, cVector3* output, cObjEntity* entity, float distance);
    int GetBotNod(int startNode, double threshold, int* primary);

    double GetHeuristic(int a, int b) const { return Dist3(a, b); }
    double GetHeuristic3D(int a, int b) const { return Dist3(a, b); }
    double GetHeuristic2D(int a, int b) const;
    double GetPHeuristic(int a, int b, int primary, int area) const;

    // --- read access ---
    int GetNodeCount() const { return m_nodeCount; }
    const tPathNode& GetNode(int i) const { return m_nodes[i]; }
    int GetLinkCount() const { return m_linkCount; }
    int GetLink(int i) const { return m_links[i]; }
    int GetAreaCount() const { return m_areaCount; }
    int GetAreaFirstEntry(int area) const { return m_areaFirstEntry[area]; }
    int GetAreaPrimaryCount(int area) const { return m_areaPrimaryCount[area]; }
    int GetPrimaryCount() const { return m_primaryCount; }
    const tPrimaryNode& GetPrimary(int i) const { return m_primaries[i]; }
    int GetAreaEntry(int i) const { return m_areaEntries[i]; }
    int GetPrimaryEntry(int i) const { return m_primaryEntries[i]; }
    int GetLeafCount() const { return m_leafCount; }
    int GetLeafFirstNode(int leaf) const { return m_leafFirstNode[leaf]; }
    int GetLeafNodeCount(int leaf) const { return m_leafNodeCount[leaf]; }
    const uint8_t* GetAreaComponents() const { return m_areaComponents; }
    int GetBlockCount(int node) const { return m_blockCounts[node]; }
    float GetCellSize() const { return m_cellSize; }
    float GetHalfCell() const { return m_halfCell; }
    int GetLastFailure() const { return m_lastFailure; }
    // Search nodes queued by the last search (statistics and tests).
    int GetQueuedSearchNodes() const { return m_lastQueued; }

private:
    struct tAreaPair
    {
        int32_t m_start;
        int32_t m_goal;
    };

    double Dist3(int a, int b) const;
    double Estimate(int a, int b, int mode) const
    {
        return mode == 1 ? GetHeuristic2D(a, b) : Dist3(a, b);
    }
    void FreeTables();
    int ReadGrid(cPathReader& in, int oldLayout);
    int WriteGrid(cPathWriter& out);
    void AttachTables();
    void RepairLeafTables();
    int LevelLeafCount() const;
    int CheckLeafCount(cBspTree* level, const char* when);

    // Search helpers.
    int NearestFreeNode(int leaf, const cVector3& point) const;
    int NearestInLeaf(int leaf, const cVector3& point, int skipBlocked, int firstIndex,
                      double* bestDist, int* best) const;
    // A leaf's nodes in buckets of the horizontal plane, so that the nearest node of a big leaf
    // is found among the few buckets around the point instead of over every node of the leaf
    // (every path request asks twice). Built at a leaf's first query from the node positions;
    // whatever changes positions or leaf tables (loading, Reset, Scale) drops them all.
    struct tLeafBuckets
    {
        int32_t m_state = 0; // 0 not built, 1 built, -1 the plain walk serves this leaf
        int32_t m_columns = 0;
        int32_t m_rows = 0;
        double m_minX = 0.0;
        double m_minZ = 0.0;
        double m_size = 1.0;
        double m_inverse = 1.0;
        // How far rounding may put a node outside its bucket's edges.
        double m_slack = 0.0;
        std::vector<int32_t> m_first; // per bucket (row major), and the end
        std::vector<int32_t> m_nodes; // node indices by bucket, ascending within each
    };
    const tLeafBuckets& LeafBuckets(int leaf) const;
    static int BucketColumn(const tLeafBuckets& buckets, double x);
    static int BucketRow(const tLeafBuckets& buckets, double z);
    void DropLeafBuckets() { m_leafBuckets.clear(); }
    int PlaceOnGround(cVector3& point, float height, int* leaf);
    int LineClear(const cVector3& from, const cVector3& to);
    int GroundBelow(const cVector3& point, float depth);
    int ShortcutOk(const cVector3& from, const cVector3& to, const float* sizes, int mode);
    int HasOwnNodes(const cObjEntity* entity) const;
    void BlockEntity(cObjEntity* entity, int block);
    int Collect(int storeIndex, int extraGoal, int* count);
    int Relax(cPathQueue& open, cCloseList& closed, int node, int gridNode, double cost,
              double total, int parent, int* best);
    void CloseNode(cCloseList& closed, int storeIndex, int gridNode);
    int BetterOfOpenAndBest(cPathQueue& open, int best) const;
    int PrimaryGridNode(int primary) const { return m_primaries[primary].m_gridNode; }
    int AppendNextLeg(tPathRequest& request, int goal, int* reached);
    int SmoothRequestPath(tPathRequest& request);
    struct tFreeWhileSearching;
    void Forget(cObjEntity* entity);
    void Remember(cObjEntity* entity);
    void DetachHolders();

    // Lists: the store first, the lists refer to it.
    cBufList m_store;
    cPathQueue m_open;
    cPPathQueue m_primaryOpen0;
    cPPathQueue m_primaryOpen1;
    cCloseList m_closed;
    cPCloseList m_primaryClosed0;
    cPCloseList m_primaryClosed1;
    int32_t* m_pathBuffer;

    int32_t m_nodeCount;
    int32_t m_linkCount;
    int32_t m_primaryCount;
    int32_t m_areaCount;
    int32_t m_areaEntryCount;
    int32_t m_primaryEntryCount;
    int32_t m_leafCount;
    tPrimaryNode* m_primaries;
    int32_t* m_leafFirstNode;
    int32_t* m_leafNodeCount;
    int32_t* m_areaFirstEntry;
    int32_t* m_primaryEntries;
    int32_t* m_areaPrimaryCount;
    int32_t* m_areaEntries;
    int32_t* m_links;
    tPathNode* m_nodes;
    int32_t m_current; // store index of the search node being expanded, -1 none
    uint8_t* m_areaComponents;
    cBspTree* m_level;
    int32_t m_lastFailure;
    int32_t* m_blockCounts;
    float m_cellSize;
    float m_halfCell;
    cQueue<tAreaPair> m_failureCache;
    int32_t m_queued;     // search nodes queued by the running search
    int32_t m_lastQueued; // and by the last one that ended
    int32_t m_work[kPathBufferSize];
    mutable std::vector<tLeafBuckets> m_leafBuckets;
};

// Installs the grid's blocking operations into the entity services (done by every grid's
// constructor; idempotent).
void InstallPathGridServices();

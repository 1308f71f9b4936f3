#pragma once
// cBspTree: the loaded level. A BSP tree of the static world with its planes, nodes, leaves,
// surfaces, brushes, portals, zones, sky, light maps, sound zones and brush-model records, the
// entity links that tell which entities stand in which leaves (one set per link side), and the
// queries every other subsystem asks of the level: rays, line of sight, points, leaves, boxes.
//
// Promises:
// - Load reads a level file (or a byte buffer) by load mask, checks every size, count and
//   cross-reference, and changes the tree only when the whole file is sound; a bad file makes
//   Load return 0 with a log line on channel 46, never a crash or an out-of-memory stop.
// - Records keep the level file's layout; fields that were addresses hold block indices.
// - Queries keep their walk state per call, so an entity's own ray test may query the tree
//   again from inside a walk.
// - Everything runs on the main thread; nothing here locks.
//
// The level loader owns the one level tree (g_world); the link side and the query category
// stack are globals that outlive it.

#include "foundation/common/Sort.h"
#include "world/bsp/BspRecords.h"
#include "world/bsp/BspShadow.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class cObjEntity;
class cBspModel;
class cLevelMap;
class cBspRain;
struct tDecalClipData;

// Query categories of the statistics.
enum eBspQueryCategory
{
    BSP_QUERY_AI = 0,
    BSP_QUERY_PHYSICS = 1,
    BSP_QUERY_LIGHT = 2,
    BSP_QUERY_SOUND = 3,
    BSP_QUERY_PATHFIND = 4,
    BSP_QUERY_SHOOT = 5,
    BSP_QUERY_ANONYMOUS = 6,
    BSP_QUERY_CATEGORIES = 7,
};

// Counters of a category row, in report order.
enum eBspQueryCounter
{
    BSP_COUNT_RAY_HITS = 0,
    BSP_COUNT_RAY_HITS_IN_OUT,
    BSP_COUNT_GET_LEAF,
    BSP_COUNT_ENT_SEE_ENT,
    BSP_COUNT_POINT_TO_POINT,
    BSP_COUNT_ENTS_IN_BOUND,
    BSP_COUNT_AIS_IN_BOUND,
    BSP_COUNT_AIS_IN_CONE,
    BSP_COUNT_POINT_IN_SOLID,
    BSP_COUNT_RAY_HIT_BRUSH,
    BSP_COUNT_RAY_HIT_AABB,
    BSP_COUNT_RAY_HITS_OFF,
    BSP_COUNT_RAY_HIT_BRUSH_OFF,
    BSP_COUNT_RAY_HIT_AABB_OFF,
    BSP_QUERY_COUNTERS = 14,
};

// Link pools, one set per side.
enum eBspLinkPool
{
    BSP_POOL_LEAF_ENTITY = 0,
    BSP_POOL_ENTITY_LEAF = 1,
    BSP_POOL_ENTITY_CACHE = 2,
};

struct tBspLinkPool
{
    tBspLink* m_links;
    int32_t m_count;
    int32_t m_capacity;
};

inline constexpr int kBspLinkPoolStep = 2048;
inline constexpr int kBspMaxVisitedLeaves = 8192;
inline constexpr int kBspVisibleListSize = 1024;
inline constexpr int kBspDecalListSize = 1024;
inline constexpr int kBspCategoryStackSize = 1024;
// Deeper trees are refused at load: every walk recurses once per level.
inline constexpr int kBspMaxTreeDepth = 1024;
// How far a query surface point may lie off a surface.
inline constexpr float kBspSurfaceTolerance = 0.001f;
// The entity cache box is the bound grown by this on every side.
inline constexpr float kBspCacheMargin = 5.0f;
inline constexpr uint32_t kBspLinkColourRelink = 0xffff7f00u;
inline constexpr uint32_t kBspLinkColourRebuilt = 0xffffffffu;

// Everything Load reads from a level file and derives from it. Plain data: the tree stages a
// load in a second one and takes it over only when the whole file checked out.
struct tBspLevel
{
    tBspInfo m_info;

    int32_t m_planeCount;
    int32_t m_nodeCount;
    int32_t m_leafCount;
    int32_t m_surfaceCount;
    int32_t m_triangleCount;
    int32_t m_brushCount;
    int32_t m_brushGroupCount;
    int32_t m_portalCount;
    int32_t m_shaderCount;
    int32_t m_brushSideCount;
    int32_t m_modelCount;
    int32_t m_pieceCount;
    int32_t m_zonePortalCount;
    int32_t m_zoneCount;

    tBspPlane* m_planes;
    tBspNode* m_nodes;
    tBspLeaf* m_leaves;
    tBspPortal* m_portals;
    tBspBrush* m_brushes;
    tBspBrushGroup* m_brushGroups;
    tBspSurface* m_surfaces;
    tBspShader* m_shaders;
    tBspBrushSide* m_brushSides;
    tBspModel* m_models;
    tBspZonePortal* m_pieces;
    tBspZonePortal* m_zonePortals;
    tBspZone* m_zones;

    // Brush portals (EXTRA): the zone portal each brush closes, -1 none; one per brush.
    int32_t* m_brushPortals;

    // Variable blocks.
    tBspVertex* m_surfaceVertices;
    int32_t m_surfaceVertexCount;
    uint16_t* m_surfaceIndices;
    int32_t m_surfaceIndexCount;
    cVector3* m_portalPoints;
    int32_t m_portalPointCount;
    int32_t* m_leafPortals;
    int32_t m_leafPortalCount;
    int32_t* m_zoneLists;
    int32_t m_zoneListCount;
    uint8_t* m_vis;
    int32_t m_visSize;
    int32_t m_visRowLength;

    // MODELS blocks.
    tBspShader* m_modelShaders;
    int32_t m_modelShaderCount;
    cVector3* m_modelPoints;
    cVector3* m_modelNormals;
    int32_t m_modelPointCount;
    tBspModelSide* m_modelSides;
    int32_t m_modelSideCount;
    tBspModelBrush* m_modelBrushes;
    int32_t m_modelBrushCount;
    tBspMeshVertex* m_meshVertices;
    int32_t m_meshVertexCount;
    uint16_t* m_meshIndices;
    int32_t m_meshIndexCount;
    tBspModelMesh* m_modelMeshes;
    int32_t m_modelMeshCount;

    cVector3 m_origin;

    // LIGHT.
    int32_t m_lightMapCount;
    int32_t m_pageCount;
    int32_t m_pageWidth;
    int32_t m_pageHeight;
    int32_t m_lightKept;
    float m_texelSize;
    tLightMapRecord* m_lightMaps;
    int32_t* m_pageTextures; // with load mask 0x2: the texture slot of each page
    uint32_t* m_pages;       // page p starts at p * width * height
    uint8_t* m_staticLights;
    int32_t m_staticLightSize;

    // EAX.
    int32_t m_soundZoneCount;
    int32_t m_soundSourceCount;
    tBspSoundSource* m_soundSources;
    tBspSoundZone* m_soundZones;

    // SKY: six faces, null when absent.
    tBspSkyFace* m_sky;

    // ENTITIES: the script text with a NUL after it; the size excludes the NUL.
    int32_t m_entityTextSize;
    char* m_entityText;

    // Chunks kept as read until their owners (level map, path grid, rain) take them over;
    // written back unchanged by Save.
    uint8_t* m_rawChunk[CHUNK_COUNT];
    int32_t m_rawChunkSize[CHUNK_COUNT];

    // Derived at load.
    int32_t* m_nodeMarks; // two per node: frame mark, parent node
    tBspWalkNode* m_walkNodes; // one per node, the walks' copy (BuildWalkNodes)
    tBspWalkCell* m_walkCells; // the nodes' cells, then the leaves' (BuildWalkNodes)
    int32_t* m_visibleLeaves;
    uint32_t* m_zoneColours;
    uint32_t* m_leafColours;
    int32_t* m_leafDepths;
    int32_t m_leafDepthMin;
    int32_t m_leafDepthMax;
    float m_leafDepthMean;
    uint32_t* m_planeBits;
    int32_t m_drawOrderCount;
    int32_t m_skyEnd;
    int32_t m_opaqueEnd;
    int32_t* m_drawOrder;
    tAABB m_skyCellBounds[6][64];
    tAABB m_skyFaceBounds[6];
    // The brush and surface flags as the file held them, written back by Save.
    int32_t* m_brushFileFlags;
    int32_t* m_surfaceFileFlags;
    // The brush group bounds as the file held them (before the load widening), in map units.
    tAABB* m_groupFileBounds;
    int32_t m_loadMask;
    // Bit k set when chunk kind k was read.
    int32_t m_chunksRead;
};

class cBspTree : public tBspLevel
{
public:
    cBspTree();
    virtual ~cBspTree();
    cBspTree(const cBspTree&) = delete;
    cBspTree& operator=(const cBspTree&) = delete;

    // --- data model ---
    // Every member to its empty default; frees nothing.
    void Reset();
    void ClearStatistics(int category);
    int ToggleReverseCull();
    void SetLeafDepths(int node, int depth);
    void SetParents(int node, int parent);
    void ResetMarks();
    void MarkLeafParents();

    // --- level file ---
    // path: "Bsp\name.bsp" through the file manager when fileManager is not 0, else a disk
    // file by name. 1 loaded, 0 failed (the tree is then unchanged).
    int Load(const char* path, int mask, int fileManager);
    // The same over a level file held in memory.
    int LoadFromMemory(const uint8_t* data, size_t size, int mask);
    void Scale(float factor);
    void Free();
    void ClearModels();
    // Writes the level in map units under the save folder; 1 written, 0 failed.
    int Save(const char* path, int flags);
    // The bytes Save would write.
    int SaveToMemory(int flags, std::vector<uint8_t>& out) const;
    void ShaderReport();
    void CheckReport(const char* path);
    // The folder Save writes below; unset (null or ""), the user's data folder of the file
    // manager, else the working folder.
    static void SetSaveFolder(const char* folder);
    static const char* GetSaveFolder();

    // --- entity links (current link side) ---
    void UpdateEntity(cObjEntity* entity);
    void ClearEntity(cObjEntity* entity);
    void MakeEntityCache(cObjEntity* entity, int node);
    void MakeEntityCache2(cObjEntity* entity, int node);
    void AddLeaf2Cache(cObjEntity* entity, int leaf);
    void ClearEntityCache(cObjEntity* entity);
    void AddLeaf2Ent(int leaf, cObjEntity* entity);
    void ClearEntityLeafs(cObjEntity* entity);
    void AddEnt2Leaf(cObjEntity* entity, int leaf);
    void AddEnt2Leafs(cObjEntity* entity);
    void RemEntFromLeaf(cObjEntity* entity, int leaf);
    void RemEntFromLeafs(cObjEntity* entity);

    // --- server-side links, read whatever the current link side ---
    // The physics runs in the game server and walks the server's chains only. Each returns the
    // first (or next) link index, -1 at the end, and the leaf or entity of that link. Indices
    // are checked against the pools, so a stale head ends the walk instead of reading past a
    // pool. The pair search steps these once per leaf and per entity met: all but the first,
    // which reads the entity (BspTreeServerLinks.cpp), are inline below.
    int FirstServerLeafOf(const cObjEntity* entity, int* leaf) const;
    inline int NextServerLeafOf(int link, int* leaf) const;
    inline int FirstServerEntityIn(int leaf, cObjEntity** entity) const;
    inline int NextServerEntityIn(int link, cObjEntity** entity) const;

    // --- ray and point queries ---
    int GetLeaf(const cVector3& point, int startNode = 0);
    // 0 when the point lies outside the bounds of every leaf of the content, so that GetLeaf
    // cannot answer a leaf of it; 1 when it may. The union of those bounds is found at the
    // first call for a content and kept until the level changes (Free, Scale).
    int MayBeInContent(const cVector3& point, int content);
    int PointInSolid(const cVector3& point, int mask);
    // startLeaf: the leaf that holds start when the caller knows it (GetLeaf of start, say from
    // the last frame); the walk then begins at the lowest cell that holds the whole segment
    // strictly, which skips the descent from the root. The answer is the same for any value: a
    // leaf that does not hold start (or -1) walks from the root. 1: a hit, filled in out; 0: none,
    // out untouched; -1: the ray starts inside a standing brush, out filled as no hit
    // (BSP_HIT_NONE, surface -1, the start as its point). RayHit2 answers alike in entry.
    int RayHit(const cVector3& start, const cVector3& direction, float length, tRayHit* out,
               int mask, int startLeaf = -1);
    int RayHit2(const cVector3& start, const cVector3& direction, float length, tRayHit* entry,
                tRayHit* exit, int mask);
    int RayHitLastSky(const cVector3& start, const cVector3& direction, float length, tRayHit* out);
    int Point2Point(const cVector3& from, const cVector3& to, int mask);
    int RayHitAABB(const cVector3& start, const cVector3& end, const tAABB& box, tRayHit* out);
    int RayHitBrush(const cVector3& start, const cVector3& end, const tBspBrush& brush,
                    tRayHit* out);
    int RayHitAABBOff(const cVector3& start, const cVector3& end, float offset, const tAABB& box,
                      tRayHit* out);
    int RayHitBrushOff(const cVector3& start, const cVector3& end, float offset,
                       const tBspBrush& brush, tRayHit* out);
    int SphereHit(const cVector3& centre, float radius, const cVector3& direction, float length,
                  tRayHit* out);

    // --- leaf, visibility and surface queries ---
    // count: in the capacity, out the number found.
    void LeafsInBound(const tAABB& box, int* leaves, int* count);
    // At most capacity leaves; the rest are dropped (counted in m_droppedVisLeaves).
    void MakeVisLeafList(int leaf, int* leaves, int* count, int capacity);
    int EntSeeEnt(cObjEntity* a, const cVector3& pointA, cObjEntity* b, const cVector3& pointB,
                  int mask);
    // The light-map colour under the point plus the surface's dynamic colour, 0x00RRGGBB; -1 when
    // the surface has no light map or the point maps outside its page.
    void GetSurfaceColor(int surface, const cVector3& point, int* colour);
    // Index of the first model of that name (exact), -1 none.
    int FindModel(const char* name) const;
    // A new brush model (the caller's) of the first model of that name, null when none.
    cBspModel* GetModel(const char* name);
    void ResetBreakables();
    void SetPortalState(int zonePortal, int open);
    void UpdateLightmap();

    // --- drawing (BspTreeDraw.cpp) and zone visibility (BspTreeZones.cpp) ---
    // The frame's entry: walks the zones from the camera's leaf (update not 0), marks the sky
    // cells (sky not 0), lights and flushes. With render null it marks and draws nothing.
    void DrawZones(int update, int sky);
    // Marks by the visibility row and the frustum alone, then lights and flushes.
    void Draw();
    // Hands the marked frame to the renderer by the draw mode.
    void Flush();
    // Draws the visible surfaces of draw positions [first, end).
    void FlushSurfaces(int first, int end);
    void DrawSky();
    void DrawNode(int node);
    void DrawFromLeaf(int leaf);
    void SetViewLeaf(int leaf);
    int MarkVisNodes(int node);
    // The view the marking reads: the renderer's current camera, or the one given here while
    // set (tests and tools without a renderer). Null goes back to the renderer's.
    void SetViewCamera(const class cCamera* camera) { m_viewCamera = camera; }
    // The sun entity drawn after the opaque queue; null none.
    void SetSunEntity(cObjEntity* entity) { m_sunEntity = entity; }
    // Appends to the fixed lists, counting what does not fit.
    void AddVisibleLeaf(int leaf);
    void AddVisibleEntity(cObjEntity* entity);
    void AddVisibleLight(cObjEntity* entity, int listA);
    void AddDecal(int decal);

    // --- shadow projection onto the visible level (BspTreeShadow.cpp) ---
    // direction/position: the light; box: minimum x, y, z, maximum x, y, z; receivers 0: the
    // light camera only.
    void DirLightProjectBound(const cVector3& direction, float depth, int unused, const float* box,
                              tShadowProjection* out, int receivers);
    void PointLightProjectBound(const cVector3& position, float range, int unused,
                                const float* box, tShadowProjection* out, int receivers);
    // The receiver polygons of the convex volume the winding sweeps along L.
    void DirProjectWinding(const cVector3& L, const cVector3* winding, float depth,
                           const float* box, int cut, tShadowPolygon* polygons,
                           cVector3* points, int* polygonCount, int* pointCount);
    void DirProjectBound(const cVector3& L, const cVector3* winding, float depth, const float* box,
                         int cut, tShadowPolygon* polygons, cVector3* points,
                         int* polygonCount, int* pointCount)
    {
        DirProjectWinding(L, winding, depth, box, cut, polygons, points, polygonCount, pointCount);
    }

    // --- bound and cone queries ---
    void EntsInBound(const tAABB* box, cObjEntity** entities, int* count);
    void AIsInBound(const tAABB* box, cObjEntity** entities, int* count);
    void BreakableInBound(const tAABB* box, int* brushes, int* count);
    void AIsInCone(const cVector3& point, float a, float b, float c, cObjEntity** entities,
                   int* count);

    // --- box tests on records ---
    const tBspVertex* GetSurfaceVertices(int surface) const
    {
        return m_surfaceVertices + m_surfaces[surface].m_firstVertex;
    }
    const uint16_t* GetSurfaceIndices(int surface) const
    {
        return m_surfaceIndices + m_surfaces[surface].m_firstIndex;
    }
    const cVector3* GetPortalPoints(int portal) const
    {
        return m_portalPoints + m_portals[portal].m_firstPoint;
    }
    const int32_t* GetLeafPortals(int leaf) const
    {
        return m_leafPortals + m_leaves[leaf].m_portalList;
    }
    const int32_t* GetZonePortalList(int zone) const
    {
        return m_zoneLists + m_zones[zone].m_portalList;
    }
    // The leaf's visibility row, null when the level has no VIS data.
    const uint8_t* GetVisRow(int leaf) const
    {
        return m_leaves[leaf].m_visRow < 0 ? nullptr : m_vis + m_leaves[leaf].m_visRow;
    }
    const uint32_t* GetPage(int page) const
    {
        return m_pages + (size_t)page * m_pageWidth * m_pageHeight;
    }
    uint32_t* GetPage(int page) { return m_pages + (size_t)page * m_pageWidth * m_pageHeight; }
    const tBspLinkPool& GetLinkPool(int kind, int side) const { return m_pools[kind][side]; }

    // --- run state (public: the drawing, lights and sound read and write it) ---
    int32_t m_drawCounters[5];
    int32_t m_shadowPlaneCount;
    tBspPlane* m_shadowPlanes;
    void* m_shadowWork[3];
    void* m_block;
    int32_t m_drawMode;
    cVector3 m_cameraDirection;
    float m_worldScale;
    float m_brushOffset;
    uint32_t m_frameCounter;
    uint32_t m_skyFrameCounter;
    uint32_t m_querySerial;
    tBspLinkPool m_pools[3][2];
    int32_t m_usePVS;
    int32_t m_nodeWalk;
    int32_t m_flagAfterWalk;
    int32_t m_intAfterWalk;
    int32_t m_lastCameraLeaf;
    int32_t m_visSurfaceInt;
    uint32_t* m_visibleSurfaceBits;
    int32_t m_visibleEntityCount;
    int32_t m_visibleLightCountA;
    int32_t m_visibleLightCountB;
    cObjEntity* m_visibleEntities[kBspVisibleListSize];
    cObjEntity* m_visibleLightsA[kBspVisibleListSize];
    cObjEntity* m_visibleLightsB[kBspVisibleListSize];
    cSort<cObjEntity*, 1024> m_drawQueues[3];
    int32_t m_visibleLeafCount;
    int32_t m_skyCellCounts[6];
    int32_t m_skyCellTotal;
    int32_t m_skyCellLists[6][64];
    int32_t m_visitedLeafCount;
    int32_t m_visitedLeaves[kBspMaxVisitedLeaves];
    void* m_drawObject;
    int32_t m_reverseCull;
    int32_t m_decals[kBspDecalListSize];
    int32_t m_decalCount;
    tRayHit m_lastRay;
    const uint8_t* m_pvsRow;
    uint32_t* m_nodeBits;
    int32_t m_queryCounters[BSP_QUERY_CATEGORIES][BSP_QUERY_COUNTERS];
    // The category logged in last (BspQueryLogin), the row Count adds to.
    static int s_queryCategory;

    // Counters of what the fixed lists and the surface search had to drop.
    uint32_t m_droppedVisitedLeaves;
    uint32_t m_droppedVisLeaves;
    uint32_t m_hitsWithoutSurface;
    // The same for the drawing's lists (visible leaves, entities, lights, draw queues, decals),
    // and the frames flushed twice by the camera-outside-the-level fallback.
    uint32_t m_droppedDrawLeaves;
    uint32_t m_droppedDrawEntries;
    uint32_t m_droppedDecals;
    uint32_t m_doubleFlushes;

    // The view of the frame being marked: eye, forward axis, six planes (near, far, left, right,
    // bottom, top) as the camera made them.
    cVector3 m_viewPos;
    cVector3 m_viewDir;
    tBspPlane m_viewFrustum[6];
    int32_t m_skySurfacesSeen;
    const class cCamera* m_viewCamera;
    cObjEntity* m_sunEntity;
    // The tree's shadow receiver buffers; each receiver projection overwrites them.
    tShadowVertex m_shadowVertices[kShadowMaxVertices];
    uint16_t m_shadowIndices[kShadowMaxIndices];

    // The level map (MAP chunk) and the rain (RAIN chunk), owned by the tree; null when the
    // level has none or they failed to load.
    cLevelMap* m_levelMap;
    cBspRain* m_rain;
    // The decal search's compact copy of the leaves, portals and surfaces (world/decal), made
    // with the world's derived state and again by Scale; null without the world.
    tDecalClipData* m_decalClip;

    // Internal walk state (one per query call).
    struct tRayState;

private:
    // Zone walk.
    void MarkZoneRec(int zone, const tBspPlane* frustum, int depth);
    void MarkSkyCells();
    void BeginMarking();
    int TakeView();
    void DrawDecals();
    void QueueEntities(int queue);
    void DrawSurfaceEdges(int surface, uint32_t colour);
    void DrawSurfaceFilled(int surface, uint32_t colour);
    void CollectDecals(int surface);
    int ShadowSurfaceTaken(int surface, const cVector3& L, int mask, const struct tShadowWork& work);

    static void FreeLevel(tBspLevel& level);
    static int ReadLevelFile(const char* path, int fileManager, std::vector<uint8_t>& bytes);
    void BuildDerivedState();
    // The walks' node copy from the nodes and planes; again after they change (Scale).
    void BuildWalkNodes();
    void ShaderPass();
    void InstallLight();
    // Makes the level map and the rain of their kept chunks (BspTreeObjects.cpp).
    void CreateChunkObjects(int mask);
    void DeleteChunkObjects();
    void ScaleChunkObjects(float factor);

    // Pools.
    tBspLinkPool& Pool(int kind);
    int PoolPush(int kind, cObjEntity* entity, int leaf, int32_t* head);
    void PoolRemove(int kind, int index, int32_t* head);
    int32_t* OwnerHead(int kind, const tBspLink& link);
    // The element of the leaf's entity list that holds the entity, -1 none; entityElement is the
    // entity's own element for that leaf (-1 unknown).
    int LeafElementOf(cObjEntity* entity, int leaf, int entityElement);
    // 1 when the entity's links are in this tree's pools of the current side, 0 when it has none;
    // links of the other side are an error report, links of an earlier level are dropped.
    int CheckLinkSide(cObjEntity* entity, const char* caller);

    // Walkers.
    int RayHitRec(tRayState& state, cVector3 start, cVector3 end, int node);
    int RayHitLeaf(tRayState& state, const cVector3& start, const cVector3& end, int leaf);
    void RayHitLastRec(tRayState& state, cVector3 start, cVector3 end, int node);
    int RayHitRec2(tRayState& state, cVector3 start, cVector3 end, int node);
    int Point2PointRec(cVector3 start, cVector3 end, int mask, int node);
    int Point2PointLeaf(const cVector3& start, const cVector3& end, int mask, int leaf);
    int FindSurface(int leaf, const cVector3& point) const;
    int RayHitWalk(tRayState& state, const cVector3& start, const cVector3& end,
                   int startLeaf = -1);
    // The node (or -(leaf + 1)) a walk of the segment may begin at when startLeaf holds start;
    // 0, the root, when it cannot tell.
    int WalkStart(const cVector3& start, const cVector3& end, int startLeaf) const;
    void BuildWalkCells(int node, int parent, const tBspWalkCell& cell);
    void LeafsInBoundRec(const tAABB& box, int node, int* leaves, int* count, int capacity);
    void EntsInBoundRec(const tAABB& box, int node, cObjEntity** entities, int* count, int capacity,
                        int aiOnly);
    void CollectEntsInBound(const tAABB* box, cObjEntity** entities, int* count, int aiOnly);
    void BreakableInBoundRec(const tAABB& box, int node, int* brushes, int* count, int capacity);
    void NextQuerySerial();
    // Inline: a line of sight counts each entity box it passes over, dozens in a busy leaf.
    void Count(int counter) { ++m_queryCounters[s_queryCategory][counter]; }

    // MayBeInContent's union of the bounds of the leaves of one content (-1: none found yet).
    int m_contentBoundsOf = -1;
    int m_contentLeaves = 0;
    tAABB m_contentBounds{};

    static char s_saveFolder[260];
};

// The global link side: 0 game client, 1 game server. Returns side & 1.
int SetBspSide(int side);
int GetBspSide();

// Query statistics categories: callers log in by pushing and log out by popping their own.
// A push past 1024 entries is refused (logged) and the stack stays as it was.
void BspQueryLogin(int category);
void BspQueryLogout(int category);
int GetBspQueryCategory();
int GetBspQueryDepth();
const char* GetBspQueryCategoryName(int category);
const char* GetBspQueryCounterName(int counter);

// Box tests.
int BoxOnPlaneSide(const float* box, const tBspPlane* plane);
int BoxOnPlaneSideGeneral(const float* box, const tBspPlane* plane);
int BoxOnPlaneSideOff(const float* box, const tBspPlane* plane, float offset);
float DistToAABB(const tAABB& box, const cVector3& point, float tolerance);
int PointToAABB(const tAABB& box, const cVector3& point, cVector3* out, float tolerance);

// Box against a culling plane, box as minimum x, y, z, maximum x, y, z: 1 when the box lies
// wholly outside (its nearest corner has n . p >= d), resp. wholly inside (its farthest corner
// has n . p <= d).
int BoxOutsidePlane(const float* box, const tBspPlane* plane);
int BoxInsidePlane(const float* box, const tBspPlane* plane);

// The link side the game server's chains live on, and a link index of a pool or -1 (one unsigned
// compare: a pool's count is never negative).
inline constexpr int kBspServerSide = 1;
inline int BspValidLink(const tBspLinkPool& pool, int index)
{
    return uint32_t(index) < uint32_t(pool.m_count) ? index : -1;
}

inline int cBspTree::NextServerLeafOf(int link, int* leaf) const
{
    const tBspLinkPool& pool = m_pools[BSP_POOL_ENTITY_LEAF][kBspServerSide];
    if (BspValidLink(pool, link) == -1)
        return -1;
    const int next = BspValidLink(pool, pool.m_links[link].m_next);
    if (next != -1)
        *leaf = pool.m_links[next].m_leaf;
    return next;
}

inline int cBspTree::FirstServerEntityIn(int leaf, cObjEntity** entity) const
{
    if (uint32_t(leaf) >= uint32_t(m_leafCount))
        return -1;
    const tBspLinkPool& pool = m_pools[BSP_POOL_LEAF_ENTITY][kBspServerSide];
    const int link = BspValidLink(pool, m_leaves[leaf].m_linkHead[kBspServerSide]);
    if (link != -1)
        *entity = pool.m_links[link].m_entity;
    return link;
}

inline int cBspTree::NextServerEntityIn(int link, cObjEntity** entity) const
{
    const tBspLinkPool& pool = m_pools[BSP_POOL_LEAF_ENTITY][kBspServerSide];
    if (BspValidLink(pool, link) == -1)
        return -1;
    const int next = BspValidLink(pool, pool.m_links[link].m_next);
    if (next != -1)
        *entity = pool.m_links[next].m_entity;
    return next;
}

// Draw counters of the tree (m_drawCounters).
enum
{
    BSP_DRAW_SURFACES = 0,
    BSP_DRAW_DECALS = 1,
    BSP_DRAW_BRUSHES = 2,
    BSP_DRAW_LEAVES = 3,
    BSP_DRAW_ZONES = 4,
};

// Settings of the level drawing (console variables and profile options).
extern int rZones;        // 1: DrawZones, 0: Draw
extern int rVis;          // the vis switch, copied into the tree every frame
extern int rDrawBSPBound; // draw the visible entities' bounds
extern int rFromServer;   // draw the game server's entity links when a server runs
extern int g_bspServerRuns;
extern int g_detailedSky; // "Detailed Sky"
extern int g_drawRain;    // "Rain"
// The rain's draw, called by Flush after the translucent entities while "Rain" is on; null while
// no rain is installed.
extern void (*g_bspDrawRain)(cBspTree* tree);
// One frame of the level as the game application draws it: the zone walk (with the sky) while
// "rZones" is on, else the frustum-only marking; both light and flush. Nothing without a tree.
void DrawBspFrame(cBspTree* tree);
// The console messages of "DrawBsp", registered by the game application; the handler sets the
// level's draw mode and returns the message shown.
const char* BspDrawModeCommand(cBspTree* tree, int argument);
// Registers "rDrawBSPBound", "rZones", "rVis", "rFromServer", "DrawBsp", "rDrawLights" and
// "rUseLights" with the console.
void RegisterBspConsoleEntries(class cConsoleEntries& console);

// The 25-colour debug palette of the level drawing, 0x00RRGGBB.
extern const uint32_t g_bspDebugPalette[25];

// The loaded level (owned by the level loader), null when none.
extern cBspTree* g_world;

// Fills the entity system's level services (leaf, line of sight, box query, entity-see-entity,
// clearing links) with the level tree's; the game's start-up calls it once.
void InstallBspEntityServices();

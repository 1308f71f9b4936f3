#pragma once
// cDecalManager: the marks that stay on the level's static surfaces (bullet holes, blood, scorch
// marks). A hit becomes up to 32 polygons cut to the surfaces around it (SplitRect), each a
// record of a fixed ring of 1000 hung on its surface's decal chain and coloured from the light
// map under the hit. From the 901st record on, the oldest permanent one fades over two seconds;
// the 1001st always replaces the oldest at once.
//
// Promises:
// - One manager per loaded level (the level loader keeps it in g_decalManager); its records
//   hold surface indices of that level, so DelAllDecals runs before the level is freed or
//   reloaded, and AddDecal and Update assert that the tree is still the current level.
// - The ring is allocated once. A cut polygon's vertices and fan go into a byte ring of their own
//   (allocated with the first decal), which the records leave in the order they came: a new
//   polygon takes the room the oldest ones gave back, with no allocation. Only a polygon that
//   finds no room there (the ring full of unusually large ones) is allocated alone. Update
//   allocates nothing and touches only the fading records at the tail.
// - The level drawing reads the records and chains directly (GetDecal); it asks for re-colouring
//   per surface when the surface's lighting changed.
// - Main thread only (the client's frame and message handling).

#include "foundation/math/Matrix3.h"
#include "foundation/math/Vector3.h"
#include "world/decal/DecalClip.h"

#include <cstdint>

class cBspTree;
struct tMaterial;

struct tDecal
{
    int32_t m_leaf;
    int32_t m_surface;
    int32_t m_prev;           // previous decal of the surface's chain, -1 first
    int32_t m_next;           // next decal of the surface's chain, -1 last
    int32_t m_indicesInBlock; // 1: the indices follow the vertices in their block, one free;
                              // 2: that block lies in the manager's polygon ring, no free
    int32_t m_shader;
    int32_t m_vertexCount;
    tDecalVertex* m_vertices; // owned
    int32_t m_indexCount;     // 3 * (vertex count - 2)
    uint16_t* m_indices;      // owned (or in the vertices' block), a fan (0, k + 2, k + 1)
    cVector3 m_position;      // the hit point, where the colour is sampled
    float m_life;             // -1 permanent, else the fade time left in seconds
};

class cDecalManager
{
public:
    static constexpr int kCapacity = 1000;
    // Polygons closer than this across two pieces of one decal are welded together.
    static constexpr float kWeldDistance = 0.016f;
    // The polygon ring's bytes: room for the whole ring of four- and five-sided pieces (a
    // square cut once or twice), the common case.
    static constexpr int kPolygonBytes = kCapacity * 128;

    // polygonBytes: the polygon ring's size (tests make it small to see it wrap and overflow).
    cDecalManager(cBspTree* tree, tMaterial* materials, int polygonBytes = kPolygonBytes);
    virtual ~cDecalManager();
    cDecalManager(const cDecalManager&) = delete;
    cDecalManager& operator=(const cDecalManager&) = delete;

    // The style's own size, no turn.
    void AddDecal(int leaf, int surface, const cVector3* point, const cVector3* normal, int style);
    void AddDecal(int leaf, int surface, const cVector3* point, const cVector3* normal, int style,
                  float halfSize, float angle);
    // Stores one finished polygon; the arrays pass to the manager.
    void AddDecalData(int leaf, int surface, int shader, tDecalVertex* vertices, int vertexCount,
                      uint16_t* indices, int indexCount, const cVector3* point);
    void DelDecal();
    void DelAllDecals();
    // Ageing from the tail, then the light-map and night-vision watch.
    void Update(float frameTime);
    // The light-map colour under the point with alpha 255 while light maps are on and the view
    // is not in night vision; otherwise the colour is left as it was.
    void GetSurfaceColor(int surface, const cVector3* point, uint32_t* colour);
    void UpdateLightOnSrf(int surface);
    void ForceUpdateLight();
    // Draws every decal, oldest first (the level drawing draws them with their surfaces instead).
    void Draw();
    void UpdatePosRotOnSrf(int firstDecal, const cVector3& offset, const cMatrix3& rotation);
    // Texture rectangle u_min, v_min, u_max, v_max, shader (-1: no such style), half size
    // (halfSize null: not worked out, its random number drawn all the same).
    static void SetStyle(int style, float rect[4], int* shader, float* halfSize);

    // The polygons stored in the polygon ring and those allocated alone, since the manager was
    // made.
    int64_t RingPolygons() const { return m_ringPolygons; }
    int64_t AllocatedPolygons() const { return m_allocatedPolygons; }

    int Count() const { return m_count; }
    int Empty() const { return m_empty; }
    int Head() const { return m_head; }
    int Tail() const { return m_tail; }
    const tDecal& GetDecal(int index) const { return m_decals[index]; }
    tDecal& GetDecal(int index) { return m_decals[index]; }

    float m_fadeTime;
    int32_t m_count;
    int32_t m_capacity;
    tDecal* m_decals;
    int32_t m_head;
    int32_t m_tail;
    int32_t m_empty;
    cBspTree* m_tree;
    tMaterial* m_materials;
    int32_t m_nightVision;
    int32_t m_lightMaps;

private:
    void AddStyledDecal(int leaf, int surface, const cVector3* point, const cVector3* normal,
                        int style, int shader, const float rect[4], float halfSize, float angle);
    void Recolour(tDecal& decal);
    // AddDecalData; indicesInBlock 1 when the indices follow the vertices in their block.
    void StoreDecal(int leaf, int surface, int shader, tDecalVertex* vertices, int vertexCount,
                    uint16_t* indices, int indexCount, const cVector3* point, int indicesInBlock);
    // The material number of the surface's shader as its script set it, -1 without a shader.
    int SurfaceType(int surface) const;
    // The hit surface's material number, -1 when it takes no decal (no shader, blending, out of
    // the table).
    int SurfaceMaterial(int surface) const;

    // A block of the polygon ring for a new polygon, null when it has no room for it.
    void* TakePolygonRoom(int bytes);
    // The oldest block of the polygon ring goes back (the record's block is always the oldest:
    // records leave from the tail in the order they came).
    void ReturnPolygonRoom(const tDecal& decal);

    // The polygon ring: the blocks in use lie from m_polygonTail on to m_polygonHead, wrapping
    // at its end when they lie at the start again (m_polygonHead <= m_polygonTail with blocks
    // in use).
    uint8_t* m_polygons = nullptr;
    int32_t m_polygonBytes = kPolygonBytes;
    int32_t m_polygonHead = 0;
    int32_t m_polygonTail = 0;
    int32_t m_polygonBlocks = 0;
    int64_t m_ringPolygons = 0;
    int64_t m_allocatedPolygons = 0;
    // The pieces' vertices while a decal is cut (kMaxSplitPieces * kMaxSplitVerts), made once:
    // effects lay several decals a message.
    tDecalVertex* m_splitWork = nullptr;
    // The last decal of each surface's chain (valid while the surface's head is set), so that a
    // new decal joins its chain at once instead of walking it: a floor collects hundreds.
    int32_t* m_surfaceTails = nullptr;
    int32_t m_surfaceTailCount = 0;
    // How many decals from the tail on are known to fade (their run is searched no more).
    int32_t m_fadingRun = 0;
    // A ring place from one less than twice the capacity: a compare instead of a division.
    int Wrap(int place) const { return place >= m_capacity ? place - m_capacity : place; }
    // The chain's last decal: the kept tail when it is still the chain's end, else the walk.
    int ChainTail(int surface, int head) const;
    // Asks for the records the storing of a new decal's pieces reads (the oldest ones a full ring
    // lets go, the fade search's next one; then with the pieces known their chains), so that the
    // cut and the weld hide their waits.
    void PrefetchRing(int surface) const;
    void PrefetchStore(const tDecalPiece* pieces, int count) const;
    void PrefetchRelease(const tDecal& decal) const;
};

// The decals' shaders by the styles that use them, on the level's surfaces and on brush models.
enum eDecalShader
{
    kDecalShader1,
    kDecalShaderExp,
    kDecalShaderBlood,
    kDecalShader2,
    kModelDecalShader1,
    kModelDecalShaderExp,
    kModelDecalShaderBlood,
    kModelDecalShader2,
    kDecalShaderCount
};
// The render services' slot of a decal shader (-1: none, or no services), looked up by name
// again only when the services report another generation of shader names.
int GetDecalShader(int which);

// The level's decal manager, null while no level is loaded.
extern cDecalManager* g_decalManager;

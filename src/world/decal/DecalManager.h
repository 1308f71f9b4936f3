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
// - The ring is allocated once; only each polygon's vertex and index arrays are allocated, when
//   it is added. Update allocates nothing and touches only the fading records at the tail.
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
    int32_t m_indicesInBlock; // 1: the indices follow the vertices in their block, one free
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

    cDecalManager(cBspTree* tree, tMaterial* materials);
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
    // Texture rectangle u_min, v_min, u_max, v_max, shader (-1: no such style), half size.
    static void SetStyle(int style, float rect[4], int* shader, float* halfSize);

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

    // The pieces' vertices while a decal is cut (kMaxSplitPieces * kMaxSplitVerts), made once:
    // effects lay several decals a message.
    tDecalVertex* m_splitWork = nullptr;
    // The last decal of each surface's chain (valid while the surface's head is set), so that a
    // new decal joins its chain at once instead of walking it: a floor collects hundreds.
    int32_t* m_surfaceTails = nullptr;
    int32_t m_surfaceTailCount = 0;
    // How many decals from the tail on are known to fade (their run is searched no more).
    int32_t m_fadingRun = 0;
    // The chain's last decal: the kept tail when it is still the chain's end, else the walk.
    int ChainTail(int surface, int head) const;
    // Asks for the records the storing of a new decal's pieces reads (the oldest ones a full ring
    // lets go, the fade search's next one; then with the pieces known their chains), so that the
    // cut and the weld hide their waits.
    void PrefetchRing() const;
    void PrefetchStore(const tDecalPiece* pieces, int count) const;
};

// The level's decal manager, null while no level is loaded.
extern cDecalManager* g_decalManager;

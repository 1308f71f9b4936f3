#pragma once
// cBspModelDecals: the decals of one brush model, kept in the model's own space so that they
// move with it: a ring of 80 records, each one polygon cut onto one side of the model, chained
// per side in the order they were added. The model's render matrix places them when drawn.
//
// Promises:
// - The ring never holds more than 80 decals: the 81st replaces the oldest at once.
// - From the 72nd decal on, the oldest permanent one is given the fade time as its life; only
//   Update, which nothing calls, ever lowers it.
// - The vertex and index arrays of a decal belong to the list from AddDecalData on.
// - Owned by its cBspModel (not the other way round); main thread only.

#include "foundation/math/Vector3.h"
#include "world/bsp/BspRecords.h"

#include <cstdint>

class cBspModel;
struct tModelSide;

// One piece of a cut: the side it lies on and its vertices in the caller's array.
struct tModelDecalPiece
{
    int32_t m_brush;
    int32_t m_side;
    int32_t m_firstVertex;
    int32_t m_vertexCount;
};

class cBspModelDecals
{
public:
    static constexpr int kCapacity = 80;
    static constexpr int kMaxPieces = 32;
    static constexpr int kMaxVertices = 32;

    // A decal record. The side is kept as (brush, side) of the owner: nothing of it is saved.
    struct tRecord
    {
        int32_t m_brush;
        int32_t m_side;
        int32_t m_prev; // previous decal on the same side, -1 none
        int32_t m_next; // next decal on the same side, -1 none
        int32_t m_spare;
        int32_t m_shader;
        int32_t m_vertexCount;
        tBspMeshVertex* m_vertices; // owned, model space
        int32_t m_indexCount;
        uint16_t* m_indices;        // owned
        cVector3 m_point;
        float m_life; // -1 permanent, else the remaining fade time in seconds
    };

    explicit cBspModelDecals(cBspModel* owner);
    virtual ~cBspModelDecals();
    cBspModelDecals(const cBspModelDecals&) = delete;
    cBspModelDecals& operator=(const cBspModelDecals&) = delete;

    // Point and normal in model space (the normal is normalised in place).
    void AddDecal(const cVector3& point, cVector3& normal, int style);
    // Texture rectangle u_min, v_min, u_max, v_max; shader -1 for a style without one.
    static void SetStyle(int style, float rect[4], int* shader, float* halfSize);
    // Cuts the square onto the owner's sides; up to 32 pieces in pieces, their vertices in
    // vertices (room for 32 * 32).
    void SplitRect(const cVector3& point, const cVector3& normal, const float rect[4],
                   float halfSize, float angle, tModelDecalPiece* pieces, int* pieceCount,
                   tBspMeshVertex* vertices) const;
    // Stores one piece; takes the arrays.
    void AddDecalData(int brush, int side, int shader, tBspMeshVertex* vertices, int vertexCount,
                      uint16_t* indices, int indexCount, const cVector3& point);
    // Deletes the oldest decal.
    void DelDecal();
    // Ages the fading decals at the tail; nothing calls it (the vertices carry no colour).
    void Update(float elapsed);
    // Draws every decal with the owner's render matrix.
    void Draw();

    int Count() const { return m_count; }
    int Empty() const { return m_empty; }
    int Head() const { return m_head; }
    int Tail() const { return m_tail; }
    const tRecord& Record(int index) const { return m_records[index]; }

    float m_fadeTime;
    int32_t m_count;
    int32_t m_capacity;
    tRecord* m_records;
    int32_t m_head;
    int32_t m_tail;
    int32_t m_empty;
    cBspModel* m_owner;

private:
    tModelSide* OwnerSide(int brush, int side) const;
};

// Keeps the part of a polygon of mesh vertices in front of the plane (d >= 0 kept); crossings
// take the normal of the first vertex. Returns the output count (at most 32).
int CutMeshPolyByPlane(const tBspPlane& plane, int count, const tBspMeshVertex* in, int* outCount,
                       tBspMeshVertex* out);

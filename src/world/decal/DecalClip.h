#pragma once
// Decal clipping: a textured square laid at a hit point is cut into the pieces that lie on each
// level surface around it. The leaves near the point are found through the BSP portals
// (GetLeafs); every surface facing within 45 degrees of the hit normal gets the square projected
// onto its plane and cut to its outline (CutPolyByPoly, one edge plane at a time with
// CutPolyByPlane). World decals, pools and blob shadows are made this way.
//
// Everything works on fixed arrays: at most 32 vertices a polygon, 32 pieces a square (1024
// result vertices), 64 leaves a search. No state between calls; main thread only.
//
// A decal is laid many times a second and touches only a few leaves, yet reading them from the
// level's records means a cache line or two per leaf, portal, surface, plane and outline vertex,
// and the outline's edge planes made again for every cut. The tree therefore keeps a compact copy
// of what the search reads (tDecalClipData, made when the level is loaded and after every Scale):
// per leaf its ranges, per leaf portal the portal's bounds and the leaf behind it, per surface its
// bounds and plane, and the edge planes of every outline made once, with the same arithmetic as
// CutPolyByPoly. The results are the same bits either way; a tree without the copy (records made
// by hand) is read directly.

#include "foundation/math/Geometry.h"
#include "foundation/math/Vector3.h"

#include <cstddef>
#include <cstdint>

class cBspTree;

// The renderer's 24-byte dynamic vertex.
struct tDecalVertex
{
    cVector3 m_pos;
    uint32_t m_colour; // ARGB
    float m_u;
    float m_v;
};
static_assert(sizeof(tDecalVertex) == 24);

// One polygon of a cut square: its vertices lie contiguous in the caller's vertex array.
struct tDecalPiece
{
    int32_t m_leaf;
    int32_t m_surface;
    int32_t m_firstVertex;
    int32_t m_vertexCount;
};

inline constexpr int kMaxSplitVerts = 32;
inline constexpr int kMaxSplitPieces = 32;
inline constexpr int kMaxSplitLeaves = 64;
// Pieces are lifted this far off their surfaces.
inline constexpr float kDecalLift = 0.008f;

// Cuts the square of half size h at the point into pieces on the surfaces around it. rect is
// u_min, v_min, u_max, v_max; angle in degrees turns the square about the normal. No pieces
// (count 0) for a missing tree, a leaf or surface outside it, or a shader below 0. pieces has
// room for 32, vertices for 1024.
void SplitRect(cBspTree* tree, int leaf, int surface, const cVector3* point,
               const cVector3* normal, int shader, const float* rect, float halfSize, float angle,
               uint32_t colour, int* pieceCount, tDecalPiece* pieces, tDecalVertex* vertices);

// Asks for what SplitRect reads first of the leaf (its portals, its surfaces' bounds and
// records), so a caller with other work to do before the cut can start it early. Nothing for a
// tree without its compact clipping data or a leaf outside it.
void PrefetchSplitLeaf(const cBspTree* tree, int leaf);

// The leaves reachable from the start leaf through BSP portals that overlap the box strictly,
// the start leaf first; at most 64. Returns leaves.
int* GetLeafs(cBspTree* tree, int startLeaf, int* count, int* leaves, float minX, float minY,
              float minZ, float maxX, float maxY, float maxZ);

// Cuts the vertices of buffer a to the inside of the convex polygon (points: 3 floats each,
// wound counter-clockwise about its normal) by the plane of each edge; the result ends in
// buffer b. Counts above 32 are taken as 32. Returns the result count.
int CutPolyByPoly(int pointCount, const float* points, int* inOutCount, tDecalVertex* a,
                  int* outCount, tDecalVertex* b);

// Keeps the part of the polygon on the positive side of the plane (d >= 0 kept); crossings take
// the colour of the vertex before them. Returns the output count (at most 32).
int CutPolyByPlane(const tPlane& plane, int count, const tDecalVertex* in, int* outCount,
                   tDecalVertex* out);

// The compact copy of a level for the decal search (opaque; one block). Create reads the tree's
// leaves, leaf portals, portals, surfaces, planes and surface vertices: whoever changes those in
// place makes it again. Brush groups and brushes are read live (breaking changes their flags).
struct tDecalClipData;
tDecalClipData* CreateDecalClipData(const cBspTree& tree);
void DeleteDecalClipData(tDecalClipData* data);
// Its size in bytes, 0 for null.
size_t GetDecalClipDataSize(const tDecalClipData* data);

#pragma once
// The records of a level, in the exact little-endian layout of the level file. The tree keeps
// them in memory with the same bytes, except that every field the Windows build used for an
// address (a 4-byte slot in the file, ignored on reading) holds an index into the block the
// address pointed into, or -1. Run-time and load-time fields are overwritten after reading.
//
// Every size and offset is checked against the file format below, so a change to a record
// cannot slip past the reader and the writer at once.

#include "foundation/math/Geometry.h"
#include "foundation/math/Vector3.h"
#include "world/bsp/BspBox.h"

#include <cstddef>
#include <cstdint>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "level records are read as little-endian bytes");

class cObjEntity;

// Chunk kinds of the level file.
enum eBspChunk
{
    CHUNK_PLANES = 0,
    CHUNK_NODES = 1,
    CHUNK_LEAFS = 2,
    CHUNK_SURFS = 3,
    CHUNK_BRUSHES = 4,
    CHUNK_PORTALS = 5,
    CHUNK_SHADERS = 6,
    CHUNK_VIS = 7,
    CHUNK_LIGHT = 8,
    CHUNK_ENTITIES = 9,
    CHUNK_ORIGIN = 10,
    CHUNK_EAX = 11,
    CHUNK_MODELS = 12,
    CHUNK_MAP = 13,
    CHUNK_PATH = 14,
    CHUNK_INFO = 15,
    CHUNK_ZONES = 16,
    CHUNK_SKY = 17,
    CHUNK_PATHEXTRA = 18,
    CHUNK_RAIN = 19,
    CHUNK_EXTRA = 20,
    CHUNK_COUNT = 21,
};

// "CHUNK_PLANES" ... "CHUNK_EXTRA"; null outside 0..20.
const char* GetBspChunkName(int kind);

// The plane record is the math unit's plane: normal, distance, 16-bit type, 16-bit sign bits.
typedef tPlane tBspPlane;
static_assert(sizeof(tBspPlane) == 20);
static_assert(offsetof(tBspPlane, m_dist) == 12 && offsetof(tBspPlane, m_type) == 16 &&
              offsetof(tBspPlane, m_signBits) == 18);

// Node children: above 0 a node, below 0 the leaf -(value + 1), 0 solid space.
struct tBspNode
{
    int32_t m_plane;
    int32_t m_children[2]; // front (taken when the point is in front), back
    tAABB m_bounds;
};
static_assert(sizeof(tBspNode) == 36 && offsetof(tBspNode, m_children) == 4 &&
              offsetof(tBspNode, m_bounds) == 12);

// A node as the point and ray walks read it, 16 bytes, built at load beside the file's nodes:
// the plane's distance and axis in the node itself, so an axial plane (nearly all of them) costs
// no plane record. m_axis is 0, 1 or 2 for an axial plane, else 3 + the plane's index.
struct tBspWalkNode
{
    float m_dist;
    int32_t m_axis;
    int32_t m_children[2];
};
static_assert(sizeof(tBspWalkNode) == 16);

// A node's or leaf's cell as a box, built beside the walk nodes, so that a walk may begin below
// the root: a point strictly inside a cell (m_lo < p < m_hi on every axis) lies strictly on the
// side of every plane above it that the path to the cell takes. m_lo holds the largest distance of
// an axial plane the path keeps behind it, m_hi the smallest one it keeps ahead; a cell below a
// slanted plane holds no point (m_lo +inf, m_hi -inf). m_parent is the node above, -1 at the root.
struct tBspWalkCell
{
    float m_lo[3];
    float m_hi[3];
    int32_t m_parent;
    int32_t m_unused;
};
static_assert(sizeof(tBspWalkCell) == 32);

struct tBspLeaf
{
    int32_t m_content;
    int32_t m_firstSurface;
    int32_t m_surfaceCount;
    int32_t m_firstGroup;
    int32_t m_groupCount;
    int32_t m_portalCount;
    int32_t m_portalList; // slot: first entry of the leaf's list in the leaf portal block
    int32_t m_frame;
    int32_t m_linkHead[2]; // per link side: first element in the leaf-entity pool, -1 none
    int32_t m_visRow;      // slot: byte offset of the leaf's row in the VIS block, -1 none
    int32_t m_zone;
    int32_t m_parent;
    tAABB m_bounds;
};
static_assert(sizeof(tBspLeaf) == 76 && offsetof(tBspLeaf, m_portalCount) == 20 &&
              offsetof(tBspLeaf, m_portalList) == 24 && offsetof(tBspLeaf, m_frame) == 28 &&
              offsetof(tBspLeaf, m_linkHead) == 32 && offsetof(tBspLeaf, m_visRow) == 40 &&
              offsetof(tBspLeaf, m_zone) == 44 && offsetof(tBspLeaf, m_parent) == 48 &&
              offsetof(tBspLeaf, m_bounds) == 52);

// Surface flags.
enum
{
    BSP_SURF_SKY = 0x1,
    BSP_SURF_INVISIBLE = 0x10,
    BSP_SURF_WATER = 0x20,
    BSP_SURF_LIGHTING_CHANGED = 0x200,
};

struct tBspSurface
{
    int32_t m_shader;
    int32_t m_plane;
    int32_t m_vertexCount;
    int32_t m_firstVertex; // slot: index of the first vertex in the surface vertex block
    int32_t m_indexCount;
    int32_t m_firstIndex; // slot: index of the first index in the surface index block
    int32_t m_firstLightMap;
    int32_t m_kept;
    int32_t m_currentVariant;
    int32_t m_wantedVariant;
    int32_t m_drawPosition;
    uint8_t m_dynamicColour[4]; // red, green, blue, spare
    tAABB m_bounds;
    int32_t m_decalHead;
    int32_t m_frame;
    int32_t m_litEntry[2]; // current, previous
    int32_t m_flags;
};
static_assert(sizeof(tBspSurface) == 92 && offsetof(tBspSurface, m_firstLightMap) == 24 &&
              offsetof(tBspSurface, m_drawPosition) == 40 &&
              offsetof(tBspSurface, m_dynamicColour) == 44 &&
              offsetof(tBspSurface, m_bounds) == 48 && offsetof(tBspSurface, m_decalHead) == 72 &&
              offsetof(tBspSurface, m_frame) == 76 && offsetof(tBspSurface, m_litEntry) == 80 &&
              offsetof(tBspSurface, m_flags) == 88);

struct tBspVertex
{
    cVector3 m_pos;
    cVector3 m_normal;
    float m_uv[2];
    float m_lightUV[2];
};
static_assert(sizeof(tBspVertex) == 40 && offsetof(tBspVertex, m_uv) == 24 &&
              offsetof(tBspVertex, m_lightUV) == 32);

// Brush flags.
enum
{
    BSP_BRUSH_SINGLE_POLYGON = 0x1,
    BSP_BRUSH_CONTENT_2 = 0x2,
    BSP_BRUSH_TRANSLUCENT = 0x4,
    BSP_BRUSH_CONTENT_8 = 0x8,
    BSP_BRUSH_NO_SHADOW = 0x10,
    BSP_BRUSH_GLASS = 0x20,
    BSP_BRUSH_STANDING = 0x40,
    BSP_BRUSH_NO_SHADOW_COPY = 0x100,
    BSP_BRUSH_CONTENT_BITS = 0x3e,
};

struct tBspBrush
{
    int32_t m_firstSide;
    int32_t m_sideCount;
    int32_t m_flags;
    int32_t m_frame;
    tAABB m_bounds;
};
static_assert(sizeof(tBspBrush) == 40 && offsetof(tBspBrush, m_bounds) == 16);

struct tBspBrushSide
{
    int32_t m_plane;
    int32_t m_surface;
    cVector3 m_axisS;
    cVector3 m_axisT;
    float m_offsetS;
    float m_offsetT;
};
static_assert(sizeof(tBspBrushSide) == 40 && offsetof(tBspBrushSide, m_axisS) == 8 &&
              offsetof(tBspBrushSide, m_axisT) == 20 && offsetof(tBspBrushSide, m_offsetS) == 32);

struct tBspBrushGroup
{
    int32_t m_firstBrush;
    int32_t m_brushCount;
    int32_t m_kept;
    int32_t m_frame;
    tAABB m_bounds;
};
static_assert(sizeof(tBspBrushGroup) == 40 && offsetof(tBspBrushGroup, m_bounds) == 16);

struct tBspPortal
{
    int32_t m_kept;
    int32_t m_leaf[2];
    int32_t m_pointCount;
    int32_t m_firstPoint; // slot: index of the first point in the portal point block
    tAABB m_bounds;
};
static_assert(sizeof(tBspPortal) == 44 && offsetof(tBspPortal, m_leaf) == 4 &&
              offsetof(tBspPortal, m_pointCount) == 12 && offsetof(tBspPortal, m_bounds) == 20);

struct tBspShader
{
    char m_name[36];
    int32_t m_index; // load: the shader manager's slot, -1 until loaded
};
static_assert(sizeof(tBspShader) == 40 && offsetof(tBspShader, m_index) == 36);

struct tBspZone
{
    int32_t m_leafCount;
    int32_t m_firstLeaf;
    int32_t m_portalCount;
    int32_t m_portalList; // slot: first entry of the zone's list in the zone list block
    int32_t m_frame;
    tAABB m_bounds;
};
static_assert(sizeof(tBspZone) == 44 && offsetof(tBspZone, m_frame) == 16 &&
              offsetof(tBspZone, m_bounds) == 20);

// Zone portals and zone-portal pieces share the layout; a piece names two leaves in m_side.
struct tBspZonePortal
{
    int32_t m_plane;
    int32_t m_side[2];
    int32_t m_pieceCount;
    int32_t m_firstPiece;
    int32_t m_flags; // 0x1 open
    int32_t m_frame;
    cVector3 m_corners[4];
    tAABB m_bounds;
};
static_assert(sizeof(tBspZonePortal) == 100 && offsetof(tBspZonePortal, m_side) == 4 &&
              offsetof(tBspZonePortal, m_pieceCount) == 12 &&
              offsetof(tBspZonePortal, m_flags) == 20 &&
              offsetof(tBspZonePortal, m_corners) == 28 &&
              offsetof(tBspZonePortal, m_bounds) == 76);

struct tBspSkyCell
{
    tBspVertex m_corners[4];
    uint16_t m_indices[6];
    int32_t m_frame;
};
static_assert(sizeof(tBspSkyCell) == 176 && offsetof(tBspSkyCell, m_indices) == 160 &&
              offsetof(tBspSkyCell, m_frame) == 172);

struct tBspSkyFace
{
    char m_shaderName[36];
    int32_t m_shader;
    tBspSkyCell m_cells[64]; // 8 rows of 8: cell = row * 8 + column
};
static_assert(sizeof(tBspSkyFace) == 11304 && offsetof(tBspSkyFace, m_cells) == 40);

struct tLightMapRecord
{
    int32_t m_page;
    float m_offsetU;
    float m_offsetV;
    int32_t m_x0;
    int32_t m_y0;
    int32_t m_x1; // exclusive
    int32_t m_y1; // exclusive
    cVector3 m_origin;
    cVector3 m_axisS; // column = ((p - origin) . S) * page width
    cVector3 m_axisT; // row = ((p - origin) . T) * page height
};
static_assert(sizeof(tLightMapRecord) == 64 && offsetof(tLightMapRecord, m_origin) == 28 &&
              offsetof(tLightMapRecord, m_axisS) == 40 && offsetof(tLightMapRecord, m_axisT) == 52);

struct tBspSoundZone
{
    int32_t m_environment;
    int32_t m_sources[32];
    int32_t m_sourceCount;
};
static_assert(sizeof(tBspSoundZone) == 136 && offsetof(tBspSoundZone, m_sourceCount) == 132);

struct tBspSoundSource
{
    int32_t m_value[2];
    cVector3 m_pos;
};
static_assert(sizeof(tBspSoundSource) == 20);

struct tBspModel
{
    char m_name[36]; // begins with '~'
    int32_t m_brushCount;
    int32_t m_firstBrush; // slot: index of its first brush in the model brush block
    int32_t m_shaderCount;
    int32_t m_firstShader; // slot: index of its first shader in the model shader block
    int32_t m_firstMesh;   // slot: index of its first mesh in the model mesh block
    cVector3 m_position;
    float m_matrix[9]; // kept for the brush models, never scaled
    tAABB m_bounds;
    cVector3 m_positions[3];
};
static_assert(sizeof(tBspModel) == 164 && offsetof(tBspModel, m_brushCount) == 36 &&
              offsetof(tBspModel, m_shaderCount) == 44 && offsetof(tBspModel, m_firstMesh) == 52 &&
              offsetof(tBspModel, m_position) == 56 && offsetof(tBspModel, m_matrix) == 68 &&
              offsetof(tBspModel, m_bounds) == 104 && offsetof(tBspModel, m_positions) == 128);

struct tBspModelBrush
{
    int32_t m_sideCount;
    int32_t m_firstSide; // slot: index of its first side in the model side block
    int32_t m_flags;
    cVector3 m_centre;
    float m_axes[9];
    cVector3 m_extents;
    tAABB m_bounds;
};
static_assert(sizeof(tBspModelBrush) == 96 && offsetof(tBspModelBrush, m_centre) == 12 &&
              offsetof(tBspModelBrush, m_axes) == 24 && offsetof(tBspModelBrush, m_extents) == 60 &&
              offsetof(tBspModelBrush, m_bounds) == 72);

struct tBspModelSide
{
    tBspPlane m_plane;
    int32_t m_shader; // index into the model's shaders
    int32_t m_pointCount;
    int32_t m_firstPoint;  // slot: index of its first point in the side point block
    int32_t m_firstNormal; // slot: index of its first normal in the side normal block
    cVector3 m_axisS;
    cVector3 m_axisT;
    float m_offsetS;
    float m_offsetT;
    cVector3 m_worldNormal;
    float m_worldDist;
    float m_value;
    int32_t m_firstDecal;
};
static_assert(sizeof(tBspModelSide) == 92 && offsetof(tBspModelSide, m_shader) == 20 &&
              offsetof(tBspModelSide, m_pointCount) == 24 &&
              offsetof(tBspModelSide, m_axisS) == 36 && offsetof(tBspModelSide, m_axisT) == 48 &&
              offsetof(tBspModelSide, m_offsetS) == 60 &&
              offsetof(tBspModelSide, m_worldNormal) == 68 &&
              offsetof(tBspModelSide, m_worldDist) == 80 &&
              offsetof(tBspModelSide, m_firstDecal) == 88);

struct tBspModelMesh
{
    int32_t m_shader; // the loaded shader slot, -1 none
    int32_t m_vertexCount;
    int32_t m_firstVertex; // slot: index of its first vertex in the mesh vertex block
    int32_t m_indexCount;
    int32_t m_firstIndex; // slot: index of its first index in the mesh index block
};
static_assert(sizeof(tBspModelMesh) == 20);

struct tBspMeshVertex
{
    cVector3 m_pos;
    cVector3 m_normal;
    float m_u;
    float m_v;
};
static_assert(sizeof(tBspMeshVertex) == 32);

struct tBspInfo
{
    int32_t m_major;
    int32_t m_minor;
    int32_t m_merge;
    int32_t m_tjunc;
    int32_t m_flood;
    int32_t m_fullVis;
    int32_t m_lightSamples;
    int32_t m_onlyEnts;
    char m_computer[32];
    int32_t m_bspTime;
    int32_t m_visTime;
    int32_t m_lightTime;
    int32_t m_pathTime;
    int32_t m_eaxTime;
    int32_t m_mapTime;
    int32_t m_onlyShaders;
};
static_assert(sizeof(tBspInfo) == 92 && offsetof(tBspInfo, m_computer) == 32 &&
              offsetof(tBspInfo, m_bspTime) == 64 && offsetof(tBspInfo, m_mapTime) == 84 &&
              offsetof(tBspInfo, m_onlyShaders) == 88);

// One element of an entity-link pool (memory only). The entity is held by pointer, so the
// record is pointer-sized on 64-bit builds; every element carries both ends of its pair.
// m_pair ties an entity-leaf element to its twin in the leaf-entity pool and back, so that
// unlinking an entity from a crowded leaf needs no walk of the leaf's list. It is trusted only
// while both twins name each other, and it sits in what was padding.
struct tBspLink
{
    cObjEntity* m_entity;
    int32_t m_leaf;
    int32_t m_prev; // -1 first
    int32_t m_next; // -1 last
    int32_t m_pair; // the twin element in the other pool of the pair, -1 none
};
static_assert(sizeof(void*) != 8 || sizeof(tBspLink) == 24);

// Result kinds of a ray query.
enum
{
    BSP_HIT_NONE = -1,
    BSP_HIT_WORLD = 0,
    BSP_HIT_BRUSH = 1,
    BSP_HIT_SKY = 2,
    BSP_HIT_CONTENT = 3,
    BSP_HIT_ENTITY = 6,
};

// The result of a ray query. RayHit and RayHit2 fill the world fields and leave the local point,
// local normal and side alone; the brush and box tests return their answer in point, side and
// surface.
struct tRayHit
{
    int32_t m_kind;
    int32_t m_leaf;
    cVector3 m_point;
    cObjEntity* m_entity;
    cVector3 m_localPoint;
    cVector3 m_normal;
    cVector3 m_localNormal;
    int32_t m_surface;
    int32_t m_brush;
    int32_t m_side;
    int32_t m_contentBefore;
    int32_t m_contentAfter;
};

// Content mask bits of the ray, line and point queries.
enum
{
    BSP_MASK_BRUSHES = 0x1,
    BSP_MASK_CONTENTS = 0x3e,
    BSP_MASK_ENTITIES = 0x200,
    BSP_MASK_SURFACE = 0x400,
    BSP_MASK_CONTENT_CHANGE = 0x800,
    BSP_MASK_START_INSIDE = 0x1000,
    BSP_MASK_VISITED = 0x10000,
};

// Load mask bits.
enum
{
    BSP_LOAD_SHADERS = 0x1,
    BSP_LOAD_LIGHTMAPS = 0x2,
    BSP_LOAD_VIS = 0x4,
    BSP_LOAD_WORLD = 0x8,
    BSP_LOAD_MAP = 0x10,
    BSP_LOAD_MODELS = 0x20,
    BSP_LOAD_ENTITIES = 0x40,
    BSP_LOAD_PATH = 0x80,
    BSP_LOAD_ALL = 0xff,
};

// Save flags.
enum
{
    BSP_SAVE_WORLD = 0x1,
    BSP_SAVE_MAP = 0x2,
    BSP_SAVE_ENTITIES = 0x4,
};

inline constexpr int kBspMajorVersion = 5;
inline constexpr int kBspMinorVersion = 42;
inline constexpr int kBspEaxMarker = 54321;
inline constexpr int kBspSkySize = 6 * (int)sizeof(tBspSkyFace);

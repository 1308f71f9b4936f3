#pragma once
// The level builder: turns a description of axis-aligned air boxes (rooms and corridors, in map
// units) into a complete level in the records of the level file, and writes it.
//
// The world is the union of the air boxes inside a solid shell 64 units beyond them. All box
// coordinates per axis cut space into a cell grid; a cell is air when its centre lies in a box.
// The BSP splits cell ranges at the middle coordinate of their longest axis until a range is all
// solid (no leaf) or all air of one zone and one content (one box-shaped leaf). Every leaf face
// bordering solid or other content gets a quad surface per cell face. A node's bounds are the
// union of the leaves below it, so queries that prune by them never descend into solid. Detail
// brushes (crates, glass panes, clip volumes) are kept as brushes, not carved into the tree.
//
// cLevelBuilder never touches the engine's level loader: its model (tBuiltLevel) and its writer
// are its own, so the engine's reader can be checked against it.

#include "world/bsp/BspRecords.h"

#include <cstdint>
#include <string>
#include <vector>

// One box of air: a room or a corridor (each its own zone), or water inside them.
struct tLevelAirBox
{
    tAABB m_box;
    int m_kind;       // LEVEL_ROOM, LEVEL_CORRIDOR, LEVEL_WATER
    int m_skyCeiling; // the room's ceiling is sky
};

enum
{
    LEVEL_ROOM = 0,
    LEVEL_CORRIDOR = 1,
    LEVEL_WATER = 2,
};

// A detail brush.
enum
{
    LEVEL_CRATE = 0, // solid box
    LEVEL_GLASS = 1, // two-sided single-polygon pane (zero thickness on one axis)
    LEVEL_PANE = 2,  // one-sided single-polygon pane, seen from the + side of its axis
    LEVEL_CLIP = 3,  // solid box of content 0x8, invisible
    LEVEL_RAMP = 4,  // solid wedge in its box, rising from the box's floor to its top
    LEVEL_BREAKABLE = 5, // solid crate that a blast or a break volume breaks (brush flag 0x20,
                         // as breakable glass; bullets break only surfaces of glass)
};

struct tLevelBrush
{
    tAABB m_box;
    int m_kind;
    int m_rise = 0; // a ramp's rising direction: 0 +x, 1 -x, 2 +z, 3 -z
    // A crate's or breakable's shader (its surfaces' material: what a bullet meets); empty:
    // "crate".
    std::string m_shader;
};

enum
{
    LEVEL_VIS_NONE = 0,
    LEVEL_VIS_ALL = 1,
    LEVEL_VIS_ZONES = 2, // zones a line through a chain of zone portals reaches
};

// A static light of the description (light point | spot | sun ...). A sun's point is its
// direction; a spot shines straight down with a 30-degree hotspot and a 15-degree falloff.
enum
{
    LEVEL_LIGHT_POINT = 0,
    LEVEL_LIGHT_SPOT = 1,
    LEVEL_LIGHT_SUN = 3,
};
struct tLevelLight
{
    int m_type;
    cVector3 m_pos;
    float m_colour[3];
    float m_radius;
    int m_style;      // 1: switchable, its surfaces get a light-map variant without it
    int m_on;         // the record's on word
    int m_appearance; // the record's appearance index
};

// A placement of an environment sound: its type, its number (volume percent) and its point.
struct tLevelSound
{
    int m_type;
    int m_number;
    cVector3 m_pos;
};

// A named box brush model ("~NAME") beside the builder's fixed ones, for the brush entities
// (doors, lifts, props, ladders) of the level's script: its box in map units and its shader.
struct tLevelModel
{
    std::string m_name; // without the '~'
    tAABB m_box;
    std::string m_shader = "door";
};

// A point of the level map beside the ones every map gets: an agent place, a named point of
// interest or an escape zone (a 128-unit square around the point), on the floor its height
// falls in.
enum
{
    LEVEL_MAP_AGENT = 0,
    LEVEL_MAP_INFO = 1,
    LEVEL_MAP_EXIT = 2,
};
struct tLevelMapPoint
{
    int m_kind = LEVEL_MAP_AGENT;
    cVector3 m_pos;
    std::string m_name; // named points only; cut to 259 bytes in the map
};

struct tLevelDescription
{
    std::vector<tLevelAirBox> m_air;
    std::vector<tLevelBrush> m_brushes;
    std::string m_entities; // Lua text of the entity script, empty for none
    int m_vis = LEVEL_VIS_ZONES;
    float m_texelSize = 16.0f;
    int m_pageSize = 256;
    int m_light = 1;
    int m_models = 1;
    int m_map = 1;
    std::vector<tLevelMapPoint> m_mapPoints;
    int m_sky = 1;
    int m_eax = 1;
    float m_shell = 64.0f;
    // The sound chunk: placements (each in the zone that holds its point, at most 32 a zone)
    // and zone environments (room, index; the default is the zone number modulo 26).
    std::vector<tLevelSound> m_sounds;
    std::vector<std::pair<int, int>> m_soundEnvironments;
    // Rain volumes: streaks on a grid of the step inside the box, falling to the floor below.
    std::vector<std::pair<tAABB, float>> m_rain;
    // Light maps: 0 the known-texel pattern (tests check coordinates by it), 1 baked from the
    // lights: ambient + each light's colour x (1 - r / radius) x max(0, n . l), suns on the
    // surfaces of sky rooms, clamped; no shadows.
    int m_lightBake = 0;
    // The static lights; empty: a sun and a switchable lamp over the first room's floor.
    std::vector<tLevelLight> m_lights;
    // The content values of air and water leaves (1 to 3, different): the game reads content 1 as
    // water, so its levels use "contents 2 1"; the default keeps the builder's first numbering.
    int m_airContent = 1;
    int m_waterContent = 2;
    // Named brush models, after the fixed ones (built only with models on).
    std::vector<tLevelModel> m_namedModels;
};

// The built level in file form: records as the file holds them (address slots 0, run fields
// in their reset values), the variable blocks per owner.
struct tBuiltLevel
{
    tBspInfo m_info;
    std::vector<tBspPlane> m_planes;
    std::vector<tBspNode> m_nodes;
    std::vector<tBspLeaf> m_leaves;
    std::vector<std::vector<int32_t>> m_leafPortals;
    std::vector<tBspSurface> m_surfaces;
    std::vector<std::vector<tBspVertex>> m_surfaceVertices;
    std::vector<std::vector<uint16_t>> m_surfaceIndices;
    std::vector<tBspBrush> m_brushes;
    std::vector<tBspBrushSide> m_brushSides;
    std::vector<tBspBrushGroup> m_brushGroups; // bounds as written (not widened)
    std::vector<tBspPortal> m_portals;
    std::vector<std::vector<cVector3>> m_portalPoints;
    std::vector<tBspShader> m_shaders;
    std::vector<tBspZone> m_zones;
    std::vector<std::vector<int32_t>> m_zoneLists;
    std::vector<tBspZonePortal> m_pieces;
    std::vector<tBspZonePortal> m_zonePortals;
    std::vector<uint8_t> m_vis; // empty for no VIS chunk
    int32_t m_visRowLength = 0;
    // LIGHT
    std::vector<tLightMapRecord> m_lightMaps;
    int32_t m_pageCount = 0;
    int32_t m_pageWidth = 0;
    int32_t m_pageHeight = 0;
    float m_texelSize = 0.0f;
    std::vector<uint32_t> m_pages;
    std::vector<uint8_t> m_staticLights;
    int m_hasLight = 0;
    // ORIGIN, EAX, ENTITIES, MAP, SKY, EXTRA
    cVector3 m_origin{0.0f, 0.0f, 0.0f};
    std::vector<tBspSoundZone> m_soundZones;
    std::vector<tBspSoundSource> m_soundSources;
    int m_hasEax = 0;
    std::string m_entities;
    std::vector<uint8_t> m_map;
    std::vector<tBspSkyFace> m_sky;
    std::vector<int32_t> m_brushPortals;
    std::vector<uint8_t> m_rain; // the RAIN chunk's payload, empty for none
    // MODELS
    std::vector<tBspModel> m_models;
    std::vector<tBspModelBrush> m_modelBrushes;
    std::vector<tBspModelSide> m_modelSides;
    std::vector<cVector3> m_modelPoints;
    std::vector<cVector3> m_modelNormals;
    std::vector<tBspShader> m_modelShaders;
    std::vector<tBspModelMesh> m_modelMeshes;
    std::vector<std::vector<tBspMeshVertex>> m_meshVertices;
    std::vector<std::vector<uint16_t>> m_meshIndices;

    // What the builder knows beyond the file, for checking a loader against it.
    std::vector<int32_t> m_leafDepths;       // root children at depth 1
    std::vector<int32_t> m_switchedSurfaces; // surfaces linked to the switchable light
    int32_t m_glassBrush = -1;               // the glass pane brush, -1 none
    int32_t m_glassPortal = -1;              // the zone portal it closes, -1 none
    tAABB m_world{};                         // bounds of all air
};

class cLevelBuilder
{
public:
    // 1 built, 0 failed with the reason in error.
    int Build(const tLevelDescription& description, tBuiltLevel& level, std::string& error);
};

// The level file bytes: INFO first, then the chunks in the engine's save order.
std::vector<uint8_t> WriteLevel(const tBuiltLevel& level);

// Reads the text description (one item a line; see levelbuild --help). 1 parsed, 0 failed.
int ParseLevelDescription(const std::string& text, tLevelDescription& description,
                          std::string& error);

// The description text without its entities of the named classes and their properties, for a
// second level from one description (the demo level's multiplayer arena leaves out the
// mission's people). Other lines stay as they are.
std::string RemoveLevelEntities(const std::string& text, const std::vector<std::string>& classes);

// R x R rooms of 512 x 256 x 512 joined by 128-wide corridors, with a crate, water, a sky
// ceiling, a glass pane in a doorway, a one-sided pane and a clip volume.
tLevelDescription MakeGridLevel(int rooms);

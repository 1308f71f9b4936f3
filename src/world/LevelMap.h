#pragma once
// cLevelMap: the flat map of a level the player sees: outlines drawn as lines between map points
// in the x-z plane, one set per floor (a floor is an open range of heights), with the agents'
// start points, information points with texts and exit areas. It comes from the level file's
// MAP chunk (or a map file of the same format); the head-up display draws it as a radar turning
// with the player, the mission-planning screens as a fixed map.
//
// Promises:
// - Load checks every count against the bytes left, every line entry and line end, and every
//   floor's agent, information and exit range: a bad map is refused (0), never read past.
// - Draw, the getters and the counts do nothing or answer -1 for a floor outside the map.
// - Main thread only.

#include "entity/AABB.h"
#include "foundation/math/Matrix4.h"
#include "foundation/math/Vector3.h"

#include <cstdint>
#include <cstdio>
#include <vector>

class cFile;

struct tMapInfoPoint
{
    char m_text[260];
    cVector3 m_pos;
};
static_assert(sizeof(tMapInfoPoint) == 272);

struct tMapExitArea
{
    cVector3 m_a;
    cVector3 m_b;
    cVector3 m_pos; // the position the map shows
};
static_assert(sizeof(tMapExitArea) == 36);

// A floor's ranges of agents, information points and exit areas.
struct tMapFloorRange
{
    int32_t m_firstAgent, m_agentCount;
    int32_t m_firstInfo, m_infoCount;
    int32_t m_firstExit, m_exitCount;
};
static_assert(sizeof(tMapFloorRange) == 24);

class cLevelMap
{
public:
    cLevelMap();
    virtual ~cLevelMap();
    cLevelMap(const cLevelMap&) = delete;
    cLevelMap& operator=(const cLevelMap&) = delete;

    virtual void Reset();
    virtual void Scale(float factor);
    // 1 written, 0 when a write falls short.
    virtual int Save(FILE* file);
    // Writes below the save folder only (see cBspTree::GetSaveFolder).
    virtual int Save(const char* path);
    // 1 loaded, 0 refused. Flags bit 0x2: the line flags are stored.
    virtual int Load(cFile* file, int flags);
    // A disk file through the path resolver.
    virtual int Load(const char* path, int flags);
    // The radar: turned so that the view direction points up, centred on the pan point.
    virtual void Draw(const cVector3& direction, float x, float y, float width, float height,
                      float panX, float panZ, float zoom, int floor, int frame, int, int);
    // The fixed map. dotMode 1 draws a pixel per line instead of the line.
    virtual void Draw(float x, float y, float width, float height, float panX, float panZ,
                      float zoomX, float zoomZ, int floor, int frame, int, int dotMode);
    // The floor's agents (world, or screen positions of the last map drawing); count -1 and null
    // for a bad floor.
    virtual const cVector3* GetAgentPoints(int floor, int, int* count, int toScreen);
    virtual const tMapInfoPoint* GetInfoPoints(int floor, int, int* count, int toScreen);
    virtual const tMapExitArea* GetExitAreas(int floor, int, int* count, int toScreen);
    virtual void GetAgentPos(cVector3* out, int agent);
    // Iterators: 1 and the next element, or 0 and the first again after the last.
    virtual int GetAgentPoints(int floor, cVector3* out, int toScreen);
    virtual int GettInfoPoints(int floor, tMapInfoPoint* out, int toScreen);
    virtual int GetNextExitArea(int floor, tMapExitArea* out, int toScreen);
    virtual int GetAgentsNumber(int floor);
    virtual int GetInfosNumber(int floor);
    virtual int GetExitsNumber(int floor);
    // The first floor whose open height range holds the height, -1 none.
    virtual int GetLevel(float height);
    virtual void SetStyle(const int style[5]);
    virtual void GetStyle(int style[5]);
    // 1 when the line from the point to the other can cross the rectangle.
    virtual int Drawable(const cVector3& point, const cVector3& other, float left, float right,
                         float bottom, float top);
    // 1 when the point lies in the rectangle grown by 0.001.
    virtual int Drawable(const cVector3& point, float left, float right, float bottom, float top);

    // The out-code of a point against the rectangle (0x1 right, 0x2 left, 0x4 top, 0x8 bottom).
    static int PointRel(const cVector3& point, float left, float right, float bottom, float top);
    void TransformMapPoints(int point, const cMatrix4& rotation, const cVector3& centre,
                            float offsetX, float offsetZ, float scale);
    // The same bytes Save writes.
    void SaveToMemory(std::vector<uint8_t>& out) const;
    int LoadFromMemory(const uint8_t* data, size_t size, int flags);

    // Radar points transformed so far (the cache saves this work when the view is unchanged).
    uint32_t m_transformCount;

    tAABB m_bounds;
    int32_t m_floorCount;
    float m_width, m_depth;
    float m_reals[2];
    int32_t m_pointCount, m_lineCount, m_agentCount, m_infoCount, m_exitCount;
    cVector3* m_points;
    uint8_t* m_lineFlags;
    int32_t* m_lineEnds;
    uint8_t* m_lineCounts;
    int32_t* m_floorLineTotals;
    int32_t* m_firstLines;
    int32_t* m_floorFirstPoints;
    int32_t* m_floorPointCounts;
    float* m_floorHeights; // two per floor: lower, upper
    tMapFloorRange* m_floorRanges;
    cVector3* m_agents;
    tMapInfoPoint* m_infos;
    tMapExitArea* m_exits;
    cVector3* m_transformed;
    cVector3* m_agentWork;
    tMapInfoPoint* m_infoWork;
    tMapExitArea* m_exitWork;
    uint8_t* m_pointFlags;
    int32_t m_style[5];
    float m_halfDiagonal2;
    // Radar cache.
    int32_t m_radarFloor;
    float m_radarZoom, m_radarPan[2], m_radarDir[2], m_radarSize[2];
    float m_radius2, m_halfW, m_halfH, m_radarScale;
    cVector3 m_radarCentre;
    cMatrix4 m_radarRotation;
    // Map transform of the last map drawing: left, bottom, scales, rectangle origin (and height).
    float m_mapLeft, m_mapBottom, m_mapSX, m_mapSZ, m_mapX, m_mapY, m_mapHeight;
    int32_t m_agentCursor, m_infoCursor, m_exitCursor;

private:
    void ToScreen(const cVector3& world, cVector3& screen) const;
    int LoadChecked(cFile* file, int flags);
};

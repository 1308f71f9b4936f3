/*
 * Carries one level build from its description to the built level, in steps that share the fields
 * of one state object instead of handing results to each other. The description is held by const
 * reference and the level by a mutable one, so both must outlive the state.
 */
#pragma once
// The working state of one build (internal to the level builder).

#include "LevelBuilder.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace levelbuild
{
struct tBuildLeaf
{
    int m_range[6];
    tAABB m_bounds;
    int m_zone;
    int m_content;
    int m_depth;
    int m_parent;
};

void QuadCorners(int axis, float coord, const float lo[2], const float hi[2], bool positive,
                 cVector3 out[4]);
tAABB BoundsOf(const cVector3* points, int count);

class cBuildState
{
public:
    cBuildState(const tLevelDescription& desc, tBuiltLevel& level) : m_desc(desc), m_level(level) {}

    bool MakeGrid(std::string& error);
    // The array parameter is really a pointer, so a change made to range inside the call reaches
    // the caller's array.
    int BuildNode(int range[6], int depth, int parent);
    void OrderLeaves();
    tAABB TightenNodeBounds(int node);
    void MakeLeafSurfaces();
    void MakePortals();
    void MakeZones();
    // With no return value, the error string is how this step can report a failure.
    void MakeBrushes(std::string& error);
    void MakeVis();
    void MakeExtras(std::string& error);

    // The even plane (normal +axis) at the coordinate; its twin is the index + 1.
    int Plane(int axis, float coord);
    // A plane of any unit normal (and its opposite, next index).
    int FreePlane(const cVector3& normal, float dist);
    void MakeRamp(const tLevelBrush& d, int shader);
    int Shader(const char* name);
    int AddSurface(int shader, int plane, const cVector3 corners[4]);
    // Flattens a cell position with k running fastest: for m_cells {4, 3, 5}, Cell(1, 2, 3) is (1
    // * 3 + 2) * 5 + 3 = 28. Each index must stay below its count, or it lands on another cell's
    // number. The cast comes first so that the products are computed in size_t, not int.
    size_t Cell(int i, int j, int k) const { return ((size_t)i * m_cells[1] + j) * m_cells[2] + k; }

    const tLevelDescription& m_desc;
    tBuiltLevel& m_level;
    std::vector<float> m_coords[3];
    // While these are zero, Cell collapses to k alone, so they must be set before it is used.
    int m_cells[3] = {0, 0, 0};
    int m_zoneCount = 0;
    std::vector<tAABB> m_zoneBox;
    std::vector<int> m_zoneSky;
    std::vector<int> m_zoneKind;
    std::vector<int> m_cellZone;
    std::vector<int> m_cellContent;
    std::vector<int> m_cellLeaf;
    std::vector<tBuildLeaf> m_buildLeaves;
    std::vector<int> m_nodeParent;
    std::vector<int> m_portalAxis;
    std::vector<int> m_zeroFloorSurfaces;
    // The float in the key is compared exactly, so coordinates that differ by a rounding error are
    // separate entries.
    std::map<std::pair<int, float>, int> m_planeIndex;

private:
    void MakeLight();
    void MakeModels();
    void MakeMap();
    void MakeSky();
    bool MakeRain(std::string& error);
};
} // namespace levelbuild

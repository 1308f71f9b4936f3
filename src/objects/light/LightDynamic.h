#pragma once
// cObjLightDynamic ("light_dynamic"): the moving light a model carries, one per light of its
// bone tree (at most eight a model). The owning model entity copies the bone light into it every
// frame; the light then takes a slot of the light engine's dynamic table, writes itself onto the
// light maps of the drawn surfaces it reaches (a disc under an omni light, the circle of the
// beam's hit for a spot) and draws its glare and beam through the spot light's drawing when its
// owner draws. It is never placed in maps. Client main thread only.
//
// Outside input (model files) can give a radius of 0 or angles whose sine is 0: such a light
// keeps its engine slot and lights no surface, and an inner radius with a divisor of 0 is 0.

#include "objects/light/LightPointSpot.h"

struct tLightMapRecord;

class cObjLightDynamic : public cObjLightPointSpot
{
public:
    cObjLightDynamic();

    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    ~cObjLightDynamic() override;
    void Draw() override;
    void Precache() override;
    void Spawn() override;
    void UpdateAABB() override;
    // 1 done (or nothing to do), 0 when a table of the light engine is full.
    int UpdateLight() override;

    // The glare and beam of a lit light (the owner's drawing).
    void DrawVisual();
    // One surface under the omni light: 1 go on, 0 the engine's surface table is full.
    int LightSurface(int surface);
    // One surface under the spot's circle around the target point.
    int LightSurface(int surface, float inner, float outer, const cVector3& target,
                     const tAABB& box, int red, int green, int blue);

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;

    int32_t m_bSpot = 0;
    float m_minSpotRadius = 0.5f; // -1: no lower limit of the spot's circle
    float m_maxSpotRadius = 2.0f; // -1: no upper limit

private:
    // The surface's light-map record when the surface was drawn this frame, has a light map,
    // does not carry this light yet and meets the box; else null.
    const tLightMapRecord* Candidate(int surface, const tAABB& box) const;
    // Steps 5 and 6 of the update: the drawn surfaces of the drawn leaves the light is linked
    // into, and of the brush groups there; the first 0 ends the walk.
    template <class F> int WalkSurfaces(F&& light);
};

cObjEntity* CreatecObjLightDynamic();

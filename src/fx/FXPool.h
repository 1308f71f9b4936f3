#pragma once
// cObjFXPool ("fx_pool"): a flat mark that spreads on the ground under a point and fades, the
// blood pool under a dead character (style 0, only while "Splashes" is on) or a ring spreading on
// water where something splashed (styles 1 and 2). A ray finds the surface below; SplitRect cuts
// the turned square onto the surfaces around the hit, again whenever the size has grown; the
// polygons take the light-map colour under the hit and fade at the end. A pool that finds no
// shader, no surface or no polygon removes itself at its next update without being drawn.
// Client temporary entity; nothing saved or sent. Main thread only.

#include "entity/ObjEntity.h"
#include "fx/FXFan.h"
#include "world/bsp/BspRecords.h"

#include <cstdint>

class cObjFXPool : public cObjEntity
{
public:
    cObjFXPool();

    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    void Draw() override;
    void Update(float seconds) override;

    void Init(const cVector3& position, int style);
    void SetStyle(int style);

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;

    int32_t m_nStyle;
    float m_fLife;
    float m_fGrowTime;
    float m_fFadeTime;
    float m_fMaxSize;
    uint32_t m_colour;
    float m_fRotation;
    int32_t m_nShader;
    float m_texRect[4];
    int32_t m_bFlatOnly;
    float m_fAge;
    float m_fSize;
    float m_fBuiltSize;
    tRayHit m_hit;
    int32_t m_nParts;
    tDecalPiece m_parts[kMaxSplitPieces];
    tDecalVertex m_vertices[kMaxSplitPieces * kMaxSplitVerts];

private:
    // Cuts the square at the present size and takes the bounds from its vertices.
    void Build();
};

cObjEntity* CreatecObjFXPool();

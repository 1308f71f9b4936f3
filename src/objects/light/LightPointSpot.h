#pragma once
// cObjLightPointSpot ("light_point_spot"): a point light with a direction and a cone. It binds
// to the spot light of the light engine at its position and draws the beam either as a flat
// glowing strip along its axis or as a three-dimensional cone whose rings fade with the view.
// The cone is rebuilt every frame in fixed working arrays (at most 85 faces). Main thread only.

#include "objects/light/LightPointRadial.h"

// The largest number of faces the working arrays hold (12 indices a face in 1024).
inline constexpr int kMaxConeFaces = 85;

class cObjLightPointSpot : public cObjLightPointRadial
{
public:
    cObjLightPointSpot();

    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    ~cObjLightPointSpot() override;
    void Draw() override;
    void Precache() override;
    void Spawn() override;
    virtual void DrawCone(int kind);
    virtual void DrawCone3D();

    // The cone of this frame into the working arrays: the face count (3 .. 85); vertices 3n,
    // indices 12n.
    int BuildCone3D(const cVector3& eye);
    // The modified view cosine the glare routines see (step 2 of the drawing).
    void UpdateSpotDot(const cVector3& eye, const cVector3& forward);

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;

    float m_hotSpot = 30.0f; // the constructor's values are the declared defaults swapped
    float m_fallOff = 15.0f;
    float m_coneStart = 0.0f;
    float m_coneEnd = 3.0f;
    float m_coneRadiusStart = 0.25f;
    float m_coneRadiusEnd = 1.5f;
    int32_t m_nConeFaces = 24;
    cVector3 m_direction{1.0f, 0.0f, 0.0f};
    float m_spotDot = 0.0f;

    tRenderVertex m_coneVertices[3 * kMaxConeFaces];
    uint16_t m_coneIndices[12 * kMaxConeFaces];
    // The face count the circle, texture coordinates, far-ring colours and indices were made for
    // (0: none yet).
    int32_t m_builtFaces = 0;
    float m_circle[kMaxConeFaces][2] = {};
    // What the vertex positions were built from (with the face count above), and what the
    // colours were made for: a moving camera leaves the positions as they are and colours the faces
    // again.
    struct tConeShape
    {
        cVector3 m_pos, m_direction;
        float m_shape[4];
    };
    struct tConeView
    {
        cVector3 m_eye;
        uint32_t m_color;
        float m_camDot;
    };
    tConeShape m_coneShape = {};
    tConeView m_coneView = {};
    // Per face of the built positions, one array per axis, padded to a multiple of four: the
    // middle of the far edge, the far point and the facing test's normal there.
    static constexpr int kConeLanes = (kMaxConeFaces + 3) / 4 * 4;
    alignas(16) float m_farMid[3][kConeLanes] = {};
    alignas(16) float m_farPoint[3][kConeLanes] = {};
    alignas(16) float m_faceNormal[3][kConeLanes] = {};

protected:
    // The positions, far-edge middles and facing normals of n faces from the spot's place,
    // direction and shape.
    void BuildConeShape(int n);
    // The near and middle rings' colours of the built positions seen from the eye.
    void ColourCone(int n, const cVector3& eye);
    // Whether a bound static light is off (nothing of the beam draws then).
    int BoundLightOff() const;
};

cObjEntity* CreatecObjLightPointSpot();

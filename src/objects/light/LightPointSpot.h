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

    // At 16 bytes, as the entity itself: the push copies both arrays with 16-byte loads, which
    // then never straddle a cache line.
    alignas(16) tRenderVertex m_coneVertices[3 * kMaxConeFaces];
    alignas(16) uint16_t m_coneIndices[12 * kMaxConeFaces];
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
    // Per face of the built positions, one array per axis, padded to a multiple of eight: the
    // middle of the far edge, the far point and the facing test's normal there.
    static constexpr int kConeLanes = (kMaxConeFaces + 7) / 8 * 8;
    alignas(16) float m_farMid[3][kConeLanes] = {};
    alignas(16) float m_farPoint[3][kConeLanes] = {};
    alignas(16) float m_faceNormal[3][kConeLanes] = {};
    // The near and middle rings' colours the vertices hold, per face.
    alignas(16) uint32_t m_nearColour[kConeLanes] = {};
    alignas(16) uint32_t m_middleColour[kConeLanes] = {};
    // Whether every stored middle ring's colour is the near ring's halved, as the colouring
    // within 0 .. 1 makes them.
    bool m_middleFollows = true;
    // A face found looking at the camera when last measured.
    int32_t m_turnedFace = 0;
    // The vector width the cone is coloured at: 8 when the processor has AVX2, else 4 (tests set
    // it to compare the two).
    static int s_coneLanes;
    // What the colours of the built positions need from the eye: each face's far-edge distance
    // (when the colours depend on where each far edge lies, because some face looks at the
    // camera and the distances differ, its offset from the middle of the nearest .. farthest
    // span instead), how far the camera looks down the beam (0 when plainly outside it), and
    // the colouring for them.
    struct tConeMeasure
    {
        alignas(16) float m_dist[kConeLanes];
        float m_K;
        // The colouring of what was measured, at the measuring's vector width.
        void (*m_colour)(cObjLightPointSpot&, int, const tConeMeasure&, uint64_t*);
    };
    using tColourFaces = decltype(tConeMeasure::m_colour);

protected:
    // The positions, far-edge middles and facing normals of n faces from the spot's place,
    // direction and shape.
    void BuildConeShape(int n);
    void MeasureCone(int n, const cVector3& eye, tConeMeasure& out);
    // The near and middle rings' colours of what was measured, into the per-face arrays; the
    // faces whose colours changed get their bit in "changed" (kConeWords words).
    static constexpr int kConeWords = (kConeLanes + 63) / 64;
    static_assert(kConeWords == 2, "the drawing tests two words of changed faces");
    void ColourCone(int n, const tConeMeasure& measure, uint64_t* changed);
    // The per-face colours of the faces marked into the vertices and, when given, into the same
    // vertices queued in the renderer.
    void WriteConeColours(const uint64_t* changed, uint8_t* queued);
    // The face count drawn (3 .. 85).
    int ConeFaces() const;
    // Whether the positions are the spot's now, and the colours also the eye's.
    bool ConeShapeBuilt(int n) const;
    bool ConeColouredFrom(const cVector3& eye) const;
    bool PrepareCone(int n, const cVector3& eye);
    // Whether a bound static light is off (nothing of the beam draws then).
    int BoundLightOff() const;
};

cObjEntity* CreatecObjLightPointSpot();

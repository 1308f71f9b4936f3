#pragma once
// cObjLightPointRadial ("light_point_radial"): the map entity of one omni light of the level.
// The light itself (colour, range, light maps) is the light engine's; the entity binds to the
// static light at its own position and adds switching (Use, shots) with the light-state message
// on the server, and on each client the glare (coronas, flares, lens flares) and insects around
// a lit bulb. Which side an instance lives on is read at spawn from the world's link side.
// It is the base of the spot, dynamic and directional lights. Main thread only.
//
// The glare routines build their sprites into fixed arrays first (no allocation per frame), then
// queue them on the renderer; the builders are public so the arithmetic can be checked alone.

#include "entity/ObjEntity.h"
#include "render/Render.h"

// A camera-facing sprite of the glare (DrawPointSprite's arguments).
struct tGlarePointSprite
{
    cVector3 m_pos;
    float m_size;
    float m_rotation;
    uint32_t m_colour;
    tTextureRect m_uv;
    int m_shader;
};

// A screen-space sprite of a lens flare (DrawSprite's arguments).
struct tGlareScreenSprite
{
    tRenderRect m_rect;
    tTextureRect m_uv;
    uint32_t m_colour;
    int m_shader;
};

// Glare size factor from the horizontal field of view in degrees (before night vision).
float GlareScaleForFov(float fov);

class cObjLightPointRadial : public cObjEntity
{
public:
    cObjLightPointRadial();

    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    ~cObjLightPointRadial() override;
    void Draw() override;
    void Update(float seconds) override;
    void Precache() override;
    void Spawn() override;
    void Use(int mode, cObjEntity* activator) override;
    void Die(const cVector3& point, const cVector3& direction) override;

    // ---- glare (queued on the renderer) ----
    void DrawCoronas(int kind);
    void DrawFlare(int kind);
    void DrawLensFlare(int kind);
    // The sprites those draw: the count written (at most 2, 1 and 6).
    int BuildCoronas(int kind, tGlarePointSprite* out) const;
    int BuildFlare(int kind, tGlarePointSprite* out) const;
    int BuildLensFlare(int kind, tGlareScreenSprite* out) const;
    // The glare colour of an intensity: opaque, m_color's channels times it, truncated.
    uint32_t GlareColour(float intensity) const;
    // Whether the camera's distance to the light is a finite number (no glare without it).
    bool Measurable() const;
    // The glare state of this frame from the camera (steps 5 to 7 of the drawing).
    void UpdateGlareView(const cCamera& camera);

    // ---- insects ----
    void InitMusquitos();
    void DrawMusquitos();
    void CloseMusquitos();

    // ---- switching (server) ----
    void SetAppearance(int appearance);
    void TurnOn();
    void TurnOff();
    void Toggle();

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;

    uint32_t m_color = 0xFFFFFFFF;
    float m_radius = 1.0f;
    int32_t m_nOptions = 0; // bit 0: switchable and breakable
    int32_t m_nVisual = 0;
    int32_t m_nSpawnFlags = 1;
    int32_t m_bTurnedOn = 1;
    int32_t m_bMusquitos = 0;
    int32_t m_nOnAppearance = 1;
    int32_t m_nOffAppearance = 2;
    int32_t m_nAppearance = 1;
    double m_frameTime = 0;
    double m_visTestTimer = 0;
    int32_t m_bVisible = 0;
    float m_glare = 0;
    float m_glareTarget = 0;
    float m_glareScale = 0;
    float m_camDistance = 0;
    float m_camDot = 0;
    int32_t m_shaderSunFlare = -1;
    int32_t m_shaderLight = -1;
    int32_t m_shaderLightZ = -1;
    int32_t m_shaderSunHalo = -1;
    int32_t m_shaderVolume = -1;
    int32_t m_shaderNoTexture = -1;
    int32_t m_shaderGrayDrop = -1;
    int32_t m_shaderMoon = -1;
    int32_t m_shaderLight2 = -1;
    int32_t m_nMusquitos = 0;
    float m_musquitoRange = 1.0f;
    // One insect: progress, speed and three control points of its spline.
    struct tMusquito
    {
        float m_t;
        float m_speed;
        cVector3 m_p[3];
    };
    tMusquito* m_musquitos = nullptr; // owned

protected:
    // The visual of this frame by the night-vision rules (and the colour it draws with).
    int EffectiveVisual(int nightVision, uint32_t* colour) const;
    // Visibility ray (at most every 0.2 s, with the content mask), glare target and fade
    // (steps 1 to 3 of the drawing).
    void UpdateGlareFade(const cCamera& camera, cBspTree* tree, int mask);
    // Steps 1 to 7 of a client frame's drawing with the ray's content mask: the camera, or null
    // when nothing draws (no renderer, no level).
    const cCamera* BeginGlareFrame(int mask);
    // The glare strength moves towards its target by 8 x the frame time, stopping on it.
    void FadeGlare();
    // Whether no static light is bound or the bound one is on.
    int BoundLightOn() const;
    // The glare calls of a visual (1, 2, 3, 7, 8, 9) in view mode 0 or 1.
    void DrawGlareOfVisual(int visual, int mode);
    // The index of the first static light within 0.01 of the position on every axis (and the
    // light), or -1.
    static int FindStaticLight(const cVector3& pos, class cBaseStaticLight** light);
    // The server's small bound with the shot bit by option bit 0, or the client's and no shots;
    // the bound placed and the gathered bit set.
    void SetSideBound(const tAABB& clientBound);
    cVector3 RandomMusquitoPoint() const;
};

cObjEntity* CreatecObjLightPointRadial();

// A colour's red, green and blue times k, each truncated to its byte (the low eight bits of the
// truncated product, 0 for a product that is not a number or lies beyond the 32-bit integers),
// under the given alpha.
uint32_t ScaledColour(uint32_t colour, float k, uint32_t alpha);

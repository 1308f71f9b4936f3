#pragma once
// cLightEngine: the lighting of the loaded level. It holds the level's static lights (read from
// the static light block of the LIGHT chunk), the pool of 256 dynamic lights placed every frame,
// the appearances that switch lights over time, and writes the dynamic lights into the level's
// light-map textures. It answers which lights reach a model's box (LightsOnBound, as hardware
// light records), whether a light is on, and packs the switchable lights' states for joining
// clients.
//
// One engine for the whole run, created with the render interface (or by tests) and reached
// through g_lightEngine; while it exists it is also the level's light services. The level hands
// it each tree (SetMap) and its static light block (Load, checked before any light reads it).
// Nothing is allocated per frame: the pool, the lit-surface tables, the found lights and the
// shadow-light list live as long as the engine. Main thread only.

#include "entity/AABB.h"
#include "foundation/common/Sort.h"
#include "platform/d3d8/D3D8Types.h"
#include "world/bsp/BspServices.h"
#include "world/light/DynamicLight.h"
#include "world/light/LightAppearance.h"
#include "world/light/StaticLights.h"

#include <cstdint>

inline constexpr int kMaxDynamicLights = 256;
inline constexpr int kMaxLitSurfaces = 1024;
inline constexpr int kMaxLightsPerSurface = 32;
inline constexpr int kShadowShaders = 32;
inline constexpr int kFoundLightRoom = 8;
// The found-light setting is four; the table keeps one fewer.
inline constexpr int kFoundLightMaximum = 4;
// Load and ResetLights evaluate appearances at this time, as if the level had run for hours.
inline constexpr float kLightSettleTime = 18000.0f;

// One light on a lit surface: its centre and radii in texels x 256, its colour 0..255 x 256.
struct tLitLight
{
    int32_t m_index;
    int32_t m_s;
    int32_t m_t;
    int32_t m_inner;
    int32_t m_outer;
    int32_t m_red;
    int32_t m_green;
    int32_t m_blue;
};

// A surface lit by dynamic lights in one frame.
struct tLitSurface
{
    int32_t m_texture; // the light-map texture slot of the page
    int32_t m_page;
    int32_t m_surface;
    int32_t m_rect[4]; // x0, y0, x1, y1 (exclusive) of the record in use
    uint32_t m_mask[kMaxDynamicLights / 32];
    tLitLight m_lights[kMaxLightsPerSurface];
    int32_t m_lightCount;
};

struct tFoundLight
{
    cVector3 m_sample;
    cVector3 m_lightPosition;
    D3DLIGHT8 m_light;
    float m_intensity;
    int32_t m_index; // static light index, or static count + dynamic index
};

class cLightEngine : public cBspLightServices
{
public:
    cLightEngine();
    ~cLightEngine() override;
    cLightEngine(const cLightEngine&) = delete;
    cLightEngine& operator=(const cLightEngine&) = delete;

    // --- level ---
    void SetMap(cBspTree* tree) override;
    // The static light block: checked against the tree, then read light by light; a bad block
    // is logged on channel 24 and leaves the engine without static lights.
    void Load(const uint8_t* block, int size) override;
    void Free() override;
    void ReleaseMap(cBspTree* tree) override;
    // The lit tree was scaled: static light positions and radii follow it. Save still writes
    // them in the level's own units.
    void Scale(cBspTree* tree, float s) override;
    // Writes the block from the current lights; returns the bytes written (GetSize - 4).
    int Save(uint8_t* out) const;
    int GetSize() const;
    void ResetLights();

    // --- static light states ---
    void UpdateLight(int light) override;
    void SetAppearance(int light, int appearance);
    int GetLightState(int light) const;
    void TurnOn(int light);
    void TurnOff(int light);
    void Toggle(int light);
    int IsOn(int light) const;
    int GetStyle(int light) const;
    void LoadApperanceScript(const char* fileName);
    int GetAppearanceStyle(int appearance) const;
    int GetAppearanceStyle(int a, int b) const;
    int GetLightsStatesSize() const;
    // A new block of GetLightsStatesSize bytes (the caller frees it with SFREE); null when 0.
    void GetLightsStates(uint8_t** out) const;
    // The block of a game-start message: refused (0) unless size is GetLightsStatesSize;
    // entries with an appearance index past the appearances or a start time that is not a
    // number leave their light alone.
    int SetLightsStates(const uint8_t* block, int size);

    // --- entity lighting ---
    void LightsOnBound(const tAABB& box);
    int GetLightsCount() const { return m_foundCount; }
    void GetLight(int index, D3DLIGHT8* light, int* lightIndex);
    uint32_t GetAmbientColor() const;
    void GatherShadowLights();
    void GetShadowLight(int index, D3DLIGHT8* light) const;
    int GetShadowShader();
    void ReleaseAllShadowShaders() override { m_nextShadowShader = 0; }
    int GetShadowLightCount() const { return m_shadowLights.Count(); }

    // --- dynamic lights ---
    void ClearDynamicLights() override;
    int AddDynamicLight(int type);
    void SetDynamicLight(int index, const cVector3& position, float radius, const float* colour);
    void SetDynamicLight(int index, const cVector3& position, float radius, const float* colour,
                         const cVector3& direction, float hotspot, float falloff);
    int IsSurfaceLightedBy(int surface, int light) const;
    // 1 stored; 0 when the frame's table is full, the surface holds 32 lights, the surface has
    // no light map (or is not a surface of the level) or the light is not one of the pool's.
    int AddLight2Surface(int light, int surface, int s, int t, int inner, int outer, int red,
                         int green, int blue);
    void ApplyDynamicLights() override;
    int RestoreTextureRect(int texture, int page, const int32_t* rect);

    // --- read access for the drawing, the decals and the tests ---
    cLightAppearance* GetAppearances() { return m_appearances; }
    int GetStaticLightCount() const { return m_staticCount; }
    int GetDirectionalLightCount() const { return m_directionalCount; }
    cBaseStaticLight* GetStaticLight(int i) { return m_static[i]; }
    cDynamicLight* GetDynamicLight(int i) { return m_dynamic[i]; }
    int GetDynamicLightCount() const { return m_dynamicCount; }
    const tFoundLight& GetFoundLight(int i) const { return m_found[i]; }
    int GetLitSurfaceCount() const { return m_litCount[0]; }
    const tLitSurface& GetLitSurface(int i) const { return m_lit[0][i]; }
    int GetLastLitSurfaceCount() const { return m_litCount[1]; }
    cBspTree* GetMap() const { return m_tree; }
    int GetShadowShaderSlot(int i) const { return m_shadowShader[i]; }
    int GetRenderWithShader() const { return m_renderWithShader; }

    float m_ambient[4];
    int32_t m_updateCount;
    float m_currentTime;
    int32_t m_dynamicLightsOn;

private:
    // Writes one frame entry's texels; 1 when written.
    int WriteLitSurface(const tLitSurface& entry);
    void Offer(const cVector3& sample, const cVector3& lightPosition, const D3DLIGHT8& record,
               float intensity, int index);
    void CreateShadowShaders();
    void ReleaseShadowShaders();

    cLightAppearance* m_appearances;
    cBaseStaticLight** m_static;
    int32_t m_staticCount;
    int32_t m_directionalCount;
    cDynamicLight* m_dynamic[kMaxDynamicLights];
    int32_t m_dynamicCount;
    // [0] this frame's table, [1] last frame's; swapped by ApplyDynamicLights.
    tLitSurface* m_lit[2];
    int32_t m_litCount[2];
    int32_t m_foundMaximum;
    tFoundLight m_found[kFoundLightRoom];
    int32_t m_foundCount;
    float m_weakest;
    int32_t m_weakestIndex;
    int32_t m_shadowShader[kShadowShaders];
    int32_t m_renderWithShader;
    int32_t m_nextShadowShader;
    cSort<D3DLIGHT8, 8> m_shadowLights;
    cBspTree* m_tree;
    // Product of the Scale factors since the lights were loaded.
    float m_scale;
};

// The one light engine, null while none exists.
extern cLightEngine* g_lightEngine;
// Console variables: draw the queried boxes and the found lights' lines; light models through
// the engine (set to 1 by the engine's constructor).
extern int rDrawLights;
extern int rUseLights;

// Creates the engine (the render interface start-up, after the texture manager) and makes it
// the level's light services; Delete undoes both.
void CreateLightEngine();
void DeleteLightEngine();

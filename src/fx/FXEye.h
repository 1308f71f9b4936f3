#pragma once
// cFXEye: the full-screen view effects of the local player: flash blindness, night vision (the
// intensifier and the surveillance-camera looks), the zoomed views of scopes, binoculars and
// weapon sights, dizziness, screen fades, the sand storm and the shake of being hurt.
//
// One object lives from InitFX to CloseFX (one level). The camera step of each frame sets the
// permission flags, starts or changes effects, stores the frame's camera in m_pCamera and calls
// Update, which advances every effect by the frame time and may move the camera (dizziness sways
// it, the hurt shake kicks it, the zoom narrows its field of view); after the level, the entities
// and the gun are drawn, Draw paints the 2D overlays. Shaders are looked up by name, never
// loaded or released here: an overlay whose shader is missing is skipped. The object owns the
// sand-storm particle system and the small font of the zoom texts. Running timers advance whether
// or not their effect may be shown.
//
// Other parts read m_nZoomKind (the gun is hidden while it is not 0), m_fZoomLevel (mouse
// sensitivity) and m_bNightVision with m_bNightVisionAllowed (beams drawn fully lit) directly.
// Main thread only.

#include "foundation/math/Vector3.h"

#include <cstdint>

class cCamera;
class cFont;
class cObjFXPSSystem;

class cFXEye
{
public:
    cFXEye();
    virtual ~cFXEye();
    cFXEye(const cFXEye&) = delete;
    cFXEye& operator=(const cFXEye&) = delete;

    void Destroy();
    // Stops every effect but a running blindness; the level loader calls it after each load.
    void ResetFXEye();

    // Once a frame, after the camera step placed the camera and stored it in m_pCamera.
    void Update();
    // Once a frame, after the level, the entities and the gun.
    void Draw();

    void DoEyeBlind(const cVector3& position);
    void DoNightVision(int on);
    // Asks for a zoom kind and level; the camera step repeats its request every frame.
    void Zoom(float level, int kind);
    // Retracts the zoom, which then ends.
    void Zoom();
    void DoEyeDizzy();
    void DoFade(int kind);
    void DoEyeHurt();

    void UpdateEyeBlind();
    void UpdateEyeDizzy();
    void UpdateHurt();
    void UpdateNightVision();
    void UpdateZoom();
    void UpdateFade();
    void UpdateStorm();

    void DrawStorm();
    void DrawNightVision();
    void DrawEyeBlind();
    void DrawZoom();
    void DrawEyeDizzy();
    void DrawHurt();
    void DrawFade();

    int32_t m_bBlind;
    int32_t m_bBlindDraw;
    float m_fBlindTime;
    float m_rBlindSpot[4];
    int32_t m_nBlindSpotShader;
    int32_t m_bDizzy;
    int32_t m_bDizzyCamera;
    float m_fDizzyDuration;
    float m_fDizzyTime;
    float m_fDizzyAspect;
    float m_fDizzyFov;
    float m_fDizzyRoll;
    float m_fDizzyShake;
    float m_fDizzyRate;
    int32_t m_bNightVision;
    int32_t m_bNightVisionAllowed;
    int32_t m_bNightVisionCamera;
    int32_t m_bZoomCamera;
    int32_t m_nZoomKind;
    float m_fZoomLevel;
    float m_fZoomTarget;
    float m_fZoomSpeed;
    int32_t m_bZoomSmooth;
    int32_t m_nHoleShader;
    int32_t m_nGridShader;
    int32_t m_nAimShader;
    int32_t m_nBinocularShader;
    int32_t m_nTvShader;
    int32_t m_nSmokeShader;
    int32_t m_nLaserPointShader;
    float m_fZoomFovRange;
    int32_t m_nZoomNextKind;
    float m_fZoomNextLevel;
    int32_t m_bFade;
    int32_t m_bFadeDraw;
    int32_t m_nFadeKind;
    int32_t m_nFadeRestart;
    float m_fFadeDuration;
    float m_fFadeTime;
    float m_fadeFrom[4];
    float m_fadeTo[4];
    int32_t m_bStorm;
    int32_t m_bStormDraw;
    int32_t m_bStormOutdoor;
    float m_fStormCheckTime;
    cObjFXPSSystem* m_pStormSystem;
    int32_t m_bHurt;
    int32_t m_bHurtCamera;
    cVector3 m_vHurtOffset;
    cVector3 m_vHurtAngles;
    float m_fHurtDuration;
    float m_fHurtTime;
    cFont* m_pFont;
    cCamera* m_pCamera;
    // The dizziness shake's sign and the timer that flips it every 6.25 ms.
    float m_fDizzyShakeTimer;
    float m_fDizzyShakeSign;

private:
    // The frame time of the running frame.
    static float FrameTime();
};

// The view effects of the loaded level; null while none is loaded.
extern cFXEye* g_fxEye;

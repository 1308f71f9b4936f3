// The view effects' life, their starts and their updates (the zoom is in FXEyeZoom.cpp, the
// overlays in FXEyeDraw.cpp).

#include "fx/FXEye.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "foundation/io/FrameTime.h"
#include "fx/FXKeyTrack.h"
#include "fx/FXPSSystem.h"
#include "fx/GameSettings.h"
#include "platform/Crt.h"
#include "render/Camera.h"
#include "render/Font.h"
#include "render/Render.h"
#include "render/ShaderManager.h"
#include "world/bsp/BspTree.h"
#include "world/light/LightEngine.h"

#include <cmath>

// Runs the timed view effects: blindness, night vision, dizziness, fades, hurt shake and sand
// storm. A Do method records an effect's parameters and raises its flag; Update then advances the
// timers and drops the flag when the time is up. Dizziness, hurt shake and night vision act on the
// camera in m_pCamera and do nothing while it is null, whereas blindness and fades only keep time
// and colours here. The camera offsets are added to whatever the camera holds, so it needs its
// plain pose back before each Update or they pile up.
cFXEye* g_fxEye = nullptr;

namespace
{
// Yields -1 without a shader manager, the same value the shader fields start with.
int ShaderIndex(const char* name)
{
    return shaderManager ? shaderManager->GetShaderIndex(name) : -1;
}

// A random fraction of the effects' rule: fmod(rand() x 0.01, range).
float RandomPart(float range)
{
    return float(fmod(rand() * 0.01, double(range)));
}
} // namespace

float cFXEye::FrameTime()
{
    return float(g_frameTime);
}

// Shader indices are looked up only here, so the shader manager must exist before this object
// does; otherwise they stay at -1.
cFXEye::cFXEye()
    : m_bBlind(0), m_bBlindDraw(0), m_fBlindTime(0.0f), m_rBlindSpot{0.0f, 0.0f, 1.0f, 1.0f},
      m_nBlindSpotShader(-1), m_bDizzy(0), m_bDizzyCamera(0), m_fDizzyDuration(0.0f),
      m_fDizzyTime(0.0f), m_fDizzyAspect(0.0f), m_fDizzyFov(0.0f), m_fDizzyRoll(0.0f),
      m_fDizzyShake(0.0f), m_fDizzyRate(0.0f), m_bNightVision(0), m_bNightVisionAllowed(0),
      m_bNightVisionCamera(0), m_bZoomCamera(0), m_nZoomKind(0), m_fZoomLevel(0.0f),
      m_fZoomTarget(0.0f), m_fZoomSpeed(5.0f), m_bZoomSmooth(1), m_nHoleShader(-1),
      m_nGridShader(-1), m_nAimShader(-1), m_nBinocularShader(-1), m_nTvShader(-1),
      m_nSmokeShader(-1), m_nLaserPointShader(-1), m_fZoomFovRange(80.0f), m_nZoomNextKind(0),
      m_fZoomNextLevel(0.0f), m_bFade(0), m_bFadeDraw(0), m_nFadeKind(-1), m_nFadeRestart(0),
      m_fFadeDuration(0.0f),
      m_fFadeTime(0.0f), m_fadeFrom{0.0f, 0.0f, 0.0f, 0.0f}, m_fadeTo{0.0f, 0.0f, 0.0f, 0.0f},
      m_bStorm(0), m_bStormDraw(1), m_bStormOutdoor(0), m_fStormCheckTime(0.0f),
      m_pStormSystem(nullptr), m_bHurt(0), m_bHurtCamera(0), m_vHurtOffset(0.0f, 0.0f, 0.0f),
      m_vHurtAngles(0.0f, 0.0f, 0.0f), m_fHurtDuration(0.0f), m_fHurtTime(0.0f), m_pFont(nullptr),
      m_pCamera(nullptr), m_fDizzyShakeTimer(0.0f), m_fDizzyShakeSign(1.0f)
{
    GUARD("cFXEye::cFXEye");
    m_nBlindSpotShader = ShaderIndex("fx_blindspot");
    m_nHoleShader = ShaderIndex("hole4");
    m_nGridShader = ShaderIndex("grid");
    m_nAimShader = ShaderIndex("aim");
    m_nBinocularShader = ShaderIndex("binoculars4");
    m_nTvShader = ShaderIndex("tv");
    m_nSmokeShader = ShaderIndex("fx_smoke");
    m_nLaserPointShader = ShaderIndex("laserpoint");

    m_pStormSystem = SNEW cObjFXPSSystem();
    m_pStormSystem->Init(g_vectorZero, g_vectorZero, 0, "FXPSSYSTEM_SANDSTORM");
    // The storm system is kept for the whole life of this object and released in Destroy, so it
    // must not remove itself.
    m_pStormSystem->m_bAutoRemove = 0;

    m_pFont = SNEW cFont();
    // A font that fails to load is dropped, so a null m_pFont means there is no text to draw with.
    if (m_pFont->Load("Fonts\\FontSmall.fnt") != 1)
    {
        SDELETE(m_pFont);
        m_pFont = nullptr;
    }
    else
    {
        m_pFont->m_fScaleX = 0.5f;
        m_pFont->m_fScaleY = 0.8f;
    }
    UNGUARD;
}

cFXEye::~cFXEye()
{
    GUARD("cFXEye::~cFXEye");
    Destroy();
    UNGUARD;
}

// Both pointers are nulled after their release, so the destructor can run this again after an
// explicit call.
void cFXEye::Destroy()
{
    GUARD("cFXEye::Destroy");
    ResetFXEye();
    if (m_pStormSystem)
        m_pStormSystem->Release();
    m_pStormSystem = nullptr;
    if (m_pFont)
        SDELETE(m_pFont);
    m_pFont = nullptr;
    UNGUARD;
}

void cFXEye::ResetFXEye()
{
    GUARD("cFXEye::ResetFXEye");
    m_bBlindDraw = 0;
    DoNightVision(0);
    m_bNightVisionAllowed = 0;
    m_bZoomCamera = 0;
    m_nZoomKind = 0;
    m_fZoomLevel = 0.0f;
    m_fZoomTarget = 0.0f;
    m_nZoomNextKind = 0;
    m_fZoomNextLevel = 0.0f;
    m_bDizzy = 0;
    m_bDizzyCamera = 0;
    m_bFade = 0;
    m_bFadeDraw = 0;
    m_bStorm = 0;
    m_bHurt = 0;
    m_bHurtCamera = 0;
    m_fHurtTime = 0.0f;
    m_vHurtOffset.Set(0.0f, 0.0f, 0.0f);
    m_vHurtAngles.Set(0.0f, 0.0f, 0.0f);
    m_fZoomSpeed = 5.0f;
    // Forgetting the last kind lets DoFade start that kind again, even one whose restart rule is
    // 0.
    m_nFadeKind = -1;
    m_nFadeRestart = 0;
    m_bStormDraw = 1;
    UNGUARD;
}

// Dizziness comes before the hurt shake, and each reads the camera as it finds it, so when both
// run the shake is added on top of the sway.
void cFXEye::Update()
{
    GUARD("cFXEye::Update");
    UpdateEyeBlind();
    UpdateEyeDizzy();
    UpdateHurt();
    UpdateNightVision();
    UpdateZoom();
    UpdateFade();
    UpdateStorm();
    UNGUARD;
}

// ---- flash blindness ----

void cFXEye::DoEyeBlind(const cVector3& position)
{
    GUARD("cFXEye::DoEyeBlind");
    if (!render)
        return;
    const cCamera& camera = render->m_camera;
    cVector3 v;
    TransformPoint(position, camera.m_mView, v);
    // Flashes behind the viewer do not blind.
    if (v.z < camera.m_fZNear)
        return;
    const float W = float(render->m_config.nWidth), H = float(render->m_config.nHeight);
    // The division by depth and tangent gives -1 to 1 across the view, which is then scaled to
    // pixels; y is flipped because screen rows count downwards.
    const float sx = (v.x / (v.z * camera.m_fTanX) + 1.0f) * W / 2.0f;
    const float sy = H - (v.y / (v.z * camera.m_fTanY) + 1.0f) * H / 2.0f;
    // Half the side of the spot, taken from the width for both axes so that it stays square. At a
    // width of 1024 it is 240, so a centred flash spans 272 to 752 across.
    const float s = 0.234375f * W;
    m_rBlindSpot[0] = sx - s;
    m_rBlindSpot[1] = sy - s;
    m_rBlindSpot[2] = sx + s;
    m_rBlindSpot[3] = sy + s;
    m_bBlind = 1;
    m_fBlindTime = 0.0f;
    UNGUARD;
}

void cFXEye::UpdateEyeBlind()
{
    if (!m_bBlind)
        return;
    m_fBlindTime += FrameTime();
    if (m_fBlindTime >= 30.0f)
    {
        m_bBlind = 0;
        m_fBlindTime = 0.0f;
    }
}

// ---- night vision ----

void cFXEye::DoNightVision(int on)
{
    m_bNightVision = on;
}

// Needs the request, the permission and a camera, with m_bNightVisionCamera unset. ResetFXEye
// withdraws the permission too, so DoNightVision(1) alone has no effect after it.
void cFXEye::UpdateNightVision()
{
    if (!m_bNightVision || !m_bNightVisionAllowed || !m_pCamera || m_bNightVisionCamera)
        return;
    // Both last one frame: the camera step clears the flags, the frame restores the colour.
    m_pCamera->m_nDrawFlags |= 0x80;
    if (g_lightEngine)
        for (float& channel : g_lightEngine->m_ambient)
            channel = 1.0f;
}

// ---- dizziness ----

void cFXEye::DoEyeDizzy()
{
    GUARD("cFXEye::DoEyeDizzy");
    // A spell in progress runs to its end; further calls neither restart nor strengthen it.
    if (m_bDizzy)
        return;
    // The length, from 1 to just under 3, also sets the upper limits below, so longer spells may
    // sway more. A length of 2 allows a field of view swing of 3 to 4 and a roll of 2.25 to 3.
    const float D = 1.0f + RandomPart(2.0f);
    m_fDizzyDuration = D;
    m_fDizzyAspect = FXRandRange(0.04f, D / 30.0f);
    m_fDizzyFov = FXRandRange(3.0f, 2.0f * D);
    m_fDizzyRoll = FXRandRange(2.25f, 1.5f * D);
    if (rand() & 1)
        m_fDizzyRoll = -m_fDizzyRoll;
    m_fDizzyShake = 0.004f;
    m_fDizzyRate = FXRandRange(2.5f, D * 5.0f / 3.0f);
    m_bDizzy = 1;
    m_fDizzyTime = 0.0f;
    UNGUARD;
}

void cFXEye::UpdateEyeDizzy()
{
    GUARD("cFXEye::UpdateEyeDizzy");
    if (!m_bDizzy)
        return;
    const float dt = FrameTime();
    m_fDizzyTime += dt;
    if (m_fDizzyTime > m_fDizzyDuration)
    {
        m_bDizzy = 0;
        return;
    }
    m_fDizzyShakeTimer += dt;
    // The shake changes side at most once per update, so any frame longer than 0.00625 flips it
    // every time.
    if (m_fDizzyShakeTimer >= 0.00625f)
    {
        m_fDizzyShakeTimer = 0.0f;
        m_fDizzyShakeSign = -m_fDizzyShakeSign;
    }
    if (!m_bDizzyCamera || !m_pCamera)
        return;
    cCamera& camera = *m_pCamera;
    // The length is at least 1, so the division holds. As f goes from 0 to 1, k fades the sway
    // out, while the sines start at zero so that it sets in without a jump. A rate of 3 gives one
    // and a half waves of s1.
    const float f = m_fDizzyTime / m_fDizzyDuration;
    const float k = 1.0f - f;
    const float pi = 3.14159265f;
    const float s1 = sinf(pi * f * m_fDizzyRate);
    const float s2 = sinf(pi / 2.0f * f * m_fDizzyRate);
    const float shake = m_fDizzyShakeSign * k * m_fDizzyShake * s2;
    // All new values are worked out before the first setter runs, so none is based on a
    // half-changed camera.
    const float aspect = camera.m_fAspect + k * m_fDizzyAspect * s1;
    const float fov = camera.m_fFov + k * m_fDizzyFov * s1;
    const float roll = camera.m_vAngles.z + k * m_fDizzyRoll * s1;
    const float yaw = camera.m_vAngles.y + 100.0f * shake;
    const float pitch = camera.m_vAngles.x;
    const cVector3 position = VectorAdd(camera.m_vPos, VectorScale(camera.m_vRight, shake));
    camera.SetPosition(position);
    camera.SetRotation(pitch, yaw, roll);
    camera.SetAspect(aspect);
    camera.SetFov(fov);
    UNGUARD;
}

// ---- fades ----

void cFXEye::DoFade(int kind)
{
    GUARD("cFXEye::DoFade");
    // Repeating the current kind depends on its restart rule: 0 refuses until another kind or a
    // reset comes between, 1 refuses while the fade runs, 2 restarts it at once.
    if (kind == m_nFadeKind)
    {
        if (m_nFadeRestart == 0)
            return;
        if (m_nFadeRestart == 1 && m_fFadeTime < m_fFadeDuration)
            return;
    }
    m_bFade = 1;
    m_fFadeTime = 0.0f;
    m_nFadeKind = kind;
    auto set = [](float* c, float r, float g, float b, float a)
    { c[0] = r, c[1] = g, c[2] = b, c[3] = a; };
    switch (kind)
    {
    case 130: // "Fade blood off !"
    {
        // Blood colour 0 gives black, 1 gives green, and any other value gives red.
        const float red =
            g_gameSettings.bloodColor == 0 ? 0.0f : (g_gameSettings.bloodColor == 1 ? 0.0f : 0.4f);
        const float green = g_gameSettings.bloodColor == 1 ? 0.4f : 0.0f;
        m_fFadeDuration = 0.4f;
        set(m_fadeFrom, red, green, 0.0f, 0.6f);
        set(m_fadeTo, 0.0f, 0.0f, 0.0f, 0.0f);
        m_nFadeRestart = 2;
        break;
    }
    case 131: // "Fade black off"
        m_fFadeDuration = 2.0f;
        set(m_fadeFrom, 0.0f, 0.0f, 0.0f, 1.0f);
        set(m_fadeTo, 0.0f, 0.0f, 0.0f, 0.0f);
        m_nFadeRestart = 0;
        break;
    case 132: // "Fade black on"
        m_fFadeDuration = 2.0f;
        set(m_fadeFrom, 0.0f, 0.0f, 0.0f, 0.0f);
        set(m_fadeTo, 0.0f, 0.0f, 0.0f, 1.0f);
        m_nFadeRestart = 0;
        break;
    default: // stops a running fade at the next update
        m_fFadeDuration = 0.0f;
        break;
    }
    UNGUARD;
}

// Only the running flag drops; m_nFadeKind stays, which is how DoFade recognises a repeat after
// the fade has ended.
void cFXEye::UpdateFade()
{
    if (!m_bFade)
        return;
    m_fFadeTime += FrameTime();
    if (m_fFadeTime > m_fFadeDuration)
        m_bFade = 0;
}

// ---- hurt shake ----

void cFXEye::DoEyeHurt()
{
    GUARD("cFXEye::DoEyeHurt");
    // Separate variables fix the order of the random draws, which C++ leaves open between function
    // arguments.
    const float ox = RandomPart(0.04f) - 0.02f;
    const float oy = RandomPart(0.04f) - 0.02f;
    const float oz = RandomPart(0.04f) - 0.02f;
    m_vHurtOffset.Set(ox, oy, oz);
    const float pitch = 3.0f + RandomPart(6.0f);
    const float yaw = RandomPart(6.0f) - 3.0f;
    const float roll = RandomPart(6.0f) - 3.0f;
    m_vHurtAngles.Set(pitch, yaw, roll);
    m_fHurtDuration = 0.3f + RandomPart(0.3f);
    m_bHurt = 1;
    m_fHurtTime = 0.0f;
    UNGUARD;
}

void cFXEye::UpdateHurt()
{
    GUARD("cFXEye::UpdateHurt");
    if (!m_bHurt)
        return;
    m_fHurtTime += FrameTime();
    if (m_fHurtTime > m_fHurtDuration)
    {
        m_bHurt = 0;
        return;
    }
    if (!m_bHurtCamera || !m_pCamera)
        return;
    cCamera& camera = *m_pCamera;
    // The jolt is strongest at the start and shrinks evenly: 0.1 into a shake of 0.4, k is 0.75
    // and a pitch of 6 adds 4.5.
    const float k = 1.0f - m_fHurtTime / m_fHurtDuration;
    const cVector3 angles = VectorAdd(camera.m_vAngles, VectorScale(m_vHurtAngles, k));
    camera.SetPosition(VectorAdd(camera.m_vPos, VectorScale(m_vHurtOffset, k)));
    camera.SetRotation(angles.x, angles.y, angles.z);
    UNGUARD;
}

// ---- sand storm ----

void cFXEye::UpdateStorm()
{
    GUARD("cFXEye::UpdateStorm");
    if (!m_bStorm)
        return;
    const float dt = FrameTime();
    const cVector3 eye = render ? render->m_camera.m_vPos : g_vectorZero;
    m_fStormCheckTime += dt;
    // The ray is cast only after more than 2 units of storm time, and the answer is reused in
    // between, so passing under a roof shows with a delay.
    if (m_fStormCheckTime > 2.0f)
    {
        tRayHit hit;
        // Outdoors means that a ray from the eye along g_axisY meets sky first. No world or no hit
        // counts as indoors, and hit is read only after RayHit succeeds.
        m_bStormOutdoor = g_world && g_world->RayHit(eye, g_axisY, 10000.0f, &hit, 0x435) &&
                                  hit.m_kind == BSP_HIT_SKY
                              ? 1
                              : 0;
        m_fStormCheckTime = 0.0f;
    }
    if (m_pStormSystem)
    {
        // The emitter follows the eye each frame. Indoors only the spawn flag goes down; the
        // system itself is still updated.
        m_pStormSystem->m_pos.Set(eye.x, eye.y, eye.z + 2.0f);
        m_pStormSystem->m_bAutoSpawn = m_bStormOutdoor;
        m_pStormSystem->Update(dt);
    }
    UNGUARD;
}

/*
 * Carries a borrowed weapon model along with the camera and passes drawing, animation and light
 * calls on to it. UpdatePos advances the bob phase, turns the view angles into a matrix, offsets
 * the model through it, and reads the exhaust bone once the model has been updated. The named
 * light calls share one helper, which edits a copy of the model's light mask and writes it back.
 * The model pointer may be null, so it is tested before each use.
 */
#include "app/FirstPersonGun.h"

#include "foundation/debug/Guard.h"
#include "model/AnimControl.h"
#include "model/Bone.h"
#include "model/BoneLight.h"
#include "model/MeshModel.h"
#include "model/ModelData.h"
#include "objects/level/ObjEntityModel.h"

#include <cmath>
#include <strings.h>

cFirstPersonGun* g_firstPersonGun = nullptr;

// The gun's model entity is used without the sanitizer's run-time type check: that check names
// the model entity's type information, which would link the model entity's unit (and through
// it the game server's) into every program that has a gun view, whether or not it runs a game.
#define GUN_NO_TYPE_CHECK __attribute__((no_sanitize("vptr")))

namespace
{
constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;
constexpr float kDegToRad = 0.017453292f;
constexpr float kRadToDeg = 57.295776f;

// Null stands for both no model entity and an entity without model data, so callers need a single
// test before they use bones.
GUN_NO_TYPE_CHECK cBone* BoneTree(cObjEntityModel* model)
{
    if (!model || !model->m_model)
        return nullptr;
    return model->m_model->GetModel();
}
} // namespace

cFirstPersonGun::cFirstPersonGun()
    : m_bobSide(0.0017f), m_bobUp(0.0009f), m_walkRate(8.0f), m_runRate(11.0f), m_settleRate(5.0f),
      m_exhaustAngles(0, 0, 0), m_exhaustPos(0, 0, 0), m_ownerId(0xFFFF), m_gunModel(nullptr),
      m_bobPhase(0.0f)
{
}

cFirstPersonGun::~cFirstPersonGun() = default;

GUN_NO_TYPE_CHECK int cFirstPersonGun::HasGunModel()
{
    return m_gunModel ? 1 : 0;
}

// Row 2 is (cp*sy, -sp, cp*cy), so positive pitch tips the view down: yaw 90 alone gives forward
// (1, 0, 0), pitch 90 alone gives (0, -1, 0). All angles zero give the identity.
cMatrix3 cFirstPersonGun::ViewRotation(const cVector3& angles)
{
    const float p = angles.x * kDegToRad, y = angles.y * kDegToRad, r = angles.z * kDegToRad;
    const float sp = std::sin(p), cp = std::cos(p), sy = std::sin(y), cy = std::cos(y),
                sr = std::sin(r), cr = std::cos(r);
    cMatrix3 m;
    m.m[0][0] = cr * cy + sr * sp * sy;
    m.m[0][1] = sr * cp;
    m.m[0][2] = sr * sp * cy - cr * sy;
    m.m[1][0] = cr * sp * sy - sr * cy;
    m.m[1][1] = cr * cp;
    m.m[1][2] = sr * sy + cr * sp * cy;
    m.m[2][0] = cp * sy;
    m.m[2][1] = -sp;
    m.m[2][2] = cp * cy;
    return m;
}

cVector3 cFirstPersonGun::AnglesOfRotation(const cMatrix3& R)
{
    // h is the length of the forward row's horizontal part and l its whole length. Both pitch
    // terms are divided by l, so the forward row must not be zero.
    const float h = std::sqrt(R.m[2][0] * R.m[2][0] + R.m[2][2] * R.m[2][2]);
    const float l =
        std::sqrt(R.m[2][0] * R.m[2][0] + R.m[2][1] * R.m[2][1] + R.m[2][2] * R.m[2][2]);
    // These defaults stand when forward is exactly vertical: yaw then comes out as 0 and the whole
    // turn about the vertical goes into roll.
    float x = 0.0f, y = 1.0f;
    if (h != 0.0f)
    {
        x = -R.m[2][0] / h;
        y = R.m[2][2] / h;
    }
    const float p = h / l, q = R.m[2][1] / l;
    // This matrix undoes the yaw and pitch just found. Applied to R's up row it leaves (-sin roll,
    // cos roll, 0), from which the last atan2 reads the roll.
    cMatrix3 m;
    m.m[0][0] = y;
    m.m[0][1] = q * x;
    m.m[0][2] = -p * x;
    m.m[1][0] = 0.0f;
    m.m[1][1] = p;
    m.m[1][2] = q;
    m.m[2][0] = x;
    m.m[2][1] = -q * y;
    m.m[2][2] = p * y;
    const cVector3 v = MulVectorMatrix33(R.GetRow(1), m);
    return cVector3(std::atan2(-q, p) * kRadToDeg, std::atan2(-x, y) * kRadToDeg,
                    std::atan2(-v.x, v.y) * kRadToDeg);
}

GUN_NO_TYPE_CHECK void cFirstPersonGun::UpdatePos(const cVector3& eye, const cVector3& angles,
                                                  int moving, int running, float frameTime)
{
    GUARD("cFirstPersonGun::UpdatePos");
    if (!m_gunModel)
        return;
    if (moving)
    {
        // The phase runs from 0 to two pi. One subtraction is enough while a frame's step stays
        // below a full turn.
        m_bobPhase += frameTime * (running ? m_runRate : m_walkRate);
        if (m_bobPhase > kTwoPi)
            m_bobPhase -= kTwoPi;
    }
    else if (m_bobPhase > 0.0f)
    {
        // Mirrors the second half of the cycle onto the first, so the phase can fall to 0 without
        // a jump. Phase 5.0 becomes about 1.28, which has the same cosine and the same absolute
        // sine; at 5 radians per second it then settles in about 0.26 seconds.
        if (m_bobPhase > kPi)
            m_bobPhase = kPi - (m_bobPhase - kPi);
        m_bobPhase -= frameTime * m_settleRate;
        if (m_bobPhase < 0.0f)
            m_bobPhase = 0.0f;
    }
    const cMatrix3 rotation = ViewRotation(angles);
    // The absolute sine lifts the gun twice in each sideways cycle. At phase 0 the lift is zero
    // and the side offset is the full m_bobSide, which is the resting position.
    const cVector3 bob(std::cos(m_bobPhase) * m_bobSide, std::fabs(std::sin(m_bobPhase)) * m_bobUp,
                       0.0f);
    const cVector3 offset = MulVectorMatrix33(bob, rotation);
    m_gunModel->m_pos = cVector3(eye.x + offset.x, eye.y + offset.y, eye.z + offset.z);
    m_gunModel->m_angle = angles;
    // Position and angles must be set before this update, and the exhaust bone is read only after
    // it.
    m_gunModel->Update(frameTime);
    m_gunModel->UpdateAABB();

    cBone* tree = BoneTree(m_gunModel);
    if (!tree)
        return;
    cBone* exhaust = tree->FindBone("ChamberExhaust");
    if (!exhaust)
    {
        // Cleared so that a model lacking this bone does not keep the exhaust of an earlier one.
        m_exhaustAngles = cVector3(0, 0, 0);
        m_exhaustPos = cVector3(0, 0, 0);
        return;
    }
    m_exhaustPos = exhaust->GetTM(GetGlobalTime())->GetTranslation();
    // The direction is the view's, not the bone's own. Going through the matrix also brings the
    // pitch into -90..90.
    m_exhaustAngles = AnglesOfRotation(rotation);
    UNGUARD;
}

GUN_NO_TYPE_CHECK void cFirstPersonGun::Draw()
{
    GUARD("cFirstPersonGun::Draw");
    if (m_gunModel)
        m_gunModel->Draw();
    UNGUARD;
}

GUN_NO_TYPE_CHECK void cFirstPersonGun::UpdateAnimation()
{
    GUARD("cFirstPersonGun::UpdateAnimation");
    if (cBone* tree = BoneTree(m_gunModel))
        tree->UpdateAnimation(GetGlobalTime());
    UNGUARD;
}

GUN_NO_TYPE_CHECK void cFirstPersonGun::LightsLink()
{
    GUARD("cFirstPersonGun::LightsLink()");
    if (m_gunModel)
        m_gunModel->LightsLink();
    UNGUARD;
}

GUN_NO_TYPE_CHECK void cFirstPersonGun::LightsLinkBsp()
{
    GUARD("cFirstPersonGun::LightsLinkBsp()");
    if (m_gunModel)
        m_gunModel->LightsLinkBsp();
    UNGUARD;
}

GUN_NO_TYPE_CHECK void cFirstPersonGun::LightsUnlinkBsp()
{
    GUARD("cFirstPersonGun::LightsUnlinkBsp()");
    if (m_gunModel)
        m_gunModel->LightsUnlinkBsp();
    UNGUARD;
}

GUN_NO_TYPE_CHECK void cFirstPersonGun::LightsUpdate()
{
    GUARD("cFirstPersonGun::LightsUpdate()");
    if (m_gunModel)
        m_gunModel->LightsUpdate();
    UNGUARD;
}

GUN_NO_TYPE_CHECK void cFirstPersonGun::LightsSetBits(uint8_t bits)
{
    if (m_gunModel)
        m_gunModel->SetLightMask(bits);
}

GUN_NO_TYPE_CHECK uint8_t cFirstPersonGun::LightsGetBits()
{
    return m_gunModel ? m_gunModel->GetLightMask() : 0;
}

GUN_NO_TYPE_CHECK void cFirstPersonGun::ChangeLightBits(const char* name, int op)
{
    if (!m_gunModel || !m_gunModel->m_model || !name)
        return;
    cModelData* model = m_gunModel->m_model;
    uint8_t mask = m_gunModel->GetLightMask();
    // Light i owns bit i. The loop does not stop at the first match, so lights that share a name
    // change together: flipping lights 0 and 1 turns mask 5 into 4 and then 6.
    for (int i = 0; i < model->GetLightCount() && i < kModelLights; ++i)
    {
        cBoneLight* light = model->GetLight(i);
        if (!light || strcasecmp(light->GetName(), name) != 0)
            continue;
        const uint8_t bit = uint8_t(1u << i);
        mask = op == 0 ? uint8_t(mask | bit) : op == 1 ? uint8_t(mask & ~bit) : uint8_t(mask ^ bit);
    }
    m_gunModel->SetLightMask(mask);
}

void cFirstPersonGun::LightsTurnOn(const char* name)
{
    GUARD("cFirstPersonGun::LightsTurnOn (char *strName)");
    ChangeLightBits(name, 0);
    UNGUARD;
}

void cFirstPersonGun::LightsTurnOff(const char* name)
{
    GUARD("cFirstPersonGun::LightsTurnOff (char *strName)");
    ChangeLightBits(name, 1);
    UNGUARD;
}

void cFirstPersonGun::LightsToggle(const char* name)
{
    GUARD("cFirstPersonGun::LightsToggle (char *strName)");
    ChangeLightBits(name, 2);
    UNGUARD;
}

/*
 * Implements two bone-tree nodes: one exposes a light's placement through its bone transform, the
 * other animates a breathing swell. Light position and direction are read from the world transform
 * at the current global time, so they follow the animated skeleton. Breathing nodes share one
 * precomputed curve and a serial counter that sets their phases. Each update runs the base
 * animation first, then writes the scales and invalidates the transforms.
 */
#include "model/BoneLight.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "model/AnimControl.h"

#include <cmath>

namespace
{
// Breathing bones made so far: each takes the next number for its phase.
uint32_t g_breathingSerial = 0;

// Rises as a quarter sine from 0 to 1 over samples 0 to 75, falls back to 0 at sample 225, then
// rests at 0 until the cycle wraps.
struct tBreathCurve
{
    float m_values[cBreathingBone::kCurveSize];
    tBreathCurve()
    {
        const double pi = 3.14159265358979323846;
        for (int i = 0; i < cBreathingBone::kCurveSize; ++i)
        {
            if (i <= 75)
                m_values[i] = float(std::sin(i * pi / 150.0));
            else if (i <= 225)
                m_values[i] = float(1.0 - std::sin((i - 75) * pi / 300.0));
            else
                m_values[i] = 0.0f;
        }
    }
};
const tBreathCurve g_breathCurve;
} // namespace

// ---------------------------------------------------------------------------------------------
// cBoneLight

cBoneLight::cBoneLight()
    : m_lightKind(-1), m_intensity(0.0f), m_color(0.0f, 0.0f, 0.0f), m_falloff(-1.0f), m_hotspot(-1.0f),
      m_radius(0.0f), m_attenStart(0.0f), m_nearAttenStart(0.0f), m_nearAttenEnd(0.0f)
{
}

cBoneLight::~cBoneLight() {}

void cBoneLight::DrawModel()
{
    GUARD("cBoneLight::DrawModel");
    cBone::DrawModel();
    UNGUARD;
}

cBone* cBoneLight::Clone(cBone* newRoot)
{
    GUARD("cBoneLight::Clone");
    cBoneLight* light = SNEW cBoneLight();
    light->m_lightKind = m_lightKind;
    try
    {
        // A null newRoot means this copy is itself the root of the new tree.
        CopyTo(light, newRoot ? newRoot : light);
    }
    catch (...)
    {
        SDELETE(light);
        throw;
    }
    return light;
    UNGUARD;
}

void cBoneLight::GatherLights(cList<cBoneLight*>& lights)
{
    GUARD("cBoneLight::GatherLights");
    lights.Add(this);
    cBone::GatherLights(lights);
    UNGUARD;
}

void cBoneLight::GetPosition(cVector3& out)
{
    out = GetTM(GetGlobalTime())->GetTranslation();
}

void cBoneLight::GetOrientation(cVector3& out)
{
    // The row is not normalised here, so scale in the transform carries into the length of the
    // result.
    const cVector3 up = GetTM(GetGlobalTime())->GetRow(1);
    out.Set(-up.x, -up.y, -up.z);
}

// ---------------------------------------------------------------------------------------------
// cBreathingBone

cBreathingBone::cBreathingBone()
{
    m_flags = BONE_VISIBLE | BONE_BREATHING;
    const uint32_t serial = g_breathingSerial++;
    // The 64-bit product cannot wrap. Serials 0, 1, 2 and 3 give 0, 0.617, 1.234 and 0.184
    // seconds.
    m_phase = float((uint64_t(serial) * 617u) % 1667u) * 0.001f;
}

cBreathingBone::~cBreathingBone() {}

float cBreathingBone::Curve(int index)
{
    return g_breathCurve.m_values[index];
}

cBone* cBreathingBone::Clone(cBone* newRoot)
{
    GUARD("cBreathingBone::Clone");
    // The constructor draws a new serial, so a clone gets its own phase.
    cBreathingBone* bone = SNEW cBreathingBone();
    try
    {
        CopyTo(bone, newRoot ? newRoot : bone);
    }
    catch (...)
    {
        SDELETE(bone);
        throw;
    }
    return bone;
    UNGUARD;
}

void cBreathingBone::UpdateAnimation(float time)
{
    GUARD("cBreathingBone::UpdateAnimation");
    if (time == m_lastUpdateTime)
        return;
    cBone::UpdateAnimation(time);
    if (!(m_flags & BONE_BREATHING))
        return;
    // k = (t + p) x 50 x 3.0 truncated, taken modulo 250 on its low 32 bits. The cycle is
    // reduced in double first, so no time converts out of range.
    const float phased = time + m_phase;
    const double samples = double(phased) * double(kSampleRate) * double(kRateFactor);
    double whole = std::trunc(samples);
    if (!std::isfinite(whole))
        whole = 0.0;
    // Low 32 bits of the truncated count as an unsigned number, then modulo 250.
    const double low = whole - std::floor(whole / 4294967296.0) * 4294967296.0;
    const uint32_t k = static_cast<uint32_t>(low);
    // The scale runs from 0.98 to 1.08, so the inverse never divides by zero. At time 0 with phase
    // 0.617, k is 92, the curve about 0.823 and s about 1.062.
    const float s = 0.98f + 0.1f * g_breathCurve.m_values[k % kCurveSize];
    m_scale.y = s;
    m_scale.z = s;
    const float inverse = 1.0f / s;
    for (int i = 0; i < m_children.Count(); ++i)
    {
        cBone* child = *m_children.Get(i);
        child->m_scale.Set(1.0f, inverse, inverse);
    }
    InvalidateTM();
    UNGUARD;
}

#include "model/AnimControl.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "model/AnimManager.h"
#include "platform/Time.h"

#include <cmath>
#include <cstring>

namespace
{
uint32_t g_startTick = 0;
uint32_t g_lastTick = 0;
double g_globalTime = 0.0;
} // namespace

void cAnimControl::MarkTime()
{
    GUARD("cAnimControl::MarkTime");
    g_startTick = GetTickCount();
    g_lastTick = g_startTick;
    g_globalTime = 0.0;
    UNGUARD;
}

void UpdateGlobalTime(int run)
{
    GUARD("UpdateGlobalTime");
    const uint32_t tick = GetTickCount();
    if (run == 0)
        g_startTick += tick - g_lastTick;
    g_lastTick = tick;
    // The difference is an unsigned millisecond count (right across a wrap of the tick count);
    // the product is single precision, as the time has always been computed.
    const uint32_t elapsed = tick - g_startTick;
    g_globalTime = static_cast<float>(elapsed) * 0.001f;
    UNGUARD;
}

void SetGlobalTime(float seconds)
{
    g_globalTime = seconds;
}

void AdvanceGlobalTime(float step)
{
    g_globalTime += step;
}

float GetGlobalTime()
{
    return static_cast<float>(g_globalTime);
}

void ResetGlobalTime()
{
    g_startTick = 0;
    g_lastTick = 0;
    g_globalTime = 0.0;
}

cAnimControl::cAnimControl(cAnimSet* owner) : m_owner(owner)
{
    std::memset(m_name, 0, sizeof m_name);
}

cAnimControl::~cAnimControl() {}

int cAnimControl::Transform(float time, cVector3& position, tQuaternion& rotation, cBone* bone)
{
    GUARD("cAnimControl::Transform");
    LogPrintf(LOG_SYSTEM, "PURE virtual function call : %s\n", kTraceName);
    RAISE_ERROR(LOG_RUNTIME, "PURE virtual function call : %s\n", kTraceName);
    UNGUARD;
}

float cAnimControl::GetLength()
{
    GUARD("cAnimControl::GetLength");
    LogPrintf(LOG_SYSTEM, "PURE virtual function call : %s\n", kTraceName);
    RAISE_ERROR(LOG_RUNTIME, "PURE virtual function call : %s\n", kTraceName);
    UNGUARD;
}

void cAnimControl::LoadBIN(cFile* file)
{
    GUARD("cAnimControl::LoadBIN");
    LogPrintf(LOG_SYSTEM, "PURE virtual function call : %s\n", kTraceName);
    RAISE_ERROR(LOG_RUNTIME, "PURE virtual function call : %s\n", kTraceName);
    UNGUARD;
}

void cAnimControl::LoadASCII(cFile* file)
{
    GUARD("cAnimControl::LoadASCII");
    LogPrintf(LOG_SYSTEM, "PURE virtual function call : %s\n", kTraceName);
    RAISE_ERROR(LOG_RUNTIME, "PURE virtual function call : %s\n", kTraceName);
    UNGUARD;
}

int cAnimControl::GetControlType()
{
    return ANIMCTRL_BASE;
}

unsigned cAnimControl::SetName(const char* name)
{
    if (!name)
        name = "";
    size_t length = std::strlen(name);
    if (length > kNameSize - 1)
        length = kNameSize - 1;
    std::memcpy(m_name, name, length);
    m_name[length] = 0;
    // The set's resolved bones follow the names.
    if (m_owner)
        m_owner->ControlsChanged();
    return static_cast<unsigned>(length + 1);
}

uint32_t AnimTimeToMs(float seconds)
{
    const float ms = seconds * 1000.0f;
    if (!std::isfinite(ms))
        return 0;
    double value = ms;
    // Beyond what a signed 64-bit number holds, reduce modulo 2^32 first: the low 32 bits are
    // all that is kept, and fmod of a whole number is exact.
    if (std::fabs(value) >= 9.0e18)
        value = std::fmod(value, 4294967296.0);
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(value)));
}

namespace
{
// The states of a prepared pair: the first quaternion negated or not, and whether sin(theta) was
// 0 or not a number (the answer is then the adjusted first quaternion).
constexpr uint8_t kSlerpPlain = 1;
constexpr uint8_t kSlerpNegated = 2;
constexpr uint8_t kSlerpFirstOnly = 4;
} // namespace

void AnimSlerpPrepare(const tQuaternion& q0in, const tQuaternion& q1, tSlerpPair& pair)
{
    tQuaternion q0 = q0in;
    float dot = q0.x * q1.x + q0.y * q1.y + q0.z * q1.z + q0.w * q1.w;
    uint8_t state = kSlerpPlain;
    if (dot < 0.0f)
    {
        q0 = tQuaternion{-q0.x, -q0.y, -q0.z, -q0.w};
        dot = q1.x * q0.x + q1.y * q0.y + q1.z * q0.z + q1.w * q0.w;
        state = kSlerpNegated;
    }
    const float theta = acosf(dot);
    const float s = sinf(theta);
    if (s == 0.0f || std::isnan(s))
        state |= kSlerpFirstOnly;
    pair.m_theta = theta;
    pair.m_sin = s;
    pair.m_state = state;
}

tQuaternion AnimSlerpPrepared(const tQuaternion& q0in, const tQuaternion& q1, float f,
                              const tSlerpPair& pair)
{
    const tQuaternion q0 =
        (pair.m_state & kSlerpNegated) ? tQuaternion{-q0in.x, -q0in.y, -q0in.z, -q0in.w} : q0in;
    if (pair.m_state & kSlerpFirstOnly)
        return q0;
    const float theta = pair.m_theta;
    const float s = pair.m_sin;
    if (f == 0.0f && !std::signbit(f))
    {
        // At +0 the weights are exactly 1 (sin(theta) / sin(theta), theta finite and sin(theta)
        // not 0) and +0 (sin(+0) over a positive sine: theta is within [0, pi/2] here), and the
        // products by them are exact: the sums below are the general ones without the sines. A
        // starting animation or blend evaluates there on every bone.
        return tQuaternion{q0.x + q1.x * 0.0f, q0.y + q1.y * 0.0f, q0.z + q1.z * 0.0f,
                           q0.w + q1.w * 0.0f};
    }
    const float a = sinf(theta - f * theta) / s;
    const float b = sinf(f * theta) / s;
    return tQuaternion{q0.x * a + q1.x * b, q0.y * a + q1.y * b, q0.z * a + q1.z * b, q0.w * a + q1.w * b};
}

tQuaternion AnimSlerp(const tQuaternion& q0, const tQuaternion& q1, float f)
{
    if (f == 0.0f && !std::signbit(f))
    {
        // The blend of a starting animation, on every bone. After the sign rule the dot is at
        // least 0 (or not a number); acos gives 0 exactly at 1 and a positive angle below it,
        // whose sine is positive: the first quaternion alone exactly when the dot is not below 1,
        // the +0 weights otherwise, without the acos.
        tQuaternion q0a = q0;
        float dot = q0a.x * q1.x + q0a.y * q1.y + q0a.z * q1.z + q0a.w * q1.w;
        if (dot < 0.0f)
        {
            q0a = tQuaternion{-q0a.x, -q0a.y, -q0a.z, -q0a.w};
            dot = q1.x * q0a.x + q1.y * q0a.y + q1.z * q0a.z + q1.w * q0a.w;
        }
        if (!(dot < 1.0f))
            return q0a;
        return tQuaternion{q0a.x + q1.x * 0.0f, q0a.y + q1.y * 0.0f, q0a.z + q1.z * 0.0f,
                           q0a.w + q1.w * 0.0f};
    }
    tSlerpPair pair;
    AnimSlerpPrepare(q0, q1, pair);
    return AnimSlerpPrepared(q0, q1, f, pair);
}

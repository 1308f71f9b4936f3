/*
 * Computes the animated numbers of shaders and keeps the table they are shared through. A request
 * goes through AddFunction, which has CreateNewFunction check and copy the parameters, then either
 * returns a matching entry or registers the new one. Each frame EvaluateTimeFunction passes the
 * time to every entry: the time-only kinds leave their result in m_fRirar at once, while the
 * per-vertex kinds keep the time until EvaluatePosition or EvaluateMapping is called. Those two
 * therefore need the frame's time pass first, and each call overwrites the previous vertex's
 * result.
 */
#include "render/ShaderFunction.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
// 2 pi as the single-precision value the waves are written with.
constexpr float kTwoPi = 6.2831855f;

// p0 truncated toward zero for the axis bits, whatever the script gave.
int AxisBits(float value)
{
    // Only a NaN differs from itself. It has to be caught here because it would fail both range
    // tests below and reach the cast, which is undefined for it.
    if (!(value == value))
        return 0;
    // INT_MAX rounds up to 2147483648 as a float, so the test must include equality: that value no
    // longer fits an int.
    if (value >= (float)INT_MAX)
        return INT_MAX;
    if (value <= (float)INT_MIN)
        return INT_MIN;
    return (int)value;
}
}

cShaderFunction::cShaderFunction(int type, int flags, const char* name) : m_nType(type), m_nFlags(flags)
{
    // Names longer than 31 characters are cut to fit m_name, always with a terminator.
    snprintf(m_name, sizeof m_name, "%s", name);
}

cShaderFunction::~cShaderFunction()
{
    GUARD("cShaderFunction::~cShaderFunction");
    // The constructor allocates nothing, so a function destroyed before Allocate still has a null
    // list.
    if (m_params)
        SFREE(m_params);
    UNGUARD;
}

void cShaderFunction::Allocate(int count)
{
    GUARD("cShaderFunction::Allocate");
    if (m_params)
        SFREE(m_params);
    // At least one float is requested even for a count of 0 or less, while m_nParams keeps the
    // count as given. The values are not set here; CreateNewFunction copies them in straight
    // afterwards.
    m_params = static_cast<float*>(SMALLOC(sizeof(float) * (size_t)(count > 0 ? count : 1)));
    m_nParams = count;
    UNGUARD;
}

void cShaderFunction::Store(float value)
{
    m_fRirar = std::isfinite(value) ? value : 0.0f;
}

// --- the time-only waves; a period of 0 shows the base ---

namespace
{
inline float SinValue(const float* p, float t)
{
    // Parameters are base, amplitude, period and phase, the phase being a fraction of a cycle.
    // With {0, 1, 2, 0.25} at time 0 the angle is a quarter turn and the value 1.
    const float value = p[2] == 0.0f ? p[0] : sinf(kTwoPi / p[2] * t + p[3] * kTwoPi) * p[1] + p[0];
    return std::isfinite(value) ? value : 0.0f;
}
}

void cShaderFunctionSin::EvaluateTime(float t)
{
    m_fRirar = SinValue(m_params, t);
}

void cShaderFunctionTriangle::EvaluateTime(float t)
{
    const float* p = m_params;
    if (p[2] == 0.0f)
        return Store(p[0]);
    // Here the phase is added to the time, so it is in seconds and not a fraction of the period as
    // in Sin.
    const float a = fmodf(t + p[3], p[2]);
    // c runs from 0 to 4 over one period, and the next line folds it into -1 up to 1 and back.
    // With period 2, a = 0.5 gives c = 1 and w = 0; a = 1 gives c = 2 and w = 1.
    const float c = a * (4.0f / p[2]);
    const float w = a < p[2] * 0.5f ? c - 1.0f : 3.0f - c;
    Store(w * p[1] + p[0]);
}

void cShaderFunctionSquare::EvaluateTime(float t)
{
    const float* p = m_params;
    if (p[2] == 0.0f)
        return Store(p[0]);
    const float a = fmodf(t + p[3], p[2]);
    const float w = a < p[2] * 0.5f ? 1.0f : -1.0f;
    Store(w * p[1] + p[0]);
}

void cShaderFunctionSawTooth::EvaluateTime(float t)
{
    const float* p = m_params;
    if (p[2] == 0.0f)
        return Store(p[0]);
    const float a = fmodf(t + p[3], p[2]) / p[2];
    Store(a * p[1] + p[0]);
}

void cShaderFunctionInvSawTooth::EvaluateTime(float t)
{
    const float* p = m_params;
    if (p[2] == 0.0f)
        return Store(p[0]);
    const float a = fmodf(t + p[3], p[2]) / p[2];
    Store(a * p[1] + p[0]);
}

void cShaderFunctionTime::EvaluateTime(float t)
{
    Store(t * m_params[0] + m_params[1]);
}

void cShaderFunctionDoubleSin::EvaluateTime(float t)
{
    const float* p = m_params;
    // Both periods are divisors, so a zero in either one shows the base alone.
    if (p[2] == 0.0f || p[3] == 0.0f)
        return Store(p[0]);
    Store(sinf(kTwoPi / p[2] * t + p[4] * kTwoPi) * sinf(kTwoPi / p[3] * t + p[5] * kTwoPi) * p[1] +
          p[0]);
}

// --- key lists (checked when made: at least two keys, ascending, last time above 0) ---

int cShaderFunctionKeyFrame::Search(float t, float* cycleTime)
{
    const float* p = m_params;
    const int n = m_nParams;
    const float length = p[n - 2];
    float a = fmodf(t, length);
    if (a < 0.0f)
        a += length;
    // An infinite or NaN time makes fmodf return NaN, which would compare false with every key; it
    // counts as the start of the cycle.
    if (!std::isfinite(a))
        a = 0.0f;
    // Time ran backwards (or past the end of the list): search again from the first key.
    if (m_nKey >= n || a < p[m_nKey])
        m_nKey = 0;
    // Keys take two floats, hence the step of 2. For {0, 10, 2, 20, 4, 0} and time 5 the cycle
    // time is 1, and the walk stops at index 2, the key at time 2. Starting from a kept index
    // gives the same answer as starting from 0, because all earlier keys are no later than it.
    while (m_nKey < n && a >= p[m_nKey])
        m_nKey += 2;
    *cycleTime = a;
    return m_nKey;
}

void cShaderFunctionKeyFrame::EvaluateTime(float t)
{
    const float* p = m_params;
    const int n = m_nParams;
    float a = 0.0f;
    Search(t, &a);
    // Adding the length to a tiny negative remainder can round to the length itself, and the
    // search then runs past the last key. Without this clamp p[k] would be read beyond the list.
    if (m_nKey > n - 2)
        m_nKey = n - 2;
    const int k = m_nKey;
    // A time before the first key shows the first key's value.
    if (k == 0)
        return Store(p[1]);
    // Linear between the keys around a. In the example at the search, k = 2 and a = 1 give 10 + 10
    // * 1 / 2 = 15.
    Store(p[k - 1] + (p[k + 1] - p[k - 1]) * (a - p[k - 2]) / (p[k] - p[k - 2]));
}

void cShaderFunctionTable::EvaluateTime(float t)
{
    float a = 0.0f;
    const int k = Search(t, &a);
    // Holds the value of the last key reached, 10 in the same example. An index past the end is
    // harmless here, since k - 1 is then the last key's value.
    Store(k == 0 ? m_params[1] : m_params[k - 1]);
}

// --- per-vertex kinds ---

void cShaderFunctionWave::EvaluatePosition(const cVector3& v)
{
    const float* p = m_params;
    if (p[1] == 0.0f)
        return Store(0.0f);
    // The position delays the wave: p[2] to p[4] are seconds of delay per unit along each axis.
    // With {2, 4, 1, 0, 0, 0} at time 1, x = 0 gives 2 and x = 1 gives 0.
    Store(sinf((m_fTime - p[2] * v.x - p[3] * v.y - p[4] * v.z) * (kTwoPi / p[1]) + p[5] * kTwoPi) *
          p[0]);
}

void cShaderFunctionDist::EvaluatePosition(const cVector3& v)
{
    const float* p = m_params;
    const int bits = AxisBits(p[0]);
    // One axis only, the lowest set bit winning: p[0] = 3 measures along x. With p[1] = 10 and
    // p[4] = 0.5, x = 4 gives 6 * 0.5 = 3.
    if (bits & 1)
        Store(fabsf(v.x - p[1]) * p[4]);
    else if (bits & 2)
        Store(fabsf(v.y - p[2]) * p[5]);
    else if (bits & 4)
        Store(fabsf(v.z - p[3]) * p[6]);
    else
        Store(0.0f);
}

void cShaderFunctionWaveUV::EvaluateMapping(float u, float v)
{
    const float* p = m_params;
    if (p[1] == 0.0f)
        return Store(0.0f);
    Store(sinf((m_fTime - p[2] * u - p[3] * v) * (kTwoPi / p[1]) + p[4] * kTwoPi) * p[0]);
}

void cShaderFunctionDistUV::EvaluateMapping(float u, float v)
{
    const float* p = m_params;
    const int bits = AxisBits(p[0]);
    if (bits & 1)
        Store(fabsf(u - p[1]) * p[3]);
    else if (bits & 2)
        Store(fabsf(v - p[2]) * p[4]);
    else
        Store(0.0f);
}

// --- the manager ---

cShaderFunctionManager::cShaderFunctionManager() {}

cShaderFunctionManager::~cShaderFunctionManager()
{
    GUARD("cShaderFunctionManager::~cShaderFunctionManager");
    // Users' pointers are not cleared, so none may be followed once the manager is gone.
    for (int i = 0; i < m_nFunctions; ++i)
    {
        SDELETE(m_functions[i]);
        m_functions[i] = nullptr;
    }
    m_nFunctions = 0;
    UNGUARD;
}

int cShaderFunctionManager::GetParamCount(int kind)
{
    // Indexed by kind, so the order must follow eShaderFunctionKind. A new kind needs an entry
    // here and a case in CreateNewFunction, whose default makes a DistUV.
    static const int counts[SHADER_FUNC_KINDS] = {4, 4, 4, 4, 4, 2, 6, -1, -1, 6, 7, 5, 5};
    return kind >= 0 && kind < SHADER_FUNC_KINDS ? counts[kind] : -1;
}

namespace
{
// A key list the search can walk: two keys or more, whole keys, finite ascending times, a last
// time above 0 (the cycle length).
bool ValidKeys(const float* params, int count)
{
    if (!params || count < 4 || (count & 1))
        return false;
    // Equal neighbouring times pass and make a jump in value. Only times are checked, as Store
    // deals with non-finite results.
    for (int i = 0; i < count; i += 2)
        if (!std::isfinite(params[i]) || (i > 0 && params[i] < params[i - 2]))
            return false;
    return params[count - 2] > 0.0f;
}
}

cShaderFunction* cShaderFunctionManager::CreateNewFunction(int kind, const float* params, int count)
{
    GUARD("cShaderFunctionManager::CreateNewFunction");
    int needed = GetParamCount(kind);
    if (kind < 0 || kind >= SHADER_FUNC_KINDS)
        return nullptr;
    if (needed < 0)
    {
        if (!ValidKeys(params, count))
            return nullptr;
        needed = count;
    }
    else if (!params || (count >= 0 && count < needed))
        return nullptr;

    cShaderFunction* f = nullptr;
    switch (kind)
    {
    case SHADER_FUNC_SIN: f = SNEW cShaderFunctionSin(); break;
    case SHADER_FUNC_TRIANGLE: f = SNEW cShaderFunctionTriangle(); break;
    case SHADER_FUNC_SQUARE: f = SNEW cShaderFunctionSquare(); break;
    case SHADER_FUNC_SAWTOOTH: f = SNEW cShaderFunctionSawTooth(); break;
    case SHADER_FUNC_INVSAWTOOTH: f = SNEW cShaderFunctionInvSawTooth(); break;
    case SHADER_FUNC_TIME: f = SNEW cShaderFunctionTime(); break;
    case SHADER_FUNC_DOUBLESIN: f = SNEW cShaderFunctionDoubleSin(); break;
    case SHADER_FUNC_KEYFRAME: f = SNEW cShaderFunctionKeyFrame(); break;
    case SHADER_FUNC_TABLE: f = SNEW cShaderFunctionTable(); break;
    case SHADER_FUNC_WAVE: f = SNEW cShaderFunctionWave(); break;
    case SHADER_FUNC_DIST: f = SNEW cShaderFunctionDist(); break;
    case SHADER_FUNC_WAVEUV: f = SNEW cShaderFunctionWaveUV(); break;
    default: f = SNEW cShaderFunctionDistUV(); break;
    }
    // Surplus parameters of a fixed kind are dropped: a Sin given six numbers keeps four, so
    // AddFunction never compares the extra ones.
    f->Allocate(needed);
    memcpy(f->m_params, params, sizeof(float) * (size_t)needed);
    return f;
    UNGUARD;
}

cShaderFunction* cShaderFunctionManager::AddFunction(int kind, const float* params, int count)
{
    GUARD("cShaderFunctionManager::AddFunction");
    cShaderFunction* f = CreateNewFunction(kind, params, count);
    if (!f)
        return nullptr;
    for (int i = 0; i < m_nFunctions; ++i)
    {
        cShaderFunction* g = m_functions[i];
        if (g->m_nType != f->m_nType || g->m_nParams != f->m_nParams)
            continue;
        int same = 1;
        // Compared as floats, so 0 and -0 match, while a NaN parameter keeps a function from ever
        // being shared.
        for (int k = 0; k < f->m_nParams && same; ++k)
            same = g->m_params[k] == f->m_params[k];
        if (same)
        {
            ++g->m_nRefCount;
            SDELETE(f);
            return g;
        }
    }
    // Tested after the search, so a full table can still share its existing functions.
    if (m_nFunctions >= kMaxFunctions)
    {
        SDELETE(f);
        return nullptr;
    }
    m_functions[m_nFunctions++] = f;
    return f;
    UNGUARD;
}

void cShaderFunctionManager::DeleteFunction(cShaderFunction** function)
{
    GUARD("cShaderFunctionManager::DeleteFunction");
    if (!function || !*function)
        return;
    for (int i = 0; i < m_nFunctions; ++i)
    {
        if (m_functions[i] != *function)
            continue;
        if (--m_functions[i]->m_nRefCount < 1)
        {
            SDELETE(m_functions[i]);
            // The last entry fills the gap, so indices change on deletion: removing entry 1 of 5
            // moves entry 4 to place 1.
            m_functions[i] = m_functions[m_nFunctions - 1];
            m_functions[--m_nFunctions] = nullptr;
        }
        *function = nullptr;
        return;
    }
    UNGUARD;
}

void cShaderFunctionManager::EvaluateTimeFunction(float time)
{
    m_fTime = time;
    for (int i = 0; i < m_nFunctions; ++i)
    {
        cShaderFunction* f = m_functions[i];
        // The commonest kind without the call through the table.
        if (f->m_nType == SHADER_FUNC_SIN)
            f->m_fRirar = SinValue(f->m_params, time);
        else
            f->EvaluateTime(time);
    }
}

void cShaderFunctionManager::GetFunctionText(const cShaderFunction* f, char* text, int size)
{
    if (!text || size <= 0)
        return;
    int used = snprintf(text, (size_t)size, "%s (", f->m_name);
    // snprintf returns the length it wanted to write, so used can pass size once the text is cut.
    // The test then stops the loop before size - used turns negative, and the closing bracket is
    // left out.
    for (int k = 0; k < f->m_nParams && used >= 0 && used < size; ++k)
        used += snprintf(text + used, (size_t)(size - used), k ? ", %f" : "%f", f->m_params[k]);
    if (used >= 0 && used < size)
        snprintf(text + used, (size_t)(size - used), ")");
}

const char* cShaderFunctionManager::GetDependencyText(const cShaderFunction* f)
{
    switch (f->m_nFlags)
    {
    case SHADER_FUNC_TIME_ONLY: return "Time depending only";
    case SHADER_FUNC_POSITION: return "Time and position depending";
    default: return "Time and mapping depending";
    }
}

int cShaderFunctionManager::Report()
{
    GUARD("cShaderFunctionManager::Report");
    char text[4096];
    for (int i = 0; i < m_nFunctions; ++i)
    {
        GetFunctionText(m_functions[i], text, sizeof text);
        LogPrintf(LOG_SYSTEM, "%s %s\n", text, GetDependencyText(m_functions[i]));
    }
    return m_nFunctions;
    UNGUARD;
}

/*
 * Holds the world's tunable parameters and sets them from name and text pairs. WorldInit passes
 * its defaults through WorldSetParam, so they meet the same parsing and checks as later changes.
 */
#include "physics/PhysConfig.h"

#include "foundation/debug/Guard.h"

#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <strings.h>

float g_gravity = 0.0f;
float g_airFriction = 0.0f;
float g_groundFriction = 0.0f;
float g_bodyRestitCoef = 0.0f;

namespace
{
int g_worldBodyCount = 0;

// atof in the "C" locale: leading blanks, sign, digits, point and exponent; the rest ignored;
// no number gives 0.
double ParseNumber(const char* text)
{
    // Created on the first call and then reused; if creation fails, parsing falls back to the
    // current locale.
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    if (!text)
        return 0.0;
    return cLocale ? strtod_l(text, nullptr, cLocale) : strtod(text, nullptr);
}
} // namespace

int WorldSetParam(const char* name, const char* value)
{
    GUARD("WorldSetParam");
    // A null value or text without a number reads as 0 and is accepted: "abc" for airFriction
    // stores 0 and returns 1.
    const float v = float(ParseNumber(value));
    if (!name)
        return 0;
    float* target = nullptr;
    float stored = v;
    if (!strcasecmp(name, "gravity"))
    {
        target = &g_gravity;
        stored = -v;
    }
    else if (!strcasecmp(name, "airFriction"))
        target = &g_airFriction;
    else if (!strcasecmp(name, "groundFriction"))
        target = &g_groundFriction;
    else if (!strcasecmp(name, "bodyRestitCoef"))
        target = &g_bodyRestitCoef;
    // The check follows the narrowing to float, so "1e39", finite as a double, is refused as
    // infinite.
    if (!target || !std::isfinite(stored))
        return 0;
    *target = stored;
    return 1;
    UNGUARD;
}

int WorldInit(int count)
{
    GUARD("WorldInit");
    g_worldBodyCount = count;
    if (!WorldSetParam("gravity", "9.81"))
        return 0;
    if (!WorldSetParam("airFriction", "0.12"))
        return 0;
    if (!WorldSetParam("groundFriction", "0.5"))
        return 0;
    if (!WorldSetParam("BODYRESTITCOEF", "0.3"))
        return 0;
    return 1;
    UNGUARD;
}

void WorldRelease() {}

int WorldBodyCount()
{
    return g_worldBodyCount;
}

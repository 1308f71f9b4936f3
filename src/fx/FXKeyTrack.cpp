#include "fx/FXKeyTrack.h"

#include "platform/Crt.h"

#include <cmath>
#include <cstdint>

float FXRangeOf(int draw, float a, float b)
{
    const double x = draw * 0.01;
    const double y = fabs(static_cast<double>(b - a));
    // The remainder of x by y, which is exact, without the library's general loop while the
    // rounded quotient stays below 2^28. The rest (a span that is 0, not finite or so small that
    // the quotient is huge, a draw outside the generator's range) goes to fmod.
    if (x >= 0.0 && x < 327.68 && y > 0.0 && y <= 1e300)
    {
        if (x < y)
            return static_cast<float>(a + x);
        const double q = x / y;
        if (q < 268435456.0)
            return static_cast<float>(a + FXExactRemainder(x, y, q));
    }
    return static_cast<float>(a + fmod(x, static_cast<double>(b - a)));
}

int FXRandBit()
{
    return rand() % 2;
}

#include "fx/FXKeyTrack.h"

#include "platform/Crt.h"

#include <cmath>
#include <cstdint>

float FXRangeOf(int draw, float a, float b)
{
    const double x = draw * 0.01;
    const double y = fabs(static_cast<double>(b - a));
    // The remainder of x by y, which is exact, without the library's general loop: while the
    // quotient stays below 2^28 the product n y of the float span is exact in a double, so is
    // x - n y once n is the true quotient, and a rounded quotient is at most one off, which the
    // sign of x - n y (kept by rounding) tells. The rest (a span that is 0, not finite or so
    // small that the quotient is huge, a draw outside the generator's range) goes to fmod.
    if (x >= 0.0 && x < 327.68 && y > 0.0 && y <= 1e300)
    {
        if (x < y)
            return static_cast<float>(a + x);
        const double q = x / y;
        if (q < 268435456.0)
        {
            // Positive and below 2^28: truncation is the floor.
            double n = static_cast<double>(static_cast<int32_t>(q));
            double r = x - n * y;
            if (r < 0.0)
            {
                n -= 1.0;
                r = x - n * y;
            }
            else if (r >= y)
            {
                n += 1.0;
                r = x - n * y;
            }
            return static_cast<float>(a + r);
        }
    }
    return static_cast<float>(a + fmod(x, static_cast<double>(b - a)));
}

int FXRandBit()
{
    return rand() % 2;
}

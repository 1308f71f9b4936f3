// The template part of the physics test support.

namespace phystest
{
template <class SA, class SB>
double PenetrationDepth(SA supportA, SB supportB, tD3* direction, int directions)
{
    auto f = [&](tD3 n) { return supportA(n) + supportB(Mul(n, -1.0)); };
    // Fibonacci sphere.
    const double golden = M_PI * (3.0 - std::sqrt(5.0));
    constexpr int kStarts = 8;
    std::array<double, kStarts> bestValue;
    std::array<tD3, kStarts> bestDir;
    bestValue.fill(1e300);
    for (int i = 0; i < directions; ++i)
    {
        const double y = 1.0 - 2.0 * (i + 0.5) / directions;
        const double r = std::sqrt(1.0 - y * y);
        const double phi = golden * i;
        const tD3 n{r * std::cos(phi), y, r * std::sin(phi)};
        const double v = f(n);
        int worst = 0;
        for (int k = 1; k < kStarts; ++k)
            if (bestValue[k] > bestValue[worst])
                worst = k;
        if (v < bestValue[worst])
        {
            bestValue[worst] = v;
            bestDir[worst] = n;
        }
    }
    // Refine each start by a shrinking pattern search on the sphere.
    double best = 1e300;
    tD3 bestN{0, 1, 0};
    for (int k = 0; k < kStarts; ++k)
    {
        tD3 n = bestDir[k];
        double v = bestValue[k];
        double step = 0.05;
        while (step > 1e-9)
        {
            tD3 u = std::fabs(n.y) < 0.9 ? Unit(Cross(n, tD3{0, 1, 0})) : Unit(Cross(n, tD3{1, 0, 0}));
            tD3 w = Cross(n, u);
            bool improved = false;
            for (int d = 0; d < 8; ++d)
            {
                const double a = d * M_PI / 4.0;
                const tD3 m = Unit(Add(n, Add(Mul(u, step * std::cos(a)), Mul(w, step * std::sin(a)))));
                const double mv = f(m);
                if (mv < v)
                {
                    v = mv;
                    n = m;
                    improved = true;
                }
            }
            if (!improved)
                step *= 0.5;
        }
        if (v < best)
        {
            best = v;
            bestN = n;
        }
    }
    if (direction)
        *direction = bestN;
    return best;
}
} // namespace phystest

#include "objects/character/PathCurve.h"

#include "foundation/math/MathUtil.h"

#include <cmath>

namespace
{
// Distance over speed; a piece at no speed takes no time.
float PieceTime(const cVector3& a, const cVector3& b, float speed)
{
    return speed != 0.0f ? VectorSubtract(b, a).Length() / speed : 0.0f;
}
} // namespace

void cPathCurve::Reset()
{
    m_duration = 0.0f;
    m_time = 0.0f;
    m_index = 0;
    m_count = 0;
    m_piece = -1;
}

void cPathCurve::SetTimer(float startTime, float duration)
{
    m_count = 0;
    m_index = 0;
    m_time = startTime;
    m_duration = duration;
    m_piece = -1;
}

void cPathCurve::Build(int mode, const cVector3& start, const cVector3& startTangent,
                       float startSpeed, const cVector3& end, const cVector3& endTangent,
                       float endSpeed, const cVector3& afterEnd, const cVector3& beforeStart,
                       float fallbackSpeed, float startTime, int sampleCount)
{
    if (startSpeed == 0.0f)
        startSpeed = fallbackSpeed;
    if (endSpeed == 0.0f)
        endSpeed = startSpeed;
    m_time = startTime;
    m_index = 0;
    m_piece = -1;
    const cVector3 chord = VectorSubtract(end, start);
    cVector3 t0, t1;
    switch (mode)
    {
    case 0:
        t0 = t1 = chord;
        break;
    case 1:
    {
        t0 = VectorSubtract(end, beforeStart);
        if (t0.Normalize())
            t0 = VectorScale(t0, chord.Length());
        t1 = VectorSubtract(afterEnd, start);
        if (t1.x == 0.0f && t1.y == 0.0f && t1.z == 0.0f)
            t1 = t0;
        break;
    }
    case 2:
        t0 = startTangent;
        t1 = endTangent;
        break;
    default:
        m_count = 0;
        return;
    }
    const int count = sampleCount < 1 ? 1 : (sampleCount > kMaxSamples ? kMaxSamples : sampleCount);
    m_count = count;
    m_samples[0].m_endTime = 0.0f;
    m_samples[0].m_speed = startSpeed;
    m_samples[0].m_pos = start;
    // The cubic's coefficients: a u^3 + b u^2 + T0 u + start.
    const cVector3 a = VectorAdd(VectorAdd(VectorScale(VectorSubtract(start, end), 2.0f), t0), t1);
    const cVector3 b =
        VectorSubtract(VectorSubtract(VectorScale(chord, 3.0f), VectorScale(t0, 2.0f)), t1);
    for (int i = 1; i < count; ++i)
    {
        const float u = float(i) / float(count);
        tPathSample& s = m_samples[i];
        s.m_speed = startSpeed + (endSpeed - startSpeed) * u;
        if (mode == 0)
            s.m_pos = VectorAdd(start, VectorScale(chord, u));
        else
            s.m_pos = VectorAdd(VectorAdd(VectorScale(a, u * u * u), VectorScale(b, u * u)),
                                VectorAdd(VectorScale(t0, u), start));
        const tPathSample& prev = m_samples[i - 1];
        const float ends = prev.m_endTime + PieceTime(prev.m_pos, s.m_pos, prev.m_speed);
        m_samples[i - 1].m_endTime = ends;
        s.m_endTime = ends;
    }
    tPathSample& last = m_samples[count - 1];
    last.m_endTime += PieceTime(last.m_pos, end, last.m_speed);
}

void cPathCurve::KeepPiece(int l)
{
    m_piece = l;
    m_pieceBefore = l > 0 ? m_samples[l - 1].m_endTime : 0.0f;
    m_pieceDuration = m_samples[l].m_endTime - m_pieceBefore;
    const float inverse = m_pieceDuration != 0.0f ? 1.0f / m_pieceDuration : 0.0f;
    m_pieceDivides = !std::isfinite(inverse);
    m_pieceInverse = m_pieceDivides ? 0.0f : inverse;
    const cVector3& p0 = m_samples[l].m_pos;
    const cVector3& p1 = m_samples[l + 1 < m_count ? l + 1 : l].m_pos;
    m_pieceStart = p0;
    m_pieceStep = VectorSubtract(p1, p0);
    // The last sample's chord is the one that leads into it; the chord after it is its own.
    const cVector3 d1 = l + 1 < m_count ? m_pieceStep : VectorSubtract(p0, m_samples[l - 1].m_pos);
    const cVector3 d2 =
        l < m_count - 2 ? VectorSubtract(m_samples[l + 2].m_pos, m_samples[l + 1].m_pos) : d1;
    m_pieceChord = d1;
    m_pieceBend = VectorSubtract(d2, d1);
}

namespace
{
// The pitch and yaw that DirectionToMatrix and MatrixToAngles give for the direction, read
// straight from it: the walk runs every frame and the matrix round trip is most of its cost.
// No direction (a piece of no length) looks ahead, as the identity does.
void PitchAndYaw(const cVector3& dir, cVector3& angles)
{
    const float h2 = dir.x * dir.x + dir.z * dir.z;
    angles.y = dir.x != 0.0f || dir.z != 0.0f ? FastAtan2(dir.x, dir.z) * kRadToDegAngles : 0.0f;
    // The pitch folds the squares: the ratio's square needs no root of the horizontal length,
    // and the root of the ratio runs beside the polynomial, which reads only the square.
    const float v2 = dir.y * dir.y;
    const bool steep = v2 > h2;
    const float hi2 = steep ? v2 : h2;
    const float lo2 = steep ? h2 : v2;
    if (hi2 >= 1.17549435e-38f && hi2 <= 3.40282347e38f) [[likely]]
    {
        const float t2 = lo2 / hi2;
        const float r = FastAtanSeries(std::sqrt(t2), t2);
        angles.x = copysignf(steep ? 1.57079633f - r : r, -dir.y) * kRadToDegAngles;
    }
    else // squares out of range (or NaN): the plain form, its length taken without them
        angles.x = FastAtan2(-dir.y, std::hypot(dir.x, dir.z)) * kRadToDegAngles;
}
} // namespace

int cPathCurve::Advance(float dt, cVector3& position, cVector3& angles)
{
    m_time += dt;
    if (m_count <= 0)
        return m_time < m_duration ? 1 : 0;
    if (m_time > m_samples[m_count - 1].m_endTime)
        return 0;
    while (m_index < m_count && m_time > m_samples[m_index].m_endTime)
        ++m_index;
    if (m_index > 0)
        --m_index;
    const int l = m_index;
    if (m_count == 1)
    {
        position = m_samples[0].m_pos;
        return 1;
    }
    if (l != m_piece) [[unlikely]]
        KeepPiece(l);
    // u = (time - start) / duration, 0 for a piece that takes no time; past 1 it extrapolates.
    const float w = m_time - m_pieceBefore;
    const float u = m_pieceDivides ? w / m_pieceDuration : w * m_pieceInverse;
    position = VectorAdd(m_pieceStart, VectorScale(m_pieceStep, u));
    PitchAndYaw(VectorAdd(m_pieceChord, VectorScale(m_pieceBend, u)), angles);
    return 1;
}

cVector3 cPathCurve::GetSamplePos(int index) const
{
    if (index < 0 || index >= m_count)
        return cVector3(0.0f, 0.0f, 0.0f);
    return m_samples[index].m_pos;
}

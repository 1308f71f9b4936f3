#include "objects/character/PathCurve.h"

#include "objects/character/DirectionAngles.h"

#include <algorithm>
#include <cmath>
#include <limits>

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
    ForgetPiece();
}

void cPathCurve::SetTimer(float startTime, float duration)
{
    m_count = 0;
    m_index = 0;
    m_time = startTime;
    m_duration = duration;
    ForgetPiece();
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
    ForgetPiece();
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

void cPathCurve::ForgetPiece()
{
    m_piece = -1;
    m_pieceDivides = false; // a copy reads it before any piece is kept
    m_pieceLow = std::numeric_limits<float>::infinity();
    m_pieceHigh = -std::numeric_limits<float>::infinity();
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
    m_pieceChord[0] = d1.y;
    m_pieceChord[1] = d1.x;
    m_pieceChord[2] = d1.z;
    m_pieceBend[0] = double(d2.y) - d1.y;
    m_pieceBend[1] = double(d2.x) - d1.x;
    m_pieceBend[2] = double(d2.z) - d1.z;
    // From index l a time above piece l's end and up to piece l+1's takes the index to l+1 and
    // back; on the first piece a time up to its own end leaves it there too. The end of the
    // table bounds it (the walk stops past it), and a piece that needs the division walks.
    if (l + 1 < m_count && !m_pieceDivides)
    {
        m_pieceLow = l > 0 ? m_samples[l].m_endTime : -std::numeric_limits<float>::infinity();
        m_pieceHigh = std::min(m_samples[l + 1].m_endTime, m_samples[m_count - 1].m_endTime);
    }
    else
    {
        m_pieceLow = std::numeric_limits<float>::infinity();
        m_pieceHigh = -std::numeric_limits<float>::infinity();
    }
}

void cPathCurve::Place(float u, cVector3& position, cVector3& angles) const
{
    position = VectorAdd(m_pieceStart, VectorScale(m_pieceStep, u));
    const double ud = u;
#if defined(__SSE2__)
    const __m128d uu = _mm_set1_pd(ud);
    const __m128d yx =
        _mm_add_pd(_mm_loadu_pd(m_pieceChord), _mm_mul_pd(_mm_loadu_pd(m_pieceBend), uu));
    DirectionPitchYawLanes(yx, m_pieceChord[2] + m_pieceBend[2] * ud, angles);
#else
    DirectionPitchYaw(m_pieceChord[1] + m_pieceBend[1] * ud, m_pieceChord[0] + m_pieceBend[0] * ud,
                      m_pieceChord[2] + m_pieceBend[2] * ud, angles);
#endif
}

int cPathCurve::Advance(float dt, cVector3& position, cVector3& angles)
{
    const float time = m_time + dt;
    m_time = time;
    // The index on the kept piece and the time inside its span: the walk would leave the index
    // where it is, so neither it nor the table is read.
    if (m_index == m_piece && time > m_pieceLow && time <= m_pieceHigh) [[likely]]
    {
        Place((time - m_pieceBefore) * m_pieceInverse, position, angles);
        return 1;
    }
    return Walk(time, position, angles);
}

int cPathCurve::Walk(float time, cVector3& position, cVector3& angles)
{
    if (m_count <= 0)
        return time < m_duration ? 1 : 0;
    if (time > m_samples[m_count - 1].m_endTime)
        return 0;
    int l = m_index < 0 ? 0 : (m_index > m_count ? m_count : m_index);
    while (l < m_count && time > m_samples[l].m_endTime)
        ++l;
    if (l > 0)
        --l;
    m_index = l;
    if (m_count == 1)
    {
        position = m_samples[0].m_pos;
        return 1;
    }
    if (l != m_piece)
        KeepPiece(l);
    // u = (time - start) / duration, 0 for a piece that takes no time; past 1 it extrapolates.
    const float w = time - m_pieceBefore;
    Place(m_pieceDivides ? w / m_pieceDuration : w * m_pieceInverse, position, angles);
    return 1;
}

cVector3 cPathCurve::GetSamplePos(int index) const
{
    if (index < 0 || index >= m_count)
        return cVector3(0.0f, 0.0f, 0.0f);
    return m_samples[index].m_pos;
}

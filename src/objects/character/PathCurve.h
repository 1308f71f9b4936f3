#pragma once
// cPathCurve: one segment of a way-point walk as a timed table of samples: each sample holds
// the curve time at which the piece that starts there ends, the speed at its start and its
// position. Build fills the table from the segment's ends (linear, or a cubic Hermite curve with
// automatic or given tangents) and the speeds at both ends; Advance moves along it frame by
// frame with a kept index, so a walk costs the same at every point of the table. Plain data,
// held by value by its walker; main thread only.

#include "foundation/math/Vector3.h"

#include <cstdint>

// One sample: 20 bytes.
struct tPathSample
{
    float m_endTime; // curve time at which the piece starting here ends
    float m_speed;   // units per second at the start of the piece
    cVector3 m_pos;
};
static_assert(sizeof(tPathSample) == 20, "a path sample is 20 bytes");

class cPathCurve
{
public:
    static constexpr int kMaxSamples = 256;

    cPathCurve() { Reset(); }
    virtual ~cPathCurve() = default;

    void Reset();
    // No samples: Advance answers 1 until the time reaches the duration.
    void SetTimer(float startTime, float duration);
    // mode 0 linear, 1 hermite with automatic tangents, 2 hermite with the given ones; another
    // mode builds no samples. A start speed of 0 takes the fallback; an end speed of 0 the start
    // speed.
    void Build(int mode, const cVector3& start, const cVector3& startTangent, float startSpeed,
               const cVector3& end, const cVector3& endTangent, float endSpeed,
               const cVector3& afterEnd, const cVector3& beforeStart, float fallbackSpeed,
               float startTime, int sampleCount);
    // Adds the frame time and writes the position and the pitch and yaw of the travel (angles
    // x and y; z is left alone): 1 while on the curve, 0 past its end (nothing written then).
    int Advance(float dt, cVector3& position, cVector3& angles);
    cVector3 GetSamplePos(int index) const;

    float m_duration;
    float m_time;
    int32_t m_index;
    int32_t m_count;
    tPathSample m_samples[kMaxSamples];

private:
    // The walk from the kept index by the rules, for a step the kept span does not cover.
    int Walk(float time, cVector3& position, cVector3& angles);
    // Fills the kept constants of piece l from the table.
    void KeepPiece(int l);
    // Nothing kept: the table or the index changed under it.
    void ForgetPiece();
    // Position and angles at u on the kept piece.
    void Place(float u, cVector3& position, cVector3& angles) const;

    int32_t m_piece;       // the piece whose constants are kept; -1 none (the table changed)
    // The times for which a step from the index on the kept piece moves it forward one and back
    // one, so that it stays: above the piece's end time (any time for the first piece) and up to
    // the next one's, at most the table's end. Empty when nothing is kept or the piece's u needs
    // the division.
    float m_pieceLow, m_pieceHigh;
    bool m_pieceDivides;   // its duration has no finite inverse: u takes the division
    float m_pieceBefore;   // curve time at which the piece starts
    float m_pieceDuration; // its duration (the end time less the start)
    float m_pieceInverse;  // 1 / duration, 0 for a piece that takes no time (u is then 0)
    cVector3 m_pieceStart; // the sample the piece starts at
    cVector3 m_pieceStep;  // the next sample less the start (zero on the last sample)
    // The direction is chord + u bend (the next chord less this one), in doubles: y and x, then z,
    // as the angles take them.
    double m_pieceChord[3];
    double m_pieceBend[3];
};

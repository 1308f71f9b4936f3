// Way points, the path curve, the walker, the cut-scene camera and the non-human actor.
#include "ObjectsTestSupport.h"
#include "foundation/debug/Log.h"
#include "foundation/math/MathUtil.h"
#include "foundation/math/Matrix4.h"
#include "model/AnimControl.h"
#include "model/Bone.h"
#include "model/ModelData.h"
#include "objects/character/DirectionAngles.h"
#include "objects/character/GameCamera.h"
#include "objects/character/NonHumanActor.h"
#include "objects/character/PathWalker.h"
#include "objects/level/WayPoint.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <random>
#include <string>

using namespace objtest;

namespace
{
// The independent cubic Hermite point: the basis functions of u applied to the ends and tangents.
cVector3 Hermite(const cVector3& p0, const cVector3& t0, const cVector3& p1, const cVector3& t1,
                 double u)
{
    const double h00 = 2 * u * u * u - 3 * u * u + 1, h10 = u * u * u - 2 * u * u + u,
                 h01 = -2 * u * u * u + 3 * u * u, h11 = u * u * u - u * u;
    return cVector3(float(h00 * p0.x + h10 * t0.x + h01 * p1.x + h11 * t1.x),
                    float(h00 * p0.y + h10 * t0.y + h01 * p1.y + h11 * t1.y),
                    float(h00 * p0.z + h10 * t0.z + h01 * p1.z + h11 * t1.z));
}

// A manager with way points and walkers, without a level.
struct tPaths
{
    tPaths() { RegisterObjectTestClasses(); }
    cObjWayPoint* Point(const std::string& name, const cVector3& pos, const std::string& target,
                        std::vector<std::pair<std::string, std::string>> keys = {})
    {
        cObjWayPoint* p = dynamic_cast<cObjWayPoint*>(m_manager.CreateEntity("info_way_point", 0));
        p->ParseKey("target_name", name.c_str());
        if (!target.empty())
            p->ParseKey("target", target.c_str());
        for (const auto& [k, v] : keys)
            p->ParseKey(k.c_str(), v.c_str());
        p->m_pos = pos;
        m_manager.AddEntity(p);
        p->Spawn();
        return p;
    }
    template <class T> T* Walker(const char* cls, const std::string& target)
    {
        T* w = dynamic_cast<T*>(m_manager.CreateEntity(cls, 0));
        w->ParseKey("target", target.c_str());
        m_manager.AddEntity(w);
        return w;
    }
    cObjManager m_manager;
};
} // namespace

// A way point without keys has the keys' defaults; key names match in any case; a "type" that
// is no listed item is kept; the save holds speed, wait, type and the two tangents.
TEST(WayPoint, KeysAndDefaults)
{
    RegisterObjectTestClasses();
    cObjWayPoint p;
    EXPECT_EQ(p.m_newSpeed, 0.0f);
    EXPECT_EQ(p.m_waitTime, 0.0f);
    EXPECT_EQ(p.m_type, 0);
    EXPECT_EQ(p.m_bLockTangents, 1);
    EXPECT_EQ(p.m_pathType, 0);
    EXPECT_EQ(p.m_command, 0);
    EXPECT_EQ(p.m_cameraMode, 0);
    EXPECT_EQ(p.m_walkMode, 0);
    EXPECT_EQ(p.m_associatedUseMode, 1);
    EXPECT_EQ(p.m_rollAngle, 0.0f);
    EXPECT_EQ(p.m_rollTransition, 1.0f);
    EXPECT_EQ(p.m_commandParams, nullptr);
    EXPECT_EQ(p.m_associatedTarget, nullptr);
    EXPECT_EQ(p.m_properties & kPropPointEntity, kPropPointEntity);
    EXPECT_EQ(p.ParseKey("SPEED", "2.5"), 1);
    EXPECT_EQ(p.m_newSpeed, 2.5f);
    EXPECT_EQ(p.ParseKey("type", "1"), 1);
    EXPECT_EQ(p.m_type, 1);
    EXPECT_EQ(p.ParseKey("start tangent", "1 2 3"), 1);
    EXPECT_EQ(p.m_vecTStart.z, 3.0f);
    EXPECT_EQ(p.ParseKey("command params", "lamp"), 1);
    EXPECT_STREQ(p.m_commandParams, "lamp");
    EXPECT_EQ(p.ParseKey("command params", "door"), 1);
    EXPECT_STREQ(p.m_commandParams, "door");
    EXPECT_EQ(p.ParseKey("camera mode", "132"), 1);
    EXPECT_EQ(p.m_cameraMode, 132);
    EXPECT_EQ(p.ParseKey("asociated target", "a,b"), 1);
    EXPECT_STREQ(p.m_associatedTarget, "a,b");
    EXPECT_EQ(p.ParseKey("target_name", "p1"), 1); // the entity's own key
    EXPECT_EQ(cObjWayPoint::s_saveTableCount, 5);
}

// Hermite samples lie on the independent cubic; each piece's end time is the summed chord
// lengths over the speeds, the speed growing linearly from the start speed to the end speed.
TEST(PathCurve, HermiteSamplesAndEndTimes)
{
    cPathCurve curve;
    const cVector3 p0(0, 0, 0), p1(10, 2, 4), t0(5, 0, 10), t1(-3, 4, 6);
    curve.Build(PATH_HERMITE_MANUAL, p0, t0, 2.0f, p1, t1, 6.0f, p1, p0, 9.0f, 0.0f, 256);
    ASSERT_EQ(curve.m_count, 256);
    double time = 0.0;
    for (int i = 0; i < 256; ++i)
    {
        const cVector3 expected = Hermite(p0, t0, p1, t1, i / 256.0);
        const cVector3 got = curve.GetSamplePos(i);
        EXPECT_NEAR(got.x, expected.x, 1e-4f) << i;
        EXPECT_NEAR(got.y, expected.y, 1e-4f) << i;
        EXPECT_NEAR(got.z, expected.z, 1e-4f) << i;
        EXPECT_NEAR(curve.m_samples[i].m_speed, 2.0 + 4.0 * i / 256.0, 1e-5);
        const cVector3 next = i < 255 ? curve.GetSamplePos(i + 1) : p1;
        time += VectorSubtract(next, got).Length() / curve.m_samples[i].m_speed;
        EXPECT_NEAR(curve.m_samples[i].m_endTime, time, 1e-3 * (1 + time)) << i;
    }
    // Automatic tangents: the start tangent along the end minus the point before, as long as
    // the chord; the end tangent the point after the end minus the start.
    const cVector3 before(-4, 0, 0), after(20, 0, 0);
    curve.Build(PATH_HERMITE_AUTO, p0, g_vectorZero, 3.0f, p1, g_vectorZero, 0.0f, after, before,
                1.0f, 0.0f, 256);
    cVector3 autoT0 = VectorSubtract(p1, before);
    autoT0.Normalize();
    autoT0 = VectorScale(autoT0, VectorSubtract(p1, p0).Length());
    const cVector3 autoT1 = VectorSubtract(after, p0);
    for (int i : {1, 64, 128, 200, 255})
    {
        const cVector3 expected = Hermite(p0, autoT0, p1, autoT1, i / 256.0);
        EXPECT_NEAR(curve.GetSamplePos(i).x, expected.x, 1e-4f);
        EXPECT_NEAR(curve.GetSamplePos(i).z, expected.z, 1e-4f);
        // An end speed of 0 takes the start speed.
        EXPECT_FLOAT_EQ(curve.m_samples[i].m_speed, 3.0f);
    }
    // A straight line at one speed: the last end time is the length over the speed; a start
    // speed of 0 takes the fallback.
    curve.Build(PATH_LINEAR, p0, g_vectorZero, 0.0f, cVector3(8, 0, 6), g_vectorZero, 0.0f, p0, p0,
                4.0f, 0.0f, 256);
    EXPECT_NEAR(curve.m_samples[255].m_endTime, 10.0f / 4.0f, 1e-4f);
    // Another mode builds nothing.
    curve.Build(7, p0, g_vectorZero, 1.0f, p1, g_vectorZero, 1.0f, p1, p0, 1.0f, 0.0f, 256);
    EXPECT_EQ(curve.m_count, 0);
}

// Advancing along a straight line at 60 Hz: the position and the angles of the travel; past the
// end it answers 0 and writes nothing; a curve without samples and duration 0 answers 0 at once.
TEST(PathCurve, Advance)
{
    cPathCurve curve;
    cVector3 pos(0, 0, 0), angles(0, 0, 7);
    EXPECT_EQ(curve.Advance(0.1f, pos, angles), 0);
    curve.SetTimer(0.0f, 0.5f);
    EXPECT_EQ(curve.Advance(0.25f, pos, angles), 1);
    EXPECT_EQ(curve.Advance(0.25f, pos, angles), 0);

    curve.Build(PATH_LINEAR, cVector3(0, 0, 0), g_vectorZero, 2.0f, cVector3(0, 0, 10),
                g_vectorZero, 2.0f, cVector3(0, 0, 10), cVector3(0, 0, 0), 2.0f, 0.0f, 256);
    int frames = 0;
    while (curve.Advance(1.0f / 60.0f, pos, angles))
    {
        ++frames;
        EXPECT_NEAR(pos.z, 2.0f * frames / 60.0f, 0.05f) << frames;
        EXPECT_NEAR(angles.x, 0.0f, 1e-3f);
        EXPECT_NEAR(angles.y, 0.0f, 1e-3f);
        EXPECT_EQ(angles.z, 7.0f);
    }
    EXPECT_EQ(frames, 299);
    const cVector3 last = pos;
    EXPECT_EQ(curve.Advance(1.0f / 60.0f, pos, angles), 0);
    EXPECT_EQ(pos.z, last.z);
    // Travelling towards +x: yaw 90; down a slope of 45 degrees: pitch 45.
    curve.Build(PATH_LINEAR, cVector3(0, 10, 0), g_vectorZero, 1.0f, cVector3(5, 5, 0),
                g_vectorZero, 1.0f, cVector3(5, 5, 0), cVector3(0, 10, 0), 1.0f, 0.0f, 256);
    ASSERT_EQ(curve.Advance(0.5f, pos, angles), 1);
    EXPECT_NEAR(angles.y, 90.0f, 1e-3f);
    EXPECT_NEAR(angles.x, 45.0f, 1e-3f);
    // Along any direction the angles are those of the look matrix of the direction.
    const cVector3 directions[] = {{0, 0, -3}, {0, 4, 0},   {0, -2, 0},    {-1, 0, 0},
                                   {3, -4, 1}, {-2, 5, -7}, {1e-3f, 9, 0}, {-6, -1, -6}};
    for (const cVector3& d : directions)
    {
        curve.Build(PATH_LINEAR, cVector3(0, 0, 0), g_vectorZero, 1.0f, d, g_vectorZero, 1.0f, d,
                    cVector3(0, 0, 0), 1.0f, 0.0f, 16);
        ASSERT_EQ(curve.Advance(0.25f, pos, angles), 1);
        cMatrix3 look;
        DirectionToMatrix(d, look);
        float roll, pitch, yaw;
        MatrixToAngles(look, roll, pitch, yaw);
        EXPECT_NEAR(angles.x, pitch, 1e-3f) << d.x << "," << d.y << "," << d.z;
        EXPECT_NEAR(angles.y, yaw, 1e-3f) << d.x << "," << d.y << "," << d.z;
    }
    // A fine grid of directions against the library's atan2 in double precision.
    double worst = 0.0;
    for (int i = 0; i < 720; ++i)
        for (int j = -44; j <= 44; ++j)
        {
            const double y = i * 0.5 * std::numbers::pi / 180.0;
            const double p = j * 2.0 * std::numbers::pi / 180.0 + 1e-3;
            const cVector3 d(float(3 * cos(p) * sin(y)), float(-3 * sin(p)),
                             float(3 * cos(p) * cos(y)));
            curve.Build(PATH_LINEAR, cVector3(0, 0, 0), g_vectorZero, 1.0f, d, g_vectorZero, 1.0f,
                        d, cVector3(0, 0, 0), 1.0f, 0.0f, 16);
            ASSERT_EQ(curve.Advance(0.25f, pos, angles), 1);
            const double flat = std::hypot(double(d.x), double(d.z));
            const double pitch = std::atan2(-double(d.y), flat) * 180.0 / std::numbers::pi;
            const double yaw = std::atan2(double(d.x), double(d.z)) * 180.0 / std::numbers::pi;
            const double yawError = std::remainder(angles.y - yaw, 360.0);
            worst = std::max({worst, std::fabs(angles.x - pitch), std::fabs(yawError)});
        }
    EXPECT_LT(worst, 2e-4);
    // Directions whose squares leave float range, tiny and huge, walked slowly and fast.
    for (const float scale : {3e-21f, 1e-12f, 5e15f, 1e18f})
        for (const float speed : {1e-3f, 1.0f, 1e4f})
            for (const cVector3& unit : {cVector3(3, -4, 1), cVector3(-0.2f, 5, -7),
                                         cVector3(1, 0, -1e-3f), cVector3(0, -2, 0)})
            {
                const cVector3 d = VectorScale(unit, scale);
                curve.Build(PATH_LINEAR, cVector3(0, 0, 0), g_vectorZero, speed, d, g_vectorZero,
                            speed, d, cVector3(0, 0, 0), speed, 0.0f, 16);
                curve.m_time = curve.m_samples[3].m_endTime * 0.9f;
                ASSERT_EQ(curve.Advance(0.0f, pos, angles), 1) << scale << " " << speed;
                const double flat = std::hypot(double(d.x), double(d.z));
                const double pitch = std::atan2(-double(d.y), flat) * 180.0 / std::numbers::pi;
                const double yaw =
                    flat != 0.0 ? std::atan2(double(d.x), double(d.z)) * 180.0 / std::numbers::pi
                                : 0.0;
                EXPECT_NEAR(angles.x, pitch, 1e-3) << scale << " " << speed << " " << unit.y;
                EXPECT_NEAR(std::remainder(angles.y - yaw, 360.0), 0.0, 1e-3)
                    << scale << " " << speed << " " << unit.y;
            }
}

// One step of the walk by the curve's rules, evaluated apart from the curve: from the index the
// call started with, the index walks forward past the pieces that have ended and steps back one
// (so u past 1 extrapolates); the position and the normalised direction are interpolated in
// double and the angles taken from the direction's look matrix. Answers the worst position and
// angle differences from what Advance wrote.
struct tStepError
{
    double m_pos = 0.0, m_angle = 0.0;
};
tStepError StatedStepError(const cPathCurve& curve, int startIndex, const cVector3& pos,
                           const cVector3& angles)
{
    const tPathSample* table = curve.m_samples;
    const int count = curve.m_count;
    const float t = curve.m_time;
    int l = startIndex;
    while (l < count && t > table[l].m_endTime)
        ++l;
    l = std::max(l - 1, 0);
    const double before = l > 0 ? table[l - 1].m_endTime : 0.0;
    const double span = table[l].m_endTime - before;
    const double u = span != 0.0 ? (t - before) / span : 0.0;
    const cVector3& a = table[l].m_pos;
    const cVector3& b = table[std::min(l + 1, count - 1)].m_pos;
    const cVector3 d1 =
        l + 1 < count ? VectorSubtract(b, a) : VectorSubtract(a, table[l - 1].m_pos);
    const cVector3 d2 = l < count - 2 ? VectorSubtract(table[l + 2].m_pos, b) : d1;
    tStepError e;
    for (int k = 0; k < 3; ++k)
        e.m_pos = std::max(e.m_pos, std::fabs(pos[k] - ((1 - u) * a[k] + u * b[k])));
    cVector3 dir(float((1 - u) * d1.x + u * d2.x), float((1 - u) * d1.y + u * d2.y),
                 float((1 - u) * d1.z + u * d2.z));
    dir.Normalize();
    cMatrix3 look;
    DirectionToMatrix(dir, look);
    float roll, pitch, yaw;
    MatrixToAngles(look, roll, pitch, yaw);
    e.m_angle = std::max(std::fabs(double(angles.x) - pitch),
                         std::fabs(std::remainder(double(angles.y) - yaw, 360.0)));
    return e;
}

// A whole Hermite segment walked at 60 Hz and at a speed that skips pieces gives, frame by frame,
// what the stated rules give with nothing kept between calls: the piece looked up from the
// table's start with the one-piece lag (u past 1 extrapolates), the interpolated position, and
// the angles of the look matrix of the normalised interpolated direction.
TEST(PathCurve, AdvanceEqualsTheStatedStepOverAWholeSegment)
{
    const cVector3 p0(0, 0, 0), t0(6, 0, 2), p1(10, 2, 5), t1(4, 1, -6);
    for (const float speed : {0.5f, 5.0f, 40.0f})
    {
        cPathCurve curve;
        curve.Build(PATH_HERMITE_MANUAL, p0, t0, speed, p1, t1, speed * 1.5f, p1, p0, speed, 0.0f,
                    256);
        const tPathSample* table = curve.m_samples;
        const int count = curve.m_count;
        tStepError worst;
        int frames = 0;
        cVector3 pos, angles;
        for (double time = 1.0 / 60.0;; time += 1.0 / 60.0)
        {
            const int on = curve.Advance(1.0f / 60.0f, pos, angles);
            ASSERT_EQ(on, curve.m_time > table[count - 1].m_endTime ? 0 : 1) << time;
            if (!on)
                break;
            ++frames;
            const tStepError e = StatedStepError(curve, 0, pos, angles);
            worst.m_pos = std::max(worst.m_pos, e.m_pos);
            worst.m_angle = std::max(worst.m_angle, e.m_angle);
        }
        EXPECT_GT(frames, speed < 1.0f ? 1000 : 10) << speed;
        EXPECT_LT(worst.m_pos, 1e-5) << speed;
        EXPECT_LT(worst.m_angle, 1e-3) << speed;
    }
}

// The piece constants Advance keeps never outlive their table: a curve built again, or copied
// over, walks as a fresh one does on the same piece, bit for bit; and with time that stands
// still, steps back or jumps ahead, each step is the stated one from the index it started with.
TEST(PathCurve, KeptPieceFollowsTheTableAndTheTime)
{
    const cVector3 p0(0, 0, 0), t0(6, 0, 2), p1(10, 2, 5), t1(4, 1, -6);
    const cVector3 q0(3, -1, 4), u0(-2, 5, 1), q1(-6, 3, 9), u1(1, -4, 2);
    cPathCurve walked, fresh;
    cVector3 pos, angles, freshPos, freshAngles;
    walked.Build(PATH_HERMITE_MANUAL, p0, t0, 2.0f, p1, t1, 3.0f, p1, p0, 2.0f, 0.0f, 256);
    ASSERT_EQ(walked.Advance(1.0f / 60.0f, pos, angles), 1);
    EXPECT_EQ(walked.m_index, 0); // its first piece is kept
    for (const int mode : {PATH_HERMITE_MANUAL, PATH_LINEAR})
    {
        walked.Build(mode, q0, u0, 4.0f, q1, u1, 1.0f, q1, q0, 4.0f, 0.0f, 256);
        fresh.Build(mode, q0, u0, 4.0f, q1, u1, 1.0f, q1, q0, 4.0f, 0.0f, 256);
        for (int frame = 0; frame < 30; ++frame)
        {
            // The first step stays on the first piece, the one kept from the old table.
            const float dt = frame == 0 ? 1e-3f : 1.0f / 60.0f;
            ASSERT_EQ(walked.Advance(dt, pos, angles), 1);
            ASSERT_EQ(fresh.Advance(dt, freshPos, freshAngles), 1);
            ASSERT_EQ(walked.m_index, fresh.m_index);
            if (frame == 0)
            {
                ASSERT_EQ(walked.m_index, 0);
            }
            EXPECT_EQ(pos.x, freshPos.x) << mode << " " << frame;
            EXPECT_EQ(pos.z, freshPos.z) << mode << " " << frame;
            EXPECT_EQ(angles.x, freshAngles.x) << mode << " " << frame;
            EXPECT_EQ(angles.y, freshAngles.y) << mode << " " << frame;
        }
    }
    // A copy takes the table and what was kept of it together.
    cPathCurve other;
    other.Build(PATH_HERMITE_MANUAL, p0, t0, 2.0f, p1, t1, 3.0f, p1, p0, 2.0f, 0.0f, 256);
    for (int frame = 0; frame < 30; ++frame)
        ASSERT_EQ(other.Advance(1.0f / 60.0f, pos, angles), 1);
    walked = other;
    fresh.Build(PATH_HERMITE_MANUAL, p0, t0, 2.0f, p1, t1, 3.0f, p1, p0, 2.0f, 0.0f, 256);
    for (int frame = 0; frame < 31; ++frame)
        ASSERT_EQ(fresh.Advance(1.0f / 60.0f, freshPos, freshAngles), 1);
    ASSERT_EQ(walked.Advance(1.0f / 60.0f, pos, angles), 1);
    EXPECT_EQ(pos.y, freshPos.y);
    EXPECT_EQ(angles.y, freshAngles.y);

    // Steps of every sign and size, each checked from the index it started with.
    const float steps[] = {0.1f, 0.0f, 0.0f, -0.05f, -0.3f, 0.02f, 1.5f, -1.0f, 0.0f, 0.4f, -0.5f};
    tStepError worst;
    int checked = 0, ends = 0;
    for (int round = 0; round < 40; ++round)
        for (const float dt : steps)
        {
            const int startIndex = walked.m_index;
            if (!walked.Advance(dt, pos, angles))
            {
                walked.m_time = 0.0f; // past the end: walk on from the start
                ++ends;
                continue;
            }
            ++checked;
            const tStepError e = StatedStepError(walked, startIndex, pos, angles);
            worst.m_pos = std::max(worst.m_pos, e.m_pos);
            worst.m_angle = std::max(worst.m_angle, e.m_angle);
        }
    EXPECT_GT(checked, 400);
    EXPECT_GT(ends, 0);
    EXPECT_LT(worst.m_pos, 1e-5);
    EXPECT_LT(worst.m_angle, 1e-3);
}

// While time does not go back, a walk whose index is put back to the table's start before every
// step (so that each step searches the whole table) gives what the kept walk gives, bit for bit,
// frame by frame: the kept span that spares the search covers exactly the times the search
// would end on the kept piece. Walked at 60 Hz, at a speed that skips pieces, and with steps
// that stand, creep and jump. (Steps back, where the kept index lags by the rule, are checked
// against the stated step above.)
TEST(PathCurve, KeptWalkEqualsTheSearchFromTheStart)
{
    const cVector3 p0(0, 0, 0), t0(6, 0, 2), p1(10, 2, 5), t1(4, 1, -6);
    const float steps[] = {1.0f / 60.0f, 1.0f / 60.0f, 0.0f, 1e-4f, 0.05f, 1.0f / 60.0f, 0.1f};
    for (const float speed : {0.5f, 40.0f})
        for (const bool mixed : {false, true})
        {
            cPathCurve kept, searching;
            kept.Build(PATH_HERMITE_MANUAL, p0, t0, speed, p1, t1, speed * 1.5f, p1, p0, speed,
                       0.0f, 256);
            searching = kept;
            int frames = 0;
            for (int i = 0; i < 4000; ++i)
            {
                const float dt = mixed ? steps[i % 7] : 1.0f / 60.0f;
                cVector3 pos(1, 2, 3), angles(4, 5, 6), searchPos(1, 2, 3), searchAngles(4, 5, 6);
                searching.m_index = 0;
                const int on = kept.Advance(dt, pos, angles);
                ASSERT_EQ(searching.Advance(dt, searchPos, searchAngles), on) << i;
                if (!on)
                    break;
                ++frames;
                ASSERT_EQ(kept.m_index, searching.m_index) << speed << " " << i;
                for (int k = 0; k < 3; ++k)
                {
                    ASSERT_EQ(pos[k], searchPos[k]) << speed << " " << i << " " << k;
                    ASSERT_EQ(angles[k], searchAngles[k]) << speed << " " << i << " " << k;
                }
            }
            EXPECT_GT(frames, speed < 1.0f ? 500 : 5) << speed;
        }
}

namespace
{
// Units in the last place of the float nearest the exact angle that a float angle is off by.
double UlpError(float got, double exact)
{
    const float nearest = std::fabs(float(exact));
    const double ulp = nearest == 0.0f ? 1e-45 : std::nextafter(nearest, INFINITY) - nearest;
    return std::fabs(double(got) - exact) / ulp;
}
} // namespace

// The pitch and yaw of a direction over millions of random directions of every size and of
// nearly flat, nearly vertical and nearly axial ones, against atan2 in double: within half a
// unit in the last place (plus the double's own trace) of the exact angle in MatrixToAngles'
// degrees, and so within 1.5 units of the angle in exact degrees (kRadToDegAngles is one unit
// below 180 / pi). The two-lane form gives the plain one's answer bit for bit.
TEST(DirectionAngles, WithinHalfAnUlpOfTheExactAngle)
{
    std::mt19937_64 random(38);
    std::normal_distribution<double> normal;
    std::uniform_real_distribution<double> decades(-12.0, 12.0);
    const double kSystem = double(kRadToDegAngles), kExact = 180.0 / std::numbers::pi;
    double worstSystem = 0.0, worstExact = 0.0;
    int differ = 0;
    for (int i = 0; i < 3000000; ++i)
    {
        double x = normal(random), y = normal(random), z = normal(random);
        switch (i % 8)
        {
        case 1: x *= 1e-4; break;
        case 2: z *= 1e-4; break;
        case 3: y *= 1e-5; break;
        case 4: x *= 1e-3, z *= 1e-3; break;
        case 5: x = 0.0; break;
        }
        const double scale = i % 4 == 0 ? std::pow(10.0, decades(random)) : 1.0;
        const cVector3 d(float(x * scale), float(y * scale), float(z * scale));
        cVector3 angles(0, 0, 7), plain(0, 0, 7);
        DirectionPitchYaw(d, angles);
        direction_angles::PitchYawScalar(d.x, d.y, d.z, plain);
        const double flat = std::hypot(double(d.x), double(d.z));
        const double pitch = std::atan2(-double(d.y), flat);
        const double yaw = std::atan2(double(d.x), double(d.z));
        worstSystem = std::max({worstSystem, UlpError(angles.x, pitch * kSystem),
                                UlpError(angles.y, yaw * kSystem)});
        worstExact = std::max({worstExact, UlpError(angles.x, pitch * kExact),
                               UlpError(angles.y, yaw * kExact)});
        differ += angles.x != plain.x || angles.y != plain.y || angles.z != 7.0f ||
                  plain.z != 7.0f;
    }
    EXPECT_LT(worstSystem, 0.502);
    EXPECT_LT(worstExact, 1.5);
    EXPECT_EQ(differ, 0);
}

// Directions on the axes and the edges: the zero direction looks ahead (as the identity
// matrix does), a vertical one has yaw 0, straight back is 180 signed as x, infinities answer
// as atan2 does, NaN stays NaN; both forms agree.
TEST(DirectionAngles, AxesZeroInfinityAndNaN)
{
    const float inf = INFINITY, nan = NAN;
    struct tCase
    {
        cVector3 d;
        float pitch, yaw;
    };
    const tCase cases[] = {
        {{0, 0, 0}, 0.0f, 0.0f},          {{0, 3, 0}, -90.0f, 0.0f},
        {{0, -2e-30f, 0}, 90.0f, 0.0f},   {{0, 0, 5}, 0.0f, 0.0f},
        {{0, 0, -5}, 0.0f, 180.0f},       {{-0.0f, 0, -5}, 0.0f, -180.0f},
        {{4, 0, 0}, 0.0f, 90.0f},         {{-4, 0, -0.0f}, 0.0f, -90.0f},
        {{1, 0, 1}, 0.0f, 45.0f},         {{3e38f, 3e38f, 0}, -45.0f, 90.0f},
        {{1e-45f, 0, -1e-45f}, 0.0f, 135.0f}, {{inf, 1, 0}, 0.0f, 90.0f},
        {{0, -inf, 1}, 90.0f, 0.0f},      {{inf, inf, -inf}, -45.0f, 135.0f},
    };
    for (const tCase& c : cases)
        for (const bool plain : {false, true})
        {
            cVector3 angles(9, 9, 9);
            if (plain)
                direction_angles::PitchYawScalar(c.d.x, c.d.y, c.d.z, angles);
            else
                DirectionPitchYaw(c.d, angles);
            const double scale = double(kRadToDegAngles) * std::numbers::pi / 180.0;
            EXPECT_FLOAT_EQ(angles.x, float(c.pitch * scale)) << c.d.x << " " << c.d.y << " " << c.d.z;
            EXPECT_FLOAT_EQ(angles.y, float(c.yaw * scale)) << c.d.x << " " << c.d.y << " " << c.d.z;
            EXPECT_EQ(angles.z, 9.0f);
        }
    for (const cVector3& d : {cVector3(nan, 1, 1), cVector3(1, nan, 1), cVector3(1, 1, nan)})
    {
        cVector3 angles(9, 9, 9);
        DirectionPitchYaw(d, angles);
        EXPECT_TRUE(std::isnan(angles.x)) << d.x << " " << d.y << " " << d.z;
        EXPECT_TRUE(std::isnan(angles.y) || d.y != d.y) << d.x << " " << d.y << " " << d.z;
    }
}

// A way point with speed 0 after one with speed 3 travels at 3, and its key now reads 3; the
// first way point without a speed takes 5.
TEST(PathWalker, SpeedSubstitutionIsWrittenBack)
{
    tPaths paths;
    cObjWayPoint* a = paths.Point("a", cVector3(0, 0, 0), "b");
    cObjWayPoint* b = paths.Point("b", cVector3(0, 0, 10), "c", {{"speed", "3"}});
    cObjWayPoint* c = paths.Point("c", cVector3(0, 0, 20), "d");
    cObjWayPoint* d = paths.Point("d", cVector3(0, 0, 30), "");
    cObjPathWalker* w = paths.Walker<cObjPathWalker>("obj_pathwalker", "a");
    w->m_bActive = 1;
    w->Update(0.0f);
    EXPECT_EQ(a->m_newSpeed, 5.0f);
    EXPECT_EQ(w->GetCurrentWayPoint(), a);
    for (int i = 0; i < 60 * 8 && w->GetCurrentWayPoint() != c; ++i)
        w->Update(1.0f / 60.0f);
    ASSERT_EQ(w->GetCurrentWayPoint(), c);
    EXPECT_EQ(b->m_newSpeed, 3.0f);
    EXPECT_EQ(c->m_newSpeed, 3.0f);
    EXPECT_EQ(d->m_newSpeed, 0.0f);
    // 10 units at 3 a second.
    const float z0 = w->m_pos.z;
    for (int i = 0; i < 60; ++i)
        w->Update(1.0f / 60.0f);
    EXPECT_NEAR(w->m_pos.z - z0, 3.0f, 0.1f);
}

// A teleport way point moves the walker on in the same frame; a chain that ends leaves the walker
// inactive where the last advance put it, short of the last way point.
TEST(PathWalker, TeleportAndChainEnd)
{
    tPaths paths;
    paths.Point("a", cVector3(0, 0, 0), "b", {{"type", "2"}, {"speed", "1"}});
    cObjWayPoint* b = paths.Point("b", cVector3(100, 0, 0), "c", {{"speed", "10"}});
    cObjWayPoint* c = paths.Point("c", cVector3(100, 0, 10), "");
    cObjPathWalker* w = paths.Walker<cObjPathWalker>("obj_pathwalker", "a");
    w->m_bActive = 1;
    w->Update(0.1f);
    EXPECT_EQ(w->GetCurrentWayPoint(), b);
    EXPECT_NEAR(w->m_pos.x, 100.0f, 1e-3f);
    EXPECT_NEAR(w->m_pos.z, 1.0f, 0.1f);
    int frames = 0;
    while (w->m_bActive && frames < 1000)
    {
        w->Update(1.0f / 60.0f);
        ++frames;
    }
    EXPECT_EQ(w->m_bActive, 0);
    EXPECT_FALSE(w->m_currentWayPoint.IsSet());
    EXPECT_LT(w->m_pos.z, c->m_pos.z);
    EXPECT_GT(w->m_pos.z, 9.5f);
}

// "LookAt" fades the look in over 2 s; the next way point with another command fades it out
// over 2 s and drops the target. A roll transition of 1 s to 30 degrees is at 15 after 0.5 s.
TEST(PathWalker, LookFadesAndRoll)
{
    tPaths paths;
    cObjWayPoint* lamp = paths.Point("lamp", cVector3(0, 0, 100), "");
    // The walker's own target is not the looking way point: a look on the first segment would
    // be full at once.
    paths.Point("s", cVector3(0, 0, -1), "a", {{"speed", "100"}});
    paths.Point("a", cVector3(0, 0, 0), "b",
                {{"command", "2"}, {"command params", "lamp"}, {"speed", "1"}});
    paths.Point("b", cVector3(0, 0, 5), "c", {{"roll angle", "30"}, {"roll transition", "1"}});
    paths.Point("c", cVector3(0, 0, 10), "d");
    paths.Point("d", cVector3(0, 0, 20), "");
    cObjPathWalker* w = paths.Walker<cObjPathWalker>("obj_pathwalker", "s");
    w->m_bActive = 1;
    w->Update(0.0f);
    while (w->GetCurrentWayPoint() && w->GetCurrentWayPoint()->m_targetName[0] == 's')
        w->Update(0.001f);
    EXPECT_EQ(w->GetLookTarget(), lamp);
    EXPECT_EQ(w->m_lookFade, 2.0f);
    for (int i = 0; i < 60; ++i)
        w->Update(1.0f / 60.0f);
    EXPECT_NEAR(w->m_lookBlend, 0.5f, 0.02f);
    for (int i = 0; i < 60; ++i)
        w->Update(1.0f / 60.0f);
    EXPECT_EQ(w->m_lookBlend, 1.0f);
    EXPECT_EQ(w->m_lookFade, 0.0f);
    // On to b (5 units at 1 a second): the fade out starts, the roll begins.
    while (w->GetCurrentWayPoint() && w->GetCurrentWayPoint()->m_targetName[0] != 'b')
        w->Update(1.0f / 60.0f);
    EXPECT_EQ(w->m_lookFade, -2.0f);
    EXPECT_EQ(w->m_rollStart, 0.0f);
    for (int i = 0; i < 30; ++i)
        w->Update(1.0f / 60.0f);
    // The arrival's frame counts: 31 frames of roll.
    EXPECT_NEAR(w->m_angle.z, 15.0f * 31.0f / 30.0f, 0.05f);
    for (int i = 0; i < 92; ++i)
        w->Update(1.0f / 60.0f);
    EXPECT_NEAR(w->m_angle.z, 30.0f, 1e-4f);
    EXPECT_EQ(w->GetLookTarget(), nullptr);
    EXPECT_EQ(w->m_lookBlend, 0.0f);
}

// A loop of teleports and a loop of way points at one place run a thousand frames: each frame
// takes a bounded number of arrivals and nothing grows.
TEST(PathWalker, LoopsRunBounded)
{
    tPaths paths;
    paths.Point("t1", cVector3(0, 0, 0), "t2", {{"type", "2"}});
    paths.Point("t2", cVector3(1, 0, 0), "t1", {{"type", "2"}});
    paths.Point("z1", cVector3(5, 5, 5), "z2");
    paths.Point("z2", cVector3(5, 5, 5), "z1");
    cObjPathWalker* teleports = paths.Walker<cObjPathWalker>("obj_pathwalker", "t1");
    cObjPathWalker* still = paths.Walker<cObjPathWalker>("obj_pathwalker", "z1");
    teleports->m_bActive = still->m_bActive = 1;
    for (int i = 0; i < 1000; ++i)
    {
        teleports->Update(1.0f / 60.0f);
        still->Update(1.0f / 60.0f);
    }
    EXPECT_EQ(teleports->m_bActive, 1);
    EXPECT_EQ(still->m_bActive, 1);
    // Segments without length end at once: the walker is never moved onto their points.
    EXPECT_EQ(still->m_pos.x, 0.0f);
}

// A way point removed under a walker, or a look target removed, leaves nothing dangling; a way
// point without a valid position ends the walk with a log line.
TEST(PathWalker, RemovedAndBadWayPoints)
{
    tPaths paths;
    paths.Point("a", cVector3(0, 0, 0), "b", {{"command", "2"}, {"command params", "lamp"}});
    cObjWayPoint* b = paths.Point("b", cVector3(0, 0, 50), "c");
    paths.Point("c", cVector3(0, 0, 60), "");
    cObjWayPoint* lamp = paths.Point("lamp", cVector3(0, 0, 100), "");
    cObjPathWalker* w = paths.Walker<cObjPathWalker>("obj_pathwalker", "a");
    w->m_bActive = 1;
    w->Update(0.0f);
    paths.m_manager.RemoveEntity2(lamp, 1);
    w->Update(1.0f / 60.0f);
    EXPECT_EQ(w->GetLookTarget(), nullptr);
    for (int i = 0; i < 700 && w->GetCurrentWayPoint() != b; ++i)
        w->Update(1.0f / 60.0f);
    ASSERT_EQ(w->GetCurrentWayPoint(), b);
    paths.m_manager.RemoveEntity2(b, 1);
    w->Update(1.0f / 60.0f);
    EXPECT_EQ(w->m_bActive, 0);

    modeltest::cLogCapture log;
    paths.Point("n1", cVector3(0, 0, 0), "n2");
    cObjWayPoint* bad = paths.Point("n2", cVector3(0, 0, 0), "");
    bad->m_pos.Set(NAN, 0.0f, NAN);
    cObjPathWalker* v = paths.Walker<cObjPathWalker>("obj_pathwalker", "n1");
    v->m_bActive = 1;
    v->Update(0.1f);
    EXPECT_EQ(v->m_bActive, 0);
    EXPECT_TRUE(std::isfinite(v->m_pos.x));
    EXPECT_TRUE(log.Contains("the way point 'n2' has no valid position")) << log.Text();
}

// Two cameras used one after the other: the second becomes current and the first is switched
// off; using an active camera again changes nothing, nor does switching it off by the entity
// that turned it on. Removing the current camera leaves no current camera.
TEST(GameCamera, HandOver)
{
    tPaths paths;
    paths.Point("a", cVector3(0, 0, 0), "b");
    paths.Point("b", cVector3(0, 0, 10), "");
    cObjCamera* one = paths.Walker<cObjCamera>("obj_camera", "a");
    cObjCamera* two = paths.Walker<cObjCamera>("obj_camera", "a");
    cObjWayPoint* trigger = paths.Point("trigger", cVector3(0, 0, 0), "");
    one->Use(1, trigger);
    EXPECT_EQ(cObjCamera::GetCurrent(&paths.m_manager), one);
    one->Use(2, trigger);
    EXPECT_EQ(one->m_bActive, 1);
    one->Use(1, nullptr);
    EXPECT_EQ(cObjCamera::GetCurrent(&paths.m_manager), one);
    two->Use(1, nullptr);
    EXPECT_EQ(cObjCamera::GetCurrent(&paths.m_manager), two);
    EXPECT_EQ(one->m_bActive, 0);
    one->Update(0.1f);
    EXPECT_EQ(cObjCamera::GetCurrent(&paths.m_manager), two);
    paths.m_manager.RemoveEntity2(two, 1);
    EXPECT_EQ(cObjCamera::GetCurrent(&paths.m_manager), nullptr);
    one->Update(0.1f);
    EXPECT_EQ(cObjCamera::GetCurrent(&paths.m_manager), nullptr);
}

// A camera linked to the rig follows the "Camera01" bone and looks at "Camera01.Target"; without
// the target bone it takes the bone's own angles, roll included.
TEST(GameCamera, LinkedCameraFollowsTheBoneTrack)
{
    cScene scene("room 0 0 0 2048 512 2048\ncontents 2 1\nno sky\nno light\nvis none\n");
    for (const bool withTarget : {true, false})
    {
        cObjEntityModel* rig = scene.SpawnAs<cObjEntityModel>(
            "model_entity", cVector3(0, 0, 0),
            {{"model_name", withTarget ? "objects/models/camera/rig.model"
                                       : "objects/models/camera/rig_free.model"},
             {"target_name", withTarget ? "rig" : "rig_free"}});
        ASSERT_NE(rig, nullptr);
        ASSERT_NE(rig->m_model, nullptr);
        cObjCamera* camera = scene.SpawnAs<cObjCamera>(
            "obj_camera", cVector3(0, 0, 0), {{"link to", withTarget ? "rig" : "rig_free"}});
        SetGlobalTime(10.0f);
        rig->SetAnim("fly");
        camera->Use(1, nullptr);
        cBone* position = nullptr;
        cBone* target = nullptr;
        ASSERT_EQ(camera->GetLinkedModel(&position, &target), rig);
        EXPECT_EQ(target != nullptr, withTarget);
        // 1.5 s into the fly: the eye 1.5 along the track, 1.5 high, rolled by 7.5 degrees; the
        // target 3 ahead of it and 0.5 lower. The model's root places the track in the world.
        SetGlobalTime(11.5f);
        camera->Update(0.0f);
        const cMatrix4 root = *rig->m_model->GetModel()->GetTM(11.5f);
        cVector3 eye, ahead;
        TransformPoint(cVector3(1.5f, 1.5f, 0.0f), root, eye);
        RotateVector(cVector3(3.0f, -0.5f, 0.0f), root, ahead);
        EXPECT_NEAR(camera->m_pos.x, eye.x, 1e-3f);
        EXPECT_NEAR(camera->m_pos.y, eye.y, 1e-3f);
        EXPECT_NEAR(camera->m_pos.z, eye.z, 1e-3f);
        const double yaw = std::atan2(ahead.x, ahead.z) * 57.2957795;
        EXPECT_NEAR(camera->m_angle.y, yaw, 1e-2);
        if (withTarget)
        {
            const double flat = std::sqrt(ahead.x * ahead.x + ahead.z * ahead.z);
            EXPECT_NEAR(camera->m_angle.x, std::atan2(-ahead.y, flat) * 57.2957795, 1e-2);
            EXPECT_NEAR(camera->m_angle.z, 0.0f, 1e-3f);
        }
        else
        {
            // The bone's own frame: level, rolled by the track's roll.
            EXPECT_NEAR(camera->m_angle.x, 0.0f, 1e-2f);
            EXPECT_NEAR(std::fabs(camera->m_angle.z), 7.5f, 1e-2f);
        }
        camera->Use(2, rig);
        camera->Update(0.0f);
        EXPECT_EQ(cObjCamera::GetCurrent(&scene.m_manager), nullptr);
    }
}

// The non-human actor plays "idle", walks its way points when used with its model placed and
// turned along the path, and keeps its last pose when the path ends.
TEST(NonHumanActor, WalksItsPath)
{
    cScene scene("room 0 0 0 2048 512 2048\ncontents 2 1\nno sky\nno light\nvis none\n");
    scene.Spawn("info_way_point", cVector3(1, 0, 1),
                {{"target_name", "p1"}, {"target", "p2"}, {"speed", "2"}});
    scene.Spawn("info_way_point", cVector3(5, 0, 1), {{"target_name", "p2"}, {"speed", "2"}});
    cObjNonHumanActor* actor = scene.SpawnAs<cObjNonHumanActor>(
        "obj_nonhuman_actor", cVector3(1, 0, 1),
        {{"model_name", "objects/models/prop/prop.model"}, {"target", "p1"}});
    ASSERT_NE(actor, nullptr);
    ASSERT_NE(actor->m_model, nullptr);
    EXPECT_STREQ(actor->m_model->GetAnimName(actor->m_model->GetCurrentAnim()), "idle");
    EXPECT_EQ(actor->m_properties & 0x04, 0x04);
    actor->Use(1, nullptr);
    EXPECT_EQ(actor->m_bActive, 1);
    scene.Frames(60);
    EXPECT_NEAR(actor->m_pos.x, 3.0f, 0.1f);
    EXPECT_NEAR(actor->m_angle.y, 90.0f, 0.01f);
    const cMatrix4* tm = actor->m_model->GetModel()->GetTM(GetGlobalTime());
    EXPECT_NEAR(tm->m[3][0], actor->m_pos.x, 1e-3f);
    // The model's forward row points along +x.
    EXPECT_NEAR(tm->m[2][0], 1.0f, 1e-3f);
    scene.Frames(120);
    EXPECT_EQ(actor->m_bActive, 0);
    EXPECT_LT(actor->m_pos.x, 5.0f);
    EXPECT_GT(actor->m_pos.x, 4.9f);
    actor->Use(2, nullptr);
}

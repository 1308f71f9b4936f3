// Particle systems against a second implementation of their bursts, emission and steps that
// draws the same 15-bit random numbers, and their edge cases on a real level.

#include "fx/FXPSSystem.h"

#include "FXTestSupport.h"
#include "fx/FXManager.h"
#include "fx/FXTrig.h"
#include "platform/Crt.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

using namespace fxtest;

namespace
{
std::string TestScript(const char* name)
{
    return zrtest::ReadFileText(std::string(ZR_TEST_DATA_DIR) + "/fx/data/" + name);
}

// The second implementation's random value between a and b, bounds as the systems keep them
// (floats).
double Rand(float a, float b)
{
    return a == b ? a : a + std::fmod(rand() * 0.01, double(b - a));
}

struct tRow
{
    double m[3][3];
};

tRow Rows(double pitch, double yaw, double roll)
{
    const double a = pitch * 0.017453292, b = yaw * 0.017453292, c = roll * 0.017453292;
    tRow r;
    const double sa = std::sin(a), ca = std::cos(a), sb = std::sin(b), cb = std::cos(b),
                 sc = std::sin(c), cc = std::cos(c);
    const double m[3][3] = {{cc * cb + sa * sc * sb, sc * ca, sa * sc * cb - cc * sb},
                            {sa * cc * sb - sc * cb, cc * ca, sa * cc * cb + sc * sb},
                            {sb * ca, -sa, cb * ca}};
    std::copy(&m[0][0], &m[0][0] + 9, &r.m[0][0]);
    return r;
}

void Mul(const double v[3], const tRow& r, double out[3])
{
    for (int c = 0; c < 3; ++c)
        out[c] = v[0] * r.m[0][c] + v[1] * r.m[1][c] + v[2] * r.m[2][c];
}

class FXParticles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_scope.SetInitScript(TestScript("params.fx"));
        ASSERT_EQ(m_scope.Init(), 1);
    }
    cObjFXPSSystem* New() { return new (__FILE__, __LINE__, "test") cObjFXPSSystem; }
    cFXScope m_scope;
};
} // namespace

TEST_F(FXParticles, BoxBurstDrawsEveryValueInTheOrderOfTheSystem)
{
    const cVector3 pos(1.0f, 2.0f, 3.0f), angles(10.0f, 30.0f, 5.0f);
    for (unsigned seed : {1u, 77u, 4242u})
    {
        srand(seed);
        cObjFXPSSystem* s = New();
        s->Init(pos, angles, 5, uint8_t(0));
        ASSERT_EQ(s->m_nParticles, 5);
        srand(seed);
        const tRow r = Rows(10, 30, 5);
        for (int i = 0; i < 5; ++i)
        {
            const tFXParticle& p = s->m_pParticles[i];
            const double want[3] = {1.0 + Rand(-0.1, 0.1), 2.0 + Rand(-0.2, 0.2),
                                    3.0 + Rand(-0.3, 0.3)};
            const double local[3] = {1.0 + Rand(-0.5, 0.5), 2.0 + Rand(-0.25, 0.25),
                                     3.0 + Rand(-0.125, 0.125)};
            double vel[3];
            Mul(local, r, vel);
            const double rotation = Rand(10, 50);
            const int flip = (rand() % 2) | (rand() % 2) << 1;
            const double scale = Rand(1, 3);
            const double life = Rand(1, 2);
            for (int c = 0; c < 3; ++c)
            {
                EXPECT_NEAR(p.pos[c], want[c], 1e-4) << i;
                EXPECT_NEAR(p.vel[c], vel[c], 1e-4) << i;
            }
            EXPECT_NEAR(p.fRotation, rotation, 1e-4);
            EXPECT_EQ(p.nFlip, flip);
            EXPECT_NEAR(p.fScale, scale, 1e-5);
            EXPECT_NEAR(p.fLife, life, 1e-5);
            EXPECT_NEAR(p.fSize, 0.1 * scale, 1e-5);
            EXPECT_EQ(p.fAge, 0.0f);
        }
        Free(s);
    }
}

TEST_F(FXParticles, ConeBurstOpensAroundTheLocalZAxis)
{
    const cVector3 angles(-90.0f, 0.0f, 0.0f); // local +z turned to the world's up
    srand(9);
    cObjFXPSSystem* s = New();
    s->Init(g_vectorZero, angles, 20, uint8_t(1));
    ASSERT_EQ(s->m_nParticles, 20);
    srand(9);
    const tRow r = Rows(-90, 0, 0);
    for (int i = 0; i < 20; ++i)
    {
        const double tilt = Rand(0, 20) * 0.017453292;
        const double turn = Rand(0, 360) * 0.017453292;
        const double d[3] = {std::sin(tilt) * std::cos(turn), std::sin(tilt) * std::sin(turn),
                             std::cos(tilt)};
        double v[3];
        Mul(d, r, v);
        const double speed = Rand(2, 4) * 2.0; // the multiplier track doubles it
        const tFXParticle& p = s->m_pParticles[i];
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(p.vel[c], v[c] * speed, 1e-4) << i;
        // Within 20 degrees of straight up.
        EXPECT_GE(p.vel.y / std::sqrt(DotProduct(p.vel, p.vel)), std::cos(20.5 * 0.017453292));
    }
    Free(s);
}

TEST_F(FXParticles, TrailsSpreadBackAndAdvanceOverTheSpan)
{
    srand(3);
    cObjFXPSSystem* s = New();
    s->Init(cVector3(0, 0, 0), g_vectorZero, 0, uint8_t(0));
    s->m_bAutoSpawn = 0;
    s->m_pos.Set(10.0f, 0.0f, 0.0f);
    s->m_prevPos.Set(0.0f, 0.0f, 0.0f);
    srand(3);
    s->Spawn(5, 1.0f);
    ASSERT_EQ(s->m_nParticles, 5);
    srand(3);
    for (int i = 0; i < 5; ++i)
    {
        const double f = i / 5.0;
        double pos[3] = {10.0 - 10.0 * f + Rand(-0.1, 0.1), Rand(-0.2, 0.2), Rand(-0.3, 0.3)};
        double vel[3] = {1.0 + Rand(-0.5, 0.5), 2.0 + Rand(-0.25, 0.25), 3.0 + Rand(-0.125, 0.125)};
        Rand(10, 50);
        rand();
        rand();
        Rand(1, 3);
        Rand(1, 2);
        // One step of f seconds: force (0, -2, 0), linear friction 0.5.
        const double dt = f;
        const double force[3] = {0, -2, 0};
        for (int c = 0; c < 3; ++c)
        {
            const double a = force[c] - 0.5 * vel[c];
            vel[c] += a * dt;
            pos[c] += vel[c] * dt;
        }
        const tFXParticle& p = s->m_pParticles[i];
        EXPECT_NEAR(p.fAge, f, 1e-6);
        for (int c = 0; c < 3; ++c)
        {
            EXPECT_NEAR(p.pos[c], pos[c], 1e-4) << i;
            EXPECT_NEAR(p.vel[c], vel[c], 1e-4) << i;
        }
    }
    Free(s);
}

TEST_F(FXParticles, ContinuousEmissionPaysForItsTimeOverIrregularFrames)
{
    cObjFXPSSystem* s = New();
    s->Init(g_vectorZero, g_vectorZero, 0, uint8_t(2));
    ASSERT_EQ(s->m_bAutoSpawn, 1);
    const float frames[] = {0.013f, 0.05f,  0.3f, 0.007f, 0.11f, 0.0f, 0.25f,
                            0.4f,   0.033f, 0.6f, 0.2f,   0.1f,  0.3f};
    float age = 0.0f, emitted = 0.0f;
    bool on = true;
    int total = 0;
    for (float dt : frames)
    {
        int want = 0;
        if (on)
        {
            age += dt;
            if (age >= 2.0f)
                on = false;
            want = int(10.0f * (age - emitted));
            emitted += float(want) / 10.0f;
        }
        const int got = s->AutoSpawn(dt);
        EXPECT_EQ(got, want);
        EXPECT_EQ(s->m_bAutoSpawn, on ? 1 : 0);
        total += got;
    }
    EXPECT_EQ(total, 20);
    // Once emission stopped and every particle is gone the system asks for its removal.
    for (int i = 0; i < 10 && !(s->m_flags & 0x2); ++i)
        s->Update(0.2f);
    EXPECT_TRUE(s->m_flags & 0x2);
    Free(s);
}

TEST_F(FXParticles, ABurstWithoutALifeReadsItsKeys)
{
    srand(5);
    cObjFXPSSystem* s = New();
    s->Init(g_vectorZero, g_vectorZero, 10, uint8_t(4));
    EXPECT_EQ(s->m_fLife, 0.0f);
    ASSERT_EQ(s->m_nParticles, 10);
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ(s->m_pParticles[i].fScale, 2.5f);
        EXPECT_EQ(s->m_pParticles[i].fLife, 1.5f);
        EXPECT_EQ(s->m_pParticles[i].vel.x, 3.0f);
    }
    // Later frames read the tracks at an infinite age: still the keys.
    s->Update(0.1f);
    EXPECT_EQ(s->m_nParticles, 10);
    Free(s);
}

TEST_F(FXParticles, StillParticlesWithCollisionStayPutAndFinite)
{
    ASSERT_NE(m_scope.LoadLevel(BoxRoom(512, 256, 0)), nullptr);
    cObjFXPSSystem* s = New();
    const cVector3 at(2.0f, 1.0f, 2.0f);
    s->Init(at, g_vectorZero, 8, uint8_t(5));
    ASSERT_EQ(s->m_nParticles, 8);
    for (int frame = 0; frame < 5; ++frame)
        s->Update(0.05f);
    for (int i = 0; i < s->m_nParticles; ++i)
        for (int c = 0; c < 3; ++c)
        {
            EXPECT_EQ(s->m_pParticles[i].pos[c], at[c]);
            EXPECT_TRUE(std::isfinite(s->m_pParticles[i].vel[c]));
        }
    for (int c = 0; c < 3; ++c)
        EXPECT_TRUE(std::isfinite(s->m_bound.m_min[c]) && std::isfinite(s->m_bound.m_max[c]));
    Free(s);
}

TEST_F(FXParticles, ParticlesBounceOffTheFloorByTheMirrorRule)
{
    ASSERT_NE(m_scope.LoadLevel(BoxRoom(512, 256, 0)), nullptr);
    cObjFXPSSystem* s = New();
    s->Init(cVector3(2.0f, 0.5f, 2.0f), g_vectorZero, 1, uint8_t(5));
    ASSERT_EQ(s->m_nParticles, 1);
    tFXParticle& p = s->m_pParticles[0];
    p.vel.Set(0.5f, -4.0f, 0.0f);
    p.fLife = 100.0f;
    // A second implementation of the step with the floor at y 0 and the ceiling at 2.56.
    double pos[3] = {2.0, 0.5, 2.0}, vel[3] = {0.5, -4.0, 0.0};
    int bounces = 0;
    for (int frame = 0; frame < 40; ++frame)
    {
        const double dt = 0.05;
        const double old[3] = {pos[0], pos[1], pos[2]};
        for (int c = 0; c < 3; ++c)
            pos[c] += vel[c] * dt;
        if (pos[1] <= 0.0 || pos[1] >= 2.56)
        {
            vel[1] = -vel[1];
            std::copy(old, old + 3, pos);
            ++bounces;
        }
        s->Update(float(dt));
        for (int c = 0; c < 3; ++c)
            ASSERT_NEAR(p.pos[c], pos[c], 1e-4) << frame;
    }
    EXPECT_GE(bounces, 2);
    Free(s);
}

TEST_F(FXParticles, ParticlesWithoutALifeGoBeforeTheyAreDrawn)
{
    cObjFXPSSystem* s = New();
    s->Init(g_vectorZero, g_vectorZero, 4, uint8_t(6));
    EXPECT_EQ(s->m_nParticles, 4);
    s->Update(0.0f);
    EXPECT_EQ(s->m_nParticles, 0);
    EXPECT_TRUE(s->m_flags & 0x2);
    m_scope.Render().TakeBatches();
    s->Draw();
    EXPECT_TRUE(m_scope.Render().TakeBatches().empty());
    Free(s);
}

TEST_F(FXParticles, DrawingColoursRectanglesAndLineSprites)
{
    cObjFXPSSystem* s = New();
    s->Init(cVector3(0, 0, 5), g_vectorZero, 1, uint8_t(7));
    m_scope.Render().TakeBatches();
    s->Draw();
    auto batches = m_scope.Render().TakeBatches();
    ASSERT_EQ(batches.size(), 1u);
    auto v = batches[0].RenderVertices();
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(batches[0].m_shader, m_scope.Slot("fx_smoke"));
    for (const auto& x : v)
    {
        EXPECT_EQ(x.color, 200u << 24 | 100u << 16 | 50u << 8 | 10u);
        EXPECT_TRUE(x.u == 0.0f || x.u == 0.5f);
        EXPECT_TRUE(x.v == 0.0f || x.v == 0.5f);
    }
    // At 62.5 % of its life: alpha 75 and the second rectangle.
    s->Update(1.25f);
    s->Draw();
    batches = m_scope.Render().TakeBatches();
    ASSERT_EQ(batches.size(), 1u);
    for (const auto& x : batches[0].RenderVertices())
    {
        EXPECT_EQ(x.color >> 24, 75u);
        EXPECT_TRUE(x.u == 0.5f || x.u == 1.0f);
    }
    Free(s);

    // Line sprites: nothing for a particle still at the system's position.
    cObjFXPSSystem* l = New();
    l->Init(cVector3(0, 0, 5), g_vectorZero, 2, uint8_t(8));
    l->Draw();
    EXPECT_TRUE(m_scope.Render().TakeBatches().empty());
    l->Update(0.5f);
    l->Draw();
    batches = m_scope.Render().TakeBatches();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].m_vertexCount, 8);
    Free(l);
}

TEST_F(FXParticles, SystemsWithoutAShaderNeverRunAndPlacedOnesGoAtOnce)
{
    for (int index : {9, 10})
    {
        cObjFXPSSystem* s = New();
        s->Init(g_vectorZero, g_vectorZero, 2, uint8_t(index));
        EXPECT_EQ(s->m_nShader, -1);
        s->Update(1.0f);
        EXPECT_EQ(s->m_nParticles, 2) << "no update runs";
        EXPECT_FALSE(s->m_flags & 0x2);
        Free(s);
    }
    cClientEntities client;
    for (const char* name : {"", "unshaded", "not_defined", "steady"})
    {
        cObjEntity* e = client.CreateEntity("fx_ps_system", 0);
        ASSERT_NE(e, nullptr);
        e->ParseKey("Script Name", name);
        e->ParseKey("position", "100 200 300");
        e->Spawn();
        const bool kept = std::string(name) == "steady";
        EXPECT_EQ((e->m_flags & 0x2) == 0, kept) << name;
        if (kept)
        {
            auto* s = static_cast<cObjFXPSSystem*>(e);
            EXPECT_EQ(s->m_bAutoSpawn, 1);
            EXPECT_EQ(s->m_pos.y, 2.0f);
        }
        Free(e);
    }
}

TEST_F(FXParticles, ARateOfZeroNeverEmitsNorEnds)
{
    m_scope.Close();
    m_scope.SetInitScript("LoadShader(\"fx_smoke\")\nDefineFX(\"zero\")\n"
                          "function zero() MaxParticles(4) Shader(\"fx_smoke\") FXLife(1, 1) "
                          "KeyDebit(0, 0) KeyDebit(1, 50) end\n");
    ASSERT_EQ(m_scope.Init(), 1);
    cObjFXPSSystem* s = New();
    s->Init(g_vectorZero, g_vectorZero, 0, uint8_t(0));
    for (int i = 0; i < 100; ++i)
        s->Update(0.1f);
    EXPECT_EQ(s->m_fAge, 0.0f);
    EXPECT_EQ(s->m_nParticles, 0);
    EXPECT_FALSE(s->m_flags & 0x2);
    Free(s);
}

TEST(FXFriction, TheFactorOfEachTypeAndUnknownTypesActAsNone)
{
    const struct
    {
        int type;
        float k;
    } cases[] = {{0, 0.0f}, {1, 0.5f}, {2, 0.25f}, {3, 0.125f}, {4, 0.0f}, {-1, 0.0f}, {77, 0.0f}};
    for (const auto& c : cases)
        EXPECT_EQ(FXFrictionFactor(c.type, 0.5f), c.k) << c.type;
}

namespace
{
// The float evaluation of one burst particle, written from the burst's rules with the library's
// remainder and trigonometry: what the system must give bit for bit.
float RandF(float a, float b)
{
    return a == b ? a : float(a + std::fmod(rand() * 0.01, double(b - a)));
}

tFXParticle BurstParticle(const cObjFXPSSystem& s, int i, int n, float span)
{
    const float f = float(i) / float(n);
    tFXParticle p{};
    float pos[3], vel[3];
    const float at[3] = {s.m_pos.x, s.m_pos.y, s.m_pos.z};
    const float was[3] = {s.m_prevPos.x, s.m_prevPos.y, s.m_prevPos.z};
    for (int c = 0; c < 3; ++c)
        pos[c] = at[c] - (at[c] - was[c]) * f;
    for (int c = 0; c < 3; ++c)
        pos[c] += RandF(-0.5f * s.m_shapeBox[c], 0.5f * s.m_shapeBox[c]);
    const float angle[3] = {s.m_angle.x, s.m_angle.y, s.m_angle.z};
    const float prev[3] = {s.m_prevAngle.x, s.m_prevAngle.y, s.m_prevAngle.z};
    float r[3];
    for (int c = 0; c < 3; ++c)
        r[c] = (angle[c] - (angle[c] - prev[c]) * f) * 0.017453292f;
    const float sa = sinf(r[0]), ca = cosf(r[0]), sb = sinf(r[1]), cb = cosf(r[1]), sc = sinf(r[2]),
                cc = cosf(r[2]);
    const float m[3][3] = {{cc * cb + sa * sc * sb, sc * ca, sa * sc * cb - cc * sb},
                           {sa * cc * sb - sc * cb, cc * ca, sa * cc * cb + sc * sb},
                           {sb * ca, -sa, cb * ca}};
    auto turn = [&](const float v[3], float out[3])
    {
        for (int c = 0; c < 3; ++c)
            out[c] = v[0] * m[0][c] + v[1] * m[1][c] + v[2] * m[2][c];
    };
    const float age = s.m_fAge / s.m_fLife;
    if (s.m_nVelocityType == 0)
    {
        const float base[3] = {s.m_velocityBase.x, s.m_velocityBase.y, s.m_velocityBase.z};
        const float spread[3] = {s.m_velocitySpread.x, s.m_velocitySpread.y, s.m_velocitySpread.z};
        float local[3];
        for (int c = 0; c < 3; ++c)
            local[c] = base[c] + RandF(-spread[c], spread[c]);
        turn(local, vel);
    }
    else
    {
        const float half = s.m_fConeAngle * 0.5f;
        const float tilt = (half == 0.0f ? 0.0f : RandF(0.0f, half)) * 0.017453292f;
        const float around = RandF(0.0f, 360.0f) * 0.017453292f;
        // The bursts' own trigonometry (its accuracy is checked against the library's).
        float x, z, sn, cs;
        FXSinCos(tilt, &x, &z);
        FXSinCos(around, &sn, &cs);
        const float dir[3] = {x * cs, x * sn, z};
        turn(dir, vel);
        const float speed = RandF(s.m_fConeMinSpeed, s.m_fConeMaxSpeed);
        for (float& v : vel)
            v *= speed;
    }
    const float multiplier = s.m_keyVelocityMultiplier.Get(age, 0, 1.0f);
    for (float& v : vel)
        v *= multiplier;
    p.fRotation = s.m_bRotation ? RandF(s.m_fMinRotation, s.m_fMaxRotation) : 0.0f;
    int flip = 0;
    if (s.m_nFlip & 1)
        flip |= rand() % 2;
    if (s.m_nFlip & 2)
        flip |= (rand() % 2) << 1;
    p.nFlip = uint8_t(flip);
    p.fScale = RandF(s.m_keyMinScale.Get(age, 0, 1.0f), s.m_keyMaxScale.Get(age, 0, 1.0f));
    p.fLife = RandF(s.m_keyMinLife.Get(age, 0, 0.0f), s.m_keyMaxLife.Get(age, 0, 0.0f));
    // The step of f x span seconds.
    const float dt = f * span;
    const float force[3] = {s.m_force.x, s.m_force.y, s.m_force.z};
    const float k = FXFrictionFactor(s.m_nFrictionType, s.m_fFriction);
    float acc[3];
    for (int c = 0; c < 3; ++c)
        acc[c] = force[c] - k * vel[c];
    p.fAge = 0.0f + dt;
    for (int c = 0; c < 3; ++c)
    {
        vel[c] = vel[c] + acc[c] * dt;
        pos[c] = pos[c] + vel[c] * dt;
    }
    p.pos.Set(pos[0], pos[1], pos[2]);
    p.vel.Set(vel[0], vel[1], vel[2]);
    const float t = p.fAge / p.fLife;
    const float w = s.m_keyRotAdd.Get(t, 1, 0.0f);
    p.fRotation = p.fRotation > 0.0f ? p.fRotation + w * dt : p.fRotation - w * dt;
    p.fSize = s.m_keySize.Get(t, 1, 0.0f) * p.fScale;
    return p;
}

// The same bits, or both NaN: a NaN's sign and payload tell only whether the compiler folded the
// operation or the processor made it, which the optimisation level decides.
bool SameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}
} // namespace

// Bursts of both velocity kinds, turning or not, moving or not, against the float evaluation of
// the same draws: every value of every particle bit for bit. Tweaks on top of the effect:
// 1 empties the life tracks (life 0, tracks read at 0 / 0) and adds a spin track whose value at
// the normalised age 0 differs from its first key; 2 draws only the second flip bit and turns
// with negative rotations and a spin and size keyed before 0; 3 collides and has friction type 3;
// 4 empties the life tracks under a size keyed before 0 and a spin infinite at 0 but not at its
// first key (a spin step of no time is 0, or NaN for an infinite spin); 5 turns every particle
// by -0 under a spin of 3 (-0 less a step of +0 stays -0, plus it would be +0); 6 has no size,
// so that particles standing at -0 end at -0 or +0 by the signs of their velocities and the
// bounds are zeros of both signs.
TEST_F(FXParticles, BurstsMatchTheirFloatEvaluationBitForBit)
{
    struct tCase
    {
        int effect;
        cVector3 pos, prevPos, angle, prevAngle;
        int count;
        float span;
        int tweak;
    };
    const tCase cases[] = {
        {0, cVector3(1, 2, 3), cVector3(1, 2, 3), cVector3(10, 30, 5), cVector3(10, 30, 5), 16, 0,
         0},
        {0, cVector3(1, 2, 3), cVector3(-4, 0.5f, 9), cVector3(10, 30, 5), cVector3(-20, 0, 90), 16,
         0.25f, 0},
        {1, g_vectorZero, g_vectorZero, g_vectorZero, g_vectorZero, 32, 0, 0},
        {1, cVector3(5, 1, 2), cVector3(3, 1, 0), cVector3(-90, 0, 0), cVector3(-45, 10, 0), 32,
         0.5f, 0},
        {1, g_vectorZero, g_vectorZero, cVector3(-0.0f, 0, 0), cVector3(-0.0f, 0, 0), 8, 0, 0},
        {4, cVector3(1, 1, 1), cVector3(0, 0, 0), cVector3(0, 270, 0), cVector3(0, 0, 0), 10, 1, 0},
        // Angles that are not numbers, a burst over a negative zero span, huge angles, one
        // particle, a burst from the start point without a life of its own.
        {0, cVector3(1, 2, 3), cVector3(1, 2, 3), cVector3(NAN, 30, 5), cVector3(NAN, 30, 5), 7, 0,
         0},
        {1, cVector3(1, 2, 3), cVector3(1, 2, 3), cVector3(20, -30, 5), cVector3(20, -30, 5), 31,
         -0.0f, 0},
        {1, g_vectorZero, g_vectorZero, cVector3(1e30f, 0, 0), cVector3(1e30f, 0, 0), 1, 0, 0},
        {4, cVector3(1, 1, 1), cVector3(1, 1, 1), g_vectorZero, g_vectorZero, 10, 0, 0},
        // Standing at signed zeros (the way back -0 on one axis, +0 on all) and at infinity
        // (no way back at all), the box's offsets -0.
        {1, cVector3(-0.0f, 0, 0), g_vectorZero, g_vectorZero, g_vectorZero, 8, 0, 0},
        {1, cVector3(-0.0f, -0.0f, -0.0f), cVector3(-0.0f, -0.0f, -0.0f), g_vectorZero,
         g_vectorZero, 8, 0, 0},
        {1, cVector3(INFINITY, 0, 0), cVector3(INFINITY, 0, 0), g_vectorZero, g_vectorZero, 8, 0,
         0},
        {1, cVector3(-0.0f, -0.0f, -0.0f), cVector3(-0.0f, -0.0f, -0.0f), g_vectorZero,
         g_vectorZero, 16, 0, 6},
    };
    std::vector<tCase> all(std::begin(cases), std::end(cases));
    // Every tweak on both velocity kinds, with no span and with one, spread back along a way.
    for (const int tweak : {1, 2, 3, 4, 5})
        for (const int effect : {0, 1})
            for (const float span : {0.0f, 0.5f})
                all.push_back({effect, cVector3(1, 2, 3), cVector3(0, 2, 3), cVector3(10, 30, 5),
                               cVector3(10, 30, 5), effect == 0 ? 16 : 32, span, tweak});
    // Both lane widths: with SSE2 alone the ranges take the generator's draws in full.
    const int saved = g_fxTrigLanes;
    for (const int width : LaneWidths())
        for (const auto& k : all)
            for (unsigned seed : {1u, 4242u})
            {
                g_fxTrigLanes = width;
                cObjFXPSSystem* s = New();
                s->Init(k.pos, k.angle, 0, uint8_t(k.effect));
                if (k.tweak == 1)
                {
                    s->m_keyMinLife.Clear();
                    s->m_keyMaxLife.Clear();
                    s->m_keyRotAdd.AddKey(-1.0f, 5.0f);
                    s->m_keyRotAdd.AddKey(1.0f, 7.0f);
                }
                else if (k.tweak == 2)
                {
                    s->m_nFlip = 2;
                    s->m_bRotation = 1;
                    s->m_fMinRotation = -50.0f;
                    s->m_fMaxRotation = -10.0f;
                    s->m_keyRotAdd.AddKey(-2.0f, -3.0f);
                    s->m_keyRotAdd.AddKey(2.0f, 9.0f);
                    s->m_keySize.Clear();
                    s->m_keySize.AddKey(-1.0f, 0.5f);
                    s->m_keySize.AddKey(1.0f, 1.5f);
                }
                else if (k.tweak == 4)
                {
                    s->m_keyMinLife.Clear();
                    s->m_keyMaxLife.Clear();
                    s->m_keySize.Clear();
                    s->m_keySize.AddKey(-1.0f, 0.5f);
                    s->m_keySize.AddKey(1.0f, 1.5f);
                    s->m_keyRotAdd.AddKey(-1.0f, 5.0f);
                    s->m_keyRotAdd.AddKey(0.0f, INFINITY);
                }
                else if (k.tweak == 5)
                {
                    s->m_bRotation = 1;
                    s->m_fMinRotation = -0.0f;
                    s->m_fMaxRotation = -0.0f;
                    s->m_keyRotAdd.Clear();
                    s->m_keyRotAdd.AddKey(0.0f, 3.0f);
                }
                else if (k.tweak == 6)
                    s->m_keySize.Clear();
                else if (k.tweak == 3)
                {
                    s->m_bCollision = 1;
                    s->m_nFrictionType = 3;
                    s->m_force.Set(INFINITY, -1e38f, 0.0f);
                }
                s->m_bAutoSpawn = 0;
                s->m_prevPos = k.prevPos;
                s->m_prevAngle = k.prevAngle;
                srand(seed);
                tAABB bound = s->m_bound;
                s->Spawn(k.count, k.span);
                ASSERT_EQ(s->m_nParticles, k.count);
                srand(seed);
                for (int i = 0; i < k.count; ++i)
                {
                    const tFXParticle want = BurstParticle(*s, i, k.count, k.span);
                    const tFXParticle& got = s->m_pParticles[i];
                    for (int c = 0; c < 3; ++c)
                    {
                        ASSERT_TRUE(SameBits(got.pos[c], want.pos[c]))
                            << k.effect << " particle " << i << " pos " << got.pos[c] << " "
                            << want.pos[c];
                        ASSERT_TRUE(SameBits(got.vel[c], want.vel[c]))
                            << k.effect << " particle " << i << " vel " << got.vel[c] << " "
                            << want.vel[c];
                    }
                    ASSERT_TRUE(SameBits(got.fRotation, want.fRotation)) << k.effect << " " << i;
                    ASSERT_EQ(got.nFlip, want.nFlip);
                    ASSERT_TRUE(SameBits(got.fScale, want.fScale)) << k.effect << " " << i;
                    ASSERT_TRUE(SameBits(got.fLife, want.fLife)) << k.effect << " " << i;
                    ASSERT_TRUE(SameBits(got.fAge, want.fAge)) << k.effect << " " << i;
                    ASSERT_TRUE(SameBits(got.fSize, want.fSize)) << k.effect << " " << i;
                    FXWidenBounds(bound, got.pos, cVector3(got.fSize, got.fSize, got.fSize));
                }
                // The bounds grown by each particle in turn.
                for (int c = 0; c < 3; ++c)
                {
                    EXPECT_TRUE(SameBits(s->m_bound.m_min[c], bound.m_min[c])) << k.effect;
                    EXPECT_TRUE(SameBits(s->m_bound.m_max[c], bound.m_max[c])) << k.effect;
                }
                // The burst drew exactly what the evaluation drew.
                const int next = rand();
                srand(seed);
                s->m_nParticles = 0;
                s->Spawn(k.count, k.span);
                EXPECT_EQ(rand(), next);
                Free(s);
            }
    g_fxTrigLanes = saved;
}

// A burst larger than the pool's free room adds only what fits, after the particles already
// alive, each as the float evaluation gives it; the rest are drawn all the same, so the generator
// ends where a burst that fits would leave it. A system without an array adds nothing.
TEST_F(FXParticles, BurstsBeyondThePoolDrawEveryParticleAndAddWhatFits)
{
    const struct
    {
        int alive;    // particles already in the pool of 16
        int count;    // the burst
        bool noArray; // the pool has no array
        int expected; // particles afterwards
    } cases[] = {
        {0, 16, false, 16}, {0, 40, false, 16}, {5, 16, false, 16}, {15, 3, false, 16},
        {16, 4, false, 16}, {3, 70, false, 16}, {0, 8, true, 0},
    };
    for (const float span : {0.5f, 0.0f})
        for (const auto& c : cases)
        {
            cObjFXPSSystem* s = New();
            s->Init(cVector3(1, 2, 3), cVector3(10, 30, 5), 0, uint8_t(0));
            ASSERT_EQ(s->m_nMaxParticles, 16);
            s->m_bAutoSpawn = 0;
            s->m_prevPos = cVector3(0, 1, 2);
            s->m_prevAngle = cVector3(0, 20, 5);
            tFXParticle* array = s->m_pParticles;
            if (c.noArray)
                s->m_pParticles = nullptr;
            s->m_nParticles = c.alive;
            const tFXParticle marker{};
            for (int i = 0; i < c.alive; ++i)
                s->m_pParticles[i] = marker;
            srand(11);
            s->Spawn(c.count, span);
            const int next = rand();
            EXPECT_EQ(s->m_nParticles, c.expected) << c.alive << " " << c.count;
            srand(11);
            for (int i = 0; i < c.count; ++i)
            {
                const tFXParticle want = BurstParticle(*s, i, c.count, span);
                const int at = c.alive + i;
                if (c.noArray || at >= c.expected)
                    continue;
                const tFXParticle& got = s->m_pParticles[at];
                for (int k = 0; k < 3; ++k)
                {
                    ASSERT_TRUE(SameBits(got.pos[k], want.pos[k])) << c.alive << " " << i;
                    ASSERT_TRUE(SameBits(got.vel[k], want.vel[k])) << c.alive << " " << i;
                }
                ASSERT_TRUE(SameBits(got.fLife, want.fLife)) << c.alive << " " << i;
                ASSERT_TRUE(SameBits(got.fSize, want.fSize)) << c.alive << " " << i;
            }
            // Every particle was drawn, added or not.
            EXPECT_EQ(rand(), next) << c.alive << " " << c.count;
            for (int i = 0; i < c.alive; ++i)
                EXPECT_EQ(std::memcmp(&s->m_pParticles[i], &marker, sizeof marker), 0) << i;
            s->m_pParticles = array;
            Free(s);
        }
}

// The owner links a system into the world right after its start, before its first step, and
// again after each frame: its bounds must be where it is. A burst's bounds hold every particle's
// cube; a system with nothing alive, after its start or a frame, is the point where it stands,
// not the world's origin; the local bounds follow.
TEST_F(FXParticles, AStartedSystemHasItsBoundsBeforeItsFirstStep)
{
    const cVector3 at(5.0f, 1.0f, 7.0f);
    auto expectPoint = [&](const cObjFXPSSystem* s)
    {
        for (int c = 0; c < 3; ++c)
        {
            EXPECT_EQ(s->m_bound.m_min[c], at[c]);
            EXPECT_EQ(s->m_bound.m_max[c], at[c]);
            EXPECT_EQ(s->m_localBound.m_min[c], 0.0f);
            EXPECT_EQ(s->m_localBound.m_max[c], 0.0f);
        }
    };
    cObjFXPSSystem* steady = New();
    steady->Init(at, g_vectorZero, 0, uint8_t(2));
    ASSERT_EQ(steady->m_nParticles, 0);
    expectPoint(steady);
    Free(steady);

    cObjFXPSSystem* burst = New();
    burst->Init(at, cVector3(10, 30, 5), 16, uint8_t(0));
    ASSERT_EQ(burst->m_nParticles, 16);
    for (int i = 0; i < burst->m_nParticles; ++i)
    {
        const tFXParticle& p = burst->m_pParticles[i];
        for (int c = 0; c < 3; ++c)
        {
            EXPECT_LE(burst->m_bound.m_min[c], p.pos[c] - p.fSize);
            EXPECT_GE(burst->m_bound.m_max[c], p.pos[c] + p.fSize);
        }
    }
    for (int c = 0; c < 3; ++c)
    {
        EXPECT_EQ(burst->m_localBound.m_min[c], burst->m_bound.m_min[c] - at[c]);
        EXPECT_EQ(burst->m_localBound.m_max[c], burst->m_bound.m_max[c] - at[c]);
        // The box jitter of the effect is at most 0.3 and the sizes at most 1.5.
        EXPECT_GT(burst->m_bound.m_min[c], at[c] - 2.0f);
        EXPECT_LT(burst->m_bound.m_max[c], at[c] + 2.0f);
    }
    Free(burst);

    // After frames that leave nothing alive: still where it stands.
    cObjFXPSSystem* sparse = New();
    sparse->Init(at, g_vectorZero, 0, uint8_t(2));
    sparse->Update(0.05f); // half a particle due at 10 a second
    ASSERT_EQ(sparse->m_nParticles, 0);
    cObjFXPSSystem* brief = New();
    brief->Init(at, g_vectorZero, 4, uint8_t(6));
    brief->Update(0.0f); // particles without a life go at once
    ASSERT_EQ(brief->m_nParticles, 0);
    expectPoint(sparse);
    expectPoint(brief);
    Free(sparse);
    Free(brief);
}

// The effect's name is kept in the system itself; a placed system's longer key name is its own
// allocation, and a start by that name keeps it.
TEST_F(FXParticles, NamesOfEveryLengthSurviveStarts)
{
    cObjFXPSSystem* s = New();
    s->Init(g_vectorZero, g_vectorZero, 1, uint8_t(1));
    EXPECT_STREQ(s->m_scriptName, "cone_burst");
    s->Init(g_vectorZero, g_vectorZero, 1, "Twin");
    EXPECT_STREQ(s->m_scriptName, "Twin");
    const std::string longName(100, 'x');
    ASSERT_EQ(s->ParseKey("script name", longName.c_str()), 1);
    s->Init(g_vectorZero, g_vectorZero, 1, s->m_scriptName);
    EXPECT_EQ(std::string(s->m_scriptName), longName);
    ASSERT_EQ(s->ParseKey("script name", "box_burst"), 1);
    s->Init(g_vectorZero, g_vectorZero, 2, s->m_scriptName);
    EXPECT_STREQ(s->m_scriptName, "box_burst");
    EXPECT_EQ(s->m_nParticles, 2);
    s->Init(g_vectorZero, g_vectorZero, 2, s->m_scriptName);
    EXPECT_STREQ(s->m_scriptName, "box_burst");
    EXPECT_EQ(s->m_nParticles, 2);
    Free(s);
}

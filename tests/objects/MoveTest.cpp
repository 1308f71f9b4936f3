// Character movement, stance and body animation: the move table, the landing and footstep
// surface tables, LookAt and FaceAt, the lean timings, the ladder frame, the SetMove rules and
// the refusals of the directional moves; then on a built level with real physics: walking,
// running and strafing, crouching under a low ceiling, jumps with their landing surface, falls
// from ledges with their damage, water, and never ending inside solid.
#include "ObjectsTestSupport.h"
#include "foundation/io/FrameTime.h"
#include "model/ModelData.h"
#include "objects/character/CharacterInternal.h"
#include "physics/PhysObj.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>

using namespace objtest;

namespace
{
const char* const kRoom = "room 0 0 0 1024 512 1024\ncontents 2 1\nno sky\nno light\nvis none\n";

// The name of the animation the character's model plays now.
std::string PlayingAnim(cObjCharacter* c)
{
    if (!c->m_model || c->m_model->GetCurrentAnim() < 0)
        return "";
    const char* name = c->m_model->GetAnimName(c->m_model->GetCurrentAnim());
    return name ? name : "";
}
} // namespace

// Every move id: its animation, its crouched variant for ids 1 to 9, none for 0, 10 and above
// 80; bit 30 is ignored for the name.
TEST(Move, MoveTable)
{
    std::string names[81];
    const char* const first[] = {"idle",
                                 "walk",
                                 "walk_back",
                                 "run",
                                 "run_back",
                                 "strafe_left",
                                 "strafe_right",
                                 "run_strafe_left",
                                 "run_strafe_right",
                                 nullptr,
                                 "idle_unarmed",
                                 "walk_unarmed",
                                 "run_unarmed",
                                 "walk_back_unarmed",
                                 "run_back_unarmed"};
    for (int id = 1; id <= 15; ++id)
        names[id] = first[id - 1] ? first[id - 1] : "";
    for (int id = 16; id <= 25; ++id)
        names[id] = "idle_" + std::to_string(id - 15);
    for (int id = 26; id <= 37; ++id)
        names[id] = "fright_" + std::to_string(id - 26);
    for (int id = 38; id <= 44; ++id)
        names[id] = "conversation_" + std::to_string(id - 37);
    const char* const later[] = {
        "jump_prepare",       "jump_up",        "jump_pose",       "jump_landed",
        "left_arm",           "right_arm",      "left_forearm",    "right_forearm",
        "left_leg",           "right_leg",      "left_thigh",      "right_thigh",
        "shoot_torso",        "left_arm_loop",  "right_arm_loop",  "left_forearm_loop",
        "right_forearm_loop", "left_leg_loop",  "right_leg_loop",  "left_thigh_loop",
        "right_thigh_loop",   "torso_loop",     "death_head",      "death_left_arm",
        "death_right_arm",    "death_left_leg", "death_right_leg", "death_torso",
        "death_ref"};
    for (int id = 45; id <= 73; ++id)
        names[id] = later[id - 45];
    for (int id = 74; id <= 77; ++id)
        names[id] = "fright_" + std::to_string(id - 62);
    for (int id = 78; id <= 80; ++id)
        names[id] = "custom_" + std::to_string(id - 77);

    for (int id = -1; id <= 82; ++id)
    {
        const std::string expected = id >= 1 && id <= 80 ? names[id] : "";
        for (int crouched = 0; crouched < 2; ++crouched)
        {
            std::string want = expected;
            if (crouched && id >= 1 && id <= 9)
                want += "_crouch";
            for (const int bit : {0, kMoveIdKeepBit})
            {
                const char* got = GetMoveAnimationName(id | bit, crouched);
                EXPECT_EQ(got ? std::string(got) : std::string(), want)
                    << id << " crouched " << crouched << " bit " << bit;
            }
        }
    }
}

// The landing sound slot and the footstep group of each surface type.
TEST(Move, SurfaceTables)
{
    // Landing slots: 0 concrete, 1 default, 2 grass, 3 gravel, 4 metal, 5 wood.
    const int landing[] = {1, 5, 0, 0, 4, 1, 1, 1, 0, 4, 0, 1, 0, 3, 1, 1, 2, 1, 1, 1};
    // Footstep groups: 0 default, 1 concrete, 2 metal, 3 grass, 4 wood, 5 gravel.
    const int steps[] = {1, 4, 1, 1, 2, 0, 0, 0, 1, 2, 1, 0, 1, 5, 0, 0, 3, 0, 0, 0};
    for (int type = 0; type < 20; ++type)
    {
        EXPECT_EQ(GetLandingSoundSlot(type), landing[type]) << type;
        EXPECT_EQ(GetStepGroupOfSurface(type), steps[type]) << type;
    }
    EXPECT_EQ(GetLandingSoundSlot(-1), 1);
    EXPECT_EQ(GetStepGroupOfSurface(255), 0);
}

// LookAt and FaceAt against atan2 evaluated here; the lean reaches 27 within 0.5 s at 70 a
// second and comes back in 27/70 s without crossing 0; on a ladder pitch 30 moves with pitch 1.
TEST(Move, LookFaceLeanLadder)
{
    const double saved = g_frameTime;
    cObjCharacter c;
    c.m_pos.Set(0, 0, 0);
    cVector3 gun;
    c.GetGunPos(gun);
    c.LookAt(cVector3(gun.x, gun.y - 10.0f, gun.z + 10.0f));
    EXPECT_NEAR(c.m_angle.x, 45.0f, 1e-4f);
    EXPECT_NEAR(c.m_angle.y, 0.0f, 1e-4f);
    EXPECT_EQ(c.m_angle.z, 0.0f);
    c.LookAt(cVector3(gun.x + 3.0f, gun.y + 4.0f, gun.z));
    EXPECT_NEAR(c.m_angle.x, -std::atan2(4.0, 3.0) * 57.295776, 1e-4);
    EXPECT_NEAR(c.m_angle.y, 90.0f, 1e-4f);
    c.LookAt(gun);
    EXPECT_EQ(c.m_angle.x, 0.0f);
    EXPECT_EQ(c.m_angle.y, 0.0f);
    c.LookAt(cVector3(gun.x, gun.y - 5.0f, gun.z));
    EXPECT_NEAR(c.m_angle.x, 90.0f, 1e-4f);

    const struct
    {
        cVector3 at;
        float yaw;
    } faces[] = {{{0, 5, 7}, 0.0f},
                 {{0, -2, -7}, 180.0f},
                 {{4, 0, 0}, 90.0f},
                 {{-1, 0, 1}, -45.0f},
                 {{0, 9, 0}, 0.0f}};
    for (const auto& f : faces)
    {
        c.m_angle.Set(12, 77, 3);
        c.FaceAt(f.at);
        EXPECT_NEAR(c.m_angle.y, f.yaw, 1e-4f) << f.at.x << "," << f.at.z;
        EXPECT_EQ(c.m_angle.x, 12.0f);
        EXPECT_EQ(c.m_angle.z, 3.0f);
    }

    // Lean: 0.1 s steps; the limit is reached by 0.4 s and held.
    c.m_angle.Set(0, 0, 0);
    g_frameTime = 0.1;
    const float left[] = {7, 14, 21, 27, 27};
    for (float roll : left)
    {
        c.Lean(1);
        EXPECT_NEAR(c.m_angle.z, roll, 1e-4f);
    }
    // Back: 27/70 s in 0.01 s steps is 38.57 steps: at 0 after the 39th, never below.
    g_frameTime = 0.01;
    int steps = 0;
    while (c.m_angle.z > 0.0f && steps < 100)
    {
        c.Lean(3);
        ++steps;
        EXPECT_GE(c.m_angle.z, 0.0f);
    }
    EXPECT_EQ(steps, 39);
    c.Lean(3);
    EXPECT_EQ(c.m_angle.z, 0.0f);
    g_frameTime = 0.1;
    for (int i = 0; i < 5; ++i)
        c.Lean(2);
    EXPECT_NEAR(c.m_angle.z, -27.0f, 1e-4f);
    c.Lean(3);
    EXPECT_NEAR(c.m_angle.z, -20.0f, 1e-4f);
    c.m_bWeep = 1;
    c.Lean(3);
    EXPECT_NEAR(c.m_angle.z, -20.0f, 1e-4f);
    c.m_bWeep = 0;

    // Ladder: pitch 30 gives a movement pitch of 0, which becomes 1.
    c.m_angle.Set(30, 90, 0);
    c.m_bOnLadder = 1;
    c.m_fLadderTimer = 0.0f;
    c.m_nWalkMode = WALK_MODE_RUN;
    cMatrix3 frame;
    c.AdjustPlayerAngle(frame);
    const double p = 1.0 * M_PI / 180.0;
    EXPECT_NEAR(frame.m[2][0], std::cos(p), 1e-5);
    EXPECT_NEAR(frame.m[2][1], -std::sin(p), 1e-5);
    EXPECT_NEAR(frame.m[2][2], 0.0, 1e-5);
    EXPECT_EQ(c.m_nWalkMode, WALK_MODE_WALK);
    EXPECT_EQ(c.m_bOnLadder, 1);
    c.m_fLadderTimer = 0.07f;
    c.AdjustPlayerAngle(frame);
    EXPECT_EQ(c.m_bOnLadder, 0);
    // Off the ladder and not flying: the yaw alone.
    c.m_angle.Set(40, 90, 0);
    c.AdjustPlayerAngle(frame);
    EXPECT_NEAR(frame.m[2][0], 1.0, 1e-5);
    EXPECT_NEAR(frame.m[2][1], 0.0, 1e-5);
    g_frameTime = saved;
}

// SetMove's substitutions and its once-only start; the refusals of the directional moves; the
// run-strafe animations as a table.
TEST(Move, SetMoveAndDirections)
{
    cScene scene(kRoom);
    cObjCharacter* c = scene.SpawnAs<cObjCharacter>("obj_character", cVector3(5, 0, 5));
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->HasWeaponArmed(), 0);

    // Unarmed and standing: run is "run_unarmed" (13); crouched it is "run_crouch" (4).
    c->SetMove(4);
    EXPECT_EQ(c->GetMoveState(), 13);
    EXPECT_EQ(PlayingAnim(c), "run_unarmed");
    c->Crouch(1);
    c->SetMove(4);
    EXPECT_EQ(c->GetMoveState(), 4);
    EXPECT_EQ(PlayingAnim(c), "run_crouch");
    c->Crouch(0);
    // Bit 30 stays in the state.
    c->SetMove(46 | kMoveIdKeepBit);
    EXPECT_EQ(c->GetMoveState(), 46 | kMoveIdKeepBit);
    EXPECT_EQ(PlayingAnim(c), "jump_up");
    // An id without animation answers 0 and is kept.
    EXPECT_EQ(c->SetMove(10), 0);
    EXPECT_EQ(c->GetMoveState(), 10);
    EXPECT_EQ(PlayingAnim(c), "jump_up");
    // Idle twice starts once: the second call answers 1 with nothing to change.
    c->SetMove(1);
    EXPECT_EQ(c->SetMove(1), 1);
    EXPECT_EQ(PlayingAnim(c), "idle_unarmed");

    // Forward is refused while moving backward, backward while moving forward; Stop clears both.
    c->SetWalkMode(WALK_MODE_WALK);
    c->Backward();
    EXPECT_EQ(c->m_nWalkFlags & WALK_MOVING, WALK_BACKWARD);
    c->Forward();
    EXPECT_EQ(c->m_nWalkFlags & WALK_MOVING, WALK_BACKWARD);
    c->Stop(0);
    EXPECT_EQ(c->m_nWalkFlags, 0);
    c->Forward();
    c->Backward();
    EXPECT_EQ(c->m_nWalkFlags & WALK_MOVING, WALK_FORWARD);
    c->Stop(0);

    // The strafe animations: running forward then strafing plays the run strafe (unarmed the
    // forward run is the unarmed run); walking forward then strafing keeps the walk unless
    // crouched.
    const struct
    {
        int mode, crouch, strafe;
        const char* anim;
    } cases[] = {{WALK_MODE_RUN, 0, 1, "run_strafe_left"},
                 {WALK_MODE_RUN, 0, 2, "run_strafe_right"},
                 {WALK_MODE_WALK, 0, 1, "walk_unarmed"},
                 {WALK_MODE_WALK, 0, 2, "walk_unarmed"},
                 {WALK_MODE_WALK, 1, 1, "strafe_left_crouch"},
                 {WALK_MODE_RUN, 1, 2, "run_strafe_right_crouch"}};
    for (const auto& k : cases)
    {
        c->Stop(0);
        c->Crouch(k.crouch);
        c->SetWalkMode(k.mode);
        c->Forward();
        if (k.strafe == 1)
            c->StrafeLeft();
        else
            c->StrafeRight();
        EXPECT_EQ(PlayingAnim(c), k.anim) << k.mode << " " << k.crouch << " " << k.strafe;
    }
    c->Stop(0);
    c->Crouch(0);
}

// On the level with real physics: walking and running carry the body along the view, strafing
// sideways; under a ceiling 1.5 high the character stays crouched; it never ends in solid.
TEST(Move, WalkRunStrafeAndHeadroom)
{
    // A room 10 x 10 and, off its +x side, a corridor 1.5 high.
    cScene scene("room 0 0 0 1000 400 1000\ncorridor 1000 0 300 1600 150 700\ncontents 2 1\n"
                 "no sky\nno light\nvis none\n");
    cObjCharacter* c = scene.SpawnAs<cObjCharacter>("obj_character", cVector3(2, 0, 2));
    ASSERT_NE(c, nullptr);
    scene.Frames(30);
    const cVector3 start = c->m_pos;
    auto inSolid = [&]
    { return scene.m_tree.PointInSolid(VectorAdd(c->m_pos, cVector3(0, 0.5f, 0)), 1) != 0; };
    auto hold = [&](void (cObjCharacter::*move)(), int frames)
    {
        for (int i = 0; i < frames; ++i)
        {
            (c->*move)();
            scene.Frame();
            ASSERT_FALSE(inSolid()) << "frame " << i;
        }
        c->Stop(0);
        scene.Frames(10);
    };
    c->m_angle.Set(0, 0, 0);
    c->SetWalkMode(WALK_MODE_WALK);
    hold(&cObjCharacter::Forward, 60);
    const float walked = c->m_pos.z - start.z;
    EXPECT_GT(walked, 0.5f);
    EXPECT_NEAR(c->m_pos.x, start.x, 0.05f);
    const float z = c->m_pos.z;
    c->SetWalkMode(WALK_MODE_RUN);
    hold(&cObjCharacter::Forward, 60);
    EXPECT_GT(c->m_pos.z - z, walked * 1.2f);
    // Facing +z, a left strafe goes to +x (the view's right is -x).
    const float x = c->m_pos.x;
    c->SetWalkMode(WALK_MODE_WALK);
    hold(&cObjCharacter::StrafeLeft, 40);
    EXPECT_GT(std::fabs(c->m_pos.x - x), 0.3f);
    EXPECT_NEAR(c->m_pos.y, start.y, 0.05f);

    // Into the corridor crouched; standing up fails there and the character stays crouched.
    c->m_pos.Set(8.5f, c->m_pos.y, 5.0f);
    c->m_physModel->SetPosition(VectorAdd(c->m_pos, cVector3(0, 0.85f, 0)));
    scene.Frames(5);
    ASSERT_EQ(c->Crouch(1) >= 0, true);
    EXPECT_EQ(c->m_bCrouch, 1);
    c->m_angle.Set(0, 90, 0);
    hold(&cObjCharacter::Forward, 240);
    ASSERT_GT(c->m_pos.x, 11.0f) << "the crouched character did not enter the corridor";
    EXPECT_EQ(c->CanStandUp(), 0);
    c->Crouch(0);
    EXPECT_EQ(c->m_bCrouch, 1);
    scene.Frames(10);
    EXPECT_FALSE(inSolid());
    // Back in the room it stands.
    c->m_angle.Set(0, 270, 0);
    hold(&cObjCharacter::Forward, 240);
    ASSERT_LT(c->m_pos.x, 9.5f);
    EXPECT_EQ(c->CanStandUp(), 1);
    c->Crouch(0);
    EXPECT_EQ(c->m_bCrouch, 0);
}

// A jump runs its three phases and lands with the sound of the floor's surface; in water there
// is no landing sound. Falls from ledges 3, 5, 8 and 10 high deal the damage of the landing speed.
TEST(Move, JumpsAndFalls)
{
    const struct
    {
        int material;
        int slot;
    } floors[] = {{13, 3}, {1, 5}, {0, 1}};
    for (const auto& f : floors)
    {
        cScene scene(kRoom, "floor=" + std::to_string(f.material));
        cObjCharacter* c = scene.SpawnAs<cObjCharacter>("obj_character", cVector3(5, 0, 5));
        ASSERT_NE(c, nullptr);
        scene.Frames(20);
        EXPECT_EQ(c->PlayLandingSound(), f.slot) << f.material;
        c->Jump();
        EXPECT_EQ(c->m_jumpState, 1);
        int phases = 1, frames = 0;
        float top = c->m_pos.y;
        while ((c->m_nWalkFlags & WALK_JUMPING) && frames < 600)
        {
            const int before = c->m_jumpState;
            scene.Frame();
            ++frames;
            top = std::max(top, c->m_pos.y);
            if (c->m_jumpState != before)
            {
                EXPECT_EQ(c->m_jumpState, before + 1);
                ++phases;
            }
        }
        EXPECT_EQ(phases, 3) << f.material;
        EXPECT_EQ(c->m_nWalkFlags & WALK_JUMPING, 0);
        EXPECT_GT(top, 0.2f) << "the body never left the ground";
        EXPECT_EQ(c->GetMoveState(), 11);
    }

    // Water: the landing sound is skipped.
    {
        cScene scene("room 0 0 0 1024 512 1024\nwater 0 0 0 1024 200 1024\ncontents 2 1\n"
                     "no sky\nno light\nvis none\n");
        cObjCharacter* c = scene.SpawnAs<cObjCharacter>("obj_character", cVector3(5, 0, 5));
        ASSERT_NE(c, nullptr);
        scene.Frames(20);
        EXPECT_EQ(c->m_bInWater, 1);
        EXPECT_EQ(c->PlayLandingSound(), -1);
    }

    // Ledges 3, 5, 8 and 10 high side by side, a character on each: the damage of each landing
    // is that of its speed; 3 units is harmless, 10 kills.
    const int heights[] = {3, 5, 8, 10};
    std::string level = "room 0 0 0 2000 1200 1000\n";
    for (int i = 0; i < 4; ++i)
        level += "crate " + std::to_string(100 + 450 * i) + " 0 100 " +
                 std::to_string(300 + 450 * i) + " " + std::to_string(heights[i] * 100) + " 300\n";
    cScene scene(level + "contents 2 1\nno sky\nno light\nvis none\n");
    cObjCharacter* who[4];
    float speed[4] = {}, health[4];
    for (int i = 0; i < 4; ++i)
    {
        who[i] = scene.SpawnAs<cObjCharacter>(
            "obj_character", cVector3(2.0f + 4.5f * float(i), float(heights[i]) + 0.01f, 2.0f));
        ASSERT_NE(who[i], nullptr);
        health[i] = 100.0f;
    }
    scene.Frames(10);
    for (int i = 0; i < 4; ++i)
    {
        ASSERT_NEAR(who[i]->m_pos.y, float(heights[i]), 0.1f) << "not standing on the ledge";
        // Off the edge towards +z.
        who[i]->m_angle.Set(0, 0, 0);
    }
    for (int frame = 0; frame < 240; ++frame)
    {
        float landing[4];
        for (int i = 0; i < 4; ++i)
        {
            cObjCharacter* c = who[i];
            if (!c->m_bDead && c->m_pos.y > float(heights[i]) - 0.5f)
                c->Forward();
            else if (!c->m_bDead)
                c->Stop(0);
            landing[i] = c->m_physModel->m_body->m_damage;
        }
        scene.Frame();
        for (int i = 0; i < 4; ++i)
            if (landing[i] > 0.0f && who[i]->m_health < health[i])
            {
                speed[i] = landing[i];
                EXPECT_NEAR(health[i] - who[i]->m_health, FallDamageOfSpeed(landing[i]), 1e-3f)
                    << heights[i];
                health[i] = who[i]->m_health;
            }
    }
    for (int i = 0; i < 4; ++i)
    {
        const float expectedSpeed = std::sqrt(2.0f * 9.81f * float(heights[i]));
        EXPECT_LT(who[i]->m_pos.y, 0.1f) << heights[i];
        if (heights[i] == 3)
        {
            EXPECT_EQ(who[i]->m_health, 100.0f);
        }
        else
        {
            EXPECT_NEAR(speed[i], expectedSpeed, expectedSpeed * 0.15f) << heights[i];
        }
        EXPECT_EQ(who[i]->m_bDead, heights[i] == 10 ? 1 : 0) << heights[i];
    }
}

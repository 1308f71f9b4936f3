// The player: view angles and the yaw kept in one turn, a scripted command stream (edges and
// levels, the binoculars, a dead player's respawn request, the weapon keys), the hurt rules of a
// human player (grace time, "god", pain spacing), tiredness and the aiming caps over scripted
// movement histories, zoom held back while running, give-all, and the dead player's eye.
#include "ObjectsTestSupport.h"
#include "WorldEntityTestSupport.h"
#include "foundation/debug/Memory.h"
#include "model/AnimControl.h"
#include "model/Bone.h"
#include "objects/GameData.h"
#include "objects/ObjectVars.h"
#include "objects/character/CharacterInternal.h"
#include "objects/mover/Movable.h"
#include "physics/Joint.h"
#include "physics/PhysObj.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace objtest;

namespace
{
const char* const kRoom = "room 0 0 0 1024 512 1024\ncontents 2 1\nno sky\nno light\nvis none\n";

PlayerCommand Command(uint32_t buttons, float pitch = 0.0f, float yaw = 0.0f, float roll = 0.0f)
{
    PlayerCommand c = {};
    c.m_buttons = buttons;
    c.m_pitch = pitch;
    c.m_yaw = yaw;
    c.m_roll = roll;
    return c;
}

void Send(cObjPlayer* player, uint32_t buttons, float pitch = 0.0f, float yaw = 0.0f)
{
    const PlayerCommand c = Command(buttons, pitch, yaw);
    player->SetCommand(&c);
}

// The console variables the player reads, restored after each test.
class cPlayerFlags
{
public:
    cPlayerFlags()
        : m_god(g_god), m_godTime(g_godTime), m_tired(g_playerTired), m_noClip(g_noClip),
          m_all(g_giveAllRequest), m_ammo(g_giveAmmoRequest)
    {
        g_god = 0;
        g_godTime = 2.0f;
        g_playerTired = 1;
        g_noClip = 0;
        g_giveAllRequest = g_giveAmmoRequest = 0;
    }
    ~cPlayerFlags()
    {
        g_god = m_god;
        g_godTime = m_godTime;
        g_playerTired = m_tired;
        g_noClip = m_noClip;
        g_giveAllRequest = m_all;
        g_giveAmmoRequest = m_ammo;
    }

private:
    int m_god;
    float m_godTime;
    int m_tired;
    int m_noClip;
    int m_all;
    int m_ammo;
};

// A player standing in the room, holding the item of the script name once its switch is done.
cObjPlayer* ArmedPlayer(cScene& scene, const char* weaponName, cObjEntityWeapon** weapon)
{
    cObjPlayer* p = scene.SpawnAs<cObjPlayer>("obj_player", cVector3(5, 0, 5));
    if (!p)
        return nullptr;
    cObjEntityItem* item = scene.MakeItem(weaponName);
    p->AddItem(item, 1);
    p->SwitchToWeapon(p->GetInventoryCount() - 1, 0);
    for (int i = 0; i < 20 && p->GetHandItem() != item; ++i)
        scene.Frame();
    *weapon = AsWeapon(item);
    return p;
}
} // namespace

// Pitch and roll come back into range; a left turn, arriving as a change near 360, keeps the yaw
// in one turn and exact over 100,000 commands.
TEST(Player, ClipViewAngle)
{
    const struct
    {
        float pitch, roll, pitchOut, rollOut;
    } cases[] = {{350, 0, -10, 0},   {100, 0, 90, 0},   {190, 0, -90, 0}, {-95, 0, -90, 0},
                 {45, 60, 45, 50},   {0, 300, 0, -50},  {0, 330, 0, -30}, {0, -70, 0, -50},
                 {89, 181, 89, -50}, {180, 180, 90, 50}};
    for (const auto& c : cases)
    {
        cObjPlayer p;
        p.m_angle.Set(c.pitch, 0.0f, c.roll);
        p.ClipViewAngle();
        EXPECT_FLOAT_EQ(p.m_angle.x, c.pitchOut) << c.pitch;
        EXPECT_FLOAT_EQ(p.m_angle.z, c.rollOut) << c.roll;
    }
    cObjPlayer p;
    for (int i = 0; i < 100000; ++i)
    {
        p.m_angle.y += 359.5f; // half a degree to the left
        p.ClipViewAngle();
        ASSERT_GE(p.m_angle.y, 0.0f);
        ASSERT_LT(p.m_angle.y, 360.0f);
    }
    // 50,000 degrees to the left: 360 - 50,000 mod 360 = 40.
    EXPECT_EQ(p.m_angle.y, 40.0f);
    p.m_angle.y = NAN;
    p.ClipViewAngle();
    EXPECT_EQ(p.m_angle.y, 0.0f);
}

// Jump acts on its edge, fire and reload on every command, the firing mode on its edge; the
// angle changes add up; "next weapon" switches the way SwitchPrevWeapon does.
TEST(Player, CommandEdgesAndLevels)
{
    cPlayerFlags flags;
    cScene scene(kRoom);
    cObjEntityWeapon* rifle = nullptr;
    cObjPlayer* p = ArmedPlayer(scene, "test_rifle", &rifle);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(rifle, nullptr);
    ASSERT_EQ(p->GetHandWeapon(), rifle);
    tWeaponLog* log = WeaponLog(rifle);
    ASSERT_NE(log, nullptr);
    rifle->m_pri->m_loaded = 30;
    scene.Frames(10);
    ASSERT_EQ(p->m_nWalkFlags & WALK_JUMPING, 0);

    // A view change of 10 up and 30 to the left.
    Send(p, 0, 350.0f, 330.0f);
    EXPECT_FLOAT_EQ(p->m_angle.x, -10.0f);
    EXPECT_FLOAT_EQ(p->m_angle.y, 330.0f);

    // Held jump: one jump, and no second one once it has ended while the key stays down.
    Send(p, BUTTON_JUMP);
    EXPECT_EQ(p->m_jumpState, 1);
    EXPECT_NE(p->m_nWalkFlags & WALK_JUMPING, 0);
    for (int i = 0; i < 400 && (p->m_nWalkFlags & WALK_JUMPING); ++i)
    {
        Send(p, BUTTON_JUMP);
        scene.Frame();
    }
    ASSERT_EQ(p->m_nWalkFlags & WALK_JUMPING, 0)
        << "the jump never ended: phase " << p->m_jumpState << " y " << p->m_pos.y << " bone "
        << (p->m_jumpBone ? p->m_jumpBone->GetAnimationStatus() : -1.0f);
    Send(p, BUTTON_JUMP);
    EXPECT_EQ(p->m_nWalkFlags & WALK_JUMPING, 0);
    Send(p, 0);
    Send(p, BUTTON_JUMP);
    EXPECT_NE(p->m_nWalkFlags & WALK_JUMPING, 0);
    for (int i = 0; i < 400 && (p->m_nWalkFlags & WALK_JUMPING); ++i)
        scene.Frame();

    // Fire and reload act on every command; the firing mode once while held.
    const int fires = log->m_fires, reloads = log->m_reloads, modes = log->m_fireModes;
    for (int i = 0; i < 5; ++i)
        Send(p, BUTTON_FIRE | BUTTON_RELOAD | BUTTON_FIRE_MODE);
    EXPECT_EQ(log->m_fires - fires, 5);
    EXPECT_EQ(log->m_reloads - reloads, 5);
    EXPECT_EQ(log->m_fireModes - modes, 1);
    EXPECT_EQ(rifle->m_recoilOn, 1);
    // Letting go of fire stops it.
    const int stops = log->m_stops;
    Send(p, 0);
    EXPECT_GT(log->m_stops, stops);

    // The night-vision key toggles its HUD bit on each edge.
    Send(p, BUTTON_NIGHT_VISION);
    Send(p, BUTTON_NIGHT_VISION);
    EXPECT_EQ(p->m_nHudItems & 0x01, 0x01);
    Send(p, 0);
    Send(p, BUTTON_NIGHT_VISION);
    EXPECT_EQ(p->m_nHudItems & 0x01, 0);
    // The flash light likewise.
    Send(p, BUTTON_FLASH_LIGHT);
    EXPECT_EQ(p->m_bFlashLight, 1);
    Send(p, BUTTON_FLASH_LIGHT);
    EXPECT_EQ(p->m_bFlashLight, 1);
    Send(p, 0);
}

// "next weapon" switches as SwitchPrevWeapon does and "previous weapon" as SwitchNextWeapon.
TEST(Player, NextAndPreviousWeaponKeys)
{
    cPlayerFlags flags;
    for (const uint32_t button : {uint32_t(BUTTON_NEXT_WEAPON), uint32_t(BUTTON_PREV_WEAPON)})
    {
        cScene scene(kRoom);
        cObjEntityWeapon* w1 = nullptr;
        cObjEntityWeapon* w2 = nullptr;
        cObjPlayer* a = ArmedPlayer(scene, "test_rifle", &w1);
        cObjPlayer* b = ArmedPlayer(scene, "test_rifle", &w2);
        ASSERT_TRUE(a && b);
        for (cObjPlayer* p : {a, b})
        {
            p->AddItem(scene.MakeItem("test_pistol"), 1);
            p->AddItem(scene.MakeItem("weapon_grenade"), 1);
        }
        Send(a, button);
        if (button == BUTTON_NEXT_WEAPON)
            b->SwitchPrevWeapon(0);
        else
            b->SwitchNextWeapon(0);
        EXPECT_NE(a->m_newWeapon, -1);
        EXPECT_EQ(a->m_newWeapon, b->m_newWeapon) << std::hex << button;
    }
}

// With the binoculars up the weapon keys are ignored and fire only stops; the binoculars key
// again brings the last weapon back. A dead player asks for a respawn on the fire edge only.
TEST(Player, BinocularsAndRespawnRequest)
{
    cPlayerFlags flags;
    cScene scene(kRoom);
    cObjEntityWeapon* rifle = nullptr;
    cObjPlayer* p = ArmedPlayer(scene, "test_rifle", &rifle);
    ASSERT_TRUE(p && rifle);
    rifle->m_pri->m_loaded = 30;
    tWeaponLog* log = WeaponLog(rifle);
    ASSERT_EQ(rifle->m_state, uint32_t(WEAPON_STATE_IDLE));

    Send(p, BUTTON_BINOCULARS);
    EXPECT_EQ(p->m_bHudItemsRequest, 1);
    for (int i = 0; i < 20 && !(p->m_nHudItems & 0x02); ++i)
    {
        Send(p, 0);
        scene.Frame();
    }
    ASSERT_EQ(p->m_nHudItems & 0x02, 0x02) << "the binoculars never came up";
    EXPECT_EQ(p->GetHandItem(), p->m_noWeapon);

    const int fires = log->m_fires, reloads = log->m_reloads;
    // The empty hands take the commands and do nothing with them.
    cObjEntityWeapon* hands = p->m_noWeapon;
    ASSERT_NE(dynamic_cast<cObjEntityWeaponNone*>(hands), nullptr);
    const uint32_t handState = hands->m_state;
    for (int i = 0; i < 3; ++i)
        Send(p, BUTTON_FIRE | BUTTON_RELOAD | BUTTON_FLASH_LIGHT);
    EXPECT_EQ(hands->m_state, handState);
    EXPECT_EQ(hands->m_fPrimary, 0);
    EXPECT_EQ(log->m_fires, fires);
    EXPECT_EQ(log->m_reloads, reloads);
    EXPECT_EQ(p->m_bFlashLight, 0);
    const int pending = p->m_newWeapon;
    Send(p, BUTTON_PRIMARY);
    EXPECT_EQ(p->m_newWeapon, pending);
    EXPECT_EQ(p->GetHandItem(), p->m_noWeapon);

    Send(p, BUTTON_BINOCULARS);
    EXPECT_EQ(p->m_nHudItems & 0x02, 0);
    for (int i = 0; i < 20 && p->GetHandItem() != rifle; ++i)
        scene.Frame();
    EXPECT_EQ(p->GetHandItem(), rifle);

    // Dead: the commands only ask for a respawn, on the fire edge.
    p->m_bDead = 1;
    const cVector3 angle = p->m_angle;
    Send(p, BUTTON_FORWARD, 10.0f, 10.0f);
    EXPECT_EQ(p->m_bNeedRespawn, 0);
    EXPECT_EQ(p->m_angle.x, angle.x);
    Send(p, BUTTON_FIRE);
    EXPECT_EQ(p->m_bNeedRespawn, 1);
    p->m_bNeedRespawn = 0;
    Send(p, BUTTON_FIRE);
    EXPECT_EQ(p->m_bNeedRespawn, 0);
    // Dead, the eye lies 0.5 over the feet.
    cVector3 eye;
    p->GetGunPos(eye);
    EXPECT_FLOAT_EQ(eye.y, p->m_pos.y + 0.5f);
    EXPECT_FLOAT_EQ(p->GetHeadHeight(), 0.5f);
    p->m_bDead = 0;
}

// The grace time after a spawn ignores hits; "god" lets through exactly what leaves 1 health;
// the pain rule spaces its cries more than 3 s apart.
TEST(Player, HurtRules)
{
    cPlayerFlags flags;
    cScene scene(kRoom);
    cObjPlayer* p = scene.SpawnAs<cObjPlayer>("obj_player", cVector3(5, 0, 5));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_physModel->m_colFlags, 24);
    const cVector3 at = p->m_pos, dir(0, 0, 1);

    p->m_lifeTime = 1.999;
    p->Hurt(50, nullptr, nullptr, at, dir, 1);
    EXPECT_EQ(p->m_health, 100.0f);
    p->m_lifeTime = 2.0;
    p->Hurt(10, nullptr, nullptr, at, dir, 1);
    EXPECT_EQ(p->m_health, 90.0f);

    g_god = 1;
    p->m_health = 100;
    p->Hurt(100, nullptr, nullptr, at, dir, 2);
    EXPECT_EQ(p->m_health, 100.0f);
    p->Hurt(99, nullptr, nullptr, at, dir, 1);
    EXPECT_EQ(p->m_health, 1.0f);
    p->Hurt(0.5f, nullptr, nullptr, at, dir, 1);
    EXPECT_EQ(p->m_health, 1.0f);
    EXPECT_EQ(p->m_bDead, 0);
    g_god = 0;

    // Pain: at 5 s, again at 7 s (2 s later: no second cry), then at 8.1 s (3.1 s: a second).
    p->m_health = 100;
    p->m_lastPainTime = -2.0f;
    const struct
    {
        double at;
        float lastPain;
    } hits[] = {{5.0, 5.0f}, {7.0, 5.0f}, {8.1, 8.1f}};
    for (const auto& h : hits)
    {
        p->m_lifeTime = h.at;
        p->Hurt(1, nullptr, nullptr, at, dir, 1);
        EXPECT_FLOAT_EQ(p->m_lastPainTime, h.lastPain) << h.at;
    }
    // A killing hit cries no pain.
    p->m_lifeTime = 20.0;
    p->Hurt(500, nullptr, nullptr, at, dir, 1);
    EXPECT_EQ(p->m_bDead, 1);
    EXPECT_FLOAT_EQ(p->m_lastPainTime, 8.1f);
    EXPECT_EQ(p->m_respawnTimer, 0.0f);
}

// Tiredness over a scripted history: running heavy fills it, above 100 running stops (the walk
// mode falls back to walking) until it is below 10 again; standing recovers 8 a second.
TEST(Player, Tiredness)
{
    cPlayerFlags flags;
    cScene scene(kRoom);
    cObjPlayer* p = scene.SpawnAs<cObjPlayer>("obj_player", cVector3(5, 0, 5));
    ASSERT_NE(p, nullptr);
    const float w = p->CalcTotalWeight();
    ASSERT_LT(w, 10.0f);

    // The three rises of the weight classes, evaluated here.
    const struct
    {
        float weight, rise;
    } rises[] = {{5.0f, 5.0f * 0.05f},
                 {15.0f, 5.0f * 0.15f + 0.6f},
                 {30.0f, 10.0f * 0.3f + 2.0f},
                 {70.0f, 30.0f * 0.3f + 2.0f}};
    tGameWeapon* knife = const_cast<tGameWeapon*>(FindWeaponDefinition("weapon_knife"));
    ASSERT_NE(knife, nullptr);
    const float knifeWeight = knife->m_weight;
    // The weight is the game data's: a heavy knife stands in for a full kit.
    auto carry = [&](float weight)
    {
        knife->m_weight = weight - (w - knifeWeight);
        return p->CalcTotalWeight();
    };
    for (const auto& r : rises)
    {
        ASSERT_NEAR(carry(r.weight), r.weight, 1e-4f);
        p->m_tired = 20.0f;
        p->m_nWalkFlags = WALK_FORWARD;
        p->m_nWalkMode = WALK_MODE_RUN;
        p->RefreshCaps(1.0f);
        EXPECT_NEAR(p->m_tired, 20.0f + r.rise, 1e-4f) << r.weight;
    }

    // Above 100 the running stops.
    carry(30.0f);
    p->m_tired = 99.0f;
    p->m_bCanRun = 1;
    p->SetWalkMode(WALK_MODE_RUN);
    p->m_nWalkFlags = WALK_FORWARD;
    p->RefreshCaps(1.0f);
    EXPECT_EQ(p->m_tired, 100.0f);
    EXPECT_EQ(p->m_bTired, 1);
    EXPECT_EQ(p->m_bCanRun, 0);
    EXPECT_EQ(p->m_nWalkMode, WALK_MODE_WALK);
    p->SetWalkMode(WALK_MODE_RUN);
    EXPECT_EQ(p->m_nWalkMode, WALK_MODE_WALK);
    knife->m_weight = knifeWeight;
    ASSERT_NEAR(p->CalcTotalWeight(), w, 1e-6f);

    // Walking recovers (40 - w) * dt * 0.02 + 0.3 a call; standing 8 a second.
    float expected = 100.0f;
    for (int i = 0; i < 10; ++i)
    {
        p->m_nWalkFlags = WALK_FORWARD;
        p->RefreshCaps(0.5f);
        expected -= (40.0f - w) * 0.5f * 0.02f + 0.3f;
        EXPECT_NEAR(p->m_tired, expected, 1e-3f);
        EXPECT_EQ(p->m_bCanRun, 0);
    }
    p->m_nWalkFlags = 0;
    while (p->m_tired >= 10.0f + 8.0f * 0.25f)
    {
        p->RefreshCaps(0.25f);
        EXPECT_EQ(p->m_bCanRun, 0);
    }
    p->RefreshCaps(0.25f);
    p->RefreshCaps(0.25f);
    EXPECT_LT(p->m_tired, 10.0f);
    EXPECT_EQ(p->m_bCanRun, 1);
    EXPECT_EQ(p->m_bTired, 0);
    p->SetWalkMode(WALK_MODE_RUN);
    EXPECT_EQ(p->m_nWalkMode, WALK_MODE_RUN);
    for (int i = 0; i < 10; ++i)
        p->RefreshCaps(1.0f);
    EXPECT_EQ(p->m_tired, 0.0f);

    // "playerTired" off: never tired.
    g_playerTired = 0;
    p->m_tired = 50.0f;
    p->m_nWalkFlags = WALK_FORWARD;
    p->RefreshCaps(1.0f);
    EXPECT_EQ(p->m_tired, 0.0f);
}

// The aiming caps over a scripted history of movement flags and walk modes, the values worked
// out by hand from the rules (empty hands: factor 8, recovery 10, moving floor 4); then the held
// weapon's own numbers and its copy of the caps.
TEST(Player, AimingCaps)
{
    cPlayerFlags flags;
    cObjPlayer p;
    p.m_bCanRun = 1;
    const struct
    {
        int flags, mode;
        float dt, caps;
    } steps[] = {
        {WALK_FORWARD, WALK_MODE_WALK, 0.1f, 7.0f},                      // start walking: 8 - 1
        {WALK_FORWARD, WALK_MODE_WALK, 0.1f, 6.0f},                      // decay
        {WALK_BACKWARD, WALK_MODE_WALK, 0.1f, 10.5f},                    // reversal: 12 - 1.5
        {WALK_BACKWARD | WALK_STRAFE_LEFT, WALK_MODE_RUN, 0.1f, 14.46f}, // strafe, running
        {WALK_STRAFE_RIGHT, WALK_MODE_RUN, 0.1f, 22.5f},                 // strafe reversal: 24
        {WALK_JUMPING, WALK_MODE_WALK, 0.1f, 14.5f},                     // jump: 16
        {0, WALK_MODE_WALK, 1.0f, 0.0f},                                 // still: down to 0
        {0, WALK_MODE_RUN, 0.1f, 10.5f},                                 // run starts: 12 - 1.5
        {WALK_FORWARD, WALK_MODE_RUN, 10.0f, 6.0f},                      // the running floor
    };
    for (const auto& s : steps)
    {
        p.m_nWalkFlags = s.flags;
        p.m_nWalkMode = s.mode;
        p.RefreshCaps(s.dt);
        EXPECT_NEAR(p.m_aimingCaps, s.caps, 1e-4f) << s.flags << " " << s.mode;
    }

    cScene scene(kRoom);
    cObjEntityWeapon* rifle = nullptr;
    cObjPlayer* armed = ArmedPlayer(scene, "test_rifle", &rifle);
    ASSERT_TRUE(armed && rifle);
    rifle->m_fCapsMoveFactor = 6.0f;
    rifle->m_fCapsRecovery = 20.0f;
    rifle->m_fCapsMoving = 2.0f;
    armed->m_nOldWalkFlags = 0;
    armed->m_bOldRun = 0;
    armed->m_nWalkFlags = WALK_FORWARD;
    armed->m_nWalkMode = WALK_MODE_WALK;
    armed->RefreshCaps(0.1f);
    EXPECT_NEAR(armed->m_aimingCaps, 3.0f, 1e-5f); // 6 - 0.1 x 20 x 1.5
    EXPECT_EQ(rifle->m_fAimingCaps, armed->m_aimingCaps);
    armed->RefreshCaps(1.0f);
    EXPECT_NEAR(armed->m_aimingCaps, 2.0f, 1e-5f); // the floor
}

// Running with a zoomed weapon holds the zoom back after 0.5 s of running; stopping or walking
// brings it back (half the largest factor without the automatic zoom).
TEST(Player, ZoomHeldBackWhileRunning)
{
    cPlayerFlags flags;
    cScene scene(kRoom);
    cObjEntityWeapon* rifle = nullptr;
    cObjPlayer* p = ArmedPlayer(scene, "test_rifle", &rifle);
    ASSERT_TRUE(p && rifle);
    rifle->m_nWeaponZoomMode = 2;
    rifle->m_fWeaponZoomFactorMax = 4.0f;
    // The zoom key zooms on its edge.
    Send(p, BUTTON_READY_WEAPON);
    EXPECT_EQ(rifle->bIsZoomed, 1);
    EXPECT_EQ(rifle->nZoomMode, 2);
    EXPECT_EQ(rifle->fZoomFactor, 4.0f);
    EXPECT_EQ(WeaponLog(rifle)->m_zoomOns, 1);
    // Let go without the automatic zoom: the mode becomes 255.
    Send(p, 0);
    EXPECT_EQ(rifle->nZoomMode, 255);
    rifle->nZoomMode = 2;

    const uint32_t run = BUTTON_FORWARD | BUTTON_RUN;
    int commands = 0;
    while (!rifle->bIsHolding && commands < 100)
    {
        Send(p, run);
        p->Update(0.1f);
        ++commands;
    }
    EXPECT_EQ(rifle->bIsHolding, 1);
    EXPECT_EQ(rifle->bIsZoomed, 0);
    EXPECT_EQ(rifle->bPlayerRun, 1);
    EXPECT_EQ(rifle->nOldZoomMode, 2);
    // The run time reaches 0.5 s at the sixth command (five updates of 0.1 s before it).
    EXPECT_EQ(commands, 6);
    Send(p, BUTTON_FORWARD);
    EXPECT_EQ(rifle->bIsHolding, 0);
    EXPECT_EQ(rifle->bIsZoomed, 1);
    EXPECT_EQ(rifle->bPlayerRun, 0);
    EXPECT_EQ(rifle->nZoomMode, 2);
    EXPECT_EQ(rifle->fZoomFactor, 2.0f);
    EXPECT_EQ(p->m_runTime, 0.0f);
}

// Give-all makes every registered weapon of the list the player lacks, then fills the weapons;
// names without a class give nothing. The console's requests are taken by the next update.
TEST(Player, GiveAll)
{
    cPlayerFlags flags;
    cScene scene(kRoom);
    cObjPlayer* p = scene.SpawnAs<cObjPlayer>("obj_player", cVector3(5, 0, 5));
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->GetInventoryCount(), 1); // the knife
    g_giveAllRequest = 1;
    p->Update(0.0f);
    EXPECT_EQ(g_giveAllRequest, 0);
    // Of the sixteen names, those with a class come (the knife is there already); the grenade is
    // a test class.
    const char* const kNames[] = {"weapon_m9",
                                  "weapon_rpgl",
                                  "weapon_mp_5s",
                                  "weapon_m47ar",
                                  "weapon_laserdesignator",
                                  "weapon_m870",
                                  "weapon_m25",
                                  "weapon_grenade",
                                  "weapon_radiobomb",
                                  "weapon_uzi",
                                  "weapon_grenadelauncer",
                                  "weapon_aalauncher",
                                  "weapon_m4",
                                  "weapon_udr",
                                  "weapon_laserbomb"};
    int made = 1;
    for (const char* name : kNames)
        made += cObjManager::GetClassIdByName(name) >= 0;
    ASSERT_GE(made, 9); // the firearms and the grenade at least
    const int count = p->GetInventoryCount();
    ASSERT_EQ(count, made);
    cObjEntityWeapon* grenade = AsWeapon(p->SearchItem("weapon_grenade"));
    ASSERT_NE(grenade, nullptr);
    EXPECT_EQ(grenade->GetAmmoCount(1), 1000);
    grenade->SetAmmo(3, 1);
    g_giveAmmoRequest = 1;
    p->Update(0.0f);
    EXPECT_EQ(g_giveAmmoRequest, 0);
    EXPECT_EQ(grenade->GetAmmoCount(1), 1000);
    EXPECT_EQ(p->GetInventoryCount(), count);
}

// Once spawned, a player with its items allocates nothing per frame: 1,000 commands and updates
// with walking, running, strafing, leaning, crouching and weapon switches, after one pass of
// the same script has loaded every animation it plays. A frame that completes a switch may
// borrow a block for the model's light refresh but gives it back within the frame.
TEST(Player, NoAllocationPerFrame)
{
    cPlayerFlags flags;
    cScene scene(kRoom);
    cObjEntityWeapon* rifle = nullptr;
    cObjPlayer* p = ArmedPlayer(scene, "test_rifle", &rifle);
    ASSERT_TRUE(p && rifle);
    p->AddItem(scene.MakeItem("test_pistol"), 1);
    SetMemoryStatistics(1);
    const uint32_t pattern[] = {BUTTON_FORWARD,
                                BUTTON_FORWARD | BUTTON_RUN | BUTTON_STRAFE_LEFT,
                                BUTTON_BACKWARD | BUTTON_LEAN_RIGHT,
                                BUTTON_STRAFE_RIGHT | BUTTON_CROUCH,
                                BUTTON_CROUCH | BUTTON_LEAN_LEFT,
                                0};
    int64_t calls = 0, kept = 0;
    int switches = 0;
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < 1000; ++i)
        {
            uint32_t buttons = pattern[(i / 40) % 6];
            if (i % 200 == 100)
                buttons |= BUTTON_SECONDARY;
            if (i % 200 == 0)
                buttons |= BUTTON_PRIMARY;
            const cObjEntityItem* hand = p->GetHandItem();
            const tMemoryStatistics before = GetMemoryStatistics();
            Send(p, buttons, 0.0f, 1.0f);
            p->Update(1.0f / 60.0f);
            const tMemoryStatistics after = GetMemoryStatistics();
            if (pass == 1)
            {
                kept += after.m_total - before.m_total;
                if (p->GetHandItem() != hand)
                    ++switches;
                else
                    calls += (after.m_smalloc - before.m_smalloc) + (after.m_snew - before.m_snew);
            }
            // The rest of the frame (the physics, the other entities) is not the player's.
            AdvanceGlobalTime(1.0f / 60.0f);
            scene.m_phys.Update(1.0f / 60.0f);
            scene.Relink();
        }
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(kept, 0);
    EXPECT_GE(switches, 10);
}

// A walk over each floor surface steps in the group of its surface type, never the same variant
// twice running, at the interval of the stance; in water the water group plays.
TEST(Player, FootstepsBySurface)
{
    cPlayerFlags flags;
    const struct
    {
        int material, group;
    } floors[] = {{1, 4}, {13, 5}, {6, 0}};
    srand(38);
    for (const auto& f : floors)
    {
        cScene scene(kRoom, "floor=" + std::to_string(f.material));
        cObjPlayer* p = scene.SpawnAs<cObjPlayer>("obj_player", cVector3(5, 0, 5));
        ASSERT_NE(p, nullptr);
        scene.Frames(5);
        const cVector3 forward(0, 0, 1);
        int last = -1;
        for (int i = 0; i < 40; ++i)
        {
            p->m_timeStep = 0.4f;
            const int step = p->PlayStepSound(0, i % 3, forward, 0);
            ASSERT_GE(step, 0) << f.material;
            EXPECT_EQ(step / kStepVariants, f.group) << f.material;
            EXPECT_NE(step % kStepVariants, last);
            EXPECT_EQ(p->m_lastStepSound, step % kStepVariants);
            EXPECT_EQ(p->m_timeStep, 0.0f);
            last = step % kStepVariants;
        }
        // Walking steps every 0.39 s, crouched every 0.5 s, running every 0.3 s.
        const struct
        {
            int mode, crouch;
            float interval;
        } stances[] = {
            {WALK_MODE_WALK, 0, 0.39f}, {WALK_MODE_WALK, 1, 0.5f}, {WALK_MODE_RUN, 0, 0.3f}};
        for (const auto& s : stances)
        {
            p->m_nWalkMode = s.mode;
            p->m_bCrouch = s.crouch;
            p->m_timeStep = s.interval;
            EXPECT_EQ(p->PlayStepSound(0, 0, forward, 0), -1);
            p->m_timeStep = s.interval + 0.001f;
            EXPECT_GE(p->PlayStepSound(0, 0, forward, 0), 0);
        }
        p->m_bCrouch = 0;
        // On a ladder nothing plays; the step timer restarts after 0.6 s.
        p->m_timeStep = 0.7f;
        EXPECT_EQ(p->PlayStepSound(0, 0, forward, 1), -1);
        EXPECT_EQ(p->m_timeStep, 0.0f);
    }

    cScene scene("room 0 0 0 1024 512 1024\nwater 0 0 0 1024 200 1024\ncontents 2 1\nno sky\n"
                 "no light\nvis none\n");
    cObjPlayer* p = scene.SpawnAs<cObjPlayer>("obj_player", cVector3(5, 0, 5));
    ASSERT_NE(p, nullptr);
    scene.Frames(10);
    ASSERT_EQ(p->m_bInWater, 1);
    p->m_timeStep = 1.0f;
    EXPECT_EQ(p->PlayStepSound(0, 0, cVector3(0, 0, 1), 0) / kStepVariants, 7);
}

// Water: walking into a pool sets the in-water state, walking out clears it.
TEST(Player, EntersAndLeavesWater)
{
    cPlayerFlags flags;
    cScene scene("room 0 0 0 1600 512 1000\nwater 800 0 0 1600 150 1000\ncontents 2 1\nno sky\n"
                 "no light\nvis none\n");
    cObjPlayer* p = scene.SpawnAs<cObjPlayer>("obj_player", cVector3(4, 0, 5));
    ASSERT_NE(p, nullptr);
    scene.Frames(10);
    EXPECT_EQ(p->m_bInWater, 0);
    int frames = 0;
    p->m_angle.Set(0, 90, 0);
    while (!p->m_bInWater && frames < 400)
    {
        Send(p, BUTTON_FORWARD | BUTTON_RUN);
        scene.Frame();
        ++frames;
    }
    EXPECT_EQ(p->m_bInWater, 1);
    EXPECT_GT(p->m_pos.x, 7.5f);
    p->m_angle.Set(0, 270, 0);
    frames = 0;
    while (p->m_bInWater && frames < 400)
    {
        Send(p, BUTTON_FORWARD | BUTTON_RUN);
        scene.Frame();
        ++frames;
    }
    EXPECT_EQ(p->m_bInWater, 0);
    EXPECT_LT(p->m_pos.x, 8.5f);
}

// The skin of a multiplayer character: a file that exists is kept; one that does not, or a name
// of 300 characters (longer than any name the file manager finds), leaves no skin; a sex other
// than 1 or 2 is 1. The first GetSkinName of a player without one picks the default row, the
// second answers an empty text.
TEST(Player, SkinAndDefaultModel)
{
    cScene scene(kRoom);
    auto deep = [](size_t length)
    {
        std::string name = "objects/models/";
        while (name.size() + 11 < length)
            name += "abcdefghi/";
        return name + "skin.model";
    };
    const std::string fits = deep(200), tooLong = deep(300);
    ASSERT_GT(tooLong.size(), 290u);
    scene.m_files.Write(fits, "model");
    scene.m_files.Write(tooLong, "model");
    scene.m_files.Rescan();
    cObjPlayer p;
    p.SetMultiplayerSkin(fits.c_str(), 2);
    EXPECT_EQ(std::string(p.m_szMultiplayerSkin), fits);
    EXPECT_EQ(p.m_nSex, 2);
    p.SetMultiplayerSkin(tooLong.c_str(), 2);
    EXPECT_STREQ(p.m_szMultiplayerSkin, "");
    p.SetMultiplayerSkin("objects/models/nobody/model.model", 7);
    EXPECT_STREQ(p.m_szMultiplayerSkin, "");
    EXPECT_EQ(p.m_nSex, 1);
    p.SetMultiplayerSkin(nullptr, 1);
    EXPECT_STREQ(p.m_szMultiplayerSkin, "");

    cObjPlayer fresh;
    char skin[260];
    fresh.GetSkinName(skin, sizeof skin);
    EXPECT_EQ(fresh.m_nCharacterId, kPlayerModelRow);
    EXPECT_EQ(std::string(skin), std::string("objects/models/") +
                                     GetCharacterModel(kPlayerModelRow).m_folder + "/model.model");
    fresh.GetSkinName(skin, sizeof skin);
    EXPECT_STREQ(skin, "");
}

// The respawn hand-shake: a dead player whose death has ended stays until the server has made
// its new player, then asks to be removed.
TEST(Player, OldBodyLeavesAfterTheRespawn)
{
    cPlayerFlags flags;
    cScene scene(kRoom);
    cObjPlayer* p = scene.SpawnAs<cObjPlayer>("obj_player", cVector3(5, 0, 5));
    ASSERT_NE(p, nullptr);
    scene.Frames(5);
    p->m_lifeTime = 10.0;
    p->Hurt(500, nullptr, nullptr, p->m_pos, cVector3(0, 0, 1), 1);
    ASSERT_EQ(p->m_bDead, 1);
    const int slot = p->m_id;
    for (int i = 0; i < 1200 && !p->IsDeathEnded(); ++i)
        scene.Frame();
    ASSERT_EQ(p->IsDeathEnded(), 1)
        << "kind " << (p->m_physModel ? p->m_physModel->m_kind : -1) << " active "
        << (p->m_physModel && p->m_physModel->m_body ? p->m_physModel->m_body->m_active : -1)
        << " y " << p->m_pos.y;
    scene.Frames(5);
    ASSERT_EQ(scene.m_manager.m_entities[slot], p) << "removed before the respawn";
    EXPECT_GT(p->m_respawnTimer, 0.0f);
    p->m_bHasRespawned = 1;
    scene.Frame();
    EXPECT_EQ(scene.m_manager.m_entities[slot], nullptr);
}

// A carried crate that breaks, or leaves the physics world, lets go through its carrier: the
// player's picker joint leaves the physics world and the crate is free for another player.
TEST(Player, ACarriedPropThatGoesIsDroppedByItsCarrier)
{
    for (const bool breaks : {true, false})
    {
        movertest::cWorld world("room 0 0 0 1024 256 1024\n"
                                "model crate_a 184 0 184 216 32 216 crate\n");
        auto* crate = world.SpawnAs<cObjBaseMovable>(
            "obj_movable", {{"model_name", "~crate_a"}, {"position", "200 16 200"}});
        auto* p = world.SpawnAs<cObjPlayer>("obj_player", {{"position", "150 0 200"}});
        auto* other = world.SpawnAs<cObjPlayer>("obj_player", {{"position", "250 0 200"}});
        ASSERT_TRUE(crate && p && other);
        ASSERT_EQ(p->PickObjectFromGround(crate), 1);
        EXPECT_EQ(p->GetPickedObject(), crate);
        EXPECT_EQ(crate->GetPicker(), p);
        ASSERT_NE(p->m_pPickJoint, nullptr);
        EXPECT_NE(p->m_pPickJoint->GetPhysManager(), nullptr);
        for (int f = 0; f < 10; ++f)
            world.Frame();
        if (breaks)
        {
            const cVector3 zero(0, 0, 0);
            crate->Hurt(200, other, other, zero, zero, 1);
            EXPECT_EQ(crate->m_bDead, 1);
        }
        else
            crate->UnlinkWithPhysics(0);
        EXPECT_EQ(p->GetPickedObject(), nullptr) << breaks;
        EXPECT_EQ(p->m_pPickJoint->GetPhysManager(), nullptr) << breaks;
        EXPECT_EQ(crate->GetPicker(), nullptr) << breaks;
        world.Frame();
        if (!breaks)
        {
            EXPECT_EQ(crate->PickBy(other), 1);
        }
    }
}

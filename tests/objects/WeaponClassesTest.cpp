// The weapon classes: every firearm's values read back against a second table, the fire-mode
// cycles, the open-slide pistol, the shotguns' reload loop, pump and slug choice step by step
// (held by a holder without a bone tree, where every animation counts as finished), the shell
// stack against counts set from outside, the knife's slash, stabs and reach, the calibres' flat
// amounts, the bots' firing and the ballistic pitch against an independent solver.
#include "ObjectsTestSupport.h"
#include "foundation/debug/Guard.h"
#include "game/server/QVServer.h"
#include "model/AnimControl.h"
#include "objects/weapon/AiFiring.h"
#include "objects/weapon/ObjWeapons.h"
#include "objects/weapon/Shooting.h"
#include "platform/Crt.h"

#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <string>

using namespace objtest;

namespace
{
// Corners are in map units, a hundred to a world unit, so the room is 20 x 6 x 20 units and spawn
// points such as (5, 1, 5) lie inside it.
const char* const kRoom = "room 0 0 0 2000 600 2000\ncontents 2 1\nno sky\nno light\nvis none\n";

// A holder without a bone tree plays nothing: the weapon's progress is its own model's, which
// after the spawn's "drop" (0.2 s) stays finished.
template <class T> T* Make(cScene& scene, const char* name, cObjEntity* holder = nullptr)
{
    // Null when the item cannot be made or is not a T, so callers assert on the result before
    // using it. A weapon that comes back is the caller's to release.
    T* w = dynamic_cast<T*>(scene.MakeItem(name));
    if (w && holder)
        w->SetObjParent(holder);
    // One second is well past the 0.2 s of the spawn animation, so the weapon is settled before a
    // test touches it.
    AdvanceGlobalTime(1.0f);
    return w;
}

// The rows fill this by position, so the field order here and the column order in kExpect must
// change together. Two swapped int columns would still compile.
struct tExpect
{
    const char* m_name;
    // A row with m_charged 1 and m_cbd 0 carries a chambered round above the clip: 13 = 12 + 1 for
    // weapon_p357. The rows with m_cbd 1 start charged with just the clip, 32 of 32.
    int m_ammoType, m_loaded, m_clip, m_charged, m_cbd;
    // m_interval is the time between rounds in seconds: 60 / 950 is 950 rounds a minute, about
    // 0.063 s. The two pistols, which have neither automatic nor burst fire, hold 0.
    float m_refire, m_interval;
    int m_auto, m_burst;
    float m_recoil, m_return, m_spread, m_muzzle, m_range;
    // m_mod is the fire mode a weapon starts in: 3 where automatic fire is available, 1 elsewhere.
    // FireModeCycles depends on that start.
    int m_traces, m_mod, m_zoom, m_kind;
    const char* m_st;
};
// A second transcription of the classes' values.
const tExpect kExpect[] = {
    {"weapon_p357", 50, 13,   12,  1,  0, 0.1f, 0.0f, 0, 0,
     1.2f,          12, 3.4f, 405, 30, 0, 1,    0,    1, "objects/weapons/P357/st.model"},
    {"weapon_m9", 48, 16,   15,  1,  0, 0.1f, 0.0f, 0, 0,
     1.0f,        12, 3.1f, 300, 30, 0, 1,    0,    1, "objects/weapons/M9/st.model"},
    {"weapon_mp_5c", 48, 30,   30,  0,  0, 0.05f, 1.0f / 15, 1, 1,
     0.4f,           8,  1.8f, 375, 50, 1, 3,     4,         1, "objects/weapons/MP_5C/st.model"},
    {"weapon_mp_5s", 48, 30,   30,  0,  0, 0.045f, 0.075f, 1, 1,
     0.35f,          8,  1.5f, 284, 50, 1, 3,      4,      2, "objects/weapons/MP_5S/st.model"},
    {"weapon_m10", 48, 32,   32,  1,  1, 0.01f, 60.0f / 950, 1, 0,
     0.35f,        9,  2.8f, 350, 50, 1, 3,     6,           1, "objects/weapons/M10/st.model"},
    {"weapon_uzi", 48, 32,   32,  1,  1, 0.01f, 0.1f, 1, 0,
     0.4f,         9,  2.4f, 381, 50, 1, 3,     10,   1, "objects/weapons/uzi/st.model"},
    {"weapon_m47ar",
     46,
     30,
     30,
     0,
     0,
     0.05f,
     12.0f / 155,
     1,
     0,
     0.5f,
     6,
     0.6f,
     710,
     100,
     1,
     3,
     5,
     1,
     "objects/weapons/M47AR/st.model"},
    {"weapon_m4", 42, 30,   30,  0,   0, 0.1f, 0.075f, 1, 1,
     0.6f,        6,  0.3f, 885, 100, 1, 3,    3,      1, "objects/weapons/m4/st.model"},
    {"weapon_udr", 42, 30,   30,  0,   0, 0.1f, 0.08f, 1, 0,
     0.5f,         6,  0.2f, 920, 100, 1, 3,    23,    1, "objects/weapons/UDR/st.model"},
    {"weapon_m25", 44,   20,    20,  0,   0, 0.1f, 0.075f, 0, 0,
     1.2f,         5.5f, 0.08f, 875, 300, 1, 1,    1,      1, "objects/weapons/M25/st.model"},
};
} // namespace

// Makes each weapon of the table in one scene and compares its primary style record, its own
// fields and its ammo object with the row. A failed assert ends the whole test, while a failed
// expectation lets the remaining rows run.
TEST(Firearms, ValuesReadBack)
{
    cScene scene(kRoom);
    ASSERT_TRUE(scene.m_loaded);
    for (const tExpect& e : kExpect)
    {
        SCOPED_TRACE(e.m_name);
        cObjEntityWeapon* w = Make<cObjEntityWeapon>(scene, e.m_name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->m_pri->m_ammoType, e.m_ammoType);
        EXPECT_EQ(w->GetAmmoType(1), e.m_ammoType);
        EXPECT_EQ(w->m_pri->m_loaded, e.m_loaded);
        EXPECT_EQ(w->m_pri->m_clipSize, e.m_clip);
        // The table has no column for this: each of these firearms reloads by a full clip, unlike
        // the shotguns, which load shell by shell.
        EXPECT_EQ(w->m_pri->m_reloadAmount, e.m_clip);
        EXPECT_EQ(w->m_pri->m_charged, e.m_charged);
        EXPECT_EQ(w->m_pri->m_chargedByDefault, e.m_cbd);
        EXPECT_FLOAT_EQ(w->m_pri->m_refirePoint, e.m_refire);
        // Compared with a float tolerance, since intervals such as 12 / 155 have no exact binary
        // value.
        EXPECT_FLOAT_EQ(w->m_pri->m_fireInterval, e.m_interval);
        EXPECT_EQ(w->m_pri->m_autoAvailable, e.m_auto);
        EXPECT_EQ(w->m_pri->m_burstAvailable, e.m_burst);
        EXPECT_FLOAT_EQ(w->m_pri->m_recoilStrength, e.m_recoil);
        EXPECT_FLOAT_EQ(w->m_pri->m_recoilReturn, e.m_return);
        EXPECT_FLOAT_EQ(w->m_pri->m_spread, e.m_spread);
        EXPECT_FLOAT_EQ(w->m_muzzleVelocity, e.m_muzzle);
        EXPECT_FLOAT_EQ(w->m_effectiveRange, e.m_range);
        EXPECT_EQ(w->m_hasTraces, e.m_traces);
        EXPECT_EQ(w->m_modPri, e.m_mod);
        EXPECT_EQ(w->m_nWeaponZoomMode, e.m_zoom);
        EXPECT_EQ(w->m_shootSoundType, e.m_kind);
        // Compares the characters, not the pointers, as the two paths are separate literals.
        EXPECT_STREQ(w->m_weaponFile1ST, e.m_st);
        EXPECT_EQ(w->m_priAmmo->m_own, 1);
        EXPECT_EQ(w->m_pri->m_shellEjection, 1);
        EXPECT_EQ(w->m_pri->m_muzzleTrail, 1);
        // None of these weapons has a secondary style record.
        EXPECT_EQ(w->m_sec, nullptr);
        w->InternalRelease();
    }
}

// Steps each weapon three times from the mode it was spawned in and records where it lands. The
// availability flags of the style decide which modes are passed over.
TEST(Firearms, FireModeCycles)
{
    cScene scene(kRoom);
    ASSERT_TRUE(scene.m_loaded);
    // The lists begin after the first step. weapon_mp_5c starts in 3 and wraps to 1, then 2, then
    // 3. weapon_m47ar has no burst, so it goes from 3 to 1, skips 2 back to 3, then 1. Weapons
    // with neither burst nor automatic fire stay in 1.
    const std::map<std::string, std::vector<int>> cycles = {
        {"weapon_mp_5c", {1, 2, 3}}, {"weapon_mp_5s", {1, 2, 3}}, {"weapon_m4", {1, 2, 3}},
        {"weapon_m47ar", {1, 3, 1}}, {"weapon_m10", {1, 3, 1}},   {"weapon_uzi", {1, 3, 1}},
        {"weapon_udr", {1, 3, 1}},   {"weapon_p357", {1, 1, 1}},  {"weapon_m9", {1, 1, 1}},
        {"weapon_m25", {1, 1, 1}},
    };
    for (const auto& [name, cycle] : cycles)
    {
        cObjEntityWeapon* w = Make<cObjEntityWeapon>(scene, name.c_str());
        ASSERT_NE(w, nullptr);
        std::vector<int> seen;
        for (int i = 0; i < 3; ++i)
        {
            w->NextFireMode(1);
            seen.push_back(w->m_modPri);
        }
        EXPECT_EQ(seen, cycle) << name;
        w->InternalRelease();
    }
}

TEST(Firearms, OpenSlidePistol)
{
    cScene scene(kRoom);
    ASSERT_TRUE(scene.m_loaded);
    // The weapon takes its progress from its own finished model with this holder, so a single
    // update is enough to end a draw or a reload.
    cObjEntity* holder = scene.Spawn("model_entity", cVector3(5, 1, 5));
    auto* p = Make<cObjEntityWeaponP357>(scene, "weapon_p357", holder);
    ASSERT_NE(p, nullptr);
    // No spare rounds, so the last shot must leave the pistol empty instead of starting a reload.
    p->m_priAmmo->m_ammo = 0;
    p->Activate(1);
    p->UpdateRet(0.016f);
    ASSERT_EQ(p->m_state, uint32_t(WEAPON_STATE_IDLE));
    // Fire to the last round: the weapon is left open.
    for (int shot = 0; shot < 13; ++shot)
    {
        // Thirteen shots are the clip of 12 and the chambered round. The trigger is let go after
        // each, because the pistol fires one round per pull, and the two updates bring it back to
        // where the next pull is accepted.
        ASSERT_EQ(p->FirePrimary(1), 1) << shot;
        p->StopPrimary(1);
        p->UpdateRet(0.016f);
        p->UpdateRet(0.016f);
    }
    EXPECT_EQ(p->m_pri->m_loaded, 0);
    // The last round also clears the charge, which is what the draw below has to restore.
    EXPECT_EQ(p->m_pri->m_charged, 0);
    // Drawing it with spare rounds reloads at once and charges it: one reload step of 12.
    p->m_priAmmo->m_ammo = 20;
    // Put away first, so that the Activate below is a real draw and not a call on a weapon already
    // in hand.
    p->Holster();
    p->UpdateRet(0.016f);
    p->Activate(1);
    EXPECT_EQ(p->m_state, uint32_t(WEAPON_STATE_ACTIVATE));
    p->UpdateRet(0.016f);
    EXPECT_EQ(p->m_pri->m_charged, 1);
    // The chamber was empty, so the reload gives 12 and not 13, and the reserve drops from 20 to
    // 8.
    EXPECT_EQ(p->m_pri->m_loaded, 12);
    EXPECT_EQ(p->m_priAmmo->m_ammo, 8);
    p->SetObjParent(nullptr);
    p->InternalRelease();
}

// ---------------------------------------------------------------------------------------------
// Shotguns.

TEST(Shotguns, ReloadLoopFromEmptyAndFromHalf)
{
    cScene scene(kRoom);
    ASSERT_TRUE(scene.m_loaded);
    cObjEntity* holder = scene.Spawn("model_entity", cVector3(5, 1, 5));
    auto* s = Make<cObjEntityWeaponM590>(scene, "weapon_m590", holder);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_pri->m_loaded, 8);
    // One shell sends out nine rays but counts as a single loaded round.
    EXPECT_EQ(s->m_pri->m_raysPerRound, 9);
    s->m_pri->m_loaded = 0;
    s->m_priAmmo->m_ammo = 20;
    // Sets the idle state directly, without going through a draw, which could itself start a
    // reload on an empty weapon.
    s->ForceIdle();
    ASSERT_EQ(s->Reload(), 1);
    EXPECT_EQ(s->m_state, uint32_t(WEAPON_STATE_RELOAD_EMPTY));
    int loops = 0;
    // The bound of 20 updates turns a reload that never ends into a failed expectation instead of
    // a hang.
    for (int i = 0; i < 20 && s->m_state != WEAPON_STATE_IDLE; ++i)
    {
        s->UpdateRet(0.016f);
        // 2048 is the state word of the shell-by-shell loop. This counts the updates that leave
        // the weapon in it.
        loops += s->m_state == 2048;
    }
    // Eight shells move, 20 down to 12 in reserve, but only seven updates end inside the loop, as
    // the weapon has left it once the last shell is in.
    EXPECT_EQ(loops, 7);
    EXPECT_EQ(s->m_pri->m_loaded, 8);
    EXPECT_EQ(s->m_priAmmo->m_ammo, 12);
    EXPECT_EQ(s->m_pri->m_charged, 1);
    // From 5 loaded and charged: 4 transfers, 9 loaded.
    s->m_pri->m_loaded = 5;
    ASSERT_EQ(s->Reload(), 1);
    EXPECT_EQ(s->m_state, uint32_t(WEAPON_STATE_RELOAD));
    for (int i = 0; i < 20 && s->m_state != WEAPON_STATE_IDLE; ++i)
        s->UpdateRet(0.016f);
    // A charged weapon may hold the 8 of the tube and one chambered, so 5 + 4 = 9. The reload from
    // empty above stopped at 8.
    EXPECT_EQ(s->m_pri->m_loaded, 9);
    // A fresh pull during the loop: one more shell, then the end.
    s->m_pri->m_loaded = 2;
    s->m_priAmmo->m_ammo = 20;
    ASSERT_EQ(s->Reload(), 1);
    s->UpdateRet(0.016f);
    EXPECT_EQ(s->m_state, 2048u);
    // Marks the trigger as released, so the next FirePrimary counts as a new pull and not as a
    // held one.
    s->m_priRel = 1;
    // The pull fires nothing while the loop runs. It only leaves the request in m_stopReload,
    // which the next update acts on.
    EXPECT_EQ(s->FirePrimary(1), 0);
    EXPECT_EQ(s->m_stopReload, 1);
    s->UpdateRet(0.016f);
    // From 2 loaded: one shell before the pull and one after it make 4, although the reserve would
    // have allowed a full reload.
    EXPECT_EQ(s->m_pri->m_loaded, 4);
    EXPECT_NE(s->m_state, 2048u);
    s->SetObjParent(nullptr);
    s->InternalRelease();
}

// The shell kind is a choice kept apart from the fire mode: GetFireMode answers 253 for buckshot
// and 254 for slugs, while m_modPri stays 1 and NextFireMode answers 0.
TEST(Shotguns, SlugChoiceAndPump)
{
    cScene scene(kRoom);
    ASSERT_TRUE(scene.m_loaded);
    cObjEntity* holder = scene.Spawn("model_entity", cVector3(5, 1, 5));
    auto* s = Make<cObjEntityWeaponM870>(scene, "weapon_m870", holder);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetFireMode(1), 253);
    EXPECT_EQ(s->NextFireMode(1), 0);
    EXPECT_EQ(s->GetFireMode(1), 254);
    EXPECT_EQ(s->m_modPri, 1);
    // Full (5 + 1 chambered, buckshot) with slugs selected: pump, one slug below, pump again.
    s->m_pri->m_loaded = 6;
    s->m_pri->m_charged = 1;
    s->m_priAmmo->m_ammo = 10;
    s->ForceIdle();
    // A full weapon still accepts the reload, because the selected kind differs from the shell in
    // the chamber.
    ASSERT_EQ(s->Reload(), 1);
    EXPECT_EQ(s->m_state, uint32_t(WEAPON_STATE_CHARGE));
    for (int i = 0; i < 20 && s->m_state != WEAPON_STATE_IDLE; ++i)
        s->UpdateRet(0.016f);
    // The count goes 6, 5 after the first pump, 6 with the slug, 5 after the second pump. Pumped
    // shells return to the reserve, so the total holds: 6 + 10 = 16 before and 5 + 11 = 16 after.
    EXPECT_EQ(s->m_pri->m_loaded, 5);
    // 2 stands for a slug and 1 for buckshot. The slug is the shell to be fired next, with four
    // buckshot shells left in slots 1 to 4.
    EXPECT_EQ(s->GetCustom(), 2);
    EXPECT_EQ(s->m_priAmmo->m_ammo, 11);
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(s->m_shells[i], 1) << i;
    s->SetObjParent(nullptr);
    s->InternalRelease();
}

// A loaded count set from outside (a weapons-info record) never reads or writes past the stack.
TEST(Shotguns, ShellStackHoldsAgainstOutsideCounts)
{
    cScene scene(kRoom);
    ASSERT_TRUE(scene.m_loaded);
    cObjEntity* holder = scene.Spawn("model_entity", cVector3(5, 1, 5));
    for (const char* name : {"weapon_m590", "weapon_m870"})
    {
        // The weapon is made before the server lives: its sounds stay unregistered.
        auto* s = Make<cObjEntityWeaponM590>(scene, name, holder);
        ASSERT_NE(s, nullptr);
        // Ties g_server to one pass of the weapon loop. The destructor empties the broadcast and
        // clears the pointer before m_server itself is destroyed, also when an assert leaves the
        // test early.
        struct tServer
        {
            tServer() { g_server = &m_server; }
            ~tServer()
            {
                m_server.GetBroadcastStream().Empty();
                g_server = nullptr;
            }
            cQVServer m_server;
        } server;
        // Two counts far above the stack and one below zero, run in turn on the same weapon so
        // that damage from one would show in the next.
        for (int count : {40, -3, 1000})
        {
            s->SetClipAmmo(count, 1);
            s->m_pri->m_charged = 1;
            s->m_priAmmo->m_ammo = 50;
            s->ForceIdle();
            for (int shot = 0; shot < 40; ++shot)
            {
                s->m_priRel = 1;
                // The result is ignored on purpose: whether a pull fires depends on the count, and
                // only the state of the stack matters here.
                s->FirePrimary(1);
                s->UpdateRet(0.016f);
                s->UpdateRet(0.016f);
            }
            // Whatever count the shots have left, the lookup must still answer a real shell kind.
            EXPECT_GE(s->ShellAt(s->m_pri->m_loaded), 1);
            s->ForceIdle();
            s->Reload();
            for (int i = 0; i < 30; ++i)
                s->UpdateRet(0.016f);
        }
        // A stray write into the stack would leave something other than the two shell kinds in one
        // of its slots.
        for (int i = 0; i < cObjEntityWeaponM590::kShellSlots; ++i)
            EXPECT_TRUE(s->m_shells[i] == 1 || s->m_shells[i] == 2);
        s->SetObjParent(nullptr);
        s->InternalRelease();
    }
}

// ---------------------------------------------------------------------------------------------
// The knife.

TEST(Knife, SlashesStabsAndReach)
{
    cScene scene(kRoom);
    ASSERT_TRUE(scene.m_loaded);
    auto* k = Make<cObjEntityWeaponKnife>(scene, "weapon_knife");
    ASSERT_NE(k, nullptr);
    EXPECT_FLOAT_EQ(k->GetEffectiveRange(), 1.3f);
    // Zones 0 to 4 are the valid hit zones and take the same 100. The values just outside, 5 and
    // -1, must answer 0.
    for (int zone = 0; zone <= 4; ++zone)
        EXPECT_EQ(k->GetInflictedDamageAmount(zone, 0, 0.0f), 100.0f);
    EXPECT_EQ(k->GetInflictedDamageAmount(5, 0, 0.0f), 0.0f);
    EXPECT_EQ(k->GetInflictedDamageAmount(-1, 0, 0.0f), 0.0f);
    EXPECT_EQ(k->Reload(), 0);
    EXPECT_EQ(k->Aim(), 0);
    // The call reports success although the knife has a single mode to return to.
    EXPECT_EQ(k->NextFireMode(1), 1);
    EXPECT_EQ(k->m_modPri, 1);
    k->InternalRelease();
}

// ---------------------------------------------------------------------------------------------
// The explosives' flat amounts and radii.

TEST(Calibres, ExplosivesAnswerTheirFlatAmount)
{
    cScene scene(kRoom);
    ASSERT_TRUE(scene.m_loaded);
    const struct
    {
        const char* m_name;
        int m_type;
        float m_amount, m_range;
    } kCases[] = {
        {"ammo_RPG", 56, 100, 11},        {"ammo_grenade", 70, 100, 8},
        {"ammo_laserbomb", 72, 100, 11},  {"ammo_radiobomb", 76, 100, 11},
        {"ammo_detonator", 105, 100, 11}, {"ammo_40G", 60, 100, 8},
        {"ammo_aalauncher", 62, 100, 11}, {"ammo_laserdesignator", 64, 250, 15},
    };
    for (const auto& c : kCases)
    {
        cObjEntityAmmo* a = dynamic_cast<cObjEntityAmmo*>(scene.MakeItem(c.m_name));
        ASSERT_NE(a, nullptr) << c.m_name;
        EXPECT_EQ(a->m_bulletT, c.m_type) << c.m_name;
        // The zones include -1 and 9, outside the range the knife accepts, because an explosive's
        // amount does not depend on the zone. The amounts are plain constants, so exact comparison
        // holds.
        for (int zone : {-1, 0, 4, 9})
            EXPECT_EQ(a->GetInflictedDamageAmount(zone, 2, 500.0f), c.m_amount) << c.m_name;
        EXPECT_EQ(a->GetDamageRange(), c.m_range) << c.m_name;
        EXPECT_EQ(a->GetSpeedLoss(4, 1, 0, 300.0f, 0.5f), 0.0f) << c.m_name;
        a->InternalRelease();
    }
    // The slug is the contrast to the table: an ordinary projectile with air friction of its own.
    cObjEntityAmmo* slug = dynamic_cast<cObjEntityAmmo*>(scene.MakeItem("ammo_12GSlug"));
    ASSERT_NE(slug, nullptr);
    EXPECT_EQ(slug->m_bulletT, 90);
    EXPECT_FLOAT_EQ(slug->GetAirFriction(), 3.75f);
    EXPECT_FLOAT_EQ(slug->GetInflictedDamageAmount(1, 0, 400.0f), 100.0f);
    slug->InternalRelease();
}

// ---------------------------------------------------------------------------------------------
// The aiming routines.

TEST(AiFiring, BallisticPitchLandsOnTheTarget)
{
    // An independent check: integrate the throw with small steps under gravity 10.
    auto landsAt = [](float pitch, float v, float dh, float dy)
    {
        // Pitch is in degrees and negative upwards, so the sign is turned before the change to
        // radians: -45 becomes an elevation of 0.785.
        const float e = -pitch * 0.017453292f;
        double x = 0, y = 0, vx = v * std::cos(e), vy = v * std::sin(e);
        const double dt = 1e-4;
        // The step limit equals 200 s of flight and ends the loop even for a near-vertical throw
        // that hardly gains distance.
        for (int i = 0; i < 2000000 && x < dh; ++i)
        {
            // Moving before the speed is updated puts y too high by about 0.0005 units per second
            // of flight, far below the 0.1 allowed.
            x += vx * dt;
            y += vy * dt;
            vy -= 10.0 * dt;
        }
        return std::fabs(y - dy);
    };
    const struct
    {
        // Each target is within reach. On level ground the limit is v x v / 10, so speed 12
        // carries 14.4 units against the 10 asked for.
        float m_dh, m_dy, m_v;
    } kCases[] = {{10, 0, 12}, {15, 2, 15}, {20, -3, 20}, {8, 1, 10}};
    for (const auto& c : kCases)
    {
        const float pitch = BallisticPitch(cVector3(0, 0, 0), cVector3(c.m_dh, c.m_dy, 0), c.m_v);
        ASSERT_TRUE(std::isfinite(pitch));
        EXPECT_LT(landsAt(pitch, c.m_v, c.m_dh, c.m_dy), 0.1f) << c.m_dh;
        EXPECT_GT(pitch, -90.0f);
        EXPECT_LT(pitch, 90.0f);
    }
    // Out of reach: 45 degrees up; straight above and below.
    EXPECT_FLOAT_EQ(BallisticPitch(cVector3(0, 0, 0), cVector3(500, 0, 0), 10), -45.0f);
    // With no horizontal distance the angle cannot come from a division by it, so the answer is
    // the vertical itself. Speed 10 rises 100 / 20 = 5 units, just this height.
    EXPECT_FLOAT_EQ(BallisticPitch(cVector3(0, 0, 0), cVector3(0, 5, 0), 10), -90.0f);
    EXPECT_FLOAT_EQ(BallisticPitch(cVector3(0, 0, 0), cVector3(0, -5, 0), 10), 90.0f);
}

// ---------------------------------------------------------------------------------------------
// Holders that come and go, and a weapon whose model does not load.

TEST(WeaponHolders, NeckFollowsEveryChangeOfHolder)
{
    cScene scene(kRoom);
    ASSERT_TRUE(scene.m_loaded);
    cObjCharacter* first = scene.SpawnAs<cObjCharacter>("obj_character", cVector3(3, 0, 3));
    ASSERT_NE(first, nullptr);
    auto* rifle = Make<cObjEntityWeapon>(scene, "weapon_m4", first);
    ASSERT_NE(rifle, nullptr);
    // The character has a bone tree, so the rifle keeps a pointer into it.
    EXPECT_NE(rifle->m_neck, nullptr);
    rifle->Activate(1);
    rifle->Drop();
    rifle->SetObjParent(nullptr);
    // The pointer must go with the holder, or it would dangle once the character is removed below.
    EXPECT_EQ(rifle->m_neck, nullptr);
    // The first holder goes; the weapon passes to a holder without a bone tree.
    scene.m_manager.RemoveEntity2(first, 1);
    cObjEntity* bare = scene.Spawn("model_entity", cVector3(6, 0, 6));
    rifle->SetObjParent(bare);
    EXPECT_EQ(rifle->m_neck, nullptr);
    rifle->Activate(1);
    // 100 frames of 1/60 s are about 1.7 s. The global clock and the weapon's own step advance
    // together, as in a running game.
    for (int i = 0; i < 100; ++i)
    {
        AdvanceGlobalTime(1.0f / 60.0f);
        rifle->UpdateRet(1.0f / 60.0f);
    }
    EXPECT_EQ(rifle->m_state, uint32_t(WEAPON_STATE_IDLE));
    rifle->SetObjParent(nullptr);
    rifle->InternalRelease();
}

TEST(WeaponHolders, AWeaponWithoutItsModelStillWorks)
{
    cScene scene(kRoom);
    ASSERT_TRUE(scene.m_loaded);
    cQVServer server;
    cObjEntityWeapon* rifle = Make<cObjEntityWeapon>(scene, "weapon_m4");
    ASSERT_NE(rifle, nullptr);
    // From a clean state: an error an earlier case of this process left collecting is not this
    // case's to judge.
    SetBackTraceCapture(0);
    // The world model of a mod's data that is not there.
    rifle->cObjEntityWeapon::Open("objects/weapons/missing/rd.model");
    EXPECT_EQ(rifle->m_model, nullptr);
    EXPECT_EQ(rifle->m_flame, nullptr);
    // Handled, so no back-trace is left collecting for a later error's report.
    EXPECT_EQ(GetBackTraceCapture(), 0);
    cObjEntity* holder = scene.Spawn("model_entity", cVector3(5, 1, 5));
    rifle->SetObjParent(holder);
    rifle->m_priAmmo->m_ammo = 30;
    g_server = &server;
    rifle->Activate(1);
    rifle->UpdateRet(0.016f);
    EXPECT_EQ(rifle->m_state, uint32_t(WEAPON_STATE_IDLE));
    // weapon_m4 starts uncharged with 30 rounds, and the draw above charges it, so the first pull
    // fires even without a model.
    EXPECT_EQ(rifle->FirePrimary(1), 1);
    rifle->StopPrimary(1);
    rifle->Drop();
    rifle->SetObjParent(nullptr);
    rifle->InisPhysics();
    ASSERT_NE(rifle->m_physModel, nullptr);
    // With no model to measure, the physics body gets a default size, 0.2 along x.
    EXPECT_FLOAT_EQ(rifle->m_physModel->m_dimensions.x, 0.2f);
    // The global pointer is cleared before the local server goes out of scope, so nothing later
    // can reach a destroyed object.
    server.GetBroadcastStream().Empty();
    g_server = nullptr;
    rifle->InternalRelease();
}

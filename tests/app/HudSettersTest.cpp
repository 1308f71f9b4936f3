// The panel's and the cross-hair's setters against a plain model of their rules: long random
// sequences of weapon, fire mode, ammunition, health, custom state, armour and "fire" key
// updates, then the listed edges one by one.
#include "HudTestSupport.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <random>
#include <string>

using namespace hudtest;

namespace
{
// The rules of the panel's setters and the throw step, written out plainly.
struct cModel
{
    // These defaults must equal the state of a cHud fresh from MakeHud, because the random test
    // compares the two without first copying one into the other. Weapon 255 means that none is
    // held.
    int weapon = 255, fireMode = -1, health = 100, custom = 0, style = 0;
    std::string ammo, mode, name, ammoName, armour = "NONE";
    // A throw passes through these flags in order: ready lets an ammunition count of 1 arm it,
    // released must be set at that moment, and armed together with mayThrow lets a press start
    // throwing.
    bool grenade = false, ready = false, armed = false, released = false, mayThrow = false,
         throwing = false;
    // Percent of full power. It goes back to 0 only when a new throw starts, so the last value
    // stays readable after a throw has ended.
    float charge = 0.0f;

    static bool IsGrenade(int id) { return id >= 30 && id <= 32; }

    void SetWeapon(int id)
    {
        // Putting the weapon away leaves ready, armed, the fire-mode line and the ammunition line
        // as they were; the last two empty at their own setters.
        if (id == 255)
        {
            weapon = 255;
            name.clear();
            ammoName.clear();
            style = 3;
            grenade = false;
            return;
        }
        // Setting the held weapon again must not reload its names, or it would undo an ammunition
        // name that SetCustom has put in.
        if (id != weapon)
        {
            // The fallback is written first and a table entry overwrites it. The style has no
            // fallback, so an unknown id keeps the style of the weapon before.
            name = ammoName = "unknown";
            weapon = id;
            for (const tTestWeapon& w : TestWeapons())
                if (w.m_id == id)
                {
                    name = std::string(w.m_shortName).substr(0, 63);
                    ammoName = std::string(w.m_ammo).substr(0, 63);
                    style = w.m_crosshair;
                    break;
                }
            // Taking a grenade makes it ready at once, without a count of 0. Going from one
            // grenade to another keeps armed; only a weapon that is no grenade clears it.
            ready = IsGrenade(id);
            if (!ready)
                armed = false;
        }
        grenade = IsGrenade(weapon);
    }
    void SetFireMode(int m)
    {
        if (weapon == 255)
        {
            fireMode = -1;
            mode.clear();
            return;
        }
        // Mode 0 is written again each time because its text depends on the grenade flag, which
        // may have changed since. With no weapon the mode is -1, so a -1 sent after the next
        // weapon is taken counts as a repeat and the line stays empty.
        if (m == fireMode && m != 0)
            return;
        fireMode = m;
        char text[64];
        snprintf(text, sizeof text, "Detonate in %i", m);
        mode = m == 0     ? (grenade ? "THROW" : "SINGLE")
               : m == 1   ? "BURST"
               : m == 2   ? "AUTO"
               : m == 3   ? "ROLL"
               : m == 253 ? "LOAD BUCK"
               : m == 254 ? "LOAD SLUG"
                          : text;
    }
    void SetAmmo(int first, int second)
    {
        // One call does one step at most, so after a throw the same grenade needs two calls, a
        // count of 0 and then a count of 1. A 1 that arrives while "fire" is held does not arm.
        if (first == 0 && grenade)
            ready = true;
        else if (first == 1 && grenade && ready && released)
            armed = true;
        // The line is built from the weapon held now, so it empties at the first call after the
        // weapon is gone.
        ammo = weapon == 255 ? "" : std::to_string(first) + "/" + std::to_string(second);
    }
    void SetHealth(float h)
    {
        // The cast drops the fraction, so 0.4 and -0.9 both give 0 and take the path below, while
        // -5 stays -5 and does not. The value must fit an int, since the cast is undefined for NaN
        // or 1e30.
        health = int(h);
        if (health != 0)
            return;
        released = true;
        // Ready and armed are cleared only when a charge was running; otherwise they outlast
        // health 0, because SetWeapon(255) does not touch them.
        if (throwing)
        {
            throwing = false;
            armed = ready = false;
        }
        SetWeapon(255);
    }
    void SetArmor(int t)
    {
        static const char* const names[4] = {"NONE", "LIGHT", "MEDIUM", "HEAVY"};
        if (t >= 0 && t <= 3)
            armour = names[t];
    }
    void SetCustom(int s)
    {
        // Only the change into state 1 or 2 writes the name, and it does so whatever weapon is
        // held.
        if (s == 1 && custom != 1)
            ammoName = "12 GA Buck";
        if (s == 2 && custom != 2)
            ammoName = "12 GA Slug";
        // States 3 and 4 work as a switch: mayThrow keeps its value through the other states, so 3
        // followed by 1 still allows a throw.
        if (s == 3)
            mayThrow = true;
        if (s == 4)
            mayThrow = false;
        // Stored last, because the tests above compare the new state with the old one.
        custom = s;
    }
    void Throw(double dt, bool fire)
    {
        if (fire)
        {
            released = false;
            // The charge step further down runs in this same call, so the first update with "fire"
            // held already adds its own dt to the bar.
            if (!throwing && armed && weapon != 255 && mayThrow)
            {
                throwing = true;
                charge = 0.0f;
            }
        }
        else
        {
            released = true;
            if (throwing)
            {
                throwing = false;
                // With ready gone too, a further count of 1 cannot arm the same grenade again
                // until a count of 0 has come.
                armed = ready = false;
            }
        }
        if (throwing)
        {
            // About 250 percent a second, summed in double and rounded to float at each step. The
            // order of the arithmetic matters because the charge is compared exactly: four steps
            // of 0.1 s round to 25, 50, 75 and 100.
            charge = float(double(charge) + dt * 2.4999999627470975 * 100.0);
            // Exactly 100 is still charging. The value that passes it is kept, not cut back to
            // 100.
            if (charge > 100.0f)
            {
                throwing = false;
                armed = ready = false;
            }
        }
    }
};

// The ASSERT macros return from this function only, so a caller has to wrap it in
// ASSERT_NO_FATAL_FAILURE to stop as well. The text in after names the step that led here.
void ExpectSame(const cHud& hud, const cModel& m, const std::string& after)
{
    ASSERT_EQ(hud.m_nWeapon, m.weapon) << after;
    ASSERT_EQ(hud.m_nFireMode, m.fireMode) << after;
    ASSERT_EQ(hud.m_nHealth, m.health) << after;
    ASSERT_EQ(hud.m_nCrossStyle, m.style) << after;
    ASSERT_EQ(hud.m_szAmmo, m.ammo) << after;
    ASSERT_EQ(hud.m_szFireMode, m.mode) << after;
    ASSERT_EQ(hud.m_szWeapon, m.name) << after;
    ASSERT_EQ(hud.m_szAmmoName, m.ammoName) << after;
    ASSERT_EQ(hud.m_szArmor, m.armour) << after;
    ASSERT_EQ(hud.m_bIsGrenade, int(m.grenade)) << after;
    ASSERT_EQ(hud.m_bThrowReady, int(m.ready)) << after;
    ASSERT_EQ(hud.m_bThrowArmed, int(m.armed)) << after;
    ASSERT_EQ(hud.m_bThrowReleased, int(m.released)) << after;
    ASSERT_EQ(hud.m_bMayThrow, int(m.mayThrow)) << after;
    ASSERT_EQ(hud.m_bThrowing, int(m.throwing)) << after;
    // Compared without a tolerance, so the model has to round just as the HUD does.
    ASSERT_EQ(hud.m_fCharge, m.charge) << after;
}

class HudSetters : public cHudTest
{
};
} // namespace

TEST_F(HudSetters, RandomSequencesFollowTheModel)
{
    // The fixed seed makes a failure come back at the same run and step with the same standard
    // library.
    std::mt19937 rng(20240417);
    // Besides the table's ids there are 255 for no weapon and 99, 0 and -7, which the table lacks.
    // The index drawn below runs to 12, so its bound must follow the length of this list.
    const int weapons[] = {255, 1, 2, 3, 4, 5, 30, 31, 32, 40, 99, 0, -7};
    // Here 255 is an ordinary mode that gives "Detonate in 255", and -1 is also the value kept
    // while no weapon is held. The index bound below, 9, goes with this list.
    const int modes[] = {0, 1, 2, 3, 253, 254, 7, -1, 255, 12345};
    for (int run = 0; run < 20; ++run)
    {
        // Each run starts a new HUD and model, while the generator runs on, so the runs differ.
        std::unique_ptr<cHud> hud = MakeHud();
        cModel m;
        for (int step = 0; step < 2000; ++step)
        {
            std::string op;
            switch (std::uniform_int_distribution<int>(0, 7)(rng))
            {
            case 0:
            {
                const int id = weapons[std::uniform_int_distribution<int>(0, 12)(rng)];
                hud->SetWeapon(id);
                m.SetWeapon(id);
                op = "SetWeapon " + std::to_string(id);
                break;
            }
            case 1:
            {
                const int mode = modes[std::uniform_int_distribution<int>(0, 9)(rng)];
                hud->SetFireMode(mode);
                m.SetFireMode(mode);
                op = "SetFireMode " + std::to_string(mode);
                break;
            }
            case 2:
            {
                // The narrow range makes the counts 0 and 1, which ready and arm a grenade, come
                // up often.
                const int first = std::uniform_int_distribution<int>(-1, 3)(rng);
                const int second = std::uniform_int_distribution<int>(0, 500)(rng);
                hud->SetAmmo(first, second);
                m.SetAmmo(first, second);
                op = "SetAmmo " + std::to_string(first);
                break;
            }
            case 3:
            {
                // One draw in six truncates to 0; the wide range alone would seldom reach the
                // health 0 path.
                const float h = std::uniform_int_distribution<int>(0, 5)(rng) == 0
                                    ? std::uniform_real_distribution<float>(0.0f, 0.99f)(rng)
                                    : std::uniform_real_distribution<float>(-5.0f, 150.0f)(rng);
                hud->SetHealth(h);
                m.SetHealth(h);
                op = "SetHealth " + std::to_string(h);
                break;
            }
            case 4:
            {
                const int s = std::uniform_int_distribution<int>(0, 6)(rng);
                hud->SetCustom(s);
                m.SetCustom(s);
                op = "SetCustom " + std::to_string(s);
                break;
            }
            case 5:
            {
                const int t = std::uniform_int_distribution<int>(-1, 5)(rng);
                hud->SetArmorType(t);
                m.SetArmor(t);
                op = "SetArmorType " + std::to_string(t);
                break;
            }
            // Takes both 6 and 7, so throw steps come twice as often as any other operation.
            default:
            {
                // A step adds at most about 37.5 percent, so a full bar takes three charging steps
                // or more.
                const double dt = std::uniform_real_distribution<double>(0.0, 0.15)(rng);
                const bool fire = std::uniform_int_distribution<int>(0, 2)(rng) != 0;
                hud->UpdateThrowing(dt, fire);
                m.Throw(dt, fire);
                op = std::string("throw step, fire ") + (fire ? "held" : "up");
                break;
            }
            }
            ASSERT_NO_FATAL_FAILURE(ExpectSame(*hud, m,
                                               "run " + std::to_string(run) + " step " +
                                                   std::to_string(step) + ": " + op));
        }
    }
}

TEST_F(HudSetters, PanelEdges)
{
    std::unique_ptr<cHud> hud = MakeHud();
    EXPECT_EQ(hud->m_nWeapon, 255);
    EXPECT_STREQ(hud->m_szArmor, "NONE");

    // The game data is searched in order: the first id 3 counts.
    hud->SetWeapon(3);
    EXPECT_STREQ(hud->m_szWeapon, "Pistol");
    EXPECT_STREQ(hud->m_szAmmoName, ".45 ACP");
    EXPECT_EQ(hud->m_nCrossStyle, 3);
    // An unknown id: "unknown" twice, the style kept.
    hud->SetWeapon(77);
    EXPECT_STREQ(hud->m_szWeapon, "unknown");
    EXPECT_STREQ(hud->m_szAmmoName, "unknown");
    EXPECT_EQ(hud->m_nCrossStyle, 3);
    // A name that fills the game data's whole field.
    hud->SetWeapon(40);
    EXPECT_EQ(strlen(hud->m_szWeapon), 63u);
    EXPECT_EQ(strlen(hud->m_szAmmoName), 63u);

    // Fire modes: the same non-zero mode twice leaves the line; mode 0 follows the grenade flag.
    hud->SetFireMode(7);
    EXPECT_STREQ(hud->m_szFireMode, "Detonate in 7");
    // A marker put straight into the buffer shows whether the next call writes; the same text
    // written again would not be noticed.
    strcpy(hud->m_szFireMode, "kept");
    hud->SetFireMode(7);
    EXPECT_STREQ(hud->m_szFireMode, "kept");
    hud->SetFireMode(0);
    EXPECT_STREQ(hud->m_szFireMode, "SINGLE");
    hud->SetWeapon(30);
    // The mode is already 0 here, so this also shows that a repeated 0 is not skipped.
    hud->SetFireMode(0);
    EXPECT_STREQ(hud->m_szFireMode, "THROW");

    // Health 0: the weapon and ammunition-name lines empty at once, style 3; the fire-mode and
    // ammunition lines at their next setters; the icon red.
    hud->SetAmmo(5, 6);
    EXPECT_STREQ(hud->m_szAmmo, "5/6");
    hud->SetHealth(0.4f);
    EXPECT_EQ(hud->m_nHealth, 0);
    EXPECT_STREQ(hud->m_szWeapon, "");
    EXPECT_STREQ(hud->m_szAmmoName, "");
    EXPECT_EQ(hud->m_nCrossStyle, 3);
    EXPECT_STREQ(hud->m_szAmmo, "5/6");
    hud->SetFireMode(2);
    hud->SetAmmo(9, 9);
    EXPECT_STREQ(hud->m_szFireMode, "");
    EXPECT_STREQ(hud->m_szAmmo, "");
    EXPECT_EQ(hud->m_nFireMode, -1);

    // The shotgun's ammunition name changes only when the custom state does.
    hud->SetWeapon(5);
    hud->SetCustom(1);
    EXPECT_STREQ(hud->m_szAmmoName, "12 GA Buck");
    // Leaving the shotgun and coming back reloads "12 GA" from the table. The custom state is
    // still 1, so setting 1 again must leave that name alone.
    hud->SetWeapon(1);
    hud->SetWeapon(5);
    hud->SetCustom(1);
    EXPECT_STREQ(hud->m_szAmmoName, "12 GA");
    hud->SetCustom(2);
    EXPECT_STREQ(hud->m_szAmmoName, "12 GA Slug");

    // Armour classes; other values keep the name.
    hud->SetArmorType(3);
    EXPECT_STREQ(hud->m_szArmor, "HEAVY");
    hud->SetArmorType(9);
    EXPECT_STREQ(hud->m_szArmor, "HEAVY");

    // Health that is not a number is refused with a log line.
    cLogLines log;
    hud->SetHealth(std::nanf(""));
    hud->SetHealth(1e30f);
    // The 0 comes from the health of 0.4 set earlier, and neither refused value may replace it.
    EXPECT_EQ(hud->m_nHealth, 0);
    EXPECT_TRUE(log.Has("HUD: health"));
}

TEST_F(HudSetters, ThrowArmingChargingAndStopping)
{
    std::unique_ptr<cHud> hud = MakeHud();
    hud->SetCustom(3);
    hud->SetWeapon(31);
    // A new HUD does not count the key as released, so without this update the count of 1 would
    // not arm.
    hud->UpdateThrowing(0.016, 0); // "fire" up
    hud->SetAmmo(1, 0);
    EXPECT_EQ(hud->m_bThrowArmed, 1);
    // Pressing "fire" starts the bar; released at 0.2 s it ends at half power and disarms.
    hud->UpdateThrowing(0.1, 1);
    EXPECT_EQ(hud->m_bThrowing, 1);
    hud->UpdateThrowing(0.1, 1);
    // Each step adds 24.9999996, which rounds to 25 and then 50 as a float, so an exact comparison
    // holds.
    EXPECT_EQ(hud->m_fCharge, 50.0f);
    hud->UpdateThrowing(0.016, 0);
    EXPECT_EQ(hud->m_bThrowing, 0);
    EXPECT_EQ(hud->m_bThrowArmed, 0);
    EXPECT_EQ(hud->m_fCharge, 50.0f);
    // The next arming needs the count to pass through 0 and back to 1.
    hud->SetAmmo(1, 0);
    EXPECT_EQ(hud->m_bThrowArmed, 0);
    hud->SetAmmo(0, 0);
    hud->SetAmmo(1, 0);
    EXPECT_EQ(hud->m_bThrowArmed, 1);
    // Held past 0.4 s: the bar ends at the first update whose charge exceeds 100.
    hud->UpdateThrowing(0.1, 1);
    hud->UpdateThrowing(0.1, 1);
    hud->UpdateThrowing(0.1, 1);
    hud->UpdateThrowing(0.1, 1);
    EXPECT_EQ(hud->m_bThrowing, 1); // 99.99999...: not past full
    hud->UpdateThrowing(0.001, 1);
    EXPECT_EQ(hud->m_bThrowing, 0);
    EXPECT_GT(hud->m_fCharge, 100.0f);
    EXPECT_EQ(hud->m_bThrowArmed, 0);
    // Health 0 stops a running charge at once.
    hud->UpdateThrowing(0.01, 0);
    // Changing from grenade 31 to 30 makes it ready again, so no count of 0 is needed before the
    // 1.
    hud->SetWeapon(30);
    hud->SetAmmo(1, 0);
    hud->UpdateThrowing(0.05, 1);
    // A charge must really be running, or the check after health 0 would pass without showing
    // anything.
    ASSERT_EQ(hud->m_bThrowing, 1);
    hud->SetHealth(0);
    EXPECT_EQ(hud->m_bThrowing, 0);
    // Without the custom state 3 no charge ever starts.
    hud->SetHealth(100);
    hud->SetCustom(4);
    hud->UpdateThrowing(0.01, 0);
    hud->SetWeapon(32);
    hud->SetAmmo(1, 0);
    // With the grenade armed and the key released, the missing permission is all that can hold the
    // throw back.
    ASSERT_EQ(hud->m_bThrowArmed, 1);
    hud->UpdateThrowing(0.1, 1);
    EXPECT_EQ(hud->m_bThrowing, 0);
}

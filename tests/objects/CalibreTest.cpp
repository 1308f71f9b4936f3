// The calibres' ballistic lookups against a second transcription of their tables (a plain CSV
// fixture) evaluated by an independent reading of the rule in double precision, the worked cases,
// and the throwable packs' weapon classes.
#include "entity/EntityReplicator.h"
#include "fx/Material.h"
#include "objects/weapon/ObjAmmos.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// One calibre's rows of the fixture: damage and speed loss by band and hit zone, and the armour
// reduction in percent by band and armour class, where column 0 stands for class 1.
struct tCsvCalibre
{
    double m_d[8][5], m_l[8][5], m_a[8][3];
};

// Gathers the eight band rows of each calibre under its name. If the file cannot be opened the map
// comes back empty, which the size check in the first test reports.
std::map<std::string, tCsvCalibre> ReadCsv()
{
    std::map<std::string, tCsvCalibre> out;
    std::ifstream in(std::string(ZR_TEST_DATA_DIR) + "/objects/data/calibres.csv");
    std::string line;
    std::getline(in, line); // header
    while (std::getline(in, line))
    {
        std::stringstream ss(line);
        std::string name, cell;
        std::getline(ss, name, ',');
        std::vector<double> v;
        while (std::getline(ss, cell, ','))
            v.push_back(std::stod(cell));
        // A full row has one band, five damages, five losses and three armour percentages, 14
        // numbers after the name. Others, such as a blank last line, are skipped.
        if (v.size() != 14)
            continue;
        // The first row of a name creates a zeroed entry and later rows fill the same one, so the
        // bands may come in any order.
        tCsvCalibre& c = out[name];
        const int band = int(v[0]);
        for (int z = 0; z < 5; ++z)
        {
            c.m_d[band][z] = v[1 + size_t(z)];
            c.m_l[band][z] = v[6 + size_t(z)];
        }
        for (int a = 0; a < 3; ++a)
            c.m_a[band][a] = v[11 + size_t(a)];
    }
    return out;
}

// The reference speed is written out here so that the table's own value has something to be
// checked against.
struct tCase
{
    const char* m_name;
    const tBallistics* m_table;
    double m_reference;
};
// The names must match the first CSV column exactly, since csv.at throws on an unknown one.
const tCase kCalibres[] = {
    {"762X51", &kBallistics762X51, 890}, {"556X45", &kBallistics556X45, 960},
    {"12G00", &kBallistics12G00, 400},   {"12GSlug", &kBallistics12GSlug, 400},
    {"762X39", &kBallistics762X39, 715}, {"9X19", &kBallistics9X19, 400},
    {"357SIG", &kBallistics357SIG, 400},
};

// The rule read afresh: band by floor of v / R * 8 (negative: band 0, fraction 0), band 7 and
// above take row 7, armour on torso hits by the band of the unreduced speed.
void Band(double v, double r, int& band, double& f)
{
    // Speed 660 against a reference of 960 gives 5.5: band 5, fraction 0.5.
    const double x = v / r * 8.0;
    if (x <= 0)
        band = 0, f = 0;
    else if (x >= 7)
        band = 7, f = 0;
    else
        band = int(std::floor(x)), f = x - band;
}

// Armour changes the speed, not the damage. Other zones and classes outside 1 to 3 return the
// speed as it came.
double RefSpeed(const tCsvCalibre& c, int zone, int armour, double v, double r)
{
    if (zone == 4 && armour >= 1 && armour <= 3)
    {
        int band;
        double f;
        Band(v, r, band, f);
        // The percentage is that of the whole band, with no blending between rows. For 7.62x51,
        // class 2 takes 50 percent at 890, leaving 445.
        v -= v * c.m_a[band][armour - 1] / 100.0;
    }
    return v;
}

double RefDamage(const tCsvCalibre& c, int zone, int armour, double v, double r)
{
    // This must come before the armour step: an unknown zone becomes zone 0 and so gets no torso
    // reduction.
    if (zone < 0 || zone > 4)
        zone = 0;
    // From here on the reduced speed counts, so the band is worked out a second time and may be
    // lower than the one that chose the armour percentage.
    v = RefSpeed(c, zone, armour, v, r);
    int band;
    double f;
    Band(v, r, band, f);
    // Row 7 is the last, so there is no row above it to blend with.
    if (band == 7)
        return c.m_d[7][zone];
    return c.m_d[band][zone] * (1 - f) + c.m_d[band + 1][zone] * f;
}

// Takes no armour class, as the loss does not depend on one here; the comparison below passes
// class 0 to the real lookup.
double RefLoss(const tCsvCalibre& c, int zone, int material, double v, double t, double r)
{
    if (zone < 0 || zone > 4)
        zone = 0;
    // Both 0 and 0.0005 end up as thickness 10, giving a large loss rather than none.
    if (t < 0.001)
        t = 10;
    // Has to precede the g_materials lookup, which it keeps inside entries 0 to 31.
    if (material < 0 || material > 31)
        material = 1;
    int band;
    double f;
    Band(v, r, band, f);
    const double p = g_materials[material].fPenetration;
    // The top band scales by 0.0001 and the lower ones by 0.00004, so the loss jumps by a factor
    // of 2.5 for equal cells on reaching 7/8 of the reference speed.
    if (band == 7)
        return c.m_l[7][zone] * p * t / 10000.0;
    return (c.m_l[band][zone] * (1 - f) + c.m_l[band + 1][zone] * f) * p * t * 4e-5;
}
} // namespace

TEST(Calibres, TablesMatchTheSecondTranscription)
{
    const auto csv = ReadCsv();
    // Stops the test here, because the csv.at calls below would throw on a missing calibre.
    ASSERT_EQ(csv.size(), 7u);
    for (const tCase& k : kCalibres)
    {
        SCOPED_TRACE(k.m_name);
        const tCsvCalibre& c = csv.at(k.m_name);
        // Exact comparison is intended: both sides are the same decimal rounded to float.
        EXPECT_EQ(k.m_table->m_referenceSpeed, float(k.m_reference));
        for (int b = 0; b < 8; ++b)
        {
            for (int z = 0; z < 5; ++z)
            {
                EXPECT_EQ(k.m_table->m_table[b][z], float(c.m_d[b][z])) << b << "/" << z;
                // The game's table keeps both sets in one row: damage in columns 0 to 4, speed
                // loss in 5 to 9.
                EXPECT_EQ(k.m_table->m_table[b][5 + z], float(c.m_l[b][z])) << b << "/" << z;
            }
            for (int a = 0; a < 3; ++a)
                EXPECT_EQ(k.m_table->m_armourTable[b][a], float(c.m_a[b][a])) << b << "/" << a;
        }
    }
}

TEST(Calibres, LookupsAgreeWithTheRuleAtEveryBandEdge)
{
    // Both the lookup and RefLoss read the penetration from g_materials, so it has to be filled
    // first.
    SetMaterials();
    const auto csv = ReadCsv();
    for (const tCase& k : kCalibres)
    {
        SCOPED_TRACE(k.m_name);
        const tCsvCalibre& c = csv.at(k.m_name);
        // Below zero, at rest and far beyond the table; the loop adds each band edge and points
        // between.
        std::vector<double> speeds = {-50.0, 0.0, k.m_reference * 2.0};
        // Eighths of these reference speeds are exact in float (7/8 of 890 is 778.75), so both
        // sides pick the same band at an edge, where the armour percentage and the loss scale can
        // jump.
        for (int e = 0; e <= 8; ++e)
            for (double off : {0.0, 0.25, 0.5, 0.999})
                speeds.push_back((e + off) / 8.0 * k.m_reference);
        for (double v : speeds)
            for (int zone = -1; zone <= 5; ++zone)
            {
                // Classes 0 and 4 lie just outside the three that have a column.
                for (int armour = 0; armour <= 4; ++armour)
                {
                    const double want = RefDamage(c, zone, armour, v, k.m_reference);
                    EXPECT_NEAR(BallisticDamage(*k.m_table, zone, armour, float(v)), want,
                                1e-3 * (1 + std::fabs(want)))
                        << "v " << v << " zone " << zone << " armour " << armour;
                }
                for (int material : {-1, 0, 1, 5, 31, 32})
                    for (double t : {0.0, 0.0005, 0.3, 1.0})
                    {
                        const double want = RefLoss(c, zone, material, v, t, k.m_reference);
                        EXPECT_NEAR(
                            BallisticSpeedLoss(*k.m_table, zone, material, 0, float(v), float(t)),
                            want, 1e-5 * (1 + std::fabs(want)))
                            << "v " << v << " zone " << zone << " m " << material << " t " << t;
                    }
            }
    }
}

TEST(Calibres, WorkedCases)
{
    SetMaterials();
    // 7.62x51 at its reference speed on the torso: armour classes 0, 1, 3 reduce nothing at the
    // top band; class 2 halves the speed to band 4 exactly.
    for (int armour : {0, 1, 3, 4})
        EXPECT_FLOAT_EQ(BallisticDamage(kBallistics762X51, 4, armour, 890.0f), 80.0f) << armour;
    EXPECT_FLOAT_EQ(BallisticDamage(kBallistics762X51, 4, 2, 890.0f), 55.0f);
    // 5.56x45 torso at band 5 with fraction 0.5.
    EXPECT_FLOAT_EQ(BallisticDamage(kBallistics556X45, 4, 0, 5.5f / 8.0f * 960.0f), 63.75f);
    // 9x19 at the top band and at rest.
    EXPECT_FLOAT_EQ(BallisticDamage(kBallistics9X19, 4, 0, 400.0f), 70.0f);
    EXPECT_FLOAT_EQ(BallisticDamage(kBallistics9X19, 1, 0, 400.0f), 100.0f);
    EXPECT_FLOAT_EQ(BallisticDamage(kBallistics9X19, 4, 0, 0.0f), 10.0f);
    EXPECT_FLOAT_EQ(BallisticDamage(kBallistics9X19, 1, 0, 0.0f), 35.0f);
    // Buckshot at full speed into armour class 1: slowed by 75 percent, to band 2 exactly.
    EXPECT_FLOAT_EQ(BallisticDamage(kBallistics12G00, 4, 1, 400.0f),
                    kBallistics12G00.m_table[2][4]);
    // Zones 5 and -1 read the "other" column; head, arm and leg ignore armour.
    EXPECT_EQ(BallisticDamage(kBallistics762X51, 5, 0, 300.0f),
              BallisticDamage(kBallistics762X51, 0, 0, 300.0f));
    // Class 2 is passed on purpose: zone -1 must be turned into zone 0 without picking up the
    // torso's reduction.
    EXPECT_EQ(BallisticDamage(kBallistics762X51, -1, 2, 300.0f),
              BallisticDamage(kBallistics762X51, 0, 0, 300.0f));
    // At 800 the speed is in the top band, where class 2 would halve it to 400, band 3, if armour
    // applied to these zones.
    for (int zone = 1; zone <= 3; ++zone)
        EXPECT_EQ(BallisticDamage(kBallistics762X51, zone, 2, 800.0f),
                  BallisticDamage(kBallistics762X51, zone, 0, 800.0f));
    // Thickness 0 counts as 10; materials -1 and 32 count as material 1.
    EXPECT_FLOAT_EQ(BallisticSpeedLoss(kBallistics9X19, 0, 1, 0, 400.0f, 0.0f),
                    BallisticSpeedLoss(kBallistics9X19, 0, 1, 0, 400.0f, 10.0f));
    for (int m : {-1, 32})
        EXPECT_EQ(BallisticSpeedLoss(kBallistics9X19, 2, m, 0, 250.0f, 0.4f),
                  BallisticSpeedLoss(kBallistics9X19, 2, 1, 0, 250.0f, 0.4f));
    // The top band's own scale: 100 x P x 1 x 0.0001.
    EXPECT_FLOAT_EQ(BallisticSpeedLoss(kBallistics9X19, 0, 1, 0, 400.0f, 1.0f),
                    100.0f * g_materials[1].fPenetration * 0.0001f);
}

TEST(Calibres, TablelessAmmunitionAnswersZero)
{
    const tBallistics none = {};
    // Keeps a full table, so the zero answer can come from the negative reference speed alone.
    tBallistics negative = kBallistics9X19;
    negative.m_referenceSpeed = -400.0f;
    for (const tBallistics* b : std::vector<const tBallistics*>{&none, &negative})
    {
        EXPECT_EQ(BallisticDamage(*b, 4, 2, 300.0f), 0.0f);
        EXPECT_EQ(BallisticSpeedLoss(*b, 4, 1, 0, 300.0f, 1.0f), 0.0f);
    }
}

TEST(Calibres, ThrowablePacksNameTheirWeapon)
{
    // Ids 70 to 81 go in pairs; 69 and 82 are the neighbours on either side. EXPECT_STREQ tells a
    // null from "", so ids outside the range must give an empty string.
    const struct
    {
        int m_id;
        const char* m_class;
    } kCases[] = {
        {70, "weapon_grenade"},
        {71, "weapon_grenade"},
        {72, "weapon_laserbomb"},
        {73, "weapon_laserbomb"},
        {74, "weapon_timebomb"},
        {75, "weapon_timebomb"},
        {76, "weapon_radiobomb"},
        {77, "weapon_radiobomb"},
        {78, "weapon_smoke"},
        {79, "weapon_smoke"},
        {80, "weapon_flash"},
        {81, "weapon_flash"},
        {69, ""},
        {82, ""},
        {105, ""},
        {0, ""},
        {-70, ""},
        {255, ""},
    };
    for (const auto& c : kCases)
        EXPECT_STREQ(cObjEntityAmmo::GetWeaponClass(c.m_id), c.m_class) << c.m_id;
}

// What a weapon asks its calibre object (BulletDamage, BulletSpeedLoss) is what the object's own
// operations answer, for every calibre class and for a class that overrides the lookups.
namespace
{
// Answers that grow with the zone, so a result shows both that the override was called and which
// zone reached it.
class cOverridingCalibre : public cObjAmmo556X45
{
public:
    float GetInflictedDamageAmount(int zone, int, float) override { return 1000.0f + zone; }
    float GetSpeedLoss(int zone, int, int, float, float) override { return 0.5f + zone; }
};
} // namespace

TEST(Calibres, WeaponsAskTheCalibreAsItsOperationsAnswer)
{
    SetMaterials();
    std::vector<std::unique_ptr<cObjEntityAmmo>> calibres;
    calibres.emplace_back(new cObjEntityAmmo);
    calibres.emplace_back(new cObjAmmo762X51);
    calibres.emplace_back(new cObjAmmo556X45);
    calibres.emplace_back(new cObjAmmo12G00);
    calibres.emplace_back(new cObjAmmo12GSlug);
    calibres.emplace_back(new cObjAmmo762X39);
    calibres.emplace_back(new cObjAmmo9X19);
    calibres.emplace_back(new cObjAmmo357SIG);
    // Must stay at index 8, which the flat damage check at the end uses.
    calibres.emplace_back(new cObjAmmoRPG);
    calibres.emplace_back(new cObjAmmoGrenade);
    calibres.emplace_back(new cObjAmmoLaserBomb);
    calibres.emplace_back(new cObjAmmoRadioBomb);
    calibres.emplace_back(new cObjAmmoRadioDetonator);
    calibres.emplace_back(new cObjAmmo40G);
    calibres.emplace_back(new cObjAmmoAALauncher);
    calibres.emplace_back(new cObjAmmoLaserDesignator);
    // Must stay last, as the final checks reach it through back().
    calibres.emplace_back(new cOverridingCalibre);
    // Before a weapon has classified the object and after.
    for (int pass = 0; pass < 2 * int(calibres.size()); ++pass)
    {
        // Two passes share one object: the even one asks before ClassifyLookups, the odd one after
        // it.
        const auto& c = calibres[size_t(pass) / 2];
        if (pass % 2)
            c->ClassifyLookups();
        SCOPED_TRACE(c->GetReplicator()->m_scriptName);
        for (int zone = -1; zone <= 5; ++zone)
            for (int armour = 0; armour <= 4; ++armour)
                for (float v : {-10.0f, 0.0f, 137.5f, 400.0f, 777.0f, 2000.0f})
                {
                    EXPECT_EQ(c->BulletDamage(zone, armour, v),
                              c->GetInflictedDamageAmount(zone, armour, v));
                    EXPECT_EQ(c->BulletSpeedLoss(zone, 5, armour, v, 0.3f),
                              c->GetSpeedLoss(zone, 5, armour, v, 0.3f));
                }
    }
    // The explosives answer their flat amount; the override is heard.
    EXPECT_EQ(calibres[8]->BulletDamage(1, 0, 0.0f), calibres[8]->m_fInflictedDamageAmount);
    // 1000 plus zone 3, and below 0.5 plus zone 2; the inherited 5.56x45 tables play no part.
    EXPECT_EQ(calibres.back()->BulletDamage(3, 0, 500.0f), 1003.0f);
    EXPECT_EQ(calibres.back()->BulletSpeedLoss(2, 1, 0, 500.0f, 1.0f), 2.5f);
}

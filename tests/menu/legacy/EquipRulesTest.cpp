// The equipment box's rules against tables written out here: the weapons a level's comma list
// excludes (exact names, empty pieces, the 256 kept), the weights, the load text in both units
// with its colour bounds, the walk to the next and previous available agent with wrapping, and
// the level records of indices from outside.
#include "LegacySupport.h"
#include "menu/legacy/DlgEquipAgent.h"

#include <string>

using namespace legacytest;

namespace
{
class EquipRules : public LegacyFixture
{
protected:
    void SetUp() override
    {
        StartAt(640, 480);
        std::string script;
        const char* names[4] = {"M4", "MP5", "M9", "M4"};
        const char* weights[4] = {"3.4", "2.9", "0.95", "9.6"};
        for (int i = 0; i < 4; ++i)
            script += std::string("DefineWeapon()\nSet(\"shortname\", \"") + names[i] +
                      "\")\nSet(\"id\", \"" + std::to_string(i + 1) + "\")\nSet(\"weight\", \"" +
                      weights[i] + "\")\n";
        const int modelTypes[5] = {2, 1, 1, 2, 1};
        for (int t : modelTypes)
            script += "DefineCharacter()\nSet(\"modeltype\", \"" + std::to_string(t) + "\")\n";
        script += "DefineLevel()\nSet(\"name\", \"Harbour Gate\")\n";
        LoadGameData(script);
    }
};
} // namespace

TEST_F(EquipRules, ExcludedWeapons)
{
    struct tCase
    {
        std::string list;
        std::vector<int> indices;
    };
    const std::string many = []
    {
        std::string s;
        for (int i = 0; i < 300; ++i)
            s += "M4,";
        return s;
    }();
    const tCase cases[] = {
        {"M4", {0, 3}}, {"M9,,MP5", {2, 1}}, {"m4", {}},          {"", {}},
        {",,,", {}},    {"M4 ", {}},         {"MP5,MP5", {1, 1}}, {"Nothing,M9", {2}},
    };
    for (const tCase& c : cases)
    {
        int out[cDlgEquipAgent::kMaxUnavailable];
        const int n =
            cDlgEquipAgent::ExcludedWeapons(c.list.c_str(), out, cDlgEquipAgent::kMaxUnavailable);
        EXPECT_EQ(std::vector<int>(out, out + n), c.indices) << "'" << c.list << "'";
    }
    int out[cDlgEquipAgent::kMaxUnavailable];
    EXPECT_EQ(cDlgEquipAgent::ExcludedWeapons(many.c_str(), out, cDlgEquipAgent::kMaxUnavailable),
              256);
    EXPECT_EQ(cDlgEquipAgent::ExcludedWeapons(nullptr, out, 4), 0);
}

TEST_F(EquipRules, WeightsAndTheLoadText)
{
    EXPECT_FLOAT_EQ(cDlgEquipAgent::WeaponWeight(1), 3.4f);
    EXPECT_FLOAT_EQ(cDlgEquipAgent::WeaponWeight(4), 9.6f);
    EXPECT_EQ(cDlgEquipAgent::WeaponWeight(-1), 0.0f);
    EXPECT_EQ(cDlgEquipAgent::WeaponWeight(77), 0.0f);
    struct tCase
    {
        float kilograms;
        int pounds;
        const char* text;
        uint32_t colour;
    };
    // Pounds are single-precision kilograms x 2.205f, printed with one decimal.
    const tCase cases[] = {
        {0.0f, 0, "0.0 kg", 0xFF45DC90},   {4.99f, 0, "5.0 kg", 0xFF45DC90},
        {5.0f, 0, "5.0 kg", 0xFFFFF799},   {9.99f, 0, "10.0 kg", 0xFFFFF799},
        {10.0f, 0, "10.0 kg", 0xFFFF0000}, {10.0f, 1, "22.0 lbs", 0xFFFF0000},
        {9.6f, 1, "21.2 lbs", 0xFFFFF799}, {4.0f, 1, "8.8 lbs", 0xFF45DC90},
        {14.3f, 2, "14.3 kg", 0xFFFF0000},
    };
    for (const tCase& c : cases)
    {
        char text[32];
        uint32_t colour = 0;
        cDlgEquipAgent::LoadText(c.kilograms, c.pounds, text, sizeof text, &colour);
        EXPECT_STREQ(text, c.text) << c.kilograms << " " << c.pounds;
        EXPECT_EQ(colour, c.colour) << c.kilograms;
    }
}

// Characters 0 and 3 are multiplayer skins; agents 1, 2 and 4, of which 2 is not available.
TEST_F(EquipRules, NextAndPreviousAvailableAgents)
{
    cTestProfile& saved = Saved(0);
    int32_t* block = saved.Block(0);
    auto setAvailable = [&](std::vector<int> available)
    {
        for (int a = 0; a < 5; ++a)
            block[kLegacyAgentBlock + 20 * a] = 0;
        for (int a : available)
            block[kLegacyAgentBlock + 20 * a] = 1;
    };
    setAvailable({0, 1, 3, 4});
    struct tCase
    {
        int from, next, prev;
    };
    for (tCase c :
         {tCase{1, 4, 4}, tCase{4, 1, 1}, tCase{2, 4, 1}, tCase{0, 1, 4}, tCase{-1, 1, 4}})
    {
        EXPECT_EQ(cDlgEquipAgent::FindNextAgent(c.from), c.next) << c.from;
        EXPECT_EQ(cDlgEquipAgent::FindPrevAgent(c.from), c.prev) << c.from;
    }
    // A single available agent: both ways lead back to it.
    setAvailable({4});
    EXPECT_EQ(cDlgEquipAgent::FindNextAgent(4), 4);
    EXPECT_EQ(cDlgEquipAgent::FindPrevAgent(4), 4);
    setAvailable({});
    EXPECT_EQ(cDlgEquipAgent::FindNextAgent(1), -1);
    EXPECT_EQ(cDlgEquipAgent::FindPrevAgent(1), -1);
    // No saved game: none.
    setAvailable({1});
    g_profile->currentGame = -1;
    EXPECT_EQ(cDlgEquipAgent::FindNextAgent(1), -1);
}

TEST_F(EquipRules, LevelRecordsOfIndicesFromOutside)
{
    ASSERT_NE(LegacyLevel(0), nullptr);
    for (int index : {-5, -1, 1, 77, 300})
        EXPECT_EQ(LegacyLevel(index), nullptr) << index;
}

// The civilian on a built level with real characters: its class and keys, its schedule records
// against a transcription, the three courage tables against a model read from the design's
// text over every mix of conditions and the stress bands' bounds, the rule order before them,
// the state rules, the stress rules and the relaxing, the use and its debounce on the replaced
// tick clock, the civilian-kill count, what its look remembers with the references it holds,
// the get-down order, the line-of-fire search against a brute-force reference, the search for
// the player and its own tasks.
#include "ObjectsTestSupport.h"
#include "entity/ObjManager.h"
#include "foundation/math/Geometry.h"
#include "game/WorldLists.h"
#include "game/server/QVServer.h"
#include "objects/ai/ObjCivilian.h"
#include "objects/ai/ObjHintNode.h"
#include "objects/level/ObjEntityModel.h"
#include "platform/Crt.h"
#include "support/EntityRegistration.h"
#include "support/GameTestSupport.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace
{
const char* const kCivilianRoom =
    "room 0 0 0 4000 512 4000\ncontents 2 1\nno sky\nno light\nvis none\n";
using tKeys = std::vector<std::pair<std::string, std::string>>;

// A class derived from the civilian under a name of its own: it counts no kills.
cEntityReplicator s_civilianKind = {
    "cTestCivilianKind", 0, "test_civilian_kind", -1, nullptr, nullptr, 2, 0xFFFFFF, "test", ""};
class cTestCivilianKind : public cObjCivilian
{
public:
    cEntityReplicator* GetReplicator() override { return &s_civilianKind; }
};
cObjEntity* CreateCivilianKind()
{
    static constexpr const char* kTraceName = "CreateCivilianKind";
    return SNEW cTestCivilianKind;
}

class cCivilianScene
{
public:
    cCivilianScene() : m_scene((objtest::RegisterObjectTestClasses(), kCivilianRoom))
    {
        zrtest::RegisterTestEntityClass(&s_civilianKind, &cObjCivilian::s_replicator,
                                        CreateCivilianKind);
    }
    // A civilian looking along +z with its thinking off, so only the test's calls run.
    cObjCivilian* Civilian(const cVector3& pos, const tKeys& keys = {},
                           const char* scriptName = "obj_civilian")
    {
        cObjCivilian* c = m_scene.SpawnAs<cObjCivilian>(scriptName, pos, keys);
        if (c)
        {
            c->m_bDisabled = 1;
            c->m_angle.Set(0, 0, 0);
        }
        return c;
    }
    cObjPlayer* Player(const cVector3& pos)
    {
        return m_scene.SpawnAs<cObjPlayer>("obj_player", pos);
    }
    cObjHintNode* Node(const cVector3& pos)
    {
        return m_scene.SpawnAs<cObjHintNode>("info_hintnode", pos);
    }
    objtest::cScene m_scene;
};

cVector3 Gun(cObjEntity* e)
{
    cVector3 g;
    e->GetGunPos(g);
    return g;
}

std::vector<std::string> Split(const std::string& text, char by)
{
    std::vector<std::string> parts;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, by))
        parts.push_back(part);
    return parts;
}

std::string Trim(const std::string& s)
{
    const size_t a = s.find_first_not_of(' ');
    const size_t b = s.find_last_not_of(' ');
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// ---- the courage tables as the design writes them ----
// Columns: weapon heard | armed enemy seen | enemy seen | armed friend seen | otherwise.
// A cell: "fN;" sets fail schedule N, "t;" the follow time-out of 10, then a code, "coin(A,B)"
// (A on an odd draw), "r80(A,B)" / "r60(A,B)" (A when the draw times 100 / 32767 is below), or
// "-" for no rule.
const char* const kLowText[4] = {
    "f7;23 | f7;24 | 18 | f18;r80(10,37) | 18",
    "f7;23 | 7 | 18 | 7 | 18",
    "f38;coin(41,23) | f7;coin(43,24) | f18;t;coin(36,35) | f7;t;coin(36,35) | 18",
    "f38;41 | f38;43 | f18;coin(33,35) | f18;t;coin(36,35) | 7",
};
const char* const kMediumText[4] = {
    "f7;12 | f7;coin(33,37) | 18 | f18;37 | 18",
    "f7;22 | f7;22 | f18;33 | f18;37 | 18",
    "f24;22 | f7;22 | f35;22 | f18;35 | 18",
    "f38;coin(23,22) | f38;coin(24,43) | f35;coin(34,35) | f35;coin(35,34) | 7",
};
const char* const kHighText[4] = {
    "12 | f10;r80(32,37) | f18;32 | f10;r80(32,37) | 18",
    "12 | f10;r60(10,37) | f18;32 | f10;r60(10,37) | 18",
    "f7;23 | f24;33 | - | f18;35 | 18",
    "f23;t;36 | f7;24 | f7;24 | f7;35 | 7",
};

struct tModelResult
{
    int code;
    int fail; // -1 unchanged
    bool followTimeOut;
};

// Reads the decided cell, drawing as the design says.
tModelResult ModelCell(const std::string& cell)
{
    tModelResult r{0, -1, false};
    for (const std::string& part : Split(cell, ';'))
    {
        const std::string p = Trim(part);
        if (p[0] == 'f')
            r.fail = std::stoi(p.substr(1));
        else if (p == "t")
            r.followTimeOut = true;
        else if (p.rfind("coin(", 0) == 0 || p.rfind("r80(", 0) == 0 || p.rfind("r60(", 0) == 0)
        {
            const size_t open = p.find('(');
            const std::vector<std::string> ab = Split(p.substr(open + 1, p.size() - open - 2), ',');
            const int a = std::stoi(ab[0]), b = std::stoi(ab[1]);
            const int draw = rand();
            if (p[0] == 'c')
                r.code = (draw % 2) ? a : b;
            else
                r.code = float(draw) * 100.0f / 32767.0f < (p[1] == '8' ? 80.0f : 60.0f) ? a : b;
        }
        else
            r.code = std::stoi(p);
    }
    return r;
}

tModelResult CourageModel(int courage, uint32_t cond, float stress)
{
    if (cond & COND_HURT)
        return {17, 7, false};
    const char* const* table = courage == 1   ? kLowText
                               : courage == 2 ? kMediumText
                               : courage == 3 ? kHighText
                                              : nullptr;
    if (!table)
        return {32, 18, false};
    int band = -1;
    if (stress >= 0 && stress <= 1)
        band = 0;
    else if (stress > 1 && stress <= 2)
        band = 1;
    else if (stress > 2 && stress <= 3)
        band = 2;
    else if (stress > 3 && stress <= 4)
        band = 3;
    if (band < 0)
        return {18, -1, false};
    if (courage == 1 && band == 3 && (cond & (COND_ENEMY_FIRING | COND_FRIEND_FIRING)))
        return {42, 38, false};
    const std::vector<std::string> cells = Split(table[band], '|');
    const uint32_t columns[4] = {COND_HEAR_WEAPON, COND_SEE_ARMED_ENEMY, COND_SEE_ENEMY,
                                 COND_SEE_ARMED_FRIEND};
    for (int c = 0; c < 4; ++c)
        if ((cond & columns[c]) && Trim(cells[size_t(c)]) != "-")
            return ModelCell(cells[size_t(c)]);
    return ModelCell(cells[4]);
}
} // namespace

// The class and its keys: under the AI base, "courage level" stored (outside its choices kept
// and logged), "play when used or triggered" taken and not stored; construction and spawn.
TEST(Civilian, ClassKeysAndSpawn)
{
    cCivilianScene s;
    ASSERT_GE(cObjManager::GetClassIdByName("obj_civilian"), 0);
    cObjCivilian plain;
    EXPECT_EQ(plain.m_nCourage, 1);
    EXPECT_EQ(plain.m_nMonsterClass, 2);
    EXPECT_EQ(plain.m_fStress, 0.0f);
    EXPECT_EQ(plain.m_nLastUseTime, 0u);
    EXPECT_TRUE(plain.IsEntityKindOf("obj_baseai"));
    EXPECT_STREQ(plain.GetReplicator()->m_description, "Civilian AI");
    const struct
    {
        const char* key;
        const char* value;
        int courage;
        bool logged;
    } cases[] = {
        {"COURAGE LEVEL", "3", 3, false},
        {"courage level", "2", 2, false},
        {"courage level", "0", 0, true},
        {"courage level", "4", 4, true},
        {"courage level", "brave", 1, true},
        {"Play When Used Or Triggered", "a.wav;b.wav", 1, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        gametest::cLogLines log;
        cObjCivilian civilian;
        EXPECT_EQ(civilian.ParseKey(c.key, c.value), 1);
        EXPECT_EQ(civilian.m_nCourage, c.courage);
        EXPECT_EQ(log.Has("courage level"), c.logged);
    }
    cObjCivilian* c = s.Civilian(cVector3(10, 0, 10), {{"courage level", "2"}});
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->m_nCourage, 2);
    EXPECT_EQ(c->m_nMonsterClass, 2);
    EXPECT_EQ(c->m_nFailSchedule, 18);
}

// The thirteen records, transcribed from the design; others pass to the base.
TEST(Civilian, SchedulesAreTheTables)
{
    cCivilianScene s;
    cObjCivilian* c = s.Civilian(cVector3(10, 0, 10));
    ASSERT_NE(c, nullptr);
    const char* const rows[] = {
        "7|Civilian Crouch And Weep|22,52:0,45,38,13,27:0,51,55,45|240",
        "31|Conversation|60,61,49:0,13,62,55,45|ce42",
        "32|Civilian Active Idle|45,36,49:1,30,54,43,25|42ca",
        "33|Contact Nearest Agent|45,65,64:0,49:2,13:0.3,66,34,26:38,27:1,52:0.3,13,55|2c0",
        "34|Take Cover Near Agents|45,64:0,7:2,13,27:0,26:26|2c0",
        "35|Ask help from agents|45,64:0,7:2,27:2,13,26:39,55|2c0",
        "36|Take cover near agents and follow|45,64:0,7:2,27:0,15:4,13,55|2c0",
        "37|Ask Question|45,38,49:1,27:5,13,26:43,56|eec8",
        "38|Panic Stream|52:0,64:5,13,27:0,51,55|2c0",
        "41|Run In Panic From Sound|45,17,27:0,49:2,32,13,51,55,52:2,45|280",
        "42|Run In Panic From Spoted Enemy|45,63,27:0,49:2,38,13,51,55,52:2,45|280",
        "43|Run In Panic From Sound|45,19,27:0,49:2,35,13,51,55,52:2,45|280",
        "44|Run In Panic From Enemy|45,18,49:2,35,13,27:0,51,55,52:2,45|280",
    };
    for (const char* row : rows)
    {
        SCOPED_TRACE(row);
        const std::vector<std::string> f = Split(row, '|');
        const Schedule* sched = c->GetScheduleById(std::stoi(f[0]));
        ASSERT_NE(sched, nullptr);
        EXPECT_EQ(c->m_nScheduleCode, std::stoi(f[0]));
        EXPECT_STREQ(sched->name, f[1].c_str());
        EXPECT_EQ(sched->interruptMask, uint32_t(std::stoul(f[3], nullptr, 16)));
        const std::vector<std::string> tasks = Split(f[2], ',');
        ASSERT_EQ(sched->count, int(tasks.size()));
        for (int i = 0; i < sched->count; ++i)
        {
            const std::vector<std::string> p = Split(tasks[size_t(i)], ':');
            EXPECT_EQ(sched->tasks[i].id, std::stoi(p[0])) << i;
            EXPECT_EQ(sched->tasks[i].param, p.size() > 1 ? std::stof(p[1]) : 0.0f) << i;
        }
    }
    EXPECT_STREQ(c->GetScheduleById(23)->name, "Take Cover From Sound");
    EXPECT_EQ(c->m_nScheduleCode, 23);
}

// The alarmed state's choice over every mix of the six conditions the tables read (and a hurt),
// every courage level and an odd one, at the stress bands' bounds and just above them, and
// outside 0 to 4: code, fail schedule and follow time-out as the model of the design's tables
// gives them, with the same seeded draws.
TEST(Civilian, CourageTablesMatchTheDesign)
{
    cCivilianScene s;
    cObjCivilian* c = s.Civilian(cVector3(10, 0, 10));
    ASSERT_NE(c, nullptr);
    const uint32_t bits[] = {
        COND_HEAR_WEAPON,  COND_SEE_ARMED_ENEMY, COND_SEE_ENEMY, COND_SEE_ARMED_FRIEND,
        COND_ENEMY_FIRING, COND_FRIEND_FIRING,   COND_HURT};
    const float stresses[] = {-0.5f,   0.0f, 0.5f, 1.0f,    1.0001f, 1.5f, 2.0f,
                              2.0001f, 2.5f, 3.0f, 3.0001f, 3.5f,    4.0f, 4.0001f};
    int checked = 0;
    unsigned seed = 1;
    for (int courage : {1, 2, 3, 0})
        for (const float stress : stresses)
            for (int mask = 0; mask < 128; ++mask)
            {
                uint32_t cond = 0;
                for (int b = 0; b < 7; ++b)
                    if (mask & (1 << b))
                        cond |= bits[b];
                ++seed;
                srand(seed);
                const tModelResult want = CourageModel(courage, cond, stress);
                c->m_nCourage = courage;
                c->m_fStress = stress;
                c->m_nMonsterState = MONSTERSTATE_PANIC;
                c->m_nConditions = cond;
                c->m_nMemory = 0;
                c->m_nFailSchedule = 77;
                c->m_fFollowTimeOut = 0.0f;
                srand(seed);
                ASSERT_NE(c->GetSchedule(), nullptr);
                SCOPED_TRACE("courage " + std::to_string(courage) + " stress " +
                             std::to_string(stress) + " mask " + std::to_string(mask));
                EXPECT_EQ(c->m_nScheduleCode, want.code);
                EXPECT_EQ(c->m_nFailSchedule, want.fail < 0 ? 77 : want.fail);
                EXPECT_EQ(c->m_fFollowTimeOut, want.followTimeOut ? 10.0f : 0.0f);
                ++checked;
            }
    EXPECT_EQ(checked, 4 * 14 * 128);

    // The design's own examples.
    c->m_nCourage = 2;
    c->m_fStress = 2.5f;
    c->m_nConditions = COND_HEAR_WEAPON;
    c->GetSchedule();
    EXPECT_EQ(c->m_nScheduleCode, 22);
    EXPECT_EQ(c->m_nFailSchedule, 24);
    c->m_nCourage = 3;
    c->m_fStress = 3.0f;
    c->m_nConditions = COND_SEE_ENEMY;
    c->GetSchedule();
    EXPECT_EQ(c->m_nScheduleCode, 18);
}

// The rules before the tables: the use toggles following (only the toggle back clears the use),
// following holds, then by state; an odd courage or state idles.
TEST(Civilian, RuleOrderBeforeTheTables)
{
    cCivilianScene s;
    cObjCivilian* c = s.Civilian(cVector3(10, 0, 10));
    ASSERT_NE(c, nullptr);
    const struct
    {
        int state;
        uint32_t cond;
        uint32_t memory;
        int code;
        int fail; // -1 unchanged
        uint32_t memoryAfter;
        uint32_t condAfter;
    } cases[] = {
        {MONSTERSTATE_IDLE, COND_USED, 0, 9, -1, MEMORY_FOLLOWING, COND_USED},
        {MONSTERSTATE_DEAD, COND_USED | COND_HURT, MEMORY_FOLLOWING, 1, -1, 0, COND_HURT},
        {MONSTERSTATE_PANIC, COND_HURT, MEMORY_FOLLOWING, 9, -1, MEMORY_FOLLOWING, COND_HURT},
        {MONSTERSTATE_DEAD, 0, 0, 8, -1, MEMORY_DEATH_SCHEDULE, 0},
        {MONSTERSTATE_IDLE, COND_GET_DOWN | COND_HURT, 0, 14, -1, 0, COND_GET_DOWN | COND_HURT},
        {MONSTERSTATE_IDLE, COND_HURT | COND_HEAR_WEAPON, 0, 17, 7, 0,
         COND_HURT | COND_HEAR_WEAPON},
        {MONSTERSTATE_IDLE, COND_HEAR_WEAPON | COND_SEE_ARMED_ENEMY, 0, 23, 7, 0,
         COND_HEAR_WEAPON | COND_SEE_ARMED_ENEMY},
        {MONSTERSTATE_IDLE, COND_SEE_ARMED_ENEMY | COND_CONVERSATION, 0, 7, -1, 0,
         COND_SEE_ARMED_ENEMY | COND_CONVERSATION},
        {MONSTERSTATE_IDLE, COND_CONVERSATION, 0, 31, -1, 0, COND_CONVERSATION},
        {MONSTERSTATE_IDLE, COND_SEE_ENEMY, 0, 32, 18, 0, COND_SEE_ENEMY},
        {MONSTERSTATE_ALERT, COND_SEE_ENEMY, 0, 32, 18, 0, COND_SEE_ENEMY},
        {MONSTERSTATE_NONE, 0, 0, 32, 18, 0, 0},
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(std::to_string(k.state) + " " + std::to_string(k.cond) + " -> " +
                     std::to_string(k.code));
        c->m_nMonsterState = k.state;
        c->m_nConditions = k.cond;
        c->m_nMemory = k.memory;
        c->m_nFailSchedule = 77;
        ASSERT_NE(c->GetSchedule(), nullptr);
        EXPECT_EQ(c->m_nScheduleCode, k.code);
        EXPECT_EQ(c->m_nFailSchedule, k.fail < 0 ? 77 : k.fail);
        EXPECT_EQ(c->m_nMemory, k.memoryAfter);
        EXPECT_EQ(c->m_nConditions, k.condAfter);
    }
    EXPECT_STREQ(c->GetScheduleById(7)->name, "Civilian Crouch And Weep");
}

// NONE goes idle; idle panics on an armed person seen, a hurt or a shot heard, not on an
// unarmed enemy; panic returns to idle only at a stress of 0 or below.
TEST(Civilian, StateRules)
{
    cCivilianScene s;
    cObjCivilian* c = s.Civilian(cVector3(10, 0, 10));
    ASSERT_NE(c, nullptr);
    const struct
    {
        int state;
        uint32_t cond;
        float stress;
        int ideal; // 99 unchanged
    } cases[] = {
        {MONSTERSTATE_NONE, 0, 0, MONSTERSTATE_IDLE},
        {MONSTERSTATE_IDLE, COND_SEE_ARMED_FRIEND, 0, MONSTERSTATE_PANIC},
        {MONSTERSTATE_IDLE, COND_SEE_ARMED_ENEMY, 0, MONSTERSTATE_PANIC},
        {MONSTERSTATE_IDLE, COND_HURT, 0, MONSTERSTATE_PANIC},
        {MONSTERSTATE_IDLE, COND_HEAR_WEAPON, 0, MONSTERSTATE_PANIC},
        {MONSTERSTATE_IDLE, COND_SEE_ENEMY | COND_HEAR_MOVE | COND_SEE_DEAD, 0, 99},
        {MONSTERSTATE_PANIC, 0, 0.0f, MONSTERSTATE_IDLE},
        {MONSTERSTATE_PANIC, 0, -1.0f, MONSTERSTATE_IDLE},
        {MONSTERSTATE_PANIC, 0, 0.01f, 99},
        {MONSTERSTATE_DEAD, COND_HURT, 0, 99},
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(std::to_string(k.state) + " " + std::to_string(k.cond));
        c->m_nMonsterState = k.state;
        c->m_nConditions = k.cond;
        c->m_fStress = k.stress;
        c->m_nIdealMonsterState = 99;
        c->GetNewState();
        EXPECT_EQ(c->m_nIdealMonsterState, k.ideal);
    }
}

// The stress rules by courage, first matching rule, at the distances' bounds; "2 + u" and
// "3 + u" draw once each time they are reached; no rule leaves the stress.
TEST(Civilian, StressRules)
{
    cCivilianScene s;
    cObjCivilian* c = s.Civilian(cVector3(10, 0, 10));
    cObjHintNode* spot = s.Node(cVector3(30, 0, 30));
    ASSERT_TRUE(c && spot);
    const cVector3 gun = Gun(c);
    const float kSame = -7.0f, kU2 = -2.0f, kU3 = -3.0f;
    const struct
    {
        int courage;
        uint32_t cond;
        float sound; // distance of the shot heard
        float seen;  // distance of the spotted target; 0 none
        float stress;
    } cases[] = {
        {1, COND_HEAR_WEAPON, 16, 0, 3},
        {1, COND_HEAR_WEAPON, 25, 0, 3},
        {1, COND_HEAR_WEAPON, 26, 0, 2},
        {1, COND_HEAR_WEAPON, 15, 0, 4},
        {1, COND_HEAR_WEAPON | COND_HURT, 26, 0, 2},
        {1, COND_SEE_ARMED_ENEMY, 0, 26, 2},
        {1, COND_SEE_ARMED_FRIEND, 0, 20, kU2},
        {1, COND_SEE_ARMED_ENEMY, 0, 15, kU3},
        {1, COND_SEE_ARMED_ENEMY, 0, 0, kSame},
        {1, COND_SEE_ARMED_ENEMY | COND_FRIEND_FIRING, 0, 0, 4},
        {1, COND_ENEMY_FIRING, 0, 0, 4},
        {1, COND_HURT, 0, 0, 4},
        {1, COND_SEE_DEAD, 0, 0, kU3},
        {1, COND_SEE_ENEMY | COND_HEAR_MOVE, 0, 0, kSame},
        {2, COND_HEAR_WEAPON, 26, 0, 2},
        {2, COND_HEAR_WEAPON, 20, 0, kU2},
        {2, COND_HEAR_WEAPON, 15, 0, kU3},
        {2, COND_SEE_ARMED_ENEMY, 0, 21, 2},
        {2, COND_SEE_ARMED_ENEMY, 0, 20, 3},
        {2, COND_HURT, 0, 0, 3},
        {2, COND_SEE_DEAD, 0, 0, 3},
        {2, COND_ENEMY_FIRING, 0, 0, kSame},
        {3, COND_HURT | COND_HEAR_WEAPON, 40, 0, 4},
        {3, COND_HEAR_WEAPON, 26, 0, 2},
        {3, COND_HEAR_WEAPON, 25, 0, 3},
        {3, COND_SEE_ARMED_FRIEND, 0, 16, 2},
        {3, COND_SEE_ARMED_FRIEND, 0, 15, kU2},
        {3, COND_SEE_DEAD, 0, 0, 2},
        {3, COND_FRIEND_FIRING, 0, 0, kSame},
        {0, COND_HURT | COND_HEAR_WEAPON, 5, 0, kSame},
    };
    unsigned seed = 11;
    for (const auto& k : cases)
    {
        SCOPED_TRACE(std::to_string(k.courage) + " " + std::to_string(k.cond) + " " +
                     std::to_string(k.sound) + " " + std::to_string(k.seen));
        c->m_nCourage = k.courage;
        c->m_nConditions = k.cond;
        c->m_vWeaponSoundPos = cVector3(gun.x, gun.y, gun.z + k.sound);
        if (k.seen > 0)
        {
            spot->m_pos = cVector3(gun.x + k.seen, gun.y, gun.z);
            c->SetSpotedTarget(spot);
        }
        else
            c->ClearSpotedTarget();
        c->m_fStress = 1.25f;
        ++seed;
        srand(seed);
        const float u = float(rand()) / 32767.0f;
        const float want = k.stress == kSame ? 1.25f
                           : k.stress == kU2 ? 2.0f + u
                           : k.stress == kU3 ? 3.0f + u
                                             : k.stress;
        srand(seed);
        c->ApplyStressRules();
        EXPECT_FLOAT_EQ(c->m_fStress, want);
    }
}

// Relaxing: only above 2, by 0.1, 0.2 or 0.3 a second of frame time (none for an odd courage);
// a low-courage civilian at 3.5 is at about 2 after 15 s and stays there.
TEST(Civilian, Relaxing)
{
    cCivilianScene s;
    cObjCivilian* c = s.Civilian(cVector3(10, 0, 10));
    ASSERT_NE(c, nullptr);
    c->m_fFrameTime = 1.0f / 60.0f;
    c->m_nCourage = 1;
    c->m_fStress = 3.5f;
    for (int f = 0; f < 900; ++f)
        c->Preschedule();
    EXPECT_NEAR(c->m_fStress, 2.0f, 0.002f);
    const float settled = c->m_fStress;
    for (int f = 0; f < 600; ++f)
        c->Preschedule();
    EXPECT_NEAR(c->m_fStress, 2.0f, 0.002f);
    EXPECT_LE(settled - c->m_fStress, 0.0017f);
    const struct
    {
        int courage;
        float from, after;
    } cases[] = {{2, 3.0f, 2.8f}, {3, 3.0f, 2.7f}, {1, 1.5f, 1.5f}, {5, 3.0f, 3.0f}};
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.courage);
        c->m_nCourage = k.courage;
        c->m_fStress = k.from;
        for (int f = 0; f < 60; ++f)
            c->Preschedule();
        EXPECT_NEAR(c->m_fStress, k.after, 1e-4f);
    }
}

// A use by a character is taken once every 2000 ms on the tick clock (also across its wrap): the
// first makes the user the followed one, the next clears it and raises the hurt; a dead
// civilian, a user that is no character and no user only mark the hint walker (none for no user).
TEST(Civilian, UseAndItsDebounce)
{
    for (const uint32_t start : {100000u, 0xFFFFFFFFu - 500u})
    {
        SCOPED_TRACE(start);
        cCivilianScene s;
        gametest::cTicks ticks(start);
        cObjCivilian* c = s.Civilian(cVector3(10, 0, 10));
        cObjPlayer* player = s.Player(cVector3(10, 0, 14));
        cObjHintNode* node = s.Node(cVector3(12, 0, 12));
        ASSERT_TRUE(c && player && node);
        c->m_bHintWalker = 0;
        c->Use(1, nullptr);
        EXPECT_EQ(c->m_bHintWalker, 0);
        c->Use(1, node);
        EXPECT_EQ(c->m_bHintWalker, 1);
        EXPECT_EQ(c->m_nConditions, 0u);

        c->Use(1, player);
        EXPECT_EQ(c->m_nConditions, uint32_t(COND_USED));
        EXPECT_EQ(c->m_pUserEntity, player);
        EXPECT_EQ(c->m_nLastUseTime, start);
        c->m_nConditions = 0;
        gametest::cTicks::Advance(1999);
        c->Use(1, player);
        EXPECT_EQ(c->m_nConditions, 0u);
        EXPECT_EQ(c->m_pUserEntity, player);
        gametest::cTicks::Advance(1);
        c->Use(1, player);
        EXPECT_EQ(c->m_nConditions, uint32_t(COND_USED | COND_HURT));
        EXPECT_EQ(c->m_pUserEntity, nullptr);

        c->m_nConditions = 0;
        gametest::cTicks::Advance(5000);
        c->m_bDead = 1;
        c->m_bHintWalker = 0;
        c->Use(1, player);
        EXPECT_EQ(c->m_bHintWalker, 1);
        EXPECT_EQ(c->m_nConditions, 0u);
    }
}

// Killing a civilian counts against a character attacker on the killing hit only; a derived
// class, a non-character attacker and a wounding hit count nothing.
TEST(Civilian, CivilianKillCount)
{
    cCivilianScene s;
    cObjPlayer* player = s.Player(cVector3(20, 0, 20));
    cObjHintNode* node = s.Node(cVector3(22, 0, 22));
    ASSERT_TRUE(player && node);
    const struct
    {
        const char* scriptName;
        bool byPlayer;
        float damage;
        int counted;
    } cases[] = {
        {"obj_civilian", true, 150, 1},
        {"obj_civilian", true, 40, 0},
        {"obj_civilian", false, 150, 0},
        {"test_civilian_kind", true, 150, 0},
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(std::string(k.scriptName) + " " + std::to_string(k.damage));
        cObjCivilian* c = s.Civilian(cVector3(10, 0, 10), {}, k.scriptName);
        ASSERT_NE(c, nullptr);
        c->m_health = 100.0f;
        const int before = player->m_nCiviliansKilled;
        cObjEntity* attacker = k.byPlayer ? static_cast<cObjEntity*>(player) : node;
        c->Hurt(k.damage, attacker, attacker, cVector3(), cVector3(0, 0, 1), 1);
        EXPECT_EQ(player->m_nCiviliansKilled - before, k.counted);
        // A second hit on the dead one counts nothing more.
        c->Hurt(k.damage, attacker, attacker, cVector3(), cVector3(0, 0, 1), 1);
        EXPECT_EQ(player->m_nCiviliansKilled - before, k.counted);
    }
}

// The look remembers a civilian within 1 unit (and as stressed from a stress of 3), and the last
// agent or player of the seen list; each is a counted reference, given back when it dies and
// when the civilian is released.
TEST(Civilian, LookRemembersWithCountedReferences)
{
    cCivilianScene s;
    cObjCivilian* c = s.Civilian(cVector3(10, 0, 10));
    cObjCivilian* close = s.Civilian(cVector3(10, 0, 10.9f));
    cObjCivilian* apart = s.Civilian(cVector3(11.2f, 0, 11.5f));
    cObjPlayer* player = s.Player(cVector3(9, 0, 16));
    cObjBaseAI* agent = s.m_scene.SpawnAs<cObjBaseAI>("obj_agent", cVector3(12, 0, 17));
    ASSERT_TRUE(c && close && apart && player && agent);
    close->m_fStress = 3.0f;
    const int closeRefs = close->m_refCount;
    c->Look(30.0f);
    ASSERT_GT(c->m_nSeenEntities, 3);
    cObjEntity* lastAgent = nullptr;
    for (int i = 0; i < c->m_nSeenEntities; ++i)
        if (c->m_seenEntities[i]->IsEntityKindOf("obj_agent") ||
            c->m_seenEntities[i]->IsEntityKindOf("obj_player"))
            lastAgent = c->m_seenEntities[i];
    EXPECT_EQ(c->m_pSpotedCivilian.Get(), close);
    EXPECT_EQ(c->m_pStressedCivilian.Get(), close);
    EXPECT_EQ(c->m_pSpotedAgent.Get(), lastAgent);
    c->ClearSeenEntities();
    EXPECT_EQ(close->m_refCount, closeRefs + 2);

    // A calmer neighbour is spotted but not stressed.
    close->m_fStress = 2.9f;
    c->ClearStressedCivlian();
    c->Look(30.0f);
    c->ClearSeenEntities();
    EXPECT_EQ(c->m_pStressedCivilian.Get(), nullptr);
    EXPECT_EQ(close->m_refCount, closeRefs + 1);

    close->m_bDead = 1;
    c->m_fFrameTime = 0.0f;
    c->Preschedule();
    EXPECT_EQ(c->m_pSpotedCivilian.Get(), nullptr);
    EXPECT_EQ(close->m_refCount, closeRefs);
    c->ReleaseReferencedEntities(); // the base's own references to the agent
    const int agentRefs = lastAgent->m_refCount;
    c->AddRef(); // keep it alive past its release
    c->Release();
    EXPECT_EQ(c->m_pSpotedAgent.Get(), nullptr);
    EXPECT_EQ(lastAgent->m_refCount, agentRefs - 1);
}

// The get-down order raises its condition unless the civilian already gets down; every schedule
// it starts also ends on an order or on firing in sight.
TEST(Civilian, GetDownOrderAndInterrupts)
{
    cCivilianScene s;
    cObjCivilian* c = s.Civilian(cVector3(10, 0, 10));
    ASSERT_NE(c, nullptr);
    c->ChangeSchedule(c->GetScheduleById(14));
    c->m_nConditions = 0;
    c->OrderGetDown();
    EXPECT_EQ(c->m_nConditions, 0u);
    EXPECT_EQ(c->m_interruptMask, 0x240u | COND_GET_DOWN | COND_ENEMY_FIRING | COND_FRIEND_FIRING);
    c->ChangeSchedule(c->GetScheduleById(32));
    c->OrderGetDown();
    EXPECT_EQ(c->m_nConditions, uint32_t(COND_GET_DOWN));
    EXPECT_EQ(c->m_interruptMask, 0x42cau | COND_GET_DOWN | COND_ENEMY_FIRING | COND_FRIEND_FIRING);
    EXPECT_EQ(c->ScheduleValid(), 0);
}

// The line-of-fire search against a brute-force reference: of the free hint nodes within 20 units
// of the shooter's gun and ahead, those whose way from the civilian crosses the shooter's view
// ray ahead of it, the farthest from the civilian; the civilian's position comes back whole.
TEST(Civilian, LineOfFireAgainstBruteForce)
{
    const struct
    {
        float civilianX, civilianZ;
        bool occupyBest;
    } cases[] = {{17, 10, false}, {17, 10, true}, {23, 6, false}, {20, 20, false}};
    for (const auto& k : cases)
    {
        SCOPED_TRACE(std::to_string(k.civilianX) + " " + std::to_string(k.civilianZ));
        cCivilianScene s;
        cObjPlayer* shooter = s.Player(cVector3(20, 0, 2));
        cObjCivilian* c = s.Civilian(cVector3(k.civilianX, 0, k.civilianZ));
        ASSERT_TRUE(shooter && c);
        shooter->m_angle.Set(0, 0, 0);
        std::vector<cObjHintNode*> nodes;
        for (const cVector3& p :
             {cVector3(23, 0, 8), cVector3(24, 0, 14), cVector3(26, 0, 12), cVector3(16, 0, 12),
              cVector3(14, 0, 7), cVector3(31, 0, 24), cVector3(22, 0, 18)})
        {
            // A unit above the floor, clear of it for the lines of sight.
            nodes.push_back(s.Node(cVector3(p.x, 1, p.z)));
            ASSERT_NE(nodes.back(), nullptr);
        }
        const cVector3 eye = Gun(shooter);
        const cVector3 civilianGun = Gun(c);
        auto reference = [&]() -> cObjHintNode*
        {
            cObjHintNode* best = nullptr;
            float bestD = 0;
            for (cObjHintNode* n : nodes)
            {
                const cVector3 d = VectorSubtract(Gun(n), eye);
                if (d.Length() > 20.0f || n->IsOccupied())
                    continue;
                if (!RaySeparated(eye, shooter->m_angle, n->m_pos, civilianGun))
                    continue;
                const float far = VectorSubtract(n->m_pos, civilianGun).Length();
                if (!best || far > bestD)
                {
                    best = n;
                    bestD = far;
                }
            }
            return best;
        };
        if (k.occupyBest)
            if (cObjHintNode* best = reference())
                best->Occupy(1);
        cObjHintNode* want = reference();
        const cVector3 before = c->m_pos;
        const int found = c->FindTargetInLineOfFire(shooter);
        EXPECT_EQ(c->m_pos.x, before.x);
        EXPECT_EQ(c->m_pos.y, before.y);
        EXPECT_EQ(c->m_pos.z, before.z);
        EXPECT_EQ(found, want ? 1 : 0);
        EXPECT_EQ(c->m_aiTarget, want);
        if (want)
            c->ResetTarget();
        // The task needs the firing one.
        Task task{TASK_FIND_LINE_OF_FIRE_TARGET, 0};
        c->StartTask(&task);
        EXPECT_EQ(c->m_nTaskStatus, TASKSTATE_FAILED);
        c->SetFiringEntity(shooter);
        c->StartTask(&task);
        EXPECT_EQ(c->m_nTaskStatus, want ? TASKSTATE_COMPLETED : TASKSTATE_FAILED);
        c->ResetTarget();
    }
}

// The search for the player: the radius 0 reaches 50 units; a nearer radius misses him; other
// characters do not count.
TEST(Civilian, FindFriendlyAgentFindsOnlyThePlayer)
{
    cCivilianScene s;
    cObjCivilian* c = s.Civilian(cVector3(5, 0, 5));
    cObjBaseAI* agent = s.m_scene.SpawnAs<cObjBaseAI>("obj_agent", cVector3(7, 0, 7));
    cObjPlayer* player = s.Player(cVector3(5, 0, 35));
    ASSERT_TRUE(c && agent && player);
    EXPECT_EQ(c->FindFriendlyAgent(20.0f), 0);
    EXPECT_EQ(c->m_aiTarget, nullptr);
    EXPECT_EQ(c->FindFriendlyAgent(0.0f), 1);
    EXPECT_EQ(c->m_aiTarget, player);
    c->ResetTarget();
    Task task{TASK_FIND_FRIENDLY_AGENT, 5.0f};
    c->StartTask(&task);
    EXPECT_EQ(c->m_nTaskStatus, TASKSTATE_FAILED);
    task.param = 40.0f;
    c->StartTask(&task);
    EXPECT_EQ(c->m_nTaskStatus, TASKSTATE_COMPLETED);
    EXPECT_EQ(c->m_aiTarget, player);
}

// The civilian's own tasks: the conversation partner as target and used, the conversation move
// differing from the partner's, the spotted position stored, the spotted agent as target.
TEST(Civilian, OwnTasks)
{
    cCivilianScene s;
    cObjCivilian* c = s.Civilian(cVector3(10, 0, 10));
    cObjCivilian* partner = s.Civilian(cVector3(10, 0, 10.8f));
    cObjPlayer* player = s.Player(cVector3(10, 0, 16));
    ASSERT_TRUE(c && partner && player);
    auto run = [&](int id, float param = 0.0f)
    {
        Task t{id, param};
        c->StartTask(&t);
        return c->m_nTaskStatus;
    };
    // Without the entities.
    EXPECT_EQ(run(TASK_SET_SPOTED_CIVILIAN_TARGET), TASKSTATE_COMPLETED);
    EXPECT_EQ(c->m_aiTarget, nullptr);
    EXPECT_EQ(run(TASK_USE_SPOTED_CIVILIAN), TASKSTATE_COMPLETED);
    EXPECT_EQ(run(TASK_SET_SPOTED_AGENT_TARGET), TASKSTATE_FAILED);
    EXPECT_EQ(run(TASK_NOTHING), TASKSTATE_COMPLETED);
    c->m_vWeaponSoundPos.Set(1, 2, 3);
    EXPECT_EQ(run(TASK_STORE_SPOTED_POS), TASKSTATE_COMPLETED);
    EXPECT_EQ(c->m_vLastPos.z, 3.0f);
    c->SetSpotedTarget(player);
    run(TASK_STORE_SPOTED_POS);
    EXPECT_EQ(c->m_vLastPos.z, Gun(player).z);

    c->SetSpotedCivilian(partner);
    c->SetSpotedAgent(player);
    EXPECT_EQ(run(TASK_SET_SPOTED_CIVILIAN_TARGET), TASKSTATE_COMPLETED);
    EXPECT_EQ(c->m_aiTarget, partner);
    EXPECT_EQ(run(TASK_USE_SPOTED_CIVILIAN), TASKSTATE_COMPLETED);
    EXPECT_TRUE(partner->m_nConditions & COND_USED);
    EXPECT_EQ(partner->m_pUserEntity, c);
    EXPECT_EQ(run(TASK_SET_SPOTED_AGENT_TARGET), TASKSTATE_COMPLETED);
    EXPECT_EQ(c->m_aiTarget, player);

    // The first draw names the partner's move: the civilian draws again.
    for (unsigned seed : {3u, 8u, 21u})
    {
        SCOPED_TRACE(seed);
        srand(seed);
        const int first = 38 + rand() % 7;
        int second = first;
        while (second == first)
            second = 38 + rand() % 7;
        partner->m_moveState = first;
        srand(seed);
        EXPECT_EQ(run(TASK_CONVERSATE), TASKSTATE_COMPLETED);
        EXPECT_EQ(c->m_moveState, second);
        EXPECT_EQ(c->m_nWalkFlags, 0);
    }
    // A weeping civilian or a dead partner: no move.
    c->m_moveState = 1;
    partner->m_bDead = 1;
    run(TASK_CONVERSATE);
    EXPECT_EQ(c->m_moveState, 1);
}

// Thinking on its own in the scene's frames: a civilian the player uses follows him, and the next
// use (after the 2 s debounce) ends the following.
TEST(Civilian, FollowsItsUserUntilUsedAgain)
{
    cCivilianScene s;
    gametest::cTicks ticks;
    cObjCivilian* c = s.Civilian(cVector3(10, 0, 10));
    cObjPlayer* player = s.Player(cVector3(10, 0, 15));
    ASSERT_TRUE(c && player);
    c->m_bDisabled = 0;
    s.m_scene.Frames(30);
    EXPECT_EQ(c->m_nMonsterState, MONSTERSTATE_IDLE);
    EXPECT_EQ(c->m_nMemory & MEMORY_FOLLOWING, 0u);
    c->Use(1, player);
    s.m_scene.Frames(10);
    EXPECT_EQ(c->m_nScheduleCode, 9);
    EXPECT_NE(c->m_nMemory & MEMORY_FOLLOWING, 0u);
    EXPECT_EQ(c->m_pUserEntity, player);
    EXPECT_EQ(c->m_aiTarget, player);
    gametest::cTicks::Advance(2000);
    c->Use(1, player);
    s.m_scene.Frames(10);
    EXPECT_EQ(c->m_nMemory & MEMORY_FOLLOWING, 0u);
    EXPECT_NE(c->m_nScheduleCode, 9);
    EXPECT_EQ(c->m_pUserEntity, nullptr);
}

// The class-definition script declares the civilian under the AI base with its editor data and
// its two keys in registration order: the sound list (text) and the courage choice.
TEST(Civilian, ClassDefinitionBlock)
{
    cCivilianScene s;
    // Each class is written once a run: this run's script writes them all again.
    for (cEntityClassKeys* keys :
         {&cObjEntity::s_classKeys, &cObjEntityModel::s_classKeys, &cObjCharacter::s_classKeys,
          &cObjBaseAI::s_classKeys, &cObjCivilian::s_classKeys})
        keys->m_written = 0;
    zrtest::TempDir dir;
    const std::string path = dir.File("ai.lua");
    ASSERT_EQ(WriteClassDefinitionScript(path.c_str()), 1);
    const std::string text = zrtest::ReadFileText(path);
    const size_t at = text.find("-- keys for 'cObjCivilian'\n");
    ASSERT_NE(at, std::string::npos);
    const std::string block =
        "-- keys for 'cObjCivilian'\n"
        "id = create_class(\"obj_civilian\", {1.20, 3.60, 1.20, -1.20, -3.60, -1.20}, {255, 255, "
        "255}, \"Civilian AI\", \"obj_baseai\",\n"
        "\t2, \"model,placement radius,play when used or triggered,presence options,probability "
        "of presence,related entity name,target,target_name,courage level,use when die\")\n"
        "\tdeclare_property(id, \"play when used or triggered\", \"A list of sounds separated by "
        "';' played randomly when the this entity is used or triggered\", \"\")\n"
        "\tdeclare_choice_property(id, \"courage level\", \"Courage level\", 1,\n"
        "\t\t\t1, \"Low\",\n\t\t\t2, \"Medium\",\n\t\t\t3, \"High\")\n";
    EXPECT_EQ(text.substr(at, block.size()), block);
}

// Thinking on its own in the scene's frames: a low-courage civilian the player wounds panics in
// that frame's think with the top stress ("I am Hurt", failing to weeping), then, with nothing
// new, crouches and weeps by its table, and relaxes toward 2 while it does.
TEST(Civilian, WoundedItPanicsThenWeeps)
{
    cCivilianScene s;
    cObjCivilian* c = s.Civilian(cVector3(10, 0, 10));
    cObjPlayer* player = s.Player(cVector3(10, 0, 15));
    ASSERT_TRUE(c && player);
    c->m_bDisabled = 0;
    s.m_scene.Frames(30);
    ASSERT_EQ(c->m_nMonsterState, MONSTERSTATE_IDLE);
    c->Hurt(5.0f, player, player, Gun(c), cVector3(0, 0, -1), 1);
    s.m_scene.Frame();
    EXPECT_EQ(c->m_nMonsterState, MONSTERSTATE_PANIC);
    EXPECT_EQ(c->m_nScheduleCode, 17);
    EXPECT_EQ(c->m_nFailSchedule, 7);
    EXPECT_NEAR(c->m_fStress, 4.0f, 0.01f);
    bool weeping = false;
    for (int f = 0; f < 600 && !weeping; ++f)
    {
        s.m_scene.Frame();
        weeping = c->m_nScheduleCode == SCHED_CIVILIAN_CROUCH_AND_WEEP;
    }
    EXPECT_TRUE(weeping) << c->m_nScheduleCode;
    EXPECT_EQ(c->m_nMonsterState, MONSTERSTATE_PANIC);
    EXPECT_LT(c->m_fStress, 4.0f);
    EXPECT_GT(c->m_fStress, 2.0f);
}

// A shot the player fires, heard through the game server in the civilians' own think: the stress
// rule of the courage and distance applies in that think, before the state and the courage
// table read it, so a civilian near the shot takes cover or runs (low courage at 10 units runs
// in panic from the sound), and only a brave one far off (stress 2) just turns to face it.
TEST(Civilian, AShotHeardRaisesTheStressBeforeTheTableIsRead)
{
    cCivilianScene s;
    // The game server the civilians live in and hear through, put back on every path.
    struct tServerScope
    {
        tServerScope() : m_saved(g_server)
        {
            g_server = &m_server;
            // The server's sound cache finds its files through the name list.
            CreateSoundNameList();
        }
        ~tServerScope()
        {
            m_server.ClearSoundEvents();
            m_server.DeleteAllObjects();
            DeleteSoundNameList();
            g_server = m_saved;
        }
        cQVServer m_server;
        cQVServer* m_saved;
    } scope;
    cQVServer& server = scope.m_server;
    auto spawn = [&](const char* scriptName, const cVector3& pos, const tKeys& keys)
    {
        cObjEntity* e = server.CreateEntity(scriptName, 0);
        if (!e)
            return static_cast<cObjEntity*>(nullptr);
        for (const auto& [key, value] : keys)
            e->ParseKey(key.c_str(), value.c_str());
        e->m_pos = pos;
        if (server.AddEntity(e) < 0)
        {
            e->InternalRelease();
            return static_cast<cObjEntity*>(nullptr);
        }
        e->Spawn();
        e->UpdateAABB();
        s.m_scene.m_tree.UpdateEntity(e);
        return e;
    };
    // The shooter stands at (5, 5); each civilian stands alone in its own lane to the north.
    cObjEntity* player = spawn("obj_player", cVector3(5, 0, 5), {});
    ASSERT_NE(player, nullptr);
    const struct
    {
        int courage;
        float distance;
        float lowest, highest;  // the stress the rule gives
        std::vector<int> codes; // the schedules its table may choose
    } cases[] = {
        {1, 10.0f, 4.0f, 4.0f, {41}},     // fail 38; "Run In Panic From Sound"
        {1, 20.0f, 3.0f, 3.0f, {41, 23}}, // coin
        {1, 28.0f, 2.0f, 2.0f, {23}},     // "Take Cover From Sound"
        {2, 10.0f, 3.0f, 4.0f, {23, 22}}, // 3 + u: coin
        {2, 20.0f, 2.0f, 3.0f, {22}},     // 2 + u: "Take Cover From Enemy"
        {2, 28.0f, 2.0f, 2.0f, {22}},     {3, 10.0f, 3.0f, 3.0f, {23}},
        {3, 20.0f, 3.0f, 3.0f, {23}},     {3, 28.0f, 2.0f, 2.0f, {12}}, // "Face Weapon Sound"
    };
    std::vector<cObjCivilian*> civilians;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const auto& k = cases[i];
        cObjCivilian* c = dynamic_cast<cObjCivilian*>(
            spawn("obj_civilian", cVector3(8.0f + 3.0f * float(i), 0, 5.0f + k.distance),
                  {{"courage level", std::to_string(k.courage)}}));
        ASSERT_NE(c, nullptr);
        c->m_angle.Set(0, 180, 0);
        civilians.push_back(c);
    }
    auto think = [&]
    {
        for (cObjCivilian* c : civilians)
            c->Update(1.0f / 60.0f);
        s.m_scene.Relink();
    };
    for (int f = 0; f < 30; ++f)
        think();
    for (cObjCivilian* c : civilians)
    {
        ASSERT_EQ(c->m_nMonsterState, MONSTERSTATE_IDLE);
        ASSERT_EQ(c->m_fStress, 0.0f);
    }
    // The shot at the gun's height, in the line of each civilian's lane.
    cVector3 muzzle = Gun(player);
    srand(5);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const auto& k = cases[i];
        cObjCivilian* c = civilians[i];
        SCOPED_TRACE(std::to_string(k.courage) + " at " + std::to_string(k.distance));
        server.ClearSoundEvents();
        muzzle.x = Gun(c).x;
        muzzle.z = Gun(c).z - k.distance;
        server.SetPlayIdCounter(server.GetPlayIdCounter() + 1);
        server.AddSoundEvent(1, muzzle, player->m_id, 0);
        c->Update(1.0f / 60.0f);
        EXPECT_EQ(c->m_nMonsterState, MONSTERSTATE_PANIC);
        EXPECT_GE(c->m_fStress, k.lowest - 0.01f);
        EXPECT_LE(c->m_fStress, k.highest);
        const bool listed =
            std::find(k.codes.begin(), k.codes.end(), c->m_nScheduleCode) != k.codes.end();
        EXPECT_TRUE(listed) << "schedule " << c->m_nScheduleCode;
    }
}

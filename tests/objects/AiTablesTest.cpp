// The AI base's constant tables checked against a transcription written here from the design:
// the thirty base schedules, the relationship table, the state texts, the stress bands and the
// fatal code check.
#include "ObjectsTestSupport.h"
#include "entity/ObjManager.h"
#include "foundation/debug/Guard.h"
#include "objects/ai/ObjBaseAI.h"
#include "objects/mover/BaseMover.h"
#include "objects/mover/Movable.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// code | name | tasks as id or id:param | interrupt mask (hex)
const char* const kAiScheduleText[30] = {
    "1|Active Idle|45,36,49:1,30,43,25,54|cec3",
    "2|Arm Weapon|3|240",
    "3|Attack attacker|45,35,3,20,45,2,52:0.5,4|300",
    "4|Attack enemy|45,38,3,20,45,2,52:0.5,4|300",
    "5|Attack Current Target|45,3,20,45,2,52:0.5,4|340",
    "6|Blocked Idle|45,6|200",
    "7|Crouch And Weep|22,52,45,38,13,51,55,45|240",
    "8|Die|45,12,5|0",
    "9|Follow Target|39,15|c240",
    "10|Face Ally|45,38,13,23,55,52:3|c24a",
    "11|Face Move Sound|45,31,13,52:2|24a",
    "12|Face Weapon Sound|45,32,13,52:2|24a",
    "13|Face Die Sound|45,33,13,52:2|24a",
    "14|Get Down|22,45,26:26,55:1,52:5|240",
    "15|Holster weapon|22|240",
    "16|Investigate Weapon Sound|45,47,32,50:2,45,13,52:10,40,49:1,9|624a",
    "17|I am Hurt|45,27:4,24|240",
    "18|Idle Stay|23,55,45,52:8|eecc",
    "19|Idle Stop|45,52:8|eecd",
    "20|Look Around|45,29:-45,29:90,29:-45|240",
    "21|Nothing|0|0",
    "22|Take Cover From Enemy|45,18,27,49:2,35,13|200",
    "23|Take Cover From Sound|45,17,27,52:1,13,49:2,35,13,52:2|240",
    "24|Take Cover From Spoted Enemy|45,19,27,13,49:2,13|240",
    "25|Throw Flashbang|45,42,13,44:1,57:2.5,46,52:0.5,22|240",
    "26|Throw Grenade|45,42,13,44:3,1,57:-1,46,52:0.5,22|240",
    "27|Throw Smoke|45,42,13,44:2,57:2.5,46,52:0.5,22|240",
    "28|Avoid Grenade|58|200",
    "29|Avoid Explosion|59|200",
    "30|Run To Target|50:2,45|624a",
};

// Cuts text at each separator, so "52:0.5" gives "52" and "0.5". Without the separator the whole
// text is the single part, and empty text gives no parts at all. Two separators in a row would
// give an empty part, which std::stoi in the schedule test would throw on.
std::vector<std::string> AiSplit(const std::string& text, char by)
{
    std::vector<std::string> parts;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, by))
        parts.push_back(part);
    return parts;
}

// The AI is built directly, outside any scene or level, which is enough for table lookups. The
// caller owns it through the pointer.
std::unique_ptr<cObjBaseAI> NewTableAI()
{
    objtest::RegisterObjectTestClasses();
    return std::make_unique<cObjBaseAI>();
}
} // namespace

// Reads each row back into code, name, task list and mask. Row "28|Avoid Grenade|58|200", for
// example, must give schedule 28 with one task, 58, and the mask 0x200.
TEST(AiTables, TheThirtyBaseSchedulesAreTheDesignsTables)
{
    auto ai = NewTableAI();
    for (const char* row : kAiScheduleText)
    {
        const std::vector<std::string> f = AiSplit(row, '|');
        // The four fields are indexed below without further checks, so a malformed row has to stop
        // the test here.
        ASSERT_EQ(f.size(), 4u);
        const int code = std::stoi(f[0]);
        SCOPED_TRACE(row);
        const Schedule* s = ai->GetScheduleById(code);
        ASSERT_NE(s, nullptr);
        // The lookup also records the code in the AI. One AI serves all the rows, so this shows
        // that each lookup replaces the code of the one before.
        EXPECT_EQ(ai->m_nScheduleCode, code);
        EXPECT_STREQ(s->name, f[1].c_str());
        // The masks are written in hex without a prefix, so the base must be given: "240" means
        // 0x240, which is 576.
        EXPECT_EQ(s->interruptMask, uint32_t(std::stoul(f[3], nullptr, 16)));
        const std::vector<std::string> tasks = AiSplit(f[2], ',');
        // Must stop the test on a mismatch, because the loop below indexes the schedule's tasks by
        // the expected count.
        ASSERT_EQ(s->count, int(tasks.size()));
        for (size_t i = 0; i < tasks.size(); ++i)
        {
            const std::vector<std::string> t = AiSplit(tasks[i], ':');
            EXPECT_EQ(s->tasks[i].id, std::stoi(t[0])) << "task " << i;
            // A task written without a parameter must hold 0. In "3|Attack attacker", "45" expects
            // id 45 with 0, and "52:0.5" expects id 52 with 0.5.
            EXPECT_EQ(s->tasks[i].param, t.size() > 1 ? std::stof(t[1]) : 0.0f) << "task " << i;
        }
    }
}

// Valid codes run from 1 to 30, so 0 and 31 test the values just outside both ends, and -1 and
// 1000 lie further out. The same AI is used again after each failure.
TEST(AiTables, AnyOtherScheduleCodeIsFatal)
{
    auto ai = NewTableAI();
    for (const int code : {0, -1, 31, 1000})
    {
        SCOPED_TRACE(code);
        // Caught here, so the back-trace it started must not stay collecting.
        const tBackTraceMark mark = MarkBackTrace();
        bool raised = false;
        try
        {
            ai->GetScheduleById(code);
        }
        catch (...)
        {
            // The flag tells a raised failure from a plain return, which would skip this block and
            // fail the check below.
            raised = true;
            ForgetCaughtFailure(mark);
        }
        EXPECT_TRUE(raised);
        // The capture must be back to what the mark recorded before the call, so that one caught
        // failure does not affect the next code or a later test.
        EXPECT_EQ(GetBackTraceCapture(), mark.m_capture);
    }
}

// The order of the indices matters because the relation is not symmetric: class 2 looking at class
// 4 gives expected[4][2] = 4, while class 4 looking at class 2 gives expected[2][4] = 0. Class 0
// gives 0 on either side.
TEST(AiTables, RelationshipTableAllCells)
{
    // Rows: the class seen; columns: the class looking.
    const int expected[9][9] = {
        {0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 1, 3, 6, 1, 6, 6, 1}, {0, 1, 1, 1, 0, 1, 1, 0, 1},
        {0, 3, 1, 0, 4, 3, 6, 4, 3}, {0, 6, 4, 6, 1, 6, 6, 1, 6}, {0, 1, 1, 3, 6, 1, 6, 6, 1},
        {0, 6, 1, 6, 6, 6, 6, 6, 6}, {0, 6, 1, 6, 1, 6, 6, 1, 6}, {0, 1, 1, 3, 6, 1, 6, 6, 1},
    };
    auto viewer = NewTableAI();
    cObjEntity seen;
    for (int s = 0; s < 9; ++s)
        for (int v = 0; v < 9; ++v)
        {
            viewer->m_nMonsterClass = v;
            seen.m_nMonsterClass = s;
            EXPECT_EQ(viewer->GetRelationship(&seen), expected[s][v])
                << "seen " << s << " viewer " << v;
        }
    // Classes outside the table relate to nobody.
    viewer->m_nMonsterClass = 4;
    // Only one side is out of range at a time, so each index has its own bounds check tested:
    // first a seen class past the last row, then a negative viewer class.
    seen.m_nMonsterClass = 12;
    EXPECT_EQ(viewer->GetRelationship(&seen), 0);
    seen.m_nMonsterClass = 1;
    viewer->m_nMonsterClass = -3;
    EXPECT_EQ(viewer->GetRelationship(&seen), 0);
}

TEST(AiTables, StateTextsAndStressBands)
{
    // The values run one past each end. There are five monster states but only four task states,
    // so 4 is a valid monster state and an invalid task state.
    const struct
    {
        int value;
        const char* monster;
        const char* task;
    } texts[] = {
        {-1, "MONSTERSTATE_INVALID", "TASKSTATE_INVALID"},
        {0, "MONSTERSTATE_NONE", "TASKSTATE_STARTING"},
        {1, "MONSTERSTATE_IDLE", "TASKSTATE_RUNNING"},
        {2, "MONSTERSTATE_DEAD", "TASKSTATE_COMPLETED"},
        {3, "MONSTERSTATE_ALERT", "TASKSTATE_FAILED"},
        {4, "MONSTERSTATE_COMBAT", "TASKSTATE_INVALID"},
        {5, "MONSTERSTATE_INVALID", "TASKSTATE_INVALID"},
    };
    for (const auto& t : texts)
    {
        EXPECT_STREQ(cObjBaseAI::GetMonsterStateDesc(t.value), t.monster) << t.value;
        EXPECT_STREQ(cObjBaseAI::GetTaskStateDesc(t.value), t.task) << t.value;
    }
    auto ai = NewTableAI();
    // Each band includes its upper edge: 1.0 is still band 1 and 1.01 is already band 2. Stress
    // below 0 or above 4 gives 255.
    const struct
    {
        float stress;
        int band;
    } bands[] = {{-0.1f, 255}, {0.0f, 1}, {1.0f, 1}, {1.01f, 2},  {2.0f, 2},
                 {2.5f, 3},    {3.0f, 3}, {4.0f, 4}, {4.01f, 255}};
    for (const auto& b : bands)
    {
        ai->m_fStress = b.stress;
        EXPECT_EQ(ai->GetCharacterStress(), b.band) << b.stress;
    }
}

TEST(AiTables, ConstructionValues)
{
    objtest::RegisterObjectTestClasses();
    // The start of the AI draws one timer for each of the six categories with a period, in
    // category order; the look timer's draw comes after it.
    srand(7);
    const float periods[6] = {10, 2, 15, 3, 6, 4};
    float timers[6];
    for (float& t : timers)
        t = float(rand());
    const int look = rand();
    // Seeding again replays the numbers recorded above, so the constructor must draw exactly
    // those. Any other rand() call between here and the constructor would shift every expected
    // timer.
    srand(7);
    cObjBaseAI ai;
    // The draw is scaled and then moved down by 2: a draw of 0 gives -2, and a draw of 32767 gives
    // 0.
    EXPECT_FLOAT_EQ(ai.m_fLookTimer, float(look) / 32767.0f * 2.0f - 2.0f);
    // Maps the position in the draw order to the category number. The second draw, for example,
    // belongs to category 4 with period 2, so its timer is draw / 32767 * 2.
    const int withPeriod[6] = {0, 4, 6, 7, 8, 9};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_FLOAT_EQ(ai.m_fCategoryPeriod[withPeriod[i]], periods[i]);
        EXPECT_FLOAT_EQ(ai.m_fCategoryTimer[withPeriod[i]], timers[i] / 32767.0f * periods[i]);
    }
    // The remaining four categories have no period and take no draw; an extra draw for one of them
    // would shift the timers after it and the look timer.
    for (const int c : {1, 2, 3, 5})
    {
        EXPECT_EQ(ai.m_fCategoryPeriod[c], 0.0f);
        EXPECT_EQ(ai.m_fCategoryTimer[c], 0.0f);
    }
    const int budgets[10] = {3, 1, 1, 1, 3, 1, 3, 1, 2, 1};
    for (int c = 0; c < 10; ++c)
    {
        // The budgets and use counts are globals, not members of this AI, so the zero counts also
        // rely on earlier tests in the same process leaving none in use.
        EXPECT_EQ(g_aiSoundMax[c], budgets[c]);
        EXPECT_EQ(g_aiSoundUsed[c], 0);
    }
    // 19 is the code of "Idle Stop" in the schedule table above.
    EXPECT_EQ(ai.m_nFailSchedule, 19);
    EXPECT_EQ(ai.m_fReactionTime, 1.0f);
    EXPECT_EQ(ai.m_fDestinationRadius, 0.5f);
    EXPECT_EQ(ai.m_fSightRange, 30.0f);
    EXPECT_EQ(ai.m_nMonsterState, MONSTERSTATE_NONE);
    EXPECT_EQ(ai.m_nIdealMonsterState, MONSTERSTATE_IDLE);
    EXPECT_EQ(ai.m_nProbability, 100);
    EXPECT_EQ(ai.m_nWeaponToArm, -1);
    EXPECT_EQ(ai.m_nPresenceOptions, 1);
    EXPECT_EQ(ai.m_bGiveWeapons, 1);
    EXPECT_EQ(ai.m_nLastSound, -1);
    EXPECT_EQ(ai.m_bPathDriven, 1);
    EXPECT_EQ(ai.m_bHintWalker, 1) << "no target name";
    EXPECT_EQ(ai.m_nPainLoopsMin, 2);
    EXPECT_EQ(ai.m_nPainLoopsMax, 3);
    // Only a lower bound is checked, so a larger buffer also passes.
    EXPECT_GE(ai.m_nPathNodeBufSize, 100);
    // The node-blocking exemption of characters, and the targeted count.
    EXPECT_EQ(ai.m_bNoNodeBlock, 1);
    EXPECT_EQ(ai.m_nTargetedCount, 0);
}

// Characters, movers and breakables are exempt from blocking an AI's path nodes as colliders;
// every other entity is not, and nobody starts targeted.
TEST(AiTables, NodeBlockingExemption)
{
    objtest::RegisterObjectTestClasses();
    const struct
    {
        const char* name;
        cObjEntity* (*factory)();
        int exempt;
    } cases[] = {
        {"character", CreatecObjCharacter, 1}, {"mover", CreatecObjBaseMover, 1},
        {"train", CreatecObjTrain, 1},         {"breakable", CreatecObjBreakable, 1},
        {"AI", CreatecObjBaseAI, 1},           {"model entity", CreatecObjEntityModel, 0},
    };
    for (const auto& c : cases)
    {
        cObjEntity* e = c.factory();
        ASSERT_NE(e, nullptr) << c.name;
        EXPECT_EQ(e->m_bNoNodeBlock, c.exempt) << c.name;
        EXPECT_EQ(e->m_nTargetedCount, 0) << c.name;
        // The factory's entity was never added to a manager, so the test gives up its reference
        // itself.
        e->InternalRelease();
    }
    cObjEntity plain;
    EXPECT_EQ(plain.m_bNoNodeBlock, 0);
}

// The class-definition script: the AI's block comes after its ancestors' blocks, its class line
// carries the box (largest corner first), the colour, the description, the parent and the
// editor kind, and its keys follow in registration order.
TEST(AiTables, ClassDefinitionBlock)
{
    objtest::RegisterObjectTestClasses();
    // These marks are static and outlive a single test. They are cleared so that a script written
    // earlier in the same process cannot keep the blocks out of this one.
    for (cEntityClassKeys* keys : {&cObjEntity::s_classKeys, &cObjEntityModel::s_classKeys,
                                   &cObjCharacter::s_classKeys, &cObjBaseAI::s_classKeys})
        keys->m_written = 0;
    zrtest::TempDir dir;
    const std::string path = dir.File("ai.lua");
    ASSERT_EQ(WriteClassDefinitionScript(path.c_str()), 1);
    const std::string text = zrtest::ReadFileText(path);
    const size_t character = text.find("-- keys for 'cObjCharacter'");
    const size_t ai = text.find("-- keys for 'cObjBaseAI'");
    // Both positions must be real before they are used: ai + 1 and the searches below start from
    // them.
    ASSERT_NE(character, std::string::npos);
    ASSERT_NE(ai, std::string::npos);
    EXPECT_LT(character, ai);
    EXPECT_EQ(text.find("-- keys for 'cObjBaseAI'", ai + 1), std::string::npos) << "once";
    const std::string line =
        "id = create_class(\"obj_baseai\", {1.20, 3.60, 1.20, -1.20, -3.60, -1.20}, {255, 0, "
        "255}, \"base ai\", \"obj_character\",\n\t2, \"model,health,placement radius,presence "
        "options,probability of presence,related entity name,target,target_name,weapon to "
        "arm,ammo\")\n";
    // The class line starts right after the line break that ends the block's header comment. The
    // comparison covers exactly the expected length, including the inner line break and tab, and a
    // failure prints the start of the block.
    EXPECT_EQ(text.compare(text.find('\n', ai) + 1, line.size(), line), 0) << text.substr(ai, 600);
    const char* const keys[] = {"probability of presence", "placement radius",
                                "presence options",        "properties",
                                "related entity name",     "ammo",
                                "ammo secondary",          "weapon to arm",
                                "weapon secondary"};
    size_t at = ai;
    for (const char* key : keys)
    {
        // Each search starts at the previous match, so a key out of order is not found. The
        // opening "(id, " skips the names listed in the class line, and the closing quote keeps
        // "ammo" from matching "ammo secondary".
        const size_t next = text.find(std::string("(id, \"") + key + "\"", at);
        ASSERT_NE(next, std::string::npos) << key;
        at = next;
    }
    // Searching from the AI's header keeps a match in an ancestor's earlier block from counting.
    EXPECT_NE(text.find("declare_flags_property(id, \"properties\", \"ai properties\", 0,\n"
                        "\t\t\t1, \"Weapon In Hands\")",
                        ai),
              std::string::npos);
    EXPECT_NE(text.find("\t\t\t21, \"LaserDesignator\")", ai), std::string::npos);
}

// The think step's machinery against a second implementation written here from the design's
// rules (states, schedule choice, reselection passes, the fail path, task stepping), with the
// thirty base schedules given as data (task count and interrupt mask). Both run side by side
// over random streams of conditions per frame (sight, hurt, hearing, used, dying, calm); tasks
// start, run, complete or fail as a scripted oracle says, the same for both. After every think
// step the schedule code, task index and state, AI state, ideal state, memory and conditions,
// and every call the step made, must match.
//
// The CI form runs a few thousand frames per seed; ZR_AI_TWIN_FRAMES sets the frames per seed for
// the long run (scripts/ai-twin.sh runs 100,000 frames per seed).
#include "ObjectsTestSupport.h"
#include "foundation/debug/Memory.h"
#include "objects/ai/ObjBaseAI.h"
#include "support/EntityRegistration.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace aitwin
{
const char* const kTwinRoom = "room 0 0 0 3000 512 3000\ncontents 2 1\nno sky\nno light\nvis none\n";

// ---- the oracle: one answer per question, the same for both sides ----
uint64_t Mix(uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

enum eAsk
{
    ASK_START = 1,
    ASK_RUN = 2,
    ASK_CHANGE = 3,
};

// 0 .. 999 for the question.
int Oracle(uint64_t seed, int frame, int ask, int code, int index, int nth)
{
    uint64_t h = Mix(seed);
    for (const uint64_t v : {uint64_t(frame), uint64_t(ask), uint64_t(code), uint64_t(index + 1),
                             uint64_t(nth)})
        h = Mix(h ^ v);
    return int(h % 1000);
}

// What a task does when started or run: 0 nothing (it runs on), 1 completes, 2 fails.
int TaskAnswer(int ask, int roll)
{
    if (ask == ASK_START)
        return roll < 350 ? 1 : roll < 420 ? 2 : 0;
    return roll < 250 ? 1 : roll < 290 ? 2 : 0;
}

// What a schedule change leaves the new first task in, as a derived class may: mostly
// STARTING, now and then RUNNING, COMPLETED or FAILED; in one frame of a hundred every change
// completes it, so the reselection runs all its passes.
int ChangeAnswer(uint64_t seed, int frame, int code, int nth)
{
    if (Oracle(seed, frame, ASK_CHANGE, -1, -1, 0) < 10)
        return TASKSTATE_COMPLETED;
    const int roll = Oracle(seed, frame, ASK_CHANGE, code, 0, nth);
    if (roll < 880)
        return TASKSTATE_STARTING;
    if (roll < 930)
        return TASKSTATE_RUNNING;
    if (roll < 980)
        return TASKSTATE_COMPLETED;
    return TASKSTATE_FAILED;
}

// A call the step made: kind, code, index or second code.
struct tCall
{
    int m_kind; // 1 start, 2 run, 3 change, 4 fail schedule, 5 complete, 6 fail task
    int m_a;
    int m_b;
    bool operator==(const tCall& o) const
    {
        return m_kind == o.m_kind && m_a == o.m_a && m_b == o.m_b;
    }
};

std::string Text(const std::vector<tCall>& calls)
{
    static const char* const kNames[] = {"?", "start", "run", "change", "failsched", "complete",
                                         "failtask"};
    std::string s;
    for (const tCall& c : calls)
        s += std::string(kNames[c.m_kind]) + "(" + std::to_string(c.m_a) + "," +
             std::to_string(c.m_b) + ") ";
    return s;
}

// ---- the real AI under the oracle ----
cEntityReplicator s_twinAI = {"cTwinAI", 0, "test_twin_ai", -1, nullptr, nullptr,
                              2,         0, "twin AI",      ""};

class cTwinAI : public cObjBaseAI
{
public:
    cEntityReplicator* GetReplicator() override { return &s_twinAI; }
    // The senses stay out: the conditions come from the stream.
    void Look(float) override {}
    void Listen() override {}
    int Index(Task* task) const { return int(task - m_pSchedule->tasks); }
    void StartTask(Task* task) override
    {
        SetTaskRunning();
        const int index = Index(task);
        m_calls.push_back({ASK_START, m_nScheduleCode, index});
        Answer(TaskAnswer(ASK_START, Oracle(m_seed, m_frame, ASK_START, m_nScheduleCode, index,
                                            m_asks++)),
               task);
    }
    void RunTask(Task* task) override
    {
        const int index = Index(task);
        m_calls.push_back({ASK_RUN, m_nScheduleCode, index});
        Answer(TaskAnswer(ASK_RUN,
                          Oracle(m_seed, m_frame, ASK_RUN, m_nScheduleCode, index, m_asks++)),
               task);
    }
    void Answer(int answer, Task* task)
    {
        if (answer == 1)
            CompleteTask(task);
        else if (answer == 2)
        {
            m_calls.push_back({6, m_nScheduleCode, Index(task)});
            FailTask(task);
        }
    }
    void CompleteTask(Task* task) override
    {
        m_calls.push_back({5, m_nScheduleCode, Index(task)});
        cObjBaseAI::CompleteTask(task);
    }
    void OnScheduleChange(int code, uint32_t mask) override
    {
        cObjBaseAI::OnScheduleChange(code, mask);
        m_calls.push_back({ASK_CHANGE, code, int(mask)});
        m_nTaskStatus = ChangeAnswer(m_seed, m_frame, code, m_asks++);
    }
    void OnScheduleFail(int code, int failCode) override { m_calls.push_back({4, code, failCode}); }
    uint64_t m_seed = 0;
    int m_frame = 0;
    int m_asks = 0;
    std::vector<tCall> m_calls;
};

cObjEntity* CreateTwinAI()
{
    static constexpr const char* kTraceName = "CreateTwinAI";
    return SNEW cTwinAI;
}

// ---- the second implementation ----
struct tModelSchedule
{
    int m_count;
    uint32_t m_mask;
};

// Codes 1 to 30: the number of tasks and the interrupt mask of each base schedule.
const tModelSchedule kModelSchedules[31] = {
    {0, 0},      {7, 0xcec3}, {1, 0x240},  {8, 0x300},  {8, 0x300},  {7, 0x340},  {2, 0x200},
    {8, 0x240},  {3, 0},      {2, 0xc240}, {6, 0xc24a}, {4, 0x24a},  {4, 0x24a},  {4, 0x24a},
    {5, 0x240},  {1, 0x240},  {10, 0x624a}, {3, 0x240}, {4, 0xeecc}, {2, 0xeecd}, {4, 0x240},
    {1, 0},      {6, 0x200},  {9, 0x240},  {6, 0x240},  {8, 0x240},  {9, 0x240},  {8, 0x240},
    {1, 0x200},  {1, 0x200},  {2, 0x624a},
};

// How often the runs went down the paths worth covering.
struct tCoverage
{
    int m_boundHits = 0;       // ten passes without a starting task
    int m_failPaths = 0;       // a failed task led to the fail schedule
    int m_usedUp = 0;          // a schedule ran out and was replaced in the same step
    int m_runningStarts = 0;   // a pass left the task running and started it
    int m_calmReturns = 0;     // a calm AI went back to idle
    int m_followToggles = 0;   // a use toggled following
    int m_deaths = 0;          // "Die" was chosen
    int m_alertStates = 0;     // the AI passed through ALERT
};

struct cModel
{
    // The state the design gives an AI at its start.
    int m_schedule = 0; // the current schedule's code, 0 none (the pointer of the real one)
    int m_code = 0;     // the last code asked for; 0 once the schedule is used up
    int m_task = -1;
    int m_status = TASKSTATE_STARTING;
    int m_state = MONSTERSTATE_NONE;
    int m_ideal = MONSTERSTATE_IDLE;
    uint32_t m_conditions = 0;
    uint32_t m_memory = 0;
    int m_failSchedule = 19;
    uint64_t m_seed = 0;
    int m_frame = 0;
    int m_asks = 0;
    std::vector<tCall> m_calls;
    tCoverage* m_coverage = nullptr;

    bool HasTask() const
    {
        return m_schedule && m_task >= 0 && m_task < kModelSchedules[m_schedule].m_count;
    }
    int ById(int code)
    {
        m_code = code;
        return code;
    }
    void Change(int code)
    {
        m_schedule = code;
        m_task = 0;
        m_status = TASKSTATE_STARTING;
        m_calls.push_back({ASK_CHANGE, m_code, int(kModelSchedules[code].m_mask)});
        m_status = ChangeAnswer(m_seed, m_frame, m_code, m_asks++);
    }
    void Complete(int index)
    {
        m_calls.push_back({5, m_code, index});
        m_status = TASKSTATE_COMPLETED;
    }
    void Answer(int answer, int index)
    {
        if (answer == 1)
            Complete(index);
        else if (answer == 2)
        {
            m_calls.push_back({6, m_code, index});
            m_status = TASKSTATE_FAILED;
        }
    }
    void Start()
    {
        m_status = TASKSTATE_RUNNING;
        const int index = m_task;
        m_calls.push_back({ASK_START, m_code, index});
        Answer(TaskAnswer(ASK_START, Oracle(m_seed, m_frame, ASK_START, m_code, index, m_asks++)),
               index);
    }
    void Run()
    {
        const int index = m_task;
        m_calls.push_back({ASK_RUN, m_code, index});
        Answer(TaskAnswer(ASK_RUN, Oracle(m_seed, m_frame, ASK_RUN, m_code, index, m_asks++)),
               index);
    }
    void NewState()
    {
        switch (m_state)
        {
        case MONSTERSTATE_NONE:
            m_ideal = MONSTERSTATE_IDLE;
            break;
        case MONSTERSTATE_IDLE:
            if (m_conditions & COND_HURT)
                m_ideal = MONSTERSTATE_COMBAT;
            else if (m_conditions & (COND_SEE_ENEMY | COND_SEE_ARMED_ENEMY))
                m_ideal = MONSTERSTATE_ALERT;
            break;
        case MONSTERSTATE_ALERT:
        case MONSTERSTATE_COMBAT:
            m_ideal = (m_memory & MEMORY_CALM) ? MONSTERSTATE_IDLE : MONSTERSTATE_COMBAT;
            m_coverage->m_calmReturns += m_ideal == MONSTERSTATE_IDLE;
            break;
        default:
            break;
        }
    }
    // A code, or 0 for none.
    int Choose()
    {
        const uint32_t c = m_conditions;
        switch (m_state)
        {
        case MONSTERSTATE_NONE:
            return ById(1);
        case MONSTERSTATE_IDLE:
            if ((c & COND_USED) && (m_memory & MEMORY_FOLLOWING))
            {
                ++m_coverage->m_followToggles;
                m_memory &= ~MEMORY_FOLLOWING;
                return ById(1);
            }
            if (c & COND_USED)
            {
                m_memory |= MEMORY_FOLLOWING;
                return ById(9);
            }
            if (m_memory & MEMORY_FOLLOWING)
                return ById(9);
            if (c & (COND_HEAR_DIE | COND_HEAR_WEAPON))
                return ById(16);
            if (c & (COND_SEE_FRIEND | COND_SEE_ARMED_FRIEND))
                return ById(10);
            if (c & COND_HEAR_MOVE)
                return ById(11);
            if (c & COND_SEE_PLAYER)
                return ById(18);
            return ById(1);
        case MONSTERSTATE_DEAD:
            ++m_coverage->m_deaths;
            m_memory |= MEMORY_DEATH_SCHEDULE;
            return ById(8);
        case MONSTERSTATE_ALERT:
            ++m_coverage->m_alertStates;
            if (c & COND_HURT)
                return ById(3);
            if (c & (COND_SEE_ENEMY | COND_SEE_ARMED_ENEMY))
                return ById(4);
            return 0;
        case MONSTERSTATE_COMBAT:
            return ById(4);
        default:
            return 0;
        }
    }
    bool Valid() const
    {
        return m_schedule && !(m_conditions & kModelSchedules[m_schedule].m_mask) && m_code != 0;
    }
    void Step()
    {
        if (m_schedule)
        {
            if (m_status == TASKSTATE_FAILED)
            {
                ++m_coverage->m_failPaths;
                m_task = -1;
                m_calls.push_back({4, m_code, m_failSchedule});
                Change(ById(m_failSchedule));
                return;
            }
            if (m_status == TASKSTATE_COMPLETED)
            {
                ++m_task;
                m_status = TASKSTATE_STARTING;
                if (m_task >= kModelSchedules[m_schedule].m_count)
                {
                    ++m_coverage->m_usedUp;
                    m_code = 0;
                    m_task = -1;
                }
            }
        }
        if (!Valid() || m_ideal != m_state)
        {
            const bool hadTask = HasTask();
            const int keptTask = m_task, keptSchedule = m_schedule, keptStatus = m_status;
            if (hadTask)
                Complete(m_task);
            int pass = 0;
            for (; pass < 10; ++pass)
            {
                if (m_ideal == m_state)
                    NewState();
                m_state = m_ideal;
                int next = Choose();
                if (!next)
                {
                    if (hadTask && m_schedule == keptSchedule && m_task == keptTask)
                    {
                        m_status = keptStatus;
                        break;
                    }
                    next = ById(19);
                }
                Change(next);
                if (m_status == TASKSTATE_STARTING)
                    break;
                if (m_status == TASKSTATE_RUNNING)
                {
                    ++m_coverage->m_runningStarts;
                    if (HasTask())
                        Start();
                    break;
                }
            }
            m_coverage->m_boundHits += pass == 10;
        }
        if (HasTask())
        {
            if (m_status == TASKSTATE_RUNNING)
                Run();
            else if (m_status == TASKSTATE_STARTING)
                Start();
        }
    }
};

// The bits a frame may bring, each with its chance in a thousand.
struct tStreamBit
{
    uint32_t m_bit;
    int m_chance;
};
const tStreamBit kStream[] = {
    {COND_SEE_FRIEND, 25},       {COND_SEE_ENEMY, 12},      {COND_SEE_ARMED_FRIEND, 15},
    {COND_SEE_ARMED_ENEMY, 8},   {COND_SEE_DEAD, 10},       {COND_SEE_PLAYER, 30},
    {COND_HURT, 6},              {COND_ENEMY_FIRING, 10},   {COND_FRIEND_FIRING, 10},
    {COND_HEAR_EXPLOSION, 4},    {COND_HEAR_MOVE, 25},      {COND_HEAR_WEAPON, 10},
    {COND_HEAR_DIE, 6},
};

int FramesPerSeed(int fallback)
{
    const char* text = getenv("ZR_AI_TWIN_FRAMES");
    const int frames = text ? atoi(text) : 0;
    return frames > 0 ? frames : fallback;
}

void RunTwins(uint64_t seed, int frames, tCoverage& coverage)
{
    objtest::RegisterObjectTestClasses();
    zrtest::RegisterTestEntityClass(&s_twinAI, &cObjBaseAI::s_replicator, CreateTwinAI);
    objtest::cScene scene(kTwinRoom);
    ASSERT_TRUE(scene.m_loaded);
    cModel model;
    cTwinAI* ai = nullptr;
    uint64_t stream = Mix(seed ^ 0x5EED);
    auto roll = [&]
    {
        stream = Mix(stream);
        return int(stream % 1000);
    };
    // An AI lives for an episode of 1,000 to 3,000 frames (or until it has been dead for 200),
    // then a fresh one takes its place.
    int episodeLeft = 0, deadFrames = 0;
    for (int frame = 0; frame < frames; ++frame)
    {
        if (episodeLeft-- <= 0 || deadFrames > 200)
        {
            if (ai)
                scene.m_manager.RemoveEntity2(ai, 1);
            ai = static_cast<cTwinAI*>(scene.Spawn("test_twin_ai", cVector3(15, 0, 15)));
            ASSERT_NE(ai, nullptr);
            // The design's start values.
            ASSERT_EQ(ai->m_pSchedule, nullptr);
            ASSERT_EQ(ai->m_nMonsterState, MONSTERSTATE_NONE);
            ASSERT_EQ(ai->m_nIdealMonsterState, MONSTERSTATE_IDLE);
            ASSERT_EQ(ai->m_nConditions, 0u);
            ASSERT_EQ(ai->m_nMemory, 0u);
            ASSERT_EQ(ai->m_nFailSchedule, 19);
            ai->m_seed = seed;
            model = cModel();
            model.m_seed = seed;
            model.m_coverage = &coverage;
            episodeLeft = 1000 + roll() * 2;
            deadFrames = 0;
        }
        // The frame's stream: conditions, a use now and then (it stays), a calm memory switched
        // on or off by a derived class, and rarely the death blow.
        uint32_t bits = 0;
        for (const tStreamBit& b : kStream)
            if (roll() < b.m_chance)
                bits |= b.m_bit;
        if (roll() < 4)
            bits |= COND_USED;
        const bool calm = roll() < 5;
        const bool dying = roll() < 1 && roll() < 300;
        if (calm)
        {
            ai->m_nMemory ^= MEMORY_CALM;
            model.m_memory ^= MEMORY_CALM;
        }
        if (dying)
        {
            bits |= COND_DYING;
            ai->SetIdealMonsterState(MONSTERSTATE_DEAD);
            model.m_ideal = MONSTERSTATE_DEAD;
        }
        ai->m_nConditions |= bits;
        model.m_conditions |= bits;
        // The movement sound comes from where the AI stands, so the listening range keeps it.
        ai->GetGunPos(ai->m_vMoveSoundPos);

        ai->m_frame = model.m_frame = frame;
        ai->m_calls.clear();
        model.m_calls.clear();
        ai->m_fFrameTime = 1.0f / 60.0f;
        ai->RunAI();
        model.Step();
        model.m_conditions &= COND_USED;

        ASSERT_EQ(ai->m_calls, model.m_calls)
            << "seed " << seed << " frame " << frame << "\n real:  " << Text(ai->m_calls)
            << "\n model: " << Text(model.m_calls);
        ASSERT_EQ(ai->m_nScheduleCode, model.m_code) << "seed " << seed << " frame " << frame;
        ASSERT_EQ(ai->m_nCurrentTask, model.m_task) << "seed " << seed << " frame " << frame;
        ASSERT_EQ(ai->m_nTaskStatus, model.m_status) << "seed " << seed << " frame " << frame;
        ASSERT_EQ(ai->m_nMonsterState, model.m_state) << "seed " << seed << " frame " << frame;
        ASSERT_EQ(ai->m_nIdealMonsterState, model.m_ideal) << "seed " << seed << " frame " << frame;
        ASSERT_EQ(ai->m_nMemory, model.m_memory) << "seed " << seed << " frame " << frame;
        ASSERT_EQ(ai->m_nConditions, model.m_conditions) << "seed " << seed << " frame " << frame;
        ASSERT_EQ(ai->m_pSchedule != nullptr, model.m_schedule != 0);
        if (model.m_schedule)
        {
            ASSERT_EQ(ai->m_pSchedule->count, kModelSchedules[model.m_schedule].m_count);
            ASSERT_EQ(ai->m_interruptMask, kModelSchedules[model.m_schedule].m_mask);
        }
        if (model.m_state == MONSTERSTATE_DEAD)
            ++deadFrames;
    }
    if (ai)
        scene.m_manager.RemoveEntity2(ai, 1);
}
} // namespace aitwin

TEST(AiTwin, TheMachineryMatchesASecondImplementation)
{
    const int frames = aitwin::FramesPerSeed(10000);
    aitwin::tCoverage coverage;
    for (const uint64_t seed : {1u, 2u, 3u, 20261215u})
    {
        SCOPED_TRACE(seed);
        aitwin::RunTwins(seed, frames, coverage);
        if (HasFatalFailure())
            return;
    }
    // The streams went down every path the comparison is for.
    EXPECT_GT(coverage.m_boundHits, 0);
    EXPECT_GT(coverage.m_failPaths, 100);
    EXPECT_GT(coverage.m_usedUp, 100);
    EXPECT_GT(coverage.m_runningStarts, 100);
    EXPECT_GT(coverage.m_calmReturns, 0);
    EXPECT_GT(coverage.m_followToggles, 10);
    EXPECT_GT(coverage.m_deaths, 0);
    EXPECT_GT(coverage.m_alertStates, 10);
    printf("twins: %d bound hits, %d fail paths, %d used up, %d running starts, %d calm returns, "
           "%d follow toggles, %d deaths, %d alert choices\n",
           coverage.m_boundHits, coverage.m_failPaths, coverage.m_usedUp, coverage.m_runningStarts,
           coverage.m_calmReturns, coverage.m_followToggles, coverage.m_deaths,
           coverage.m_alertStates);
}

// An AI in a game server's entity table: what it hears of the server's sound events, and the
// sound categories it plays through the server's sound cache.
#include "ObjectsTestSupport.h"
#include "SoundMaker.h"
#include "game/WorldLists.h"
#include "game/server/QVServer.h"
#include "objects/ai/ObjBaseAI.h"
#include "foundation/debug/Memory.h"
#include "platform/Crt.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
const char* const kAiHearRoom =
    "room 0 0 0 4000 512 4000\ncontents 2 1\nno sky\nno light\nvis none\n";

// A level with the models, and a game server beside it whose entities live in that level.
class cAiServerScene
{
public:
    // chase: the chase category's nine files are there (any short sound will do); voices: every
    // category file the sound maker makes.
    explicit cAiServerScene(bool chase = false, bool voices = false)
        : m_scene((objtest::RegisterObjectTestClasses(), kAiHearRoom)), m_saved(g_server)
    {
        g_server = &m_server;
        if (chase)
        {
            const std::string wav = soundmake::CharacterSounds().front().m_bytes;
            for (int i = 1; i <= 9; ++i)
                m_scene.m_files.Write("Sound/Chase/" + std::to_string(i) + ".wav", wav);
        }
        if (voices)
            for (const tMadeFile& file : soundmake::AiSounds())
            {
                std::string path = file.m_name;
                for (char& c : path)
                    if (c == '\\')
                        c = '/';
                m_scene.m_files.Write(path, file.m_bytes);
            }
        if (chase || voices)
            m_scene.m_files.Rescan();
        // The server's sound cache finds its files through the name list.
        CreateSoundNameList();
    }
    ~cAiServerScene()
    {
        m_server.DeleteAllObjects();
        DeleteSoundNameList();
        g_server = m_saved;
    }
    cObjEntity* Spawn(const char* scriptName, const cVector3& pos,
                      const std::vector<std::pair<std::string, std::string>>& keys = {})
    {
        cObjEntity* e = m_server.CreateEntity(scriptName, 0);
        if (!e)
            return nullptr;
        for (const auto& [key, value] : keys)
            e->ParseKey(key.c_str(), value.c_str());
        e->m_pos = pos;
        if (m_server.AddEntity(e) < 0)
        {
            e->InternalRelease();
            return nullptr;
        }
        e->Spawn();
        e->UpdateAABB();
        m_scene.m_tree.UpdateEntity(e);
        return e;
    }
    // A heard-sound event of its own play id, in the order given.
    void Event(int kind, const cVector3& pos, int entity)
    {
        m_server.SetPlayIdCounter(m_server.GetPlayIdCounter() + 1);
        m_server.AddSoundEvent(kind, pos, entity, 0);
    }
    objtest::cScene m_scene;
    cQVServer m_server;
    cQVServer* m_saved;
};
} // namespace

// Kinds 1 and 2 are weapon sounds, 3, 4 and 7 movement (footsteps come as 9 and are heard as
// 3), 6 a death; 0 and 8 are ignored. A base AI hears them only from a player; an entity index
// of -1, past the table or of an emptied slot is no player.
TEST(AiHearing, KindsAndSources)
{
    const struct
    {
        int kind;
        int source; // 0 the player, 1 another character, 2 none (-1), 3 past the table, 4 removed
        uint32_t conditions;
    } cases[] = {
        {1, 0, COND_HEAR_WEAPON},
        {2, 0, COND_HEAR_WEAPON},
        {3, 0, COND_HEAR_MOVE},
        {4, 0, COND_HEAR_MOVE},
        {7, 0, COND_HEAR_MOVE},
        {9, 0, COND_HEAR_MOVE},
        {6, 0, COND_HEAR_DIE},
        {8, 0, 0},
        {3, 1, 0},
        {1, 1, 0},
        {3, 2, 0},
        {3, 3, 0},
        {3, 4, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " source " + std::to_string(c.source));
        cAiServerScene s;
        auto* ai = static_cast<cObjBaseAI*>(s.Spawn("obj_baseai", cVector3(20, 0, 20)));
        cObjEntity* player = s.Spawn("obj_player", cVector3(20, 0, 24));
        cObjEntity* other = s.Spawn("obj_character", cVector3(22, 0, 24));
        ASSERT_TRUE(ai && player && other);
        int index = player->m_id;
        if (c.source == 1)
            index = other->m_id;
        else if (c.source == 2)
            index = -1;
        else if (c.source == 3)
            index = 100000;
        else if (c.source == 4)
            s.m_server.RemoveEntity2(player, 1);
        const cVector3 where(20, 1, 23);
        s.Event(c.kind, where, index);
        ai->m_nConditions = 0;
        ai->Listen();
        EXPECT_EQ(ai->m_nConditions, c.conditions);
        if (c.conditions == COND_HEAR_WEAPON)
        {
            EXPECT_EQ(ai->m_vWeaponSoundPos.z, where.z);
        }
        if (c.conditions == COND_HEAR_MOVE)
        {
            EXPECT_EQ(ai->m_vMoveSoundPos.z, where.z);
        }
        if (c.conditions == COND_HEAR_DIE)
        {
            EXPECT_EQ(ai->m_vDieSoundPos.z, where.z);
        }
    }
}

// An explosion is heard from anyone: hurt, explosion and weapon bits, both positions, the
// target dropped, "Avoid Explosion" at once and the later records of the frame skipped.
TEST(AiHearing, AnExplosionChangesTheScheduleAtOnce)
{
    cAiServerScene s;
    auto* ai = static_cast<cObjBaseAI*>(s.Spawn("obj_baseai", cVector3(20, 0, 20)));
    cObjEntity* player = s.Spawn("obj_player", cVector3(20, 0, 24));
    ASSERT_TRUE(ai && player);
    ai->SetTarget(player);
    ASSERT_EQ(player->m_nTargetedCount, 1);
    s.Event(3, cVector3(21, 1, 21), player->m_id);
    s.Event(5, cVector3(25, 1, 25), -1);
    s.Event(6, cVector3(22, 1, 22), player->m_id);
    ai->m_nConditions = 0;
    ai->Listen();
    EXPECT_EQ(ai->m_nConditions,
              uint32_t(COND_HEAR_MOVE | COND_HURT | COND_HEAR_EXPLOSION | COND_HEAR_WEAPON));
    EXPECT_EQ(ai->m_vExplosionPos.x, 25.0f);
    EXPECT_EQ(ai->m_vWeaponSoundPos.x, 25.0f);
    EXPECT_EQ(ai->m_vDieSoundPos.x, 0.0f) << "read no further";
    EXPECT_EQ(ai->m_aiTarget, nullptr);
    EXPECT_EQ(player->m_nTargetedCount, 0);
    EXPECT_EQ(ai->m_nScheduleCode, 29);
    ASSERT_NE(ai->m_pSchedule, nullptr);
    EXPECT_STREQ(ai->m_pSchedule->name, "Avoid Explosion");
    EXPECT_EQ(ai->m_nCurrentTask, 0);
    EXPECT_EQ(ai->m_nTaskStatus, TASKSTATE_STARTING);
}

// A movement sound beyond the hearing range on the ground plane is forgotten before the
// schedule is chosen; height does not count.
TEST(AiHearing, FarMovementIsDroppedOnTheGroundPlane)
{
    cAiServerScene s;
    auto* ai = static_cast<cObjBaseAI*>(s.Spawn("obj_baseai", cVector3(2, 0, 2)));
    ASSERT_NE(ai, nullptr);
    ai->SetDifficultyLevel(0);
    ASSERT_EQ(ai->GetListenRange(), 30.0f);
    cVector3 gun;
    ai->GetGunPos(gun);
    const struct
    {
        cVector3 offset;
        bool kept;
    } cases[] = {{{0, 0, 29.9f}, true},
                 {{0, 0, 30.1f}, false},
                 {{0, 50, 10}, true},
                 {{21.3f, 0, 21.3f}, false},
                 {{21.0f, -9, 21.0f}, true}};
    for (const auto& c : cases)
    {
        ai->m_vMoveSoundPos = VectorAdd(gun, c.offset);
        ai->m_nConditions = COND_HEAR_MOVE;
        ai->Preschedule();
        EXPECT_EQ((ai->m_nConditions & COND_HEAR_MOVE) != 0, c.kept)
            << c.offset.x << " " << c.offset.y << " " << c.offset.z;
    }
}

// The voice by age and sex: up to 16 a child; a woman up to 44, then an old woman; anyone else
// a man.
TEST(AiSoundCategories, VoiceByAgeAndSex)
{
    objtest::RegisterObjectTestClasses();
    cObjBaseAI ai;
    const struct
    {
        int sex, age, voice;
    } cases[] = {{1, 12, 0}, {2, 12, 0}, {2, 16, 0}, {2, 17, 2}, {2, 44, 2},
                 {2, 45, 3}, {1, 17, 1}, {1, 70, 1}, {0, 30, 1}};
    for (const auto& c : cases)
    {
        ai.m_nSex = c.sex;
        ai.m_nAge = c.age;
        EXPECT_EQ(ai.GetSoundVoice(), c.voice) << c.sex << " " << c.age;
    }
}

// The shared budget: two AIs asking for the chase category (budget 1) in one frame, one is
// heard; the category's period keeps one AI from asking twice; a share comes back only when
// the AI's own timer passes the period; a spawn resets the shared counts.
TEST(AiSoundCategories, BudgetAndPeriod)
{
    cAiServerScene s(true);
    auto* a = static_cast<cObjBaseAI*>(s.Spawn("obj_baseai", cVector3(10, 0, 10)));
    auto* b = static_cast<cObjBaseAI*>(s.Spawn("obj_baseai", cVector3(30, 0, 10)));
    ASSERT_TRUE(a && b);
    a->m_nAge = b->m_nAge = 30;
    a->m_nSex = b->m_nSex = 1;
    ASSERT_EQ(a->m_soundCategories[7][1].m_count, 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_GE(a->m_soundCategories[7][1].m_sounds[i], 0) << "Chase " << i + 1;
    EXPECT_EQ(a->m_soundCategories[7][0].m_count, 0);
    a->m_fCategoryTimer[7] = b->m_fCategoryTimer[7] = 3.0f;
    const int ids = s.m_server.GetPlayIdCounter();
    a->PlaySound(7);
    b->PlaySound(7);
    EXPECT_EQ(s.m_server.GetPlayIdCounter(), ids + 1) << "one sent";
    EXPECT_NE(a->m_nLastSound, -1);
    EXPECT_EQ(b->m_nLastSound, -1);
    EXPECT_EQ(g_aiSoundUsed[7], 2);
    EXPECT_EQ(a->m_nCategoryPending[7], 1);
    EXPECT_EQ(b->m_nCategoryPending[7], 1);
    // Asking again within the period changes nothing.
    a->PlaySound(7);
    EXPECT_EQ(g_aiSoundUsed[7], 2);
    // b's share comes back after its own 3 seconds; a's still holds the category.
    a->m_bDisabled = 1;
    for (int f = 0; f < 181; ++f)
        b->Update(1.0f / 60.0f);
    EXPECT_EQ(g_aiSoundUsed[7], 1);
    EXPECT_EQ(b->m_nCategoryPending[7], 0);
    b->m_fCategoryTimer[7] = 3.0f;
    b->PlaySound(7);
    EXPECT_EQ(b->m_nLastSound, -1) << "still over the budget";
    // Categories without files still count against their budget.
    b->m_fCategoryTimer[1] = 0.0f;
    b->PlaySound(1);
    EXPECT_EQ(g_aiSoundUsed[1], 1);
    b->PlaySound(11);
    b->PlaySound(-1);
    // A spawn of any AI resets the shared counts.
    ASSERT_NE(s.Spawn("obj_baseai", cVector3(20, 0, 30)), nullptr);
    EXPECT_EQ(g_aiSoundUsed[7], 0);
    EXPECT_EQ(g_aiSoundUsed[1], 0);
    // StopSound forgets the play id.
    a->StopSound();
    EXPECT_EQ(a->m_nLastSound, -1);
}

// Category 9: a tango with character id 2, 88 or 89 shouts 13 sounds, another AI five.
TEST(AiSoundCategories, CategoryNineLists)
{
    cAiServerScene s;
    auto* ai = static_cast<cObjBaseAI*>(s.Spawn("obj_baseai", cVector3(10, 0, 10)));
    ASSERT_NE(ai, nullptr);
    EXPECT_EQ(ai->m_soundCategories[9][1].m_count, 5);
    EXPECT_EQ(ai->m_soundCategories[0][2].m_count, 8);
    EXPECT_EQ(ai->m_soundCategories[0][3].m_count, 5);
    EXPECT_EQ(ai->m_soundCategories[4][3].m_count, 1);
    EXPECT_EQ(ai->m_soundCategories[6][1].m_count, 3);
    EXPECT_EQ(ai->m_soundCategories[8][1].m_count, 1);
    for (const int c : {1, 2, 3, 5})
        for (int v = 0; v < 4; ++v)
            EXPECT_EQ(ai->m_soundCategories[c][v].m_count, 0);
    // Missing files leave their entries -1.
    EXPECT_EQ(ai->m_soundCategories[9][1].m_sounds[0], -1);
}

// Who hears what: a base AI and a tango hear sounds only from a player, so a tango's footsteps
// pass another tango by; an agent hears every source, even a sound with no entity.
TEST(AiHearing, AnAgentHearsEveryoneOthersOnlyThePlayer)
{
    const struct
    {
        const char* listener;
        int kind;
        int source; // 0 the player, 1 a tango, 2 a plain character, 3 none (-1)
        uint32_t conditions;
    } cases[] = {
        {"obj_tango", 9, 0, COND_HEAR_MOVE},  {"obj_tango", 9, 1, 0},
        {"obj_tango", 1, 1, 0},               {"obj_baseai", 9, 1, 0},
        {"obj_agent", 9, 1, COND_HEAR_MOVE},  {"obj_agent", 1, 1, COND_HEAR_WEAPON},
        {"obj_agent", 6, 2, COND_HEAR_DIE},   {"obj_agent", 3, 3, COND_HEAR_MOVE},
        {"obj_agent", 8, 1, 0},               {"obj_agent", 2, 0, COND_HEAR_WEAPON},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.listener) + " kind " + std::to_string(c.kind) + " source " +
                     std::to_string(c.source));
        cAiServerScene s;
        auto* ai = dynamic_cast<cObjBaseAI*>(s.Spawn(c.listener, cVector3(20, 0, 20)));
        cObjEntity* player = s.Spawn("obj_player", cVector3(20, 0, 24));
        cObjEntity* tango = s.Spawn("obj_tango", cVector3(24, 0, 24));
        cObjEntity* other = s.Spawn("obj_character", cVector3(22, 0, 26));
        ASSERT_TRUE(ai && player && tango && other);
        const int index[] = {player->m_id, tango->m_id, other->m_id, -1};
        s.Event(c.kind, cVector3(21, 1, 23), index[c.source]);
        ai->m_nConditions = 0;
        ai->Listen();
        EXPECT_EQ(ai->m_nConditions, c.conditions);
    }
}

// Every file the categories name is one the sound maker makes: with the made files in the data,
// every voice of every category registers all its sounds with the server's cache, in the order
// of the lists. A tango of the third model row shouts the thirteen threats and calls, another
// tango and any other AI the five calls.
TEST(AiSoundCategories, TheMadeFilesFillEveryListAndTheTangosShoutTheirs)
{
    cAiServerScene s(false, true);
    auto* ai = static_cast<cObjBaseAI*>(s.Spawn("obj_baseai", cVector3(10, 0, 10)));
    auto* tango =
        static_cast<cObjBaseAI*>(s.Spawn("obj_tango", cVector3(14, 0, 10), {{"model", "3"}}));
    auto* other =
        static_cast<cObjBaseAI*>(s.Spawn("obj_tango", cVector3(18, 0, 10), {{"model", "10"}}));
    ASSERT_TRUE(ai && tango && other);
    ASSERT_EQ(tango->m_nCharacterId, 2);
    ASSERT_EQ(other->m_nCharacterId, 9);
    auto names = [&](const tSoundCategoryVoice& v)
    {
        std::vector<std::string> out;
        for (int i = 0; i < v.m_count; ++i)
        {
            EXPECT_GE(v.m_sounds[i], 0) << i;
            out.push_back(v.m_sounds[i] < 0 ? "missing"
                                            : s.m_server.GetSoundEntry(v.m_sounds[i]).m_path);
        }
        return out;
    };
    for (cObjBaseAI* who : {ai, tango, other})
        for (int c = 0; c < kSoundCategories; ++c)
            for (int v = 0; v < kSoundVoices; ++v)
                names(who->m_soundCategories[c][v]);
    // The server registers them under "Sound\\".
    auto under = [](std::vector<std::string> list)
    {
        for (std::string& name : list)
            name = "Sound\\" + name;
        return list;
    };
    const std::vector<std::string> threats = under(
        {"Terr\\1.wav", "Terr\\2.wav", "Terr\\3.wav", "Terr\\4.wav", "GetHim\\1.wav",
         "GetHim\\2.wav", "GetHim\\3.wav", "GetHim\\4.wav", "GetHim\\5.wav", "Terr\\5.wav",
         "Terr\\6.wav", "Terr\\7.wav", "Terr\\8.wav"});
    const std::vector<std::string> calls = under(
        {"GetHim\\1.wav", "GetHim\\2.wav", "GetHim\\3.wav", "GetHim\\4.wav", "GetHim\\5.wav"});
    EXPECT_EQ(names(tango->m_soundCategories[9][1]), threats);
    EXPECT_EQ(names(other->m_soundCategories[9][1]), calls);
    EXPECT_EQ(names(ai->m_soundCategories[9][1]), calls);
    EXPECT_EQ(names(ai->m_soundCategories[4][3]), under({"screams\\woman_old.wav"}));
}

// The shared count of tangos in an attack: an armed tango's attack start raises it, the
// completion lowers it and a failure keeps it raised; another AI's attack leaves it alone.
TEST(AiSoundCategories, OnlyTangosCountInTheAttackRow)
{
    cAiServerScene s;
    const std::vector<std::pair<std::string, std::string>> armed = {
        {"weapon to arm", "2"}, {"ammo", "30"}, {"properties", "1"}};
    cObjEntity* player = s.Spawn("obj_player", cVector3(12, 0, 20));
    auto* tango = static_cast<cObjBaseAI*>(s.Spawn("obj_tango", cVector3(10, 0, 10), armed));
    auto* ai = static_cast<cObjBaseAI*>(s.Spawn("obj_baseai", cVector3(14, 0, 10), armed));
    ASSERT_TRUE(player && tango && ai);
    for (int f = 0; f < 60; ++f)
    {
        tango->cObjCharacter::Update(1.0f / 60.0f);
        ai->cObjCharacter::Update(1.0f / 60.0f);
    }
    ASSERT_TRUE(tango->HasWeaponArmed());
    ASSERT_TRUE(ai->HasWeaponArmed());
    tango->SetTarget(player);
    ai->SetTarget(player);
    const int before = g_nAttackingTangos;
    Task attack = {TASK_ATTACK_TARGET, 1};
    ai->StartTask(&attack);
    EXPECT_EQ(ai->m_nTaskStatus, TASKSTATE_RUNNING);
    ai->CompleteTask(&attack);
    EXPECT_EQ(g_nAttackingTangos, before);
    tango->StartTask(&attack);
    EXPECT_EQ(tango->m_nTaskStatus, TASKSTATE_RUNNING);
    EXPECT_EQ(g_nAttackingTangos, before + 1);
    tango->CompleteTask(&attack);
    EXPECT_EQ(g_nAttackingTangos, before);
    tango->StartTask(&attack);
    tango->FailTask(&attack);
    EXPECT_EQ(g_nAttackingTangos, before + 1) << "a failed attack keeps its share";
    g_nAttackingTangos = before;
}

// A category's share comes back once the AI's own timer has run the whole period: an AI that
// shouted holds the chase budget for 3 seconds of updates, not less.
TEST(AiSoundCategories, TheShareIsHeldForTheWholePeriod)
{
    cAiServerScene s(true);
    auto* a = static_cast<cObjBaseAI*>(s.Spawn("obj_baseai", cVector3(10, 0, 10)));
    ASSERT_NE(a, nullptr);
    a->m_nAge = 30;
    a->m_nSex = 1;
    a->m_fCategoryTimer[7] = 3.0f;
    a->PlaySound(7);
    ASSERT_EQ(g_aiSoundUsed[7], 1);
    for (int f = 0; f < 170; ++f)
        a->Update(1.0f / 60.0f);
    EXPECT_EQ(g_aiSoundUsed[7], 1) << "held at 2.83 s";
    EXPECT_EQ(a->m_nCategoryPending[7], 1);
    EXPECT_NEAR(a->m_fCategoryTimer[7], 170.0f / 60.0f, 1e-3f);
    for (int f = 0; f < 11; ++f)
        a->Update(1.0f / 60.0f);
    EXPECT_EQ(g_aiSoundUsed[7], 0) << "given back after 3 s";
    EXPECT_EQ(a->m_nCategoryPending[7], 0);
}

// 64 AIs for 1,000 frames, two thirds idling and listening to the player's steps and shots, a
// third fighting (hurt, armed tangos around the player): once they run, the AI's part of each
// update (thinking, looking, listening, choosing and stepping schedules, shouting, the budget's
// release) allocates nothing. The character update that follows is counted apart: the model
// layer's bone maps (a ring of four per animation set) are made again when 64 skeletons share
// the sets, which is the model's own cost.
TEST(AiMemory, SixtyFourAIsThinkWithoutAllocating)
{
    cAiServerScene s(true, true);
    cObjEntity* player = s.Spawn("obj_player", cVector3(20, 0, 20));
    ASSERT_NE(player, nullptr);
    std::vector<cObjBaseAI*> ais;
    for (int i = 0; i < 64; ++i)
    {
        const int group = i % 3;
        const float angle = float(i) * 0.098f;
        const cVector3 pos(20.0f + 12.0f * std::cos(angle), 0.0f, 20.0f + 12.0f * std::sin(angle));
        std::vector<std::pair<std::string, std::string>> keys;
        if (group == 2)
            keys = {{"weapon to arm", "2"}, {"ammo", "1000"}, {"properties", "1"}, {"model", "3"}};
        cObjEntity* e = s.Spawn("obj_baseai", pos, keys);
        ASSERT_NE(e, nullptr);
        // The fighters are base AIs of the terrorists' class: the machinery alone is measured
        // (a tango's own attack schedules change more often, and each change restarts a move,
        // whose bone maps are the model layer's cost).
        if (group == 2)
            static_cast<cObjBaseAI*>(e)->m_nMonsterClass = 4;
        ais.push_back(static_cast<cObjBaseAI*>(e));
    }
    int turnedToSounds = 0;
    int64_t aiAllocations = 0;
    auto counted = [] { return GetMemoryStatistics().m_smalloc + GetMemoryStatistics().m_snew; };
    auto frame = [&](int f)
    {
        // The player walks and now and then fires: heard by the listeners' group each frame.
        s.m_server.ClearSoundEvents();
        s.Event(f % 20 == 0 ? 1 : 9, VectorAdd(player->m_pos, cVector3(0, 1, 0)), player->m_id);
        for (size_t i = 0; i < ais.size(); ++i)
        {
            if (i % 3 == 2 && f % 30 == 0 && !ais[i]->m_bDead)
                ais[i]->Hurt(0.01f, player, player, ais[i]->m_pos, cVector3(0, 0, 1), 1);
            // The AI's part of the update, then the character's.
            cObjBaseAI* ai = ais[i];
            const int64_t before = counted();
            if (!ai->m_bDisabled)
            {
                ai->m_fFrameTime = 1.0f / 60.0f;
                ai->UpdateSoundCategories(1.0f / 60.0f);
                ai->UpdateStress();
                ai->RunAI();
                ai->m_fFrameTime = 0.0f;
            }
            aiAllocations += counted() - before;
            ai->cObjCharacter::Update(1.0f / 60.0f);
            const int code = ais[i]->m_nScheduleCode;
            turnedToSounds += i % 3 != 2 && (code == 11 || code == 16);
        }
        player->Update(1.0f / 60.0f);
    };
    // The first frames load what a weapon or a schedule needs once.
    for (int f = 0; f < 120; ++f)
        frame(f);
    SetMemoryStatistics(1);
    aiAllocations = 0;
    for (int f = 120; f < 1120; ++f)
        frame(f);
    SetMemoryStatistics(0);
    EXPECT_EQ(aiAllocations, 0);
    // They did think: the fighters are in combat, the others turned to the sounds.
    int fighting = 0;
    for (size_t i = 0; i < ais.size(); ++i)
        fighting += i % 3 == 2 && ais[i]->m_nMonsterState == MONSTERSTATE_COMBAT;
    EXPECT_EQ(fighting, 21);
    EXPECT_GT(turnedToSounds, 0);
}

// The human actor on a built level without a path grid (each way point is reached at once):
// its way-point commands with found and missing entities, the "FireAt" round counts (the table
// of outside texts included) with a real test pistol, its uses while inactive, active and dying,
// and its death.
#include "ObjectsTestSupport.h"
#include "game/WorldLists.h"
#include "game/server/QVServer.h"
#include "objects/ai/ObjHumanActor.h"
#include "objects/level/WayPoint.h"
#include "objects/weapon/EntityWeapon.h"
#include "support/EntityRegistration.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace
{
const char* const kActorRoom =
    "room 0 0 0 4000 512 4000\ncontents 2 1\nno sky\nno light\nvis none\n";
constexpr float kActorDt = 1.0f / 60.0f;

// Records the uses it receives.
cEntityReplicator s_actorUseLog = {
    "cActorUseLog", 0, "test_actor_use_log", -1, nullptr, nullptr, 2, 0, "records uses", ""};
class cActorUseLog : public cObjEntity
{
public:
    cEntityReplicator* GetReplicator() override { return &s_actorUseLog; }
    void Use(int mode, cObjEntity* activator) override { m_uses.emplace_back(mode, activator); }
    void Spawn() override { UpdateAABB(); }
    std::vector<std::pair<int, cObjEntity*>> m_uses;
};
cObjEntity* CreateActorUseLog()
{
    static constexpr const char* kTraceName = "CreateActorUseLog";
    return SNEW cActorUseLog;
}

// A level, a game server beside it (the actor acts only on a server), and the actor's helpers.
class cActorScene
{
public:
    cActorScene() : m_scene((Register(), kActorRoom)), m_saved(g_server)
    {
        g_server = &m_server;
        // The server's sound cache finds the characters' sounds through the name list.
        CreateSoundNameList();
    }
    ~cActorScene()
    {
        DeleteSoundNameList();
        g_server = m_saved;
    }
    static void Register()
    {
        objtest::RegisterObjectTestClasses();
        static const int once = zrtest::RegisterTestEntityClass(
            &s_actorUseLog, &cObjEntity::s_replicator, CreateActorUseLog);
        (void)once;
    }
    cObjWayPoint* Point(const std::string& name, const cVector3& pos, const std::string& next,
                        std::vector<std::pair<std::string, std::string>> keys = {})
    {
        keys.emplace_back("target_name", name);
        if (!next.empty())
            keys.emplace_back("target", next);
        return m_scene.SpawnAs<cObjWayPoint>("info_way_point", pos, keys);
    }
    cObjHumanActor* Actor(const std::string& first)
    {
        cObjHumanActor* a = m_scene.SpawnAs<cObjHumanActor>("obj_human_actor", cVector3(5, 0, 5),
                                                            {{"target", first}});
        return a;
    }
    // Arms the actor with a test pistol holding the rounds; null when it could not.
    cObjEntityWeapon* Arm(cObjHumanActor* actor, int rounds, const char* cls = "test_pistol")
    {
        auto* pistol = dynamic_cast<cObjEntityWeapon*>(m_scene.MakeItem(cls));
        if (!pistol)
            return nullptr;
        actor->AddItem(pistol, 1);
        actor->SwitchToWeapon(actor->GetInventoryCount() - 1, 0);
        for (int f = 0; f < 60 && !(actor->GetHandWeapon() == pistol && actor->HasWeaponArmed());
             ++f)
        {
            actor->cObjCharacter::Update(kActorDt);
            m_scene.Frame(kActorDt);
        }
        if (actor->GetHandWeapon() != pistol || !actor->HasWeaponArmed())
            return nullptr;
        if (rounds >= 0)
        {
            pistol->SetAmmo(0, 1);
            pistol->SetClipAmmo(rounds, 1);
        }
        return pistol;
    }
    objtest::cScene m_scene;
    cQVServer m_server;
    cQVServer* m_saved;
};
} // namespace

// The round count of outside "roll angle" texts: truncated, at least 1, NaN 1, at most 1,000,000.
TEST(HumanActor, FireAtRoundCounts)
{
    cActorScene s;
    const std::pair<const char*, int> cases[] = {
        {"0", 1},         {"3.7", 3}, {"-2", 1}, {"1e30", 1000000},     {"nan", 1},
        {"inf", 1000000}, {"", 1},    {"1", 1},  {"1000000.5", 1000000}};
    for (const auto& [text, rounds] : cases)
    {
        cObjWayPoint* p = s.Point("x", cVector3(1, 0, 1), "", {{"roll angle", text}});
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(cObjHumanActor::RoundCount(p->m_rollAngle), rounds) << text;
    }
}

// A path of way points with commands: use toggle and use on (with the actor as activator), look
// and face at an entity, a missing command entity skipped, a wait, and the end of the path.
TEST(HumanActor, WayPointCommands)
{
    cActorScene s;
    auto* log = s.m_scene.SpawnAs<cActorUseLog>("test_actor_use_log", cVector3(20, 1, 5),
                                                {{"target_name", "lamp"}});
    cObjEntity* man =
        s.m_scene.Spawn("obj_character", cVector3(5, 0, 15), {{"target_name", "man"}});
    ASSERT_TRUE(log && man);
    s.Point("w1", cVector3(5, 0, 5), "w2", {{"command", "6"}, {"command params", "lamp"}});
    s.Point("w2", cVector3(5, 0, 5), "w3",
            {{"command", "2"}, {"command params", "man"}, {"wait", "0.5"}});
    s.Point("w3", cVector3(5, 0, 5), "w4", {{"command", "4"}, {"command params", "nobody"}});
    s.Point("w4", cVector3(5, 0, 5), "w5", {{"command", "4"}, {"command params", "lamp"}});
    s.Point("w5", cVector3(5, 0, 5), "", {{"command", "3"}, {"command params", "lamp"}});
    cObjHumanActor* actor = s.Actor("w1");
    ASSERT_NE(actor, nullptr);
    s.m_scene.Frames(3, kActorDt);
    EXPECT_TRUE(log->m_uses.empty()) << "inactive until used";
    actor->Use(1, nullptr);
    EXPECT_EQ(actor->m_bActive, 1);
    s.m_scene.Frames(3, kActorDt);
    ASSERT_EQ(log->m_uses.size(), 1u);
    EXPECT_EQ(log->m_uses[0].first, 3);
    EXPECT_EQ(log->m_uses[0].second, actor);
    // w2: looking at the man while waiting.
    s.m_scene.Frames(10, kActorDt);
    EXPECT_GT(actor->m_fWaitTimer, 0.0f);
    EXPECT_NEAR(actor->m_angle.y, 0.0f, 1.0f) << "the man is along +z";
    s.m_scene.Frames(40, kActorDt);
    ASSERT_EQ(log->m_uses.size(), 2u) << "the missing entity of w3 is skipped";
    EXPECT_EQ(log->m_uses[1].first, 1);
    s.m_scene.Frames(5, kActorDt);
    EXPECT_NEAR(actor->m_angle.y, 90.0f, 1.0f) << "faces the lamp along +x";
    EXPECT_EQ(actor->m_bActive, 0) << "the path is over";
    // Used again (mode 1) it starts over from its first way point.
    actor->Use(1, nullptr);
    s.m_scene.Frames(3, kActorDt);
    EXPECT_EQ(log->m_uses.size(), 3u);
}

// "FireAt": the burst is the round count, or what the weapon holds; "Holster" then puts the
// weapon away; "Unholster" on an armed actor does nothing.
TEST(HumanActor, FireAtBursts)
{
    const struct
    {
        const char* roll;
        int loaded;
        int fires;
    } cases[] = {{"3", 12, 3}, {"0", 12, 1}, {"3.7", 12, 3}, {"5", 2, 2}, {"1e30", 4, 4}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.roll) + " with " + std::to_string(c.loaded));
        cActorScene s;
        ASSERT_NE(s.m_scene.Spawn("obj_character", cVector3(5, 0, 15), {{"target_name", "board"}}),
                  nullptr);
        s.Point("w1", cVector3(5, 0, 5), "w2", {{"command", "10"}});
        s.Point("w2", cVector3(5, 0, 5), "w3",
                {{"command", "11"}, {"command params", "board"}, {"roll angle", c.roll}});
        s.Point("w3", cVector3(5, 0, 5), "", {{"command", "9"}});
        cObjHumanActor* actor = s.Actor("w1");
        ASSERT_NE(actor, nullptr);
        cObjEntityWeapon* pistol = s.Arm(actor, c.loaded);
        ASSERT_NE(pistol, nullptr);
        const int fires = objtest::WeaponLog(pistol)->m_fires;
        actor->Use(1, nullptr);
        for (int f = 0; f < 200 && actor->m_bActive; ++f)
            s.m_scene.Frame(kActorDt);
        EXPECT_EQ(actor->m_bActive, 0);
        EXPECT_EQ(objtest::WeaponLog(pistol)->m_fires - fires, c.fires);
        EXPECT_EQ(actor->m_nAction, ACTOR_ACTION_NONE);
    }
}

// A burst with a weapon whose rounds never go down (the knife) ends once nothing went for 3 s
// instead of holding the actor at its way point forever.
TEST(HumanActor, FireAtWithAKnifeEnds)
{
    cActorScene s;
    ASSERT_NE(s.m_scene.Spawn("obj_character", cVector3(5, 0, 15), {{"target_name", "board"}}),
              nullptr);
    s.Point("w1", cVector3(5, 0, 5), "",
            {{"command", "11"}, {"command params", "board"}, {"roll angle", "3"}});
    cObjHumanActor* actor = s.Actor("w1");
    ASSERT_NE(actor, nullptr);
    cObjEntityWeapon* knife = s.Arm(actor, -1, "weapon_knife");
    ASSERT_NE(knife, nullptr);
    actor->Use(1, nullptr);
    int firing = 0;
    for (int f = 0; f < 600 && actor->m_bActive; ++f)
    {
        s.m_scene.Frame(kActorDt);
        firing += actor->m_nAction == ACTOR_ACTION_FIRE;
    }
    EXPECT_EQ(actor->m_bActive, 0);
    EXPECT_GE(firing, 175);
    EXPECT_LE(firing, 185);
}

// Uses: mode 1 on an active actor changes nothing, mode 2 stops it where it is, mode 3 does
// nothing; a dying actor ignores every use.
TEST(HumanActor, UseModes)
{
    cActorScene s;
    s.Point("w1", cVector3(5, 0, 5), "w2", {{"wait", "5"}});
    s.Point("w2", cVector3(5, 0, 5), "");
    cObjHumanActor* actor = s.Actor("w1");
    ASSERT_NE(actor, nullptr);
    actor->Use(3, nullptr);
    EXPECT_EQ(actor->m_bActive, 0);
    actor->Use(2, nullptr);
    EXPECT_EQ(actor->m_bActive, 0);
    actor->Use(1, nullptr);
    s.m_scene.Frames(3, kActorDt);
    ASSERT_GT(actor->m_fWaitTimer, 0.0f);
    const tEntityRef current = actor->m_currentWayPoint;
    actor->Use(1, nullptr);
    EXPECT_EQ(actor->m_currentWayPoint.m_id, current.m_id) << "mode 1 while active: nothing";
    actor->Use(3, nullptr);
    EXPECT_EQ(actor->m_bActive, 1);
    actor->Use(2, nullptr);
    EXPECT_EQ(actor->m_bActive, 0);
    EXPECT_FALSE(actor->m_targetWayPoint.IsSet());
    // Dying: the death sets it on its path once, then uses are ignored.
    actor->Hurt(1000.0f, nullptr, nullptr, actor->m_pos, cVector3(0, 0, 1), 1);
    EXPECT_EQ(actor->m_bDying, 1);
    const int active = actor->m_bActive;
    actor->Use(2, nullptr);
    actor->Use(1, nullptr);
    EXPECT_EQ(actor->m_bActive, active);
    // The death ends with the body left lying.
    for (int f = 0; f < 600 && !actor->m_bDeathFinished; ++f)
        s.m_scene.Frame(kActorDt);
    EXPECT_EQ(actor->m_bDeathFinished, 1);
    EXPECT_EQ(actor->m_bActive, 0);
    EXPECT_NE(actor->m_id, -1) << "the body stays";
}

// Dying while firing stops the fire and ends the burst.
TEST(HumanActor, DeathWhileFiring)
{
    cActorScene s;
    ASSERT_NE(s.m_scene.Spawn("obj_character", cVector3(5, 0, 15), {{"target_name", "board"}}),
              nullptr);
    s.Point("w1", cVector3(5, 0, 5), "",
            {{"command", "11"}, {"command params", "board"}, {"roll angle", "100"}});
    cObjHumanActor* actor = s.Actor("w1");
    ASSERT_NE(actor, nullptr);
    cObjEntityWeapon* pistol = s.Arm(actor, 200);
    ASSERT_NE(pistol, nullptr);
    actor->Use(1, nullptr);
    s.m_scene.Frames(5, kActorDt);
    ASSERT_EQ(actor->m_nAction, ACTOR_ACTION_FIRE);
    actor->Hurt(1000.0f, nullptr, nullptr, actor->m_pos, cVector3(0, 0, 1), 1);
    EXPECT_EQ(actor->m_bDying, 1);
    const int fires = objtest::WeaponLog(pistol)->m_fires;
    s.m_scene.Frames(30, kActorDt);
    EXPECT_EQ(objtest::WeaponLog(pistol)->m_fires, fires);
}

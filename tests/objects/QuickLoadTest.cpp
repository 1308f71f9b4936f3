// Quick load of damaged saves on the demo level's running game: every save cut or damaged at a
// random offset is refused, and a refused load leaves neither entities nor bodies behind, so
// that a hundred of them in a row still let the good save load to exactly the world it holds.
// The tangos' rifles and grenades come back with their rounds, and a save damaged inside their
// inventories gives back everything it had read.
#include "WorldEntityTestSupport.h"
#include "entity/EntityReplicator.h"
#include "entity/ObjEntity.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/FileManager.h"
#include "objects/character/Character.h"
#include "objects/weapon/EntityWeapon.h"
#include "objects/weapon/ObjAmmos.h"
#include "physics/Joint.h"
#include "physics/PhysManager.h"
#include "physics/PhysObj.h"
#include "physics/PhysicsObject.h"
#include "platform/Path.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
// The server's world as lines: every entity (slot, class, position) and every body of the
// physics world (slot, kind, position), then the joint count.
std::vector<std::string> Dump(cQVServer& server)
{
    std::vector<std::string> out;
    char line[256];
    for (int i = 0; i < server.m_nEntities; ++i)
        if (cObjEntity* e = server.GetEntity(i))
        {
            snprintf(line, sizeof line, "entity %d %s %.4f %.4f %.4f", i,
                     e->GetReplicator()->m_scriptName, e->m_pos.x, e->m_pos.y, e->m_pos.z);
            out.push_back(line);
        }
    cPhysManager* physics = server.GetPhysManager();
    if (!physics)
        return out;
    for (int i = 0; i < physics->m_maxObjects; ++i)
        if (cPhysicsObject* o = physics->m_objects[i])
        {
            snprintf(line, sizeof line, "body %d kind %d %.4f %.4f %.4f", i, o->m_kind,
                     o->m_body->m_pos.x, o->m_body->m_pos.y, o->m_body->m_pos.z);
            out.push_back(line);
        }
    snprintf(line, sizeof line, "bodies %d joints %d", physics->m_nObjects, physics->m_nJoints);
    out.push_back(line);
    return out;
}

// Every weapon the level's tangos carry, as lines: owner, class, the rounds of both records and
// reserves, and whether the two fires share one reserve.
std::vector<std::string> Arms(cQVServer& server)
{
    std::vector<std::string> out;
    for (int i = 0; i < server.m_nEntities; ++i)
    {
        auto* c = dynamic_cast<cObjCharacter*>(server.GetEntity(i));
        if (!c || !c->m_items || std::string(c->GetReplicator()->m_scriptName) != "obj_tango")
            continue;
        for (int k = 0; k < c->m_items->Count(); ++k)
        {
            auto* w = dynamic_cast<cObjEntityWeapon*>(*c->m_items->Get(k));
            if (!w)
                continue;
            char line[256];
            snprintf(line, sizeof line, "%d %s clip %d/%d reserve %d/%d shared %d", i,
                     w->GetReplicator()->m_scriptName, w->m_pri ? w->m_pri->m_loaded : -1,
                     w->m_sec ? w->m_sec->m_loaded : -1, w->m_priAmmo ? w->m_priAmmo->m_ammo : -1,
                     w->m_secAmmo ? w->m_secAmmo->m_ammo : -1,
                     w->m_secAmmo && w->m_secAmmo == w->m_priAmmo ? 1 : 0);
            out.push_back(line);
        }
    }
    return out;
}

// The demo level's game, joined by a player or not, after some frames of play.
std::unique_ptr<movertest::cLevelGame> PlayedDemo(bool join, int frames)
{
    auto game = std::make_unique<movertest::cLevelGame>("demo.lvl", join);
    if (game->m_ready)
        for (int f = 0; f < frames; ++f)
            game->m_harness.Frame();
    return game;
}

// Where the server writes a save of that name.
std::string SavePath(const char* name)
{
    return ResolvePath(g_fileManager->GetInstallPath(name), true);
}
} // namespace

TEST(QuickLoad, DamagedSavesAreRefusedWithNothingLeftAndTheGoodSaveLoadsToItsWorld)
{
    const auto game = PlayedDemo(true, 30);
    ASSERT_TRUE(game->m_ready);
    cQVServer& server = game->m_harness.m_server;
    cPhysManager* physics = server.GetPhysManager();
    ASSERT_NE(physics, nullptr);
    ASSERT_GT(physics->m_nObjects, 0) << "a world with bodies";

    ASSERT_EQ(server.QuickSaveGame("good.sav"), 1);
    const std::vector<std::string> saved = Dump(server);
    const std::string good = zrtest::ReadFileText(SavePath("good.sav"));
    ASSERT_GT(good.size(), 1000u);
    // Where the class list ends: a file cut before it is refused with the world untouched.
    const size_t header = good.find(std::string("\xFF\xFF\0\0", 4)) + 4;
    ASSERT_LT(header, good.size());

    std::mt19937 rng(1969);
    for (int round = 0; round < 100; ++round)
    {
        // Cut past the class list; every other file also has bytes changed before the cut, so
        // that the reading gets deeper into damaged blocks before it runs out.
        const size_t cut = header + rng() % (good.size() - header);
        std::string bad = good.substr(0, cut);
        if (round % 2 && cut > header)
            for (int k = 0; k < 4; ++k)
                bad[header + rng() % (cut - header)] = char(rng());
        FILE* f = fopen(SavePath("bad.sav").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(bad.data(), 1, bad.size(), f);
        fclose(f);
        ASSERT_EQ(server.QuickLoadGame("bad.sav"), 0) << "round " << round << ", cut " << cut;
        // Nothing of the failed load is left: no entity, no body, no joint.
        const std::vector<std::string> left = Dump(server);
        ASSERT_EQ(left.size(), 1u) << "round " << round << ", cut " << cut << ": " << left[0];
        ASSERT_EQ(left.back(), "bodies 0 joints 0") << "round " << round << ", cut " << cut;
    }
    ASSERT_EQ(server.QuickLoadGame("good.sav"), 1);
    EXPECT_EQ(Dump(server), saved);
    // And the loaded world runs.
    for (int f = 0; f < 10; ++f)
        game->m_harness.Frame();
    EXPECT_EQ(physics->m_nObjects, server.GetPhysManager()->m_nObjects);
}

// The demo mission's tangos carry rifles, a pistol and grenades, whose two fires share one
// reserve. A good save brings every weapon back as it was (the grenade's fires sharing again),
// and loads cut anywhere in the file after the class list are refused and give back all they
// had read: the bytes the allocator holds after each refused load are those of the first.
TEST(QuickLoad, CarriedRiflesAndGrenadesComeBackAndADamagedSaveGivesBackWhatItRead)
{
    const auto game = PlayedDemo(false, 10);
    ASSERT_TRUE(game->m_ready);
    cQVServer& server = game->m_harness.m_server;
    const std::vector<std::string> arms = Arms(server);
    int grenades = 0;
    for (const std::string& line : arms)
        grenades += line.find(" weapon_grenade ") != std::string::npos ? 1 : 0;
    ASSERT_EQ(grenades, 2) << "two tangos carry grenades";
    ASSERT_GE(arms.size(), 5u) << "the three tangos' guns and the grenades";

    ASSERT_EQ(server.QuickSaveGame("arms.sav"), 1);
    const std::string good = zrtest::ReadFileText(SavePath("arms.sav"));
    const size_t header = good.find(std::string("\xFF\xFF\0\0", 4)) + 4;
    ASSERT_LT(header, good.size());
    ASSERT_EQ(server.QuickLoadGame("arms.sav"), 1);
    EXPECT_EQ(Arms(server), arms);
    for (const std::string& line : Arms(server))
    {
        const bool shares = line.find("shared 1") != std::string::npos;
        EXPECT_EQ(shares, line.find(" weapon_grenade ") != std::string::npos) << line;
    }

    // Cuts spread over the file, and closer ones around the carried grenade's block (its
    // reserve, its records, what follows it).
    std::vector<size_t> cuts;
    for (size_t k = 0; k < 8; ++k)
        cuts.push_back(header + (good.size() - header) * k / 8);
    const size_t grenadeAt = good.find("weapon_grenade", header);
    ASSERT_NE(grenadeAt, std::string::npos);
    for (size_t k = 0; k < 16; ++k)
        cuts.push_back(std::min(good.size() - 1, grenadeAt - 40 + k * 71));

    SetMemoryStatistics(1);
    int64_t emptied = -1;
    for (size_t cut : cuts)
    {
        FILE* f = fopen(SavePath("cut.sav").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(good.data(), 1, cut, f);
        fclose(f);
        ASSERT_EQ(server.QuickLoadGame("cut.sav"), 0) << cut;
        const int64_t held = GetMemoryStatistics().m_total;
        if (emptied < 0)
            emptied = held;
        EXPECT_EQ(held, emptied) << "cut at " << cut << " of " << good.size();
    }
    SetMemoryStatistics(0);
    ASSERT_EQ(server.QuickLoadGame("arms.sav"), 1);
    EXPECT_EQ(Arms(server), arms);
}

// Bodies freed before the save (a flag leaving a game of another type, an item picked up) leave
// holes in the physics world's table: the loaded world gives every entity its own body back, at
// its place (the bodies may sit in other slots of the table).
TEST(QuickLoad, HolesInThePhysicsTableComeBackWithEveryEntityOnItsOwnBody)
{
    const auto game = PlayedDemo(true, 30);
    ASSERT_TRUE(game->m_ready);
    cQVServer& server = game->m_harness.m_server;
    // The armoury's first two items go, and with them their bodies.
    int removed = 0;
    for (int i = 0; i < server.m_nEntities && removed < 2; ++i)
    {
        cObjEntity* e = server.GetEntity(i);
        if (e && e->m_physModel &&
            std::string(e->GetReplicator()->m_scriptName).rfind("weapon_", 0) == 0)
        {
            e->m_flags |= kEntityFlagRemove;
            ++removed;
        }
    }
    ASSERT_EQ(removed, 2);
    for (int f = 0; f < 3; ++f)
        game->m_harness.Frame();
    const auto bound = [&]
    {
        std::vector<std::string> out;
        for (int i = 0; i < server.m_nEntities; ++i)
            if (cObjEntity* e = server.GetEntity(i); e && e->m_physModel)
            {
                const cVector3 body = e->m_physModel->m_body->m_pos;
                char line[160];
                snprintf(line, sizeof line, "%d %s owner %d %.2f %.2f %.2f", i,
                         e->GetReplicator()->m_scriptName, e->m_physModel->m_entity == e ? 1 : 0,
                         body.x, body.y, body.z);
                out.push_back(line);
            }
        return out;
    };
    const std::vector<std::string> before = bound();
    ASSERT_EQ(server.QuickSaveGame("holes.sav"), 1);
    ASSERT_EQ(server.QuickLoadGame("holes.sav"), 1);
    EXPECT_EQ(bound(), before);
}

#pragma once
// The squad's frame world, shared by the squad frame benchmark and the squad memory test: two
// halls of 30 x 30 units on one built level with its path grid, far apart and shut off from each
// other. The squad stands in the first: 6 tangos (types wanderer, guard and sniper, skills 1 to
// 3, loaded rifles), 6 civilians (courage 1 to 3, two a unit apart), the protectee with its team,
// three formation agents on its markers and two static agents (loaded rifles). The second hall
// holds the same 18 bodies at the same places as bare AIs ("obj_baseai") with the same rifles.
// Each hall has 12 hint nodes and four crates. The AIs' god mode is on while the world lives, so
// the fight between the tangos and the agents goes on.
//
// Frames run each side's updates on their own (each with a fresh path-search budget), then the
// rest of the scene (the markers' holders, the rifles), the physics and the links.
#include "GridLevel.h"
#include "LevelBuilder.h"
#include "ObjectsTestSupport.h"
#include "OwnedServer.h"
#include "foundation/io/FrameTime.h"
#include "game/World.h"
#include "game/WorldLists.h"
#include "game/server/QVServer.h"
#include "model/AnimControl.h"
#include "objects/ObjectVars.h"
#include "objects/ai/ObjAgent.h"
#include "objects/ai/ObjBaseAI.h"
#include "objects/ai/ObjCivilian.h"
#include "objects/ai/ObjProtectee.h"
#include "objects/ai/ObjTango.h"
#include "objects/ai/ObjTeam.h"
#include "objects/weapon/ObjWeapons.h"
#include "world/bsp/BspTree.h"
#include "world/path/PathGrid.h"
#include "world/path/PathGridBuilder.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace squadframe
{
constexpr float kDt = 1.0f / 60.0f;
// The second hall's offset along x (world units).
constexpr float kBareOffset = 100.0f;

inline std::string HallsText()
{
    std::string text = "room 0 0 0 3000 300 3000\nroom 10000 0 0 13000 300 3000\n"
                       "contents 2 1\nno sky\nno light\nvis none\n";
    for (int hall = 0; hall < 2; ++hall)
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
            {
                const int x = hall * 10000 + 900 + 1100 * i, z = 900 + 1100 * j;
                text += "crate " + std::to_string(x) + " 0 " + std::to_string(z) + " " +
                        std::to_string(x + 120) + " 120 " + std::to_string(z + 120) + "\n";
            }
    return text;
}

// The team gives its members back when it goes, as the server's teardown does.
class cSquadTeam : public cObjTeam
{
public:
    explicit cSquadTeam(cObjManager* manager) : cObjTeam(manager) {}
    ~cSquadTeam() override { InternalRelease(); }
};

class cSquadFrameWorld
{
public:
    cSquadFrameWorld() : m_text(HallsText()), m_scene((objtest::RegisterObjectTestClasses(), m_text))
    {
        m_sceneTree = g_world;
        if (!m_scene.m_loaded || !LoadGrid())
            return;
        // The server the shots and sounds go through; the entities live in the scene.
        m_server.Start();
        Populate();
    }
    ~cSquadFrameWorld()
    {
        g_aiGodMode = m_savedGodMode;
        m_team.reset();

        if (m_loaded)
        {
            g_world = m_loaded;
            WorldUnLoadMap();
        }
        g_world = m_sceneTree;
    }
    cSquadFrameWorld(const cSquadFrameWorld&) = delete;
    cSquadFrameWorld& operator=(const cSquadFrameWorld&) = delete;

    bool Ready() const { return m_ready; }

    // The squad's side of a frame: the team, then its 18 bodies.
    void SquadUpdate()
    {
        cPathGrid::ResetSearchBudget();
        m_team->Update(kDt);
        for (cObjBaseAI* ai : m_squad)
            ai->Update(kDt);
    }
    // The reference's side: the same bodies as bare AIs.
    void BareUpdate()
    {
        cPathGrid::ResetSearchBudget();
        for (cObjBaseAI* ai : m_bare)
            ai->Update(kDt);
    }
    // The clock, then everything else of the scene's frame.
    void BeginFrame()
    {
        AdvanceGlobalTime(kDt);
        g_frameTime = kDt;
    }
    void EndFrame()
    {
        for (int i = 0; i < m_scene.m_manager.m_nEntities; ++i)
        {
            cObjEntity* e = m_scene.m_manager.m_entities[i];
            if (e && !IsBody(e))
                e->Update(kDt);
        }
        m_team->ClearEvents();
        m_scene.m_phys.Update(kDt);
        m_scene.Relink();
    }
    void Frame()
    {
        BeginFrame();
        SquadUpdate();
        BareUpdate();
        EndFrame();
    }

    std::string m_text;
    // Declared before the scene, so that it goes after the scene whose entities send to it.
    objtest::tOwnedServer m_server;
    objtest::cScene m_scene;
    std::unique_ptr<cSquadTeam> m_team;
    std::vector<cObjBaseAI*> m_squad;
    std::vector<cObjBaseAI*> m_bare;
    std::vector<cObjTango*> m_tangos;
    std::vector<cObjCivilian*> m_civilians;
    std::vector<cObjAgent*> m_agents;
    cObjProtectee* m_protectee = nullptr;

private:
    bool IsBody(cObjEntity* e) const
    {
        for (cObjBaseAI* ai : m_squad)
            if (ai == e)
                return true;
        for (cObjBaseAI* ai : m_bare)
            if (ai == e)
                return true;
        return false;
    }

    // The level again with its path grid, loaded as the game loads a level; the scene's tree
    // stays the world the entities live in.
    bool LoadGrid()
    {
        const std::vector<uint8_t> bytes = objtest::BuildGridLevel(m_text);
        if (bytes.empty())
            return false;
        m_scene.m_files.Write("Bsp/squadframe.bsp", std::string(bytes.begin(), bytes.end()));
        m_scene.m_files.Rescan();
        // The loader releases the world it finds: the scene's tree is not its to release.
        g_world = nullptr;
        const int loaded = WorldLoadMap("squadframe");
        m_loaded = loaded ? g_world : nullptr;
        g_world = m_sceneTree;
        return m_loaded && GetWorldPathGrid();
    }

    cObjBaseAI* Body(const char* scriptName, float x, float z, float yaw,
                     const std::vector<std::pair<std::string, std::string>>& keys)
    {
        auto* squad = m_scene.SpawnAs<cObjBaseAI>(scriptName, cVector3(x, 0, z), keys);
        auto* bare = m_scene.SpawnAs<cObjBaseAI>("obj_baseai", cVector3(x + kBareOffset, 0, z));
        if (!squad || !bare)
            return nullptr;
        squad->m_angle.y = yaw;
        bare->m_angle.y = yaw;
        m_squad.push_back(squad);
        m_bare.push_back(bare);
        return squad;
    }

    void Populate()
    {
        for (int hall = 0; hall < 2; ++hall)
            for (int i = 0; i < 12; ++i)
                m_scene.Spawn("info_hintnode",
                              cVector3(float(hall) * kBareOffset + 3.0f + 8.0f * float(i % 4),
                                       1.0f, 4.0f + 10.0f * float(i / 4)),
                              {{"properties", i < 3 ? "32" : "0"}});
        const char* const types[3] = {"1", "2", "5"};
        const char* const skills[3] = {"1", "2", "3"};
        const char* const courage[3] = {"1", "2", "3"};
        // The tangos at the far wall, facing the hall.
        const float tangoPlaces[6][2] = {{4, 26}, {9, 27}, {14, 26}, {19, 27}, {24, 26}, {27, 21}};
        for (int i = 0; i < 6; ++i)
        {
            auto* t = dynamic_cast<cObjTango*>(
                Body("obj_tango", tangoPlaces[i][0], tangoPlaces[i][1], 180.0f,
                     {{"type", types[i % 3]}, {"skill level", skills[i % 3]}}));
            if (!t)
                return;
            m_tangos.push_back(t);
        }
        // The civilians in the middle, the first two a unit apart.
        const float civilianPlaces[6][2] = {{6, 14}, {6.6f, 14.8f}, {12, 12},
                                            {18, 14}, {22, 12}, {26, 10}};
        for (int i = 0; i < 6; ++i)
        {
            auto* c = dynamic_cast<cObjCivilian*>(Body("obj_civilian", civilianPlaces[i][0],
                                                       civilianPlaces[i][1], 0.0f,
                                                       {{"courage level", courage[i % 3]}}));
            if (!c)
                return;
            m_civilians.push_back(c);
        }
        // The protectee near the door wall, its team, and the agents.
        m_protectee = dynamic_cast<cObjProtectee*>(
            Body("obj_protectee", 15, 6, 0.0f, {{"name", "Amrein"}}));
        if (!m_protectee)
            return;
        m_team = std::make_unique<cSquadTeam>(&m_scene.m_manager);
        if (m_team->GetProtectee() != m_protectee)
            return;
        const float agentPlaces[5][2] = {{12, 3}, {15, 3}, {18, 3}, {3, 3}, {27, 3}};
        const int agentTypes[5] = {AGENT_POINT, AGENT_MIDDLE, AGENT_REAR, AGENT_STATIC,
                                   AGENT_STATIC};
        const char* const names[5] = {"Barlow", "Ketter", "Imsen", "Dalvo", "Ruun"};
        for (int i = 0; i < 5; ++i)
        {
            auto* a = dynamic_cast<cObjAgent*>(
                Body("obj_agent", agentPlaces[i][0], agentPlaces[i][1], 0.0f, {}));
            if (!a || m_team->AddAgent(a, agentTypes[i], 11 + i, names[i]) < 0)
                return;
            m_agents.push_back(a);
        }
        // Rifles for the tangos and the agents, and for their bare twins.
        std::vector<cObjBaseAI*> armed;
        for (size_t i = 0; i < m_squad.size(); ++i)
            if (m_squad[i]->IsEntityKindOf("obj_tango") || m_squad[i]->IsEntityKindOf("obj_agent"))
            {
                armed.push_back(m_squad[i]);
                armed.push_back(m_bare[i]);
            }
        for (cObjBaseAI* ai : armed)
        {
            auto* rifle = dynamic_cast<cObjEntityWeapon*>(CreatecObjEntityWeaponM4());
            if (!rifle)
                return;
            // Its own thinking waits until the rifle is in its hands.
            ai->m_bDisabled = 1;
            rifle->Spawn();
            ai->AddItem(rifle, 1);
            ai->SwitchToWeapon(ai->GetInventoryCount() - 1, 0);
        }
        for (int i = 0; i < 120; ++i)
        {
            bool all = true;
            for (cObjBaseAI* ai : armed)
                all = all && ai->GetHandWeapon() != nullptr;
            if (all)
                break;
            m_scene.Frame(kDt);
        }
        for (cObjBaseAI* ai : armed)
        {
            if (!ai->GetHandWeapon())
                return;
            ai->m_bDisabled = 0;
        }
        // Rounds for a long fight; nobody dies of it.
        g_aiGodMode = 1;
        for (cObjBaseAI* ai : armed)
        {
            cObjEntityWeapon* weapon = ai->GetHandWeapon();
            if (!weapon->m_priAmmo)
                return;
            weapon->m_priAmmo->m_ammo = 300;
            weapon->CalcTotalAmmo();
        }
        m_ready = true;
    }

    int m_savedGodMode = g_aiGodMode;
    cBspTree* m_sceneTree = nullptr;
    cBspTree* m_loaded = nullptr;
    bool m_ready = false;
};
} // namespace squadframe

#pragma once
// The bots' frame world, shared by the bot frame benchmark and the bot memory test: a hall of
// 30 x 30 units on one built level with its path grid, a grid of crates for cover and twelve
// hint nodes (four of them hiding places), and bots in a ring facing the middle, each with a
// rifle. The AIs' god mode is on while the world lives, so the fight goes on: the bots walk the
// hint nodes of "Bot Find Enemy" until they meet, then "Bot follow and shoot enemy".
//
// A frame is the bots' updates, then the rest of the scene (their rifles and whatever else), the
// physics and the links; the test or the benchmark times or counts the bots' side on its own.
#include "GridLevel.h"
#include "LevelBuilder.h"
#include "ObjectsTestSupport.h"
#include "OwnedServer.h"
#include "SoundMaker.h"
#include "entity/EntityReplicator.h"
#include "foundation/io/FrameTime.h"
#include "game/World.h"
#include "game/WorldLists.h"
#include "game/server/QVServer.h"
#include "model/AnimControl.h"
#include "objects/ObjectVars.h"
#include "objects/ai/ObjBot.h"
#include "objects/weapon/ObjItem.h"
#include "objects/weapon/ObjWeapons.h"
#include "world/bsp/BspTree.h"
#include "world/path/PathGrid.h"
#include "world/path/PathGridBuilder.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace botframe
{
constexpr float kDt = 1.0f / 60.0f;

// A hall of 30 by 30 with a grid of crates for cover.
inline std::string ArenaText()
{
    std::string text = "room 0 0 0 3000 300 3000\ncontents 2 1\nno sky\nno light\nvis none\n";
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
        {
            const int x = 700 + 800 * i, z = 700 + 800 * j;
            text += "crate " + std::to_string(x) + " 0 " + std::to_string(z) + " " +
                    std::to_string(x + 120) + " 120 " + std::to_string(z + 120) + "\n";
        }
    return text;
}

class cBotFrameWorld
{
public:
    explicit cBotFrameWorld(int bots)
        : m_text(ArenaText()), m_scene((objtest::RegisterObjectTestClasses(), m_text))
    {
        m_sceneTree = g_world;
        if (!m_scene.m_loaded)
            return;
        RegisterEntityClasses();
        // The characters' and weapons' sounds, for the server the shots go through.
        for (auto files : {soundmake::CharacterSounds(), soundmake::WeaponSounds()})
            for (const tMadeFile& file : files)
            {
                std::string path = file.m_name;
                for (char& c : path)
                    if (c == '\\')
                        c = '/';
                m_scene.m_files.Write(path, file.m_bytes);
            }
        m_scene.m_files.Rescan();
        m_server.Start();
        if (!LoadGrid())
            return;
        Populate(bots);
    }
    ~cBotFrameWorld()
    {
        g_aiGodMode = m_savedGodMode;
        cObjBot::SetSkillLevel(m_savedSkill);
        if (m_loaded)
        {
            g_world = m_loaded;
            WorldUnLoadMap();
        }
        g_world = m_sceneTree;
    }
    cBotFrameWorld(const cBotFrameWorld&) = delete;
    cBotFrameWorld& operator=(const cBotFrameWorld&) = delete;

    bool Ready() const { return m_ready; }

    // The clock of the frame, and the server's side of a new frame before the AIs think: last
    // frame's messages are gone (the server sends and empties them every frame) and the heard
    // sounds age, so that neither grows over the run as no game server's would.
    void BeginFrame()
    {
        AdvanceGlobalTime(kDt);
        g_frameTime = kDt;
        if (cQVServer* server = m_server.m_server.get())
        {
            server->GetBroadcastStream().Empty();
            server->AgeSoundEvents(kDt);
        }
    }
    // Every bot's rifle kept loaded, so that the fight goes on for the whole run.
    void Reload()
    {
        for (cObjBot* bot : m_bots)
            if (cObjEntityWeapon* weapon = bot->GetHandWeapon())
                if (weapon->m_priAmmo && weapon->m_priAmmo->m_ammo < 200)
                {
                    weapon->m_priAmmo->m_ammo = 300;
                    weapon->CalcTotalAmmo();
                }
    }
    // The scene's frame without the bots: every other entity, the physics and the links.
    void RestOfFrame()
    {
        for (int i = 0; i < m_scene.m_manager.m_nEntities; ++i)
        {
            cObjEntity* e = m_scene.m_manager.m_entities[i];
            if (e && !e->IsEntityKindOf("obj_Bot"))
                e->Update(kDt);
        }
        m_scene.m_phys.Update(kDt);
        m_scene.Relink();
    }
    // A whole frame: the bots with a fresh path-search budget, then the rest.
    void Frame()
    {
        BeginFrame();
        Reload();
        cPathGrid::ResetSearchBudget();
        for (cObjBot* bot : m_bots)
            bot->Update(kDt);
        RestOfFrame();
    }

    std::string m_text;
    // Declared before the scene, so that it goes after the scene whose entities send to it.
    objtest::tOwnedServer m_server;
    objtest::cScene m_scene;
    std::vector<cObjBot*> m_bots;

private:
    // The level again with its path grid, loaded as the game loads a level; the scene's tree
    // stays the world the entities live in.
    bool LoadGrid()
    {
        const std::vector<uint8_t> bytes = objtest::BuildGridLevel(m_text);
        if (bytes.empty())
            return false;
        m_scene.m_files.Write("Bsp/botarena.bsp", std::string(bytes.begin(), bytes.end()));
        m_scene.m_files.Rescan();
        // The loader releases the world it finds: the scene's tree is not its to release.
        g_world = nullptr;
        const int loaded = WorldLoadMap("botarena");
        m_loaded = loaded ? g_world : nullptr;
        g_world = m_sceneTree;
        return m_loaded && GetWorldPathGrid();
    }

    // A rifle with rounds for a long fight into the bot's hands; its own thinking waits until
    // the rifle is there with its rounds (a bot that thinks with no primary weapon with rounds
    // changes to its knife and goes looking for ammunition).
    cObjEntityWeapon* Arm(cObjBot* bot)
    {
        auto* rifle = dynamic_cast<cObjEntityWeapon*>(CreatecObjEntityWeaponM4());
        if (!rifle)
            return nullptr;
        bot->m_bDisabled = 1;
        rifle->Spawn();
        // The tests' game data has no record of the rifle, which would make it a primary: a
        // bot changes to its primary weapon first.
        rifle->SetItemTypeId(ITEM_TYPE_PRIMARY);
        bot->AddItem(rifle, 1);
        bot->SwitchToWeapon(bot->GetInventoryCount() - 1, 0);
        for (int i = 0; i < 120 && bot->GetHandWeapon() != rifle; ++i)
            m_scene.Frame(kDt);
        if (bot->GetHandWeapon() != rifle || !rifle->m_priAmmo)
            return nullptr;
        rifle->m_priAmmo->m_ammo = 300;
        rifle->CalcTotalAmmo();
        bot->m_bDisabled = 0;
        return rifle;
    }

    void Populate(int bots)
    {
        for (int i = 0; i < 12; ++i)
            m_scene.Spawn("info_hintnode",
                          cVector3(3.0f + 8.0f * float(i % 4), 0.0f, 4.0f + 10.0f * float(i / 4)),
                          {{"properties", i < 4 ? "32" : "0"}});
        // The bots in a ring, facing the middle; nobody dies.
        g_aiGodMode = 1;
        cObjBot::SetSkillLevel(0.5f);
        for (int i = 0; i < bots; ++i)
        {
            const float a = float(i) * 6.2831853f / float(bots);
            cObjBot* bot = m_scene.SpawnAs<cObjBot>(
                "obj_Bot", cVector3(15.0f + 11.0f * sinf(a), 0.0f, 15.0f + 11.0f * cosf(a)));
            if (!bot)
                return;
            bot->m_angle.y = a * 57.29578f + 180.0f;
            if (!Arm(bot))
                return;
            m_bots.push_back(bot);
        }
        m_scene.Frames(2);
        m_ready = true;
    }

    cBspTree* m_sceneTree = nullptr;
    cBspTree* m_loaded = nullptr;
    int m_savedGodMode = g_aiGodMode;
    float m_savedSkill = cObjBot::GetSkillLevel();
    bool m_ready = false;
};
} // namespace botframe

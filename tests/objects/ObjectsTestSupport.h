#pragma once
// What the character tests share:
// - small test item classes beside the game's own ("weapon_none", "weapon_knife",
//   "weapon_grenade"): "test_rifle", "test_pistol", "test_grenade_pack", "test_binoculars",
//   "test_ammo_42", "test_ammo_48", each a minimal concrete class of the item, weapon and
//   ammunition interfaces;
// - the game's character classes registered for the tests;
// - a scene: a built level (world units, with test shader materials), the demo models and the
//   character models, the test game data, a physics manager and an entity manager, run frame by
//   frame in the server's order (updates with removal, physics, positions, relinks).

#include "ModelTestSupport.h"
#include "entity/ObjManager.h"
#include "objects/character/Character.h"
#include "objects/character/Player.h"
#include "objects/weapon/EntityWeapon.h"
#include "physics/PhysManager.h"
#include "world/bsp/BspTree.h"

#include <memory>
#include <string>
#include <vector>

class cGameData;

namespace objtest
{
// The kinds of test items.
enum eKind
{
    KIND_GEAR = 0,
    KIND_WEAPON = 1,
    KIND_AMMO = 2,
};

struct tTestKind
{
    const char* m_scriptName;
    int m_kind;
    int m_ammoType;       // weapons: the calibre of the reserve (255 none); ammo: its type
    int m_clipSize;       // weapons
    int m_holsterUpdates; // updates a put-away takes
    bool m_emptyHands;
    bool m_auto;
    cEntityReplicator* m_replicator;
};

// What a test weapon was told, for the tests to check.
struct tWeaponLog
{
    int m_fires = 0;
    int m_stops = 0;
    int m_reloads = 0;
    int m_fireModes = 0;
    int m_zoomOns = 0;
    int m_holsters = 0;
    int m_activates = 0;
    int m_parentDies = 0;
    int m_soundStops = 0;
};

// Registers the game's character classes and the test item classes (once).
void RegisterObjectTestClasses();

// The test game data: the weapon definitions of the test items.
const char* TestGameDataText();

// The weapon log of a test weapon, or null.
tWeaponLog* WeaponLog(cObjEntity* item);
// A test weapon's per-frame count of put-away updates.
void SetHolsterUpdates(cObjEntity* weapon, int updates);

// The scene's entity manager: what it takes is linked with the physics and the level, as the
// game server's manager does.
class cSceneManager : public cObjManager
{
public:
    int AddEntity(cObjEntity* entity) override;
    cPhysManager* m_phys = nullptr;
    cBspTree* m_tree = nullptr;
};

// A level, the models, the game data, the physics and the entities of one test.
class cScene
{
public:
    // description: the level builder's text (map units); materials: "shader=material" pairs of
    // the floor and crate shaders.
    explicit cScene(const std::string& description, const std::string& materials = "");
    ~cScene();
    cScene(const cScene&) = delete;
    cScene& operator=(const cScene&) = delete;

    // Makes, keys, adds, spawns and links an entity; its feet at the position (world units).
    cObjEntity* Spawn(const char* scriptName, const cVector3& pos,
                      const std::vector<std::pair<std::string, std::string>>& keys = {});
    template <class T>
    T* SpawnAs(const char* scriptName, const cVector3& pos,
               const std::vector<std::pair<std::string, std::string>>& keys = {})
    {
        return dynamic_cast<T*>(Spawn(scriptName, pos, keys));
    }
    // A new item of a test class, spawned, in no manager.
    cObjEntityItem* MakeItem(const char* scriptName);
    // One frame: the animation clock moves on by dt, then every entity's update (removing those
    // that ask), the physics, the entities' positions from their bodies and their links.
    void Frame(float dt = 1.0f / 60.0f);
    void Frames(int count, float dt = 1.0f / 60.0f);
    // The bodies' positions into the entities and the entities' links.
    void Relink();

    bool m_loaded = false;
    modeltest::cClockScope m_clock;
    modeltest::cFileScope m_files;
    modeltest::cAnimManagerScope m_anims;
    modeltest::cShaderScope m_shaders;
    modeltest::cModelManagerScope m_models;
    std::unique_ptr<cGameData> m_gameData;
    cBspTree m_tree;
    cPhysManager m_phys{1024, 64};
    cSceneManager m_manager;

private:
    cGameData* m_savedGameData;
    cBspTree* m_savedWorld;
    int m_savedSide;
    double m_savedFrameTime;
};
} // namespace objtest

/*
 * Runs game objects in a small built level, using item classes whose behaviour is simple and whose
 * calls are counted. A constant row per item kind drives one template of shared item operations,
 * and the gear, ammo and weapon classes sit on top of it. A scene saves the global game data,
 * world, BSP side and frame time, puts its own in place and restores the old ones when destroyed,
 * so scenes that overlap must end in reverse order of creation. Entities are made by script name
 * through registered factories, given a manager slot, linked to physics and the BSP tree, then
 * stepped frame by frame.
 */
#include "ObjectsTestSupport.h"

#include "LevelBuilder.h"
#include "ModelBuilder.h"
#include "WeaponTestSupport.h"
#include "entity/EntityServices.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "foundation/io/FrameTime.h"
#include "model/AnimControl.h"
#include "model/Bone.h"
#include "model/ModelData.h"
#include "model/ModelEntityServices.h"
#include "objects/GameData.h"
#include "objects/character/CharacterInternal.h"
#include "objects/character/GameCamera.h"
#include "objects/character/NonHumanActor.h"
#include "objects/level/CtfFlag.h"
#include "objects/level/GameRules.h"
#include "objects/level/WayPoint.h"
#include "physics/PhysConfig.h"
#include "physics/PhysObj.h"
#include "physics/PhysicsObject.h"
#include "support/EntityRegistration.h"
#include "support/TestSupport.h"
#include "world/bsp/RenderBspServices.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

namespace objtest
{
namespace
{
// ---------------------------------------------------------------------------------------------
// Replicators: the item bases by their script names, then the test classes.

#define TEST_REPLICATOR(var, name)                                                                 \
    cEntityReplicator var = {"cTestItem", 0, name, -1, nullptr, nullptr, 2, 0x808080, "test", ""}
TEST_REPLICATOR(s_repRifle, "test_rifle");
TEST_REPLICATOR(s_repPistol, "test_pistol");
TEST_REPLICATOR(s_repGrenadePack, "test_grenade_pack");
TEST_REPLICATOR(s_repBinoculars, "test_binoculars");
TEST_REPLICATOR(s_repAmmo42, "test_ammo_42");
TEST_REPLICATOR(s_repAmmo48, "test_ammo_48");
#undef TEST_REPLICATOR

// Items keep a pointer to their row, and the factories below take the row's address as a template
// argument, so these rows must stay objects with static storage.
const tTestKind kRifle = {"test_rifle", KIND_WEAPON, 42, 30, 3, false, true, &s_repRifle};
const tTestKind kPistol = {"test_pistol", KIND_WEAPON, 48, 15, 2, false, false, &s_repPistol};
const tTestKind kGrenadePack = {"test_grenade_pack", KIND_AMMO, 70, 0, 0, false, false,
                                &s_repGrenadePack};
const tTestKind kBinoculars = {"test_binoculars", KIND_GEAR, 255, 0, 0, false, false,
                               &s_repBinoculars};
const tTestKind kAmmo42 = {"test_ammo_42", KIND_AMMO, 42, 0, 0, false, false, &s_repAmmo42};
const tTestKind kAmmo48 = {"test_ammo_48", KIND_AMMO, 48, 0, 0, false, false, &s_repAmmo48};

// Maps an ammo type to the item kind that carries it: 42 and 48 give the cartridge kinds, 70 gives
// the grenade pack. Another value, such as 255, gives nullptr, and the weapon constructor then
// creates no ammo object.
const tTestKind* AmmoKindOf(int type)
{
    return type == 42 ? &kAmmo42 : type == 48 ? &kAmmo48 : type == 70 ? &kGrenadePack : nullptr;
}

// ---------------------------------------------------------------------------------------------
// The thirteen item operations, shared by the three test classes.

template <class Base> class cTestItemOps : public Base
{
public:
    // m_pickable belongs to the base class, so it is assigned in the body; an initializer list can
    // only set this class's own members and direct bases.
    explicit cTestItemOps(const tTestKind* kind) : m_kind(kind) { this->m_pickable = 1; }

    cEntityReplicator* GetReplicator() override { return m_kind->m_replicator; }
    // SetID goes first, so the ID, name and pack count from the game data are in place before the
    // type and precache steps run.
    void Spawn() override
    {
        SetID();
        this->SetItemType();
        this->Precache();
    }
    // Builds a new body on every link and lets the base class attach it. The collision flags are
    // written after the base call, so 80 is the value that stands when linking ends.
    void LinkWithPhysics(cPhysManager* manager) override
    {
        InisPhysics();
        cObjEntity::LinkWithPhysics(manager);
        if (this->m_physModel)
            this->m_physModel->m_colFlags = 80;
    }

    void InisPhysics() override
    {
        static constexpr const char* kTraceName = "cTestItem";
        // Detach the earlier body first, because m_physModel is overwritten below and a repeated
        // link would otherwise lose track of it.
        this->UnlinkWithPhysics(1);
        cPhysicsObject* body = SNEW cPhysicsObject(5.0f, 0.1f, 0.1f, 0.1f, 0);
        body->m_testColisions = 7;
        body->m_solveColisions = 1;
        // The body starts where the entity is now, so m_pos must be set before linking.
        // cScene::Spawn does this by assigning the position before AddEntity.
        body->SetPosition(this->m_pos);
        body->m_entity = this;
        this->m_physModel = body;
    }
    // Clearing the parent also forgets the old parent, while setting a new parent leaves
    // m_oldParent as it was.
    void SetObjParent(cObjEntity* parent) override
    {
        this->m_parent = parent;
        if (!parent)
            this->m_oldParent = nullptr;
    }
    void TransferProperties() override {}
    int IsWeapon() override { return m_kind->m_kind == KIND_WEAPON; }
    int IsAmmo() override { return m_kind->m_kind == KIND_AMMO; }
    int IsItem() override { return 1; }
    int IsPickable() override { return this->m_pickable; }
    int GetID() override { return this->m_ID; }
    // Takes the dropper's ID from the current parent, so it has to run before
    // SetObjParent(nullptr); after that the recorded dropper would be -1.
    void Drop() override
    {
        this->m_dropFrames = 0;
        this->m_droperID = this->m_parent ? this->m_parent->m_id : -1;
        this->m_justDroped = 1;
    }
    // Returns -1 when the game data has no weapon entry under this script name.
    int GetDefaultPack() override
    {
        const tGameWeapon* def = FindWeaponDefinition(m_kind->m_scriptName);
        return def ? def->m_defaultBullets : -1;
    }
    // Overwrites the ID directly, without a game data lookup; a later SetID replaces it again.
    void SetIDRirar(int id) override { this->m_ID = id; }
    void SetID() override;
    const char* GetItemName() override { return m_name.c_str(); }

    const tTestKind* m_kind;
    // Keeps this text until SetID finds a definition, so an item missing from the game data still
    // has a printable name.
    std::string m_name = "Unknown";
};

// Fills the ID and name from the game data entry with this kind's script name. Without an entry
// the ID becomes kNoItemId, and the name and ammo count stay unchanged.
template <class Base> void cTestItemOps<Base>::SetID()
{
    const tGameWeapon* def = FindWeaponDefinition(m_kind->m_scriptName);
    if (!def)
    {
        this->m_ID = kNoItemId;
        return;
    }
    this->m_ID = def->m_id;
    m_name = def->m_shortName;
    // The template also serves gear and weapons, so the ammo part is chosen at run time by the
    // cast.
    if (cObjEntityAmmo* ammo = dynamic_cast<cObjEntityAmmo*>(this))
    {
        ammo->m_ammo = def->m_packBullets;
        // Ammo IDs have their lowest bit cleared, so a definition with ID 7 gives 6 and one with
        // ID 6 stays 6. Weapons and gear keep the definition's ID as it is.
        this->m_ID = def->m_id & ~1;
    }
}

class cTestGear : public cTestItemOps<cObjEntityItem>
{
public:
    using cTestItemOps::cTestItemOps;
};

class cTestAmmo : public cTestItemOps<cObjEntityAmmo>
{
public:
    explicit cTestAmmo(const tTestKind* kind) : cTestItemOps(kind)
    {
        // The type is stored in eight bits, so a kind's ammo type has to lie in 0 to 255.
        m_bulletT = uint8_t(kind->m_ammoType);
    }
    float GetAirFriction() override { return m_airFriction; }
    void SetRange(float range) override { m_fRange = range; }
};

class cTestWeapon : public cTestItemOps<cObjEntityWeapon>
{
public:
    // Copies the kind's numbers into the primary style, which is reset first so that fields not
    // named here start from their defaults.
    explicit cTestWeapon(const tTestKind* kind) : cTestItemOps(kind)
    {
        static constexpr const char* kTraceName = "cTestWeapon";
        *m_pri = tWeaponStyle{};
        m_pri->m_ammoType = uint8_t(kind->m_ammoType);
        m_pri->m_clipSize = kind->m_clipSize;
        // Reload does not read this amount; it fills the clip as far as the reserve allows. The
        // value is there for GetReloadAmount and its setter.
        m_pri->m_reloadAmount = kind->m_clipSize;
        m_pri->m_ammoPerShot = 1;
        m_pri->m_raysPerRound = 1;
        m_pri->m_autoAvailable = kind->m_auto;
        m_holsterUpdates = kind->m_holsterUpdates;
        if (const tTestKind* ammoKind = AmmoKindOf(kind->m_ammoType))
        {
            // This ammo is built directly and not spawned here, so SetID has not given it a pack
            // count. Tests that need a reserve can set one through SetAmmo.
            cObjEntityAmmo* ammo = SNEW cTestAmmo(ammoKind);
            ammo->m_own = 1;
            SetPrimaryAmmo(ammo);
        }
        m_animIndex = 255;
    }
    ~cTestWeapon() override {}
    // Forwards to UpdateRet and drops its result; code that must know when a holster finishes
    // calls UpdateRet itself or reads m_change.
    void Update(float dt) override { UpdateRet(dt); }

    uint32_t GetState() override { return m_state; }
    void SetMatrix(const cMatrix4*) override {}
    int GetCamera(cVector3*, cVector3*, const cMatrix4*) override { return 0; }
    int Open(const char*) override { return 1; }
    void InitBones() override {}
    int Charge() override { return SetIdle(); }
    // Starts putting the weapon away and returns 1, or returns 0 without counting the call if the
    // holster bit is already set. The countdown set here is worked off by UpdateRet.
    int Holster() override
    {
        if (m_state & WEAPON_STATE_HOLSTER)
            return 0;
        ++m_log.m_holsters;
        if (m_kind->m_emptyHands)
        {
            // Empty hands have nothing to put away, and UpdateRet returns before its countdown for
            // them, so the change is signalled at once.
            m_change = 1;
            SetIdle();
            return 1;
        }
        m_state = WEAPON_STATE_HOLSTER;
        m_holsterLeft = m_holsterUpdates;
        // This goes through the counted method, so one holster of a normal weapon also adds one to
        // m_stops.
        StopPrimary(0);
        bIsHolding = 0;
        if (bIsZoomed)
            ResetZoom();
        return 1;
    }
    // There is no drawing phase: the weapon is idle when the call returns, and the cached ammo
    // total is refreshed because the holder's supply may have changed.
    int Activate(int) override
    {
        ++m_log.m_activates;
        if (m_kind->m_emptyHands)
        {
            m_state = 0;
            SetIdle();
            return 1;
        }
        m_state = WEAPON_STATE_IDLE;
        CalcTotalAmmo();
        return 1;
    }
    // m_fires counts attempts, including those with an empty clip. With one round loaded, the
    // first call returns 1 and the second returns 0, yet the counter shows 2. Empty hands are not
    // counted.
    int FirePrimary(int) override
    {
        if (m_kind->m_emptyHands)
            return 0;
        ++m_log.m_fires;
        if (m_pri->m_loaded < 1)
            return 0;
        --m_pri->m_loaded;
        // The fire bit is added to the current state and stays until StopPrimary clears it or
        // another method assigns a whole new state.
        m_state |= WEAPON_STATE_FIRE_PRIMARY;
        return 1;
    }
    void SetRecul(int flag) override { m_recoilOn = flag; }
    int AutoFireP(int) override { return 0; }
    void StopPrimary(int) override
    {
        ++m_log.m_stops;
        m_state &= ~uint32_t(WEAPON_STATE_FIRE_PRIMARY);
    }
    int FireSecondary() override { return 0; }
    void StopSecondary() override {}
    int AutoFireS() override { return 0; }
    int SmartFire(cObjEntity*, int) override { return 0; }
    // Moves rounds from the weapon's own ammo object into the clip and returns 1 if any moved. A
    // full clip or an empty reserve returns 0 but still counts as a reload; empty hands or a
    // missing ammo object are not counted.
    int Reload() override
    {
        if (m_kind->m_emptyHands || !m_priAmmo)
            return 0;
        ++m_log.m_reloads;
        // With a clip of 30, 25 loaded and 3 in reserve, room is 5 and n is 3, leaving 28 loaded
        // and 0 in reserve. If SetClipSize went below the loaded count, room is negative and
        // nothing moves.
        const int room = m_pri->m_clipSize - m_pri->m_loaded;
        const int n = room < m_priAmmo->m_ammo ? room : m_priAmmo->m_ammo;
        if (n <= 0)
            return 0;
        m_pri->m_loaded += n;
        m_priAmmo->m_ammo -= n;
        return 1;
    }
    int Aim() override { return 0; }
    int UnAim() override { return 0; }
    // Returns 1 only when the state really changed, unlike ForceIdle, which reports 1 even if the
    // weapon was idle already.
    int SetIdle() override
    {
        if (m_state == WEAPON_STATE_IDLE)
            return 0;
        m_state = WEAPON_STATE_IDLE;
        return 1;
    }
    int ForceIdle() override
    {
        m_state = WEAPON_STATE_IDLE;
        return 1;
    }
    int SetAiming() override { return 0; }
    // Returns 1 in the single update that completes a holster, and 0 otherwise.
    int UpdateRet(float dt) override
    {
        // The qualified call runs the model's update directly; a virtual Update call would come
        // back here through the override above and never end.
        cObjEntityModel::Update(dt);
        if (m_kind->m_emptyHands)
            return 0;
        // The counter drops only while the state is exactly the holster state, as the first test
        // guards the decrement. A count of 3 gives results 0, 0, 1; a count of 0 or 1 finishes on
        // the first update.
        if (m_state == WEAPON_STATE_HOLSTER && --m_holsterLeft <= 0)
        {
            m_state = WEAPON_STATE_PUT_AWAY;
            m_change = 1;
            return 1;
        }
        return 0;
    }
    void PrimaryEffects() override {}
    void AddRecoil(int, int) override {}
    int IsHolstered() override { return (m_state & WEAPON_STATE_HOLSTER) ? 1 : 0; }
    int IsActivating() override { return (m_state & WEAPON_STATE_ACTIVATE) ? 1 : 0; }
    int NextFireMode(int) override
    {
        ++m_log.m_fireModes;
        return 1;
    }
    int ZoomOn() override
    {
        ++m_log.m_zoomOns;
        return 0;
    }
    void RemoveBomb(cObjEntity*) override {}
    void ParentDie() override { ++m_log.m_parentDies; }
    void CalcTotalAmmo() override { m_totalAmmo = GetAmmoCount(1); }
    // Returns one less than the stored mode: after SetFireMode(3, 1) on an automatic weapon this
    // gives 2, and after SetFireMode(5, 1) it gives 0.
    int GetFireMode(int flag) override { return (flag ? m_modPri : m_modSec) - 1; }
    // Code 3 needs an automatic weapon; without one, or with a code other than 3 and 5, the mode
    // stays as it was. The burst count m_priCount is still reset whenever flag is set.
    void SetFireMode(int code, int flag) override
    {
        if (!flag)
            return;
        m_priCount = 0;
        if (code == 3 && m_pri->m_autoAvailable)
            m_modPri = 3;
        else if (code == 5)
            m_modPri = 1;
    }
    // Adds the weapon's own reserve to what a character parent carries of the same bullet type;
    // loaded rounds are left out. With 10 in reserve and 60 on the holder it returns 70, and
    // GetTotalAmmo with 12 loaded returns 82. A zero flag gives -1.
    int GetAmmoCount(int flag) override
    {
        if (!flag)
            return -1;
        int total = m_priAmmo ? m_priAmmo->m_ammo : 0;
        if (cObjCharacter* holder = dynamic_cast<cObjCharacter*>(m_parent))
            if (m_priAmmo)
                total += holder->CalcTotalAmmo(m_priAmmo->m_bulletT);
        return total;
    }
    int GetClipAmmo(int flag) override { return flag && m_pri->m_loaded > 0 ? m_pri->m_loaded : 0; }
    int GetTotalAmmo(int flag) override { return GetAmmoCount(flag) + GetClipAmmo(flag); }
    int GetClipSize(int flag) override { return flag ? m_pri->m_clipSize : -1; }
    int GetAmmoPerShot(int flag) override { return flag ? 1 : -1; }
    int GetCustom() override { return 0; }
    int GetReloadAmount(int flag) override { return flag ? m_pri->m_reloadAmount : -1; }
    // Two results mean "no type": -1 for a zero flag, and kAmmoTypeNone for a primary slot without
    // an ammo object.
    int GetAmmoType(int flag) override
    {
        return flag ? (m_priAmmo ? m_priAmmo->m_bulletT : kAmmoTypeNone) : -1;
    }
    float GetSpreadFactor() override { return m_spreadFactor; }
    float GetEffectiveRange() override { return m_effectiveRange; }
    // The cached total is recomputed even if nothing was stored. SetClipAmmo needs no such step,
    // because the total does not include the clip.
    void SetAmmo(int count, int flag) override
    {
        if (flag && m_priAmmo)
            m_priAmmo->m_ammo = count;
        CalcTotalAmmo();
    }
    void SetClipAmmo(int count, int flag) override
    {
        if (flag)
            m_pri->m_loaded = count;
    }
    void SetClipSize(int count, int flag) override
    {
        if (flag)
            m_pri->m_clipSize = count;
    }
    void SetAmmoPerShot(int count, int flag) override
    {
        if (flag)
            m_pri->m_ammoPerShot = count;
    }
    void SetReloadAmount(int count, int flag) override
    {
        if (flag)
            m_pri->m_reloadAmount = count;
    }
    // Changes the ammo object, which is where GetAmmoType and the holder lookup in GetAmmoCount
    // read the type.
    void SetAmmoType(uint8_t type, int flag) override
    {
        if (flag && m_priAmmo)
            m_priAmmo->m_bulletT = type;
    }
    void SetSpreadFactor(float factor) override { m_spreadFactor = factor; }
    int PlaySound(int, const cVector3&, int, int, int) override { return -1; }
    void StopSound() override { ++m_log.m_soundStops; }
    float GetRecoilAngle() override { return m_recAngle; }
    int HasBombs() override { return m_hasBombs; }
    int HasTraces() override { return m_hasTraces; }
    void SetThrowForce(float) override {}

    tWeaponLog m_log;
    // Length of a holster in updates. Holster copies it into m_holsterLeft, so changing it during
    // a holster affects only the next one.
    int m_holsterUpdates = 1;
    int m_holsterLeft = 0;
};

// The registered factory takes no arguments, so the kind is passed as a template argument and each
// kind gets a function of its own.
template <const tTestKind* K> cObjEntity* CreateWeapon()
{
    static constexpr const char* kTraceName = "CreateWeapon";
    return SNEW cTestWeapon(K);
}
template <const tTestKind* K> cObjEntity* CreateAmmo()
{
    static constexpr const char* kTraceName = "CreateAmmo";
    return SNEW cTestAmmo(K);
}
template <const tTestKind* K> cObjEntity* CreateGear()
{
    static constexpr const char* kTraceName = "CreateGear";
    return SNEW cTestGear(K);
}

std::string ReadText(const std::string& path)
{
    return zrtest::ReadFileText(path);
}
} // namespace

// The log lives inside the weapon, so the pointer is valid only as long as the weapon is. Any
// other item, or null, gives nullptr.
tWeaponLog* WeaponLog(cObjEntity* item)
{
    cTestWeapon* weapon = dynamic_cast<cTestWeapon*>(item);
    return weapon ? &weapon->m_log : nullptr;
}

// Items that are not test weapons are ignored without a failure.
void SetHolsterUpdates(cObjEntity* weapon, int updates)
{
    if (cTestWeapon* w = dynamic_cast<cTestWeapon*>(weapon))
        w->m_holsterUpdates = updates;
}

// Runs for every scene, so it is repeated within one process. Classes come after the parents
// registered here; keep that order when adding one.
void RegisterObjectTestClasses()
{
    using zrtest::RegisterTestEntityClass;
    RegisterTestEntityClass(&cObjEntityModel::s_replicator, &cObjEntity::s_replicator,
                            CreatecObjEntityModel);
    RegisterItemClasses();
    RegisterTestEntityClass(&cObjCharacter::s_replicator, &cObjEntityModel::s_replicator,
                            CreatecObjCharacter);
    RegisterTestEntityClass(&cObjPlayer::s_replicator, &cObjCharacter::s_replicator,
                            CreatecObjPlayer);
    RegisterTestEntityClass(&cObjWayPoint::s_replicator, &cObjEntity::s_replicator,
                            CreatecObjWayPoint);
    RegisterTestEntityClass(&cObjPivotPoint::s_replicator, &cObjEntity::s_replicator,
                            CreatecObjPivotPoint);
    RegisterTestEntityClass(&cObjPathWalker::s_replicator, &cObjEntityModel::s_replicator,
                            CreatecObjPathWalker);
    RegisterTestEntityClass(&cObjCamera::s_replicator, &cObjPathWalker::s_replicator,
                            CreatecObjCamera);
    RegisterTestEntityClass(&cObjNonHumanActor::s_replicator, &cObjPathWalker::s_replicator,
                            CreatecObjNonHumanActor);
    RegisterTestEntityClass(&s_repRifle, &cObjEntityWeapon::s_replicator, CreateWeapon<&kRifle>);
    RegisterTestEntityClass(&s_repPistol, &cObjEntityWeapon::s_replicator, CreateWeapon<&kPistol>);
    RegisterTestEntityClass(&s_repGrenadePack, &cObjEntityAmmo::s_replicator,
                            CreateAmmo<&kGrenadePack>);
    RegisterTestEntityClass(&s_repBinoculars, &cObjEntityItem::s_replicator,
                            CreateGear<&kBinoculars>);
    RegisterTestEntityClass(&s_repAmmo42, &cObjEntityAmmo::s_replicator, CreateAmmo<&kAmmo42>);
    RegisterTestEntityClass(&s_repAmmo48, &cObjEntityAmmo::s_replicator, CreateAmmo<&kAmmo48>);
}

const char* TestGameDataText()
{
    // The file is read once, on the first call, and the static string keeps the returned pointer
    // valid afterwards.
    static const std::string text =
        ReadText(std::string(ZR_TEST_DATA_DIR) + "/objects/data/gamedata.lua");
    return text.c_str();
}

// ---------------------------------------------------------------------------------------------
// The scene.

namespace
{
// The pair "floor=13" becomes a function floor whose shader calls Material(13). Words without "="
// are skipped, as are the empty words made by double spaces, and names outside the default list
// are accepted too.
std::string ShaderScript(const std::string& materials)
{
    // "floor=13 crate=1": each shader with its material; the others plain.
    std::string text;
    std::string rest = materials;
    std::vector<std::string> defined;
    size_t start = 0;
    while (start < rest.size())
    {
        size_t end = rest.find(' ', start);
        if (end == std::string::npos)
            end = rest.size();
        const std::string pair = rest.substr(start, end - start);
        const size_t eq = pair.find('=');
        if (eq != std::string::npos)
        {
            const std::string name = pair.substr(0, eq);
            text += "function " + name + "() BeginShader() Material(" + pair.substr(eq + 1) +
                    ") EndShader() end\n";
            defined.push_back(name);
        }
        start = end + 1;
    }
    // Default names already given a material are left out, since a second function with the same
    // name would replace the first and drop its material.
    for (const char* name :
         {"floor", "crate", "wall", "glass", "sky_test", "water_test", "door", "A_Invisible"})
        if (std::find(defined.begin(), defined.end(), name) == defined.end())
            text += std::string("function ") + name + "() BeginShader() EndShader() end\n";
    return text;
}
} // namespace

// Claims a slot first and links only if that worked, so a negative result leaves the entity out of
// physics and the tree. The bounds are updated before the tree uses them to place the entity.
int cSceneManager::AddEntity(cObjEntity* entity)
{
    const int slot = cObjManager::AddEntity(entity);
    if (slot >= 0)
    {
        if (m_phys)
            entity->LinkWithPhysics(m_phys);
        entity->UpdateAABB();
        if (m_tree)
            m_tree->UpdateEntity(entity);
    }
    return slot;
}

// The globals are saved in the initializer list, before the body changes any of them. A level that
// fails to build returns early with a test failure; the object still counts as constructed, so the
// destructor runs and restores the globals.
cScene::cScene(const std::string& description, const std::string& materials)
    : m_savedGameData(g_gameData), m_savedWorld(g_world), m_savedSide(GetBspSide()),
      m_savedFrameTime(g_frameTime)
{
    RegisterObjectTestClasses();
    InstallBspEntityServices();
    InstallRenderBspServices();
    // The game's own model services, as its start installs them.
    InstallModelEntityServices();
    modeltest::WriteDemoFiles(m_files);
    for (const auto& [path, bytes] : modelbuild::CharacterFiles())
        m_files.Write(path, bytes);
    for (const auto& [path, bytes] : modelbuild::WeaponFiles())
        m_files.Write(path, bytes);
    for (const auto& [path, bytes] : modelbuild::ExplosiveFiles())
        m_files.Write(path, bytes);
    // Rescan follows the last write so that all the files written above can be found by the loads
    // that come later.
    m_files.Rescan();
    // The model-script cache lives for the process (its texts are the same in every scene).
    static const bool cacheMade = (InitModelCache(), true);
    (void)cacheMade;
    m_shaders->ExecuteBuffer(ShaderScript(materials).c_str());
    m_gameData = std::make_unique<cGameData>();
    const char* data = TestGameDataText();
    m_gameData->LoadText(data, strlen(data), "gamedata.lua");
    // The global only borrows this object; the scene owns it, which is why the destructor puts the
    // old pointer back before the members are destroyed.
    g_gameData = m_gameData.get();

    WorldInit(400);
    tLevelDescription d;
    std::string error;
    tBuiltLevel built;
    cLevelBuilder builder;
    if (!ParseLevelDescription(description, d, error) || !builder.Build(d, built, error))
    {
        ADD_FAILURE() << "level: " << error;
        return;
    }
    const std::vector<uint8_t> bytes = WriteLevel(built);
    const int mask = BSP_LOAD_ALL & ~BSP_LOAD_LIGHTMAPS;
    m_loaded = m_tree.LoadFromMemory(bytes.data(), bytes.size(), mask) == 1;
    EXPECT_TRUE(m_loaded);
    // The level description is in units a hundred times larger than the running world: a
    // coordinate of 400 becomes 4. Positions passed to Spawn are in the scaled units.
    m_tree.Scale(0.01f);
    g_world = &m_tree;
    SetBspSide(1);
    // The manager gets these pointers only after the level has loaded, because AddEntity links an
    // entity to whichever of them is set.
    m_manager.m_physWorld = &m_phys;
    m_manager.m_phys = &m_phys;
    m_manager.m_tree = &m_tree;
    // A starting value for code that reads the frame time before the first Frame, which then
    // stores its own dt.
    g_frameTime = 1.0 / 60.0;
}

cScene::~cScene()
{
    // Objects go first, while the world, game data and physics they may use during removal are
    // still in place.
    m_manager.DeleteAllObjects();
    g_world = m_savedWorld;
    SetBspSide(m_savedSide);
    g_gameData = m_savedGameData;
    g_frameTime = m_savedFrameTime;
    RemoveRenderBspServices();
}

// Creates, configures, adds and spawns an entity, in that order. A failure is reported to the test
// and returns nullptr, so callers should check the result before using it.
cObjEntity* cScene::Spawn(const char* scriptName, const cVector3& pos,
                          const std::vector<std::pair<std::string, std::string>>& keys)
{
    cObjEntity* entity = m_manager.CreateEntity(scriptName, 0);
    if (!entity)
    {
        ADD_FAILURE() << "no class " << scriptName;
        return nullptr;
    }
    for (const auto& [key, value] : keys)
        entity->ParseKey(key.c_str(), value.c_str());
    // Set after the keys, so the pos argument wins over a key that changes the position, and
    // before AddEntity, which places the physics body from it.
    entity->m_pos = pos;
    if (m_manager.AddEntity(entity) < 0)
    {
        ADD_FAILURE() << "the manager is full";
        // The manager did not take the entity, so it has to be released here.
        entity->InternalRelease();
        return nullptr;
    }
    entity->Spawn();
    // AddEntity already did this once, but Spawn can change the bounds, so the box and tree links
    // are refreshed.
    entity->UpdateAABB();
    m_tree.UpdateEntity(entity);
    return entity;
}

// Spawns the item without calling AddEntity, so it gets no physics link or tree entry here. It
// suits items handed straight to a character.
cObjEntityItem* cScene::MakeItem(const char* scriptName)
{
    cObjEntityItem* item = dynamic_cast<cObjEntityItem*>(m_manager.CreateEntity(scriptName, 0));
    if (!item)
    {
        ADD_FAILURE() << "no item class " << scriptName;
        return nullptr;
    }
    item->Spawn();
    return item;
}

// Copies positions from the physics bodies back to the entities, then refreshes bounds and tree
// links. Entities without a linked body keep their own m_pos but are refreshed too, as their
// Update may have moved them.
void cScene::Relink()
{
    for (int i = 0; i < m_manager.m_nEntities; ++i)
    {
        cObjEntity* e = m_manager.m_entities[i];
        if (!e)
            continue;
        if (e->m_physModel && e->m_physModel->m_body && e->m_physModel->m_physManager)
        {
            e->m_pos = e->m_physModel->m_body->m_pos;
            // For entities with this property bit, m_pos lies below the body's position by
            // m_dimensions.y: a body at height 1.9 with a dimension of 0.9 puts the entity at 1.0.
            if (e->m_properties & 0x0040)
                e->m_pos.y -= e->m_physModel->m_dimensions.y;
        }
        e->UpdateAABB();
        m_tree.UpdateEntity(e);
    }
}

// One step: clock, entity updates with removals, physics, then Relink, so that positions read
// after the call already include this step's movement.
void cScene::Frame(float dt)
{
    // The host's frame moves the animation clock before the server's frame.
    AdvanceGlobalTime(dt);
    g_frameTime = dt;
    // The bound is read again on each pass, so an entity added during the loop in a later slot is
    // updated in this same frame.
    for (int i = 0; i < m_manager.m_nEntities; ++i)
    {
        cObjEntity* e = m_manager.m_entities[i];
        if (!e)
            continue;
        e->Update(dt);
        // Update may have removed the entity itself. Comparing the slot first keeps the flags of a
        // deleted object from being read.
        if (m_manager.m_entities[i] == e && (e->m_flags & kEntityFlagRemove))
            m_manager.RemoveEntity2(e, 1);
    }
    m_phys.Update(dt);
    Relink();
}

void cScene::Frames(int count, float dt)
{
    for (int i = 0; i < count; ++i)
        Frame(dt);
}
} // namespace objtest

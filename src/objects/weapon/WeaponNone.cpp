// The empty hands: every weapon action answers "nothing happened", a put-away completes at once.
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "objects/weapon/EntityWeapon.h"

#include <cstring>

// The size entry is taken with sizeof from this very class, so it follows by itself when members
// are added.
cEntityReplicator cObjEntityWeaponNone::s_replicator = {
    "cObjEntityWeaponNone",
    static_cast<int32_t>(sizeof(cObjEntityWeaponNone)),
    "weapon_none",
    -1,
    nullptr,
    nullptr,
    2,
    0xFF0000,
    "weapon entity",
    "",
};

cEntityClassKeys cObjEntityWeaponNone::s_classKeys(&cObjEntityWeaponNone::s_replicator,
                                                   &cObjEntityWeapon::s_classKeys, 1.0f, 1.0f, 1.0f,
                                                   -1.0f, -1.0f, -1.0f);

cObjEntity* CreatecObjEntityWeaponNone()
{
    GUARD("CreatecObjEntityWeaponNone");
    return SNEW cObjEntityWeaponNone;
    UNGUARD;
}

cObjEntityWeaponNone::cObjEntityWeaponNone()
{
    GUARD("cObjEntityWeaponNone::cObjEntityWeaponNone");
    static const char kModel[] = "objects/weapons/none/none.model";
    // The base constructor runs first and may have left a model name here, so the old block is
    // freed before the pointer is replaced. Freeing it with SFREE relies on that name being null
    // or an SMALLOC block.
    if (m_weaponFile1ST)
        SFREE(m_weaponFile1ST);
    // sizeof counts the closing zero, so the 31 characters of the path take 32 bytes and the copy
    // needs no separate terminator.
    m_weaponFile1ST = static_cast<char*>(SMALLOC(sizeof kModel));
    memcpy(m_weaponFile1ST, kModel, sizeof kModel);
    m_effectiveRange = 0.0f;
    m_muzzleVelocity = 0.0f;
    UNGUARD;
}

cObjEntityWeaponNone::~cObjEntityWeaponNone() {}

cEntityReplicator* cObjEntityWeaponNone::GetReplicator()
{
    return &s_replicator;
}

void cObjEntityWeaponNone::DumpKeys(FILE* file)
{
    GUARD("cObjEntityWeaponNone::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

int cObjEntityWeaponNone::ParseKey(const char* key, const char* value)
{
    GUARD("cObjEntityWeaponNone::ParseKey");
    return cObjEntityWeapon::ParseKey(key, value);
    UNGUARD;
}

// Does not call the base version, so nothing the base weapon would precache is requested for empty
// hands.
void cObjEntityWeaponNone::Precache() {}

void cObjEntityWeaponNone::Spawn()
{
    GUARD("cObjEntityWeaponNone::Spawn");
    cObjEntityWeapon::Spawn();
    UNGUARD;
}

// The caller's model name is ignored: the same fixed model goes to the base class, whose result is
// returned.
int cObjEntityWeaponNone::Open(const char*)
{
    GUARD("cObjEntityWeaponNone::Open");
    return cObjEntityWeapon::Open("objects/weapons/none/nonerd.model");
    UNGUARD;
}

void cObjEntityWeaponNone::InitBones() {}

int cObjEntityWeaponNone::Charge()
{
    GUARD("cObjEntityWeaponNone::Charge");
    return SetIdle();
    UNGUARD;
}

// The flag is raised before the idle call, so the base idle code already runs with m_change at 1.
int cObjEntityWeaponNone::Holster()
{
    GUARD("cObjEntityWeaponNone::Holster");
    m_change = 1;
    return SetIdle();
    UNGUARD;
}

// The state is cleared before going idle, and the argument has no effect.
int cObjEntityWeaponNone::Activate(int)
{
    GUARD("cObjEntityWeaponNone::Activate");
    m_state = 0;
    return SetIdle();
    UNGUARD;
}

int cObjEntityWeaponNone::FirePrimary(int)
{
    return 0;
}

int cObjEntityWeaponNone::AutoFireP(int)
{
    return 0;
}

void cObjEntityWeaponNone::StopPrimary(int) {}

int cObjEntityWeaponNone::Reload()
{
    return 0;
}

int cObjEntityWeaponNone::Aim()
{
    return 0;
}

int cObjEntityWeaponNone::UnAim()
{
    return 0;
}

int cObjEntityWeaponNone::SetIdle()
{
    GUARD("cObjEntityWeaponNone::SetIdle");
    return cObjEntityWeapon::SetIdle();
    UNGUARD;
}

int cObjEntityWeaponNone::SetAiming()
{
    return 0;
}

// Calls the model class's update directly and so steps over cObjEntityWeapon's own; the 0 is
// returned whatever happened there.
int cObjEntityWeaponNone::UpdateRet(float frameTime)
{
    GUARD("cObjEntityWeaponNone::UpdateRet");
    cObjEntityModel::Update(frameTime);
    return 0;
    UNGUARD;
}

// Answers 1, unlike the firing and aiming actions with their 0, though no mode is stored or
// changed.
int cObjEntityWeaponNone::NextFireMode(int)
{
    return 1;
}

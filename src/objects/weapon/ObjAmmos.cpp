/*
 * Gives the ammunition item its behaviour and generates the calibre classes on top of it with
 * macros. A calibre is mostly data: its constructor sends a type code, flat amount, range, air
 * friction and table pointer through SetCalibre, which copies them into the object. Bullets then
 * answer damage and speed loss from the object's own table copy, while explosives override the
 * damage answer with the flat amount. ClassifyLookups has to run on a finished object before
 * BulletDamage and BulletSpeedLoss may skip the virtual calls. Saving covers a few counters and
 * flags but not the tables, so a loaded object relies on its constructor for those.
 */
#include "objects/weapon/ObjAmmos.h"

#include "entity/SaveLoad.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "fx/Material.h"
#include "objects/GameData.h"

#include <cmath>
#include <cstring>
#include <typeinfo>

// ---------------------------------------------------------------------------------------------
// The bullet calibres' tables.

const tBallistics kBallistics762X51 = {
    {
        {5.0f, 20.0f, 5.0f, 5.0f, 10.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f},
        {8.0f, 45.0f, 11.0f, 12.0f, 10.0f, 100.0f, 100.0f, 67.0f, 100.0f, 100.0f},
        {10.0f, 80.0f, 11.0f, 20.0f, 18.0f, 100.0f, 100.0f, 39.0f, 100.0f, 100.0f},
        {15.0f, 100.0f, 13.0f, 25.0f, 45.0f, 95.0f, 95.0f, 28.0f, 85.0f, 89.0f},
        {20.0f, 100.0f, 14.0f, 27.0f, 55.0f, 80.0f, 78.0f, 21.0f, 68.0f, 70.0f},
        {25.0f, 100.0f, 15.0f, 30.0f, 65.0f, 68.0f, 64.0f, 17.0f, 54.0f, 59.0f},
        {30.0f, 100.0f, 20.0f, 30.0f, 80.0f, 55.0f, 53.0f, 15.0f, 45.0f, 50.0f},
        {35.0f, 100.0f, 25.0f, 30.0f, 80.0f, 50.0f, 47.0f, 13.0f, 38.0f, 43.0f},
    },
    890.0f,
    {
        {70.0f, 100.0f, 100.0f},
        {50.0f, 100.0f, 85.0f},
        {35.0f, 90.0f, 70.0f},
        {20.0f, 80.0f, 50.0f},
        {10.0f, 67.0f, 35.0f},
        {0.0f, 55.0f, 20.0f},
        {0.0f, 50.0f, 10.0f},
        {0.0f, 50.0f, 0.0f},
    },
};
// Initialisation is by position: eight rows of ten values, the reference speed, then eight rows of
// three. A row with a value missing still compiles and its last entry becomes zero, so count the
// columns after an edit. The extern declarations in the header give these constants external
// linkage; without them a const at namespace scope would be private to this source file.
const tBallistics kBallistics556X45 = {
    {
        {8.0f, 10.0f, 1.0f, 1.0f, 1.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f},
        {10.0f, 25.0f, 10.0f, 10.0f, 10.0f, 100.0f, 100.0f, 67.0f, 100.0f, 100.0f},
        {12.0f, 50.0f, 15.0f, 20.0f, 25.0f, 100.0f, 100.0f, 39.0f, 100.0f, 100.0f},
        {15.0f, 75.0f, 15.0f, 25.0f, 30.0f, 95.0f, 95.0f, 28.0f, 85.0f, 89.0f},
        {13.0f, 100.0f, 20.0f, 27.0f, 30.0f, 78.0f, 78.0f, 21.0f, 68.0f, 70.0f},
        {13.0f, 100.0f, 20.0f, 30.0f, 47.5f, 64.0f, 64.0f, 17.0f, 54.0f, 59.0f},
        {15.0f, 100.0f, 25.0f, 35.0f, 80.0f, 53.0f, 53.0f, 15.0f, 45.0f, 100.0f},
        {18.0f, 100.0f, 25.0f, 45.0f, 90.0f, 47.0f, 47.0f, 13.0f, 38.0f, 100.0f},
    },
    960.0f,
    {
        {50.0f, 100.0f, 100.0f},
        {35.0f, 100.0f, 85.0f},
        {20.0f, 100.0f, 50.0f},
        {10.0f, 75.0f, 35.0f},
        {0.0f, 50.0f, 22.0f},
        {0.0f, 40.0f, 11.0f},
        {0.0f, 35.0f, 5.0f},
        {0.0f, 30.0f, 0.0f},
    },
};
// Entries are not limited to 100: the sixth column holds 300 and 400 here and also passes 100 in
// the 9X19 and 357SIG tables. Rows need not rise or fall steadily either; that column goes from
// 400 to 300 and back to 400.
const tBallistics kBallistics12G00 = {
    {
        {3.0f, 1.0f, 1.0f, 1.0f, 1.0f, 400.0f, 100.0f, 100.0f, 100.0f, 100.0f},
        {4.0f, 5.0f, 1.0f, 1.0f, 1.0f, 400.0f, 100.0f, 100.0f, 100.0f, 100.0f},
        {5.0f, 10.0f, 5.0f, 5.0f, 5.0f, 400.0f, 100.0f, 100.0f, 100.0f, 100.0f},
        {6.0f, 20.0f, 5.0f, 10.0f, 10.0f, 400.0f, 100.0f, 100.0f, 100.0f, 100.0f},
        {8.0f, 30.0f, 10.0f, 15.0f, 20.0f, 300.0f, 100.0f, 100.0f, 100.0f, 100.0f},
        {10.0f, 35.0f, 15.0f, 25.0f, 30.0f, 300.0f, 100.0f, 100.0f, 100.0f, 100.0f},
        {13.0f, 40.0f, 15.0f, 25.0f, 30.0f, 300.0f, 100.0f, 80.0f, 100.0f, 100.0f},
        {14.0f, 50.0f, 15.0f, 25.0f, 35.0f, 400.0f, 100.0f, 70.0f, 100.0f, 100.0f},
    },
    400.0f,
    {
        {100.0f, 100.0f, 100.0f},
        {100.0f, 100.0f, 100.0f},
        {100.0f, 100.0f, 100.0f},
        {100.0f, 95.0f, 100.0f},
        {95.0f, 92.0f, 100.0f},
        {90.0f, 90.0f, 95.0f},
        {85.0f, 87.0f, 90.0f},
        {75.0f, 85.0f, 85.0f},
    },
};
const tBallistics kBallistics12GSlug = {
    {
        {1.0f, 19.0f, 3.0f, 5.0f, 10.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f},
        {10.0f, 30.0f, 8.0f, 11.0f, 21.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f},
        {15.0f, 50.0f, 15.0f, 25.0f, 30.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f},
        {20.0f, 90.0f, 20.0f, 40.0f, 40.0f, 100.0f, 100.0f, 70.0f, 100.0f, 100.0f},
        {25.0f, 100.0f, 25.0f, 45.0f, 50.0f, 100.0f, 100.0f, 55.0f, 95.0f, 100.0f},
        {35.0f, 100.0f, 28.0f, 50.0f, 65.0f, 100.0f, 100.0f, 45.0f, 85.0f, 90.0f},
        {40.0f, 100.0f, 30.0f, 55.0f, 75.0f, 80.0f, 90.0f, 35.0f, 70.0f, 80.0f},
        {45.0f, 100.0f, 30.0f, 55.0f, 75.0f, 60.0f, 75.0f, 30.0f, 60.0f, 70.0f},
    },
    400.0f,
    {
        {100.0f, 100.0f, 100.0f},
        {100.0f, 100.0f, 100.0f},
        {100.0f, 90.0f, 100.0f},
        {95.0f, 80.0f, 95.0f},
        {80.0f, 70.0f, 90.0f},
        {50.0f, 65.0f, 80.0f},
        {30.0f, 60.0f, 40.0f},
        {5.0f, 55.0f, 20.0f},
    },
};
const tBallistics kBallistics762X39 = {
    {
        {5.0f, 20.0f, 5.0f, 5.0f, 10.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f},
        {8.0f, 45.0f, 11.0f, 12.0f, 10.0f, 100.0f, 100.0f, 67.0f, 100.0f, 100.0f},
        {10.0f, 80.0f, 11.0f, 20.0f, 18.0f, 100.0f, 100.0f, 39.0f, 100.0f, 100.0f},
        {15.0f, 100.0f, 13.0f, 25.0f, 35.0f, 95.0f, 95.0f, 28.0f, 85.0f, 89.0f},
        {20.0f, 100.0f, 14.0f, 27.0f, 35.0f, 78.0f, 78.0f, 21.0f, 68.0f, 70.0f},
        {25.0f, 100.0f, 15.0f, 30.0f, 35.0f, 64.0f, 64.0f, 17.0f, 54.0f, 59.0f},
        {30.0f, 100.0f, 18.0f, 30.0f, 40.0f, 53.0f, 53.0f, 15.0f, 45.0f, 50.0f},
        {35.0f, 100.0f, 20.0f, 30.0f, 60.0f, 47.0f, 47.0f, 13.0f, 38.0f, 43.0f},
    },
    715.0f,
    {
        {90.0f, 100.0f, 100.0f},
        {70.0f, 100.0f, 90.0f},
        {50.0f, 90.0f, 70.0f},
        {35.0f, 80.0f, 50.0f},
        {15.0f, 70.0f, 35.0f},
        {5.0f, 65.0f, 25.0f},
        {0.0f, 60.0f, 15.0f},
        {0.0f, 55.0f, 5.0f},
    },
};
const tBallistics kBallistics9X19 = {
    {
        {3.0f, 35.0f, 5.0f, 8.0f, 10.0f, 300.0f, 100.0f, 100.0f, 100.0f, 100.0f},
        {4.0f, 45.0f, 7.0f, 17.0f, 20.0f, 220.0f, 100.0f, 52.0f, 100.0f, 100.0f},
        {5.0f, 55.0f, 7.0f, 20.0f, 28.0f, 180.0f, 100.0f, 35.0f, 65.0f, 100.0f},
        {7.0f, 75.0f, 10.0f, 22.0f, 30.0f, 140.0f, 100.0f, 26.0f, 52.0f, 78.0f},
        {9.0f, 90.0f, 10.0f, 24.0f, 30.0f, 120.0f, 75.0f, 21.0f, 41.0f, 63.0f},
        {12.0f, 100.0f, 15.0f, 26.0f, 35.0f, 110.0f, 55.0f, 18.0f, 35.0f, 52.0f},
        {14.0f, 100.0f, 20.0f, 30.0f, 45.0f, 100.0f, 50.0f, 15.0f, 30.0f, 44.0f},
        {18.0f, 100.0f, 25.0f, 30.0f, 70.0f, 100.0f, 45.0f, 15.0f, 26.0f, 39.0f},
    },
    400.0f,
    {
        {100.0f, 100.0f, 100.0f},
        {100.0f, 100.0f, 100.0f},
        {100.0f, 100.0f, 100.0f},
        {95.0f, 93.0f, 100.0f},
        {89.0f, 87.0f, 100.0f},
        {81.0f, 80.0f, 95.0f},
        {55.0f, 75.0f, 89.0f},
        {30.0f, 70.0f, 81.0f},
    },
};
const tBallistics kBallistics357SIG = {
    {
        {4.0f, 35.0f, 5.0f, 8.0f, 10.0f, 400.0f, 100.0f, 100.0f, 100.0f, 100.0f},
        {4.0f, 45.0f, 7.0f, 17.0f, 20.0f, 300.0f, 100.0f, 52.0f, 100.0f, 100.0f},
        {5.0f, 55.0f, 7.0f, 20.0f, 28.0f, 200.0f, 100.0f, 35.0f, 65.0f, 100.0f},
        {7.0f, 75.0f, 10.0f, 22.0f, 30.0f, 150.0f, 100.0f, 26.0f, 52.0f, 78.0f},
        {8.0f, 90.0f, 10.0f, 24.0f, 30.0f, 120.0f, 75.0f, 21.0f, 41.0f, 63.0f},
        {10.0f, 100.0f, 15.0f, 26.0f, 35.0f, 110.0f, 55.0f, 18.0f, 35.0f, 52.0f},
        {13.0f, 100.0f, 20.0f, 30.0f, 45.0f, 100.0f, 50.0f, 15.0f, 30.0f, 44.0f},
        {16.0f, 100.0f, 25.0f, 30.0f, 50.0f, 100.0f, 45.0f, 15.0f, 26.0f, 39.0f},
    },
    400.0f,
    {
        {100.0f, 100.0f, 100.0f},
        {100.0f, 100.0f, 100.0f},
        {95.0f, 100.0f, 100.0f},
        {90.0f, 93.0f, 95.0f},
        {80.0f, 87.0f, 89.0f},
        {70.0f, 80.0f, 83.0f},
        {65.0f, 75.0f, 78.0f},
        {60.0f, 70.0f, 75.0f},
    },
};

// ---------------------------------------------------------------------------------------------
// cObjEntityAmmo.

float cObjEntityAmmo::GetInflictedDamageAmount(int zone, int armor, float speed)
{
    // BulletDamage makes this same call inline once the object is classified, so a change to the
    // arguments or the result here must be repeated there, or the two routes give different
    // answers.
    return BallisticDamage(m_ballistics, zone, armor, speed);
}

// The explosive calibres override the damage lookup but not this one, so for them it runs on the
// empty tables that SetCalibre stores when the table pointer is null. BulletSpeedLoss holds the
// inline twin of this call.
float cObjEntityAmmo::GetSpeedLoss(int zone, int material, int armor, float speed, float thickness)
{
    return BallisticSpeedLoss(m_ballistics, zone, material, armor, speed, thickness);
}

// Compares the object's exact dynamic type with a fixed list, so a class derived from a listed one
// does not match and keeps its virtual calls. A new bullet calibre left off the list still answers
// correctly, only through those calls. A listed class that gains its own lookup override must
// leave the list, because BulletDamage and BulletSpeedLoss would bypass the override. Called from
// a constructor, typeid would report the class under construction instead of the final one.
void cObjEntityAmmo::ClassifyLookups()
{
    // The classes that keep this class's two lookups; slugs derive from buckshot.
    const std::type_info& type = typeid(*this);
    // Starts from the virtual route, so a repeated call gives the same result and a type that
    // matches nothing ends there. The loop compares type_info objects by value, since the language
    // does not promise a single type_info address per type.
    m_lookups = tLookups::kOperations;
    for (const std::type_info* t :
         {&typeid(cObjEntityAmmo), &typeid(cObjAmmo762X51), &typeid(cObjAmmo556X45),
          &typeid(cObjAmmo12G00), &typeid(cObjAmmo12GSlug), &typeid(cObjAmmo762X39),
          &typeid(cObjAmmo9X19), &typeid(cObjAmmo357SIG)})
        if (type == *t)
            m_lookups = tLookups::kTables;
}

int cObjEntityAmmo::GetInflictedDamageType()
{
    // A constant, not a read of m_nInflictedDamageType. The constructor and SetCalibre also put 1
    // in that field, and changing the field alone does not change this answer.
    return 1;
}

float cObjEntityAmmo::GetDamageRange()
{
    // Zero for the bullet calibres; the explosives start between 8 and 15, for example 8 for a
    // grenade and 11 for a rocket, until SetRange replaces the value.
    return m_fRange;
}

float cObjEntityAmmo::GetAirFriction()
{
    return m_airFriction;
}

void cObjEntityAmmo::SetRange(float range)
{
    // Stored unchecked and for this object only; another object of the same calibre still starts
    // from the range its constructor sets.
    m_fRange = range;
}

// Returns string literals, which live as long as the program, so the caller may keep the pointer
// and must not free it. Both ids of a pair give the same name: 74 and 75 both return
// weapon_timebomb.
const char* cObjEntityAmmo::GetWeaponClass(int itemId)
{
    // Throwable packs come in pairs of ids (small and big pack) naming one throwing weapon.
    switch (itemId)
    {
    case 70:
    case 71:
        return "weapon_grenade";
    case 72:
    case 73:
        return "weapon_laserbomb";
    case 74:
    case 75:
        return "weapon_timebomb";
    case 76:
    case 77:
        return "weapon_radiobomb";
    case 78:
    case 79:
        return "weapon_smoke";
    case 80:
    case 81:
        return "weapon_flash";
    // An empty string and not null, so the result can go straight into a string comparison. Ids
    // outside 70 to 81 end here.
    default:
        return "";
    }
}

// ---------------------------------------------------------------------------------------------
// The ammunition item.

cEntityReplicator cObjEntityAmmo::s_replicator = {
    "cObjEntityAmmo",
    static_cast<int32_t>(sizeof(cObjEntityAmmo)),
    "ammo_entity",
    -1,
    nullptr,
    nullptr,
    1,
    0xFF0000,
    "ammo entity",
    "",
};

// Refers to the item's keys by address, and each calibre refers to its parent's in the same way,
// so the key objects form a chain that follows the inheritance.
cEntityClassKeys cObjEntityAmmo::s_classKeys(&cObjEntityAmmo::s_replicator,
                                             &cObjEntityItem::s_classKeys, 1.0f, 1.0f, 1.0f, -1.0f,
                                             -1.0f, -1.0f);

// The last number in a row is the field's width in bytes: 1 for the uint8_t codes, 4 for the
// others, including m_own, which is saved as a flag but stored as int32_t. m_ballistics and
// m_lookups have no row: the constructor refills the tables, and the lookup route stays virtual
// until ClassifyLookups runs again. m_airFriction does have one, so the loaded value replaces the
// calibre's constant.
SAVE_TABLE_BEGIN
const tSaveVar cObjEntityAmmo::s_saveTable[] = {
    SAVE_VAR(SAVE_UINT8, cObjEntityAmmo, m_bulletT, 1, 1),
    SAVE_VAR(SAVE_INT, cObjEntityAmmo, m_ammo, 1, 4),
    SAVE_VAR(SAVE_INT, cObjEntityAmmo, m_maxAmmo, 1, 4),
    SAVE_VAR(SAVE_UINT8, cObjEntityAmmo, m_cellT, 1, 1),
    SAVE_VAR(SAVE_BOOL, cObjEntityAmmo, m_own, 1, 4),
    SAVE_VAR(SAVE_FLOAT, cObjEntityAmmo, m_airFriction, 1, 4),
};
SAVE_TABLE_END
const int cObjEntityAmmo::s_saveTableCount = 6;
// The header declares the table without a size, so code elsewhere depends on s_saveTableCount. A
// row added or removed breaks the build here; update the count above and this number together.
static_assert(sizeof(cObjEntityAmmo::s_saveTable) / sizeof(tSaveVar) == 6);

cObjEntity* CreatecObjEntityAmmo()
{
    GUARD("CreatecObjEntityAmmo");
    return SNEW cObjEntityAmmo;
    UNGUARD;
}

// Runs before any calibre constructor, so every ammunition class starts out pickable. Both fields
// belong to a base class and therefore cannot go in a member initialiser list. The type code stays
// kAmmoTypeNone until a calibre sets it.
cObjEntityAmmo::cObjEntityAmmo()
{
    m_pickable = 1;
    m_nInflictedDamageType = 1;
}

cObjEntityAmmo::~cObjEntityAmmo() {}

// Virtual so that code in this base class, such as GetDefaultPack, reaches the replicator of the
// object's real class.
cEntityReplicator* cObjEntityAmmo::GetReplicator()
{
    return &s_replicator;
}

void cObjEntityAmmo::DumpKeys(FILE* file)
{
    GUARD("cObjEntityAmmo::DumpKeys");
    // s_classKeys is a static member, so the name is bound to this class at compile time. That is
    // why each calibre needs its own DumpKeys, even though the bodies look alike.
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

int cObjEntityAmmo::ParseKey(const char* key, const char* value)
{
    GUARD("cObjEntityAmmo::ParseKey");
    // Ammunition adds no keys of its own; the item's result is passed back unchanged.
    return cObjEntityItem::ParseKey(key, value);
    UNGUARD;
}

// Reads in the order Save writes: the item's part first, then this class's table. If the item part
// fails, the method returns 0 before touching the fields here. The calibre classes override
// neither method, so all of them are stored under the name cObjEntityAmmo.
int cObjEntityAmmo::Load(FILE* file)
{
    GUARD("cObjEntityAmmo::Load");
    if (!cObjEntityItem::Load(file))
        return 0;
    return LoadFields(file, "cObjEntityAmmo", this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

int cObjEntityAmmo::Save(FILE* file)
{
    GUARD("cObjEntityAmmo::Save");
    if (!cObjEntityItem::Save(file))
        return 0;
    // Must pass the same name, table and count as Load, and come after the item's part, or the two
    // sides no longer agree on the layout.
    return SaveFields(file, "cObjEntityAmmo", this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

void cObjEntityAmmo::EnumEntities(cList<cObjEntity*>* list)
{
    GUARD("cObjEntityAmmo::EnumEntities");
    // The item adds its own entries before this class's table is walked. The leading :: on the
    // next call is required: inside a method the bare name finds the member EnumEntities, which
    // takes one argument, and the four-argument call would not compile.
    cObjEntityItem::EnumEntities(list);
    ::EnumEntities(list, this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

// The plain ammunition item has no model. Spawn still calls this method, and the calibres override
// it to load theirs.
void cObjEntityAmmo::Precache() {}

void cObjEntityAmmo::Spawn()
{
    GUARD("cObjEntityAmmo::Spawn");
    SetID();
    SetItemType();
    // A virtual call, so one Spawn serves all the calibres and each loads its own pack model.
    // Slugs get the buckshot's and the detonator the radio bomb's, because those two do not
    // override Precache.
    Precache();
    UNGUARD;
}

void cObjEntityAmmo::InisPhysics()
{
    GUARD("cObjEntityAmmo::InisPhysics");
    // Cleared before the item's set-up runs, so that set-up sees a zero rotation and any angle
    // given to the pack earlier is dropped.
    m_angle.Set(0.0f, 0.0f, 0.0f);
    cObjEntityItem::InisPhysics();
    UNGUARD;
}

void cObjEntityAmmo::Drop()
{
    GUARD("cObjEntityAmmo::Drop");
    cObjEntityItem::Drop();
    UNGUARD;
}

// Scans the weapon definitions in index order and returns the pack size of the first match. The
// name searched for is that of the object's real class, so a slug looks for ammo_12GSlug and not
// for its parent's ammo_12G00.
int cObjEntityAmmo::GetDefaultPack()
{
    GUARD("cObjEntityAmmo::GetDefaultPack");
    // Without game data the answer is the same -1 as for a class with no definition, so callers
    // cannot tell the two cases apart.
    if (!g_gameData)
        return -1;
    const char* scriptName = GetReplicator()->m_scriptName;
    for (int i = 0; i < g_gameData->GetWeaponCount(); ++i)
    {
        const tGameWeapon* def = g_gameData->GetWeapon(i);
        // An ammunition definition names itself as its ammo type, while a weapon names the id of
        // what it fires. With id 44 and ammo type 44 an entry passes this test; with id 10 and
        // ammo type 44 it is skipped. Empty slots are skipped too, and the class name must match
        // exactly, including case.
        if (def && def->m_id == def->m_ammoType && strcmp(def->m_class, scriptName) == 0)
            return def->m_packBullets;
    }
    return -1;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The calibres.

namespace
{
// Filled by position from the trailing macro arguments, so this field order is also the argument
// order of ZR_CALIBRE and ZR_EXPLOSIVE_CALIBRE. Brace initialisation rejects a constant type code
// that does not fit in uint8_t, so a code above 255 fails to compile.
struct tCalibreValues
{
    uint8_t m_type;
    float m_amount;
    float m_range;
    float m_airFriction;
    const tBallistics* m_tables; // null for the explosives
};

// Writes all six calibre fields on every call, so a derived constructor can call it again and
// nothing of its parent's calibre remains. It leaves m_lookups alone.
void SetCalibre(cObjEntityAmmo& ammo, const tCalibreValues& v)
{
    ammo.m_bulletT = v.m_type;
    ammo.m_fInflictedDamageAmount = v.m_amount;
    ammo.m_fRange = v.m_range;
    ammo.m_airFriction = v.m_airFriction;
    ammo.m_nInflictedDamageType = 1;
    // Copies the tables by value, so each object carries a full set and a change to one object
    // cannot reach the shared constants. A null pointer gives empty tables.
    ammo.m_ballistics = v.m_tables ? *v.m_tables : tBallistics{};
}
} // namespace

// The parts every calibre needs, whoever writes its constructor. The parent argument must be the
// direct base class: it links the class keys and receives ParseKey, so naming a more distant class
// would skip the one between. Used directly by slugs and the detonator, which have their own
// constructors and inherit Precache.
#define ZR_CALIBRE_COMMON(cls, parent, script, kind, description)                                  \
    cEntityReplicator cls::s_replicator = {#cls,        static_cast<int32_t>(sizeof(cls)),         \
                                           script,      -1,                                        \
                                           nullptr,     nullptr,                                   \
                                           kind,        0xFF0000,                                  \
                                           description, ""};                                       \
    cEntityClassKeys cls::s_classKeys(&cls::s_replicator, &parent::s_classKeys, 1.0f, 1.0f, 1.0f,  \
                                      -1.0f, -1.0f, -1.0f);                                        \
    cObjEntity* Create##cls()                                                                      \
    {                                                                                              \
        GUARD("Create" #cls);                                                                      \
        return SNEW cls;                                                                           \
        UNGUARD;                                                                                   \
    }                                                                                              \
    cEntityReplicator* cls::GetReplicator()                                                        \
    {                                                                                              \
        return &s_replicator;                                                                      \
    }                                                                                              \
    void cls::DumpKeys(FILE* file)                                                                 \
    {                                                                                              \
        GUARD(#cls "::DumpKeys");                                                                  \
        DumpClassKeys(file, s_classKeys);                                                          \
        UNGUARD;                                                                                   \
    }                                                                                              \
    int cls::ParseKey(const char* key, const char* value)                                          \
    {                                                                                              \
        GUARD(#cls "::ParseKey");                                                                  \
        return parent::ParseKey(key, value);                                                       \
        UNGUARD;                                                                                   \
    }

// For calibres directly under cObjEntityAmmo. The arguments after the model become the braces of
// tCalibreValues. The class also needs its declaration in the header, and a bullet calibre needs
// an entry in ClassifyLookups to use the inline lookups.
#define ZR_CALIBRE(cls, script, kind, description, model, ...)                                     \
    ZR_CALIBRE_COMMON(cls, cObjEntityAmmo, script, kind, description)                              \
    cls::cls()                                                                                     \
    {                                                                                              \
        SetCalibre(*this, tCalibreValues{__VA_ARGS__});                                            \
    }                                                                                              \
    void cls::Precache()                                                                           \
    {                                                                                              \
        GUARD(#cls "::Precache");                                                                  \
        TryLoadModel(model);                                                                       \
        UNGUARD;                                                                                   \
    }

// Ignores zone, armour and speed and answers with the flat amount. These classes must stay out of
// the ClassifyLookups list: on the table route BulletDamage would read their empty tables instead
// of returning, say, the rocket's 100.
#define ZR_EXPLOSIVE_CALIBRE(cls, script, kind, description, model, ...)                           \
    ZR_CALIBRE(cls, script, kind, description, model, __VA_ARGS__)                                 \
    float cls::GetInflictedDamageAmount(int, int, float)                                           \
    {                                                                                              \
        return m_fInflictedDamageAmount;                                                           \
    }

// Reads as type 44, amount 25, range 0, air friction 1.98 and the 762X51 tables. The bullets' 25
// is not what GetInflictedDamageAmount returns, since that answer comes from the tables; for the
// explosives further down, the same position holds the amount they do return.
ZR_CALIBRE(cObjAmmo762X51, "ammo_762X51", 2, "ammo_762X51", "objects/weapons/ammo76251/ammo.model",
           44, 25.0f, 0.0f, 1.98f, &kBallistics762X51)
ZR_CALIBRE(cObjAmmo556X45, "ammo_556X45", 2, "ammo_556X45", "objects/weapons/ammo55645/ammo.model",
           42, 25.0f, 0.0f, 3.0f, &kBallistics556X45)
ZR_CALIBRE(cObjAmmo12G00, "ammo_12G00", 2, "ammo_12G00", "objects/weapons/ammo12Gau/ammo.model", 40,
           25.0f, 0.0f, 4.5f, &kBallistics12G00)
ZR_CALIBRE(cObjAmmo762X39, "ammo_762X39", 2, "ammo_762X39", "objects/weapons/ammo76239/ammo.model",
           46, 25.0f, 0.0f, 2.76f, &kBallistics762X39)
ZR_CALIBRE(cObjAmmo9X19, "ammo_9X19", 2, "ammo_9X19", "objects/weapons/ammo919/ammo.model", 48,
           25.0f, 0.0f, 1.98f, &kBallistics9X19)
ZR_CALIBRE(cObjAmmo357SIG, "ammo_357SIG", 1, "ammo_357SIG", "objects/weapons/ammo357/ammo.model",
           50, 25.0f, 0.0f, 2.76f, &kBallistics357SIG)
ZR_EXPLOSIVE_CALIBRE(cObjAmmoRPG, "ammo_RPG", 2, "ammo_RPG",
                     "objects/weapons/ammoMissile/ammo.model", 56, 100.0f, 11.0f, 2.0f, nullptr)
ZR_EXPLOSIVE_CALIBRE(cObjAmmoGrenade, "ammo_grenade", 2, "ammo_grenade",
                     "objects/weapons/ammoGrenade/ammo.model", 70, 100.0f, 8.0f, 2.0f, nullptr)
ZR_EXPLOSIVE_CALIBRE(cObjAmmoLaserBomb, "ammo_laserbomb", 1, "ammo_laserbomb",
                     "objects/weapons/ammoExplo/ammo.model", 72, 100.0f, 11.0f, 2.0f, nullptr)
ZR_EXPLOSIVE_CALIBRE(cObjAmmoRadioBomb, "ammo_radiobomb", 2, "ammo_radiobomb",
                     "objects/weapons/ammoExplo/ammo.model", 76, 100.0f, 11.0f, 2.0f, nullptr)
ZR_EXPLOSIVE_CALIBRE(cObjAmmo40G, "ammo_40G", 2, "ammo_40G", "objects/weapons/ammo40mmG/ammo.model",
                     60, 100.0f, 8.0f, 2.0f, nullptr)
ZR_EXPLOSIVE_CALIBRE(cObjAmmoAALauncher, "ammo_aalauncher", 1, "ammo_aalauncher",
                     "objects/weapons/ammoMissile/ammo.model", 62, 100.0f, 11.0f, 2.0f, nullptr)
ZR_EXPLOSIVE_CALIBRE(cObjAmmoLaserDesignator, "ammo_laserdesignator", 2, "ammo_laserdesingator",
                     "objects/weapons/ammo/ammo.model", 64, 250.0f, 15.0f, 2.0f, nullptr)

ZR_CALIBRE_COMMON(cObjAmmo12GSlug, cObjAmmo12G00, "ammo_12GSlug", 1, "ammo_12GSlug")
cObjAmmo12GSlug::cObjAmmo12GSlug()
{
    // The buckshot constructor has already run and set type 40 with its own tables; this call
    // replaces all of it, leaving type 90, amount 50, range 0, friction 3.75 and the slug tables.
    SetCalibre(*this, tCalibreValues{90, 50.0f, 0.0f, 3.75f, &kBallistics12GSlug});
}

// The radio bomb as parent also supplies the flat damage override, so the detonator answers 100
// whatever the zone, armour or speed.
ZR_CALIBRE_COMMON(cObjAmmoRadioDetonator, cObjAmmoRadioBomb, "ammo_detonator", 1, "ammo_detonator")
cObjAmmoRadioDetonator::cObjAmmoRadioDetonator()
{
    // Only the type code changes, from the 76 set by the radio bomb's constructor; amount 100,
    // range 11, friction 2 and the empty tables stay as that constructor left them.
    m_bulletT = 105;
}

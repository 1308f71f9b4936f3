// The character's class data, life, per-frame update and queries.
#include "objects/character/Character.h"

#include "entity/ObjManager.h"
#include "entity/SaveLoad.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "model/Bone.h"
#include "model/MeshModel.h"
#include "model/ModelData.h"
#include "objects/EntityServer.h"
#include "objects/character/CharacterInternal.h"
#include "objects/weapon/EntityWeapon.h"
#include "physics/PhysObj.h"
#include "physics/PhysicsObject.h"
#include "render/Render.h"
#include "world/bsp/BspTree.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// Class data.

cEntityReplicator cObjCharacter::s_replicator = {
    "cObjCharacter",
    static_cast<int32_t>(sizeof(cObjCharacter)),
    "obj_character",
    -1,
    nullptr,
    nullptr,
    1,
    0xFFFFFF,
    "base character implementation",
    "",
};

// Must stay above s_characterKeyCount. Within one source file, dynamic initialisation runs from
// top to bottom, and RegisterCharacterKeys adds to the m_keys list of this object while the
// program is still starting.
cEntityClassKeys cObjCharacter::s_classKeys(&cObjCharacter::s_replicator,
                                            &cObjEntityModel::s_classKeys, 1.2f, 3.6f, 1.2f, -1.2f,
                                            -3.6f, -1.2f);

float cObjCharacter::s_leanSpeed = 70.0f;
float cObjCharacter::s_leanLimit = 27.0f;

// The dead bones are saved whole: ten records of position and angles, twenty vectors.
SAVE_TABLE_BEGIN
const tSaveVar cObjCharacter::s_saveTable[] = {
    SAVE_VAR(SAVE_INT, cObjCharacter, m_nCharacterId, 1, 4),
    SAVE_VAR(SAVE_BOOL, cObjCharacter, m_bCrouch, 1, 4),
    SAVE_VAR(SAVE_BOOL, cObjCharacter, m_bPrevCrouch, 1, 4),
    SAVE_VAR(SAVE_BOOL, cObjCharacter, m_bWeep, 1, 4),
    SAVE_VAR(SAVE_BOOL, cObjCharacter, m_bPrevWeep, 1, 4),
    SAVE_VAR(SAVE_BOOL, cObjCharacter, m_bFly, 1, 4),
    SAVE_VAR(SAVE_BOOL, cObjCharacter, m_bNoClip, 1, 4),
    SAVE_VAR(SAVE_INT, cObjCharacter, m_gunIndex, 1, 4),
    SAVE_VAR(SAVE_INT, cObjCharacter, m_lastWeaponPos, 1, 4),
    SAVE_VAR(SAVE_BOOL, cObjCharacter, m_bWeaponActive, 1, 4),
    SAVE_VAR(SAVE_BOOL, cObjCharacter, m_bPrevWeaponActive, 1, 4),
    SAVE_VAR(SAVE_BOOL, cObjCharacter, m_bMenuAgent, 1, 4),
    SAVE_VAR(SAVE_INT, cObjCharacter, m_moveState, 1, 4),
    SAVE_VAR(SAVE_INT, cObjCharacter, m_newWeapon, 1, 4),
    SAVE_VAR(SAVE_INT, cObjCharacter, m_nWalkMode, 1, 4),
    SAVE_VAR(SAVE_INT, cObjCharacter, m_nWalkFlags, 1, 4),
    SAVE_VAR(SAVE_ENTITIES, cObjCharacter, m_noWeapon, 1, 4),
    SAVE_VAR(SAVE_ENTITY_LIST, cObjCharacter, m_items, 1, 4),
    SAVE_VAR(SAVE_RAW, cObjCharacter, m_deathSoundIndex, 1, 4),
    SAVE_VAR(SAVE_RAW, cObjCharacter, m_landSoundIndex, 1, 24),
    SAVE_VAR(SAVE_INT, cObjCharacter, m_nHits, 1, 4),
    SAVE_VAR(SAVE_INT, cObjCharacter, m_nShotsFired, 1, 4),
    SAVE_VAR(SAVE_INT, cObjCharacter, m_nHostilesNeutralized, 1, 4),
    SAVE_VAR(SAVE_INT, cObjCharacter, m_nCiviliansKilled, 1, 4),
    SAVE_VAR(SAVE_INT, cObjCharacter, m_nExplosivesUsed, 1, 4),
    SAVE_VAR(SAVE_INT, cObjCharacter, m_nExplosivesKills, 1, 4),
    SAVE_VAR(SAVE_INT, cObjCharacter, m_bombCounter, 1, 4),
    SAVE_VAR(SAVE_RAW, cObjCharacter, m_splashSound, 1, 12),
    SAVE_VAR(SAVE_INT8, cObjCharacter, m_nHudItems, 1, 1),
    SAVE_VAR(SAVE_BOOL, cObjCharacter, m_bPicked, 1, 4),
    SAVE_VAR(SAVE_FLOAT, cObjCharacter, m_totalWeight, 1, 4),
    SAVE_VAR(SAVE_BOOL, cObjCharacter, m_bCanRun, 1, 4),
    SAVE_VAR(SAVE_BOOL, cObjCharacter, m_bTired, 1, 4),
    SAVE_VAR(SAVE_BOOL, cObjCharacter, m_delEmptyWeapons, 1, 4),
    SAVE_VAR(SAVE_VECTOR, cObjCharacter, m_deadBones, 20, 240),
};
SAVE_TABLE_END
const int cObjCharacter::s_saveTableCount =
    static_cast<int>(sizeof(s_saveTable) / sizeof(s_saveTable[0]));

// The m_deadBones row of the save table gives its size as the literals 20 and 240, twenty vectors
// of 12 bytes. If the array changes size, this stops the build until the row is changed with it.
static_assert(sizeof(cObjCharacter::m_deadBones) == 240, "ten dead bones of 24 bytes");

namespace
{
// The character model table: 98 male and 30 female rows, ages from 15 to 70. Every row's folder
// holds its own model script.
struct tModelTable
{
    char m_folders[kCharacterModels][16]; // room for any int the format may be given
    tCharacterModel m_rows[kCharacterModels];
    tModelTable()
    {
        // Males and females are numbered separately from 1, so a folder number is not the row
        // number. Row 0 is m001, row 83 is f001, row 112 is f030, and row 113 carries on the male
        // count with m084.
        int male = 0, female = 0;
        for (int row = 0; row < kCharacterModels; ++row)
        {
            // Rows 83 to 112 are the female models; the player's default row 113 is male.
            const bool isFemale = row >= 83 && row <= 112;
            snprintf(m_folders[row], sizeof m_folders[row], isFemale ? "f%03d" : "m%03d",
                     isFemale ? ++female : ++male);
            // The row points into m_folders of the same object, so a copied table would still
            // refer to the strings of the one it was copied from.
            m_rows[row].m_folder = m_folders[row];
            m_rows[row].m_sex = isFemale ? 2 : 1;
            // The remainder is 0 to 55, which gives ages 15 to 70. For row 83, 83 * 37 = 3071, the
            // remainder by 56 is 47, and the age is 62.
            m_rows[row].m_age = 15 + (row * 37) % 56;
        }
    }
};

// Built on the first call rather than as a global, because ModelChoices already reads it during
// static initialisation. It lives until the program ends, so folder pointers taken from it stay
// usable.
const tModelTable& ModelTable()
{
    static const tModelTable table;
    return table;
}

// Builds the choices of the "model" key from the last row to the first, since each new element is
// put in front of the list it is given. The values are the row plus one, which leaves 0 free for
// "Random" at the head.
tItemListElement* ModelChoices()
{
    tItemListElement* list = nullptr;
    for (int row = kCharacterModels - 1; row >= 0; --row)
        list = NewItemListElement(row + 1, GetCharacterModel(row).m_folder, list);
    return NewItemListElement(0, "Random", list);
}

cKeyChoiceProperty s_keyModel("model", "model", 0, ModelChoices());
cKeyChoiceProperty s_keyFlashLight("flashlight", "flashlight on/off", 0,
                                   NewItemListElement(0, "Off",
                                                      NewItemListElement(1, "On", nullptr)));

// Returns the count only so that a static constant can be initialised from it, which makes the
// registration run at start-up. Both key objects are defined above that constant and so exist by
// then.
int RegisterCharacterKeys()
{
    cKeyList& keys = cObjCharacter::s_classKeys.m_keys;
    keys.Add(&s_keyModel);
    keys.Add(&s_keyFlashLight);
    return keys.Count();
}
const int s_characterKeyCount = RegisterCharacterKeys();

// The round-robin row of the characters whose "model" key is 0 (random).
int s_nextRandomRow = 0;

// The first water-leaf contents.
inline constexpr int kWaterContents = 1;
} // namespace

// Takes a zero-based row, not the value of the "model" key, which is one higher. A row outside the
// table gives row 0, so the result always refers to a real row.
const tCharacterModel& GetCharacterModel(int row)
{
    const tModelTable& table = ModelTable();
    if (row < 0 || row >= kCharacterModels)
        row = 0;
    return table.m_rows[row];
}

// Turns a landing speed into health points. The curve is a parabola with its lowest point at about
// 7.75, so damage only rises from there: about 10 at 7.75, 29 at 10, 78 at 12, and the cap of 100
// from roughly 12.7 on.
float FallDamageOfSpeed(float v)
{
    // Written as a negated comparison so that a NaN speed also gives no damage.
    if (!(v >= 7.75f))
        return 0.0f;
    const float damage = 3.7484381f * v * v - 58.100792f * v + 235.14056f;
    return damage < 100.0f ? damage : 100.0f;
}

cObjEntity* CreatecObjCharacter()
{
    GUARD("CreatecObjCharacter");
    return SNEW cObjCharacter;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Life.

cObjCharacter::cObjCharacter()
    : m_jumpState(0), m_jumpBone(nullptr), m_nCharacterId(0), m_bCrouch(0), m_bPrevCrouch(0),
      m_bWeep(0), m_bPrevWeep(0), m_bFly(0), m_bNoClip(0), m_gunIndex(255), m_lastWeaponPos(-1),
      m_bWeaponActive(0), m_bPrevWeaponActive(0), m_bFlashLight(0), m_bMenuAgent(0),
      m_modelFolder(""), m_nSex(1), m_nAge(30), m_bPicked(0), m_nHudItems(0), m_nHits(0),
      m_nShotsFired(0), m_nHitsTaken(0), m_nCiviliansKilled(0), m_nHostilesNeutralized(0),
      m_nExplosivesUsed(0), m_nExplosivesKills(0), m_totalWeight(0.0f), m_bPathDriven(0),
      m_noWeapon(nullptr), m_moveState(-1), m_items(nullptr), m_newWeapon(-1),
      m_nWalkMode(WALK_MODE_WALK), m_nWalkFlags(0), m_deadBones{}, m_hitPoint(0, 0, 0),
      m_hitDir(0, 0, 0), m_bombCounter(0), m_probePos(0, 0, 0), m_fSplashTimer(0.0f), m_bInWater(0),
      m_prevPos(0, 0, 0), m_lastContents(0xFFFF), m_pickSoundIndex(-1), m_dropSoundIndex(-1),
      m_bTired(0), m_bCanRun(1), m_bTouchPick(0), m_bHudItemsRequest(0), m_delEmptyWeapons(0)
{
    GUARD("cObjCharacter::cObjCharacter");
    // -1 marks a sound that is not loaded. The indices keep it when LoadSounds finds no server or
    // a file fails to load.
    for (int32_t& s : m_splashSound)
        s = -1;
    for (int32_t& s : m_weaponChangeSoundIndex)
        s = -1;
    for (int32_t& s : m_fallDamageSoundIndex)
        s = -1;
    for (int32_t& s : m_landSoundIndex)
        s = -1;
    m_deathSoundIndex = -1;
    snprintf(m_lastWeaponName, sizeof m_lastWeaponName, "%s", "weapon_none");
    m_pos.Set(0.0f, 0.0f, 0.0f);
    m_health = m_baseHealth = 100.0f;
    m_properties |= 0x444;
    m_flags |= 0x10;
    m_nUpdateCount = 0;
    // A character that bumps into an AI is walked around, not planned around.
    m_bNoNodeBlock = 1;

    // The body is placed by its centre and the character by its feet, so SetPos and
    // LinkWithPhysics add the body's m_dimensions.y when they go from one to the other.
    cPhysicsObject* body = SNEW cPhysicsObject(10.0f, 0);
    m_physModel = body;
    body->SetDimensions1(0.3f, 0.85f, 0.3f);
    body->SetMass(80.0f);
    // Kept upright: a player body takes no turning.
    body->MakePlayer(1);
    body->TestAllColisions();
    // OnCollision is a plain callback without an object of its own; it gets the character back
    // through the pointer stored here.
    body->m_entity = this;
    body->m_callbackData = this;
    body->m_colisionCallback = OnCollision;
    body->m_callbackFlags = 1;
    m_items = SNEW cList<cObjEntity*>(4, 1);
    UNGUARD;
}

// Gives up the bare-hands weapon first, then the inventory. The hand slot is only a second pointer
// to something held elsewhere, so it is emptied before its target is released and does not dangle.
cObjCharacter::~cObjCharacter()
{
    GUARD("cObjCharacter::~cObjCharacter");
    if (m_newWeapon < 0 || (m_noWeapon && m_item[0] == m_noWeapon))
        m_item[0] = nullptr;
    if (m_noWeapon)
    {
        if (m_item[0] == m_noWeapon)
            m_item[0] = nullptr;
        if (m_noWeapon->m_model)
            m_noWeapon->m_model->Unlink();
        m_noWeapon->InternalRelease();
        m_noWeapon = nullptr;
    }
    if (m_items)
    {
        // Works from the end so that no remaining entry has to shift. Each item leaves the list
        // before it is unhung and released, so the list never holds a released pointer.
        while (m_items->Count() > 0)
        {
            const int last = m_items->Count() - 1;
            cObjEntityItem* item = static_cast<cObjEntityItem*>(*m_items->Get(last));
            m_items->Remove(last);
            if (!item)
                continue;
            UnhangItem(item);
            item->InternalRelease();
        }
        SDELETE(m_items);
        m_items = nullptr;
    }
    UNGUARD;
}

cEntityReplicator* cObjCharacter::GetReplicator()
{
    return &s_replicator;
}

void cObjCharacter::DumpKeys(FILE* file)
{
    GUARD("cObjCharacter::DumpKeys");
    if (!s_classKeys.m_written)
        LogPrintf(LOG_SYSTEM, "exporting '%s'\n", s_replicator.m_scriptName);
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

// Returns 1 for a key it has dealt with, even when the value was out of range, and hands all other
// keys to the base class. The model value runs from 0 (random) to kCharacterModels inclusive,
// because it is the row plus one.
int cObjCharacter::ParseKey(const char* key, const char* value)
{
    GUARD("cObjCharacter::ParseKey");
    if (!key)
        return 0;
    if (TextEqualNoCase(key, s_keyModel.m_name))
    {
        const int model = s_keyModel.Read(value);
        if (model < 0 || model > kCharacterModels)
        {
            // A level's scripts are outside input: a row past the table takes a random model.
            LogPrintf(LOG_DATA,
                      "character '%s': model %d is out of range, a random model is used\n",
                      m_name ? m_name : "", model);
            m_nCharacterId = 0;
        }
        else
            m_nCharacterId = model;
        return 1;
    }
    if (TextEqualNoCase(key, s_keyFlashLight.m_name))
    {
        m_bFlashLight = s_keyFlashLight.Read(value);
        return 1;
    }
    return cObjEntityModel::ParseKey(key, value);
    UNGUARD;
}

// The base class reads its part first, in the same order as Save writes it. The two must stay in
// step, as each part starts where the other left off in the file.
int cObjCharacter::Load(FILE* file)
{
    GUARD("cObjCharacter::Load");
    if (!cObjEntityModel::Load(file))
        return 0;
    return LoadFields(file, "cObjCharacter", this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

int cObjCharacter::Save(FILE* file)
{
    GUARD("cObjCharacter::Save");
    if (!cObjEntityModel::Save(file))
        return 0;
    return SaveFields(file, "cObjCharacter", this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

// The character's own references are found through the save table, so a new entity field is listed
// here only once it has a row there.
void cObjCharacter::EnumEntities(cList<cObjEntity*>* list)
{
    GUARD("cObjCharacter::EnumEntities");
    cObjEntityModel::EnumEntities(list);
    ::EnumEntities(list, this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

// Returns the zero-based row, or -1 for a null or unknown name. Letter case does not matter:
// "F001" gives 83, while the "model" key for the same folder would be 84.
int cObjCharacter::GetCharacterIndexByName(const char* name)
{
    GUARD("cObjCharacter::GetCharacterIndexByName");
    if (!name)
        return -1;
    for (int row = 0; row < kCharacterModels; ++row)
        if (TextEqualNoCase(GetCharacterModel(row).m_folder, name))
            return row;
    return -1;
    UNGUARD;
}

// Chooses the model row, stores its data in the character and writes the path of the model script.
// Key value 84 becomes row 83 and gives "objects/models/f001/model.model". Value 0 takes the next
// row of a counter shared by all characters, so successive random characters differ until the
// table has been gone through.
void cObjCharacter::GetSkinName(char* buffer, int size)
{
    GUARD("cObjCharacter::GetSkinName");
    int row;
    if (m_nCharacterId == 0)
    {
        // The counter moves before it is used, so the first random character gets row 1; after the
        // last row it wraps to row 0.
        s_nextRandomRow = (s_nextRandomRow + 1) % kCharacterModels;
        row = s_nextRandomRow;
    }
    else
        row = m_nCharacterId - 1;
    if (row < 0 || row >= kCharacterModels)
        row = 0;
    TakeModelRow(row, buffer, size);
    UNGUARD;
}

void cObjCharacter::TakeModelRow(int row, char* buffer, int size)
{
    const tCharacterModel& model = GetCharacterModel(row);
    // The meaning of the field changes here: until now it held the key value (0 for random, else
    // row plus one), from here on it holds the zero-based row.
    m_nCharacterId = row;
    m_modelFolder = model.m_folder;
    m_nSex = model.m_sex;
    m_nAge = model.m_age;
    if (buffer && size > 0)
        snprintf(buffer, size_t(size), "objects/models/%s/model.model", model.m_folder);
}

// Needs m_nSex, so the model row must be taken first; Precache calls GetSkinName before this for
// that reason. Without a server nothing is loaded and the indices stay as they are.
void cObjCharacter::LoadSounds()
{
    cEntityServer* server = EntityServerOf(this);
    if (!server)
        return;
    auto load = [server](const char* file, int flags, float distance) -> int32_t
    {
        // The server reports a failed load as 0xFFFF in 16 bits, which is turned into the -1 used
        // by the index fields.
        const uint16_t index = server->svLoadSound(file, uint8_t(flags), distance, 1);
        return index == 0xFFFF ? -1 : int32_t(index);
    };
    char file[64];
    // One death sound is drawn per character at load time and kept: one of five for men, one of
    // three for women.
    if (m_nSex == 1)
        snprintf(file, sizeof file, "Dth\\%d.wav", rand() % 5 + 1);
    else
        snprintf(file, sizeof file, "Dth\\f%d.wav", rand() % 3 + 1);
    m_deathSoundIndex = load(file, 192, 3.0f);
    for (int i = 0; i < 3; ++i)
    {
        snprintf(file, sizeof file, "Rollover\\Water%d.wav", i + 1);
        m_splashSound[i] = load(file, 128, 2.4f);
    }
    m_pickSoundIndex = load("W\\pick.wav", 128, 2.4f);
    m_dropSoundIndex = load("W\\drop.wav", 128, 2.4f);
    m_weaponChangeSoundIndex[0] = load("W\\change1.wav", 128, 2.4f);
    m_weaponChangeSoundIndex[1] = load("W\\change2.wav", 128, 2.4f);
    for (int i = 0; i < 3; ++i)
    {
        // Files 1 to 3 are the male set and 4 to 6 the female one, so a woman's index 0 is
        // "FallDamage\4.wav".
        snprintf(file, sizeof file, "FallDamage\\%d.wav", (m_nSex == 2 ? 4 : 1) + i);
        m_fallDamageSoundIndex[i] = load(file, 255, 2.0f);
    }
    // The position in this list is the index into m_landSoundIndex. That array is saved as raw
    // data, so reordering the names changes what a stored position stands for.
    static const char* const kLand[6] = {"concrete", "default", "grass", "gravel", "metal", "wood"};
    for (int i = 0; i < 6; ++i)
    {
        snprintf(file, sizeof file, "Steps\\%s_land.wav", kLand[i]);
        m_landSoundIndex[i] = load(file, 210, 2.4f);
    }
}

// The order matters: GetSkinName picks the row and with it the sex, LoadModel needs the path it
// wrote, and LoadSounds needs the sex. The knife is spawned and placed before it goes into the
// inventory.
void cObjCharacter::Precache()
{
    GUARD("cObjCharacter::Precache");
    char skin[260];
    skin[0] = 0;
    GetSkinName(skin, sizeof skin);
    LoadModel(skin);
    SetMove(1);
    LoadSounds();
    if (cObjEntityItem* knife = CreateItemByName(this, "weapon_knife"))
    {
        knife->Spawn();
        PlaceAtOrigin(knife);
        AddItem(knife, 0);
    }
    UNGUARD;
}

// Precache comes first, so the model is there before the bare-hands weapon is put into slot 0. The
// character starts with empty hands, which m_newWeapon shows as -1.
void cObjCharacter::Spawn()
{
    GUARD("cObjCharacter::Spawn");
    Precache();
    if (cObjEntityItem* hands = CreateItemByName(this, "weapon_none"))
    {
        // If the created item turns out not to be a weapon, m_noWeapon stays null and the item is
        // released here, since nothing else would hold it.
        m_noWeapon = dynamic_cast<cObjEntityWeapon*>(hands);
        if (!m_noWeapon)
            hands->InternalRelease();
    }
    if (m_noWeapon)
    {
        m_noWeapon->SetObjParent(this);
        m_noWeapon->Spawn();
        SetItemToPos(0, m_noWeapon, 1);
        m_noWeapon->ForceIdle();
    }
    m_newWeapon = -1;
    UNGUARD;
}

// Takes the position of the feet. With a half height of 0.85, feet at height 2 put the body's
// centre at 2.85. Without a body only m_pos changes.
void cObjCharacter::SetPos(const cVector3& position)
{
    GUARD("cObjCharacter::SetPos");
    m_pos = position;
    if (!m_physModel || !m_physModel->m_body)
        return;
    const cVector3 centre = VectorAdd(position, cVector3(0.0f, m_physModel->m_dimensions.y, 0.0f));
    m_physModel->SetPosition(centre);
    // A body placed before (at its link) would only take the new position as a motion that the
    // next step undoes against its snapshots: a spawn or a teleport moves them too.
    cPhysObj* body = m_physModel->m_body;
    body->m_state->m_pos = centre;
    body->m_prevState->m_pos = centre;
    UNGUARD;
}

// Sets the body's position only while it has no physics manager; a body that is already linked
// keeps its own. m_colFlags is written after the base call so that this value is the one that
// stands.
void cObjCharacter::LinkWithPhysics(cPhysManager* manager)
{
    GUARD("cObjCharacter::LinkWithPhysics");
    // The body stands on its centre, the character on its feet.
    if (m_physModel && !m_physModel->m_physManager)
        m_physModel->SetPosition(
            VectorAdd(m_pos, cVector3(0.0f, m_physModel->m_dimensions.y, 0.0f)));
    cObjEntityModel::LinkWithPhysics(manager);
    if (m_physModel)
        m_physModel->m_colFlags = 4;
    UNGUARD;
}

void cObjCharacter::UpdateOrientation()
{
    GUARD("cObjCharacter::UpdateOrientation");
    // The body has a heading only while it follows its point list.
    if (m_physModel && !m_physModel->m_movementDone)
        m_angle.y = m_physModel->GetOrientation();
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The frame.

void cObjCharacter::Update(float frameTime)
{
    GUARD("cObjCharacter::Update");
    cObjEntityModel::Update(frameTime);
    m_fLadderTimer += frameTime;

    // Fall damage from the speed the body landed with.
    if (m_physModel && m_physModel->m_body)
    {
        // The landing speed stays in the body until it is cleared below, so clearing it makes one
        // landing hurt once. The pointers are tested again after Hurt because the hit may change
        // the body.
        const float v = m_physModel->m_body->m_damage;
        if (v >= 7.75f)
        {
            const cVector3 up(0.0f, 1.0f, 0.0f);
            Hurt(FallDamageOfSpeed(v), this, nullptr, m_pos, up, 1);
            if (m_physModel && m_physModel->m_body)
                m_physModel->m_body->m_damage = 0.0f;
        }
    }
    if (!(m_nWalkFlags & (WALK_MOVING | WALK_JUMPING)) && m_physModel)
        USER_IDLE(m_physModel);

    // The items are updated before the weapon change is examined, so an m_change raised during
    // their update is acted on in the same frame.
    for (int slot = 0; slot < kModelItemSlots; ++slot)
        if (m_item[slot])
            m_item[slot]->Update(frameTime);

    // Weapon change.
    cObjEntityItem* hand = GetHandItem();
    // A change happens in one of two ways. With nothing in slot 0 the chosen weapon is taken at
    // once; otherwise the swap waits until the weapon in hand raises m_change. In both cases the
    // light mask and flashlight are set again after SetWeapon.
    if (!m_item[0] && m_newWeapon >= 0)
    {
        SetWeapon(m_newWeapon);
        SetLightMask(255);
        ApplyFlashLight();
    }
    else if (hand && hand->m_change)
    {
        if (m_newWeapon != -1 && m_items)
            PlayChangeSound(GetInventoryItem(m_newWeapon));
        // Cleared before SetWeapon, which may replace what is in the hand, so the request is
        // carried out once and the pointer is not used afterwards.
        hand->m_change = 0;
        SetWeapon(m_newWeapon);
        SetLightMask(255);
        ApplyFlashLight();
        // A waiting head-up display request is granted only when the change ended with empty
        // hands; with a weapon chosen it stays pending.
        if (m_newWeapon == -1 && m_bHudItemsRequest)
        {
            m_bHudItemsRequest = 0;
            m_nHudItems |= 2;
        }
    }

    if (!m_bDead && m_physModel && (m_nWalkFlags & WALK_JUMPING))
        UpdateJump();
    // The clamp to exactly 0 matters, because UpdateWater compares the timer with 0.0f by
    // equality.
    if (m_fSplashTimer > 0.0f)
    {
        m_fSplashTimer -= frameTime;
        if (m_fSplashTimer < 0.0f)
            m_fSplashTimer = 0.0f;
    }
    UpdateWater(frameTime);

    if (m_delEmptyWeapons && m_items)
    {
        m_delEmptyWeapons = 0;
        // The index moves on only when the item is kept. After DeleteItem(1) the old item 2 sits
        // at position 1 and must be looked at next. The loop ends only because DeleteItem shortens
        // the list.
        for (int i = 0; i < m_items->Count();)
        {
            cObjEntityItem* item = GetInventoryItem(i);
            cObjEntityWeapon* weapon = AsWeapon(item);
            if (weapon &&
                (item->GetItemType() == ITEM_TYPE_EQUIPMENT ||
                 item->GetItemType() == ITEM_TYPE_EQUIPMENT_ONE) &&
                weapon->GetTotalAmmo(1) <= 0)
                DeleteItem(i);
            else
                ++i;
        }
    }
    UNGUARD;
}

// Makes two separate checks on a point 0.1 above the feet. The first keeps m_bInWater and sends an
// effect while the character moves in water; the second looks for the moment the water's face is
// crossed. Each measures from its own remembered position, so small steps add up until its
// threshold is reached.
void cObjCharacter::UpdateWater(float)
{
    GUARD("cObjCharacter::UpdateWater");
    cBspTree* tree = g_world;
    if (!tree)
        return;
    const cVector3 probe = VectorAdd(m_pos, cVector3(0.0f, 0.1f, 0.0f));
    // Both tests below ask for the contents of the same point: a walking character asks once,
    // and away from every water leaf (the most of a level) not even that.
    int probeContents = -2;
    auto contentsOfProbe = [&]
    {
        if (probeContents == -2)
        {
            const int leaf =
                tree->MayBeInContent(probe, kWaterContents) ? tree->GetLeaf(probe) : -1;
            probeContents = leaf >= 0 ? tree->m_leaves[leaf].m_content : 0;
        }
        return probeContents;
    };
    if (VectorSubtract(m_pos, m_probePos).Length() >= 0.02f)
    {
        // While the timer runs, m_probePos still moves on but the water is not asked for, so the
        // effect comes at most every 0.12 seconds. A character standing still keeps the last
        // m_bInWater.
        if (m_fSplashTimer == 0.0f)
        {
            if (contentsOfProbe() == kWaterContents)
            {
                m_fSplashTimer = 0.12f;
                m_bInWater = 1;
                if (cEntityServer* server = EntityServerOf(this))
                {
                    cVector3 ring;
                    server->SendFXPool(GetGunPos(ring), 1);
                }
            }
            else
                m_bInWater = 0;
        }
        m_probePos = m_pos;
    }
    // Measured from the last accepted position, not the last frame: four straight steps of 0.03
    // make 0.12 and trigger the check.
    const float moved = VectorSubtract(m_pos, m_prevPos).Length();
    if (moved >= 0.1f)
    {
        // Only water or not matters here: other contents pass for 0 away from the water.
        const int contents = contentsOfProbe();
        cEntityServer* server = EntityServerOf(this);
        if (server && contents != m_lastContents &&
            (contents == kWaterContents || m_lastContents == kWaterContents))
        {
            // The feet went through the water's face: a splash where they crossed it, and a
            // splash sound when going in.
            const cVector3 from = VectorAdd(m_prevPos, cVector3(0.0f, 0.1f, 0.0f));
            // Dividing by moved is possible because it is at least 0.1 here. The ray runs 0.2
            // beyond the new point, so a face lying right at the end of the step is still met.
            const cVector3 way = VectorScale(VectorSubtract(m_pos, m_prevPos), 1.0f / moved);
            tRayHit hit{};
            if (tree->RayHit(from, way, moved + 0.2f, &hit, 0xC35) && hit.m_kind == 3 &&
                (hit.m_contentBefore == kWaterContents || hit.m_contentAfter == kWaterContents))
            {
                server->SendFX(VectorAdd(hit.m_point, cVector3(0.0f, 0.008f, 0.0f)),
                               cVector3(-90.0f, 0.0f, 0.0f), 7);
                if (contents == kWaterContents)
                    server->SvSendPlaySound(m_splashSound[rand() % 3], hit.m_point, 100, 0, 3);
            }
        }
        m_lastContents = contents;
        m_prevPos = m_pos;
    }
    UNGUARD;
}

// GetGunPos repeats these two heights, and Draw subtracts 0.6 from this one to find the point the
// character leans about. Change them together.
float cObjCharacter::GetHeadHeight()
{
    return m_bCrouch ? 1.1f : 1.6f;
}

cVector3& cObjCharacter::GetGunPos(cVector3& out)
{
    const float h = m_bCrouch ? 1.1f : 1.6f;
    const float r = m_angle.z;
    if (r == 0.0f)
    {
        out = VectorAdd(m_pos, cVector3(0.0f, h, 0.0f));
        return out;
    }
    const float rr = r * kDegreesToRadians, y = m_angle.y * kDegreesToRadians;
    const float sr = sinf(rr), cr = cosf(rr), sy = sinf(y), cy = cosf(y);
    out = VectorAdd(m_pos, cVector3(-0.6f * cy * sr, h - 0.6f + 0.6f * cr, 0.6f * sy * sr));
    return out;
}

// A unit vector from pitch and yaw in degrees; roll has no part in it. Yaw 0 looks along +z, yaw
// 90 along +x, and a positive pitch looks down.
cVector3 cObjCharacter::GetViewDirection() const
{
    const float p = m_angle.x * kDegreesToRadians, y = m_angle.y * kDegreesToRadians;
    return cVector3(sinf(y) * cosf(p), -sinf(p), cosf(y) * cosf(p));
}

void cObjCharacter::Draw()
{
    GUARD("cObjCharacter::Draw");
    cObjEntityModel::Draw();
    if (!render)
        return;
    cVector3 gun;
    GetGunPos(gun);
    render->DrawLine3D(VectorAdd(m_pos, cVector3(0.0f, GetHeadHeight() - 0.6f, 0.0f)), gun,
                       0xFF00FF00);
    render->DrawDart(gun, cVector3(0.0f, 1.0f, 0.0f), 0xFFFF0000, 0.5f);
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Small queries.

const char* cObjCharacter::GetGunModel()
{
    cObjEntityWeapon* weapon = GetHandWeapon();
    return weapon ? weapon->m_weaponFile1ST : nullptr;
}

void cObjCharacter::OnCollision(void* self, void* other)
{
    GUARD("cObjCharacter::OnCollision");
    if (!self || !other)
        return;
    cObjEntity* character = static_cast<cObjEntity*>(self);
    const cVector3 zero(0.0f, 0.0f, 0.0f);
    character->OnHit(static_cast<cObjEntity*>(other), zero, zero);
    UNGUARD;
}

// Returns the state bits under mask 6, so a firing weapon gives 2, 4 or 6. Test the result against
// zero, not against 1.
int cObjCharacter::IsFiring()
{
    if (!HasWeaponArmed())
        return 0;
    cObjEntityWeapon* weapon = GetHandWeapon();
    return weapon ? int(weapon->m_state & 6) : 0;
}

// A weeping character cannot start to fire, since CanMove refuses. The two stop methods make no
// such test, so fire that began earlier can still be ended.
void cObjCharacter::FirePrimary()
{
    GUARD("cObjCharacter::FirePrimary");
    if (!CanMove())
        return;
    if (cObjEntityWeapon* weapon = GetHandWeapon())
        weapon->FirePrimary(1);
    UNGUARD;
}

void cObjCharacter::FireSecondary()
{
    GUARD("cObjCharacter::FireSecondary");
    if (!CanMove())
        return;
    if (cObjEntityWeapon* weapon = GetHandWeapon())
        weapon->FireSecondary();
    UNGUARD;
}

void cObjCharacter::StopPrimaryFire()
{
    GUARD("cObjCharacter::StopPrimaryFire");
    if (cObjEntityWeapon* weapon = GetHandWeapon())
        weapon->StopPrimary(1);
    UNGUARD;
}

void cObjCharacter::StopSecondaryFire()
{
    GUARD("cObjCharacter::StopSecondaryFire");
    if (cObjEntityWeapon* weapon = GetHandWeapon())
        weapon->StopSecondary();
    UNGUARD;
}

// Does nothing while bare hands are chosen (-1). Unlike StopPrimaryFire, it also cuts the weapon's
// sound.
void cObjCharacter::ForceWeaponStop()
{
    GUARD("cObjCharacter::ForceWeaponStop");
    if (m_newWeapon == -1)
        return;
    if (cObjEntityWeapon* weapon = GetHandWeapon())
    {
        weapon->StopPrimary(1);
        weapon->StopSound();
    }
    UNGUARD;
}

void cObjCharacter::SetRecul(int flag)
{
    GUARD("cObjCharacter::SetRecul");
    if (cObjEntityWeapon* weapon = GetHandWeapon())
        weapon->SetRecul(flag);
    UNGUARD;
}

// Casts a ray from the gun position along the forward row of the view matrix and returns the
// entity only if it is the first thing met; a wall in between gives null.
cObjEntity* cObjCharacter::GetTargetedEntity(float range)
{
    GUARD("cObjCharacter::GetTargetedEntity");
    if (!g_world)
        return nullptr;
    cVector3 start;
    GetGunPos(start);
    const cMatrix3 view = EntityAnglesToMatrix(m_angle);
    const cVector3 dir(view.m[2][0], view.m[2][1], view.m[2][2]);
    tRayHit hit{};
    if (g_world->RayHit(start, dir, range, &hit, 0x201) == 1 && hit.m_kind == BSP_HIT_ENTITY)
    {
        ASSERT(hit.m_entity != nullptr);
        return hit.m_entity;
    }
    return nullptr;
    UNGUARD;
}

// Finds a place on the floor where the player is looking. One ray goes up to 60 units along the
// view, a second goes down from its end. Returns 0 and leaves out unchanged when the aim hits
// something of another kind or there is no world or brush floor within 60 units below.
int cObjCharacter::GetTargetPoint(cVector3& out)
{
    GUARD("cObjCharacter::GetTargetPoint");
    if (!g_world)
        return 0;
    cVector3 gun;
    GetGunPos(gun);
    const cVector3 dir = GetViewDirection();
    tRayHit hit{};
    const int r = g_world->RayHit(gun, dir, 60.0f, &hit, 0x605);
    if (r == -1)
        return 0;
    cVector3 candidate;
    if (r == 1)
    {
        if (hit.m_kind != BSP_HIT_WORLD && hit.m_kind != BSP_HIT_BRUSH &&
            hit.m_kind != BSP_HIT_ENTITY)
            return 0;
        // Steps back half a unit so that the downward ray starts in front of the surface instead
        // of in it: a wall 10 units away gives a point 9.5 units away.
        candidate = VectorSubtract(hit.m_point, VectorScale(dir, 0.5f));
    }
    else
        candidate = VectorAdd(gun, VectorScale(dir, 60.0f));
    tRayHit floor{};
    if (g_world->RayHit(candidate, cVector3(0.0f, -1.0f, 0.0f), 60.0f, &floor, 0x605) == 1 &&
        (floor.m_kind == BSP_HIT_WORLD || floor.m_kind == BSP_HIT_BRUSH))
    {
        out = VectorAdd(floor.m_point, cVector3(0.0f, 0.5f, 0.0f));
        return 1;
    }
    return 0;
    UNGUARD;
}

// Gives the brightness, 0 to 1, of the surface within 20 units below the point. The strongest of
// the three colour bytes counts, not their average: 0x804020 gives 128 / 255, about 0.5. No
// surface, or a colour of -1, gives 0.
float GetLightOnPoint(const cVector3& point)
{
    GUARD("GetLightOnPoint");
    if (!g_world)
        return 0.0f;
    tRayHit hit{};
    if (g_world->RayHit(point, cVector3(0.0f, -1.0f, 0.0f), 20.0f, &hit, 0x401) != 1 ||
        hit.m_surface < 0)
        return 0.0f;
    int colour = 0;
    g_world->GetSurfaceColor(hit.m_surface, hit.m_point, &colour);
    if (colour == -1)
        return 0.0f;
    int brightest = (colour >> 16) & 0xFF;
    if (((colour >> 8) & 0xFF) > brightest)
        brightest = (colour >> 8) & 0xFF;
    if ((colour & 0xFF) > brightest)
        brightest = colour & 0xFF;
    // The factor is 1 / 255.
    return float(brightest) * 0.003921569f;
    UNGUARD;
}

int cObjCharacter::GetBonesCount()
{
    return (m_properties & kPropRagdoll) ? tRagdollPose::kBones : 0;
}

int cObjCharacter::GetDeadBonesCount()
{
    return m_bDead ? tRagdollPose::kBones : 0;
}

// Reads the live pose from the ragdoll, unlike GetDeadBones, which copies the stored one. The
// capacity counts bones, not bytes. The kind must be tested before the cast, since only kind 9 is
// treated as a cPhysHumanSoft.
int cObjCharacter::GetBones(void* records, int capacity)
{
    GUARD("cObjCharacter::GetBones");
    if (!m_bDead || !(m_properties & kPropRagdoll) || !records || capacity < GetBonesCount() ||
        !m_physModel || m_physModel->m_kind != 9)
        return 0;
    return static_cast<cPhysHumanSoft*>(m_physModel)
                   ->MeshBonesGetPos(static_cast<tRagdollPose*>(records))
               ? 1
               : 0;
    UNGUARD;
}

int cObjCharacter::GetDeadBones(void* records, int capacity)
{
    GUARD("cObjCharacter::GetDeadBones");
    if (!m_bDead || !records || capacity < GetDeadBonesCount())
        return 0;
    // Copies the full 240 bytes whatever the capacity beyond the minimum, so the caller's buffer
    // needs room for ten records of 24 bytes.
    memcpy(records, m_deadBones, sizeof m_deadBones);
    return 1;
    UNGUARD;
}

void cObjCharacter::ResetBombCounter()
{
    m_bombCounter = 0;
}

void cObjCharacter::IncBombCounter()
{
    ++m_bombCounter;
}

void cObjCharacter::DecBombCounter()
{
    if (m_bombCounter > 0)
        --m_bombCounter;
}

float cObjCharacter::GetTimeBombTimer()
{
    return -1.0f;
}

int cObjCharacter::GetCharacterStress()
{
    return 255;
}

void cObjCharacter::StopSound() {}

// Only leaves a request. The next Update removes the empty equipment and clears the flag, which is
// also saved, so a waiting request outlasts a save and load.
void cObjCharacter::SetDelEmptyWeapons()
{
    m_delEmptyWeapons = 1;
}

int cObjCharacter::CanMove()
{
    return m_bWeep ? 0 : 1;
}

int cObjCharacter::GetMoveState()
{
    return m_moveState;
}

void cObjCharacter::ApplyFlashLight()
{
    GUARD("cObjCharacter::ApplyFlashLight");
    LightsSetState("Flashlight", m_bFlashLight);
    UNGUARD;
}

// Slot 0 of the change sounds is for primary weapons, slot 1 for everything else. Returns -1 and
// stays silent for the knife, a null item or a missing server.
int cObjCharacter::PlayChangeSound(cObjEntityItem* incoming)
{
    GUARD("cObjCharacter::PlayChangeSound");
    cEntityServer* server = EntityServerOf(this);
    if (!server || !incoming || incoming->IsEntityKindOf("weapon_knife"))
        return -1;
    const int32_t sound =
        m_weaponChangeSoundIndex[incoming->GetItemType() == ITEM_TYPE_PRIMARY ? 0 : 1];
    return server->SvSendPlaySound(sound, m_id, VectorAdd(m_pos, cVector3(0.0f, 1.5f, 0.0f)), 100,
                                   0, 0);
    UNGUARD;
}

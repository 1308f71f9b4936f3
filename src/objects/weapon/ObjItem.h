#pragma once
// cObjEntityItem: the base of everything that can lie in a level and be carried by a character
// (weapons, ammunition, projectiles, thrown and sticky items, bombs). An item lies free with a
// small physics box of its own, or is held by a character (its holder, m_parent), whose
// inventory then owns its place and drives its updates. The base ties the item to its game-data
// definition (type, id, short name, pack sizes), picks it up by touch, keeps a short grace after
// a drop and removes abandoned items in multiplayer games.
//
// This header fixes the class's fields and the slot order of the thirteen virtual operations it
// adds after the model entity's; the item classes give the operations their bodies. Characters
// reach items only through these operations and fields. Server main thread only.

#include "objects/level/ObjEntityModel.h"

struct tGameWeapon;

// Item types of the game-data definitions, as the inventory treats them.
enum tItemType
{
    ITEM_TYPE_PRIMARY = 11,        // at most one is carried
    ITEM_TYPE_SIDEARM = 12,        // at most one is carried
    ITEM_TYPE_ARMOUR = 13,         // an armour entry of the game data
    ITEM_TYPE_EQUIPMENT = 14,      // equipment weapon or ammunition; takes an equipment place
    ITEM_TYPE_EQUIPMENT_ONE = 15,  // equipment weapon, one of each id
    ITEM_TYPE_EQUIPMENT_ITEM = 16, // equipment item; takes an equipment place
};

// The item id of a class without a game-data definition (and of the empty hands).
inline constexpr int kNoItemId = 255;

class cObjEntityItem : public cObjEntityModel
{
public:
    cObjEntityItem();

    // ---- overrides of the entity's and the model entity's operations ----
    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    int Load(FILE* file) override;
    int Save(FILE* file) override;
    void EnumEntities(cList<cObjEntity*>* list) override;
    ~cObjEntityItem() override;
    // Offers the item to the character that touched it, counts the drop grace and removes an
    // abandoned item in a multiplayer game.
    void Update(float frameTime) override;
    void Precache() override;
    void Spawn() override;
    void LinkWithPhysics(cPhysManager* manager) override;
    // A touch: remembers a character that may pick the item up.
    void OnHit(cObjEntity* other, const cVector3& point, const cVector3& direction) override;
    float GetDamageRange() override;

    // ---- virtual operations added after the model entity's, in slot order ----
    // Builds the item's own physics box.
    virtual void InisPhysics();
    // m_parent = entity; a null entity also clears m_oldParent.
    virtual void SetObjParent(cObjEntity* parent);
    // Takes damage amount and range from the parent weapon.
    virtual void TransferProperties();
    virtual int IsWeapon();
    virtual int IsAmmo();
    virtual int IsItem();
    virtual int IsPickable();
    virtual int GetID();
    // Marks the item as just dropped by its holder.
    virtual void Drop();
    // "defaultBullets" of the item's definition; -1 when none.
    virtual int GetDefaultPack();
    virtual void SetIDRirar(int id);
    // m_ID and the short name from the game data.
    virtual void SetID();
    virtual const char* GetItemName();

    // ---- non-virtual operations ----
    // m_itemType from the first definition of the item's script class name (-1 when none).
    void SetItemType();
    void SetItemTypeId(int type) { m_itemType = type; }
    int GetItemType() const { return m_itemType; }
    // Loads the item's model; a file that does not load (missing from a mod's data, broken)
    // leaves the item without a model and logs it: 1 when the model loaded.
    int TryLoadModel(const char* file);
    // The first game-data definition whose "id" equals the key, or null.
    static const tGameWeapon* GetClassDescriptor(int key);
    // The physics collision callback: a's OnHit (b) when both are present.
    static void OnCollision(void* a, void* b);

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;
    static const tSaveVar s_saveTable[];
    static const int s_saveTableCount;

    // ---- fields ----
    int32_t m_itemPos = -1;         // model item slot of the holder that holds it; -1 none
    int32_t m_change = 0;           // 1 once a put-away animation has ended
    cObjEntity* m_parent = nullptr; // the holder, or the launching weapon
    int32_t m_reviewed = 0;         // set by the inventory's information updates
    float m_fRemoveTimer = 0.0f;    // seconds lying free in a multiplayer game
    int32_t m_justDroped = 0;       // no pick-up by touch while set
    int32_t m_dropFrames = 0;       // updates counted since the drop
    int32_t m_droperID = -1;        // entity id of the character that dropped it
    char* m_shortName = nullptr;    // owned; "shortname" of the definition, or "Unknown"
    int32_t m_type = 0;
    int32_t m_pickable = 0;            // may be picked up by touch
    float m_fRange = 0.0f;             // damage range
    cObjEntity* m_oldParent = nullptr; // the character behind the launching weapon
    cObjEntity* m_picker = nullptr;    // the character that touched it this physics step
    int32_t m_pickerIdx = -1;          // entity id of m_picker
    int32_t m_pickerSerial = -1;       // its serial: another entity in that slot is no picker
    int32_t m_itemType = -1;           // tItemType; -1 without a definition
    int32_t m_ID = kNoItemId;          // game-data id
    int32_t m_mpRemove = 1;            // dropped and left in a multiplayer game: removed after 15 s
};

cObjEntity* CreatecObjEntityItem();

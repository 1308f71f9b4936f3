#pragma once
// cPrjEquipMultiplayer: the kit a multiplayer player will carry after his next respawn (the
// in-game host's equipment page): the character model with a turning preview, the primary weapon,
// the armour and two equipment items. The sidearm is not chosen: it is the game data's first
// sidearm when the team may carry it. Only what the server's restriction block allows the local
// player's team is offered; observers get nothing.
//
// It edits a copy of the six ids it was given (SetInfo). Because every selection posts its list's
// command, the copy holds only allowed ids once the dialog's first events have run. Accept writes
// the ids into the host's record and asks the host to close; Cancel and Escape mark the choice
// cancelled. Nothing is sent from here: the application hands the record to the client when the
// host closes. Its parent is the in-game host. Main thread only.

#include "menu/Profile.h"
#include "objects/GameRecords.h"
#include "ui/Dialog.h"

#include <cstdint>

class cComboBox;
class cListBox;
class cRenderWnd;

enum : int
{
    EQUIP_ID_DIALOG = 1239,
    EQUIP_ID_MODELS = 1229,
    EQUIP_ID_VIEW = 1230,
    EQUIP_ID_PRIMARY = 1225,
    EQUIP_ID_ARMOR = 1226,
    EQUIP_ID_EQUIPMENT1 = 1227,
    EQUIP_ID_EQUIPMENT2 = 1228,
};

enum : int
{
    EQUIP_CMD_ACCEPT = 510,
    EQUIP_CMD_CANCEL = 511,
    EQUIP_CMD_MODEL = 728,
    EQUIP_CMD_PRIMARY = 729,
    EQUIP_CMD_SIDEARM = 730,
    EQUIP_CMD_ARMOR = 731,
    EQUIP_CMD_EQUIPMENT1 = 732,
    EQUIP_CMD_EQUIPMENT2 = 733,
};

// The game data's weapon classes the dialog offers.
enum : int
{
    WEAPON_CLASS_PRIMARY = 11,
    WEAPON_CLASS_SIDEARM = 12,
    WEAPON_CLASS_ARMOR = 13,
    WEAPON_CLASS_EQUIPMENT = 14,
};

class cPrjEquipMultiplayer : public cDialog
{
public:
    // The choice's slots, in record order.
    enum : int
    {
        SLOT_MODEL = 0,
        SLOT_PRIMARY = 1,
        SLOT_SIDEARM = 2,
        SLOT_ARMOR = 3,
        SLOT_EQUIPMENT1 = 4,
        SLOT_EQUIPMENT2 = 5,
    };

    explicit cPrjEquipMultiplayer(cWnd* parent);
    ~cPrjEquipMultiplayer() override = default;

    void HandleEvent(tEvent* e) override;
    void CreateDlg() override;

    // Keeps the record's six ids; nothing else of it.
    void SetInfo(tRespawnEquipment record);
    void FillPrimary();
    void FillArmor();
    void FillEquipment();
    void FillModels();
    // The weapon index of the n-th allowed weapon of the class for the team; -1 for none.
    int FindIndexForSelectedWeapon(int n, int weaponClass) const;

    tRestrictions restrictions;
    int16_t choice[6];
    int32_t team;

private:
    void FillCombo(int id, int weaponClass, int16_t current);
    // The id of the weapon behind a combo's selection (item 0 is "none"), or -1.
    int16_t SelectedWeaponId(int id, int weaponClass);
    int WeaponMask() const;
    int ModelMask() const;
    cComboBox* Combo(int id);
};

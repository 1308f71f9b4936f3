#pragma once
// cPrjKitRestrictions: the host's choice of the weapons and equipment players may take into a
// hosted game, in games without teams and for each team: one row of check boxes per kit weapon
// of the game data (primary, sidearm, armour, equipment). The boxes hold the choice until Accept
// stores it in the profile's kit records (by weapon index) and saves the profile; an Accept that
// would leave a column empty asks first. Cancel and Escape store nothing. Opened over the
// multiplayer dialog. Main thread only.

#include "ui/Dialog.h"

class cWndScroller;

class cPrjKitRestrictions : public cDialog
{
public:
    static constexpr int kPanelId = 1203;
    static constexpr int kCheckIds[3] = {1200, 1201, 1202};
    static constexpr int kHeaderIds[3] = {1214, 1215, 1216};
    enum : int
    {
        CMD_ACCEPT = 712,
        CMD_HEADER = 717, // 717 .. 719, by column
        CMD_CHECK = 721,  // 721 .. 723, by column; nothing to do
    };

    explicit cPrjKitRestrictions(cWnd* parent);
    ~cPrjKitRestrictions() override;

    void CreateDlg() override;
    void HandleEvent(tEvent* e) override;

    // What each column's header sets next: 1 checks the column, 0 clears it.
    int m_headerRirar[3];

    // Whether a game-data weapon is kit (types 11 to 14) and gets a row.
    static bool IsKitWeapon(int index);
    // The row label of a kit weapon: "<shortname> (primary)" and so on.
    static void RowLabel(int index, char* text, int size);

private:
    cWndScroller* Panel();
    void Header(int column);
    void Accept();
    void Store();
    void SetHeaderCaption(int column);
};

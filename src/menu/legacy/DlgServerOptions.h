#pragma once
// cDlgServerOptions: the "Server Options: <game>" box of the multiplayer host page. It shows one
// of the four multiplayer game definitions of the game data (limits, rounds, scores and three
// switches) and on "Ok" writes what the player typed straight back into that record, where the
// next hosted game of that kind reads it; nothing goes to the profile or a file. A row the game
// does not offer is greyed, its entry disabled and stored as 0. "Cancel" and Escape close the box
// without storing. An index outside the four definitions builds nothing. Main thread only.

#include "ui/Dialog.h"

class cDlgServerOptions : public cDialog
{
public:
    enum : int
    {
        ID_LIMIT = 1169,
        ID_RESPAWN_CHECK = 1170,
        ID_RESPAWN = 1171,
        ID_TIME_CHECK = 1172,
        ID_TIME = 1173,
        ID_SUICIDE = 1185,
        ID_KILL = 1186,
        ID_TEAM_KILL = 1187,
        ID_OTHERS_KILL = 1188,
        ID_PLAYER_CAPTURE = 1189,
        ID_PLAYER_RETURN = 1190,
        ID_TEAM_CAPTURE = 1191,
        ID_TEAM_RETURN = 1192,
        ID_ROUNDS = 1193,
        ID_EMPTY_SHELLS = 1195,
        ID_IMPACT_FX = 1196,
        ID_WEAPON_IN_HAND = 1198,
    };
    enum : int
    {
        CMD_TIME = 593,
        CMD_RESPAWN = 594,
        CMD_OK = 595,
    };

    explicit cDlgServerOptions(cWnd* parent);

    using cDialog::CreateDlg;
    // --- added virtual operation: the game definition's index (0..3) ---
    virtual void CreateDlg(int game);
    void HandleEvent(tEvent* e) override;

    int m_nGame;

private:
    void SwitchRow(int check, int input, int value);
    void Store();
};

#pragma once
// cPrjModelRestictions: the host's choice of the character models players may wear, in games
// without teams and for each team, one row of check boxes per model record of the profile. The
// boxes hold the choice until Accept stores it in the profile's model records and saves the
// profile; Cancel and Escape store nothing. A model is worn by one team at most: checking its
// box of one team clears the other team's (the rule runs through the commands the boxes post, so
// a column toggle resolves every row in turn). Opened over the multiplayer dialog. Main thread
// only.

#include "ui/Dialog.h"

class cButton;
class cCheckButton;
class cWndScroller;

class cPrjModelRestictions : public cDialog
{
public:
    static constexpr int kPanelId = 1204;
    // The boxes' ids: no teams, SpecOps, Tango; the toggles' ids follow the same order.
    static constexpr int kCheckIds[3] = {1200, 1201, 1202};
    static constexpr int kToggleIds[3] = {1214, 1215, 1216};
    enum : int
    {
        CMD_ACCEPT = 713,
        CMD_TOGGLE_ALL = 717, // 717 .. 719, by column
        CMD_CHECK_ALL = 721,  // 721 .. 723, by column
    };

    explicit cPrjModelRestictions(cWnd* parent);
    ~cPrjModelRestictions() override;

    void CreateDlg() override;
    void HandleEvent(tEvent* e) override;

    // What each column's toggle sets next: 1 checks the whole column, 0 clears it.
    int m_toggleAll[3];

private:
    cWndScroller* Panel();
    // The column's boxes in row order.
    void Column(int column, cCheckButton** out, int* count, int capacity);
    void Toggle(int column);
    // The first row with both team boxes checked loses the other team's box.
    void OneTeamPerModel(int keepColumn);
    void Accept();
    void SetToggleCaption(int column);
};

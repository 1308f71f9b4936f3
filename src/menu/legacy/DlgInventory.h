#pragma once
// cDlgInventory: the in-game "Inventory" box over the four items the player carries. The player
// moves an equipment item to the other equipment cell or drags an item out to drop it; the load
// of the four cells follows. "Ok" writes the kept and the dropped items into the in-game host
// (its player and equipped cells) and marks the exchange accepted; "Cancel" and Escape only ask
// the host to close. Opened by the in-game host: CreateDlg, then SetDataFromGame with the host's
// player cells. Main thread only.

#include "menu/legacy/ItemCells.h"
#include "ui/Dialog.h"

class cDlgInventory : public cDialog
{
public:
    static constexpr int kGroupId = 1231;
    static constexpr int kLoadTextId = 1230;

    explicit cDlgInventory(cWnd* parent);
    ~cDlgInventory() override;

    void HandleEvent(tEvent* e) override;
    void Draw() override;
    void CreateDlg() override;

    void SetDataFromGame(const tItemInfo* records, int count);
    void GetDataFromDialog();
    void CalculateTotalWeight();

    tItemCell m_playerCells[kItemPlayerCells];
    tItemCell m_initialCells[kItemPlayerCells];
    int m_moveSource;
    float m_load;

private:
    // Follows the cells' windows after the toolkit moved an item; true when a cell changed.
    bool FollowWindows();
    // A drag the toolkit dropped onto a cell that held an item: that cell takes the moved item.
    bool TakeDropOnHeldCell(int x, int y);
};

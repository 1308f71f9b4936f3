#pragma once
// cDlgPickItem: the in-game box in which the player swaps items with the ground: his four cells
// above, three ground cells (a sidearm, two equipment items) below. The box moves the items
// itself: it starts a drag from an occupied cell and, on the release, moves the item into a
// suitable empty cell, tops up a weapon or an item from a matching ground item, gives a ground
// item back, or discards the player's item. "Ok" writes the player's, the ground's and the
// discarded items into the in-game host and marks the exchange accepted; "Cancel" and Escape only
// ask the host to close. Opened by the in-game host: CreateDlg, then SetDataFromGame with the
// host's player and ground cells. Main thread only.

#include "menu/legacy/ItemCells.h"
#include "ui/Dialog.h"

class cDlgPickItem : public cDialog
{
public:
    static constexpr int kGroundCells = 3;
    static constexpr int kDiscardCapacity = 7;
    static constexpr int kPlayerGroupId = 1221;
    static constexpr int kGroundGroupId = 1227;
    static constexpr int kLoadTextId = 1226;

    explicit cDlgPickItem(cWnd* parent);
    ~cDlgPickItem() override;

    void HandleEvent(tEvent* e) override;
    void Draw() override;
    void CreateDlg() override;

    void SetDataFromGame(const tItemInfo* player, int playerCount, const tItemInfo* ground,
                         int groundCount);
    void GetDataFromDialog();
    void CalculateTotalWeight();
    int MouseInPlayerCell(int x, int y);
    int MouseInGroundCell(int x, int y);

    tItemCell m_playerCells[kItemPlayerCells];
    tItemCell m_groundCells[kGroundCells];
    tItemCell m_discarded[kDiscardCapacity];
    int m_discardCount;
    int m_dragSide; // -1 none, 0 the player's row, 1 the ground's
    int m_dragCell;
    float m_grabOffset[2];
    float m_load;

private:
    void StartDrag(tItemCell& cell, int side, int index);
    // The release of a running drag; true when the load must be computed again.
    bool DropPlayerItem(int x, int y);
    bool DropGroundItem(int x, int y);
    // The target takes the source's item and its picture; the source empties.
    void Move(tItemCell& target, tItemCell& source);
    void Discard(const tItemCell& cell, int bullets);
    // Ends the drag without a drop, with the box's sound of that state when nothing dropped.
    void EndDragUndropped(int soundState);
};

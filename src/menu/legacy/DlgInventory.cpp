/*
 * Lets the player rearrange or drop the four carried items and reports the outcome to the in-game
 * host. A cell holds the item's data while its window carries the id that the toolkit's drag and
 * drop moves; HandleEvent brings the two back in step after presses and releases. CreateDlg must
 * come before SetDataFromGame, which fills the cells and keeps a snapshot of them in
 * m_initialCells. Ok compares the snapshot with the live cells to tell kept items from dropped
 * ones. m_moveSource remembers the cell that lost its item until another cell takes it over, and
 * is -1 otherwise.
 */
#include "menu/legacy/DlgInventory.h"

#include "foundation/debug/Guard.h"
#include "menu/GameMenu.h"
#include "menu/legacy/Legacy.h"
#include "ui/CheckButton.h"
#include "ui/Group.h"
#include "ui/StaticText.h"

#include <cstdio>

cDlgInventory::cDlgInventory(cWnd* parent) : cDialog(parent), m_moveSource(-1), m_load(0.0f)
{
    // CreateDlg builds the row from these cells before SetDataFromGame has filled them, so they
    // must already hold the empty item.
    for (int k = 0; k < kItemPlayerCells; ++k)
        m_playerCells[k] = m_initialCells[k] = EmptyItemCell();
}

cDlgInventory::~cDlgInventory()
{
    // Only the live cells own shader references; the snapshot's are set to -1 in SetDataFromGame,
    // so nothing is released twice.
    ItemReleaseShaders(m_playerCells, kItemPlayerCells);
}

void cDlgInventory::CreateDlg()
{
    GUARD("cDlgInventory::CreateDlg");
    SetWnd(100, 125, 440, 230, -1);
    // Ends a drag still running from before, so that its payload cannot land in the new cells.
    ItemEndDrag();
    LegacyBoxLook(this);
    SetImage(0, GetTex(19), 1);
    SetCommand(628, UI_EVENT_COMMAND, this);
    ExecuteDlg(this);
    LegacyToolTip(this);
    AddStripes(this, 204, 164, 180, 40);
    cButton* ok = LegacyButton(this, 188, 168, 96, 32, "Ok", "Ok", 629);
    cButton* cancel = LegacyButton(this, 304, 168, 96, 32, "Cancel", "Cancel", 628);
    static const int kNoIds[kItemPlayerCells] = {-1, -1, -1, -1};
    char load[32];
    snprintf(load, sizeof load, "%.2f pds", double(m_load));
    ItemMakePlayerRow(this, m_playerCells, kGroupId, kNoIds, 630, kLoadTextId, load);
    ok->SetTabOrder(0);
    cancel->SetTabOrder(1);
    m_tabCount = 2;
    m_focus = ok;
    m_selected = ok;
    ok->SetState(1);
    UNGUARD;
}

void cDlgInventory::SetDataFromGame(const tItemInfo* records, int count)
{
    GUARD("cDlgInventory::SetDataFromGame");
    int index[kItemPlayerCells];
    ItemClassify(records, count, index);
    // ItemClassify leaves a negative index for a cell that no record belongs to, and that cell
    // stays empty.
    for (int k = 0; k < kItemPlayerCells; ++k)
        if (index[k] >= 0)
            ItemFillCell(m_playerCells[k], records[index[k]]);
    ItemLoadShaders(m_playerCells, kItemPlayerCells);
    for (int k = 0; k < kItemPlayerCells; ++k)
    {
        m_initialCells[k] = m_playerCells[k];
        m_initialCells[k].shader = -1; // the references stay with the live cells
    }
    CalculateTotalWeight();
    ItemUpdateLoadText(this, kLoadTextId, m_load);
    UNGUARD;
}

void cDlgInventory::CalculateTotalWeight()
{
    m_load = ItemTotalWeight(m_playerCells);
}

// Compares each cell's id with its window's payload. Say cell 2 holds item 40 and it is moved to
// the empty cell 3: cell 2 sees -1, clears its id and becomes m_moveSource; cell 3 sees 40, takes
// the id and copies the counts from cell 2. As m_moveSource lasts between calls, the two halves
// may also be seen in separate events.
bool cDlgInventory::FollowWindows()
{
    bool changed = false;
    for (int i = 0; i < kItemPlayerCells; ++i)
    {
        tItemCell& cell = m_playerCells[i];
        const int payload = cell.window ? cell.window->m_dragValue : -1;
        if (cell.weaponId == payload)
            continue;
        changed = true;
        if (cell.weaponId > 0)
        {
            // An item dropped onto this held cell replaced what it held: the cell takes the
            // moved item's own counts, and the item it held is gone (Ok reports it dropped).
            const bool replaced = payload > 0 && m_moveSource >= 0 && m_moveSource != i;
            cell.weaponId = -1;
            if (!replaced)
                m_moveSource = i;
        }
        if (cell.weaponId < 0)
        {
            cell.weaponId = payload;
            if (m_moveSource >= 0 && m_moveSource != i)
            {
                // Emptying a cell clears just its weaponId, so the source still has the bullets,
                // ammo and type to copy here.
                const tItemCell& source = m_playerCells[m_moveSource];
                cell.bullets = source.bullets;
                cell.maxBullets = source.maxBullets;
                cell.ammoId = source.ammoId;
                cell.type = source.type;
                m_moveSource = -1;
            }
        }
    }
    return changed;
}

// Needs a source noted by FollowWindows and a drop point inside another cell that holds an item.
// FollowWindows cannot notice a drop of an equal id, since cell and window then agree.
bool cDlgInventory::TakeDropOnHeldCell(int x, int y)
{
    if (m_moveSource < 0)
        return false;
    for (int i = 0; i < kItemPlayerCells; ++i)
    {
        tItemCell& cell = m_playerCells[i];
        float dx, dy;
        if (i == m_moveSource || cell.weaponId <= 0 || !cell.window ||
            cell.window->m_dragValue <= 0 || !ItemPointInCell(cell, x, y, &dx, &dy))
            continue;
        // The item it held is gone (Ok reports it dropped); the moved item keeps its counts,
        // also when both carry the same weapon id.
        const tItemCell& source = m_playerCells[m_moveSource];
        cell.weaponId = cell.window->m_dragValue;
        cell.bullets = source.bullets;
        cell.maxBullets = source.maxBullets;
        cell.ammoId = source.ammoId;
        cell.type = source.type;
        m_moveSource = -1;
        return true;
    }
    return false;
}

void cDlgInventory::HandleEvent(tEvent* e)
{
    GUARD("cDlgInventory::HandleEvent");
    const bool pressOrRelease = e->type == UI_EVENT_PRESS || e->type == UI_EVENT_RELEASE;
    const bool release = e->type == UI_EVENT_RELEASE;
    // Position and drag state are read before the base handler runs, because it may consume the
    // event or finish the drag.
    const int x = pressOrRelease ? e->input.x : 0, y = pressOrRelease ? e->input.y : 0;
    const bool dragging = g_dragDrop.active != 0;
    cDialog::HandleEvent(e);
    // A drag that was active before the base handler and is not afterwards was finished by this
    // release. This runs ahead of FollowWindows, which then finds the cell already matching its
    // window.
    const bool replaced = release && dragging && !g_dragDrop.active && TakeDropOnHeldCell(x, y);
    // The cells follow their windows after every press and release: the toolkit's drop onto a
    // cell leaves the release unconsumed, and an unchanged window changes nothing.
    // A release that a button took leaves the drag running: the item is dropped, as outside.
    if (release && g_dragDrop.active && e->type == UI_EVENT_NONE)
        ItemEndDrag();
    bool reload = (pressOrRelease && FollowWindows()) || replaced;
    if (e->type == UI_EVENT_COMMAND)
    {
        cGameMenu* host = cGameMenu::HostOf(this);
        switch (e->command.code)
        {
        case 628:
            if (host)
            {
                // The requests are zeroed so that none set earlier takes effect along with this
                // close.
                host->m_exitRequested = 0;
                host->m_abortMission = 0;
                host->m_toMainMenu = 0;
                host->CloseGameMenu();
            }
            ClearEvent(e);
            break;
        case 629:
            // The result is written before the host is told to close, while the cells can still be
            // read.
            GetDataFromDialog();
            if (host)
            {
                host->m_inventoryAccepted = 1;
                host->m_exitRequested = 0;
                host->m_abortMission = 0;
                host->m_toMainMenu = 0;
                host->CloseGameMenu();
            }
            ClearEvent(e);
            break;
        case 630:
            // No cell stays marked. The check is cleared in place: SetCheck would post the
            // cell's command, which comes back here.
            if (cGroup* group = dynamic_cast<cGroup*>(FindChildrenWithId(kGroupId)))
                if (cCheckButton* active = dynamic_cast<cCheckButton*>(group->GetActive()))
                    active->m_checked = 0;
            ClearEvent(e);
            FollowWindows();
            reload = true;
            break;
        default:
            break;
        }
    }
    if (reload)
    {
        CalculateTotalWeight();
        ItemUpdateLoadText(this, kLoadTextId, m_load);
    }
    UNGUARD;
}

// Kept items go to the host's m_playerCells and dropped ones to its m_equippedCells. Both are
// emptied first, so no record of an earlier exchange remains.
void cDlgInventory::GetDataFromDialog()
{
    GUARD("cDlgInventory::GetDataFromDialog");
    cGameMenu* host = cGameMenu::HostOf(this);
    if (!host)
        return;
    for (int k = 0; k < 4; ++k)
    {
        host->m_playerCells[k] = ItemEmptyRecord();
        host->m_equippedCells[k] = ItemEmptyRecord();
    }
    // The first two cells are compared place by place: an emptied one reports its initial item as
    // dropped, a filled one reports its current item as kept.
    for (int k = 0; k < 2; ++k)
    {
        const tItemCell& initial = m_initialCells[k];
        const tItemCell& current = m_playerCells[k];
        if (initial.weaponId > 0 && current.weaponId < 0)
            host->m_equippedCells[k] = ItemRecordOf(initial, 1);
        else if (current.weaponId > 0)
            host->m_playerCells[k] = ItemRecordOf(current, 1);
    }
    // An equipment item is kept when a current equipment cell holds it unchanged; each current
    // cell answers for one item only.
    bool used[2] = {false, false};
    // With two identical items in cells 2 and 3 and the second thrown away, the first claims cell
    // 2 and the second finds no unclaimed match, so one is reported dropped. Without the used
    // marks both would count as kept. A kept item is written at its initial index, even if it
    // changed cells.
    for (int k = 2; k < 4; ++k)
    {
        const tItemCell& initial = m_initialCells[k];
        if (initial.weaponId <= 0)
            continue;
        int kept = -1;
        for (int c = 2; c < 4 && kept < 0; ++c)
        {
            const tItemCell& current = m_playerCells[c];
            if (!used[c - 2] && current.weaponId == initial.weaponId &&
                current.bullets == initial.bullets && current.maxBullets == initial.maxBullets)
                kept = c;
        }
        if (kept >= 0)
        {
            used[kept - 2] = true;
            host->m_playerCells[k] = ItemRecordOf(initial, 1);
        }
        else
            host->m_equippedCells[k] = ItemRecordOf(initial, 1);
    }
    UNGUARD;
}

void cDlgInventory::Draw()
{
    GUARD("cDlgInventory::Draw");
    cDialog::Draw();
    if (!m_visible)
        return;
    // A payload of -1 means the window shows no item, so no bullets are drawn there. This follows
    // the base Draw so that they lie on top.
    for (const tItemCell& cell : m_playerCells)
        if (cell.window && cell.window->m_dragValue != -1)
            ItemDrawBullets(this, cell, 3.0f, -1.0f);
    UNGUARD;
}

/*
 * Lets the player exchange items between a row of four carried cells and a row of three cells on
 * the ground. CreateDlg gives the cells their windows, SetDataFromGame fills them from game
 * records, and a left press and release then move, merge or discard one item at a time. The
 * dragged cell is remembered in m_dragSide and m_dragCell, while the shared g_dragDrop holds the
 * kind that target cells are checked against. Ok copies both rows and the discarded items into the
 * menu host's records; Cancel leaves those records alone.
 */
#include "menu/legacy/DlgPickItem.h"

#include "foundation/debug/Guard.h"
#include "menu/GameMenu.h"
#include "menu/legacy/Legacy.h"
#include "ui/Button.h"
#include "ui/CheckButton.h"
#include "ui/Group.h"
#include "ui/StaticText.h"

#include <cstdint>

namespace
{
// Whether a cell is occupied is judged by its window, not by the weaponId of its record. A cell
// without a window counts as holding nothing.
bool HoldsItem(const tItemCell& cell)
{
    return cell.window && cell.window->m_dragValue > 0;
}

// An empty cell whose window takes the dragged kind. A record whose type disagrees with its
// weapon's lies in a cell of another kind; moving it where the window refuses it would leave
// the item in the cell's record without a window to hold it.
bool Takes(const tItemCell& cell)
{
    // The kind is read from the running drag, so this has to be asked before the drag ends:
    // EndDragUndropped sets the kind to -1.
    return !HoldsItem(cell) && cell.window && cell.window->m_dragKind == g_dragDrop.kind;
}
} // namespace

cDlgPickItem::cDlgPickItem(cWnd* parent)
    : cDialog(parent), m_discardCount(0), m_dragSide(-1), m_dragCell(-1), m_grabOffset{0, 0},
      m_load(0.0f)
{
    for (tItemCell& c : m_playerCells)
        c = EmptyItemCell();
    // Ground cells start with owner 0. Move copies the whole record, so an item takes its owner
    // along when it changes rows.
    for (tItemCell& c : m_groundCells)
    {
        c = EmptyItemCell();
        c.owner = 0;
    }
    for (tItemCell& c : m_discarded)
        c = EmptyItemCell();
}

cDlgPickItem::~cDlgPickItem()
{
    // Both rows give back their picture references here. Discarded entries need no release, since
    // Discard sets their shader to -1.
    ItemReleaseShaders(m_playerCells, kItemPlayerCells);
    ItemReleaseShaders(m_groundCells, kGroundCells);
}

void cDlgPickItem::CreateDlg()
{
    GUARD("cDlgPickItem::CreateDlg");
    SetWnd(100, 58, 440, 364, -1);
    // Ends a drag that may still be running in the shared state before this box's cells exist to
    // receive it.
    ItemEndDrag();
    LegacyBoxLook(this);
    SetImage(0, GetTex(19), 1);
    SetCommand(611, UI_EVENT_COMMAND, this);
    ExecuteDlg(this);
    LegacyToolTip(this);
    AddStripes(this, 206, 298, 178, 40);
    cButton* ok = LegacyButton(this, 190, 302, 95, 32, "Ok", "Ok", 612);
    cButton* cancel = LegacyButton(this, 305, 302, 95, 32, "Cancel", "Cancel", 611);
    static const int kPlayerIds[kItemPlayerCells] = {1222, 1223, 1224, 1225};
    // The load has to be worked out before its text is made, because ItemLoadText formats m_load
    // and picks the colour that goes with it.
    CalculateTotalWeight();
    char load[32];
    uint32_t colour = 0;
    ItemLoadText(m_load, load, int(sizeof load), &colour);
    ItemMakePlayerRow(this, m_playerCells, kPlayerGroupId, kPlayerIds, -1, kLoadTextId, load);
    // The text is looked up by id and its type checked, so the colour is skipped if no static text
    // has that id.
    if (cStaticText* text = dynamic_cast<cStaticText*>(FindChildrenWithId(kLoadTextId)))
        text->SetWndColor(colour, uint32_t(-1));

    cImage* back = SNEW cImage(this);
    back->SetWnd(36, 165, 361, 129, -1);
    back->SetStandard("", 0);
    back->SetWndColor(GetColor(1, -1));
    cGroup* group = ItemMakeGroup(this, 36, 165, 361, 129, kGroundGroupId, -1);
    // The kind decides what a cell accepts: both equipment cells share 14 and can exchange items,
    // while the sidearm cell with 12 takes neither of theirs.
    static const struct
    {
        float x;
        int id, kind;
        const char* toolTip;
    } kGround[kGroundCells] = {{55, 1228, 12, "Sidearm weapon"},
                               {156, 1220, 14, "First equipment"},
                               {257, 1219, 14, "Second equipment"}};
    for (int k = 0; k < kGroundCells; ++k)
        m_groundCells[k].window = ItemMakeCell(this, group, kGround[k].x, 40, kGround[k].id,
                                               kGround[k].kind, kGround[k].toolTip, -1);
    for (tItemCell& c : m_groundCells)
        group->AddChild(c.window);
    group->SetActive(m_groundCells[0].window);
    LegacyText(this, 1, 0.8f, 85, 260, "Sidearm");
    LegacyText(this, 1, 0.8f, 230, 260, "Equipment");
    LegacyText(this, 1, 0.8f, 55, 185, "Ground");

    ok->SetTabOrder(0);
    cancel->SetTabOrder(1);
    m_tabCount = 2;
    m_focus = ok;
    m_selected = ok;
    ok->SetState(1);
    UNGUARD;
}

void cDlgPickItem::SetDataFromGame(const tItemInfo* player, int playerCount,
                                   const tItemInfo* ground, int groundCount)
{
    GUARD("cDlgPickItem::SetDataFromGame");
    int index[kItemPlayerCells];
    // For each player cell this gives the position of the matching record, or a negative number
    // when there is none, and such a cell is left as it is.
    ItemClassify(player, playerCount, index);
    for (int k = 0; k < kItemPlayerCells; ++k)
        if (index[k] >= 0)
            ItemFillCell(m_playerCells[k], player[index[k]]);
    // The ground row has no primary cell: its sidearm and equipment cells take the player
    // row's picks.
    ItemClassify(ground, groundCount, index);
    // Starts at 1, so picks 1, 2 and 3 land in ground cells 0, 1 and 2. GetDataFromDialog shifts
    // them back by the same one.
    for (int k = 1; k < kItemPlayerCells; ++k)
        if (index[k] >= 0)
            ItemFillCell(m_groundCells[k - 1], ground[index[k]]);
    ItemLoadShaders(m_playerCells, kItemPlayerCells);
    ItemLoadShaders(m_groundCells, kGroundCells);
    CalculateTotalWeight();
    ItemUpdateLoadText(this, kLoadTextId, m_load);
    UNGUARD;
}

void cDlgPickItem::CalculateTotalWeight()
{
    // Only the player's row is weighed, so moving items about on the ground leaves the load
    // unchanged.
    m_load = ItemTotalWeight(m_playerCells);
}

// Besides finding the cell, the hit test is handed m_grabOffset to fill. StartDrag uses that
// offset, so it has to follow the hit test of the same press.
int cDlgPickItem::MouseInPlayerCell(int x, int y)
{
    for (int k = 0; k < kItemPlayerCells; ++k)
        if (ItemPointInCell(m_playerCells[k], x, y, &m_grabOffset[0], &m_grabOffset[1]))
            return k;
    return -1;
}

int cDlgPickItem::MouseInGroundCell(int x, int y)
{
    for (int k = 0; k < kGroundCells; ++k)
        if (ItemPointInCell(m_groundCells[k], x, y, &m_grabOffset[0], &m_grabOffset[1]))
            return k;
    return -1;
}

// The caller has checked HoldsItem, so the window is not null. Side 0 is the player's row and side
// 1 the ground; the offset is copied, so later hit tests cannot disturb the drag.
void cDlgPickItem::StartDrag(tItemCell& cell, int side, int index)
{
    cell.window->Drag();
    m_dragSide = side;
    m_dragCell = index;
    g_dragDrop.grabX = m_grabOffset[0];
    g_dragDrop.grabY = m_grabOffset[1];
}

void cDlgPickItem::Move(tItemCell& target, tItemCell& source)
{
    // An item dropped on its own cell is just put back. Going on would end by setting the weaponId
    // of that same cell to -1 and lose the item.
    if (&target == &source)
    {
        target.window->Drop();
        return;
    }
    cRadioButton* window = target.window;
    const int shader = target.shader;
    target = source;
    target.window = window;
    // The picture's reference moves with the item.
    target.shader = source.shader;
    // The shaders are swapped, not copied, so each reference stays with one cell and the
    // destructor releases it once. With 5 in the target and 9 in the source, the target ends with
    // 9 and the source with 5.
    source.shader = shader;
    window->Drop();
    // The other fields of the source stay behind, but a weaponId of -1 marks the record as empty
    // for Draw and GetDataFromDialog.
    source.weaponId = -1;
}

void cDlgPickItem::Discard(const tItemCell& cell, int bullets)
{
    // Once the list is full, further items are not recorded.
    if (m_discardCount >= kDiscardCapacity)
        return;
    tItemCell& entry = m_discarded[m_discardCount++];
    entry = cell;
    entry.window = nullptr;
    // The picture's reference stays with the cell the item came from, which still releases it; a
    // second holder here would make two.
    entry.shader = -1;
    entry.bullets = bullets;
}

// Ends a drag whose item no window takes, so Drop is not called. The dropped flag makes the sound
// play once for each drag, and soundState picks which one.
void cDlgPickItem::EndDragUndropped(int soundState)
{
    g_dragDrop.active = 0;
    g_dragDrop.iconShown = 0;
    g_dragDrop.kind = -1;
    g_dragDrop.value = -1;
    if (g_dragDrop.dropped == 0)
    {
        UiPlaySound(m_sounds[soundState]);
        g_dragDrop.dropped = 1;
    }
}

bool cDlgPickItem::DropPlayerItem(int x, int y)
{
    const int s = m_dragCell;
    tItemCell& source = m_playerCells[s];
    const int g = MouseInGroundCell(x, y);
    // Sidearms go to ground cell 0 and equipment to cells 1 or 2: player cell 3 may drop on ground
    // cell 1, player cell 1 may not. Player cell 0 has no place on the ground.
    if (g >= 0 && ((s == 1 && g == 0) || (s >= 2 && g >= 1)) && Takes(m_groundCells[g]))
    {
        Move(m_groundCells[g], source);
        return true;
    }
    const int p = MouseInPlayerCell(x, y);
    if (p >= 0 && (p == s || (p >= 2 && s >= 2)) && Takes(m_playerCells[p]))
    {
        Move(m_playerCells[p], source);
        return true;
    }
    // A release anywhere else throws the item away with its bullets. This includes a release over
    // a cell that is occupied or of the wrong kind.
    Discard(source, source.bullets);
    EndDragUndropped(3);
    source.weaponId = -1;
    return true;
}

bool cDlgPickItem::DropGroundItem(int x, int y)
{
    const int s = m_dragCell;
    tItemCell& source = m_groundCells[s];
    const int p = MouseInPlayerCell(x, y);
    if (p >= 0 && ((s == 0 && p == 1) || (s >= 1 && p >= 2)) && Takes(m_playerCells[p]))
    {
        Move(m_playerCells[p], source);
        return true;
    }
    if (p >= 0 && s >= 1)
    {
        tItemCell& target = m_playerCells[p];
        // Only an item the player holds can be topped up.
        const bool matches =
            target.weaponId > 0 && source.weaponId == (p < 2 ? target.ammoId : target.weaponId);
        if (matches)
        {
            // Counts come from the server: summed wide, so no count wraps around.
            const int64_t sum = int64_t(source.bullets) + int64_t(target.bullets);
            // With 20 of 30 bullets and 15 on the ground, the sum is 35: the target is filled to
            // 30 and the other 5 return to their ground cell. With 8 on the ground the sum of 28
            // fits, and the ground item is used up.
            if (sum > target.maxBullets)
            {
                const int64_t rest = sum - target.maxBullets;
                target.bullets = target.maxBullets;
                source.bullets = rest > INT32_MAX ? INT32_MAX : int(rest);
                source.window->Drop();
            }
            else
            {
                target.bullets = sum < INT32_MIN ? INT32_MIN : int(sum);
                // The used-up item is recorded as discarded with 0 bullets, because its bullets
                // now belong to the target.
                Discard(source, 0);
                EndDragUndropped(2);
                source.weaponId = -1;
            }
            return true;
        }
        // An item that neither fits nor tops up goes back to its ground cell.
        source.window->Drop();
        return true;
    }
    const int g = p < 0 ? MouseInGroundCell(x, y) : -1;
    if (g >= 0 && (g == s || (g >= 1 && s >= 1)) && Takes(m_groundCells[g]))
    {
        Move(m_groundCells[g], source);
        // Moves within the ground row do not touch the player's row, so the load need not be
        // worked out again.
        return false;
    }
    // A ground item released outside the cells goes back to where it lay; unlike a player item, it
    // is not discarded.
    source.window->Drop();
    return p >= 0;
}

void cDlgPickItem::HandleEvent(tEvent* e)
{
    GUARD("cDlgPickItem::HandleEvent");
    const bool leftKey = (e->type == UI_EVENT_PRESS || e->type == UI_EVENT_RELEASE) &&
                         e->input.key == UI_KEY_MOUSE_LEFT;
    if (leftKey && e->type == UI_EVENT_PRESS)
    {
        // The cells' rows take no presses from the toolkit: the box starts their drags.
        bool overRow = false;
        for (cWnd* c = m_firstChild; c && !overRow; c = c->m_nextSibling)
            overRow =
                c->m_visible && c->m_type != WND_BUTTON && c->MouseInWnd(e->input.x, e->input.y);
        // Presses on buttons, or on nothing, still go to the base class, so Ok and Cancel keep
        // working.
        if (!overRow)
            cDialog::HandleEvent(e);
        const int p = MouseInPlayerCell(e->input.x, e->input.y);
        if (p >= 0)
        {
            if (HoldsItem(m_playerCells[p]))
                StartDrag(m_playerCells[p], 0, p);
        }
        else
        {
            const int g = MouseInGroundCell(e->input.x, e->input.y);
            if (g >= 0 && HoldsItem(m_groundCells[g]))
                StartDrag(m_groundCells[g], 1, g);
        }
        ClearEvent(e);
        return;
    }
    if (leftKey && e->type == UI_EVENT_RELEASE)
    {
        if (m_dragSide >= 0 && m_dragCell >= 0)
        {
            const bool reload = m_dragSide == 0 ? DropPlayerItem(e->input.x, e->input.y)
                                                : DropGroundItem(e->input.x, e->input.y);
            // Reset only after the drop methods, which read m_dragCell to find the source. From
            // here on Draw shows the bullets of that cell again.
            m_dragSide = m_dragCell = -1;
            // The release is consumed here, so the menu manager does not end the drag: a drag
            // left running would drop its item into the next box's cells.
            if (g_dragDrop.active)
                EndDragUndropped(3);
            if (reload)
            {
                CalculateTotalWeight();
                ItemUpdateLoadText(this, kLoadTextId, m_load);
            }
        }
        else
            cDialog::HandleEvent(e);
        ClearEvent(e);
        return;
    }
    cDialog::HandleEvent(e);
    if (e->type != UI_EVENT_COMMAND)
        return;
    cGameMenu* host = cGameMenu::HostOf(this);
    switch (e->command.code)
    {
    case 611:
    case 612:
        if (e->command.code == 612)
        {
            // The cells are copied out before CloseGameMenu, and m_pickItemAccepted then tells the
            // host that its records hold the player's choice. Cancel skips both steps.
            GetDataFromDialog();
            if (host)
                host->m_pickItemAccepted = 1;
        }
        if (host)
        {
            // Cleared before closing, so that requests left in these flags do not accompany the
            // close.
            host->m_exitRequested = 0;
            host->m_abortMission = 0;
            host->m_toMainMenu = 0;
            host->CloseGameMenu();
        }
        ClearEvent(e);
        break;
    default:
        break;
    }
    UNGUARD;
}

void cDlgPickItem::GetDataFromDialog()
{
    GUARD("cDlgPickItem::GetDataFromDialog");
    cGameMenu* host = cGameMenu::HostOf(this);
    if (!host)
        return;
    // All three record sets are emptied first; otherwise a cell the player has cleared would keep
    // its former item.
    for (tItemInfo& r : host->m_playerCells)
        r = ItemEmptyRecord();
    for (tItemInfo& r : host->m_groundCells)
        r = ItemEmptyRecord();
    for (tItemInfo& r : host->m_equippedCells)
        r = ItemEmptyRecord();
    for (int k = 0; k < kItemPlayerCells; ++k)
        if (m_playerCells[k].weaponId > 0)
            host->m_playerCells[k] = ItemRecordOf(m_playerCells[k], m_playerCells[k].owner);
    for (int k = 0; k < kGroundCells; ++k)
        if (m_groundCells[k].weaponId > 0)
            host->m_groundCells[k + 1] = ItemRecordOf(m_groundCells[k], m_groundCells[k].owner);
    // Both limits apply, so discarded items beyond the host's array are left out.
    for (int k = 0; k < m_discardCount && k < cGameMenu::kEquippedCells; ++k)
        host->m_equippedCells[k] = ItemRecordOf(m_discarded[k], m_discarded[k].owner);
    UNGUARD;
}

void cDlgPickItem::Draw()
{
    GUARD("cDlgPickItem::Draw");
    cDialog::Draw();
    if (!m_visible)
        return;
    // Counts are drawn after the base class, on top of the cell pictures. A negative count is not
    // drawn, nor is that of the cell being dragged, whose item is away from its place.
    for (int k = 0; k < kItemPlayerCells; ++k)
        if (m_playerCells[k].weaponId > 0 && m_playerCells[k].bullets >= 0 &&
            !(m_dragSide == 0 && m_dragCell == k))
            ItemDrawBullets(this, m_playerCells[k], 2.0f, 2.0f);
    for (int k = 0; k < kGroundCells; ++k)
        if (m_groundCells[k].weaponId > 0 && m_groundCells[k].bullets >= 0 &&
            !(m_dragSide == 1 && m_dragCell == k))
            ItemDrawBullets(this, m_groundCells[k], 2.0f, 2.0f);
    UNGUARD;
}

/*
 * Runs the stack of open dialogs and feeds it events. Each record in m_dialogs carries a stacking
 * place, and m_zTable is the inverse, from place to record index; whatever changes places must
 * call OrderDlgList before DialogAt is used again. UpdateMenu drains the shared queue, recomputes
 * g_topDialog from the stack for each event and passes the event on, while DrawMenu walks the same
 * places upwards. The queue, top dialog, drag and text entry states are globals shared by all
 * living managers.
 */
#include "ui/MenuManager.h"

#include "foundation/common/Queue.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "platform/Time.h"
#include "render/Font.h"
#include "render/Render.h"
#include "ui/StaticText.h"

#include <cstring>

cMenuManager::cMenuManager(cWnd* parent)
    : cDialog(parent), m_dialogs(16, 16), m_zTable(16, 16), m_openCount(0),
      m_darkTex(EmptyTexStruct()), m_dropSound(-1), m_savedQueue(nullptr), m_tipWindow(nullptr),
      m_tipTime(0), m_dimming(0)
{
    GUARD("cMenuManager::cMenuManager");
    memset(g_caretBlink, 0, sizeof g_caretBlink);
    // The count of living managers decides who owns what: the one that finds zero makes queue and
    // fonts, a later one parks the current queue in m_savedQueue and shares the fonts.
    if (g_uiManagerCount == 0)
    {
        g_uiEvents = SNEW cQueue<tEvent>(128);
        g_uiFonts = SNEW cList<cFont*>(16, 16);
    }
    else
    {
        m_savedQueue = g_uiEvents;
        g_uiEvents = SNEW cQueue<tEvent>(128);
    }
    ++g_uiManagerCount;
    // An outer manager loses its top dialog here too; its UpdateMenu sets it again with the next
    // event it delivers.
    g_topDialog = nullptr;
    g_dragDrop.active = 0;
    g_dragDrop.dropped = 0;
    g_dragDrop.iconShown = 0;
    g_dragDrop.grabX = g_dragDrop.grabY = 0.0f;
    g_textEntry = 0;
    UNGUARD;
}

cMenuManager::~cMenuManager()
{
    GUARD("cMenuManager::~cMenuManager");
    // Newest first: a box opened over a dialog has that dialog as its parent, which must still
    // exist while the box leaves its parent's child list.
    for (int i = m_dialogs.Count() - 1; i >= 0; --i)
    {
        cDialog* d = m_dialogs.Get(i)->dialog;
        // A dialog opened twice has two records; it is deleted once.
        bool seen = false;
        for (int j = m_dialogs.Count() - 1; j > i && !seen; --j)
            seen = m_dialogs.Get(j)->dialog == d;
        if (seen)
            continue;
        if (g_topDialog == d)
            g_topDialog = nullptr;
        // Detached before deletion, so the parent's child list keeps no pointer to a freed dialog.
        if (d->m_parent)
            d->m_parent->RemoveChild(d);
        SDELETE(d);
    }
    m_dialogs.Reset();
    m_openCount = 0;
    --g_uiManagerCount;
    if (g_uiManagerCount <= 0)
    {
        g_uiManagerCount = 0;
        SDELETE(g_uiEvents);
        g_uiEvents = nullptr;
        if (g_uiFonts)
        {
            for (int i = 0; i < g_uiFonts->Count(); ++i)
            {
                cFont* font = *g_uiFonts->Get(i);
                if (font)
                    SDELETE(font);
            }
            g_uiFonts->Reset();
            SDELETE(g_uiFonts);
            g_uiFonts = nullptr;
        }
        g_textEntry = 0;
        g_topDialog = nullptr;
    }
    else
    {
        // Events still waiting in this manager's queue go with it; the outer manager continues
        // with the queue it had before.
        SDELETE(g_uiEvents);
        g_uiEvents = m_savedQueue;
    }
    UNGUARD;
}

// --- the dialog list ---

void cMenuManager::InsertDlgInList(cDialog* dialog)
{
    GUARD("cMenuManager::InsertDlgInList");
    // A new dialog goes on top: with places 0 and 1 taken it gets 2. A dialog that is already open
    // simply gets a second record.
    m_dialogs.Add(tDialogRecord{dialog, m_openCount});
    ++m_openCount;
    UNGUARD;
}

// Removes one record and closes the gap it leaves: from places 0, 1, 2, 3, removing 1 turns 2 and
// 3 into 1 and 2. m_zTable is stale until the caller runs OrderDlgList.
int cMenuManager::DeleteDlgFromList(cDialog* dialog)
{
    GUARD("cMenuManager::DeleteDlgFromList");
    if (m_dialogs.IsEmpty())
        return 0;
    for (int i = 0; i < m_dialogs.Count(); ++i)
    {
        if (m_dialogs.Get(i)->dialog != dialog)
            continue;
        const int removed = m_dialogs.Get(i)->place;
        m_dialogs.Remove(i);
        --m_openCount;
        for (int j = 0; j < m_dialogs.Count(); ++j)
            if (m_dialogs.Get(j)->place > removed)
                --m_dialogs.Get(j)->place;
        return 1;
    }
    return 0;
    UNGUARD;
}

// Rebuilds the place-to-record table. Records with places 2, 0, 1 give the table 1, 2, 0. Entries
// from m_openCount upwards keep old values, which DialogAt refuses to read.
void cMenuManager::OrderDlgList()
{
    GUARD("cMenuManager::OrderDlgList");
    // The table grows with the list; it never shrinks, so a steady frame allocates nothing.
    while (m_zTable.Count() < m_openCount)
        m_zTable.Add(0);
    for (int i = 0; i < m_openCount && i < m_dialogs.Count(); ++i)
    {
        const int place = m_dialogs.Get(i)->place;
        if (place >= 0 && place < m_zTable.Count())
            *m_zTable.Get(place) = i;
    }
    UNGUARD;
}

cDialog* cMenuManager::DialogAt(int place) const
{
    if (place < 0 || place >= m_openCount || place >= m_zTable.Count())
        return nullptr;
    const int index = *m_zTable.Get(place);
    return index >= 0 && index < m_dialogs.Count() ? m_dialogs.Get(index)->dialog : nullptr;
}

// Ownership passes to the manager, which deletes the dialog with SDELETE, so it must be a heap
// object and not null. g_topDialog changes only when UpdateMenu handles its next event.
int cMenuManager::ExecuteDlg(cDialog* dialog)
{
    GUARD("cMenuManager::ExecuteDlg");
    InsertDlgInList(dialog);
    OrderDlgList();
    return 1;
    UNGUARD;
}

// Swaps places with the top dialog instead of shifting those between, and ignores m_stayOnTop.
// With A, B, C at 0, 1, 2, activating A gives C, B, A, where Raise would give B, C, A.
int cMenuManager::ActivateDlg(cDialog* dialog)
{
    GUARD("cMenuManager::ActivateDlg");
    for (int i = 0; i < m_dialogs.Count(); ++i)
    {
        tDialogRecord* r = m_dialogs.Get(i);
        if (r->dialog != dialog)
            continue;
        const int top = m_openCount - 1;
        for (int j = 0; j < m_dialogs.Count(); ++j)
            if (m_dialogs.Get(j)->place == top)
                m_dialogs.Get(j)->place = r->place;
        r->place = top;
        OrderDlgList();
        return 1;
    }
    // Not open: nothing changes.
    return 0;
    UNGUARD;
}

void cMenuManager::SetDarkTex(const tTexStruct* table)
{
    if (table)
        m_darkTex = *table;
}

// --- one UI frame ---

void cMenuManager::CloseDialog(cWnd* target, int* closed)
{
    GUARD("cMenuManager::CloseDialog");
    // Only a dialog that was open is deleted: a second close of the same dialog, or a close
    // aimed at an embedded page, is consumed and does nothing else.
    // The target is compared, never followed, until its record is found: it may be a dialog
    // closed earlier in this pass.
    cDialog* dialog = nullptr;
    for (int i = 0; i < m_dialogs.Count() && !dialog; ++i)
        if (static_cast<cWnd*>(m_dialogs.Get(i)->dialog) == target)
            dialog = m_dialogs.Get(i)->dialog;
    if (!dialog || !DeleteDlgFromList(dialog))
        return;
    OrderDlgList();
    // The same dialog opened twice keeps its other record.
    for (int i = 0; i < m_dialogs.Count(); ++i)
        if (m_dialogs.Get(i)->dialog == dialog)
            return;
    // The tip window may be the dialog itself or lie anywhere below it, so its parents are
    // followed while they still exist; afterwards the pointer would dangle.
    for (cWnd* w = m_tipWindow; w; w = w->m_parent)
        if (w == dialog)
        {
            m_tipWindow = nullptr;
            m_tipTime = 0;
            break;
        }
    if (g_topDialog == dialog)
        g_topDialog = nullptr;
    if (dialog->m_parent)
        dialog->m_parent->RemoveChild(dialog);
    // From here on previousTop in UpdateMenu may point to freed memory; the closed flag tells it
    // not to touch that dialog.
    SDELETE(dialog);
    *closed = 1;
    UNGUARD;
}

void cMenuManager::Raise(int place, cDialog* previousTop)
{
    GUARD("cMenuManager::Raise");
    cDialog* found = DialogAt(place);
    if (!found)
        return;
    // The dialog moves just below the nearest stay-on-top dialog above it. With four open and
    // place 3 staying on top, raising place 1 gives target 3: the dialog lands on 2 and the one
    // from 2 drops to 1.
    int target = m_openCount; // the top place plus one
    if (found->m_stayOnTop != 1)
        for (int p = place + 1; p < m_openCount; ++p)
        {
            cDialog* d = DialogAt(p);
            if (d && d->m_stayOnTop == 1)
            {
                target = p;
                break;
            }
        }
    for (int i = 0; i < m_dialogs.Count(); ++i)
    {
        tDialogRecord* r = m_dialogs.Get(i);
        // The place is compared as well, because a dialog opened twice has two records and only
        // the clicked one may move.
        if (r->dialog == found && r->place == place)
            r->place = target - 1;
        else if (r->place > place && r->place < target)
            --r->place;
    }
    // Only a dialog that really reached the top takes over; the old top then drops its window drag
    // and text entry ends.
    if (target - 1 == m_openCount - 1)
    {
        if (previousTop)
        {
            previousTop->m_dragging = 0;
            previousTop->m_lastDragX = previousTop->m_lastDragY = 0;
        }
        g_textEntry = 0;
        g_topDialog = found;
    }
    OrderDlgList();
    UNGUARD;
}

void cMenuManager::UpdateMenu()
{
    GUARD("cMenuManager::UpdateMenu");
    GetEvents();
    while (g_uiEvents && !g_uiEvents->IsEmpty())
    {
        tEvent e = tEvent();
        g_uiEvents->DeQ(e);
        Debug(e);
        cDialog* previousTop = g_topDialog;
        int closed = 0;
        // A close command is used up even without a target. The cleared event still runs through
        // the rest of the pass.
        if (e.type == UI_EVENT_COMMAND && e.command.code == UI_CMD_CLOSE)
        {
            if (e.command.target)
                CloseDialog(e.command.target, &closed);
            ClearEvent(&e);
        }
        // The icon appears with the first move, so a press without movement shows none.
        if (e.type == UI_EVENT_MOVE && g_dragDrop.active)
            g_dragDrop.iconShown = 1;
        MenuHandleEvent(&e);
        // Read again from the stack, since the close or the host's handler may have changed it.
        g_topDialog = m_openCount > 0 ? DialogAt(m_openCount - 1) : nullptr;
        if (g_topDialog)
        {
            const bool input = e.type >= UI_EVENT_MOVE && e.type <= UI_EVENT_REPEAT;
            if (input && g_topDialog->m_modal == 0 &&
                (e.input.key == UI_KEY_MOUSE_LEFT || e.input.key == UI_KEY_MOUSE_RIGHT) &&
                !g_topDialog->MouseInWnd(e.input.x, e.input.y))
            {
                // The whole selected chain of the top dialog is reset, even if the click then hits
                // no other dialog.
                for (cWnd* w = g_topDialog; w; w = w->m_selected)
                    w->SetState(0);
                const cDialog* top = g_topDialog;
                // Searched from the top down, so where dialogs overlap the uppermost one under the
                // pointer is raised.
                for (int p = m_openCount - 1; p >= 0; --p)
                {
                    cDialog* d = DialogAt(p);
                    if (d && d != top && d->MouseInWnd(e.input.x, e.input.y))
                    {
                        Raise(p, g_topDialog);
                        break;
                    }
                }
            }
            if (!closed && previousTop && g_topDialog != previousTop && previousTop->m_toolTipWnd)
            {
                m_tipWindow = nullptr;
                m_tipTime = 0;
                previousTop->m_toolTipWnd->SetToolTipOnlyText("");
                previousTop->m_toolTipWnd->ShowWnd(0);
            }
            // After a raise to the top, the same click already goes to the new top dialog.
            g_topDialog->HandleEvent(&e);
        }
        // Runs after the top dialog has seen the release with the drag still active; a handler
        // that clears active itself skips this ending.
        if (e.type == UI_EVENT_RELEASE && e.input.key >= UI_KEY_MOUSE_LEFT && g_dragDrop.active)
        {
            g_dragDrop.active = 0;
            g_dragDrop.iconShown = 0;
            UiPlaySound(m_dropSound);
            g_dragDrop.dropped = 1;
            g_dragDrop.kind = -1;
            g_dragDrop.value = -1;
            ClearEvent(&e);
        }
        if (e.type != UI_EVENT_NONE)
            Debug(e);
    }
    UpdateToolTip();
    if (g_topDialog)
        g_topDialog->Update();
    UNGUARD;
}

void cMenuManager::UpdateToolTip()
{
    GUARD("cMenuManager::UpdateToolTip");
    if (!g_topDialog || !g_topDialog->m_toolTipWnd)
        return;
    cToolTip* tip = g_topDialog->m_toolTipWnd;
    // The hot window: the selected chain as deep as it goes, stopping at a slider, a combo box
    // or a table.
    cWnd* hot = g_topDialog;
    while (hot->m_selected)
    {
        hot = hot->m_selected;
        if (hot->m_type == WND_SLIDER || hot->m_type == WND_COMBOBOX ||
            hot->m_type == WND_LISTMULTI)
            break;
    }
    const int px = g_uiPointerX, py = g_uiPointerY;
    const char* text = hot->GetToolTipText();
    if (hot->MouseInWnd(px, py) && text && text[0])
    {
        // The clock starts when the hot window changes. Moving within the same window does not
        // restart it.
        if (hot != m_tipWindow)
        {
            m_tipWindow = hot;
            m_tipTime = GetTickCount();
            tip->ShowWnd(0);
            tip->SetToolTipOnlyText(text);
        }
    }
    else
    {
        m_tipWindow = nullptr;
        m_tipTime = 0;
        tip->SetToolTipOnlyText("");
        tip->ShowWnd(0);
    }
    // Once shown, the tip follows the pointer, as its position is set on every pass.
    if (m_tipWindow && GetTickCount() - m_tipTime > 500)
    {
        tip->SetToolTipTextCoord(float(px + 10), float(py + 10));
        tip->ShowWnd(1);
    }
    UNGUARD;
}

void cMenuManager::DrawMenu()
{
    GUARD("cMenuManager::DrawMenu");
    for (int place = 0; place < m_openCount; ++place)
    {
        // With a single dialog there is nothing beneath to dim, hence at least two.
        if (m_dimming && place == m_openCount - 1 && m_openCount >= 2 &&
            m_darkTex.cell[0][0].shader != -1 && render)
        {
            tRenderRect rect{0.0f, 0.0f, float(UiScreenWidth()), float(UiScreenHeight())};
            tTextureRect uv{0.0f, 0.0f, 1.0f, 1.0f};
            render->DrawSprite(rect, uv, m_darkTex.cell[0][0].shader, 0xFFFFFFFF);
        }
        if (cDialog* d = DialogAt(place))
            d->Draw();
    }
    if (g_dragDrop.iconShown)
    {
        // Keeps the icon at the point where it was grabbed: pointer x 200 and grabX 12 put its
        // left edge at 188.
        const float x = float(g_uiPointerX) - g_dragDrop.grabX,
                    y = float(g_uiPointerY) - g_dragDrop.grabY;
        UiDrawCell(g_dragDrop.icon, x, y, x + g_dragDrop.iconWidth, y + g_dragDrop.iconHeight,
                   0xFFFFFFFF);
    }
    UNGUARD;
}

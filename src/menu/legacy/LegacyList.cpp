/*
 * Builds a list box in the set's common look, adds it to the dialog and returns it without rows,
 * which leaves filling it to the caller.
 */
#include "menu/legacy/LegacyList.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "ui/Dialog.h"
#include "ui/ListBox.h"

cListBox* LegacyListBox(cDialog* dialog, float x, float y, float w, float h, int id,
                        int horizontalBar, float horizontalHeight, const float textMargins[4])
{
    GUARD("LegacyListBox");
    cListBox* list = SNEW cListBox(dialog);
    list->SetWnd(x, y, w, h, id);
    list->SetImage(4, dialog->GetTex(-1), 1);
    list->SetScrollerCell(15);
    list->SetColor(0);
    // Read once and used twice, for the list's own colours and for the window's four states, so
    // both stay in step.
    const uint32_t c2 = dialog->GetColor(2, -1);
    list->SetListColors(1, 0.8f, 0xFFFAFAFA, c2, 0xFF54646D);
    list->SetScrollProperties(horizontalBar, 1, horizontalHeight, 12, 0, 0);
    // The array parameter is really a pointer, so the compiler does not check its length: the
    // caller must pass four readable floats.
    list->SetScrollerTextD(textMargins[0], textMargins[1], textMargins[2], textMargins[3]);
    list->SetScrollerStyles(2, 0, int(0xFF000000));
    list->SetScrollerButtons(6, 12, 12, 6, 12, 12, 12, 12);
    list->SetListScrollerTex(dialog->GetTex(1), dialog->GetTex(2), dialog->GetTex(5),
                             dialog->GetTex(6), dialog->GetTex(3), dialog->GetTex(7), nullptr,
                             nullptr, nullptr);
    list->SetDlgParent(dialog);
    list->SetWndColor(c2, c2, c2, c2);
    dialog->AddChild(list);
    return list;
    UNGUARD;
}

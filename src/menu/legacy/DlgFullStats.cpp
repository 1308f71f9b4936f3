/*
 * Builds a sheet of fixed text beside the equipment box and keeps the link between the two
 * consistent. CreateDlg stores the box, command 516 makes the box forget the sheet before the
 * close is posted, and the destructor covers a sheet that goes without 516.
 */
#include "menu/legacy/DlgFullStats.h"

#include "foundation/debug/Guard.h"
#include "menu/legacy/DlgEquipAgent.h"
#include "menu/legacy/Legacy.h"
#include "ui/Button.h"

cDlgFullStats::cDlgFullStats(cWnd* parent) : cDialog(parent), m_pOwner(nullptr) {}

cDlgFullStats::~cDlgFullStats()
{
    // The box may already have let go of this sheet, so its pointer is cleared only while it still
    // names this one.
    if (m_pOwner && m_pOwner->m_statsWnd == this)
        m_pOwner->m_statsWnd = nullptr;
    // There is one sheet at most: once it goes, also with its box (which keeps the remembered
    // place), the next box's "Stats" opens one again.
    g_statsOpen = 0;
}

void cDlgFullStats::CreateDlg(cDlgEquipAgent* owner, float x, float y)
{
    GUARD("cDlgFullStats::CreateDlg");
    m_pOwner = owner;
    SetWnd(x, y, 273, 461, -1);
    SetImage(0, GetTex(18), 1);
    SetDlgParent(m_parent);
    m_modal = 0;
    m_stayOnTop = 1;
    SetCommand(516, UI_EVENT_COMMAND, this);
    SetWndColor(GetColor(2, -1));
    ExecuteDlg(this);
    if (owner)
        ActivateDlg(owner);
    LegacyToolTip(this);
    LegacyCentredText(this, 273, 15, "Full Stats");
    LegacyText(this, 1, 0.8f, 40, 100,
               "Hand Combat:\nAssault:\nSniper:\nGrenade:\nStrength:\nMechanical:\n"
               "Crowd control:\nReaction time:\nSelf-control:");
    // Pairs with the names above row by row, nine lines in each text: "Assault:" is second and
    // reads 82. A line added to one text needs its partner in the other.
    LegacyText(this, 1, 0.8f, 200, 100, "51\n82\n45\n77\n60\n30\n80\n95\n67");
    AddStripes(this, 155, 395, 72, 6);
    AddStripes(this, 155, 429, 72, 6);
    cButton* close = LegacyButton(this, 139, 399, 104, 32, "Close", "Ok", 516);
    close->SetTabOrder(0);
    m_tabCount = 1;
    m_focus = close;
    m_selected = close;
    close->SetState(1);
    UNGUARD;
}

void cDlgFullStats::HandleEvent(tEvent* e)
{
    GUARD("cDlgFullStats::HandleEvent");
    cDialog::HandleEvent(e);
    if (e->type != UI_EVENT_COMMAND || e->command.code != 516)
        return;
    if (m_pOwner)
        m_pOwner->ResetStatus();
    PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, this);
    ClearEvent(e);
    UNGUARD;
}

/*
 * Provides a box that takes a typed server address and a plain window that shows a text line by
 * line. The address box reads its input line when "Ok" arrives, stores the text for the join,
 * makes the request and then posts the start to the host. The text window does its work in
 * CreateDlg, which splits the text first because the number of lines decides the window's height.
 */
#include "menu/legacy/DlgEnterIP.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "menu/Menu.h"
#include "menu/PrjMultiplayerStart.h"
#include "menu/legacy/Legacy.h"
#include "menu/legacy/MessageBox.h"
#include "render/Font.h"
#include "ui/Button.h"
#include "ui/InputLine.h"
#include "ui/StaticText.h"

#include <cstring>

cDlgEnterIP::cDlgEnterIP(cWnd* parent) : cDialog(parent) {}

void cDlgEnterIP::CreateDlg()
{
    GUARD("cDlgEnterIP::CreateDlg");
    float x, y;
    LegacyFixedPos(m_parent, 170, 165, &x, &y);
    SetWnd(x, y, 300, 150, -1);
    LegacyBoxLook(this);
    SetCommand(UI_CMD_NO, UI_EVENT_COMMAND, this);
    SetCommandEnter(CMD_ENTER, UI_EVENT_COMMAND, this);
    ExecuteDlg(this);
    LegacyToolTip(this);
    LegacyText(this, 0, 0.5f, 16, 16, "Enter IP");
    cInputLine* address = SNEW cInputLine(this);
    address->SetWnd(16, 40, 254, 27, ID_ADDRESS);
    address->SetInputLine(1, 0.8f, 64, 8.0f, 0xFFFFFFFF);
    address->SetStandard("address", "");
    address->SetWndColor(GetColor(1, -1), GetColor(2, -1));
    AddStripes(this, 74, 84, 180, 40);
    cButton* cancel = LegacyButton(this, 174, 88, 96, 32, "Cancel", "Cancel", UI_CMD_NO);
    cButton* ok = LegacyButton(this, 58, 88, 96, 32, "Ok", "Start game with given IP", CMD_OK);
    address->SetTabOrder(0);
    ok->SetTabOrder(1);
    cancel->SetTabOrder(2);
    m_tabCount = 3;
    address->SetActive();
    address->SetState(1);
    m_focus = address;
    m_selected = address;
    UNGUARD;
}

void cDlgEnterIP::HandleEvent(tEvent* e)
{
    GUARD("cDlgEnterIP::HandleEvent");
    cDialog::HandleEvent(e);
    // The event is left for the others to see, as every command of this box.
    if (e->type != UI_EVENT_COMMAND || e->command.code != CMD_OK || e->command.target != this)
        return;
    auto* address = dynamic_cast<cInputLine*>(FindChildrenWithId(ID_ADDRESS));
    if (!address)
        return;
    // A blank address returns with the box still open, so the player can type again after the
    // message.
    if (IsBlankText(address->GetText()))
    {
        cMessageBox* box = SNEW cMessageBox(this);
        box->CreateDlg(377, 187, "No IP was entered");
        return;
    }
    // The address is stored before the start is posted, so it is in place when the host handles
    // that command.
    SetStartText(g_joinAddress, address->GetText());
    RequestJoinStart();
    PostStartToHost(this);
    UNGUARD;
}

cDlgServerInfo::cDlgServerInfo(cWnd* parent) : cDialog(parent) {}

void cDlgServerInfo::CreateDlg(uint32_t colour, const char* text)
{
    GUARD("cDlgServerInfo::CreateDlg");
    // A text of any length: its first kTextSize - 1 characters, cut into lines in place.
    char copy[kTextSize] = {};
    if (text)
        strncpy(copy, text, kTextSize - 1);
    // Each kept line needs at least one character and a break before the next, so 1023 characters
    // give at most 512 lines and the 513 places are enough. The pointers lead into the local copy.
    const char* lines[kTextSize / 2 + 1];
    int n = 0;
    for (char* p = copy; *p;)
    {
        char* end = strchr(p, '\n');
        if (end)
            *end = 0;
        if (*p)
            lines[n++] = p;
        if (!end)
            break;
        p = end + 1;
    }
    float step = 3.0f;
    if (cFont* font = GetFont(0))
    {
        font->m_fScaleX = font->m_fScaleY = 1.0f;
        step = font->m_fCellHeight + 3.0f;
    }
    // With a cell height of 16 a step is 19, so four lines give a height of 156 and stand at 56,
    // 75, 94 and 113.
    SetWnd(10, 10, 620, float(n) * step + 80.0f, -1);
    SetImage(0, GetTex(18), 1);
    SetWndColor(colour);
    m_modal = 0;
    m_stayOnTop = 0;
    ExecuteDlg(this);
    auto line = [this](float x, float y, const char* t)
    {
        cStaticText* s = SNEW cStaticText(this);
        s->SetText(0, 1.0f, 0);
        s->SetWndColor(0xFF989D69, uint32_t(-1));
        s->Text(x, y, t);
        s->SetStandard();
    };
    line(30, 30, "Server Info");
    for (int k = 0; k < n; ++k)
        line(50, 56.0f + float(k) * step, lines[k]);
    UNGUARD;
}

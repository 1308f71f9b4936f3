/*
 * Turns a typed server address into a pending join. The box lays out a title, an input line and
 * two buttons, and on Ok finds the line again by its id. Text made of spaces brings up a message;
 * other text goes into the join address, then the join flag is set and the start command is posted
 * to the topmost window. The start flags are shared globals, and each request function sets one
 * and clears the other three, so the latest request wins.
 */
#include "menu/PrjEnterIP.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "menu/Menu.h"
#include "menu/PrjMessageBox.h"
#include "menu/PrjMultiplayerStart.h"
#include "render/Font.h"
#include "ui/Button.h"
#include "ui/InputLine.h"
#include "ui/StaticText.h"

void RequestJoinStart()
{
    g_startJoin = 1;
    g_startHost = g_startSinglePlayer = g_startDemo = 0;
}

void RequestHostStart()
{
    g_startHost = 1;
    g_startJoin = g_startSinglePlayer = g_startDemo = 0;
}

// Null and empty text count as blank, as the loop body does not run for them. The space is the one
// character skipped, so a tab makes the text non-blank.
bool IsBlankText(const char* text)
{
    for (; text && *text; ++text)
        if (*text != ' ')
            return false;
    return true;
}

// Climbs the parent links to the window that has no parent and addresses the command to it.
void PostStartToHost(cWnd* window)
{
    while (window && window->m_parent)
        window = window->m_parent;
    cWnd::PostCommand(UI_EVENT_COMMAND, MENU_CMD_START, window);
}

namespace
{
constexpr float kEnterIPWidth = 479.0f, kEnterIPHeight = 190.0f;

void AddEnterIPStripe(cDialog* d, float y)
{
    cImage* stripe = SNEW cImage(d);
    stripe->SetWnd(20, y, 439, 8, -1);
    stripe->SetImage(0, d->GetTex(4), 0);
    stripe->SetWndColor(0xFFFFFFFFu);
    stripe->SetDlgParent(d);
    d->AddChild(stripe);
}
} // namespace

cPrjEnterIP::cPrjEnterIP(cWnd* parent) : cDialog(parent) {}

cPrjEnterIP::~cPrjEnterIP() = default;

void cPrjEnterIP::CreateDlg()
{
    GUARD("cPrjEnterIP::CreateDlg");
    PrjCentreDialog(this, kEnterIPWidth, kEnterIPHeight);
    PrjOpenBox(this, UI_CMD_NO, CMD_OK);
    PrjAddToolTip(this, 0.5f);

    cStaticText* title = SNEW cStaticText(this);
    title->SetText(0, 0.8f, 0);
    title->SetWndColor(0xFFECE59Bu, uint32_t(-1));
    float width = 0.0f;
    // The width is measured at the 0.8 scale the title is drawn with. A width of 79 puts the title
    // at (479 - 79) / 2 = 200; without a font it starts at 239.5.
    if (cFont* f = GetFont(0))
    {
        f->m_fScaleX = f->m_fScaleY = 0.8f;
        width = f->GetTextWidth("Enter IP");
    }
    title->Text((kEnterIPWidth - width) / 2.0f, 28.0f, "Enter IP");
    title->SetStandard();

    cInputLine* address = SNEW cInputLine(this);
    address->SetWnd(39.5f, 71.0f, 400.0f, 32.0f, kAddressId);
    address->SetInputLine(1, 0.6f, kAddressLength, 10.0f, 0xFFFFFFFFu);
    address->SetStandard("address", "");
    address->SetWndColor(GetColor(1, -1), GetColor(2, -1));

    AddEnterIPStripe(this, 131.0f);
    AddEnterIPStripe(this, 146.0f);
    cButton* buttons[2] = {
        PrjAddButton(this, 78.0f, 121.0f, 134.0f, 42.0f, "Start game with given IP", "Ok", CMD_OK),
        PrjAddButton(this, 267.0f, 121.0f, 134.0f, 42.0f, "Cancel", "Cancel", UI_CMD_NO)};
    address->SetTabOrder(0);
    buttons[0]->SetTabOrder(1);
    buttons[1]->SetTabOrder(2);
    m_tabCount = 3;
    address->SetActive();
    address->SetState(1);
    m_focus = address;
    m_selected = address;
    UNGUARD;
}

void cPrjEnterIP::HandleEvent(tEvent* e)
{
    GUARD("cPrjEnterIP::HandleEvent");
    cDialog::HandleEvent(e);
    if (e->type != UI_EVENT_COMMAND || e->command.code != CMD_OK ||
        (e->command.target && e->command.target != this))
        return;
    auto* address = dynamic_cast<cInputLine*>(FindChildrenWithId(kAddressId));
    // A missing input line reads as empty text and so ends in the same message.
    const char* text = address ? address->GetText() : "";
    if (IsBlankText(text))
    {
        cPrjMessageBox* box = SNEW cPrjMessageBox(this);
        box->CreateDlg(377, 187, "No IP was entered");
    }
    else
    {
        SetStartText(g_joinAddress, text);
        RequestJoinStart();
        PostStartToHost(this);
    }
    ClearEvent(e);
    UNGUARD;
}

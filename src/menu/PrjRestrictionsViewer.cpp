/*
 * Turns the answer of a found server into a full-screen window with two scrolling tables of
 * disabled boxes. CreateDlg first copies the restriction bits out of the answer into
 * m_restrictions, and the rows are then filled from that copy alone. The helpers in the unnamed
 * namespace build a section, add the boxes of a row and finally disable them. The parent dialog
 * stops drawing when the window opens and is released again in HandleEvent, once the close command
 * arrives.
 */
#include "menu/PrjRestrictionsViewer.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "game/client/QVClient.h"
#include "menu/Menu.h"
#include "menu/PrjKitRestrictions.h"
#include "menu/PrjMessageBox.h"
#include "menu/Restrictions.h"
#include "net/LanDriver.h"
#include "objects/GameData.h"
#include "render/Font.h"
#include "ui/Button.h"
#include "ui/CheckButton.h"
#include "ui/GeneralScroller2.h"
#include "ui/StaticText.h"

#include <cstring>

namespace
{
constexpr uint32_t kViewerTitleColour = 0xFFECE59Bu, kViewerHeadColour = 0xFF989D69u;
const char* const kViewerHeads[3] = {"Deathmatch", "Special Ops", "Tango"};

void AddViewerFramePanel(cDialog* d, float y)
{
    cImage* panel = SNEW cImage(d);
    // The sections start at 6 and 221, so with a height of 212 they cover 6 to 218 and 221 to 433,
    // just above the Close button at 435.
    panel->SetWnd(15, y, 606, 212, -1);
    panel->SetStandard("", 0);
    panel->SetWndColor(d->GetColor(2, -1));
}

// One section: its frame, centred title, column heads and the rows' panel.
cWndScroller* AddViewerSection(cDialog* d, float top, const char* title)
{
    AddViewerFramePanel(d, top);
    PrjAddText(d, 0, 0.8f, kViewerTitleColour, (640.0f - PrjTextWidth(d, 0, 0.8f, title)) / 2.0f,
               top + 23.0f, title);
    // Each head is centred in a column 120 wide, the first starting at 214, which puts the centres
    // at 274, 394 and 514. The boxes of AddViewerBoxes use 230, 350 and 470 in a panel placed at x
    // 40, so heads and boxes must be moved together.
    for (int column = 0; column < 3; ++column)
        PrjAddText(d, 1, 0.6f, kViewerHeadColour,
                   (120.0f - PrjTextWidth(d, 1, 0.6f, kViewerHeads[column])) / 2.0f + 214.0f +
                       120.0f * float(column),
                   top + 53.0f, kViewerHeads[column]);
    cWndScroller* panel = PrjAddStandardPanel(d, 40.0f, top + 73.0f, 560.0f, 115.0f, -1, 20.0f);
    PrjDefineRestrictionLooks(d, panel, 1);
    return panel;
}

// A row's boxes: the team masks in a team game, the common one otherwise.
void AddViewerBoxes(cWndScroller* panel, const tRestrictions& block, bool teamGame, int firstMask,
                    int n, float y)
{
    // Kit rows pass 0 as firstMask and so use masks 0 and 1; model rows pass 2 and use 2 and 3.
    // Without teams only firstMask itself is read, and its box goes under the Deathmatch head.
    if (teamGame)
    {
        panel->AddStandardCheck(350.0f, y, 1201, 0, 0, "", "", TestBit(block, firstMask, n), -1);
        panel->AddStandardCheck(470.0f, y, 1202, 0, 0, "", "", TestBit(block, firstMask + 1, n),
                                -1);
    }
    else
        panel->AddStandardCheck(230.0f, y, 1200, 0, 0, "", "", TestBit(block, firstMask, n), -1);
}

// Finds the boxes by the ids from AddViewerBoxes, which repeat in every row and so tell the
// column, not the row. It reaches only children that exist at the call, so it must run after the
// last row is added.
void DisableViewerBoxes(cWndScroller* panel)
{
    for (cWnd* c = panel->m_firstChild; c; c = c->m_nextSibling)
        if (c->m_id >= 1200 && c->m_id <= 1202)
            c->SetState(3);
}
} // namespace

cPrjRestrictionsViewer::cPrjRestrictionsViewer(cWnd* parent) : cDialog(parent), m_teamGame(0)
{
    memset(&m_restrictions, 0, sizeof m_restrictions);
}

cPrjRestrictionsViewer::~cPrjRestrictionsViewer() = default;

int cPrjRestrictionsViewer::CreateDlg(int serverIndex)
{
    GUARD("cPrjRestrictionsViewer::CreateDlg");
    tLanServerInfo found;
    memset(&found, 0, sizeof found);
    if (!g_client || !g_client->GetFoundServerInfo(serverIndex, &found))
        return 0;
    // The block is what the server sent: whatever it leaves out reads as zero.
    const uint32_t length = found.m_info ? found.m_infoLength : 0;
    memset(&m_restrictions, 0, sizeof m_restrictions);
    // The test also keeps the unsigned subtraction from wrapping. With a block of 33 bytes, have
    // is 4: four bytes are copied and the rest of m_restrictions stays zero.
    if (length > uint32_t(kRestrictionsByte))
    {
        const uint32_t have = length - uint32_t(kRestrictionsByte);
        memcpy(&m_restrictions, found.m_info + kRestrictionsByte,
               have < sizeof m_restrictions ? have : sizeof m_restrictions);
    }
    const int type = length > uint32_t(kGameTypeByte) ? found.m_info[kGameTypeByte] : 0;
    m_teamGame = type == 3 || type == 4 ? 1 : 0;

    SetWnd(0, 0, 640, 480, -1);
    SetDlgParent(m_parent);
    SetCommand(CMD_CLOSE_VIEWER, UI_EVENT_COMMAND, this);
    SetWndColor(GetColor(2, -1));
    ExecuteDlg(this);
    // The cast gives null for a parent that is not a cPrjCoverable, and such a parent simply goes
    // on drawing.
    if (auto* under = dynamic_cast<cPrjCoverable*>(m_parent.Get()))
        under->m_hidden = 1;
    PrjAddToolTip(this, 0.5f);

    PrjAddImage(this, 0, 0, 320, 240, 34);
    PrjAddImage(this, 320, 0, 320, 240, 35);
    PrjAddImage(this, 0, 240, 320, 240, 36);
    PrjAddImage(this, 320, 240, 320, 240, 37);
    PrjAddImage(this, 49, 310, 157, 72, 33);
    cMenu::AddRenderWnd(this, 40, 130, 170, 180, "Objects/Menu/Insigna/model.model", "menu_idle");

    const bool teams = m_teamGame != 0;
    cWndScroller* kit = AddViewerSection(this, 6.0f, "Kit Restrictions");
    int k = 0;
    const int weapons = g_gameData ? g_gameData->GetWeaponCount() : 0;
    for (int j = 0; j < weapons; ++j)
    {
        if (!cPrjKitRestrictions::IsKitWeapon(j))
            continue;
        char label[96];
        cPrjKitRestrictions::RowLabel(j, label, int(sizeof label));
        // k counts the rows shown, while j remains the weapon's number and its bit in the masks.
        // If only weapons 0 and 3 are kit weapons, they sit at y 0 and 20 but read bits 0 and 3.
        const float y = 20.0f * float(k++);
        kit->AddStandardText(2.0f, y, label, -1);
        AddViewerBoxes(kit, m_restrictions, teams, 0, j, y);
    }
    DisableViewerBoxes(kit);

    cWndScroller* models = AddViewerSection(this, 221.0f, "Model Restrictions");
    k = 0;
    const int characters = g_gameData ? g_gameData->GetCharacterCount() : 0;
    for (int n = 0; n < characters; ++n)
    {
        const tGameCharacter* c = g_gameData->GetCharacter(n);
        if (!c || c->m_modelType != 2)
            continue;
        const float y = 20.0f * float(k++);
        models->AddStandardText(2.0f, y, c->m_shortName, -1);
        AddViewerBoxes(models, m_restrictions, teams, 2, n, y);
    }
    DisableViewerBoxes(models);

    PrjAddImage(this, 0, 446, 640, 8, 4);
    PrjAddImage(this, 0, 462, 640, 8, 4);
    cButton* close =
        PrjAddButton(this, 460, 435, 140, 42, "Close viewer", "Close", CMD_CLOSE_VIEWER);
    close->SetTabOrder(0);
    m_tabCount = 1;
    m_focus = close;
    return 1;
    UNGUARD;
}

void cPrjRestrictionsViewer::HandleEvent(tEvent* e)
{
    GUARD("cPrjRestrictionsViewer::HandleEvent");
    cDialog::HandleEvent(e);
    if (e->type != UI_EVENT_COMMAND || e->command.code != CMD_CLOSE_VIEWER ||
        (e->command.target && e->command.target != this))
        return;
    // Takes back the flag set in CreateDlg; otherwise the dialog underneath would stay blank after
    // the viewer has closed.
    if (auto* under = dynamic_cast<cPrjCoverable*>(m_parent.Get()))
        under->m_hidden = 0;
    PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, this);
    ClearEvent(e);
    UNGUARD;
}

/*
 * Lets the host tick which kit weapons each of three columns may use, with one row of three boxes
 * per kit weapon of the game data. CreateDlg builds the rows from the profile's records, and the
 * boxes then hold the choice. A header button fills or clears its whole column through Header.
 * Accept counts the empty columns and either calls Store at once or puts a question whose yes
 * comes back through HandleEvent to Store. Store finds each box's weapon by walking the panel's
 * children in the order CreateDlg added them, so both loops must skip the same weapons.
 */
#include "menu/PrjKitRestrictions.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "menu/PrjMessageBox.h"
#include "menu/Profile.h"
#include "menu/Restrictions.h"
#include "objects/GameData.h"
#include "render/Font.h"
#include "ui/Button.h"
#include "ui/CheckButton.h"
#include "ui/GeneralScroller2.h"
#include "ui/StaticText.h"

#include <cstdio>

namespace
{
constexpr float kKitDlgWidth = 606.0f, kKitDlgHeight = 391.0f;
constexpr uint32_t kKitTitleColour = 0xFFECE59Bu, kKitHeadColour = 0xFF989D69u;
const char* const kKitHeads[3] = {"Deathmatch", "Special Ops", "Tango"};
const char* const kKitHeaderTips[3] = {"Deathmatch available weapons",
                                       "Special Ops Team available weapons",
                                       "Tango Team available weapons"};
// These are the panel's own coordinates, 120 apart like the headers. The panel starts at x 30, so
// the first box column lies at 251 in the dialog, under the header that runs from 205 to 315.
constexpr float kKitColumnX[3] = {221.0f, 341.0f, 461.0f};
// By the empty columns: bit 0 no teams, bit 1 SpecOps, bit 2 Tango.
const char* const kKitEmptyMessages[8] = {
    nullptr,
    "No weapon available on deathmatch",
    "No weapon available on SpecOps",
    "No weapon available on Deathmatch and SpecOps",
    "No weapon available on Tango",
    "No weapon available on Deathmatch and Tango",
    "No weapon available on SpecOps and Tango",
    "No weapon available",
};

void AddKitStripe(cDialog* d, float x, float y, float width)
{
    cImage* stripe = SNEW cImage(d);
    stripe->SetWnd(x, y, width, 8, -1);
    stripe->SetImage(0, d->GetTex(4), 0);
    stripe->SetWndColor(0xFFFFFFFFu);
    stripe->SetDlgParent(d);
    d->AddChild(stripe);
}

// Without game data the count is 0, so the loops over weapons simply do not run.
int KitWeaponCount()
{
    return g_gameData ? g_gameData->GetWeaponCount() : 0;
}
} // namespace

bool cPrjKitRestrictions::IsKitWeapon(int index)
{
    if (!g_gameData || index < 0 || index >= g_gameData->GetWeaponCount())
        return false;
    // The index has passed the range test by now, but the entry itself may still be null, hence
    // the second test on the next line.
    const tGameWeapon* w = g_gameData->GetWeapon(index);
    return w && w->m_type >= 11 && w->m_type <= 14;
}

void cPrjKitRestrictions::RowLabel(int index, char* text, int size)
{
    // The order follows the weapon types 11 to 14. IsKitWeapon must accept no type beyond this
    // table, as RowLabel indexes it with the type less 11.
    static const char* const kKinds[] = {"primary", "sidearm", "armor", "equipment"};
    if (!IsKitWeapon(index))
    {
        snprintf(text, size_t(size), "%s", "");
        return;
    }
    const tGameWeapon* w = g_gameData->GetWeapon(index);
    // A weapon of type 13 takes kKinds[2] and reads "<shortname> (armor)". A label longer than the
    // buffer is cut, not overrun.
    snprintf(text, size_t(size), "%s (%s)", w->m_shortName, kKinds[w->m_type - 11]);
}

cPrjKitRestrictions::cPrjKitRestrictions(cWnd* parent) : cDialog(parent), m_headerRirar{0, 0, 0} {}

cPrjKitRestrictions::~cPrjKitRestrictions() = default;

void cPrjKitRestrictions::CreateDlg()
{
    GUARD("cPrjKitRestrictions::CreateDlg");
    PrjCentreDialog(this, kKitDlgWidth, kKitDlgHeight);
    SetImage(0, GetTex(18), 1);
    SetDlgParent(m_parent);
    m_modal = 1;
    SetCommand(UI_CMD_NO, UI_EVENT_COMMAND, this);
    SetCommandEnter(CMD_ACCEPT, UI_EVENT_COMMAND, this);
    SetWndColor(GetColor(2, -1));
    ExecuteDlg(this);
    PrjAddToolTip(this, 0.5f);

    const char* title = "Kit Restrictions";
    PrjAddText(this, 0, 0.8f, kKitTitleColour,
               (kKitDlgWidth - PrjTextWidth(this, 0, 0.8f, title)) / 2.0f, 28.0f, title);
    // Each heading is centred in a cell 120 wide that starts at 205 plus 120 per column: the
    // Special Ops cell runs from 325 to 445.
    for (int column = 0; column < 3; ++column)
        PrjAddText(this, 1, 0.6f, kKitHeadColour,
                   205.0f + 120.0f * float(column) +
                       (120.0f - PrjTextWidth(this, 1, 0.6f, kKitHeads[column])) / 2.0f,
                   66.0f, kKitHeads[column]);
    // The stripe runs behind the header buttons, not across their captions.
    AddKitStripe(this, 20.0f, 97.0f, 566.0f);
    cButton* headers[3];
    const uint32_t c1 = GetColor(1, -1);
    for (int column = 0; column < 3; ++column)
    {
        cButton* b = SNEW cButton(this);
        b->SetWnd(205.0f + 120.0f * float(column), 86.0f, 110.0f, 32.0f, kHeaderIds[column]);
        b->SetStandard(kKitHeaderTips[column], 1);
        // "None" only holds the place: SetHeaderCaption writes the real caption once the boxes are
        // known.
        b->SetButton("None", 1, 0.5f, 1, 0xFFECE59Bu, 0xFFC2B956u, 0xFFC2B956u, 0xFFECE59Bu);
        // The column travels in the command code, 717 to 719, and HandleEvent gets it back by
        // subtracting CMD_HEADER.
        b->cWnd::SetCommand(CMD_HEADER + column, UI_EVENT_COMMAND, this);
        b->SetWndColor(c1, c1, c1, c1);
        headers[column] = b;
    }
    cWndScroller* panel = PrjAddStandardPanel(this, 30.0f, 126.0f, 551.0f, 190.0f, kPanelId, 20.0f);
    PrjDefineRestrictionLooks(this, panel, 3);
    AddKitStripe(this, 20.0f, 333.0f, 566.0f);
    AddKitStripe(this, 20.0f, 348.0f, 566.0f);
    cButton* accept =
        PrjAddButton(this, 283.0f, 324.0f, 134.0f, 42.0f, "Accept", "Accept", CMD_ACCEPT);
    cButton* cancel =
        PrjAddButton(this, 435.0f, 324.0f, 134.0f, 42.0f, "Cancel", "Cancel", UI_CMD_NO);

    int any[3] = {0, 0, 0};
    // k counts rows while w is the weapon index, so skipped weapons leave no gap: kit weapons at
    // indexes 3 and 7 stand at y 0 and 20.
    int k = 0;
    // The profile keeps one record per weapon index up to its table's size.
    for (int w = 0; w < KitWeaponCount() && w < kProfileRestrictions; ++w)
    {
        if (!IsKitWeapon(w))
            continue;
        const float y = 20.0f * float(k++);
        char label[96];
        RowLabel(w, label, int(sizeof label));
        panel->AddStandardText(2.0f, y, label, -1);
        const tKitRestriction zero = {};
        // With no profile loaded the row shows three clear boxes.
        const tKitRestriction& kit = g_profile ? g_profile->multiplayer.kitRestrictions[w] : zero;
        const int values[3] = {kit.allowed, kit.allowedTeam0, kit.allowedTeam1};
        // Boxes must be added in column order, one weapon after another. Store moves on to the
        // next weapon when it has read the third column's box.
        for (int column = 0; column < 3; ++column)
        {
            panel->AddStandardCheck(kKitColumnX[column], y, kCheckIds[column], 0.0f, 0.0f, "", "",
                                    values[column] ? 1 : 0, CMD_CHECK + column);
            any[column] |= values[column] ? 1 : 0;
        }
    }
    for (int column = 0; column < 3; ++column)
    {
        // A column with nothing checked starts with "All", since clearing it again would change
        // nothing. The others keep the constructor's 0 and offer "None".
        if (!any[column])
            m_headerRirar[column] = 1;
        SetHeaderCaption(column);
    }
    // The headers come first, then Accept and Cancel, giving a tab count of 5.
    int order = 0;
    for (cButton* b : headers)
        b->SetTabOrder(order++);
    accept->SetTabOrder(order++);
    cancel->SetTabOrder(order++);
    m_tabCount = order;
    UNGUARD;
}

cWndScroller* cPrjKitRestrictions::Panel()
{
    return dynamic_cast<cWndScroller*>(FindChildrenWithId(kPanelId));
}

void cPrjKitRestrictions::SetHeaderCaption(int column)
{
    PrjChangeCaption(dynamic_cast<cButton*>(FindChildrenWithId(kHeaderIds[column])),
                     m_headerRirar[column] ? " All" : "None");
}

void cPrjKitRestrictions::Header(int column)
{
    cWndScroller* panel = Panel();
    if (!panel)
        return;
    // The panel also holds labels, so a child must match both the column's id and the check box
    // type before it is set.
    for (cWnd* c = panel->m_firstChild; c; c = c->m_nextSibling)
        if (c->m_id == kCheckIds[column])
            if (auto* box = dynamic_cast<cCheckButton*>(c))
                box->SetCheck(m_headerRirar[column]);
    // The flag flips after use, so the next press does the opposite: after "None" has cleared the
    // column the caption turns to " All". Boxes clicked one by one do not change it.
    m_headerRirar[column] = 1 - m_headerRirar[column];
    SetHeaderCaption(column);
}

void cPrjKitRestrictions::Store()
{
    cWndScroller* panel = Panel();
    if (panel && g_profile)
    {
        int w = 0;
        for (cWnd* c = panel->m_firstChild; c; c = c->m_nextSibling)
        {
            // Moves w to the weapon whose row is being read, by the same test that decided which
            // weapons got a row. Repeating it for each child is harmless, as w stays put on a kit
            // weapon.
            while (w < KitWeaponCount() && !IsKitWeapon(w))
                ++w;
            auto* box = dynamic_cast<cCheckButton*>(c);
            // Labels are passed over here, and the limit keeps the writes inside the profile's
            // table.
            if (!box || w >= kProfileRestrictions)
                continue;
            tKitRestriction& kit = g_profile->multiplayer.kitRestrictions[w];
            if (c->m_id == kCheckIds[0])
                kit.allowed = box->GetCheck();
            else if (c->m_id == kCheckIds[1])
                kit.allowedTeam0 = box->GetCheck();
            else if (c->m_id == kCheckIds[2])
            {
                kit.allowedTeam1 = box->GetCheck();
                // The third box ends the row, so w leaves this weapon and the loop above finds the
                // next one.
                ++w;
            }
        }
        g_profile->Save(nullptr);
    }
    // The dialog closes even when there was no panel or profile to write to.
    PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, this);
}

void cPrjKitRestrictions::Accept()
{
    cWndScroller* panel = Panel();
    if (!panel)
        return;
    int some[3] = {0, 0, 0};
    for (cWnd* c = panel->m_firstChild; c; c = c->m_nextSibling)
        for (int column = 0; column < 3; ++column)
            if (c->m_id == kCheckIds[column])
                if (auto* box = dynamic_cast<cCheckButton*>(c); box && box->GetCheck())
                    some[column] = 1;
    // A set bit means an empty column. If only Tango has no box checked the value is 4, which
    // picks "No weapon available on Tango"; with all three empty it is 7.
    const int empty = (some[0] ? 0 : 1) | (some[1] ? 0 : 2) | (some[2] ? 0 : 4);
    if (!empty)
    {
        Store();
        return;
    }
    // Nothing is stored yet. A yes arrives in HandleEvent as UI_CMD_ANSWERED_YES and stores the
    // boxes as they stand then.
    cPrjConfirmation2* question = SNEW cPrjConfirmation2(this);
    question->CreateDlg(479, 190, kKitEmptyMessages[empty], "Accept restrictions as they are?");
}

void cPrjKitRestrictions::HandleEvent(tEvent* e)
{
    GUARD("cPrjKitRestrictions::HandleEvent");
    cDialog::HandleEvent(e);
    // The base dialog has already seen the event. A command without a target is accepted here as
    // well as one aimed at this dialog.
    if (e->type != UI_EVENT_COMMAND || (e->command.target && e->command.target != this))
        return;
    const int code = e->command.code;
    switch (code)
    {
    case CMD_ACCEPT:
        Accept();
        break;
    case CMD_HEADER:
    case CMD_HEADER + 1:
    case CMD_HEADER + 2:
        Header(code - CMD_HEADER);
        break;
    // The boxes keep their own state until Store reads it, so a click is only taken off the queue.
    case CMD_CHECK:
    case CMD_CHECK + 1:
    case CMD_CHECK + 2:
        break;
    case UI_CMD_ANSWERED_YES:
        Store();
        break;
    default:
        // Leaves the event uncleared, unlike the handled cases. Cancel's UI_CMD_NO takes this way
        // too and stores nothing.
        return;
    }
    ClearEvent(e);
    UNGUARD;
}

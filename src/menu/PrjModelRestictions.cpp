/*
 * Lets the player choose which character models may be used, with three check box columns and one
 * row per model record of the profile. CreateDlg copies the records into the boxes, which hold the
 * working state until Accept writes them back and saves. Rows and records match by position alone:
 * the boxes of a column share one id and are found by walking the panel's children. The boxes'
 * commands come back through HandleEvent, which keeps a model from staying checked for both teams.
 * m_toggleAll holds what each column's toggle does next, and the caption follows it.
 */
#include "menu/PrjModelRestictions.h"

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

#include <algorithm>

namespace
{
constexpr float kModelDlgWidth = 606.0f, kModelDlgHeight = 391.0f;
constexpr uint32_t kModelTitleColour = 0xFFECE59Bu, kModelHeadColour = 0xFF989D69u;
// Column 0 is the game without teams, 1 and 2 are the teams. The same index is used for the tips,
// positions, ids, commands and m_toggleAll, so their orders must agree.
const char* const kModelHeads[3] = {"Deathmatch", "Special Ops", "Tango"};
const char* const kModelToggleTips[3] = {"Deathmatch available models",
                                         "Special Ops Team available models",
                                         "Tango Team available models"};
// Measured inside the panel, which stands at x 30: the first column's boxes come out near 251 in
// the dialog, under the toggle that spans 205 to 315.
constexpr float kModelColumnX[3] = {221.0f, 341.0f, 461.0f};

void AddModelStripe(cDialog* d, float x, float y, float width)
{
    cImage* stripe = SNEW cImage(d);
    stripe->SetWnd(x, y, width, 8, -1);
    stripe->SetImage(0, d->GetTex(4), 0);
    stripe->SetWndColor(0xFFFFFFFFu);
    stripe->SetDlgParent(d);
    d->AddChild(stripe);
}

// An unknown character gives an empty name instead of dropping the row, because row numbers must
// keep matching record numbers.
const char* ModelRowName(int characterIndex)
{
    if (!g_gameData || characterIndex < 0 || characterIndex >= g_gameData->GetCharacterCount())
        return "";
    const tGameCharacter* c = g_gameData->GetCharacter(characterIndex);
    return c ? c->m_shortName : "";
}

// The count comes from the profile and is used as an index limit, so it is clamped to the size of
// the record array. Without a profile there are no rows.
int ModelRowCount()
{
    return g_profile ? std::clamp(int(g_profile->multiplayer.modelCount), 0, kProfileRestrictions)
                     : 0;
}
} // namespace

cPrjModelRestictions::cPrjModelRestictions(cWnd* parent) : cDialog(parent), m_toggleAll{0, 0, 0} {}

cPrjModelRestictions::~cPrjModelRestictions() = default;

void cPrjModelRestictions::CreateDlg()
{
    GUARD("cPrjModelRestictions::CreateDlg");
    // Placed at (17, 44) on the screen, wherever the opener stands.
    float px = 0.0f, py = 0.0f;
    if (m_parent)
    {
        m_parent->GetGlobalPos(&px, &py);
        px /= g_uiScaleX;
        py /= g_uiScaleY;
    }
    // With the parent at (40, 60) in frame units the dialog is set to (-23, -16), which puts it at
    // (17, 44) in the frame.
    SetWnd(17.0f - px, 44.0f - py, kModelDlgWidth, kModelDlgHeight, -1);
    SetImage(0, GetTex(18), 1);
    SetDlgParent(m_parent);
    m_modal = 1;
    SetCommand(UI_CMD_NO, UI_EVENT_COMMAND, this);
    SetCommandEnter(CMD_ACCEPT, UI_EVENT_COMMAND, this);
    SetWndColor(GetColor(2, -1));
    ExecuteDlg(this);
    PrjAddToolTip(this, 0.5f);

    const char* title = "Model Restrictions";
    PrjAddText(this, 0, 0.8f, kModelTitleColour,
               (kModelDlgWidth - PrjTextWidth(this, 0, 0.8f, title)) / 2.0f, 28.0f, title);
    AddModelStripe(this, 20.0f, kModelDlgHeight - 58.0f, 566.0f);
    AddModelStripe(this, 20.0f, kModelDlgHeight - 43.0f, 566.0f);
    cButton* accept = PrjAddButton(this, 283.0f, kModelDlgHeight - 67.0f, 134.0f, 42.0f, "Accept",
                                   "Accept", CMD_ACCEPT);
    cButton* cancel = PrjAddButton(this, 435.0f, kModelDlgHeight - 67.0f, 134.0f, 42.0f, "Cancel",
                                   "Cancel", UI_CMD_NO);
    AddModelStripe(this, 20.0f, 97.0f, 566.0f);
    cButton* toggles[3];
    const uint32_t c1 = GetColor(1, -1);
    for (int column = 0; column < 3; ++column)
    {
        cButton* b = SNEW cButton(this);
        b->SetWnd(205.0f + 120.0f * float(column), 86.0f, 110.0f, 32.0f, kToggleIds[column]);
        b->SetStandard(kModelToggleTips[column], 1);
        b->SetButton("None", 1, 0.5f, 1, 0xFFECE59Bu, 0xFFC2B956u, 0xFFC2B956u, 0xFFECE59Bu);
        b->cWnd::SetCommand(CMD_TOGGLE_ALL + column, UI_EVENT_COMMAND, this);
        b->SetWndColor(c1, c1, c1, c1);
        toggles[column] = b;
    }
    // Heads are centred in slots 120 wide starting at 205. A head 60 wide in column 1 starts at 30
    // + 205 + 120 = 355.
    for (int column = 0; column < 3; ++column)
        PrjAddText(this, 1, 0.6f, kModelHeadColour,
                   (120.0f - PrjTextWidth(this, 1, 0.6f, kModelHeads[column])) / 2.0f + 205.0f +
                       120.0f * float(column),
                   66.0f, kModelHeads[column]);

    cWndScroller* panel = PrjAddStandardPanel(this, 30.0f, 126.0f, 551.0f, 190.0f, kPanelId, 20.0f);
    PrjDefineRestrictionLooks(this, panel, 3);
    int any[3] = {0, 0, 0};
    const int rows = ModelRowCount();
    for (int r = 0; r < rows; ++r)
    {
        const tModelRestriction& m = g_profile->multiplayer.modelRestrictions[r];
        const float y = 20.0f * float(r);
        panel->AddStandardText(2.0f, y, ModelRowName(m.characterIndex), -1);
        const int values[3] = {m.allowed, m.allowedTeam0, m.allowedTeam1};
        for (int column = 0; column < 3; ++column)
        {
            // The boxes of a row must be added in column order, and none left out: Accept moves on
            // to the next record when it meets the third column's box.
            panel->AddStandardCheck(kModelColumnX[column], y, kCheckIds[column], 0.0f, 0.0f, "", "",
                                    values[column] ? 1 : 0, CMD_CHECK_ALL + column);
            any[column] |= values[column] ? 1 : 0;
        }
    }
    for (int column = 0; column < 3; ++column)
    {
        // A column that starts with nothing checked offers to check everything; one checked box is
        // enough for it to offer clearing instead.
        if (!any[column])
            m_toggleAll[column] = 1;
        SetToggleCaption(column);
    }

    int order = 0;
    // The toggles take 0 to 2, Accept 3 and Cancel 4. The check boxes get no tab order here.
    for (cButton* b : toggles)
        b->SetTabOrder(order++);
    accept->SetTabOrder(order++);
    cancel->SetTabOrder(order++);
    m_tabCount = order;
    UNGUARD;
}

cWndScroller* cPrjModelRestictions::Panel()
{
    return dynamic_cast<cWndScroller*>(FindChildrenWithId(kPanelId));
}

void cPrjModelRestictions::Column(int column, cCheckButton** out, int* count, int capacity)
{
    *count = 0;
    cWndScroller* panel = Panel();
    // Children are taken in sibling order, so out[r] is the box of row r. Boxes beyond the
    // capacity are left out.
    for (cWnd* c = panel ? panel->m_firstChild.Get() : nullptr; c; c = c->m_nextSibling)
        if (c->m_id == kCheckIds[column] && *count < capacity)
            if (auto* box = dynamic_cast<cCheckButton*>(c))
                out[(*count)++] = box;
}

// The caption names what the next click will do, not the column's present state.
void cPrjModelRestictions::SetToggleCaption(int column)
{
    PrjChangeCaption(dynamic_cast<cButton*>(FindChildrenWithId(kToggleIds[column])),
                     m_toggleAll[column] ? " All" : "None");
}

void cPrjModelRestictions::Toggle(int column)
{
    if (!Panel())
        return;
    cCheckButton* boxes[kProfileRestrictions];
    int n = 0;
    Column(column, boxes, &n, kProfileRestrictions);
    for (int i = 0; i < n; ++i)
        boxes[i]->SetCheck(m_toggleAll[column]);
    // Flipped after the boxes are set, so the next click does the opposite.
    m_toggleAll[column] = 1 - m_toggleAll[column];
    SetToggleCaption(column);
    // A team column that was just cleared leaves the models to the other team's toggle.
    if (column > 0 && m_toggleAll[1] == 0 && m_toggleAll[2] == 0)
    {
        // Example: m_toggleAll is {0, 1, 0} and column 1 is clicked. Its boxes are checked and its
        // entry drops to 0, so column 2 is switched to offer All, as the one-team rule takes its
        // models away.
        const int other = column == 1 ? 2 : 1;
        m_toggleAll[other] = 1;
        SetToggleCaption(other);
    }
}

void cPrjModelRestictions::OneTeamPerModel(int keepColumn)
{
    cCheckButton* team0[kProfileRestrictions];
    cCheckButton* team1[kProfileRestrictions];
    int n0 = 0, n1 = 0;
    Column(1, team0, &n0, kProfileRestrictions);
    Column(2, team1, &n1, kProfileRestrictions);
    // Equal indexes mean the same model, since a row adds one box to either column. One call
    // settles one row and returns, so filling a whole column depends on a command arriving for
    // each box that changed.
    for (int r = 0; r < n0 && r < n1; ++r)
        if (team0[r]->GetCheck() && team1[r]->GetCheck())
        {
            (keepColumn == 1 ? team1[r] : team0[r])->SetCheck(0);
            return;
        }
}

void cPrjModelRestictions::Accept()
{
    cWndScroller* panel = Panel();
    if (!panel)
        return;
    int found[3] = {0, 0, 0};
    // Checks that the three columns, the one without teams included, have at least one checked
    // box, and stops walking as soon as they do.
    for (cWnd* c = panel->m_firstChild; c && !(found[0] && found[1] && found[2]);
         c = c->m_nextSibling)
        for (int column = 0; column < 3; ++column)
            if (c->m_id == kCheckIds[column])
                if (auto* box = dynamic_cast<cCheckButton*>(c); box && box->GetCheck())
                    found[column] = 1;
    // The dialog stays open and nothing is stored. An empty list has no checked box and is refused
    // as well.
    if (!(found[0] && found[1] && found[2]))
    {
        cPrjMessageBox* box = SNEW cPrjMessageBox(this);
        box->CreateDlg(479, 190, "Select at least one model for each team");
        return;
    }
    if (g_profile)
    {
        // r is the record being filled. It advances only after a row's third box, and the loop's
        // limit keeps it inside the record array.
        int r = 0;
        for (cWnd* c = panel->m_firstChild; c && r < kProfileRestrictions; c = c->m_nextSibling)
        {
            // The panel also holds the model names, which are not check boxes and must not move r.
            auto* box = dynamic_cast<cCheckButton*>(c);
            if (!box)
                continue;
            tModelRestriction& m = g_profile->multiplayer.modelRestrictions[r];
            if (c->m_id == kCheckIds[0])
                m.allowed = box->GetCheck();
            else if (c->m_id == kCheckIds[1])
                m.allowedTeam0 = box->GetCheck();
            else if (c->m_id == kCheckIds[2])
            {
                m.allowedTeam1 = box->GetCheck();
                ++r;
            }
        }
        g_profile->Save(nullptr);
    }
    // Posted after the records are stored; a refused choice returns earlier and never gets here.
    PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, this);
}

void cPrjModelRestictions::HandleEvent(tEvent* e)
{
    GUARD("cPrjModelRestictions::HandleEvent");
    // cDialog sees the event first. UI_CMD_NO from Cancel or Escape has no case below and is left
    // to it.
    cDialog::HandleEvent(e);
    if (e->type != UI_EVENT_COMMAND || (e->command.target && e->command.target != this))
        return;
    const int code = e->command.code;
    switch (code)
    {
    case CMD_ACCEPT:
        Accept();
        break;
    case CMD_TOGGLE_ALL:
    case CMD_TOGGLE_ALL + 1:
    case CMD_TOGGLE_ALL + 2:
        // The column is the distance from the first toggle command: 718 - 717 gives column 1.
        Toggle(code - CMD_TOGGLE_ALL);
        break;
    // The column without teams has no rule to apply; its command is only marked as used.
    case CMD_CHECK_ALL:
        break;
    case CMD_CHECK_ALL + 1:
        // The column whose box sent the command keeps its check, and the other team's box gives
        // way.
        OneTeamPerModel(1);
        break;
    case CMD_CHECK_ALL + 2:
        OneTeamPerModel(2);
        break;
    default:
        return;
    }
    ClearEvent(e);
    UNGUARD;
}

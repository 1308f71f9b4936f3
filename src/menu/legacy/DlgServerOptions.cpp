/*
 * Shows the settings of one multiplayer game type as a form and writes them back on Ok. CreateDlg
 * copies the values from g_mpGameTypes into check boxes and number entries and disables the rows
 * that the game does not offer. While the box is open the table is not changed here: the two check
 * commands make SwitchRow open or empty their entry. Ok runs Store, which finds the controls by id
 * and reads them into the same table entry; closing another way leaves that entry as it was.
 */
#include "menu/legacy/DlgServerOptions.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "menu/legacy/Legacy.h"
#include "objects/GameData.h"
#include "render/Font.h"
#include "ui/Button.h"
#include "ui/CheckButton.h"
#include "ui/InputLine.h"
#include "ui/NumInputLineNeg.h"
#include "ui/StaticText.h"

#include <cstdio>
#include <cstdlib>

namespace
{
constexpr uint32_t kLsoText = 0xFFFAFAFA, kLsoGrey = 0xFF808080;

// A row label, placed so that it sits in the middle of the row's 27-unit entry.
void LsoLabel(cDialog* box, float x, float rowY, const char* text, int applies)
{
    GUARD("cDlgServerOptions::LsoLabel");
    float h = 0.0f;
    // Without a font h stays 0 and the text starts at the row's middle. A cell height of 20 gives
    // h = 16 and an offset of (27 - 16) / 2 = 5.5.
    if (cFont* f = box->GetFont(1))
    {
        f->m_fScaleX = f->m_fScaleY = 0.8f;
        h = f->m_fCellHeight * 0.8f;
    }
    cStaticText* t = SNEW cStaticText(box);
    t->SetText(1, 0.8f, 0);
    t->SetWndColor(applies ? kLsoText : kLsoGrey, uint32_t(-1));
    t->Text(x, rowY + (27.0f - h) / 2.0f, text);
    t->SetStandard();
    UNGUARD;
}

// A number entry of the box: its value when the row applies, else empty and disabled.
cInputLine* LsoInput(cDialog* box, cInputLine* line, float x, float y, int id, int length,
                     const char* toolTip, int applies, int value, int style = 7)
{
    GUARD("cDlgServerOptions::LsoInput");
    char text[16] = "";
    // A row that does not apply shows nothing, and LsoValue later reads that empty text as 0.
    if (applies)
        snprintf(text, sizeof text, "%d", value);
    line->SetWnd(x, y, 70, 27, id);
    line->SetInputLine(1, 0.8f, length, 8.0f, 0xFFFFFFFF);
    line->SetStandard(toolTip, text);
    line->SetWndColor(box->GetColor(1, -1), box->GetColor(2, -1));
    // A negative style leaves the line's own style alone; the suicide entry uses this.
    if (style >= 0)
        line->m_style = style;
    if (!applies)
        line->SetState(3);
    return line;
    UNGUARD;
}

cCheckButton* LsoCheck(cDialog* box, float x, float y, int id, const char* caption, int code,
                       float textX, float textY, uint32_t greyCaption)
{
    GUARD("cDlgServerOptions::LsoCheck");
    cCheckButton* c = SNEW cCheckButton(box);
    c->SetWnd(x, y, 16, 16, id);
    c->SetStandard("");
    c->SetButton(caption, 1, 0.8f, 0, kLsoText, kLsoText, kLsoText, greyCaption);
    c->SetTextPos(textX, textY, -1);
    // The box itself is the target, which HandleEvent checks before it acts on a code.
    c->SetCommand(code, UI_EVENT_COMMAND, box);
    const uint32_t c2 = box->GetColor(2, -1);
    // The qualified name calls the cWnd version directly, past any override in the check button.
    c->cWnd::SetWndColor(c2, c2, c2, c2);
    return c;
    UNGUARD;
}

int LsoValue(cWnd* w)
{
    auto* line = dynamic_cast<cInputLine*>(w);
    // Null and controls of another type give 0 through the cast, and atoi gives 0 for text that
    // does not start with a number.
    return line ? atoi(line->GetText()) : 0;
}

int LsoChecked(cWnd* w)
{
    auto* c = dynamic_cast<cCheckButton*>(w);
    return c && c->GetCheck() ? 1 : 0;
}
} // namespace

cDlgServerOptions::cDlgServerOptions(cWnd* parent) : cDialog(parent), m_nGame(-1) {}

void cDlgServerOptions::CreateDlg(int game)
{
    GUARD("cDlgServerOptions::CreateDlg");
    // An index outside the table opens no window and leaves m_nGame as it was, at -1 in a new
    // dialog, which HandleEvent and Store both refuse.
    if (game < 0 || game >= kMPGameTypeCount)
        return;
    m_nGame = game;
    const tMPGameType& t = g_mpGameTypes[game];
    float x, y;
    LegacyFixedPos(m_parent, 70, 20, &x, &y);
    SetWnd(x, y, 500, 440, -1);
    SetImage(0, GetTex(18), 1);
    SetDlgParent(m_parent);
    m_modal = 1;
    m_stayOnTop = 0;
    SetWndColor(GetColor(2, -1));
    SetCommand(UI_CMD_CLOSE, UI_EVENT_COMMAND, this);
    ExecuteDlg(this);
    LegacyToolTip(this);

    char title[160];
    snprintf(title, sizeof title, "Server Options: %s", t.m_name);
    LegacyText(this, 0, 0.5f, 20, 20, title);
    AddStripes(this, 274, 374, 180, 40);
    cButton* ok = LegacyButton(this, 258, 378, 96, 32, "Ok", "Accept settings", CMD_OK);
    cButton* cancel = LegacyButton(this, 374, 378, 96, 32, "Cancel", "Cancel", UI_CMD_NO);
    struct tSwitch
    {
        float y;
        int id;
        const char* caption;
        int code;
        int value;
    };
    const tSwitch switches[] = {{50, ID_WEAPON_IN_HAND, "Weapon in hand", 707, t.m_weaponInHand},
                                {85, ID_IMPACT_FX, "Bullet impact Fx", 705, t.m_bulletImpactFx},
                                {120, ID_EMPTY_SHELLS, "Empty shells", 704, t.m_emptyShells}};
    for (const tSwitch& s : switches)
        LsoCheck(this, 450, s.y, s.id, s.caption, s.code, -130, 5, kLsoGrey)
            ->SetCheck(s.value ? 1 : 0);

    // Type 4 shows the capture limit in the place of the kill limit, both under ID_LIMIT. Store
    // makes the same test to pick the field, so the two must change together.
    const bool ctf = t.m_type == 4;
    LsoLabel(this, 50, 50, ctf ? "Capture limit" : "Kills limit", 1);
    cInputLine* limit = LsoInput(this, SNEW cNumInputLine(this), 200, 50, ID_LIMIT, 4,
                                 ctf ? "max number of flag captures" : "max number of kills", 1,
                                 ctf ? t.m_captureLimit : t.m_killLimit);

    LsoLabel(this, 50, 85, "Respawn limit", t.m_hasRespawnLimit);
    cCheckButton* respawnCheck =
        LsoCheck(this, 170, 85, ID_RESPAWN_CHECK, "", CMD_RESPAWN, 30, -1, kLsoGrey);
    respawnCheck->m_style = 7;
    // Created empty and disabled; the check-row loop below opens it through SwitchRow when the
    // limit is in use.
    cInputLine* respawn = LsoInput(this, SNEW cNumInputLine(this), 200, 85, ID_RESPAWN, 2,
                                   "max number of respawns", 0, 0);
    LsoLabel(this, 50, 120, "Time limit", t.m_hasTimeLimit);
    cCheckButton* timeCheck =
        LsoCheck(this, 170, 120, ID_TIME_CHECK, "", CMD_TIME, 30, -1, kLsoText);
    timeCheck->m_style = 7;
    const uint32_t c2 = GetColor(2, -1);
    timeCheck->cWnd::SetWndColor(c2, c2, c2, GetColor(5, -1));
    cInputLine* minutes =
        LsoInput(this, SNEW cNumInputLine(this), 200, 120, ID_TIME, 2, "time in minutes", 0, 0);
    // Checking posts the row's command; a row the game does not offer keeps its box unchecked and
    // disabled, so nothing can switch its entry on later.
    struct tCheckRow
    {
        cCheckButton* check;
        int applies, used, input, value;
    };
    const tCheckRow checkRows[] = {
        {respawnCheck, t.m_hasRespawnLimit, t.m_useRespawnLimit, ID_RESPAWN, t.m_respawnLimit},
        {timeCheck, t.m_hasTimeLimit, t.m_useTimeLimit, ID_TIME, t.m_timeLimit}};
    for (const tCheckRow& row : checkRows)
    {
        // The box is checked when the game both offers the limit and uses it: applies = 1 with
        // used = 0 gives an unchecked box that the player may still check.
        row.check->SetCheck(row.applies && row.used ? 1 : 0);
        if (!row.applies)
            row.check->SetState(3);
        // SwitchRow is called directly to set the entry at once. It looks both controls up by id,
        // so the entries have to exist before this loop.
        SwitchRow(row.check->m_id, row.input, row.value);
    }

    LsoLabel(this, 50, 155, "Rounds", t.m_hasRounds);
    // The rounds have no check box: the entry follows whether the game offers them.
    LsoInput(this, SNEW cNumInputLine(this), 200, 155, ID_ROUNDS, 2, "max number of rounds",
             t.m_hasRounds, t.m_rounds);
    LegacyText(this, 0, 0.5f, 20, 195, "Scores");
    LsoLabel(this, 50, 225, "Suicide Death", 1);
    cInputLine* suicide = LsoInput(this, SNEW cNumInputLineNeg(this), 170, 225, ID_SUICIDE, 2, "",
                                   1, t.m_suicideScore, -1);
    struct tScoreRow
    {
        float x, y;
        const char* label;
        int id;
        const char* toolTip;
        int applies, value;
        bool negative;
    };
    const tScoreRow scores[] = {
        {50, 260, "Kill", ID_KILL, "no team game", t.m_hasKillScore, t.m_killScore, false},
        {50, 295, "Team kill", ID_TEAM_KILL, "same team kill", t.m_hasTeamKillScore,
         t.m_teamKillScore, true},
        {50, 330, "Others Kill", ID_OTHERS_KILL, "other team kill", t.m_hasOtherKillScore,
         t.m_otherKillScore, false},
        {260, 225, "Player flag capture", ID_PLAYER_CAPTURE, "Player flag capture",
         t.m_hasPlayerCaptureScore, t.m_playerCaptureScore, false},
        {260, 260, "Player flag return", ID_PLAYER_RETURN, "Player flag return",
         t.m_hasPlayerReturnScore, t.m_playerReturnScore, false},
        {260, 295, "Team flag capture", ID_TEAM_CAPTURE, "Team flag capture",
         t.m_hasTeamCaptureScore, t.m_teamCaptureScore, false},
        {260, 330, "Team flag return", ID_TEAM_RETURN, "Team flag return", t.m_hasTeamReturnScore,
         t.m_teamReturnScore, false},
    };
    // One slot for each line of scores. A new score row means changing this size, the loop limit
    // and the tab order below, and adding its id to the table in Store.
    cInputLine* scoreInputs[7] = {};
    for (int i = 0; i < 7; ++i)
    {
        const tScoreRow& s = scores[i];
        LsoLabel(this, s.x, s.y, s.label, s.applies);
        cInputLine* line = s.negative ? static_cast<cInputLine*>(SNEW cNumInputLineNeg(this))
                                      : SNEW cNumInputLine(this);
        // Labels at x = 50 get their entry at 170, those at 260 theirs at 400.
        scoreInputs[i] = LsoInput(this, line, s.x == 50 ? 170 : 400, s.y, s.id, 2, s.toolTip,
                                  s.applies, s.value);
    }

    cWnd* order[] = {limit,          respawnCheck,
                     respawn,        timeCheck,
                     minutes,        suicide,
                     scoreInputs[0], scoreInputs[1],
                     scoreInputs[2], scoreInputs[3],
                     scoreInputs[4], scoreInputs[5],
                     scoreInputs[6], ok,
                     cancel};
    // The array holds 15 controls, and the same 15 goes into m_tabCount; both have to follow when
    // a control is added to the order.
    for (int i = 0; i < 15; ++i)
        order[i]->SetTabOrder(i);
    m_tabCount = 15;
    UNGUARD;
}

void cDlgServerOptions::SwitchRow(int check, int input, int value)
{
    GUARD("cDlgServerOptions::SwitchRow");
    auto* box = dynamic_cast<cCheckButton*>(FindChildrenWithId(check));
    auto* line = dynamic_cast<cInputLine*>(FindChildrenWithId(input));
    if (!box || !line)
        return;
    // The value comes from the table, not from what was typed before: with 20 stored, typing 30,
    // unchecking and checking again shows 20.
    if (box->GetCheck())
    {
        char text[16];
        snprintf(text, sizeof text, "%d", value);
        line->SetState(0);
        line->SetText(text);
    }
    else
    {
        line->SetState(3);
        line->SetText("");
    }
    UNGUARD;
}

void cDlgServerOptions::Store()
{
    GUARD("cDlgServerOptions::Store");
    if (m_nGame < 0 || m_nGame >= kMPGameTypeCount)
        return;
    tMPGameType& t = g_mpGameTypes[m_nGame];
    // A control that is not found leaves its field unchanged; this holds for the whole function.
    if (cWnd* w = FindChildrenWithId(ID_WEAPON_IN_HAND))
        t.m_weaponInHand = LsoChecked(w);
    if (cWnd* w = FindChildrenWithId(ID_IMPACT_FX))
        t.m_bulletImpactFx = LsoChecked(w);
    if (cWnd* w = FindChildrenWithId(ID_EMPTY_SHELLS))
        t.m_emptyShells = LsoChecked(w);
    if (cWnd* w = FindChildrenWithId(ID_LIMIT))
        (t.m_type == 4 ? t.m_captureLimit : t.m_killLimit) = LsoValue(w);
    if (cWnd* w = FindChildrenWithId(ID_RESPAWN_CHECK))
    {
        t.m_useRespawnLimit = LsoChecked(w);
        // The number is stored just while the limit is in use. An unchecked row has an empty
        // entry, which would read as 0 and wipe out the number kept for the next time.
        if (t.m_useRespawnLimit)
            if (cWnd* v = FindChildrenWithId(ID_RESPAWN))
                t.m_respawnLimit = LsoValue(v);
    }
    if (cWnd* w = FindChildrenWithId(ID_TIME_CHECK))
    {
        t.m_useTimeLimit = LsoChecked(w);
        if (t.m_useTimeLimit)
            if (cWnd* v = FindChildrenWithId(ID_TIME))
                t.m_timeLimit = LsoValue(v);
    }
    // Disabled entries hold "" and store 0, as the rows the game does not offer.
    const struct
    {
        int id;
        int32_t tMPGameType::*field;
    } values[] = {{ID_ROUNDS, &tMPGameType::m_rounds},
                  {ID_SUICIDE, &tMPGameType::m_suicideScore},
                  {ID_KILL, &tMPGameType::m_killScore},
                  {ID_TEAM_KILL, &tMPGameType::m_teamKillScore},
                  {ID_OTHERS_KILL, &tMPGameType::m_otherKillScore},
                  {ID_PLAYER_CAPTURE, &tMPGameType::m_playerCaptureScore},
                  {ID_PLAYER_RETURN, &tMPGameType::m_playerReturnScore},
                  {ID_TEAM_CAPTURE, &tMPGameType::m_teamCaptureScore},
                  {ID_TEAM_RETURN, &tMPGameType::m_teamReturnScore}};
    // Each pair joins a control id with a member pointer, and t.*v.field writes the field that v
    // names: the text 5 in the kill entry sets m_killScore to 5.
    for (const auto& v : values)
        if (cWnd* w = FindChildrenWithId(v.id))
            t.*v.field = LsoValue(w);
    UNGUARD;
}

void cDlgServerOptions::HandleEvent(tEvent* e)
{
    GUARD("cDlgServerOptions::HandleEvent");
    cDialog::HandleEvent(e);
    // The test for m_nGame has to come before the table is indexed below. Commands aimed at other
    // windows are left to them.
    if (e->type != UI_EVENT_COMMAND || e->command.target != this || m_nGame < 0)
        return;
    const tMPGameType& t = g_mpGameTypes[m_nGame];
    switch (e->command.code)
    {
    case CMD_RESPAWN:
        // The command just says which row to update; SwitchRow reads the new state from the check
        // box itself.
        SwitchRow(ID_RESPAWN_CHECK, ID_RESPAWN, t.m_respawnLimit);
        break;
    case CMD_TIME:
        SwitchRow(ID_TIME_CHECK, ID_TIME, t.m_timeLimit);
        break;
    case CMD_OK:
        // The controls are read before the close command is posted, while they still hold the
        // player's values.
        Store();
        PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, this);
        break;
    default:
        // Codes not handled here return with nothing stored and without clearing the event.
        return;
    }
    ClearEvent(e);
    UNGUARD;
}

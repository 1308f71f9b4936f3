/*
 * Builds a modal form for one multiplayer game definition, then reads it back or refills it on
 * command. CreateDlg fills the widgets from the profile's definition, or from the working table
 * without a profile, and blocks what is not offered. HandleEvent sends the two limit checks to
 * FollowCheck, which opens or blanks the paired entry; Accept moves widget values into the tables
 * and Default moves defaults into the widgets. Pending edits live only in the widgets, which are
 * found by number, so the ids used here must agree. CreateDlg must run first, because it sets the
 * index the others use.
 */
#include "menu/PrjServerOptions.h"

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
#include "ui/InputLine.h"
#include "ui/StaticText.h"

#include <cstdio>

namespace
{
constexpr float kOptionsWidth = 543.0f, kOptionsHeight = 461.0f;
constexpr uint32_t kOptionsText = 0xFF989D69u, kOptionsGrey = 0xFF6B6762u;

// The rows whose label greys and whose entry locks when the game type does not offer them.
struct tOptionsOptionalRow
{
    // Item looks both ids up among the panel's children. The member pointers let CreateDlg, Accept
    // and Default work from the same rows.
    int label, entry;
    int32_t tMPGameType::*offered;
    int32_t tMPGameType::*value;
    bool penalty; // shown as its size in a signed entry
};
// The order matters: CreateDlg places the rounds row by itself and pairs the others with its own
// text table by position, row i + 1 with text i. A new score row needs a matching entry there and
// a higher loop count.
const tOptionsOptionalRow kOptionsOptionalRows[] = {
    {1205, 1193, &tMPGameType::m_hasRounds, &tMPGameType::m_rounds, false},
    {1206, 1186, &tMPGameType::m_hasKillScore, &tMPGameType::m_killScore, false},
    {1207, 1187, &tMPGameType::m_hasTeamKillScore, &tMPGameType::m_teamKillScore, true},
    {1208, 1188, &tMPGameType::m_hasOtherKillScore, &tMPGameType::m_otherKillScore, false},
    {1209, 1189, &tMPGameType::m_hasPlayerCaptureScore, &tMPGameType::m_playerCaptureScore, false},
    {1210, 1190, &tMPGameType::m_hasPlayerReturnScore, &tMPGameType::m_playerReturnScore, false},
    {1211, 1191, &tMPGameType::m_hasTeamCaptureScore, &tMPGameType::m_teamCaptureScore, false},
    {1212, 1192, &tMPGameType::m_hasTeamReturnScore, &tMPGameType::m_teamReturnScore, false},
};

// These checks are created with UI_CMD_NONE, so toggling one has no follow-up here; Accept reads
// them and Default sets them.
struct tOptionsSwitchRow
{
    int check;
    int32_t tMPGameType::*value;
};
const tOptionsSwitchRow kOptionsSwitchRows[] = {
    {1198, &tMPGameType::m_weaponInHand},
    {1195, &tMPGameType::m_emptyShells},
    {1196, &tMPGameType::m_bulletImpactFx},
};

// A number as an entry shows it.
struct tOptionsNumber
{
    // Sixteen bytes hold the longest int, -2147483648, with its terminator. The text of a
    // temporary lives only to the end of the full expression, so it can be passed to a call but
    // the pointer must not be kept.
    char text[16];
    explicit tOptionsNumber(int value) { snprintf(text, sizeof text, "%d", value); }
};

// A missing widget, or one that is no input line, reads as 0, because the cast then gives null.
int OptionsEntryValue(cWnd* entry)
{
    auto* line = dynamic_cast<cInputLine*>(entry);
    return line ? cNumInputLine::ParseValue(line->GetText()) : 0;
}

void OptionsSetEntry(cWnd* entry, const char* text)
{
    if (auto* line = dynamic_cast<cInputLine*>(entry))
        line->SetText(text);
}

// State 3 blocks the widget, and FollowCheck and Default open it again with state 0. CreateDlg
// passes false for empty because the entries it blocks were already created blank.
void OptionsDisable(cWnd* entry, bool empty)
{
    if (!entry)
        return;
    if (auto* line = dynamic_cast<cInputLine*>(entry))
    {
        line->SetInactive();
        if (empty)
            line->SetText("");
    }
    entry->SetState(3);
}

int OptionsCheckOf(cWnd* w)
{
    auto* box = dynamic_cast<cCheckButton*>(w);
    return box ? box->GetCheck() : 0;
}

// The check state set directly: no command, no sound.
void OptionsPutCheck(cWnd* w, int value)
{
    if (auto* box = dynamic_cast<cCheckButton*>(w))
        box->m_checked = value ? 1 : 0;
}

// An index outside the table becomes 0, which keeps the later array accesses through m_gameIndex
// in range.
int OptionsGameIndex(int index)
{
    return index >= 0 && index < kMPGameTypeCount ? index : 0;
}
} // namespace

cPrjServerOptions::cPrjServerOptions(cWnd* parent) : cDialog(parent), m_gameIndex(-1) {}

cPrjServerOptions::~cPrjServerOptions() = default;

// Walks only the panel's direct children and returns the first with this id. The result is null
// when the panel or the widget is missing, so callers have to cope with null. The title and the
// three buttons hang on the dialog itself and are not found this way.
cWnd* cPrjServerOptions::Item(int id)
{
    cWnd* panel = FindChildrenWithId(kPanelId);
    for (cWnd* c = panel ? panel->m_firstChild.Get() : nullptr; c; c = c->m_nextSibling)
        if (c->m_id == id)
            return c;
    return nullptr;
}

void cPrjServerOptions::CreateDlg(int gameIndex)
{
    GUARD("cPrjServerOptions::CreateDlg");
    m_gameIndex = OptionsGameIndex(gameIndex);
    // Held by value, so building the box changes neither the working table nor the profile.
    tMPGameType shown = g_mpGameTypes[m_gameIndex];
    if (g_profile)
        shown = g_profile->multiplayer.gameDefinitions[m_gameIndex];

    PrjCentreDialog(this, kOptionsWidth, kOptionsHeight);
    SetImage(0, GetTex(18), 1);
    SetDlgParent(m_parent);
    m_modal = 1;
    SetCommand(UI_CMD_NO, UI_EVENT_COMMAND, this);
    SetWndColor(GetColor(2, -1));
    ExecuteDlg(this);
    PrjAddToolTip(this, 0.5f);

    cStaticText* title = SNEW cStaticText(this);
    title->SetText(0, 0.8f, 0);
    title->SetWndColor(0xFFECE59Bu, uint32_t(-1));
    float width = 0.0f;
    if (cFont* f = GetFont(0))
    {
        // The scale has to be set before measuring. A width of 143 then gives x = (543 - 143) / 2
        // = 200.
        f->m_fScaleX = f->m_fScaleY = 0.8f;
        width = f->GetTextWidth("Settings");
    }
    title->Text((kOptionsWidth - width) / 2.0f, 28.0f, "Settings");
    title->SetStandard();

    cWndScroller* panel = PrjAddStandardPanel(this, 80.0f, 65.0f, 433.0f, 320.0f, kPanelId, 1.0f);
    const uint32_t c1 = GetColor(1, -1), c2 = GetColor(2, -1), c5 = GetColor(5, -1);
    const tTexStruct* box = GetTex(11);
    const tTexStruct* input = GetTex(15);
    // Stands in when GetTex gives no texture, so the panel is not handed a null pointer.
    const tTexStruct none = EmptyTexStruct();
    panel->DefineStandardCheck(18, 18, 7, box ? box : &none, 0, 1, 0.5f, 0, kOptionsText,
                               kOptionsText, kOptionsText, kOptionsGrey, c2, c2, c2, c5);
    panel->DefineSoundCheck(2, GetSound(12));
    panel->DefineStandardText(1, 0.5f, kOptionsText);
    panel->DefineStandardInput(80, 32, 7, input ? input : &none, 1, 1, 0.5f, 2, 8, kOptionsText, c1,
                               c2);

    // Type 4 counts captures and the other types count kills. Both use entry 1169, and Accept
    // makes the same choice when it stores the number.
    const bool capture = shown.m_type == 4;
    // A limit's number is shown only when the limit is both offered and switched on; otherwise its
    // entry starts blank and is blocked further down.
    const bool time = shown.m_hasTimeLimit && shown.m_useTimeLimit;
    const bool respawns = shown.m_hasRespawnLimit && shown.m_useRespawnLimit;
    panel->AddStandardText(33, 6, capture ? "Capture limit" : "Kills limit", -1);
    panel->AddStandardNumericInput(
        185, 0, 1169, tOptionsNumber(capture ? shown.m_captureLimit : shown.m_killLimit).text,
        capture ? "max number of flag captures" : "max number of kills");
    panel->AddStandardCheck(0, 41, 1172, 33, 0, "Time limit", "", shown.m_useTimeLimit ? 1 : 0,
                            CMD_TIME_LIMIT);
    panel->AddStandardNumericInput(
        185, 35, 1173, time ? tOptionsNumber(shown.m_timeLimit).text : "", "time in minutes");
    panel->AddStandardCheck(0, 82, 1170, 33, 0, "Respawns", "", shown.m_useRespawnLimit ? 1 : 0,
                            CMD_RESPAWNS);
    panel->AddStandardNumericInput(185, 70, 1171,
                                   respawns ? tOptionsNumber(shown.m_respawnLimit).text : "", "");
    panel->AddStandardText(33, 111, "Rounds to play", 1205);
    panel->AddStandardNumericInput(185, 105, 1193,
                                   shown.m_hasRounds ? tOptionsNumber(shown.m_rounds).text : "",
                                   "max number of rounds");
    panel->AddStandardCheck(0, 146, 1198, 33, 0, "Weapon in hand", "", shown.m_weaponInHand ? 1 : 0,
                            UI_CMD_NONE);
    panel->AddStandardCheck(0, 181, 1195, 33, 0, "Empty shells", "", shown.m_emptyShells ? 1 : 0,
                            UI_CMD_NONE);
    panel->AddStandardCheck(0, 216, 1196, 33, 0, "Bullet impact FX", "",
                            shown.m_bulletImpactFx ? 1 : 0, UI_CMD_NONE);
    // The sign is turned for display: a stored -5 is created as 5, and Accept turns it back.
    panel->AddStandardNegativeNumericInput(185, 245, 1185,
                                           tOptionsNumber(-shown.m_suicideScore).text, "");
    panel->AddStandardText(33, 251, "Suicide Death", -1);
    struct tRowText
    {
        float y;
        const char* tip;
        const char* label;
    };
    const tRowText texts[] = {
        {280, "no team game", "Kill"},
        {315, "same team kill", "Team kill"},
        {350, "other team kill", "Others Kill"},
        {385, "Player flag capture", "Player flag capture"},
        {420, "Player flag return", "Player flag return"},
        {455, "Team flag capture", "Team flag capture"},
        {490, "Team flag return", "Team flag return"},
    };
    for (int i = 0; i < 7; ++i)
    {
        // Index 0 is the rounds row, already placed above, so i = 0 takes the row with label 1206
        // and entry 1186, at y 280.
        const tOptionsOptionalRow& row = kOptionsOptionalRows[i + 1];
        const bool offered = shown.*row.offered != 0;
        const int value = row.penalty ? -(shown.*row.value) : shown.*row.value;
        char copy[16] = {};
        if (offered)
            snprintf(copy, sizeof copy, "%d", value);
        if (row.penalty)
            panel->AddStandardNegativeNumericInput(185, texts[i].y, row.entry, copy, texts[i].tip);
        else
            panel->AddStandardNumericInput(185, texts[i].y, row.entry, copy, texts[i].tip);
        panel->AddStandardText(33, texts[i].y + 6.0f, texts[i].label, row.label);
    }

    // What the game type does not offer cannot be edited.
    if (!shown.m_hasRespawnLimit)
    {
        // The check was created from the use flag alone, which may be set although the limit is
        // not offered. Clearing it makes Accept read 0 for that flag.
        if (auto* b = dynamic_cast<cCheckButton*>(Item(1170)))
            b->SetCheck(0);
        OptionsDisable(Item(1170), false);
    }
    if (!shown.m_hasTimeLimit)
    {
        if (auto* b = dynamic_cast<cCheckButton*>(Item(1172)))
            b->SetCheck(0);
        OptionsDisable(Item(1172), false);
    }
    // The blocking has to follow the Add calls, since Item finds only widgets that exist.
    if (!respawns)
        OptionsDisable(Item(1171), false);
    if (!time)
        OptionsDisable(Item(1173), false);
    for (const tOptionsOptionalRow& row : kOptionsOptionalRows)
        if (!(shown.*row.offered))
        {
            if (auto* label = dynamic_cast<cStaticText*>(Item(row.label)))
                label->SetWndColor(kOptionsGrey, uint32_t(-1));
            OptionsDisable(Item(row.entry), false);
        }

    PrjAddStripes(this, kOptionsWidth, kOptionsHeight);
    cButton* buttons[3] = {
        PrjAddButton(this, 61, 394, 134, 42, "Default values", "Default", CMD_DEFAULT),
        PrjAddButton(this, 215, 394, 134, 42, "Accept values", "Accept", CMD_ACCEPT),
        PrjAddButton(this, 369, 394, 134, 42, "Cancel", "Cancel", UI_CMD_NO)};
    PrjFocusButtons(this, buttons, 3);
    UNGUARD;
}

// Makes a limit's entry match its check, with value as the stored number. With 20 stored and 35
// typed, clearing and ticking the check shows 20 again, because a typed number is kept nowhere
// before Accept.
void cPrjServerOptions::FollowCheck(int checkId, int entryId, int value)
{
    cWnd* check = Item(checkId);
    cWnd* entry = Item(entryId);
    if (!check || !entry)
        return;
    if (OptionsCheckOf(check))
    {
        entry->SetState(0);
        OptionsSetEntry(entry, tOptionsNumber(value).text);
    }
    else
        OptionsDisable(entry, true);
}

void cPrjServerOptions::Accept()
{
    // Without the panel the widgets would read as 0, and storing that would wipe the limits and
    // scores.
    if (!FindChildrenWithId(kPanelId))
        return;
    tMPGameType& live = g_mpGameTypes[m_gameIndex];
    if (live.m_type == 4)
        live.m_captureLimit = OptionsEntryValue(Item(1169));
    else
        live.m_killLimit = OptionsEntryValue(Item(1169));
    live.m_useTimeLimit = OptionsCheckOf(Item(1172));
    // With the check off the old number stays in the table, ready for when the limit is switched
    // on again.
    if (live.m_useTimeLimit)
        live.m_timeLimit = OptionsEntryValue(Item(1173));
    live.m_useRespawnLimit = OptionsCheckOf(Item(1170));
    if (live.m_useRespawnLimit)
        live.m_respawnLimit = OptionsEntryValue(Item(1171));
    for (const tOptionsSwitchRow& row : kOptionsSwitchRows)
        live.*row.value = OptionsCheckOf(Item(row.check));
    live.m_suicideScore = -OptionsEntryValue(Item(1185));
    // Rows that are not offered keep their stored values, as their entries are not read. A penalty
    // entry of 4 is stored as -4.
    for (const tOptionsOptionalRow& row : kOptionsOptionalRows)
        if (live.*row.offered)
            live.*row.value = row.penalty ? -OptionsEntryValue(Item(row.entry))
                                          : OptionsEntryValue(Item(row.entry));
    // The whole definition is copied, including fields this box does not show.
    if (g_profile)
        g_profile->multiplayer.gameDefinitions[m_gameIndex] = live;
    PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, this);
}

void cPrjServerOptions::Default()
{
    // The defaults follow the working definitions in the same table: with four game types, game 2
    // has its defaults in element 6. Only widgets change here.
    const tMPGameType& d = g_mpGameTypes[kMPGameTypeCount + m_gameIndex];
    OptionsSetEntry(Item(1169),
                    tOptionsNumber(d.m_type == 4 ? d.m_captureLimit : d.m_killLimit).text);
    // Setting the checks must not send their commands: FollowCheck would fill the entries with the
    // stored numbers instead of the defaults. The two entries are therefore updated by hand below.
    OptionsPutCheck(Item(1170), d.m_useRespawnLimit);
    OptionsPutCheck(Item(1172), d.m_useTimeLimit);
    if (cWnd* e = Item(1171))
    {
        if (d.m_useRespawnLimit)
        {
            e->SetState(0);
            OptionsSetEntry(e, tOptionsNumber(d.m_respawnLimit).text);
        }
        else
            e->SetState(3);
    }
    if (cWnd* e = Item(1173))
    {
        if (d.m_useTimeLimit)
        {
            e->SetState(0);
            OptionsSetEntry(e, tOptionsNumber(d.m_timeLimit).text);
        }
        else
            OptionsDisable(e, true);
    }
    OptionsSetEntry(Item(1185), tOptionsNumber(-d.m_suicideScore).text);
    for (const tOptionsOptionalRow& row : kOptionsOptionalRows)
        if (d.*row.offered)
            OptionsSetEntry(Item(row.entry),
                            tOptionsNumber(row.penalty ? -(d.*row.value) : d.*row.value).text);
    for (const tOptionsSwitchRow& row : kOptionsSwitchRows)
        OptionsPutCheck(Item(row.check), d.*row.value);
}

void cPrjServerOptions::HandleEvent(tEvent* e)
{
    GUARD("cPrjServerOptions::HandleEvent");
    cDialog::HandleEvent(e);
    // A command without a target is accepted like one aimed at this box; one aimed at another
    // window is left alone.
    if (e->type != UI_EVENT_COMMAND || (e->command.target && e->command.target != this))
        return;
    // The same source CreateDlg filled the box from, so a limit ticked again gets the number that
    // was stored when the box opened.
    const tMPGameType* copy = g_profile ? &g_profile->multiplayer.gameDefinitions[m_gameIndex]
                                        : &g_mpGameTypes[m_gameIndex];
    switch (e->command.code)
    {
    case CMD_TIME_LIMIT:
        FollowCheck(1172, 1173, copy->m_timeLimit);
        break;
    case CMD_RESPAWNS:
        FollowCheck(1170, 1171, copy->m_respawnLimit);
        break;
    case CMD_ACCEPT:
        Accept();
        break;
    case CMD_DEFAULT:
        Default();
        break;
    default:
        // Codes not handled here, Cancel's UI_CMD_NO among them, return before ClearEvent.
        return;
    }
    ClearEvent(e);
    UNGUARD;
}

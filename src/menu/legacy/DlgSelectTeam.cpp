/*
 * Builds the team choice and the player table of a running game. The choice box turns its button
 * codes into a team number, writes that into the cGameMenu it belongs to and then posts the close
 * command to the root window. The table reads the joined clients once, when CreateDlg runs, sorts
 * row numbers instead of the records, and fills a left and a right list from them. Nothing here
 * refreshes the table afterwards.
 */
#include "menu/legacy/DlgSelectTeam.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "game/client/QVClient.h"
#include "menu/GameMenu.h"
#include "menu/legacy/Legacy.h"
#include "render/Font.h"
#include "ui/Button.h"
#include "ui/LayoutCheck.h"
#include "ui/ListMulti.h"
#include "ui/StaticText.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

// The width of a text in a font whose two scales are set to the size first.
float MeasuredWidth(cWnd* window, int font, float size, const char* text)
{
    cFont* f = window->GetFont(font);
    if (!f || !text)
        return 0.0f;
    // The width depends on the scales, so they are set before measuring; they stay set on the font
    // afterwards.
    f->m_fScaleX = f->m_fScaleY = size;
    return f->GetTextWidth(text);
}

cStaticText* Text(cDialog* d, int font, float size, float x, float y, const char* text)
{
    cStaticText* t = SNEW cStaticText(d);
    t->SetText(font, size, 0);
    t->SetWndColor(kLegacyWhite, uint32_t(-1));
    t->Text(x, y, text);
    t->SetStandard();
    return t;
}

// "%i" of a value, without the printf machinery: a full table writes 128 of them.
void FormatInt(char (&out)[16], int value)
{
    // The last byte is held back for the terminator. The longest int, -2147483648, takes 11 of the
    // 15 characters allowed, so the conversion cannot run out of room.
    const std::to_chars_result r = std::to_chars(out, out + sizeof out - 1, value);
    *r.ptr = 0;
}

cListMulti* ScoreList(cDialog* d, float x, float h, uint32_t colour)
{
    cListMulti* list = SNEW cListMulti(d);
    list->SetWnd(x, 56, 300, h, -1);
    const tTexStruct* plain = d->GetTex(-1);
    list->SetImage(4, plain, 1);
    list->SetColor(0);
    list->SetListColors(0, 0.7f, colour, colour, colour);
    list->SetScrollProperties(0, 0, 0.0f, 12.0f, 0.0f, 0.0f);
    list->SetScrollerTextD(0, 0, 0, 0);
    list->SetScrollerStyles(2, 0, int(0xFF000000u));
    list->SetScrollerButtons(6, 12, 12, 6, 12, 12, 12, 12);
    list->SetCell(18, 2, 3);
    list->SetListScrollerTex(plain, plain, plain, plain, plain, plain, plain, plain, plain);
    list->SetDlgParent(d);
    list->SetWndColor(colour, colour, colour, colour);
    d->AddChild(list);
    list->SetColumns(6);
    // Six widths adding up to 270 of the list's 300 units. The column order here has to match the
    // arguments of SetColumnsText in cDlgStatistics::CreateDlg.
    list->SetColumnsWidth(20, 35, 80, 45, 45, 45);
    list->SetColumnsStyle(0, 0, 0, 0, 0, 0);
    list->SetColumnsTitle("No", "Team", "Name", "Score", "Kills", "Deaths");
    return list;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// cDlgSelectTeam

cDlgSelectTeam::cDlgSelectTeam(cWnd* parent) : cDialog(parent), m_bTeamGame(0) {}

void cDlgSelectTeam::CreateDlg(int teamGame)
{
    GUARD("cDlgSelectTeam::CreateDlg");
    m_bTeamGame = teamGame;
    SetWnd(195, 115, 250, 250, -1);
    SetImage(0, GetTex(18), 1);
    m_modal = 0;
    m_stayOnTop = 1;
    SetCommand(538, UI_EVENT_COMMAND, this);
    SetWndColor(GetColor(2, -1));
    ExecuteDlg(this);
    LegacyToolTip(this);
    const float width = MeasuredWidth(this, 1, 0.9f, "Join Game");
    Text(this, 1, 0.9f, float(int(250.0f - width) / 2), 16, "Join Game");
    // Three buttons start at 57, 109 and 161, two at 83 and 135. The stripes reach 8 units past
    // the group at both ends: for three buttons from 49 down to 49 + 152 = 201, where the last
    // button ends at 193.
    float y = teamGame ? 57.0f : 83.0f;
    AddStripes(this, 59, y - 8.0f, 132, teamGame ? 152.0f : 100.0f);
    struct tRow
    {
        const char* caption;
        const char* toolTip;
        int code;
    };
    const tRow rows[3] = {
        {teamGame ? "Join Agents" : "Join Game", teamGame ? "Join Agents Team" : "Join Game", 539},
        {"Join Terrorists", "Join Terrorists Team", 540},
        {"Join Observers", "Join Observers", 599},
    };
    int tab = 0;
    cButton* first = nullptr;
    for (const tRow& row : rows)
    {
        // The skip comes before y and tab move on, so the observers button takes the free place
        // without a gap.
        if (row.code == 540 && !teamGame)
            continue;
        cButton* b = LegacyButton(this, 43, y, 164, 32, row.caption, row.toolTip, row.code);
        b->SetTabOrder(tab++);
        if (!first)
            first = b;
        y += 52.0f;
    }
    m_tabCount = tab;
    m_focus = first;
    m_selected = first;
    first->SetState(1);
    UNGUARD;
}

void cDlgSelectTeam::HandleEvent(tEvent* e)
{
    GUARD("cDlgSelectTeam::HandleEvent");
    cDialog::HandleEvent(e);
    if (e->type != UI_EVENT_COMMAND)
        return;
    int team = -2; // -2: write nothing
    switch (e->command.code)
    {
    case 539:
        // The first button means agents (0) in a team game and 3 otherwise, which is why CreateDlg
        // keeps teamGame.
        team = m_bTeamGame ? 0 : 3;
        break;
    case 540:
        team = 1;
        break;
    case 599:
        team = 2;
        break;
    case 538:
        break;
    default:
        return;
    }
    cWnd* root = LegacyRootWindow(this);
    // The team is written before the close command is posted, so it is in place when the root
    // window handles the close. Code 538 closes without touching it.
    if (team != -2)
        if (cGameMenu* host = cGameMenu::HostOf(this))
            host->m_team = team;
    PostCommand(UI_EVENT_COMMAND, GAME_MENU_CMD_CLOSE, root);
    ClearEvent(e);
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// cDlgStatistics

cDlgStatistics::cDlgStatistics(cWnd* parent) : cDialog(parent), m_nPlayers(0)
{
    memset(m_players, 0, sizeof m_players);
}

int cDlgStatistics::ComparePlayers(const void* a, const void* b)
{
    const auto* pa = static_cast<const tPlayer*>(a);
    const auto* pb = static_cast<const tPlayer*>(b);
    // Compared, not subtracted, so large values cannot overflow. Team 0 with score 5 comes before
    // team 1 with score 9; inside one team 9 comes before 5.
    if (pa->team != pb->team)
        return pa->team < pb->team ? -1 : 1;
    if (pa->score != pb->score)
        return pa->score > pb->score ? -1 : 1;
    return strcmp(pa->name, pb->name);
}

const char* cDlgStatistics::TeamLetter(int team)
{
    static const char* const kLetters[4] = {"A", "T", "O", "-"};
    return team >= 0 && team < 4 ? kLetters[team] : "?";
}

void cDlgStatistics::CreateDlg(int players, uint32_t colour, const char* subtitle)
{
    GUARD("cDlgStatistics::CreateDlg");
    const int n = players > 0 ? players : 0;
    // The left table gets the odd row: 7 players give a = 4 and b = 3, a window 172 high and lists
    // of 90 and 72, with one extra row in both for the titles.
    const int a = n - n / 2, b = n / 2;
    SetWnd(10, 10, 620, 18.0f * float(a) + 100.0f, -1);
    SetImage(0, GetTex(18), 1);
    SetWndColor(colour);
    m_modal = 0;
    m_stayOnTop = 0;
    ExecuteDlg(this);
    Text(this, 0, 0.9f, 16, 16, "Players");
    const char* heading = subtitle ? subtitle : "";
    const float width = MeasuredWidth(this, 0, 0.9f, heading);
    Text(this, 0, 0.9f, float(int(620.0f - width) / 2), 36, heading);
    cListMulti* lists[2] = {ScoreList(this, 16, 18.0f * float(a + 1), colour),
                            ScoreList(this, 315, 18.0f * float(b + 1), colour)};

    // The server's list may be longer than the table: the first 32 players are shown.
    m_nPlayers = 0;
    int agents = 0, terrorists = 0;
    const int count = g_client ? g_client->GetJoinedClientCount() : 0;
    for (int i = 0; i < count && m_nPlayers < kMaxPlayers; ++i)
    {
        // Read in place: the name takes at most 128 characters of the record's 256.
        tPlayer& p = m_players[m_nPlayers];
        int teamA = 0, teamT = 0, id = 0, ready = 0;
        // A client whose info cannot be read does not advance m_nPlayers, so the next one
        // overwrites the same slot and the array has no holes.
        if (!g_client->GetJoinedClientInfo(i, &p.score, &teamA, &teamT, &p.kills, &p.deaths,
                                           &p.team, &id, p.name, 129, &ready))
            continue;
        agents += p.team == 0;
        terrorists += p.team == 1;
        ++m_nPlayers;
    }
    // The rows' order: team, then score downwards, then name. The records stay where they
    // were read and only their numbers are sorted (a record is 272 bytes, which a sort of the
    // records moves many times over); the insertion keeps equal records in reading order, as
    // the library's merge sort did.
    int order[kMaxPlayers];
    for (int k = 0; k < m_nPlayers; ++k)
    {
        // The entries of order before k are already sorted; larger ones move up until k fits.
        // Scores 5, 9, 7 in one team give 0, then 1 0, then 1 2 0. The strict comparison stops at
        // an equal record.
        int j = k;
        while (j > 0 && ComparePlayers(&m_players[k], &m_players[order[j - 1]]) < 0)
        {
            order[j] = order[j - 1];
            --j;
        }
        order[j] = k;
    }
    for (int k = 0; k < m_nPlayers; ++k)
    {
        const tPlayer& p = m_players[order[k]];
        char number[16], score[16], kills[16], deaths[16];
        FormatInt(number, k + 1);
        FormatInt(score, p.score);
        FormatInt(kills, p.kills);
        FormatInt(deaths, p.deaths);
        // The split uses the expected count, not the number read. With a = 4, rows 1 to 4 go left
        // and later ones go right, however many there are; the numbering runs on.
        lists[k + 1 <= a ? 0 : 1]->SetColumnsText(colour, number, TeamLetter(p.team), p.name, score,
                                                  kills, deaths);
    }
    if (g_client && g_client->GetGameType() == 3)
    {
        char line[32];
        snprintf(line, sizeof line, "Agents: %i", agents);
        Text(this, 0, 0.9f, 200, 16, line);
        snprintf(line, sizeof line, "Terrorists: %i", terrorists);
        Text(this, 0, 0.9f, 315, 16, line);
    }
    // Our font is wider than the layout's: texts that would leave their controls are fitted.
    UiFitTexts(this);
    UNGUARD;
}

/*
 * Draws a score table or a server text over the game from a skin of one window frame and a small
 * font. Init sets the scales, empties the image sets and loads the frame's shaders; SetColor must
 * come before a dialog is opened, because the colour is handed over while the dialog is built. The
 * score dialog copies the client's player list into its own rows, sorts them and writes them as
 * text into two lists. Nothing is read from the client again when drawing, so new numbers need a
 * new overlay.
 */
#include "menu/Statistics.h"

#include "foundation/common/List.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "game/client/QVClient.h"
#include "game/server/QVServer.h"
#include "menu/BaseMenu.h"
#include "menu/PrjServerInfo.h"
#include "render/Font.h"
#include "render/ShaderManager.h"
#include "ui/ListMulti.h"
#include "ui/StaticText.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr uint32_t kScoreTextColour = 0xFF989D69u;
constexpr float kScoreRowHeight = 18.0f;

// The small font as the menus make it: a plain font that ShareSmallFont can tell from the
// others of the list, whichever host appended it.
class cMenuSmallFont : public cFont
{
};

struct tScoreTeamLook
{
    const char* label;
    uint32_t colour;
};
// Indexed by team number, so the order of the entries must match the numbers 0 to 3 used in
// tStatisticsRow.
const tScoreTeamLook kScoreTeamLooks[] = {
    {"SOp", 0xFFA5C54Eu}, // SpecOps
    {"T", 0xFFC98D45u},   // Tango
    {"O", 0xFFD6D2BEu},   // Observers
    {"-", 0xFFA5C54Eu},   // the Game
};
// A team the table does not know (a damaged or newer server) still gets a row.
const tScoreTeamLook kScoreUnknownTeam = {"-", kScoreTextColour};

// The team comes from the client's list and may be any integer; a value outside the table,
// negative ones included, gets the fallback look instead of an out-of-range read.
const tScoreTeamLook& ScoreTeamLook(int team)
{
    return team >= 0 && team < int(sizeof kScoreTeamLooks / sizeof kScoreTeamLooks[0])
               ? kScoreTeamLooks[team]
               : kScoreUnknownTeam;
}

cStaticText* AddScoreText(cDialog* d, float x, float y, const char* text)
{
    cStaticText* t = SNEW cStaticText(d);
    t->SetText(0, 1.0f, 0);
    t->SetWndColor(kScoreTextColour, uint32_t(-1));
    t->Text(x, y, text);
    t->SetStandard();
    return t;
}

cListMulti* AddScoreList(cPrjStatistics* d, float x, int rows, uint32_t colour)
{
    const tTexStruct* empty = d->GetTex(-1);
    cListMulti* list = SNEW cListMulti(d);
    // One row more than the players is reserved for the column titles: 16 rows give 16 * 18 + 18 =
    // 306 units.
    list->SetWnd(x, 66.0f, 300.0f, kScoreRowHeight * float(rows) + kScoreRowHeight, -1);
    list->SetImage(4, empty, 1);
    list->SetColor(0);
    list->SetListColors(0, 0.9f, kScoreTextColour, kScoreTextColour, kScoreTextColour);
    list->SetScrollProperties(0, 0, 0.0f, 12.0f, 0.0f, 0.0f);
    list->SetScrollerTextD(0, 0, 0, 0);
    list->SetScrollerStyles(2, 0, int(0xFF000000u));
    list->SetScrollerButtons(6, 12, 12, 6, 12, 12, 12, 12);
    list->SetCell(kScoreRowHeight, 2.0f, 3.0f);
    list->SetListScrollerTex(empty, empty, empty, empty, empty, empty, empty, empty, empty);
    list->SetDlgParent(d);
    list->SetWndColor(colour, colour, colour, colour);
    d->AddChild(list);
    list->SetColumns(6);
    // The six widths add up to 270 of the list's 300 units.
    list->SetColumnsWidth(20, 35, 80, 45, 45, 45);
    list->SetColumnsStyle(0, 0, 0, 0, 0, 0);
    list->SetColumnsTitle("No", "Team", "Name", "Score", "Kills", "Deaths");
    return list;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// The small font

cFont* NewSmallFont()
{
    GUARD("NewSmallFont");
    cFont* font = SNEW cMenuSmallFont();
    // Kept whether or not it loads: a font that did not load draws nothing.
    if (font->Load("Fonts\\FontSmall.fnt") != 1)
        LogPrintf(LOG_MENU, "font 'Fonts\\FontSmall.fnt' could not be loaded\n");
    return font;
    UNGUARD;
}

cFont* ShareSmallFont()
{
    GUARD("ShareSmallFont");
    if (!g_uiFonts)
        return nullptr;
    // The type of the font object is the mark: a font made by NewSmallFont is found by the cast,
    // while a plain cFont is skipped even if it was loaded from the same file.
    for (int i = 0; i < g_uiFonts->Count(); ++i)
        if (cFont* font = *g_uiFonts->Get(i); dynamic_cast<cMenuSmallFont*>(font))
            return font;
    cFont* font = NewSmallFont();
    // The list holds the font from here on, so the next overlay finds it and callers must not
    // delete what they get back.
    g_uiFonts->Add(font);
    return font;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// cPrjStatistics

int StatisticsPlayersSort(const void* a, const void* b)
{
    const auto* ra = static_cast<const tStatisticsRow*>(a);
    const auto* rb = static_cast<const tStatisticsRow*>(b);
    // The values are compared rather than subtracted, so scores far apart cannot overflow and flip
    // the order. Team 0 with 5 points comes before team 0 with 3, and both come before team 1 with
    // 90.
    if (ra->team != rb->team)
        return ra->team < rb->team ? -1 : 1;
    if (ra->score != rb->score)
        return ra->score > rb->score ? -1 : 1;
    return strcmp(ra->name, rb->name);
}

cPrjStatistics::cPrjStatistics(cWnd* parent) : cDialog(parent), m_rowCount(0)
{
    memset(m_rows, 0, sizeof m_rows);
}

cPrjStatistics::~cPrjStatistics() = default;

void cPrjStatistics::CreateDlg(int players, uint32_t colour, const char* title)
{
    GUARD("cPrjStatistics::CreateDlg");
    const int n = players > 0 ? players : 0;
    // The left list takes the odd player: 5 players give 3 on the left and 2 on the right. The
    // left list is therefore the taller one and sets the dialog's height, here 18 * 3 + 110 = 164.
    // A negative count is laid out as 0.
    const int left = n - n / 2, right = n / 2;
    SetWnd(10.0f, 10.0f, 620.0f, kScoreRowHeight * float(left) + 110.0f, -1);
    SetImage(0, GetTex(18), 1);
    SetWndColor(colour);
    ExecuteDlg(this);

    AddScoreText(this, 30.0f, 30.0f, "Players");
    const char* heading = title ? title : "";
    float width = 0.0f;
    if (cFont* font = GetFont(0))
    {
        // Measured at scale 1, the size AddScoreText draws with; another scale would put the
        // heading off centre.
        font->m_fScaleX = font->m_fScaleY = 1.0f;
        width = font->GetTextWidth(heading);
    }
    // Centres the heading in the 620 units of the dialog on a whole unit: a width of 101.5 leaves
    // 518.5, cut to 518, so x is 259. Without the font the width is 0 and the text starts at the
    // middle.
    AddScoreText(this, float(int(620.0f - width) / 2), 48.0f, heading);

    cListMulti* lists[2] = {AddScoreList(this, 26.0f, left, colour),
                            AddScoreList(this, 315.0f, right, colour)};

    m_rowCount = 0;
    if (g_client)
    {
        int count = g_client->GetJoinedClientCount();
        const int most = g_client->GetMaxClients();
        // The count is held to the client's own maximum, to the size of m_rows and to zero or
        // more, so the loop cannot write past the array whatever the client reports.
        if (count > most)
            count = most;
        if (count > kMaxRows)
            count = kMaxRows;
        if (count < 0)
            count = 0;
        for (int i = 0; i < count; ++i)
        {
            // The row is filled in place but counts only once m_rowCount is raised. A player whose
            // info cannot be read leaves the slot to be cleared and used by the next one, so the
            // rows stay without gaps.
            tStatisticsRow& row = m_rows[m_rowCount];
            memset(&row, 0, sizeof row);
            char name[129] = {};
            int score = 0, a = 0, t = 0, kills = 0, deaths = 0, team = 0, id = 0, ready = 0;
            if (!g_client->GetJoinedClientInfo(i, &score, &a, &t, &kills, &deaths, &team, &id, name,
                                               int(sizeof name), &ready))
                continue;
            snprintf(row.name, sizeof row.name, "%s", name);
            row.score = score;
            row.kills = kills;
            row.deaths = deaths;
            row.team = team;
            ++m_rowCount;
        }
    }
    // Sorting comes before numbering, so the "No" column is the place in the sorted table. qsort
    // moves rows as raw bytes, so tStatisticsRow must stay a plain struct without members that
    // manage memory.
    qsort(m_rows, size_t(m_rowCount), sizeof m_rows[0], StatisticsPlayersSort);
    for (int k = 1; k <= m_rowCount; ++k)
    {
        const tStatisticsRow& row = m_rows[k - 1];
        const tScoreTeamLook& look = ScoreTeamLook(row.team);
        char number[16], score[16], kills[16], deaths[16];
        snprintf(number, sizeof number, "%i", k);
        snprintf(score, sizeof score, "%i", row.score);
        snprintf(kills, sizeof kills, "%i", row.kills);
        snprintf(deaths, sizeof deaths, "%i", row.deaths);
        // Places run down the left list first and go on in the right one: with left = 3, places 1
        // to 3 stand left and 4 onward right. The split follows the player count passed in, not
        // the number of rows read.
        lists[k <= left ? 0 : 1]->SetColumnsText(look.colour, number, look.label, row.name, score,
                                                 kills, deaths);
    }

    // Team totals are shown in game mode 3 alone, on the same line as the "Players" label.
    if (g_client && g_client->GetGameMode() == 3)
    {
        char total[128];
        snprintf(total, sizeof total, "%s: %i", cQVServer::GetTeamName(0),
                 g_client->GetTeamScore(0));
        AddScoreText(this, 200.0f, 30.0f, total);
        snprintf(total, sizeof total, "%s: %i", cQVServer::GetTeamName(1),
                 g_client->GetTeamScore(1));
        AddScoreText(this, 315.0f, 30.0f, total);
    }
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// cStatistics

cStatistics* CreatecStatistics()
{
    return SNEW cStatistics(nullptr);
}

cStatistics::cStatistics(cWnd* parent)
    : cMenuManager(parent), m_emptyTex(EmptyTexStruct()), m_windowTex(EmptyTexStruct()),
      m_scoreDialog(nullptr), m_infoDialog(nullptr), m_players(0), m_frameColour(0)
{
}

// The open dialog is deleted by the menu manager's destructor (it registered itself there).
cStatistics::~cStatistics() = default;

void cStatistics::Init()
{
    GUARD("cStatistics::Init");
    // The factors are 1/640 and 1/480, so menu units describe a 640 by 480 screen: at 1280 by 960
    // both scales are 2. They are globals shared with the rest of the toolkit.
    g_uiScaleX = float(UiScreenWidth()) * 0.0015625f;
    g_uiScaleY = float(UiScreenHeight()) * 0.0020833334f;
    // Must run before the shaders are loaded, since it sets the shader of each frame cell back to
    // -1.
    InitTexStructs();
    if (shaderManager)
    {
        shaderManager->BeginShadersLoad();
        LoadStatisticsShaders();
        shaderManager->EndShadersLoad();
    }
    ShareSmallFont();
    UNGUARD;
}

void cStatistics::InitTexStructs()
{
    m_emptyTex = EmptyTexStruct();
    m_windowTex = EmptyTexStruct();
    // The cells start without a shader (-1) but with their 32 by 32 size, so LoadStatisticsShaders
    // has just the shader to fill in.
    for (tImageCell& cell : m_windowTex.cell[0])
        cell = tImageCell{-1, 32, 32.0f, 32.0f};
}

void cStatistics::LoadStatisticsShaders()
{
    GUARD("cStatistics::LoadStatisticsShaders");
    for (int i = 0; i < 9; ++i)
    {
        // The nine pieces of the frame are named windowlight_0 to windowlight_8, and piece i goes
        // into cell i.
        char name[32];
        snprintf(name, sizeof name, "windowlight_%d", i);
        m_windowTex.cell[0][i].shader = cBaseMenu::PRECACHE_SHADER(name);
    }
    UNGUARD;
}

void cStatistics::SetColor(uint32_t colour)
{
    m_frameColour = colour;
}

void cStatistics::SetPlayers(int players, const char* title)
{
    GUARD("cStatistics::SetPlayers");
    m_players = players;
    // The overlay is the dialog's parent, which ties the dialog's lifetime to it; the pointer kept
    // here is for drawing.
    m_scoreDialog = SNEW cPrjStatistics(this);
    m_scoreDialog->CreateDlg(players, m_frameColour, title);
    UNGUARD;
}

void cStatistics::SetServerInfo(const char* text)
{
    GUARD("cStatistics::SetServerInfo");
    m_infoDialog = SNEW cPrjServerInfo(this);
    m_infoDialog->CreateDlg(m_frameColour, text);
    UNGUARD;
}

const tTexStruct* cStatistics::GetTex(int number)
{
    // Numbers other than 18 get the empty set rather than null, so a dialog may ask for any image
    // of the full menu skin.
    return number == 18 ? &m_windowTex : &m_emptyTex;
}

void cStatistics::DrawMenu()
{
    GUARD("cStatistics::DrawMenu");
    if (m_scoreDialog)
        m_scoreDialog->Draw();
    else if (m_infoDialog)
        m_infoDialog->Draw();
    UNGUARD;
}

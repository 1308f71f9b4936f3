// The multiplayer screen's frame, its host page and the commands of both pages.
#include "menu/legacy/DlgMultiplayer.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "menu/Menu.h"
#include "menu/PrjMultiplayerStart.h"
#include "menu/Profile.h"
#include "menu/legacy/DlgMultiplayerMap.h"
#include "menu/legacy/DlgServerOptions.h"
#include "menu/legacy/Legacy.h"
#include "menu/legacy/LegacyOpeners.h"
#include "menu/legacy/MessageBox.h"
#include "objects/GameData.h"
#include "ui/Button.h"
#include "ui/CheckButton.h"
#include "ui/InputLine.h"
#include "ui/LayoutCheck.h"
#include "ui/ListBox.h"
#include "ui/StaticText.h"
#include "ui/TabControl.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr uint32_t kLmpText = 0xFFFAFAFA;

// A push button of the screen: standard look 0, centred caption in one colour, colour 1 window.
cButton* LmpButton(cDialog* owner, cDialog* parent, float x, float y, float w, float h,
                   const char* caption, const char* toolTip, int code, float size, uint32_t colour)
{
    GUARD("cDlgMultiplayer::LmpButton");
    cButton* b = SNEW cButton(parent);
    b->SetWnd(x, y, w, h, -1);
    b->SetStandard(toolTip, 0);
    b->SetButton(caption, 0, size, 1, colour, colour, colour, colour);
    // The command goes to owner and not to parent, so buttons on a tab page still reach
    // cDlgMultiplayer::HandleEvent, which ignores commands aimed at another window.
    b->SetCommand(code, UI_EVENT_COMMAND, owner);
    const uint32_t c1 = owner->GetColor(1, -1);
    b->SetWndColor(c1, c1, c1, c1);
    return b;
    UNGUARD;
}

cImage* LmpFrame(cDialog* page, float x, float y, float w, float h)
{
    GUARD("cDlgMultiplayer::LmpFrame");
    cImage* frame = SNEW cImage(page);
    frame->SetWnd(x, y, w, h, -1);
    frame->SetStandard("", 0);
    frame->SetWndColor(page->GetColor(2, -1));
    return frame;
    UNGUARD;
}

// Sets up a line that the caller has already created, so the caller chooses the class: plain,
// numeric or password. A null text is shown as an empty one.
cInputLine* LmpInput(cDialog* page, cInputLine* line, float x, float y, float w, int id, int length,
                     const char* toolTip, const char* text)
{
    GUARD("cDlgMultiplayer::LmpInput");
    line->SetWnd(x, y, w, 27, id);
    line->SetInputLine(1, 0.8f, length, 8.0f, 0xFFFFFFFF);
    line->SetStandard(toolTip, text ? text : "");
    line->SetWndColor(page->GetColor(1, -1), page->GetColor(2, -1));
    return line;
    UNGUARD;
}

cLabel* LmpLabel(cDialog* page, float x, float y, const char* text, cWnd* associated)
{
    GUARD("cDlgMultiplayer::LmpLabel");
    cLabel* label = SNEW cLabel(page);
    label->SetText(1, 0.8f, 0);
    label->SetWndColor(kLmpText, uint32_t(-1));
    label->Text(x, y, text);
    // Ties the label to its control, which is why the callers create the list before its label.
    label->SetSelAsocWnd(associated, kLmpText);
    label->SetStandard();
    return label;
    UNGUARD;
}

// The list has two masters: its commands go to owner, while page is its dialog parent and holds it
// as a child, where OnPage can find it by id.
cListBox* LmpList(cDialog* owner, cDialog* page, float x, float y, float w, float h, int id,
                  int code)
{
    GUARD("cDlgMultiplayer::LmpList");
    cListBox* list = SNEW cListBox(page);
    list->SetWnd(x, y, w, h, id);
    list->SetImage(4, page->GetTex(-1), 1);
    list->SetColor(0);
    list->SetScrollerCell(15);
    const uint32_t c2 = page->GetColor(2, -1);
    list->SetListColors(1, 0.8f, kLmpText, c2, 0xFF54646D);
    list->SetScrollProperties(1, 1, 12, 12, 0, 0);
    list->SetScrollerTextD(4, 0, 10, 11);
    list->SetScrollerStyles(2, 0, int(0xFF000000));
    list->SetScrollerButtons(6, 12, 12, 6, 12, 12, 12, 12);
    list->SetListScrollerTex(page->GetTex(1), page->GetTex(2), page->GetTex(5), page->GetTex(6),
                             page->GetTex(3), page->GetTex(7), page->GetTex(-1), page->GetTex(-1),
                             page->GetTex(-1));
    list->SetWndColor(c2, c2, c2, c2);
    list->SetCommand(code, UI_EVENT_COMMAND, owner);
    list->SetDlgParent(page);
    page->AddChild(list);
    return list;
    UNGUARD;
}

// A missing control, or one that is not an input line, reads as empty text, so callers need no
// null test. For the player count that becomes 0, which StartHost rejects.
const char* LmpInputText(cWnd* w)
{
    auto* line = dynamic_cast<cInputLine*>(w);
    return line ? line->GetText() : "";
}

// The page look: image table 19, owned by the dialog, colour 1.
cDialog* LmpPage(cDlgMultiplayer* owner, cTabControl* tabs, int id)
{
    GUARD("cDlgMultiplayer::LmpPage");
    // The tab control is the page's window parent and the dialog its dialog parent. The page is
    // not linked to the control here; CreateDlg chains the finished pages.
    cDialog* page = SNEW cDialog(tabs);
    page->SetWnd(0, 0, 625, 383, id);
    page->SetImage(0, owner->GetTex(19), 1);
    page->SetDlgParent(owner);
    page->SetWndColor(owner->GetColor(1, -1));
    LegacyToolTip(page);
    return page;
    UNGUARD;
}
} // namespace

cDlgMultiplayer::cDlgMultiplayer(cWnd* parent)
    : cDialog(parent), m_nSelectedServer(-1), m_pPingIds(nullptr), m_pingCount(0), m_nRows(0),
      m_nMaps(0)
{
    // -1 marks an entry with no server or level behind it. In m_mapLevel the entries below m_nMaps
    // are the ones in use.
    std::fill(std::begin(m_rowServer), std::end(m_rowServer), -1);
    memset(m_mapGames, 0, sizeof m_mapGames);
    std::fill(std::begin(m_mapLevel), std::end(m_mapLevel), -1);
}

cDlgMultiplayer::~cDlgMultiplayer()
{
    FreePings();
}

// Looks among the direct children only and gives null until CreateDlg has added the tab control.
// The page lookups below build on it and pass that null on.
cTabControl* cDlgMultiplayer::Tabs()
{
    for (cWnd* c = m_firstChild; c; c = c->m_nextSibling)
        if (c->m_id == ID_TABS)
            return dynamic_cast<cTabControl*>(c);
    return nullptr;
}

cWnd* cDlgMultiplayer::CurrentPage()
{
    cTabControl* tabs = Tabs();
    return tabs ? tabs->m_page : nullptr;
}

// Walks the tab control's page chain, so it also finds the page that is not being shown.
cWnd* cDlgMultiplayer::Page(int id)
{
    cTabControl* tabs = Tabs();
    for (cWnd* p = tabs ? tabs->m_firstPage : nullptr; p; p = p->m_nextSibling)
        if (p->m_id == id)
            return p;
    return nullptr;
}

// Finds a control by page and id without descending into nested windows. The result is null when
// either the page or the control is absent, so callers test or cast it before use.
cWnd* cDlgMultiplayer::OnPage(int page, int id)
{
    cWnd* p = Page(page);
    for (cWnd* c = p ? p->m_firstChild.Get() : nullptr; c; c = c->m_nextSibling)
        if (c->m_id == id)
            return c;
    return nullptr;
}

int cDlgMultiplayer::HostPageCurrent()
{
    cWnd* page = CurrentPage();
    return page && page->m_id == ID_HOST_PAGE ? 1 : 0;
}

void cDlgMultiplayer::MessageBox(const char* text)
{
    GUARD("cDlgMultiplayer::MessageBox");
    cMessageBox* box = SNEW cMessageBox(this);
    box->CreateDlg(377, 187, text);
    UNGUARD;
}

void cDlgMultiplayer::CreateDlg()
{
    GUARD("cDlgMultiplayer::CreateDlg");
    SetWnd(0, 0, 640, 480, ID_DIALOG);
    SetColor(0);
    // The dialog's own command is the Menu button's code, so Escape also goes back to the main
    // menu.
    SetCommand(CMD_MENU, UI_EVENT_COMMAND, this);
    ExecuteDlg(this);
    LegacyToolTip(this);
    AddStripes(this, 23, 3, 594, 40);
    cButton* start = LmpButton(this, this, 522, 7, 109, 32, "Start", "Start loading level",
                               CMD_START, 0.5f, 0xFFFFFFFF);
    cButton* menu = LmpButton(this, this, 7, 7, 109, 32, "Menu", "Back to main menu", CMD_MENU,
                              0.5f, 0xFFFFFFFF);
    const uint32_t c2 = GetColor(2, -1);
    cButton* title = SNEW cButton(this);
    title->SetWnd(125, 7, 388, 32, -1);
    title->SetStandard("Title", 0);
    title->m_style = 0;
    title->SetButton("MULTIPLAYER", 0, 0.7f, 1, c2, c2, c2, c2);
    // The heading is a button too, but HandleEvent has no case for its command and leaves the
    // event uncleared.
    title->SetCommand(CMD_TITLE, UI_EVENT_COMMAND, this);
    const uint32_t c1 = GetColor(1, -1);
    title->SetWndColor(c1, c1, c1, c1);

    cTabControl* tabs = SNEW cTabControl(this);
    tabs->SetWnd(7, 56, 625, 416, ID_TABS);
    tabs->SetHorizontal(1);
    tabs->m_tabSpacing = 3;
    tabs->m_activeRaise = 15;
    tabs->SetDlgParent(this);
    AddChild(tabs);
    tabs->SetTabButtons(148, 32, 2, GetTex(16), 1);
    tabs->SetTabFont(1, 0.8f, 2, kLmpText, c2, c2, kLmpText);
    tabs->SetTabTextPos(10, 15);
    tabs->AddTabButton("Host Game");
    tabs->AddTabButton("Join Game");
    tabs->SetWndColor(GetColor(3, -1), GetColor(3, -1), c1);

    cDialog* join = LmpPage(this, tabs, ID_JOIN_PAGE);
    join->ShowWnd(0);
    CreateDialogJoinGameTab(join);
    cDialog* host = LmpPage(this, tabs, ID_HOST_PAGE);
    CreateDialogHostGameTab(host);
    // The join page is built first, yet the chain runs host, then join, to match the order of the
    // tab buttons. The host page is also made current, which is why the join page was hidden
    // above.
    host->SetNextSibling(join);
    join->SetNextSibling(nullptr);
    tabs->m_firstPage = host;
    tabs->m_page = host;

    menu->SetTabOrder(0);
    start->SetTabOrder(1);
    tabs->SetTabOrder(2);
    m_tabCount = 3;
    m_focus = menu;
    m_selected = menu;
    menu->SetState(1);
    // Our fonts are wider than the layout was drawn for.
    UiFitTexts(this);
    UNGUARD;
}

// Fills the host page from the profile. The order matters towards the end: the map tables must be
// ready and the game type selected before FillMaps runs, because it reads both.
void cDlgMultiplayer::CreateDialogHostGameTab(cDialog* page)
{
    GUARD("cDlgMultiplayer::CreateDialogHostGameTab");
    tProfileMultiplayer none = {};
    // Without a profile the zeroed local stands in, so the code below can read and correct fields
    // without null tests; such corrections vanish on return.
    tProfileMultiplayer& mp = g_profile ? g_profile->multiplayer : none;
    LegacyText(page, 1, 0.8f, 15, 12, "Host Options");
    LmpFrame(page, 12, 25, 589, 112);
    LegacyText(page, 1, 0.7f, 38, 55, "Server Name");
    // The placeholder name is replaced in the loaded profile itself, not just in the text shown.
    if (g_profile && !strcmp(mp.serverName, "no_name"))
        snprintf(mp.serverName, sizeof mp.serverName, "%s", g_profile->displayName);
    cInputLine* server =
        LmpInput(page, SNEW cInputLine(page), 140, 45, 189, ID_SERVER_NAME, 30, "", mp.serverName);
    LegacyText(page, 1, 0.7f, 38, 88, "Name");
    cInputLine* player =
        LmpInput(page, SNEW cInputLine(page), 78, 80, 150, ID_HOST_NAME, 30, "", mp.playerName);
    LegacyText(page, 1, 0.7f, 372, 55, "Max Players");
    char number[16];
    snprintf(number, sizeof number, "%i", mp.maxPlayers);
    cInputLine* players = LmpInput(page, SNEW cNumInputLine(page), 496, 45, 70, ID_MAX_PLAYERS, 2,
                                   "max number of players", number);
    LegacyText(page, 1, 0.7f, 383, 88, "Password ");
    cInputLine* password = LmpInput(page, SNEW cInputPassword(page), 466, 80, 100, ID_HOST_PASSWORD,
                                    8, "password", mp.serverPassword);
    password->m_style = 5;
    // State 3 is the one CMD_LOCKED gives this field while the lock is unchecked; state 0 replaces
    // it when the lock is checked.
    password->SetState(3);

    cCheckButton* locked = SNEW cCheckButton(page);
    locked->SetWnd(350, 84, 16, 16, ID_LOCKED);
    locked->SetStandard("not used yet");
    locked->SetButton("Locked Game", 1, 0.8f, 0, kLmpText, kLmpText, kLmpText, kLmpText);
    locked->SetTextPos(-90, 5, -1);
    locked->SetCommand(CMD_LOCKED, UI_EVENT_COMMAND, this);
    const uint32_t c2 = page->GetColor(2, -1);
    locked->cWnd::SetWndColor(c2, c2, c2, page->GetColor(5, -1));
    locked->SetCheck(mp.locked ? 1 : 0);

    AddStripes(page, 28, 283, 178, 76);
    cButton* options = LmpButton(this, page, 12, 287, 210, 32, "Server Options", "Server Options",
                                 CMD_SERVER_OPTIONS, 0.5f, kLmpText);
    // LmpButton creates its buttons with id -1, so the id is assigned afterwards to make this one
    // findable.
    options->m_id = ID_SERVER_OPTIONS;
    cButton* view = LmpButton(this, page, 12, 325, 210, 32, "View Map", "View level map",
                              CMD_VIEW_MAP, 0.5f, kLmpText);
    view->m_id = ID_VIEW_MAP;
    LmpFrame(page, 12, 141, 209, 135);
    PrepareHostGameData();
    cListBox* games = LmpList(this, page, 24, 171, 195, 103, ID_GAME_LIST, CMD_GAME);
    // Items are added in table order, so a row number in this list is also an index into
    // g_mpGameTypes.
    for (int g = 0; g < kMPGameTypeCount; ++g)
        games->AddItem(g_mpGameTypes[g].m_name, 1, 0xFFFFFFFF);
    // A stored type outside the table falls back to the first one. This does occur: StartHost
    // stores -1 in the profile when no game type is selected.
    if (mp.gameType < 0 || mp.gameType >= kMPGameTypeCount)
        mp.gameType = 0;
    // Set without the list's command: the map list is filled below from the same index.
    games->m_selectedIndex = mp.gameType;
    LmpLabel(page, 24, 153, "Game Type", games);
    LmpFrame(page, 226, 141, 375, 216);
    cListBox* maps = LmpList(this, page, 238, 171, 361, 184, ID_MAP_LIST, CMD_MAP);
    LmpLabel(page, 238, 153, "Map Selection", maps);
    FillMaps(page);

    // The two lists are not part of the tab order, so the count covers the four input lines, the
    // lock and the two buttons.
    server->SetTabOrder(0);
    players->SetTabOrder(1);
    player->SetTabOrder(2);
    locked->SetTabOrder(3);
    password->SetTabOrder(4);
    options->SetTabOrder(5);
    view->SetTabOrder(6);
    page->m_tabCount = 7;
    UNGUARD;
}

// Builds two parallel tables for the multiplayer levels: m_mapLevel[k] is the level's index in the
// game data, and m_mapGames[k][t] tells whether it offers game type t. The data counts types from
// 1 and the table from 0, so a level with "1,3" sets entries 0 and 2.
void cDlgMultiplayer::PrepareHostGameData()
{
    GUARD("cDlgMultiplayer::PrepareHostGameData");
    memset(m_mapGames, 0, sizeof m_mapGames);
    m_nMaps = 0;
    bool toldNumber = false, toldLevels = false;
    const int levels = g_gameData ? g_gameData->GetLevelCount() : 0;
    for (int i = 0; i < levels; ++i)
    {
        const tGameLevel* level = g_gameData->GetLevel(i);
        if (!level || level->m_singlePlayer != 0)
            continue;
        // Tested after the single-player filter, so the message appears only when there really is
        // a multiplayer level too many.
        if (m_nMaps >= kMaxMaps)
        {
            if (!toldLevels)
                LogPrintf(LOG_DATA,
                          "multiplayer level \"%s\" and later ones are not listed: %d "
                          "levels at most\n",
                          level->m_name, kMaxMaps);
            toldLevels = true;
            break;
        }
        m_mapLevel[m_nMaps] = i;
        // The precision limits reading to the field's size, so a field filled to its last
        // character needs no terminator; the copy has one extra byte for its own. A copy is needed
        // anyway, as the loop below overwrites the commas.
        char list[sizeof level->m_gameType + 1];
        snprintf(list, sizeof list, "%.*s", int(sizeof level->m_gameType), level->m_gameType);
        // Each pass cuts one number off at the comma. An empty text still makes one pass, reads as
        // 0 and is treated as an unknown type.
        for (char* piece = list; piece;)
        {
            char* comma = strchr(piece, ',');
            if (comma)
                *comma = 0;
            const int n = atoi(piece);
            if (n >= 1 && n <= kGames)
                m_mapGames[m_nMaps][n - 1] = 1;
            else if (!toldNumber)
            {
                LogPrintf(LOG_DATA, "level \"%s\": game type \"%s\" is not one of 1 to %d\n",
                          level->m_name, piece, kGames);
                // One message per call is enough; further unknown numbers, also in later levels,
                // are skipped silently.
                toldNumber = true;
            }
            piece = comma ? comma + 1 : nullptr;
        }
        ++m_nMaps;
    }
    UNGUARD;
}

// Rebuilds the map list for the selected game type. The page is passed in because the first call
// comes while the host page is still being built, before CreateDlg has chained it, when OnPage
// could not find it.
void cDlgMultiplayer::FillMaps(cWnd* page)
{
    GUARD("cDlgMultiplayer::FillMaps");
    if (!page)
        return;
    auto* games = dynamic_cast<cListBox*>(page->FindChildrenWithId(ID_GAME_LIST));
    auto* maps = dynamic_cast<cListBox*>(page->FindChildrenWithId(ID_MAP_LIST));
    if (!games || !maps)
        return;
    int g = games->GetSelectedItem();
    if (g < 0)
        g = 0;
    maps->ClearList();
    int listed = 0;
    for (int j = 0; j < m_nMaps; ++j)
    {
        // The bound on g comes first because the game type list is filled up to kMPGameTypeCount,
        // while m_mapGames has kGames columns.
        if (g >= kGames || !m_mapGames[j][g])
            continue;
        const tGameLevel* level = LegacyLevel(m_mapLevel[j]);
        maps->AddItem(level ? level->m_name : "", 1, 0xFFFFFFFF);
        ++listed;
    }
    // With no map for this type the list stays empty, and StartHost later answers with "No map
    // available".
    if (listed == 0)
        return;
    const int saved = g_profile ? g_profile->multiplayer.mapIndex : -1;
    // p counts the offered maps passed so far, which is the row in the list. If entries 0, 2 and 3
    // offer the type and the saved level is entry 3, p is 2 when it is met, so row 2 gets
    // selected.
    int p = 0, found = -1;
    for (int j = 0; j < m_nMaps && found < 0; ++j)
    {
        if (g >= kGames || !m_mapGames[j][g])
            continue;
        if (m_mapLevel[j] == saved)
            found = p;
        ++p;
    }
    // Past the end when the saved map is not offered: the list then takes its first item.
    maps->SelectItem(found >= 0 ? found : listed);
    UNGUARD;
}

// Copies the page into the profile and the start globals while checking it. A wrong player count
// or a blank password only clears ok, so both can be reported in one go; without a game type or
// map it returns at once. Values accepted before a failure stay in the loaded profile, but saving
// and starting wait until everything has passed.
void cDlgMultiplayer::StartHost()
{
    GUARD("cDlgMultiplayer::StartHost");
    tProfileMultiplayer none = {};
    tProfileMultiplayer& mp = g_profile ? g_profile->multiplayer : none;
    const char* player = LmpInputText(OnPage(ID_HOST_PAGE, ID_HOST_NAME));
    snprintf(mp.playerName, sizeof mp.playerName, "%s", player);
    SetStartText(g_mpPlayerName, player);
    const char* server = LmpInputText(OnPage(ID_HOST_PAGE, ID_SERVER_NAME));
    snprintf(mp.serverName, sizeof mp.serverName, "%s", server);
    SetStartText(g_hostServerName, server);
    int ok = 1;
    const int n = atoi(LmpInputText(OnPage(ID_HOST_PAGE, ID_MAX_PLAYERS)));
    // On a number outside 1 to 32 the earlier count stays, both in the global and in the profile.
    // The input line allows two characters, so 33 to 99 can be typed and must be caught here.
    if (n >= 1 && n <= 32)
    {
        g_hostMaxPlayers = n;
        mp.maxPlayers = n;
    }
    else
    {
        MessageBox("Max Players number is wrong");
        ok = 0;
    }
    auto* locked = dynamic_cast<cCheckButton*>(OnPage(ID_HOST_PAGE, ID_LOCKED));
    const int lock = locked ? locked->GetCheck() : 0;
    // An unlocked game gets an empty password even if text is still in the field, and this also
    // clears the one stored in the profile.
    const char* password = lock ? LmpInputText(OnPage(ID_HOST_PAGE, ID_HOST_PASSWORD)) : "";
    if (lock && IsBlankText(password))
    {
        MessageBox("Locked servers need a password");
        ok = 0;
    }
    SetStartText(g_mpPassword, password);
    snprintf(mp.serverPassword, sizeof mp.serverPassword, "%s", password);
    mp.locked = lock;
    auto* games = dynamic_cast<cListBox*>(OnPage(ID_HOST_PAGE, ID_GAME_LIST));
    const int g = games ? games->GetSelectedItem() : -1;
    mp.gameType = g;
    if (g < 0)
    {
        MessageBox("No game type");
        return;
    }
    g_hostGameType = g;
    auto* maps = dynamic_cast<cListBox*>(OnPage(ID_HOST_PAGE, ID_MAP_LIST));
    const int s = maps ? maps->GetSelectedItem() : -1;
    int entry = -1;
    // Turns the list row back into a table entry by repeating the filter and order of FillMaps;
    // the two must change together. p advances only on entries that offer the type, so with
    // entries 0, 2 and 3 offered, row 2 leads to entry 3.
    for (int j = 0, p = 0; s >= 0 && g < kGames && j < m_nMaps; ++j)
        if (m_mapGames[j][g] && p++ == s)
        {
            entry = j;
            break;
        }
    // A null level covers an empty list, no selection, a type beyond kGames and a level that
    // cannot be found.
    const tGameLevel* level = entry >= 0 ? LegacyLevel(m_mapLevel[entry]) : nullptr;
    if (!level)
    {
        MessageBox("No map available");
        return;
    }
    mp.mapIndex = m_mapLevel[entry];
    snprintf(mp.mapName, sizeof mp.mapName, "%.*s", int(sizeof mp.mapName - 1), level->m_bsp);
    SetStartText(g_hostMapName, level->m_bsp);
    // Tested this late so that the chosen game type and map are remembered even when an earlier
    // field was wrong.
    if (!ok)
        return;
    // The settings are saved and the request is registered before the host is told to start.
    SaveLegacyProfile();
    RequestHostStart();
    PostStartToHost(this);
    UNGUARD;
}

void cDlgMultiplayer::HandleEvent(tEvent* e)
{
    GUARD("cDlgMultiplayer::HandleEvent");
    cDialog::HandleEvent(e);
    // Commands meant for another window pass by here untouched, even though the base handler has
    // already seen them.
    if (e->type != UI_EVENT_COMMAND || e->command.target != this)
        return;
    switch (e->command.code)
    {
    case CMD_MENU:
        // The close is queued first and the main menu goes under m_parent, so it does not depend
        // on this dialog staying alive.
        PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, this);
        OpenLegacyMainMenu(m_parent);
        break;
    case CMD_START:
        if (cWnd* page = CurrentPage())
        {
            // Both tabs share one Start button, so the page in front decides between joining and
            // hosting.
            if (page->m_id == ID_JOIN_PAGE)
                StartJoin();
            else if (page->m_id == ID_HOST_PAGE)
                StartHost();
        }
        break;
    case CMD_VIEW_MAP:
    {
        auto* maps = dynamic_cast<cListBox*>(OnPage(ID_HOST_PAGE, ID_MAP_LIST));
        const int s = maps ? maps->GetSelectedItem() : -1;
        // The row's text is the level name, which is looked up in the game data below to get the
        // m_bsp the map box needs. With the join page in front nothing is opened.
        const char* name = s >= 0 && HostPageCurrent() ? maps->GetTextItem(s) : nullptr;
        if (!name)
            break;
        // A copy: the boxes below are built while the list is still this dialog's.
        char chosen[256];
        snprintf(chosen, sizeof chosen, "%s", name);
        const int levels = g_gameData ? g_gameData->GetLevelCount() : 0;
        for (int i = 0; i < levels; ++i)
            if (const tGameLevel* level = g_gameData->GetLevel(i);
                level && !strcmp(level->m_name, chosen))
            {
                cDlgMultiplayerMap* box = SNEW cDlgMultiplayerMap(this);
                box->CreateDlg(level->m_bsp);
            }
        break;
    }
    case CMD_GAME:
    {
        cWnd* page = CurrentPage();
        // Falls back to finding the host page by id, so the map list is refilled even when another
        // page is current.
        FillMaps(page && page->m_id == ID_HOST_PAGE ? page : Page(ID_HOST_PAGE));
        break;
    }
    case CMD_LOCKED:
        if (HostPageCurrent())
            if (cWnd* password = OnPage(ID_HOST_PAGE, ID_HOST_PASSWORD))
            {
                auto* locked = dynamic_cast<cCheckButton*>(OnPage(ID_HOST_PAGE, ID_LOCKED));
                password->SetState(locked && locked->GetCheck() ? 0 : 3);
            }
        break;
    case CMD_SERVER_OPTIONS:
        if (HostPageCurrent())
        {
            auto* games = dynamic_cast<cListBox*>(OnPage(ID_HOST_PAGE, ID_GAME_LIST));
            const int g = games ? games->GetSelectedItem() : -1;
            // The index must lie within the game type table before it is passed on; with no
            // selection it is -1 and no box opens.
            if (g >= 0 && g < kMPGameTypeCount)
            {
                cDlgServerOptions* box = SNEW cDlgServerOptions(this);
                box->CreateDlg(g);
            }
        }
        break;
    case CMD_REFRESH:
        Refresh();
        break;
    case CMD_ROW:
        RowSelected();
        break;
    case CMD_ENTER_IP:
        EnterIP();
        break;
    default:
        // An unknown command returns before ClearEvent, so it is left for others to handle.
        return;
    }
    ClearEvent(e);
    UNGUARD;
}

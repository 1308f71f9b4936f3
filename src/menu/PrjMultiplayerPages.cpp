// The multiplayer screen's frame and its two pages.
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "menu/Menu.h"
#include "menu/PrjMessageBox.h"
#include "menu/PrjMultiplayer.h"
#include "menu/Profile.h"
#include "menu/Restrictions.h"
#include "objects/GameData.h"
#include "render/Font.h"
#include "render/ShaderManager.h"
#include "ui/Button.h"
#include "ui/CheckButton.h"
#include "ui/ComboBox.h"
#include "ui/InputLine.h"
#include "ui/ListMulti.h"
#include "ui/StaticText.h"
#include "ui/TabControl2.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
constexpr uint32_t kMpLabelColour = 0xFF989D69u;
// Kept at namespace scope so that the address handed to the server list stays valid for the whole
// run.
const tTexStruct kMpNoImages = EmptyTexStruct();

// A label of font 1 at 0.5 whose right edge is at x, centred on a widget's rows.
void AddMpLabel(cDialog* page, float right, float top, float height, const char* text)
{
    // Without font 1 the height stays 0, so the text's top edge lands on the row's middle instead
    // of the text being centred there.
    float lineHeight = 0.0f;
    if (cFont* f = page->GetFont(1))
        lineHeight = f->m_fCellHeight * 0.5f;
    PrjAddText(page, 1, 0.5f, kMpLabelColour, right - PrjTextWidth(page, 1, 0.5f, text),
               top + (height - lineHeight) / 2.0f, text);
}

// The caller creates the widget, so one helper serves plain, password and number entries alike. It
// sizes and styles the line, then returns it for further settings, as the host password needs.
cInputLine* AddMpEntry(cDialog* page, cInputLine* line, float x, float y, float width, int id,
                       int length, const char* toolTip, const char* text)
{
    line->SetWnd(x, y, width, 32, id);
    line->SetInputLine(1, 0.5f, length, 12.0f, 0xFFFFFFFFu);
    line->SetStandard(toolTip, text);
    line->SetWndColor(page->GetColor(1, -1), page->GetColor(2, -1));
    return line;
}

// The combo comes back with an empty list; the caller adds the items and sets the text shown while
// it is closed. Page and owner differ on purpose: the page holds the combo, while the owner gets
// its list command.
cComboBox* AddMpCombo(cDialog* page, cDialog* owner, float y, int id, int style, int lines,
                      int command)
{
    cComboBox* combo = SNEW cComboBox(page);
    combo->SetWnd(264, y, 200, 29, id);
    combo->SetImage(style, page->GetTex(39), 1);
    combo->SetDlgParent(page);
    page->AddChild(combo);
    combo->SetComboColors(1, 0.5f, kMpLabelColour, kMpLabelColour, 0xFFECE59Bu, kMpLabelColour);
    combo->SetComboProperties(15, 10, 14, 14, 0, page->GetTex(23));
    combo->SetComboList(lines, 15, 0, page->GetTex(39), 14, 8, 14, 8, 180);
    combo->SetListScrollerProperties(0, 1, 5, 5, 0, 0);
    combo->SetListScrollerStyles(2, 0, int(0xFF000000u));
    combo->SetListScrollerButtons(31, 14, 14, 31, 28, 21, 21, 28);
    if (cListBox* list = combo->GetList())
    {
        list->SetSelectionRectD(10, 0);
        list->SetScrollerScrollbarsD(0, 0, 5, 10);
        list->SetSound(2, page->GetSound(10));
    }
    combo->SetListScrollerTex(page->GetTex(1), page->GetTex(2), page->GetTex(5), page->GetTex(6),
                              page->GetTex(3), page->GetTex(7), nullptr, page->GetTex(4),
                              page->GetTex(8));
    const uint32_t c2 = page->GetColor(2, -1);
    combo->SetWndColor(c2, c2, c2, c2, c2);
    // The command goes to the owner, the multiplayer dialog, and not to the page that the combo
    // sits on.
    combo->SetListCommand(command, UI_EVENT_COMMAND, owner);
    combo->SetSound(2, page->GetSound(11));
    return combo;
}

// Makes a page without entering it in the tab control's page chain. CreateDlg does that once both
// pages are built, through m_firstPage and SetNextSibling.
cDialog* NewMpPage(cTabControl2* tabs, cDialog* owner, int id)
{
    cDialog* page = SNEW cDialog(tabs);
    page->SetWnd(0, 0, 625, 313, id);
    page->SetImage(0, owner->GetTex(18), 1);
    page->SetWndColor(owner->GetColor(1, -1));
    page->SetDlgParent(owner);
    return page;
}
} // namespace

// Sets only the empty state; the widgets come with CreateDlg. In m_selectedServer, m_rowServer and
// m_mapLevel, -1 stands for no entry, and in m_lockedShader for a shader not yet loaded, since 0
// and up count as loaded ids.
cPrjMultiplayer::cPrjMultiplayer(cWnd* parent)
    : cPrjCoverable(parent), m_selectedServer(-1), m_serverNeedsPassword(0), m_pingIds(nullptr),
      m_pingCount(0), m_rowCount(0), m_mapCount(0), m_lockedShader(-1)
{
    std::fill(std::begin(m_rowServer), std::end(m_rowServer), -1);
    std::fill(std::begin(m_rowLocked), std::end(m_rowLocked), 0);
    memset(m_mapGameTypes, 0, sizeof m_mapGameTypes);
    std::fill(std::begin(m_mapLevel), std::end(m_mapLevel), -1);
}

cPrjMultiplayer::~cPrjMultiplayer()
{
    GUARD("cPrjMultiplayer::~cPrjMultiplayer");
    // Done in the destructor's body because m_pingManager is a member and still exists here;
    // members are destroyed only after the body ends.
    FreePings();
    if (m_lockedShader >= 0 && shaderManager)
        shaderManager->DeleteShader(m_lockedShader);
    UNGUARD;
}

void cPrjMultiplayer::CreateDlg()
{
    GUARD("cPrjMultiplayer::CreateDlg");
    SetWnd(0, 0, 640, 480, ID_DIALOG);
    SetColor(0);
    SetDlgParent(m_parent);
    SetCommand(CMD_MENU, UI_EVENT_COMMAND, this);
    ExecuteDlg(this);
    PrjAddToolTip(this, 0.5f);
    // The test on the id keeps a second CreateDlg on the same object from loading the picture
    // again, which would take a reference that the single DeleteShader in the destructor does not
    // give back.
    if (shaderManager && m_lockedShader < 0)
    {
        shaderManager->BeginShadersLoad();
        m_lockedShader = shaderManager->LoadShader("locked");
        shaderManager->EndShadersLoad();
    }

    PrjAddImage(this, 0, 0, 320, 240, 34);
    PrjAddImage(this, 320, 0, 320, 240, 35);
    PrjAddImage(this, 0, 240, 320, 240, 36);
    PrjAddImage(this, 320, 240, 320, 240, 37);
    PrjAddImage(this, 49, 310, 157, 72, 33);
    cMenu::AddRenderWnd(this, 40, 130, 170, 180, "Objects/Menu/Insigna/model.model", "menu_idle");
    float titleHeight = 0.0f;
    if (cFont* f = GetFont(0))
        titleHeight = f->m_fCellHeight * 1.2f;
    // Centred on the 640 wide screen and around y 35: a title 200 wide starts at x = (640 - 200) /
    // 2 = 220.
    PrjAddText(this, 0, 1.2f, 0xFFECE59Bu,
               (640.0f - PrjTextWidth(this, 0, 1.2f, "Multiplayer")) / 2.0f,
               35.0f - titleHeight / 2.0f, "Multiplayer");
    PrjAddImage(this, 1, 447, 638, 8, 4);
    PrjAddImage(this, 1, 462, 638, 8, 4);
    cButton* menu = PrjAddButton(this, 18, 435, 120, 42, "Back to main menu", "Menu", CMD_MENU);
    // Any value other than 1 opens the Host Game page. The same flag picks the start button's
    // caption here and the page shown further down, so the two agree.
    const bool join = g_lastMultiplayerTab == 1;
    cButton* start = PrjAddButton(this, 505, 435, 120, 42, join ? "Join server" : "Go to lobby",
                                  join ? "Join " : "Lobby", CMD_START);
    // PrjAddButton is given no window id, so the button gets its own here.
    start->m_id = ID_START;

    cTabControl2* tabs = SNEW cTabControl2(this);
    tabs->SetWnd(11, 72, 625, 358, ID_TABS);
    tabs->SetHorizontal(1);
    tabs->SetDlgParent(this);
    AddChild(tabs);
    tabs->SetDistance(2, 15, 2);
    tabs->SetTabButtons(84, 43, 2, GetTex(16), 1);
    tabs->SetTabFont(1, 0.6f, 2, 0xFF989D69u, 0xFF989D69u, 0xFFECE59Bu, 0xFF989D69u);
    // Each caption centred in its 84 x 43 button: without a position of its own it would start at
    // the button's left edge, where the frame covers the hook of the "J" of "Join Game".
    float captionHeight = 0.0f;
    if (cFont* f = GetFont(1))
        captionHeight = f->m_fCellHeight * 0.6f;
    // The position is set anew before each AddTabButton because the captions differ in width: one
    // 60 wide starts at (84 - 60) / 2 = 12. The order of the captions fixes the tab numbers, Host
    // Game 0 and Join Game 1, which m_pageIndex and g_lastMultiplayerTab also use.
    for (const char* caption : {"Host Game", "Join Game"})
    {
        tabs->SetTabTextPos((84.0f - PrjTextWidth(this, 1, 0.6f, caption)) / 2.0f,
                            (43.0f - captionHeight) / 2.0f);
        tabs->AddTabButton(caption);
    }
    tabs->SetWndColor(GetColor(3, -1), GetColor(3, -1), GetColor(1, -1));

    // The join page is built first, and hidden, so that it exists when the host page is linked to
    // it as next sibling.
    cDialog* joinPage = NewMpPage(tabs, this, ID_JOIN_PAGE);
    joinPage->ShowWnd(0);
    CreateDialogJoinGameTab(joinPage);
    cDialog* hostPage = NewMpPage(tabs, this, ID_HOST_PAGE);
    CreateDialogHostGameTab(hostPage);
    // The chain runs host page, then join page, matching the order of the tab buttons. A page
    // added later needs the same place in both.
    hostPage->SetNextSibling(joinPage);
    tabs->m_firstPage = hostPage;
    tabs->m_page = hostPage;
    tabs->m_pageIndex = 0;
    // The host page is set up as the default, and this block turns everything over to the join
    // page. Checked buttons, active tab, current page, page index and visibility must change
    // together, or the tab lit and the page shown would disagree.
    if (join)
    {
        auto* hostTab = dynamic_cast<cCheckButton*>(tabs->TabAt(0));
        auto* joinTab = dynamic_cast<cCheckButton*>(tabs->TabAt(1));
        if (hostTab && joinTab)
        {
            hostTab->m_checked = 0;
            joinTab->m_checked = 1;
            tabs->SetActive(joinTab);
        }
        tabs->m_page = joinPage;
        tabs->m_pageIndex = 1;
        joinPage->ShowWnd(1);
        hostPage->ShowWnd(0);
    }
    menu->SetTabOrder(0);
    start->SetTabOrder(1);
    tabs->SetTabOrder(2);
    // Must equal the number of widgets given a tab order above, numbered from 0 without gaps.
    m_tabCount = 3;
    UNGUARD;
}

void cPrjMultiplayer::CreateDialogJoinGameTab(cDialog* page)
{
    GUARD("cPrjMultiplayer::CreateDialogJoinGameTab");
    const char* name = g_profile ? g_profile->multiplayer.playerName : "";
    AddMpEntry(page, SNEW cInputLine(page), 145, 22, 150, ID_JOIN_NAME, 18, "", name);
    AddMpLabel(page, 132, 22, 32, "Player Name");
    AddMpEntry(page, SNEW cInputPassword(page), 415, 22, 150, ID_JOIN_PASSWORD, 18, "password", "");
    AddMpLabel(page, 402, 22, 32, "Password ");
    cImage* frame = SNEW cImage(page);
    frame->SetWnd(25, 59, 575, 185, -1);
    frame->SetStandard("", 0);
    frame->SetWndColor(page->GetColor(2, -1));

    cListMulti* list = SNEW cListMulti(page);
    list->SetWnd(61, 84, 514, 135, ID_SERVER_LIST);
    list->SetImage(4, &kMpNoImages, 1);
    list->SetColor(0);
    list->SetSound(2, page->GetSound(10));
    list->SetListColors(1, 0.5f, 0xFF989D69u, 0xFFDDD151u, 0xFFE6D1B1u);
    list->SetScrollProperties(0, 1, 0, 5, 0, 0);
    list->SetScrollerTextD(5, 0, 12, 0);
    list->SetScrollerStyles(2, 0, int(0xFF000000u));
    list->SetScrollerButtons(31, 14, 14, 31, 28, 21, 21, 28);
    list->SetCell(20, 2, 3);
    list->SetListScrollerTex(page->GetTex(1), page->GetTex(2), page->GetTex(5), page->GetTex(6),
                             page->GetTex(3), page->GetTex(7), nullptr, page->GetTex(4),
                             page->GetTex(8));
    // The qualified call picks the cWnd version of SetCommand even where the list's class has one
    // of its own. The event goes to this dialog, not to the page.
    list->cWnd::SetCommand(CMD_ROW_PICKED, UI_EVENT_COMMAND, this);
    list->SetDlgParent(page);
    const uint32_t c2 = page->GetColor(2, -1);
    list->SetWndColor(c2, c2, c2, c2);
    page->AddChild(list);
    list->SetColumns(5);
    // Five widths for the five columns, in the order of the titles below. They add up to 491 of
    // the list's 514 units.
    list->SetColumnsWidth(116, 77, 98, 115, 85);
    list->SetColumnsStyle(0, 0, 0, 0, 0);
    list->SetColumnsTitle("Name", "Ping", "Type", "Map", "Players/Max");
    list->SelectItem(0);

    cButton* refresh = PrjAddButton(page, 48, 248, 163, 42, "Refresh", "Refresh", CMD_REFRESH);
    cButton* enter = PrjAddButton(page, 231, 248, 163, 42, "Enter an IP and start game", "Enter IP",
                                  CMD_ENTER_IP);
    cButton* info = PrjAddButton(page, 414, 248, 163, 42, "Display informations about server",
                                 "Server Info", CMD_SERVER_INFO);
    // The buttons sit on the page, but their commands must reach this dialog. Each keeps the
    // command number given to PrjAddButton and only has its target set here.
    for (cButton* b : {refresh, enter, info})
        b->cWnd::SetCommand(b->m_command, UI_EVENT_COMMAND, this);
    // The order differs from the layout: Enter IP comes before Refresh, although Refresh stands to
    // its left.
    list->SetTabOrder(0);
    enter->SetTabOrder(1);
    refresh->SetTabOrder(2);
    info->SetTabOrder(3);
    page->m_tabCount = 4;
    UNGUARD;
}

void cPrjMultiplayer::CreateDialogHostGameTab(cDialog* page)
{
    GUARD("cPrjMultiplayer::CreateDialogHostGameTab");
    cButton* kit =
        PrjAddButton(page, 47.5f, 248, 245, 42, "Kit Restrictions", "Kit Restrictions", CMD_KIT);
    cButton* models = PrjAddButton(page, 332.5f, 248, 245, 42, "Model Restrictions",
                                   "Model Restrictions", CMD_MODELS);
    for (cButton* b : {kit, models})
        b->cWnd::SetCommand(b->m_command, UI_EVENT_COMMAND, this);
    // Without a profile the page is built from zeroed values: 0 players, not locked, game type 0.
    // Because mp is a reference, changes to it further down go into the profile when there is one.
    tProfileMultiplayer none = {};
    tProfileMultiplayer& mp = g_profile ? g_profile->multiplayer : none;
    AddMpEntry(page, SNEW cInputLine(page), 264, 43, 150, ID_HOST_NAME, 18, "", mp.playerName);
    AddMpLabel(page, 251, 43, 32, "Player Name");
    char number[16];
    snprintf(number, sizeof number, "%i", mp.maxPlayers);
    AddMpEntry(page, SNEW cNumInputLine(page), 264, 83, 115, ID_MAX_PLAYERS, 2,
               "max number of players", number);
    AddMpLabel(page, 251, 83, 32, "Max Players");
    cInputLine* password = AddMpEntry(page, SNEW cInputPassword(page), 264, 123, 115,
                                      ID_HOST_PASSWORD, 8, "password", mp.serverPassword);
    password->m_style = 5;
    AddMpLabel(page, 251, 123, 32, "Password");

    cCheckButton* locked = SNEW cCheckButton(page);
    locked->SetWnd(397, 133, 18, 18, ID_LOCKED);
    locked->SetStandard("Lock the game with a password");
    locked->SetButton("Locked", 1, 0.5f, 0, kMpLabelColour, kMpLabelColour, kMpLabelColour,
                      kMpLabelColour);
    float lineHeight = 0.0f;
    if (cFont* f = page->GetFont(1))
        lineHeight = f->m_fCellHeight * 0.5f;
    locked->SetTextPos(25, (18.0f - lineHeight) / 2.0f, -1.0f);
    const uint32_t c2 = page->GetColor(2, -1), c5 = page->GetColor(5, -1);
    locked->cWnd::SetWndColor(c2, c2, c2, c5);
    locked->SetSound(2, page->GetSound(12));
    locked->SetCheck(mp.locked ? 1 : 0);
    locked->cWnd::SetCommand(CMD_LOCKED, UI_EVENT_COMMAND, this);
    // The password entry follows the Locked box: state 0 when ticked, else 3, the state FillMaps
    // also gives a map combo with nothing to choose.
    password->SetState(mp.locked ? 0 : 3);

    // Has to run before the FillMaps call at the end, which reads the tables filled here.
    PrepareHostGameData();
    cComboBox* types = AddMpCombo(page, this, 163, ID_GAME_TYPE, 0, 4, CMD_GAME_TYPE);
    AddMpLabel(page, 251, 163, 29, "Game Type");
    AddMpCombo(page, this, 203, ID_MAP, 1, 90, CMD_MAP);
    AddMpLabel(page, 251, 203, 29, "Map");
    for (int t = 0; t < kMPGameTypeCount; ++t)
        types->AddComboItem(g_mpGameTypes[t].m_name, 1);
    // A saved type outside the table is replaced by 0, in the profile too. The list selection, its
    // text and FillMaps below all use the value as an index.
    if (mp.gameType < 0 || mp.gameType >= kMPGameTypeCount)
        mp.gameType = 0;
    if (cListBox* list = types->GetList())
    {
        list->SelectItem(mp.gameType);
        types->SetComboText(list->GetTextItem(mp.gameType));
    }
    FillMaps(mp.gameType);
    UNGUARD;
}

// Rebuilds two parallel tables: entry m of m_mapLevel holds the level's index in the game data,
// and row m of m_mapGameTypes its game types. The two indexes drift apart as soon as a level is
// skipped.
void cPrjMultiplayer::PrepareHostGameData()
{
    GUARD("cPrjMultiplayer::PrepareHostGameData");
    memset(m_mapGameTypes, 0, sizeof m_mapGameTypes);
    m_mapCount = 0;
    const int levels = g_gameData ? g_gameData->GetLevelCount() : 0;
    for (int i = 0; i < levels && m_mapCount < kMaxMaps; ++i)
    {
        const tGameLevel* level = g_gameData->GetLevel(i);
        if (!level || level->m_singlePlayer != 0)
            continue;
        m_mapLevel[m_mapCount] = i;
        // A copy, because the loop below cuts it up by writing zeros over the commas. Text past
        // 1024 characters is dropped.
        char list[1025];
        snprintf(list, sizeof list, "%s", level->m_gameType);
        // For "1,3,12" the pieces 1 and 3 set columns 0 and 2, and 12 is passed over. An empty
        // piece reads as 0 and sets nothing.
        for (char* piece = list; piece;)
        {
            char* comma = strchr(piece, ',');
            if (comma)
                *comma = 0;
            const int n = atoi(piece);
            // Game definitions are numbered from 1; others name no column.
            if (n >= 1 && n <= kGameTypes)
                m_mapGameTypes[m_mapCount][n - 1] = 1;
            piece = comma ? comma + 1 : nullptr;
        }
        // A map without a usable type is counted as well; FillMaps then offers it under no type.
        ++m_mapCount;
    }
    UNGUARD;
}

// Here t counts from 0, one less than the number in the level's list. Rows hold only the offered
// maps, so a row number is not an index into m_mapLevel; going back from a row means counting the
// offered maps again.
void cPrjMultiplayer::FillMaps(int t)
{
    GUARD("cPrjMultiplayer::FillMaps");
    auto* combo = dynamic_cast<cComboBox*>(OnPage(0, ID_MAP));
    cListBox* list = combo ? combo->GetList() : nullptr;
    if (!list)
        return;
    list->ClearList();
    // This is a level index, not a row. The -1 used without a profile matches no map, since the
    // filled entries of m_mapLevel are 0 or more.
    const int saved = g_profile ? g_profile->multiplayer.mapIndex : -1;
    int offered = 0, preselect = -1;
    // The saved map is looked for before the type filter, so it leaves its mark even when it is
    // not offered. With levels 2, 5 and 7, saved 5, and only 2 and 7 offered, preselect becomes 1,
    // which is the row of level 7.
    for (int m = 0; m < m_mapCount; ++m)
    {
        // The saved map, or the first offered one after it.
        if (preselect < 0 && m_mapLevel[m] == saved)
            preselect = offered;
        // A type outside the table offers no map and so ends in the "none available" case.
        if (t < 0 || t >= kGameTypes || !m_mapGameTypes[m][t])
            continue;
        const tGameLevel* level = g_gameData ? g_gameData->GetLevel(m_mapLevel[m]) : nullptr;
        list->AddItem(level ? level->m_name : "", 1, 0xFFFFFFFFu);
        ++offered;
    }
    combo->AdjustListHeight(offered);
    // With no rows there is no item text to read, so the selection is cleared by hand and the
    // function leaves before the calls that need a row.
    if (offered == 0)
    {
        list->m_selectedIndex = -1;
        combo->SetComboText("none available");
        combo->SetState(3);
        return;
    }
    // No map at the saved one: one past the end, which selects the first.
    list->SelectItem(preselect < 0 ? offered : preselect);
    // The selection is read back from the list because the row asked for above may lie one past
    // the end.
    combo->SetComboText(list->GetTextItem(list->GetSelectedItem()));
    // Undoes the state 3 left by an earlier fill for a type without maps.
    combo->SetState(0);
    UNGUARD;
}

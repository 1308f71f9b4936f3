/*
 * Turns a page number or a command into an open dialog, and keeps what the dialogs and the
 * application exchange. InitMenu starts from g_menuMode: pages that wait for data post a command
 * to the host itself, which MenuHandleEvent answers once the queue is processed, while the others
 * open at once through OpenPage. With g_legacyMenus set, the legacy set is asked first on both
 * paths. Item cells use kEmptyItem as their free mark, and the setters and getters rely on it. A
 * static pointer to the current host links the client's text callback to the object.
 */
#include "menu/GameMenu.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "foundation/input/Input.h"
#include "game/client/QVClient.h"
#include "menu/Menu.h"
#include "menu/PrjDebriefing.h"
#include "menu/PrjEquipMultiplayer.h"
#include "menu/PrjGameMainMenu.h"
#include "menu/PrjLobby.h"
#include "menu/PrjNoteBook.h"
#include "menu/PrjSelectTeam.h"
#include "menu/PrjWaiting.h"
#include "menu/legacy/LegacyGamePages.h"
#include "render/Camera.h"
#include "render/Render.h"

#include <cstring>

namespace
{
// The host that receives the client's texts; one lives at a time.
cGameMenu* s_gameMenuTextHost = nullptr;

// The type is set after the reset because kEmptyItem, not zero, marks a free cell: TakeItemCells
// would count a cell of type 0 as an item.
void EmptyItemCells(tItemInfo* cells, int count, uint8_t owner)
{
    for (int i = 0; i < count; ++i)
    {
        cells[i] = tItemInfo{};
        cells[i].m_type = cGameMenu::kEmptyItem;
        cells[i].m_side = owner;
    }
}

// Copies up to capacity cells and empties the rest: with a capacity of 4, a count of 6 copies the
// first four and a count of 2 leaves two empty. A null source or a negative count empties them
// all. The source must not overlap the cells, which are emptied before the copy.
void SetItemCells(tItemInfo* cells, int capacity, const tItemInfo* from, int count, uint8_t owner)
{
    if (!from || count < 0)
        count = 0;
    if (count > capacity)
        count = capacity;
    EmptyItemCells(cells, capacity, owner);
    for (int i = 0; i < count; ++i)
    {
        cells[i] = from[i];
        // The side always comes from the owner argument, whatever the source cell said.
        cells[i].m_side = owner;
    }
}

// The non-empty cells of a side, in order; their number.
int TakeItemCells(const tItemInfo* cells, int count, tItemInfo* out)
{
    // Closes the gaps: types 5, 255, 7, 255 give two cells in out and a result of 2. The original
    // positions are lost, and with a null out the cells are only counted.
    int n = 0;
    for (int i = 0; i < count; ++i)
        if (cells[i].m_type != cGameMenu::kEmptyItem)
        {
            if (out)
                out[n] = cells[i];
            ++n;
        }
    return n;
}
} // namespace

cGameMenu::cGameMenu(cWnd* parent) : cBaseMenu(parent)
{
    GUARD("cGameMenu::cGameMenu");
    m_exitRequested = 0;
    m_closeRequested = 0;
    m_abortMission = 0;
    m_toMainMenu = 0;
    m_toCredits = 0;
    m_toSinglePlayer = 0;
    m_toMultiplayer = 0;
    m_restartLevel = 0;
    m_restartMap = 0;
    m_lobbyStart = 0;
    m_team = -1;
    m_equipCancelled = 0;
    m_pickItemAccepted = 0;
    m_inventoryAccepted = 0;

    m_singlePlayer = 0;
    m_equipTeamMode = 0;
    m_equipTeam = 0;
    m_equipment = tRespawnEquipment{};
    EmptyItemCells(m_playerCells, kPlayerCells, 1);
    EmptyItemCells(m_groundCells, kGroundCells, 0);
    EmptyItemCells(m_equippedCells, kEquippedCells, 1);
    m_playerCellCount = 0;
    m_groundCellCount = 0;
    m_debriefingData = 0;
    m_lobbyHostFlag = 0;
    m_lobbyDialog = nullptr;
    m_noteBookOpen = 0;

    // A host made later simply takes the texts over; the destructor allows for that.
    s_gameMenuTextHost = this;
    g_menuTextReceiver = ReceiveText;
    UNGUARD;
}

cGameMenu::~cGameMenu()
{
    GUARD("cGameMenu::~cGameMenu");
    // An older host that is destroyed after a newer one registered must leave the newer
    // registration alone, hence the test for this. The receiver is likewise cleared only while it
    // is still ours.
    if (s_gameMenuTextHost == this)
    {
        s_gameMenuTextHost = nullptr;
        if (g_menuTextReceiver == ReceiveText)
            g_menuTextReceiver = nullptr;
    }
    UNGUARD;
}

// The receiver is a plain function pointer without an object, so the static host pointer supplies
// one. Texts that arrive with no host are dropped.
void cGameMenu::ReceiveText(const char* text, int kind)
{
    if (s_gameMenuTextHost)
        s_gameMenuTextHost->AddNewMessage(text, kind);
}

cGameMenu* cGameMenu::HostOf(cWnd* window)
{
    if (!window)
        return nullptr;
    cWnd* root = window;
    // Climbs to the outermost window before the type is tested, so a dialog nested in another
    // dialog finds the host too. A root of another type gives null.
    while (root->m_parent)
        root = root->m_parent;
    return dynamic_cast<cGameMenu*>(root);
}

void cGameMenu::InitMenu()
{
    GUARD("cGameMenu::InitMenu");
    // The base goes first: it builds the skins and font names, and SetCurrentSkin ignores a number
    // that names no skin yet.
    cBaseMenu::InitMenu();
    if (g_input)
    {
        // Starts the pointer in the middle of the screen: 640, 480 on a screen of 1280 by 960.
        g_input->m_mouseX = UiScreenWidth() / 2;
        g_input->m_mouseY = UiScreenHeight() / 2;
    }
    SetCurrentFonts();
    SetCurrentSkin(0);

    // These pages open through their command, when the queue is next processed: the
    // application hands their data over right after InitMenu.
    switch (g_menuMode)
    {
    case GAME_MENU_PAGE_LOBBY_TEAMS:
        PostCommand(UI_EVENT_COMMAND, GAME_MENU_CMD_LOBBY_TEAMS, this);
        break;
    case GAME_MENU_PAGE_LOBBY:
        PostCommand(UI_EVENT_COMMAND, GAME_MENU_CMD_LOBBY, this);
        break;
    case GAME_MENU_PAGE_EQUIPMENT:
        PostCommand(UI_EVENT_COMMAND, GAME_MENU_CMD_EQUIPMENT, this);
        break;
    default:
        // These pages are built before InitMenu returns. The main page reads m_singlePlayer on the
        // way, so a value assigned after InitMenu does not reach its dialog.
        OpenPage(g_menuMode);
        break;
    }
    UNGUARD;
}

const char* cGameMenu::MissingPageName(int)
{
    // Every in-game page has its dialog in this build, in either set.
    return nullptr;
}

void cGameMenu::OpenPage(int page)
{
    GUARD("cGameMenu::OpenPage");
    // A non-zero answer means that the legacy set has dealt with the page; otherwise the dialogs
    // below serve it.
    if (g_legacyMenus && OpenLegacyGamePage(this, page))
        return;
    switch (page)
    {
    case GAME_MENU_PAGE_MAIN:
        OpenMainMenuPage();
        break;
    case GAME_MENU_PAGE_TEAM_SELECT:
    case GAME_MENU_PAGE_TEAM_SELECT_ANY:
    {
        cPrjSelectTeam* teams = SNEW cPrjSelectTeam(this);
        // Both team pages share this dialog and differ only in the flag: 1 for
        // GAME_MENU_PAGE_TEAM_SELECT, 0 for GAME_MENU_PAGE_TEAM_SELECT_ANY.
        teams->CreateDlg(page == GAME_MENU_PAGE_TEAM_SELECT ? 1 : 0);
        break;
    }
    case GAME_MENU_PAGE_DEBRIEFING:
        // Posted instead of opened here, so that m_debriefingData is read when the command is
        // handled and may still be set after InitMenu.
        PostCommand(UI_EVENT_COMMAND, GAME_MENU_CMD_DEBRIEFING, this);
        break;
    case GAME_MENU_PAGE_WAIT_SERVER:
    {
        cPrjWaitServer* question = SNEW cPrjWaitServer(this);
        question->CreateDlg();
        break;
    }
    case GAME_MENU_PAGE_NOTEBOOK:
    {
        cPrjNoteBook* notebook = SNEW cPrjNoteBook(this);
        notebook->CreateDlg();
        m_noteBookOpen = 1;
        break;
    }
    case GAME_MENU_PAGE_RESTART_MAP:
    {
        cPrjRestartMap* question = SNEW cPrjRestartMap(this);
        question->CreateDlg();
        break;
    }
    case GAME_MENU_PAGE_CONNECTING:
    {
        cPrjConnecting* box = SNEW cPrjConnecting(this);
        box->CreateDlg();
        break;
    }
    default:
        // The pages of the later dialog sets; pick item and inventory have no dialog, nor has
        // any other value.
        if (const char* missing = MissingPageName(page))
            MenuPageMissing(missing);
        break;
    }
    UNGUARD;
}

void cGameMenu::OpenMainMenuPage()
{
    GUARD("cGameMenu::OpenMainMenuPage");
    // Asked again here because GAME_MENU_CMD_MAIN_MENU reaches this method without passing through
    // OpenPage.
    if (g_legacyMenus && OpenLegacyGamePage(this, GAME_MENU_PAGE_MAIN))
        return;
    // A recording has no mission to restart or abort: its twin offers only the way out.
    if (g_startDemo)
    {
        cPrjGameMainMenuDemo* menu = SNEW cPrjGameMainMenuDemo(this);
        menu->CreateDlg();
    }
    else
    {
        cPrjGameMainMenu* menu = SNEW cPrjGameMainMenu(this);
        menu->CreateDlg(m_singlePlayer);
    }
    UNGUARD;
}

void cGameMenu::MenuHandleEvent(tEvent* e)
{
    GUARD("cGameMenu::MenuHandleEvent");
    // Events of other kinds or for other targets are left unconsumed.
    if (e->type != UI_EVENT_COMMAND || e->command.target != this)
        return;
    if (g_legacyMenus && LegacyGameMenuCommand(this, e->command.code))
    {
        ClearEvent(e);
        return;
    }
    switch (e->command.code)
    {
    case GAME_MENU_CMD_MAIN_MENU:
        OpenMainMenuPage();
        break;
    case GAME_MENU_CMD_EQUIPMENT:
    {
        cPrjEquipMultiplayer* equipment = SNEW cPrjEquipMultiplayer(this);
        // The equipment record is handed over before CreateDlg, so the dialog has it while it
        // builds its controls.
        equipment->SetInfo(m_equipment);
        equipment->CreateDlg();
        break;
    }
    case GAME_MENU_CMD_CLOSE:
        m_closeRequested = 1;
        break;
    case GAME_MENU_CMD_DEBRIEFING:
    {
        cPrjDebriefing* debriefing = SNEW cPrjDebriefing(this);
        debriefing->CreateDlg(m_debriefingData);
        break;
    }
    case GAME_MENU_CMD_LOBBY_TEAMS:
    case GAME_MENU_CMD_LOBBY:
    {
        cPrjLobby* lobby = SNEW cPrjLobby(this);
        // One dialog serves both lobby commands; the last argument is 1 for the teams command and
        // 0 for the other.
        lobby->CreateDlg(m_lobbyHostFlag, e->command.code == GAME_MENU_CMD_LOBBY_TEAMS ? 1 : 0);
        // Stored only once the dialog is built, so AddNewMessage never passes a text to a
        // half-made lobby.
        m_lobbyDialog = lobby;
        break;
    }
    default:
        // Leaves an unknown command unconsumed by skipping the ClearEvent below.
        return;
    }
    ClearEvent(e);
    UNGUARD;
}

void cGameMenu::UpdateMenu()
{
    GUARD("cGameMenu::UpdateMenu");
    cBaseMenu::UpdateMenu();
    UNGUARD;
}

void cGameMenu::DrawMenu()
{
    GUARD("cGameMenu::DrawMenu");
    DrawInCameraSpace();
    UNGUARD;
}

void cGameMenu::CloseGameMenu()
{
    m_closeRequested = 1;
}

void cGameMenu::CloseGameMenuAbortMission()
{
    // The reason is kept in its own flag beside the close request, so that whoever sees the
    // request can tell an aborted mission from a plain close.
    m_abortMission = 1;
    m_closeRequested = 1;
}

void cGameMenu::CloseGameMenuMainMenu()
{
    m_toMainMenu = 1;
    m_closeRequested = 1;
}

void cGameMenu::CloseGameMenuExit()
{
    m_exitRequested = 1;
}

void cGameMenu::SetPickItemPlayerData(const tItemInfo* cells, int count)
{
    SetItemCells(m_playerCells, kPlayerCells, cells, count, 1);
    // Recounted from the stored cells, since the caller's count may include empty ones: four cells
    // with one of type 255 give 3.
    m_playerCellCount = TakeItemCells(m_playerCells, kPlayerCells, nullptr);
}

void cGameMenu::SetPickItemGroundData(const tItemInfo* cells, int count)
{
    SetItemCells(m_groundCells, kGroundCells, cells, count, 0);
    m_groundCellCount = TakeItemCells(m_groundCells, kGroundCells, nullptr);
}

void cGameMenu::GetPickItemData(tItemInfo* playerOut, int* playerCount, tItemInfo* groundOut,
                                int* groundCount, tItemInfo* equippedOut, int* equippedCount) const
{
    const int p = TakeItemCells(m_playerCells, kPlayerCells, playerOut);
    const int g = TakeItemCells(m_groundCells, kGroundCells, groundOut);
    // Reads equipped cells 0 to 6 and leaves out the eighth. Each output array and each count may
    // be null on its own.
    const int q = TakeItemCells(m_equippedCells, kEquippedCells - 1, equippedOut);
    if (playerCount)
        *playerCount = p;
    if (groundCount)
        *groundCount = g;
    if (equippedCount)
        *equippedCount = q;
}

void cGameMenu::GetInventoryData(tItemInfo* playerOut, int* playerCount, tItemInfo* equippedOut,
                                 int* equippedCount) const
{
    const int p = TakeItemCells(m_playerCells, kPlayerCells, playerOut);
    // Only equipped cells 0 to 3 belong to the inventory exchange.
    const int q = TakeItemCells(m_equippedCells, 4, equippedOut);
    if (playerCount)
        *playerCount = p;
    if (equippedCount)
        *equippedCount = q;
}

// The record must not be m_equipment itself: its text would be cleared before it is copied.
void cGameMenu::SetEquipData(const tRespawnEquipment& record, int teamModeFlag, int team)
{
    m_equipTeamMode = teamModeFlag;
    m_equipTeam = team;
    memcpy(m_equipment.m_slots, record.m_slots, sizeof m_equipment.m_slots);
    m_equipment.m_value = record.m_value;
    m_equipment.m_value2 = record.m_value2;
    // The model name is copied as a text: at most 63 characters, and nothing of the longer
    // name it replaces stays behind.
    memset(m_equipment.m_text, 0, sizeof m_equipment.m_text);
    // The length stops one short of the field, so the last byte stays zero from the memset and
    // ends the text even when the source has no terminator.
    memcpy(m_equipment.m_text, record.m_text, strnlen(record.m_text, sizeof record.m_text - 1));
}

void cGameMenu::GetEquipData(tRespawnEquipment* recordOut) const
{
    if (recordOut)
        *recordOut = m_equipment;
}

void cGameMenu::AddNewMessage(const char* text, int mode)
{
    GUARD("cGameMenu::AddNewMessage");
    // Without an open lobby the text is dropped, not kept for a later one. A null text becomes an
    // empty one.
    if (m_lobbyDialog)
        m_lobbyDialog->AddNewMessage(text ? text : "", mode);
    UNGUARD;
}

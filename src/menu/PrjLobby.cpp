/*
 * Runs the room where players chat and pick team, model and kit before a network game starts.
 * CreateDlg sets the host and team flags first, because AddWidgets chooses the layout from them,
 * and the widgets then post their commands back to the dialog. HandleEvent offers each event to
 * the chat line first and hands the lobby's own commands to HandleCommand, which talks to g_client
 * or leaves requests on the cGameMenu host. Draw refreshes the roster from the client before
 * painting. The shared state is the current team, the six equipment slots and the chat panel with
 * its running line position.
 */
#include "menu/PrjLobby.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "game/client/QVClient.h"
#include "menu/Menu.h"
#include "menu/PrjMessageBox.h"
#include "menu/PrjServerOptions.h"
#include "menu/PrjWaiting.h"
#include "menu/Restrictions.h"
#include "objects/GameData.h"
#include "render/Font.h"
#include "render/ShaderManager.h"
#include "ui/Button.h"
#include "ui/CheckButton.h"
#include "ui/ComboBox.h"
#include "ui/GeneralScroller2.h"
#include "ui/Group.h"
#include "ui/InputLine.h"
#include "ui/ListBox.h"
#include "ui/RenderWnd.h"
#include "ui/ScrollBar.h"
#include "ui/StaticText.h"
#include "ui/TextBreak.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
constexpr uint32_t kLobbyTitle = 0xFFECE59Bu;
constexpr uint32_t kLobbyText = 0xFF989D69u;
constexpr uint32_t kLobbyServerText = 0xFF6B6762u;
constexpr uint32_t kSpecOpsColour = 0xFF3DA614u;
constexpr uint32_t kTangoColour = 0xFFCE5125u;
constexpr uint32_t kObserverColour = 0xFFD6D2BEu;
const tTexStruct kLobbyNoImages = EmptyTexStruct();

// Font n's line height at a scale (frame units when the scale is the frame's own).
float LobbyLineHeight(cWnd* window, int font, float scale)
{
    cFont* f = window->GetFont(font);
    // A missing font gives height 0, so the centring sums still work and the text merely starts at
    // the middle of its box.
    return f ? f->m_fCellHeight * scale : 0.0f;
}

// A picture of a skin image set in the dialog, nine-sliced or not, tinted.
cImage* LobbyImage(cDialog* d, float x, float y, float width, float height, int tex, int nineSlice,
                   uint32_t colour)
{
    cImage* image = SNEW cImage(d);
    image->SetWnd(x, y, width, height, -1);
    image->SetImage(0, d->GetTex(tex), nineSlice);
    image->SetWndColor(colour);
    image->SetDlgParent(d);
    d->AddChild(image);
    return image;
}

// A text with an id (the counters).
cStaticText* LobbyText(cDialog* d, int font, float size, uint32_t colour, float x, float y,
                       const char* text, int id = -1)
{
    // PrjAddText takes no id, so it is written afterwards. The id is what lets a counter be found
    // again when its text has to change.
    cStaticText* t = PrjAddText(d, font, size, colour, x, y, text);
    if (t)
        t->m_id = id;
    return t;
}
} // namespace

cPrjLobby::cPrjLobby(cWnd* parent)
    : cDialog(parent), m_host(1), m_teamGame(0), m_chatMode(1), m_chatY(0.0f), m_chatLines(0),
      m_team(0), m_teamChangePending(0), m_playersY(0.0f), m_gameDefinition(-1), m_playerCount(0),
      m_lockedShader(-1), m_chatPanel(nullptr)
{
    // The starting values matter: game definition -1 means no known game type, shader -1 means no
    // reference is held, and chat mode 1 sends to everyone, which agrees with an unchecked team
    // chat box.
    GUARD("cPrjLobby::cPrjLobby");
    memset(m_chatText, 0, sizeof m_chatText);
    memset(&m_restrictions, 0, sizeof m_restrictions);
    memset(&m_equipment, 0, sizeof m_equipment);
    for (uint32_t& c : m_teamColours)
        c = 0;
    for (tLobbyPlayer& p : m_players)
    {
        p.name[0] = 0;
        // -1 differs from the four team numbers in use, 0 to 3, so an unused entry belongs to no
        // team.
        p.team = -1;
        p.ready = 0;
    }
    UNGUARD;
}

cPrjLobby::~cPrjLobby()
{
    // The host's pointer is cleared only while it still names this lobby, so a lobby registered
    // since then keeps its place.
    GUARD("cPrjLobby::~cPrjLobby");
    // The host must not pass texts to a lobby that is gone, whichever way it closed.
    if (cGameMenu* host = cGameMenu::HostOf(this))
        if (host->m_lobbyDialog == this)
            host->m_lobbyDialog = nullptr;
    // Only the padlock's reference is the lobby's own: the roster's marks are the roster panel's
    // pictures, which the panel gives back when it goes.
    if (m_lockedShader >= 0 && shaderManager)
        shaderManager->DeleteShader(m_lockedShader);
    // With -1 the index no longer counts as a held reference.
    m_lockedShader = -1;
    UNGUARD;
}

void cPrjLobby::CreateDlg(int host, int teamGame)
{
    GUARD("cPrjLobby::CreateDlg");
    // Both flags must be stored before AddWidgets runs: they decide which buttons, radios and
    // counters exist and where they stand.
    m_host = host;
    m_teamGame = teamGame;
    // Each team has two neighbouring colour entries, and both start with the same colour.
    m_teamColours[COLOUR_SPECOPS] = m_teamColours[COLOUR_SPECOPS + 1] = kSpecOpsColour;
    m_teamColours[COLOUR_TANGO] = m_teamColours[COLOUR_TANGO + 1] = kTangoColour;
    m_teamColours[COLOUR_OBSERVER] = m_teamColours[COLOUR_OBSERVER + 1] = kObserverColour;
    // Team numbers are 0 SpecOps, 1 Tango, 2 observer and 3 player in a game without teams. This
    // is a first value until the roster refresh in AddWidgets.
    m_team = teamGame ? 0 : 3;

    SetWnd(0, 0, 640, 480, -1);
    SetColor(0);
    SetDlgParent(m_parent);
    m_modal = 1;
    // The dialog's own command is the one the BACK button posts, so both ways out run the same
    // code in HandleCommand.
    SetCommand(CMD_BACK, UI_EVENT_COMMAND, this);
    ExecuteDlg(this);
    PrjAddToolTip(this, 0.5f);

    // Cleared first, so without a client the record is all zeros. The client fills it through a
    // byte pointer, so the struct's layout must agree with what the client writes.
    memset(&m_restrictions, 0, sizeof m_restrictions);
    if (g_client)
        g_client->GetRestrictions(reinterpret_cast<uint8_t*>(&m_restrictions));
    // The record's name and extra fields stay as the client holds them; the six ids start as
    // "none" until their own commands choose them.
    if (g_client)
        g_client->GetNextRespawnEquipment(&m_equipment);
    for (uint16_t& slot : m_equipment.m_slots)
        slot = 0xFFFFu;

    AddWidgets();
    // The sidearm has no combo box to trigger its choice, so its command is posted by hand. It is
    // handled after this method, when the widgets are in place.
    PostCommand(UI_EVENT_COMMAND, CMD_SIDEARM, this);
    UNGUARD;
}

void cPrjLobby::GameLine(char* out, int size)
{
    // A single space stays in the line unless both the game type and the level are found below.
    snprintf(out, size_t(size), " ");
    // The index is a lasting result of this method, not just a step towards the text: the Settings
    // command passes it to the server options. It stays -1 for an unknown type.
    m_gameDefinition = -1;
    if (!g_client)
        return;
    const int type = g_client->GetGameType();
    for (int i = 0; i < kMPGameTypeCount; ++i)
        if (g_mpGameTypes[i].m_type == type)
        {
            m_gameDefinition = i;
            break;
        }
    const char* map = g_client->GetMapName();
    const tGameLevel* level = nullptr;
    // Ends at the first level that matches. A null map name or missing game data skips the search
    // altogether.
    for (int i = 0; map && g_gameData && i < g_gameData->GetLevelCount() && !level; ++i)
    {
        const tGameLevel* l = g_gameData->GetLevel(i);
        // The compare is bounded by the field's size, so a map name that fills the field with no
        // terminator is still read within it.
        if (l && strncmp(l->m_bsp, map, sizeof l->m_bsp) == 0)
            level = l;
    }
    if (m_gameDefinition >= 0 && level)
    {
        const tMPGameType& d = g_mpGameTypes[m_gameDefinition];
        // The precisions keep the print within the two fixed-size name fields even if they have no
        // terminator. The result has the form "[type]", a tab and the level's name.
        snprintf(out, size_t(size), "[%.*s]\t%.*s\n", int(sizeof d.m_name), d.m_name,
                 int(sizeof level->m_name), level->m_name);
    }
}

void cPrjLobby::AddWidgets()
{
    GUARD("cPrjLobby::AddWidgets");
    // Later steps lean on earlier ones: the chat panel must exist before its first message, the
    // radios before the roster refresh, and the widgets before the tab order is dealt out.
    const uint32_t c1 = GetColor(1, -1), c2 = GetColor(2, -1), c5 = GetColor(5, -1);
    // #1, #2: the backgrounds and the title word.
    LobbyImage(this, 0, 0, 320, 240, 34, 0, 0xFFFFFFFFu);
    // Four pictures of 320 by 240 cover the whole 640 by 480 frame.
    LobbyImage(this, 320, 0, 320, 240, 35, 0, 0xFFFFFFFFu);
    LobbyImage(this, 0, 240, 320, 240, 36, 0, 0xFFFFFFFFu);
    LobbyImage(this, 320, 240, 320, 240, 37, 0, 0xFFFFFFFFu);
    LobbyImage(this, 49, 310, 157, 72, 33, 0, 0xFFFFFFFFu);
    // #3: the insignia.
    cMenu::AddRenderWnd(this, 40, 130, 170, 180, "Objects/Menu/Insigna/model.model", "menu_idle");
    // #4: the title.
    const float titleHeight = LobbyLineHeight(this, 0, 1.2f);
    PrjAddText(this, 0, 1.2f, kLobbyTitle, (640.0f - PrjTextWidth(this, 0, 1.2f, "Lobby")) / 2.0f,
               35.0f - titleHeight / 2.0f, "Lobby");
    // #5: the stripes under the buttons.
    LobbyImage(this, 1, 447, 638, 8, 4, 0, 0xFFFFFFFFu);
    LobbyImage(this, 1, 462, 638, 8, 4, 0, 0xFFFFFFFFu);
    // #6 - #8: the buttons.
    const float x0 = m_host ? 89.0f : 171.0f;
    // Both layouts are centred. A host's three buttons start at 89, 253 and 417, and the last ends
    // at 551, 89 short of 640. A client's two start at 171 and 335 and end at 469, 171 short.
    cButton* back =
        PrjAddButton(this, x0, 435, 134, 42, "Back to multiplayer menu", "BACK", CMD_BACK);
    // Stays null for a client, who gets no settings button; the tab order below checks for that.
    cButton* settings =
        m_host ? PrjAddButton(this, x0 + 164.0f, 435, 134, 42, "Settings", "Settings", CMD_SETTINGS)
               : nullptr;
    cButton* ready = PrjAddButton(this, m_host ? x0 + 328.0f : x0 + 164.0f, 435, 134, 42,
                                  "Ready to make the server", "Ready", CMD_READY);
    ready->SetImage(6, GetTex(40), 1);
    // #9 - #12: the panel, the game line and its padlock.
    cImage* panel = SNEW cImage(this);
    panel->SetWnd(10, 73, 619, 355, -1);
    panel->SetStandard("", 0);
    panel->SetWndColor(c1);
    LobbyImage(this, 39, 98, 343, 32, 15, 1, c1);
    const float smallLine = LobbyLineHeight(this, 1, 0.5f);
    const float gameLineY = 98.0f + (32.0f - smallLine) / 2.0f;
    char line[300];
    // Also sets m_gameDefinition, which the Settings button needs later.
    GameLine(line, int(sizeof line));
    PrjAddText(this, 1, 0.5f, kLobbyText, 63, gameLineY, line);
    // Bit 0 of the game flags decides whether the padlock is shown beside the game line.
    if (g_client && (g_client->GetGameFlags() & 1))
    {
        if (shaderManager && m_lockedShader < 0)
        {
            shaderManager->BeginShadersLoad();
            // Loaded only while no reference is held, because the destructor gives back exactly
            // one.
            m_lockedShader = shaderManager->LoadShader("locked");
            shaderManager->EndShadersLoad();
        }
        tTexStruct lock = EmptyTexStruct();
        lock.cell[0][0] = {m_lockedShader, 32, 32.0f, 32.0f};
        cImage* padlock = SNEW cImage(this);
        padlock->SetWnd(47, gameLineY, 12, 12, -1);
        padlock->SetImage(0, &lock, 0);
        padlock->SetWndColor(c1);
        padlock->SetDlgParent(this);
        AddChild(padlock);
    }
    // #13 - #17: the chat.
    LobbyImage(this, 39, 252, 343, 120, 15, 1, c1);
    cInputChatLine* chat = SNEW cInputChatLine(this);
    // In a team game the line ends at 287 to leave room for the check box at 295. Otherwise it
    // runs to 382, the right edge of the chat frame above it.
    chat->SetWnd(70, 372, m_teamGame ? 217.0f : 312.0f, 32, ID_CHAT_INPUT);
    chat->SetImage(4, GetTex(15), 1);
    chat->SetInputLine(1, 0.5f, 80, 10.0f, uint32_t(-1));
    chat->SetText("");
    chat->SetWndColor(c1, c2);
    chat->SetDlgParent(this);
    AddChild(chat);
    // Right-aligned: the word ends at 65, five units before the input line.
    PrjAddText(this, 1, 0.5f, kLobbyText, 65.0f - PrjTextWidth(this, 1, 0.5f, "Chat"),
               372.0f + (32.0f - smallLine) / 2.0f, "Chat");
    cCheckButton* teamChat = nullptr;
    if (m_teamGame)
    {
        teamChat = SNEW cCheckButton(this);
        teamChat->SetWnd(295, 378, 18, 18, ID_TEAM_CHAT);
        teamChat->SetStandard("Send message only to team members");
        teamChat->SetButton("Teamchat", 1, 0.5f, 0, kLobbyText, kLobbyText, kLobbyText, kLobbyText);
        teamChat->SetTextPos(25, (18.0f - smallLine) / 2.0f, -1.0f);
        teamChat->cWnd::SetWndColor(c2, c2, c2, c5);
        teamChat->SetSound(2, GetSound(12));
        // Unchecked to agree with m_chatMode 1, since the mode changes only when the box sends its
        // command.
        teamChat->m_checked = 0;
        teamChat->cWnd::SetCommand(CMD_TEAM_CHAT, UI_EVENT_COMMAND, this);
    }
    // A panel step is one line of font 1 at half the frame scale, in screen units.
    const float step = LobbyLineHeight(this, 1, 0.5f) * g_uiScaleY;
    cWndScroller* chatPanel = PrjAddStandardPanel(this, 52, 260, 323, 105, ID_CHAT_PANEL, step);
    // A second making keeps the first panel, the one a look-up by id finds.
    if (!m_chatPanel)
        m_chatPanel = chatPanel;
    chatPanel->DefineStandardText(1, 0.5f, kLobbyText);
    // AddNewMessage writes through m_chatPanel and drops the text while that is null, so the panel
    // is stored first. Kind 0 takes the default colour.
    AddNewMessage("Chating Room", 0);
    // #18: the team choice.
    cGroup* group = SNEW cGroup(this);
    group->SetWnd(390, 99, 488, 18, ID_TEAM_GROUP);
    group->SetStandard();
    AddRadios(group);
    // #19, #20: the counters.
    LobbyImage(this, 386, 122, 216, 127, 15, 1, c1);
    LobbyText(this, 1, 0.45f, kLobbyText, 397, 130, "Players 0/0", ID_COUNT_PLAYERS);
    // Without teams the SpecOps counter serves for all players and shows "P". There is then no
    // Tango counter, and the observers' one moves left from 552 to 520.
    LobbyText(this, 1, 0.45f, kSpecOpsColour, 487, 130, m_teamGame ? "S: 0" : "P: 0",
              ID_COUNT_SPECOPS);
    if (m_teamGame)
        LobbyText(this, 1, 0.45f, kTangoColour, 520, 130, "T: 0", ID_COUNT_TANGO);
    LobbyText(this, 1, 0.45f, kObserverColour, m_teamGame ? 552.0f : 520.0f, 130, "O: 0",
              ID_COUNT_OBSERVERS);
    // #21: the roster, refreshed at once so that the team below is the client's real one.
    cWndScroller* roster = PrjAddStandardPanel(this, 402, 148, 195, 95, ID_ROSTER, step);
    // The roster keeps its scroller but shows no vertical bar.
    if (roster->m_vBar)
        roster->m_vBar->ShowWnd(0);
    roster->DefineStandardText(1, 0.5f, kLobbyText);
    roster->DefineStandardImage(0, 0, kLobbyText);
    UpdatePlayersListFromServer();
    // #22 - #25: the model choice.
    LobbyImage(this, 386, 252, 216, 148, 15, 1, c1);
    PrjAddText(this, 1, 0.6f, kLobbyText, 592.0f - PrjTextWidth(this, 1, 0.6f, "Select Model"), 265,
               "Select Model");
    cListBox* models = SNEW cListBox(this);
    models->SetWnd(492, 291, 103, 103, ID_MODELS);
    models->SetImage(4, &kLobbyNoImages, 1);
    models->SetColor(0);
    models->SetSound(2, GetSound(10));
    models->SetScrollerCell(15);
    models->SetListColors(1, 0.5f, kLobbyText, 0xFFDDD151u, 0xFFE6D1B1u);
    models->SetScrollProperties(0, 1, 0, 5, 0, 0);
    models->SetScrollerTextD(6, 0, 20, 0);
    models->SetScrollerStyles(2, 0, int(0xFF000000u));
    models->SetScrollerButtons(31, 14, 14, 31, 28, 21, 21, 28);
    models->SetListScrollerTex(GetTex(1), GetTex(2), GetTex(5), GetTex(6), GetTex(3), GetTex(7),
                               nullptr, GetTex(4), GetTex(8));
    models->cWnd::SetCommand(CMD_MODEL, UI_EVENT_COMMAND, this);
    models->SetDlgParent(this);
    models->SetWndColor(c2, c2, c2, c2);
    AddChild(models);
    auto* view = SNEW cRenderWnd(this);
    view->SetWnd(395, 259, 90, 135, ID_MODEL_VIEW);
    view->SetDlgParent(this);
    AddChild(view);
    view->m_distance = 3.5f;
    // Called after the list and the model view have both been added, so a look-up by id finds
    // them.
    FillModels();
    // #26 - #30: the kit.
    PrjAddText(this, 1, 0.6f, kLobbyText, 172, 143, "Equipment");
    AddKitCombos();

    // Tab order: the team group, the four combos, the models, the chat line, the team chat
    // check, then the buttons.
    int order = 0;
    group->SetTabOrder(order++);
    // AddKitCombos returns no pointers, so the combos are fetched by id.
    for (int id : {int(ID_PRIMARY), int(ID_ARMOUR), int(ID_EQUIPMENT1), int(ID_EQUIPMENT2)})
        if (cWnd* combo = FindChildrenWithId(id))
            combo->SetTabOrder(order++);
    models->SetTabOrder(order++);
    chat->SetTabOrder(order++);
    // A control that was not made takes no number, which keeps the order free of gaps.
    if (teamChat)
        teamChat->SetTabOrder(order++);
    back->SetTabOrder(order++);
    if (settings)
        settings->SetTabOrder(order++);
    ready->SetTabOrder(order++);
    // A host in a team game gets 11 stops, a client in a game without teams 9.
    m_tabCount = order;
    UNGUARD;
}

void cPrjLobby::AddRadios(cGroup* group)
{
    GUARD("cPrjLobby::AddRadios");
    struct tRadio
    {
        int id;
        float x;
        const char* tip;
        const char* label;
        float labelX;
        int team;
    };
    // The radio's x counts from the group at 390, while labelX counts from the dialog, because the
    // labels are added to the dialog. Each label starts 22 after its radio: Tango gives 390 + 77 +
    // 22 = 489. Moving the group means changing labelX too.
    static const tRadio kTeamRadios[] = {
        {ID_RADIO_SPECOPS, 0, "Special operative", "SpecOps", 412, 0},
        {ID_RADIO_TANGO, 77, "Tango", "Tango", 489, 1},
        {ID_RADIO_OBSERVER, 142, "Observer", "Observer", 554, 2},
    };
    static const tRadio kFreeRadios[] = {
        {ID_RADIO_PLAYER, 0, "Player", "Player", 412, 3},
        {ID_RADIO_OBSERVER, 77, "Observer", "Observer", 489, 2},
    };
    const tRadio* radios = m_teamGame ? kTeamRadios : kFreeRadios;
    const int count = m_teamGame ? 3 : 2;
    int clientTeam = -1;
    // A failed query sets -1 again in case the call wrote something. No radio has team -1, so none
    // starts as the active one.
    if (!g_client || !g_client->GetClientTeam(&clientTeam))
        clientTeam = -1;
    const uint32_t c1 = GetColor(1, -1), c2 = GetColor(2, -1);
    const float labelY = 99.0f + (18.0f - LobbyLineHeight(this, 1, 0.5f)) / 2.0f;
    for (int i = 0; i < count; ++i)
    {
        const tRadio& r = radios[i];
        cRadioButton* radio = SNEW cRadioButton(group);
        radio->SetWnd(r.x, 0, 18, 18, r.id);
        radio->SetStandard(r.tip);
        radio->SetDlgParent(group);
        radio->SetImage(3, GetTex(11), 0);
        radio->SetButton("", 1, 0.5f, 0, 0xFFA17349u, 0xFF966736u, 0xFFAC8446u, 0xFFA17349u);
        radio->cWnd::SetWndColor(c2, c1, c2, c2);
        radio->SetSound(2, GetSound(12));
        // The radios share one command. HandleCommand asks the group which of them is active.
        radio->cWnd::SetCommand(CMD_TEAM, UI_EVENT_COMMAND, this);
        // The group's active member and the radio's own mark are two separate states and are set
        // together.
        if (r.team == clientTeam)
        {
            group->SetActive(radio);
            radio->m_checked = 1;
        }
        PrjAddText(this, 1, 0.5f, kLobbyText, r.labelX, labelY, r.label);
    }
    UNGUARD;
}

void cPrjLobby::AddKitCombos()
{
    GUARD("cPrjLobby::AddKitCombos");
    struct tCombo
    {
        int id;
        float x, y;
        const char* tip;
        const char* label;
        int command;
    };
    // The order counts: the second equipment box must come after the first, because one
    // FillEquipment call at the end serves both.
    static const tCombo kCombos[] = {
        {ID_PRIMARY, 93, 167, "Primary weapon", "Weapon", CMD_PRIMARY},
        {ID_ARMOUR, 93, 199, "Armor", "Armor", CMD_ARMOUR},
        {ID_EQUIPMENT1, 247, 167, "First Equipment", "Eq.1", CMD_EQUIPMENT1},
        {ID_EQUIPMENT2, 247, 199, "Second equipment", "Eq.2", CMD_EQUIPMENT2},
    };
    const uint32_t c2 = GetColor(2, -1);
    // Centres a label line on the combo's height of 29.
    const float labelOffset = (29.0f - LobbyLineHeight(this, 1, 0.5f)) / 2.0f;
    for (const tCombo& k : kCombos)
    {
        cComboBox* combo = SNEW cComboBox(this);
        combo->SetWnd(k.x, k.y, 110, 29, k.id);
        combo->SetImage(1, GetTex(39), 1);
        combo->SetDlgParent(this);
        AddChild(combo);
        combo->SetToolTipText(k.tip);
        combo->SetComboColors(1, 0.5f, kLobbyText, kLobbyText, kLobbyTitle, kLobbyText);
        combo->SetComboProperties(15, 10, 14, 14, 0, GetTex(23));
        combo->SetComboList(10, 15, 0, GetTex(39), 15, 10, 10, 10, 140);
        combo->SetListScrollerProperties(0, 1, 5, 5, 0, 0);
        combo->SetListScrollerStyles(2, 0, int(0xFF000000u));
        combo->SetListScrollerButtons(31, 14, 14, 31, 28, 21, 21, 28);
        // These settings belong to the list inside the combo, so they are skipped when it has
        // none.
        if (cListBox* list = combo->GetList())
        {
            list->SetSelectionRectD(10, 0);
            list->SetScrollerScrollbarsD(0, 0, 5, 10);
            list->SetSound(2, GetSound(10));
        }
        combo->SetListScrollerTex(GetTex(1), GetTex(2), GetTex(5), GetTex(6), GetTex(3), GetTex(7),
                                  nullptr, GetTex(4), GetTex(8));
        combo->SetListCommand(k.command, UI_EVENT_COMMAND, this);
        combo->SetWndColor(c2, c2, c2, c2, c2);
        combo->SetSound(2, GetSound(11));
        // The label is right-aligned and ends 4 units left of its combo.
        PrjAddText(this, 1, 0.5f, kLobbyText, k.x - 4.0f - PrjTextWidth(this, 1, 0.5f, k.label),
                   k.y + labelOffset, k.label);
        // Each box is filled as soon as it exists. The first equipment box has no branch because
        // it waits for the second.
        if (k.id == ID_PRIMARY)
            FillPrimary();
        else if (k.id == ID_ARMOUR)
            FillArmor();
        else if (k.id == ID_EQUIPMENT2)
            FillEquipment();
    }
    UNGUARD;
}

void cPrjLobby::DestroyDlg()
{
    GUARD("cPrjLobby::DestroyDlg");
    // Forgotten before the base takes the dialog down, so a message arriving later is dropped by
    // AddNewMessage and does not reach a dead panel.
    m_chatPanel = nullptr;
    cDialog::DestroyDlg();
    UNGUARD;
}

cWnd* cPrjLobby::Item(int id)
{
    return FindChildrenWithId(id);
}

// --- the chat ---

void cPrjLobby::AddNewMessage(const char* text, int kind)
{
    GUARD("cPrjLobby::AddNewMessage");
    cWndScroller* panel = m_chatPanel;
    cFont* font = GetFont(1);
    if (!text || !text[0] || !panel || !font)
        return;
    // Two line heights are needed: frame units place the text and screen units count what fits.
    // With a cell height of 20 and a vertical scale of 1.5 they are 8 and 12, and a panel height
    // of 157.5 then shows int(13.1) = 13 lines.
    font->m_fScaleX = font->m_fScaleY = 0.4f;
    const float lineHeight = font->m_fCellHeight * 0.4f;
    font->m_fScaleX = 0.4f * g_uiScaleX;
    font->m_fScaleY = 0.4f * g_uiScaleY;
    const float screenLine = font->m_fCellHeight * font->m_fScaleY;
    const int visible = screenLine > 0.0f ? int(panel->m_height / screenLine) : 0;
    const float* b = panel->m_buttonSizes;
    // Text wraps short of the wider of two scroller buttons and of the panel's right edge, so that
    // it does not run beneath the bar.
    const float wrapWidth = panel->m_width - std::max(b[2], b[6]) * g_uiScaleX - panel->m_rightEdge;

    uint32_t colour = kLobbyText;
    // Only the low byte selects the colour; higher bits of kind are ignored. Kinds 1 and 3 share
    // the SpecOps colour, and unlisted kinds keep the default.
    switch (kind & 0xFF)
    {
    case 1:
    case 3:
        colour = m_teamColours[COLOUR_SPECOPS];
        break;
    case 2:
        colour = kLobbyServerText;
        break;
    case 4:
        colour = m_teamColours[COLOUR_TANGO];
        break;
    case 5:
        colour = m_teamColours[COLOUR_OBSERVER];
        break;
    default:
        break;
    }

    // The lines are cut from one copy of the text: each line's end is marked in place while the
    // panel takes the line, so no line is copied on its own.
    const size_t length = strlen(text);
    char local[1024];
    std::string large;
    char* copy = local;
    // Up to 1023 characters fit with their terminator. A longer text goes to the string, whose
    // data() can be written and ends in a terminator as well.
    if (length < sizeof local)
        memcpy(local, text, length + 1);
    else
    {
        large.assign(text, length);
        copy = large.data();
    }
    size_t p = 0;
    for (;;)
    {
        // Drops the spaces at a break, so a wrapped line does not start indented.
        while (p < length && copy[p] == ' ')
            ++p;
        // A rest of spaces only makes no empty line.
        if (p >= length)
            break;
        // The measure uses the shared font: its scales are written again before each one.
        font->m_fScaleX = 0.4f * g_uiScaleX;
        font->m_fScaleY = 0.4f * g_uiScaleY;
        int n = 0;
        // The measure gives the line's width too: the panel need not measure the line again.
        float pieceWidth = 0.0f;
        const int fits = UiBreakText(font, copy + p, wrapWidth, &n, &pieceWidth);
        // The cut goes to copy[p + n], so n is held within what is left of the text.
        n = std::clamp(n, 0, int(length - p));
        // Not one character fits and nothing was taken: stopping here prevents an endless loop.
        if (!fits && n == 0)
            break;
        // At the end of the text this is the terminator itself, so marking and restoring change
        // nothing there.
        const char kept = copy[p + size_t(n)];
        copy[p + size_t(n)] = 0;
        // The panel's text style is set again for each line, since the colour depends on the
        // message.
        panel->DefineStandardText(1, 0.4f, colour);
        panel->AddStandardText(2.0f, m_chatY, copy + p, -1, pieceWidth);
        copy[p + size_t(n)] = kept;
        if (++m_chatLines > visible)
        {
            if (panel->m_vBar)
                PostCommand(UI_EVENT_BROADCAST, UI_CMD_SCROLL_FORWARD, panel->m_vBar);
            PostCommand(UI_EVENT_BROADCAST, UI_CMD_VSCROLL_CHANGED, panel);
        }
        // The position is kept in frame units across calls, so the next message continues below
        // this one.
        m_chatY += lineHeight;
        p += size_t(n);
        if (fits)
            break;
    }
    UNGUARD;
}

bool cPrjLobby::HandleChatKeys(tEvent* e)
{
    // Returns true only when the event was used up, and HandleEvent then stops. On false the
    // dialog handles the event as usual.
    auto* line = dynamic_cast<cInputChatLine*>(Item(ID_CHAT_INPUT));
    if (!line)
        return false;
    // A line stays active after sending, for the next one, and while it types the dialog gives
    // every event to it alone: a press elsewhere ends the typing first, so that the click goes
    // on to its target (Ready, a team, a combo) instead of being lost.
    if (e->type == UI_EVENT_PRESS && e->input.key == UI_KEY_MOUSE_LEFT && line->m_active &&
        !line->MouseInWnd(e->input.x, e->input.y))
    {
        line->SetInactive();
        return false;
    }
    // Beyond this point only releases count, so one keystroke or click acts once.
    if (e->type != UI_EVENT_RELEASE)
        return false;
    // The selected control and the typing state are separate: a line can be selected without being
    // active, and Enter then starts the typing.
    const bool focused = m_selected == line;
    switch (e->input.key)
    {
    case UI_KEY_ENTER:
        if (!focused)
            return false;
        if (line->m_active)
        {
            // Copied before Reset empties the line, and cut to the buffer's size. The text waits
            // in m_chatText until the posted command sends it.
            snprintf(m_chatText, sizeof m_chatText, "%s", line->GetText());
            line->Reset();
            PostCommand(UI_EVENT_COMMAND, CMD_SEND_CHAT, this);
        }
        else
            line->SetActive();
        ClearEvent(e);
        return true;
    case UI_KEY_MOUSE_LEFT:
        if (line->MouseInWnd(e->input.x, e->input.y))
        {
            // The line takes the keys from now on.
            if (m_selected && m_selected != line)
                m_selected->UnSelectControls();
            m_selected = line;
            m_focus = line;
            line->SetActive();
            ClearEvent(e);
            return true;
        }
        // A release outside the line ends the typing but is passed on, so the control under the
        // mouse still gets it.
        if (line->m_active)
            line->SetInactive();
        return false;
    case UI_KEY_ESCAPE:
        if (!focused)
            return false;
        line->Reset();
        line->SetInactive();
        // Used up here, so that leaving the chat line does not also make the dialog act on Escape.
        // When the line is not selected, the key goes on to the dialog.
        ClearEvent(e);
        return true;
    default:
        return false;
    }
}

// --- events ---

void cPrjLobby::HandleEvent(tEvent* e)
{
    GUARD("cPrjLobby::HandleEvent");
    if (HandleChatKeys(e))
        return;
    cDialog::HandleEvent(e);
    // Only commands aimed at the lobby itself are taken; one without a target is ignored.
    if (e->type != UI_EVENT_COMMAND || e->command.target != this)
        return;
    // The code is read out first because the event is cleared before the command runs.
    const int code = e->command.code;
    switch (code)
    {
    case CMD_SETTINGS:
    case CMD_BACK:
    case CMD_READY:
    case CMD_TEAM_CHAT:
    case CMD_SEND_CHAT:
    case CMD_TEAM:
    case CMD_MODEL:
    case CMD_PRIMARY:
    case CMD_SIDEARM:
    case CMD_ARMOUR:
    case CMD_EQUIPMENT1:
    case CMD_EQUIPMENT2:
    case CMD_NOT_READY:
        ClearEvent(e);
        HandleCommand(code);
        break;
    default:
        break;
    }
    UNGUARD;
}

void cPrjLobby::HandleCommand(int code)
{
    GUARD("cPrjLobby::HandleCommand");
    // May be null when no game menu owns the lobby, so each use below is checked.
    cGameMenu* host = cGameMenu::HostOf(this);
    switch (code)
    {
    case CMD_SETTINGS:
    {
        // The options belong to the game menu, or to the lobby's parent if there is none, and not
        // to the lobby.
        cWnd* owner = host ? static_cast<cWnd*>(host) : m_parent.Get();
        cPrjServerOptions* options = SNEW cPrjServerOptions(owner);
        options->CreateDlg(m_gameDefinition);
        break;
    }
    case CMD_BACK:
        // The close is only posted, so the lobby lives on for a moment. The host's pointer is
        // cleared at once so that no more texts are passed to it meanwhile.
        PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, this);
        if (host)
        {
            host->m_toMultiplayer = 1;
            host->m_closeRequested = 1;
            if (host->m_lobbyDialog == this)
                host->m_lobbyDialog = nullptr;
        }
        break;
    case CMD_READY:
        // The same button does two things: a host closes the menu and asks for the start through
        // m_lobbyStart, while a client reports ready and gets a waiting box over the lobby.
        // CMD_NOT_READY takes the report back.
        if (m_host)
        {
            if (host)
            {
                host->CloseGameMenu();
                host->m_lobbyStart = 1;
            }
        }
        else
        {
            if (g_client)
                g_client->SendClientReady(1);
            cPrjWaitingInLobby* box = SNEW cPrjWaitingInLobby(this);
            box->CreateDlg();
        }
        break;
    case CMD_TEAM_CHAT:
        if (auto* check = dynamic_cast<cCheckButton*>(Item(ID_TEAM_CHAT)))
            m_chatMode = check->GetCheck() ? 2 : 1;
        break;
    case CMD_SEND_CHAT:
        if (m_chatText[0] && g_client)
            g_client->SendChat(m_chatText, m_chatMode);
        // Emptied whether or not it was sent, so a repeated command cannot send the same line
        // twice.
        m_chatText[0] = 0;
        break;
    case CMD_NOT_READY:
        if (g_client)
            g_client->SendClientReady(0);
        break;
    case CMD_TEAM:
    {
        auto* group = dynamic_cast<cGroup*>(Item(ID_TEAM_GROUP));
        const cWnd* active = group ? group->GetActive() : nullptr;
        // Starts as the present team, so with no active radio, or an unknown one, nothing changes
        // and nothing is sent.
        int team = m_team;
        if (active)
            switch (active->m_id)
            {
            case ID_RADIO_SPECOPS:
                team = 0;
                break;
            case ID_RADIO_TANGO:
                team = 1;
                break;
            case ID_RADIO_OBSERVER:
                team = 2;
                break;
            case ID_RADIO_PLAYER:
                team = 3;
                break;
            default:
                break;
            }
        // A click moves two radios and each says so: the team is sent once.
        if (team == m_team)
            break;
        m_team = team;
        if (g_client)
            g_client->SendClientSelectTeam(m_team);
        // A change of team renews the models and the kit boxes. The sidearm has no box, so its
        // choice is posted again as in CreateDlg.
        FillModels();
        FillPrimary();
        FillArmor();
        FillEquipment();
        PostCommand(UI_EVENT_COMMAND, CMD_SIDEARM, this);
        m_teamChangePending = 1;
        break;
    }
    case CMD_MODEL:
        ChooseModel();
        break;
    case CMD_PRIMARY:
        // The last argument is the weapon type: 11 primary, 13 armour, 14 equipment. Both
        // equipment boxes offer type 14 but write to different slots.
        ChooseWeapon(SLOT_PRIMARY, ID_PRIMARY, 11);
        break;
    case CMD_SIDEARM:
        ChooseSidearm();
        break;
    case CMD_ARMOUR:
        ChooseWeapon(SLOT_ARMOUR, ID_ARMOUR, 13);
        break;
    case CMD_EQUIPMENT1:
        ChooseWeapon(SLOT_EQUIPMENT1, ID_EQUIPMENT1, 14);
        break;
    case CMD_EQUIPMENT2:
        ChooseWeapon(SLOT_EQUIPMENT2, ID_EQUIPMENT2, 14);
        break;
    default:
        break;
    }
    UNGUARD;
}

void cPrjLobby::Draw()
{
    GUARD("cPrjLobby::Draw");
    // Refreshed before the base draws the children, so the frame shows the roster as the client
    // has it now.
    UpdatePlayersListFromServer();
    cDialog::Draw();
    UNGUARD;
}

void cPrjLobby::Update()
{
    GUARD("cPrjLobby::Update");
    // Adds nothing to the base: the regular roster refresh is done in Draw.
    cDialog::Update();
    UNGUARD;
}

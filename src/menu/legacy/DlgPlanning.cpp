/*
 * Builds the mission planning page and keeps its controls and the saved level block in step.
 * CreateDlg makes the maps, the agent list and the board, then fills them from the block, the list
 * before the two controls that change its pictures. Later the controls report drops, removals and
 * choices as commands, which HandleEvent turns into writes to the agent entries and new labels in
 * the list. Methods find the controls again by id and test for null, as a page built without a
 * saved game has no list or board. Leaving by Back or Start calls SaveMissionPlanningInfo first,
 * since the board's final cells and the escape zone are read from the controls there.
 */
#include "menu/legacy/DlgPlanning.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "menu/Menu.h"
#include "menu/Profile.h"
#include "menu/legacy/Legacy.h"
#include "menu/legacy/LegacyOpeners.h"
#include "menu/legacy/Map.h"
#include "menu/legacy/MessageBox.h"
#include "menu/legacy/Protection.h"
#include "objects/GameData.h"
#include "render/ShaderManager.h"
#include "ui/Button.h"
#include "ui/LayoutCheck.h"
#include "ui/PicScroll.h"
#include "ui/Scroller.h"
#include "ui/StaticText.h"
#include "ui/TabControl.h"

#include <cstdio>
#include <cstring>

namespace
{
// Gives a character's entry in the level block without a range check, so the index must be from 0
// to kLegacyCharacters - 1. As used here, entry int 0 is zero for a dead agent, 2 and 4 hold the
// primary weapon's and the armour's id, 7 the behaviour, 8 the assignment (25 none, 26 static, 27
// protect), 9 the zero-based place in that assignment's order, 10 the position and 11 the floor.
int32_t* PlanAgent(int32_t* block, int character)
{
    return block + kLegacyAgentBlock + kLegacyAgentBlockInts * character;
}

// The first character with that "id" that has an agent block; -1 none.
int PlanCharacterById(int id)
{
    if (!g_gameData)
        return -1;
    // The second bound keeps the result usable as an index into the level block, which has
    // kLegacyCharacters entries even if the game data lists more characters.
    for (int a = 0; a < g_gameData->GetCharacterCount() && a < kLegacyCharacters; ++a)
        if (g_gameData->GetCharacter(a)->m_id == id)
            return a;
    return -1;
}

// The short name of the first weapon with the id; "None" for none (also for an id no weapon has).
const char* PlanWeaponName(int id)
{
    // The tests for id -1 and for missing game data stand in the loop condition, so both cases
    // skip the search and fall through to "None".
    for (int w = 0; id != -1 && g_gameData && w < g_gameData->GetWeaponCount(); ++w)
        if (g_gameData->GetWeapon(w)->m_id == id)
            return g_gameData->GetWeapon(w)->m_shortName;
    return "None";
}

// Puts the picture in the first cell at 64 by 64. The shader may be -1 when LoadFace found nothing
// to load; the table is built all the same.
tTexStruct PlanFaceTable(int shader)
{
    tTexStruct table = EmptyTexStruct();
    table.cell[0][0] = tImageCell{shader, 64, 64.0f, 64.0f};
    return table;
}

// The page is created under the tab control but gets the planning dialog as its dialog parent. It
// is not linked into the tab control here: CreateDlg chains the pages and sets the first and the
// current one.
cDialog* PlanTabPage(cDialog* owner, cTabControl* tabs, int id, int shown)
{
    GUARD("cDlgPlanning::PlanTabPage");
    cDialog* page = SNEW cDialog(tabs);
    page->SetWnd(0, 0, 513, 321, id);
    page->SetImage(0, owner->GetTex(19), 1);
    page->ShowWnd(shown);
    page->SetWndColor(owner->GetColor(1, -1));
    page->SetDlgParent(owner);
    return page;
    UNGUARD;
}

// Both maps up to their tool bar, as the page builds them.
cMap* PlanMap(cDialog* owner, cDialog* tabPage, int id, int mode)
{
    GUARD("cDlgPlanning::PlanMap");
    cMap* m = SNEW cMap(tabPage);
    m->SetWnd(12, 12, 498, 306, id);
    m->SetMode(mode);
    const uint32_t c2 = owner->GetColor(2, -1);
    m->SetColor(c2);
    m->SetMapArea(12, 7, 7);
    m->SetControlsColor(c2);
    m->SetZoom(2.0f, 1.0f, 64.0f);
    m->SetHorizScroll(0xFF000000, 6, 12, 2, owner->GetTex(1), owner->GetTex(2), 12, 12, 0,
                      owner->GetTex(3));
    m->SetVertScroll(0xFF000000, 12, 6, 2, owner->GetTex(5), owner->GetTex(6), 12, 12, 0,
                     owner->GetTex(3));
    m->SetDlgParent(owner);
    m->SetStandardTool();
    m->SetSound(1, owner->GetSound(4));
    // Mode 1 is the places map, which takes agents and so gets two more sounds. The zones map is
    // built with mode 0 and keeps just the first.
    if (mode == 1)
    {
        m->SetSound(2, owner->GetSound(5));
        m->SetSound(3, owner->GetSound(7));
    }
    return m;
    UNGUARD;
}
} // namespace

cDlgPlanning::cDlgPlanning(cWnd* parent)
    : cDialog(parent), m_nCurrentAgent(-1), m_fEquipDlgX(0.0f), m_fEquipDlgY(10.0f), m_nAction(0)
{
}

cDlgPlanning::~cDlgPlanning()
{
    // The pictures are drawn by the children, which go after this body: they only keep slots.
    for (int slot : m_shaders)
        if (shaderManager && slot >= 0)
            shaderManager->DeleteShader(slot);
}

cTabControl* cDlgPlanning::Tabs() const
{
    // The lookup is not a const method, hence the cast. The result is null until CreateDlg has
    // added the tab control, and the static cast relies on no other child using this id.
    return static_cast<cTabControl*>(const_cast<cDlgPlanning*>(this)->FindChildrenWithId(kTabsId));
}

cPicScroll* cDlgPlanning::AgentList() const
{
    return static_cast<cPicScroll*>(
        const_cast<cDlgPlanning*>(this)->FindChildrenWithId(kAgentListId));
}

namespace
{
// Searches the pages by id whether or not they are shown, so saving can reach the zones map and
// the board from another tab. Gives null without a tab control, page or child; callers cast the
// result, so the id must belong to the expected type.
cWnd* PlanPageChild(cTabControl* tabs, int pageId, int childId)
{
    for (int i = 0; tabs && tabs->PageAt(i); ++i)
        if (tabs->PageAt(i)->m_id == pageId)
            for (cWnd* c = tabs->PageAt(i)->m_firstChild; c; c = c->m_nextSibling)
                if (c->m_id == childId)
                    return c;
    return nullptr;
}
} // namespace

cMap* cDlgPlanning::PlacesMap() const
{
    return static_cast<cMap*>(PlanPageChild(Tabs(), kPlacesPageId, kPlacesMapId));
}

cMap* cDlgPlanning::ZonesMap() const
{
    return static_cast<cMap*>(PlanPageChild(Tabs(), kZonesPageId, kZonesMapId));
}

cProtection* cDlgPlanning::Board() const
{
    return static_cast<cProtection*>(PlanPageChild(Tabs(), kBoardPageId, kBoardId));
}

int cDlgPlanning::CurrentPageId() const
{
    cTabControl* tabs = Tabs();
    return tabs && tabs->m_page ? tabs->m_page->m_id : 0;
}

// Returns the cached slot or loads the face and records the slot for the destructor. As a cached
// face returns early, one successful load adds one entry to m_shaders, which matches the single
// DeleteShader it gets. A failed load is stored as -1 and is therefore tried again on the next
// call.
int cDlgPlanning::LoadFace(int character)
{
    if (character < 0 || !g_gameData || character >= g_gameData->GetCharacterCount())
        return -1;
    if (character < int(m_faces.size()) && m_faces[character] >= 0)
        return m_faces[character];
    const int slot =
        shaderManager ? shaderManager->LoadShader(g_gameData->GetCharacter(character)->m_shaderFace)
                      : -1;
    if (slot >= 0)
        m_shaders.push_back(slot);
    // The cache grows to the highest index asked for: with 2 entries and character 5 it becomes 6
    // long, and the new entries are -1, meaning not loaded.
    if (character >= int(m_faces.size()))
        m_faces.resize(character + 1, -1);
    m_faces[character] = slot;
    return slot;
}

// Labels the picture with the one-based number, so "Static " and place 0 give "Static 1"; the
// prefix brings its own space. A null prefix means no assignment and place is ignored. The list is
// addressed by character index here, while SetAvailable takes the character's id.
void cDlgPlanning::SetAssignText(int character, const char* prefix, int place)
{
    cPicScroll* list = AgentList();
    if (!list)
        return;
    char text[32];
    if (prefix)
        snprintf(text, sizeof text, "%s%d", prefix, place + 1);
    else
        snprintf(text, sizeof text, "Assign None");
    list->ChangeAssign(character, text);
}

// Adds a picture for the characters of model type 1, with texts read from their block entries. It
// uses g_gameData and the block unchecked; CreateDlg calls it after testing both.
void cDlgPlanning::FillAgentList(cPicScroll* list, const int32_t* block)
{
    GUARD("cDlgPlanning::FillAgentList");
    if (shaderManager)
        shaderManager->BeginShadersLoad();
    for (int a = 0; a < g_gameData->GetCharacterCount() && a < kLegacyCharacters; ++a)
    {
        const tGameCharacter* c = g_gameData->GetCharacter(a);
        if (c->m_modelType != 1)
            continue;
        const tTexStruct table = PlanFaceTable(LoadFace(a));
        const int32_t* agent = block + kLegacyAgentBlock + kLegacyAgentBlockInts * a;
        char assignment[32];
        const char* primary = "None";
        const char* armour = "None";
        // A dead agent shows "KIA" and keeps "None" for weapon and armour, whatever ids its entry
        // still holds. Int 0 is also passed to SetAvailable below, so zero makes the picture
        // unavailable.
        if (agent[0] == 0)
            snprintf(assignment, sizeof assignment, "KIA");
        else
        {
            if (agent[8] == 26 || agent[8] == 27)
                snprintf(assignment, sizeof assignment, "%s%d",
                         agent[8] == 26 ? "Static " : "Protect ", agent[9] + 1);
            else
                snprintf(assignment, sizeof assignment, "Assign None");
            primary = PlanWeaponName(agent[2]);
            armour = PlanWeaponName(agent[4]);
        }
        // Two keys go in: the character's id, by which SetAvailable finds the picture, and its
        // index in the game data, which the page reads back as secondId.
        list->AddPic(&table, &table, c->m_id, a, c->m_shortName, assignment, primary, armour);
        list->SetAvailable(c->m_id, agent[0]);
    }
    if (shaderManager)
        shaderManager->EndShadersLoad();
    UNGUARD;
}

// Rebuilds the formation from the block. The board comes as a parameter because it is not yet a
// child of its page at this time, so Board() would not find it. The list must already be filled,
// as pictures are made unavailable here.
void cDlgPlanning::FillBoard(cProtection* board, int32_t* block)
{
    GUARD("cDlgPlanning::FillBoard");
    cPicScroll* list = AgentList();
    const tGameLevel* level = LegacyLevel(block[2]);
    if (level && level->m_protect > 0)
    {
        const int person = PlanCharacterById(level->m_protect);
        if (shaderManager)
            shaderManager->BeginShadersLoad();
        const int shader = LoadFace(person);
        if (shaderManager)
            shaderManager->EndShadersLoad();
        board->SetProtective(level->m_protect, shader);
    }
    const int characters = g_gameData->GetCharacterCount();
    bool any = false;
    // Goes by place, not by character, so protectors enter the board in their saved order. The
    // search ends at the first place nobody holds: with places 0, 1 and 3 it would stop at 2 and
    // leave out the last. AgentRemoved keeps the numbers free of gaps for this reason.
    for (int p = 0;; ++p)
    {
        int found = -1;
        for (int a = 0; a < characters && a < kLegacyCharacters && found < 0; ++a)
        {
            const int32_t* agent = PlanAgent(block, a);
            if (agent[8] == 27 && agent[9] == p)
                found = a;
        }
        if (found < 0)
            break;
        any = true;
        int32_t* agent = PlanAgent(block, found);
        const int id = g_gameData->GetCharacter(found)->m_id;
        if (board->AddAgent(id, LoadFace(found), agent[10], agent[7]) && list)
            list->SetAvailable(id, 0);
        else if (list)
            SetAssignText(found, nullptr, 0); // the board had no room: the block was reset
    }
    // With no protector in the plan the player's character becomes the first one, in cell 0, and
    // the block is written at once so that it agrees with the board. Behaviour 23 lies outside the
    // 20 to 22 that commands 520 to 522 set.
    if (!any)
    {
        const int player = LegacyPlayerCharacter();
        if (player >= 0)
        {
            int32_t* agent = PlanAgent(block, player);
            agent[10] = 0;
            agent[8] = 27;
            agent[9] = 0;
            agent[7] = 23;
            board->AddAgent(1, LoadFace(player), 0, 23);
            SetAssignText(player, "Protect ", 0);
            if (list)
                list->SetAvailable(1, 0);
        }
    }
    UNGUARD;
}

// Puts the static agents back on the map by ascending place, ending at the first unused number.
// Adding them in that order makes an agent's position in the map's agent list equal to its saved
// place, which AgentDropped counts on when it numbers a new one from the list's length.
void cDlgPlanning::PlaceStaticAgents(cMap* map, const int32_t* block)
{
    GUARD("cDlgPlanning::PlaceStaticAgents");
    cPicScroll* list = AgentList();
    const int characters = g_gameData->GetCharacterCount();
    for (int p = 0;; ++p)
    {
        int found = -1;
        for (int a = 0; a < characters && a < kLegacyCharacters && found < 0; ++a)
        {
            const int32_t* agent = block + kLegacyAgentBlock + kLegacyAgentBlockInts * a;
            if (agent[8] == 26 && agent[9] == p)
                found = a;
        }
        if (found < 0)
            break;
        const int32_t* agent = block + kLegacyAgentBlock + kLegacyAgentBlockInts * found;
        const tTexStruct table = PlanFaceTable(LoadFace(found));
        const int id = g_gameData->GetCharacter(found)->m_id;
        map->AddAgent(id, &table, agent[10], agent[11]);
        if (list)
            list->SetAvailable(id, 0);
    }
    UNGUARD;
}

void cDlgPlanning::CreateDlg()
{
    GUARD("cDlgPlanning::CreateDlg");
    SetWnd(0, 0, 640, 480, kId);
    SetColor(0);
    // The dialog's own command is the code that the Back button sends, so both take the same path
    // through HandleEvent.
    SetCommand(125, UI_EVENT_COMMAND, this);
    ExecuteDlg(this);
    LegacyToolTip(this);
    AddStripes(this, 23, 438, 158, 6);
    AddStripes(this, 23, 472, 158, 6);
    cButton* toMain = LegacyButton(this, 7, 442, 190, 32, "Back To Main", "Back to main menu", 130);
    AddStripes(this, 23, 3, 594, 40);
    cButton* start = LegacyButton(this, 522, 7, 109, 32, "Start", "Start level", 138);
    cButton* back = LegacyButton(this, 7, 7, 109, 32, "Back", "Back to mission briefing", 125);
    back->SetButton("Back", 0, 0.5f, 1, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);

    const uint32_t c1 = GetColor(1, -1);
    const uint32_t c2 = GetColor(2, -1);
    const uint32_t c3 = GetColor(3, -1);
    const uint32_t c4 = GetColor(4, -1);
    cButton* title = SNEW cButton(this);
    title->SetWnd(125, 7, 388, 32, -1);
    title->SetImage(0, GetTex(14), 1);
    title->SetButton("MISSION PLANNING", 0, 0.7f, 1, c2, c2, c2, c2);
    // HandleEvent has no case for 900, so a command from the title falls to its default branch.
    title->SetCommand(900, UI_EVENT_COMMAND, this);
    title->SetDlgParent(this);
    title->SetWndColor(c1, c1, c1, c1);
    AddChild(title);

    LegacyText(this, 1, 0.7f, 410, 59, "Map Key:");
    LegacyText(this, 1, 0.7f, 495, 77, " Points of interest");
    LegacyText(this, 1, 0.7f, 420, 92, "(click on them to see the description)");
    LegacyText(this, 1, 0.7f, 495, 62, " Entry points");
    // Without a shader manager both marks stay -1. The key images are still created, and the test
    // below keeps -1 out of the list of slots to give back.
    int keys[2] = {-1, -1};
    if (shaderManager)
    {
        shaderManager->BeginShadersLoad();
        keys[0] = shaderManager->LoadShader("info");
        keys[1] = shaderManager->LoadShader("spawn");
        shaderManager->EndShadersLoad();
    }
    // The page gives back both marks of its key (the map control keeps its own references).
    for (int i = 0; i < 2; ++i)
    {
        if (keys[i] >= 0)
            m_shaders.push_back(keys[i]);
        tTexStruct table = EmptyTexStruct();
        table.cell[0][0] = tImageCell{keys[i], 32, 32.0f, 32.0f};
        cImage* key = SNEW cImage(this);
        key->SetWnd(465, i == 0 ? 74.0f : 57.0f, 16, 16, -1);
        key->SetImage(0, &table, 0);
        key->SetWndColor(c4);
        key->SetDlgParent(this);
        AddChild(key);
    }

    // Either may be null when no game or level is current. The maps are then built with an empty
    // level name, agent limits of 0 and escape zone -1.
    int32_t* block = LegacyCurrentLevelBlock();
    const tGameLevel* level = block ? LegacyLevel(block[2]) : nullptr;
    cTextViewer* shortText = SNEW cTextViewer(this);
    // Three lines high, ending where the tab pages begin (at 50 high it reached 3 units into
    // them); the mission's lines are wrapped to its width, as our font is wider than they were
    // written for.
    shortText->SetWnd(122, 59, 279, 47, -1);
    shortText->SetColors(1, 0.7f, 0xFFFAFAFA);
    shortText->SetScrollerCell(15);
    shortText->SetScrollProperties(0, 0, 0, 0, 0, 0);
    const tTexStruct* none = GetTex(-1);
    shortText->SetListScrollerTex(none, none, none, none, none, none, none, none, none);
    shortText->SetWrapWidth(shortText->m_width - 2.0f);
    if (level && level->m_short[0])
    {
        // The box has no bar to scroll by: a summary that wraps to more lines than it holds is
        // set smaller, lines and letters, down to 60%, until it fits.
        for (float k = 1.0f; k >= 0.6f - 0.001f; k -= 0.05f)
        {
            shortText->Clear();
            shortText->SetColors(1, 0.7f * k, 0xFFFAFAFA);
            shortText->SetScrollerCell(15.0f * k);
            shortText->AddTextFromFile(level->m_short);
            if (float(shortText->m_lineCount) * shortText->m_lineHeight <= shortText->m_height)
                break;
        }
    }
    shortText->SetDlgParent(this);
    shortText->m_style = 1;
    shortText->SetState(3);
    shortText->SetWndColor(c2, c2, c2, c2);
    AddChild(shortText);

    cTabControl* tabs = SNEW cTabControl(this);
    tabs->SetWnd(120, 106, 513, 360, kTabsId);
    tabs->SetHorizontal(1);
    tabs->m_tabSpacing = 3;
    tabs->m_activeRaise = 15;
    tabs->ShowWnd(1);
    tabs->SetDlgParent(this);
    tabs->SetWndColor(c3, c3, c1);
    AddChild(tabs);
    tabs->SetTabButtons(138, 39, 2, GetTex(16), 1);
    tabs->SetTabFont(1, 0.8f, 2, 0xFFFAFAFA, c2, c2, c4);
    tabs->SetTabTextPos(5, 13);
    tabs->AddTabButton("Agents Locations");
    tabs->AddTabButton("Escape Zones");
    tabs->AddTabButton("Protection");
    cDialog* boardPage = PlanTabPage(this, tabs, kBoardPageId, 0);
    cDialog* zonesPage = PlanTabPage(this, tabs, kZonesPageId, 0);
    cDialog* placesPage = PlanTabPage(this, tabs, kPlacesPageId, 1);
    // The chain runs places, zones, board, the order in which the tab buttons were added above,
    // though the pages were created the other way round. The places page is the one shown and also
    // the current one, so CurrentPageId agrees with the screen from the start.
    placesPage->SetNextSibling(zonesPage);
    zonesPage->SetNextSibling(boardPage);
    tabs->m_firstPage = placesPage;
    tabs->m_page = placesPage;

    cMap* places = PlanMap(this, placesPage, kPlacesMapId, 1);
    places->SetMap(level ? level->m_bsp : "");
    places->SetDragDrop(3, 10, -1);
    places->SetMaxAgents(level ? level->m_staticAgents : 0);
    places->SetCommand(137, UI_EVENT_COMMAND, this);
    placesPage->AddChild(places);

    cMap* zones = PlanMap(this, zonesPage, kZonesMapId, 0);
    // Takes the level from the first map, so both show the same one.
    zones->SetMap(places->m_level);
    zones->SetDragDrop(3, 10, -1);
    // Loads the first floor's slot; SaveMissionPlanningInfo writes to the slot of the floor the
    // map shows at that time.
    zones->m_escapeZone = block ? block[kLegacyEscapeZones] : -1;
    zonesPage->AddChild(zones);

    cProfileGame* game = g_profile ? g_profile->GetCurrentGame() : nullptr;
    // The list and the board exist just under this condition, and so does the keyboard order.
    // FillAgentList, FillBoard and PlaceStaticAgents use the block and g_gameData without testing
    // them and rely on it.
    if (game && block && g_gameData)
    {
        cPicScroll* list = SNEW cPicScroll(this);
        list->SetWnd(6, 60, 108, 367, kAgentListId);
        list->SetPicScroll(3, 0, 7.0f, 3.0f);
        list->SetPicPropreties(14, 90, 92, 95, 10, 41, 41);
        list->SetButtonDown(93, 19, 2, GetTex(10));
        list->SetButtonUp(93, 19, 2, GetTex(9));
        list->SetSound(1, GetSound(4));
        list->SetWndColor(c1, c1, c1);
        list->SetDlgParent(this);
        // The list has to be a child before the board and the map are filled, because FillBoard,
        // PlaceStaticAgents and SetAssignText look it up through AgentList().
        AddChild(list);
        FillAgentList(list, block);
        // The drag picture scales with the map area: an area 512 wide gives 512 * 0.05078125 = 26.
        // The map and the board copy the list's size below, so a dragged face keeps its size
        // between controls.
        const float iconW = places->m_areaWidth * 0.05078125f;
        const float iconH = places->m_areaHeight * 0.08280255f;
        list->SetDragIconSize(iconW, iconH);
        list->SetDragType(1, 10);
        list->SetCommand(137, UI_EVENT_COMMAND, this);
        list->SetFont(1, 0.8f, 0xFFFAFAFA);
        list->SetToolTipText("Right click on agent to equip");
        // The first picture's character index, which need not be 0, as characters of other model
        // types may come before it. An empty list gives -1, and command 137 then opens nothing.
        m_nCurrentAgent = list->PictureAt(0) ? list->PictureAt(0)->secondId : -1;
        places->SetDragIconSize(list->m_iconWidth, list->m_iconHeight);

        cProtection* board = SNEW cProtection(boardPage);
        board->SetWnd(12, 12, 476, 284, kBoardId);
        board->SetGrid(5, 5, 26.0f, 5.0f);
        board->SetDlgParent(this);
        FillBoard(board, block);
        board->SetColors(c1, c1, c2, c1, c2);
        board->SetMaxAgents(level ? level->m_protectAgents : 0);
        board->SetDragDrop(3, 10, -1);
        board->SetCommand(137, UI_EVENT_COMMAND, this);
        board->SetSound(1, GetSound(4));
        board->SetSound(2, GetSound(5));
        board->SetSound(3, GetSound(7));
        boardPage->AddChild(board);
        board->SetDragIconSize(list->m_iconWidth, list->m_iconHeight);

        PlaceStaticAgents(places, block);

        list->SetTabOrder(0);
        tabs->SetTabOrder(1);
        toMain->SetTabOrder(2);
        back->SetTabOrder(3);
        start->SetTabOrder(4);
        // Must match the number of controls given a tab order above, 0 to 4.
        m_tabCount = 5;
        m_focus = start;
        m_selected = start;
        start->SetState(1);
    }
    // Our font is wider than the layout's: texts that would leave their controls are fitted.
    UiFitTexts(this);
    UNGUARD;
}

// The index is stored even if the list has no picture for it; then the list stays as it was.
// Otherwise the picture becomes active and the list scrolls by the least amount that shows it.
void cDlgPlanning::SetCurrentAgent(int index)
{
    GUARD("cDlgPlanning::SetCurrentAgent");
    m_nCurrentAgent = index;
    cPicScroll* list = AgentList();
    if (!list)
        return;
    int position = -1;
    for (int i = 0; i < list->m_count && position < 0; ++i)
        if (list->PictureAt(i) && list->PictureAt(i)->secondId == index)
            position = i;
    if (position < 0)
        return;
    list->SetActivePicToPos(position);
    // Counts at least one visible cell, so that the arithmetic below cannot give a selected cell
    // of -1.
    const int visible = list->m_visibleCount > 0 ? list->m_visibleCount : 1;
    if (position < list->m_scroll)
    {
        list->m_scroll = position;
        list->m_selectedCell = 0;
    }
    else if (position < list->m_scroll + visible)
        list->m_selectedCell = position - list->m_scroll;
    else
    {
        // Makes the picture the last visible one: position 4 with 3 visible gives scroll 2 and
        // cell 2. A picture above the window becomes the first one instead, so position 1 with
        // scroll 2 gives scroll 1 and cell 0.
        list->m_scroll = position - visible + 1;
        list->m_selectedCell = visible - 1;
    }
    UNGUARD;
}

// Sets where the equipment box opens on the next command 137; until then it is 0, 10 from the
// constructor.
void cDlgPlanning::SetEquipCoord(float x, float y)
{
    m_fEquipDlgX = x;
    m_fEquipDlgY = y;
}

// Changes the block in memory; writing the profile is a separate step that Start adds. Without a
// block, tab control or game data it does nothing.
void cDlgPlanning::SaveMissionPlanningInfo()
{
    GUARD("cDlgPlanning::SaveMissionPlanningInfo");
    int32_t* block = LegacyCurrentLevelBlock();
    if (!block || !Tabs() || !g_gameData)
        return;
    if (cMap* zones = ZonesMap())
    {
        // Floors past the block's kept ones have no slot: their choice is not stored.
        if (zones->m_floor >= 0 && zones->m_floor < kLegacyEscapeFloors)
            block[kLegacyEscapeZones + zones->m_floor] = zones->m_escapeZone;
    }
    if (cProtection* board = Board())
    {
        const int player = LegacyPlayerCharacter();
        // Takes the board's first protector to be the player, as FillBoard sets it up for an empty
        // plan. The cell is stored as one number, row times columns plus column: row 2, column 3
        // on 5 columns gives 13. The player's behaviour is set to -1.
        if (player >= 0 && board->m_protectors.Count() > 0)
        {
            const tProtector* first = board->m_protectors.Get(0);
            int32_t* agent = PlanAgent(block, player);
            agent[10] = first->row * board->m_cols + first->col;
            agent[8] = 27;
            agent[9] = 0;
            agent[7] = -1;
        }
        const tGameLevel* level = LegacyLevel(block[2]);
        // Stays -1 when the mission has nobody to protect, and the scan below then does not run.
        // The person is stored with a cell but with assignment 25 and place -1, so FillBoard does
        // not take them for a protector.
        const int person = level && level->m_protect > 0 ? PlanCharacterById(level->m_protect) : -1;
        for (int r = 0; person >= 0 && r < board->m_rows; ++r)
            for (int c = 0; c < board->m_cols; ++c)
                if (board->m_cells[r][c] == cProtection::kPerson)
                {
                    int32_t* agent = PlanAgent(block, person);
                    agent[10] = r * board->m_cols + c;
                    agent[8] = 25;
                    agent[9] = -1;
                    agent[7] = -1;
                }
    }
    UNGUARD;
}

// Writes a finished drop on the shown page into the block. The new agent is the last entry of the
// control's list, so its place is the count minus one, which continues the numbering without a
// gap.
void cDlgPlanning::AgentDropped()
{
    GUARD("cDlgPlanning::AgentDropped");
    int32_t* block = LegacyCurrentLevelBlock();
    if (!block)
        return;
    int agentId = -1, assignment = 0, place = 0, position = -1, floor = -1, behaviour = -1;
    const char* prefix = nullptr;
    const int page = CurrentPageId();
    if (page == kPlacesPageId)
    {
        cMap* map = PlacesMap();
        if (!map || map->m_agents.Count() == 0)
            return;
        agentId = map->m_draggedAgent;
        const tMapAgent* entry = map->m_agents.Get(map->m_agents.Count() - 1);
        assignment = 26;
        place = map->m_agents.Count() - 1;
        position = entry->place;
        floor = entry->floor;
        prefix = "Static ";
    }
    else if (page == kBoardPageId)
    {
        cProtection* board = Board();
        if (!board || board->m_protectors.Count() == 0)
            return;
        agentId = board->m_lastAgent;
        const tProtector* entry = board->m_protectors.Get(board->m_protectors.Count() - 1);
        assignment = 27;
        place = board->m_protectors.Count() - 1;
        position = entry->row * board->m_cols + entry->col;
        const int character = PlanCharacterById(agentId);
        // Reads the behaviour from the block before the entry is rewritten below, so a protector
        // keeps the one stored there. A static agent gets -1, and a protector's floor is -1.
        behaviour = character >= 0 ? PlanAgent(block, character)[7] : -1;
        board->SetBehaviour(behaviour);
        prefix = "Protect ";
    }
    else
        return;
    if (agentId == -1)
        return;
    if (cPicScroll* list = AgentList())
        list->SetAvailable(agentId, 0);
    const int character = PlanCharacterById(agentId);
    if (character < 0)
        return;
    int32_t* agent = PlanAgent(block, character);
    agent[8] = assignment;
    agent[9] = place;
    agent[10] = position;
    agent[11] = floor;
    agent[7] = behaviour;
    SetAssignText(character, prefix, place);
    UNGUARD;
}

// Frees the agent on the shown page: its picture becomes available again and its entry goes back
// to no assignment. The places behind it then move up by one.
void cDlgPlanning::AgentRemoved()
{
    GUARD("cDlgPlanning::AgentRemoved");
    int32_t* block = LegacyCurrentLevelBlock();
    if (!block)
        return;
    const int page = CurrentPageId();
    cMap* map = page == kPlacesPageId ? PlacesMap() : nullptr;
    cProtection* board = page == kBoardPageId ? Board() : nullptr;
    if (!map && !board)
        return;
    const int agentId = map ? map->m_draggedAgent : board->m_lastAgent;
    if (cPicScroll* list = AgentList())
        list->SetAvailable(agentId, 1);
    const int character = PlanCharacterById(agentId);
    if (character < 0)
        return;
    int32_t* agent = PlanAgent(block, character);
    // Must be read before the entry is reset, as the loop below compares the other places with it.
    const int removed = agent[9];
    agent[8] = 25;
    agent[9] = agent[10] = agent[11] = agent[7] = -1;
    SetAssignText(character, nullptr, 0);
    const int count = map ? map->m_agents.Count() : board->m_protectors.Count();
    for (int i = 0; i < count; ++i)
    {
        const int id = map ? map->m_agents.Get(i)->agentId : board->m_protectors.Get(i)->agentId;
        const int other = PlanCharacterById(id);
        if (other < 0)
            continue;
        int32_t* o = PlanAgent(block, other);
        // Closes the gap: if place 1 of 0, 1, 2 is removed, place 2 becomes 1 and its label
        // changes from "Static 3" to "Static 2", while place 0 stays. Without this the filling
        // loops would stop at the gap the next time the page opens.
        if (o[9] > removed)
        {
            --o[9];
            SetAssignText(other, map ? "Static " : "Protect ", o[9]);
        }
    }
    UNGUARD;
}

// The base dialog sees the event first, then commands are dispatched by code. Cases that break
// clear the event at the end; those that return, among them 518 to 522 and unknown codes, leave it
// as it is.
void cDlgPlanning::HandleEvent(tEvent* e)
{
    GUARD("cDlgPlanning::HandleEvent");
    cDialog::HandleEvent(e);
    if (e->type != UI_EVENT_COMMAND)
        return;
    cWnd* host = LegacyRootWindow(this);
    switch (e->command.code)
    {
    case UI_CMD_PIC_CHANGED:
        if (cPicScroll* list = AgentList())
            if (list->m_active)
                m_nCurrentAgent = list->m_active->secondId;
        break;
    case 99:
    {
        int id = -1;
        if (CurrentPageId() == kPlacesPageId && PlacesMap())
            id = PlacesMap()->m_selectedAgent;
        else if (CurrentPageId() == kBoardPageId && Board())
            id = Board()->m_selectedAgent;
        const int character = PlanCharacterById(id);
        // If the shown page has no selected agent that can be found, the current agent is kept and
        // its picture is scrolled into view again.
        SetCurrentAgent(character >= 0 ? character : m_nCurrentAgent);
        break;
    }
    case 125:
        // Saving comes first, while the controls can still be read. The close is posted, and
        // m_parent is used after it, so this dialog must outlive the post.
        SaveMissionPlanningInfo();
        PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, this);
        OpenLegacyBriefing(m_parent);
        PostCommand(UI_EVENT_COMMAND, 574, host);
        break;
    case 130:
    {
        // Remembers what a later yes refers to, as the answer arrives as the same command that
        // Start posts to this dialog.
        m_nAction = 1;
        cDlgConfirmation* box = SNEW cDlgConfirmation(host);
        box->CreateDlg(400, 187, "Are you sure you want to go to the Main Menu?");
        break;
    }
    case 137:
    {
        const int32_t* block = LegacyCurrentLevelBlock();
        // The index is tested before it is used on the block, and a dead agent, whose first int is
        // 0, cannot be equipped.
        if (m_nCurrentAgent >= 0 && m_nCurrentAgent < kLegacyCharacters && block &&
            block[kLegacyAgentBlock + kLegacyAgentBlockInts * m_nCurrentAgent] != 0)
            OpenLegacyEquipAgent(this, m_nCurrentAgent, m_fEquipDlgX, m_fEquipDlgY);
        break;
    }
    case 138:
        // The order matters: the plan has to be in the block before the profile is written. Start
        // asks no question but posts the yes itself, so the mission is started from the case
        // below.
        SaveMissionPlanningInfo();
        SaveLegacyProfile();
        m_nAction = 2;
        PostCommand(UI_EVENT_COMMAND, UI_CMD_ANSWERED_YES, this);
        break;
    case UI_CMD_ANSWERED_YES:
        if (m_nAction == 2)
        {
            // The start flags are set before the command that acts on the start is posted to the
            // root window. m_nAction goes back to 0 afterwards, so another yes without a new
            // request does nothing.
            g_startSinglePlayer = 1;
            g_startHost = 0;
            g_startJoin = 0;
            g_startDemo = 0;
            PostCommand(UI_EVENT_COMMAND, MENU_CMD_START, LegacyRootWindow(m_parent));
        }
        else if (m_nAction == 1)
        {
            PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, this);
            OpenLegacyMainMenu(m_parent);
            PostCommand(UI_EVENT_COMMAND, 574, host);
            PostCommand(UI_EVENT_COMMAND, 571, host);
        }
        m_nAction = 0;
        break;
    case 518:
        AgentDropped();
        return;
    case 519:
        AgentRemoved();
        return;
    case 520:
    case 521:
    case 522:
        if (CurrentPageId() == kBoardPageId)
            if (cProtection* board = Board())
            {
                // Maps the three commands to behaviours 20, 21 and 22; 521 gives 21. The choice
                // goes to the board and to the block entry of the agent the board handled last.
                const int behaviour = 20 + (e->command.code - 520);
                board->SetBehaviour(behaviour);
                int32_t* block = LegacyCurrentLevelBlock();
                const int character = PlanCharacterById(board->m_lastAgent);
                if (block && character >= 0)
                    PlanAgent(block, character)[7] = behaviour;
            }
        return;
    case 540:
        if (CurrentPageId() == kPlacesPageId && PlacesMap())
            OpenLegacyInfo(this, PlacesMap()->m_pointName);
        break;
    default:
        return;
    }
    ClearEvent(e);
    UNGUARD;
}

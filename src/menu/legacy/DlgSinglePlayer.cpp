/*
 * Builds the single player page and runs it on numeric commands: each button and list is created
 * with a code, and HandleEvent turns that code into a change of the profile, of the lists or of
 * the details panel. A pick in the campaign list (507) sets the current game, refills the missions
 * and drops the panel; a pick in the mission list (525) leads to a freshly built panel. The page
 * shares its state through the global profile, so the current game and level must be set before
 * the functions that read them run. Text added to the panel also moves a running height, which
 * places the next block and at last sizes the scrolled content.
 */
#include "menu/legacy/DlgSinglePlayer.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "menu/Profile.h"
#include "menu/legacy/Legacy.h"
#include "menu/legacy/LegacyOpeners.h"
#include "menu/legacy/MessageBox.h"
#include "objects/GameData.h"
#include "render/Font.h"
#include "render/ShaderManager.h"
#include "ui/Button.h"
#include "ui/GeneralScroller.h"
#include "ui/LayoutCheck.h"
#include "ui/ListBox.h"
#include "ui/PageScript.h"
#include "ui/Scroller.h"
#include "ui/StaticText.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// The stored values are 1, 2 and 4, so 3 gives "Unknown", as does the 0 that MakeMissionDetails
// passes when there is no current game.
const char* SpDifficultyName(int difficulty)
{
    switch (difficulty)
    {
    case 1:
        return "Easy";
    case 2:
        return "Normal";
    case 4:
        return "Hard";
    default:
        return "Unknown";
    }
}

// The scroll bar look the page's lists, panel and viewers share.
template <class T> void SpSkinBars(cDialog* page, T* w)
{
    w->SetScrollerButtons(6, 12, 12, 6, 12, 12, 12, 12);
    w->SetListScrollerTex(page->GetTex(1), page->GetTex(2), page->GetTex(5), page->GetTex(6),
                          page->GetTex(3), page->GetTex(7), page->GetTex(-1), page->GetTex(-1),
                          page->GetTex(-1));
}

// The code passed in is what the list sends to the page as a UI_EVENT_COMMAND, so it must match a
// case in HandleEvent: 507 for the campaigns, 525 for the missions. The list becomes a child of
// the page, which is how FindChildrenWithId finds it later by its id.
cListBox* SpMakeList(cDialog* page, float x, float y, float w, float h, int id, int code)
{
    GUARD("cDlgSinglePlayer::SpMakeList");
    cListBox* list = SNEW cListBox(page);
    list->SetWnd(x, y, w, h, id);
    list->SetImage(4, page->GetTex(-1), 1);
    list->SetColor(0);
    list->SetScrollerCell(15);
    const uint32_t c2 = page->GetColor(2, -1);
    list->SetListColors(1, 0.8f, 0xFFFAFAFA, c2, 0xFF54646D);
    list->SetScrollProperties(1, 1, 12, 12, 0, 0);
    list->SetScrollerTextD(4, 0, 10, 11);
    list->SetScrollerStyles(2, 0, int(0xFF000000));
    SpSkinBars(page, list);
    list->SetCommand(code, UI_EVENT_COMMAND, page);
    list->SetDlgParent(page);
    list->SetWndColor(c2, c2, c2, c2);
    page->AddChild(list);
    return list;
    UNGUARD;
}

void SpMakeFrame(cDialog* page, float x, float y, float w, float h)
{
    GUARD("cDlgSinglePlayer::SpMakeFrame");
    cImage* frame = SNEW cImage(page);
    frame->SetWnd(x, y, w, h, -1);
    frame->SetStandard("", 0);
    frame->SetWndColor(page->GetColor(2, -1));
    UNGUARD;
}

// The label is tied to its list by pointer, so the list has to be created before its label.
void SpMakeListLabel(cDialog* page, float x, float y, const char* text, cListBox* list)
{
    GUARD("cDlgSinglePlayer::SpMakeListLabel");
    cLabel* label = SNEW cLabel(page);
    label->SetText(1, 0.8f, 0);
    label->SetWndColor(0xFFFAFAFA, uint32_t(-1));
    label->Text(x, y, text);
    label->SetSelAsocWnd(list, 0xFFFAFAFA);
    label->SetStandard();
    UNGUARD;
}

// A text viewer of the details panel at (x, y, w, h), with its lines.
cTextViewer* SpMakeViewer(cDialog* page, cGeneralScroller* panel, float x, float y, float w,
                          float h)
{
    GUARD("cDlgSinglePlayer::SpMakeViewer");
    cTextViewer* viewer = SNEW cTextViewer(panel);
    // The position must be set before the wrap width is worked out below, because that reads m_x
    // back from the viewer. It also reads the panel's view width, so the panel needs its size
    // first. The floor of 1 keeps the wrap width positive when the viewer starts at or beyond the
    // right edge of the view.
    viewer->SetWnd(x, y, w, h, -1);
    viewer->SetScrollerCell(15);
    viewer->SetColors(1, 0.8f, 0xFFFAFAFA);
    viewer->SetScrollProperties(0, 0, 12, 12, 0, 0);
    viewer->SetScrollerTextD(0, 0, 10, 15);
    viewer->SetScrollerStyles(2, 0, int(0xFF000000));
    SpSkinBars(page, viewer);
    const uint32_t c2 = page->GetColor(2, -1);
    viewer->SetWndColor(c2, c2, c2, c2);
    viewer->SetClipping(0);
    viewer->SetDlgParent(page);
    // Lines wrap inside the panel's view: our font is wider than the texts were written for.
    viewer->SetWrapWidth(std::max(1.0f, panel->m_viewWidth - viewer->m_x - 2.0f));
    // The viewer is a child of the panel and scrolls with it, while its dialog parent is the page.
    panel->AddChild(viewer);
    return viewer;
    UNGUARD;
}
} // namespace

cDlgSinglePlayer::cDlgSinglePlayer(cWnd* parent)
    : cDialog(parent), m_nAction(0), m_detailsHeight(0.0f), m_detailsWidth(0.0f), m_details(nullptr)
{
}

cDlgSinglePlayer::~cDlgSinglePlayer()
{
    // The panel is not among the page's children, so it and the face shaders have to be released
    // here by hand.
    DeleteDetails();
}

// Can be called at any time and repeatedly: without a panel and with an empty shader list it
// changes nothing. The panel goes first because its pictures refer to the face shaders, which are
// given back after it. The height and width counters are left alone; MakeMissionDetails restarts
// the height itself.
void cDlgSinglePlayer::DeleteDetails()
{
    const char* kTraceName = "cDlgSinglePlayer::DeleteDetails";
    if (m_details)
        SDELETE(m_details);
    m_details = nullptr;
    for (int slot : m_faceShaders)
        if (shaderManager && slot >= 0)
            shaderManager->DeleteShader(slot);
    m_faceShaders.clear();
}

void cDlgSinglePlayer::Draw()
{
    GUARD("cDlgSinglePlayer::Draw");
    // The page is drawn before the panel, so the panel lies on top of the frame made for it.
    cDialog::Draw();
    if (m_details)
        m_details->Draw();
    UNGUARD;
}

// Row g of the list is game g of the profile, and other code depends on that: command 507 stores
// the selected row as currentGame, and a delete uses one index for both the list and the profile.
// Sorting or filtering the rows would break both. No row is selected here; the callers do that
// afterwards.
void cDlgSinglePlayer::FillCampaignList()
{
    cListBox* list = static_cast<cListBox*>(FindChildrenWithId(kCampaignListId));
    if (!list || !g_profile)
        return;
    list->ClearList();
    for (int g = 0; g < g_profile->gameCount; ++g)
        list->AddItem(g_profile->games[g]->name, 1, 0xFFFFFFFF);
}

void cDlgSinglePlayer::CreateDlg()
{
    GUARD("cDlgSinglePlayer::CreateDlg");
    SetWnd(0, 0, 640, 480, kId);
    SetColor(0);
    SetCommand(136, UI_EVENT_COMMAND, this);
    ExecuteDlg(this);
    LegacyToolTip(this);

    char profileLine[300];
    snprintf(profileLine, sizeof profileLine, "Current Profile: %s",
             g_profile ? g_profile->displayName : "");
    const float w = LegacyTextWidth(this, 1, 0.8f, profileLine);
    // Right-aligns the line with a margin of 10 on the 640 wide layout: a text 150 wide starts at
    // 640 - 150 - 10 = 480.
    LegacyText(this, 1, 0.8f, 640.0f - w - 10.0f, 60, profileLine);

    AddStripes(this, 23, 72, 157, 153);
    cButton* newCareer = LegacyButton(this, 7, 78, 189, 32, "New career", "Start a new game", 116);
    cButton* deleteCareer =
        LegacyButton(this, 7, 130, 189, 32, "Delete career", "Delete currently selected game", 119);
    cButton* branchCareer = LegacyButton(this, 7, 182, 189, 32, "Branch career",
                                         "Create a campaign from a mission", 141);
    AddStripes(this, 23, 3, 594, 40);
    cButton* play = LegacyButton(this, 522, 7, 109, 32, " Next ", "Play selected mission", 122);
    // The button gets an id after its creation so that command 525 can find it again and change
    // its caption between " Next " and "Replay".
    play->m_id = kPlayId;
    cButton* menu = LegacyButton(this, 7, 7, 109, 32, "Menu", "Back to main menu", 136);

    cButton* title = SNEW cButton(this);
    title->SetWnd(125, 7, 388, 32, -1);
    title->SetStandard("Title", 1);
    title->SetImage(0, GetTex(14), 1);
    const uint32_t c2 = GetColor(2, -1);
    title->SetButton("SINGLE PLAYER", 0, 0.7f, 1, c2, c2, c2, c2);
    const uint32_t c1 = GetColor(1, -1);
    title->SetWndColor(c1, c1, c1, c1);

    SpMakeFrame(this, 375, 72, 258, 386);
    SpMakeFrame(this, 203, 72, 165, 159);
    cListBox* campaigns = SpMakeList(this, 215, 102, 151, 127, kCampaignListId, 507);
    SpMakeListLabel(this, 215, 84, "Campaign List", campaigns);
    SpMakeFrame(this, 7, 239, 361, 219);
    cListBox* missions = SpMakeList(this, 19, 269, 347, 187, kMissionListId, 525);
    SpMakeListLabel(this, 19, 251, "Mission List", missions);

    // The tab order follows the screen from the left column through the lists to the bottom row.
    // The numbers run from 0 without a gap, and m_tabCount must stay one more than the highest, so
    // a new control needs both changed.
    newCareer->SetTabOrder(0);
    deleteCareer->SetTabOrder(1);
    branchCareer->SetTabOrder(2);
    campaigns->SetTabOrder(3);
    missions->SetTabOrder(4);
    menu->SetTabOrder(5);
    play->SetTabOrder(6);
    m_tabCount = 7;
    m_focus = newCareer;
    m_selected = newCareer;
    newCareer->SetState(1);

    // The list must be filled before a row of it can be selected. Without a current game the page
    // posts the code of the "New career" button to itself, which opens the new career box at once.
    FillCampaignList();
    if (g_profile && g_profile->currentGame >= 0)
        campaigns->SelectItem(g_profile->currentGame);
    else
        PostCommand(UI_EVENT_COMMAND, 116, this);
    // Our fonts are wider than the layout was drawn for.
    UiFitTexts(this);
    UNGUARD;
}

// The list is emptied before the checks, so without a current game or game data it stays empty
// instead of showing another career's missions.
void cDlgSinglePlayer::ChangeListMission(cListBox* list)
{
    GUARD("cDlgSinglePlayer::ChangeListMission");
    list->ClearList();
    cProfileGame* game = g_profile ? g_profile->GetCurrentGame() : nullptr;
    if (!game || !g_gameData)
        return;
    // Both limits are needed: the game data may define more levels than a saved game has blocks
    // for, and the blocks are a fixed array of kProfileLevels.
    for (int i = 0; i < g_gameData->GetLevelCount() && i < kProfileLevels; ++i)
    {
        const tLevelProgress& block = game->levels[i];
        // The level comes from the index stored in the block, not from the position i. A locked
        // block gives null without a lookup, and the null test below drops it together with an
        // index that names no level.
        const tGameLevel* level = block.unlocked == 1 ? LegacyLevel(block.levelIndex) : nullptr;
        if (level && level->m_singlePlayer == 1)
            list->AddItem(level->m_name, 1, 0xFFFFFFFF);
    }
    list->SelectItem(game->currentLevel);
    UNGUARD;
}

void cDlgSinglePlayer::AddDetailLine(cTextViewer* viewer, const char* text)
{
    // The viewer does the wrapping, so the rows a text took are the growth of its line count. At
    // least one row is counted even if the count did not move. A text that wraps into 3 rows adds
    // 3 * 15 = 45 to the height.
    const int before = viewer->m_lineCount;
    viewer->AddTextLine(text);
    const int rows = std::max(1, viewer->m_lineCount - before);
    m_detailsHeight += 15.0f * float(rows);
    // A wrapped line is no wider than the wrap width, so its full unwrapped length must not widen
    // the content. The wrap width is in screen pixels and is divided by the interface scale to
    // match the layout units of the text width: 440 pixels at scale 2 count as 220. The extra 10
    // is a right margin.
    float w = LegacyTextWidth(this, 1, 0.8f, text);
    if (rows > 1 && g_uiScaleX > 0.0f)
        w = std::min(w, viewer->m_wrapWidth / g_uiScaleX);
    if (w + 10.0f > m_detailsWidth)
        m_detailsWidth = w + 10.0f;
}

// Any earlier panel is thrown away and a new one built, so nothing of the previous mission stays
// behind. The steps depend on their order: the panel is set up first, since the viewers take their
// wrap width from it, then the lines are added, and the scroll size is set last from the totals
// they left.
void cDlgSinglePlayer::MakeMissionDetails()
{
    GUARD("cDlgSinglePlayer::MakeMissionDetails");
    DeleteDetails();
    m_details = SNEW cGeneralScroller(this);
    m_details->SetWnd(385, 82, 246, 373, -1);
    m_details->SetImage(4, GetTex(-1), 1);
    m_details->SetColor(0);
    m_details->SetScrollProperties(1, 1, 12, 12, 0, 0);
    m_details->SetScrollerStyles(2, 0, 0xFF000000);
    m_details->SetEdges(10, 10);
    m_details->SetStep(10);
    SpSkinBars(this, m_details);
    m_details->SetDlgParent(this);
    const uint32_t c2 = GetColor(2, -1);
    m_details->SetWndColor(c2, c2, c2, c2);
    m_details->SetScrollerText(1, 0.8f, 0xFFFAFAFA);

    cProfileGame* game = g_profile ? g_profile->GetCurrentGame() : nullptr;
    // The same block is read in two ways, as plain ints by position and as a tLevelProgress for
    // the debriefing lines. A change to the layout of that struct therefore also affects the
    // numbered reads here and in GetAgentsDetails.
    const int32_t* block = LegacyCurrentLevelBlock();
    char line[1100];
    snprintf(line, sizeof line, "Difficulty: %s", SpDifficultyName(game ? game->difficulty : 0));
    // Starts at 10 because the first viewer is placed at y 10. The difficulty and the blank line
    // after it bring the height to 10 + 15 + 15 = 40.
    m_detailsHeight = 10.0f;
    cTextViewer* viewer = SpMakeViewer(this, m_details, 20, 10, 300, 350);
    AddDetailLine(viewer, line);
    AddDetailLine(viewer, "");
    if (!block)
        return;
    // A positive value selects the results of the last play; zero or less selects the objectives
    // text.
    if (block[1] > 0)
    {
        const tLevelProgress* level = reinterpret_cast<const tLevelProgress*>(block);
        snprintf(line, sizeof line, "Civilian Casualties: %i", block[3]);
        AddDetailLine(viewer, line);
        // The count comes from the saved profile, so it is held between 0 and kProfileDebriefLines
        // before it indexes the array: -1 gives no lines, and a count that is too large gives the
        // full array.
        const int lines = level->debriefLineCount < 0 ? 0
                          : level->debriefLineCount > kProfileDebriefLines
                              ? kProfileDebriefLines
                              : level->debriefLineCount;
        for (int k = 0; k < lines; ++k)
        {
            // A line of the file need not end inside its 1024 bytes.
            snprintf(line, sizeof line, "%.*s", kProfileDebriefLineSize - 1,
                     level->debriefLines[k]);
            AddDetailLine(viewer, line);
        }
        AddDetailLine(viewer, "");
        AddDetailLine(viewer, "Team:");
        // Must come after the lines above, because the agents' blocks are placed at the height
        // those lines have reached.
        GetAgentsDetails();
    }
    else
    {
        const tGameLevel* level = LegacyLevel(block[2]);
        // The objectives field names a file, whose text is read into a buffer that this function
        // owns and frees once the lines are copied into the viewer. A level without a name in that
        // field, or a file that yields no text, adds nothing below the difficulty.
        char* text =
            level && level->m_objectives[0] ? cPageScript::ReadFile(level->m_objectives) : nullptr;
        if (!text)
            return;
        for (const std::string& piece : LegacyTextLines(text))
        {
            AddDetailLine(viewer, piece.c_str());
        }
        SFREE(text);
    }
    m_details->SetScrollerSize(m_detailsWidth + 22.0f, m_detailsHeight + 22.0f);
    UNGUARD;
}

// Relies on MakeMissionDetails to have created the panel and to set its scroll size afterwards;
// this function just moves m_detailsHeight down. With no wrapped line an agent takes 269 units: 69
// for the face, 5 of space and 13 lines of 15 for the equipment, the statistics and two blanks.
void cDlgSinglePlayer::GetAgentsDetails()
{
    GUARD("cDlgSinglePlayer::GetAgentsDetails");
    const int32_t* block = LegacyCurrentLevelBlock();
    if (!m_details || !block || !g_gameData)
        return;
    // The load is opened once around the whole loop and closed after it, so all faces fall into
    // one batch. Leaving the function from inside the loop would skip the closing call.
    if (shaderManager)
        shaderManager->BeginShadersLoad();
    for (int a = 0; a < g_gameData->GetCharacterCount() && a < kLegacyCharacters; ++a)
    {
        // Characters and agent blocks share their index, so the block of character a starts a *
        // kLegacyAgentBlockInts ints after the first one. A skipped agent takes no space in the
        // panel.
        const int32_t* agent = block + kLegacyAgentBlock + kLegacyAgentBlockInts * a;
        if (agent[8] == 25)
            continue;
        const tGameCharacter* c = g_gameData->GetCharacter(a);
        const float y0 = m_detailsHeight;
        char name[300], state[64];
        snprintf(name, sizeof name, "Name: %s", c->m_name);
        snprintf(state, sizeof state, "State: %s",
                 agent[18] == 0   ? "OK"
                 : agent[18] == 1 ? "WIA"
                 : agent[18] == 2 ? "KIA"
                                  : "Unknown");

        // The slot is remembered so that DeleteDetails can give the reference back. Without a
        // shader manager the slot is -1; the picture is still placed and the layout stays the
        // same.
        const int face = shaderManager ? shaderManager->LoadShader(c->m_shaderFace) : -1;
        if (face >= 0)
            m_faceShaders.push_back(face);
        tTexStruct table = EmptyTexStruct();
        table.cell[0][0] = tImageCell{face, 64, 64.0f, 64.0f};
        cImage* picture = SNEW cImage(m_details);
        picture->SetWnd(10, y0 + 5.0f, 64, 64, -1);
        picture->SetImage(0, &table, 0);
        picture->SetWndColor(GetColor(4, -1));
        picture->SetDlgParent(this);
        m_details->AddChild(picture);
        // Covers the gap of 5 above the face and its 64 units of height.
        m_detailsHeight += 69.0f;

        // Name and state stand beside the face, in height already counted for the picture. They
        // are therefore added directly to the viewer; AddDetailLine would count their rows a
        // second time.
        cTextViewer* who = SpMakeViewer(this, m_details, 84, y0 + 5.0f, 160, 100);
        who->AddTextLine(name);
        who->AddTextLine(state);

        static const char* kSlots[5] = {"Primary", "Sidearm", "Armor", "Equipment", "Equipment"};
        char items[5][128];
        // Each slot starts as "None", and a slot whose id matches no weapon of the game data keeps
        // that text.
        for (int s = 0; s < 5; ++s)
            snprintf(items[s], sizeof items[s], "%s: None", kSlots[s]);
        int filled = 0;
        for (int w = 0; w < g_gameData->GetWeaponCount() && filled < 5; ++w)
        {
            const tGameWeapon* weapon = g_gameData->GetWeapon(w);
            for (int s = 0; s < 5; ++s)
                if (weapon->m_id == agent[2 + s])
                {
                    snprintf(items[s], sizeof items[s], "%s: %s", kSlots[s], weapon->m_name);
                    ++filled;
                    break;
                }
        }
        // The block is an array of ints, but this entry holds the bits of a float, so the bytes
        // are copied. Converting the int by value would turn a stored 50.0 into 1112014848.
        float accuracy;
        memcpy(&accuracy, &agent[14], sizeof accuracy);
        char stats[6][96];
        snprintf(stats[0], sizeof stats[0], "Shots fired: %i", agent[12]);
        snprintf(stats[1], sizeof stats[1], "Hits: %i", agent[13]);
        snprintf(stats[2], sizeof stats[2], "Accuracy: %.0f %%", double(accuracy));
        snprintf(stats[3], sizeof stats[3], "Hostiles neutralized: %i", agent[15]);
        snprintf(stats[4], sizeof stats[4], "Explosives used: %i", agent[16]);
        snprintf(stats[5], sizeof stats[5], "Explosives kills: %i", agent[17]);

        m_detailsHeight += 5.0f;
        // The sheet is placed at the height reached so far, which is y0 + 74, and its lines then
        // move that height on for the next agent.
        cTextViewer* sheet = SpMakeViewer(this, m_details, 20, m_detailsHeight, 320, 300);
        auto add = [&](const char* text) { AddDetailLine(sheet, text); };
        for (auto& item : items)
            add(item);
        add("");
        for (auto& s : stats)
            add(s);
        add("");
    }
    if (shaderManager)
        shaderManager->EndShadersLoad();
    UNGUARD;
}

void cDlgSinglePlayer::HandleEvent(tEvent* e)
{
    GUARD("cDlgSinglePlayer::HandleEvent");
    // The page's own handling runs before the panel gets the event, and both see events of all
    // types; the code below deals with commands alone.
    cDialog::HandleEvent(e);
    if (m_details)
        m_details->HandleEvent(e);
    if (e->type != UI_EVENT_COMMAND)
        return;
    cWnd* host = LegacyRootWindow(this);
    cListBox* campaigns = static_cast<cListBox*>(FindChildrenWithId(kCampaignListId));
    cListBox* missions = static_cast<cListBox*>(FindChildrenWithId(kMissionListId));
    switch (e->command.code)
    {
    case 116:
        // Records what was asked for last, because the later yes answer carries no sign of which
        // box it came from. With 1 or 2 here a yes does not delete a career.
        m_nAction = 1;
        OpenLegacyNewGame(this, 0, -1, -1);
        break;
    case 119:
    {
        if (!campaigns)
            break;
        const int selected = campaigns->GetSelectedItem();
        if (selected < 0)
        {
            cMessageBox* box = SNEW cMessageBox(this);
            box->CreateDlg(377, 187, "Select a game first");
            break;
        }
        const char* name = campaigns->GetTextItem(selected);
        const std::string text = std::string("<") + (name ? name : "") + ">";
        m_nAction = 3;
        cDlgConfirmation2* box = SNEW cDlgConfirmation2(this);
        box->CreateDlg(377, 187, "Delete game", text.c_str());
        break;
    }
    case 141:
    {
        m_nAction = 2;
        if (!campaigns)
            break;
        const int g = campaigns->GetSelectedItem();
        const int p = missions ? missions->GetSelectedItem() : -1;
        // A branch needs both a career and a mission; with either one unselected the button does
        // nothing.
        if (g >= 0 && p >= 0)
            OpenLegacyNewGame(this, 1, g, p);
        break;
    }
    case 122:
        if (!g_profile || g_profile->currentGame < 0)
        {
            cMessageBox* box = SNEW cMessageBox(this);
            box->CreateDlg(377, 187, "Select a game first");
            break;
        }
        PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, this);
        // The briefing is opened under the parent and not under this page, because this page is
        // being closed.
        OpenLegacyBriefing(m_parent);
        PostCommand(UI_EVENT_COMMAND, 574, host);
        break;
    case 136:
        PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, this);
        OpenLegacyMainMenu(m_parent);
        PostCommand(UI_EVENT_COMMAND, 574, host);
        PostCommand(UI_EVENT_COMMAND, 571, host);
        break;
    case UI_CMD_ANSWERED_YES:
        // Deletes just when the delete box was the last action. The list row and the profile's
        // game go together to keep their indices equal, and the selection is then taken from the
        // profile, whose currentGame may have changed. The posted 507 brings the missions and the
        // panel in line.
        if (m_nAction == 3 && campaigns)
        {
            const int i = campaigns->GetSelectedItem();
            if (i >= 0 && g_profile)
            {
                campaigns->DeleteItem(i);
                g_profile->DeleteGame(i);
                campaigns->SelectItem(g_profile->currentGame);
            }
            PostCommand(UI_EVENT_COMMAND, 507, this);
        }
        break;
    // The current game must be set before the missions are refilled, since ChangeListMission reads
    // it from the profile. With no row selected the negative index is stored, and "Next" then asks
    // for a game first. This case and 525 return without clearing the event.
    case 507:
        if (!campaigns)
            return;
        if (g_profile)
            g_profile->currentGame = campaigns->GetSelectedItem();
        if (missions)
            ChangeListMission(missions);
        DeleteDetails();
        return;
    case 525:
    {
        cProfileGame* game = g_profile ? g_profile->GetCurrentGame() : nullptr;
        if (!missions || !game)
            return;
        const int p = missions->GetSelectedItem();
        if (p >= 0 && g_gameData)
        {
            int count = 0;
            for (int i = 0; i < g_gameData->GetLevelCount(); ++i)
                if (g_gameData->GetLevel(i)->m_singlePlayer != 0 && count++ == p)
                {
                    // Only levels the saved game keeps a block for can be its current one.
                    if (i < kProfileLevels)
                        game->currentLevel = i;
                    break;
                }
        }
        // The caption is chosen after currentLevel has been updated, so it describes the mission
        // just picked: "Replay" if its block has a nonzero play entry, " Next " otherwise. The
        // panel is rebuilt last for the same reason.
        if (cButton* play = static_cast<cButton*>(FindChildrenWithId(kPlayId)))
        {
            const int32_t* block = LegacyCurrentLevelBlock();
            LegacyReplaceCaption(play, block && block[1] != 0 ? "Replay" : " Next ");
        }
        MakeMissionDetails();
        return;
    }
    case 553:
        if (!campaigns || !g_profile)
            break;
        // Refilling clears the list, so the selection has to be set again from the profile.
        FillCampaignList();
        campaigns->SelectItem(g_profile->currentGame);
        break;
    default:
        return;
    }
    ClearEvent(e);
    UNGUARD;
}

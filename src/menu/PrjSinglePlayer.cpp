/*
 * Builds the mission screen, records the chosen mission in the profile's current game and starts
 * it. CreateDlg lists the unlocked missions and selects the current one; a selection reaches
 * HandleEvent, which turns the row back into a level index, stores it as currentLevel and has
 * MakeMissionDetails rewrite the briefing. Starting takes two commands: the first saves the
 * profile and marks the start as pending, the second equips the characters, sets the start flags
 * and notifies the parent. The steps share currentLevel, so briefing and kit refer to the same
 * record.
 */
#include "menu/PrjSinglePlayer.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "menu/Menu.h"
#include "menu/PrjMainMenu.h"
#include "menu/PrjMessageBox.h"
#include "menu/Profile.h"
#include "objects/GameData.h"
#include "render/Font.h"
#include "ui/Button.h"
#include "ui/GeneralScroller2.h"
#include "ui/ListBox.h"
#include "ui/StaticText.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
constexpr uint32_t kMissionTitleColour = 0xFFECE59B;
constexpr uint32_t kMissionListNormal = 0xFF989D69;
// Bounds the array of matched weapons in EquipAgentsWithDefault; both filling loops stop there, so
// further matches are dropped.
constexpr int kMissionKitWeapons = 256;

void MissionAddPicture(cDialog* d, float x, float y, float width, float height, int tex)
{
    cImage* image = SNEW cImage(d);
    image->SetWnd(x, y, width, height, -1);
    image->SetImage(0, d->GetTex(tex), 0);
    image->SetWndColor(0xFFFFFFFF);
    image->SetDlgParent(d);
    d->AddChild(image);
}

void MissionAddFrame(cDialog* d, float x, float y, float width, float height)
{
    cImage* frame = SNEW cImage(d);
    frame->SetWnd(x, y, width, height, -1);
    frame->SetStandard(nullptr, 0);
    frame->SetWndColor(d->GetColor(1, -1));
}

// Leaves the font at the given scale, so code that measures with it afterwards has to set its own.
// Without a font the width is 0, and a text centred by it starts at the middle.
float MissionTextWidth(cWnd* w, int font, float size, const char* text)
{
    cFont* f = w->GetFont(font);
    if (!f)
        return 0.0f;
    f->m_fScaleX = f->m_fScaleY = size;
    return f->GetTextWidth(text);
}

void MissionAddText(cDialog* d, int font, float size, float x, float y, const char* text)
{
    cStaticText* t = SNEW cStaticText(d);
    t->SetText(font, size, 0);
    t->SetWndColor(kMissionTitleColour, uint32_t(-1));
    t->Text(x, y, text);
    t->SetStandard();
}

// Only 1, 2 and 4 have a text. Other values, such as 3 or the 0 that CreateDlg passes without a
// game, give an empty string.
const char* MissionDifficultyText(int difficulty)
{
    switch (difficulty)
    {
    case 1:
        return "Difficulty Easy";
    case 2:
        return "Difficulty Normal";
    case 4:
        return "Difficulty Hard";
    default:
        return "";
    }
}

// The game-data level of a level record; null when it names none.
const tGameLevel* MissionGameLevel(const tLevelProgress& record)
{
    // The record's levelIndex picks the level, not the record's place in the game's array. Both -1
    // and an index equal to the level count are refused.
    if (!g_gameData || record.levelIndex < 0 || record.levelIndex >= g_gameData->GetLevelCount())
        return nullptr;
    return g_gameData->GetLevel(record.levelIndex);
}

// The current game's current level record; null without a game.
tLevelProgress* MissionCurrentRecord(cProfileGame** gameOut = nullptr)
{
    // The result points into the game's own records, so writing through it, as
    // EquipAgentsWithDefault does, changes the profile's data.
    cProfileGame* game = g_profile ? g_profile->GetCurrentGame() : nullptr;
    if (gameOut)
        *gameOut = game;
    if (!game || game->currentLevel < 0 || game->currentLevel >= kProfileLevels)
        return nullptr;
    return &game->levels[game->currentLevel];
}
} // namespace

cListBox* cPrjSinglePlayer::MissionList()
{
    // The cast is unchecked, so this id must belong to a cListBox and nothing else.
    return static_cast<cListBox*>(FindChildrenWithId(SINGLE_PLAYER_LIST_ID));
}

cGeneralScroller2* cPrjSinglePlayer::Briefing()
{
    return static_cast<cGeneralScroller2*>(FindChildrenWithId(SINGLE_PLAYER_BRIEFING_ID));
}

void cPrjSinglePlayer::CreateDlg()
{
    GUARD("cPrjSinglePlayer::CreateDlg");
    SetWnd(0, 0, 640, 480, SINGLE_PLAYER_ID);
    SetColor(0);
    SetCommand(SINGLE_PLAYER_CMD_BACK, UI_EVENT_COMMAND, this);
    ExecuteDlg(this);
    PrjAddToolTip(this, 0.5f);

    // Four pictures of 320 by 240 cover the 640 by 480 screen quarter by quarter.
    MissionAddPicture(this, 0, 0, 320, 240, 34);
    MissionAddPicture(this, 320, 0, 320, 240, 35);
    MissionAddPicture(this, 0, 240, 320, 240, 36);
    MissionAddPicture(this, 320, 240, 320, 240, 37);
    MissionAddPicture(this, 49, 310, 157, 72, 33);
    cMenu::AddRenderWnd(this, 40, 130, 170, 180, "Objects/Menu/Insigna/model.model", "menu_idle");

    // The title, centred on y 35.
    {
        float x = 0.0f, y = 35.0f;
        if (cFont* font = GetFont(0))
        {
            // The width depends on the scale, so the scale is set first. A width of 240 and a cell
            // height of 20 give x = (640 - 240) / 2 = 200 and y = 35 - 1.2 * 20 / 2 = 23.
            font->m_fScaleX = font->m_fScaleY = 1.2f;
            x = (640.0f - font->GetTextWidth("Single Player")) / 2.0f;
            y = 35.0f - font->m_fScaleY * font->m_fCellHeight / 2.0f;
        }
        MissionAddText(this, 0, 1.2f, x, y, "Single Player");
    }
    MissionAddPicture(this, 1, 440, 638, 8, 4);
    MissionAddPicture(this, 1, 454, 638, 8, 4);

    cButton* back =
        PrjAddButton(this, 8, 429, 110, 42, "Back to main menu", "Back", SINGLE_PLAYER_CMD_BACK);
    back->m_id = SINGLE_PLAYER_BUTTON_ID;
    cButton* start = PrjAddButton(this, 521, 429, 110, 42, "Play selected level", "Start",
                                  SINGLE_PLAYER_CMD_START);
    start->m_id = SINGLE_PLAYER_BUTTON_ID;

    // The display panel with the profile's name and the game's difficulty.
    cProfileGame* game = g_profile ? g_profile->GetCurrentGame() : nullptr;
    const std::string profileText =
        std::string("Profile: ") + (g_profile ? g_profile->displayName : "");
    const char* difficultyText = MissionDifficultyText(game ? game->difficulty : 0);
    const float profileWidth = MissionTextWidth(this, 1, 0.5f, profileText.c_str());
    const float difficultyWidth = MissionTextWidth(this, 1, 0.5f, difficultyText);
    // The wider text sets the panel's width, with 25 units to spare on both sides. Widths of 150
    // and 100 give a panel of 200 at x = 220, with the name at 245 and the difficulty at 270.
    const float panelWidth = std::max(profileWidth, difficultyWidth) + 50.0f;
    const float panelX = (640.0f - panelWidth) / 2.0f;
    {
        cImage* panel = SNEW cImage(this);
        panel->SetWnd(panelX, 429, panelWidth, 42, -1);
        panel->SetImage(0, GetTex(38), 1);
        panel->SetWndColor(0xFFFFFFFF);
        panel->SetDlgParent(this);
        AddChild(panel);
    }
    MissionAddText(this, 1, 0.5f, panelX + (panelWidth - profileWidth) / 2.0f, 437,
                   profileText.c_str());
    MissionAddText(this, 1, 0.5f, panelX + (panelWidth - difficultyWidth) / 2.0f, 449,
                   difficultyText);

    const uint32_t c2 = GetColor(2, -1);
    MissionAddFrame(this, 14, 91, 272, 317);
    // Half the spare width is added to the frame's left edge: a heading 92 wide starts at 14 +
    // (272 - 92) / 2 = 104.
    MissionAddText(this, 0, 0.8f,
                   14 + (272 - MissionTextWidth(this, 0, 0.8f, "Mission List")) / 2.0f, 119,
                   "Mission List");
    cListBox* list = SNEW cListBox(this);
    list->SetWnd(54, 157, 206, 227, SINGLE_PLAYER_LIST_ID);
    list->SetSound(2, GetSound(10));
    list->SetScrollerCell(15);
    list->SetListColors(1, 0.6f, kMissionListNormal, 0xFFDDD151, 0xFFE6D1B1);
    list->SetScrollProperties(1, 1, 5, 5, 0, 0);
    list->SetScrollerTextD(6, 6, 20, 20);
    list->SetScrollerStyles(2, 0, int(0xFF000000));
    list->SetScrollerButtons(31, 14, 14, 31, 28, 21, 21, 28);
    list->SetListScrollerTex(GetTex(1), GetTex(2), GetTex(5), GetTex(6), GetTex(3), GetTex(7),
                             nullptr, GetTex(4), GetTex(8));
    list->SetWndColor(c2, c2, c2, c2);
    // The qualified name calls cWnd's version, whatever cListBox has under that name. This command
    // is what brings a selection to HandleEvent.
    list->cWnd::SetCommand(SINGLE_PLAYER_CMD_SELECTED, UI_EVENT_COMMAND, this);
    list->SetDlgParent(this);
    AddChild(list);

    MissionAddFrame(this, 302, 91, 312, 317);
    MissionAddText(this, 0, 0.8f, 302 + (312 - MissionTextWidth(this, 0, 0.8f, "Briefing")) / 2.0f,
                   119, "Briefing");
    cGeneralScroller2* briefing = SNEW cGeneralScroller2(this);
    briefing->SetWnd(333, 152, 254, 229, SINGLE_PLAYER_BRIEFING_ID);
    briefing->SetSound(2, GetSound(10));
    briefing->SetScrollProperties(0, 1, 0, 5, 0, 0);
    briefing->SetScrollerStyles(2, 0, 0xFF000000);
    briefing->SetScrollerButtons(0, 0, 14, 31, 0, 0, 21, 28);
    briefing->SetEdges(5, 0);
    briefing->SetStep(10);
    briefing->SetScrollerText(1, 0.5f, kMissionListNormal);
    // The skin's bars, no background, no page yet: the briefing comes below.
    briefing->SetStandard(nullptr);
    briefing->SetWndColor(c2, c2, c2, c2);

    // The unlocked single-player missions of the current game.
    if (game)
    {
        // The current level's row: the game data's multiplayer levels between the missions
        // have none, so rows and level indices differ past the first of them.
        int currentRow = -1;
        // Bounded by both the profile's records and the game data's levels, since the two counts
        // need not be equal.
        for (int i = 0; i < kProfileLevels && g_gameData && i < g_gameData->GetLevelCount(); ++i)
        {
            const tLevelProgress& record = game->levels[i];
            const tGameLevel* level = MissionGameLevel(record);
            // HandleEvent repeats this test to turn a row back into a level. The two must change
            // together, or a row would lead to the wrong mission.
            if (record.unlocked == 1 && level && level->m_singlePlayer == 1)
            {
                // Read before AddItem, the line count is the number of the row about to be added.
                // With missions at levels 0, 1 and 3 and a multiplayer level at 2, level 3 gets
                // row 2.
                if (i == game->currentLevel)
                    currentRow = list->GetListLines();
                list->AddItem(level->m_name, 1, 0xFFFFFFFF);
            }
        }
        if (currentRow >= 0)
        {
            list->SelectItem(currentRow);
            // Names the level whose details the call at the end of this method writes, so that the
            // selection made here need not write them again.
            m_detailsReadyFor = game->currentLevel;
        }
        else if (game->currentLevel >= 0 && game->currentLevel < list->GetListLines())
            // A current level the list does not show (a multiplayer map): the row of its number,
            // whose selection then makes that row's mission the current one.
            list->SelectItem(game->currentLevel);
    }

    cButton* order[] = {back, start};
    for (int i = 0; i < 2; ++i)
        order[i]->SetTabOrder(i);
    // Must equal the number of buttons given a tab order above.
    m_tabCount = 2;
    m_focus = nullptr;

    // Comes after the briefing window is added, because it finds that window by its id.
    MakeMissionDetails();
    UNGUARD;
}

void cPrjSinglePlayer::Draw()
{
    GUARD("cPrjSinglePlayer::Draw");
    cDialog::Draw();
    UNGUARD;
}

void cPrjSinglePlayer::MakeMissionDetails()
{
    GUARD("cPrjSinglePlayer::MakeMissionDetails");
    const tLevelProgress* record = MissionCurrentRecord();
    cGeneralScroller2* briefing = Briefing();
    // Leaving here keeps the text already shown, since Clear has not run yet.
    if (!record || record->levelIndex == -1 || !briefing)
        return;
    briefing->Clear();
    // A record without a game-data level gets no briefing text, yet its results are still listed
    // below.
    if (const tGameLevel* level = MissionGameLevel(*record))
        briefing->SetScript(level->m_briefing);
    if (record->resultCount > 0)
    {
        briefing->SetTextLine("", 1);
        briefing->SetTextLine("Mission Results:", 1);
        // The stored count is forced into the array's range before it limits the loop: -1 gives no
        // lines, and a count that is too high gives kProfileDebriefLines.
        const int lines = std::clamp(record->debriefLineCount, 0, kProfileDebriefLines);
        for (int i = 0; i < lines; ++i)
        {
            // A stored line may fill its field without a terminator, so it is copied into a zeroed
            // buffer one byte longer. The mission time below gets the same treatment.
            char line[kProfileDebriefLineSize + 1] = {};
            memcpy(line, record->debriefLines[i], kProfileDebriefLineSize);
            briefing->SetTextLine(line, 1);
        }
        // The figures come from the first character record alone. Accuracy is rounded to a whole
        // number, so 66.7 is shown as 67 %.
        const tCharacterProgress& player = record->characters[0];
        char text[64];
        snprintf(text, sizeof text, "Shots fired: %i", player.shotsFired);
        briefing->SetTextLine(text, 1);
        snprintf(text, sizeof text, "Hits: %i", player.hits);
        briefing->SetTextLine(text, 1);
        snprintf(text, sizeof text, "Accuracy: %.0f %%", double(player.accuracy));
        briefing->SetTextLine(text, 1);
        snprintf(text, sizeof text, "Received: %i", player.hitsReceived);
        briefing->SetTextLine(text, 1);
        char time[sizeof record->missionTime + 1] = {};
        memcpy(time, record->missionTime, sizeof record->missionTime);
        briefing->SetTextLine(time, 1);
    }
    briefing->SetTextLine("", 1);
    UNGUARD;
}

// Finds the weapons named in the current level's default kit, sorts them by type into five slots
// and writes the same slots to the level's character records. It does nothing without a current
// level that the game data knows.
void cPrjSinglePlayer::EquipAgentsWithDefault()
{
    GUARD("cPrjSinglePlayer::EquipAgentsWithDefault");
    tLevelProgress* record = MissionCurrentRecord();
    const tGameLevel* level = record ? MissionGameLevel(*record) : nullptr;
    if (!level)
        return;
    // The kit's weapons, by the short names of the comma list, in list order.
    const tGameWeapon* kit[kMissionKitWeapons];
    int count = 0;
    // The field may be full without a terminator, so its size bounds the length.
    const std::string list(level->m_defaultEquip,
                           strnlen(level->m_defaultEquip, sizeof level->m_defaultEquip));
    size_t from = 0;
    // For "ab,cd" the pieces start at 0 and 3; from then becomes 6, past the size of 5, and the
    // loop ends. An empty list gives a single empty piece, which matches nothing.
    while (from <= list.size() && count < kMissionKitWeapons)
    {
        size_t comma = list.find(',', from);
        if (comma == std::string::npos)
            comma = list.size();
        const std::string piece = list.substr(from, comma - from);
        for (int w = 0; w < g_gameData->GetWeaponCount() && count < kMissionKitWeapons; ++w)
        {
            const tGameWeapon* weapon = g_gameData->GetWeapon(w);
            // A piece as long as the field or longer is refused, since strncmp stops at the
            // field's size and would miss the characters after it. The search goes on after a
            // match, so weapons sharing a short name all join the kit.
            if (!piece.empty() &&
                strncmp(weapon->m_shortName, piece.c_str(), sizeof weapon->m_shortName) == 0 &&
                piece.size() < sizeof weapon->m_shortName)
                kit[count++] = weapon;
        }
        from = comma + 1;
    }
    // When no name matched, the characters keep their items; going on would overwrite them with
    // -1.
    if (count == 0)
        return;
    int32_t slots[5] = {-1, -1, -1, -1, -1};
    for (int i = 0; i < count; ++i)
    {
        // Types 11, 12 and 13 have a slot each, where a later weapon replaces an earlier one.
        // Types outside 11 to 15 are left out.
        switch (kit[i]->m_type)
        {
        case 11:
            slots[0] = kit[i]->m_id;
            break;
        case 12:
            slots[1] = kit[i]->m_id;
            break;
        case 13:
            slots[2] = kit[i]->m_id;
            break;
        case 14:
        case 15:
            // Types 14 and 15 share two slots. With ids 20, 21 and 22 in list order, 20 goes to
            // slot 3, 21 to slot 4, and 22 then replaces 21.
            slots[slots[3] > 0 ? 4 : 3] = kit[i]->m_id;
            break;
        default:
            break;
        }
    }
    // A level holds 128 character records, whatever the game data lists.
    const int characters = std::min(g_gameData->GetCharacterCount(), kProfileCharacters);
    // All five slots are copied, so a slot no weapon filled sets that item to -1.
    for (int j = 0; j < characters; ++j)
        std::copy(std::begin(slots), std::end(slots), record->characters[j].items);
    UNGUARD;
}

void cPrjSinglePlayer::HandleEvent(tEvent* e)
{
    GUARD("cPrjSinglePlayer::HandleEvent");
    cDialog::HandleEvent(e);
    if (e->type != UI_EVENT_COMMAND || e->command.target != this)
        return;
    switch (e->command.code)
    {
    case SINGLE_PLAYER_CMD_SELECTED:
    {
        // Read once and reset, so only the first selection after CreateDlg can skip the rewrite;
        // picking the same mission later writes the details again.
        const int ready = m_detailsReadyFor;
        m_detailsReadyFor = -1;
        cProfileGame* game = g_profile ? g_profile->GetCurrentGame() : nullptr;
        cListBox* list = MissionList();
        const int row = list ? list->GetSelectedItem() : -1;
        if (!game || row < 0 || !g_gameData)
            break;
        // The row-th level the list shows: the unlocked missions in order.
        for (int i = 0, k = 0; i < g_gameData->GetLevelCount() && i < kProfileLevels; ++i)
        {
            const tLevelProgress& record = game->levels[i];
            const tGameLevel* level = MissionGameLevel(record);
            if (record.unlocked != 1 || !level || level->m_singlePlayer != 1)
                continue;
            // k counts only the listed levels. With missions at levels 0 and 2 and a multiplayer
            // level at 1, row 1 stops at i = 2.
            if (k++ == row)
            {
                game->currentLevel = i;
                break;
            }
        }
        // The selection CreateDlg made comes before any input can reach the new screen: when
        // it names the level whose details were just made, they stand as they are.
        if (ready < 0 || game->currentLevel != ready)
            MakeMissionDetails();
        break;
    }
    case SINGLE_PLAYER_CMD_START:
        if (!g_profile || g_profile->currentGame < 0)
        {
            cPrjMessageBox* box = SNEW cPrjMessageBox(this);
            box->CreateDlg(377, 187, "Select a mission first");
            break;
        }
        // A failed save is the store's to report; the mission still starts.
        g_profile->Save(nullptr);
        // Set before posting, because UI_CMD_ANSWERED_YES starts the mission only while this is 1.
        // With the flag at 0, that command does no more than clear it.
        startPending = 1;
        PostCommand(UI_EVENT_COMMAND, UI_CMD_ANSWERED_YES, this);
        break;
    case UI_CMD_ANSWERED_YES:
        if (startPending == 1)
        {
            // The kit and the start flags have to be in place before the parent gets
            // MENU_CMD_START. The profile was saved earlier, so that save does not hold this kit.
            EquipAgentsWithDefault();
            g_startSinglePlayer = 1;
            g_startHost = 0;
            g_startJoin = 0;
            g_startDemo = 0;
            PostCommand(UI_EVENT_COMMAND, MENU_CMD_START, m_parent);
        }
        startPending = 0;
        break;
    case SINGLE_PLAYER_CMD_BACK:
    {
        PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, this);
        // The menu is created under this screen's parent, not under the screen that is closing.
        // When the parent is a cMenu, its m_mainMenuDialog is pointed at the new dialog.
        cPrjMainMenu* menu = SNEW cPrjMainMenu(m_parent);
        menu->CreateDlg();
        if (cMenu* host = dynamic_cast<cMenu*>(m_parent.Get()))
            host->m_mainMenuDialog = menu;
        break;
    }
    default:
        // Other commands leave before ClearEvent, so this method does not consume them.
        return;
    }
    ClearEvent(e);
    UNGUARD;
}

/*
 * Builds the page shown after a mission and carries out the choice made on it. CreateDlg lays out
 * the pads and buttons, gathers the objectives and adds the result, difficulty, debriefing lines
 * and statistics as text children on the right; Draw paints the objectives on the left in each
 * frame. HandleEvent sets a request flag on the game menu host and closes it, and for Continue
 * first stores the results in the profile's first game. CreateDlg has to run before Continue,
 * because it formats the mission time that is saved.
 */
#include "menu/PrjDebriefing.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "game/server/QVServer.h"
#include "menu/GameMenu.h"
#include "menu/PrjMessageBox.h"
#include "menu/Profile.h"
#include "objects/GameData.h"
#include "objects/ai/ObjTeam.h"
#include "objects/character/Player.h"
#include "objects/level/GameRules.h"
#include "objects/trigger/TriggerObjective.h"
#include "render/Font.h"
#include "ui/Button.h"
#include "ui/StaticText.h"
#include "ui/TextBreak.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr int kDebriefStripe = 4;
constexpr int kDebriefInfoPad = 26;
constexpr int kDebriefPadScreen = 27;
constexpr int kDebriefLogoStrip = 28;
constexpr int kDebriefJointUp = 29;
constexpr int kDebriefJointDown = 30;
constexpr int kDebriefHole = 31;
constexpr int kDebriefCheck = 32;

struct tDebriefPad
{
    float x, y, width, height;
    int tex;
};
// In dialog frame units, added in this order, so the two pads come before the screens and fittings
// on them. The four joints at x 315 are 16 wide and bridge the gap between the left pad, which
// ends at 320, and the right one, which starts at 326.
const tDebriefPad kDebriefPads[] = {
    {72, 0, 248, 366, kDebriefInfoPad},    {326, 0, 248, 366, kDebriefInfoPad},
    {90, 23, 210, 299, kDebriefPadScreen}, {346, 23, 210, 319, kDebriefPadScreen},
    {106, 330, 48, 16, kDebriefLogoStrip}, {315, 37, 16, 16, kDebriefJointUp},
    {315, 298, 16, 16, kDebriefJointUp},   {315, 53, 16, 16, kDebriefJointDown},
    {315, 314, 16, 16, kDebriefJointDown},
};

void DebriefImage(cDialog* d, float x, float y, float width, float height, int tex)
{
    cImage* image = SNEW cImage(d);
    image->SetWnd(x, y, width, height, -1);
    image->SetImage(0, d->GetTex(tex), 0);
    image->SetWndColor(0xFFFFFFFF);
    image->SetDlgParent(d);
    d->AddChild(image);
}

// Font 1 at half size: the frame scale times 0.5 (screen pixels), or null without the font.
cFont* DebriefFont(cWnd* w)
{
    // The scale is stored in the font itself, so whoever used the font last may have left another
    // one. The page therefore calls this again before it measures or draws, instead of relying on
    // an earlier call.
    cFont* font = w->GetFont(1);
    if (font)
    {
        font->m_fScaleX = 0.5f * g_uiScaleX;
        font->m_fScaleY = 0.5f * g_uiScaleY;
    }
    return font;
}

// The text broken at the font's break positions to fit width (screen pixels), the leading
// spaces of each piece skipped.
std::vector<std::string> DebriefWrap(const cFont* font, const char* text, float width)
{
    std::vector<std::string> pieces;
    const char* p = text ? text : "";
    for (;;)
    {
        // Skipping spaces before the end test means that trailing spaces make no empty piece.
        // Null, empty or blank text gives an empty list.
        while (*p == ' ')
            ++p;
        if (!*p)
            break;
        int position = 0;
        const int fits = UiBreakText(font, p, width, &position);
        // A single character wider than the width still makes a piece, so the text ends.
        if (!fits && position <= 0)
            position = 1;
        pieces.emplace_back(p, size_t(position));
        // The forced position of 1 above guarantees that each pass moves forward; with 0 the loop
        // would add empty pieces without end.
        p += position;
    }
    return pieces;
}

cObjPlayer* DebriefLeader()
{
    // Null without a server, a team or a player, so callers test the result before they ask for
    // statistics.
    cObjTeam* team = g_server ? g_server->GetTeam() : nullptr;
    return team ? team->GetPlayer() : nullptr;
}

cProfileGame* DebriefGame()
{
    // The debriefing reads and writes the first game of the profile; null when there is no profile
    // or it has no games.
    return g_profile && g_profile->games && g_profile->gameCount > 0 ? g_profile->games[0]
                                                                     : nullptr;
}
} // namespace

cPrjDebriefing::cPrjDebriefing(cWnd* parent) : cDialog(parent)
{
    missionWon = 0;
    memset(objectives, 0, sizeof objectives);
    objectiveCount = 0;
    // Both limits are converted to screen pixels once, here, because font widths are measured in
    // pixels. At a horizontal scale of 2 the 170 frame units become 340 pixels.
    wrapWidth = 170.0f * g_uiScaleX;
    textBottom = 340.0f * g_uiScaleY;
    checkImage = kDebriefCheck;
    textColour = kTextColour;
    memset(missionTime, 0, sizeof missionTime);
}

cPrjDebriefing::~cPrjDebriefing() = default;

// Hours appear from 3600 seconds on, and the "Time:" label is used just below that: 3725 gives
// "01:02:05", 125 gives "Time: 02:05". Negative times count as 0.
void cPrjDebriefing::FormatMissionTime(int seconds, char* out, int size)
{
    if (seconds < 0)
        seconds = 0;
    if (seconds >= 3600)
        snprintf(out, size_t(size), "%02i:%02i:%02i", seconds / 3600, seconds / 60 % 60,
                 seconds % 60);
    else
        snprintf(out, size_t(size), "Time: %02i:%02i", seconds / 60, seconds % 60);
}

void cPrjDebriefing::CreateHoleAt(float x, float y)
{
    DebriefImage(this, x, y, 2, 2, kDebriefHole);
}

cStaticText* cPrjDebriefing::AddTextInDlg(float x, float y, const char* text)
{
    GUARD("cPrjDebriefing::AddTextInDlg");
    cStaticText* line = SNEW cStaticText(this);
    line->SetText(1, 0.5f, 0);
    line->SetWndColor(textColour, uint32_t(-1));
    line->Text(x, y, text ? text : "");
    line->SetStandard();
    return line;
    UNGUARD;
}

// Fills the objective list from the running server by walking its entities until the table is
// full. It starts from zero, so a second call replaces the list. Unless the server is in the
// started state the list stays empty.
void cPrjDebriefing::FindObjectives()
{
    GUARD("cPrjDebriefing::FindObjectives");
    objectiveCount = 0;
    if (!g_server || g_server->GetState() != Server_GameStarted)
        return;
    cFont* font = DebriefFont(this);
    for (int i = 0; i < g_server->m_nEntities && objectiveCount < kMaxObjectives; ++i)
    {
        cObjEntity* entity = g_server->GetEntity(i);
        // The script name is compared first and the cast then confirms the type, so an entity has
        // to pass both. Objectives that do not want to be shown are skipped without using up a
        // record.
        const cEntityReplicator* replicator = entity ? entity->GetReplicator() : nullptr;
        if (!replicator || !replicator->m_scriptName ||
            strcmp(replicator->m_scriptName, "trigger_objective") != 0)
            continue;
        auto* objective = dynamic_cast<cObjTriggerObjective*>(entity);
        if (!objective || !objective->ShowObjective())
            continue;
        tDebriefObjective& record = objectives[objectiveCount++];
        memset(&record, 0, sizeof record);
        record.completed = objective->ObjectiveCompleted() ? 1 : 0;
        snprintf(record.text, sizeof record.text, "%s", objective->GetObjectiveDescription());
        // Measured on the stored text, which may have been cut to the record's size, and at the
        // half-size scale that Draw uses. Without a font nothing is marked for wrapping.
        record.needsWrap = font && font->GetTextWidth(record.text) > wrapWidth ? 1 : 0;
    }
    UNGUARD;
}

void cPrjDebriefing::CreateDlg(int won)
{
    GUARD("cPrjDebriefing::CreateDlg");
    missionWon = won;
    SetWnd(-3, 48, 646, 441, -1);
    SetDlgParent(m_parent);
    SetWndColor(0);
    ExecuteDlg(this);
    PrjAddToolTip(this, 0.5f);

    for (const tDebriefPad& p : kDebriefPads)
        DebriefImage(this, p.x, p.y, p.width, p.height, p.tex);
    for (int row = 0; row < 4; ++row)
    {
        // Rows of eight holes 10 apart and rows of four 20 apart, interleaved.
        const float y = 330.0f + 5.0f * float(row);
        // Even rows put holes at x 205, 215 and so on to 275; odd rows put them at 210, 230, 250
        // and 270, midway between those above. The rows lie at y 330, 335, 340 and 345.
        if (row % 2 == 0)
            for (int k = 0; k < 8; ++k)
                CreateHoleAt(205.0f + 10.0f * float(k), y);
        else
            for (int k = 0; k < 4; ++k)
                CreateHoleAt(210.0f + 20.0f * float(k), y);
    }
    for (float y : {383.0f, 398.0f})
        DebriefImage(this, 0, y, 646, 8, kDebriefStripe);

    cButton* buttons[3];
    int n = 0;
    // A lost mission has no Continue button, so its results cannot be saved from here. The two
    // remaining buttons move to 161 and 340, which keeps the same gap of 34 units between buttons
    // and centres the row.
    if (missionWon)
    {
        buttons[n++] = PrjAddButton(this, 71, 374, 145, 42, "Restart level", "Restart",
                                    DEBRIEFING_CMD_RESTART);
        buttons[n++] =
            PrjAddButton(this, 250, 374, 145, 42, "Back to menu", "Menu", DEBRIEFING_CMD_MENU);
        buttons[n++] = PrjAddButton(this, 429, 374, 145, 42, "Save mission results", "Continue",
                                    DEBRIEFING_CMD_CONTINUE);
    }
    else
    {
        buttons[n++] = PrjAddButton(this, 161, 374, 145, 42, "Restart level", "Restart",
                                    DEBRIEFING_CMD_RESTART);
        buttons[n++] =
            PrjAddButton(this, 340, 374, 145, 42, "Back to menu", "Menu", DEBRIEFING_CMD_MENU);
    }
    for (int i = 0; i < n; ++i)
        buttons[i]->SetTabOrder(i);
    m_tabCount = n;

    cFont* font = DebriefFont(this);
    // Height of one half-size line in frame units, the unit AddTextInDlg takes. Without a font it
    // is 0 and the lines are not spaced.
    const float h = font ? 0.5f * font->m_fCellHeight : 0.0f;
    AddTextInDlg(356, 29, missionWon ? "Congratulations! Mission completed" : "Mission failed");
    const char* difficulty = "";
    // The known values are 1, 2 and 4. With another value, or without a saved game, an empty text
    // is added and its row is kept, so the lines below do not move up.
    if (const cProfileGame* game = DebriefGame())
        switch (game->difficulty)
        {
        case 1:
            difficulty = "Mission difficulty: Easy";
            break;
        case 2:
            difficulty = "Mission difficulty: Normal";
            break;
        case 4:
            difficulty = "Mission difficulty: Hard";
            break;
        default:
            break;
        }
    float y = 29.0f + 2.0f * h;
    AddTextInDlg(356, y, difficulty);

    FindObjectives();

    cObjGameRules* rules = g_server ? g_server->GetGameRules() : nullptr;
    const int lines = rules ? rules->GetDebriefLineCount() : 0;
    // A line that fits is set two line heights below the previous one, and each piece of a wrapped
    // line one height below. With a line height of 10 and y at 49, a short line lands at 69 and
    // three pieces after it at 79, 89 and 99.
    for (int i = 0; i < lines; ++i)
    {
        char line[1024];
        // A null line becomes empty text, and a very long one is cut to 1023 characters.
        snprintf(line, sizeof line, "%s", rules->GetDebriefLine(i) ? rules->GetDebriefLine(i) : "");
        font = DebriefFont(this);
        if (!font || font->GetTextWidth(line) <= wrapWidth)
        {
            y += 2.0f * h;
            AddTextInDlg(356, y, line);
            continue;
        }
        for (const std::string& piece : DebriefWrap(font, line, wrapWidth))
        {
            y += h;
            AddTextInDlg(356, y, piece.c_str());
        }
    }

    // A leader implies a server, since DebriefLeader gets the one through the other; that is why
    // the game time is read without another test. Without a leader there are no statistics and the
    // mission time stays empty.
    if (cObjPlayer* leader = DebriefLeader())
    {
        tAIStats stats{};
        leader->GetAIStats(&stats);
        FormatMissionTime(int(g_server->GetGameTime()), missionTime, sizeof missionTime);
        char text[4][64];
        snprintf(text[0], sizeof text[0], "Shots fired: %i", stats.m_shotsFired);
        snprintf(text[1], sizeof text[1], "Hits: %i", stats.m_hits);
        snprintf(text[2], sizeof text[2], "Accuracy: %.0f %%", double(stats.m_accuracy));
        snprintf(text[3], sizeof text[3], "Received: %i", stats.m_hitsTaken);
        y += 2.0f * h;
        AddTextInDlg(356, y, text[0]);
        for (int i = 1; i < 4; ++i)
        {
            y += h;
            AddTextInDlg(356, y, text[i]);
        }
        y += h;
        AddTextInDlg(356, y, missionTime);
    }
    UNGUARD;
}

// The objectives are painted after the dialog and its children, so they lie over the pad images.
// Positions are in screen frame units, not relative to the dialog: the left pad's screen at x 90
// appears at 87, because the window starts at -3.
void cPrjDebriefing::Draw()
{
    GUARD("cPrjDebriefing::Draw");
    cDialog::Draw();
    if (!m_visible)
        return;
    cFont* font = DebriefFont(this);
    if (!font)
        return;
    const float sx = g_uiScaleX, sy = g_uiScaleY;
    const float lineHeight = 0.5f * font->m_fCellHeight; // frame units
    font->m_colour = textColour;
    font->Text(101.0f * sx, 76.0f * sy, "Mission Objectives");
    const tTexStruct* check = GetTex(checkImage);
    float y = 103.0f;
    // The bottom limit is tested once per objective, before its first line.
    for (int i = 0; i < objectiveCount && y * sy < textBottom; ++i)
    {
        const tDebriefObjective& o = objectives[i];
        font = DebriefFont(this);
        font->m_colour = textColour;
        if (o.completed)
        {
            if (check)
                UiDrawCell(check->cell[0][0], 101.0f * sx, y * sy, 117.0f * sx, (y + 16.0f) * sy,
                           0xFFFFFFFF);
        }
        else
            font->Text(118.0f * sx - font->GetTextWidth("- "), y * sy, "- ");
        if (!o.needsWrap)
        {
            font->Text(118.0f * sx, y * sy, o.text);
            y += 2.0f * lineHeight;
            continue;
        }
        const std::vector<std::string> pieces = DebriefWrap(font, o.text, wrapWidth);
        for (size_t k = 0; k < pieces.size(); ++k)
        {
            font->Text(118.0f * sx, y * sy, pieces[k].c_str());
            // The step is left out after the last piece, so the gap to the next objective counts
            // from that piece. With a line height of 10, three pieces from 103 lie at 103, 113 and
            // 123, and the next objective starts at 143.
            if (k + 1 < pieces.size())
                y += lineHeight;
        }
        y += 2.0f * lineHeight;
    }
    UNGUARD;
}

// Finds the next single-player level after the given one in game-data order, or -1 when none is
// left. The result stays below kProfileLevels, so callers may use it as an index into the saved
// game's levels.
int cPrjDebriefing::NextSinglePlayerLevel(int level)
{
    if (!g_gameData)
        return -1;
    const int count = g_gameData->GetLevelCount();
    for (int j = level + 1; j < count && j < kProfileLevels; ++j)
    {
        // A level below -1 would start the search at a negative index; those steps are passed
        // over. For -1 the search starts at level 0.
        if (j < 0)
            continue;
        const tGameLevel* l = g_gameData->GetLevel(j);
        if (l && l->m_singlePlayer)
            return j;
    }
    return -1;
}

// Writes the results into the record of the game's current level, replacing those of an earlier
// run. Nothing is written without a leader or a saved game, or when the current level is out of
// range.
void cPrjDebriefing::SaveInfoAboutLevel()
{
    GUARD("cPrjDebriefing::SaveInfoAboutLevel");
    cObjPlayer* leader = DebriefLeader();
    cProfileGame* game = DebriefGame();
    if (!leader || !game || game->currentLevel < 0 || game->currentLevel >= kProfileLevels)
        return;
    tLevelProgress& level = game->levels[game->currentLevel];
    tAIStats stats{};
    leader->GetAIStats(&stats);

    // The target record is the last game-data character whose "id" is 1; a level holds 128
    // character records, so one beyond them gets nothing.
    int target = -1;
    const int characters = g_gameData ? g_gameData->GetCharacterCount() : 0;
    for (int j = 0; j < characters; ++j)
    {
        const tGameCharacter* c = g_gameData->GetCharacter(j);
        if (c && c->m_id == 1)
            target = j;
    }
    if (target >= 0 && target < kProfileCharacters)
    {
        tCharacterProgress& record = level.characters[target];
        record.shotsFired = stats.m_shotsFired;
        record.hits = stats.m_hits;
        record.accuracy = stats.m_accuracy;
        record.hitsReceived = stats.m_hitsTaken;
    }

    // Counting restarts at zero, so the lines of an earlier debriefing no longer count. Lines
    // beyond kProfileDebriefLines are dropped.
    level.debriefLineCount = 0;
    cObjGameRules* rules = g_server ? g_server->GetGameRules() : nullptr;
    const int lines = rules ? rules->GetDebriefLineCount() : 0;
    for (int i = 0; i < lines && i < kProfileDebriefLines; ++i)
    {
        const char* line = rules->GetDebriefLine(i);
        snprintf(level.debriefLines[level.debriefLineCount], kProfileDebriefLineSize, "%s",
                 line ? line : "");
        ++level.debriefLineCount;
    }
    memcpy(level.missionTime, missionTime, sizeof level.missionTime);
    level.missionTime[sizeof level.missionTime - 1] = 0;
    UNGUARD;
}

// The steps depend on their order: the results go to the current level before currentLevel moves
// on, the profile is saved once both have changed, and the host is closed last, when its flags are
// set.
void cPrjDebriefing::Continue(cGameMenu* host)
{
    GUARD("cPrjDebriefing::Continue");
    SaveInfoAboutLevel();
    cProfileGame* game = DebriefGame();
    int next = -1;
    if (game && game->currentLevel >= 0 && game->currentLevel < kProfileLevels)
    {
        ++game->levels[game->currentLevel].resultCount;
        // When another single-player level exists it is unlocked, its result count starts again at
        // 0 and it becomes the current one. Otherwise next stays -1, which sends the player to the
        // credits; the same happens without a saved game.
        next = NextSinglePlayerLevel(game->currentLevel);
        if (next >= 0)
        {
            game->levels[next].unlocked = 1;
            game->levels[next].resultCount = 0;
            game->currentLevel = next;
        }
    }
    if (host)
    {
        if (next >= 0)
            host->m_toSinglePlayer = 1;
        else
            host->m_toCredits = 1;
    }
    // A failed save is logged by the store; the player goes on either way.
    if (g_profile)
        g_profile->Save(g_profile->fileName[0] ? g_profile->fileName : nullptr);
    if (host)
        host->CloseGameMenu();
    UNGUARD;
}

void cPrjDebriefing::HandleEvent(tEvent* e)
{
    GUARD("cPrjDebriefing::HandleEvent");
    cDialog::HandleEvent(e);
    if (e->type != UI_EVENT_COMMAND)
        return;
    // A command without a target is accepted as well as one aimed at this dialog.
    if (e->command.target && e->command.target != this)
        return;
    cGameMenu* host = cGameMenu::HostOf(this);
    switch (e->command.code)
    {
    case DEBRIEFING_CMD_CONTINUE:
        Continue(host);
        break;
    case DEBRIEFING_CMD_MENU:
        if (!host)
            break;
        // After a lost mission the host goes straight to its main menu. After a won one the choice
        // is the same as in Continue, credits when no level follows, but the results are not
        // stored and the current level does not move.
        if (!missionWon)
            host->CloseGameMenuMainMenu();
        else
        {
            const cProfileGame* game = DebriefGame();
            if (game && NextSinglePlayerLevel(game->currentLevel) >= 0)
                host->m_toMainMenu = 1;
            else
                host->m_toCredits = 1;
            host->CloseGameMenu();
        }
        break;
    case DEBRIEFING_CMD_RESTART:
        if (host)
        {
            host->m_restartLevel = 1;
            host->CloseGameMenu();
        }
        break;
    default:
        // Unknown commands leave before ClearEvent and so stay available to others.
        return;
    }
    ClearEvent(e);
    UNGUARD;
}

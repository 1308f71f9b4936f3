/*
 * Shows the results of a finished mission and, on request, writes them into the saved game.
 * CreateDlg calls PrepareData, which turns the squad's statistics into rows of text, and then lays
 * those rows out in a scrolling panel while adding up its size. HandleEvent acts on the buttons:
 * "Continue" goes through SaveInfoAboutLevel and UpdateInfoAgents in that order, because the
 * second reads the states the first has stored. The saved level is handled as an array of ints,
 * with one agent block for each character at a fixed distance from the next.
 */
#include "menu/legacy/DlgDebriefing.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "game/server/QVServer.h"
#include "menu/GameMenu.h"
#include "menu/Profile.h"
#include "menu/legacy/Legacy.h"
#include "menu/legacy/LegacyOpeners.h"
#include "menu/legacy/MessageBox.h"
#include "objects/GameData.h"
#include "objects/ai/ObjAgent.h"
#include "objects/ai/ObjTeam.h"
#include "objects/character/Character.h"
#include "objects/character/Player.h"
#include "objects/level/GameRules.h"
#include "render/ShaderManager.h"
#include "ui/Button.h"
#include "ui/GeneralScroller.h"
#include "ui/Scroller.h"
#include "ui/StaticText.h"

#include <cstdio>
#include <cstring>

namespace
{
// The values are 1, 2 and 4, not a running count: 3 gives "Unknown", and so does the 0 that
// CreateDlg passes when there is no current game.
const char* DbDifficultyName(int difficulty)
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

// 2 killed, 1 wounded, 0 fit: the state a character's block keeps.
int DbState(float health)
{
    // The tests run in order: 0 gives 2, 74.5 gives 1 and exactly 75 gives 0.
    return health <= 0.0f ? 2 : health < 75.0f ? 1 : 0;
}

// The last game-data character with this "id" that has an agent block, or -1.
int DbCharacterOfId(int id)
{
    int found = -1;
    if (g_gameData)
        for (int a = 0; a < g_gameData->GetCharacterCount() && a < kLegacyCharacters; ++a)
            if (g_gameData->GetCharacter(a)->m_id == id)
                found = a;
    return found;
}

// Gives the squad only if it has a player, so callers may use GetPlayer() without a test once the
// result is not null.
cObjTeam* DbTeam()
{
    cObjTeam* team = g_server ? g_server->GetTeam() : nullptr;
    return team && team->GetPlayer() ? team : nullptr;
}

// A template because the panel and the text viewers inside it get the same bars through the same
// two calls; the textures come from the box.
template <class T> void DbSkinBars(cDialog* box, T* w)
{
    w->SetScrollerButtons(6, 12, 12, 6, 12, 12, 12, 12);
    w->SetListScrollerTex(box->GetTex(1), box->GetTex(2), box->GetTex(5), box->GetTex(6),
                          box->GetTex(3), box->GetTex(7), box->GetTex(-1), box->GetTex(-1),
                          box->GetTex(-1));
}

// Makes a text viewer inside the scrolling panel. The panel is its parent and holds it as a child,
// so x and y are places in the panel's content, while the box supplies the colours and is its
// dialog parent.
cTextViewer* DbViewer(cDialog* box, cGeneralScroller* panel, float x, float y, float w, float h)
{
    GUARD("cDlgDebriefing::DbViewer");
    cTextViewer* viewer = SNEW cTextViewer(panel);
    viewer->SetWnd(x, y, w, h, -1);
    viewer->SetScrollerCell(15);
    viewer->SetColors(1, 0.8f, 0xFFFAFAFA);
    viewer->SetScrollProperties(0, 0, 12, 12, 0, 0);
    viewer->SetScrollerTextD(0, 0, 10, 15);
    viewer->SetScrollerStyles(2, 0, int(0xFF000000));
    DbSkinBars(box, viewer);
    const uint32_t c2 = box->GetColor(2, -1);
    viewer->SetWndColor(c2, c2, c2, c2);
    viewer->SetClipping(0);
    viewer->SetDlgParent(box);
    panel->AddChild(viewer);
    return viewer;
    UNGUARD;
}

// Writes a character's results into its agent block.
void DbStore(int32_t* agent, const tAIStats& s)
{
    // The agent block is made of ints, so the accuracy is stored as the raw bits of the float.
    // Assigning it would convert it and drop the fraction.
    memcpy(&agent[14], &s.m_accuracy, sizeof(float));
    agent[17] = s.m_explosivesKills;
    agent[16] = s.m_explosivesUsed;
    agent[13] = s.m_hits;
    agent[15] = s.m_hostilesNeutralized;
    agent[12] = s.m_shotsFired;
    agent[18] = DbState(s.m_health);
}
} // namespace

cDlgDebriefing::cDlgDebriefing(cWnd* parent)
    : cDialog(parent), m_fContentWidth(0.0f), m_fContentHeight(0.0f), m_nCasualties(0),
      m_nSecondCount(0), m_nAgents(0), m_nRows(0), m_szLines{}, m_nFaceShader{}, m_bCompleted(0)
{
    // 0 counts as a usable shader slot, so "no face" has to be -1.
    for (int32_t& face : m_nFaceShader)
        face = -1;
}

// Gives back one shader for each load that returned a slot. Two agents with the same face have two
// entries, matching their two loads.
cDlgDebriefing::~cDlgDebriefing()
{
    for (int slot : m_loadedShaders)
        if (shaderManager)
            shaderManager->DeleteShader(slot);
}

// Call it once for each line that takes up height in the panel. A line adds 15 to the height, and
// the width keeps the widest text plus 10: after texts of 180 and 240 it is 250.
void cDlgDebriefing::FindScrollerSize(const char* text)
{
    m_fContentHeight += 15.0f;
    const float w = LegacyTextWidth(this, 1, 0.8f, text);
    if (w + 10.0f > m_fContentWidth)
        m_fContentWidth = w + 10.0f;
}

// Writes "None" into all five kit lines first, so each early return and each unmatched slot leaves
// a complete row. Ints 2 to 6 of the agent block hold weapon ids and match columns 2 to 6: the
// armor, s = 2, is read from agent[4] and written to column 4.
void cDlgDebriefing::FillEquipment(int row, int character)
{
    static const char* kSlots[5] = {"Primary", "Sidearm", "Armor", "Equipment", "Equipment"};
    for (int s = 0; s < 5; ++s)
        snprintf(m_szLines[row][2 + s], 256, "%s: None", kSlots[s]);
    const int32_t* block = LegacyCurrentLevelBlock();
    if (!block || !g_gameData || character < 0 || character >= kLegacyCharacters)
        return;
    const int32_t* agent = block + kLegacyAgentBlock + kLegacyAgentBlockInts * character;
    int filled = 0;
    for (int w = 0; w < g_gameData->GetWeaponCount() && filled < 5; ++w)
    {
        const tGameWeapon* weapon = g_gameData->GetWeapon(w);
        for (int s = 0; s < 5; ++s)
            if (weapon->m_id == agent[2 + s])
            {
                snprintf(m_szLines[row][2 + s], 256, "%s: %s", kSlots[s], weapon->m_name);
                ++filled;
                break;
            }
    }
}

// The pointer must lead to a tAIStats, as the cast is unchecked. The accuracy is printed as it
// stands, without multiplying by 100, so 66.7 shows as "67 %".
void cDlgDebriefing::FillStatistics(int row, const void* stats)
{
    const tAIStats& s = *static_cast<const tAIStats*>(stats);
    snprintf(m_szLines[row][7], 256, "Shots fired: %i", s.m_shotsFired);
    snprintf(m_szLines[row][8], 256, "Hits: %i", s.m_hits);
    snprintf(m_szLines[row][9], 256, "Accuracy: %.0f %%", double(s.m_accuracy));
    snprintf(m_szLines[row][10], 256, "Hostiles neutralized: %i", s.m_hostilesNeutralized);
    snprintf(m_szLines[row][11], 256, "Explosives used: %i", s.m_explosivesUsed);
    snprintf(m_szLines[row][12], 256, "Explosives kills: %i", s.m_explosivesKills);
}

// Row 0 is the player and the agents follow from row 1. Without a squad it returns before any row
// is written, and the zeroed m_szLines from the constructor then show as empty lines. It must run
// before CreateDlg prints the casualties or walks the rows.
void cDlgDebriefing::PrepareData()
{
    GUARD("cDlgDebriefing::PrepareData");
    m_nCasualties = 0;
    m_nSecondCount = 0;
    cObjTeam* team = DbTeam();
    if (!team)
        return;
    tAIStats stats{};
    team->GetPlayer()->GetAIStats(&stats);
    m_nCasualties += stats.m_civiliansKilled;
    m_nRows = 0;
    // The player's character is the one with id 1; SaveInfoAboutLevel looks it up the same way.
    // Columns 0 and 1 of this row stay empty, since CreateDlg prints no name or state for the
    // player.
    FillEquipment(m_nRows, DbCharacterOfId(1));
    FillStatistics(m_nRows, &stats);
    ++m_nRows;

    if (shaderManager)
        shaderManager->BeginShadersLoad();
    // This counts the whole squad, not just the agents that get a row, so SaveInfoAboutLevel also
    // reaches those past the last row.
    m_nAgents = team->GetAgentCount();
    for (int j = 0; j < m_nAgents; ++j)
    {
        cObjAgent* agent = team->GetAgent(j);
        stats = tAIStats{};
        if (agent)
            agent->GetAIStats(&stats);
        // Every agent's civilians count, also those past the rows.
        m_nCasualties += stats.m_civiliansKilled;
        if (m_nRows >= kRows)
            continue;
        const int row = m_nRows;
        const int state = DbState(stats.m_health);
        snprintf(m_szLines[row][1], 256, "State: %s",
                 state == 2   ? "KIA"
                 : state == 1 ? "WIA"
                              : "OK");
        char name[128] = {};
        team->GetAgentName(j, name);
        name[sizeof name - 1] = 0;
        snprintf(m_szLines[row][0], 256, "Name: %s", name);
        // An agent the game data does not know keeps its "None" kit and has no face; it never
        // borrows another character's block.
        const int c = DbCharacterOfId(team->GetAgentId(j));
        FillEquipment(row, c);
        FillStatistics(row, &stats);
        m_nFaceShader[row] = -1;
        // An index of 0 or more also proves that g_gameData exists, because DbCharacterOfId gives
        // -1 without it.
        if (c >= 0 && shaderManager)
        {
            m_nFaceShader[row] =
                shaderManager->LoadShader(g_gameData->GetCharacter(c)->m_shaderFace);
            if (m_nFaceShader[row] >= 0)
                m_loadedShaders.push_back(m_nFaceShader[row]);
        }
        ++m_nRows;
    }
    if (shaderManager)
        shaderManager->EndShadersLoad();
    UNGUARD;
}

// Builds the frame and the buttons, gathers the data, then places the rows from top to bottom.
// m_fContentHeight is the running position down the panel, so the order of the additions decides
// where each picture and text lands.
void cDlgDebriefing::CreateDlg(int completed)
{
    GUARD("cDlgDebriefing::CreateDlg");
    float x, y;
    LegacyFixedPos(m_parent, 47, 39, &x, &y);
    SetWnd(x, y, 545, 402, -1);
    LegacyBoxLook(this);
    m_stayOnTop = 0;
    ExecuteDlg(this);
    LegacyToolTip(this);

    const int32_t* block = LegacyCurrentLevelBlock();
    // block[1] counts how often "Continue" was taken for this level. The button appears after a
    // win while that count is still 0.
    const bool withContinue = completed != 0 && block && block[1] == 0;
    // The third button stands 48 below the second, so the stripes grow by the same 48, from 88 to
    // 136.
    AddStripes(this, 33, 125, 118, withContinue ? 136 : 88);
    cButton* replay = LegacyButton(this, 17, 129, 150, 32, "Replay", "Replay mission", kReplayId);
    replay->SetWnd(17, 129, 150, 32, kReplayId);
    cButton* menu = LegacyButton(this, 17, 177, 150, 32, "Menu", "Plan mission again", kMenuId);
    menu->SetWnd(17, 177, 150, 32, kMenuId);
    cButton* next = nullptr;
    if (withContinue)
    {
        next =
            LegacyButton(this, 17, 225, 150, 32, "Continue", "Save mission results", kContinueId);
        next->SetWnd(17, 225, 150, 32, kContinueId);
        next->m_style |= 7;
        next->SetButton("Continue", 0, 0.5f, 1, 0xFFFAFAFA, 0xFFFAFAFA, 0xFFFAFAFA, 0xFF808080);
    }
    LegacyText(this, 0, 0.5f, 180, 22,
               completed ? "Congratulations! Mission completed" : "Mission failed");

    cImage* frame = SNEW cImage(this);
    frame->SetWnd(180, 52, 335, 300, -1);
    frame->SetStandard("", 1);
    frame->SetDlgParent(this);
    frame->SetWndColor(GetColor(1, -1));

    cGeneralScroller* panel = SNEW cGeneralScroller(this);
    panel->SetWnd(190, 67, 321, 278, -1);
    panel->SetImage(4, GetTex(-1), 1);
    panel->SetColor(0);
    panel->SetScrollProperties(1, 1, 12, 12, 0, 0);
    panel->SetScrollerStyles(2, 0, 0xFF000000);
    panel->SetEdges(10, 10);
    panel->SetStep(10);
    DbSkinBars(this, panel);
    panel->SetDlgParent(this);
    const uint32_t c2 = GetColor(2, -1);
    panel->SetWndColor(c2, c2, c2, c2);
    panel->SetScrollerText(1, 0.8f, 0xFFFAFAFA);
    AddChild(panel);

    m_bCompleted = completed;
    PrepareData();

    cProfileGame* game = g_profile ? g_profile->GetCurrentGame() : nullptr;
    char line[1100];
    cTextViewer* main = DbViewer(this, panel, 20, 10, 320, 300);
    // Adding and measuring go together here; a line added without FindScrollerSize would not count
    // towards the scrolling area.
    auto add = [&](cTextViewer* viewer, const char* text)
    {
        viewer->AddTextLine(text);
        FindScrollerSize(text);
    };
    snprintf(line, sizeof line, "Mission difficulty: %s",
             DbDifficultyName(game ? game->difficulty : 0));
    add(main, line);
    add(main, "");
    snprintf(line, sizeof line, "Civilian Casualties: %i", m_nCasualties);
    add(main, line);
    if (cObjGameRules* rules = g_server ? g_server->GetGameRules() : nullptr)
        for (int i = 0; i < rules->GetDebriefLineCount(); ++i)
        {
            const char* text = rules->GetDebriefLine(i);
            // The text is cut at the size the saved game uses, so the box shows what
            // SaveInfoAboutLevel would store.
            snprintf(line, kProfileDebriefLineSize, "%s", text ? text : "");
            add(main, line);
        }
    add(main, "");
    add(main, "Initial inventory used:");
    for (int c = 2; c <= 6; ++c)
        add(main, m_szLines[0][c]);
    add(main, "");
    for (int c = 7; c <= 12; ++c)
        add(main, m_szLines[0][c]);
    add(main, "");
    if (m_nAgents > 0)
    {
        add(main, "");
        add(main, "Agents used:");
        add(main, "");
        add(main, "");
    }

    // Each agent takes 10 for the gap, 64 for the face, 5 below it and 12 lines of 15, which makes
    // 259. From a height of 400 the face goes to 410, the sheet to 479, and the next agent starts
    // from 659.
    for (int r = 1; r < m_nRows; ++r)
    {
        m_fContentHeight += 10.0f;
        const float top = m_fContentHeight;
        tTexStruct table = EmptyTexStruct();
        table.cell[0][0] = tImageCell{m_nFaceShader[r], 64, 64.0f, 64.0f};
        cImage* face = SNEW cImage(panel);
        face->SetWnd(10, top, 64, 64, -1);
        face->SetImage(0, &table, 0);
        face->SetDlgParent(this);
        face->SetWndColor(GetColor(4, -1));
        panel->AddChild(face);
        m_fContentHeight += 64.0f;
        cTextViewer* who = DbViewer(this, panel, 84, top, 260, 100);
        // Name and state are added without measuring, because they sit beside the face and its 64
        // already covers their two lines.
        who->AddTextLine(m_szLines[r][0]);
        who->AddTextLine(m_szLines[r][1]);
        m_fContentHeight += 5.0f;
        cTextViewer* sheet = DbViewer(this, panel, 10, m_fContentHeight, 320, 300);
        for (int c = 2; c <= 6; ++c)
            add(sheet, m_szLines[r][c]);
        add(sheet, "");
        for (int c = 7; c <= 12; ++c)
            add(sheet, m_szLines[r][c]);
    }
    // The size is known only after the last row has been added, so this has to follow the loop.
    panel->SetScrollerSize(m_fContentWidth + 22.0f, m_fContentHeight + 22.0f);

    replay->SetTabOrder(0);
    menu->SetTabOrder(1);
    m_tabCount = 2;
    if (next)
    {
        next->SetTabOrder(2);
        m_tabCount = 3;
    }
    m_focus = replay;
    m_selected = replay;
    replay->SetState(1);
    UNGUARD;
}

// Writes the player's and the agents' results into their blocks, then the debriefing lines and the
// casualties. The squad is fetched again rather than kept from PrepareData, and nothing is written
// if it or the level block is missing.
void cDlgDebriefing::SaveInfoAboutLevel()
{
    GUARD("cDlgDebriefing::SaveInfoAboutLevel");
    int32_t* block = LegacyCurrentLevelBlock();
    cObjTeam* team = DbTeam();
    if (!block || !team)
        return;
    auto agentBlock = [&](int character) -> int32_t*
    {
        return character >= 0 && character < kLegacyCharacters
                   ? block + kLegacyAgentBlock + kLegacyAgentBlockInts * character
                   : nullptr;
    };
    tAIStats stats{};
    team->GetPlayer()->GetAIStats(&stats);
    if (int32_t* p = agentBlock(DbCharacterOfId(1)))
        DbStore(p, stats);
    // Both limits are tested because the squad is read afresh and may be smaller now than when
    // PrepareData counted it.
    for (int j = 0; j < m_nAgents && j < team->GetAgentCount(); ++j)
    {
        // An agent the game data does not know has no block of its own: it writes nothing.
        int32_t* c = agentBlock(DbCharacterOfId(team->GetAgentId(j)));
        cObjAgent* agent = team->GetAgent(j);
        if (!c || !agent)
            continue;
        stats = tAIStats{};
        agent->GetAIStats(&stats);
        DbStore(c, stats);
    }
    // The same memory is seen here as named fields and below as ints, so the int positions must
    // agree with the layout of tLevelProgress.
    tLevelProgress* level = reinterpret_cast<tLevelProgress*>(block);
    level->debriefLineCount = 0;
    // The count is raised after each line is written, so it matches the lines stored, at most
    // kProfileDebriefLines.
    if (cObjGameRules* rules = g_server ? g_server->GetGameRules() : nullptr)
        for (int i = 0; i < rules->GetDebriefLineCount() && i < kProfileDebriefLines; ++i)
        {
            const char* text = rules->GetDebriefLine(i);
            snprintf(level->debriefLines[i], kProfileDebriefLineSize, "%s", text ? text : "");
            ++level->debriefLineCount;
        }
    block[3] = m_nCasualties;
    block[4] = m_nSecondCount;
    UNGUARD;
}

// Carries the characters over to the next level by writing the first int of each agent block
// there. It returns without a change if next is not a valid level index.
void cDlgDebriefing::UpdateInfoAgents(int next)
{
    GUARD("cDlgDebriefing::UpdateInfoAgents");
    cProfileGame* game = g_profile ? g_profile->GetCurrentGame() : nullptr;
    const int32_t* block = LegacyCurrentLevelBlock();
    if (!game || !block || !g_gameData || next < 0 || next >= kProfileLevels)
        return;
    int32_t* to = reinterpret_cast<int32_t*>(&game->levels[next]);
    for (int a = 0; a < g_gameData->GetCharacterCount() && a < kLegacyCharacters; ++a)
    {
        const int32_t* was = block + kLegacyAgentBlock + kLegacyAgentBlockInts * a;
        // A character goes on if this level had it marked and its stored state is not 2, killed. A
        // mark of 1 with state 1, wounded, gives 1; the same mark with state 2 gives 0.
        to[kLegacyAgentBlock + kLegacyAgentBlockInts * a] = was[18] != 2 && was[0] != 0 ? 1 : 0;
    }
    UNGUARD;
}

// The requests to the host are flags and calls on the root menu, and each is skipped when no host
// is found. Commands not handled here return before ClearEvent and stay open to others.
void cDlgDebriefing::HandleEvent(tEvent* e)
{
    GUARD("cDlgDebriefing::HandleEvent");
    cDialog::HandleEvent(e);
    if (e->type != UI_EVENT_COMMAND)
        return;
    cGameMenu* host = cGameMenu::HostOf(this);
    switch (e->command.code)
    {
    case kContinueId:
    {
        cProfileGame* game = g_profile ? g_profile->GetCurrentGame() : nullptr;
        int32_t* block = LegacyCurrentLevelBlock();
        if (game && block)
        {
            // Results are stored for the first win only. The test must come before the count below
            // is raised, or it would not pass.
            if (block[1] == 0)
                SaveInfoAboutLevel();
            block[1] += 1;
            // Only missions the saved game has blocks for can follow.
            int next = -1;
            // Levels not meant for single player are passed over, and the search ends at the first
            // index without a level. From level 3, with 4 not for single player and 5 for it, next
            // becomes 5; if nothing fits it stays -1 and the credits follow.
            for (int i = game->currentLevel + 1; i < kProfileLevels; ++i)
                if (const tGameLevel* level = LegacyLevel(i); level && level->m_singlePlayer != 0)
                {
                    next = i;
                    break;
                }
                else if (!level)
                    break;
            if (next >= 0)
            {
                int32_t* opened = reinterpret_cast<int32_t*>(&game->levels[next]);
                opened[0] = 1;
                opened[1] = 0;
                // Called before currentLevel moves on, because it reads the agent blocks of the
                // mission just finished.
                UpdateInfoAgents(next);
                game->currentLevel = next;
                if (host)
                    host->m_toSinglePlayer = 1;
            }
            else if (host)
                host->m_toCredits = 1;
        }
        // Comes after all changes to the blocks and to currentLevel, so the profile is saved with
        // the next mission already open.
        SaveLegacyProfile();
        if (host)
            host->m_closeRequested = 1;
        break;
    }
    case kMenuId:
        if (host)
            host->CloseGameMenuAbortMission();
        break;
    case kReplayId:
        // After a win the restart waits for the answer, which comes back to this switch as
        // UI_CMD_ANSWERED_YES. After a failure there is no progress to discard, so it falls
        // through to the same restart.
        if (m_bCompleted)
        {
            cDlgConfirmation* box = SNEW cDlgConfirmation(this);
            box->CreateDlg(400, 187, "Discard current mission progress?");
            break;
        }
        [[fallthrough]];
    case UI_CMD_ANSWERED_YES:
        if (host)
        {
            host->m_restartLevel = 1;
            host->CloseGameMenu();
        }
        break;
    default:
        return;
    }
    ClearEvent(e);
    UNGUARD;
}

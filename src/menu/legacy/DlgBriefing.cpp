/*
 * Runs the mission briefing step between the single-player page and the planning page or the
 * mission start. CreateDlg first fills in default equipment, then builds the buttons and a tab
 * control whose two pages each hold a scrolled panel with one of the level's page files.
 * HandleEvent turns button commands into closing this page and opening the next one. m_nAction
 * carries the pending choice to the shared "answered yes" command, which either starts the mission
 * or goes to the main menu.
 */
#include "menu/legacy/DlgBriefing.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "menu/Menu.h"
#include "menu/Profile.h"
#include "menu/legacy/DlgMainMenu.h"
#include "menu/legacy/Legacy.h"
#include "menu/legacy/LegacyOpeners.h"
#include "menu/legacy/MessageBox.h"
#include "objects/GameData.h"
#include "ui/Button.h"
#include "ui/GeneralScroller.h"
#include "ui/TabControl.h"

#include <cstring>

cDlgBriefing::cDlgBriefing(cWnd* parent) : cDialog(parent), m_nAction(0) {}

// Works in two steps: the level's weapon list is turned into one five-slot loadout, then that
// loadout is copied to each agent with empty slots. It does nothing without a current game, a
// level block or a known level.
void cDlgBriefing::EquipAgentsWithDefault()
{
    GUARD("cDlgBriefing::EquipAgentsWithDefault");
    cProfileGame* game = g_profile ? g_profile->GetCurrentGame() : nullptr;
    int32_t* block = LegacyCurrentLevelBlock();
    const tGameLevel* level = game ? LegacyLevel(game->currentLevel) : nullptr;
    if (!block || !level)
        return;
    // The copy is ended with a zero in its last byte, so a field filled to the end still gives the
    // matcher a bounded string.
    char list[sizeof level->m_defaultEquip];
    memcpy(list, level->m_defaultEquip, sizeof list);
    list[sizeof list - 1] = 0;
    int matches[kMaxMatches];
    const int count = LegacyMatchWeapons(list, matches, kMaxMatches);
    if (count == 0)
        return;
    // Slots that no match fills stay -1, which the check below counts as empty.
    int32_t slots[5] = {-1, -1, -1, -1, -1};
    for (int i = 0; i < count; ++i)
    {
        const tGameWeapon* w = g_gameData->GetWeapon(matches[i]);
        // Kinds 11, 12 and 13 have one slot each, so when several matches share a kind the last
        // one stays.
        switch (w->m_type)
        {
        case 11:
            slots[0] = w->m_id;
            break;
        case 12:
            slots[1] = w->m_id;
            break;
        case 13:
            slots[2] = w->m_id;
            break;
        case 14:
            // The first equipment item takes slot 3 and later ones slot 4. With ids 40, 41 and 42
            // in that order, slot 3 keeps 40 and slot 4 ends with 42.
            slots[slots[3] > 0 ? 4 : 3] = w->m_id;
            break;
        default:
            break;
        }
    }
    const int characters = g_gameData->GetCharacterCount();
    // Bounded by both the game data's character count and kLegacyCharacters, whichever is smaller.
    for (int a = 0; a < characters && a < kLegacyCharacters; ++a)
    {
        // Agent records lie one after another from kLegacyAgentBlock; ints 2 to 6 of a record are
        // its five equipment slots, in the same order as slots.
        int32_t* agent = block + kLegacyAgentBlock + kLegacyAgentBlockInts * a;
        bool carries = false;
        for (int s = 0; s < 5; ++s)
            carries = carries || agent[2 + s] > 0;
        // One filled slot is enough to leave the whole agent alone, so a partial choice by the
        // player is never topped up or replaced.
        if (!carries)
            memcpy(agent + 2, slots, sizeof slots);
    }
    UNGUARD;
}

namespace
{
// One of the two scrolled page panels, with the level's page file when the block names a level.
void BriefingPanel(cDialog* owner, cDialog* tabPage, const char* file)
{
    GUARD("cDlgBriefing::BriefingPanel");
    cGeneralScroller* panel = SNEW cGeneralScroller(tabPage);
    panel->SetWnd(20, 20, 603, 267, -1);
    panel->SetImage(4, owner->GetTex(-1), 1);
    panel->SetColor(0);
    panel->SetScrollProperties(1, 1, 12, 12, 0, 0);
    panel->SetScrollerStyles(2, 0, 0xFF000000);
    panel->SetScrollerButtons(6, 12, 12, 6, 12, 12, 12, 12);
    panel->SetEdges(10, 15);
    panel->SetStep(10);
    panel->SetListScrollerTex(owner->GetTex(1), owner->GetTex(2), owner->GetTex(5),
                              owner->GetTex(6), owner->GetTex(3), owner->GetTex(7),
                              owner->GetTex(-1), owner->GetTex(-1), owner->GetTex(-1));
    const uint32_t c2 = owner->GetColor(2, -1);
    panel->SetWndColor(c2, c2, c2, c2);
    panel->SetScrollerText(1, 0.8f, 0xFFFAFAFA);
    if (file)
    {
        panel->SetScript(file);
        // The page files' widths were laid out for narrower fonts than ours.
        panel->WrapTextBlocks();
    }
    // The tab page is the panel's window parent, but its dialog parent is the briefing page
    // itself.
    panel->SetDlgParent(owner);
    tabPage->AddChild(panel);
    UNGUARD;
}

// The new page is not added to the tab control here; the caller has to link it into the control's
// page chain. Pass shown as 1 for the page that is open at first and 0 for the other.
cDialog* BriefingTabPage(cDialog* owner, cTabControl* tabs, int id, int shown)
{
    GUARD("cDlgBriefing::BriefingTabPage");
    cDialog* page = SNEW cDialog(tabs);
    page->SetWnd(0, 0, 625, 289, id);
    page->SetImage(0, owner->GetTex(19), 1);
    page->ShowWnd(shown);
    page->SetWndColor(owner->GetColor(1, -1));
    page->SetDlgParent(owner);
    return page;
    UNGUARD;
}
} // namespace

void cDlgBriefing::CreateDlg()
{
    GUARD("cDlgBriefing::CreateDlg");
    EquipAgentsWithDefault();
    SetWnd(0, 0, 640, 480, kId);
    SetColor(0);
    // The same command as the "Back" button, so both ways out run the same case in HandleEvent.
    SetCommand(123, UI_EVENT_COMMAND, this);
    ExecuteDlg(this);
    LegacyToolTip(this);
    AddStripes(this, 29, 438, 158, 6);
    AddStripes(this, 29, 472, 158, 6);
    cButton* toMain =
        LegacyButton(this, 13, 442, 190, 32, "Back To Main", "Back to main menu", 130);
    AddStripes(this, 454, 438, 158, 6);
    AddStripes(this, 454, 472, 158, 6);
    cButton* options = LegacyButton(this, 438, 442, 190, 32, "Options", "Options", 126, 1);
    AddStripes(this, 23, 3, 594, 40);
    cButton* next = LegacyButton(this, 522, 7, 109, 32, "Next", "Next", 124);
    cButton* back = LegacyButton(this, 7, 7, 109, 32, "Back", "Back to single player menu", 123);
    back->SetButton("Back", 0, 0.5f, 1, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);

    // A button is used as the heading; it is given no command and no tab position.
    cButton* title = SNEW cButton(this);
    title->SetWnd(125, 7, 388, 32, -1);
    title->SetImage(0, GetTex(14), 1);
    const uint32_t c2 = GetColor(2, -1);
    title->SetButton("MISSION BRIEFING", 0, 0.7f, 1, c2, c2, c2, c2);
    title->SetDlgParent(this);
    const uint32_t c1 = GetColor(1, -1);
    title->SetWndColor(c1, c1, c1, c1);
    AddChild(title);

    cTabControl* tabs = SNEW cTabControl(this);
    tabs->SetWnd(7, 56, 625, 328, kTabsId);
    tabs->SetHorizontal(1);
    tabs->m_tabSpacing = 3;
    tabs->m_activeRaise = 15;
    tabs->SetDlgParent(this);
    const uint32_t c3 = GetColor(3, -1);
    tabs->SetWndColor(c3, c3, c1);
    AddChild(tabs);
    tabs->SetTabButtons(140, 39, 2, GetTex(16), 1);
    tabs->SetTabFont(1, 0.8f, 2, 0xFFFAFAFA, c2, c2, 0xFFFAFAFA);
    tabs->SetTabTextPos(5, 5);
    tabs->AddTabButton("Briefing");
    tabs->AddTabButton("Intelligence");
    cDialog* intelligence = BriefingTabPage(this, tabs, kIntelligenceId, 0);
    cDialog* briefing = BriefingTabPage(this, tabs, kBriefingId, 1);
    // The chain runs briefing, then intelligence, the same order in which the tab buttons were
    // added above. Keep both orders alike when adding a page. The first page is also set as the
    // current one, matching its shown flag.
    briefing->SetNextSibling(intelligence);
    tabs->m_firstPage = briefing;
    tabs->m_page = briefing;

    // A block that names no level of the game data leaves both pages empty.
    const int32_t* block = LegacyCurrentLevelBlock();
    const tGameLevel* level = block ? LegacyLevel(block[2]) : nullptr;
    BriefingPanel(this, intelligence, level ? level->m_intelligence : nullptr);
    BriefingPanel(this, briefing, level ? level->m_briefing : nullptr);

    // Tab positions run from 0 to 4 without a gap and m_tabCount matches them; a new control needs
    // both changed.
    back->SetTabOrder(0);
    next->SetTabOrder(1);
    tabs->SetTabOrder(2);
    toMain->SetTabOrder(3);
    options->SetTabOrder(4);
    m_tabCount = 5;
    // "Next" starts with the focus, so focus, selection and the button's own state are set
    // together.
    m_focus = next;
    m_selected = next;
    next->SetState(1);
    UNGUARD;
}

void cDlgBriefing::HandleEvent(tEvent* e)
{
    GUARD("cDlgBriefing::HandleEvent");
    cDialog::HandleEvent(e);
    if (e->type != UI_EVENT_COMMAND)
        return;
    // Taken before any case closes the page; the notices 571, 572 and 574 go to this root window.
    cWnd* host = LegacyRootWindow(this);
    switch (e->command.code)
    {
    case 123:
        PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, this);
        // The new page gets this page's parent, not this page, since this one is closing.
        OpenLegacySinglePlayer(m_parent);
        PostCommand(UI_EVENT_COMMAND, 574, host);
        PostCommand(UI_EVENT_COMMAND, 572, host);
        break;
    case 124:
    {
        cProfileGame* game = g_profile ? g_profile->GetCurrentGame() : nullptr;
        if (!game)
            break;
        // A level the game data does not have cannot be started: it takes the planning road,
        // whose page shows no map for it.
        const tGameLevel* level = LegacyLevel(game->currentLevel);
        if (level && level->m_noPlanning != 0)
        {
            // A level without planning skips the question and sends itself the "yes" answer, so
            // the start code exists only once, under UI_CMD_ANSWERED_YES.
            m_nAction = 2;
            PostCommand(UI_EVENT_COMMAND, UI_CMD_ANSWERED_YES, this);
            break;
        }
        PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, this);
        OpenLegacyPlanning(m_parent);
        PostCommand(UI_EVENT_COMMAND, 574, host);
        break;
    }
    case 126:
        OpenLegacyOptions(this, 0);
        break;
    case 130:
    {
        // Set before the question opens, because the answer says only "yes" and not to what.
        m_nAction = 1;
        cDlgConfirmation* box = SNEW cDlgConfirmation(host);
        box->CreateDlg(400, 187, "Are you sure you want to go to the Main Menu?");
        break;
    }
    case UI_CMD_ANSWERED_YES:
        if (m_nAction == 2)
        {
            PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, this);
            int32_t* block = LegacyCurrentLevelBlock();
            const int player = LegacyPlayerCharacter();
            // Without a level block or a player character the agent record is left as it is, but
            // the mission is still started.
            if (block && player >= 0)
            {
                int32_t* agent = block + kLegacyAgentBlock + kLegacyAgentBlockInts * player;
                agent[10] = 0;
                agent[8] = 27;
                agent[9] = 0;
                agent[7] = 23;
            }
            // Saved after the agent record is changed, so the profile file includes those values.
            SaveLegacyProfile();
            // Exactly one of the four start flags is set, and all are written before the start
            // command is posted.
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
        // Clears the pending choice, so another "yes" without a new choice does nothing.
        m_nAction = 0;
        break;
    default:
        // Unknown commands return before ClearEvent and stay available to others.
        return;
    }
    ClearEvent(e);
    UNGUARD;
}

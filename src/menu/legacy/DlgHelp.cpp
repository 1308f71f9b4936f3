/*
 * Builds two plain boxes with an "Ok" button: the briefing of the level being played, in a
 * scroller, and a single centred line of text. HelpLevel picks the level index and CreateDlg turns
 * it into a page of script text. Neither class handles events itself, so their buttons use command
 * codes that cDialog acts on.
 */
#include "menu/legacy/DlgHelp.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "menu/Profile.h"
#include "menu/legacy/Legacy.h"
#include "objects/GameData.h"
#include "ui/Button.h"
#include "ui/GeneralScroller.h"

// --- cDlgHelp ---

cDlgHelp::cDlgHelp(cWnd* parent) : cDialog(parent) {}

// The multiplayer index is returned as the profile holds it, without a range check; a caller has
// to cope with a level that does not exist, as CreateDlg does.
int cDlgHelp::HelpLevel(int singlePlayer)
{
    if (!g_profile)
        return -1;
    if (!singlePlayer)
        return g_profile->multiplayer.mapIndex;
    const int32_t* block = LegacyCurrentLevelBlock();
    return block ? block[2] : -1;
}

void cDlgHelp::CreateDlg(int singlePlayer)
{
    GUARD("cDlgHelp::CreateDlg");
    float x, y;
    LegacyFixedPos(m_parent, 7, 39, &x, &y);
    SetWnd(x, y, 625, 402, -1);
    SetImage(0, GetTex(18), 1);
    m_modal = 0;
    m_stayOnTop = 1;
    SetWndColor(GetColor(2, -1));
    // Escape, Enter and "Ok" share one code, so all three take the same way out through cDialog.
    SetCommand(UI_CMD_NO, UI_EVENT_COMMAND, this);
    SetCommandEnter(UI_CMD_NO, UI_EVENT_COMMAND, this);
    ExecuteDlg(this);
    LegacyToolTip(this);
    AddStripes(this, 515, 26, 64, 40);
    cButton* ok = LegacyButton(this, 499, 30, 96, 32, "Ok", "Close help", UI_CMD_NO);
    ok->SetTabOrder(0);

    cGeneralScroller* page = SNEW cGeneralScroller(this);
    page->SetWnd(20, 80, 603, 319, -1);
    page->SetImage(4, GetTex(-1), 1);
    page->SetColor(0);
    page->SetScrollProperties(1, 1, 12.0f, 12.0f, 0, 0);
    page->SetScrollerStyles(2, 0, 0xFF000000);
    page->SetScrollerButtons(6, 12, 12, 6, 12, 12, 12, 12);
    page->SetEdges(10, 15);
    page->SetStep(10);
    page->SetListScrollerTex(GetTex(1), GetTex(2), GetTex(5), GetTex(6), GetTex(3), GetTex(7),
                             nullptr, nullptr, nullptr);
    page->SetDlgParent(this);
    const uint32_t c2 = GetColor(2, -1);
    page->SetWndColor(c2, c2, c2, c2);
    page->SetScrollerText(1, 0.8f, 0xFFFAFAFA);
    // A level the data does not have (a profile from a bigger mod) shows nothing, as no level.
    const tGameLevel* level = LegacyLevel(HelpLevel(singlePlayer));
    if (level && level->m_briefing[0])
    {
        // Wrapping comes last because it depends on the window size, edges and font set above.
        page->SetScript(level->m_briefing);
        page->WrapTextBlocks();
    }
    AddChild(page);

    m_tabCount = 1;
    m_focus = ok;
    m_selected = ok;
    ok->SetState(1);
    UNGUARD;
}

// --- cDlgInfo ---

cDlgInfo::cDlgInfo(cWnd* parent) : cDialog(parent) {}

void cDlgInfo::CreateDlg(const char* text)
{
    GUARD("cDlgInfo::CreateDlg");
    float x, y;
    LegacyFixedPos(m_parent, 131, 146, &x, &y);
    SetWnd(x, y, 377, 187, -1);
    LegacyBoxLook(this);
    // Set after LegacyBoxLook so that this value holds whatever the common look chose.
    m_stayOnTop = 0;
    SetCommand(UI_CMD_CLOSE, UI_EVENT_COMMAND, this);
    ExecuteDlg(this);
    LegacyToolTip(this);
    AddStripes(this, 156.5f, 116, 64, 40);
    cButton* ok =
        LegacyButton(this, 140.5f, 120, 96, 32, "Ok", "Close information window", UI_CMD_CLOSE);
    ok->SetTabOrder(0);
    // Centres the line in the 377 unit box: a text 177 wide starts at (377 - 177) * 0.5 = 100. One
    // wider than the box would get a negative start, so callers should keep it short.
    const float width = LegacyTextWidth(this, 1, 0.8f, text ? text : "");
    LegacyText(this, 1, 0.8f, (377.0f - width) * 0.5f, 70, text);
    m_tabCount = 1;
    m_focus = ok;
    m_selected = ok;
    ok->SetState(1);
    UNGUARD;
}

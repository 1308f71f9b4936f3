/*
 * Shows an almost empty screen with one button and a randomly chosen quotation that fades in.
 * CreateDlg makes the text window, then MakeQuat counts the quotations in the file and NewQuat
 * reads the file again to copy one into the window. Update raises the opacity step by step from
 * the time stamp CreateDlg leaves. "Menu On" goes through LegacyBringBackMainMenu, which swaps a
 * page for the main menu.
 */
#include "menu/legacy/DlgHiddenMenu.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/FileManager.h"
#include "menu/Menu.h"
#include "menu/Profile.h"
#include "menu/legacy/DlgMainMenu.h"
#include "menu/legacy/DlgProfile.h"
#include "menu/legacy/Legacy.h"
#include "menu/legacy/LegacyOpeners.h"
#include "menu/legacy/MessageBox.h"
#include "platform/Crt.h"
#include "platform/Time.h"
#include "ui/Button.h"
#include "ui/TextScrolling.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// The lines of the quotation file, each without its line end and cut to 1023 characters; false
// when the file cannot be read.
template <class F> bool EachQuotationLine(F add)
{
    size_t size = 0;
    char* text = ReadGameFile(kLegacyQuotationFile, &size);
    if (!text)
        return false;
    size_t start = 0;
    // A last line without a line end is still delivered, and a closing line end adds no empty
    // line: "a", CR, LF, "#", CR, LF gives just "a" and "#".
    while (start < size)
    {
        size_t end = start;
        while (end < size && text[end] != '\n')
            ++end;
        size_t stop = end;
        if (stop > start && text[stop - 1] == '\r')
            --stop;
        std::string line(text + start, stop - start);
        if (line.size() > 1023)
            line.resize(1023);
        add(line);
        start = end + 1;
    }
    SFREE(text);
    return true;
}
} // namespace

cDialog* LegacyBringBackMainMenu(cDialog* page, bool offerProfiles)
{
    GUARD("LegacyBringBackMainMenu");
    cWnd* host = page->m_parent;
    // Posted, not carried out on the spot: the calling page is still inside its own event handler
    // and goes on using itself after this returns.
    cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, page);
    cDlgMainMenu* menu = SNEW cDlgMainMenu(host);
    menu->CreateDlg();
    // The profile dialog is offered when no last profile is known or the show flag asks for it.
    // Clearing g_offerProfileDialog afterwards keeps later returns to the menu from offering it
    // again.
    if (offerProfiles && g_offerProfileDialog &&
        (!g_lastProfileFile[0] || g_profileListShowFlag == 1))
    {
        OpenLegacyProfile(menu);
        g_offerProfileDialog = 0;
    }
    return menu;
    UNGUARD;
}

cDlgHiddenMenu::cDlgHiddenMenu(cWnd* parent)
    : cDialog(parent), m_pQuatText(nullptr), m_nQuatCount(0), m_bFaded(0), m_nAlpha(0),
      m_nFadeTime(0)
{
}

void cDlgHiddenMenu::CreateDlg()
{
    GUARD("cDlgHiddenMenu::CreateDlg");
    SetWnd(0, 0, 640, 480, -1);
    SetColor(0);
    SetCommand(145, UI_EVENT_COMMAND, this);
    ExecuteDlg(this);
    LegacyToolTip(this);
    AddStripes(this, 23, 438, 158, 6);
    AddStripes(this, 23, 472, 158, 6);
    cButton* on = LegacyButton(this, 7, 442, 190, 32, "Menu On", "Show Menu", 101);
    on->SetTabOrder(0);
    m_pQuatText = SNEW cTextScrolling(this);
    // Across the screen: the quotes' lines in our font are wider than 250 units, and nothing
    // else lies beside them.
    m_pQuatText->SetWnd(10, 200, 620, 200, -1);
    m_pQuatText->SetColors(1, 0.8f, 20);
    const uint32_t c2 = GetColor(2, -1);
    m_pQuatText->SetWndColor(c2, c2, c2, c2);
    // Invisible until the fade brings them in.
    m_pQuatText->m_textColor = 0x00FAFAFA;
    m_pQuatText->m_shadowColor = 0;
    m_pQuatText->SetDlgParent(this);
    // MakeQuat has to come first, as NewQuat does nothing while the count is 0.
    MakeQuat();
    NewQuat();
    AddChild(m_pQuatText);
    m_nFadeTime = GetTickCount();
    m_tabCount = 1;
    m_focus = on;
    m_selected = on;
    on->SetState(1);
    UNGUARD;
}

void cDlgHiddenMenu::MakeQuat()
{
    GUARD("cDlgHiddenMenu::MakeQuat");
    size_t size = 0;
    char* text = ReadGameFile(kLegacyQuotationFile, &size);
    if (!text)
        return;
    // The pieces strtok would give at '#': runs of '#' are one separator, empty pieces none.
    int pieces = 0;
    bool inPiece = false;
    for (size_t i = 0; i < size && text[i]; ++i)
    {
        const bool separator = text[i] == '#';
        if (!separator && !inPiece)
            ++pieces;
        inPiece = !separator;
    }
    SFREE(text);
    // Every quotation is followed by its "#", so the piece after the last one is not one; an
    // empty file has no pieces and no quotations.
    m_nQuatCount = pieces > 0 ? pieces - 1 : 0;
    m_nAlpha = 0;
    m_bFaded = 0;
    UNGUARD;
}

void cDlgHiddenMenu::NewQuat()
{
    GUARD("cDlgHiddenMenu::NewQuat");
    if (m_nQuatCount <= 0 || !m_pQuatText)
        return;
    // k runs from 0 to the count less one, and i below counts the "#" lines passed. With k = 1 the
    // lines before the first "#" are skipped, those up to the second are added, and the rest are
    // read but ignored.
    const int k = rand() % m_nQuatCount;
    int i = 0;
    bool cleared = false;
    EachQuotationLine(
        [&](const std::string& line)
        {
            // The old text is cleared on the first line delivered, so a file that cannot be read
            // leaves the window as it was.
            if (!cleared)
            {
                m_pQuatText->Clear();
                cleared = true;
            }
            if (i > k)
                return;
            if (line == "#")
                ++i;
            else if (i == k)
                m_pQuatText->AddTextLine(line.c_str());
        });
    if (cleared)
        m_pQuatText->EndOfText();
    UNGUARD;
}

void cDlgHiddenMenu::Update()
{
    GUARD("cDlgHiddenMenu::Update");
    const uint32_t t = GetTickCount();
    // One step of opacity at most per call, and only once 8 ticks have passed. The 255 steps thus
    // take at least 2040 ticks, and longer when calls come slowly, because missed steps are not
    // made up.
    if (t <= m_nFadeTime + 7 || m_bFaded == 1 || !m_pQuatText)
        return;
    if (m_nAlpha < 255)
    {
        ++m_nAlpha;
        // Only the top byte changes: at 128 the text colour becomes 0x80FAFAFA.
        const uint32_t a = uint32_t(m_nAlpha) << 24;
        m_pQuatText->m_textColor = (m_pQuatText->m_textColor & 0x00FFFFFF) | a;
        m_pQuatText->m_shadowColor = (m_pQuatText->m_shadowColor & 0x00FFFFFF) | a;
    }
    else
    {
        m_bFaded = 1;
        m_nAlpha = 255;
        m_pQuatText->m_textColor = 0xFFFAFAFA;
        m_pQuatText->m_shadowColor = 0xFF000000;
    }
    m_nFadeTime = GetTickCount();
    UNGUARD;
}

void cDlgHiddenMenu::HandleEvent(tEvent* e)
{
    GUARD("cDlgHiddenMenu::HandleEvent");
    cDialog::HandleEvent(e);
    if (e->type != UI_EVENT_COMMAND)
        return;
    switch (e->command.code)
    {
    case 101:
        LegacyBringBackMainMenu(this, true);
        break;
    case 145:
    {
        cDlgConfirmation* box = SNEW cDlgConfirmation(this);
        box->CreateDlg(377, 187, "Are you sure you want to exit?");
        break;
    }
    case UI_CMD_ANSWERED_YES:
        // This page asks a single question, so a yes needs no remembered action. The profile is
        // saved before the parent is sent 150.
        SaveLegacyProfile();
        PostCommand(UI_EVENT_COMMAND, 150, m_parent);
        break;
    default:
        return;
    }
    ClearEvent(e);
    UNGUARD;
}

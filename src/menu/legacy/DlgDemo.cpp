/*
 * Lists the entries of a folder in a box and turns the selected one into a play-back request.
 * CreateDlg fills the list once, when the box is built. HandleEvent later finds the list again by
 * its id, copies the selected name into the shared start request, sets the start flags and posts
 * 151 to the root window.
 */
#include "menu/legacy/DlgDemo.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/FileManager.h"
#include "menu/Menu.h"
#include "menu/legacy/Legacy.h"
#include "menu/legacy/LegacyList.h"
#include "platform/Path.h"
#include "ui/Button.h"
#include "ui/ListBox.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

cDlgDemo::cDlgDemo(cWnd* parent) : cDialog(parent) {}

void cDlgDemo::CreateDlg()
{
    GUARD("cDlgDemo::CreateDlg");
    SetWnd(131, 90, 377, 300, -1);
    LegacyBoxLook(this);
    m_stayOnTop = 0;
    SetCommand(UI_CMD_CLOSE, UI_EVENT_COMMAND, this);
    ExecuteDlg(this);
    LegacyToolTip(this);
    AddStripes(this, 101, 225, 175, 40);
    cButton* play = LegacyButton(this, 85, 229, 96, 32, "Play", "Play selected demo", 562);
    cButton* cancel = LegacyButton(this, 196, 229, 96, 32, "Cancel", "Close window", UI_CMD_CLOSE);
    LegacyText(this, 0, 0.5f, 16, 16, "Available records");
    static const float kMargins[4] = {4, 0, 10, 11};
    cListBox* list = LegacyListBox(this, 20, 40, 354, 180, kListId, 0, 0, kMargins);

    if (g_fileManager)
    {
        // FindFirstFileA takes a pattern, so the folder path is copied into a string and given a
        // wildcard.
        const std::string pattern =
            std::string(g_fileManager->GetInstallPath("Data\\Library\\")) + "*";
        WIN32_FIND_DATAA entry;
        HANDLE search = FindFirstFileA(pattern.c_str(), &entry);
        if (search != INVALID_HANDLE_VALUE)
        {
            // The first entry is already filled in by FindFirstFileA, so the body runs before the
            // next one is asked for.
            do
            {
                if (strcasecmp(entry.cFileName, ".") != 0 && strcasecmp(entry.cFileName, "..") != 0)
                    list->AddItem(entry.cFileName, 1, uint32_t(-1));
            } while (FindNextFileA(search, &entry));
            FindClose(search);
        }
    }
    if (list->GetListLines() > 0)
        list->SelectItem(list->GetListLines() - 1);

    play->SetTabOrder(0);
    cancel->SetTabOrder(1);
    m_tabCount = 2;
    m_focus = play;
    m_selected = play;
    play->SetState(1);
    UNGUARD;
}

void cDlgDemo::HandleEvent(tEvent* e)
{
    GUARD("cDlgDemo::HandleEvent");
    cDialog::HandleEvent(e);
    if (e->type != UI_EVENT_COMMAND || e->command.code != 562)
        return;
    // The command is used up before the selection is checked, so "Play" without a selected record
    // has no further effect.
    ClearEvent(e);
    cListBox* list = static_cast<cListBox*>(FindChildrenWithId(kListId));
    const int selected = list ? list->GetSelectedItem() : -1;
    const char* name = selected >= 0 ? list->GetTextItem(selected) : nullptr;
    if (!name)
        return;
    // A name too long for the buffer is cut, and the result still ends in a zero.
    snprintf(g_menuStartRequest.m_recordFile, sizeof g_menuStartRequest.m_recordFile, "%s", name);
    // All four flags are written, so a choice made earlier cannot stay on beside this one.
    g_startDemo = 1;
    g_startJoin = 0;
    g_startHost = 0;
    g_startSinglePlayer = 0;
    PostCommand(UI_EVENT_COMMAND, 151, LegacyRootWindow(this));
    UNGUARD;
}

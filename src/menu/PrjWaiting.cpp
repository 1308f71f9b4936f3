/*
 * Builds three small modal-style boxes over the in-game menu and turns their buttons and keys into
 * requests. Each box is laid out in CreateDlg through the shared PlaceBox, and its HandleEvent
 * lets the base dialog go first, then acts on its own command codes addressed to itself. The lobby
 * box answers by posting commands to itself and its parent; the other two set a flag on the
 * cGameMenu host and close it.
 */
#include "menu/PrjWaiting.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "game/client/QVClient.h"
#include "menu/GameMenu.h"
#include "menu/PrjMessageBox.h"
#include "ui/Button.h"

#include <cstdio>

namespace
{
// Placed at a screen position whatever the opener's place, with the light frame and the box's
// commands.
void PlaceBox(cDialog* box, float x, float y, float width, float height, int escapeCode,
              int enterCode)
{
    // The position handed to SetWnd counts from the parent, so the parent's scaled screen position
    // is turned back into layout units and subtracted. With the parent at 160 and a scale of 2, px
    // is 80, and a box wanted at 72 gets -8. Without a parent the offset stays 0.
    float px = 0.0f, py = 0.0f;
    if (box->m_parent)
    {
        box->m_parent->GetGlobalPos(&px, &py);
        px /= g_uiScaleX;
        py /= g_uiScaleY;
    }
    box->SetWnd(x - px, y - py, width, height, -1);
    PrjOpenBox(box, escapeCode, enterCode);
    PrjAddToolTip(box, 0.5f);
    PrjAddStripes(box, width, height);
}
} // namespace

void cPrjWaitingInLobby::CreateDlg()
{
    GUARD("cPrjWaitingInLobby::CreateDlg");
    constexpr float kWidth = 495.0f, kHeight = 190.0f;
    PlaceBox(this, 72, 145, kWidth, kHeight, CMD_CANCEL, UI_CMD_NONE);
    // Centred by its own width: (495 - 134) / 2 = 180.5.
    cButton* cancel = PrjAddButton(this, (kWidth - 134.0f) / 2.0f, 123, 134, 42, "Go back to lobby",
                                   "Cancel", CMD_CANCEL);
    PrjAddMessage(this, kWidth, 50, "Waiting for server to start game");
    PrjFocusButtons(this, &cancel, 1);
    UNGUARD;
}

void cPrjWaitingInLobby::HandleEvent(tEvent* e)
{
    GUARD("cPrjWaitingInLobby::HandleEvent");
    cDialog::HandleEvent(e);
    if (e->type != UI_EVENT_COMMAND || e->command.target != this || e->command.code != CMD_CANCEL)
        return;
    ClearEvent(e);
    PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, this);
    // Without a parent the box still closes, but nobody hears of the withdrawal.
    if (m_parent)
        PostCommand(UI_EVENT_COMMAND, CMD_LOBBY_NOT_READY, m_parent);
    UNGUARD;
}

void cPrjWaitServer::CreateDlg()
{
    GUARD("cPrjWaitServer::CreateDlg");
    constexpr float kWidth = 479.0f, kHeight = 165.0f;
    PlaceBox(this, 80, 157, kWidth, kHeight, CMD_WAIT, CMD_WAIT);
    cButton* buttons[2] = {
        PrjAddButton(this, 78, 98, 134, 42, "Wait for server", "Yes", CMD_WAIT),
        PrjAddButton(this, 267, 98, 134, 42, "Back in Join game menu", "No", CMD_LEAVE),
    };
    PrjAddMessage(this, kWidth, 50, "Wait for server?");
    // Tab order only: neither answer is pre-selected.
    for (int i = 0; i < 2; ++i)
        buttons[i]->SetTabOrder(i);
    m_tabCount = 2;
    UNGUARD;
}

void cPrjWaitServer::HandleEvent(tEvent* e)
{
    GUARD("cPrjWaitServer::HandleEvent");
    cDialog::HandleEvent(e);
    if (e->type != UI_EVENT_COMMAND || e->command.target != this)
        return;
    const int code = e->command.code;
    if (code != CMD_WAIT && code != CMD_LEAVE)
        return;
    // Cleared before the host is looked up, so the answer is used up even when there is no host to
    // act on it.
    ClearEvent(e);
    cGameMenu* host = cGameMenu::HostOf(this);
    if (!host)
        return;
    // Only No sets the flag, and it does so before the close; Yes leaves it untouched.
    if (code == CMD_LEAVE)
        host->m_toMultiplayer = 1;
    host->CloseGameMenu();
    UNGUARD;
}

void cPrjConnecting::CreateDlg()
{
    GUARD("cPrjConnecting::CreateDlg");
    constexpr float kWidth = 479.0f, kHeight = 165.0f;
    PlaceBox(this, 80, 157, kWidth, kHeight, CMD_CANCEL, UI_CMD_NONE);
    cButton* cancel =
        PrjAddButton(this, (kWidth - 134.0f) / 2.0f, 98, 134, 42, "Give up joining", "Cancel",
                     CMD_CANCEL);
    // The port only when it is not the game's own: what the player typed, as he typed it.
    char text[160];
    const char* address = g_client ? g_client->GetJoinAddress() : "";
    const int port = g_client ? g_client->GetJoinPort() : cQVClient::kGamePort;
    // The address is cut at 60 characters, so even the longer form with any int as port takes at
    // most 95 characters and fits the buffer. Without a client the address is empty and no port is
    // shown.
    if (port == cQVClient::kGamePort)
        snprintf(text, sizeof text, "Connecting to %.60s ...", address);
    else
        snprintf(text, sizeof text, "Connecting to %.60s port %d ...", address, port);
    PrjAddMessage(this, kWidth, 50, text);
    PrjFocusButtons(this, &cancel, 1);
    UNGUARD;
}

void cPrjConnecting::HandleEvent(tEvent* e)
{
    GUARD("cPrjConnecting::HandleEvent");
    cDialog::HandleEvent(e);
    if (e->type != UI_EVENT_COMMAND || e->command.target != this || e->command.code != CMD_CANCEL)
        return;
    ClearEvent(e);
    cGameMenu* host = cGameMenu::HostOf(this);
    if (!host)
        return;
    LogPrintf(LOG_APP, "joining '%s' given up\n", g_client ? g_client->GetJoinAddress() : "");
    host->m_toMultiplayer = 1;
    host->CloseGameMenu();
    UNGUARD;
}

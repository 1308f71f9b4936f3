#pragma once
// The two small boxes of the multiplayer flow, built like the message boxes.
//
// cPrjWaitingInLobby stands over the lobby after a guest pressed Ready, until the game starts
// (the in-game host closes with everything in it) or the player withdraws: Cancel and Escape
// close the box and tell the lobby, which sends "not ready".
//
// cPrjWaitServer asks "Wait for server?" on a guest whose server ended the game: Yes (also
// Escape and Enter) closes the menu and keeps the player in the ended game; No leaves the game
// for the multiplayer menu.
//
// cPrjConnecting stands over a join until the client is through to its server (the application
// then closes the in-game host): it names the address the join goes to, and Cancel (also
// Escape) gives the join up for the multiplayer menu. The boxes only raise the in-game host's
// requests. Main thread only.

#include "ui/Dialog.h"

class cPrjWaitingInLobby : public cDialog
{
public:
    enum : int
    {
        CMD_CANCEL = 734,
        // What the lobby hears when the player withdraws.
        CMD_LOBBY_NOT_READY = 735,
    };
    explicit cPrjWaitingInLobby(cWnd* parent) : cDialog(parent) {}
    void CreateDlg() override;
    void HandleEvent(tEvent* e) override;
};

class cPrjWaitServer : public cDialog
{
public:
    enum : int
    {
        CMD_WAIT = 641,
        CMD_LEAVE = 642,
    };
    explicit cPrjWaitServer(cWnd* parent) : cDialog(parent) {}
    void CreateDlg() override;
    void HandleEvent(tEvent* e) override;
};

class cPrjConnecting : public cDialog
{
public:
    enum : int
    {
        CMD_CANCEL = 736,
    };
    explicit cPrjConnecting(cWnd* parent) : cDialog(parent) {}
    void CreateDlg() override;
    void HandleEvent(tEvent* e) override;
};

#pragma once
// The front end's state that the menus and the program share: the launch request the menus fill
// and the program carries out when the menu closes, the mode the next menu opens in, and the
// choice of the older dialog set. They live here, with the menus that read them; the program
// sets them. Main thread only.

// The launch request the front-end menus fill and the program carries out when the menu
// closes; cleared entirely when the program's application is made. The program reads at most
// 32 characters of the address, name, password and level texts.
struct tMenuStartRequest
{
    int m_bSinglePlayer;
    int m_bJoin;
    int m_bHost;
    int m_bPlayRecord;
    char m_recordFile[1024];
    char m_address[1024];
    char m_playerName[1024];
    char m_password[1024];
    char m_level[1024];
    int m_maxPlayers;
    int m_gameDefinition;
};
extern tMenuStartRequest g_menuStartRequest;
// What the next menu reads when it initialises: the front-end menu's mode (1 and 4 single
// player, 2 multiplayer, 3 main menu, 5 credits) or the in-game menu's page.
extern int g_menuMode;

// "-legacymenu": the front end opens the older dialog set's main menu instead of its own.
extern int g_legacyMenus;

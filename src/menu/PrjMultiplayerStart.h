#pragma once
// The texts of the front end's start requests under the names the multiplayer dialogs use; the
// application's one record holds them (it copies what it needs when the front end closes).

#include "menu/MenuState.h"

#include <cstddef>

inline char (&g_joinAddress)[sizeof g_menuStartRequest.m_address] = g_menuStartRequest.m_address;
inline char (&g_mpPlayerName)[sizeof g_menuStartRequest.m_playerName] =
    g_menuStartRequest.m_playerName;
inline char (&g_mpPassword)[sizeof g_menuStartRequest.m_password] = g_menuStartRequest.m_password;
inline char (&g_hostMapName)[sizeof g_menuStartRequest.m_level] = g_menuStartRequest.m_level;
inline int& g_hostGameType = g_menuStartRequest.m_gameDefinition;
// The hosted game's server name: always empty (the server takes the player's name).
inline char g_hostServerName[256] = {};

// Copies a text into a start text, cut to fit and terminated.
template <size_t N> void SetStartText(char (&to)[N], const char* text)
{
    size_t i = 0;
    for (; text && text[i] && i + 1 < N; ++i)
        to[i] = text[i];
    to[i] = 0;
}
// The start request of one kind: the one given becomes 1, the others 0.
void RequestJoinStart();
void RequestHostStart();
// Whether a text is empty or holds only spaces.
bool IsBlankText(const char* text);
// The command that closes the front end and starts what the requests say, posted to the top
// window of the window's parent chain (the menu host).
void PostStartToHost(class cWnd* window);

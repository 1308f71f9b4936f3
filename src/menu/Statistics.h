#pragma once
// cStatistics: the score overlay, a menu host that shows either the multiplayer score table or
// the server's game settings over the game. The head-up display owns the one that shows: it
// creates it through g_createStatistics, initialises it, hands it its colour and its contents,
// draws it every frame and deletes it through the virtual destructor when it closes.
//
// The menus make the overlay and point g_createStatistics at its construction (an object made
// with SNEW and the argument 0). While nothing has set the hook, an overlay that the HUD opens
// is simply not there: no score table and no server information show. Main thread only.

#include <cstdint>

class cStatistics
{
public:
    virtual ~cStatistics() = default;
    // Loads its layout, shaders and font.
    virtual void Init() = 0;
    virtual void SetColor(uint32_t colour) = 0;
    // Opens the score table for that many players, with the message (the game-over text).
    virtual void SetPlayers(int players, const char* message) = 0;
    // Opens the server-information dialog with the text.
    virtual void SetServerInfo(const char* text) = 0;
    virtual void DrawMenu() = 0;
};

// Makes a new overlay, or null; null while the menus have not set it.
typedef cStatistics* (*tCreateStatistics)();
inline tCreateStatistics g_createStatistics = nullptr;

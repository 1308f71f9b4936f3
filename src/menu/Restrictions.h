#pragma once
// What the multiplayer dialogs share about a server's restriction block (four 128-bit masks:
// weapons of team 0 or of a game without teams, weapons of team 1, models of team 0 or of a game
// without teams, models of team 1), and the scrolled panel their rows stand in. The block comes
// from the network or the profile: every index is checked here, never trusted.

#include "menu/Profile.h"

#include <cstdint>

class cDialog;
class cWnd;
class cWndScroller;

inline constexpr int kRestrictionBits = 128;

// The masks a team reads: teams 0 and 3 (the Game) masks 0 and 2, team 1 masks 1 and 3; every
// other team none (-1).
inline void RestrictionMasksOfTeam(int team, int* weaponMask, int* modelMask)
{
    const int w = team == 0 || team == 3 ? 0 : team == 1 ? 1 : -1;
    if (weaponMask)
        *weaponMask = w;
    if (modelMask)
        *modelMask = w < 0 ? -1 : w + 2;
}

// Bit n of a mask: bit 31 - n % 32 of word n / 32. False for a mask outside 0..3 and for an
// index outside 0..127.
inline bool TestBit(const tRestrictions& block, int mask, int n)
{
    if (mask < 0 || mask > 3 || n < 0 || n >= kRestrictionBits)
        return false;
    return (block.masks[mask][n / 32] >> (31 - n % 32)) & 1u;
}

// The game-data weapon index of the n-th (from 0) weapon of a class whose bit the mask sets,
// among the first 128 weapons; -1 when there is none (or no game data).
int FindIndexForSelectedWeapon(const tRestrictions& block, int weaponMask, int n, int weaponClass);

// The scrolled panel of the restriction and lobby dialogs: a vertical bar only, the skin's bars,
// the dialog's colour, text look (font 1, 0.6); added to the dialog. Menu units.
cWndScroller* PrjAddStandardPanel(cDialog* dialog, float x, float y, float width, float height,
                                  int id, float step);
// The check look of the restriction panels (18 x 18 boxes of skin texture 11, no caption) with
// the style given, the menu's check sound, and the text look (font 1, 0.5).
void PrjDefineRestrictionLooks(cDialog* dialog, cWndScroller* panel, int checkStyle);
// The width of a text in one of the toolkit's fonts at a size (0 without the font).
float PrjTextWidth(cWnd* window, int font, float size, const char* text);
// A static text of a font, size and colour (no background) at (x, y) in the dialog.
class cStaticText* PrjAddText(cDialog* dialog, int font, float size, uint32_t colour, float x,
                              float y, const char* text);
// A picture of a skin image set, white, in the dialog (menu units).
class cImage* PrjAddImage(cDialog* dialog, float x, float y, float width, float height, int tex);
// Replaces a button's caption text, keeping where it was placed.
void PrjChangeCaption(class cButton* button, const char* caption);

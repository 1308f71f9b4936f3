#pragma once
// What every dialog of the older twin dialog set shares: where a box lands in the 640 x 480
// frame, the standard widgets its screens are built from (buttons, texts, lines, the tool-tip
// window), the way up to the menu host, and the current saved game's level block as the profile
// file lays it out (3942 ints a level).
//
// Positions are menu units unless a name says pixels. Nothing here keeps a pointer: the host is
// found again at every use. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

struct tGameLevel;
class cButton;
class cDialog;
class cImage;
class cStaticText;
class cToolTip;
class cWnd;

// --- the saved game's level block, by int index ---
inline constexpr int kLegacyLevelBlockInts = 3942;
inline constexpr int kLegacyAgentBlock = 1350; // + 20 x the character's index
inline constexpr int kLegacyAgentBlockInts = 20;
inline constexpr int kLegacyCharacters = 128;   // agent blocks a level keeps
inline constexpr int kLegacyEscapeZones = 3910; // + the floor
inline constexpr int kLegacyEscapeFloors = 32;  // floors past these keep no choice

// The boards' "Agents places left < n >" line: made under the owner at x on first use, then
// given the count; Change only gives the count to a line that exists.
void LegacySetPlacesLeft(cWnd* owner, cStaticText*& label, float x, int left);
void LegacyChangePlacesLeft(cStaticText* label, int left);

// The parent's screen position in menu units (its own position and its ancestors').
void LegacyParentPos(const cWnd* parent, float* x, float* y);
// A box of w x h centred in the frame, as a position relative to the parent: the half unit of an
// odd remainder is dropped before the parent's position is taken off.
void LegacyCentredPos(const cWnd* parent, float w, float h, float* x, float* y);
// A box at a fixed place (X, Y) of the frame, relative to the parent.
void LegacyFixedPos(const cWnd* parent, float X, float Y, float* x, float* y);

// The width of a text in the font at a size (the font's scales are set to the size first),
// taken as menu units; 0 for a font the list does not hold.
float LegacyTextWidth(cWnd* window, int font, float size, const char* text);

// The box frame and the flags most boxes share: image table 18 nine-sliced, the parent as owner,
// modal and on top, the frame colour 2. The Escape and Enter commands are the caller's.
void LegacyBoxLook(cDialog* box);
// The dialog's tool-tip window: font 1 at 0.7 on image table 24, text colour 4 on colour 1.
cToolTip* LegacyToolTip(cDialog* dialog);
// A standard button of the set posting code to the dialog.
cButton* LegacyButton(cDialog* dialog, float x, float y, float w, float h, const char* caption,
                      const char* toolTip, int code, int look = 0);
// The set's standard text colour.
inline constexpr uint32_t kLegacyWhite = 0xFFFAFAFA;
// A standard text in kLegacyWhite.
cStaticText* LegacyText(cDialog* dialog, int font, float size, float x, float y, const char* text);
// A text of font 0 at 0.5 centred in a dialog of the given width.
cStaticText* LegacyCentredText(cDialog* dialog, float dialogWidth, float y, const char* text);
// A vertical line of the skin's table 0: exactly 2 pixels wide, h menu units and one pixel high.
cImage* LegacyLine(cDialog* dialog, float x, float y, float h);

// The window without a parent above this one: the menu host. Never cached.
cWnd* LegacyRootWindow(cWnd* window);

// The current profile's current saved game's block of its current level, as ints; null without
// a profile, a saved game, or with a current level outside the saved game.
int32_t* LegacyCurrentLevelBlock();
// The game data's level record of an index, or null for an index outside the list (a profile
// from a bigger mod or a damaged file names levels the data does not have).
const tGameLevel* LegacyLevel(int index);
// The weapon list indices a comma list of short names names, in weapon list order for each name
// (exact, letter case kept; empty names skipped); the first `capacity` kept. Returns the count.
int LegacyMatchWeapons(const char* list, int* indices, int capacity);
// The player's own character: the first game-data character whose "id" is 1 and that has an
// agent block; -1 for none.
int LegacyPlayerCharacter();
// Writes a text over a button's caption in place, without laying it out again; nothing when the
// caption is shorter than the text.
void LegacyReplaceCaption(cButton* button, const char* text);
// The lines of a text file as a line reader with a 256-byte buffer gives them: a longer line
// comes in pieces of 255 characters; a carriage return before the line feed is dropped.
std::vector<std::string> LegacyTextLines(const char* text);

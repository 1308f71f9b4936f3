#pragma once
// What the in-game inventory and pick-item boxes share: the item cell (a radio button of the
// toolkit that carries the item's picture, and the counts the box keeps beside it), the
// classification of the server's item records into the four player cells, the maximum a cell
// holds, the pictures, the load of the player's cells and its text.
//
// The records come from the server (the item list messages), so every id is looked up and a
// missing weapon record only leaves a cell without picture, maximum or weight. Main thread only.

#include "objects/GameRecords.h"

#include <cstdint>

class cDialog;
class cGroup;
class cRadioButton;
struct tGameWeapon;

// One cell of a box. A weapon id of 0 or less counts as empty everywhere.
struct tItemCell
{
    cRadioButton* window;
    int bullets;
    int maxBullets;
    int ammoId;
    int weaponId;
    int owner; // 1 carried by the player, 0 lying on the ground
    int type;
    int shader; // the picture this cell took a reference on, -1 none
};

// An empty cell on no window.
tItemCell EmptyItemCell();

// Player cells: 0 primary, 1 sidearm, 2 first equipment, 3 second equipment.
inline constexpr int kItemPlayerCells = 4;
inline constexpr uint8_t kItemEmptyId = 0xFF;

// The game data's first weapon record with that "id", or null.
const tGameWeapon* ItemWeapon(int weaponId);
// "defaultBullets" of a primary or sidearm record, "bigpackBullets" of an equipment record; 0
// when no record of those types has the id.
int ItemFindMaxBullets(int weaponId);

// Picks the records of the four player cells: the last primary, the last sidearm, the first
// equipment and the last later equipment. index[k] is the record of cell k, -1 for none. Records
// marked empty (weapon id 0xFF) are no items.
void ItemClassify(const tItemInfo* records, int count, int index[kItemPlayerCells]);
// The cell takes the record's ids, counts and type; its maximum comes from the game data.
void ItemFillCell(tItemCell& cell, const tItemInfo& record);
// The record a cell reports: its ids, bullets and type with the given owner.
tItemInfo ItemRecordOf(const tItemCell& cell, int owner);
// An empty record (weapon id 0xFF).
tItemInfo ItemEmptyRecord();

// Gives each cell's window the picture of its weapon record, its id as the payload and its kind,
// or leaves the window empty when no record has the id. Releases the pictures the cells held.
void ItemLoadShaders(tItemCell* cells, int count);
void ItemReleaseShaders(tItemCell* cells, int count);

// The weight of a player cell in kilograms. A weapon loses the weight of its missing bullets,
// at its ammunition's weight a bullet; an ammunition record that is missing or packs no bullets
// weighs nothing a bullet, so the weapon weighs its own weight. An equipment item weighs its
// share of a full pack, or its whole weight when its record packs no bullets.
float ItemCellWeight(int cellIndex, const tItemCell& cell);
float ItemTotalWeight(const tItemCell* playerCells);

// The load text of the profile's unit ("%.1f lbs" at 2.205 a kilogram, else "%.1f kg") and its
// colour by weight (green below 5, yellow below 10, else red).
void ItemLoadText(float kilograms, char* text, int size, uint32_t* colour);
// Writes the load into the box's text of that id; nothing when the box has none.
void ItemUpdateLoadText(cDialog* box, int textId, float kilograms);

// A cell window in the group: image style 2 of the skin's table 22, an empty caption, drag and
// drop of the kind, the box as owner, the host's menu sounds 2 and 3, skin colour 1 in every
// state. code < 0: the cell sends no command.
cRadioButton* ItemMakeCell(cDialog* box, cGroup* group, float x, float y, int id, int kind,
                           const char* toolTip, int code);
// The cell group of the box: standard look on the skin's table 18.
cGroup* ItemMakeGroup(cDialog* box, float x, float y, float w, float h, int id, int code);
// The four player cells with their labels and the load text of that id, as both boxes have them.
void ItemMakePlayerRow(cDialog* box, tItemCell* cells, int groupId, const int cellIds[4], int code,
                       int loadTextId, const char* loadText);

// Ends a drag that is still running without a drop: a box opens with none, and a release that
// a window took for itself (a button) leaves none behind for the next box.
void ItemEndDrag();

// The screen rectangle test of a cell window (left and top inside); the offset of the point
// from the window's corner when it holds it.
bool ItemPointInCell(const tItemCell& cell, int x, int y, float* offsetX, float* offsetY);

// Draws a cell's bullets in font 1 at 0.8 of the interface scale, at (x, y) pixels from the
// window's corner; y < 0 puts them on the bottom edge.
void ItemDrawBullets(cDialog* box, const tItemCell& cell, float dx, float dy);

/*
 * Turns item records into the cells of an inventory box and back, and gives those cells their
 * pictures, weights and bullet counts. A cell joins the plain item data with the radio button that
 * shows it. Records are sorted into the four player places, copied into cells and then given
 * pictures; the weights are computed from the cells and end up in a coloured load text. Item
 * properties are looked up by weapon id in the global game data, and an id it does not know yields
 * no weight and no picture. The player's cells have a fixed order of primary, sidearm and two
 * equipment places, on which sorting, weighing and layout all depend.
 */
#include "menu/legacy/ItemCells.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "menu/Profile.h"
#include "menu/legacy/Legacy.h"
#include "objects/GameData.h"
#include "render/Font.h"
#include "render/ShaderManager.h"
#include "ui/Button.h"
#include "ui/CheckButton.h"
#include "ui/Dialog.h"
#include "ui/Group.h"
#include "ui/StaticText.h"

#include <cstdio>

// The values are given by position, so moving or adding a field in tItemCell changes what they
// mean.
tItemCell EmptyItemCell()
{
    return tItemCell{nullptr, 0, 0, 0, -1, 1, 0, -1};
}

// The id is not an index into the weapon table, hence the search. The result points into the game
// data and must not be freed; it is null for an unknown id or when no game data is loaded.
const tGameWeapon* ItemWeapon(int weaponId)
{
    if (!g_gameData)
        return nullptr;
    for (int w = 0; w < g_gameData->GetWeaponCount(); ++w)
        if (g_gameData->GetWeapon(w)->m_id == weaponId)
            return g_gameData->GetWeapon(w);
    return nullptr;
}

// Types 11 and 12 take the weapon's default load, type 14 the size of its pack. Other types and
// unknown ids give 0, which ItemCellWeight reads as an equipment item that is not counted in
// pieces.
int ItemFindMaxBullets(int weaponId)
{
    if (!g_gameData)
        return 0;
    for (int w = 0; w < g_gameData->GetWeaponCount(); ++w)
    {
        const tGameWeapon* weapon = g_gameData->GetWeapon(w);
        if (weapon->m_id != weaponId)
            continue;
        if (weapon->m_type == 11 || weapon->m_type == 12)
            return weapon->m_defaultBullets;
        if (weapon->m_type == 14)
            return weapon->m_bigpackBullets;
    }
    return 0;
}

// Writes for each player place the index of its record, or -1 for an empty place. Classes 14, 11,
// 14 give {1, -1, 0, 2}. With too many records of a class the last one wins, except that the first
// of class 14 keeps place 2. A null record array leaves all places at -1.
void ItemClassify(const tItemInfo* records, int count, int index[kItemPlayerCells])
{
    for (int k = 0; k < kItemPlayerCells; ++k)
        index[k] = -1;
    for (int i = 0; records && i < count; ++i)
    {
        if (records[i].m_type == kItemEmptyId)
            continue;
        switch (records[i].m_class)
        {
        case 11:
            index[0] = i;
            break;
        case 12:
            index[1] = i;
            break;
        case 14:
            if (index[2] < 0)
                index[2] = i;
            else
                index[3] = i;
            break;
        default:
            break;
        }
    }
}

// Copies the item data but leaves the window and the shader as they are, so ItemLoadShaders has to
// run afterwards for the picture to match the new item.
void ItemFillCell(tItemCell& cell, const tItemInfo& record)
{
    cell.weaponId = record.m_type;
    cell.ammoId = record.m_ammoKind;
    cell.bullets = record.m_amount;
    cell.owner = record.m_side;
    cell.type = record.m_class;
    cell.maxBullets = ItemFindMaxBullets(cell.weaponId);
}

tItemInfo ItemEmptyRecord()
{
    tItemInfo r{};
    r.m_type = kItemEmptyId;
    return r;
}

// The owner is passed in and replaces the one held by the cell. The ids are narrowed to one byte,
// so they must lie in 0 to 255; 256 would become 0. For an empty place ItemEmptyRecord makes the
// record.
tItemInfo ItemRecordOf(const tItemCell& cell, int owner)
{
    tItemInfo r{};
    r.m_ammoKind = uint8_t(cell.ammoId);
    r.m_amount = cell.bullets;
    r.m_type = uint8_t(cell.weaponId);
    r.m_class = uint8_t(cell.type);
    r.m_side = uint8_t(owner);
    return r;
}

void ItemReleaseShaders(tItemCell* cells, int count)
{
    for (int i = 0; i < count; ++i)
    {
        if (cells[i].shader >= 0 && shaderManager)
            shaderManager->DeleteShader(cells[i].shader);
        // Resetting the slot keeps a second call from releasing the same reference twice.
        cells[i].shader = -1;
    }
}

void ItemLoadShaders(tItemCell* cells, int count)
{
    GUARD("ItemLoadShaders");
    // Releasing first means a cell holds at most one shader reference, so this can be called again
    // after each change of the cells.
    ItemReleaseShaders(cells, count);
    for (int i = 0; i < count; ++i)
    {
        tItemCell& cell = cells[i];
        cRadioButton* window = cell.window;
        if (!window)
            continue;
        // The old picture and size are cleared before any early way out, so an emptied cell or one
        // with an unknown item does not go on showing its previous item.
        window->m_dragTex = EmptyTexStruct();
        window->m_dragWidth = window->m_dragHeight = 0.0f;
        if (cell.weaponId <= 0)
        {
            window->m_dragValue = -1;
            window->m_carried = 0;
            continue;
        }
        // An item the game data does not know keeps its place without a picture: dropping it
        // unasked would hand the server a loss the player never chose.
        window->m_dragValue = cell.weaponId;
        window->m_carried = 1;
        const tGameWeapon* weapon = ItemWeapon(cell.weaponId);
        if (!weapon)
            continue;
        if (shaderManager && weapon->m_shader[0])
        {
            shaderManager->BeginShadersLoad();
            cell.shader = shaderManager->LoadShader(weapon->m_shader);
            shaderManager->EndShadersLoad();
        }
        const float size = float(weapon->m_shaderTexture);
        window->m_dragTex.cell[0][0] = tImageCell{cell.shader, weapon->m_shaderTexture, size, size};
        window->m_dragKind = weapon->m_type;
        // Leaves one layout unit free on each side, scaled to the screen: at scale 1 a window 46
        // wide gets a picture 44 wide.
        window->m_dragWidth = float(window->m_width) - 2.0f * g_uiScaleX;
        window->m_dragHeight = float(window->m_height) - 2.0f * g_uiScaleY;
    }
    UNGUARD;
}

float ItemCellWeight(int cellIndex, const tItemCell& cell)
{
    if (cell.weaponId <= 0)
        return 0.0f;
    const tGameWeapon* record = ItemWeapon(cell.weaponId);
    if (!record)
        return 0.0f;
    // The first two places hold guns, whose listed weight includes a full load, so the missing
    // bullets are taken off. With a gun of 3.0, a pack of 30 bullets weighing 0.6 and 10 of 30
    // bullets left, the result is 3.0 - 20 * 0.02 = 2.6. More bullets than the maximum add weight,
    // and the result does not fall below 0.
    if (cellIndex < 2)
    {
        const tGameWeapon* ammo = ItemWeapon(record->m_ammoType);
        const float perBullet = ammo && ammo->m_bigpackBullets > 0
                                    ? ammo->m_weight / float(ammo->m_bigpackBullets)
                                    : 0.0f;
        // The server's counts may lie anywhere: the difference is taken wide.
        const float missing = float(double(cell.maxBullets) - double(cell.bullets));
        const float load = record->m_weight - missing * perBullet;
        return load < 0.0f ? 0.0f : load;
    }
    if (cell.maxBullets == 0 || record->m_bigpackBullets <= 0)
        return record->m_weight;
    // Equipment weighs by the piece: a pack of 3 that weighs 1.2 counts 0.8 with 2 pieces left.
    return record->m_weight / float(record->m_bigpackBullets) * float(cell.bullets);
}

// Expects kItemPlayerCells cells in the player order, because the position decides whether a cell
// is weighed as a gun or as equipment.
float ItemTotalWeight(const tItemCell* playerCells)
{
    float load = 0.0f;
    for (int i = 0; i < kItemPlayerCells; ++i)
        load += ItemCellWeight(i, playerCells[i]);
    return load;
}

// The colour steps at 5 and 10 are compared in kilograms whatever unit is shown, so 4.9 kg reads
// "10.8 lbs" and still gets the first colour, while exactly 5.0 gets the second.
void ItemLoadText(float kilograms, char* text, int size, uint32_t* colour)
{
    if (g_profile && g_profile->options.usMeasuringUnits == 1)
        snprintf(text, size_t(size), "%.1f lbs", double(kilograms * 2.205f));
    else
        snprintf(text, size_t(size), "%.1f kg", double(kilograms));
    *colour = kilograms < 5.0f ? 0xFF45DC90u : kilograms < 10.0f ? 0xFFFFF799u : 0xFFFF0000u;
}

void ItemUpdateLoadText(cDialog* box, int textId, float kilograms)
{
    GUARD("ItemUpdateLoadText");
    // A missing id and a window of another type both give null here, and the box is then left
    // unchanged.
    cStaticText* text = dynamic_cast<cStaticText*>(box->FindChildrenWithId(textId));
    if (!text)
        return;
    char line[64];
    uint32_t colour = 0;
    ItemLoadText(kilograms, line, int(sizeof line), &colour);
    text->SetWndColor(colour, uint32_t(-1));
    text->ChangeTextTo(line);
    UNGUARD;
}

cGroup* ItemMakeGroup(cDialog* box, float x, float y, float w, float h, int id, int code)
{
    GUARD("ItemMakeGroup");
    cGroup* group = SNEW cGroup(box);
    group->SetWnd(x, y, w, h, id);
    group->SetStandard();
    group->SetImage(0, box->GetTex(18), 1);
    if (code >= 0)
        group->SetCommand(code, UI_EVENT_COMMAND, box);
    return group;
    UNGUARD;
}

// The kind is what the cell gives to SetDragDrop; the player row uses 11, 12 and 14, the same
// numbers as the record classes. The cell is not added to the group here, so the caller has to do
// it. A negative code leaves the cell without a command.
cRadioButton* ItemMakeCell(cDialog* box, cGroup* group, float x, float y, int id, int kind,
                           const char* toolTip, int code)
{
    GUARD("ItemMakeCell");
    cRadioButton* cell = SNEW cRadioButton(group);
    cell->SetWnd(x, y, 46, 46, id);
    cell->SetImage(2, box->GetTex(22), 1);
    cell->SetButton("", 0, 0.5f, 1, 0xFFFAFAFA, 0xFFFAFAFA, 0xFFFAFAFA, 0xFFFAFAFA);
    cell->SetDragDrop(3, kind, -1);
    cell->SetDlgParent(box);
    cell->SetSound(1, box->GetSound(2));
    cell->SetSound(2, box->GetSound(3));
    cell->SetToolTipText(toolTip);
    const uint32_t c1 = box->GetColor(1, -1);
    cell->SetWndColor(c1, c1, c1, c1);
    if (code >= 0)
        cell->SetCommand(code, UI_EVENT_COMMAND, box);
    return cell;
    UNGUARD;
}

void ItemMakePlayerRow(cDialog* box, tItemCell* cells, int groupId, const int cellIds[4], int code,
                       int loadTextId, const char* loadText)
{
    GUARD("ItemMakePlayerRow");
    cImage* back = SNEW cImage(box);
    back->SetWnd(36, 29, 361, 129, -1);
    back->SetStandard("", 0);
    back->SetWndColor(box->GetColor(1, -1));
    cGroup* group = ItemMakeGroup(box, 36, 29, 361, 129, groupId, code);
    static const struct
    {
        // The entries stand in the same order as the places ItemClassify fills, and cellIds must
        // follow it too.
        float x;
        int kind;
        const char* toolTip;
    } kCells[kItemPlayerCells] = {{35, 11, "Primary weapon"},
                                  {116, 12, "Sidearm weapon"},
                                  {197, 14, "First equipment"},
                                  {268, 14, "Second equipment"}};
    for (int k = 0; k < kItemPlayerCells; ++k)
        cells[k].window = ItemMakeCell(box, group, kCells[k].x, 40, cellIds[k], kCells[k].kind,
                                       kCells[k].toolTip, code);
    for (int k = 0; k < kItemPlayerCells; ++k)
        group->AddChild(cells[k].window);
    group->SetActive(cells[0].window);
    LegacyText(box, 1, 0.8f, 68, 120, "Primary");
    LegacyText(box, 1, 0.8f, 150, 120, "Sidearm");
    LegacyText(box, 1, 0.8f, 260, 120, "Equipment");
    LegacyText(box, 1, 0.8f, 55, 47, "Inventory");
    LegacyText(box, 1, 0.8f, 230, 47, "Load");
    cStaticText* load = LegacyText(box, 1, 0.8f, 305, 47, loadText);
    // The id lets ItemUpdateLoadText find this text again when the load changes.
    load->m_id = loadTextId;
    UNGUARD;
}

void ItemEndDrag()
{
    g_dragDrop.active = 0;
    g_dragDrop.iconShown = 0;
    g_dragDrop.kind = -1;
    g_dragDrop.value = -1;
}

// The left and top edges belong to the cell, the right and bottom ones do not, so a point between
// two touching cells hits just one: a cell at 100 that is 46 wide takes 145 but not 146. The
// offsets are written on a hit alone.
bool ItemPointInCell(const tItemCell& cell, int x, int y, float* offsetX, float* offsetY)
{
    if (!cell.window)
        return false;
    float gx, gy;
    cell.window->GetGlobalPos(&gx, &gy);
    const float px = float(x), py = float(y);
    if (px < gx || py < gy || px >= gx + cell.window->m_width || py >= gy + cell.window->m_height)
        return false;
    *offsetX = px - gx;
    *offsetY = py - gy;
    return true;
}

void ItemDrawBullets(cDialog* box, const tItemCell& cell, float dx, float dy)
{
    cFont* font = box->GetFont(1);
    if (!font || !cell.window)
        return;
    // The scale is set before the position is worked out, because the bottom alignment below uses
    // it.
    font->m_fScaleX = 0.8f * g_uiScaleX;
    font->m_fScaleY = 0.8f * g_uiScaleY;
    font->m_colour = 0xFFFAFAFA;
    float x, y;
    cell.window->GetGlobalPos(&x, &y);
    x += dx;
    // A negative dy asks for the bottom of the cell, 2 pixels above its edge: a window 46 high and
    // a font of 10 at scale 0.8 give 46 - 2 - 8 = 36. Otherwise dy is the distance from the top.
    y += dy < 0.0f ? float(cell.window->m_height) - 2.0f - font->m_fCellHeight * font->m_fScaleY
                   : dy;
    char text[16];
    snprintf(text, sizeof text, "%d", cell.bullets);
    font->Text(x, y, text);
}

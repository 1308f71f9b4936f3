/*
 * Places boxes in the 640 x 480 frame, builds the set's small widgets and looks up saved-game and
 * game-data records. Box placement goes through LegacyParentPos, which turns the parent's pixel
 * position into menu units to subtract. The widget makers give each new window the dialog as its
 * parent, set its look and return it for further setup. The lookups read g_profile and g_gameData
 * afresh on each call and answer null, 0 or -1 when there is nothing to find.
 */
#include "menu/legacy/Legacy.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "menu/Profile.h"
#include "objects/GameData.h"
#include "render/Font.h"
#include "ui/Button.h"
#include "ui/Dialog.h"
#include "ui/StaticText.h"

#include <cstdio>
#include <cstring>
#include <utility>

// LegacyCurrentLevelBlock casts a level to ints, so a size change must stop the build. The offsets
// fill the block exactly: 1350 + 128 x 20 = 3910, where the escape floors start, and 3910 + 32 =
// 3942.
static_assert(sizeof(tLevelProgress) == kLegacyLevelBlockInts * 4,
              "the level block the set addresses by int is the profile file's");

// Divides pixels by the interface scale: 300 pixels at scale 2 give 150 units. A scale of 0 leaves
// the pixels undivided, and a null parent gives 0, 0.
void LegacyParentPos(const cWnd* parent, float* x, float* y)
{
    float gx = 0.0f, gy = 0.0f;
    if (parent)
        parent->GetGlobalPos(&gx, &gy);
    *x = g_uiScaleX != 0.0f ? gx / g_uiScaleX : gx;
    *y = g_uiScaleY != 0.0f ? gy / g_uiScaleY : gy;
}

// With w = 301 the remainder 339 halves to 169; under a parent at x = 20 the result is 149.
void LegacyCentredPos(const cWnd* parent, float w, float h, float* x, float* y)
{
    float px, py;
    LegacyParentPos(parent, &px, &py);
    *x = float(int(640.0f - w) / 2) - px;
    *y = float(int(480.0f - h) / 2) - py;
}

void LegacyFixedPos(const cWnd* parent, float X, float Y, float* x, float* y)
{
    float px, py;
    LegacyParentPos(parent, &px, &py);
    *x = X - px;
    *y = Y - py;
}

float LegacyTextWidth(cWnd* window, int font, float size, const char* text)
{
    GUARD("LegacyTextWidth");
    cFont* f = window ? window->GetFont(font) : nullptr;
    if (!f || !text)
        return 0.0f;
    // The scales stay on the font after the call, so code that uses this font next must not count
    // on its earlier size.
    f->m_fScaleX = size;
    f->m_fScaleY = size;
    return f->GetTextWidth(text);
    UNGUARD;
}

void LegacyBoxLook(cDialog* box)
{
    GUARD("LegacyBoxLook");
    box->SetImage(0, box->GetTex(18), 1);
    box->SetDlgParent(box->m_parent);
    box->m_modal = 1;
    box->m_stayOnTop = 1;
    box->SetWndColor(box->GetColor(2, -1));
    UNGUARD;
}

cToolTip* LegacyToolTip(cDialog* dialog)
{
    GUARD("LegacyToolTip");
    cToolTip* tip = SNEW cToolTip(dialog);
    tip->SetWnd(0, 0, 0, 24, -1);
    tip->SetImage(0, dialog->GetTex(24), 1);
    tip->SetToolTip(1, 0.7f);
    tip->SetWndColor(dialog->GetColor(4, -1), dialog->GetColor(1, -1));
    dialog->m_toolTipWnd = tip;
    return tip;
    UNGUARD;
}

cButton* LegacyButton(cDialog* dialog, float x, float y, float w, float h, const char* caption,
                      const char* toolTip, int code, int look)
{
    GUARD("LegacyButton");
    cButton* b = SNEW cButton(dialog);
    b->SetWnd(x, y, w, h, -1);
    b->SetStandard(toolTip, look);
    // Equal colours for each state keep the caption from changing shade; the window colours below
    // do the same.
    b->SetButton(caption, 0, 0.5f, 1, 0xFFFAFAFA, 0xFFFAFAFA, 0xFFFAFAFA, 0xFFFAFAFA);
    b->SetCommand(code, 1, dialog);
    const uint32_t c = dialog->GetColor(1, -1);
    b->SetWndColor(c, c, c, c);
    return b;
    UNGUARD;
}

cStaticText* LegacyText(cDialog* dialog, int font, float size, float x, float y, const char* text)
{
    GUARD("LegacyText");
    cStaticText* t = SNEW cStaticText(dialog);
    t->SetText(font, size, 0);
    t->SetWndColor(0xFFFAFAFA, uint32_t(-1));
    t->Text(x, y, text ? text : "");
    t->SetStandard();
    return t;
    UNGUARD;
}

cStaticText* LegacyCentredText(cDialog* dialog, float dialogWidth, float y, const char* text)
{
    // Measured with the same font and size the text is made with; change both together. A width of
    // 100 in a dialog of 300 puts x at 100, and a text wider than the dialog gets a negative x.
    const float width = LegacyTextWidth(dialog, 0, 0.5f, text);
    return LegacyText(dialog, 0, 0.5f, (dialogWidth - width) * 0.5f, y, text);
}

cImage* LegacyLine(cDialog* dialog, float x, float y, float h)
{
    GUARD("LegacyLine");
    cImage* line = SNEW cImage(dialog);
    line->SetWnd(x, y, 2, h, -1);
    // Must follow SetWnd, because this size is in pixels and replaces the scaled one: h = 100 at
    // scale 1.5 gives 151 pixels.
    line->SetSize(2.0f, h * g_uiScaleY + 1.0f);
    line->SetImage(0, dialog->GetTex(0), 0);
    line->m_style = 0;
    line->SetDlgParent(dialog);
    dialog->AddChild(line);
    return line;
    UNGUARD;
}

cWnd* LegacyRootWindow(cWnd* window)
{
    cWnd* w = window;
    // A window without a parent is its own root, and null gives null.
    while (w && w->m_parent.Get())
        w = w->m_parent.Get();
    return w;
}

int32_t* LegacyCurrentLevelBlock()
{
    cProfileGame* game = g_profile ? g_profile->GetCurrentGame() : nullptr;
    // The level number comes from the saved game, so it is checked before it indexes the levels.
    if (!game || game->currentLevel < 0 || game->currentLevel >= kProfileLevels)
        return nullptr;
    // Points into the live saved game, not a copy: writes through it change the profile in memory.
    return reinterpret_cast<int32_t*>(&game->levels[game->currentLevel]);
}

const tGameLevel* LegacyLevel(int index)
{
    return g_gameData && index >= 0 && index < g_gameData->GetLevelCount()
               ? g_gameData->GetLevel(index)
               : nullptr;
}

void LegacySetPlacesLeft(cWnd* owner, cStaticText*& label, float x, int left)
{
    GUARD("LegacySetPlacesLeft");
    // The label is the caller's own pointer, taken by reference. It must start as null so that the
    // first call makes the line and later calls reuse it.
    if (!label)
    {
        label = SNEW cStaticText(owner);
        label->SetText(1, 0.8f, 0);
        label->SetWndColor(0xFFFAFAFA, uint32_t(-1));
        owner->AddChild(label);
    }
    char text[64];
    snprintf(text, sizeof text, "Agents places left < %i >", left);
    label->Text(x, 260, text);
    UNGUARD;
}

void LegacyChangePlacesLeft(cStaticText* label, int left)
{
    GUARD("LegacyChangePlacesLeft");
    if (!label)
        return;
    char text[64];
    snprintf(text, sizeof text, "Agents places left < %i >", left);
    label->ChangeTextTo(text);
    UNGUARD;
}

// A name shared by several weapons yields each of their indices, and a name listed twice yields
// its indices twice. Spaces count as part of a name.
int LegacyMatchWeapons(const char* list, int* indices, int capacity)
{
    int count = 0;
    if (!list || !g_gameData)
        return 0;
    const int weapons = g_gameData->GetWeaponCount();
    const char* p = list;
    while (*p)
    {
        const char* end = strchr(p, ',');
        const size_t length = end ? size_t(end - p) : strlen(p);
        for (int w = 0; length > 0 && w < weapons; ++w)
        {
            const char* name = g_gameData->GetWeapon(w)->m_shortName;
            // The length test is needed because strncmp alone would accept a longer name that
            // merely starts with the piece, as "AB" does in "ABC".
            if (strlen(name) == length && strncmp(name, p, length) == 0 && count < capacity)
                indices[count++] = w;
        }
        p += length;
        if (*p == ',')
            ++p;
    }
    return count;
}

int LegacyPlayerCharacter()
{
    if (!g_gameData)
        return -1;
    // The result is a list index, not the "id". Stopping at kLegacyCharacters keeps it usable as
    // an agent block number.
    for (int a = 0; a < g_gameData->GetCharacterCount() && a < kLegacyCharacters; ++a)
        if (g_gameData->GetCharacter(a)->m_id == 1)
            return a;
    return -1;
}

void LegacyReplaceCaption(cButton* button, const char* text)
{
    if (!button || !button->m_caption || !text || strlen(button->m_caption) < strlen(text))
        return;
    // Copies no terminator, so the caption keeps its length and any characters past the text.
    memcpy(button->m_caption, text, strlen(text));
}

std::vector<std::string> LegacyTextLines(const char* text)
{
    std::vector<std::string> lines;
    for (const char* p = text; p && *p;)
    {
        size_t n = 0;
        // A line of 300 characters comes out as pieces of 255 and 45. A blank line gives an empty
        // string, while a line feed at the very end adds no further line.
        while (p[n] && p[n] != '\n' && n < 255)
            ++n;
        std::string piece(p, n);
        if (!piece.empty() && piece.back() == '\r')
            piece.pop_back();
        lines.push_back(std::move(piece));
        p += n;
        if (*p == '\n')
            ++p;
    }
    return lines;
}

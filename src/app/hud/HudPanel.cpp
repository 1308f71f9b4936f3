// The weapon and status panel in the bottom-right corner: the setters that turn the player's
// values into the panel's texts and the grenade flags, the framed panel and the status icon.
#include "app/hud/Hud.h"
#include "app/hud/HudInternal.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "objects/GameData.h"
#include "render/Font.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
// The weapon id that stands for empty hands. SetFireMode and SetAmmo blank their texts while it is
// set.
constexpr int kNoWeapon = 255;
// What the panel's texts keep of a name from the game data.
constexpr size_t kNameLimit = HUD_PANEL_TEXT - 1;

// The first weapon of the game data with the id, in the order of definition.
const tGameWeapon* FindWeapon(int id)
{
    if (!g_gameData)
        return nullptr;
    for (int i = 0; i < g_gameData->GetWeaponCount(); ++i)
    {
        const tGameWeapon* weapon = g_gameData->GetWeapon(i);
        if (weapon && weapon->m_id == id)
            return weapon;
    }
    return nullptr;
}

// One channel of the status tint: 255 times the value, the value kept within 0 to 1.
uint32_t Channel(float value)
{
    // Clamping comes before the conversion, since a negative float cannot be converted to an
    // unsigned type. A value of 0.5 gives 127.
    return uint32_t(255.0f * std::clamp(value, 0.0f, 1.0f));
}
} // namespace

int cHud::IsGrenade(int id)
{
    return id == 30 || id == 31 || id == 32 ? 1 : 0;
}

// Has to run before SetFireMode and SetAmmo for the same player data, because they read the weapon
// id and the grenade flag set here.
void cHud::SetWeapon(int id)
{
    GUARD("cHud::SetWeapon");
    if (id == kNoWeapon)
    {
        m_nWeapon = kNoWeapon;
        m_szWeapon[0] = 0;
        m_szAmmoName[0] = 0;
        m_nCrossStyle = 3;
        m_bIsGrenade = 0;
        return;
    }
    // The names are looked up only when the id changes, so a repeated call with the same id keeps
    // an ammunition name that SetCustom has written since.
    if (id != m_nWeapon)
    {
        // These texts remain if the game data has no weapon with this id.
        strcpy(m_szWeapon, "unknown");
        strcpy(m_szAmmoName, "unknown");
        m_nWeapon = id;
        if (const tGameWeapon* weapon = FindWeapon(id))
        {
            hud::CopyText(m_szWeapon, sizeof m_szWeapon, weapon->m_shortName,
                          sizeof weapon->m_shortName, kNameLimit);
            hud::CopyText(m_szAmmoName, sizeof m_szAmmoName, weapon->m_ammo, sizeof weapon->m_ammo,
                          kNameLimit);
            m_nCrossStyle = weapon->m_crosshair;
        }
        // Choosing a grenade only marks the throw ready. Arming it is left to SetAmmo, once a
        // grenade is in hand. Any other weapon withdraws both flags.
        if (IsGrenade(id))
            m_bThrowReady = 1;
        else
        {
            m_bThrowReady = 0;
            m_bThrowArmed = 0;
        }
    }
    m_bIsGrenade = IsGrenade(m_nWeapon);
    UNGUARD;
}

void cHud::SetFireMode(int mode)
{
    GUARD("cHud::SetFireMode");
    if (m_nWeapon == kNoWeapon)
    {
        // A mode of -1 differs from the modes named below, so the text is built again once a
        // weapon is back in hand.
        m_nFireMode = -1;
        m_szFireMode[0] = 0;
        return;
    }
    // Mode 0 is not skipped when unchanged, because its word depends on the weapon: a switch from
    // a rifle to a grenade keeps mode 0 but turns SINGLE into THROW.
    if (mode == m_nFireMode && mode != 0)
        return;
    m_nFireMode = mode;
    switch (mode)
    {
    case 0:
        strcpy(m_szFireMode, m_bIsGrenade ? "THROW" : "SINGLE");
        break;
    case 1:
        strcpy(m_szFireMode, "BURST");
        break;
    case 2:
        strcpy(m_szFireMode, "AUTO");
        break;
    case 3:
        strcpy(m_szFireMode, "ROLL");
        break;
    case 253:
        strcpy(m_szFireMode, "LOAD BUCK");
        break;
    case 254:
        strcpy(m_szFireMode, "LOAD SLUG");
        break;
    default:
        // Any other number is shown as a countdown, so mode 5 reads "Detonate in 5".
        snprintf(m_szFireMode, sizeof m_szFireMode, "Detonate in %i", mode);
        break;
    }
    UNGUARD;
}

// For a grenade the first count also drives the throw flags: 0 marks the throw ready, and 1 arms
// it if it is ready and has been released. The flag from SetWeapon decides whether this applies.
void cHud::SetAmmo(int first, int second)
{
    GUARD("cHud::SetAmmo");
    m_nAmmo[0] = first;
    m_nAmmo[1] = second;
    if (first == 0 && m_bIsGrenade)
        m_bThrowReady = 1;
    else if (first == 1 && m_bIsGrenade && m_bThrowReady && m_bThrowReleased)
        m_bThrowArmed = 1;
    if (m_nWeapon == kNoWeapon)
        m_szAmmo[0] = 0;
    else
        snprintf(m_szAmmo, sizeof m_szAmmo, "%i/%i", first, second);
    UNGUARD;
}

void cHud::SetHealth(float health)
{
    GUARD("cHud::SetHealth");
    // The health is a byte of the player data; anything that is no whole-number range value
    // is refused rather than converted.
    if (!(health > -2147483648.0f && health < 2147483648.0f))
    {
        LogPrintf(LOG_APP, "HUD: health %f ignored\n", double(health));
        return;
    }
    // The fraction is cut off, and the result 0 leads into the death handling below.
    m_nHealth = int(health);
    if (m_nHealth != 0)
        return;
    m_bThrowReleased = 1;
    if (m_bThrowing)
    {
        // The flags are cleared after StopThrowing, so they end at 0 whatever that call leaves in
        // them.
        StopThrowing();
        m_bThrowArmed = 0;
        m_bThrowReady = 0;
    }
    // Dropping the weapon also resets the stored id, so the same weapon taken up again after a
    // respawn counts as a change and has its texts looked up anew.
    SetWeapon(kNoWeapon);
    UNGUARD;
}

// A type outside 0 to 3 keeps the text shown before, and the range test also guards the table
// index.
void cHud::SetArmorType(int type)
{
    static const char* const kNames[4] = {"NONE", "LIGHT", "MEDIUM", "HEAVY"};
    if (type >= 0 && type <= 3)
        strcpy(m_szArmor, kNames[type]);
}

// States 1 and 2 replace the ammunition name, but only on a change of state, while 3 and 4 switch
// m_bMayThrow on and off. The state is stored in each case, so the sequence 1, 3, 1 writes the
// name twice.
void cHud::SetCustom(int state)
{
    if (state == 1 && m_nCustom != 1)
        strcpy(m_szAmmoName, "12 GA Buck");
    else if (state == 2 && m_nCustom != 2)
        strcpy(m_szAmmoName, "12 GA Slug");
    else if (state == 3)
        m_bMayThrow = 1;
    else if (state == 4)
        m_bMayThrow = 0;
    m_nCustom = state;
}

// Stores the icon's place in its texture in texels, with size as the texture's side. DrawPlayer
// divides by it: an x of 64 in a texture of 256 becomes 0.25.
void cHud::SetPlayerStatus(float x, float y, float width, float height, int size)
{
    m_statusRect[0] = x;
    m_statusRect[1] = y;
    m_statusRect[2] = width;
    m_statusRect[3] = height;
    m_nStatusSize = size;
}

// Works out the panel rectangle that DrawFrame and DrawPlayer read, so it has to run before
// DrawPlayer for the icon to sit on the current panel.
void cHud::DrawWeapons()
{
    GUARD("cHud::DrawWeapons");
    if (!render)
        return;
    m_panel[2] = m_sx * 113.0f;
    m_panel[3] = m_sy * 60.0f;
    // One pixel is left free at the right and bottom edges. On a screen 640 wide with m_sx at 1
    // the panel starts at 640 - 113 - 1 = 526.
    m_panel[0] = hud::ScreenWidth() - m_panel[2] - 1.0f;
    m_panel[1] = hud::ScreenHeight() - m_panel[3] - 1.0f;
    DrawFrame();
    if (!m_pFont)
        return;
    cFont& font = *m_pFont;
    font.m_colour = hud::kPanelText;
    const float x = m_panel[0] + m_sx * 11.0f;
    struct tLine
    {
        const char* m_text;
        float m_offset, m_scale;
    };
    // Each line gives its text, its distance from the panel's top and its font scale, both in
    // layout units that m_sx and m_sy turn into pixels.
    const tLine lines[4] = {{m_szAmmo, 9.0f, 0.9f},
                            {m_szFireMode, 22.0f, 0.7f},
                            {m_szWeapon, 33.0f, 0.7f},
                            {m_szAmmoName, 43.0f, 0.7f}};
    for (const tLine& line : lines)
    {
        font.m_fScaleX = m_sx * line.m_scale;
        font.m_fScaleY = m_sy * line.m_scale;
        font.Text(x, m_panel[1] + m_sy * line.m_offset, line.m_text);
    }
    // The armour class, centred under the status icon.
    font.m_fScaleX = m_sx * 0.7f;
    font.m_fScaleY = m_sy * 0.7f;
    const float width = font.GetTextWidth(m_szArmor);
    // The 80 and 16 match the icon's left edge and width in DrawPlayer and must change with them.
    // A text wider than 16 units sticks out equally on both sides.
    font.Text(m_panel[0] + m_sx * 80.0f + (m_sx * 16.0f - width) * 0.5f, m_panel[1] + m_sy * 45.0f,
              m_szArmor);
    UNGUARD;
}

// Builds the frame from nine sprites numbered row by row. The corners keep their size of 21 units
// while the edges and the middle stretch: a panel of 113 by 60 leaves a middle of 71 by 18.
void cHud::DrawFrame()
{
    GUARD("cHud::DrawFrame");
    if (!render)
        return;
    const float x = m_panel[0], y = m_panel[1];
    const float cw = m_sx * 21.0f, ch = m_sy * 21.0f;
    const float x2 = x + m_panel[2], y2 = y + m_panel[3];
    const int* s = m_nCapsuleShaders;
    hud::Sprite(x, y, x + cw, y + ch, s[0], hud::kWhite);
    hud::Sprite(x2 - cw, y, x2, y + ch, s[2], hud::kWhite);
    hud::Sprite(x, y2 - ch, x + cw, y2, s[6], hud::kWhite);
    hud::Sprite(x2 - cw, y2 - ch, x2, y2, s[8], hud::kWhite);
    hud::Sprite(x + cw, y, x2 - cw, y + ch, s[1], hud::kWhite);
    hud::Sprite(x + cw, y2 - ch, x2 - cw, y2, s[7], hud::kWhite);
    hud::Sprite(x, y + ch, x + cw, y2 - ch, s[3], hud::kWhite);
    hud::Sprite(x2 - cw, y + ch, x2, y2 - ch, s[5], hud::kWhite);
    hud::Sprite(x + cw, y + ch, x2 - cw, y2 - ch, s[4], hud::kWhite);
    UNGUARD;
}

void cHud::DrawPlayer()
{
    GUARD("cHud::DrawPlayer");
    if (!render)
        return;
    // The tint runs from red through yellow to green. Health 25 gives red 1 and green 0.5, 50
    // gives both at 1, 75 gives red 0.5 and green 1, and 100 gives pure green. Above 100 red goes
    // negative, which Channel clamps to 0.
    float red = 1.0f, green = 0.0f;
    if (m_nHealth >= 50)
    {
        red = 1.0f - float(m_nHealth - 50) * 0.02f;
        green = 1.0f;
    }
    else if (m_nHealth >= 1)
        green = float(m_nHealth) * 0.02f;
    const uint32_t tint = 0xFF000000u | Channel(red) << 16 | Channel(green) << 8;

    tRenderRect rect;
    rect.x0 = m_panel[0] + m_sx * 80.0f;
    rect.y0 = m_panel[1] + m_sy * 8.0f;
    rect.x1 = rect.x0 + m_sx * 16.0f;
    rect.y1 = rect.y0 + m_sy * 35.0f;
    const float size = float(m_nStatusSize);
    tTextureRect uv;
    uv.uL = m_statusRect[0] / size;
    uv.vT = m_statusRect[1] / size;
    uv.uR = m_statusRect[0] / size + m_statusRect[2] / size;
    uv.vB = m_statusRect[1] / size + m_statusRect[3] / size;
    render->DrawSprite(rect, uv, m_nStatusShader, tint);

    if (showHealth && m_pFont)
    {
        cFont& font = *m_pFont;
        font.m_fScaleX = 0.7f;
        font.m_fScaleY = 0.7f;
        char text[32];
        snprintf(text, sizeof text, "Health %i", m_nHealth);
        // Right-aligned with a margin of 20 pixels, so the text grows to the left as the number
        // gets longer.
        const float x = hud::ScreenWidth() - font.GetTextWidth(text) - 20.0f;
        const float y = m_panel[1] - font.m_fScaleY * font.m_fCellHeight - 10.0f;
        DrawShadowText(x, y, hud::kPanelText, text);
    }
    UNGUARD;
}

// Black first, then the colour one pixel right and one pixel up.
void cHud::DrawShadowText(float x, float y, uint32_t colour, const char* text)
{
    // The font must exist, which the callers check. The scale is also theirs to set, and the font
    // keeps the given colour afterwards.
    m_pFont->m_colour = hud::kBlack;
    m_pFont->Text(x, y, text);
    m_pFont->m_colour = colour;
    m_pFont->Text(x + 1.0f, y - 1.0f, text);
}

// The single-player team panel (a column of boxes per agent: portrait, heart-beat trace,
// primary weapon, current order) and the level-map box.
#include "app/hud/Hud.h"
#include "app/hud/HudInternal.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "game/server/QVServer.h"
#include "menu/Profile.h"
#include "objects/GameData.h"
#include "objects/ai/ObjAgent.h"
#include "objects/ai/ObjTeam.h"
#include "objects/weapon/EntityWeapon.h"
#include "render/Font.h"
#include "render/ShaderManager.h"
#include "world/LevelMap.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
// Points are fractions of the trace box: x runs from 0 at the left to 1 at the right, and y from 0
// at the top to 1 at the bottom, with 0.5 as the resting line. The x values must rise from 0 to 1,
// because DrawHeartBeat looks for the one segment that holds the sweep position.
const tHeartBeatPoint kHealthy[] = {{0.0f, 0.5f},  {0.4f, 0.5f}, {0.45f, 0.8f}, {0.5f, 0.0f},
                                    {0.55f, 1.0f}, {0.6f, 0.5f}, {1.0f, 0.5f}};
// Two beats in one sweep, where the healthy trace has one.
const tHeartBeatPoint kWounded[] = {{0.0f, 0.5f},  {0.25f, 0.5f}, {0.3f, 0.8f},  {0.35f, 0.0f},
                                    {0.4f, 1.0f},  {0.45f, 0.5f}, {0.55f, 0.5f}, {0.6f, 0.8f},
                                    {0.65f, 0.0f}, {0.7f, 1.0f},  {0.75f, 0.5f}, {1.0f, 0.5f}};
// A single flat segment, which DrawHeartBeat splits at the head on each call.
const tHeartBeatPoint kDead[] = {{0.0f, 0.5f}, {1.0f, 0.5f}};

// Per kind (healthy, wounded, dead): the channels a trace lights, and its head's colour.
const uint32_t kTraceChannels[3] = {0x0000FF00, 0x00FFFF00, 0x00FF0000};

uint32_t TraceColour(int kind, float brightness)
{
    const uint32_t c = uint32_t(255.0f * std::clamp(brightness, 0.0f, 1.0f));
    return 0xFF000000u | ((c << 16 | c << 8 | c) & kTraceChannels[kind]);
}

// Uses the renderer without a test, as Bar does, so the drawing methods return early when there is
// none.
void Line(float xa, float ya, float xb, float yb, uint32_t ca, uint32_t cb)
{
    const tRenderPoint2D a{xa, ya}, b{xb, yb};
    render->DrawLine2D(a, b, ca, cb);
}

void Bar(float x0, float y0, float x1, float y1, uint32_t colour)
{
    tRenderRect rect{x0, y0, x1, y1};
    render->DrawBar(rect, colour);
}

// Gives null if there is no game data or no weapon has the id. If an id occurs twice, the first
// entry counts.
const tGameWeapon* WeaponById(int id)
{
    if (!g_gameData)
        return nullptr;
    for (int i = 0; i < g_gameData->GetWeaponCount(); ++i)
        if (const tGameWeapon* weapon = g_gameData->GetWeapon(i); weapon && weapon->m_id == id)
            return weapon;
    return nullptr;
}

// The primary weapon the current saved game's plan of the current level gives a character (by
// its game-data index): 1 and the weapon id, or 0 when there is no such record.
int PlannedPrimary(int character, int* weaponId)
{
    const cProfileGame* game = g_profile ? g_profile->GetCurrentGame() : nullptr;
    // The level and the character both index fixed arrays of the saved game, so they are checked
    // before the record is read. On a return of 0 the caller's weapon id is left untouched.
    if (!game || game->currentLevel < 0 || game->currentLevel >= kProfileLevels || character < 0 ||
        character >= kProfileCharacters)
        return 0;
    *weaponId = game->levels[game->currentLevel].characters[character].items[0];
    return 1;
}

// Takes the strip as an array reference, so that sizeof gives its true size and a strip of another
// length does not compile.
void SetStrip(char (&strip)[HUD_STRIP_TEXT + 1], const char* text)
{
    hud::CopyText(strip, sizeof strip, text, strlen(text) + 1, HUD_STRIP_TEXT);
}

// The point count comes from the source table's own size, so adding a point there needs no other
// change as long as the target row has room for it.
template <size_t N>
void SetPoints(tHeartBeatPoint* table, int& count, const tHeartBeatPoint (&points)[N])
{
    std::copy(points, points + N, table);
    count = int(N);
}
} // namespace

void cHud::SetHealtyPoints()
{
    // The row is the heart kind: 0 healthy, 1 wounded, 2 dead. ChangeAgentState stores the same
    // numbers, and they also select the sweep position and the trace colour.
    SetPoints(m_heartPoints[0], m_nHeartPoints[0], kHealthy);
}

void cHud::SetWoundedPoints()
{
    SetPoints(m_heartPoints[1], m_nHeartPoints[1], kWounded);
}

void cHud::SetDeadPoints()
{
    SetPoints(m_heartPoints[2], m_nHeartPoints[2], kDead);
}

// A box's frame on its corners rounded up to whole pixels; the right edge reaches one pixel
// further down than the others.
void cHud::DrawBoxFrame(float x0, float y0, float x1, float y1)
{
    // Box edges fall on fractions of a pixel at most scales. Rounding the corners once lets the
    // four lines meet: 14.2 becomes 15 for each line that uses it.
    const float X0 = std::ceil(x0), Y0 = std::ceil(y0), X1 = std::ceil(x1), Y1 = std::ceil(y1);
    Line(X0, Y0, X1, Y0, hud::kGreen, hud::kGreen);
    Line(X1, Y0, X1, Y1 + 1.0f, hud::kGreen, hud::kGreen);
    Line(X0, Y0, X0, Y1, hud::kGreen, hud::kGreen);
    Line(X0, Y1, X1, Y1, hud::kGreen, hud::kGreen);
}

void cHud::DrawTeam()
{
    GUARD("cHud::DrawTeam");
    if (!render)
        return;
    // The count is held within the slot arrays, and a negative one draws nothing.
    const int count = std::clamp(m_nAgents, 0, HUD_AGENT_SLOTS);
    for (int i = 0; i < count; ++i)
    {
        // Columns are laid out from the right, 45 units apart and 41 wide, which leaves a gap of
        // 4. On a screen 640 wide with m_sx at 1, slot 0 spans 585 to 626 and slot 1 starts at
        // 540.
        const float x0 = hud::ScreenWidth() - float(i + 1) * m_sx * 45.0f - 10.0f;
        const float x1 = x0 + m_sx * 41.0f;
        float y0 = m_sy * 14.0f;
        float y1 = y0 + m_sy * 41.0f;
        hud::Sprite(x0, y0, x1, y1, m_nPortrait[i], hud::kWhite);
        DrawBoxFrame(x0, y0, x1, y1);

        // Each box starts 2 units below the one before. In layout units the portrait covers 14 to
        // 55, the trace 57 to 64, and the strips 66 to 76 and 78 to 88.
        y0 = y1 + m_sy * 2.0f;
        y1 = y0 + m_sy * 7.0f;
        Bar(x0, y0, x1, y1, hud::kBoxFill);
        // The frame is drawn after the trace, so that the trace does not cover its lines.
        DrawHeartBeat(i, m_nHeartKind[i]);
        DrawBoxFrame(x0, y0, x1, y1);

        // The weapon strip, then the state strip, each centred in its box.
        const char* const strips[2] = {m_szAgentWeapon[i], m_szAgentState[i]};
        for (const char* strip : strips)
        {
            y0 = y1 + m_sy * 2.0f;
            y1 = y0 + m_sy * 10.0f;
            Bar(x0, y0, x1, y1, hud::kBoxFill);
            DrawBoxFrame(x0, y0, x1, y1);
            // Without a font the boxes are still drawn, and only the text is left out.
            if (!m_pFont)
                continue;
            cFont& font = *m_pFont;
            font.m_fScaleX = m_sx * 0.6f;
            font.m_fScaleY = m_sy * 0.6f;
            font.m_colour = hud::kGreen;
            const float tw = font.GetTextWidth(strip);
            const float th = font.m_fScaleY * font.m_fCellHeight;
            // The added 1 counts the pixels of both edges, and the rounded corner matches the one
            // DrawBoxFrame uses, so the text is centred within the visible frame. The scale is set
            // above because the measured width depends on it.
            font.Text(((x1 - x0) + 1.0f - tw) * 0.5f + std::ceil(x0),
                      ((y1 - y0) + 1.0f - th) * 0.5f + std::ceil(y0), strip);
        }
    }
    UNGUARD;
}

void cHud::DrawHeartBeat(int slot, int kind)
{
    GUARD("cHud::DrawHeartBeat");
    if (!render || kind < 0 || kind > 2)
        return;
    const float x0 = hud::ScreenWidth() - float(slot + 1) * m_sx * 45.0f - 10.0f;
    // This box is worked out again here and not passed in: 57 is the portrait's top of 14 plus its
    // height of 41 plus the gap of 2. A change of the layout in DrawTeam has to be repeated here.
    const float y0 = m_sy * 57.0f;
    const float w = m_sx * 41.0f;
    const float h = m_sy * 7.0f;
    // The sweep position is kept per kind and not per agent, so agents in the same condition beat
    // in step.
    const float p = m_fSweep[kind];
    const uint32_t head = TraceColour(kind, 1.0f);
    auto brightness = [p](float x)
    {
        // Gives the distance from the head, wrapped into 0 to 1, so points just behind the head
        // are bright and those just ahead are dark. With the head at 0.5, a point at 0.4 gives 0.9
        // and one at 0.6 gives 0.1.
        const float f = x - p;
        return f < 0.0f ? f + 1.0f : f;
    };
    const tHeartBeatPoint* points = m_heartPoints[kind];
    for (int j = 0; j + 1 < m_nHeartPoints[kind]; ++j)
    {
        const tHeartBeatPoint& a = points[j];
        const tHeartBeatPoint& b = points[j + 1];
        const float xa = x0 + a.m_x * w, ya = y0 + a.m_y * h;
        const float xb = x0 + b.m_x * w, yb = y0 + b.m_y * h;
        const uint32_t ca = TraceColour(kind, brightness(a.m_x));
        const uint32_t cb = TraceColour(kind, brightness(b.m_x));
        // The test takes in the segment's start but not its end, so a head exactly on a shared
        // point splits one segment and not two. The dead trace has only one segment and is split
        // without the test.
        if (kind == 2 || (a.m_x <= p && p < b.m_x))
        {
            // Split at the bright head: the part behind it fades in, the part ahead starts dark.
            const float t = b.m_x != a.m_x ? (p - a.m_x) / (b.m_x - a.m_x) : 0.0f;
            const float hx = x0 + p * w;
            // The head's height is interpolated along the segment. At 0.475 between the points
            // (0.45, 0.8) and (0.5, 0) t is 0.5, which puts the head at 0.4 of the box height.
            const float hy = ya + (yb - ya) * t;
            Line(xa, ya, hx, hy, ca, head);
            // Starts at colour 0 and not at the head's colour, which makes the sharp drop in front
            // of the head.
            Line(hx, hy, xb, yb, 0, cb);
        }
        else
            Line(xa, ya, xb, yb, ca, cb);
    }
    UNGUARD;
}

void cHud::SetMapLevel(cLevelMap* map)
{
    // The level owns its map: a map held before is only let go.
    m_pLevelMap = map;
    m_fZoom = 8.0f;
    // Only stores the three zoom values. The zoom in use is the 8 set just before.
    SetZoom(2.0f, 1.0f, 64.0f);
}

void cHud::SetZoom(float a, float b, float c)
{
    m_zoomValues[0] = a;
    m_zoomValues[1] = b;
    m_zoomValues[2] = c;
}

void cHud::DrawMap()
{
    GUARD("cHud::DrawMap");
    if (!render)
        return;
    const float w = m_sx * 138.0f;
    const float h = m_sy * 138.0f;
    const float x0 = m_sx * 16.0f;
    // The box hangs from its lower edge at 340 units, so with a height of 138 its top is at 202.
    // The text positions below subtract the same height.
    const float y0 = m_sy * 340.0f - h;
    Bar(x0, y0, x0 + w, y0 + h, hud::kBoxFill);
    if (m_pFont)
    {
        m_pFont->m_fScaleX = m_sx * 0.8f;
        m_pFont->m_fScaleY = m_sy * 0.8f;
    }
    // Both texts are built first and drawn together at the end, so the two branches share the
    // drawing. The second is emptied here because the branch without a map does not fill it.
    char first[64], second[64];
    float firstX, firstY, secondX = 0.0f;
    second[0] = 0;
    if (!m_pLevelMap)
    {
        snprintf(first, sizeof first, "Map\nunavailable");
        firstX = m_sx * 24.0f;
        firstY = m_sy * 380.0f - h;
    }
    else
    {
        const int floor = m_pLevelMap->GetLevel(m_playerPos.y + 0.1f);
        // The map is given the player's x and z along with the reciprocal of the zoom, so a zoom
        // of 8 is passed as 0.125 and m_fZoom must not be 0. The box corner is cut to whole
        // pixels.
        m_pLevelMap->Draw(m_playerDir, float(int(x0)), float(int(y0)), w, h, m_playerPos.x,
                          m_playerPos.z, 1.0f / m_fZoom, floor, 0, -1, 0);
        // A small cross marks the middle of the box. It goes after the map, which would otherwise
        // paint over it.
        const float cx = x0 + w * 0.5f, cy = y0 + h * 0.5f;
        Line(cx - 1.0f, cy, cx + 1.0f, cy, hud::kGreen, hud::kGreen);
        Line(cx, cy - 1.0f, cx, cy + 1.0f, hud::kGreen, hud::kGreen);
        static const char* const kFloors[3] = {"1st floor", "2nd floor", "3rd floor"};
        // Floors count from 0, so index 0 reads "1st floor". The table holds the three irregular
        // endings, and index 3 gives "4th floor".
        if (floor >= 0 && floor <= 2)
            snprintf(first, sizeof first, "%s", kFloors[floor]);
        else
            snprintf(first, sizeof first, "%ith floor", floor + 1);
        firstX = m_sx * 19.0f;
        firstY = m_sy * 318.0f - h;
        snprintf(second, sizeof second, "Zoom %.0f", double(m_fZoom));
        const float width = m_pFont ? m_pFont->GetTextWidth(second) : 0.0f;
        // Right-aligned, 3 units inside the box, so the width has to be measured after the number
        // is printed.
        secondX = x0 + w - width - m_sx * 3.0f;
    }
    if (m_pFont)
    {
        DrawShadowText(firstX, firstY, hud::kGreen, first);
        DrawShadowText(secondX, firstY, hud::kGreen, second);
    }
    UNGUARD;
}

// Goes from the panel slot to the game-data index stored by FillTeamPanel and from there to the
// character's id. It gives -1 if the slot is out of range or empty, or if the game data lacks the
// character.
int cHud::SlotCharacterId(int slot) const
{
    const tGameCharacter* character =
        g_gameData && slot >= 0 && slot < HUD_AGENT_SLOTS && m_nCharacter[slot] >= 0
            ? g_gameData->GetCharacter(m_nCharacter[slot])
            : nullptr;
    return character ? character->m_id : -1;
}

// An id of -1 means no weapon and shows as "NONE" after the upper-casing. An id missing from the
// game data returns 0 and leaves the strip as it was. The slot is not checked here, so callers
// must pass a valid one.
int cHud::SetWeaponStrip(int slot, int weaponId)
{
    const tGameWeapon* weapon = weaponId == -1 ? nullptr : WeaponById(weaponId);
    if (weaponId != -1 && !weapon)
        return 0;
    // Short names may be longer than the strip: the strip keeps what fits.
    hud::CopyText(m_szAgentWeapon[slot], sizeof m_szAgentWeapon[slot],
                  weapon ? weapon->m_shortName : "None",
                  weapon ? sizeof weapon->m_shortName : sizeof "None", HUD_STRIP_TEXT);
    // Runs over the whole array, where zero bytes stay zero. The cast is needed because toupper is
    // undefined for negative values, which a plain char can hold.
    for (char& c : m_szAgentWeapon[slot])
        c = char(toupper(static_cast<unsigned char>(c)));
    return 1;
}

// Assigns panel slots in the order of the m_protection list, finding each agent's game-data entry
// by id. The index stored per slot is what SlotCharacterId later reads, so the other team methods
// find a slot only after this has run.
void cHud::FillTeamPanel()
{
    GUARD("cHud::FillTeamPanel");
    // Five slots: agents past them are listed on the pages but get no column.
    const int count = std::min(m_nProtection, HUD_AGENT_SLOTS);
    // The shader loads below are bracketed by this call and EndShadersLoad, so nothing between the
    // two may return early.
    if (shaderManager)
        shaderManager->BeginShadersLoad();
    for (int i = 0; i < count; ++i)
    {
        const int characters = g_gameData ? g_gameData->GetCharacterCount() : 0;
        for (int c = 0; c < characters; ++c)
        {
            const tGameCharacter* character = g_gameData->GetCharacter(c);
            if (!character || character->m_id != m_protection[i].m_id)
                continue;
            // A slot filled again lets its earlier portrait go.
            if (m_nPortrait[i] != -1 && shaderManager)
                shaderManager->DeleteShader(m_nPortrait[i]);
            m_nPortrait[i] =
                shaderManager ? shaderManager->LoadShader(character->m_shaderFace) : -1;
            // The precision limits the logged path to 260 characters.
            if (m_nPortrait[i] == -1)
                LogPrintf(LOG_APP, "HUD: portrait \"%.260s\" could not be loaded\n",
                          character->m_shaderFace);
            m_nCharacter[i] = c;
            int weaponId = -1;
            // The strip is emptied first, so that it stays blank and does not show an earlier
            // agent's weapon if the saved game has no plan for this character.
            m_szAgentWeapon[i][0] = 0;
            if (PlannedPrimary(c, &weaponId))
                SetWeaponStrip(i, weaponId);
            SetStrip(m_szAgentState[i], "NONE");
        }
    }
    if (shaderManager)
        shaderManager->EndShadersLoad();
    // The other methods bound their slot loops by this count.
    m_nAgents = count;
    UNGUARD;
}

// Reads the agent's present primary weapon from the server's team and writes it to the strip. The
// id is a character id, not a slot, and an agent without a team entry or a primary weapon changes
// nothing.
void cHud::ChangeAgentPrimary(int id)
{
    GUARD("cHud::ChangeAgentPrimary");
    cObjTeam* team = hud::ServerTeam();
    cObjAgent* agent = team ? team->GetAgentById(id) : nullptr;
    cObjEntityWeapon* weapon = agent ? agent->GetPrimaryWeapon(nullptr, 1) : nullptr;
    if (!weapon)
        return;
    const int code = weapon->GetID();
    for (int e = 0; e < m_nProtection; ++e)
    {
        if (m_protection[e].m_id != id)
            continue;
        for (int slot = 0; slot < std::min(m_nAgents, HUD_AGENT_SLOTS); ++slot)
            if (SlotCharacterId(slot) == id)
            {
                SetWeaponStrip(slot, code);
                return;
            }
        // The id is in the list but has no column, as happens to agents past the panel's slots.
        return;
    }
    UNGUARD;
}

// Turns the action code of the agent at a team index into the word for the state strip. The index
// is first turned into a character id, because team order and panel order need not agree.
void cHud::ChangeAgentAction(int index)
{
    GUARD("cHud::ChangeAgentAction");
    cObjTeam* team = hud::ServerTeam();
    if (!team || index < 0 || index >= HUD_AGENT_SLOTS || !strcmp(m_szAgentState[index], "DEAD"))
        return;
    const int id = team->GetAgentId(index);
    const char* state = nullptr;
    switch (team->GetAgentAction(index))
    {
    case 1:
        state = "WATCH";
        break;
    case 4:
        state = "COMBAT";
        break;
    case 10:
    case 11:
    case 12:
        state = "MOVE";
        break;
    case 13:
        state = "REPORT";
        break;
    default:
        // Codes without a word of their own leave the strip showing the last order.
        return;
    }
    for (int e = 0; e < m_nProtection; ++e)
        if (m_protection[e].m_id == id)
            for (int slot = 0; slot < std::min(m_nAgents, HUD_AGENT_SLOTS); ++slot)
                if (SlotCharacterId(slot) == id)
                    SetStrip(m_szAgentState[slot], state);
    UNGUARD;
}

// Sets the heart-beat kind from the agent's health on the server, and on death also the state
// strip and the command page.
void cHud::ChangeAgentState(int id)
{
    GUARD("cHud::ChangeAgentState");
    cObjTeam* team = hud::ServerTeam();
    const cObjAgent* agent = team ? team->GetAgentById(id) : nullptr;
    if (!agent)
        return;
    const float health = agent->m_health;
    // Health 0 gives kind 2, 49.9 gives 1 and 50 gives 0. Only an exact 0 counts as dead.
    const int kind = health == 0.0f ? 2 : health < 50.0f ? 1 : 0;
    const int slots = std::min(m_nAgents, HUD_AGENT_SLOTS);
    bool listed = false;
    for (int e = 0; e < m_nProtection && !listed; ++e)
        listed = m_protection[e].m_id == id;
    // The slots are searched whether or not the agent is in the list. For one that is not, the
    // search ends at the first match.
    for (int slot = 0; slot < slots; ++slot)
    {
        if (SlotCharacterId(slot) != id)
            continue;
        m_nHeartKind[slot] = kind;
        if (kind == 2)
            SetStrip(m_szAgentState[slot], "DEAD");
        if (!listed)
            break;
    }
    // The page is rebuilt after the strips are updated, and only for the death of a listed agent.
    if (listed && kind == 2)
        MakeProtectionAgentsCommandPage();
    UNGUARD;
}

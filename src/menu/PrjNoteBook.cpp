/*
 * Builds and draws the notebook dialog as fixed artwork with text on top. CreateDlg lays out the
 * images in unscaled layout units, works out the text column in screen pixels, then has
 * FindObjectives copy the objective texts and SetMap load the level picture. Draw works from those
 * copies and does not go back to the server. The map shader belongs to the dialog: SetMap replaces
 * it and the destructor deletes it. Closing runs through a command that HandleEvent passes on to
 * the in-game host.
 */
#include "menu/PrjNoteBook.h"

#include "entity/EntityReplicator.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "game/server/QVServer.h"
#include "menu/BaseMenu.h"
#include "menu/GameMenu.h"
#include "menu/PrjMessageBox.h"
#include "menu/Profile.h"
#include "objects/GameData.h"
#include "objects/trigger/TriggerObjective.h"
#include "render/Font.h"
#include "render/Render.h"
#include "render/ShaderManager.h"
#include "ui/TextBreak.h"

#include <cstdio>
#include <cstring>

namespace
{
// These constants are indexes for the dialog's GetTex.
constexpr int kInfoPad = 26;
constexpr int kPadScreen = 27;
constexpr int kLogoStrip = 28;
constexpr int kJointUp = 29;
constexpr int kJointDown = 30;
constexpr int kSpeakerHole = 31;
constexpr int kTick = 32;

// Position and size are in unscaled layout units relative to the dialog; tex is a GetTex index.
struct tPadPart
{
    float x, y, width, height;
    int tex;
    int nineSlice;
};
const tPadPart kPadParts[] = {
    {72, 0, 248, 366, kInfoPad, 1},    {326, 0, 248, 366, kInfoPad, 1},
    {90, 23, 210, 299, kPadScreen, 1}, {346, 23, 210, 319, kPadScreen, 1},
    {106, 330, 48, 16, kLogoStrip, 1},
};
const tPadPart kJoints[] = {
    {315, 37, 16, 16, kJointUp, 0},
    {315, 298, 16, 16, kJointUp, 0},
    {315, 53, 16, 16, kJointDown, 0},
    {315, 314, 16, 16, kJointDown, 0},
};

void AddPadImage(cDialog* d, const tPadPart& p)
{
    cImage* image = SNEW cImage(d);
    image->SetWnd(p.x, p.y, p.width, p.height, -1);
    image->SetImage(0, d->GetTex(p.tex), p.nineSlice);
    image->SetWndColor(0xFFFFFFFF);
    image->SetDlgParent(d);
    d->AddChild(image);
}

// Font 1 at half size in screen pixels, or null without the font.
cFont* PadFont(cWnd* w)
{
    return UiPrepareFont(w, 1, 0.5f * g_uiScaleX, 0.5f * g_uiScaleY);
}

// Stretches the whole texture over a rectangle given as two corners in screen pixels. A negative
// shader means there is no picture, so callers may pass tickShader unchecked.
void DrawPicture(int shader, float x0, float y0, float x1, float y1)
{
    if (!render || shader < 0)
        return;
    tRenderRect rect{x0, y0, x1, y1};
    tTextureRect uv{0.0f, 0.0f, 1.0f, 1.0f};
    render->DrawSprite(rect, uv, shader, 0xFFFFFFFFu);
}
} // namespace

cPrjNoteBook::cPrjNoteBook(cWnd* parent) : cDialog(parent)
{
    // The -1 in both shader fields matters before CreateDlg has run: it keeps the destructor and
    // SetMap from deleting a shader that was never loaded.
    memset(objectives, 0, sizeof objectives);
    objectiveCount = 0;
    textWidth = 0.0f;
    textBottom = 0.0f;
    tickShader = -1;
    mapShader = -1;
    mapShaderName[0] = 0;
    for (float& v : mapRect)
        v = 0.0f;
}

cPrjNoteBook::~cPrjNoteBook()
{
    GUARD("cPrjNoteBook::~cPrjNoteBook");
    if (mapShader >= 0 && shaderManager)
        shaderManager->DeleteShader(mapShader);
    mapShader = -1;
    g_drawMenuPointer = 1;
    UNGUARD;
}

void cPrjNoteBook::CreateHoleAt(float x, float y)
{
    AddPadImage(this, {x, y, 2, 2, kSpeakerHole, 0});
}

void cPrjNoteBook::CreateDlg()
{
    GUARD("cPrjNoteBook::CreateDlg");
    // The pad is read, not pointed at.
    g_drawMenuPointer = 0;
    SetWnd(-3, 48, 646, 366, -1);
    const tTexStruct none = EmptyTexStruct();
    SetImage(0, &none, 0);
    m_modal = 0;
    m_stayOnTop = 0;
    SetCommand(NOTEBOOK_CMD_CLOSE, UI_EVENT_COMMAND, this);
    SetWndColor(0);
    ExecuteDlg(this);

    for (const tPadPart& p : kPadParts)
        AddPadImage(this, p);
    // Even rows put holes at x 205 to 275 and odd rows at 210 to 270, at y 330, 335, 340 and 345,
    // which makes 24 holes in all.
    for (int row = 0; row < 4; ++row)
    {
        // Rows of eight holes 10 apart and rows of four 20 apart, interleaved.
        const float y = 330.0f + 5.0f * float(row);
        if (row % 2 == 0)
            for (int k = 0; k < 8; ++k)
                CreateHoleAt(205.0f + 10.0f * float(k), y);
        else
            for (int k = 0; k < 4; ++k)
                CreateHoleAt(210.0f + 20.0f * float(k), y);
    }
    for (const tPadPart& p : kJoints)
        AddPadImage(this, p);

    // The column must be set before FindObjectives, which measures each text against textWidth. It
    // is in screen pixels because PadFont already carries the UI scale.
    textWidth = 170.0f * g_uiScaleX;
    textBottom = 340.0f * g_uiScaleY;
    // This is the rectangle that Draw spells out as corners: 351 + 192 = 543 across and 79 + 301 =
    // 380 down.
    mapRect[0] = 192.0f * g_uiScaleX;
    mapRect[1] = 301.0f * g_uiScaleY;
    mapRect[2] = 351.0f * g_uiScaleX;
    mapRect[3] = 79.0f * g_uiScaleY;
    const tTexStruct* tick = GetTex(kTick);
    tickShader = tick ? tick->cell[0][0].shader : -1;

    FindObjectives();
    SetMap();
    m_tabCount = 0;
    UNGUARD;
}

void cPrjNoteBook::FindObjectives()
{
    GUARD("cPrjNoteBook::FindObjectives");
    objectiveCount = 0;
    if (!g_server || g_server->GetState() != Server_GameStarted)
        return;
    // The scan ends at the last entity or when all 24 lines are taken; objectives beyond that are
    // not listed.
    for (int i = 0; i < g_server->m_nEntities && objectiveCount < kMaxObjectives; ++i)
    {
        cObjEntity* entity = g_server->GetEntity(i);
        const cEntityReplicator* replicator = entity ? entity->GetReplicator() : nullptr;
        // The script name is compared first, so the dynamic_cast below is tried only on entities
        // that claim to be objective triggers.
        if (!replicator || !replicator->m_scriptName ||
            strcmp(replicator->m_scriptName, "trigger_objective") != 0)
            continue;
        auto* objective = dynamic_cast<cObjTriggerObjective*>(entity);
        if (!objective || !objective->ShowObjective())
            continue;
        tObjectiveLine& line = objectives[objectiveCount++];
        memset(&line, 0, sizeof line);
        const char* text = objective->GetObjectiveDescription();
        // The text is copied, so the pad does not depend on the trigger afterwards. A null
        // description becomes an empty line.
        snprintf(line.text, sizeof line.text, "%s", text ? text : "");
        line.completed = objective->ObjectiveCompleted() ? 1 : 0;
        int position = 0;
        cFont* font = PadFont(this);
        // UiBreakText returns nonzero when the whole text fits the width. Without a font wraps
        // stays 0, which does no harm as Draw then writes no text.
        line.wraps = font && !UiBreakText(font, line.text, textWidth, &position) ? 1 : 0;
    }
    UNGUARD;
}

void cPrjNoteBook::SetMap()
{
    GUARD("cPrjNoteBook::SetMap");
    // The previous picture goes first, so a second call does not leak it. Each early return below
    // then leaves mapShader at -1, and Draw shows no map.
    if (mapShader >= 0 && shaderManager)
        shaderManager->DeleteShader(mapShader);
    mapShader = -1;
    mapShaderName[0] = 0;
    const cProfileGame* game =
        g_profile && g_profile->games && g_profile->gameCount > 0 ? g_profile->games[0] : nullptr;
    if (!game || game->currentLevel < 0 || game->currentLevel >= kProfileLevels || !g_gameData)
        return;
    // A record beyond the game data's levels holds -1: such a level has no map to show.
    const int index = game->levels[game->currentLevel].levelIndex;
    if (index < 0 || index >= g_gameData->GetLevelCount())
        return;
    const tGameLevel* level = g_gameData->GetLevel(index);
    if (!level || !level->m_short[0] || !shaderManager)
        return;
    snprintf(mapShaderName, sizeof mapShaderName, "%s", level->m_short);
    shaderManager->BeginShadersLoad();
    mapShader = shaderManager->LoadShader(mapShaderName);
    shaderManager->EndShadersLoad();
    UNGUARD;
}

void cPrjNoteBook::HandleEvent(tEvent* e)
{
    GUARD("cPrjNoteBook::HandleEvent");
    // The base class goes first and may change the event, so its type is read only afterwards.
    cDialog::HandleEvent(e);
    if (e->type != UI_EVENT_COMMAND || e->command.code != NOTEBOOK_CMD_CLOSE)
        return;
    // A close command without a target is taken as meant for this dialog; one aimed at another
    // window is left alone.
    if (e->command.target && e->command.target != this)
        return;
    if (cGameMenu* host = cGameMenu::HostOf(this))
        host->CloseGameMenu();
    // The command is cleared even when no host was found, so nothing else acts on it.
    ClearEvent(e);
    UNGUARD;
}

void cPrjNoteBook::Draw()
{
    GUARD("cPrjNoteBook::Draw");
    cDialog::Draw();
    if (!m_visible)
        return;
    const float sx = g_uiScaleX, sy = g_uiScaleY;
    cFont* font = PadFont(this);
    if (font)
    {
        font->m_colour = kTextColour;
        font->Text(101.0f * sx, 76.0f * sy, "Mission Objectives");
        font->Text(101.0f * sx, 348.0f * sy, "Press ESC to continue");
        const float h = font->m_fCellHeight * font->m_fScaleY;
        // The dash starts its own width left of x and so ends where the text begins. The tick ends
        // at 117, one unit short of the text at 118.
        const float d = font->GetTextWidth("- ");
        const float x = 118.0f * sx;
        float y = 103.0f * sy;
        // textBottom is tested only between objectives: one that starts above it is drawn to its
        // end, even past it.
        for (int i = 0; i < objectiveCount && y < textBottom; ++i)
        {
            const tObjectiveLine& o = objectives[i];
            if (o.completed)
                DrawPicture(tickShader, 101.0f * sx, y, 117.0f * sx, y + 16.0f * sy);
            else
                font->Text(x - d, y, "- ");
            if (!o.wraps)
            {
                font->Text(x, y, o.text);
                // Two line heights leave a blank line after the objective.
                y += 2.0f * h;
                continue;
            }
            const char* p = o.text;
            for (;;)
            {
                // Spaces left at a break are skipped so that continuation lines start flush with
                // the first one.
                while (*p == ' ')
                    ++p;
                int position = 0;
                // When the rest does not fit, position receives the number of characters for this
                // line. A text broken twice takes h + h + 2h, so the next objective starts 4h
                // lower.
                if (UiBreakText(font, p, textWidth, &position))
                {
                    font->Text(x, y, p);
                    y += 2.0f * h;
                    break;
                }
                // Not even one character fits: the objective ends where it stands.
                if (position <= 0)
                    break;
                // As large as the objective's text, so no piece can be cut here.
                char piece[sizeof o.text];
                snprintf(piece, sizeof piece, "%.*s", position, p);
                font->Text(x, y, piece);
                y += h;
                p += position;
            }
        }
    }
    if (mapShader >= 0)
        DrawPicture(mapShader, 351.0f * sx, 79.0f * sy, 543.0f * sx, 380.0f * sy);
    UNGUARD;
}

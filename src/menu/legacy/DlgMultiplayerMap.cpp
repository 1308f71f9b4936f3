/*
 * Builds a box of fixed size around one map control and an Ok button. CreateDlg does the whole job
 * in one pass: it places and registers the box, sets the control's look, tool, sounds and map, and
 * adds the control as a child last. No event code is needed here, since Ok sends UI_CMD_CLOSE, the
 * same command the box sets for itself.
 */
#include "menu/legacy/DlgMultiplayerMap.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "menu/legacy/Legacy.h"
#include "menu/legacy/Map.h"
#include "ui/Button.h"

cDlgMultiplayerMap::cDlgMultiplayerMap(cWnd* parent) : cDialog(parent) {}

void cDlgMultiplayerMap::CreateDlg(const char* level)
{
    GUARD("cDlgMultiplayerMap::CreateDlg");
    float x, y;
    LegacyFixedPos(m_parent, 63, 48, &x, &y);
    SetWnd(x, y, 513, 383, -1);
    LegacyBoxLook(this);
    m_stayOnTop = 0;
    SetCommand(UI_CMD_CLOSE, UI_EVENT_COMMAND, this);
    ExecuteDlg(this);
    LegacyToolTip(this);
    LegacyText(this, 0, 0.5f, 20, 20, "View Map");
    AddStripes(this, 391, 11, 64, 40);
    cButton* ok = LegacyButton(this, 375, 15, 96, 32, "Ok", "Close map", UI_CMD_CLOSE);

    cMap* map = SNEW cMap(this);
    map->SetWnd(12, 62, 498, 318, kMapId);
    map->SetMode(2);
    const uint32_t c2 = GetColor(2, -1);
    map->SetColor(c2);
    map->SetMapArea(12.0f, 7.0f, 7.0f);
    map->SetControlsColor(c2);
    map->SetZoom(2.0f, 1.0f, 64.0f);
    map->SetHorizScroll(0xFF000000, 6.0f, 12.0f, 2, GetTex(1), GetTex(2), 12.0f, 12.0f, 0,
                        GetTex(3));
    map->SetVertScroll(0xFF000000, 12.0f, 6.0f, 2, GetTex(5), GetTex(6), 12.0f, 12.0f, 0,
                       GetTex(3));
    map->SetDlgParent(this);
    map->SetStandardTool();
    map->SetSound(1, GetSound(4));
    map->SetSound(2, GetSound(5));
    map->SetSound(3, GetSound(7));
    // A null level becomes an empty name, so SetMap gets a string either way.
    map->SetMap(level ? level : "");
    AddChild(map);

    // Ok is given the one tab position, which the count of 1 matches.
    ok->SetTabOrder(0);
    m_tabCount = 1;
    m_focus = ok;
    m_selected = ok;
    ok->SetState(1);
    UNGUARD;
}

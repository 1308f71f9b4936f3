/*
 * Builds the weapon details window and hands its results back to the equipment box that opened it.
 * CreateDlg records the box and the weapon, loads the weapon's three picture shaders and lays out
 * name, pictures and text. HandleEvent first reports to the box, then posts the window's own
 * close. DestroyDlg gives the shaders back, and the destructor also unhooks the window from the
 * box.
 */
#include "menu/legacy/DlgArmsDetails.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "menu/legacy/DlgEquipAgent.h"
#include "menu/legacy/Legacy.h"
#include "objects/GameData.h"
#include "render/ShaderManager.h"
#include "ui/Button.h"
#include "ui/Scroller.h"
#include "ui/StaticText.h"

namespace
{
// Null when there is no game data or the index is outside 0 to count - 1, so a caller may pass -1
// but must test the result.
const tGameWeapon* WeaponAt(int index)
{
    return g_gameData && index >= 0 && index < g_gameData->GetWeaponCount()
               ? g_gameData->GetWeapon(index)
               : nullptr;
}
} // namespace

cDlgArmsDetails::cDlgArmsDetails(cWnd* parent) : cDialog(parent), m_equipBox(nullptr), m_weapon(-1)
{
}

cDlgArmsDetails::~cDlgArmsDetails()
{
    GUARD("cDlgArmsDetails::~cDlgArmsDetails");
    // Base destructors no longer reach this override, so the shaders have to be given back here.
    // If DestroyDlg ran before, m_weapon is already -1 and the lookup finds nothing to release.
    cDlgArmsDetails::DestroyDlg();
    // The box may point at another details window by now, so its pointer is cleared only while it
    // still names this one.
    if (m_equipBox && m_equipBox->m_detailsWnd == this)
        m_equipBox->m_detailsWnd = nullptr;
    UNGUARD;
}

void cDlgArmsDetails::DestroyDlg()
{
    GUARD("cDlgArmsDetails::DestroyDlg");
    // One reference of each picture was taken in CreateDlg; given back once.
    if (const tGameWeapon* w = WeaponAt(m_weapon); w && shaderManager)
        for (const char* name : {w->m_shaderWeapon1, w->m_shaderWeapon2, w->m_shaderWeapon3})
        {
            // The slots are not kept after CreateDlg, so each is found again by shader name; a
            // negative answer is skipped.
            const int slot = shaderManager->GetShaderIndex(name);
            if (slot >= 0)
                shaderManager->DeleteShader(slot);
        }
    m_weapon = -1;
    cDialog::DestroyDlg();
    UNGUARD;
}

void cDlgArmsDetails::CreateDlg(cDlgEquipAgent* owner, int weapon, float x, float y)
{
    GUARD("cDlgArmsDetails::CreateDlg");
    m_equipBox = owner;
    const tGameWeapon* w = WeaponAt(weapon);
    // Only an index that names a weapon is stored, because DestroyDlg releases shaders by it.
    m_weapon = w ? weapon : -1;
    SetWnd(x, y, 273, 461, kId);
    SetImage(0, GetTex(18), 1);
    SetDlgParent(m_parent);
    m_modal = 0;
    m_stayOnTop = 1; // movable by its free area, above plain pages
    SetCommand(531, UI_EVENT_COMMAND, this);
    SetWndColor(GetColor(2, -1));
    ExecuteDlg(this);
    if (owner)
        ActivateDlg(owner);
    LegacyToolTip(this);
    AddStripes(this, 155, 395, 72, 6);
    AddStripes(this, 155, 429, 72, 6);
    cButton* close = LegacyButton(this, 139, 399, 104, 32, "Close", "Close details window", 531);
    close->SetTabOrder(0);
    cStaticText* title = LegacyCentredText(this, 273, 15, w ? w->m_name : "");
    title->m_id = 1122;
    int slots[3] = {-1, -1, -1};
    if (w && shaderManager)
    {
        shaderManager->BeginShadersLoad();
        slots[0] = shaderManager->LoadShader(w->m_shaderWeapon1);
        slots[1] = shaderManager->LoadShader(w->m_shaderWeapon2);
        slots[2] = shaderManager->LoadShader(w->m_shaderWeapon3);
        shaderManager->EndShadersLoad();
    }
    // Three picture windows are made even without a weapon, with slot -1 in their cells. They
    // stand at x 10, 90 and 170, edge to edge.
    for (int i = 0; i < 3; ++i)
    {
        tTexStruct table = EmptyTexStruct();
        table.cell[0][0] = tImageCell{slots[i], 128, 128.0f, 128.0f};
        cImage* picture = SNEW cImage(this);
        picture->SetWnd(10.0f + 80.0f * float(i), 50, 80, 80, -1);
        picture->SetImage(0, &table, 0);
        picture->SetWndColor(0xFFFFFFFF);
        picture->SetDlgParent(this);
        AddChild(picture);
    }
    cTextViewer* text = SNEW cTextViewer(this);
    text->SetWnd(19, 161, 252, 221, -1);
    text->SetColors(1, 0.8f, 0xFFFAFAFA);
    text->SetScrollerCell(15);
    text->SetScrollProperties(1, 1, 12, 12, 0, 0);
    text->SetScrollerTextD(0, 0, 10, 10);
    text->SetScrollerStyles(2, 0, int(0xFF000000));
    text->SetScrollerButtons(6, 12, 12, 6, 12, 12, 12, 12);
    text->SetListScrollerTex(GetTex(1), GetTex(2), GetTex(5), GetTex(6), GetTex(3), GetTex(7),
                             nullptr, nullptr, nullptr);
    text->SetDlgParent(this);
    const uint32_t c2 = GetColor(2, -1);
    text->SetWndColor(c2, c2, c2, c2);
    AddChild(text);
    if (w && w->m_details[0])
        text->AddTextFromFile(w->m_details);
    m_tabCount = 1;
    m_focus = close;
    m_selected = close;
    close->SetState(1);
    UNGUARD;
}

void cDlgArmsDetails::HandleEvent(tEvent* e)
{
    GUARD("cDlgArmsDetails::HandleEvent");
    cDialog::HandleEvent(e);
    if (e->type != UI_EVENT_COMMAND)
        return;
    switch (e->command.code)
    {
    case 531:
        if (m_equipBox)
            m_equipBox->ResetDetails();
        break;
    case 558:
        // Undoes the interface scale: a window at pixel 250 with scale 1.25 is reported as 200. A
        // zero scale passes the pixel value through instead of dividing.
        if (m_equipBox)
            m_equipBox->SetDetailsCoord(g_uiScaleX != 0.0f ? m_x / g_uiScaleX : m_x,
                                        g_uiScaleY != 0.0f ? m_y / g_uiScaleY : m_y);
        break;
    default:
        return;
    }
    // Both 531 and 558 end here, after the box has been told; other commands have returned with
    // the event uncleared.
    PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, this);
    ClearEvent(e);
    UNGUARD;
}

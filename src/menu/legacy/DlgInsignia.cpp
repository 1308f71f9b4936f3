/*
 * Shows the game data's insignia in a picture scroller beside a colour picker and a brightness
 * slider, and copies the outcome into the in-game host's equipment record. CreateDlg loads the
 * shaders, fills the scroller in game data order and preselects from the record, so a scroller
 * index is also an insignia index. Picker and slider commands change just the scroller's tint,
 * which makes the scroller the holder of the pending choice until GetInsigniaInfo reads it on
 * Close. The shader slots collected in m_shaders are given back by DestroyDlg, which the
 * destructor also runs.
 */
#include "menu/legacy/DlgInsignia.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "menu/GameMenu.h"
#include "menu/legacy/DlgEquipAgent.h"
#include "menu/legacy/Legacy.h"
#include "objects/GameData.h"
#include "objects/GameRecords.h"
#include "render/ShaderManager.h"
#include "ui/Button.h"
#include "ui/ChooseColor.h"
#include "ui/PicScroll.h"
#include "ui/Slider.h"
#include "ui/StaticText.h"

cDlgInsignia::cDlgInsignia(cWnd* parent) : cDialog(parent), m_pEquipDlg(nullptr), m_tintSet(0) {}

cDlgInsignia::~cDlgInsignia()
{
    GUARD("cDlgInsignia::~cDlgInsignia");
    cDlgInsignia::DestroyDlg();
    // The box's pointer is cleared only while it still names this window, so a newer window
    // registered there since is left alone.
    if (m_pEquipDlg && m_pEquipDlg->m_insigniaWnd == this)
        m_pEquipDlg->m_insigniaWnd = nullptr;
    UNGUARD;
}

// Emptying m_shaders makes a second call release nothing, which matters because the destructor
// calls this again after an earlier destroy. Negative slots stand for insignia that got no shader
// and are skipped.
void cDlgInsignia::DestroyDlg()
{
    GUARD("cDlgInsignia::DestroyDlg");
    if (shaderManager)
        for (int slot : m_shaders)
            if (slot >= 0)
                shaderManager->DeleteShader(slot);
    m_shaders.clear();
    cDialog::DestroyDlg();
    UNGUARD;
}

uint32_t cDlgInsignia::Tint(const float* colour, int brightness)
{
    auto channel = [brightness](float c)
    {
        // Colour {1, 0.5, 0} at brightness 50 gives 127.5, 63.75 and 0, cut to 127, 63 and 0, so
        // the tint is 0xFF7F3F00. The limits are applied before the cast because converting a
        // negative float to an unsigned integer is undefined.
        const float v = c * float(brightness) * 0.01f * 255.0f;
        return v <= 0.0f ? 0u : v >= 255.0f ? 255u : uint32_t(v);
    };
    return 0xFF000000u | channel(colour[0]) << 16 | channel(colour[1]) << 8 | channel(colour[2]);
}

cPicScroll* cDlgInsignia::Pictures()
{
    return dynamic_cast<cPicScroll*>(FindChildrenWithId(kPicturesId));
}

tRespawnEquipment* cDlgInsignia::HostRecord()
{
    cGameMenu* host = dynamic_cast<cGameMenu*>(LegacyRootWindow(this));
    // The pointer leads into the host's own member, so it is fetched anew for each use instead of
    // being stored in the window.
    return host ? &host->m_equipment : nullptr;
}

void cDlgInsignia::CreateDlg(cDlgEquipAgent* owner, float x, float y)
{
    GUARD("cDlgInsignia::CreateDlg");
    m_pEquipDlg = owner;
    SetWnd(x, y, 147, 461, -1);
    SetImage(0, GetTex(18), 1);
    SetDlgParent(m_parent);
    m_modal = 0;
    m_stayOnTop = 1;
    SetCommand(632, UI_EVENT_COMMAND, this);
    SetWndColor(GetColor(2, -1));
    ExecuteDlg(this);
    LegacyToolTip(this);
    const char* title = "Choose Insigna";
    LegacyText(this, 1, 0.9f, (147.0f - LegacyTextWidth(this, 1, 0.9f, title)) * 0.5f, 15, title);

    cChooseColor* picker = SNEW cChooseColor(this);
    picker->SetWnd(31, 270, 70, 70, kColourId);
    picker->SetStandard("");
    picker->SetCommand(569, UI_EVENT_COMMAND, this);

    // The slider starts at full brightness without announcing it: the tint stays the host's.
    cSlider* brightness = SNEW cSlider(this);
    brightness->SetWnd(31, 350, 70, 12, kBrightnessId);
    brightness->SetStandard("Brightness");
    brightness->m_value = 100;
    brightness->PlaceThumb();
    const uint32_t c2 = GetColor(2, -1);
    brightness->SetWndColor(c2, c2);
    brightness->SetCommand(569, UI_EVENT_COMMAND, this);

    cPicScroll* list = SNEW cPicScroll(this);
    list->SetWnd(22, 40, 88, 201, kPicturesId);
    list->SetPicScroll(2, 0, 7.0f, 3.0f);
    list->SetPicPropreties(31, 68, 70, 70, 7, 70, 70);
    list->SetButtonDown(71, 19, 2, GetTex(10));
    list->SetButtonUp(71, 19, 2, GetTex(9));
    const uint32_t c1 = GetColor(1, -1);
    list->SetWndColor(c1, c1, c1);
    list->SetDlgParent(this);
    AddChild(list);
    const int count = g_gameData ? g_gameData->GetInsigniaCount() : 0;
    // Begin and End stand under the same condition, so the load bracket is closed exactly when it
    // was opened.
    if (count > 0 && shaderManager)
        shaderManager->BeginShadersLoad();
    for (int i = 0; i < count; ++i)
    {
        const tGameInsignia* insignia = g_gameData->GetInsignia(i);
        const int slot = shaderManager ? shaderManager->LoadShader(insignia->m_shaderFile) : -1;
        m_shaders.push_back(slot);
        tTexStruct table = EmptyTexStruct();
        table.cell[0][0] = tImageCell{slot, 64, 64.0f, 64.0f};
        list->AddPic(&table, &table, -1, -1, "", "", "", "");
    }
    if (count > 0 && shaderManager)
        shaderManager->EndShadersLoad();
    list->SetFont(1, 0.8f, 0xFFFAFAFA);

    // The scroller makes its first picture active; with no insignia of the host's there is no
    // choice until the player makes one, so Close cannot pass the first one off as picked.
    bool found = false;
    if (const tRespawnEquipment* record = HostRecord())
    {
        // GetInsigniaInfo stores the id cut to an unsigned 16-bit value; reading it back as signed
        // restores a negative id, for instance 65535 becomes -1.
        const int id = int16_t(record->m_value);
        for (int i = 0; i < count; ++i)
        {
            if (g_gameData->GetInsignia(i)->m_id != id)
                continue;
            list->SetActivePicToPos(i);
            const int last = count - list->m_visibleCount;
            // The chosen picture goes to the top cell unless that would scroll past the end. With
            // 10 insignia and 2 visible, last is 8: picture 3 gives scroll 3 and cell 0, picture 9
            // gives scroll 8 and cell 1. With fewer pictures than cells the scroll stays 0.
            list->m_scroll = i > last ? (last > 0 ? last : 0) : i;
            list->m_activeIndex = i;
            list->m_selectedCell = i - list->m_scroll;
            list->m_pictureTint = record->m_value2;
            m_tintSet = 1;
            found = true;
            break;
        }
    }
    if (!found)
        list->m_active = nullptr;

    AddStripes(this, 46, 391, 48, 6);
    AddStripes(this, 46, 425, 48, 6);
    cButton* close = LegacyButton(this, 30, 395, 80, 32, "Close", "Ok", 604);
    close->SetTabOrder(0);
    m_tabCount = 1;
    m_focus = close;
    m_selected = close;
    close->SetState(1);
    UNGUARD;
}

void cDlgInsignia::GetInsigniaInfo()
{
    GUARD("cDlgInsignia::GetInsigniaInfo");
    cPicScroll* list = Pictures();
    tRespawnEquipment* record = HostRecord();
    if (!list || !record)
        return;
    // Tint and id are written independently, so a player who only changed the colour keeps the
    // host's insignia id.
    if (m_tintSet)
        record->m_value2 = list->m_pictureTint;
    // Nothing picked (the host's insignia is not in the list, or the list is empty): the id stays.
    if (list->m_active && g_gameData && list->m_activeIndex >= 0 &&
        list->m_activeIndex < g_gameData->GetInsigniaCount())
        record->m_value = uint16_t(g_gameData->GetInsignia(list->m_activeIndex)->m_id);
    UNGUARD;
}

void cDlgInsignia::TellBox()
{
    if (m_pEquipDlg)
    {
        m_pEquipDlg->ResetInsignia();
        return;
    }
    g_insigniaOpen = 0;
    g_insigniaPos[0] = 354.0f;
    g_insigniaPos[1] = 10.0f;
}

void cDlgInsignia::HandleEvent(tEvent* e)
{
    GUARD("cDlgInsignia::HandleEvent");
    cDialog::HandleEvent(e);
    if (e->type != UI_EVENT_COMMAND)
        return;
    switch (e->command.code)
    {
    // Picker and slider share this command. The tint is worked out from both controls each time,
    // so changing one keeps the other's setting, and the window stays open.
    case 569:
    {
        cSlider* slider = dynamic_cast<cSlider*>(FindChildrenWithId(kBrightnessId));
        cChooseColor* picker = dynamic_cast<cChooseColor*>(FindChildrenWithId(kColourId));
        cPicScroll* list = Pictures();
        if (slider && picker && list)
        {
            float colour[4];
            picker->GetChoosenColor(colour);
            list->m_pictureTint = Tint(colour, slider->GetRirar());
            m_tintSet = 1;
        }
        ClearEvent(e);
        return;
    }
    case 604:
        TellBox();
        // This needs the scroller and the host's record but not the box, so it can follow TellBox.
        GetInsigniaInfo();
        break;
    case 632:
        TellBox();
        break;
    default:
        return;
    }
    // The close is queued rather than done here, because the window is still running its own
    // handler.
    PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, this);
    ClearEvent(e);
    UNGUARD;
}

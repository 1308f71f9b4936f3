// The options box's Mouse, Settings and Gameplay pages: the mouse written to the profile at once,
// the play options and the gameplay options read on Accept, and the Parental Lock entry.
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "foundation/input/Input.h"
#include "menu/Profile.h"
#include "menu/legacy/DlgParental.h"
#include "menu/legacy/Legacy.h"
#include "menu/legacy/Options.h"
#include "menu/legacy/OptionsLook.h"
#include "render/Render.h"
#include "ui/Button.h"
#include "ui/CheckButton.h"
#include "ui/ComboBox.h"
#include "ui/ListBox.h"
#include "ui/Slider.h"
#include "ui/StaticText.h"
#include "world/light/LightEngine.h"

#include <cstdio>

namespace
{
// Shared by the labels, captions and highlight colours of the controls built here, so that they
// match.
constexpr uint32_t kPageWhite = 0xFFFAFAFA;

// A label tied to the widget it names: SetSelAsocWnd gets that widget and the highlight colour, so
// the widget has to be made before its label. Both slider rows of the Mouse page follow that
// order.
cLabel* SelectingLabel(cDialog* page, float x, float y, const char* text, cWnd* associated)
{
    const char* kTraceName = "OptionsPages::SelectingLabel";
    cLabel* label = SNEW cLabel(page);
    label->SetText(1, 0.8f, 0);
    label->SetWndColor(kPageWhite, uint32_t(-1));
    label->Text(x, y, text);
    label->SetStandard();
    label->SetSelAsocWnd(associated, kPageWhite);
    return label;
}

// Reads a check box as exactly 0 or 1, so the result can be compared with other flags or stored in
// the profile. When the page has no such widget the fallback comes back untouched, which lets
// ApplyPage pass the stored value and so leave it as it was.
int Checked(cOptions* box, int page, int id, int fallback)
{
    cWnd* w = box->PageChild(page, id);
    return w ? (static_cast<cCheckButton*>(w)->GetCheck() ? 1 : 0) : fallback;
}

void Check(cOptions* box, int page, int id, int on)
{
    if (cWnd* w = box->PageChild(page, id))
        static_cast<cCheckButton*>(w)->SetCheck(on);
}

// The slider's value, or the fallback when the page has no such widget. Callers choose a fallback
// that turns back into the setting they already hold.
int SliderAt(cOptions* box, int page, int id, int fallback)
{
    cWnd* w = box->PageChild(page, id);
    return w ? static_cast<cSlider*>(w)->GetRirar() : fallback;
}

// The index of the chosen line. A missing widget, a missing list and an empty selection all end as
// -1, so callers must test for a negative value before storing it.
int ComboIndex(cOptions* box, int page, int id)
{
    cWnd* w = box->PageChild(page, id);
    cListBox* list = w ? static_cast<cComboBox*>(w)->GetList() : nullptr;
    return list ? list->GetSelectedItem() : -1;
}

// Hands both axes over together from the profile, so the profile has to be written first. Does
// nothing until both the input and a profile exist.
void ApplySensitivity()
{
    if (g_input && g_profile)
        g_input->SetSensitivity(float(g_profile->controls.mouseSensitivityX),
                                float(g_profile->controls.mouseSensitivityY));
}

// A plain combo whose choice is read on Accept: the item shown selected without a command.
cComboBox* ChoiceCombo(cDialog* page, cOptions* box, float y, int id, const char* tip,
                       const char* const* items, int count, int selected)
{
    // The command code passed here is 0, and the list's command is cleared right after, so
    // choosing a line reaches no handler. ApplyPage picks the choice up later through ComboIndex.
    cComboBox* combo = LegacyOptionsCombo(page, box, 250, y, 150, id, 0, tip, count, 0);
    combo->SetListCommand(0, UI_EVENT_NONE, nullptr);
    for (int i = 0; i < count; ++i)
        combo->AddComboItem(items[i], 1);
    if (selected < 0 || selected >= count)
        selected = 0;
    // The index is written straight into the list and the text set by hand, so the two must be
    // kept in step here.
    combo->GetList()->m_selectedIndex = selected;
    combo->SetComboText(items[selected]);
    return combo;
}

// The position in this table is the value stored as aimingMode, so reordering the lines would
// change the meaning of profiles already saved.
const char* const kAiming[3] = {"Crosshairs", "Realistic gunsights", "Faded gunsights"};
// Index 1 is stored as ragdollDamage 1, index 0 as 0, so the order matters here too.
const char* const kDamage[2] = {"Animation", "Physics"};
} // namespace

// Names a detail level, where 0 is the finest and 5 the coarsest. Levels 2 and 3 share the word
// "medium", so the text cannot be turned back into a level. Outside 0..5 the result is null and
// the caller has to check for it.
const char* LegacyDetailText(int level)
{
    static const char* const kTexts[6] = {"very high", "high", "medium",
                                          "medium",    "low",  "very low"};
    return level >= 0 && level <= 5 ? kTexts[level] : nullptr;
}

void cOptions::CreateDialogMouseTab(cDialog* page)
{
    GUARD("cOptions::CreateDialogMouseTab");
    LegacyText(page, 0, 0.5f, 12, 12, "Mouse Options");
    // Without a profile the page is still built, with sensitivities of 50 and both inversions off.
    const tProfileControls* c = g_profile ? &g_profile->controls : nullptr;
    // The check boxes get no target and code 0, as they are only read in ApplyPage. The sliders
    // below do carry codes, 523 and 576, because PagesCommand acts on them while they are being
    // moved.
    cCheckButton* buttons =
        LegacyOptionsCheck(page, nullptr, 210, 60, kInvertButtonsId, 0, "Invert buttons",
                           "Invert mouse buttons", c ? c->invertMouseButtons != 0 : 0);
    cCheckButton* axis =
        LegacyOptionsCheck(page, nullptr, 210, 90, kInvertAxisId, 0, "Invert Y axis",
                           "Invert mouse axis", c ? c->invertVerticalAxis != 0 : 0);
    cSlider* x = LegacyOptionsSlider(page, this, 210, 150, 170, kSensitivityXId, 523,
                                     "X sensitivity", c ? c->mouseSensitivityX : 50);
    SelectingLabel(page, 60, 150, "X axis sensitivity", x);
    cSlider* y = LegacyOptionsSlider(page, this, 210, 200, 170, kSensitivityYId, 576,
                                     "Y sensitivity", c ? c->mouseSensitivityY : 50);
    SelectingLabel(page, 60, 200, "Y axis sensitivity", y);
    // The array gives the tab order, and m_tabCount must equal its length. Labels take no part in
    // it.
    cWnd* order[] = {buttons, axis, x, y};
    for (int i = 0; i < 4; ++i)
        order[i]->SetTabOrder(i);
    page->m_tabCount = 4;
    // Focus, selection and state 1 have to name the same widget, here the first in the tab order.
    page->m_focus = buttons;
    page->m_selected = buttons;
    buttons->SetState(1);
    UNGUARD;
}

void cOptions::CreateDialogNetTab(cDialog* page)
{
    GUARD("cOptions::CreateDialogNetTab");
    LegacyText(page, 0, 0.5f, 12, 12, "Play Options");
    const tProfileOptions* o = g_profile ? &g_profile->options : nullptr;
    cCheckButton* quality =
        LegacyOptionsCheck(page, nullptr, 150, 40, kHighQualityId, 0, "High sound quality", "",
                           g_soundInterface ? g_soundInterface->GetHighQuality() != 0 : 0);
    // A level outside 0..5 is treated as 0. The clamp also guarantees that LegacyDetailText
    // returns a name for the label below.
    int level = o ? o->characterDetail : 0;
    if (level < 0 || level > 5)
        level = 0;
    // The slider runs the opposite way to the level: level 0 sits at 100, level 3 at 100 - 60 = 40
    // and level 5 at 0. PagesCommand and ApplyPage undo this with 5 - value / 20, so all three
    // must change together.
    cSlider* detail = LegacyOptionsSlider(page, this, 150, 70, 150, kDetailId, 591,
                                          "Characters level of detail", 100 - 20 * level);
    // One click moves the slider by 20, which is exactly one detail level.
    detail->m_clickStep = 20;
    LegacyOptionsLabel(page, 20, 70, "Characters L.O.D");
    snprintf(m_detailText, sizeof m_detailText, "%s", LegacyDetailText(level));
    cStaticText* text = LegacyOptionsLabel(page, 340, 70, m_detailText);
    // The label needs an id so that PagesCommand can find it and change its text when the slider
    // moves.
    text->m_id = kDetailTextId;
    cCheckButton* lightmap =
        LegacyOptionsCheck(page, nullptr, 150, 100, kLightmapId, 0, "Level lightmap", "",
                           o ? o->levelLightmap != 0 : 1);
    cCheckButton* lights =
        LegacyOptionsCheck(page, nullptr, 150, 130, kDynamicLightsId, 0, "Dynamical lights",
                           "Dynamical lights", o ? o->dynamicLights != 0 : 1);
    cCheckButton* textures =
        LegacyOptionsCheck(page, nullptr, 150, 160, kDetailTexturesId, 0, "Detail textures", "",
                           o ? o->detailTextures != 0 : 0);
    cCheckButton* sky = LegacyOptionsCheck(page, nullptr, 150, 190, kSkyId, 0, "Detailed sky",
                                           "Sky", o ? o->detailedSky != 0 : 1);
    cCheckButton* units =
        LegacyOptionsCheck(page, nullptr, 150, 220, kUnitsId, 0, "US measuring units", "",
                           o ? o->usMeasuringUnits != 0 : 1);
    cWnd* order[] = {quality, detail, lightmap, lights, textures, sky, units};
    for (int i = 0; i < 7; ++i)
        order[i]->SetTabOrder(i);
    page->m_tabCount = 7;
    page->m_focus = quality;
    page->m_selected = quality;
    quality->SetState(1);
    UNGUARD;
}

void cOptions::CreateDialogGameplayTab(cDialog* page)
{
    GUARD("cOptions::CreateDialogGameplayTab");
    LegacyText(page, 0, 0.5f, 12, 12, "Gameplay Options");
    const tProfileOptions* o = g_profile ? &g_profile->options : nullptr;
    LegacyOptionsLabel(page, 75, 70, "Aiming mode");
    cComboBox* aiming =
        ChoiceCombo(page, this, 70, kAimingId, "", kAiming, 3, o ? o->aimingMode : 2);
    cCheckButton* pain =
        LegacyOptionsCheck(page, nullptr, 250, 120, kPainId, 0, "Realistic pain effects", "",
                           o ? o->painEffects != 0 : 0);
    pain->SetButton("Realistic pain effects", 1, 0.8f, 0, kPageWhite, kPageWhite, kPageWhite,
                    kPageWhite);
    pain->SetTextPos(-175, 8, -1);
    const uint32_t c2 = page->GetColor(2, -1);
    pain->SetWndColor(c2, c2, c2, c2);
    LegacyOptionsLabel(page, 75, 170, "Characters damage uses ");
    cComboBox* damage =
        ChoiceCombo(page, this, 170, kDamageId, "", kDamage, 2, o && o->ragdollDamage ? 1 : 0);
    page->AddStripes(page, 36, 211, 128, 6);
    page->AddStripes(page, 36, 245, 128, 6);
    const char* kTraceName = "cOptions::CreateDialogGameplayTab";
    cButton* lock = SNEW cButton(page);
    lock->SetWnd(20, 215, 160, 32, -1);
    lock->SetStandard("Enable/Disable unappropiate visual content", 0);
    lock->SetButton("Parental Lock", 0, 0.5f, 1, kPageWhite, kPageWhite, kPageWhite, 0xFF808080);
    // Code 578 comes back to PagesCommand, which opens the parental lock.
    lock->SetCommand(578, UI_EVENT_COMMAND, this);
    const uint32_t c1 = page->GetColor(1, -1);
    lock->SetWndColor(c1, c1, c1, c1);
    // The tab order starts at the aiming combo, but the focus below is given to the pain check
    // box.
    cWnd* order[] = {aiming, pain, damage, lock};
    for (int i = 0; i < 4; ++i)
        order[i]->SetTabOrder(i);
    page->m_tabCount = 4;
    page->m_focus = pain;
    page->m_selected = pain;
    pain->SetState(1);
    UNGUARD;
}

// Handles the codes the widgets of these pages post. Codes not listed here are ignored.
void cOptions::PagesCommand(int code)
{
    GUARD("cOptions::PagesCommand");
    switch (code)
    {
    case 523:
    case 576:
        // The mouse is the player's at once; Cancel keeps it.
        if (!g_profile)
            return;
        if (code == 523)
            g_profile->controls.mouseSensitivityX = SliderAt(this, kMouseId, kSensitivityXId, 50);
        else
            g_profile->controls.mouseSensitivityY = SliderAt(this, kMouseId, kSensitivityYId, 50);
        ApplySensitivity();
        return;
    case 591:
    {
        // The division drops the remainder, so a value between two steps counts as the lower step.
        // A slider at 70 gives 70 / 20 = 3 and level 5 - 3 = 2, "medium"; 99 gives level 1, and
        // only 100 gives level 0. Just the label follows the slider here, while the profile's
        // level waits for ApplyPage.
        const char* text = LegacyDetailText(5 - SliderAt(this, kSettingsId, kDetailId, 100) / 20);
        if (!text)
            return;
        snprintf(m_detailText, sizeof m_detailText, "%s", text);
        if (cWnd* w = PageChild(kSettingsId, kDetailTextId))
            static_cast<cStaticText*>(w)->ChangeTextTo(m_detailText);
        return;
    }
    case 578:
        // The pending state is set only when the lock reports that it opened.
        if (LegacyOpenParentalLock(this))
            m_pending = kPendingPassword;
        return;
    }
    UNGUARD;
}

// Copies one page's widgets into the profile. The stored value is the usual fallback, so a widget
// that does not exist leaves its setting alone. Nothing is written without a profile.
void cOptions::ApplyPage(int id)
{
    GUARD("cOptions::ApplyPage");
    if (!g_profile)
        return;
    tProfileOptions& o = g_profile->options;
    tProfileControls& c = g_profile->controls;
    switch (id)
    {
    case kKeysId:
        ApplyKeys();
        return;
    case kMouseId:
        // ApplySensitivity is not called here, because PagesCommand already does so on each slider
        // command.
        c.mouseSensitivityX = SliderAt(this, kMouseId, kSensitivityXId, c.mouseSensitivityX);
        c.mouseSensitivityY = SliderAt(this, kMouseId, kSensitivityYId, c.mouseSensitivityY);
        c.invertMouseButtons = Checked(this, kMouseId, kInvertButtonsId, c.invertMouseButtons);
        c.invertVerticalAxis = Checked(this, kMouseId, kInvertAxisId, c.invertVerticalAxis);
        return;
    case kSettingsId:
    {
        // The fallback of -1 tells a missing box from an unchecked one, so the sound settings are
        // changed and saved only when a box exists and differs from the current quality.
        const int quality = Checked(this, kSettingsId, kHighQualityId, -1);
        if (g_soundInterface && quality >= 0 &&
            quality != (g_soundInterface->GetHighQuality() ? 1 : 0))
        {
            g_soundInterface->SetHighQuality(quality);
            g_soundInterface->SaveSettings();
        }
        // If the slider is missing, the fallback returns the stored level: level 2 gives 60, 60 /
        // 20 = 3 and 5 - 3 = 2.
        const int level =
            5 - SliderAt(this, kSettingsId, kDetailId, 100 - 20 * o.characterDetail) / 20;
        if (level >= 0 && level <= 5)
            o.characterDetail = level;
        o.levelLightmap = Checked(this, kSettingsId, kLightmapId, o.levelLightmap);
        // The profile value is also copied to the running renderer, and to the light engine below,
        // so the change does not wait for a later load of the profile.
        if (render)
            render->m_bLightMap = o.levelLightmap ? 1 : 0;
        o.dynamicLights = Checked(this, kSettingsId, kDynamicLightsId, o.dynamicLights);
        if (g_lightEngine)
            g_lightEngine->m_dynamicLightsOn = o.dynamicLights;
        o.detailTextures = Checked(this, kSettingsId, kDetailTexturesId, o.detailTextures);
        // This flag has the opposite sense to the option: it is 1 when detail textures are off.
        if (render)
            g_noDetailTextures = o.detailTextures ? 0 : 1;
        o.detailedSky = Checked(this, kSettingsId, kSkyId, o.detailedSky);
        o.usMeasuringUnits = Checked(this, kSettingsId, kUnitsId, o.usMeasuringUnits);
        return;
    }
    case kGameplayId:
    {
        const int aiming = ComboIndex(this, kGameplayId, kAimingId);
        // With nothing selected the index is -1 and the stored mode stays.
        if (aiming >= 0)
            o.aimingMode = aiming;
        o.painEffects = Checked(this, kGameplayId, kPainId, o.painEffects);
        const int damage = ComboIndex(this, kGameplayId, kDamageId);
        if (damage >= 0)
            o.ragdollDamage = damage ? 1 : 0;
        return;
    }
    }
    UNGUARD;
}

void cOptions::PageDefaults(int id)
{
    GUARD("cOptions::PageDefaults");
    switch (id)
    {
    case kKeysId:
        KeysDefaults();
        return;
    case kMouseId:
        // The sensitivities go to the profile and the input at once, as they do when a slider
        // moves, while the inversion boxes only change on screen until ApplyPage reads them.
        if (g_profile)
        {
            g_profile->controls.mouseSensitivityX = 50;
            g_profile->controls.mouseSensitivityY = 50;
        }
        for (int s : {kSensitivityXId, kSensitivityYId})
            if (cWnd* w = PageChild(kMouseId, s))
            {
                // The value is set directly and the thumb moved by hand, since the profile and the
                // input are updated here without the sliders' commands.
                static_cast<cSlider*>(w)->m_value = 50;
                static_cast<cSlider*>(w)->PlaceThumb();
            }
        if (g_input)
            g_input->SetSensitivity(50.0f, 50.0f);
        Check(this, kMouseId, kInvertButtonsId, 0);
        Check(this, kMouseId, kInvertAxisId, 0);
        return;
    case kSettingsId:
        // Only the widgets change here. The profile, the renderer and the sound keep their values
        // until ApplyPage reads the page.
        for (int box :
             {kHighQualityId, kLightmapId, kDynamicLightsId, kDetailTexturesId, kSkyId, kUnitsId})
            Check(this, kSettingsId, box, 1);
        if (cWnd* w = PageChild(kSettingsId, kDetailId))
            static_cast<cSlider*>(w)->SetRirar(100);
        return;
    case kGameplayId:
        for (int combo : {kAimingId, kDamageId})
            if (cWnd* w = PageChild(kGameplayId, combo))
            {
                cComboBox* c = static_cast<cComboBox*>(w);
                if (cListBox* list = c->GetList())
                {
                    list->SelectItem(0);
                    c->SetComboText(list->GetTextItem(0));
                }
            }
        Check(this, kGameplayId, kPainId, 0);
        return;
    }
    UNGUARD;
}

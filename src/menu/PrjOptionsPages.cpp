// The options dialog's Mouse, Settings and Gameplay pages: the profile's mouse, detail, lighting,
// weather and gameplay options, the sound interface's high-quality switch, and the entry to the
// parental lock. Only the mouse sensitivity acts at once; the rest is written on Accept.

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "foundation/input/Input.h"
#include "menu/PrjMessageBox.h"
#include "menu/PrjOptions.h"
#include "menu/PrjOptionsParts.h"
#include "menu/Profile.h"
#include "render/Render.h"
#include "render/RenderInterface.h"
#include "sound/SoundInterface.h"
#include "ui/Button.h"
#include "ui/CheckButton.h"
#include "ui/ComboBox.h"
#include "ui/ListBox.h"
#include "ui/Slider2.h"
#include "ui/StaticText.h"
#include "world/light/LightEngine.h"

#include <cstdio>

namespace
{
// Indexed by detail level, 0 being the highest detail and 5 the lowest. Levels 2 and 3 share the
// word "medium", so the word alone does not tell the level.
const char* const kOptionsDetailWords[] = {"very high", "high", "medium", "medium", "low", "very low"};
// The row number is the value saved as the profile's aiming mode, so reordering these would change
// the meaning of existing profiles.
const char* const kOptionsAimingItems[] = {"Crosshairs", "Realistic gunsights", "Faded gunsights"};
// Row 0 is stored as ragdollDamage 0 and row 1 as 1.
const char* const kOptionsDamageItems[] = {"Animation", "Physics"};

// One row of a check box table: y is the top of the box, while the horizontal positions are given
// by the page that builds it.
struct tOptionsPageCheck
{
    float y;
    int id;
    const char* caption;
    const char* toolTip;
};

// The order is tied to CreateDialogNetTab: its array of values is matched by position, and the row
// number also picks colour and sound. A new row needs a value at the same place there.
const tOptionsPageCheck kOptionsSettingsChecks[] = {
    {99, OPTIONS_ID_HIGH_QUALITY, "High Sound Quality", "High sound quality"},
    {123, OPTIONS_ID_LIGHTMAP, "Level Lightmap", "Level lightmap"},
    {147, OPTIONS_ID_DYNAMIC_LIGHTS, "Dynamical Lights", "Dynamical lights"},
    {171, OPTIONS_ID_DETAIL_TEXTURES, "Use Detail Textures", "Use detail textures"},
    {195, OPTIONS_ID_SKY, "Detailed Sky", "Sky"},
    {219, OPTIONS_ID_RAIN, "Rain", "Rain"},
    {243, OPTIONS_ID_SHADOWS, "Shadow", "Shadow"},
};

// Matched by position with the array of values in CreateDialogGameplayTab, so both have to be
// changed together.
const tOptionsPageCheck kOptionsGameplayChecks[] = {
    {150, OPTIONS_ID_PAIN, "Realistic Pain Effects",
     "Check this to see screen effects reflecting your character's health"},
    {180, OPTIONS_ID_AUTO_PICK, "Auto Pick Weapons/Ammo",
     "Check this to automatically pick items that your character walks over"},
    {210, OPTIONS_ID_FATIGUE, "Player Fatigue",
     "Check this if you want your character to get tired when running"},
    {240, OPTIONS_ID_TEAM_ICONS, "Team Icons",
     "Check this to enable multiplayer team icons (server option)"},
};

// A check box of these pages: caption right-aligned at captionRight, left of the box; no command.
cCheckButton* PagesCheck(cDialog* page, float x, float y, float captionRight, int id,
                         const char* caption, const char* toolTip, bool lightFourth, int sound,
                         int checked)
{
    cCheckButton* box = SNEW cCheckButton(page);
    box->SetWnd(x, y, 18, 18, id);
    box->SetStandard(toolTip);
    box->SetButton(caption, 1, 0.5f, 0, kOptionsLabelColour, kOptionsLabelColour,
                   kOptionsLabelColour, kOptionsLabelColour);
    // The text offset counts from the box's own left edge. With x 314, captionRight 278 and a
    // caption 120 wide it is 278 - 120 - 314 = -156, so the text runs from 158 to 278. Vertically
    // the text is centred on the box's height of 18.
    box->SetTextPos(captionRight - OptionsTextWidth(page, 1, 0.5f, caption) - x,
                    (18.0f - OptionsTextHeight(page, 1, 0.5f)) / 2.0f, -1);
    const uint32_t c2 = page->GetColor(2, -1);
    box->SetWndColor(c2, c2, c2, lightFourth ? page->GetColor(5, -1) : c2);
    // A negative sound number is passed on as -1 instead of being looked up in the page.
    box->SetSound(2, sound >= 0 ? page->GetSound(sound) : -1);
    // Any non-zero option value is stored as 1.
    box->m_checked = checked ? 1 : 0;
    return box;
}

// A horizontal 0..100 slider of these pages.
cSlider2* PagesSlider(cDialog* page, cDialog* dialog, float x, float y, float length, int id,
                      int command, const char* toolTip, int value, bool caption)
{
    cSlider2* slider = SNEW cSlider2(page);
    slider->SetWnd(x, y, length, 5, id);
    slider->SetStandard(toolTip);
    slider->SetImage(0, page->GetTex(4), 0);
    const uint32_t c2 = page->GetColor(2, -1);
    slider->SetWndColor(c2, c2);
    slider->SetSound(2, page->GetSound(10));
    // A default that the caller may replace after the call, as the character detail slider does.
    slider->m_clickStep = 1;
    if (caption)
        slider->SetButton(38, -6, 1, 0.5f, kOptionsLabelColour);
    // The command goes to the dialog and not to the page; HandlePagesCommand then finds the slider
    // by its id and reads the value from it.
    slider->cWnd::SetCommand(command, UI_EVENT_COMMAND, dialog);
    OptionsSetSlider(slider, value);
    return slider;
}

// Needs at least one item, because row 0 is the fallback for a selection out of range.
cComboBox* PagesCombo(cDialog* page, float y, int id, const char* toolTip,
                      const char* const* items, int count, int selected)
{
    // No receiver and no command are given: a choice here has no effect until AcceptGameplay reads
    // the row.
    cComboBox* combo = OptionsCombo(page, nullptr, 272, y, 182, id, UI_CMD_NONE, toolTip, 0,
                                    kOptionsLabelColour, count);
    for (int i = 0; i < count; ++i)
        combo->AddComboItem(items[i], 1);
    // The selection comes from the profile and indexes the items below, so a value such as 7 with
    // three items falls back to 0.
    if (selected < 0 || selected >= count)
        selected = 0;
    combo->GetList()->SelectItem(selected);
    combo->SetComboText(items[selected]);
    return combo;
}

// A box that is not found counts as unchecked.
int PagesChecked(cWnd* page, int id)
{
    cCheckButton* box = static_cast<cCheckButton*>(OptionsFind(page, id));
    return box && box->GetCheck() ? 1 : 0;
}

void PagesSetChecked(cWnd* page, int id, int checked)
{
    if (cCheckButton* box = static_cast<cCheckButton*>(OptionsFind(page, id)))
        box->SetCheck(checked);
}

// The fallback lets a caller keep its present value when the slider is not found.
int PagesSliderValue(cWnd* page, int id, int fallback)
{
    cSlider2* slider = static_cast<cSlider2*>(OptionsFind(page, id));
    return slider ? slider->GetRirar() : fallback;
}

// The index is used on the items unchecked, so it has to be a valid row; the callers pass
// constants.
void PagesSelectCombo(cWnd* page, int id, const char* const* items, int index)
{
    cComboBox* combo = static_cast<cComboBox*>(OptionsFind(page, id));
    if (!combo || !combo->GetList())
        return;
    combo->GetList()->SelectItem(index);
    combo->SetComboText(items[index]);
}

// Gives -1 when the combo or its list is missing.
int PagesComboIndex(cWnd* page, int id)
{
    cComboBox* combo = static_cast<cComboBox*>(OptionsFind(page, id));
    return combo && combo->GetList() ? combo->GetList()->GetSelectedItem() : -1;
}

// Turns the slider's 0..100 into level 5..0, in steps of 20 by integer division: 100 gives 0, 99
// gives 1, 20 gives 4, and 0 to 19 give 5. The limits keep the result a valid index into the
// detail words even for a value outside 0..100.
int PagesDetailLevel(int sliderValue)
{
    int level = 5 - sliderValue / 20;
    return level < 0 ? 0 : level > 5 ? 5 : level;
}
} // namespace

// --- Mouse ------------------------------------------------------------------------------------

void cPrjOptions::CreateDialogMouseTab(cDialog* page)
{
    GUARD("cPrjOptions::CreateDialogMouseTab");
    OptionsTitle(page, "Mouse");
    PrjAddToolTip(page, 0.5f);
    // Without a profile the page still opens, with both sensitivities at 50 and both boxes
    // unchecked.
    const tProfileControls* c = g_profile ? &g_profile->controls : nullptr;
    OptionsLabel(page, 278, 75, 0.5f, 2, "Horizontal Sensitivity");
    cSlider2* x = PagesSlider(page, this, 345, 81, 100, OPTIONS_ID_SENSITIVITY_X,
                              OPTIONS_CMD_SENSITIVITY_X, "Sensitivity on x axis",
                              c ? c->mouseSensitivityX : 50, true);
    OptionsLabel(page, 278, 125, 0.5f, 2, "Vertical Sensitivity");
    cSlider2* y = PagesSlider(page, this, 345, 131, 100, OPTIONS_ID_SENSITIVITY_Y,
                              OPTIONS_CMD_SENSITIVITY_Y, "Sensitivity on y axis",
                              c ? c->mouseSensitivityY : 50, true);
    cCheckButton* buttons = PagesCheck(page, 314, 181, 278, OPTIONS_ID_INVERT_BUTTONS,
                                       "Invert Mouse Buttons", "Invert mouse buttons", false, 12,
                                       c ? c->invertMouseButtons : 0);
    cCheckButton* axis = PagesCheck(page, 314, 231, 278, OPTIONS_ID_INVERT_AXIS,
                                    "Invert Vertical Axis", "Invert vertical axis", false, 12,
                                    c ? c->invertVerticalAxis : 0);
    x->SetTabOrder(0);
    y->SetTabOrder(1);
    buttons->SetTabOrder(2);
    axis->SetTabOrder(3);
    page->m_tabCount = 4;
    UNGUARD;
}

// The live commands have already put the sensitivities into the profile while the sliders moved;
// they are read once more here together with the boxes, which have no command and are stored only
// at this point.
void cPrjOptions::AcceptMouse(cDialog* page)
{
    if (!g_profile)
        return;
    tProfileControls& c = g_profile->controls;
    c.mouseSensitivityX = PagesSliderValue(page, OPTIONS_ID_SENSITIVITY_X, c.mouseSensitivityX);
    c.mouseSensitivityY = PagesSliderValue(page, OPTIONS_ID_SENSITIVITY_Y, c.mouseSensitivityY);
    c.invertMouseButtons = PagesChecked(page, OPTIONS_ID_INVERT_BUTTONS);
    c.invertVerticalAxis = PagesChecked(page, OPTIONS_ID_INVERT_AXIS);
}

// The two halves act at different times: the sensitivities go to the profile and the input object
// at once, like a slider move, while the cleared boxes reach the profile only through AcceptMouse.
void cPrjOptions::DefaultMouse(cDialog* page)
{
    if (g_profile)
        g_profile->controls.mouseSensitivityX = g_profile->controls.mouseSensitivityY = 50;
    OptionsSetSlider(static_cast<cSlider2*>(OptionsFind(page, OPTIONS_ID_SENSITIVITY_X)), 50);
    OptionsSetSlider(static_cast<cSlider2*>(OptionsFind(page, OPTIONS_ID_SENSITIVITY_Y)), 50);
    if (g_input)
        g_input->SetSensitivity(50.0f, 50.0f);
    PagesSetChecked(page, OPTIONS_ID_INVERT_BUTTONS, 0);
    PagesSetChecked(page, OPTIONS_ID_INVERT_AXIS, 0);
}

// --- Settings ---------------------------------------------------------------------------------

void cPrjOptions::CreateDialogNetTab(cDialog* page)
{
    GUARD("cPrjOptions::CreateDialogNetTab");
    OptionsTitle(page, "Settings");
    PrjAddToolTip(page, 0.5f);
    const tProfileOptions* o = g_profile ? &g_profile->options : nullptr;
    int level = o ? o->characterDetail : 0;
    // The level from the profile is limited to 0..5 because it is used both as an index into the
    // detail words and to place the slider.
    level = level < 0 ? 0 : level > 5 ? 5 : level;
    OptionsLabel(page, 278, 65, 0.5f, 2, "Character Detail");
    // The slider runs opposite to the level, so that right means more detail: level 2 is placed at
    // (5 - 2) * 20 = 60, and PagesDetailLevel(60) gives 2 again.
    cSlider2* detail = PagesSlider(page, this, 345, 71, 85, OPTIONS_ID_DETAIL, OPTIONS_CMD_DETAIL,
                                   "Characters level of detail", (5 - level) * 20, false);
    // One click moves by 20, which is exactly one detail level.
    detail->m_clickStep = 20;
    snprintf(m_detailText, sizeof m_detailText, "%s", kOptionsDetailWords[level]);
    cStaticText* word = SNEW cStaticText(page);
    word->SetText(1, 0.5f, 0);
    word->SetWndColor(kOptionsLabelColour, uint32_t(-1));
    word->Text(466, 65, m_detailText);
    word->SetStandard();
    // The id lets HandlePagesCommand find this text and change the word while the slider moves.
    word->m_id = OPTIONS_ID_DETAIL_WORD;

    // In the order of kOptionsSettingsChecks. High sound quality comes from the sound interface
    // and the rest from the profile; the constants are the values shown without a profile.
    const int values[] = {
        g_soundInterface ? g_soundInterface->GetHighQuality() : 0,
        o ? o->levelLightmap : 1,
        o ? o->dynamicLights : 1,
        o ? o->detailTextures : 0,
        o ? o->detailedSky : 1,
        o ? o->rain : 1,
        o ? o->shadows : 0,
    };
    detail->SetTabOrder(0);
    int i = 0;
    for (const tOptionsPageCheck& k : kOptionsSettingsChecks)
    {
        // The row number chooses the look: the first five boxes get the separate fourth colour,
        // and the first four get sound 12 while the others have none.
        cCheckButton* box = PagesCheck(page, 314, k.y, 278, k.id, k.caption, k.toolTip, i < 5,
                                       i < 4 ? 12 : -1, values[i]);
        box->SetTabOrder(i + 1);
        ++i;
    }
    // The slider at stop 0 and the seven boxes at 1 to 7 make eight stops.
    page->m_tabCount = 8;
    UNGUARD;
}

// Stores the page in the profile and also passes the lighting and texture switches to the objects
// that use them, so these need no restart of the menu to reach the renderer.
void cPrjOptions::AcceptSettings(cDialog* page)
{
    GUARD("cPrjOptions::AcceptSettings");
    const int high = PagesChecked(page, OPTIONS_ID_HIGH_QUALITY);
    // Handled before the profile is tested, because this switch belongs to the sound interface and
    // applies without a profile too. The comparison avoids switching and saving when nothing
    // changed.
    if (g_soundInterface && high != g_soundInterface->GetHighQuality())
    {
        g_soundInterface->SetHighQuality(high);
        g_soundInterface->SaveSettings();
    }
    if (!g_profile)
        return;
    tProfileOptions& o = g_profile->options;
    // The fallback is the stored level turned into a slider value, so a missing slider keeps it:
    // level 3 becomes 40, and 40 becomes 3 again.
    o.characterDetail = PagesDetailLevel(PagesSliderValue(page, OPTIONS_ID_DETAIL, (5 - o.characterDetail) * 20));
    o.levelLightmap = PagesChecked(page, OPTIONS_ID_LIGHTMAP);
    // The render object may be absent; the profile keeps the choice either way.
    if (render)
        render->m_bLightMap = o.levelLightmap ? 1 : 0;
    o.dynamicLights = PagesChecked(page, OPTIONS_ID_DYNAMIC_LIGHTS);
    if (g_lightEngine)
        g_lightEngine->m_dynamicLightsOn = o.dynamicLights;
    o.detailTextures = PagesChecked(page, OPTIONS_ID_DETAIL_TEXTURES);
    // The global has the opposite sense of the option: checked means 0 here.
    if (render)
        g_noDetailTextures = o.detailTextures ? 0 : 1;
    // These last three are written to the profile alone; nothing is passed to the renderer at this
    // point.
    o.detailedSky = PagesChecked(page, OPTIONS_ID_SKY);
    o.rain = PagesChecked(page, OPTIONS_ID_RAIN);
    o.shadows = PagesChecked(page, OPTIONS_ID_SHADOWS);
    UNGUARD;
}

// Sets only the controls. The profile, the renderer and the sound interface change when
// AcceptSettings reads the controls back.
void cPrjOptions::DefaultSettings(cDialog* page)
{
    const int checks[][2] = {{OPTIONS_ID_HIGH_QUALITY, 1}, {OPTIONS_ID_LIGHTMAP, 1},
                             {OPTIONS_ID_DYNAMIC_LIGHTS, 1}, {OPTIONS_ID_SKY, 1},
                             {OPTIONS_ID_RAIN, 1}, {OPTIONS_ID_DETAIL_TEXTURES, 0},
                             {OPTIONS_ID_SHADOWS, 0}};
    for (const auto& c : checks)
        PagesSetChecked(page, c[0], c[1]);
    // 100 is the right end of the slider and corresponds to level 0, "very high".
    OptionsSetSlider(static_cast<cSlider2*>(OptionsFind(page, OPTIONS_ID_DETAIL)), 100);
}

// --- Gameplay ---------------------------------------------------------------------------------

void cPrjOptions::CreateDialogGameplayTab(cDialog* page)
{
    GUARD("cPrjOptions::CreateDialogGameplayTab");
    OptionsTitle(page, "Gameplay Options");
    PrjAddToolTip(page, 0.5f);
    const tProfileOptions* o = g_profile ? &g_profile->options : nullptr;
    // The label is centred on the combo's row, taken as 29 high: a text 15 high starts at 63 + (29
    // - 15) / 2 = 70. The damage label below uses the same sum from 104.
    OptionsLabel(page, 233, 63 + (29 - OptionsTextHeight(page, 1, 0.5f)) / 2, 0.5f, 2, "Aiming");
    cComboBox* aiming = PagesCombo(page, 63, OPTIONS_ID_AIMING, "Aiming mode", kOptionsAimingItems, 3,
                                   o ? o->aimingMode : 0);
    OptionsLabel(page, 233, 104 + (29 - OptionsTextHeight(page, 1, 0.5f)) / 2, 0.5f, 2,
                 "Character Damage Uses");
    // Any non-zero ragdollDamage selects row 1; without a profile row 0 is shown.
    cComboBox* damage = PagesCombo(page, 104, OPTIONS_ID_DAMAGE, "Character damage mode",
                                   kOptionsDamageItems, 2, o && o->ragdollDamage ? 1 : 0);
    aiming->SetTabOrder(0);
    damage->SetTabOrder(1);
    // In the order of kOptionsGameplayChecks; the constants are the values shown without a
    // profile.
    const int values[] = {o ? o->painEffects : 0, o ? o->autoPick : 1, o ? o->playerFatigue : 1,
                          o ? o->teamIcons : 0};
    int i = 0;
    for (const tOptionsPageCheck& k : kOptionsGameplayChecks)
    {
        cCheckButton* box =
            PagesCheck(page, 271, k.y, 233, k.id, k.caption, k.toolTip, false, 12, values[i]);
        box->SetTabOrder(2 + i);
        ++i;
    }
    cButton* lock = SNEW cButton(page);
    // The command number serves as the window id as well.
    lock->SetWnd(331, 229, 202, 42, OPTIONS_CMD_PARENTAL);
    lock->SetStandard("Enable/Disable unappropiate visual content", 0);
    lock->SetButton("Parental Lock", 0, 0.8f, 1, 0xFFECE59B, 0xFFC2B956, 0xFFC2B956, 0xFFE6D1B1);
    lock->cWnd::SetCommand(OPTIONS_CMD_PARENTAL, UI_EVENT_COMMAND, this);
    const uint32_t c1 = page->GetColor(1, -1);
    lock->SetWndColor(c1, c1, c1, c1);
    // Set directly: the button's image style would refuse the disabled state.
    if (m_inGame)
        lock->m_state = 3;
    // The two combos use stops 0 and 1 and the four boxes 2 to 5, so the button is stop 6 and the
    // page has seven.
    lock->SetTabOrder(6);
    page->m_tabCount = 7;
    UNGUARD;
}

// Nothing on this page acts before this point: its combos and boxes have no command, and without a
// profile their state is dropped.
void cPrjOptions::AcceptGameplay(cDialog* page)
{
    if (!g_profile)
        return;
    tProfileOptions& o = g_profile->options;
    const int aiming = PagesComboIndex(page, OPTIONS_ID_AIMING);
    // A negative row means that there is no selection to read, and the stored aiming mode is kept.
    if (aiming >= 0)
        o.aimingMode = aiming;
    o.painEffects = PagesChecked(page, OPTIONS_ID_PAIN);
    o.autoPick = PagesChecked(page, OPTIONS_ID_AUTO_PICK);
    o.playerFatigue = PagesChecked(page, OPTIONS_ID_FATIGUE);
    o.teamIcons = PagesChecked(page, OPTIONS_ID_TEAM_ICONS);
    // Row 0, "Animation", is stored as 0 and any other result as 1.
    o.ragdollDamage = PagesComboIndex(page, OPTIONS_ID_DAMAGE) != 0 ? 1 : 0;
}

// Resets the controls only, to "Faded gunsights" (row 2) and "Physics" (row 1) among others; the
// profile follows in AcceptGameplay.
void cPrjOptions::DefaultGameplay(cDialog* page)
{
    PagesSelectCombo(page, OPTIONS_ID_AIMING, kOptionsAimingItems, 2);
    PagesSetChecked(page, OPTIONS_ID_PAIN, 0);
    PagesSetChecked(page, OPTIONS_ID_AUTO_PICK, 1);
    PagesSetChecked(page, OPTIONS_ID_FATIGUE, 1);
    PagesSetChecked(page, OPTIONS_ID_TEAM_ICONS, 0);
    PagesSelectCombo(page, OPTIONS_ID_DAMAGE, kOptionsDamageItems, 1);
}

// --- the live commands ------------------------------------------------------------------------

bool cPrjOptions::HandlePagesCommand(int code)
{
    GUARD("cPrjOptions::HandlePagesCommand");
    switch (code)
    {
    // Both axes share one path: the code selects the slider to read and the profile field to
    // write. The profile is changed during the drag, not on Accept.
    case OPTIONS_CMD_SENSITIVITY_X:
    case OPTIONS_CMD_SENSITIVITY_Y:
    {
        const int id = code == OPTIONS_CMD_SENSITIVITY_X ? OPTIONS_ID_SENSITIVITY_X : OPTIONS_ID_SENSITIVITY_Y;
        cSlider2* slider = static_cast<cSlider2*>(FindChildrenWithId(id));
        // The dialog searches only the current page, so the slider is null when another page is
        // shown. The code still counts as handled.
        if (!slider || !g_profile)
            return true;
        tProfileControls& c = g_profile->controls;
        (code == OPTIONS_CMD_SENSITIVITY_X ? c.mouseSensitivityX : c.mouseSensitivityY) = slider->GetRirar();
        // The input object takes both axes in one call, so the unchanged one is sent again from
        // the profile.
        if (g_input)
            g_input->SetSensitivity(float(c.mouseSensitivityX), float(c.mouseSensitivityY));
        return true;
    }
    case OPTIONS_CMD_DETAIL:
    {
        cSlider2* slider = static_cast<cSlider2*>(FindChildrenWithId(OPTIONS_ID_DETAIL));
        if (!slider)
            return true;
        // Updates only the word beside the slider; the level itself is stored by AcceptSettings. A
        // slider at 45 gives 5 - 45 / 20 = 3, shown as "medium".
        snprintf(m_detailText, sizeof m_detailText, "%s", kOptionsDetailWords[PagesDetailLevel(slider->GetRirar())]);
        if (cStaticText* word = static_cast<cStaticText*>(FindChildrenWithId(OPTIONS_ID_DETAIL_WORD)))
            word->ChangeTextTo(m_detailText);
        return true;
    }
    default:
        // False tells the caller that the code belongs to none of these pages.
        return false;
    }
    UNGUARD;
}

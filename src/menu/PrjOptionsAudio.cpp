// The options dialog's Audio page: the sound driver and card and the four volumes. Music and the
// general volume are heard at once while their sliders move; releasing the knob of the general,
// effects or weapons slider plays that volume's sample. Accept switches the driver when it was
// changed and saves the sound settings.

#include "foundation/debug/Guard.h"
#include "menu/Menu.h"
#include "menu/PrjMessageBox.h"
#include "menu/PrjOptions.h"
#include "menu/PrjOptionsParts.h"
#include "sound/Music.h"
#include "ui/ComboBox.h"
#include "ui/ListBox.h"
#include "ui/Slide.h"
#include "ui/Slider2.h"

namespace
{
// The cast is unchecked, so the id has to be that of a combo box. Live commands pass the dialog as
// the place to search, while Accept and the defaults pass the page itself. The result can be null
// and is tested before use.
cComboBox* AudioCombo(cWnd* where, int id)
{
    return static_cast<cComboBox*>(OptionsFind(where, id));
}

// Unchecked cast as in AudioCombo: the id has to be that of a slider.
cSlider2* AudioSlider(cWnd* where, int id)
{
    return static_cast<cSlider2*>(OptionsFind(where, id));
}

// A missing combo or a missing list gives -1, and the callers take a negative row as "nothing
// picked" and keep the working value.
int AudioPicked(cComboBox* combo)
{
    return combo && combo->GetList() ? combo->GetList()->GetSelectedItem() : -1;
}

// True while the dialog runs over the front end (the in-game host never starts menu music).
bool AudioInFrontEnd(cWnd* window)
{
    // Climbs to the topmost window, whose type decides the answer: a cMenu at the root means the
    // front end. A null window gives false, because a dynamic_cast of null is null.
    while (window && window->m_parent)
        window = window->m_parent;
    return dynamic_cast<cMenu*>(window) != nullptr;
}

// Tests the thumb and not the whole slider, so a press on the bar beside the knob does not count.
bool AudioOnKnob(cSlider2* slider, const tEvent* e)
{
    return slider && slider->m_thumb && slider->m_thumb->MouseInWnd(e->input.x, e->input.y);
}
} // namespace

// Lists the cards of the driver in the working settings, not of the one in use, so the list
// follows a driver that was picked but not yet accepted.
void cPrjOptions::ChangeComboCard(cComboBox* combo)
{
    GUARD("cPrjOptions::ChangeComboCard");
    if (!combo)
        return;
    cListBox* list = combo->GetList();
    // Without a list there is nothing to fill, so only the text of the combo is set.
    if (!list)
    {
        combo->SetComboText("not available");
        return;
    }
    const int driver = m_soundSettings.Driver;
    const int count = g_soundInterface ? g_soundInterface->DeviceCount(driver) : 0;
    list->ClearList();
    combo->AdjustListHeight(count);
    for (int d = 0; d < count; ++d)
        combo->AddComboItem(g_soundInterface->DeviceName(driver, d), 1);
    // Row 0 does not exist in an empty list, so this has to return before the selection below.
    if (count == 0)
    {
        combo->SetComboText("not available");
        return;
    }
    // The earlier card number was an index into another driver's list, so the selection starts
    // again at the first card.
    list->SelectItem(0);
    combo->SetComboText(list->GetTextItem(0));
    UNGUARD;
}

// Builds the controls from the working settings; a missing sound interface counts as zero drivers
// and zero devices and both combos then read "not available".
void cPrjOptions::CreateDialogSoundTab(cDialog* page)
{
    GUARD("cPrjOptions::CreateDialogSoundTab");
    OptionsTitle(page, "Audio");
    PrjAddToolTip(page, 0.7f);
    cQVSoundInterface* sound = g_soundInterface;
    const int driver = m_soundSettings.Driver;

    OptionsLabel(page, 39, 72, 0.5f, 0, "Sound card");
    const int devices = sound ? sound->DeviceCount(driver) : 0;
    // The list is sized for at least one row, even when the driver reports no device.
    cComboBox* card = OptionsCombo(page, this, 33, 91, 216, OPTIONS_ID_CARD, OPTIONS_CMD_DEVICE,
                                   "Sound card", 0, 0xFF6B6762, devices > 0 ? devices : 1);
    for (int d = 0; d < devices; ++d)
        card->AddComboItem(sound->DeviceName(driver, d), 1);
    // The saved device number may lie outside the present list, for example 2 when only two cards
    // (0 and 1) are found, so it is checked before it is used as a row.
    if (devices > 0 && m_soundSettings.Device >= 0 && m_soundSettings.Device < devices)
    {
        card->GetList()->SelectItem(m_soundSettings.Device);
        card->SetComboText(sound->DeviceName(driver, m_soundSettings.Device));
    }
    else
        card->SetComboText("not available");

    OptionsLabel(page, 39, 135, 0.5f, 0, "Sound driver");
    const int drivers = sound ? sound->DriverCount() : 0;
    cComboBox* drv = OptionsCombo(page, this, 33, 150, 216, OPTIONS_ID_DRIVER, OPTIONS_CMD_DRIVER,
                                  "Sound driver", 0, 0xFF6B6762, drivers > 0 ? drivers : 1);
    // Each driver gets a row, with its availability passed along, so the row number equals the
    // driver number that HandleAudioCommand stores.
    for (int i = 0; i < drivers; ++i)
        drv->AddComboItem(sound->DriverName(i), sound->DriverAvailable(i));
    if (drivers > 0 && driver >= 0 && driver < drivers)
    {
        drv->GetList()->SelectItem(driver);
        drv->SetComboText(sound->DriverName(driver));
    }
    else
        drv->SetComboText("not available");

    const uint32_t c2 = page->GetColor(2, -1);
    // One entry per volume, from left to right; the order here is also the tab order.
    const struct
    {
        float x;
        int id, command;
        const char* label;
        const char* toolTip;
        int value;
    } sliders[] = {
        {314, OPTIONS_ID_GENERAL, OPTIONS_CMD_GENERAL, "Main", "General volume", m_soundSettings.Gain},
        {373, OPTIONS_ID_MUSIC, OPTIONS_CMD_MUSIC, "Music", "Music volume", m_soundSettings.MusicGain},
        {432, OPTIONS_ID_FX, OPTIONS_CMD_FX, "Fx", "Fx volume", m_soundSettings.FxGain},
        {491, OPTIONS_ID_WEAPONS, OPTIONS_CMD_WEAPONS, "Weapons", "Weapons volume",
         m_soundSettings.ShootGain},
    };
    card->SetTabOrder(0);
    drv->SetTabOrder(1);
    // The combos hold stops 0 and 1 and the four sliders take 2 to 5, so the counter ends at 6,
    // which becomes the page's tab count.
    int stop = 2;
    for (const auto& s : sliders)
    {
        cSlider2* slider =
            OptionsSlider(page, this, s.x, 94, 109, s.id, s.command, s.toolTip, 142, c2);
        OptionsSetSlider(slider, s.value);
        OptionsLabel(page, s.x, 253, 0.5f, 1, s.label);
        slider->SetTabOrder(stop++);
    }
    // Start values for the comparison in EndSampleDrag: they equal what the sliders were just set
    // to. Music has no such value because it is heard while its slider moves.
    m_generalDragRirar = m_soundSettings.Gain;
    m_fxDragRirar = m_soundSettings.FxGain;
    m_weaponsDragRirar = m_soundSettings.ShootGain;
    page->m_tabCount = stop;
    UNGUARD;
}

// Returns true for each code of this page, even when the control is not found, so true means
// "recognised" and not "something changed".
bool cPrjOptions::HandleAudioCommand(int code)
{
    GUARD("cPrjOptions::HandleAudioCommand");
    cQVSoundInterface* sound = g_soundInterface;
    switch (code)
    {
    case OPTIONS_CMD_DRIVER:
    {
        const int picked = AudioPicked(AudioCombo(this, OPTIONS_ID_DRIVER));
        if (picked < 0)
            return true;
        // The driver has to be stored before the refill, because ChangeComboCard reads it from the
        // working settings.
        m_soundSettings.Driver = picked;
        ChangeComboCard(AudioCombo(this, OPTIONS_ID_CARD));
        return true;
    }
    case OPTIONS_CMD_DEVICE:
    {
        const int picked = AudioPicked(AudioCombo(this, OPTIONS_ID_CARD));
        // Changes the working copy only; the device itself is switched in AcceptAudio.
        if (picked >= 0)
            m_soundSettings.Device = picked;
        return true;
    }
    case OPTIONS_CMD_MUSIC:
    {
        cSlider2* slider = AudioSlider(this, OPTIONS_ID_MUSIC);
        if (!slider)
            return true;
        const int value = slider->GetRirar();
        // The first non-zero volume starts the menu music, once per dialog, since m_musicStarted
        // blocks a second start. Moving from 0 to 30 starts it at 30 and makes 30 the stored
        // volume; a later move to 45 skips this block and only changes the working and the audible
        // volume.
        if (value != 0 && !m_musicStarted && AudioInFrontEnd(this))
        {
            m_soundSettings.MusicGain = value;
            if (sound)
                sound->m_settings.MusicGain = value;
            m_storedMusicGain = value;
            // Set ahead of StartMusic so that the music begins at the chosen volume.
            SetMusicVolume(value);
            StartMusic(nullptr, 0);
            m_musicStarted = 1;
        }
        // Runs for every move, also for 0, which lowers the volume but does not stop the music.
        m_soundSettings.MusicGain = value;
        SetMusicVolume(value);
        return true;
    }
    case OPTIONS_CMD_GENERAL:
        // The working value follows the slider even without a sound interface; only the audible
        // part is skipped then.
        if (cSlider2* slider = AudioSlider(this, OPTIONS_ID_GENERAL))
        {
            m_soundSettings.Gain = slider->GetRirar();
            if (sound)
            {
                sound->Set(7, m_soundSettings.Gain);
                sound->Set(m_sounds[1], 20, 100);
            }
        }
        return true;
    case OPTIONS_CMD_FX:
        if (cSlider2* slider = AudioSlider(this, OPTIONS_ID_FX))
        {
            m_soundSettings.FxGain = slider->GetRirar();
            if (sound)
                sound->Set(20, m_soundSettings.FxGain);
        }
        return true;
    case OPTIONS_CMD_WEAPONS:
        if (cSlider2* slider = AudioSlider(this, OPTIONS_ID_WEAPONS))
        {
            m_soundSettings.ShootGain = slider->GetRirar();
            // Goes to the one sample that EndSampleDrag plays for this slider, so releasing the
            // knob lets the new weapons volume be heard.
            if (sound)
                sound->Set(m_sounds[2], 20, m_soundSettings.ShootGain);
        }
        return true;
    default:
        return false;
    }
    UNGUARD;
}

// Remembers the volume at the moment of the press, so that EndSampleDrag can tell whether the drag
// changed it. The first knob under the pointer ends the search.
void cPrjOptions::StartSampleDrag(const tEvent* e)
{
    const struct
    {
        int id;
        int* drag;
    } knobs[] = {{OPTIONS_ID_WEAPONS, &m_weaponsDragRirar},
                 {OPTIONS_ID_FX, &m_fxDragRirar},
                 {OPTIONS_ID_GENERAL, &m_generalDragRirar}};
    for (const auto& k : knobs)
    {
        // On another page the sliders are not found and AudioOnKnob returns false for null, so a
        // press there starts no drag.
        cSlider2* slider = AudioSlider(this, k.id);
        if (AudioOnKnob(slider, e))
        {
            *k.drag = slider->GetRirar();
            m_sliderDragged = 1;
            return;
        }
    }
}

// Plays a sample only for a volume that differs from its remembered value. A knob pressed at 40
// and released at 55 plays its sample and 55 becomes the new reference; released at 40 it stays
// silent.
void cPrjOptions::EndSampleDrag()
{
    if (!m_sliderDragged)
        return;
    // The last column is the index into m_sounds of the sample that belongs to the slider.
    const struct
    {
        int id;
        int* drag;
        int sample;
    } knobs[] = {{OPTIONS_ID_WEAPONS, &m_weaponsDragRirar, 2},
                 {OPTIONS_ID_FX, &m_fxDragRirar, 0},
                 {OPTIONS_ID_GENERAL, &m_generalDragRirar, 1}};
    for (const auto& k : knobs)
    {
        cSlider2* slider = AudioSlider(this, k.id);
        if (!slider || slider->GetRirar() == *k.drag)
            continue;
        if (g_soundInterface)
            g_soundInterface->Play(m_sounds[k.sample]);
        *k.drag = slider->GetRirar();
        m_sliderDragged = 0;
        return;
    }
}

// Takes the slider values into both the working settings and the interface's settings, then
// switches the driver if needed and saves. The sliders are searched in the page, so this works
// from whichever tab Accept was pressed on.
void cPrjOptions::AcceptAudio(cDialog* page)
{
    GUARD("cPrjOptions::AcceptAudio");
    cQVSoundInterface* sound = g_soundInterface;
    // The stored pointers are null without a sound interface, and the loop below then updates the
    // working copy alone.
    const struct
    {
        int id;
        int* working;
        int* stored;
    } volumes[] = {
        {OPTIONS_ID_MUSIC, &m_soundSettings.MusicGain, sound ? &sound->m_settings.MusicGain : nullptr},
        {OPTIONS_ID_GENERAL, &m_soundSettings.Gain, sound ? &sound->m_settings.Gain : nullptr},
        {OPTIONS_ID_FX, &m_soundSettings.FxGain, sound ? &sound->m_settings.FxGain : nullptr},
        {OPTIONS_ID_WEAPONS, &m_soundSettings.ShootGain, sound ? &sound->m_settings.ShootGain : nullptr},
    };
    for (const auto& v : volumes)
        if (cSlider2* slider = AudioSlider(page, v.id))
        {
            *v.working = slider->GetRirar();
            if (v.stored)
                *v.stored = *v.working;
        }
    if (!sound)
        return;
    // Compared before the working settings are copied over the interface's, since afterwards both
    // sides would be equal and the switch would be missed.
    if (m_soundSettings.Driver != sound->m_settings.Driver ||
        m_soundSettings.Device != sound->m_settings.Device)
    {
        sound->UseDriver(m_soundSettings.Driver, m_soundSettings.Device, sound->m_settings.BPS);
        // Copied after UseDriver, so that the working values are the ones left in the interface
        // and written by SaveSettings below.
        sound->m_settings = m_soundSettings;
        // The general volume is sent again because the driver has just been changed.
        sound->Set(7, m_soundSettings.Gain);
        // Music is stopped after a switch and begins again only over the front end, with a
        // non-zero volume and a driver other than 0.
        StopMusic();
        if (m_soundSettings.Driver != 0 && m_soundSettings.MusicGain != 0 && AudioInFrontEnd(this))
        {
            SetMusicVolume(m_soundSettings.MusicGain);
            StartMusic(nullptr, 0);
        }
    }
    SetMusicVolume(m_soundSettings.MusicGain);
    sound->SaveSettings();
    UNGUARD;
}

// Resets the working settings and the controls; the interface's own settings are read here but not
// written.
void cPrjOptions::DefaultAudio(cDialog* page)
{
    GUARD("cPrjOptions::DefaultAudio");
    // Starting from the interface's settings gives a defined value to whatever field the defaults
    // might leave alone.
    if (g_soundInterface)
        m_soundSettings = g_soundInterface->m_settings;
    GetDefaultSoundSettings(&m_soundSettings);
    if (cComboBox* drv = AudioCombo(page, OPTIONS_ID_DRIVER))
        if (cListBox* list = drv->GetList())
        {
            list->SelectItem(m_soundSettings.Driver);
            // A driver number without a row in the list leaves the combo's text as it was.
            if (const char* name = list->GetTextItem(m_soundSettings.Driver))
                drv->SetComboText(name);
        }
    OptionsSetSlider(AudioSlider(page, OPTIONS_ID_MUSIC), m_soundSettings.MusicGain);
    OptionsSetSlider(AudioSlider(page, OPTIONS_ID_GENERAL), m_soundSettings.Gain);
    OptionsSetSlider(AudioSlider(page, OPTIONS_ID_FX), m_soundSettings.FxGain);
    OptionsSetSlider(AudioSlider(page, OPTIONS_ID_WEAPONS), m_soundSettings.ShootGain);
    UNGUARD;
}

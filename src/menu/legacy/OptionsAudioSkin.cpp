// The options box's Audio page (driver and card, the four volumes heard at once, the preview
// sounds of the volume sliders) and Skin page (colour set, font, static background, previewed on
// a sample of widgets), with their parts of Accept and Default Settings.
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "menu/Menu.h"
#include "menu/Profile.h"
#include "render/ShaderManager.h"
#include "ui/Button.h"
#include "ui/CheckButton.h"
#include "ui/Group.h"
#include "ui/InputLine.h"
#include "menu/legacy/Legacy.h"
#include "menu/legacy/Options.h"
#include "menu/legacy/OptionsLook.h"
#include "sound/Music.h"
#include "ui/ComboBox.h"
#include "ui/ListBox.h"
#include "ui/Slider.h"
#include "ui/StaticText.h"

namespace
{

// The volume sliders by remembered slot: weapons, effects, general, and the window sound each
// one previews with.
const int kPreviewIds[3] = {cOptions::kWeaponsId, cOptions::kFxId, cOptions::kGeneralId};
// Runs parallel to kPreviewIds and indexes m_sounds: a weapons change plays m_sounds[2], an
// effects change m_sounds[0] and a general change m_sounds[1]. Entries 1 and 2 are also the sounds
// AudioCommand adjusts for the general and weapons sliders, so the numbers have to stay in step.
const int kPreviewSounds[3] = {2, 0, 1};

// Serves the two combos as well as the sliders. SetSelAsocWnd ties the label to the control it
// names.
cLabel* SliderLabel(cDialog* page, float x, float y, const char* text, cWnd* associated)
{
    const char* kTraceName = "OptionsAudio::SliderLabel";
    cLabel* label = SNEW cLabel(page);
    label->SetText(1, 0.8f, 0);
    label->SetWndColor(kLegacyWhite, uint32_t(-1));
    label->Text(x, y, text);
    label->SetStandard();
    label->SetSelAsocWnd(associated, kLegacyWhite);
    return label;
}

// Clamped to 0..kMaxDrivers, and 0 without a sound interface. Loops bounded by this count can
// therefore use g_soundInterface in their bodies without a null test.
int DriverCount()
{
    if (!g_soundInterface)
        return 0;
    const int n = g_soundInterface->DriverCount();
    return n < 0 ? 0 : n > cSoundInterface::kMaxDrivers ? cSoundInterface::kMaxDrivers : n;
}

// Any driver index may be passed in: one outside the current list, such as -1, gives 0 devices, so
// the callers show "not available" instead of asking the interface about it.
int DeviceCount(int driver)
{
    if (!g_soundInterface || driver < 0 || driver >= DriverCount())
        return 0;
    const int n = g_soundInterface->DeviceCount(driver);
    return n < 0 ? 0 : n > cSoundInterface::kMaxDevices ? cSoundInterface::kMaxDevices : n;
}

// The root window tells the two cases apart: it is a cMenu on the front end. A null root gives
// false.
bool OnFrontEnd(cWnd* root)
{
    return dynamic_cast<cMenu*>(root) != nullptr;
}

// Returns -1 when the page or the slider is not built. The callers take a negative value as "no
// slider" and leave their setting alone. The cast relies on the id belonging to a slider.
int SliderValue(cOptions* box, int id)
{
    cWnd* w = box->PageChild(cOptions::kAudioId, id);
    return w ? static_cast<cSlider*>(w)->GetRirar() : -1;
}
} // namespace

// Fills the page from m_sound, the box's own copy. The code given to each control (506, 575, 529,
// 530, 701, 700) is the one AudioCommand switches on, so the two lists must match.
void cOptions::CreateDialogSoundTab(cDialog* page)
{
    GUARD("cOptions::CreateDialogSoundTab");
    LegacyText(page, 0, 0.5f, 12, 12, "Audio Options");
    const int drivers = DriverCount();
    cComboBox* driver = LegacyOptionsCombo(page, this, 200, 90, 195, kDriverId, 506, "Sound driver", drivers, 0);
    for (int i = 0; i < drivers; ++i)
    {
        const char* name = g_soundInterface->DriverName(i);
        driver->AddComboItem(name ? name : "", 1);
    }
    // The index is written straight into the list. SelectItem would post 506, whose handler
    // refills the card combo and selects card 0, losing the configured card as soon as the page
    // opened.
    if (m_sound.Driver >= 0 && m_sound.Driver < drivers)
    {
        driver->GetList()->m_selectedIndex = m_sound.Driver;
        driver->SetComboText(driver->GetList()->GetTextItem(m_sound.Driver));
    }
    else
        driver->SetComboText("not available");
    SliderLabel(page, 80, 90, "Sound driver", driver);

    // The card list belongs to the configured driver. If that driver is out of range the count is
    // 0, the loop is skipped and the combo reads "not available".
    const int devices = DeviceCount(m_sound.Driver);
    cComboBox* card = LegacyOptionsCombo(page, this, 200, 60, 195, kCardId, 575, "Sound card", devices, 0);
    for (int i = 0; i < devices; ++i)
    {
        const char* name = g_soundInterface->DeviceName(m_sound.Driver, i);
        card->AddComboItem(name ? name : "", 1);
    }
    if (m_sound.Device >= 0 && m_sound.Device < devices)
    {
        card->GetList()->m_selectedIndex = m_sound.Device;
        card->SetComboText(card->GetList()->GetTextItem(m_sound.Device));
    }
    else
        card->SetComboText("not available");
    SliderLabel(page, 80, 60, "Sound card", card);

    cSlider* music = LegacyOptionsSlider(page, this, 200, 150, 195, kMusicId, 529, "Music volume", m_sound.MusicGain);
    SliderLabel(page, 80, 150, "Music volume", music);
    cSlider* general = LegacyOptionsSlider(page, this, 200, 120, 195, kGeneralId, 530, "General volume", m_sound.Gain);
    SliderLabel(page, 80, 120, "General volume", general);
    cSlider* fx = LegacyOptionsSlider(page, this, 200, 180, 195, kFxId, 701, "Fx volume", m_sound.FxGain);
    SliderLabel(page, 80, 180, "Fx volume", fx);
    cSlider* weapons = LegacyOptionsSlider(page, this, 200, 210, 195, kWeaponsId, 700, "Weapons volume", m_sound.ShootGain);
    SliderLabel(page, 80, 210, "Weapons volume", weapons);

    // The array position is the tab number, from 0 for the driver to 5 for the weapons slider. It
    // differs from the screen, where the card (y 60) stands above the driver (y 90). m_tabCount
    // has to equal the array's length.
    cWnd* order[] = {driver, card, general, music, fx, weapons};
    for (int i = 0; i < 6; ++i)
        order[i]->SetTabOrder(i);
    page->m_tabCount = 6;
    page->m_focus = driver;
    page->m_selected = driver;
    driver->SetState(1);
    UNGUARD;
}

// Runs after m_sound.Driver has changed, because the names and their number come from that driver.
void cOptions::ChangeComboCard(cComboBox* combo)
{
    GUARD("cOptions::ChangeComboCard");
    const int n = DeviceCount(m_sound.Driver);
    LegacyOptionsClearCombo(combo, n);
    for (int i = 0; i < n; ++i)
    {
        const char* name = g_soundInterface->DeviceName(m_sound.Driver, i);
        combo->AddComboItem(name ? name : "", 1);
    }
    if (n > 0)
    {
        // Selecting through the list posts 575, and its handler then stores 0 in m_sound.Device.
        // That keeps a card index of the previous driver from being used with the new one.
        combo->GetList()->SelectItem(0);
        combo->SetComboText(combo->GetList()->GetTextItem(0));
    }
    else
        combo->SetComboText("not available");
    UNGUARD;
}

// Tests the press position against the three preview sliders, and does so just while the Audio
// page is showing. A press elsewhere leaves the remembered values and m_tracking as they were.
void cOptions::RememberVolume(const tEvent* e)
{
    cDialog* page = Page(kAudioId);
    if (!page || !page->m_visible)
        return;
    for (int i = 0; i < 3; ++i)
    {
        cWnd* w = page->FindChildrenWithId(kPreviewIds[i]);
        if (w && w->MouseInWnd(e->input.x, e->input.y))
        {
            // All three are taken, so that the release compares each with what it was at this
            // press and never with a value of an older one.
            for (int j = 0; j < 3; ++j)
                m_sliderDown[j] = SliderValue(this, kPreviewIds[j]);
            m_tracking = 1;
            return;
        }
    }
}

// Checks weapons, effects, general in that order and stops at the first difference, so one release
// plays at most one sound. With 50, 70, 80 remembered and the effects slider now at 60, slot 0
// matches, slot 1 differs, m_sounds[0] plays and 60 becomes the remembered value.
void cOptions::PreviewVolume()
{
    for (int i = 0; i < 3; ++i)
    {
        const int v = SliderValue(this, kPreviewIds[i]);
        // A missing slider reads -1 and must not count as a change.
        if (v >= 0 && v != m_sliderDown[i])
        {
            if (g_soundInterface && m_sounds[kPreviewSounds[i]] >= 0)
                g_soundInterface->Play(m_sounds[kPreviewSounds[i]]);
            m_sliderDown[i] = v;
            m_tracking = 0;
            return;
        }
    }
}

// Each case copies its control into m_sound. The volumes are also passed on at once so that they
// can be heard, while the driver and card wait for ApplyAudio, since switching them interrupts the
// music.
void cOptions::AudioCommand(int code, cWnd* root)
{
    GUARD("cOptions::AudioCommand");
    switch (code)
    {
    case 506:
    {
        cWnd* w = PageChild(kAudioId, kDriverId);
        cListBox* list = w ? static_cast<cComboBox*>(w)->GetList() : nullptr;
        if (!list || list->GetSelectedItem() < 0)
            return;
        m_sound.Driver = list->GetSelectedItem();
        // The refill selects the first card and so posts 575, which brings m_sound.Device into
        // line with the new driver.
        if (cWnd* card = PageChild(kAudioId, kCardId))
            ChangeComboCard(static_cast<cComboBox*>(card));
        return;
    }
    case 575:
    {
        cWnd* w = PageChild(kAudioId, kCardId);
        cListBox* list = w ? static_cast<cComboBox*>(w)->GetList() : nullptr;
        if (list && list->GetSelectedItem() >= 0)
            m_sound.Device = list->GetSelectedItem();
        return;
    }
    case 529:
    {
        const int v = SliderValue(this, kMusicId);
        if (v < 0)
            return;
        // Raising the music from silence on the front end starts the menu's track once.
        if (v != 0 && !m_musicFlag && OnFrontEnd(root))
        {
            m_sound.MusicGain = v;
            if (g_soundInterface)
                g_soundInterface->m_settings.MusicGain = v;
            // The volume is set before the track starts, so that it begins at the slider's level.
            SetMusicVolume(v);
            StartMusic(nullptr, 0);
            // Without this flag each further 529 with a nonzero value would start the track again.
            m_musicFlag = 1;
        }
        m_sound.MusicGain = v;
        SetMusicVolume(v);
        return;
    }
    case 530:
    {
        const int v = SliderValue(this, kGeneralId);
        if (v < 0)
            return;
        m_sound.Gain = v;
        if (g_soundInterface)
        {
            g_soundInterface->Set(7, v);
            // The general preview sound gets a fixed 100 here, not v; the slider's own value goes
            // through the call above.
            if (m_sounds[1] >= 0)
                g_soundInterface->Set(m_sounds[1], 20, 100);
        }
        return;
    }
    case 701:
    {
        const int v = SliderValue(this, kFxId);
        if (v < 0)
            return;
        m_sound.FxGain = v;
        if (g_soundInterface)
            g_soundInterface->Set(20, v);
        return;
    }
    case 700:
    {
        const int v = SliderValue(this, kWeaponsId);
        if (v < 0)
            return;
        m_sound.ShootGain = v;
        // The value goes to the weapons preview sound alone at this point. The live ShootGain
        // setting is written in ApplyAudio.
        if (g_soundInterface && m_sounds[2] >= 0)
            g_soundInterface->Set(m_sounds[2], 20, v);
        return;
    }
    }
    UNGUARD;
}

// Works in three steps: copy the volumes into both sets of settings, switch the device if the
// choice differs, then set the music volume and save. The last step runs whether or not the device
// was switched.
void cOptions::ApplyAudio(cWnd* root)
{
    GUARD("cOptions::ApplyAudio");
    if (!g_soundInterface)
        return;
    // A reference to the interface's live settings: writing through it changes them directly, and
    // the comparison below is against what is in use now.
    tSoundSettings& s = g_soundInterface->m_settings;
    const int ids[4] = {kMusicId, kGeneralId, kFxId, kWeaponsId};
    // Each row pairs the box's copy with the live field for the slider at the same place in ids,
    // so both arrays must keep the same order.
    int* fields[4][2] = {{&m_sound.MusicGain, &s.MusicGain}, {&m_sound.Gain, &s.Gain},
                         {&m_sound.FxGain, &s.FxGain}, {&m_sound.ShootGain, &s.ShootGain}};
    for (int i = 0; i < 4; ++i)
    {
        // The values are read from the sliders themselves, so the result does not depend on the
        // slider commands having been handled. A missing slider gives -1 and both fields keep
        // their values.
        const int v = SliderValue(this, ids[i]);
        if (v >= 0)
            *fields[i][0] = *fields[i][1] = v;
    }
    // Changing either one is enough: driver 1, card 0 against a live driver 1, card 2 switches.
    // When both are equal the block is skipped and playing music is not interrupted.
    if (m_sound.Driver != s.Driver || m_sound.Device != s.Device)
    {
        g_soundInterface->UseDriver(m_sound.Driver, m_sound.Device, s.BPS);
        // Copying the whole structure makes the live driver and card equal to the chosen ones, so
        // another Accept with the same choice does not switch again. It has to come after the
        // comparison, which needs the old values.
        s = m_sound;
        // The general volume is sent again because the device has just been switched.
        g_soundInterface->Set(7, m_sound.Gain);
        StopMusic();
        // Music stopped for the switch is started again under these three conditions; with driver
        // 0, a silent music slider or a root that is not the front end, it stays stopped.
        if (m_sound.Driver != 0 && m_sound.MusicGain != 0 && OnFrontEnd(root))
        {
            SetMusicVolume(m_sound.MusicGain);
            StartMusic(nullptr, 0);
        }
    }
    SetMusicVolume(m_sound.MusicGain);
    g_soundInterface->SaveSettings();
    UNGUARD;
}

void cOptions::AudioDefaults()
{
    GUARD("cOptions::AudioDefaults");
    // The live settings are taken first, so that any field GetDefaultSoundSettings does not set
    // holds a current value.
    if (g_soundInterface)
        m_sound = g_soundInterface->m_settings;
    GetDefaultSoundSettings(&m_sound);
    if (cWnd* w = PageChild(kAudioId, kDriverId))
    {
        cComboBox* combo = static_cast<cComboBox*>(w);
        if (cListBox* list = combo->GetList())
            if (m_sound.Driver >= 0 && m_sound.Driver < list->GetListLines())
            {
                // Unlike the page's creation, this goes through SelectItem: the posted 506 refills
                // the card list for the default driver and selects its first card.
                list->SelectItem(m_sound.Driver);
                combo->SetComboText(list->GetTextItem(m_sound.Driver));
            }
    }
    const int ids[4] = {kMusicId, kGeneralId, kFxId, kWeaponsId};
    const int values[4] = {m_sound.MusicGain, m_sound.Gain, m_sound.FxGain, m_sound.ShootGain};
    for (int i = 0; i < 4; ++i)
        if (cWnd* w = PageChild(kAudioId, ids[i]))
        {
            // m_value is written directly, so PlaceThumb is needed to bring the thumb to the new
            // value. ApplyAudio later reads these sliders.
            static_cast<cSlider*>(w)->m_value = values[i];
            static_cast<cSlider*>(w)->PlaceThumb();
        }
    UNGUARD;
}

// --- the Skin page: the 28 colour sets and five fonts, previewed on a small sample of widgets ---

namespace
{
// The position in this table is the stored value: it becomes menuAppearance in the profile and the
// set number given to GetColor. Reordering the names would change what a saved number means. The
// count is repeated as 28 where the combo is created.
const char* const kSkinNames[28] = {
    "Justice", "Camouflage", "Guerilla", "Security", "Navy",     "Anime",       "Commando",
    "Diablo",  "Hunter",     "Frosty",   "Sahara",   "BioHazard", "Wasp",       "Plasma",
    "Guardian", "Enforcer",  "Militia",  "Savanna",  "Racer",    "Bodyguard",   "Ranger",
    "Venom",   "Vampire",    "Scorpion", "Raptor",   "Firestarter", "Warfare",  "Tundra"};
// The position is the font number, stored in the profile's menuSkin and used by SetFontSample to
// find the font's two samples.
const char* const kFontNames[5] = {"Base Font", "Font 1", "Font 2", "Font 3", "Font 4"};
// Two entries per font, table A's sample at 2 * font and table B's at 2 * font + 1. Font 2 uses
// entries 4 and 5, the font2sample pair.
const char* const kSampleShaders[10] = {"basefontsample_a", "basefontsample_b", "font1sample_a",
                                        "font1sample_b",    "font2sample_a",    "font2sample_b",
                                        "font3sample_a",    "font3sample_b",    "font4sample_a",
                                        "font4sample_b"};
// The sample images showing table A and table B.
const int kSamplesA[4] = {1133, 1135, 1129, 1131};
// Entry i here is the right half of the sample whose left half is kSamplesA[i]. For 1133 and 1134
// the images start at x 242 and 274, and being 32 wide they meet exactly.
const int kSamplesB[4] = {1134, 1136, 1130, 1132};

cImage* PreviewImage(cDialog* page, float x, float y, float w, float h, int id, uint32_t colour)
{
    const char* kTraceName = "OptionsSkin::PreviewImage";
    cImage* image = SNEW cImage(page);
    image->SetWnd(x, y, w, h, id);
    image->SetStandard("", 1);
    image->SetWndColor(colour);
    return image;
}

cImage* SampleImage(cDialog* page, float x, float y, int id, const tTexStruct* table)
{
    const char* kTraceName = "OptionsSkin::SampleImage";
    cImage* image = SNEW cImage(page);
    image->SetWnd(x, y, 32, 32, id);
    image->SetImage(0, table, 0);
    image->SetWndColor(kLegacyWhite);
    image->SetDlgParent(page);
    page->AddChild(image);
    return image;
}

// The caption is left empty because two sample images stand in for it. The four colours are the
// same, and SkinCommand later replaces them with colour 1 of the chosen set in the same way.
cButton* PreviewButton(cDialog* page, float x, int id, int look)
{
    const char* kTraceName = "OptionsSkin::PreviewButton";
    cButton* b = SNEW cButton(page);
    b->SetWnd(x, 191, 110, 32, id);
    b->SetStandard("", look);
    b->SetButton("", 0, 0.5f, 1, kLegacyWhite, kLegacyWhite, kLegacyWhite, kLegacyWhite);
    const uint32_t c = page->GetColor(1, -1);
    b->SetWndColor(c, c, c, c);
    return b;
}

// The current entry is set through m_selectedIndex, which avoids posting the combo's command while
// the page is being built. A selected value outside 0..count - 1 sets neither the entry nor the
// text.
cComboBox* SkinCombo(cDialog* page, cOptions* box, float y, int id, int code, const char* tip,
                     const char* const* names, int count, int selected)
{
    cComboBox* combo = LegacyOptionsCombo(page, box, 31, y, 149, id, code, tip, count, 0, 160);
    combo->m_lineHeight = 20;
    for (int i = 0; i < count; ++i)
        combo->AddComboItem(names[i], 1);
    if (selected >= 0 && selected < count)
    {
        combo->GetList()->m_selectedIndex = selected;
        combo->SetComboText(names[selected]);
    }
    return combo;
}

// Returns -1 when the page, combo or list is missing, so SkinCommand and ApplySkin need a single
// test for "nothing chosen".
int Selected(cOptions* box, int id)
{
    cWnd* w = box->PageChild(cOptions::kSkinId, id);
    cListBox* list = w ? static_cast<cComboBox*>(w)->GetList() : nullptr;
    return list ? list->GetSelectedItem() : -1;
}
} // namespace

// Font 3, for example, puts entries 6 and 7 into the two tables. It changes the tables alone;
// SkinCommand hands them to the images again afterwards.
void cOptions::SetFontSample(int font)
{
    if (font < 0 || font > 4)
        return;
    m_sampleA.cell[0][0].shader = m_sampleShaders[2 * font];
    m_sampleB.cell[0][0].shader = m_sampleShaders[2 * font + 1];
}

// The left side holds the three real settings, the right side a mock dialog made of ordinary
// widgets. The mock widgets' ids matter: SkinCommand finds them by number to recolour them or
// change their font sample.
void cOptions::CreateDialogSkinTab(cDialog* page)
{
    GUARD("cOptions::CreateDialogSkinTab");
    LegacyText(page, 0, 0.5f, 12, 12, "Menu Appearance");
    cComboBox* skins = SkinCombo(page, this, 85, kSkinComboId, 528, "Menu skins", kSkinNames, 28,
                                 GetCurrentSkinNo());
    LegacyOptionsLabel(page, 25, 65, "Skins");
    cComboBox* fonts = SkinCombo(page, this, 135, kFontComboId, 537, "Menu fonts", kFontNames, 5,
                                 GetCurrentFontNo());
    LegacyOptionsLabel(page, 25, 115, "Fonts");

    // Colours 1 and 2 are the two the preview is built from. The way they are shared out among the
    // widgets below has to match SkinCommand, or the preview would change its pattern at the first
    // choice.
    const uint32_t c1 = page->GetColor(1, -1), c2 = page->GetColor(2, -1);
    PreviewImage(page, 201, 21, 276, 232, 1089, c1);
    PreviewImage(page, 215, 33, 232, 147, 1090, c2);
    const char* kTraceName = "cOptions::CreateDialogSkinTab";
    cInputLine* entry = SNEW cInputLine(page);
    entry->SetWnd(260, 69, 113, 32, 1091);
    entry->SetInputLine(1, 0.8f, 128, 8, uint32_t(-1));
    entry->SetWndColor(c1, c2);
    entry->SetDlgParent(page);
    page->AddChild(entry);
    cCheckButton* check = LegacyOptionsCheck(page, nullptr, 383, 74, 1088, 900, "", "", 1);
    check->SetCommand(900, UI_EVENT_COMMAND, nullptr);
    check->SetWndColor(c2, c2, c2, c2);
    page->AddStripes(page, 233, 187, 197, 40);
    PreviewButton(page, 217, 1094, 0);

    // The samples of the five fonts, taken in one loading bracket and given back on closing.
    if (shaderManager)
    {
        shaderManager->BeginShadersLoad();
        for (int i = 0; i < 10; ++i)
            m_sampleShaders[i] = shaderManager->LoadShader(kSampleShaders[i]);
        shaderManager->EndShadersLoad();
    }
    // Must follow the load, since it copies the loaded shader numbers into the tables, and comes
    // before the images that show those tables.
    SetFontSample(GetCurrentFontNo());
    SampleImage(page, 242, 191, 1133, &m_sampleA);
    SampleImage(page, 274, 191, 1134, &m_sampleB);
    PreviewButton(page, 336, 1095, 1);
    SampleImage(page, 361, 191, 1135, &m_sampleA);
    SampleImage(page, 393, 191, 1136, &m_sampleB);

    cGroup* group = SNEW cGroup(page);
    group->SetWnd(230, 115, 186, 36, 1096);
    group->SetStandard();
    for (int i = 0; i < 2; ++i)
    {
        cRadioButton* radio = SNEW cRadioButton(group);
        // The position is relative to the group: the group starts at x 230, so the second radio is
        // at 230 + 97 = 327. The samples at x 243 and 340 each start 13 inside their radio, and
        // have to be moved along with it.
        radio->SetWnd(i ? 97.0f : 0.0f, 0, 89, 36, 1092 + i);
        radio->SetStandard("", 0);
        radio->SetButton("", 1, 0.8f, 1, kLegacyWhite, kLegacyWhite, kLegacyWhite, kLegacyWhite);
        radio->SetCommand(900, UI_EVENT_COMMAND, page);
        radio->SetWndColor(c2, c2, c1, c2);
        // The group's active radio and the radio's own checked mark are set together so that they
        // agree.
        if (i == 0)
        {
            group->SetActive(radio);
            radio->m_checked = 1;
        }
    }
    SampleImage(page, 243, 118, 1129, &m_sampleA);
    SampleImage(page, 275, 118, 1130, &m_sampleB);
    SampleImage(page, 340, 118, 1131, &m_sampleA);
    SampleImage(page, 372, 118, 1132, &m_sampleB);

    // Without a profile the box starts unchecked, and a stored value other than 1 also shows as
    // unchecked.
    const int staticBackground = g_profile ? g_profile->options.staticMenuBackground : 0;
    cCheckButton* background = LegacyOptionsCheck(page, nullptr, 31, 40, 1098, 900, "Static background",
                                                   "Main menu background", staticBackground == 1);
    background->SetButton("Static background", 1, 0.8f, 0, kLegacyWhite, kLegacyWhite, kLegacyWhite, kLegacyWhite);
    background->SetTextPos(25, 8, -1);
    background->SetCommand(900, UI_EVENT_COMMAND, page);

    // Just the three real settings get tab numbers and are counted in m_tabCount; the preview
    // widgets are given none.
    background->SetTabOrder(0);
    skins->SetTabOrder(1);
    fonts->SetTabOrder(2);
    page->m_tabCount = 3;
    page->m_focus = background;
    page->m_selected = background;
    background->SetState(1);
    UNGUARD;
}

// Changes the preview and nothing else; the profile is written in ApplySkin. Code 528 recolours
// the widgets, and any other code is handled as a font choice.
void cOptions::SkinCommand(int code)
{
    GUARD("cOptions::SkinCommand");
    cDialog* page = Page(kSkinId);
    if (!page)
        return;
    if (code == 528)
    {
        const int s = Selected(this, kSkinComboId);
        if (s < 0)
            return;
        // The colours are asked for by the chosen set's number, so a set can be previewed before
        // it becomes the current one.
        const uint32_t c1 = GetColor(1, s), c2 = GetColor(2, s);
        if (cWnd* w = page->FindChildrenWithId(1089))
            static_cast<cImage*>(w)->SetWndColor(c1);
        if (cWnd* w = page->FindChildrenWithId(1090))
            static_cast<cImage*>(w)->SetWndColor(c2);
        if (cWnd* w = page->FindChildrenWithId(1091))
            static_cast<cInputLine*>(w)->SetWndColor(c1, c2);
        if (cWnd* w = page->FindChildrenWithId(1088))
            static_cast<cButton*>(w)->SetWndColor(c2, c2, c2, c2);
        for (int id : {1094, 1095})
            if (cWnd* w = page->FindChildrenWithId(id))
                static_cast<cButton*>(w)->SetWndColor(c1, c1, c1, c1);
        for (int id : {1092, 1093})
            if (cWnd* w = page->FindChildrenWithId(id))
                static_cast<cButton*>(w)->SetWndColor(c2, c2, c1, c2);
        return;
    }
    const int f = Selected(this, kFontComboId);
    if (f < 0)
        return;
    SetFontSample(f);
    // The four pairs are given their tables again after SetFontSample has changed them: the two
    // preview buttons and the two radios.
    for (int i = 0; i < 4; ++i)
    {
        if (cWnd* w = page->FindChildrenWithId(kSamplesA[i]))
            w->SetImage(0, &m_sampleA, 0);
        if (cWnd* w = page->FindChildrenWithId(kSamplesB[i]))
            w->SetImage(0, &m_sampleB, 0);
    }
    UNGUARD;
}

// Stores the page in the profile's options. *modeChanged is set to 1 on a change and otherwise
// left alone, so a display-mode change reported earlier is kept.
void cOptions::ApplySkin(cWnd* root, int* modeChanged)
{
    GUARD("cOptions::ApplySkin");
    if (!g_profile)
        return;
    tProfileOptions& o = g_profile->options;
    const int skin = Selected(this, kSkinComboId);
    if (skin >= 0)
    {
        const int old = o.menuAppearance;
        o.menuAppearance = skin;
        // Accepting with the same set chosen posts nothing and does not ask for the menu to be
        // rebuilt. The new value is already stored when 546 is posted.
        if (skin != old)
        {
            PostCommand(UI_EVENT_COMMAND, 546, root);
            *modeChanged = 1;
        }
    }
    // The profile's names are easy to mix up: the font goes into menuSkin, while the colour set
    // above goes into menuAppearance.
    const int font = Selected(this, kFontComboId);
    if (font >= 0)
    {
        const int old = o.menuSkin;
        o.menuSkin = font;
        if (font != old)
        {
            PostCommand(UI_EVENT_COMMAND, 547, root);
            *modeChanged = 1;
        }
    }
    // This option does not touch *modeChanged, so changing it alone does not have the opener
    // re-created.
    if (cWnd* w = PageChild(kSkinId, 1098))
        o.staticMenuBackground = static_cast<cCheckButton*>(w)->GetCheck() ? 1 : 0;
    UNGUARD;
}

// Entry 0 is the default in both combos: "Justice" and "Base Font".
void cOptions::SkinDefaults()
{
    for (int id : {kSkinComboId, kFontComboId})
        if (cWnd* w = PageChild(kSkinId, id))
        {
            cComboBox* combo = static_cast<cComboBox*>(w);
            if (cListBox* list = combo->GetList())
            {
                // Selecting through the list posts the combo's command, 528 or 537, which lets the
                // preview follow the defaults.
                list->SelectItem(0);
                combo->SetComboText(list->GetTextItem(0));
            }
        }
}

// Gives back the ten sample shaders loaded by CreateDialogSkinTab.
void cOptions::ReleaseSamples()
{
    for (int& s : m_sampleShaders)
    {
        if (s >= 0 && shaderManager)
            shaderManager->DeleteShader(s);
        // Marking the slot empty keeps a second call from deleting the same shader twice. Without
        // a shader manager the number is simply dropped.
        s = -1;
    }
}

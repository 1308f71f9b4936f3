/*
 * Runs the tabbed options box on working copies of the display and sound settings. CreateDlg fills
 * the copies from the live interfaces, builds the pages and chains them under the tab control. The
 * controls post numeric codes to the box, and HandleEvent either updates a copy or hands the code
 * to the page's own function. Accept walks the page chain, applies each page and then saves;
 * Cancel puts the live picture and volume values back from the interfaces. Lookups go through the
 * tab control's chain, so the chain must be complete before a command arrives.
 */
#include "menu/legacy/Options.h"

#include "foundation/app/Application.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "menu/Profile.h"
#include "menu/legacy/DlgParental.h"
#include "menu/legacy/Legacy.h"
#include "menu/legacy/LegacyOpeners.h"
#include "menu/legacy/OptionsLook.h"
#include "platform/Win.h"
#include "render/Render.h"
#include "sound/Music.h"
#include "ui/Button.h"
#include "ui/CheckButton.h"
#include "ui/ComboBox.h"
#include "ui/ListBox.h"
#include "ui/Slider.h"
#include "ui/StaticText.h"
#include "ui/TabControl.h"
#include "ui/LayoutCheck.h"

#include <cstring>

namespace
{

// Without a renderer the result is 0 and nothing is reset.
int RealResetRender(int api, const tDisplayConfig* config)
{
    return renderInterface ? renderInterface->ResetRender(g_hWnd, api, config, 0) : 0;
}

// The page look: image table 19, owned by the box, hidden until its tab is chosen.
cDialog* NewPage(cOptions* box, cTabControl* tabs, int id)
{
    const char* kTraceName = "cOptions::NewPage";
    cDialog* page = SNEW cDialog(tabs);
    page->SetWnd(0, 0, 510, 283, id);
    page->SetImage(0, box->GetTex(19), 1);
    // The page's window parent is the tab control, but its dialog parent is the box. It is not put
    // into the page chain here; CreateDlg does that once the pages exist.
    page->SetDlgParent(box);
    page->SetWndColor(box->GetColor(1, -1));
    page->ShowWnd(0);
    LegacyToolTip(page);
    return page;
}
} // namespace

// The reset is reached through a pointer that can be reassigned to another function of the same
// signature; it starts out as the real call.
int (*cOptions::s_resetRender)(int api, const tDisplayConfig* config) = RealResetRender;

// --- the shared looks ---

cStaticText* LegacyOptionsLabel(cDialog* page, float x, float y, const char* text, float size)
{
    return LegacyText(page, 1, size, x, y, text);
}

cComboBox* LegacyOptionsCombo(cDialog* page, cDialog* target, float x, float y, float w, int id,
                              int code, const char* toolTip, int lines, int style,
                              float maxHeight)
{
    GUARD("LegacyOptionsCombo");
    cComboBox* combo = SNEW cComboBox(page);
    combo->SetWnd(x, y, w, 16, id);
    combo->SetImage(0, page->GetTex(22), style);
    const uint32_t c2 = page->GetColor(2, -1);
    combo->SetComboColors(1, 0.6f, kLegacyWhite, kLegacyWhite, c2, 0xFF54646D);
    combo->SetComboProperties(4, 2, 12, 12, 0, page->GetTex(23));
    combo->SetComboList(lines, 15, 0, page->GetTex(22), 4, 4, 0, 0, maxHeight);
    combo->SetListScrollerProperties(0, 0, 0, 12, 0, 0);
    combo->SetListScrollerStyles(2, 0, int(0xFF000000));
    combo->SetListScrollerButtons(6, 12, 12, 6, 12, 12, 12, 12);
    combo->SetListScrollerTex(page->GetTex(1), page->GetTex(2), page->GetTex(5),
                              page->GetTex(6), page->GetTex(3), page->GetTex(7), nullptr, nullptr,
                              nullptr);
    // A choice in the list is reported to target, which need not be the page that holds the combo.
    combo->SetListCommand(code, UI_EVENT_COMMAND, target);
    combo->SetWndColor(c2, c2, c2, c2, c2);
    combo->SetToolTipText(toolTip);
    combo->SetDlgParent(page);
    page->AddChild(combo);
    return combo;
    UNGUARD;
}

cCheckButton* LegacyOptionsCheck(cDialog* page, cDialog* target, float x, float y, int id,
                                 int code, const char* caption, const char* toolTip, int checked)
{
    GUARD("LegacyOptionsCheck");
    cCheckButton* check = SNEW cCheckButton(page);
    check->SetWnd(x, y, 16, 16, id);
    check->SetStandard(toolTip);
    check->SetButton(caption, 1, 0.7f, 0, kLegacyWhite, kLegacyWhite, kLegacyWhite, kLegacyWhite);
    check->SetTextPos(30, 8, -1);
    const uint32_t c = page->GetColor(2, -1);
    check->SetWndColor(c, c, c, page->GetColor(5, -1));
    check->SetCheck(checked);
    // A box whose state is only read on Accept posts nothing.
    if (code)
        check->SetCommand(code, UI_EVENT_COMMAND, target);
    return check;
    UNGUARD;
}

cSlider* LegacyOptionsSlider(cDialog* page, cDialog* target, float x, float y, float w, int id,
                             int code, const char* toolTip, int value)
{
    GUARD("LegacyOptionsSlider");
    cSlider* slider = SNEW cSlider(page);
    slider->SetWnd(x, y, w, 12, id);
    slider->SetStandard(toolTip);
    slider->SetButton(7, 3, 1, 0.7f, kLegacyWhite);
    const uint32_t c = page->GetColor(2, -1);
    slider->SetWndColor(c, c);
    // The value is held to 0 to 100, so 130 becomes 100 and -5 becomes 0. It is written straight
    // into the field, which is why the thumb has to be placed afterwards.
    slider->m_value = value < 0 ? 0 : value > 100 ? 100 : value;
    slider->PlaceThumb();
    slider->SetCommand(code, UI_EVENT_COMMAND, target);
    return slider;
    UNGUARD;
}

// Null is accepted, so a failed lookup can be passed straight in. Enabling resets only a window in
// the disabled state 3; one in another state, such as the focused 1, keeps it.
void LegacyOptionsEnable(cWnd* window, int enabled)
{
    if (!window)
        return;
    if (enabled)
    {
        if (window->m_state == 3)
            window->SetState(0);
        return;
    }
    window->m_style |= 1;
    window->SetState(3);
}

// The list may not exist, in which case only the height is adjusted. Rows are removed before the
// height is set for the new count.
void LegacyOptionsClearCombo(cComboBox* combo, int lines)
{
    if (cListBox* list = combo->GetList())
        list->ClearList();
    combo->AdjustListHeight(lines);
}

// --- cOptions ---

cOptions::cOptions(cWnd* parent)
    : cDialog(parent), m_adapter(nullptr), m_modeList(nullptr), m_mode(nullptr), m_api(0),
      m_config(), m_configCopy(), m_soundSaved(), m_sound(), m_inGame(0), m_pending(0),
      m_tracking(0), m_musicFlag(0)
{
    m_detailText[0] = 0;
    m_sliderDown[0] = m_sliderDown[1] = m_sliderDown[2] = -1;
    // The destructor releases the samples even if CreateDlg never ran, so these members need
    // defined values from construction on.
    m_sampleA = EmptyTexStruct();
    m_sampleA.cell[0][0] = tImageCell{-1, 32, 32.0f, 32.0f};
    m_sampleB = m_sampleA;
    for (int& s : m_sampleShaders)
        s = -1;
}

cOptions::~cOptions()
{
    DestroyDlg();
}

// The samples go first, while the dialog still stands. This runs again from the destructor after
// an explicit destroy, so both steps meet an already destroyed box.
void cOptions::DestroyDlg()
{
    ReleaseSamples();
    cDialog::DestroyDlg();
}

void cOptions::CreateDlg(int inGame)
{
    GUARD("cOptions::CreateDlg");
    m_inGame = inGame;
    // The edits go into m_config, while m_configCopy keeps the values found on opening. Without a
    // renderer both keep their constructed values, and the sound settings below work the same way.
    if (renderInterface)
    {
        m_api = renderInterface->m_nApi;
        m_config = renderInterface->m_displayConfig;
        m_configCopy = m_config;
    }
    if (g_soundInterface)
    {
        m_sound = g_soundInterface->m_settings;
        m_soundSaved = m_sound;
    }
    // The flag only says whether music is audible: a gain of 0 gives 0, a gain of 35 gives 1.
    m_musicFlag = m_sound.MusicGain != 0 ? 1 : 0;

    float x, y;
    LegacyFixedPos(m_parent, 47, 39, &x, &y);
    SetWnd(x, y, 545, 402, kId);
    SetImage(0, GetTex(18), 1);
    SetDlgParent(m_parent);
    // The box's own command is the Cancel button's code, so dismissing it from the keyboard also
    // takes the path that restores the previewed values.
    SetCommand(129, UI_EVENT_COMMAND, this);
    SetWndColor(GetColor(2, -1));
    ExecuteDlg(this);
    SetSound(0, GetSound(8));
    SetSound(1, GetSound(4));
    SetSound(2, GetSound(9));

    LegacyToolTip(this);
    AddStripes(this, 27, 337, 162, 6);
    AddStripes(this, 27, 371, 162, 6);
    cButton* defaults =
        LegacyButton(this, 11, 341, 194, 32, "Default Settings", "Default settings", 127);
    AddStripes(this, 275, 337, 229, 40);
    cButton* accept = LegacyButton(this, 259, 341, 127, 32, "Accept", "Aceept current settings", 128);
    cButton* cancel = LegacyButton(this, 393, 341, 127, 32, "Cancel", "Cancel current settings", 129);
    defaults->SetTabOrder(1);
    accept->SetTabOrder(2);
    cancel->SetTabOrder(3);

    cTabControl* tabs = SNEW cTabControl(this);
    tabs->SetWnd(10, 10, 510, 313, kTabsId);
    tabs->SetHorizontal(1);
    tabs->m_tabSpacing = 3;
    tabs->m_activeRaise = 15;
    tabs->SetDlgParent(this);
    AddChild(tabs);
    tabs->SetTabButtons(68, 30, 2, GetTex(16), 1);
    tabs->SetTabFont(1, 0.8f, 2, GetColor(4, -1), GetColor(2, -1), GetColor(2, -1),
                     GetColor(4, -1));
    tabs->SetTabTextPos(5, 5);
    tabs->AddTabButton("Video");
    tabs->AddTabButton("Audio");
    tabs->AddTabButton("Keys");
    tabs->AddTabButton("Mouse");
    tabs->AddTabButton("Settings");
    // The buttons must be added in the order of the page chain below. In a game both lack
    // Gameplay, so Skin moves from the seventh place to the sixth.
    if (!m_inGame)
        tabs->AddTabButton("Gameplay");
    tabs->AddTabButton("Skin");
    tabs->SetWndColor(GetColor(3, -1), GetColor(3, -1), GetColor(1, -1));
    tabs->SetTabOrder(0);

    // Built in the order the pages depend on each other's state, chained in tab order.
    cDialog* keys = NewPage(this, tabs, kKeysId);
    CreateDialogKeyboardTab(keys);
    cDialog* mouse = NewPage(this, tabs, kMouseId);
    CreateDialogMouseTab(mouse);
    cDialog* settings = NewPage(this, tabs, kSettingsId);
    CreateDialogNetTab(settings);
    cDialog* audio = NewPage(this, tabs, kAudioId);
    CreateDialogSoundTab(audio);
    cDialog* video = NewPage(this, tabs, kVideoId);
    CreateDialogVideoTab(video);
    cDialog* gameplay = nullptr;
    if (!m_inGame)
    {
        gameplay = NewPage(this, tabs, kGameplayId);
        CreateDialogGameplayTab(gameplay);
    }
    cDialog* skin = NewPage(this, tabs, kSkinId);
    CreateDialogSkinTab(skin);

    // The order here is the tab order, not the build order. In a game gameplay is null and is
    // skipped, so settings links directly to skin.
    cDialog* chain[] = {video, audio, keys, mouse, settings, gameplay, skin};
    cWnd* last = nullptr;
    for (cDialog* page : chain)
    {
        if (!page)
            continue;
        if (last)
            last->SetNextSibling(page);
        last = page;
    }
    // The walks in Page and in Accept stop at a null sibling, so the last page has to end the
    // chain explicitly.
    last->SetNextSibling(nullptr);
    // NewPage leaves its pages hidden. The first page, the current page and the one shown have to
    // agree when the box opens.
    tabs->m_firstPage = video;
    tabs->m_page = video;
    video->ShowWnd(1);

    // The four stops are the tab control at 0 and the three bottom buttons at 1 to 3.
    m_tabCount = 4;
    m_focus = tabs;
    m_selected = tabs;
    tabs->SetState(1);
    // Our fonts are wider than the layout was drawn for.
    UiFitTexts(this);
    UNGUARD;
}

// Gives null when the tab control is not there yet or the page was not built, as with Gameplay in
// a game. The cast is needed because the child search is not a const method.
cDialog* cOptions::Page(int id) const
{
    cWnd* w = const_cast<cOptions*>(this)->FindChildrenWithId(kTabsId);
    if (!w)
        return nullptr;
    for (cWnd* p = static_cast<cTabControl*>(w)->m_firstPage; p; p = p->m_nextSibling)
        if (p->m_id == id)
            return static_cast<cDialog*>(p);
    return nullptr;
}

// Either the page or the control may be missing, so callers test the result before casting it to a
// control type.
cWnd* cOptions::PageChild(int page, int id) const
{
    cDialog* p = Page(page);
    return p ? p->FindChildrenWithId(id) : nullptr;
}

void cOptions::HandleEvent(tEvent* e)
{
    GUARD("cOptions::HandleEvent");
    // The kind of event is worked out before the base class sees it, because dispatching can
    // change e->type. The range covers three consecutive mouse keys.
    const bool mouse = (e->type == UI_EVENT_PRESS || e->type == UI_EVENT_RELEASE) &&
                       e->input.key >= UI_KEY_MOUSE_LEFT && e->input.key <= UI_KEY_MOUSE_LEFT + 2;
    const bool press = e->type == UI_EVENT_PRESS && mouse;
    const bool release = e->type == UI_EVENT_RELEASE && mouse;
    // The volume is remembered before dispatch, since the press itself may already move a slider.
    if (press)
        RememberVolume(e);
    cDialog::HandleEvent(e);
    // A type of none after dispatch means the release was consumed. Only then, and only while
    // tracking, is the new volume previewed.
    if (release && e->type == UI_EVENT_NONE && m_tracking)
        PreviewVolume();
    if (e->type != UI_EVENT_COMMAND)
        return;
    switch (e->command.code)
    {
    case 128:
    {
        cWnd* root = LegacyRootWindow(this);
        int modeChanged = 0;
        int failed = 0;
        cWnd* tabs = FindChildrenWithId(kTabsId);
        for (cWnd* p = tabs ? static_cast<cTabControl*>(tabs)->m_firstPage : nullptr; p;
             p = p->m_nextSibling)
        {
            // A failure stops the walk before the next page is applied. Video comes first in the
            // chain, so when it fails the audio, skin and other pages are still untouched. No
            // close is posted, and the box stays open.
            if (failed)
            {
                ClearEvent(e);
                return;
            }
            if (p->m_id == kVideoId)
                ApplyVideo(&modeChanged, &failed);
            else if (p->m_id == kAudioId)
                ApplyAudio(root);
            else if (p->m_id == kSkinId)
                ApplySkin(root, &modeChanged);
            else
                ApplyPage(p->m_id);
        }
        // Catches a failure on the last page of the chain, where the loop ends without another
        // turn.
        if (failed)
        {
            ClearEvent(e);
            return;
        }
        // Saving waits until the whole chain has been applied, so a failed mode change never
        // reaches the profile from here.
        SaveLegacyProfile();
        ApplySettings();
        PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, this);
        if (modeChanged && m_parent)
        {
            // After a mode change three known parents are closed and built anew. With parent 1138,
            // for example, the parent gets a close and the root gets 549. The root receives it
            // because the parent is going away. Another parent gives 0 and is left as it is.
            const int recreate = m_parent->m_id == 1137   ? 548
                                 : m_parent->m_id == 1138 ? 549
                                 : m_parent->m_id == 1229 ? 550
                                                          : 0;
            if (recreate)
            {
                PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, m_parent);
                PostCommand(UI_EVENT_COMMAND, recreate, root);
            }
        }
        break;
    }
    case 129:
        // The picture sliders act on the renderer while they move, so cancelling must set the
        // three values again from the interface's configuration. The edited m_config is simply not
        // applied.
        if (render && renderInterface)
        {
            render->SetGammaI(renderInterface->m_displayConfig.nGamma);
            render->SetContrastI(renderInterface->m_displayConfig.nContrast);
            render->SetBrightnessI(renderInterface->m_displayConfig.nBrightness);
            render->ApplyGamma();
        }
        if (g_soundInterface)
        {
            SetMusicVolume(g_soundInterface->m_settings.MusicGain);
            g_soundInterface->Set(7, g_soundInterface->m_settings.Gain);
        }
        PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, this);
        break;
    case 127:
    {
        // Only the page in view goes back to its defaults; edits on the other tabs stay.
        cWnd* tabs = FindChildrenWithId(kTabsId);
        cWnd* page = tabs ? static_cast<cTabControl*>(tabs)->m_page : nullptr;
        if (page && page->m_id == kVideoId)
            VideoDefaults();
        else if (page && page->m_id == kAudioId)
            AudioDefaults();
        else if (page && page->m_id == kSkinId)
            SkinDefaults();
        else if (page)
            PageDefaults(page->m_id);
        break;
    }
    // The answer does not say which question it belongs to, so m_pending decides: the password
    // question leads to the violence box, the failed mode closes the options.
    case UI_CMD_ANSWERED_YES:
        if (m_pending == kPendingPassword)
            LegacyOpenViolence(this);
        else if (m_pending == kPendingModeFailed)
            PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, this);
        break;
    case 501:
        if (cWnd* w = PageChild(kVideoId, kAdapterId))
            ChangeComboAdapter(static_cast<cComboBox*>(w));
        return;
    case 502:
        AdapterChosen();
        return;
    case 503:
        DepthChosen();
        return;
    case 504:
    {
        cWnd* w = PageChild(kVideoId, kResolutionId);
        cListBox* list = w ? static_cast<cComboBox*>(w)->GetList() : nullptr;
        const int i = list ? list->GetSelectedItem() : -1;
        // The row number is used directly as the index, so row 3 means modes[3] and the list must
        // keep the order of m_modeList. The index is checked against both the mode count and the
        // array size; a selection of -1 changes nothing.
        if (m_modeList && i >= 0 && i < m_modeList->nModes && i < RENDER_MAX_MODES)
        {
            m_mode = m_modeList->modes[i];
            m_config.nWidth = m_mode[0];
            m_config.nHeight = m_mode[1];
        }
        return;
    }
    case 505:
    {
        cWnd* w = PageChild(kVideoId, kWindowedId);
        cWnd* depth = PageChild(kVideoId, kDepthId);
        if (!w)
            return;
        // The flag is stored before the depth combo is refreshed. Ticking the box sets it to 1 and
        // disables the depth choice; clearing it enables the choice again.
        m_config.bWindowed = static_cast<cCheckButton*>(w)->GetCheck() ? 1 : 0;
        if (depth)
        {
            LegacyOptionsEnable(depth, !m_config.bWindowed);
            ChangeComboBithDepth(static_cast<cComboBox*>(depth));
        }
        return;
    }
    case 538:
        if (cWnd* w = PageChild(kVideoId, kTripleId))
            m_config.bTripleBuffer = static_cast<cCheckButton*>(w)->GetCheck() ? 1 : 0;
        return;
    case 539:
        // The filter is stored as the row number itself, so the order of the rows carries the
        // meaning. With no row selected the earlier value stays.
        if (cWnd* w = PageChild(kVideoId, kFilterId))
            if (cListBox* list = static_cast<cComboBox*>(w)->GetList())
                if (list->GetSelectedItem() >= 0)
                    m_config.nFilter = list->GetSelectedItem();
        return;
    case 551:
    case 552:
    {
        cWnd* w = PageChild(kVideoId, e->command.code == 551 ? kZBufferId : kTextureId);
        cListBox* list = w ? static_cast<cComboBox*>(w)->GetList() : nullptr;
        if (list && list->GetSelectedItem() >= 0)
        {
            // Unlike the filter, these two store the number at the start of the row's text: a row
            // reading "24" gives 24, whatever its position.
            const int v = atoi(list->GetTextItem(list->GetSelectedItem()));
            (e->command.code == 551 ? m_config.nBppZBuffer : m_config.nBppTexture) = v;
        }
        return;
    }
    case 506:
    case 575:
    case 529:
    case 530:
    case 700:
    case 701:
        AudioCommand(e->command.code, LegacyRootWindow(this));
        return;
    case 523:
    case 576:
        PagesCommand(e->command.code);
        return;
    // These two go to the same function as the pair above, but leave the switch with break, so
    // their event is cleared.
    case 578:
    case 591:
        PagesCommand(e->command.code);
        break;
    case 528:
    case 537:
        SkinCommand(e->command.code);
        return;
    case 559:
    case 560:
    case 561:
    {
        const int code = e->command.code;
        cWnd* w = PageChild(kVideoId, code == 559 ? kGammaId : code == 560 ? kContrastId : kBrightnessId);
        if (!w)
            break;
        // The value goes into the working copy for Accept and, if there is a renderer, straight to
        // the screen as a preview. ApplyGamma follows the setter for whichever of the three was
        // moved.
        const int v = static_cast<cSlider*>(w)->GetRirar();
        if (code == 559)
            m_config.nGamma = v;
        else if (code == 560)
            m_config.nContrast = v;
        else
            m_config.nBrightness = v;
        if (render)
        {
            if (code == 559)
                render->SetGammaI(v);
            else if (code == 560)
                render->SetContrastI(v);
            else
                render->SetBrightnessI(v);
            render->ApplyGamma();
        }
        break;
    }
    default:
        return;
    }
    // Cases that break end here and consume the event; those that return leave it uncleared for
    // the caller.
    ClearEvent(e);
    UNGUARD;
}

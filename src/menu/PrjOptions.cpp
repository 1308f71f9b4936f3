/*
 * Provides the control builders shared by the options pages and the frame that holds those pages.
 * CreateDlg copies the current display and sound settings, builds six pages under a tab control
 * and links them in tab order; in a game the Gameplay page is built but left out of that list. The
 * frame's buttons and the pages' controls send commands to HandleEvent, which runs Accept, Cancel
 * or Defaults or offers the code to the page handlers. Accept gathers the pages, saves the
 * profile, applies the settings and closes; Cancel puts the display and volume values back.
 * Closing is posted as a command, not done on the spot.
 */
#include "menu/PrjOptions.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "foundation/io/RegistryValues.h"
#include "menu/Menu.h"
#include "menu/MenuSettings.h"
#include "menu/PrjMessageBox.h"
#include "menu/PrjOptionsParts.h"
#include "menu/PrjMainMenu.h"
#include "menu/PrjParental.h"
#include "menu/Profile.h"
#include "render/Font.h"
#include "sound/Music.h"
#include "ui/Button.h"
#include "ui/CheckButton.h"
#include "ui/ComboBox.h"
#include "ui/ListBox.h"
#include "ui/Slider2.h"
#include "ui/StaticText.h"
#include "ui/TabControl2.h"
#include "ui/StaticText.h"
#include "ui/LayoutCheck.h"

#include <cstring>

// --- the shared page parts ------------------------------------------------------------------

float OptionsTextWidth(cWnd* window, int font, float size, const char* text)
{
    // Measures in layout units, since the size carries no UI scale. The font keeps this scale
    // afterwards, so code that draws with it must set its own.
    cFont* f = window->GetFont(font);
    if (!f)
        return 0.0f;
    f->m_fScaleX = f->m_fScaleY = size;
    return f->GetTextWidth(text ? text : "");
}

float OptionsTextHeight(cWnd* window, int font, float size)
{
    cFont* f = window->GetFont(font);
    return f ? f->m_fCellHeight * size : 0.0f;
}

void OptionsTitle(cDialog* page, const char* text)
{
    cStaticText* title = SNEW cStaticText(page);
    title->SetText(0, 0.8f, 0);
    title->SetWndColor(kOptionsTitleColour, uint32_t(-1));
    // The page's width is in screen pixels and is divided by the UI scale to match the text width.
    // On a page 559 units wide, a text of 159 starts at (559 - 159) / 2 = 200.
    title->Text((page->m_width / g_uiScaleX - OptionsTextWidth(page, 0, 0.8f, text)) / 2.0f, 28.0f,
                text);
    title->SetStandard();
}

void OptionsLabel(cDialog* page, float x, float y, float size, int align, const char* text)
{
    cStaticText* label = SNEW cStaticText(page);
    label->SetText(1, size, 0);
    label->SetWndColor(kOptionsLabelColour, uint32_t(-1));
    const float width = OptionsTextWidth(page, 1, size, text);
    // x is the left edge for align 0, the centre for 1 and the right edge for any other value.
    // With x 120 and a text 50 wide, the label starts at 120, 95 or 70.
    const float left = align == 0 ? x : align == 1 ? x - width / 2.0f : x - width;
    label->Text(left, y, text);
    label->SetStandard();
}

void OptionsRowLabel(cDialog* page, float top, float height, const char* text)
{
    // The label ends at x 120 and is centred on the row's height: in a row of 29, a text 15 high
    // starts 7 below the top.
    OptionsLabel(page, 120.0f, top + (height - OptionsTextHeight(page, 1, 0.5f)) / 2.0f, 0.5f, 2,
                 text);
}

cComboBox* OptionsCombo(cDialog* page, cDialog* dialog, float x, float y, float width, int id,
                        int command, const char* toolTip, int style, uint32_t listColour3,
                        int lines, bool scrolling)
{
    cComboBox* combo = SNEW cComboBox(page);
    combo->SetWnd(x, y, width, 29, id);
    combo->SetImage(style, page->GetTex(39), 1);
    combo->SetComboColors(1, 0.5f, kOptionsLabelColour, kOptionsLabelColour, kOptionsTitleColour,
                          listColour3);
    combo->SetComboProperties(15, 10, 14, 14, 0, page->GetTex(23));
    // The two branches must set the same three groups of list properties, because the scroller's
    // buttons and textures below are given in both cases.
    if (scrolling)
    {
        combo->SetComboList(lines, 15, 0, page->GetTex(39), 14, 8, 14, 8, 180);
        combo->SetListScrollerProperties(0, 1, 5, 5, 0, 0);
        combo->SetListScrollerStyles(2, 0, int(0xFFE6D1B1u));
    }
    else
    {
        combo->SetComboList(lines, 15, 0, page->GetTex(39), 15, 10, 10, 10, 0);
        combo->SetListScrollerProperties(0, 0, 0, 0, 0, 0);
        combo->SetListScrollerStyles(2, 0, int(0xFF000000u));
    }
    combo->SetListScrollerButtons(31, 14, 14, 31, 28, 21, 21, 28);
    combo->SetListScrollerTex(page->GetTex(1), page->GetTex(2), page->GetTex(5), page->GetTex(6),
                              page->GetTex(3), page->GetTex(7), nullptr, page->GetTex(4),
                              page->GetTex(8));
    const uint32_t c2 = page->GetColor(2, -1);
    combo->SetWndColor(c2, c2, c2, c2, c2);
    combo->SetSound(2, page->GetSound(11));
    // The choice is reported to the options dialog, not to the page that holds the combo, so that
    // its HandleEvent can dispatch it.
    combo->SetListCommand(command, UI_EVENT_COMMAND, dialog);
    combo->SetDlgParent(page);
    combo->SetToolTipText(toolTip);
    page->AddChild(combo);
    return combo;
}

cCheckButton* OptionsCheck(cDialog* page, cDialog* dialog, float x, float y, int id, int command,
                           const char* toolTip, const char* caption)
{
    cCheckButton* box = SNEW cCheckButton(page);
    box->SetWnd(x, y, 18, 18, id);
    box->SetStandard(toolTip);
    box->SetButton(caption, 1, 0.5f, 0, kOptionsLabelColour, kOptionsLabelColour,
                   kOptionsLabelColour, kOptionsLabelColour);
    // The caption starts 12 units past the right edge of the 18-unit box and is centred on its
    // height.
    box->SetTextPos(30.0f, (18.0f - OptionsTextHeight(page, 1, 0.5f)) / 2.0f, -1);
    const uint32_t c2 = page->GetColor(2, -1);
    box->SetWndColor(c2, c2, c2, page->GetColor(5, -1));
    box->SetSound(2, page->GetSound(12));
    // UI_CMD_NONE makes a box that reports nothing when clicked; its state then has to be read
    // from the control. The qualified call picks the cWnd version of SetCommand.
    if (command != UI_CMD_NONE)
        box->cWnd::SetCommand(command, UI_EVENT_COMMAND, dialog);
    return box;
}

cSlider2* OptionsSlider(cDialog* page, cDialog* dialog, float x, float y, float length, int id,
                        int command, const char* toolTip, float captionY, uint32_t colour)
{
    cSlider2* slider = SNEW cSlider2(page);
    // The slider is vertical: 5 units wide and length units high, with values from 0 to 100. The
    // caller sets the starting value.
    slider->SetWnd(x, y, 5, length, id);
    slider->SetImage(0, page->GetTex(8), 0);
    slider->SetSlider(0, 100, 0);
    slider->SetSlideButton(21, 28, 0, page->GetTex(7));
    slider->SetLimits(14, 31, page->GetTex(5), page->GetTex(6));
    slider->m_clickStep = 1;
    slider->SetButton(-11, captionY, 1, 0.5f, kOptionsLabelColour);
    slider->SetWndColor(colour, colour);
    slider->SetSound(2, page->GetSound(10));
    slider->cWnd::SetCommand(command, UI_EVENT_COMMAND, dialog);
    slider->SetToolTipText(toolTip);
    slider->SetDlgParent(page);
    page->AddChild(slider);
    return slider;
}

void OptionsSetSlider(cSlider2* slider, int value)
{
    // Null is accepted, so the result of a failed lookup can be passed on. The value and the thumb
    // are set together to keep the knob where the value says.
    if (!slider)
        return;
    slider->SetRirar(value);
    slider->PlaceThumb();
}

cWnd* OptionsFind(cWnd* page, int id)
{
    return page ? page->FindChildrenWithId(id) : nullptr;
}

// --- the frame ------------------------------------------------------------------------------

namespace
{
struct tOptionsFrameButton
{
    float x, width;
    const char* caption;
    const char* toolTip;
    int command;
};
// Left to right, this is also the tab order. CreateDlg keeps the buttons in an array of three, so
// another row here needs a larger array and new tab order numbers there.
const tOptionsFrameButton kOptionsFrameButtons[] = {
    {28, 224, "Default Settings", "Restore the default settings", OPTIONS_CMD_DEFAULTS},
    {324, 120, "Accept", "Save current settings", OPTIONS_CMD_ACCEPT},
    {462, 120, "Cancel", "Close this menu without saving your changes", OPTIONS_CMD_CANCEL},
};

// The pages in the order they are made, and the tab captions in page-list order.
const int kOptionsCreationOrder[] = {OPTIONS_ID_KEYS, OPTIONS_ID_MOUSE, OPTIONS_ID_SETTINGS,
                              OPTIONS_ID_AUDIO, OPTIONS_ID_VIDEO, OPTIONS_ID_GAMEPLAY};
// The position in this list is the page's slot in m_pages and must match kOptionsTabCaptions entry
// by entry. Gameplay has to stay last, because a running game drops it by using only the first
// five slots.
const int kOptionsListOrder[] = {OPTIONS_ID_VIDEO, OPTIONS_ID_AUDIO, OPTIONS_ID_KEYS,
                          OPTIONS_ID_MOUSE, OPTIONS_ID_SETTINGS, OPTIONS_ID_GAMEPLAY};
const char* const kOptionsTabCaptions[] = {"Video", "Audio", "Keys", "Mouse", "Settings", "Gameplay"};

// Turns a page id into its slot, for example OPTIONS_ID_KEYS into 2; an id that is not a page
// gives -1.
int OptionsPageSlot(int id)
{
    for (int i = 0; i < 6; ++i)
        if (kOptionsListOrder[i] == id)
            return i;
    return -1;
}

// The host at the root of a window's parent chain.
cWnd* OptionsRootOf(cWnd* window)
{
    while (window && window->m_parent)
        window = window->m_parent;
    return window;
}
} // namespace

cPrjOptions::cPrjOptions(cWnd* parent)
    : cDialog(parent), m_adapterInfo(nullptr), m_modeGroup(nullptr), m_api(0), m_displayConfig{},
      m_soundSettings{}, m_inGame(0), m_answerAction(OPTIONS_ANSWER_NONE), m_detailText{},
      m_fxDragRirar(-1), m_weaponsDragRirar(-1), m_generalDragRirar(-1), m_sliderDragged(0),
      m_musicStarted(0), m_modeChanged(0), m_storedMusicGain(0), m_tabs(nullptr), m_pages{}, m_unlistedPage(nullptr)
{
}

cPrjOptions::~cPrjOptions()
{
    // The tab control deletes the pages of its list; a page left out of it (the Gameplay page
    // in a game) is ours. In the front end there is none, and the allocator logs a null delete.
    if (m_unlistedPage)
        SDELETE(m_unlistedPage);
}

cDialog* cPrjOptions::Page(int id) const
{
    const int slot = OptionsPageSlot(id);
    return slot >= 0 ? m_pages[slot] : nullptr;
}

void cPrjOptions::CreateDlg(int inGame)
{
    GUARD("cPrjOptions::CreateDlg");
    m_inGame = inGame;
    // Without a render or sound interface the copies keep the zeros from the constructor.
    if (renderInterface)
    {
        m_api = renderInterface->m_nApi;
        m_displayConfig = renderInterface->m_displayConfig;
    }
    if (g_soundInterface)
        m_soundSettings = g_soundInterface->m_settings;
    // The music gain at opening is kept apart because Cancel returns to it.
    m_musicStarted = m_soundSettings.MusicGain != 0 ? 1 : 0;
    m_storedMusicGain = m_soundSettings.MusicGain;

    // The parent's position is taken off so that the frame lands at (15, 12) on the screen
    // wherever the parent is. With a parent at 64 pixels and a scale of 2, x becomes 15 - 32 =
    // -17, and 32 - 17 is 15 again.
    float px = 0.0f, py = 0.0f;
    if (m_parent)
    {
        m_parent->GetGlobalPos(&px, &py);
        px /= g_uiScaleX;
        py /= g_uiScaleY;
    }
    SetWnd(15.0f - px, 12.0f - py, 609, 456, OPTIONS_ID_DIALOG);
    SetImage(0, GetTex(19), 1);
    m_modal = 1;
    m_stayOnTop = 0;
    SetDlgParent(m_parent);
    cDialog::SetCommand(OPTIONS_CMD_CANCEL, UI_EVENT_COMMAND, this);
    SetWndColor(GetColor(2, -1));
    ExecuteDlg(this);

    // The Audio page plays these as its volume samples.
    SetSound(0, GetSound(8));
    SetSound(1, GetSound(4));
    SetSound(2, GetSound(9));

    cToolTip* tip = SNEW cToolTip(this);
    tip->SetWnd(0, 0, 0, 24, -1);
    tip->SetImage(0, GetTex(24), 1);
    tip->SetToolTip(1, 0.5f);
    tip->SetWndColor(kOptionsTitleColour, 0xFF343C0D);
    m_toolTipWnd = tip;
    for (float y : {393.0f, 408.0f})
    {
        cImage* stripe = SNEW cImage(this);
        stripe->SetWnd(20, y, 569, 8, -1);
        stripe->SetImage(0, GetTex(4), 0);
        stripe->SetWndColor(0xFFFFFFFF);
        stripe->SetDlgParent(this);
        AddChild(stripe);
    }
    cButton* buttons[3];
    int n = 0;
    for (const tOptionsFrameButton& b : kOptionsFrameButtons)
        buttons[n++] = PrjAddButton(this, b.x, 384, b.width, 42, b.toolTip, b.caption, b.command);

    m_tabs = SNEW cTabControl2(this);
    m_tabs->SetWnd(24, 27, 559, 345, OPTIONS_ID_TABS);
    m_tabs->SetHorizontal(1);
    m_tabs->SetDistance(2, 15, 2);
    m_tabs->SetDlgParent(this);
    m_tabs->SetTabButtons(84, 43, 2, GetTex(16), 1);
    m_tabs->SetTabFont(1, 0.6f, 2, 0xFF989D69, 0xFF989D69, 0xFFECE59B, 0xFF989D69);
    const int tabCount = inGame ? 5 : 6;
    for (int i = 0; i < tabCount; ++i)
    {
        // Captions differ in width, so the centring offset is worked out anew before each button
        // is added. A caption 40 wide on the 84-wide button starts at 22.
        m_tabs->SetTabTextPos((84.0f - OptionsTextWidth(this, 1, 0.6f, kOptionsTabCaptions[i])) / 2.0f,
                              (43.0f - OptionsTextHeight(this, 1, 0.6f)) / 2.0f);
        m_tabs->AddTabButton(kOptionsTabCaptions[i]);
    }
    m_tabs->SetWndColor(GetColor(1, -1), GetColor(3, -1), GetColor(3, -1));
    AddChild(m_tabs);

    // All six pages are made even in a game. They are children of the tab control, but this dialog
    // is their dialog parent, and only Video starts out visible.
    for (int id : kOptionsCreationOrder)
    {
        cDialog* page = SNEW cDialog(m_tabs);
        page->SetWnd(0, 0, 559, 300, id);
        page->SetImage(0, GetTex(18), 1);
        page->ShowWnd(id == OPTIONS_ID_VIDEO);
        page->SetDlgParent(this);
        page->SetWndColor(GetColor(1, -1));
        // The slot is filled before the page is built, so Page() already finds it inside the
        // builder. Pages later in the creation order are still null then: while Video is built,
        // Gameplay cannot be found.
        m_pages[OptionsPageSlot(id)] = page;
        switch (id)
        {
        case OPTIONS_ID_KEYS:
            CreateDialogKeyboardTab(page);
            break;
        case OPTIONS_ID_MOUSE:
            CreateDialogMouseTab(page);
            break;
        case OPTIONS_ID_SETTINGS:
            CreateDialogNetTab(page);
            break;
        case OPTIONS_ID_AUDIO:
            CreateDialogSoundTab(page);
            break;
        case OPTIONS_ID_VIDEO:
            // The Video page is current while it is built: its commands act.
            m_tabs->m_firstPage = m_tabs->m_page = page;
            CreateDialogVideoTab(page);
            break;
        case OPTIONS_ID_GAMEPLAY:
            CreateDialogGameplayTab(page);
            break;
        default:
            break;
        }
    }
    // Chains the pages in tab order, starting from the tab control's m_firstPage. In a game the
    // chain ends at slot 4, Settings.
    for (int i = 0; i + 1 < tabCount; ++i)
        m_pages[i]->SetNextSibling(m_pages[i + 1]);
    m_pages[tabCount - 1]->SetNextSibling(nullptr);
    // Slot 5 is outside the chain, so the destructor has to delete it through this pointer.
    if (inGame)
        m_unlistedPage = m_pages[5];
    m_tabs->m_firstPage = m_tabs->m_page = m_pages[0];
    m_tabs->m_pageIndex = 0;

    // The buttons take tab positions 0 to 2 and the tab control 3, which is why m_tabCount is 4.
    // Focus starts on the first button.
    for (int i = 0; i < n; ++i)
        buttons[i]->SetTabOrder(i);
    m_tabs->SetTabOrder(3);
    m_tabCount = 4;
    m_focus = buttons[0];
    buttons[0]->SetState(1);
    // Our fonts are wider than the layout was drawn for.
    UiFitTexts(this);
    UNGUARD;
}

// Returns at once; the answer arrives later as a command. The answer value is remembered so that
// HandleEvent knows what a Yes stands for, and there is room for one pending question only.
void cPrjOptions::OpenBox(const char* text, int answer)
{
    cPrjMessageBox* box = SNEW cPrjMessageBox(this);
    box->CreateDlg(377, 187, text);
    m_answerAction = answer;
}

void cPrjOptions::RebuildParentMenu()
{
    if (!m_parent)
        return;
    // The parent's id and its root host are read before anything is posted. The close is queued
    // ahead of the command that opens the new menu, and a parent that is neither of the two main
    // menus is left as it is.
    const int parentId = m_parent->m_id;
    cWnd* host = OptionsRootOf(m_parent);
    if (parentId == kMainMenuId)
    {
        PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, m_parent);
        PostCommand(UI_EVENT_COMMAND, MENU_CMD_MAIN_MENU, host);
    }
    else if (parentId == kGameMainMenuId)
    {
        PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, m_parent);
        PostCommand(UI_EVENT_COMMAND, OPTIONS_CMD_HOST_GAME_MENU, host);
    }
}

void cPrjOptions::Accept()
{
    GUARD("cPrjOptions::Accept");
    // Cleared first so that only this run decides whether the parent menu is rebuilt, not an
    // earlier Accept that stopped midway.
    m_modeChanged = 0;
    // In a game the Gameplay page has no tab, so its values are not taken over.
    const int pages = m_inGame ? 5 : 6;
    for (int i = 0; i < pages; ++i)
    {
        cDialog* page = m_pages[i];
        int stop = 0;
        switch (page->m_id)
        {
        case OPTIONS_ID_VIDEO:
            // Video is in the first slot and is the one page that can stop the run. When it does,
            // no other page has been read, nothing is saved or applied here, and the dialog stays
            // open.
            stop = AcceptVideo(page);
            break;
        case OPTIONS_ID_AUDIO:
            AcceptAudio(page);
            break;
        case OPTIONS_ID_KEYS:
            AcceptKeys(page);
            break;
        case OPTIONS_ID_MOUSE:
            AcceptMouse(page);
            break;
        case OPTIONS_ID_SETTINGS:
            AcceptSettings(page);
            break;
        case OPTIONS_ID_GAMEPLAY:
            AcceptGameplay(page);
            break;
        default:
            break;
        }
        if (stop)
            return;
    }
    // A failed save is the profile's to report; the settings still apply.
    if (g_profile)
        g_profile->Save(nullptr);
    // Applying waits until all listed pages have been read. The close of this dialog is then
    // queued before the commands that replace its parent.
    ApplySettings();
    PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, this);
    if (m_modeChanged)
        RebuildParentMenu();
    UNGUARD;
}

void cPrjOptions::Cancel()
{
    GUARD("cPrjOptions::Cancel");
    if (render && renderInterface)
    {
        // These values come from the render interface itself, not from the copy in
        // m_displayConfig.
        render->SetGammaI(renderInterface->m_displayConfig.nGamma);
        render->SetContrastI(renderInterface->m_displayConfig.nContrast);
        render->SetBrightnessI(renderInterface->m_displayConfig.nBrightness);
        render->ApplyGamma();
    }
    if (g_soundInterface)
    {
        // Music returns to the gain noted when the dialog opened, while the overall gain is read
        // from the sound interface's own settings.
        SetMusicVolume(m_storedMusicGain);
        g_soundInterface->Set(7, g_soundInterface->m_settings.Gain);
    }
    PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, this);
    UNGUARD;
}

void cPrjOptions::Defaults()
{
    GUARD("cPrjOptions::Defaults");
    // Resets only the page now showing; the other tabs keep their values. Without a current page
    // nothing happens.
    cWnd* page = m_tabs ? m_tabs->m_page : nullptr;
    if (!page)
        return;
    // The cast holds because CreateDlg makes the tab control's pages as cDialog objects.
    cDialog* d = static_cast<cDialog*>(page);
    switch (page->m_id)
    {
    case OPTIONS_ID_VIDEO:
        DefaultVideo(d);
        break;
    case OPTIONS_ID_AUDIO:
        DefaultAudio(d);
        break;
    case OPTIONS_ID_KEYS:
        DefaultKeys(d);
        break;
    case OPTIONS_ID_MOUSE:
        DefaultMouse(d);
        break;
    case OPTIONS_ID_SETTINGS:
        DefaultSettings(d);
        break;
    case OPTIONS_ID_GAMEPLAY:
        DefaultGameplay(d);
        break;
    default:
        break;
    }
    UNGUARD;
}

void cPrjOptions::HandleEvent(tEvent* e)
{
    GUARD("cPrjOptions::HandleEvent");
    // Mouse buttons only: the knob drags of the Audio page's sample sliders.
    const int type = e->type;
    // Worked out before the base class sees the event, which may clear it. The key range stops
    // short of UI_KEY_WHEEL_UP, so wheel steps do not count as button presses.
    const bool mouse = (type == UI_EVENT_PRESS || type == UI_EVENT_RELEASE) &&
                       e->input.key >= UI_KEY_MOUSE_LEFT && e->input.key < UI_KEY_WHEEL_UP;
    // This has to come before the base handler, which may use up the press.
    if (mouse && type == UI_EVENT_PRESS)
        StartSampleDrag(e);
    cDialog::HandleEvent(e);
    // A release ends the drag only when the base class consumed it, which shows as the type having
    // become UI_EVENT_NONE. The saved type is needed here because the event no longer tells what
    // it was.
    if (mouse && type == UI_EVENT_RELEASE && e->type == UI_EVENT_NONE)
        EndSampleDrag();
    // Only commands aimed at this very dialog go on; unlike the notebook, it ignores a command
    // without a target.
    if (e->type != UI_EVENT_COMMAND || e->command.target != this)
        return;
    const int code = e->command.code;
    switch (code)
    {
    case OPTIONS_CMD_DEFAULTS:
        Defaults();
        break;
    case OPTIONS_CMD_ACCEPT:
        Accept();
        break;
    case OPTIONS_CMD_CANCEL:
        Cancel();
        break;
    case UI_CMD_ANSWERED_YES:
        // The same Yes command serves the message boxes and the password check, so the remembered
        // action decides between opening the violence dialog and closing the options.
        if (m_answerAction == OPTIONS_ANSWER_PARENTAL)
        {
            cPrjViolence* violence = SNEW cPrjViolence(this);
            violence->CreateDlg();
        }
        else if (m_answerAction == OPTIONS_ANSWER_CLOSE)
            PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, this);
        break;
    case OPTIONS_CMD_PARENTAL:
    {
        char lock[16] = {};
        // When no lock is read, the violence dialog opens directly. Otherwise the password check
        // comes first, and the action set below makes its Yes answer open that dialog.
        if (!ParentalReadLock(lock))
        {
            cPrjViolence* violence = SNEW cPrjViolence(this);
            violence->CreateDlg();
        }
        else
        {
            cPrjPasswordCheck* check = SNEW cPrjPasswordCheck(this);
            check->CreateDlg(479, 190, lock);
            m_answerAction = OPTIONS_ANSWER_PARENTAL;
        }
        break;
    }
    default:
        // The pages' commands act on the current page's controls and are left in the queue's
        // event like every page command.
        if (!HandleVideoCommand(code) && !HandleAudioCommand(code))
            HandlePagesCommand(code);
        return;
    }
    // Reached only by the frame's own commands, which are finished here and must not be handled
    // again.
    ClearEvent(e);
    UNGUARD;
}

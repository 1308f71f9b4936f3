// The options dialog's Video page: adapter, colour depth, windowed, resolution, z-buffer,
// texture depth, filter and triple buffering from what the render interface found, and the
// gamma, contrast and brightness sliders that change the screen at once. The lists form a
// chain: every refill ends with a selection whose posted command refills the next list.

#include "foundation/app/Application.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "menu/BaseMenu.h"
#include "menu/PrjMessageBox.h"
#include "menu/PrjOptions.h"
#include "menu/PrjOptionsParts.h"
#include "platform/Win.h"
#include "ui/CheckButton.h"
#include "ui/ComboBox.h"
#include "ui/ListBox.h"
#include "ui/Slider2.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// Indexed by the filter level OptionsFilterLevel returns, by nFilter and by the filter list's item
// position alike, so the order here has to match those numbers: level 2 shows "bilinear".
const char* const kVideoFilterNames[] = {"none", "point", "bilinear", "trilinear"};

// A zero pfDisplay marks a mode group the adapter cannot show. The depth lists and the Windowed
// box test this before offering the group.
bool VideoUsable(const tRenderDisplay& group)
{
    return group.pfDisplay != 0;
}

// A list's items for a refill, made on the stack: the chain refills several lists on every
// opening and change, and a vector of strings cost heap blocks for a few short texts. Texts are
// the render interface's, literals or resolutions written into the list's own room.
struct tVideoItems
{
    // Sized for the longest list, the resolutions; the other lists hold a few items at most or are
    // cut at this bound by Add.
    static constexpr int kMax = RENDER_MAX_MODES;
    // Pointers only, not copies: whatever Add receives has to outlive this object.
    const char* text[kMax];
    // Backing room for the texts AddMode writes. The matching text entries point into this same
    // object, so a copied tVideoItems would still point into the source; pass it by reference, as
    // the functions here do.
    char mode[kMax][24];
    int count = 0;
    size_t size() const { return size_t(count); }
    bool empty() const { return count == 0; }
    const char* operator[](size_t i) const { return text[i]; }
    const char* const* begin() const { return text; }
    const char* const* end() const { return text + count; }
    void Add(const char* item)
    {
        // Items beyond kMax are dropped without a sign to the caller, so count stays within both
        // arrays.
        if (count < kMax)
            text[count++] = item;
    }
    void AddMode(int width, int height);
};

// "%dx%d" of a mode's size, without the formatter; out holds 24 characters.
void VideoModeText(char* out, int width, int height)
{
    // Stops one short of the 24 characters to leave room for the terminator. The worst case just
    // fits: two int values of 11 characters each, such as -2147483648, and the 'x' make 23.
    char* const end = out + 23;
    char* at = std::to_chars(out, end, width).ptr;
    *at++ = 'x';
    // Continues directly behind the 'x'; to_chars writes no terminator, so the end it returns is
    // where the zero has to go.
    at = std::to_chars(at, end, height).ptr;
    *at = 0;
}

// "%d" the same way; out holds 12 characters.
void VideoNumberText(char* out, int value)
{
    *std::to_chars(out, out + 11, value).ptr = 0;
}

// Writes the text into the slot with the item's own index and points text at it, so a later mode
// cannot overwrite an earlier one. A full list ignores the call.
void tVideoItems::AddMode(int width, int height)
{
    if (count >= kMax)
        return;
    VideoModeText(mode[count], width, height);
    text[count] = mode[count];
    ++count;
}

// Empties the list, adds the items, selects one (posting the list's command) and shows it;
// the empty text when there are none; "not available" without a list.
void VideoRefill(cComboBox* combo, const tVideoItems& items, int select, const char* emptyText)
{
    // Null is accepted, so callers can hand over the result of an id lookup unchecked.
    if (!combo)
        return;
    cListBox* list = combo->GetList();
    if (!list)
    {
        combo->SetComboText("not available");
        return;
    }
    // Old items have to go first: the positions in items must equal the positions in the list,
    // since the command handlers use the selected index directly as an adapter, mode or filter
    // number.
    list->ClearList();
    combo->AdjustListHeight(int(items.size()));
    for (const char* item : items)
        combo->AddComboItem(item, 1);
    // With nothing to select no command is posted, so the chain of refills ends at this list.
    if (items.empty())
    {
        combo->SetComboText(emptyText);
        return;
    }
    // Turns a missed search into the first item: a configured depth of 32 on a list holding just
    // "16" gives -1 from VideoIndexOf and ends as 0.
    if (select < 0 || select >= int(items.size()))
        select = 0;
    // This is the step that drives the chain. Selecting in the adapter list leads to the depth
    // refill, and selecting there leads to resolution, z-buffer and texture depth.
    list->SelectItem(select);
    combo->SetComboText(items[size_t(select)]);
}

// The 16 and 32 a group's z-buffer or texture formats offer.
void VideoDepths(tVideoItems& out, int32_t format16, int32_t format32)
{
    // A zero format means the group lacks that depth. "16" is added before "32", so a fallback to
    // index 0 prefers 16 where both exist.
    if (format16)
        out.Add("16");
    if (format32)
        out.Add("32");
}

// Finds the item whose leading number equals value, or -1. atoi stops at the first non-digit, so
// this suits the plain "16" and "32" texts, not resolutions.
int VideoIndexOf(const tVideoItems& items, int value)
{
    for (size_t i = 0; i < items.size(); ++i)
        if (atoi(items[i]) == value)
            return int(i);
    return -1;
}

// Set directly: the sliders' plain image style would refuse the disabled state.
void VideoEnable(cWnd* control, bool enabled)
{
    // State 0 is enabled and 3 disabled, the same values SetState gets elsewhere on this page. A
    // null control is skipped.
    if (control)
        control->m_state = enabled ? 0 : 3;
}

// The cast is unchecked, so the id has to belong to a combo box. Null passes through when the page
// has no such control. The two lookups below follow the same rule for their types.
cComboBox* VideoCombo(cWnd* where, int id)
{
    return static_cast<cComboBox*>(OptionsFind(where, id));
}

cCheckButton* VideoCheck(cWnd* where, int id)
{
    return static_cast<cCheckButton*>(OptionsFind(where, id));
}

cSlider2* VideoSlider(cWnd* where, int id)
{
    return static_cast<cSlider2*>(OptionsFind(where, id));
}

// Gives -1 for a missing combo box or one without a list, so a caller needs a single test for a
// negative index.
int VideoPicked(cComboBox* combo)
{
    return combo && combo->GetList() ? combo->GetList()->GetSelectedItem() : -1;
}

const char* VideoPickedText(cComboBox* combo)
{
    const int i = VideoPicked(combo);
    // A non-negative index already proves that the combo box and its list exist, so no further
    // null test is needed before reading the text.
    return i >= 0 ? combo->GetList()->GetTextItem(i) : nullptr;
}
} // namespace

// Turns the adapter's capability bits into the highest usable index of kVideoFilterNames, testing
// from best to worst. Bit 1 stands for point and bit 2 for linear filtering. Min and mag caps of 3
// with mip caps of 1 give 2, bilinear; mip caps of 3 would give 3, trilinear. If min offers just
// bit 1 while the others offer both, the result is 1.
int OptionsFilterLevel(const tRenderAdapter& adapter)
{
    const tRenderCaps& c = adapter.caps;
    const bool linear = (c.nMinFilterCaps & 2) && (c.nMagFilterCaps & 2);
    if (linear && (c.nMipFilterCaps & 2))
        return 3;
    // Linear min and mag filtering alone is not enough: without either mip bit all three tests
    // fail and the level is 0, "none".
    if (linear && (c.nMipFilterCaps & 1))
        return 2;
    if ((c.nMinFilterCaps & 1) && (c.nMagFilterCaps & 1) && (c.nMipFilterCaps & 1))
        return 1;
    return 0;
}

// Points m_modeGroup at the adapter's group for the current configuration. It is a pointer into
// m_adapterInfo, so it has to be chosen again whenever the adapter, the windowed flag or the
// colour depth changes. Windowed wins over the depth, and any depth other than 32 takes the 16-bit
// group.
void cPrjOptions::PickModeGroup()
{
    if (!m_adapterInfo)
    {
        m_modeGroup = nullptr;
        return;
    }
    if (m_displayConfig.bWindowed)
        m_modeGroup = &m_adapterInfo->windowed;
    else if (m_displayConfig.nBppDisplay == 32)
        m_modeGroup = &m_adapterInfo->display32;
    else
        m_modeGroup = &m_adapterInfo->display16;
}

// Full-screen gamma support decides for all three sliders, since contrast and brightness also
// reach the screen through ApplyGamma. Without an adapter they are disabled. The lookup starts at
// where, which is the page during creation and the dialog afterwards.
void cPrjOptions::SetGammaSlidersEnabled(cWnd* where)
{
    const bool gamma = m_adapterInfo && m_adapterInfo->caps.bFullScreenGamma;
    for (int id : {OPTIONS_ID_GAMMA, OPTIONS_ID_CONTRAST, OPTIONS_ID_BRIGHTNESS})
        VideoEnable(OptionsFind(where, id), gamma);
}

// --- the list refills -------------------------------------------------------------------------

void cPrjOptions::ChangeComboAdapter(cComboBox* combo)
{
    // Start of the chain: selecting index 0 posts the adapter command, whose handler refills depth
    // and filter. Item positions equal adapter indices because no adapter is skipped.
    tVideoItems items;
    if (renderInterface && m_api >= 0 && m_api < 2)
    {
        const tRenderApi& api = renderInterface->m_api[m_api];
        for (int i = 0; i < api.nAdapters && i < RENDER_MAX_ADAPTERS; ++i)
            items.Add(api.adapters[i].szDescription);
    }
    VideoRefill(combo, items, 0, "no adapters");
}

// Offers the depths whose display group is usable and selects the configured one, or the first if
// that is absent. The selection's command then refills resolution, z-buffer and texture depth.
void cPrjOptions::ChangeComboBithDepth(cComboBox* combo)
{
    tVideoItems items;
    if (m_adapterInfo)
    {
        if (VideoUsable(m_adapterInfo->display16))
            items.Add("16");
        if (VideoUsable(m_adapterInfo->display32))
            items.Add("32");
    }
    VideoRefill(combo, items, VideoIndexOf(items, m_displayConfig.nBppDisplay), "no bitdepth");
    // Has to follow the refill, which has just shown the selected number. In a window the desktop
    // decides the depth, so the text reads "default" while the list still keeps a selection for
    // the depth command to read.
    if (combo && combo->GetList() && !items.empty() && m_displayConfig.bWindowed)
        combo->SetComboText("default");
}

// Refills from the current mode group and writes the chosen size back to the configuration, so
// both agree even before the posted command is handled. If the configured size is missing, the
// last mode is taken: with 640x480, 800x600 and 1024x768 listed and 1280x1024 configured, select
// becomes 2 and the configuration 1024x768.
void cPrjOptions::ChangeComboResolution(cComboBox* combo)
{
    tVideoItems items;
    int select = -1;
    if (m_modeGroup)
        for (int i = 0; i < m_modeGroup->nModes && i < RENDER_MAX_MODES; ++i)
        {
            const int32_t* m = m_modeGroup->modes[i];
            items.AddMode(int(m[0]), int(m[1]));
            // There is no early exit, so among modes of equal size the last one is selected.
            if (m[0] == m_displayConfig.nWidth && m[1] == m_displayConfig.nHeight)
                select = i;
        }
    // An empty list gives 0 - 1 = -1 here, which the test below relies on to avoid reading modes
    // from an empty or null group.
    if (select < 0)
        select = int(items.size()) - 1;
    VideoRefill(combo, items, select, "no resolution");
    if (select >= 0 && combo && combo->GetList())
    {
        m_displayConfig.nWidth = m_modeGroup->modes[select][0];
        m_displayConfig.nHeight = m_modeGroup->modes[select][1];
    }
}

// Keeps the configured z-buffer bits if the group offers them, else takes the first offered.
// Configured 32 with just "16" available gives select 0 and writes 16 back.
void cPrjOptions::ChangeComboZBuff(cComboBox* combo)
{
    tVideoItems items;
    if (m_modeGroup)
        VideoDepths(items, m_modeGroup->pfZBuffer16, m_modeGroup->pfZBuffer32);
    int select = VideoIndexOf(items, m_displayConfig.nBppZBuffer);
    if (select < 0)
        select = 0;
    VideoRefill(combo, items, select, "no zbuff");
    // An empty list leaves the configured bits as they were; there is no item at select to read.
    if (!items.empty() && combo && combo->GetList())
        m_displayConfig.nBppZBuffer = atoi(items[size_t(select)]);
}

// Works like the z-buffer refill, on the group's texture formats. The result is written back so
// the configuration names a depth the group offers.
void cPrjOptions::ChangeComboTex(cComboBox* combo)
{
    tVideoItems items;
    if (m_modeGroup)
        VideoDepths(items, m_modeGroup->pfTexture16, m_modeGroup->pfTexture32);
    int select = VideoIndexOf(items, m_displayConfig.nBppTexture);
    if (select < 0)
        select = 0;
    VideoRefill(combo, items, select, "not available");
    if (!items.empty() && combo && combo->GetList())
        m_displayConfig.nBppTexture = atoi(items[size_t(select)]);
}

// Limits the configured filter to 0 up to the adapter's level before filling the list, so nFilter
// is a valid item index. With nFilter 3 and level 2 the list is none, point, bilinear, and nFilter
// becomes 2. The list has at least "none", as the level is never below 0.
void cPrjOptions::ChangeComboFilter(cComboBox* combo)
{
    if (!combo)
        return;
    const int level = m_adapterInfo ? OptionsFilterLevel(*m_adapterInfo) : 0;
    if (m_displayConfig.nFilter > level)
        m_displayConfig.nFilter = level;
    if (m_displayConfig.nFilter < 0)
        m_displayConfig.nFilter = 0;
    tVideoItems items;
    for (int i = 0; i <= level; ++i)
        items.Add(kVideoFilterNames[i]);
    VideoRefill(combo, items, m_displayConfig.nFilter, "not available");
}

// --- the page ---------------------------------------------------------------------------------

void cPrjOptions::CreateDialogVideoTab(cDialog* page)
{
    GUARD("cPrjOptions::CreateDialogVideoTab");
    OptionsTitle(page, "Video");
    PrjAddToolTip(page, 0.5f);
    // Null unless m_api is 0 or 1, the two entries read here. Everything below that uses api is
    // guarded by adapters > 0, which is possible only with a non-null api.
    const tRenderApi* api =
        renderInterface && m_api >= 0 && m_api < 2 ? &renderInterface->m_api[m_api] : nullptr;
    const int adapters = api ? api->nAdapters : 0;
    // Cleared first so that a page built without adapters keeps no pointer from an earlier
    // opening.
    m_adapterInfo = nullptr;
    if (adapters > 0)
    {
        int a = m_displayConfig.nAdapter;
        // The configured index is tested against the reported count and the array size, since
        // either can be the smaller. An index out of range falls back to the first adapter for
        // display; the configuration is not changed here.
        if (a < 0 || a >= adapters || a >= RENDER_MAX_ADAPTERS)
            a = 0;
        m_adapterInfo = &api->adapters[a];
    }
    // Needs m_adapterInfo from the lines above, and everything below that reads m_modeGroup
    // depends on it.
    PickModeGroup();
    const uint32_t c2 = page->GetColor(2, -1);

    // Adapter.
    OptionsRowLabel(page, 55, 29, "Adapter");
    cComboBox* adapter = OptionsCombo(page, this, 129, 55, 300, OPTIONS_ID_ADAPTER,
                                      OPTIONS_CMD_ADAPTER, "Adapter", 0, kOptionsLabelColour,
                                      adapters > 0 ? adapters : 1);
    if (adapters > 0)
    {
        for (int i = 0; i < adapters && i < RENDER_MAX_ADAPTERS; ++i)
            adapter->AddComboItem(api->adapters[i].szDescription, 1);
        // The distance from the start of the array is the adapter's index, and so its position in
        // the list just filled.
        adapter->GetList()->SelectItem(int(m_adapterInfo - api->adapters));
        adapter->SetComboText(m_adapterInfo->szDescription);
    }
    else
        adapter->SetComboText("no adapters");

    // Colour depth: shown, not selected, so that opening keeps the configured resolution
    // until a refill of the chain.
    OptionsRowLabel(page, 91, 29, "Color Depth");
    cComboBox* depth = OptionsCombo(page, this, 129, 91, 101, OPTIONS_ID_DEPTH, OPTIONS_CMD_DEPTH,
                                    "Bit color", 1, kOptionsLabelColour);
    int depthCount = 0;
    if (m_adapterInfo)
    {
        if (VideoUsable(m_adapterInfo->display16))
            depth->AddComboItem("16", 1), ++depthCount;
        if (VideoUsable(m_adapterInfo->display32))
            depth->AddComboItem("32", 1), ++depthCount;
    }
    depth->AdjustListHeight(depthCount);
    // Shared by the depth number and the resolution texts below, hence the 24 characters
    // VideoModeText needs.
    char number[24];
    VideoNumberText(number, int(m_displayConfig.nBppDisplay));
    // The missing depth is tested first, so "no bitdepth" wins over "default" even with the
    // windowed flag set.
    depth->SetComboText(depthCount == 0 ? "no bitdepth" : m_displayConfig.bWindowed ? "default" : number);

    // Windowed: only where the adapter can draw in a window.
    cCheckButton* windowed = OptionsCheck(page, this, 239, 94, OPTIONS_ID_WINDOWED,
                                          OPTIONS_CMD_WINDOWED, "Windowed", "Windowed");
    if (!m_adapterInfo || !VideoUsable(m_adapterInfo->windowed))
    {
        // The group chosen at the top may be the windowed one. Clearing the flag and choosing
        // again moves to a full-screen group before the resolution, z-buffer and texture lists
        // below read it.
        m_displayConfig.bWindowed = 0;
        PickModeGroup();
        windowed->m_checked = 0;
        windowed->SetState(3);
    }
    else
        windowed->SetCheck(m_displayConfig.bWindowed);
    // The windowed flag is final from here on, so this test has to stay below the check above. A
    // window takes the desktop's depth, so there is nothing to choose.
    if (m_displayConfig.bWindowed)
        depth->SetState(3);

    // Resolution: the configuration's size, also when the group does not list it.
    OptionsRowLabel(page, 127, 29, "Resolution");
    // Read after the possible second PickModeGroup; taken earlier, the count could belong to the
    // windowed group.
    const int modes = m_modeGroup ? m_modeGroup->nModes : 0;
    cComboBox* resolution =
        OptionsCombo(page, this, 129, 127, 101, OPTIONS_ID_RESOLUTION, OPTIONS_CMD_RESOLUTION,
                     "Resolution", 0, kOptionsLabelColour, modes, true);
    resolution->SetSound(2, page->GetSound(10));
    int match = -1;
    for (int i = 0; i < modes && i < RENDER_MAX_MODES; ++i)
    {
        VideoModeText(number, int(m_modeGroup->modes[i][0]), int(m_modeGroup->modes[i][1]));
        resolution->AddComboItem(number, 1);
        if (m_modeGroup->modes[i][0] == m_displayConfig.nWidth &&
            m_modeGroup->modes[i][1] == m_displayConfig.nHeight)
            match = i;
    }
    resolution->AdjustListHeight(modes);
    if (modes > 0)
    {
        VideoModeText(number, int(m_displayConfig.nWidth), int(m_displayConfig.nHeight));
        resolution->SetComboText(number);
        // Without a match the configured size is shown but no item is selected.
        if (match >= 0)
            resolution->GetList()->SelectItem(match);
    }
    else
        resolution->SetComboText("no resolution");

    // Z-buffer and texture depth: the configured bits.
    OptionsRowLabel(page, 163, 29, "Z-Buffer");
    cComboBox* zbuff = OptionsCombo(page, this, 129, 163, 101, OPTIONS_ID_ZBUFFER,
                                    OPTIONS_CMD_ZBUFFER, "Z-Buffer", 0, kOptionsLabelColour);
    OptionsRowLabel(page, 199, 29, "Texture Quality");
    cComboBox* texture = OptionsCombo(page, this, 129, 199, 101, OPTIONS_ID_TEXTURE,
                                      OPTIONS_CMD_TEXTURE, "Texture quality", 0, kOptionsLabelColour);
    // The z-buffer and texture lists differ only in these values, so one loop fills both. A null
    // group gives zero formats and therefore an empty list.
    const struct
    {
        cComboBox* combo;
        int32_t format16, format32;
        int bits;
        const char* none;
    } depthLists[] = {
        {zbuff, m_modeGroup ? m_modeGroup->pfZBuffer16 : 0,
         m_modeGroup ? m_modeGroup->pfZBuffer32 : 0, m_displayConfig.nBppZBuffer, "no zbuff"},
        {texture, m_modeGroup ? m_modeGroup->pfTexture16 : 0,
         m_modeGroup ? m_modeGroup->pfTexture32 : 0, m_displayConfig.nBppTexture, "no textures"},
    };
    for (const auto& l : depthLists)
    {
        tVideoItems items;
        VideoDepths(items, l.format16, l.format32);
        for (const char* item : items)
            l.combo->AddComboItem(item, 1);
        l.combo->AdjustListHeight(int(items.size()));
        // Nothing is selected here, just shown, and any configured value but 32 reads "16". The
        // text matters beyond display: AcceptVideo reads the bits back from it.
        l.combo->SetComboText(items.empty() ? l.none : l.bits == 32 ? "32" : "16");
    }

    // Filter.
    OptionsRowLabel(page, 235, 29, "Filters");
    const int level = m_adapterInfo ? OptionsFilterLevel(*m_adapterInfo) : 0;
    cComboBox* filter = OptionsCombo(page, this, 129, 235, 127, OPTIONS_ID_FILTER,
                                     OPTIONS_CMD_FILTER, "Filter", 0, kOptionsLabelColour, level + 1);
    for (int i = 0; i <= level; ++i)
        filter->AddComboItem(kVideoFilterNames[i], 1);
    // A local copy, so opening the page leaves nFilter untouched. An out-of-range value shows the
    // highest level, and the result is a valid index for both the list and the name table.
    int shownFilter = m_displayConfig.nFilter;
    if (shownFilter < 0 || shownFilter > level)
        shownFilter = level;
    filter->GetList()->SelectItem(shownFilter);
    filter->SetComboText(kVideoFilterNames[shownFilter]);

    cCheckButton* triple = OptionsCheck(page, this, 239, 131, OPTIONS_ID_TRIPLE, OPTIONS_CMD_TRIPLE,
                                        "Buffer", "TripleBuffered");
    triple->SetCheck(m_displayConfig.bTripleBuffer);

    // The three colour sliders, live on the screen.
    const struct
    {
        float x;
        int id, command;
        const char* label;
        const char* toolTip;
        int value;
        uint32_t colour;
    } sliders[] = {
        {377, OPTIONS_ID_GAMMA, OPTIONS_CMD_GAMMA, "Gamma", "Gamma control", m_displayConfig.nGamma,
         0xFFFAFAFA},
        {441, OPTIONS_ID_CONTRAST, OPTIONS_CMD_CONTRAST, "Contrast", "Contrast control",
         m_displayConfig.nContrast, c2},
        {505, OPTIONS_ID_BRIGHTNESS, OPTIONS_CMD_BRIGHTNESS, "Brightness", "Brightness control",
         m_displayConfig.nBrightness, c2},
    };
    cSlider2* made[3];
    int n = 0;
    for (const auto& s : sliders)
    {
        cSlider2* slider =
            OptionsSlider(page, this, s.x, 129, 89, s.id, s.command, s.toolTip, 122, s.colour);
        // Brings the new slider to the configured value; if that changes it, the posted command
        // runs the same handler as a user's drag.
        OptionsSetSlider(slider, s.value);
        OptionsLabel(page, s.x, 261, 0.5f, 1, s.label);
        made[n++] = slider;
    }
    // Finds the sliders by id, so it can run only once they exist on the page.
    SetGammaSlidersEnabled(page);

    // The order of this array is the keyboard order. A control added to the page needs an entry
    // here to get a tab stop; the eleven present take stops 0 to 10.
    cWnd* order[] = {adapter, depth, windowed, resolution, zbuff, texture, filter, triple,
                     made[0], made[1], made[2]};
    int stop = 0;
    for (cWnd* w : order)
        w->SetTabOrder(stop++);
    // The stop counter has moved past the last control, so it equals the number of stops.
    page->m_tabCount = stop;
    UNGUARD;
}

// --- the commands -----------------------------------------------------------------------------

bool cPrjOptions::HandleVideoCommand(int code)
{
    GUARD("cPrjOptions::HandleVideoCommand");
    // True means the code was one of this page's, even if a missing control or selection left
    // nothing to do. False from the default case tells the caller the command is not handled here.
    switch (code)
    {
    // Refills from the top. DefaultVideo posts this after replacing the configuration, and the
    // selections then carry the change down through the other lists.
    case OPTIONS_CMD_VIDEO_DEFAULTS:
        ChangeComboAdapter(VideoCombo(this, OPTIONS_ID_ADAPTER));
        return true;
    case OPTIONS_CMD_ADAPTER:
    {
        cComboBox* adapter = VideoCombo(this, OPTIONS_ID_ADAPTER);
        const int picked = VideoPicked(adapter);
        // The index comes from the list, so it is tested against the interface's current adapter
        // count before it is used in the array.
        if (!adapter || picked < 0 || !renderInterface || m_api < 0 || m_api > 1 ||
            picked >= renderInterface->m_api[m_api].nAdapters)
            return true;
        m_displayConfig.nAdapter = picked;
        // Has to change before the calls below, which all read m_adapterInfo for the new adapter's
        // abilities.
        m_adapterInfo = &renderInterface->m_api[m_api].adapters[picked];
        SetGammaSlidersEnabled(this);
        if (cCheckButton* windowed = VideoCheck(this, OPTIONS_ID_WINDOWED))
        {
            if (!VideoUsable(m_adapterInfo->windowed))
            {
                windowed->SetCheck(0);
                windowed->SetState(3);
            }
            else
            {
                windowed->SetState(0);
                windowed->SetCheck(m_displayConfig.bWindowed ? 1 : 0);
            }
        }
        // Runs after the windowed box is set up. The mode group is not chosen here: the depth
        // selection posts its own command, and that handler points m_modeGroup into the new
        // adapter.
        ChangeComboBithDepth(VideoCombo(this, OPTIONS_ID_DEPTH));
        ChangeComboFilter(VideoCombo(this, OPTIONS_ID_FILTER));
        return true;
    }
    case OPTIONS_CMD_DEPTH:
    {
        // Takes the selected item's text, not the text shown in the box, which reads "default"
        // while windowed.
        const char* text = VideoPickedText(VideoCombo(this, OPTIONS_ID_DEPTH));
        if (text && m_adapterInfo)
        {
            if (strcmp(text, "16") == 0)
            {
                m_displayConfig.nBppDisplay = 16;
                m_modeGroup = &m_adapterInfo->display16;
            }
            else if (strcmp(text, "32") == 0)
            {
                m_displayConfig.nBppDisplay = 32;
                m_modeGroup = &m_adapterInfo->display32;
            }
        }
        // Comes after the depth was stored, so it overrides just the group. With "32" selected and
        // the windowed flag set, nBppDisplay is 32 but the lists below are filled from the
        // windowed group.
        if (m_displayConfig.bWindowed && m_adapterInfo)
            m_modeGroup = &m_adapterInfo->windowed;
        ChangeComboResolution(VideoCombo(this, OPTIONS_ID_RESOLUTION));
        ChangeComboZBuff(VideoCombo(this, OPTIONS_ID_ZBUFFER));
        ChangeComboTex(VideoCombo(this, OPTIONS_ID_TEXTURE));
        return true;
    }
    case OPTIONS_CMD_RESOLUTION:
    {
        const int picked = VideoPicked(VideoCombo(this, OPTIONS_ID_RESOLUTION));
        // The bound is tested against the group in force now, since the selected index is used
        // directly in its modes.
        if (picked >= 0 && m_modeGroup && picked < m_modeGroup->nModes)
        {
            m_displayConfig.nWidth = m_modeGroup->modes[picked][0];
            m_displayConfig.nHeight = m_modeGroup->modes[picked][1];
        }
        return true;
    }
    case OPTIONS_CMD_WINDOWED:
    {
        cCheckButton* windowed = VideoCheck(this, OPTIONS_ID_WINDOWED);
        if (!windowed)
            return true;
        // Stored before the depth refill, which reads the flag to show "default"; the depth
        // command it posts reads the flag again to choose the group. Ticking the box thus disables
        // the depth box and ends with the resolution, z-buffer and texture lists refilled from the
        // windowed group.
        m_displayConfig.bWindowed = windowed->GetCheck() ? 1 : 0;
        cComboBox* depth = VideoCombo(this, OPTIONS_ID_DEPTH);
        VideoEnable(depth, !m_displayConfig.bWindowed);
        ChangeComboBithDepth(depth);
        return true;
    }
    case OPTIONS_CMD_TRIPLE:
        if (cCheckButton* triple = VideoCheck(this, OPTIONS_ID_TRIPLE))
            m_displayConfig.bTripleBuffer = triple->GetCheck() ? 1 : 0;
        return true;
    case OPTIONS_CMD_FILTER:
    {
        const int picked = VideoPicked(VideoCombo(this, OPTIONS_ID_FILTER));
        // The list is filled from level 0 upwards, so the position is the filter level itself.
        if (picked >= 0)
            m_displayConfig.nFilter = picked;
        return true;
    }
    case OPTIONS_CMD_ZBUFFER:
    case OPTIONS_CMD_TEXTURE:
    {
        const char* text =
            VideoPickedText(VideoCombo(this, code == OPTIONS_CMD_ZBUFFER ? OPTIONS_ID_ZBUFFER : OPTIONS_ID_TEXTURE));
        // The parenthesised choice yields the member itself, not its value, so the assignment
        // writes to the one the command belongs to. Without a selection the old bits stay.
        if (text)
            (code == OPTIONS_CMD_ZBUFFER ? m_displayConfig.nBppZBuffer : m_displayConfig.nBppTexture) =
                atoi(text);
        return true;
    }
    case OPTIONS_CMD_GAMMA:
    case OPTIONS_CMD_CONTRAST:
    case OPTIONS_CMD_BRIGHTNESS:
    {
        const int id = code == OPTIONS_CMD_GAMMA      ? OPTIONS_ID_GAMMA
                       : code == OPTIONS_CMD_CONTRAST ? OPTIONS_ID_CONTRAST
                                                      : OPTIONS_ID_BRIGHTNESS;
        cSlider2* slider = VideoSlider(this, id);
        if (!slider)
            return true;
        const int value = slider->GetRirar();
        // The value is kept in the configuration even without a renderer, so it is still there to
        // be accepted later.
        if (code == OPTIONS_CMD_GAMMA)
            m_displayConfig.nGamma = value;
        else if (code == OPTIONS_CMD_CONTRAST)
            m_displayConfig.nContrast = value;
        else
            m_displayConfig.nBrightness = value;
        // The setter matching the command runs first, then ApplyGamma puts the change on the
        // screen, so dragging shows its effect at once.
        if (render)
        {
            if (code == OPTIONS_CMD_GAMMA)
                render->SetGammaI(value);
            else if (code == OPTIONS_CMD_CONTRAST)
                render->SetContrastI(value);
            else
                render->SetBrightnessI(value);
            render->ApplyGamma();
        }
        return true;
    }
    default:
        return false;
    }
    UNGUARD;
}

// --- Accept and Default Settings --------------------------------------------------------------

int cPrjOptions::AcceptVideo(cDialog* page)
{
    // Returns 1 when a message box was opened to report a failure, else 0, including when there is
    // no render interface to apply anything to.
    GUARD("cPrjOptions::AcceptVideo");
    if (!renderInterface)
        return 0;
    // The bits the boxes show (a text without a number gives 0).
    if (cComboBox* zbuff = VideoCombo(page, OPTIONS_ID_ZBUFFER))
        m_displayConfig.nBppZBuffer = atoi(zbuff->GetComboText());
    if (cComboBox* texture = VideoCombo(page, OPTIONS_ID_TEXTURE))
        m_displayConfig.nBppTexture = atoi(texture->GetComboText());

    const tDisplayConfig& now = renderInterface->m_displayConfig;
    const tDisplayConfig& want = m_displayConfig;
    // Only these differences need the renderer reset. The filter and the three colour values are
    // left out: going from bilinear to trilinear alone takes the path further down without a
    // reset.
    const bool modeChange = renderInterface->m_nApi != m_api || now.nAdapter != want.nAdapter ||
                            now.bWindowed != want.bWindowed || now.nBppDisplay != want.nBppDisplay ||
                            now.nBppZBuffer != want.nBppZBuffer ||
                            now.nBppTexture != want.nBppTexture || now.nHeight != want.nHeight ||
                            now.nWidth != want.nWidth || now.bTripleBuffer != want.bTripleBuffer;
    if (modeChange)
    {
        // On failure the function leaves before m_modeChanged is set and SaveConfig is called, so
        // a mode that could not be started is not recorded as changed.
        if (!renderInterface->ResetRender(g_hWnd, m_api, &m_displayConfig, 0))
        {
            OpenBox("New video mode failed", OPTIONS_ANSWER_CLOSE);
            return 1;
        }
        m_modeChanged = 1;
        renderInterface->SaveConfig();
        cBaseMenu::SetMenuPos();
        // The pointer stays in the new window, at its centre.
        RECT rect{};
        if (g_hWnd && GetClientRect(g_hWnd, &rect))
        {
            ClipCursor(&rect);
            SetCursorPos((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
        }
        return 0;
    }
    // No reset is needed on this path. ValidateConfig turns the settings into a render
    // configuration in out, which supplies the three filter values passed to the running renderer
    // below.
    tRenderConfig out;
    const int valid = renderInterface->ValidateConfig(&m_api, &m_displayConfig, &out);
    renderInterface->m_displayConfig = m_displayConfig;
    if (render)
        render->m_config = out;
    renderInterface->SaveConfig();
    if (render)
        render->SetFilters(out.nMagFilter, out.nMinFilter, out.nMipFilter);
    if (!valid)
    {
        OpenBox("New settings failed", OPTIONS_ANSWER_NOTHING);
        return 1;
    }
    return 0;
    UNGUARD;
}

void cPrjOptions::DefaultVideo(cDialog* page)
{
    // Replaces the working copy with the interface's defaults and brings the controls in line. The
    // colour values take effect at once, while the mode settings wait for AcceptVideo.
    GUARD("cPrjOptions::DefaultVideo");
    if (!renderInterface)
        return;
    m_api = renderInterface->m_nApi;
    m_displayConfig = renderInterface->m_defaultConfig;
    // Posted after m_displayConfig is replaced, since the refills look up their selections in it.
    // The command refills the adapter list, whose selection leads on to the depth and filter lists
    // and from there to the rest.
    PostCommand(UI_EVENT_COMMAND, OPTIONS_CMD_VIDEO_DEFAULTS, this);
    if (cCheckButton* windowed = VideoCheck(page, OPTIONS_ID_WINDOWED))
        windowed->SetCheck(m_displayConfig.bWindowed);
    if (cCheckButton* triple = VideoCheck(page, OPTIONS_ID_TRIPLE))
        triple->SetCheck(m_displayConfig.bTripleBuffer);
    // One ApplyGamma after the three setters puts all the defaults on the screen together.
    if (render)
    {
        render->SetGammaI(m_displayConfig.nGamma);
        render->SetContrastI(m_displayConfig.nContrast);
        render->SetBrightnessI(m_displayConfig.nBrightness);
        render->ApplyGamma();
    }
    // The sliders are set from the same values the renderer has just been given, and a slider
    // missing from the page is passed on as null.
    OptionsSetSlider(VideoSlider(page, OPTIONS_ID_GAMMA), m_displayConfig.nGamma);
    OptionsSetSlider(VideoSlider(page, OPTIONS_ID_CONTRAST), m_displayConfig.nContrast);
    OptionsSetSlider(VideoSlider(page, OPTIONS_ID_BRIGHTNESS), m_displayConfig.nBrightness);
    UNGUARD;
}

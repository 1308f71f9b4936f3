// The options box's Video page: adapter, colour depth, windowed, resolution, depth buffer,
// texture depth, filter, triple buffering and the three live colour levels, the refills that
// chain them, and the page's part of Accept and Default Settings.
#include "foundation/app/Application.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "menu/legacy/Legacy.h"
#include "menu/legacy/MessageBox.h"
#include "menu/legacy/Options.h"
#include "menu/legacy/OptionsLook.h"
#include "platform/Win.h"
#include "render/Render.h"
#include "ui/CheckButton.h"
#include "ui/ComboBox.h"
#include "ui/ListBox.h"
#include "ui/Slider.h"

#include <cstdio>
#include <cstdlib>

namespace
{
// Only indexes 0 and 1 name an entry of m_api. For others, or with no render interface, the result
// is null, and AdapterCount turns that into 0.
const tRenderApi* Api(int index)
{
    if (!renderInterface || index < 0 || index > 1)
        return nullptr;
    return &renderInterface->m_api[index];
}

// Limits the reported number to 0..RENDER_MAX_ADAPTERS. A count above 0 also proves that api is
// not null, which the callers rely on when they index its adapters.
int AdapterCount(const tRenderApi* api)
{
    if (!api)
        return 0;
    return api->nAdapters < 0 ? 0 : api->nAdapters > RENDER_MAX_ADAPTERS ? RENDER_MAX_ADAPTERS : api->nAdapters;
}

// A list without a display format counts as empty whatever its nModes says. Otherwise the number
// is limited to 0..RENDER_MAX_MODES, so loops over the modes stay within that limit.
int ModeCount(const tRenderDisplay* list)
{
    if (!list || !list->pfDisplay)
        return 0;
    return list->nModes < 0 ? 0 : list->nModes > RENDER_MAX_MODES ? RENDER_MAX_MODES : list->nModes;
}

void ModeText(int width, int height, char* out, size_t size)
{
    snprintf(out, size, "%dx%d", width, height);
}

cComboBox* Combo(cWnd* w)
{
    return static_cast<cComboBox*>(w);
}

// The selected item's text of a combo's list, "" without one.
const char* SelectedText(cComboBox* combo)
{
    cListBox* list = combo ? combo->GetList() : nullptr;
    if (!list || list->GetSelectedItem() < 0)
        return "";
    const char* t = list->GetTextItem(list->GetSelectedItem());
    return t ? t : "";
}

// Shows an item as selected without posting the list's command (the page's first look).
void ShowSelected(cComboBox* combo, int index)
{
    cListBox* list = combo->GetList();
    if (!list || index < 0 || index >= list->GetListLines())
        return;
    list->m_selectedIndex = index;
    combo->SetComboText(list->GetTextItem(index));
}

// Selects through the list, which posts the combo's command, and shows the item.
void Select(cComboBox* combo, int index)
{
    cListBox* list = combo->GetList();
    if (!list || index < 0 || index >= list->GetListLines())
        return;
    list->SelectItem(index);
    combo->SetComboText(list->GetTextItem(index));
}

// The index is the filter level that LegacyFilterLevel returns and m_config.nFilter holds, so the
// order must not change.
const char* const kFilterNames[] = {"none", "point", "bilinear", "trilinear"};

// The "16"/"32" pair a mode list offers by two flags; the items' count.
int AddPair(cComboBox* combo, int has16, int has32)
{
    int n = 0;
    if (has16)
        combo->AddComboItem("16", 1), ++n;
    if (has32)
        combo->AddComboItem("32", 1), ++n;
    return n;
}

// The index of an item with the given number among a pair's items, -1 when not offered.
int PairIndex(int has16, int has32, int value)
{
    if (value == 16 && has16)
        return 0;
    if (value == 32 && has32)
        return has16 ? 1 : 0;
    return -1;
}
} // namespace

// The best level that all three filter capabilities allow, tried from the top down. Bit 2 is
// needed in min and mag for levels 3 and 2, which differ only in the mip bit. For example min 3,
// mag 3, mip 1 fails the first test and gives 2, while min 3, mag 1, mip 3 fails two tests and
// gives 1. No match gives 0, "none".
int LegacyFilterLevel(const tRenderCaps& caps)
{
    const int minF = caps.nMinFilterCaps, magF = caps.nMagFilterCaps, mipF = caps.nMipFilterCaps;
    if ((minF & 2) && (magF & 2) && (mipF & 2))
        return 3;
    if ((minF & 2) && (magF & 2) && (mipF & 1))
        return 2;
    if ((minF & 1) && (magF & 1) && (mipF & 1))
        return 1;
    return 0;
}

// Points m_modeList into the chosen adapter's own tables, so it must run again after the adapter,
// the windowed flag or the colour depth changes. Windowed wins over the depth, and any depth other
// than 32 uses the 16 bit list.
void cOptions::ChooseModeList()
{
    if (!m_adapter)
        m_modeList = nullptr;
    else if (m_config.bWindowed)
        m_modeList = &m_adapter->windowed;
    else if (m_config.nBppDisplay == 32)
        m_modeList = &m_adapter->display32;
    else
        m_modeList = &m_adapter->display16;
}

void cOptions::CreateDialogVideoTab(cDialog* page)
{
    GUARD("cOptions::CreateDialogVideoTab");
    LegacyText(page, 0, 0.5f, 12, 12, "Video Options");
    const tRenderApi* api = Api(m_api);
    const int adapters = AdapterCount(api);
    // An adapter number outside the current list falls back to the first one before it is used as
    // an index.
    if (adapters > 0 && (m_config.nAdapter < 0 || m_config.nAdapter >= adapters))
        m_config.nAdapter = 0;
    m_adapter = adapters > 0 ? &api->adapters[m_config.nAdapter] : nullptr;
    // A configuration asking for a window the adapter cannot give is a full-screen one.
    const int canWindow = m_adapter && m_adapter->windowed.pfDisplay;
    if (!canWindow)
        m_config.bWindowed = 0;
    // Has to follow the correction of bWindowed above, as the resolution, depth buffer and texture
    // combos below are all filled from the list picked here.
    ChooseModeList();

    cComboBox* adapter = LegacyOptionsCombo(page, this, 140, 50, 250, kAdapterId, 502, "Adapter", adapters, 0);
    for (int i = 0; i < adapters; ++i)
        adapter->AddComboItem(api->adapters[i].szDescription, 1);
    if (adapters > 0)
        ShowSelected(adapter, m_config.nAdapter);
    else
        adapter->SetComboText("no adapters");
    LegacyOptionsLabel(page, 20, 50, "Adapter");

    const int has16 = m_adapter && m_adapter->display16.pfDisplay;
    const int has32 = m_adapter && m_adapter->display32.pfDisplay;
    cComboBox* depth = LegacyOptionsCombo(page, this, 140, 80, 80, kDepthId, 503, "Bit color", (has16 ? 1 : 0) + (has32 ? 1 : 0), 1);
    AddPair(depth, has16, has32);
    ShowSelected(depth, PairIndex(has16, has32, m_config.nBppDisplay));
    char text[32];
    snprintf(text, sizeof text, "%d", int(m_config.nBppDisplay));
    // Comes after ShowSelected, which sets the text itself. A windowed configuration shows
    // "default" because the depth is not the player's to choose, and the combo is greyed out for
    // the same reason.
    depth->SetComboText(!has16 && !has32 ? "no bitdepth" : m_config.bWindowed ? "default" : text);
    if (m_config.bWindowed)
        LegacyOptionsEnable(depth, 0);
    LegacyOptionsLabel(page, 20, 80, "Color depth");

    cCheckButton* windowed = LegacyOptionsCheck(page, this, 350, 80, kWindowedId, 505, "Windowed", "Windowed", m_config.bWindowed);
    // State 3 locks the box when the adapter has no windowed format.
    if (!canWindow)
        windowed->SetState(3);

    const int modes = ModeCount(m_modeList);
    cComboBox* resolution = LegacyOptionsCombo(page, this, 140, 110, 80, kResolutionId, 504, "Resolution", modes, 0, 90);
    int match = -1;
    for (int i = 0; i < modes; ++i)
    {
        ModeText(m_modeList->modes[i][0], m_modeList->modes[i][1], text, sizeof text);
        resolution->AddComboItem(text, 1);
        if (m_modeList->modes[i][0] == m_config.nWidth && m_modeList->modes[i][1] == m_config.nHeight)
            match = i;
    }
    if (modes > 0)
    {
        // The configured size is shown even when the list does not offer it. In that case no line
        // is selected and m_mode is not set here.
        ModeText(m_config.nWidth, m_config.nHeight, text, sizeof text);
        resolution->SetComboText(text);
        if (match >= 0)
        {
            ShowSelected(resolution, match);
            m_mode = m_modeList->modes[match];
        }
    }
    else
        resolution->SetComboText("no resolution");
    LegacyOptionsLabel(page, 20, 110, "Resolution");

    // Depth buffer and texture formats belong to the mode list and not to the adapter, so they can
    // differ between windowed, 16 bit and 32 bit display.
    const int z16 = m_modeList && m_modeList->pfZBuffer16, z32 = m_modeList && m_modeList->pfZBuffer32;
    cComboBox* zbuffer = LegacyOptionsCombo(page, this, 140, 140, 80, kZBufferId, 551, "Z-Buffer", (z16 ? 1 : 0) + (z32 ? 1 : 0), 0);
    AddPair(zbuffer, z16, z32);
    if (!z16 && !z32)
        zbuffer->SetComboText("no zbuff");
    else
        ShowSelected(zbuffer, PairIndex(z16, z32, m_config.nBppZBuffer));
    LegacyOptionsLabel(page, 20, 140, "Z-Buffer");

    const int t16 = m_modeList && m_modeList->pfTexture16, t32 = m_modeList && m_modeList->pfTexture32;
    cComboBox* texture = LegacyOptionsCombo(page, this, 140, 170, 80, kTextureId, 552, "Texture quality", (t16 ? 1 : 0) + (t32 ? 1 : 0), 0);
    AddPair(texture, t16, t32);
    if (!t16 && !t32)
        texture->SetComboText("no textures");
    else
        ShowSelected(texture, PairIndex(t16, t32, m_config.nBppTexture));
    LegacyOptionsLabel(page, 20, 170, "Texture quality");

    const int level = m_adapter ? LegacyFilterLevel(m_adapter->caps) : 0;
    // Brings the filter into 0..level, so a stored 3 on an adapter that reaches only 2 becomes
    // "bilinear". The combo holds level + 1 lines, as "none" is counted too.
    if (m_config.nFilter > level)
        m_config.nFilter = level;
    if (m_config.nFilter < 0)
        m_config.nFilter = 0;
    cComboBox* filter = LegacyOptionsCombo(page, this, 140, 200, 80, kFilterId, 539, "Filter", level + 1, 1);
    for (int i = 0; i <= level; ++i)
        filter->AddComboItem(kFilterNames[i], 1);
    ShowSelected(filter, m_config.nFilter);
    LegacyOptionsLabel(page, 20, 200, "Filters");

    cCheckButton* triple = LegacyOptionsCheck(page, this, 350, 110, kTripleId, 538, "TripleBuffered", "Buffer", m_config.bTripleBuffer);
    const uint32_t c2 = page->GetColor(2, -1);
    triple->SetWndColor(c2, c2, c2, c2);

    LegacyOptionsLabel(page, 405, 143, "Gamma", 0.7f);
    cSlider* gamma = LegacyOptionsSlider(page, this, 250, 140, 120, kGammaId, 559, "Gamma control", m_config.nGamma);
    LegacyOptionsLabel(page, 405, 173, "Contrast", 0.7f);
    cSlider* contrast = LegacyOptionsSlider(page, this, 250, 170, 120, kContrastId, 560, "Contrast control", m_config.nContrast);
    LegacyOptionsLabel(page, 405, 203, "Brightness", 0.7f);
    cSlider* brightness = LegacyOptionsSlider(page, this, 250, 200, 120, kBrightnessId, 561, "Brightness control", m_config.nBrightness);
    // The three colour levels work through the full-screen gamma ramp, so without that capability
    // their sliders are greyed out.
    const int ramp = m_adapter && m_adapter->caps.bFullScreenGamma;
    for (cSlider* s : {gamma, contrast, brightness})
        LegacyOptionsEnable(s, ramp);

    // The order of this array is the tab order, and both the loop's limit and m_tabCount must
    // match its 11 entries.
    cWnd* order[] = {adapter, depth, windowed, resolution, zbuffer, texture, filter, triple, gamma, contrast, brightness};
    for (int i = 0; i < 11; ++i)
        order[i]->SetTabOrder(i);
    page->m_tabCount = 11;
    page->m_focus = adapter;
    page->m_selected = adapter;
    adapter->SetState(1);
    UNGUARD;
}

// Refills the adapter list and selects the first adapter. Select posts the combo's command, which
// sets off the rest of the chain.
void cOptions::ChangeComboAdapter(cComboBox* combo)
{
    GUARD("cOptions::ChangeComboAdapter");
    const tRenderApi* api = Api(m_api);
    const int n = AdapterCount(api);
    LegacyOptionsClearCombo(combo, n);
    for (int i = 0; i < n; ++i)
        combo->AddComboItem(api->adapters[i].szDescription, 1);
    if (n > 0)
        Select(combo, 0);
    else
        combo->SetComboText("no adapters");
    UNGUARD;
}

void cOptions::ChangeComboBithDepth(cComboBox* combo)
{
    GUARD("cOptions::ChangeComboBithDepth");
    const int has16 = m_adapter && m_adapter->display16.pfDisplay;
    const int has32 = m_adapter && m_adapter->display32.pfDisplay;
    LegacyOptionsClearCombo(combo, (has16 ? 1 : 0) + (has32 ? 1 : 0));
    AddPair(combo, has16, has32);
    // Without a depth to choose no 503 comes: the list follows the windowed flag here.
    ChooseModeList();
    if (!has16 && !has32)
    {
        combo->SetComboText("no bitdepth");
        return;
    }
    const int i = m_config.nBppDisplay == 32 && has32 ? PairIndex(has16, has32, 32) : 0;
    Select(combo, i);
    // Must follow Select, which would otherwise put the number back. DepthChosen still finds the
    // depth, since it reads the list.
    if (m_config.bWindowed)
        combo->SetComboText("default");
    UNGUARD;
}

// Refills the sizes from m_modeList, which has to be up to date. The configured size is kept if
// the new list has it, otherwise the last mode is taken and written back to the configuration.
void cOptions::ChangeComboResolution(cComboBox* combo)
{
    GUARD("cOptions::ChangeComboResolution");
    const int n = ModeCount(m_modeList);
    LegacyOptionsClearCombo(combo, n);
    // The old pointer may lead into another mode list, so it is dropped before the early return.
    m_mode = nullptr;
    if (n == 0)
    {
        combo->SetComboText("no resolution");
        return;
    }
    char text[32];
    int chosen = n - 1;
    for (int i = 0; i < n; ++i)
    {
        ModeText(m_modeList->modes[i][0], m_modeList->modes[i][1], text, sizeof text);
        combo->AddComboItem(text, 1);
    }
    for (int i = 0; i < n; ++i)
        if (m_modeList->modes[i][0] == m_config.nWidth && m_modeList->modes[i][1] == m_config.nHeight)
            chosen = i;
    Select(combo, chosen);
    // Set here directly, so that m_mode and the size agree as soon as the method returns, whenever
    // the posted command is handled.
    m_mode = m_modeList->modes[chosen];
    m_config.nWidth = m_mode[0];
    m_config.nHeight = m_mode[1];
    UNGUARD;
}

void cOptions::ChangeComboZBuff(cComboBox* combo)
{
    GUARD("cOptions::ChangeComboZBuff");
    const int z16 = m_modeList && m_modeList->pfZBuffer16, z32 = m_modeList && m_modeList->pfZBuffer32;
    LegacyOptionsClearCombo(combo, (z16 ? 1 : 0) + (z32 ? 1 : 0));
    if (!AddPair(combo, z16, z32))
    {
        combo->SetComboText("no zbuff");
        return;
    }
    // A configured 32 stays only if the list offers it. Otherwise the first line is taken, and its
    // number is stored below. An empty list returns earlier and leaves the configured depth as it
    // was.
    const int i = m_config.nBppZBuffer == 32 && z32 ? PairIndex(z16, z32, 32) : 0;
    Select(combo, i);
    m_config.nBppZBuffer = atoi(SelectedText(combo));
    UNGUARD;
}

void cOptions::ChangeComboTex(cComboBox* combo)
{
    GUARD("cOptions::ChangeComboTex");
    const int t16 = m_modeList && m_modeList->pfTexture16, t32 = m_modeList && m_modeList->pfTexture32;
    LegacyOptionsClearCombo(combo, (t16 ? 1 : 0) + (t32 ? 1 : 0));
    if (!AddPair(combo, t16, t32))
    {
        combo->SetComboText("not available");
        return;
    }
    const int i = PairIndex(t16, t32, m_config.nBppTexture);
    // A texture depth that is not offered gives -1, and the first line is taken in its place.
    Select(combo, i < 0 ? 0 : i);
    m_config.nBppTexture = atoi(SelectedText(combo));
    UNGUARD;
}

void cOptions::RefillFilter(cComboBox* combo)
{
    const int level = m_adapter ? LegacyFilterLevel(m_adapter->caps) : 0;
    LegacyOptionsClearCombo(combo, level + 1);
    for (int i = 0; i <= level; ++i)
        combo->AddComboItem(kFilterNames[i], 1);
    // The clamp comes before the selection, as nFilter is used both as a line of the list and as
    // an index into kFilterNames.
    if (m_config.nFilter > level)
        m_config.nFilter = level;
    if (m_config.nFilter < 0)
        m_config.nFilter = 0;
    cListBox* list = combo->GetList();
    if (list)
        list->SelectItem(m_config.nFilter);
    combo->SetComboText(kFilterNames[m_config.nFilter]);
}

// Takes over the selected adapter and refits what depends on it: the colour sliders, the windowed
// box, the depth list and the filters. The sizes and the other formats follow through DepthChosen
// once a depth is selected.
void cOptions::AdapterChosen()
{
    GUARD("cOptions::AdapterChosen");
    cWnd* w = PageChild(kVideoId, kAdapterId);
    cListBox* list = w ? Combo(w)->GetList() : nullptr;
    const tRenderApi* api = Api(m_api);
    const int i = list ? list->GetSelectedItem() : -1;
    // Also covers a missing interface, for which AdapterCount gives 0, so api is not null below
    // this test.
    if (i < 0 || i >= AdapterCount(api))
        return;
    m_config.nAdapter = i;
    m_adapter = &api->adapters[i];
    const int ramp = m_adapter->caps.bFullScreenGamma;
    for (int id : {kGammaId, kContrastId, kBrightnessId})
        LegacyOptionsEnable(PageChild(kVideoId, id), ramp);
    if (cWnd* b = PageChild(kVideoId, kWindowedId))
    {
        cCheckButton* windowed = static_cast<cCheckButton*>(b);
        if (m_adapter->windowed.pfDisplay)
        {
            windowed->SetState(0);
            if (m_config.bWindowed)
                windowed->SetCheck(1);
        }
        else
        {
            // Unchecked while it can still post, then locked.
            windowed->SetState(0);
            windowed->SetCheck(0);
            windowed->SetState(3);
            // Cleared before the depth combo is refilled, because ChangeComboBithDepth calls
            // ChooseModeList, which looks at this flag.
            m_config.bWindowed = 0;
        }
    }
    if (cWnd* d = PageChild(kVideoId, kDepthId))
        ChangeComboBithDepth(Combo(d));
    if (cWnd* f = PageChild(kVideoId, kFilterId))
        RefillFilter(Combo(f));
    UNGUARD;
}

// Second link of the chain: stores the depth, picks the mode list and refills the three combos
// that are filled from it.
void cOptions::DepthChosen()
{
    GUARD("cOptions::DepthChosen");
    // Any text other than "16" or "32" leaves the configured depth unchanged. The text belongs to
    // the list, so it is compared before anything is refilled.
    const char* text = SelectedText(Combo(PageChild(kVideoId, kDepthId)));
    if (!strcmp(text, "16"))
        m_config.nBppDisplay = 16;
    else if (!strcmp(text, "32"))
        m_config.nBppDisplay = 32;
    ChooseModeList();
    if (cWnd* r = PageChild(kVideoId, kResolutionId))
        ChangeComboResolution(Combo(r));
    if (cWnd* z = PageChild(kVideoId, kZBufferId))
        ChangeComboZBuff(Combo(z));
    if (cWnd* t = PageChild(kVideoId, kTextureId))
        ChangeComboTex(Combo(t));
    UNGUARD;
}

// Replaces the page's whole working configuration with the defaults. The interface's current
// configuration is not touched and nothing is saved until ApplyVideo runs, but the three colour
// levels take effect at once.
void cOptions::VideoDefaults()
{
    GUARD("cOptions::VideoDefaults");
    if (!renderInterface)
        return;
    m_api = renderInterface->m_nApi;
    m_config = renderInterface->m_defaultConfig;
    PostCommand(UI_EVENT_COMMAND, 501, this);
    if (cWnd* b = PageChild(kVideoId, kWindowedId))
        static_cast<cCheckButton*>(b)->SetCheck(m_config.bWindowed);
    if (cWnd* b = PageChild(kVideoId, kTripleId))
        static_cast<cCheckButton*>(b)->SetCheck(m_config.bTripleBuffer);
    if (render)
    {
        render->SetGammaI(m_config.nGamma);
        render->SetContrastI(m_config.nContrast);
        render->SetBrightnessI(m_config.nBrightness);
        render->ApplyGamma();
    }
    // The two arrays run in parallel, each id beside its value.
    const int ids[] = {kGammaId, kContrastId, kBrightnessId};
    const int values[] = {m_config.nGamma, m_config.nContrast, m_config.nBrightness};
    for (int i = 0; i < 3; ++i)
        if (cWnd* s = PageChild(kVideoId, ids[i]))
        {
            // The value and thumb are set directly, as the renderer has already been given the
            // same levels above.
            static_cast<cSlider*>(s)->m_value = values[i];
            static_cast<cSlider*>(s)->PlaceThumb();
        }
    UNGUARD;
}

// The page's part of Accept. The two flags are only ever raised to 1, so the caller has to clear
// them first.
void cOptions::ApplyVideo(int* modeChanged, int* failed)
{
    GUARD("cOptions::ApplyVideo");
    if (!renderInterface)
        return;
    // Read from the text on show. A placeholder such as "no zbuff" has no leading digits, so atoi
    // makes it 0.
    m_config.nBppZBuffer = atoi(Combo(PageChild(kVideoId, kZBufferId)) ? Combo(PageChild(kVideoId, kZBufferId))->GetComboText() : "");
    m_config.nBppTexture = atoi(Combo(PageChild(kVideoId, kTextureId)) ? Combo(PageChild(kVideoId, kTextureId))->GetComboText() : "");
    const tDisplayConfig& now = renderInterface->m_displayConfig;
    // The filter and the colour levels are left out of this comparison on purpose of cost: if only
    // they differ, the display is not reset and the filters are handed to the renderer directly.
    const bool same = m_api == renderInterface->m_nApi && m_config.nAdapter == now.nAdapter &&
                      m_config.bWindowed == now.bWindowed && m_config.nBppDisplay == now.nBppDisplay &&
                      m_config.nBppZBuffer == now.nBppZBuffer && m_config.nBppTexture == now.nBppTexture &&
                      m_config.nHeight == now.nHeight && m_config.nWidth == now.nWidth &&
                      m_config.bTripleBuffer == now.bTripleBuffer;
    if (same)
    {
        tRenderConfig out = tRenderConfig();
        if (!renderInterface->ValidateConfig(&m_api, &m_config, &out))
        {
            cMessageBox* box = SNEW cMessageBox(this);
            box->CreateDlg(377, 187, "New settings failed");
            m_pending = kPendingSettingsFailed;
            *failed = 1;
        }
        renderInterface->m_displayConfig = m_config;
        if (render)
        {
            render->m_config = out;
            render->SetFilters(out.nMagFilter, out.nMinFilter, out.nMipFilter);
        }
        renderInterface->SaveConfig();
        return;
    }
    if (!s_resetRender(m_api, &m_config))
    {
        cMessageBox* box = SNEW cMessageBox(this);
        box->CreateDlg(377, 187, "New video mode failed");
        m_pending = kPendingModeFailed;
        *failed = 1;
        // Returns before SaveConfig, so a mode that could not be set is not saved.
        return;
    }
    *modeChanged = 1;
    renderInterface->SaveConfig();
    if (render)
    {
        // The factors are 1/640 and 1/480, so the interface is laid out on a 640 x 480 grid: a
        // 1280 x 960 mode gives a scale of 2 both ways. The size comes from the renderer after the
        // reset, not from the page's configuration.
        g_uiScaleX = float(render->m_config.nWidth) * 0.0015625f;
        g_uiScaleY = float(render->m_config.nHeight) * 0.0020833334f;
    }
    RECT r;
    if (g_hWnd && GetClientRect(g_hWnd, &r))
    {
        ClipCursor(&r);
        SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    UNGUARD;
}

// The options dialog on the real front-end host, over hand-made adapters enumerated by the real
// render interface: the frame (pages, tabs, Cancel, Escape, the parental lock entry) and the
// Video page's list chain, live gamma and Accept.
#include "MenuTestSupport.h"
#include "foundation/io/RegistryValues.h"
#include "menu/Menu.h"
#include "game/client/KeyActions.h"
#include "menu/InputList.h"
#include "menu/PrjMainMenu.h"
#include "menu/Profile.h"
#include "foundation/input/Input.h"
#include "sound/Music.h"
#include "sound/QVSoundInterface.h"
#include "ui/Slide.h"
#include "support/RenderRecorder.h"
#include "menu/PrjMessageBox.h"
#include "menu/PrjOptions.h"
#include "menu/PrjOptionsParts.h"
#include "menu/PrjParental.h"
#include "platform/Registry.h"
#include "render/Render.h"
#include "render/RenderInterface.h"
#include "render/dx/RenderDX.h"
#include "foundation/app/Application.h"
#include "foundation/debug/Memory.h"
#include "ui/Button.h"
#include "ui/CheckButton.h"
#include "ui/ComboBox.h"
#include "ui/InputLine.h"
#include "ui/ListBox.h"
#include "ui/Slider2.h"
#include "ui/StaticText.h"
#include "ui/TabControl2.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

using namespace menutest;

namespace
{
// Stands for the main menu that opens the options dialog (its id is what the dialog reads).
class cOpener : public cDialog
{
public:
    // The id is just kept here. The window takes it in CreateDlg, through SetWnd, so CreateDlg has
    // to run before the options dialog is put over the opener.
    cOpener(cWnd* parent, int id) : cDialog(parent), m_wantedId(id) {}
    void CreateDlg() override
    {
        SetWnd(0, 0, 640, 480, m_wantedId);
        ExecuteDlg(this);
    }
    int m_wantedId;
};

// The formats an adapter accepts. The description carries a pointer to one of these as its
// context, and the two callbacks below look formats up in it.
struct tFormats
{
    std::set<int> depth, texture;
};
// The callbacks are plain function pointers, so the sets come back through the untyped context,
// which must point to a tFormats. The last argument is ignored: an answer depends on the format
// alone.
int AcceptDepth(const void* c, int f, int) { return static_cast<const tFormats*>(c)->depth.count(f) > 0; }
int AcceptTexture(const void* c, int f, int) { return static_cast<const tFormats*>(c)->texture.count(f) > 0; }
const tFormats kAll = {{PF_D16, PF_D24S8},
                       {PF_X8R8G8B8, PF_A8R8G8B8, PF_R5G6B5, PF_X1R5G5B5, PF_A1R5G5B5, PF_A4R4G4B4}};

// The few points in which the hand-made adapters differ. Describe fills in the rest alike for each
// of them.
struct tAdapterSpec
{
    const char* name;
    bool gamma;
    int mipCaps; // 3 point and linear, 1 point only
    bool only16; // the 32-bit set unusable
};

// Sizes 320 x 200 .. 1024 x 768 in the given formats, desktop 1024 x 768 (so the windowed set
// holds 320 x 200, 640 x 480 and 800 x 600).
void Describe(const tAdapterSpec& spec, tAdapterDescription* d)
{
    // Also sets nModes to 0, which the mode loop below relies on when it uses the count as its
    // next free row.
    memset(d, 0, sizeof *d);
    snprintf(d->szDescription, sizeof d->szDescription, "%s", spec.name);
    // Set for every spec, so an adapter whose windowed check box ends up disabled in the tests
    // below does not owe it to this flag.
    d->caps.bCanRenderWindowed = 1;
    d->caps.nMinFilterCaps = 3;
    d->caps.nMagFilterCaps = 3;
    d->caps.nMipFilterCaps = spec.mipCaps;
    d->caps.bFullScreenGamma = spec.gamma ? 1 : 0;
    d->desktopWidth = 1024;
    d->desktopHeight = 768;
    // An adapter without 32-bit modes gets a 16-bit desktop too, so that its desktop format is one
    // of the formats it lists.
    d->desktopFormat = spec.only16 ? PF_R5G6B5 : PF_X8R8G8B8;
    const int sizes[][2] = {{320, 200}, {640, 480}, {800, 600}, {1024, 768}};
    std::vector<int> formats = {PF_R5G6B5};
    if (!spec.only16)
        formats.push_back(PF_X8R8G8B8);
    // Rows are grouped by format, the 16-bit ones first: two formats with four sizes give 8 modes,
    // an only16 adapter gives 4. The increment of nModes claims the row that m then fills.
    for (int f : formats)
        for (const auto& s : sizes)
        {
            int* m = d->modes[d->nModes++];
            m[0] = s[0], m[1] = s[1], m[2] = 60, m[3] = f;
        }
    d->acceptsDepth = AcceptDepth;
    d->acceptsTexture = AcceptTexture;
    // kAll has static storage, so the pointer stays valid however long a description is kept.
    d->context = &kAll;
}

// Swaps the global render interface for one whose API table the test fills in itself. A test calls
// Adapters first and Open second, because the dialog takes its lists and its starting
// configuration from that interface. On, Shown and Items then read the controls, and Command
// drives the dialog as its buttons would.
class Options : public MenuFixture
{
protected:
    void SetUp() override
    {
        // A fatal failure inside StartGround returns from StartGround alone. The macro makes SetUp
        // stop as well, and gtest then skips the test body.
        ASSERT_NO_FATAL_FAILURE(StartGround(640, 480, m_wantGl));
        // Registry values go to a file in the test's directory, so a value written under
        // HKEY_LOCAL_MACHINE, as the parental test does, stays within the test. TearDown ends the
        // redirection.
        SetRegistryFile(m_dir.File("registry.txt").c_str());
        g_menuMode = 0;
        // The host is a cMenu, which is what allows later tests to cast m_menu to cMenu and reach
        // m_mainMenuDialog.
        Host(new cMenu(nullptr));
        m_savedInterface = renderInterface;
        m_ri = new cRenderInterface();
        renderInterface = m_ri;
    }
    void TearDown() override
    {
        // The base goes first, while renderInterface still points to m_ri. Deleting m_ri before
        // that would leave the global dangling during the rest of the teardown.
        MenuFixture::TearDown();
        renderInterface = m_savedInterface;
        delete m_ri;
        SetRegistryFile(nullptr);
    }
    // API 0 made of the adapters; the current and default configurations as given.
    void Adapters(std::initializer_list<tAdapterSpec> specs, const tDisplayConfig& config)
    {
        // Some tests call Adapters again on the same interface. Without the clearing, a list of
        // one adapter set after a list of two would still have the old second entry behind it.
        memset(&m_ri->m_api, 0, sizeof m_ri->m_api);
        int i = 0;
        for (const tAdapterSpec& s : specs)
        {
            // Freed again right after the enumeration. What the dialog and the tests read later is
            // the entry that EnumerateAdapter filled in the interface's table.
            auto* d = new tAdapterDescription();
            Describe(s, d);
            // An expectation and not an assertion, so the remaining adapters are still enumerated;
            // the name tells which one was refused.
            EXPECT_EQ(m_ri->EnumerateAdapter(*d, i, &m_ri->m_api[0].adapters[i]), 1) << s.name;
            delete d;
            ++i;
        }
        // EnumerateAdapter is handed one entry and not the API record, so the count and the
        // availability, zeroed above, are set by hand.
        m_ri->m_api[0].nAdapters = i;
        m_ri->m_api[0].bAvailable = 1;
        m_ri->m_nApi = 0;
        // Current and default start out equal. A test that needs them to differ changes
        // m_defaultConfig after this call, since a later call would overwrite it.
        m_ri->m_displayConfig = config;
        m_ri->m_defaultConfig = config;
    }
    // Builds the two-dialog stack, opener below and options above, and lets it settle. The tests
    // stop using the returned pointer once Accept or Cancel has closed the dialog.
    cPrjOptions* Open(int inGame = 0, int openerId = 1137)
    {
        m_opener = new cOpener(m_menu, openerId);
        m_opener->CreateDlg();
        auto* o = new cPrjOptions(m_opener);
        o->CreateDlg(inGame);
        MenuPump();
        for (int i = 0; i < 4; ++i)
            MenuFrame();
        return o;
    }
    // Dialogs are counted from the bottom: with a main menu, the options and a message box open,
    // they are 0, 1 and 2, and this gives 2.
    cDialog* Top() { return m_menu->DialogAt(m_menu->GetOpenCount() - 1); }
    // The command is posted, so it takes effect in the frames run here. They leave time for what
    // it sets off, such as a dialog closing or another opening, and a test can check the result as
    // soon as this returns.
    void Command(int code, cWnd* target)
    {
        cWnd::PostCommand(UI_EVENT_COMMAND, code, target);
        for (int i = 0; i < 4; ++i)
            MenuFrame();
    }
    // Looks on the named page whether or not that page is current. The cast is unchecked, so T
    // must be the class of the control with that id; an id that is not found gives null.
    template <class T> T* On(cPrjOptions* o, int page, int id)
    {
        return static_cast<T*>(o->Page(page)->FindChildrenWithId(id));
    }
    // A missing combo box comes back as a text that matches no expected value, so the comparison
    // fails and the test does not crash on a null pointer.
    std::string Shown(cPrjOptions* o, int id)
    {
        cComboBox* c = On<cComboBox>(o, OPTIONS_ID_VIDEO, id);
        return c ? c->GetComboText() : "(missing)";
    }
    // The texts in list order, so that index i here is the i to pass to SelectItem. A missing box
    // gives an empty list.
    std::vector<std::string> Items(cPrjOptions* o, int id)
    {
        std::vector<std::string> out;
        cComboBox* c = On<cComboBox>(o, OPTIONS_ID_VIDEO, id);
        for (int i = 0; c && i < c->GetList()->GetListLines(); ++i)
            out.push_back(c->GetList()->GetTextItem(i));
        return out;
    }
    // Three outcomes are kept apart: an empty string when the top dialog is no message box, "?"
    // when it is one without text, and otherwise the text of its first static child that has any.
    std::string BoxText()
    {
        if (!dynamic_cast<cPrjMessageBox*>(Top()))
            return "";
        for (cWnd* c = Top()->m_firstChild; c; c = c->m_nextSibling)
            if (cStaticText* t = dynamic_cast<cStaticText*>(c))
                if (t->GetText())
                    return t->GetText();
        return "?";
    }

    // StartGround gets this in SetUp, so a derived fixture has to set it before calling
    // Options::SetUp.
    bool m_wantGl = false;
    // Owned by the fixture. Null until SetUp creates it, so the delete in TearDown does nothing if
    // SetUp stopped earlier.
    cRenderInterface* m_ri = nullptr;
    cRenderInterface* m_savedInterface = nullptr;
    cOpener* m_opener = nullptr;
};

// The values go in by position and must follow the field order of tDisplayConfig. Z-buffer and
// texture depth are 16, and gamma, contrast and brightness are 50. The filter counts up from 0:
// none, point, bilinear, trilinear.
tDisplayConfig Config(int adapter, int w, int h, int windowed, int bpp, int filter = 2)
{
    return tDisplayConfig{adapter, w, h, windowed, bpp, 16, 16, filter, 0, 50, 50, 50};
}

// The full and the plain adapter list the same modes and differ in gamma and mip filtering. The
// sixteen adapter has both of those but lacks 32-bit modes.
const tAdapterSpec kFull = {"Full adapter", true, 3, false};
const tAdapterSpec kPlain = {"Plain adapter", false, 1, false};
const tAdapterSpec kSixteen = {"Sixteen adapter", true, 3, true};
} // namespace

TEST_F(Options, TheFrameListsItsPagesAndLeavesGameplayOutInGame)
{
    Adapters({kFull}, Config(0, 640, 480, 0, 16));
    // Both passes use the same host, so each one must close its dialogs again before the next
    // opens its own.
    for (int inGame : {0, 1})
    {
        SCOPED_TRACE(inGame);
        cPrjOptions* o = Open(inGame);
        ASSERT_EQ(Top(), o);
        EXPECT_EQ(o->m_id, OPTIONS_ID_DIALOG);
        EXPECT_EQ(o->m_inGame, inGame);
        EXPECT_EQ(o->m_modal, 1);
        cTabControl2* tabs = o->Tabs();
        ASSERT_NE(tabs, nullptr);
        EXPECT_EQ(tabs->m_tabCount, inGame ? 5 : 6);
        std::vector<int> listed;
        // PageAt gives null past the last page, which ends the loop. The ids are collected in tab
        // order, so the comparison below checks the order as well as the set.
        for (int i = 0; tabs->PageAt(i); ++i)
            listed.push_back(tabs->PageAt(i)->m_id);
        std::vector<int> expected = {OPTIONS_ID_VIDEO, OPTIONS_ID_AUDIO, OPTIONS_ID_KEYS,
                                     OPTIONS_ID_MOUSE, OPTIONS_ID_SETTINGS};
        if (!inGame)
            expected.push_back(OPTIONS_ID_GAMEPLAY);
        EXPECT_EQ(listed, expected);
        // The Gameplay page exists in game too, outside the list.
        EXPECT_NE(o->Page(OPTIONS_ID_GAMEPLAY), nullptr);
        EXPECT_EQ(tabs->m_page, o->Page(OPTIONS_ID_VIDEO));
        EXPECT_TRUE(o->Page(OPTIONS_ID_VIDEO)->m_visible);
        EXPECT_FALSE(o->Page(OPTIONS_ID_AUDIO)->m_visible);
        // This is the dialog's own counter and not the tab control's number of pages checked
        // above: it is 4 in game as well as in the front end.
        EXPECT_EQ(o->m_tabCount, 4);
        // Escape is Cancel: the dialog closes, the opener stays.
        MenuTap(SDL_SCANCODE_ESCAPE);
        for (int i = 0; i < 4; ++i)
            MenuFrame();
        EXPECT_EQ(Top(), m_opener);
        // Closes the opener too, so that the next pass starts without leftovers from this one.
        Command(UI_CMD_CLOSE, m_opener);
    }
}

TEST_F(Options, TheVideoPageOpensOnTheChainOfItsLists)
{
    // Each row gives the adapters and the stored configuration, then what the lists should show,
    // then the configuration the dialog should hold once open. The two configurations differ where
    // opening corrects the stored one: 1000 x 700 becomes 1024 x 768, and 32 bits become 16 on an
    // adapter without a 32-bit set.
    const struct
    {
        const char* name;
        std::initializer_list<tAdapterSpec> adapters;
        tDisplayConfig config;
        const char *adapter, *depth, *resolution, *zbuff, *texture, *filter;
        // With linear mip filtering the list has four entries, none to trilinear. With point mip
        // filtering trilinear drops out and three remain.
        int filterItems;
        bool windowedEnabled, slidersEnabled;
        int width, height, windowed, bpp;
    } cases[] = {
        {"listed mode", {kFull}, Config(0, 640, 480, 0, 16), "Full adapter", "16", "640x480", "16",
         "16", "bilinear", 4, true, true, 640, 480, 0, 16},
        // The refill on opening takes the last listed mode.
        {"unlisted mode", {kFull}, Config(0, 1000, 700, 0, 16), "Full adapter", "16", "1024x768",
         "16", "16", "bilinear", 4, true, true, 1024, 768, 0, 16},
        {"windowed", {kFull}, Config(0, 800, 600, 1, 32), "Full adapter", "default", "800x600",
         "16", "16", "bilinear", 4, true, true, 800, 600, 1, 32},
        // The second adapter has no windowed set, no gamma and point mip filtering only.
        {"second adapter", {kFull, kPlain}, Config(1, 800, 600, 1, 32, 3), "Plain adapter", "32",
         "800x600", "16", "16", "bilinear", 3, false, false, 800, 600, 0, 32},
        {"no 32-bit set", {kSixteen}, Config(0, 640, 480, 0, 32), "Sixteen adapter", "16",
         "640x480", "16", "16", "bilinear", 4, true, true, 640, 480, 0, 16},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Replaces the adapters and both configurations for this row, which has to happen before
        // the dialog reads them in Open.
        Adapters(c.adapters, c.config);
        cPrjOptions* o = Open();
        EXPECT_EQ(Shown(o, OPTIONS_ID_ADAPTER), c.adapter);
        EXPECT_EQ(Shown(o, OPTIONS_ID_DEPTH), c.depth);
        EXPECT_EQ(Shown(o, OPTIONS_ID_RESOLUTION), c.resolution);
        EXPECT_EQ(Shown(o, OPTIONS_ID_ZBUFFER), c.zbuff);
        EXPECT_EQ(Shown(o, OPTIONS_ID_TEXTURE), c.texture);
        EXPECT_EQ(Shown(o, OPTIONS_ID_FILTER), c.filter);
        EXPECT_EQ(int(Items(o, OPTIONS_ID_FILTER).size()), c.filterItems);
        auto* windowed = On<cCheckButton>(o, OPTIONS_ID_VIDEO, OPTIONS_ID_WINDOWED);
        ASSERT_NE(windowed, nullptr);
        // State 3 is the disabled state, here and in the checks on the sliders and the depth box.
        EXPECT_EQ(windowed->m_state != 3, c.windowedEnabled);
        // For the second adapter this is 0 although the stored configuration asks for a window:
        // the box is cleared as well as disabled.
        EXPECT_EQ(windowed->GetCheck(), c.windowed);
        for (int id : {OPTIONS_ID_GAMMA, OPTIONS_ID_CONTRAST, OPTIONS_ID_BRIGHTNESS})
            EXPECT_EQ(On<cSlider2>(o, OPTIONS_ID_VIDEO, id)->m_state != 3, c.slidersEnabled) << id;
        // The depth box is disabled exactly while windowed.
        EXPECT_EQ(On<cComboBox>(o, OPTIONS_ID_VIDEO, OPTIONS_ID_DEPTH)->m_state == 3,
                  c.windowed == 1);
        // The dialog's own copy is compared, not the interface's record, so these values show what
        // the chain of lists settled on before any Accept.
        EXPECT_EQ(o->m_displayConfig.nWidth, c.width);
        EXPECT_EQ(o->m_displayConfig.nHeight, c.height);
        EXPECT_EQ(o->m_displayConfig.bWindowed, c.windowed);
        EXPECT_EQ(o->m_displayConfig.nBppDisplay, c.bpp);
        Command(OPTIONS_CMD_CANCEL, o);
        EXPECT_EQ(Top(), m_opener);
        Command(UI_CMD_CLOSE, m_opener);
    }
}

TEST_F(Options, WindowedRefillsTheResolutionsWithTheWindowedSet)
{
    // Full screen at the desktop's size, which the 32-bit set lists and the windowed set does not,
    // so switching to a window forces the resolution to change.
    Adapters({kFull}, Config(0, 1024, 768, 0, 32));
    cPrjOptions* o = Open();
    EXPECT_EQ(Items(o, OPTIONS_ID_RESOLUTION),
              (std::vector<std::string>{"320x200", "640x480", "800x600", "1024x768"}));
    auto* windowed = On<cCheckButton>(o, OPTIONS_ID_VIDEO, OPTIONS_ID_WINDOWED);
    // The dialog reacts in the frames that follow, so its configuration is checked after them.
    windowed->SetCheck(1);
    for (int i = 0; i < 4; ++i)
        MenuFrame();
    EXPECT_EQ(o->m_displayConfig.bWindowed, 1);
    EXPECT_EQ(Shown(o, OPTIONS_ID_DEPTH), "default");
    EXPECT_EQ(On<cComboBox>(o, OPTIONS_ID_VIDEO, OPTIONS_ID_DEPTH)->m_state, 3);
    // 1024 x 768 is the desktop's size: no window of it; the last windowed mode is taken.
    EXPECT_EQ(Items(o, OPTIONS_ID_RESOLUTION),
              (std::vector<std::string>{"320x200", "640x480", "800x600"}));
    EXPECT_EQ(Shown(o, OPTIONS_ID_RESOLUTION), "800x600");
    EXPECT_EQ(o->m_displayConfig.nWidth, 800);
    EXPECT_EQ(o->m_displayConfig.nHeight, 600);
    // The group is a pointer into the interface's adapter table, so comparing addresses shows
    // which set the resolution list was filled from.
    EXPECT_EQ(o->m_modeGroup, &m_ri->m_api[0].adapters[0].windowed);

    // Going back refills from the 32-bit set. That set lists 800 x 600 too, so the size taken for
    // the window stays and the earlier 1024 x 768 does not return.
    windowed->SetCheck(0);
    for (int i = 0; i < 4; ++i)
        MenuFrame();
    EXPECT_EQ(Shown(o, OPTIONS_ID_DEPTH), "32");
    EXPECT_EQ(On<cComboBox>(o, OPTIONS_ID_VIDEO, OPTIONS_ID_DEPTH)->m_state, 0);
    EXPECT_EQ(o->m_modeGroup, &m_ri->m_api[0].adapters[0].display32);
    EXPECT_EQ(Items(o, OPTIONS_ID_RESOLUTION).size(), 4u);
    EXPECT_EQ(Shown(o, OPTIONS_ID_RESOLUTION), "800x600");
}

TEST_F(Options, PickingAnAdapterFollowsItsSetsAndFilterLevel)
{
    // Starts windowed and trilinear on the first adapter, two settings that the second one cannot
    // keep.
    Adapters({kFull, kPlain}, Config(0, 640, 480, 1, 16, 3));
    cPrjOptions* o = Open();
    EXPECT_EQ(Shown(o, OPTIONS_ID_FILTER), "trilinear");
    EXPECT_EQ(Shown(o, OPTIONS_ID_DEPTH), "default");
    cComboBox* adapter = On<cComboBox>(o, OPTIONS_ID_VIDEO, OPTIONS_ID_ADAPTER);
    // The adapter list follows the table, so item 1 is adapters[1], the plain one.
    adapter->GetList()->SelectItem(1);
    for (int i = 0; i < 4; ++i)
        MenuFrame();
    EXPECT_EQ(o->m_displayConfig.nAdapter, 1);
    EXPECT_EQ(o->m_adapterInfo, &m_ri->m_api[0].adapters[1]);
    auto* windowed = On<cCheckButton>(o, OPTIONS_ID_VIDEO, OPTIONS_ID_WINDOWED);
    // Picking this adapter also ends windowed mode: the box is disabled and its check is taken
    // out.
    EXPECT_EQ(windowed->m_state, 3);
    EXPECT_EQ(windowed->GetCheck(), 0);
    // Trilinear is above the adapter's level: lowered to bilinear.
    EXPECT_EQ(o->m_displayConfig.nFilter, 2);
    EXPECT_EQ(Shown(o, OPTIONS_ID_FILTER), "bilinear");
    EXPECT_EQ(Items(o, OPTIONS_ID_FILTER), (std::vector<std::string>{"none", "point", "bilinear"}));
    for (int id : {OPTIONS_ID_GAMMA, OPTIONS_ID_CONTRAST, OPTIONS_ID_BRIGHTNESS})
        EXPECT_EQ(On<cSlider2>(o, OPTIONS_ID_VIDEO, id)->m_state, 3) << id;
}

TEST_F(Options, GammaIsLiveAndCancelPutsItBack)
{
    Adapters({kFull}, Config(0, 640, 480, 0, 16));
    ASSERT_NE(render, nullptr);
    // Gives the renderer a known ramp before the dialog opens, at the same 50 that the
    // configuration holds, so that Cancel has a definite state to return to.
    render->SetGammaI(50);
    render->ApplyGamma();
    // One entry of the ramp is enough to tell the change to 90 from the return to 50.
    const float before = render->m_gamma[0];
    cPrjOptions* o = Open();
    OptionsSetSlider(On<cSlider2>(o, OPTIONS_ID_VIDEO, OPTIONS_ID_GAMMA), 90);
    for (int i = 0; i < 3; ++i)
        MenuFrame();
    EXPECT_EQ(o->m_displayConfig.nGamma, 90);
    EXPECT_NE(render->m_gamma[0], before);
    // Nothing reaches the interface's record before Accept.
    EXPECT_EQ(m_ri->m_displayConfig.nGamma, 50);
    // Cancel has to undo the ramp on the renderer itself. The interface's record needs no undoing,
    // since the slider did not touch it.
    Command(OPTIONS_CMD_CANCEL, o);
    EXPECT_EQ(Top(), m_opener);
    EXPECT_FLOAT_EQ(render->m_gamma[0], before);
    EXPECT_EQ(m_ri->m_displayConfig.nGamma, 50);
}

TEST_F(Options, AcceptWithoutAModeChangeValidatesStoresAndCloses)
{
    Adapters({kFull}, Config(0, 640, 480, 0, 16));
    cPrjOptions* o = Open();
    // Item 1 is point filtering, a real change from the bilinear setting of the configuration.
    // Together with the contrast it alters the record but not the display mode.
    On<cComboBox>(o, OPTIONS_ID_VIDEO, OPTIONS_ID_FILTER)->GetList()->SelectItem(1);
    OptionsSetSlider(On<cSlider2>(o, OPTIONS_ID_VIDEO, OPTIONS_ID_CONTRAST), 70);
    for (int i = 0; i < 3; ++i)
        MenuFrame();
    Command(OPTIONS_CMD_ACCEPT, o);
    EXPECT_EQ(Top(), m_opener);
    EXPECT_EQ(m_ri->m_displayConfig.nFilter, 1);
    EXPECT_EQ(m_ri->m_displayConfig.nContrast, 70);
    // The single choice of the list spreads to the renderer's separate filters. Its configuration
    // is checked first, then the recorder, which shows that the filters were really set on the
    // renderer.
    EXPECT_EQ(render->m_config.nMinFilter, 1);
    EXPECT_EQ(render->m_config.nMipFilter, 1);
    // This fixture leaves m_wantGl off and runs on the recording renderer. The assertion stops the
    // test before the null pointer would be used.
    auto* recorder = dynamic_cast<zrtest::cRenderRecorder*>(render);
    ASSERT_NE(recorder, nullptr);
    EXPECT_EQ(recorder->m_filters[0], 1);
    EXPECT_EQ(recorder->m_filters[1], 1);
    EXPECT_EQ(recorder->m_filters[2], 1);
    EXPECT_EQ(m_ri->m_displayConfig.nWidth, 640);
}

TEST_F(Options, DefaultSettingsResetTheVideoPageToTheDefaultRecord)
{
    Adapters({kFull}, Config(0, 640, 480, 0, 16));
    // Has to come after Adapters, which makes both records equal. Size, windowed flag, filter and
    // gamma all differ from the current record, so each check below sees a real reset.
    m_ri->m_defaultConfig = Config(0, 800, 600, 1, 32, 1);
    m_ri->m_defaultConfig.nGamma = 30;
    cPrjOptions* o = Open();
    Command(OPTIONS_CMD_DEFAULTS, o);
    EXPECT_EQ(Shown(o, OPTIONS_ID_DEPTH), "default");
    EXPECT_EQ(Shown(o, OPTIONS_ID_RESOLUTION), "800x600");
    EXPECT_EQ(Shown(o, OPTIONS_ID_FILTER), "point");
    EXPECT_EQ(o->m_displayConfig.bWindowed, 1);
    EXPECT_EQ(o->m_displayConfig.nGamma, 30);
    // GetRirar gives the slider's value, so the knob is checked here and the dialog's
    // configuration above.
    EXPECT_EQ(On<cSlider2>(o, OPTIONS_ID_VIDEO, OPTIONS_ID_GAMMA)->GetRirar(), 30);
    // The interface keeps its record until Accept.
    EXPECT_EQ(m_ri->m_displayConfig.bWindowed, 0);
}

TEST_F(Options, ParentalLockAsksForThePasswordOnlyWhenOneIsSet)
{
    Adapters({kFull}, Config(0, 640, 480, 0, 16));
    cPrjOptions* o = Open();
    // No lock value has been written yet, so the parental dialog opens directly, without a
    // question.
    Command(OPTIONS_CMD_PARENTAL, o);
    EXPECT_NE(dynamic_cast<cPrjViolence*>(Top()), nullptr);
    Command(PARENTAL_CMD_CANCEL, Top());
    ASSERT_EQ(Top(), o);

    char lock[16];
    // The registry value is the text made by ParentalLockText and not the password as typed. The
    // password itself goes into the entry field further down.
    ParentalLockText("secret", lock);
    SetRegVal(HKEY_LOCAL_MACHINE, PARENTAL_REGISTRY_KEY, "Lock", REG_SZ, lock);
    Command(OPTIONS_CMD_PARENTAL, o);
    cPrjPasswordCheck* check = dynamic_cast<cPrjPasswordCheck*>(Top());
    ASSERT_NE(check, nullptr);
    // The dialog notes which action is waiting for the password. Once the check succeeds, that
    // note leads on to the parental dialog expected at the end.
    EXPECT_EQ(o->m_answerAction, OPTIONS_ANSWER_PARENTAL);
    static_cast<cInputLine*>(check->FindChildrenWithId(PARENTAL_ID_CHECK_ENTRY))->SetText("secret");
    Command(PARENTAL_CMD_CHECK, check);
    for (int i = 0; i < 3; ++i)
        MenuFrame();
    EXPECT_NE(dynamic_cast<cPrjViolence*>(Top()), nullptr);
}

TEST_F(Options, TheMainMenusOptionsButtonOpensTheDialogOverIt)
{
    // Open is not used here: the real main menu takes the opener's place, and its own Options
    // command has to create the dialog.
    Adapters({kFull}, Config(0, 640, 480, 0, 16));
    auto* main = new cPrjMainMenu(m_menu);
    main->CreateDlg();
    MenuFrame();
    Command(MAIN_MENU_CMD_OPTIONS, main);
    cPrjOptions* o = dynamic_cast<cPrjOptions*>(Top());
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->m_parent, main);
    EXPECT_EQ(o->m_inGame, 0);
    EXPECT_EQ(o->Tabs()->m_tabCount, 6);
    Command(OPTIONS_CMD_CANCEL, o);
    EXPECT_EQ(Top(), main);
}

namespace
{
// The dialog with a current profile; the key table and the switches put back afterwards.
class OptionsProfile : public Options
{
protected:
    void SetUp() override
    {
        // The base starts the host and the renderer first; the lines below already read the
        // renderer and the render interface.
        Options::SetUp();
        m_profile = new cProfile();
        m_profile->CreateNewProfile("Tamsin Vale");
        g_profile = m_profile;
        m_savedNoDetail = g_noDetailTextures;
        m_savedLightMap = render ? render->m_bLightMap : 0;
        // One full adapter and a plain 16-bit mode for all tests of this fixture, so that they can
        // call Open at once.
        Adapters({kFull}, Config(0, 640, 480, 0, 16));
    }
    void TearDown() override
    {
        // The base teardown runs while the profile still exists. Then the global pointer is
        // cleared before the profile is deleted, so it does not point to freed memory.
        Options::TearDown();
        g_profile = nullptr;
        delete m_profile;
        // Accept writes the bindings into the global g_keyActions table, which outlives the test
        // and would carry them into the next one.
        ResetKeyActions();
        g_noDetailTextures = m_savedNoDetail;
    }
    // Clicks through the tab buttons until the page is current.
    bool ShowPage(cPrjOptions* o, int id)
    {
        cTabControl2* tabs = o->Tabs();
        // The current page is looked at before each click, so a page already shown costs no click,
        // and the loop gives up after one click on each tab. The result then says whether the page
        // was reached.
        for (int i = 0; i < tabs->m_tabCount && tabs->m_page->m_id != id; ++i)
        {
            cWnd* tab = tabs->TabAt(i);
            float x, y;
            tab->GetGlobalPos(&x, &y);
            MenuClick(int(x + tab->m_width / 2), int(y + tab->m_height / 2));
            for (int f = 0; f < 3; ++f)
                MenuFrame();
        }
        return tabs->m_page->m_id == id;
    }
    // Searches from the dialog and not from a named page, so it is used after ShowPage has made
    // the wanted page current. As in On, the cast is unchecked.
    template <class T> T* Here(cPrjOptions* o, int id) { return static_cast<T*>(o->FindChildrenWithId(id)); }
    void Frames(int n = 4)
    {
        for (int i = 0; i < n; ++i)
            MenuFrame();
    }
    cProfile* m_profile = nullptr;
    int m_savedNoDetail = 0;
    int m_savedLightMap = 0;
};
} // namespace

TEST_F(OptionsProfile, TheKeysPageShowsTheProfileAndAcceptWritesTableAndProfile)
{
    m_profile->controls.primaryKeys[0] = 44; // forward on z
    // -1 stands for no key; the list shows it as "none", as checked below.
    m_profile->controls.secondaryKeys[1] = -1;
    m_profile->controls.alwaysRun = 1;
    cPrjOptions* o = Open();
    auto* list = On<cInputList>(o, OPTIONS_ID_KEYS, OPTIONS_ID_KEY_LIST);
    ASSERT_NE(list, nullptr);
    // One row per action. Column 0 holds the action's name, column 1 the primary key and column 2
    // the alternate key.
    EXPECT_EQ(list->m_rowCount, kKeyActionCount);
    EXPECT_EQ(list->m_primaryKeysShown[0], 44);
    EXPECT_STREQ(list->GetCellText(0, 0), g_keyActions[0].m_name);
    EXPECT_STREQ(list->GetCellText(0, 1), m_input->GetKeyName(44));
    EXPECT_STREQ(list->GetCellText(1, 2), "none");
    EXPECT_EQ(On<cCheckButton>(o, OPTIONS_ID_KEYS, OPTIONS_ID_ALWAYS_RUN)->GetCheck(), 1);

    // A binding made in the list (the key taken from the row that had it) reaches both on Accept.
    ASSERT_TRUE(ShowPage(o, OPTIONS_ID_KEYS));
    // Taking the key away from its old row is done by hand here, since ShowKey is called directly
    // and no key is captured.
    list->m_primaryKeysShown[3] = -1;
    list->ShowKey(5, 2, 32); // rotate right's alternate key: d
    On<cCheckButton>(o, OPTIONS_ID_KEYS, OPTIONS_ID_ALWAYS_RUN)->SetCheck(0);
    Command(OPTIONS_CMD_ACCEPT, o);
    EXPECT_EQ(Top(), m_opener);
    // Accept writes each binding twice, into the global table that the game reads and into the
    // profile. Both are checked for the untouched row 0, the cleared row 3 and the new key in row
    // 5.
    EXPECT_EQ(g_keyActions[0].m_key1, 44);
    EXPECT_EQ(g_keyActions[3].m_key1, -1);
    EXPECT_EQ(g_keyActions[5].m_key2, 32);
    EXPECT_EQ(m_profile->controls.primaryKeys[0], 44);
    EXPECT_EQ(m_profile->controls.primaryKeys[3], -1);
    EXPECT_EQ(m_profile->controls.secondaryKeys[5], 32);
    EXPECT_EQ(m_profile->controls.alwaysRun, 0);
}

TEST_F(OptionsProfile, KeysDefaultsThenCancelLeaveTheBindingsAlone)
{
    // Both values are set explicitly before opening, so that the checks after Cancel have
    // something definite to find. Always run in particular differs from its default of 0.
    m_profile->controls.primaryKeys[0] = 44;
    m_profile->controls.alwaysRun = 1;
    cPrjOptions* o = Open();
    ASSERT_TRUE(ShowPage(o, OPTIONS_ID_KEYS));
    Command(OPTIONS_CMD_DEFAULTS, o);
    auto* list = On<cInputList>(o, OPTIONS_ID_KEYS, OPTIONS_ID_KEY_LIST);
    // The defaults must fill both key columns of every row, not just the rows that had been
    // changed.
    for (int j = 0; j < kKeyActionCount; ++j)
    {
        EXPECT_EQ(list->m_primaryKeysShown[j], GetDefaultKeyAction(j).m_key1) << j;
        EXPECT_EQ(list->m_secondaryKeysShown[j], GetDefaultKeyAction(j).m_key2) << j;
    }
    EXPECT_STREQ(list->GetCellText(0, 1), m_input->GetKeyName(GetDefaultKeyAction(0).m_key1));
    EXPECT_EQ(On<cCheckButton>(o, OPTIONS_ID_KEYS, OPTIONS_ID_ALWAYS_RUN)->GetCheck(), 0);
    Command(OPTIONS_CMD_CANCEL, o);
    // Default Settings changed what the page shows. As no Accept followed, the profile keeps its
    // binding and its run setting.
    EXPECT_EQ(m_profile->controls.primaryKeys[0], 44);
    EXPECT_EQ(m_profile->controls.alwaysRun, 1);
}

TEST_F(OptionsProfile, MouseSensitivityIsLiveAndCancelKeepsIt)
{
    // Two values that differ from each other and from the default of 50, so each later check shows
    // which write took place.
    m_profile->controls.mouseSensitivityX = 30;
    m_profile->controls.mouseSensitivityY = 40;
    cPrjOptions* o = Open();
    // While another page is current the slider's command finds nothing.
    OptionsSetSlider(On<cSlider2>(o, OPTIONS_ID_MOUSE, OPTIONS_ID_SENSITIVITY_X), 70);
    Frames();
    EXPECT_EQ(m_profile->controls.mouseSensitivityX, 30);
    ASSERT_TRUE(ShowPage(o, OPTIONS_ID_MOUSE));
    // With the mouse page current the same kind of change reaches the profile at once, without
    // Accept.
    OptionsSetSlider(Here<cSlider2>(o, OPTIONS_ID_SENSITIVITY_X), 80);
    Frames();
    EXPECT_EQ(m_profile->controls.mouseSensitivityX, 80);
    Here<cCheckButton>(o, OPTIONS_ID_INVERT_AXIS)->SetCheck(1);
    Command(OPTIONS_CMD_CANCEL, o);
    // The page treats its controls differently: the sensitivity has already been written and stays
    // at 80 after Cancel, while the inverted axis waits for Accept and is lost.
    EXPECT_EQ(m_profile->controls.mouseSensitivityX, 80);
    EXPECT_EQ(m_profile->controls.invertVerticalAxis, 0);

    // Default Settings write 50 at once, whatever follows.
    o = Open();
    ASSERT_TRUE(ShowPage(o, OPTIONS_ID_MOUSE));
    Command(OPTIONS_CMD_DEFAULTS, o);
    EXPECT_EQ(m_profile->controls.mouseSensitivityX, 50);
    EXPECT_EQ(m_profile->controls.mouseSensitivityY, 50);
    EXPECT_EQ(Here<cSlider2>(o, OPTIONS_ID_SENSITIVITY_Y)->GetRirar(), 50);
    Here<cCheckButton>(o, OPTIONS_ID_INVERT_BUTTONS)->SetCheck(1);
    Command(OPTIONS_CMD_ACCEPT, o);
    EXPECT_EQ(m_profile->controls.invertMouseButtons, 1);
}

TEST_F(OptionsProfile, TheDetailWordFollowsTheSliderAndAcceptWritesTheLevel)
{
    cPrjOptions* o = Open();
    ASSERT_TRUE(ShowPage(o, OPTIONS_ID_SETTINGS));
    // The words change at steps of the slider: 100 is very high, 80 high, 60 and 40 medium, 20 low
    // and 0 very low. The value 59 lies just below a step and still reads medium.
    const struct
    {
        int value;
        const char* word;
        int level;
    } cases[] = {{100, "very high", 0}, {80, "high", 1}, {60, "medium", 2}, {40, "medium", 3},
                 {20, "low", 4},        {0, "very low", 5}, {59, "medium", 3}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        OptionsSetSlider(Here<cSlider2>(o, OPTIONS_ID_DETAIL), c.value);
        Frames(2);
        // The word is kept in the dialog and shown by the static text; both have to follow the
        // slider.
        EXPECT_STREQ(o->m_detailText, c.word);
        EXPECT_STREQ(Here<cStaticText>(o, OPTIONS_ID_DETAIL_WORD)->GetText(), c.word);
    }
    OptionsSetSlider(Here<cSlider2>(o, OPTIONS_ID_DETAIL), 40);
    Frames(2);
    Command(OPTIONS_CMD_ACCEPT, o);
    // The stored level runs against the slider, 100 belonging to level 0 and 0 to level 5. The 40
    // accepted here is level 3.
    EXPECT_EQ(m_profile->options.characterDetail, 3);
}

TEST_F(OptionsProfile, SettingsChecksReachTheProfileAndTheSwitchesOnAccept)
{
    // Pairs each check box with its profile field through a pointer to member, so the loops below
    // can set and read the fields without a line for each.
    const struct
    {
        int id;
        int32_t tProfileOptions::*field;
    } checks[] = {
        {OPTIONS_ID_LIGHTMAP, &tProfileOptions::levelLightmap},
        {OPTIONS_ID_DYNAMIC_LIGHTS, &tProfileOptions::dynamicLights},
        {OPTIONS_ID_DETAIL_TEXTURES, &tProfileOptions::detailTextures},
        {OPTIONS_ID_SKY, &tProfileOptions::detailedSky},
        {OPTIONS_ID_RAIN, &tProfileOptions::rain},
        {OPTIONS_ID_SHADOWS, &tProfileOptions::shadows},
    };
    // flip is the value to be accepted, and the profile starts with the opposite. With flip 0 each
    // field goes from 1 to 0, with flip 1 from 0 to 1, so a field that Accept left alone would
    // fail in both passes.
    for (int flip : {0, 1})
    {
        SCOPED_TRACE(flip);
        for (const auto& c : checks)
            m_profile->options.*c.field = flip ? 0 : 1;
        cPrjOptions* o = Open();
        ASSERT_TRUE(ShowPage(o, OPTIONS_ID_SETTINGS));
        for (const auto& c : checks)
        {
            auto* box = Here<cCheckButton>(o, c.id);
            ASSERT_NE(box, nullptr) << c.id;
            EXPECT_EQ(box->GetCheck(), flip ? 0 : 1) << c.id;
            box->SetCheck(flip);
        }
        Command(OPTIONS_CMD_ACCEPT, o);
        EXPECT_EQ(Top(), m_opener);
        for (const auto& c : checks)
            EXPECT_EQ(m_profile->options.*c.field, flip) << c.id;
        EXPECT_EQ(render->m_bLightMap, flip);
        // This switch has the inverse sense: accepting detail textures as 1 makes it 0.
        EXPECT_EQ(g_noDetailTextures, flip ? 0 : 1);
        Command(UI_CMD_CLOSE, m_opener);
    }
}

TEST_F(OptionsProfile, SettingsDefaultsAndHighQuality)
{
    cPrjOptions* o = Open();
    ASSERT_TRUE(ShowPage(o, OPTIONS_ID_SETTINGS));
    // Moves the slider to the far end first, so that the 100 expected after Default Settings is a
    // real change.
    OptionsSetSlider(Here<cSlider2>(o, OPTIONS_ID_DETAIL), 0);
    Frames(2);
    Command(OPTIONS_CMD_DEFAULTS, o);
    // Pairs of control id and expected check. Detail textures and shadows are the two that are off
    // by default.
    const int expected[][2] = {{OPTIONS_ID_HIGH_QUALITY, 1}, {OPTIONS_ID_LIGHTMAP, 1},
                               {OPTIONS_ID_DYNAMIC_LIGHTS, 1}, {OPTIONS_ID_DETAIL_TEXTURES, 0},
                               {OPTIONS_ID_SKY, 1},          {OPTIONS_ID_RAIN, 1},
                               {OPTIONS_ID_SHADOWS, 0}};
    for (const auto& e : expected)
        EXPECT_EQ(Here<cCheckButton>(o, e[0])->GetCheck(), e[1]) << e[0];
    EXPECT_EQ(Here<cSlider2>(o, OPTIONS_ID_DETAIL)->GetRirar(), 100);
    EXPECT_STREQ(o->m_detailText, "very high");
    // High quality belongs to the sound interface and not to the profile. The box is set to the
    // opposite of the value found, so Accept has something to change whatever that value was.
    const int high = m_sound->GetHighQuality();
    Here<cCheckButton>(o, OPTIONS_ID_HIGH_QUALITY)->SetCheck(high ? 0 : 1);
    Command(OPTIONS_CMD_ACCEPT, o);
    EXPECT_EQ(m_sound->GetHighQuality(), high ? 0 : 1);
    m_sound->SetHighQuality(high);
}

TEST_F(OptionsProfile, GameplayIsAcceptedInTheFrontEndOnly)
{
    m_profile->options.aimingMode = 1;
    m_profile->options.ragdollDamage = 7;
    m_profile->options.painEffects = 1;
    // The in-game pass comes first because it must leave the profile unchanged. The front-end pass
    // then opens on the same three values and changes them, so the reverse order would break the
    // combo box checks.
    for (int inGame : {1, 0})
    {
        SCOPED_TRACE(inGame);
        cPrjOptions* o = Open(inGame, inGame ? kGameMainMenuId : 1137);
        // The page is fetched by id and its controls are searched from it. In game it is not among
        // the tabs, so ShowPage could not reach it.
        cDialog* page = o->Page(OPTIONS_ID_GAMEPLAY);
        auto* aiming = static_cast<cComboBox*>(page->FindChildrenWithId(OPTIONS_ID_AIMING));
        auto* damage = static_cast<cComboBox*>(page->FindChildrenWithId(OPTIONS_ID_DAMAGE));
        EXPECT_STREQ(aiming->GetComboText(), "Realistic gunsights");
        EXPECT_STREQ(damage->GetComboText(), "Physics");
        EXPECT_EQ(page->FindChildrenWithId(OPTIONS_CMD_PARENTAL)->m_state == 3, inGame == 1);
        if (!inGame)
        {
            ASSERT_TRUE(ShowPage(o, OPTIONS_ID_GAMEPLAY));
            // Needs the Gameplay page to be current. The aiming mode goes from 1, realistic, to 2,
            // faded, which the profile holds after Accept.
            Command(OPTIONS_CMD_DEFAULTS, o);
            EXPECT_STREQ(aiming->GetComboText(), "Faded gunsights");
            EXPECT_EQ(static_cast<cCheckButton*>(page->FindChildrenWithId(OPTIONS_ID_AUTO_PICK))->GetCheck(), 1);
            damage->GetList()->SelectItem(0);
        }
        // The pain check is cleared in both passes. In game Accept must ignore it and leave
        // painEffects at 1; in the front end it becomes 0.
        static_cast<cCheckButton*>(page->FindChildrenWithId(OPTIONS_ID_PAIN))->SetCheck(0);
        Command(OPTIONS_CMD_ACCEPT, o);
        EXPECT_EQ(Top(), m_opener);
        EXPECT_EQ(m_profile->options.aimingMode, inGame ? 1 : 2);
        EXPECT_EQ(m_profile->options.ragdollDamage, inGame ? 7 : 0);
        EXPECT_EQ(m_profile->options.painEffects, inGame ? 1 : 0);
        Command(UI_CMD_CLOSE, m_opener);
    }
}

TEST_F(OptionsProfile, MusicFromSilenceStartsTheMenuMusicOnceAndCancelRestoresTheVolumes)
{
    // Starts from silence: a stored music volume of 0 and no music playing. The general volume of
    // 60 is the value to find again after Cancel.
    m_sound->m_settings.MusicGain = 0;
    m_sound->m_settings.Gain = 60;
    StopMusic();
    cPrjOptions* o = Open();
    EXPECT_EQ(o->m_musicStarted, 0);
    ASSERT_TRUE(ShowPage(o, OPTIONS_ID_AUDIO));
    // Reading the recorded calls also empties the record. This drops what opening the dialog and
    // changing the page produced, so the counts below cover the slider alone.
    SoundCalls();
    auto streams = [&]() {
        int n = 0;
        // rfind with position 0 can match just at the start of the text, so this counts the calls
        // that begin with that name.
        for (const std::string& c : SoundCalls())
            n += c.rfind("NewStreamingSound(", 0) == 0;
        return n;
    };
    OptionsSetSlider(Here<cSlider2>(o, OPTIONS_ID_MUSIC), 30);
    Frames();
    EXPECT_EQ(streams(), 1);
    EXPECT_EQ(o->m_musicStarted, 1);
    EXPECT_EQ(GetMusicVolume(), 30);
    // The music already plays, so a second change sets the volume and must not start another
    // stream.
    OptionsSetSlider(Here<cSlider2>(o, OPTIONS_ID_MUSIC), 45);
    OptionsSetSlider(Here<cSlider2>(o, OPTIONS_ID_GENERAL), 20);
    OptionsSetSlider(Here<cSlider2>(o, OPTIONS_ID_FX), 10);
    Frames();
    EXPECT_EQ(streams(), 0);
    EXPECT_EQ(GetMusicVolume(), 45);
    // The general and effects volumes go into the dialog's copy of the settings. The sound
    // interface keeps its own until Accept, which is why its Gain is still 60 at the end.
    EXPECT_EQ(o->m_soundSettings.Gain, 20);
    EXPECT_EQ(o->m_soundSettings.FxGain, 10);
    // Cancel: music back to the stored volume (the first start stored 30); effects kept.
    Command(OPTIONS_CMD_CANCEL, o);
    EXPECT_EQ(GetMusicVolume(), 30);
    EXPECT_EQ(m_sound->m_settings.Gain, 60);
    StopMusic();
}

TEST_F(OptionsProfile, AcceptStoresTheFourVolumes)
{
    cPrjOptions* o = Open();
    ASSERT_TRUE(ShowPage(o, OPTIONS_ID_AUDIO));
    // Remembered because Accept takes over the sound settings as a whole: storing volumes must not
    // change the driver or device when no other one was picked.
    const int driver = m_sound->m_settings.Driver, device = m_sound->m_settings.Device;
    // Four different values, so that two volumes stored in each other's place would show.
    const int values[][2] = {{OPTIONS_ID_MUSIC, 11}, {OPTIONS_ID_GENERAL, 22}, {OPTIONS_ID_FX, 33},
                             {OPTIONS_ID_WEAPONS, 44}};
    for (const auto& v : values)
        OptionsSetSlider(Here<cSlider2>(o, v[0]), v[1]);
    Frames();
    Command(OPTIONS_CMD_ACCEPT, o);
    EXPECT_EQ(Top(), m_opener);
    EXPECT_EQ(m_sound->m_settings.MusicGain, 11);
    EXPECT_EQ(m_sound->m_settings.Gain, 22);
    EXPECT_EQ(m_sound->m_settings.FxGain, 33);
    EXPECT_EQ(m_sound->m_settings.ShootGain, 44);
    EXPECT_EQ(m_sound->m_settings.Driver, driver);
    EXPECT_EQ(m_sound->m_settings.Device, device);
    EXPECT_EQ(GetMusicVolume(), 11);
    StopMusic();
}

TEST_F(OptionsProfile, ReleasingAMovedKnobPlaysItsSampleOnce)
{
    cPrjOptions* o = Open();
    ASSERT_TRUE(ShowPage(o, OPTIONS_ID_AUDIO));
    auto plays = [&]() {
        int n = 0;
        for (const std::string& c : SoundCalls())
            n += c.rfind("Play(", 0) == 0;
        return n;
    };
    // Presses the knob, moves the pointer by dy and releases; the plays counted.
    auto drag = [&](int id, int dy) {
        cSlider2* s = Here<cSlider2>(o, id);
        float x, y;
        s->m_thumb->GetGlobalPos(&x, &y);
        // The middle of the knob, from its place on the screen, so that the press takes hold of
        // the knob and not of the track.
        const int cx = int(x + s->m_thumb->m_width / 2), cy = int(y + s->m_thumb->m_height / 2);
        PointerTo(cx, cy);
        Frames(2);
        // Throws away the sounds made on the way to the knob, so that the count covers the press,
        // the move and the release.
        SoundCalls();
        Button(SDL_BUTTON_LEFT, true);
        Frames(2);
        if (dy)
        {
            PointerTo(cx, cy + dy);
            Frames(2);
        }
        Button(SDL_BUTTON_LEFT, false);
        Frames(2);
        return plays();
    };
    cSlider2* fx = Here<cSlider2>(o, OPTIONS_ID_FX);
    const int before = fx->GetRirar();
    // In place: no sample.
    EXPECT_EQ(drag(OPTIONS_ID_FX, 0), 0);
    // A release without a move leaves the mark set, and so does the drag of the music slider
    // below. The effects drag, which plays a sample, clears it.
    EXPECT_EQ(o->m_sliderDragged, 1);
    // The music slider has no sample: what its drag plays is the slider's own sound.
    const int own = drag(OPTIONS_ID_MUSIC, 30);
    EXPECT_EQ(o->m_sliderDragged, 1);
    // The effects knob moved: its sample once more than the slider's own sound.
    EXPECT_EQ(drag(OPTIONS_ID_FX, 30), own + 1);
    // The pointer went down by 30, and values grow upwards on the vertical track, so the value
    // fell.
    EXPECT_LT(fx->GetRirar(), before);
    EXPECT_EQ(o->m_sliderDragged, 0);
    // After the sample both remembered values match their sliders, the weapons one too although it
    // was not moved. They are what the next release is compared with.
    EXPECT_EQ(o->m_fxDragRirar, fx->GetRirar());
    EXPECT_EQ(o->m_weaponsDragRirar, Here<cSlider2>(o, OPTIONS_ID_WEAPONS)->GetRirar());
}

TEST_F(OptionsProfile, EscapeWhileAKeyIsCapturedEndsOnlyTheCapture)
{
    cPrjOptions* o = Open();
    ASSERT_TRUE(ShowPage(o, OPTIONS_ID_KEYS));
    auto* list = Here<cInputList>(o, OPTIONS_ID_KEY_LIST);
    ASSERT_NE(list, nullptr);
    float gx, gy;
    list->GetGlobalPos(&gx, &gy);
    // A double click on the first row's key cell.
    const int x = int(gx + list->m_textLeft + 270 * g_uiScaleX);
    // Half a line below the top of the list lies in the first row. The column offset above is
    // scaled, as the list is drawn at the current UI scale.
    const int y = int(gy + 0.5f * list->m_lineHeight);
    MenuClick(x, y);
    // A short frame between the clicks, so that they still count as one double click.
    MenuFrame(50);
    MenuClick(x, y);
    MenuFrame();
    ASSERT_EQ(list->m_capturing, 1);
    MenuTap(SDL_SCANCODE_ESCAPE);
    Frames();
    EXPECT_EQ(list->m_capturing, 0);
    EXPECT_EQ(Top(), o);
    // The cancelled capture leaves the first row's binding as the profile has it.
    EXPECT_EQ(list->m_primaryKeysShown[0], m_profile->controls.primaryKeys[0]);
    // The next Escape is the dialog's Cancel.
    MenuTap(SDL_SCANCODE_ESCAPE);
    Frames();
    EXPECT_EQ(Top(), m_opener);
}

namespace
{
class OptionsPixels : public Options
{
protected:
    void SetUp() override
    {
        // Set before the base SetUp, which passes it on to StartGround; set later it would have no
        // effect.
        m_wantGl = true;
        Options::SetUp();
    }
};
} // namespace

// On llvmpipe: the dialog's frame covers its rectangle over the opener and the page's knobs
// stand at 100 - value on their vertical tracks.
TEST_F(OptionsPixels, TheVideoPageOnTheScreen)
{
    Adapters({kFull}, Config(0, 640, 480, 0, 16));
    cPrjOptions* o = Open();
    OptionsSetSlider(On<cSlider2>(o, OPTIONS_ID_VIDEO, OPTIONS_ID_GAMMA), 100);
    OptionsSetSlider(On<cSlider2>(o, OPTIONS_ID_VIDEO, OPTIONS_ID_CONTRAST), 0);
    for (int i = 0; i < 3; ++i)
        MenuFrame();
    // Clears to opaque black, so that a pixel with any colour was drawn by the menu. The flush
    // sends out the queued drawing before the pixels are read.
    m_dx->BeginFrame(0xFF000000);
    m_menu->DrawMenu();
    m_dx->Flush();
    const std::vector<uint8_t> p = ReadPixels();
    m_dx->EndFrame(0);
    // If the variable is set, it names a file that receives the screen as a binary PPM, three
    // bytes per pixel in the order red, green, blue. The checks below do not depend on it.
    if (const char* shot = getenv("ZR_MENU_SHOT"))
    {
        std::ofstream f(shot, std::ios::binary);
        f << "P6\n640 480\n255\n";
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
            {
                const uint32_t c = Pixel(p, x, y);
                f.put(char(c >> 16)).put(char(c >> 8)).put(char(c));
            }
    }
    // Outside the dialog the cleared screen (the opener draws nothing); inside, its frame.
    EXPECT_EQ(Pixel(p, 5, 5) & 0xFFFFFF, 0u);
    EXPECT_EQ(Pixel(p, 630, 475) & 0xFFFFFF, 0u);
    // Samples the column x = 20 at 22 heights, from 20 to 440. More than 15 must be lit, so a few
    // dark pixels in the frame's artwork do no harm.
    int lit = 0;
    for (int y = 20; y < 460; y += 20)
        lit += (Pixel(p, 20, y) & 0xFFFFFF) != 0;
    EXPECT_GT(lit, 15);
    // Gamma at 100: its knob at the top of the track; contrast at 0: at the bottom.
    auto knobTop = [&](int id) {
        cSlider2* s = On<cSlider2>(o, OPTIONS_ID_VIDEO, id);
        float x, y, tx, ty;
        s->GetGlobalPos(&x, &y);
        s->m_thumb->GetGlobalPos(&tx, &ty);
        // The knob's travel is the slider's height less the knob's own, so the result runs from 0
        // at the top to 1 at the bottom, whatever the size.
        return (ty - y) / (s->m_height - s->m_thumb->m_height);
    };
    EXPECT_NEAR(knobTop(OPTIONS_ID_GAMMA), 0.0f, 0.05f);
    EXPECT_NEAR(knobTop(OPTIONS_ID_CONTRAST), 1.0f, 0.1f);
}

// On llvmpipe with the render interface's own renderer: a new resolution in a window resets the
// device, closes the main menu that opened the dialog and makes the host open a new one.
TEST_F(OptionsPixels, AnAcceptedModeChangeRebuildsTheMainMenu)
{
    // The fixture's renderer is put aside and the global cleared, so that the render interface
    // creates its own. The window global is pointed at the fixture's window for the same time.
    cRender* fixtureRender = render;
    render = nullptr;
    HWND savedWindow = g_hWnd;
    g_hWnd = m_window;
    // A destructor does the restoring because a failed assertion or a skip returns early from the
    // test body. It also runs before TearDown, which therefore finds the fixture's renderer and
    // window in place again.
    struct tRestore
    {
        cRender* r;
        HWND w;
        ~tRestore()
        {
            // Closes and deletes the renderer that the interface made. The comparison keeps the
            // fixture's own one from being deleted here.
            if (render && render != r)
            {
                render->Close();
                delete render;
            }
            render = r;
            g_hWnd = w;
        }
    } restore{fixtureRender, savedWindow};
    ASSERT_EQ(m_ri->CreateRender(m_window, "missing.cfg"), 1) << m_ri->m_szError;
    const tRenderAdapter& a = m_ri->m_api[m_ri->m_nApi].adapters[0];
    // Two modes are needed: the test starts in the first and then picks the second. A display
    // without them is no failure, so the test is skipped.
    if (!a.windowed.pfDisplay || a.windowed.nModes < 2)
        GTEST_SKIP() << "no two windowed modes on this display";
    tDisplayConfig c = m_ri->m_displayConfig;
    // Starts from a known window in mode 0, so that picking item 1 below is a real change of mode.
    c.bWindowed = 1;
    c.nWidth = a.windowed.modes[0][0];
    c.nHeight = a.windowed.modes[0][1];
    ASSERT_EQ(m_ri->ResetRender(m_window, m_ri->m_nApi, &c, 1), 1);
    cBaseMenu::SetMenuPos();

    auto* main = new cPrjMainMenu(m_menu);
    main->CreateDlg();
    // The test made this main menu itself, so it also enters it in the host's record. After the
    // mode change that record must name the new menu.
    static_cast<cMenu*>(m_menu)->m_mainMenuDialog = main;
    main->m_pendingAction = 99; // marks the first main menu
    MenuFrame();
    Command(MAIN_MENU_CMD_OPTIONS, main);
    cPrjOptions* o = dynamic_cast<cPrjOptions*>(Top());
    ASSERT_NE(o, nullptr);
    cComboBox* resolution = On<cComboBox>(o, OPTIONS_ID_VIDEO, OPTIONS_ID_RESOLUTION);
    resolution->GetList()->SelectItem(1);
    for (int i = 0; i < 3; ++i)
        MenuFrame();
    // Item 1 of the list is row 1 of the windowed modes. The numbers are copied before Accept
    // resets the device.
    const int w = a.windowed.modes[1][0], h = a.windowed.modes[1][1];
    EXPECT_EQ(o->m_displayConfig.nWidth, w);
    Command(OPTIONS_CMD_ACCEPT, o);
    EXPECT_EQ(m_ri->m_displayConfig.nWidth, w);
    EXPECT_EQ(m_ri->m_displayConfig.nHeight, h);
    ASSERT_NE(render, nullptr);
    EXPECT_EQ(render->m_config.nWidth, w);
    // The UI is laid out for a width of 640, so a window 800 wide, for example, gives a scale of
    // 1.25.
    EXPECT_FLOAT_EQ(g_uiScaleX, float(w) / 640.0f);
    // A new main menu on top, the old one and the dialog gone.
    ASSERT_EQ(m_menu->GetOpenCount(), 1);
    cPrjMainMenu* fresh = dynamic_cast<cPrjMainMenu*>(Top());
    ASSERT_NE(fresh, nullptr);
    // Comparing with the old pointer would prove little, as a new menu may get the same address.
    // The missing 99 shows that this is another object.
    EXPECT_EQ(fresh->m_pendingAction, MAIN_MENU_PENDING_NONE);
    EXPECT_EQ(static_cast<cMenu*>(m_menu)->m_mainMenuDialog, fresh);
}

// On llvmpipe with the render interface's own renderer: a new mode that the render interface
// refuses (a window size its windowed set does not list) brings the old device back, shows
// "New video mode failed" over the dialog and saves nothing; the box's Ok closes the dialog and
// the main menu that opened it stays as it was.
TEST_F(OptionsPixels, ARefusedModeChangeRestoresTheOldModeAndSaysSo)
{
    cRender* fixtureRender = render;
    render = nullptr;
    HWND savedWindow = g_hWnd;
    g_hWnd = m_window;
    // As in the test before: restores the renderer and window globals on each way out of the test
    // body, before TearDown runs.
    struct tRestore
    {
        cRender* r;
        HWND w;
        ~tRestore()
        {
            if (render && render != r)
            {
                render->Close();
                delete render;
            }
            render = r;
            g_hWnd = w;
        }
    } restore{fixtureRender, savedWindow};
    ASSERT_EQ(m_ri->CreateRender(m_window, "refused_mode.cfg"), 1) << m_ri->m_szError;
    const tRenderAdapter& a = m_ri->m_api[m_ri->m_nApi].adapters[0];
    // One windowed mode is enough here, since the size asked for later is deliberately not a
    // listed one.
    if (!a.windowed.pfDisplay || a.windowed.nModes < 1)
        GTEST_SKIP() << "no windowed mode on this display";
    tDisplayConfig c = m_ri->m_displayConfig;
    c.bWindowed = 1;
    c.nWidth = a.windowed.modes[0][0];
    c.nHeight = a.windowed.modes[0][1];
    ASSERT_EQ(m_ri->ResetRender(m_window, m_ri->m_nApi, &c, 1), 1);
    cBaseMenu::SetMenuPos();
    // A copy and not a reference, since Accept works on the interface's record and the old values
    // are needed for comparison afterwards.
    const tDisplayConfig before = m_ri->m_displayConfig;
    const float scaleX = g_uiScaleX, scaleY = g_uiScaleY;
    const std::string saved = g_fileManager->GetInstallPath("Data\\refused_mode.cfg");
    // Removes a file left by an earlier run. If it exists later on, Accept must have written it.
    std::remove(saved.c_str());

    auto* main = new cPrjMainMenu(m_menu);
    main->CreateDlg();
    static_cast<cMenu*>(m_menu)->m_mainMenuDialog = main;
    MenuFrame();
    Command(MAIN_MENU_CMD_OPTIONS, main);
    cPrjOptions* o = dynamic_cast<cPrjOptions*>(Top());
    ASSERT_NE(o, nullptr);
    // Written straight into the dialog's configuration, because the resolution list offers listed
    // modes and could not produce 1234 x 567.
    o->m_displayConfig.nWidth = 1234;
    o->m_displayConfig.nHeight = 567;
    Command(OPTIONS_CMD_ACCEPT, o);

    // The old mode on a working renderer, nothing saved, the box over the dialog.
    ASSERT_NE(render, nullptr);
    EXPECT_EQ(m_ri->m_displayConfig.nWidth, before.nWidth);
    EXPECT_EQ(m_ri->m_displayConfig.nHeight, before.nHeight);
    EXPECT_EQ(m_ri->m_displayConfig.bWindowed, 1);
    // The record and the renderer are checked separately: both must be back at the old size, not
    // just the numbers in the interface.
    EXPECT_EQ(render->m_config.nWidth, before.nWidth);
    EXPECT_EQ(render->m_config.nHeight, before.nHeight);
    EXPECT_FLOAT_EQ(g_uiScaleX, scaleX);
    EXPECT_FLOAT_EQ(g_uiScaleY, scaleY);
    EXPECT_FALSE(std::filesystem::exists(saved)) << saved;
    EXPECT_EQ(BoxText(), "New video mode failed");
    // Main menu, options dialog and message box, in this order from the bottom.
    ASSERT_EQ(m_menu->GetOpenCount(), 3);
    EXPECT_EQ(m_menu->DialogAt(1), o);

    // The renderer draws again: the box's frame reaches the screen.
    render->BeginFrame(0xFF000000);
    m_menu->DrawMenu();
    render->Flush();
    cRenderDX* dx = dynamic_cast<cRenderDX*>(render);
    ASSERT_NE(dx, nullptr);
    std::vector<uint8_t> p;
    int shownWidth = 0, shownHeight = 0;
    // The size comes from the render target itself and so shows what the device really uses,
    // independently of the configurations compared above.
    dx->d3dd->ReadRenderTarget(p, &shownWidth, &shownHeight);
    render->EndFrame(0);
    EXPECT_EQ(shownWidth, before.nWidth);
    EXPECT_EQ(shownHeight, before.nHeight);
    size_t lit = 0;
    // Four bytes per pixel. The first three are combined and the fourth, the alpha, is left out,
    // since the clear colour sets it on a black pixel too.
    for (size_t i = 0; i < p.size(); i += 4)
        lit += (p[i] | p[i + 1] | p[i + 2]) != 0;
    // The first division turns bytes into pixels, the second takes a quarter. At 640 x 480 that is
    // 1228800 bytes, 307200 pixels, and more than 76800 of them must be lit.
    EXPECT_GT(lit, p.size() / 4 / 4);

    // Its Ok closes the box and the dialog; the main menu is the same one.
    cButton* ok = nullptr;
    // Takes the first button among the box's children; the loop ends as soon as one is found.
    for (cWnd* c = Top()->m_firstChild; c && !ok; c = c->m_nextSibling)
        ok = dynamic_cast<cButton*>(c);
    ASSERT_NE(ok, nullptr);
    float okX, okY;
    ok->GetGlobalPos(&okX, &okY);
    MenuFrame(300);
    MenuClick(int(okX + ok->m_width / 2), int(okY + ok->m_height / 2));
    for (int i = 0; i < 4; ++i)
        MenuFrame();
    ASSERT_EQ(m_menu->GetOpenCount(), 1);
    EXPECT_EQ(Top(), main);
    EXPECT_EQ(static_cast<cMenu*>(m_menu)->m_mainMenuDialog, main);
    EXPECT_FALSE(std::filesystem::exists(saved)) << saved;
}

TEST_F(OptionsProfile, AnotherDriverPickedIsSwitchedToOnAccept)
{
    // The test moves from driver 1 to driver 0, so both have to exist and 1 has to be the
    // configured one.
    ASSERT_GE(m_sound->DriverCount(), 2);
    ASSERT_EQ(m_sound->m_settings.Driver, 1);
    cPrjOptions* o = Open();
    // Opening keeps the configured driver and device (their selections' commands find nothing).
    EXPECT_EQ(o->m_soundSettings.Driver, 1);
    ASSERT_TRUE(ShowPage(o, OPTIONS_ID_AUDIO));
    cComboBox* driver = Here<cComboBox>(o, OPTIONS_ID_DRIVER);
    driver->GetList()->SelectItem(0);
    Frames();
    EXPECT_EQ(o->m_soundSettings.Driver, 0);
    // The device is given as 0 together with the newly picked driver.
    EXPECT_EQ(o->m_soundSettings.Device, 0);
    Command(OPTIONS_CMD_ACCEPT, o);
    EXPECT_EQ(Top(), m_opener);
    // The stored setting and the driver in use are checked separately, since Accept has to do
    // both: record the choice and switch.
    EXPECT_EQ(m_sound->m_settings.Driver, 0);
    EXPECT_EQ(m_sound->CurrentDriver(), 0);
    // Back to the recording driver for the fixture's own teardown.
    ASSERT_EQ(m_sound->UseDriver(1, 0, 44100), 1);
    // The stored number is put back as well, so that it agrees with the driver just selected.
    m_sound->m_settings.Driver = 1;
}

// Hovering the open dialog is steady state: tool tips and the hover clicks reuse what their first
// showing made, so a thousand frames of pointer motion over every page's controls allocate
// nothing.
TEST_F(OptionsProfile, AThousandFramesOfPointerMotionAllocateNothing)
{
    cPrjOptions* o = Open();
    ASSERT_NE(o, nullptr);
    // The pointer's round: a point inside each visible control of the dialog, then the middle.
    std::vector<std::pair<int, int>> round;
    for (cWnd* page = o->m_firstChild; page; page = page->m_nextSibling)
        for (cWnd* c = page; c; c = c == page ? c->m_firstChild : c->m_nextSibling)
        {
            if (!c->m_visible)
                continue;
            float x, y;
            c->GetGlobalPos(&x, &y);
            round.emplace_back(int(x + c->m_width / 2), int(y + c->m_height / 2));
        }
    // Guards against an empty or tiny round, with which the walk would prove little and the modulo
    // below could divide by zero.
    ASSERT_GE(round.size(), 10u);
    auto walk = [&](int frames)
    {
        for (int f = 0; f < frames; ++f)
        {
            // Wraps around, so a thousand frames pass over the same points many times.
            const auto& p = round[size_t(f) % round.size()];
            PointerTo(p.first, p.second);
            MenuFrame(600); // past the tool tip's delay, so each tip shows
        }
    };
    walk(int(round.size()) * 2); // the first showings may size their buffers
    // Counting is switched on after the warm-up, and the two snapshots enclose nothing but the
    // measured walk.
    SetMemoryStatistics(1);
    const tMemoryStatistics before = GetMemoryStatistics();
    walk(1000);
    const tMemoryStatistics after = GetMemoryStatistics();
    SetMemoryStatistics(0);
    // Differences are compared, so allocations counted before the first snapshot do not matter.
    EXPECT_EQ(after.m_smalloc - before.m_smalloc, 0);
    EXPECT_EQ(after.m_snew - before.m_snew, 0);
    // The dialog is still on top, so the frames were really spent over it.
    EXPECT_EQ(o, Top());
}

// The options box on the test host with a render interface of the test's own: two hand-made
// adapters (one with every mode list, gamma ramp and trilinear filtering; one with the 16-bit
// list only, no window, no ramp and bilinear filtering), the page chain in both forms, the Video
// page's refill chain, Accept with and without a mode change from each opener, a failed mode,
// and Cancel undoing the live gamma.
#include "DialogSupport.h"
#include "RecordingDriver.h"
#include "foundation/input/Input.h"
#include "game/client/KeyActions.h"
#include "foundation/io/RegistryValues.h"
#include "menu/InputList.h"
#include "menu/Profile.h"
#include "menu/legacy/DlgParental.h"
#include "menu/legacy/LegacyOpeners.h"
#include "menu/legacy/MessageBox.h"
#include "menu/legacy/Options.h"
#include "render/Render.h"
#include "render/ShaderManager.h"
#include "render/RenderInterface.h"
#include "ui/CheckButton.h"
#include "ui/ComboBox.h"
#include "ui/ListBox.h"
#include "ui/ListMulti.h"
#include "ui/Slider.h"
#include "ui/StaticText.h"
#include "ui/TabControl.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

using namespace legacytest;

namespace
{
// The format sets that stand behind an adapter description. The description carries a plain
// pointer to one of these as its context, and the two functions below cast it back.
struct tFormats
{
    std::set<int> depth, texture;
};
// Plain functions because the description stores function pointers with a separate context.
// Whatever set the context points to decides the answer, and the third argument plays no part in
// it.
int AcceptDepth(const void* c, int f, int) { return static_cast<const tFormats*>(c)->depth.count(f) > 0; }
int AcceptTexture(const void* c, int f, int) { return static_cast<const tFormats*>(c)->texture.count(f) > 0; }
// Both adapters share this set, so they differ only in name, display formats, sizes and caps.
// Descriptions keep its address, which is why it has static life and is not a local.
const tFormats kAll = {{PF_D16, PF_D24S8}, {PF_X8R8G8B8, PF_A8R8G8B8, PF_R5G6B5, PF_X1R5G5B5, PF_A1R5G5B5, PF_A4R4G4B4}};

// Fills a description with one mode for each pairing of display format and size. Alpha gets 2
// formats x 3 sizes = 6 modes, Beta 1 x 2 = 2. The caps start at their fullest; a caller that
// wants less lowers them after the call.
void Describe(tAdapterDescription* d, const char* name, const std::vector<int>& displayFormats,
              const std::vector<std::array<int, 2>>& sizes)
{
    // The same description is used for both adapters. Without the clearing nModes would still be 6
    // when Beta is described, and Beta's modes would be added behind Alpha's.
    memset(d, 0, sizeof *d);
    strcpy(d->szDescription, name);
    d->caps.bCanRenderWindowed = 1;
    d->caps.bFullScreenGamma = 1;
    d->caps.nMinFilterCaps = d->caps.nMagFilterCaps = d->caps.nMipFilterCaps = 3;
    d->desktopWidth = 1024;
    d->desktopHeight = 768;
    d->desktopFormat = PF_X8R8G8B8;
    for (int f : displayFormats)
        for (const auto& s : sizes)
        {
            // The post-increment picks the next free entry and counts it in one step, so nModes
            // always equals the number of entries written.
            int* m = d->modes[d->nModes++];
            m[0] = s[0], m[1] = s[1], m[2] = 60, m[3] = f;
        }
    d->acceptsDepth = AcceptDepth;
    d->acceptsTexture = AcceptTexture;
    d->context = &kAll;
}

// Builds a command that a test can hand straight to HandleEvent, without going through the queue.
// The code is narrowed to 16 bits, so it has to fit in them.
tEvent CommandEvent(int code, cWnd* target)
{
    tEvent e = tEvent();
    e.type = UI_EVENT_COMMAND;
    e.command.code = int16_t(code);
    e.command.target = target;
    return e;
}

// What StubReset was asked and what it is to answer. It is a global because the hook is a bare
// function pointer, so it outlives a test and is put back by SetUp.
struct tReset
{
    // Counts attempts, failed ones included.
    int calls = 0;
    // The answer to give: 1 for a switch that works, 0 for one that fails.
    int result = 1;
    tDisplayConfig asked = {};
};
tReset g_reset;

// The switch as the render interface makes it, without re-creating the recorder.
int StubReset(int api, const tDisplayConfig* config)
{
    ++g_reset.calls;
    g_reset.asked = *config;
    // A failed switch returns before the interface is touched, so the old configuration stays in
    // force. The failed mode case relies on this when it expects the width to be 800 still.
    if (!g_reset.result)
        return 0;
    // A switch that works leaves its configuration in the shared interface. A test that switches
    // several times must therefore put the starting size back itself.
    renderInterface->m_nApi = api;
    renderInterface->m_displayConfig = *config;
    return 1;
}

// Options box fixture. It swaps three globals for its own: the render interface, the reset hook
// and the contents of the key actions. Each is saved in SetUp and restored in TearDown, so one
// case cannot change what the next one starts from.
class LegacyOptions : public DialogFixture
{
protected:
    void SetUp() override
    {
        // The real renderer on llvmpipe: the box sends gamma and filters to it.
        StartAt(640, 480, true);
        // The registry goes to a file in the test's own directory, so the lock text one of the
        // cases stores is written there. The name is kept in m_registry and not in a local, so the
        // pointer passed on outlives SetUp.
        m_registry = m_dir.File("registry.ini");
        SetRegistryFile(m_registry.c_str());
        OwnHome();
        // Saved before the pointer is replaced; TearDown has no other way to find the earlier
        // interface.
        m_savedInterface = renderInterface;
        m_interface = std::make_unique<cRenderInterface>();
        renderInterface = m_interface.get();
        // One description serves both adapters in turn. It is deleted below, once both have been
        // enumerated.
        tAdapterDescription* d = new tAdapterDescription();
        Describe(d, "Alpha", {PF_R5G6B5, PF_X8R8G8B8}, {{640, 480}, {800, 600}, {1024, 768}});
        ASSERT_EQ(m_interface->EnumerateAdapter(*d, 0, &m_interface->m_api[0].adapters[0]), 1);
        // Describe switches every cap on again, so the lowering has to follow it. Beta loses the
        // window, the gamma ramp and all but the lowest step of mip filtering.
        Describe(d, "Beta", {PF_R5G6B5}, {{640, 480}, {800, 600}});
        d->caps.bCanRenderWindowed = 0;
        d->caps.bFullScreenGamma = 0;
        d->caps.nMipFilterCaps = 1;
        ASSERT_EQ(m_interface->EnumerateAdapter(*d, 1, &m_interface->m_api[0].adapters[1]), 1);
        delete d;
        // The adapters were written straight into their slots, so the api is marked available and
        // their number is set by hand.
        m_interface->m_api[0].bAvailable = 1;
        m_interface->m_api[0].nAdapters = 2;
        m_interface->m_nApi = 0;
        // Filled by position, so a change in the order of the fields shifts every value. The start
        // is adapter 0 at 800 x 600, 32-bit display, 16-bit depth buffer, 32-bit textures, filter
        // 3 (trilinear), with 50 as the gamma.
        m_interface->m_displayConfig = {0, 800, 600, 0, 32, 16, 32, 3, 0, 50, 50, 50};
        strcpy(m_interface->m_szConfigFile, "Cfg\\render.cfg");
        // The lists the cases count on.
        const tRenderAdapter& beta = m_interface->m_api[0].adapters[1];
        // Checks the made-up hardware itself. If enumeration began to give Beta a window or a
        // 32-bit list, the cases below would fail for reasons that have nothing to do with the
        // box.
        ASSERT_NE(m_interface->m_api[0].adapters[0].windowed.pfDisplay, 0);
        ASSERT_EQ(beta.windowed.pfDisplay, 0);
        ASSERT_EQ(beta.display32.pfDisplay, 0);
        ASSERT_EQ(LegacyFilterLevel(beta.caps), 2);
        g_reset = tReset();
        m_savedReset = cOptions::s_resetRender;
        // Accept writes the bindings into this global table, so a copy of the whole table is kept
        // for TearDown.
        memcpy(m_savedActions, g_keyActions, sizeof m_savedActions);
        cOptions::s_resetRender = StubReset;
        // The live gamma starts at the same 50 as the configuration, so the two agree before a
        // slider moves.
        render->SetGammaI(50);
    }
    void TearDown() override
    {
        cOptions::s_resetRender = m_savedReset;
        memcpy(g_keyActions, m_savedActions, sizeof m_savedActions);
        // The global is turned back before the interface it points to is destroyed; in the other
        // order it would point to freed memory for a while.
        renderInterface = m_savedInterface;
        m_interface.reset();
        DialogFixture::TearDown();
    }
    // The box over an opener of the given id; the opener records what it is handed.
    cOptions* Open(int openerId = 1137, int inGame = 0)
    {
        // Each call makes a new opener and forgets the last one. A test that opens the box
        // repeatedly closes the old opener first, or it stays in the host's list.
        m_opener = OpenRecording();
        // Set before the box exists. Accept after a mode change chooses the command that recreates
        // the opener by this id, for example 548 for 1137.
        m_opener->m_id = openerId;
        const char* kTraceName = "Options::Open";
        cOptions* box = SNEW cOptions(m_opener);
        box->CreateDlg(inGame);
        Settle();
        return box;
    }
    // The cast is unchecked, so the id must name a combo box on the given page. Pages other than
    // Video have to be named.
    cComboBox* Combo(cOptions* box, int id, int page = cOptions::kVideoId)
    {
        return static_cast<cComboBox*>(box->PageChild(page, id));
    }
    // The tab of a page is clicked, so that page is shown.
    void ShowPage(cOptions* box, const char* tab)
    {
        // Tabs are found by caption, compared as text. A caption that matches no tab clicks
        // nothing, and the page shown before stays.
        cTabControl* tabs = static_cast<cTabControl*>(box->FindChildrenWithId(cOptions::kTabsId));
        for (int i = 0; i < tabs->m_tabCount; ++i)
            if (static_cast<cButton*>(tabs->TabAt(i))->m_caption == std::string(tab))
                ClickAt(tabs->TabAt(i));
        Deliver();
    }
    std::string Text(cOptions* box, int id, int page = cOptions::kVideoId) { return Combo(box, id, page)->GetComboText(); }
    std::vector<std::string> Items(cOptions* box, int id)
    {
        // The texts are copied out, so a result stays good when a later pick refills the list.
        std::vector<std::string> out;
        cListBox* list = Combo(box, id)->GetList();
        for (int i = 0; i < list->GetListLines(); ++i)
            out.push_back(list->GetTextItem(i));
        return out;
    }
    // Picks an item the way a click in the open list does: through the list, then delivered.
    void Pick(cOptions* box, int id, int item, int page = cOptions::kVideoId)
    {
        // Selecting posts the combo's command, and Deliver then runs it with whatever further
        // commands it sets off. After Pick the page has settled, and Codes() can tell what passed
        // through.
        Combo(box, id, page)->GetList()->SelectItem(item);
        Deliver();
    }
    // Compares addresses and never looks into the window, so it may be asked about a dialog the
    // host has already deleted.
    bool IsOpen(cWnd* w)
    {
        for (int i = 0; i < m_host->GetOpenCount(); ++i)
            if (m_host->DialogAt(i) == w)
                return true;
        return false;
    }
    std::string RenderCfg()
    {
        for (const auto& e : std::filesystem::recursive_directory_iterator(m_dir.File("")))
            if (e.path().filename() == "render.cfg")
            {
                std::ifstream in(e.path());
                std::stringstream s;
                s << in.rdbuf();
                return s.str();
            }
        return "<none>";
    }
    std::unique_ptr<cRenderInterface> m_interface;
    cRenderInterface* m_savedInterface = nullptr;
    int (*m_savedReset)(int, const tDisplayConfig*) = nullptr;
    cRecordingDialog* m_opener = nullptr;
    tKeyAction m_savedActions[kKeyActionCount];
};
} // namespace

// Both forms are compared as whole lists, so a page that is missing, added or moved fails. In game
// the one difference is that 905 is left out.
TEST_F(LegacyOptions, PagesChainInTabOrderWithoutGameplayInGame)
{
    struct tCase
    {
        int inGame;
        std::vector<int> pages;
    } cases[] = {
        {0, {901, 902, 903, 909, 904, 905, 1097}},
        {1, {901, 902, 903, 909, 904, 1097}},
    };
    for (const tCase& c : cases)
    {
        cOptions* box = Open(1137, c.inGame);
        cTabControl* tabs = static_cast<cTabControl*>(box->FindChildrenWithId(cOptions::kTabsId));
        ASSERT_NE(tabs, nullptr);
        std::vector<int> pages;
        for (cWnd* p = tabs->m_firstPage; p; p = p->m_nextSibling)
            pages.push_back(p->m_id);
        EXPECT_EQ(pages, c.pages) << c.inGame;
        // The box opens on the Video page, the first in the chain.
        EXPECT_EQ(tabs->m_page->m_id, cOptions::kVideoId);
        EXPECT_EQ(tabs->m_tabCount, int(c.pages.size()));
        float x, y;
        box->GetGlobalPos(&x, &y);
        // The place a centred 545 x 402 box gets on a 640 x 480 screen: (640 - 545) / 2 = 47 after
        // the fraction is dropped, and (480 - 402) / 2 = 39.
        EXPECT_EQ(x, 47.0f);
        EXPECT_EQ(y, 39.0f);
        Press(box, "Cancel");
        EXPECT_FALSE(IsOpen(box));
        // Cancel closes the box but leaves its opener, which has to go before the next form is
        // opened.
        Post(m_opener, UI_CMD_CLOSE);
        Deliver();
    }
}

TEST_F(LegacyOptions, VideoPageShowsTheCurrentConfiguration)
{
    cOptions* box = Open();
    EXPECT_EQ(Text(box, cOptions::kAdapterId), "Alpha");
    EXPECT_EQ(Items(box, cOptions::kAdapterId), (std::vector<std::string>{"Alpha", "Beta"}));
    EXPECT_EQ(Text(box, cOptions::kDepthId), "32");
    EXPECT_EQ(Text(box, cOptions::kResolutionId), "800x600");
    // 800x600 is the second of Alpha's three sizes, hence item 1.
    EXPECT_EQ(Combo(box, cOptions::kResolutionId)->GetList()->GetSelectedItem(), 1);
    EXPECT_EQ(Text(box, cOptions::kZBufferId), "16");
    EXPECT_EQ(Text(box, cOptions::kTextureId), "32");
    EXPECT_EQ(Text(box, cOptions::kFilterId), "trilinear");
    // An item's place in this list is the value of nFilter: 0 none, 1 point, 2 bilinear, 3
    // trilinear. Inserting an item would change what stored configurations mean.
    EXPECT_EQ(Items(box, cOptions::kFilterId),
              (std::vector<std::string>{"none", "point", "bilinear", "trilinear"}));
    EXPECT_EQ(box->PageChild(cOptions::kVideoId, cOptions::kGammaId)->m_state, 0);
    EXPECT_EQ(static_cast<cSlider*>(box->PageChild(cOptions::kVideoId, cOptions::kGammaId))->GetRirar(), 50);
    // Making the page posted nothing.
    EXPECT_TRUE(Codes().empty());
}

TEST_F(LegacyOptions, AnAdapterWithoutWindowOrRampLocksThemAndLowersTheFilter)
{
    cOptions* box = Open();
    // Item 1 is Beta, which lacks a window, a gamma ramp and a 32-bit list. One pick therefore has
    // to correct several other controls.
    Pick(box, cOptions::kAdapterId, 1);
    // The codes are checked for presence and not for order, so the chain may be rearranged as long
    // as every refill still happens.
    const std::vector<int> chain = Codes();
    // The adapter, the unchecked window, the depth with its three refills, the filter.
    for (int code : {502, 505, 503, 504, 551, 552, 539})
        EXPECT_NE(std::find(chain.begin(), chain.end(), code), chain.end()) << code;
    EXPECT_EQ(box->m_config.nAdapter, 1);
    cCheckButton* windowed = static_cast<cCheckButton*>(box->PageChild(cOptions::kVideoId, cOptions::kWindowedId));
    EXPECT_EQ(windowed->GetCheck(), 0);
    // State 3 is the locked state; on Alpha the gamma slider of the same page has state 0.
    EXPECT_EQ(windowed->m_state, 3);
    EXPECT_EQ(box->PageChild(cOptions::kVideoId, cOptions::kBrightnessId)->m_state, 3);
    EXPECT_EQ(Items(box, cOptions::kDepthId), std::vector<std::string>{"16"});
    EXPECT_EQ(box->m_config.nBppDisplay, 16);
    EXPECT_EQ(Items(box, cOptions::kResolutionId), (std::vector<std::string>{"640x480", "800x600"}));
    // 800x600 is in Beta's list too, so the chosen resolution survives the change of adapter.
    EXPECT_EQ(Text(box, cOptions::kResolutionId), "800x600");
    // The start was trilinear, 3. Beta's level is 2, so the choice is lowered to the best it can
    // do instead of being dropped to none.
    EXPECT_EQ(Text(box, cOptions::kFilterId), "bilinear");
    EXPECT_EQ(box->m_config.nFilter, 2);
}

TEST_F(LegacyOptions, WindowedLocksTheDepthAndListsTheWindowModes)
{
    cOptions* box = Open();
    ClickAt(box->PageChild(cOptions::kVideoId, cOptions::kWindowedId));
    Deliver();
    EXPECT_EQ(box->m_config.bWindowed, 1);
    EXPECT_EQ(box->PageChild(cOptions::kVideoId, cOptions::kDepthId)->m_state, 3);
    // In a window the depth is not the player's to choose, so the locked combo shows a word in
    // place of a number.
    EXPECT_EQ(Text(box, cOptions::kDepthId), "default");
    const tRenderDisplay& w = m_interface->m_api[0].adapters[0].windowed;
    // Without this an empty list would equal a count of 0 and the next check would prove nothing.
    ASSERT_GT(w.nModes, 0);
    EXPECT_EQ(int(Items(box, cOptions::kResolutionId).size()), w.nModes);
    // The box points at the adapter's own mode list and holds no copy, so the interface must live
    // as long as the box.
    EXPECT_EQ(box->m_modeList, &w);
}

TEST_F(LegacyOptions, ADepthWithoutTheResolutionTakesItsLastMode)
{
    // Set before the box opens, since the box works on its own copy of the configuration. Beta has
    // no 1024x768, so nothing matches and the last entry of its list, 800x600, is taken.
    m_interface->m_displayConfig.nWidth = 1024;
    m_interface->m_displayConfig.nHeight = 768;
    cOptions* box = Open();
    Pick(box, cOptions::kAdapterId, 1);
    EXPECT_EQ(Text(box, cOptions::kResolutionId), "800x600");
    EXPECT_EQ(box->m_config.nWidth, 800);
    EXPECT_EQ(box->m_config.nHeight, 600);
}

// A filter is not part of the mode. Accept passes it to the shared configuration, the renderer and
// the file without calling the reset hook, and the opener is left alone.
TEST_F(LegacyOptions, AcceptWithTheSameModeValidatesAndWritesTheConfiguration)
{
    cOptions* box = Open();
    Pick(box, cOptions::kFilterId, 1);
    EXPECT_EQ(box->m_config.nFilter, 1);
    Press(box, "Accept");
    EXPECT_EQ(g_reset.calls, 0);
    EXPECT_EQ(m_interface->m_displayConfig.nFilter, 1);
    EXPECT_EQ(render->m_config.nMinFilter, 1);
    EXPECT_NE(RenderCfg().find("FILTER = 1"), std::string::npos) << RenderCfg();
    EXPECT_FALSE(IsOpen(box));
    EXPECT_TRUE(IsOpen(m_opener));
}

TEST_F(LegacyOptions, AcceptWithANewModeRecreatesTheOpener)
{
    // Opener ids and the command each one is recreated by. 77 is an id the box does not know: the
    // mode still changes, but no command is sent and the opener stays open.
    struct tCase
    {
        int opener;
        int recreate;
    } cases[] = {{1137, 548}, {1138, 549}, {1229, 550}, {77, 0}};
    for (const tCase& c : cases)
    {
        // The count and the size are put back for every round, because the round before counted a
        // call and left 640 x 480 in the interface. Without that, picking 640x480 would be no
        // change.
        g_reset = tReset();
        m_interface->m_displayConfig.nWidth = 800;
        m_interface->m_displayConfig.nHeight = 600;
        cOptions* box = Open(c.opener);
        Pick(box, cOptions::kResolutionId, 0);
        // Throws away the codes of the pick, so that what is read later comes from Accept alone.
        Codes();
        Press(box, "Accept");
        EXPECT_EQ(g_reset.calls, 1) << c.opener;
        EXPECT_EQ(g_reset.asked.nWidth, 640);
        EXPECT_EQ(g_reset.asked.nHeight, 480);
        EXPECT_FALSE(IsOpen(box));
        EXPECT_EQ(IsOpen(m_opener), c.recreate == 0) << c.opener;
        const std::vector<int> codes = Codes();
        // The sum over all three commands shows that exactly one was sent, or none for 77; the
        // check after it shows that it was the right one.
        EXPECT_EQ(std::count(codes.begin(), codes.end(), 548) + std::count(codes.begin(), codes.end(), 549) +
                      std::count(codes.begin(), codes.end(), 550),
                  c.recreate ? 1 : 0);
        if (c.recreate)
        {
            EXPECT_NE(std::find(codes.begin(), codes.end(), c.recreate), codes.end()) << c.opener;
        }
        EXPECT_NE(RenderCfg().find("WIDTH = 640"), std::string::npos) << RenderCfg();
        // True only for 77, whose opener was not recreated. It is closed so that it does not lie
        // under the next round's dialogs.
        if (IsOpen(m_opener))
        {
            Post(m_opener, UI_CMD_CLOSE);
            Deliver();
        }
    }
}

// The order matters to the player: the options box stays open under the message until its Ok, and
// nothing of the refused mode reaches the shared configuration or the file.
TEST_F(LegacyOptions, AFailedModeShowsItsBoxAndItsOkClosesTheOptions)
{
    g_reset.result = 0;
    cOptions* box = Open();
    // Item 2 is 1024x768, a real change from 800x600, so the hook is called and answers 0.
    Pick(box, cOptions::kResolutionId, 2);
    Press(box, "Accept");
    EXPECT_EQ(g_reset.calls, 1);
    EXPECT_TRUE(IsOpen(box));
    EXPECT_EQ(box->m_pending, cOptions::kPendingModeFailed);
    cDialog* message = Top();
    ASSERT_NE(message, box);
    EXPECT_NE(Texts(message).find("New video mode failed"), std::string::npos);
    EXPECT_EQ(m_interface->m_displayConfig.nWidth, 800);
    EXPECT_EQ(RenderCfg(), "<none>");
    Press(message, "Ok");
    Deliver();
    // The message's Ok closes the options as well. The opener stays, although 1137 would have been
    // recreated had the mode worked.
    EXPECT_FALSE(IsOpen(box));
    EXPECT_TRUE(IsOpen(m_opener));
}

TEST_F(LegacyOptions, CancelUndoesTheLiveGamma)
{
    cOptions* box = Open();
    // Read before the slider moves, as the value Cancel has to bring back.
    const float neutral = render->m_gamma[0];
    cSlider* gamma = static_cast<cSlider*>(box->PageChild(cOptions::kVideoId, cOptions::kGammaId));
    gamma->SetRirar(90);
    Deliver();
    // Moving the slider changes the box's own copy and the renderer at once. The shared
    // configuration is left at 50, which the last check of this test confirms.
    EXPECT_EQ(box->m_config.nGamma, 90);
    EXPECT_NE(render->m_gamma[0], neutral);
    Press(box, "Cancel");
    EXPECT_FALSE(IsOpen(box));
    EXPECT_EQ(render->m_gamma[0], neutral);
    EXPECT_EQ(m_interface->m_displayConfig.nGamma, 50);
}

// Goes through the function the menu calls, not the fixture's Open, and shows that the in-game
// flag reaches the box.
TEST_F(LegacyOptions, TheOpenerBuildsTheBox)
{
    cRecordingDialog* opener = OpenRecording();
    OpenLegacyOptions(opener, 1);
    Settle();
    cDialog* top = Top();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->m_id, cOptions::kId);
    EXPECT_EQ(static_cast<cOptions*>(top)->m_inGame, 1);
}

TEST_F(LegacyOptions, AnotherDriverRefillsTheCardsAndAcceptSwitchesAndSaves)
{
    ASSERT_GE(m_sound->DriverCount(), 2);
    cOptions* box = Open();
    ShowPage(box, "Audio");
    EXPECT_EQ(box->Page(cOptions::kAudioId)->m_visible, 1);
    EXPECT_EQ(m_sound->CurrentDriver(), 1);
    Pick(box, cOptions::kDriverId, 2, cOptions::kAudioId);
    const std::vector<int> codes = Codes();
    EXPECT_NE(std::find(codes.begin(), codes.end(), 575), codes.end());
    EXPECT_EQ(box->m_sound.Driver, 2);
    // Card numbers belong to a driver, so the old choice has no meaning under a new one and the
    // first card is taken.
    EXPECT_EQ(box->m_sound.Device, 0);
    cListBox* cards = Combo(box, cOptions::kCardId, cOptions::kAudioId)->GetList();
    ASSERT_EQ(cards->GetListLines(), m_sound->DeviceCount(2));
    EXPECT_STREQ(cards->GetTextItem(0), m_sound->DeviceName(2, 0));
    // The driver is heard only after Accept.
    EXPECT_EQ(m_sound->CurrentDriver(), 1);
    Press(box, "Accept");
    EXPECT_FALSE(IsOpen(box));
    EXPECT_EQ(m_sound->CurrentDriver(), 2);
    EXPECT_EQ(m_sound->m_settings.Driver, 2);
}

TEST_F(LegacyOptions, AVolumeReleasePreviewsOnlyAChangedSlider)
{
    // The recording driver has to be the one in use before the box opens; its list of calls is
    // what the lambda below counts.
    ASSERT_EQ(m_sound->UseDriver(2, 0, 44100), 1);
    cRecordingDriver* driver = cRecordingDriver::s_last;
    ASSERT_NE(driver, nullptr);
    cOptions* box = Open();
    ShowPage(box, "Audio");
    // The music slider previews nothing: what a click on it plays is the slider's own sound,
    // the measure for the weapons slider's click.
    auto plays = [&](int id, bool onThumb) {
        cSlider* s = static_cast<cSlider*>(box->PageChild(cOptions::kAudioId, id));
        int x, y;
        // A click on the thumb leaves the value as it was. A click 3 pixels inside the right end,
        // at half height, moves it. The check in this lambda makes sure that each click did what
        // its case assumes.
        if (onThumb)
            CentreOf(s->m_thumb, &x, &y);
        else
        {
            float gx, gy;
            s->GetGlobalPos(&gx, &gy);
            x = int(gx + s->m_width - 3), y = int(gy + s->m_height / 2);
        }
        // Cleared just before the click, so that the sounds of opening the box and changing pages
        // are not counted.
        driver->Clear();
        const int before = s->GetRirar();
        Click(x, y);
        Deliver();
        EXPECT_EQ(s->GetRirar() != before, !onThumb) << id;
        return driver->Calls("Play").size();
    };
    EXPECT_EQ(plays(cOptions::kWeaponsId, true), plays(cOptions::kMusicId, true));
    EXPECT_EQ(box->m_tracking, 1);
    // If the click on the music slider plays n sounds, the one on the weapons slider must play n +
    // 1: the slider's own and one preview. The thumb clicks above, which change nothing, must come
    // out equal.
    EXPECT_EQ(plays(cOptions::kWeaponsId, false), plays(cOptions::kMusicId, false) + 1);
    EXPECT_EQ(box->m_sound.ShootGain,
              static_cast<cSlider*>(box->PageChild(cOptions::kAudioId, cOptions::kWeaponsId))->GetRirar());
}

TEST_F(LegacyOptions, AudioDefaultsResetEveryVolumeAndCancelKeepsTheDriver)
{
    cOptions* box = Open();
    ShowPage(box, "Audio");
    for (int id : {cOptions::kMusicId, cOptions::kGeneralId, cOptions::kFxId, cOptions::kWeaponsId})
    {
        // Every volume is first moved to 3, so the button has something to undo.
        static_cast<cSlider*>(box->PageChild(cOptions::kAudioId, id))->SetRirar(3);
        Deliver();
    }
    Press(box, "Default Settings");
    tSoundSettings defaults = m_sound->m_settings;
    GetDefaultSoundSettings(&defaults);
    // The two arrays go by index: the slider ids[i] must show values[i].
    const int ids[] = {cOptions::kMusicId, cOptions::kGeneralId, cOptions::kFxId, cOptions::kWeaponsId};
    const int values[] = {defaults.MusicGain, defaults.Gain, defaults.FxGain, defaults.ShootGain};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(static_cast<cSlider*>(box->PageChild(cOptions::kAudioId, ids[i]))->GetRirar(), values[i]) << ids[i];
    Press(box, "Cancel");
    EXPECT_FALSE(IsOpen(box));
    EXPECT_EQ(m_sound->CurrentDriver(), 1);
}

TEST_F(LegacyOptions, TheMouseIsWrittenAtOnceAndCancelKeepsIt)
{
    cTestProfile& saved = Saved();
    saved.m_profile.controls.mouseSensitivityX = 50;
    saved.m_profile.controls.mouseSensitivityY = 50;
    cOptions* box = Open();
    ShowPage(box, "Mouse");
    static_cast<cSlider*>(box->PageChild(cOptions::kMouseId, cOptions::kSensitivityXId))->SetRirar(80);
    Deliver();
    // Already in the profile although Accept has not been pressed. This page differs from Video,
    // where Cancel undoes the change.
    EXPECT_EQ(saved.m_profile.controls.mouseSensitivityX, 80);
    // The test's clicks go where they are aimed only at the neutral curve.
    g_input->SetSensitivity(50, 50);
    Press(box, "Cancel");
    EXPECT_FALSE(IsOpen(box));
    EXPECT_EQ(saved.m_profile.controls.mouseSensitivityX, 80);
    // Default Settings on the page also acts at once, Cancel or not.
    box = Open();
    ShowPage(box, "Mouse");
    EXPECT_EQ(static_cast<cSlider*>(box->PageChild(cOptions::kMouseId, cOptions::kSensitivityXId))->GetRirar(), 80);
    // The command is handed to the box directly, so it has acted by the time HandleEvent returns
    // and no click depends on the mouse curve.
    tEvent defaults = CommandEvent(127, box);
    box->HandleEvent(&defaults);
    EXPECT_EQ(saved.m_profile.controls.mouseSensitivityX, 50);
    EXPECT_EQ(static_cast<cSlider*>(box->PageChild(cOptions::kMouseId, cOptions::kSensitivityXId))->GetRirar(), 50);
    Press(box, "Cancel");
    EXPECT_FALSE(IsOpen(box));
    EXPECT_EQ(saved.m_profile.controls.mouseSensitivityX, 50);
}

// The level runs against the slider in steps of 20: level = 5 - value / 20, so 100 gives 0, 40
// gives 3 and 0 gives 5. Levels 2 and 3 share the word "medium", so the text alone does not tell
// the level.
TEST_F(LegacyOptions, TheDetailSliderNamesAndStoresItsLevel)
{
    struct tCase
    {
        int value;
        const char* text;
        int level;
    } cases[] = {{100, "very high", 0}, {80, "high", 1}, {60, "medium", 2}, {40, "medium", 3},
                 {20, "low", 4},        {0, "very low", 5}};
    cTestProfile& saved = Saved();
    for (const tCase& c : cases)
    {
        // Put back each round, because the Accept of the round before stored its own level. Level
        // 2 opens at (5 - 2) x 20 = 60.
        saved.m_profile.options.characterDetail = 2;
        cOptions* box = Open();
        ShowPage(box, "Settings");
        cSlider* detail = static_cast<cSlider*>(box->PageChild(cOptions::kSettingsId, cOptions::kDetailId));
        EXPECT_EQ(detail->GetRirar(), 60);
        detail->SetRirar(c.value);
        Deliver();
        EXPECT_STREQ(static_cast<cStaticText*>(box->PageChild(cOptions::kSettingsId, cOptions::kDetailTextId))->m_text,
                     c.text)
            << c.value;
        Press(box, "Accept");
        EXPECT_FALSE(IsOpen(box));
        EXPECT_EQ(saved.m_profile.options.characterDetail, c.level) << c.value;
        Post(m_opener, UI_CMD_CLOSE);
        Deliver();
    }
}

TEST_F(LegacyOptions, GameplayAcceptStoresTheChoicesAndTheLockAsksForItsPassword)
{
    cTestProfile& saved = Saved();
    // Starting values that differ from the item 0 picked at the end, so that Accept visibly stores
    // something.
    saved.m_profile.options.aimingMode = 2;
    saved.m_profile.options.ragdollDamage = 1;
    cOptions* box = Open();
    ShowPage(box, "Gameplay");
    EXPECT_EQ(Text(box, cOptions::kAimingId, cOptions::kGameplayId), "Faded gunsights");
    EXPECT_EQ(Text(box, cOptions::kDamageId, cOptions::kGameplayId), "Physics");
    // Without a stored lock the settings open at once.
    Press(box->Page(cOptions::kGameplayId), "Parental Lock");
    ASSERT_NE(Top(), box);
    EXPECT_EQ(Top()->m_id, cDlgViolence::kId);
    EXPECT_EQ(box->m_pending, cOptions::kPendingNone);
    Press(Top(), "Cancel");
    // With one, the password check comes first and its yes opens them.
    char lock[16];
    // What is stored is the text LegacyLockText makes from the password. Typing "abc" into the
    // check has to match it.
    LegacyLockText("abc", lock);
    SetRegVal(HKEY_LOCAL_MACHINE, PARENTAL_REGISTRY_KEY, "Lock", REG_SZ, lock);
    Press(box->Page(cOptions::kGameplayId), "Parental Lock");
    // While the check is open the box remembers what it is waiting for, so that the answer, when
    // it comes, opens the lock settings.
    EXPECT_EQ(box->m_pending, cOptions::kPendingPassword);
    cDialog* check = Top();
    TypeInto(check->FindChildrenWithId(cDlgPasswordCheck::kLineId), "abc");
    Press(check, "Ok");
    Deliver();
    EXPECT_EQ(Top()->m_id, cDlgViolence::kId);
    Press(Top(), "Cancel");

    Pick(box, cOptions::kAimingId, 0, cOptions::kGameplayId);
    Pick(box, cOptions::kDamageId, 0, cOptions::kGameplayId);
    Press(box, "Accept");
    EXPECT_FALSE(IsOpen(box));
    EXPECT_EQ(saved.m_profile.options.aimingMode, 0);
    EXPECT_EQ(saved.m_profile.options.ragdollDamage, 0);
}

TEST_F(LegacyOptions, ASkinRecoloursThePreviewAndAcceptRecreatesTheMenu)
{
    cTestProfile& saved = Saved();
    saved.m_profile.options.menuAppearance = 0;
    saved.m_profile.options.menuSkin = 0;
    cOptions* box = Open(1137);
    ShowPage(box, "Skin");
    cWnd* panel = box->PageChild(cOptions::kSkinId, 1090);
    ASSERT_NE(panel, nullptr);
    Pick(box, cOptions::kSkinComboId, 1, cOptions::kSkinId);
    // The preview panel takes the colour of the picked skin, 1, while the box itself still draws
    // in that of skin 0. The choice is only a preview until Accept.
    EXPECT_EQ(panel->m_tints[0], m_host->GetColor(2, 1));
    EXPECT_EQ(box->GetColor(2, -1), m_host->GetColor(2, 0));
    // Empties the record of codes, so the ones found below were sent by Accept.
    Codes();
    Press(box, "Accept");
    EXPECT_EQ(saved.m_profile.options.menuAppearance, 1);
    const std::vector<int> codes = Codes();
    // Changing the skin alone sends 546 and not 547. The opener is recreated through 548, the same
    // command a new video mode uses for 1137.
    EXPECT_NE(std::find(codes.begin(), codes.end(), 546), codes.end());
    EXPECT_EQ(std::find(codes.begin(), codes.end(), 547), codes.end());
    EXPECT_NE(std::find(codes.begin(), codes.end(), 548), codes.end());
    EXPECT_FALSE(IsOpen(box));
    EXPECT_FALSE(IsOpen(m_opener));
}

// Two hundred openings, each through a page switch, a skin and a font choice and Cancel, leave
// the allocator as the first one left it and the shader count where it was before the first.
TEST_F(LegacyOptions, RepeatedOpeningsLeaveAllocatorAndShadersBalanced)
{
    // Taken before anything is opened, so even shaders left behind by the first opening would
    // show.
    const int shaders = m_shaders->GetShadersCount();
    auto opening = [&]
    {
        cOptions* box = Open();
        ShowPage(box, "Skin");
        Pick(box, cOptions::kSkinComboId, 3, cOptions::kSkinId);
        Pick(box, cOptions::kFontComboId, 2, cOptions::kSkinId);
        Press(box, "Cancel");
        Post(m_opener, UI_CMD_CLOSE);
        Deliver();
        Commands();
        // Inside a lambda a failed ASSERT leaves the lambda and not the test, so the loop below
        // would still go on.
        ASSERT_EQ(m_host->GetOpenCount(), 0);
    };
    // One opening comes before the memory is measured, so that whatever is allocated once and then
    // kept does not count as a loss.
    opening();
    EXPECT_EQ(m_shaders->GetShadersCount(), shaders);
    SetMemoryStatistics(1);
    const int64_t before = GetMemoryStatistics().m_total;
    for (int round = 0; round < 200; ++round)
    {
        opening();
        // Compared after every round and not just at the end, so a failure names the round in
        // which the total first moved.
        ASSERT_EQ(GetMemoryStatistics().m_total, before) << round;
    }
    SetMemoryStatistics(0);
    EXPECT_EQ(m_shaders->GetShadersCount(), shaders);
}

// A key bound by a double click on its cell, taken from the cell where it was, refused when the
// game keeps it, and written to the profile and the key actions on Accept.
TEST_F(LegacyOptions, AKeyBindsByDoubleClickAndLeavesItsOldCell)
{
    cTestProfile& saved = Saved();
    for (int r = 0; r < kKeyActionCount; ++r)
    {
        // -1 is an unbound cell, shown as "none". With every cell cleared, K is bound in one place
        // and its move can be followed.
        saved.m_profile.controls.primaryKeys[r] = -1;
        saved.m_profile.controls.secondaryKeys[r] = -1;
    }
    const int k = 0x25; // the K key
    // Columns 1 and 2 of the list are the primary and the secondary key, so this one shows in row
    // 2, column 2.
    saved.m_profile.controls.secondaryKeys[2] = k;
    cOptions* box = Open();
    ShowPage(box, "Keys");
    cListMulti* list = static_cast<cListMulti*>(box->PageChild(cOptions::kKeysId, cOptions::kKeyListId));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetRowCount(), kKeyActionCount);
    const std::string kName = g_input->GetKeyName(k);
    EXPECT_EQ(list->GetCellText(2, 2), kName);
    EXPECT_STREQ(list->GetCellText(0, 1), "none");
    float gx, gy;
    list->GetGlobalPos(&gx, &gy);
    // The first row's first key cell, under the title-less list's first line.
    const int x = int(gx + 210 + 60), y = int(gy + 10);
    // Two clicks on one spot with no Deliver between them make the double click that starts the
    // capture.
    UiFixture::Click(x, y);
    UiFixture::Click(x, y);
    Deliver();
    Tap(SDL_SCANCODE_1); // kept by the game: still waiting
    Deliver();
    EXPECT_STREQ(list->GetCellText(0, 1), "none");
    Tap(SDL_SCANCODE_K);
    Deliver();
    EXPECT_EQ(list->GetCellText(0, 1), kName);
    // A key has one place. Binding K to row 0 empties the cell it came from, and Accept stores
    // that as -1.
    EXPECT_STREQ(list->GetCellText(2, 2), "none");
    Press(box, "Accept");
    EXPECT_FALSE(IsOpen(box));
    EXPECT_EQ(saved.m_profile.controls.primaryKeys[0], k);
    EXPECT_EQ(saved.m_profile.controls.secondaryKeys[2], -1);
    // Accept also updates the table the running game reads, so the new key works without a
    // restart.
    EXPECT_EQ(g_keyActions[0].m_key1, k);
}

// The Keys page as a player meets it across a restart: a real profile file, Enter on the first
// row captures under the blinking cursor, a key the game keeps is refused, a free key binds,
// Accept writes the file; the profile read back from the file (as the next start reads it) holds
// the key and the page opened over it shows it.
TEST_F(LegacyOptions, ARebindOnTheKeysPageOutlivesARestart)
{
    // The directory is made first, because the profile is saved into it.
    std::filesystem::create_directories(m_dir.File("user/Save"));
    cProfile written;
    written.CreateNewProfile("keys");
    ASSERT_EQ(written.Save(nullptr), 1);
    const std::string file = written.fileName;
    // Clears the global on every way out, a failed ASSERT included. Otherwise g_profile would
    // still point at a profile that the unique_ptr has destroyed.
    struct tForget
    {
        ~tForget() { g_profile = nullptr; }
    } forget;
    auto loaded = std::make_unique<cProfile>();
    ASSERT_EQ(loaded->Load(file.c_str()), 1);
    g_profile = loaded.get();
    const int j = 0x24; // the J key
    // J must not be a primary key already. If it were, binding it would empty a second cell and
    // the comparison at the end would fail.
    for (int r = 0; r < kKeyActionCount; ++r)
        ASSERT_NE(g_profile->controls.primaryKeys[r], j) << r;
    // A copy, since the profile it comes from is destroyed before the comparison.
    const tProfileControls before = g_profile->controls;

    cOptions* box = Open();
    ShowPage(box, "Keys");
    cInputList* list =
        dynamic_cast<cInputList*>(box->PageChild(cOptions::kKeysId, cOptions::kKeyListId));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->IsUnavailable(1), 1); // Escape
    EXPECT_EQ(list->IsUnavailable(0x03), 1); // the digit 2
    // A click picks the first row; Enter on it captures that row's key.
    float gx, gy;
    list->GetGlobalPos(&gx, &gy);
    UiFixture::Click(int(gx + 60), int(gy + 10));
    Deliver();
    EXPECT_EQ(list->GetSelectedItem(), 0);
    Tap(SDL_SCANCODE_RETURN);
    Deliver();
    ASSERT_EQ(list->m_capturing, 1);
    // Cells are numbered row by row, so the remainder by the column count is the column; 1 is the
    // primary key.
    EXPECT_EQ(list->m_captureCell % list->m_columns, 1);
    // The cursor blinks while it waits.
    std::set<int> phases;
    // Both phases have to turn up somewhere in six draws, 200 apart. Collecting them in a set
    // leaves open which comes first.
    for (int i = 0; i < 6; ++i)
    {
        Frame(200);
        list->Draw();
        phases.insert(list->m_cursorVisible);
    }
    EXPECT_EQ(phases, (std::set<int>{0, 1}));
    Tap(SDL_SCANCODE_2); // kept by the game: refused, still waiting
    Deliver();
    EXPECT_EQ(list->m_capturing, 1);
    EXPECT_NE(list->m_primaryKeysShown[0], 0x03);
    Tap(SDL_SCANCODE_J);
    Deliver();
    EXPECT_EQ(list->m_capturing, 0);
    EXPECT_EQ(list->GetCellText(0, 1), std::string(g_input->GetKeyName(j)));
    Press(box, "Accept");
    EXPECT_FALSE(IsOpen(box));

    // The restart: nothing of this run's profile object is kept.
    g_profile = nullptr;
    // The pointer was cleared in the line above because this assignment destroys the old profile.
    // From here on the values can only have come from the file.
    loaded = std::make_unique<cProfile>();
    ASSERT_EQ(loaded->Load(file.c_str()), 1);
    g_profile = loaded.get();
    // Only the rebound cell changed; the refused digit went nowhere.
    EXPECT_EQ(g_profile->controls.primaryKeys[0], j);
    for (int r = 1; r < kKeyActionCount; ++r)
        EXPECT_EQ(g_profile->controls.primaryKeys[r], before.primaryKeys[r]) << r;
    for (int r = 0; r < kKeyActionCount; ++r)
        EXPECT_EQ(g_profile->controls.secondaryKeys[r], before.secondaryKeys[r]) << r;
    box = Open();
    ShowPage(box, "Keys");
    list = dynamic_cast<cInputList*>(box->PageChild(cOptions::kKeysId, cOptions::kKeyListId));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->m_primaryKeysShown[0], j);
    EXPECT_EQ(list->GetCellText(0, 1), std::string(g_input->GetKeyName(j)));
    Press(box, "Cancel");
    EXPECT_FALSE(IsOpen(box));
}

// The Skin page's font samples: the ten pictures the build makes load, the samples show the
// host's font, choosing another font shows that font's pair, and closing the box gives all ten
// back (a shader nobody holds is gone).
TEST_F(LegacyOptions, TheSkinPageShowsTheFontSamples)
{
    ASSERT_EQ(m_shaders->ExecuteScript("Shaders\\legacy.script"), 1);
    const char* names[10] = {"basefontsample_a", "basefontsample_b", "font1sample_a",
                             "font1sample_b",    "font2sample_a",    "font2sample_b",
                             "font3sample_a",    "font3sample_b",    "font4sample_a",
                             "font4sample_b"};
    // None of the pictures may be loaded yet; a negative index means there is no such shader.
    // Otherwise their absence at the end would not show that the box gave them back.
    for (const char* name : names)
        ASSERT_LT(m_shaders->GetShaderIndex(name), 0) << name;
    cOptions* box = Open();
    std::set<int> slots;
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_GE(box->m_sampleShaders[i], 0) << names[i];
        EXPECT_EQ(box->m_sampleShaders[i], m_shaders->GetShaderIndex(names[i])) << names[i];
        slots.insert(box->m_sampleShaders[i]);
    }
    // Ten different slots, so no two samples share one shader by mistake.
    EXPECT_EQ(slots.size(), 10u);
    // The shader an image on the Skin page shows. -2 marks a missing control and cannot equal a
    // loaded shader, whose index is 0 or more.
    auto shown = [box](int id)
    {
        cWnd* image = box->PageChild(cOptions::kSkinId, id);
        return image ? image->m_tex.cell[0][0].shader : -2;
    };
    const int font = m_host->GetCurrentFontNo();
    // The names hold five pairs. Font 4 uses entries 8 and 9, so a larger number would read past
    // the end.
    ASSERT_GE(font, 0);
    ASSERT_LE(font, 4);
    EXPECT_EQ(shown(1133), m_shaders->GetShaderIndex(names[2 * font]));
    EXPECT_EQ(shown(1134), m_shaders->GetShaderIndex(names[2 * font + 1]));
    Pick(box, cOptions::kFontComboId, 3, cOptions::kSkinId);
    // The a half of the pair belongs to these four images and the b half to the four below. Font 3
    // is entries 6 and 7 of the names.
    for (int id : {1133, 1135, 1129, 1131})
        EXPECT_EQ(shown(id), m_shaders->GetShaderIndex("font3sample_a")) << id;
    for (int id : {1134, 1136, 1130, 1132})
        EXPECT_EQ(shown(id), m_shaders->GetShaderIndex("font3sample_b")) << id;
    Press(box, "Cancel");
    Deliver();
    EXPECT_FALSE(IsOpen(box));
    for (const char* name : names)
        EXPECT_LT(m_shaders->GetShaderIndex(name), 0) << name;
}

// The hidden menu on the test host: quotation files of its own (counted as the pieces between
// "#" lines, the last one lost without its "#"), the quotation chosen by the seeded generator,
// the fade in steps of at least 8 ms, "Menu On" with the profile dialog offered once a run, and
// the exit question saving the profile before the quit.
#include "DialogSupport.h"
#include "foundation/file/FileManager.h"
#include "menu/Menu.h"
#include "menu/Profile.h"
#include "menu/legacy/DlgHiddenMenu.h"
#include "menu/legacy/DlgMainMenu.h"
#include "menu/legacy/DlgProfile.h"
#include "menu/legacy/MessageBox.h"
#include "platform/Crt.h"
#include "ui/TextScrolling.h"

#include <filesystem>
#include <fstream>

using namespace legacytest;
namespace fs = std::filesystem;

namespace
{
class HiddenMenu : public DialogFixture
{
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        m_quotes = HomeFolder();
        m_offer = g_offerProfileDialog;
        m_flag = g_profileListShowFlag;
        memcpy(m_last, g_lastProfileFile, sizeof m_last);
    }
    void TearDown() override
    {
        g_offerProfileDialog = m_offer;
        g_profileListShowFlag = m_flag;
        memcpy(g_lastProfileFile, m_last, sizeof m_last);
        DialogFixture::TearDown();
    }
    void Quotations(const std::string& text)
    {
        WriteFile(m_quotes + "/Script/Others/Quat.txt", text);
        OwnHome();
    }
    cDlgHiddenMenu* Open()
    {
        const char* kTraceName = "HiddenMenu::Open";
        cDlgHiddenMenu* page = SNEW cDlgHiddenMenu(m_host);
        page->CreateDlg();
        Settle();
        return page;
    }
    void CloseAll()
    {
        for (int i = m_host->GetOpenCount() - 1; i >= 0; --i)
            Post(m_host->DialogAt(i), UI_CMD_CLOSE);
        Deliver();
        Commands();
    }
    static std::vector<std::string> Shown(const cDlgHiddenMenu* page)
    {
        std::vector<std::string> out;
        const tTextLine* n = page->m_pQuatText->m_firstNode;
        for (int i = 0; n && i < page->m_pQuatText->m_lineCount; ++i, n = n->next)
            out.push_back(n->text);
        return out;
    }
    std::string m_quotes;
    int m_offer = 1;
    int32_t m_flag = 1;
    char m_last[sizeof g_lastProfileFile] = {};
};
} // namespace

// The count and the quotation the seeded generator picks, for files with and without the last
// "#"; a quotation of several lines shows them all; no "#" line is ever shown.
TEST_F(HiddenMenu, QuotationsCountedAndChosen)
{
    struct tCase
    {
        const char* text;
        int count;
        std::vector<std::vector<std::string>> quotations;
    };
    const tCase cases[] = {
        {"Anchor\n#\nCompass\n#\nLantern\n#\n", 3, {{"Anchor"}, {"Compass"}, {"Lantern"}}},
        {"Anchor\r\n#\r\nCompass\r\n#\r\nLantern\r\n", 2, {{"Anchor"}, {"Compass"}}},
        {"one\ntwo\nthree\n#\nAcorn\n#\n", 2, {{"one", "two", "three"}, {"Acorn"}}},
        {"no separator at all\n", 0, {}},
        {"", 0, {}},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        Quotations(c.text);
        for (unsigned seed : {1u, 2u, 7u, 12345u})
        {
            crt_srand(seed);
            const int k = c.count > 0 ? crt_rand() % c.count : -1;
            crt_srand(seed);
            cDlgHiddenMenu* page = Open();
            EXPECT_EQ(page->m_nQuatCount, c.count);
            if (k >= 0)
                EXPECT_EQ(Shown(page), c.quotations[size_t(k)]) << seed;
            else
                EXPECT_TRUE(Shown(page).empty());
            CloseAll();
        }
    }
}

// One alpha step per update at least 8 ms after the last; after 255 steps the colours are
// opaque and stay.
TEST_F(HiddenMenu, FadeIn)
{
    Quotations("Thistle\n#\n");
    cDlgHiddenMenu* page = Open();
    EXPECT_EQ(page->m_pQuatText->m_textColor, 0x00FAFAFAu);
    Frame(7);
    EXPECT_EQ(page->m_nAlpha, 0);
    Frame(1);
    EXPECT_EQ(page->m_nAlpha, 1);
    EXPECT_EQ(page->m_pQuatText->m_textColor, 0x01FAFAFAu);
    EXPECT_EQ(page->m_pQuatText->m_shadowColor, 0x01000000u);
    for (int i = 0; i < 260; ++i)
        Frame(8);
    EXPECT_EQ(page->m_bFaded, 1);
    EXPECT_EQ(page->m_pQuatText->m_textColor, 0xFFFAFAFAu);
    EXPECT_EQ(page->m_pQuatText->m_shadowColor, 0xFF000000u);
}

// "Menu On" replaces the page by the main menu, with the profile dialog over it only the first
// time and only when no profile is remembered or the always-show flag is 1.
TEST_F(HiddenMenu, MenuOnOffersProfilesOnce)
{
    struct tCase
    {
        const char* remembered;
        int flag;
        bool offered;
    };
    for (tCase c :
         {tCase{"", 2, true}, tCase{"save1.profile", 1, true}, tCase{"save1.profile", 2, false}})
    {
        SCOPED_TRACE(c.remembered);
        strcpy(g_lastProfileFile, c.remembered);
        g_profileListShowFlag = c.flag;
        g_offerProfileDialog = 1;
        for (int round = 0; round < 2; ++round)
        {
            cDlgHiddenMenu* page = Open();
            Press(page, "Menu On");
            const bool offered = c.offered && round == 0;
            ASSERT_EQ(m_host->GetOpenCount(), offered ? 2 : 1);
            cDialog* menu = m_host->DialogAt(0);
            EXPECT_NE(dynamic_cast<cDlgMainMenu*>(menu), nullptr);
            EXPECT_EQ(menu->m_parent.Get(), m_host);
            if (offered)
            {
                EXPECT_EQ(m_host->DialogAt(1)->m_parent.Get(), menu);
            }
            EXPECT_EQ(g_offerProfileDialog, c.offered ? 0 : 1);
            CloseAll();
        }
    }
}

// Escape asks; No leaves the page; Yes writes the profile and then asks the host to quit.
TEST_F(HiddenMenu, ExitSavesTheProfileFirst)
{
    Quotations("Ripple\n#\n");
    cProfile profile;
    profile.CreateNewProfile("Ridgeway");
    strcpy(profile.fileName, "save1.profile");
    fs::create_directories(m_dir.File("user/Save"));
    cProfile* saved = g_profile;
    g_profile = &profile;
    cDlgHiddenMenu* page = Open();
    Tap(SDL_SCANCODE_ESCAPE);
    Deliver();
    ASSERT_NE(dynamic_cast<cDlgConfirmation*>(Top()), nullptr);
    Press(Top(), "No");
    EXPECT_EQ(Top(), page);
    EXPECT_FALSE(fs::exists(m_dir.File("user/Save/save1.profile")));
    Tap(SDL_SCANCODE_ESCAPE);
    Deliver();
    Commands();
    Press(Top(), "Yes");
    bool quit = false;
    for (const auto& [code, target] : Posted())
        quit = quit || (code == 150 && target == m_host);
    EXPECT_TRUE(quit);
    EXPECT_TRUE(fs::exists(m_dir.File("user/Save/save1.profile")));
    g_profile = saved;
}

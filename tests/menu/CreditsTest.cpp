// The credits screen on the real front-end host, skin and data: opened by the host's credits mode
// and by the main menu's button, scrolled on the fake clock, ended by the first release, drawn
// on llvmpipe with its four picture quarters.
#include "MenuTestSupport.h"
#include "TexMaker.h"
#include "foundation/file/FileManager.h"
#include "foundation/input/Input.h"
#include "menu/Menu.h"
#include "menu/PrjCredits.h"
#include "menu/PrjMainMenu.h"
#include "render/ShaderManager.h"
#include "render/dx/RenderDX.h"
#include "ui/TextScrolling.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace menutest;

namespace
{
class Credits : public MenuFixture
{
protected:
    void Open(int width = 640, int height = 480, bool gl = false)
    {
        ASSERT_NO_FATAL_FAILURE(StartGround(width, height, gl));
        OpenHost();
    }
    // A fresh front-end host in the credits mode on the same ground.
    void OpenHost()
    {
        delete m_menu;
        g_menuMode = MENU_MODE_CREDITS;
        Host(new cMenu(nullptr));
        MenuFrame();
    }
    void Scrolls(float step);
    void TearDown() override
    {
        MenuFixture::TearDown();
        g_menuMode = 0;
    }
    cMenu* FrontMenu() { return static_cast<cMenu*>(m_menu); }
    cPrjCredits* Shown()
    {
        for (int i = 0; i < m_menu->GetOpenCount(); ++i)
            if (cPrjCredits* c = dynamic_cast<cPrjCredits*>(m_menu->DialogAt(i)))
                return c;
        return nullptr;
    }
    int MainMenus()
    {
        int n = 0;
        for (int i = 0; i < m_menu->GetOpenCount(); ++i)
            n += dynamic_cast<cPrjMainMenu*>(m_menu->DialogAt(i)) != nullptr;
        return n;
    }
};
} // namespace

TEST_F(Credits, TheHostsModeOpensThemOverNothingElse)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(m_menu->GetOpenCount(), 1);
    cPrjCredits* c = Shown();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->m_width, 640.0f);
    EXPECT_EQ(c->m_height, 480.0f);
    EXPECT_EQ(FrontMenu()->m_mainMenuDialog, nullptr);
    ASSERT_NE(c->m_text, nullptr);
    // The file's first line, and a closed ring.
    EXPECT_STREQ(c->m_text->CurrentLine(), "Vardel Dira");
    EXPECT_EQ(c->m_text->m_closed, 1);
    EXPECT_GT(c->m_text->m_lineCount, 40);
    EXPECT_FLOAT_EQ(c->m_text->m_lineHeight, 23.0f);
    EXPECT_EQ(c->m_text->m_textColor, 0xFFF9EFACu);
    for (const char* name : {"credit1", "credit2", "credit3", "credit4"})
        EXPECT_GE(m_shaders->GetShaderIndex(name), 0) << name;
    // The pointer is kept off the screen every frame.
    m_input->m_mouseX = 100;
    MenuFrame();
    EXPECT_EQ(m_input->m_mouseX, 9999);
    EXPECT_EQ(m_input->m_mouseY, 9999);
}

TEST_F(Credits, TheFirstReleaseEndsThemWithANewMainMenu)
{
    const struct
    {
        const char* what;
        int key; // 0: the left mouse button
    } cases[] = {{"a key", SDL_SCANCODE_SPACE}, {"Escape", SDL_SCANCODE_ESCAPE}, {"the mouse", 0}};
    ASSERT_NO_FATAL_FAILURE(StartGround());
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        OpenHost();
        // A press alone does nothing.
        if (c.key)
            Key(SDL_Scancode(c.key), true);
        else
            Button(SDL_BUTTON_LEFT, true);
        MenuFrame();
        MenuFrame();
        EXPECT_NE(Shown(), nullptr);
        if (c.key)
            Key(SDL_Scancode(c.key), false);
        else
            Button(SDL_BUTTON_LEFT, false);
        for (int i = 0; i < 4; ++i)
            MenuFrame();
        EXPECT_EQ(Shown(), nullptr);
        EXPECT_EQ(MainMenus(), 1);
        ASSERT_NE(FrontMenu()->m_mainMenuDialog, nullptr);
        EXPECT_EQ(FrontMenu()->m_mainMenuDialog->m_id, kMainMenuId);
        EXPECT_EQ(FrontMenu()->m_mainMenuDialog->m_parent, m_menu);
        // The credits' quarters went with them.
        EXPECT_EQ(m_shaders->GetShaderIndex("credit1"), -1);
    }
}

TEST_F(Credits, TheMainMenusButtonReplacesTheMainMenu)
{
    ASSERT_NO_FATAL_FAILURE(StartGround());
    g_menuMode = MENU_MODE_MAIN;
    Host(new cMenu(nullptr));
    MenuFrame();
    cPrjMainMenu* first = FrontMenu()->m_mainMenuDialog;
    ASSERT_NE(first, nullptr);
    cWnd* button = first->FindChildrenWithId(105);
    ASSERT_NE(button, nullptr);
    float x, y;
    button->GetGlobalPos(&x, &y);
    MenuClick(int(x + button->m_width / 2), int(y + button->m_height / 2));
    for (int i = 0; i < 3; ++i)
        MenuFrame();
    EXPECT_EQ(MainMenus(), 0);
    ASSERT_NE(Shown(), nullptr);
    EXPECT_EQ(Shown()->m_parent, m_menu);
    EXPECT_EQ(FrontMenu()->m_mainMenuDialog, nullptr);
    MenuTap(SDL_SCANCODE_RETURN);
    for (int i = 0; i < 4; ++i)
        MenuFrame();
    EXPECT_EQ(Shown(), nullptr);
    EXPECT_EQ(MainMenus(), 1);
    EXPECT_NE(FrontMenu()->m_mainMenuDialog, nullptr);
}

// One frame unit (screen height / 480 pixels) a step, a step when 36 ms have passed; a whole
// line height scrolled moves the ring on by one line and puts the window back.
void Credits::Scrolls(float step)
{
    const int height = int(std::lround(step * 480.0f));
    cPrjCredits* credits = Shown();
    ASSERT_NE(credits, nullptr);
    EXPECT_NEAR(credits->m_step, step, 1e-5);
    const float lineHeight = credits->m_text->m_lineHeight;
    EXPECT_NEAR(lineHeight, 23.0f * height / 480.0f, 1e-4);
    const float y0 = credits->m_text->m_y;
    MenuFrame(35);
    EXPECT_EQ(credits->m_text->m_y, y0);
    MenuFrame(1);
    EXPECT_NEAR(credits->m_text->m_y, y0 - step, 1e-4);
    // Model of the scroll over many steps: offset and window position, the line shown.
    float offset = step, y = y0 - step;
    int line = 0;
    const int lines = credits->m_text->m_lineCount;
    std::vector<std::string> ring;
    for (tTextLine* n = credits->m_text->m_firstNode; n && int(ring.size()) < lines; n = n->next)
        ring.push_back(n->text ? n->text : "");
    ASSERT_EQ(int(ring.size()), lines);
    const int steps = int(std::ceil(lineHeight / step)) * (lines + 3);
    for (int s = 0; s < steps; ++s)
    {
        MenuFrame(36);
        if (offset < lineHeight)
        {
            offset += step;
            y -= step;
        }
        else
        {
            offset -= lineHeight;
            y = offset - step;
            offset += step;
            line = (line + 1) % lines;
        }
        ASSERT_NEAR(credits->m_text->m_y, y, 1e-3) << "step " << s;
        ASSERT_EQ(std::string(credits->m_text->CurrentLine()), ring[size_t(line)]) << "step " << s;
    }
    // The ring came round: past the last line the first one is shown again.
    EXPECT_GT(steps / int(std::ceil(lineHeight / step)), lines);
}

TEST_F(Credits, TheTextScrollsOneFrameUnitEvery36Milliseconds)
{
    ASSERT_NO_FATAL_FAILURE(Open(640, 480));
    Scrolls(1.0f);
}

TEST_F(Credits, AtTheHigherResolutionAStepIsBigger)
{
    ASSERT_NO_FATAL_FAILURE(Open(1024, 768));
    Scrolls(1.6f);
}

TEST_F(Credits, AMissingTextLeavesThePicturesAndTheWayOut)
{
    ASSERT_NO_FATAL_FAILURE(StartGround());
    g_menuMode = MENU_MODE_MAIN;
    Host(new cMenu(nullptr));
    cPrjCredits* credits = new cPrjCredits(m_menu);
    credits->CreateDlg("Script\\Others\\NoSuchCredits.txt", 0);
    MenuFrame();
    EXPECT_EQ(credits->m_text->m_lineCount, 0);
    for (int i = 0; i < 5; ++i)
        MenuFrame(40);
    Button(SDL_BUTTON_RIGHT, true);
    Button(SDL_BUTTON_RIGHT, false);
    for (int i = 0; i < 4; ++i)
        MenuFrame();
    EXPECT_EQ(Shown(), nullptr);
}

namespace
{
class CreditsPixels : public Credits
{
};
} // namespace

// The four quarters of the gradient picture fill the screen, each where it belongs, and the
// pointer is not drawn.
TEST_F(CreditsPixels, TheFourQuartersOnTheScreen)
{
    ASSERT_NO_FATAL_FAILURE(Open(640, 480, true));
    m_dx->BeginFrame(0xFF000000);
    m_menu->DrawMenu();
    m_dx->Flush();
    const std::vector<uint8_t> p = ReadPixels();
    m_dx->EndFrame(0);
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
    // The made 512 x 512 picture, stretched to the screen.
    auto expected = [](int x, int y)
    { return texmake::MenuCreditsColour(x * 512 / 640, y * 512 / 480); };
    // Points in each quarter away from the scrolling text's columns.
    const int points[][2] = {{5, 5}, {630, 5}, {5, 475}, {630, 475}, {300, 230}, {340, 250}};
    for (const auto& pt : points)
        EXPECT_TRUE(uitest::Near(Pixel(p, pt[0], pt[1]), expected(pt[0], pt[1]), 6))
            << pt[0] << "," << pt[1] << ": " << std::hex << Pixel(p, pt[0], pt[1]) << " not "
            << expected(pt[0], pt[1]);
}

// Damaged credits files give a ring of what could be read, scroll and end like any other.
TEST_F(Credits, DamagedTextFilesScrollWithoutHarm)
{
    ASSERT_NO_FATAL_FAILURE(StartGround());
    m_files->AddHomeDirectory(m_dir.Path().c_str());
    std::filesystem::create_directories(m_dir.File("Script/Others"));
    const struct
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"Nuls.txt", std::string("Design#Tamsin\0Vale\nArt\0\0#\0\n\0\0\0\n", 30)},
        {"NoLineFeed.txt", "Design#Tamsin Vale\nArt#Orrin Castell"},
        {"Long.txt", "First\n" + std::string(10000, 'x') + "\nLast\n"},
        {"Empty.txt", ""},
        {"OnlyHashes.txt", "#\n##\n#a#b#c\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        {
            std::ofstream f(m_dir.File(std::string("Script/Others/") + c.name), std::ios::binary);
            f.write(c.bytes.data(), std::streamsize(c.bytes.size()));
        }
        delete m_menu;
        g_menuMode = 0;
        Host(new cMenu(nullptr));
        cPrjCredits* credits = new cPrjCredits(m_menu);
        credits->CreateDlg((std::string("Script\\Others\\") + c.name).c_str(), 0);
        int i = 0;
        for (tTextLine* n = credits->m_text->m_firstNode; n && i < credits->m_text->m_lineCount;
             n = n->next, ++i)
            EXPECT_LT(strlen(n->text), 256u);
        for (int s = 0; s < 200; ++s)
        {
            MenuFrame(36);
            m_recorder->TakeBatches();
            m_menu->DrawMenu();
        }
        MenuTap(SDL_SCANCODE_SPACE);
        for (int f = 0; f < 3; ++f)
            MenuFrame();
        EXPECT_EQ(Shown(), nullptr);
    }
}

// The notebook over a real single-player game on the loopback driver: the level's shown
// objective triggers with their states, the column's word wrap as drawn (checked against a
// splitter of its own over the font's widths), the pad's bottom, the map picture named by the
// profile's level record (and none for a record beyond the game data's levels), the pointer, and
// Escape.
#include "MenuTestSupport.h"
#include "TexMaker.h"
#include "foundation/common/Queue.h"
#include "foundation/debug/Memory.h"
#include "game/GameFlags.h"
#include "menu/GameMenu.h"
#include "menu/PrjNoteBook.h"
#include "menu/Profile.h"
#include "objects/GameData.h"
#include "objects/level/GameRules.h"
#include "platform/MsgBox.h"
#include "render/Font.h"
#include "render/Shader.h"
#include "render/ShaderManager.h"
#include "render/dx/RenderDX.h"
#include "support/GameTestSupport.h"
#include "world/light/LightEngine.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace menutest;
namespace fs = std::filesystem;

namespace
{
// The mission's map picture is a shader of the menu skin's script.
constexpr const char* kNoteBookGameData = R"(
DefineLevel() Set("name", "Training Yard") Set("bsp", "yard") Set("singleplayer", "1") Set("short", "locked")
DefineLevel() Set("name", "Harbour") Set("bsp", "harbour") Set("singleplayer", "1") Set("short", "no_such_picture")
)";

std::string PadObjective(const std::string& text, int shown)
{
    return "entity(\"trigger_objective\")\nproperty(\"show objective\", \"" +
           std::string(shown ? "1" : "0") + "\")\nproperty(\"objective text\", \"" + text + "\")\n";
}

// The reference: greedy words over the widths the font draws, each line the text's own run
// from its first word (the spaces between words as they stand); a word wider than the column
// alone is cut where its characters stop fitting. The text has no trailing spaces.
std::vector<std::string> PadSplit(const cFont* font, const std::string& text, float width)
{
    auto w = [&](const std::string& s)
    {
        // As the font draws it: each character with the letter spacing after it.
        return font->GetTextWidth(s.c_str());
    };
    std::vector<std::pair<std::string, std::string>> words; // spaces before, word
    for (size_t at = 0; at < text.size();)
    {
        const size_t start = at;
        while (at < text.size() && text[at] == ' ')
            ++at;
        size_t end = text.find(' ', at);
        if (end == std::string::npos)
            end = text.size();
        words.emplace_back(text.substr(start, at - start), text.substr(at, end - at));
        at = end;
    }
    std::vector<std::string> lines;
    std::string line;
    for (auto [spaces, word] : words)
    {
        if (!line.empty() && w(line + spaces + word) <= width)
        {
            line += spaces + word;
            continue;
        }
        if (!line.empty())
            lines.push_back(line);
        while (w(word) > width)
        {
            size_t n = 0;
            float sum = 0.0f;
            while (n < word.size() && sum + w(word.substr(n, 1)) <= width)
                sum += w(word.substr(n++, 1));
            lines.push_back(word.substr(0, n));
            word = word.substr(n);
        }
        line = word;
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

size_t PadGlyphs(const std::string& s)
{
    size_t n = 0;
    for (char c : s)
        n += c != ' ' ? 1 : 0;
    return n;
}

class NoteBook : public MenuFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartGround());
        // The host first: its fonts and skin come from the build's data, the level from the
        // game's home below. The notebooks open in it as its notebook page opens them.
        g_menuMode = GAME_MENU_PAGE_PICK_ITEM;
        Host(new cGameMenu(nullptr));
        gametest::RegisterGameTestClasses();
        SetMessageBoxPolicy(MSGBOX_POLICY_AUTO, 1);
        m_savedSingle = g_singlePlayer;
        m_savedData = g_gameData;
        m_savedProfile = g_profile;
        m_madeEngine = g_lightEngine == nullptr;
        if (m_madeEngine)
            CreateLightEngine();
        ASSERT_EQ(m_data.LoadText(kNoteBookGameData, strlen(kNoteBookGameData), "notebook"), 1);
        g_gameData = &m_data;
        m_home = std::make_unique<gametest::cGameHome>();
        m_profile.CreateNewProfile("Tamsin Vale");
        m_profile.CreateNewGame("Yard run");
        m_profile.games[0]->currentLevel = 0;
        g_profile = &m_profile;
    }
    void TearDown() override
    {
        delete m_menu;
        m_menu = nullptr;
        g_server = nullptr;
        m_harness.reset();
        m_home.reset();
        if (m_madeEngine)
            DeleteLightEngine();
        g_profile = m_savedProfile;
        g_gameData = m_savedData;
        g_singlePlayer = m_savedSingle;
        SetMessageBoxPolicy(MSGBOX_POLICY_DEFAULT, -1);
        MenuFixture::TearDown();
        g_menuMode = 0;
    }
    bool StartMission(const std::string& script)
    {
        tLevelDescription level = gametest::SmallLevel();
        level.m_entities = script;
        EXPECT_TRUE(m_home->WriteLevel("yard", level));
        g_singlePlayer = 1;
        m_harness = std::make_unique<gametest::cGameHarness>(false);
        g_server = &m_harness->m_server;
        if (!m_harness->Listen(1, nullptr, 0) || m_harness->m_server.StartGame("yard") != 1)
            return false;
        const int c = m_harness->AddClient("Tamsin Vale", nullptr);
        return m_harness->FramesUntil(
            [&] { return m_harness->Client(c).GetClientState() == Client_GameStarted; });
    }
    // A notebook as the host's page opens it, the one before closed first.
    cPrjNoteBook* Open()
    {
        Close();
        cPrjNoteBook* d = SNEW cPrjNoteBook(GameHost());
        d->CreateDlg();
        GameHost()->m_noteBookOpen = 1;
        return GameHost()->GetOpenCount() == 1 && GameHost()->DialogAt(0) == d ? d : nullptr;
    }
    void Close()
    {
        for (int i = GameHost()->GetOpenCount() - 1; i >= 0; --i)
            cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, GameHost()->DialogAt(i));
        MenuFrame();
    }
    cGameMenu* GameHost() { return static_cast<cGameMenu*>(m_menu); }
    cFont* HalfFont()
    {
        cFont* f = m_menu->GetFont(1);
        f->m_fScaleX = 0.5f * g_uiScaleX;
        f->m_fScaleY = 0.5f * g_uiScaleY;
        return f;
    }
    // The text rows drawn in the objective column: their tops and their glyph counts, top down.
    std::vector<std::pair<float, size_t>> ColumnRows()
    {
        m_recorder->TakeBatches();
        m_menu->DrawMenu();
        const int fontShader = m_menu->GetFont(1)->m_nShader;
        std::map<float, size_t> rows;
        for (const uitest::tQuad& q : Drawn().quads)
            if (q.shader == fontShader && q.x0 >= 117.0f * g_uiScaleX &&
                q.x0 < 300.0f * g_uiScaleX && q.y0 > 80.0f * g_uiScaleY &&
                q.y0 < 345.0f * g_uiScaleY)
                ++rows[q.y0];
        return {rows.begin(), rows.end()};
    }

    cGameData m_data;
    cProfile m_profile;
    std::unique_ptr<gametest::cGameHome> m_home;
    std::unique_ptr<gametest::cGameHarness> m_harness;
    int m_savedSingle = 0;
    cGameData* m_savedData = nullptr;
    cProfile* m_savedProfile = nullptr;
    bool m_madeEngine = false;
};
} // namespace

// The shown objectives in entity order (hidden ones left out) with their states; a long one is
// marked for wrapping and drawn in the reference's lines one line apart, the next objective two
// lines below its last; leading spaces of a wrapped line are dropped; a completed one gets the
// tick instead of the dash.
TEST_F(NoteBook, ObjectivesWrapAsTheReferenceSplits)
{
    const std::string longText =
        "Reach the far gate of the training yard before the second whistle and   report to "
        "the duty officer waiting there with the Supercalifragilisticexpialidociousnesses";
    ASSERT_TRUE(StartMission(PadObjective("Find the blue crate", 1) + PadObjective("Hidden", 0) +
                             PadObjective(longText, 1) +
                             PadObjective("Leave by the west door", 1)));
    // The first one done.
    for (int i = 0; i < g_server->m_nEntities; ++i)
        if (cObjEntity* e = g_server->GetEntity(i);
            e && strcmp(e->GetReplicator()->m_scriptName, "trigger_objective") == 0)
        {
            e->Use(1, nullptr);
            break;
        }
    cPrjNoteBook* d = Open();
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->objectiveCount, 3);
    EXPECT_STREQ(d->objectives[0].text, "Find the blue crate");
    EXPECT_STREQ(d->objectives[1].text, longText.c_str());
    EXPECT_STREQ(d->objectives[2].text, "Leave by the west door");
    EXPECT_EQ(d->objectives[0].completed, 1);
    EXPECT_EQ(d->objectives[1].completed, 0);
    EXPECT_EQ(d->objectives[0].wraps, 0);
    EXPECT_EQ(d->objectives[1].wraps, 1);
    EXPECT_EQ(d->objectives[2].wraps, 0);
    EXPECT_FLOAT_EQ(d->textWidth, 170.0f * g_uiScaleX);
    EXPECT_FLOAT_EQ(d->textBottom, 340.0f * g_uiScaleY);

    cFont* font = HalfFont();
    const float h = font->m_fCellHeight * font->m_fScaleY;
    std::vector<std::pair<float, size_t>> want;
    float y = 103.0f * g_uiScaleY;
    want.emplace_back(y, PadGlyphs("Find the blue crate"));
    y += 2 * h;
    const std::vector<std::string> pieces = PadSplit(font, longText, d->textWidth);
    ASSERT_GE(pieces.size(), 3u);
    for (size_t k = 0; k < pieces.size(); ++k)
    {
        want.emplace_back(y, PadGlyphs(pieces[k]));
        y += k + 1 < pieces.size() ? h : 2 * h;
    }
    const float lastTop = y;
    want.emplace_back(y, PadGlyphs("Leave by the west door"));
    const auto rows = ColumnRows();
    ASSERT_EQ(rows.size(), want.size());
    for (size_t i = 0; i < rows.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_NEAR(rows[i].first, want[i].first, 0.01f);
        EXPECT_EQ(rows[i].second, want[i].second);
    }
    // The tick of the done one, left of its text; a dash ("- " ending where the text starts) on
    // the first line of each open one.
    m_recorder->TakeBatches();
    m_menu->DrawMenu();
    font = HalfFont();
    const float dashLeft = 118.0f * g_uiScaleX - font->GetTextWidth("- ");
    std::vector<float> dashes;
    const uitest::tDrawn drawn = Drawn();
    for (const uitest::tQuad& q : drawn.quads)
        if (q.shader == font->m_nShader && q.x0 >= dashLeft - 4.0f && q.x0 < 117.0f * g_uiScaleX &&
            q.y0 > 80.0f * g_uiScaleY && q.y0 < 345.0f * g_uiScaleY)
            dashes.push_back(q.y0);
    ASSERT_EQ(dashes.size(), 2u);
    EXPECT_NEAR(dashes[0], 103.0f * g_uiScaleY + 2 * h, 0.01f);
    EXPECT_NEAR(dashes[1], lastTop, 0.01f);
    int ticks = 0;
    for (const uitest::tQuad& q : drawn.quads)
        if (q.shader == d->tickShader)
        {
            ++ticks;
            EXPECT_NEAR(q.x0, 101.0f * g_uiScaleX, 0.01f);
            EXPECT_NEAR(q.x1, 117.0f * g_uiScaleX, 0.01f);
            EXPECT_NEAR(q.y0, 103.0f * g_uiScaleY, 0.01f);
            EXPECT_NEAR(q.y1, (103.0f + 16.0f) * g_uiScaleY, 0.01f);
        }
    EXPECT_EQ(ticks, 1);
}

// Objectives stop at the pad's bottom: none starts at or below it (the last one drawn may reach
// below), and at most 24 are listed.
TEST_F(NoteBook, RowsStopAtThePadsBottomAndTheListAt24)
{
    std::string script;
    for (int i = 0; i < 30; ++i)
        script += PadObjective("Task " + std::to_string(i), 1);
    ASSERT_TRUE(StartMission(script));
    cPrjNoteBook* d = Open();
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->objectiveCount, cPrjNoteBook::kMaxObjectives);
    EXPECT_STREQ(d->objectives[23].text, "Task 23");
    cFont* font = HalfFont();
    const float h = font->m_fCellHeight * font->m_fScaleY;
    int fit = 0;
    for (float y = 103.0f * g_uiScaleY; y < d->textBottom; y += 2 * h)
        ++fit;
    ASSERT_LT(fit, 24);
    EXPECT_EQ(int(ColumnRows().size()), fit);
}

// The map of the profile's first saved game's level is loaded by its "short" name, drawn in its
// rectangle and released with the dialog; a picture that does not load shows nothing, and a
// level record beyond the game data's levels (-1) loads none while the objectives still list.
TEST_F(NoteBook, TheMapPictureByTheProfilesLevel)
{
    ASSERT_TRUE(StartMission(PadObjective("Find the blue crate", 1)));
    cPrjNoteBook* d = Open();
    ASSERT_NE(d, nullptr);
    ASSERT_GE(d->mapShader, 0);
    EXPECT_STREQ(d->mapShaderName, "locked");
    EXPECT_EQ(d->mapShader, shaderManager->GetShaderIndex("locked"));
    m_recorder->TakeBatches();
    m_menu->DrawMenu();
    int maps = 0;
    for (const uitest::tQuad& q : Drawn().quads)
        if (q.shader == d->mapShader)
        {
            ++maps;
            EXPECT_NEAR(q.x0, 351.0f * g_uiScaleX, 0.01f);
            EXPECT_NEAR(q.y0, 79.0f * g_uiScaleY, 0.01f);
            EXPECT_NEAR(q.x1, 543.0f * g_uiScaleX, 0.01f);
            EXPECT_NEAR(q.y1, 380.0f * g_uiScaleY, 0.01f);
        }
    EXPECT_EQ(maps, 1);

    // A picture the shader scripts do not know.
    m_profile.games[0]->currentLevel = 1;
    d = Open();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->mapShader, -1);
    EXPECT_EQ(d->objectiveCount, 1);

    // Two saved games, the first at a level record beyond the game data's (-1): no map, and
    // nothing read outside the level list.
    m_profile.CreateNewGame("Second run");
    ASSERT_EQ(m_profile.gameCount, 2);
    m_profile.games[0]->currentLevel = 100;
    ASSERT_EQ(m_profile.games[0]->levels[100].levelIndex, -1);
    m_profile.currentGame = 1;
    d = Open();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->mapShader, -1);
    EXPECT_STREQ(d->mapShaderName, "") << "no name read from outside the level list";
    EXPECT_EQ(d->objectiveCount, 1);
    m_menu->DrawMenu();
}

// The pointer is hidden while the notebook is open and back after; Escape closes the menu.
TEST_F(NoteBook, ThePointerAndEscape)
{
    ASSERT_TRUE(StartMission(PadObjective("Find the blue crate", 1)));
    cPrjNoteBook* d = Open();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(GameHost()->m_noteBookOpen, 1);
    EXPECT_EQ(g_drawMenuPointer, 0);
    EXPECT_EQ(d->m_x, -3.0f);
    EXPECT_EQ(d->m_y, 48.0f);
    EXPECT_EQ(d->m_width, 646.0f);
    EXPECT_EQ(d->m_height, 366.0f);
    EXPECT_EQ(d->m_tabCount, 0);
    MenuTap(SDL_SCANCODE_ESCAPE);
    for (int i = 0; i < 3; ++i)
        MenuFrame();
    EXPECT_EQ(GameHost()->m_closeRequested, 1);
    // The application deletes the host, and the notebook with it.
    delete m_menu;
    m_menu = nullptr;
    EXPECT_EQ(g_drawMenuPointer, 1);
}

// Notebooks opened and closed over a running game leave the allocator, the map picture's
// reference count and the event queue as they were.
TEST_F(NoteBook, CyclesLeaveNothingBehind)
{
    ASSERT_TRUE(StartMission(PadObjective("Find the blue crate", 1)));
    auto cycle = [&]
    {
        ASSERT_NE(Open(), nullptr);
        m_menu->DrawMenu();
        m_recorder->TakeBatches();
        Close();
        ASSERT_EQ(GameHost()->GetOpenCount(), 0);
        ASSERT_EQ(g_drawMenuPointer, 1);
    };
    // A reference of the test's own keeps the picture's slot between the cycles.
    shaderManager->BeginShadersLoad();
    const int slot = shaderManager->LoadShader("locked");
    shaderManager->EndShadersLoad();
    ASSERT_GE(slot, 0);
    cycle();
    const int refs = shaderManager->GetShader(slot)->m_nRefCount;
    SetMemoryStatistics(1);
    const tMemoryStatistics s0 = GetMemoryStatistics();
    for (int i = 0; i < 100; ++i)
        ASSERT_NO_FATAL_FAILURE(cycle());
    const tMemoryStatistics s1 = GetMemoryStatistics();
    SetMemoryStatistics(0);
    EXPECT_EQ((s1.m_smalloc + s1.m_snew - s1.m_sfree - s1.m_sdelete) -
                  (s0.m_smalloc + s0.m_snew - s0.m_sfree - s0.m_sdelete),
              0);
    EXPECT_EQ(shaderManager->GetShader(slot)->m_nRefCount, refs);
    EXPECT_TRUE(!g_uiEvents || g_uiEvents->IsEmpty());
    shaderManager->DeleteShader(slot);
}

namespace
{
class NoteBookPixels : public MenuFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartGround(640, 480, true));
        m_savedData = g_gameData;
        m_savedProfile = g_profile;
        // The demo mission's entry as the game data names its picture.
        const char* text = "DefineLevel() Set(\"name\", \"Demo\") Set(\"bsp\", \"demo\") "
                           "Set(\"singleplayer\", \"1\") Set(\"short\", \"demo_map\")\n";
        ASSERT_EQ(m_data.LoadText(text, strlen(text), "notebook"), 1);
        g_gameData = &m_data;
        m_profile.CreateNewProfile("Tamsin Vale");
        m_profile.CreateNewGame("Demo run");
        g_profile = &m_profile;
    }
    void TearDown() override
    {
        MenuFixture::TearDown();
        g_profile = m_savedProfile;
        g_gameData = m_savedData;
        g_menuMode = 0;
    }
    cGameData m_data;
    cProfile m_profile;
    cGameData* m_savedData = nullptr;
    cProfile* m_savedProfile = nullptr;
};
} // namespace

// The demo mission's map picture on llvmpipe, stretched over the map rectangle: its dark screen
// and the outer wall in the pad's green.
TEST_F(NoteBookPixels, TheDemoMissionsMap)
{
    g_menuMode = GAME_MENU_PAGE_NOTEBOOK;
    Host(new cGameMenu(nullptr));
    auto* d = dynamic_cast<cPrjNoteBook*>(m_menu->DialogAt(0));
    ASSERT_NE(d, nullptr);
    ASSERT_GE(d->mapShader, 0);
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
    // Texel (10, 10) of the 256 x 256 picture, and the middle of its left outer wall.
    auto at = [&](float u, float v)
    { return Pixel(p, int(351.0f + u / 256.0f * 192.0f), int(79.0f + v / 256.0f * 301.0f)); };
    EXPECT_TRUE(uitest::Near(at(10, 10), 0xFF162218u, 12)) << std::hex << at(10, 10);
    EXPECT_TRUE(uitest::Near(at(25.5f, 128), 0xFF6FD96Fu, 24)) << std::hex << at(25.5f, 128);
    // Left of the rectangle: the pad's screen, not the picture.
    const uint32_t pad = texmake::MenuSkinTint(texmake::MenuSkinIndex("infopadscreen"));
    EXPECT_TRUE(uitest::Near(Pixel(p, 349, 200), pad, 3)) << std::hex << Pixel(p, 349, 200);
    EXPECT_FALSE(uitest::Near(pad, 0xFF162218u, 3));
}

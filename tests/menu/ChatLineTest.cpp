// The chat line on the toolkit's test ground: real SDL key events through the input object into
// the chat line's own UI frames, with the game server and three clients over UDP on this
// machine receiving what it sends.

#include "menu/ChatLine.h"

#include "UiTestSupport.h"
#include "foundation/common/List.h"
#include "foundation/file/FileManager.h"
#include "foundation/input/Input.h"
#include "foundation/math/Matrix4.h"
#include "game/client/QVClient.h"
#include "game/server/QVServer.h"
#include "render/Font.h"
#include "render/Render.h"
#include "support/GameTestSupport.h"
#include "ui/InputLine.h"
#include "ui/StaticText.h"

#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
// What each client's display received: kind and text.
std::map<const cQVClient*, std::vector<std::pair<int, std::string>>> g_chatLines;
const cQVClient* g_chatReceiver = nullptr;

void KeepChatLine(const char* text, int kind)
{
    g_chatLines[g_chatReceiver].emplace_back(kind, text);
}

class ChatLine : public uitest::UiFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(Start());
        m_uiFiles = g_fileManager;
        gametest::RegisterGameTestClasses();
        m_home = std::make_unique<gametest::cGameHome>();
        ASSERT_TRUE(m_home->WriteLevel("small", gametest::SmallLevel()));
        // The game's clock steps with its frames (the toolkit ground's own clock stands still).
        m_ticks = std::make_unique<gametest::cTicks>();
        // Three players: over UDP on this machine (the loopback driver takes one).
        m_game = std::make_unique<gametest::cGameHarness>(true);
        m_game->m_stepped = true;
        ASSERT_TRUE(m_game->Listen(8, nullptr, 0));
        ASSERT_EQ(m_game->m_server.StartGame("small"), 1);
        for (const char* name : {"Tamsin", "Odo", "Pell"})
            m_game->AddClient(name, nullptr);
        ASSERT_TRUE(m_game->FramesUntil(
            [&]
            {
                for (auto& c : m_game->m_clients)
                    if (c->GetClientState() != Client_GameStarted)
                        return false;
                return true;
            },
            400));
        GameFrames(6);
        g_chatLines.clear();
        g_hudTextReceiver = KeepChatLine;
        m_savedClient = g_client;
        g_client = &m_game->Client(0);
    }
    void TearDown() override
    {
        delete m_chat;
        m_chat = nullptr;
        g_client = m_savedClient;
        g_hudTextReceiver = nullptr;
        m_game.reset();
        m_home.reset();
        m_ticks.reset();
        UiFixture::TearDown();
    }

    // Tamsin and Pell on one side, Odo on the other.
    void SetTeams()
    {
        cQVServer& s = m_game->m_server;
        s.SetClientTeam(m_game->Client(0).GetClientId(), TEAM_SPECOPS);
        s.SetClientTeam(m_game->Client(1).GetClientId(), TEAM_TANGO);
        s.SetClientTeam(m_game->Client(2).GetClientId(), TEAM_SPECOPS);
    }
    // Opens the chat line as the application does (the fonts from the build's data).
    void Open(int mode)
    {
        cFileManager* game = g_fileManager;
        g_fileManager = m_uiFiles;
        m_chat = new cChatLine();
        m_chat->Init(mode);
        g_fileManager = game;
    }
    void Close()
    {
        delete m_chat;
        m_chat = nullptr;
    }
    // The chat line's UI frames (one input event each) until the pushed keys are taken, or
    // until it asks to be closed, as the application then deletes it.
    void ChatFrames(int frames = 4)
    {
        for (int i = 0; i < frames && !m_chat->m_bDone; ++i)
        {
            gametest::cTicks::Advance(10);
            m_input->Refresh();
            m_chat->UpdateMenu();
        }
    }
    // Each key held for a few frames, as a player's finger does: a release waiting behind a
    // press in the input's ring is dropped by the chat entry.
    void Type(const std::vector<SDL_Scancode>& keys)
    {
        for (SDL_Scancode key : keys)
        {
            Key(key, true);
            ChatFrames(2);
            Key(key, false);
            ChatFrames(2);
        }
    }
    // Frames of the server, then each client with its lines noted as its own.
    void GameFrames(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            gametest::cTicks::Advance(16);
            m_game->m_server.Update(1.0f / 60.0f);
            for (auto& client : m_game->m_clients)
            {
                g_chatReceiver = client.get();
                gametest::ClientFrame(*client, 1.0f / 60.0f);
            }
        }
        g_chatReceiver = nullptr;
    }
    std::vector<std::pair<int, std::string>> LinesOf(int client)
    {
        return g_chatLines[&m_game->Client(client)];
    }
    cInputLine* Entry()
    {
        cDialog* dialog = m_chat->DialogAt(0);
        return dialog ? static_cast<cInputLine*>(dialog->FindChildrenWithId(cChat::kEntryId))
                      : nullptr;
    }
    cStaticText* Prompt()
    {
        cDialog* dialog = m_chat->DialogAt(0);
        for (cWnd* c = dialog ? dialog->m_firstChild.Get() : nullptr; c; c = c->m_nextSibling)
            if (c->m_type == WND_STATICTEXT)
                return static_cast<cStaticText*>(c);
        return nullptr;
    }

    cFileManager* m_uiFiles = nullptr;
    std::unique_ptr<gametest::cGameHome> m_home;
    std::unique_ptr<gametest::cTicks> m_ticks;
    std::unique_ptr<gametest::cGameHarness> m_game;
    cQVClient* m_savedClient = nullptr;
    cChatLine* m_chat = nullptr;
};

// Enter sends the typed line in the same UI frame in which the box asks to close: the line
// reaches every player after the chat line is gone; team chat reaches the own team only.
TEST_F(ChatLine, EnterSendsTheLineToAllOrToTheTeamInTheFrameItCloses)
{
    struct tCase
    {
        int m_mode;
        const char* m_prompt;
        std::vector<std::vector<std::pair<int, std::string>>> m_received; // by client
    };
    const tCase cases[] = {
        {1, "Say: ", {{{3, "[Tamsin] hi 2"}}, {{3, "[Tamsin] hi 2"}}, {{3, "[Tamsin] hi 2"}}}},
        {2, "TeamSay: ", {{{2, "[Tamsin] hi 2"}}, {}, {{2, "[Tamsin] hi 2"}}}},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.m_mode);
        g_chatLines.clear();
        SetTeams();
        Open(c.m_mode);
        ASSERT_NE(Prompt(), nullptr);
        EXPECT_STREQ(Prompt()->GetText(), c.m_prompt);
        Type({SDL_SCANCODE_H, SDL_SCANCODE_I, SDL_SCANCODE_SPACE, SDL_SCANCODE_2});
        EXPECT_STREQ(m_chat->m_text, "hi 2");
        EXPECT_EQ(m_chat->m_bDone, 0);
        Type({SDL_SCANCODE_RETURN});
        EXPECT_EQ(m_chat->m_bDone, 1);
        EXPECT_STREQ(Entry()->GetText(), "");
        Close();
        GameFrames(6);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(LinesOf(i), c.m_received[size_t(i)]) << i;
    }
}

// Nothing is sent for an empty line or for Escape; the typed text stays with the host.
TEST_F(ChatLine, AnEmptyLineOrEscapeClosesWithoutSending)
{
    Open(1);
    Type({SDL_SCANCODE_RETURN});
    EXPECT_EQ(m_chat->m_bDone, 1);
    Close();

    Open(2);
    Type({SDL_SCANCODE_O, SDL_SCANCODE_K});
    Type({SDL_SCANCODE_ESCAPE});
    EXPECT_EQ(m_chat->m_bDone, 1);
    EXPECT_STREQ(m_chat->m_text, "ok");
    Close();
    GameFrames(6);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(LinesOf(i).empty()) << i;
}

// The entry starts three frame units after the prompt, takes at most 80 characters, and a mode
// other than 1 and 2 has no prompt; every opening appends the small font once more.
TEST_F(ChatLine, ThePromptTheEntryAndTheFonts)
{
    const int fonts = g_uiFonts->Count();
    for (int mode : {1, 2, 3})
    {
        SCOPED_TRACE(mode);
        Open(mode);
        EXPECT_EQ(m_chat->m_mode, mode);
        cFont* font = m_chat->GetFont(0);
        ASSERT_NE(font, nullptr);
        const float width = font->GetTextWidth(Prompt()->GetText());
        EXPECT_EQ(mode == 3, width == 0.0f);
        float x, y;
        Entry()->GetGlobalPos(&x, &y);
        cDialog* box = m_chat->DialogAt(0);
        EXPECT_FLOAT_EQ(x, box->m_x + width + 3.0f);
        EXPECT_FLOAT_EQ(box->m_x, 220.0f);
        EXPECT_FLOAT_EQ(box->m_y, 340.0f);
        EXPECT_EQ(Entry()->MaxLength(), 80);
        // The test host keeps the list alive: one more copy each time.
        EXPECT_EQ(g_uiFonts->Count(), fonts + mode);
        Close();
    }
    Open(3);
    Type(std::vector<SDL_Scancode>(90, SDL_SCANCODE_A));
    EXPECT_EQ(strlen(m_chat->m_text), 80u);
    Type({SDL_SCANCODE_RETURN});
    Close();
    GameFrames(6);
    // Mode 3 goes out as it is: the server shows it to nobody.
    EXPECT_TRUE(LinesOf(1).empty());
}
// Drawn over the game in screen space: the prompt's letters in its colour inside the box, and
// the game's camera is the renderer's again afterwards.
TEST_F(ChatLine, TheBoxIsDrawnInScreenSpaceAndTheCameraComesBack)
{
    Open(2);
    Type({SDL_SCANCODE_G, SDL_SCANCODE_O});
    Drawn();
    cMatrix4 view;
    view.SetIdentity();
    view.m[3][0] = 5.0f;
    render->m_camera.SetMatrix(view);
    const cMatrix4 before = render->m_camera.m_mView;
    m_chat->DrawMenu();
    EXPECT_EQ(memcmp(&render->m_camera.m_mView, &before, sizeof before), 0);
    const uitest::tDrawn drawn = Drawn();
    int prompt = 0, typed = 0;
    for (const uitest::tQuad& q : drawn.quads)
    {
        // Letters sit in the box, the prompt's cells centred on the entry's middle row (a glyph's
        // cell may begin a pixel left of the text with its empty first column).
        const bool inBox = q.x0 >= 219.0f && q.x1 <= 560.0f && q.y0 >= 330.0f && q.y1 <= 380.0f;
        if (q.colour == 0xFF6FD96Fu)
        {
            ++prompt;
            EXPECT_TRUE(inBox) << q.x0 << "," << q.y0;
            EXPECT_NEAR((q.y0 + q.y1) / 2.0f, 340.0f + 27.0f / 2.0f, 0.5f);
        }
        if (q.colour == 0xFFFFFFFFu && inBox)
            ++typed;
    }
    EXPECT_EQ(prompt, int(strlen("TeamSay:"))); // one sprite a letter, none for the spaces
    EXPECT_GE(typed, 2);
}
} // namespace

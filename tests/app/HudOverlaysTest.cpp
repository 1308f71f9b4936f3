// The score and server-information overlays: key press and release sequences of both keys with
// the single-player switch, the console, the chat line and the game's end changing on the way,
// against a plain model of the rules; the overlay is the tests' recording one, the client the
// real one.
#include "HudTestSupport.h"
#include "app/GameAppFlags.h"
#include "foundation/console/Console.h"
#include "game/client/QVClient.h"
#include "objects/level/VerboseServerInfo.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>

using namespace hudtest;

namespace
{
// The overlay rules written out plainly: the flags, whether an overlay exists and what it shows,
// the latches, and the overlays made and deleted.
struct cModel
{
    bool table = false, info = false, over = false, exists = false, tableLatch = false,
         infoLatch = false;
    bool single = false, console = false, chat = false, hook = true;
    int made = 0, deleted = 0;
    std::string message;

    bool MayOpen() const { return !single && !console && !chat; }
    void Delete()
    {
        if (exists)
            ++deleted;
        exists = false;
        table = info = over = false;
    }
    void Open()
    {
        if (!hook)
            return;
        exists = true;
        ++made;
    }
    void Statistics(float key)
    {
        if (!over)
        {
            if (!table && !info && exists)
            {
                Delete();
                return;
            }
            message.clear();
        }
        if ((table || over) && exists)
        {
            ++deleted;
            exists = false;
            Open();
        }
        if (key > 0 && !tableLatch)
        {
            tableLatch = true;
            if (exists)
            {
                if (info)
                {
                    info = false;
                    Delete();
                }
                if (exists)
                {
                    table = false;
                    Delete();
                    return;
                }
            }
            if (MayOpen())
            {
                table = true;
                Open();
            }
        }
        else if (tableLatch && key == 0)
            tableLatch = false;
    }
    void ServerInfo(float key)
    {
        if (!over && !table && !info && exists)
        {
            Delete();
            return;
        }
        if (key > 0 && !infoLatch)
        {
            infoLatch = true;
            if (exists)
            {
                if (table)
                {
                    table = false;
                    Delete();
                }
                if (exists)
                {
                    info = false;
                    Delete();
                    return;
                }
            }
            if (MayOpen())
            {
                info = true;
                Open();
            }
        }
        else if (infoLatch && key == 0)
            infoLatch = false;
    }
};

class HudOverlays : public cHudTest
{
protected:
    void SetUp() override
    {
        m_client = std::make_unique<cQVClient>();
        g_client = m_client.get();
        m_hud = MakeHud();
        m_console = std::make_unique<cConsole>();
        m_savedConsole = g_console;
    }
    void TearDown() override
    {
        m_hud.reset();
        g_console = m_savedConsole;
        g_chatOpen = 0;
        g_client = nullptr;
        m_client.reset();
    }
    void Step(cModel& model, float tableKey, float infoKey)
    {
        m_hud->UpdateStatistics(tableKey);
        m_hud->UpdateServerInfo(infoKey);
        model.Statistics(tableKey);
        model.ServerInfo(infoKey);
    }
    void ExpectSame(const cModel& model, int made0, int deleted0, const std::string& when)
    {
        ASSERT_EQ(m_hud->m_bStatistics, int(model.table)) << when;
        ASSERT_EQ(m_hud->m_bServerInfo, int(model.info)) << when;
        ASSERT_EQ(m_hud->m_bGameOver, int(model.over)) << when;
        ASSERT_EQ(m_hud->m_pStatistics != nullptr, model.exists) << when;
        ASSERT_EQ(m_hud->m_bStatisticsLatch, int(model.tableLatch)) << when;
        ASSERT_EQ(m_hud->m_bServerInfoLatch, int(model.infoLatch)) << when;
        ASSERT_EQ(cRecordingStatistics::s_made - made0, model.made) << when;
        ASSERT_EQ(cRecordingStatistics::s_deleted - deleted0, model.deleted) << when;
        ASSERT_EQ(std::string(m_hud->m_szStatisticsMessage), model.message) << when;
    }

    std::unique_ptr<cQVClient> m_client;
    std::unique_ptr<cHud> m_hud;
    std::unique_ptr<cConsole> m_console;
    cConsole* m_savedConsole = nullptr;
};
} // namespace

TEST_F(HudOverlays, RandomKeySequencesFollowTheModel)
{
    std::unique_ptr<cOverlayHook> hook = std::make_unique<cOverlayHook>();
    const int made0 = cRecordingStatistics::s_made, deleted0 = cRecordingStatistics::s_deleted;
    cModel model;
    std::mt19937 rng(1515);
    // Held, released, or a state that is neither above 0 nor exactly 0.
    const float keys[] = {0.0f, 1.0f, 0.25f, -1.0f};
    std::uniform_int_distribution<int> key(0, 3), op(0, 19);
    for (int step = 0; step < 4000; ++step)
    {
        std::string what;
        switch (op(rng))
        {
        case 0:
            model.single = !model.single;
            m_hud->SinglePlayerGame(model.single);
            what = "single player";
            break;
        case 1:
            // The console: absent, open or closed.
            if (g_console == nullptr)
            {
                g_console = m_console.get();
                m_console->Close();
                model.console = false;
            }
            else if (!m_console->Opened())
            {
                m_console->Open();
                model.console = true;
            }
            else
            {
                g_console = nullptr;
                model.console = false;
            }
            what = "console";
            break;
        case 2:
            g_chatOpen = !g_chatOpen;
            model.chat = g_chatOpen;
            what = "chat";
            break;
        case 3:
            // The game's end, as the application hands it over.
            m_hud->m_bGameOver = 1;
            m_hud->SetStatisticsMessage("Game Over");
            model.over = true;
            model.message = "Game Over";
            what = "game over";
            break;
        case 4:
            m_hud->DeleteStatistics();
            model.Delete();
            what = "deleted";
            break;
        case 5:
            // The menus' overlay comes and goes.
            if (hook)
                hook.reset();
            else
                hook = std::make_unique<cOverlayHook>();
            model.hook = hook != nullptr;
            what = "hook";
            break;
        default:
            break;
        }
        const float t = keys[key(rng)], i = keys[key(rng)];
        Step(model, t, i);
        ASSERT_NO_FATAL_FAILURE(ExpectSame(model, made0, deleted0,
                                           "step " + std::to_string(step) + " " + what + " keys " +
                                               std::to_string(t) + " " + std::to_string(i)));
    }
    m_hud->DeleteStatistics();
}

TEST_F(HudOverlays, TheListedEdges)
{
    cOverlayHook hook;
    // A single-player mission: neither key opens anything.
    m_hud->SinglePlayerGame(1);
    m_hud->UpdateStatistics(1.0f);
    m_hud->UpdateServerInfo(1.0f);
    EXPECT_EQ(m_hud->m_pStatistics, nullptr);
    EXPECT_EQ(m_hud->m_bStatistics + m_hud->m_bServerInfo, 0);
    m_hud->UpdateStatistics(0.0f);
    m_hud->UpdateServerInfo(0.0f);
    m_hud->SinglePlayerGame(0);

    // Holding the key opens the score table once; it is built anew at every update.
    cRecordingStatistics::s_calls.clear();
    m_hud->UpdateStatistics(1.0f);
    EXPECT_EQ(cRecordingStatistics::s_calls,
              (std::vector<std::string>{"Init", "SetColor FF45DC90", "SetPlayers 0 "}));
    const int made = cRecordingStatistics::s_made;
    m_hud->UpdateStatistics(1.0f);
    m_hud->UpdateStatistics(1.0f);
    EXPECT_EQ(cRecordingStatistics::s_made, made + 2);
    ASSERT_NE(m_hud->m_pStatistics, nullptr);
    EXPECT_EQ(m_hud->m_bStatistics, 1);
    // Released and pressed again: closed.
    m_hud->UpdateStatistics(0.0f);
    m_hud->UpdateStatistics(1.0f);
    EXPECT_EQ(m_hud->m_pStatistics, nullptr);
    EXPECT_EQ(m_hud->m_bStatistics, 0);
    m_hud->UpdateStatistics(0.0f);

    // "server info" while the table shows: the table closes and the server information opens
    // in the same update, with the text of the client's record.
    const uint8_t ctf[23] = {0x04, 0xFF, 0xFF, 0x08, 0x00, 0x14, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFD,
                             0xFF, 0x01, 0x00, 0x03, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00};
    memcpy(&const_cast<tCompactServerInfo&>(m_client->GetCompactServerInfo()), ctf, sizeof ctf);
    m_hud->UpdateStatistics(1.0f);
    ASSERT_EQ(m_hud->m_bStatistics, 1);
    const int deleted = cRecordingStatistics::s_deleted;
    cRecordingStatistics::s_calls.clear();
    m_hud->UpdateStatistics(1.0f);
    m_hud->UpdateServerInfo(1.0f);
    EXPECT_EQ(m_hud->m_bStatistics, 0);
    EXPECT_EQ(m_hud->m_bServerInfo, 1);
    EXPECT_EQ(cRecordingStatistics::s_deleted, deleted + 2); // the rebuilt table, then its close
    char expected[4096] = "";
    VerboseServerInfo(&m_client->GetCompactServerInfo(), expected, sizeof expected);
    ASSERT_GE(cRecordingStatistics::s_calls.size(), 3u);
    EXPECT_EQ(cRecordingStatistics::s_calls.back(), std::string("SetServerInfo ") + expected);
    EXPECT_STREQ(m_hud->m_szServerInfo, expected);
    // The server information is built once: further updates keep the same overlay.
    const int madeInfo = cRecordingStatistics::s_made;
    m_hud->UpdateStatistics(1.0f);
    m_hud->UpdateServerInfo(1.0f);
    EXPECT_EQ(cRecordingStatistics::s_made, madeInfo);
    // It draws whatever the visible switch says.
    m_hud->ShowHud(0);
    cRecordingStatistics::s_calls.clear();
    m_hud->DrawHud();
    EXPECT_EQ(cRecordingStatistics::s_calls, std::vector<std::string>{"DrawMenu"});

    // The game's end keeps the message; outside it the message is emptied at every update.
    m_hud->SetStatisticsMessage("kept?");
    m_hud->UpdateStatistics(0.0f);
    EXPECT_STREQ(m_hud->m_szStatisticsMessage, "");
    m_hud->m_bGameOver = 1;
    m_hud->SetStatisticsMessage("Game Over");
    m_hud->UpdateStatistics(0.0f);
    m_hud->UpdateServerInfo(0.0f);
    EXPECT_STREQ(m_hud->m_szStatisticsMessage, "Game Over");
    // DeleteStatistics ends the game-over state too.
    m_hud->DeleteStatistics();
    EXPECT_EQ(m_hud->m_bGameOver, 0);
    EXPECT_EQ(m_hud->m_pStatistics, nullptr);

    // The console open or the chat line open: nothing opens.
    g_console = m_console.get();
    m_console->Open();
    m_hud->UpdateStatistics(0.0f);
    m_hud->UpdateStatistics(1.0f);
    EXPECT_EQ(m_hud->m_bStatistics, 0);
    m_console->Close();
    g_chatOpen = 1;
    m_hud->UpdateServerInfo(0.0f);
    m_hud->UpdateServerInfo(1.0f);
    EXPECT_EQ(m_hud->m_bServerInfo, 0);
}

TEST_F(HudOverlays, WithoutTheMenusTheFlagsChangeAndNothingIsMade)
{
    const int made = cRecordingStatistics::s_made;
    m_hud->UpdateStatistics(1.0f);
    EXPECT_EQ(m_hud->m_bStatistics, 1);
    EXPECT_EQ(m_hud->m_pStatistics, nullptr);
    m_hud->UpdateStatistics(0.0f);
    m_hud->UpdateServerInfo(1.0f);
    EXPECT_EQ(m_hud->m_bServerInfo, 1);
    EXPECT_EQ(cRecordingStatistics::s_made, made);
    m_hud->DrawHud();
    m_hud->DrawEndHud();
}

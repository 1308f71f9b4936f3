#pragma once
// The ground of the older dialog set's tests: the toolkit's test host with the gallery skin,
// fonts and tones (tests/ui), a plain dialog that records the commands it is handed (the stand-in
// for a page of the set that opens a box or holds a control), and helpers for positions.

#include "ControlsSupport.h"
#include "foundation/debug/Memory.h"
#include "menu/Profile.h"
#include "menu/legacy/Legacy.h"
#include "objects/GameData.h"
#include "ui/Dialog.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace legacytest
{
// A dialog of the test program: it records every command code it is handed, and the first child
// of each dialog that registers through it (null: registered before any child existed).
class cRecordingDialog : public cDialog
{
public:
    explicit cRecordingDialog(cWnd* parent) : cDialog(parent) {}
    void HandleEvent(tEvent* e) override
    {
        cDialog::HandleEvent(e);
        if (e->type == UI_EVENT_COMMAND)
            m_received.push_back(e->command.code);
    }
    int ExecuteDlg(cDialog* dialog) override
    {
        m_firstChildAtRegistration.push_back(dialog->m_firstChild.Get());
        return cDialog::ExecuteDlg(dialog);
    }
    std::vector<int> m_received;
    std::vector<cWnd*> m_firstChildAtRegistration;
};

// The planning page's agent list, reduced to one agent: a left press starts the agent's drag with
// the list's icon and the icon size the list gives the control it feeds.
class cAgentDragSource : public cWnd
{
public:
    cAgentDragSource(cWnd* parent, int agentId, int shader, float iconWidth, float iconHeight)
        : cWnd(parent), m_agentId(agentId), m_iconWidth(iconWidth), m_iconHeight(iconHeight)
    {
        m_dragMode = 1;
        m_icon = tImageCell{shader, 64, 64.0f, 64.0f};
    }
    void Drag() override
    {
        g_dragDrop.active = 1;
        g_dragDrop.iconShown = 0;
        g_dragDrop.dropped = 0;
        g_dragDrop.kind = 10;
        g_dragDrop.value = m_agentId;
        g_dragDrop.icon = m_icon;
        g_dragDrop.iconWidth = m_iconWidth;
        g_dragDrop.iconHeight = m_iconHeight;
    }
    int m_agentId;
    float m_iconWidth, m_iconHeight;
    tImageCell m_icon;
};

// A profile with one saved game whose current level is the given one, made current; the level
// block's ints are set directly where a case needs a state.
class cTestProfile
{
public:
    explicit cTestProfile(int level = 0)
    {
        m_profile.games = m_games;
        m_games[0] = &m_game;
        m_profile.gameCount = 1;
        m_profile.currentGame = 0;
        m_game.currentLevel = level;
        // A new saved game's agents are not in the mission and no escape zone is chosen.
        for (int level = 0; level < kProfileLevels; ++level)
        {
            int32_t* block = Block(level);
            for (int a = 0; a < kLegacyCharacters; ++a)
                block[kLegacyAgentBlock + kLegacyAgentBlockInts * a + 8] = 25;
            for (int f = 0; f < kLegacyEscapeFloors; ++f)
                block[kLegacyEscapeZones + f] = -1;
        }
        g_profile = &m_profile;
    }
    ~cTestProfile()
    {
        g_profile = nullptr;
        m_profile.games = nullptr;
    }
    int32_t* Block(int level) { return reinterpret_cast<int32_t*>(&m_game.levels[level]); }
    cProfile m_profile;
    cProfileGame* m_games[1];
    cProfileGame m_game;
};

class LegacyFixture : public uitest::ControlsFixture
{
protected:
    void SetUp() override {}
    void TearDown() override
    {
        delete g_gameData;
        g_gameData = nullptr;
        m_saved.reset();
        uitest::ControlsFixture::TearDown();
    }
    // Game data from a script text of the test.
    void LoadGameData(const std::string& script)
    {
        delete g_gameData;
        g_gameData = new cGameData();
        ASSERT_EQ(g_gameData->LoadText(script.data(), script.size(), "legacy"), 1);
    }
    // A current profile with one saved game at that level.
    cTestProfile& Saved(int level = 0)
    {
        m_saved.reset();
        m_saved = std::make_unique<cTestProfile>(level);
        return *m_saved;
    }
    std::unique_ptr<cTestProfile> m_saved;
    // The stack at a screen size (the recorder, or llvmpipe with gl).
    void StartAt(int width, int height, bool gl = false)
    {
        ASSERT_NO_FATAL_FAILURE(Start(width, height, gl));
    }
    cRecordingDialog* OpenRecording(float x = 0, float y = 0, float w = 640, float h = 480)
    {
        const char* kTraceName = "LegacyFixture::OpenRecording";
        cRecordingDialog* d = SNEW cRecordingDialog(m_host);
        d->SetWnd(x, y, w, h, -1);
        m_host->ExecuteDlg(d);
        return d;
    }
    // The codes the host took out of its queue since the last call, without the buttons' own
    // press and release notices (8, 9).
    std::vector<int> Codes()
    {
        std::vector<int> out;
        for (const auto& c : Posted())
            if (c.first != UI_CMD_BUTTON_DOWN && c.first != UI_CMD_BUTTON_UP)
                out.push_back(c.first);
        return out;
    }
    // The centre of a window on the screen, in whole pixels.
    static void CentreOf(const cWnd* w, int* x, int* y)
    {
        float gx, gy;
        w->GetGlobalPos(&gx, &gy);
        *x = int(gx + w->m_width * 0.5f);
        *y = int(gy + w->m_height * 0.5f);
    }
};
} // namespace legacytest

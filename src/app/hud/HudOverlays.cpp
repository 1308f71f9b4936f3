// The score and server-information overlays: one score overlay object that the HUD owns,
// draws and deletes.
#include "app/GameAppFlags.h"
#include "app/hud/Hud.h"
#include "app/hud/HudInternal.h"
#include "foundation/console/Console.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "game/client/QVClient.h"
#include "menu/Statistics.h"
#include "objects/level/VerboseServerInfo.h"

int cHud::MayOpenOverlay() const
{
    return !m_bSinglePlayer && (!g_console || !g_console->Opened()) && !g_chatOpen ? 1 : 0;
}

cStatistics* cHud::NewOverlay()
{
    cStatistics* overlay = g_createStatistics ? g_createStatistics() : nullptr;
    if (overlay)
    {
        overlay->Init();
        overlay->SetColor(hud::kGreen);
    }
    return overlay;
}

void cHud::OpenScoreTable()
{
    GUARD("cHud::OpenScoreTable");
    m_pStatistics = NewOverlay();
    if (m_pStatistics)
        m_pStatistics->SetPlayers(g_client ? g_client->GetJoinedClientCount() : 0,
                                  m_szStatisticsMessage);
    UNGUARD;
}

void cHud::OpenServerInfo()
{
    GUARD("cHud::OpenServerInfo");
    VerboseServerInfo(g_client ? &g_client->GetCompactServerInfo() : nullptr, m_szServerInfo,
                      sizeof m_szServerInfo);
    m_pStatistics = NewOverlay();
    if (m_pStatistics)
        m_pStatistics->SetServerInfo(m_szServerInfo);
    UNGUARD;
}

// One key's press: a showing overlay is closed (the other one first, so that the key switches
// over to its own), else its own opens where it may. The latch holds until the key is released.
void cHud::ToggleOverlay(float keyState, int& latch, int& mine, int& other, void (cHud::*open)())
{
    if (keyState > 0.0f && !latch)
    {
        latch = 1;
        if (m_pStatistics)
        {
            if (other)
            {
                other = 0;
                DeleteStatistics();
            }
            if (m_pStatistics)
            {
                mine = 0;
                DeleteStatistics();
                return;
            }
        }
        if (MayOpenOverlay())
        {
            mine = 1;
            (this->*open)();
        }
    }
    else if (latch && keyState == 0.0f)
        latch = 0;
}

void cHud::UpdateStatistics(float keyState)
{
    GUARD("cHud::UpdateStatistics");
    if (m_bGameOver == 0)
    {
        if (!m_bStatistics && !m_bServerInfo && m_pStatistics)
        {
            DeleteStatistics();
            return;
        }
        m_szStatisticsMessage[0] = 0;
    }
    // While the score table shows it is built anew, so that it lists the current players.
    if ((m_bStatistics || m_bGameOver == 1) && m_pStatistics)
    {
        SDELETE(m_pStatistics);
        m_pStatistics = nullptr;
        OpenScoreTable();
    }
    ToggleOverlay(keyState, m_bStatisticsLatch, m_bStatistics, m_bServerInfo,
                  &cHud::OpenScoreTable);
    UNGUARD;
}

void cHud::UpdateServerInfo(float keyState)
{
    GUARD("cHud::UpdateServerInfo");
    if (!m_bGameOver && !m_bStatistics && !m_bServerInfo && m_pStatistics)
    {
        DeleteStatistics();
        return;
    }
    ToggleOverlay(keyState, m_bServerInfoLatch, m_bServerInfo, m_bStatistics,
                  &cHud::OpenServerInfo);
    UNGUARD;
}

void cHud::DeleteStatistics()
{
    GUARD("cHud::DeleteStatistics");
    if (m_pStatistics)
        SDELETE(m_pStatistics);
    m_pStatistics = nullptr;
    m_bStatistics = 0;
    m_bServerInfo = 0;
    m_bGameOver = 0;
    UNGUARD;
}

void cHud::DrawStatistics()
{
    GUARD("cHud::DrawStatistics");
    if (m_pStatistics)
        m_pStatistics->DrawMenu();
    UNGUARD;
}

void cHud::SetStatisticsMessage(const char* text)
{
    hud::CopyText(m_szStatisticsMessage, sizeof m_szStatisticsMessage, text, HUD_STATISTICS_TEXT,
                  HUD_STATISTICS_TEXT - 1);
}

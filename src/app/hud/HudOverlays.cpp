// The score and server-information overlays: one score overlay object that the HUD owns,
// draws and deletes.
#include "app/hud/Hud.h"
#include "app/hud/HudInternal.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "menu/Statistics.h"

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

// The squad menu: the team-command pages driven by the keys in a single-player game. The pages,
// the agent lists, the selection and the sending with its voice line are HudCommands.cpp's;
// here the "select team" key opens and closes the menu, the digits pick lines, Tab cancels, and
// each line's number leads to another page, to a selection or to an order.
#include "app/GameAppFlags.h"
#include "app/hud/Hud.h"
#include "app/hud/HudInternal.h"
#include "foundation/console/Console.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/input/Input.h"
#include "game/client/KeyActions.h"
#include "objects/ai/ObjTeam.h"

namespace
{
// The keys of the menu: the keyboard's top-row digits 1 to 9, then Tab.
constexpr int kDigitKeys[9] = {2, 3, 4, 5, 6, 7, 8, 9, 10};
constexpr int kTabKey = 15;
constexpr int kMenuKeys = 10;

constexpr const char* kNoAgentsText = "No agents";

int MenuKeyIndex(int key)
{
    if (key >= kDigitKeys[0] && key <= kDigitKeys[8])
        return key - kDigitKeys[0];
    return key == kTabKey ? 9 : -1;
}

// The order of the n-th line of an order page (1, 4, 5 and 7), 0 for the page's other lines:
// wait, go, follow, attack and watch, then (after the "...and" line of pages 4, 5 and 7) hold
// fire and report.
int OrderOfLine(int page, int line)
{
    static const int kOrders[] = {cObjTeam::CMD_WAIT_HERE, cObjTeam::CMD_GO_TO_POINT,
                                  cObjTeam::CMD_FOLLOW_ME, cObjTeam::CMD_ATTACK,
                                  cObjTeam::CMD_WATCH_DIRECTION};
    if (line >= 1 && line <= 5)
        return kOrders[line - 1];
    const int more = page == 1 ? 0 : 1; // the "...and" line
    if (line == 6 + more)
        return cObjTeam::CMD_STOP_FIRE;
    if (line == 7 + more)
        return cObjTeam::CMD_REPORT_STATUS;
    return 0;
}

// The protectee's page: wait, go, follow me, follow the agent looked at, crouch on and off.
int ProtecteeOrderOfLine(int line)
{
    static const int kOrders[] = {cObjTeam::CMD_WAIT_HERE, cObjTeam::CMD_GO_TO_POINT,
                                  cObjTeam::CMD_FOLLOW_ME, cObjTeam::CMD_PROTECTEE_FOLLOW_AGENT,
                                  cObjTeam::CMD_GET_DOWN};
    return line >= 1 && line <= 5 ? kOrders[line - 1] : 0;
}
} // namespace

void cHud::OpenCommandMenu()
{
    GUARD("cHud::OpenCommandMenu");
    if (!m_bSinglePlayer)
        return;
    // The agent pages are made again each time: agents die and join between two orders.
    InitCommands();
    ClearSelected();
    ShowCommand(1);
    m_bCommandMenu = 1;
    UNGUARD;
}

void cHud::CloseCommandMenu()
{
    m_bCommandMenu = 0;
    ClearSelected();
    ShowCommand(1);
}

int cHud::PickCommandLine(int digit)
{
    GUARD("cHud::PickCommandLine");
    if (!m_bCommandMenu || m_nCurrentPage < 0 || m_nCurrentPage >= m_nPages)
        return 0;
    if (digit == 0)
    {
        CloseCommandMenu();
        return 1;
    }
    const tCommandPage& current = m_pages[m_nCurrentPage];
    if (digit < 1 || digit > current.m_lineCount)
        return 0;
    const int number = current.m_lines[digit - 1].m_command;
    const int page = m_nCurrentPage;
    const int line = number % 10;
    cObjTeam* team = hud::ServerTeam();
    auto order = [&](int command)
    {
        SendCommandToSelected(command);
        CloseCommandMenu();
    };
    // A choice of agents where there are none says so instead of leading to orders nobody hears.
    auto noAgents = [&]
    {
        AddNewMessage(kNoAgentsText, 0);
        LogPrintf(LOG_APP, "squad menu: %s\n", kNoAgentsText);
        CloseCommandMenu();
    };
    switch (page)
    {
    case 0:
        switch (number)
        {
        case 1:
            MakeProtectionAgentsList();
            if (m_nProtection <= 0)
            {
                noAgents();
                break;
            }
            SelectAllTeam();
            m_nCurrentPage = 1;
            break;
        case 2:
            MakeProtectionAgentsCommandPage();
            if (m_nProtection <= 0)
            {
                noAgents();
                break;
            }
            m_nCurrentPage = 2;
            break;
        case 3:
            MakeStaticAgentsCommandPage();
            if (m_nStatic <= 0)
            {
                noAgents();
                break;
            }
            m_nCurrentPage = 3;
            break;
        case 4:
        {
            int id = -1, kind = 0;
            if (!team || !team->GetTargetedAgent(&id, &kind))
                return 0; // nobody of the squad in the sights: the page stays
            ClearSelected();
            if (kind == 1)
                m_nCurrentPage = 6;
            else
            {
                AddSelectedFromYou(id);
                m_nCurrentPage = 5;
            }
            break;
        }
        case 5:
            ClearSelected();
            order(cObjTeam::CMD_GET_DOWN);
            break;
        default:
            CloseCommandMenu();
            break;
        }
        return 1;
    case 2:
        if (!AddSelectedFromProtection(number))
            CloseCommandMenu();
        else
            m_nCurrentPage = 4;
        return 1;
    case 3:
        if (!AddSelectedFromStatic(number))
            CloseCommandMenu();
        else
            m_nCurrentPage = 7;
        return 1;
    case 6:
        if (const int command = ProtecteeOrderOfLine(line))
        {
            if (team)
                team->ExecProtecteeCommand(command);
            SpeakCommand(command);
        }
        CloseCommandMenu();
        return 1;
    default:
        break;
    }
    // Pages 1, 4, 5 and 7: the orders, "...and" one more, the cancel line.
    if (page != 1 && line == 6)
    {
        if (page == 4)
        {
            MakeProtectionAgentsCommandPage();
            m_nCurrentPage = 2;
        }
        else if (page == 7)
        {
            MakeStaticAgentsCommandPage();
            m_nCurrentPage = 3;
        }
        else
        {
            int id = -1, kind = 0;
            if (!team || !team->GetTargetedAgent(&id, &kind) || kind != 2)
                return 0;
            AddSelectedFromYou(id);
        }
        return 1;
    }
    if (const int command = OrderOfLine(page, line))
        order(command);
    else
        CloseCommandMenu();
    return 1;
    UNGUARD;
}

void cHud::UpdateCommandMenu()
{
    GUARD("cHud::UpdateCommandMenu");
    const bool typing = (g_console && g_console->Opened()) || g_chatOpen || g_gameMenuOpen;
    if (!m_bSinglePlayer)
    {
        if (m_bCommandMenu)
            CloseCommandMenu();
        m_bCommandMenuLatch = 0;
        return;
    }
    const int teamKey = !typing && g_keyActions[KEYACTION_SELECT_TEAM].m_value > 0.0f ? 1 : 0;
    if (teamKey && !m_bCommandMenuLatch)
    {
        if (m_bCommandMenu)
            CloseCommandMenu();
        else
            OpenCommandMenu();
    }
    m_bCommandMenuLatch = teamKey;
    uint32_t down = 0;
    if (g_input && !typing)
        for (int i = 0; i < kMenuKeys; ++i)
        {
            const int key = i < 9 ? kDigitKeys[i] : kTabKey;
            if (g_input->m_keyStates[key])
                down |= 1u << i;
        }
    const uint32_t pressed = down & ~m_commandKeysDown;
    m_commandKeysDown = down;
    // A key the menu took stays its own until let go.
    m_commandKeysHeld &= down;
    if (!m_bCommandMenu)
        return;
    for (int i = 0; i < kMenuKeys && m_bCommandMenu; ++i)
        if (pressed & (1u << i))
        {
            m_commandKeysHeld |= 1u << i;
            PickCommandLine(i < 9 ? i + 1 : 0);
        }
    UNGUARD;
}

int cHud::CommandMenuHoldsKey(int key) const
{
    const int index = MenuKeyIndex(key);
    if (index < 0)
        return 0;
    return m_bCommandMenu || (m_commandKeysHeld & (1u << index)) ? 1 : 0;
}

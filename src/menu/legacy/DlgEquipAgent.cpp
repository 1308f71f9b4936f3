#include "menu/legacy/DlgEquipAgent.h"

#include "game/GameData.h"
#include "menu/legacy/DlgArmsDetails.h"
#include "menu/legacy/DlgFullStats.h"
#include "menu/legacy/Legacy.h"

#include <cstdio>
#include <cstring>

cDlgEquipAgent::cDlgEquipAgent(cWnd* parent)
    : cDialog(parent), m_detailsWeapon(0), m_detailsWnd(nullptr), m_statsWnd(nullptr)
{
}

cDlgEquipAgent::~cDlgEquipAgent()
{
    // The companions may outlive the box (the host deletes each on its own close command).
    if (m_detailsWnd)
        m_detailsWnd->m_equipBox = nullptr;
    if (m_statsWnd)
        m_statsWnd->m_pOwner = nullptr;
}

void cDlgEquipAgent::ResetDetails()
{
    g_detailsOpen = 0;
    m_detailsWnd = nullptr;
    g_detailsPos[0] = 354.0f;
    g_detailsPos[1] = 10.0f;
}

void cDlgEquipAgent::ResetStatus()
{
    g_statsOpen = 0;
    m_statsWnd = nullptr;
    g_statsPos[0] = 354.0f;
    g_statsPos[1] = 10.0f;
}

void cDlgEquipAgent::SetDetailsCoord(float x, float y)
{
    g_detailsPos[0] = x;
    g_detailsPos[1] = y;
}

int cDlgEquipAgent::ExcludedWeapons(const char* list, int* indices, int capacity)
{
    return LegacyMatchWeapons(list, indices, capacity);
}

float cDlgEquipAgent::WeaponWeight(int weaponId)
{
    if (weaponId < 0 || !g_gameData)
        return 0.0f;
    for (int w = 0; w < g_gameData->GetWeaponCount(); ++w)
        if (g_gameData->GetWeapon(w)->m_id == weaponId)
            return g_gameData->GetWeapon(w)->m_weight;
    return 0.0f;
}

void cDlgEquipAgent::LoadText(float kilograms, int pounds, char* text, size_t size,
                              uint32_t* colour)
{
    if (pounds == 1)
        snprintf(text, size, "%.1f lbs", double(kilograms * 2.205f));
    else
        snprintf(text, size, "%.1f kg", double(kilograms));
    *colour = kilograms < 5.0f ? 0xFF45DC90u : kilograms < 10.0f ? 0xFFFFF799u : 0xFFFF0000u;
}

namespace
{
bool AvailableAgent(int a, const int32_t* block)
{
    const tGameCharacter* c = g_gameData->GetCharacter(a);
    return c->m_modelType == 1 && a < kLegacyCharacters &&
           block[kLegacyAgentBlock + kLegacyAgentBlockInts * a] == 1;
}
} // namespace

int cDlgEquipAgent::FindNextAgent(int agent)
{
    const int32_t* block = LegacyCurrentLevelBlock();
    if (!block || !g_gameData)
        return -1;
    const int count = g_gameData->GetCharacterCount();
    for (int a = agent + 1; a < count; ++a)
        if (a >= 0 && AvailableAgent(a, block))
            return a;
    for (int a = 0; a <= agent && a < count; ++a)
        if (AvailableAgent(a, block))
            return a;
    return -1;
}

int cDlgEquipAgent::FindPrevAgent(int agent)
{
    const int32_t* block = LegacyCurrentLevelBlock();
    if (!block || !g_gameData)
        return -1;
    const int count = g_gameData->GetCharacterCount();
    for (int a = agent - 1; a >= 0; --a)
        if (a < count && AvailableAgent(a, block))
            return a;
    for (int a = count - 1; a >= agent && a >= 0; --a)
        if (AvailableAgent(a, block))
            return a;
    return -1;
}

#include "menu/legacy/DlgEquipAgent.h"

#include "menu/legacy/DlgArmsDetails.h"
#include "menu/legacy/DlgFullStats.h"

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

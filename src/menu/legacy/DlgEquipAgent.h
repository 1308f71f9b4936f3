#pragma once
// cDlgEquipAgent: the agent equipment box of the planning page. So far its companions' side is
// built (the weapon details window and the skill sheet register with it, report their position
// and tell it when they close) and the rules its page follows: the weapons a level excludes,
// the load and its text, and the walk to the next or previous available agent. The page itself
// (the grid, the five slots, the agent arrows, Equip All) comes with the planning page that
// opens it.
//
// The companions are dialogs of their own (children of the box's parent, not of the box); the
// box keeps a pointer to each open one and each side clears the other's pointer when it goes.
// Their positions are remembered across openings in the globals below, (354, 10) at start.
// Main thread only.

#include "ui/Dialog.h"

#include <cstddef>
#include <cstdint>

class cDlgArmsDetails;
class cDlgFullStats;

// Whether the details window and the skill sheet are wanted, and where they were left (menu
// units). One set for the program.
inline int g_detailsOpen = 0;
inline int g_statsOpen = 0;
inline float g_detailsPos[2] = {354.0f, 10.0f};
inline float g_statsPos[2] = {354.0f, 10.0f};

class cDlgEquipAgent : public cDialog
{
public:
    explicit cDlgEquipAgent(cWnd* parent);
    ~cDlgEquipAgent() override;

    // The details window closed for good: not wanted, none open, the place back to the start.
    void ResetDetails();
    // The skill sheet closed: none open, the place back to the start.
    void ResetStatus();
    // Where the details window was left (menu units).
    void SetDetailsCoord(float x, float y);

    // --- the page's rules ---
    static constexpr int kMaxUnavailable = 256;
    // The weapon indices a comma list of short names excludes, in weapon list order for each
    // name (exact, letter case kept; empty names skipped); the first kMaxUnavailable kept.
    // Returns the count.
    static int ExcludedWeapons(const char* list, int* indices, int capacity);
    // The weight of the first weapon with the id (kilograms), 0 for none or a negative id.
    static float WeaponWeight(int weaponId);
    // The load text ("%.1f kg", or "%.1f lbs" at 2.205 pounds a kilogram) and its colour, which
    // always follows the kilograms: below 5 green, below 10 yellow, else red.
    static void LoadText(float kilograms, int pounds, char* text, size_t size, uint32_t* colour);
    // The next (or previous) available agent after (before) the one given, wrapping round to
    // it; -1 when none. Available: "modeltype" 1 and agent block +0 of the current level 1.
    static int FindNextAgent(int agent);
    static int FindPrevAgent(int agent);

    int m_detailsWeapon; // weapon index the details window shows
    cDlgArmsDetails* m_detailsWnd;
    cDlgFullStats* m_statsWnd;
};

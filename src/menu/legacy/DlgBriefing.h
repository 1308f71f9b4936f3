#pragma once
// cDlgBriefing: the "MISSION BRIEFING" page of the single-player road. Two tab pages show the
// current mission's briefing and intelligence page files; every agent of the mission that carries
// nothing yet gets the mission's default equipment when the page is made (each time it is made).
// "Next" goes on to the planning page, or starts at once a mission whose level says
// "noplanning"; "Back" returns to the single-player page, "Back To Main" to the main menu after
// a question.
//
// The page works on the current saved game's current level; it writes only that level's block,
// and the profile file only when it starts the mission. It keeps no pointer to what it opens.
// Main thread only.

#include "ui/Dialog.h"

class cDlgBriefing : public cDialog
{
public:
    static constexpr int kId = 1138;
    static constexpr int kTabsId = 1049;
    static constexpr int kIntelligenceId = 1051;
    static constexpr int kBriefingId = 1052;
    // Default-equipment matches kept; names matching more weapons than this add nothing more.
    static constexpr int kMaxMatches = 256;

    explicit cDlgBriefing(cWnd* parent);

    void HandleEvent(tEvent* e) override;
    void CreateDlg() override;

    // The current level's "defaultEquip" into every agent block of that level whose five
    // equipment ints are all 0 or less; nothing when no name matches a weapon.
    static void EquipAgentsWithDefault();

    int m_nAction; // 0 none, 1 the main-menu question is open, 2 start the mission
};

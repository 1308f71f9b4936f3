/*
 * Runs the box in which five equipment slots are filled from a scrolling weapon grid, for an agent
 * of the current level in single player or for the player's own record in multiplayer. SetInfo and
 * SetTeam have to come before CreateDlg, which reads the stored choice and the side while it
 * builds the controls. From then on the slots hold the working state: HandleEvent turns command
 * codes into changes of slot, grid and load text, and GetAgentEquipment writes the slots back to
 * the level block or the multiplayer record. The details, stats and insignia windows are children
 * of the parent, not of the box, so they are linked by pointers in both directions. Their open
 * flags and positions are shared globals, which lets a newly built box bring them back where they
 * were.
 */
#include "menu/legacy/DlgEquipAgent.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "menu/GameMenu.h"
#include "menu/Profile.h"
#include "menu/legacy/Arms.h"
#include "menu/legacy/DlgArmsDetails.h"
#include "menu/legacy/DlgFullStats.h"
#include "menu/legacy/DlgInsignia.h"
#include "menu/legacy/DlgPlanning.h"
#include "menu/legacy/Legacy.h"
#include "objects/GameData.h"
#include "render/ShaderManager.h"
#include "ui/Button.h"
#include "ui/CheckButton.h"
#include "ui/Group.h"
#include "ui/InputLine.h"
#include "ui/LayoutCheck.h"
#include "ui/ListBox.h"
#include "ui/PicScroll.h"
#include "ui/ScrollBar.h"
#include "ui/Scroller.h"
#include "ui/Slide.h"
#include "ui/StaticText.h"

#include <cstdio>
#include <cstring>

cDlgEquipAgent::cDlgEquipAgent(cWnd* parent)
    : cDialog(parent), m_load(0.0f), m_agent(-1), m_singlePlayer(1), m_focusArrow(0),
      m_rightSlot(0), m_detailsWeapon(0), m_detailsWnd(nullptr), m_statsWnd(nullptr),
      m_insigniaWnd(nullptr), m_teamGame(0), m_team(-1), m_choice(), m_unavailable(),
      m_unavailableCount(0), m_pictureShaders{-1, -1, -1}
{
    // 0xFFFF is the empty mark of the 16-bit slots: CreateDlg reads it back through int16_t as -1,
    // which EquipAgentWith ignores and WeaponWeight counts as 0.
    for (uint16_t& id : m_choice.m_slots)
        id = 0xFFFF;
}

// Copies the record into m_choice, where slot 0 holds the id of the character model and slots 1 to
// 5 hold weapon ids. In multiplayer this is what CreateDlg fills the model list and the slots
// from, so a later call does not change controls already built.
void cDlgEquipAgent::SetInfo(tRespawnEquipment choice)
{
    memcpy(m_choice.m_slots, choice.m_slots, sizeof m_choice.m_slots);
    m_choice.m_value = choice.m_value;
    m_choice.m_value2 = choice.m_value2;
    // The name by its length: a record without a terminator keeps its first 63 characters.
    memset(m_choice.m_text, 0, sizeof m_choice.m_text);
    memcpy(m_choice.m_text, choice.m_text, strnlen(choice.m_text, sizeof choice.m_text - 1));
}

// The side decides which weapons GetDataFromScript excludes and which models FillModelList offers.
// Both run inside CreateDlg, so the team must be set before it.
void cDlgEquipAgent::SetTeam(int teamGame, int team)
{
    m_teamGame = teamGame;
    m_team = team;
}

cDlgEquipAgent::~cDlgEquipAgent()
{
    // The qualified name picks this class's version without virtual dispatch. The call may follow
    // an earlier DestroyDlg, because that one leaves an empty shader list and picture slots of -1.
    cDlgEquipAgent::DestroyDlg();
    // The companions may outlive the box (the host deletes each on its own close command).
    if (m_detailsWnd)
        m_detailsWnd->m_equipBox = nullptr;
    if (m_statsWnd)
        m_statsWnd->m_pOwner = nullptr;
    // An insignia window left open (the arrows keep it) must not call back into a freed box.
    if (m_insigniaWnd)
        m_insigniaWnd->m_pEquipDlg = nullptr;
}

// Forgets the details window: with the flag down, neither CreateDlg nor command 533 brings it
// back. The position returns to x 354, just right of a box that stands at x 0 and is 345 wide.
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

void cDlgEquipAgent::ResetInsignia()
{
    g_insigniaOpen = 0;
    m_insigniaWnd = nullptr;
    g_insigniaPos[0] = 354.0f;
    g_insigniaPos[1] = 10.0f;
}

// Takes effect at the next command 532, which creates the details window at these coordinates; a
// window already open does not move.
void cDlgEquipAgent::SetDetailsCoord(float x, float y)
{
    g_detailsPos[0] = x;
    g_detailsPos[1] = y;
}

// The results are positions in the weapon list, not weapon ids: CreateDlg compares them with its
// loop counter. The return value is how many entries of indices count.
int cDlgEquipAgent::ExcludedWeapons(const char* list, int* indices, int capacity)
{
    return LegacyMatchWeapons(list, indices, capacity);
}

// Searches the weapon list by id. A negative id, missing game data or an unknown id weighs 0, so
// callers can pass -1 for an empty slot without a test of their own.
float cDlgEquipAgent::WeaponWeight(int weaponId)
{
    if (weaponId < 0 || !g_gameData)
        return 0.0f;
    for (int w = 0; w < g_gameData->GetWeaponCount(); ++w)
        if (g_gameData->GetWeapon(w)->m_id == weaponId)
            return g_gameData->GetWeapon(w)->m_weight;
    return 0.0f;
}

// The unit changes only the text; the colour is chosen from the kilograms in both cases. A load of
// 4 gives "4.0 kg" or "8.8 lbs" with the first colour. The limits belong to the higher band:
// exactly 5 takes the second colour and exactly 10 the third.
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
// The caller must have checked the block and g_gameData. The range test stands before the block
// access because the game data may list more characters than the block has entries. The first int
// of the agent's entry must be exactly 1, which is stricter than EquipAllAgents, where any value
// but 0 will do.
bool AvailableAgent(int a, const int32_t* block)
{
    const tGameCharacter* c = g_gameData->GetCharacter(a);
    return c->m_modelType == 1 && a < kLegacyCharacters &&
           block[kLegacyAgentBlock + kLegacyAgentBlockInts * a] == 1;
}
} // namespace

// Searches upwards and then wraps round to 0. With agents 1 and 4 available out of 6, a start at 4
// tests 5, wraps and returns 1. The second loop includes the start itself, so a sole available
// agent is its own successor, and -1 means that nobody is available.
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

// Mirror of FindNextAgent: down to 0, then from the last character down to the start, included.
// With agents 1 and 4 available out of 6, a start at 1 tests 0, wraps to 5 and returns 4. The test
// against count covers a start beyond the list.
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

// --- the page ---

namespace
{
struct tEquipSlot
{
    // One row ties together the different numberings of a slot: number is what Slot() and
    // m_choice.m_slots use, id is the window id, kind the drag type, code the command it sends,
    // and field the index in the agent's block. Slots 4 and 5 share kind 14, so a kind alone does
    // not tell them apart.
    int number, id, kind, code, field;
    // Relative to the slot group, not to the box.
    float x, y;
    const char* toolTip;
};
// In the order the slots are made (and sit in their group): 1, 2, 4, 3, 5.
const tEquipSlot kEquipSlots[5] = {
    {1, 1028, 11, 512, 2, 0, 0, "Primary weapon"},
    {2, 1029, 12, 513, 3, 0, 76, "Sidearm weapon"},
    {4, 1031, 14, 515, 5, 0, 150, "First equipment"},
    {3, 1030, 13, 514, 4, 118, 0, "Armor"},
    {5, 1032, 14, 563, 6, 118, 150, "Second equipment"},
};

// Points straight into the current level's block, so a write through it changes the level's data
// at once. It is null without a level or for an agent outside the table, and callers have to test
// for that.
int32_t* EquipAgentBlock(int agent)
{
    int32_t* block = LegacyCurrentLevelBlock();
    return block && agent >= 0 && agent < kLegacyCharacters
               ? block + kLegacyAgentBlock + kLegacyAgentBlockInts * agent
               : nullptr;
}

// The short name of the first weapon with the id; "None" for -1 or an id no weapon has.
const char* EquipWeaponName(int id)
{
    for (int w = 0; id != -1 && g_gameData && w < g_gameData->GetWeaponCount(); ++w)
        if (g_gameData->GetWeapon(w)->m_id == id)
            return g_gameData->GetWeapon(w)->m_shortName;
    return "None";
}

// The planning page's agent list, when the parent is the planning page.
cPicScroll* EquipPlanningList(cWnd* parent)
{
    // The cast yields null when the parent has no such child or the child is of another type;
    // callers then skip the update of the list.
    return parent ? dynamic_cast<cPicScroll*>(parent->FindChildrenWithId(1036)) : nullptr;
}
} // namespace

// Takes the slot number 1 to 5, not the window id or the drag kind. The result is null for other
// numbers and as long as CreateDlg has not made the slot, so callers test it.
cRadioButton* cDlgEquipAgent::Slot(int number) const
{
    if (number < 1 || number > 5)
        return nullptr;
    return dynamic_cast<cRadioButton*>(
        const_cast<cDlgEquipAgent*>(this)->FindChildrenWithId(kSlotIds[number - 1]));
}

cArms* cDlgEquipAgent::Grid() const
{
    // The static cast relies on kGridId being given to the cArms made in CreateDlg; no other
    // control may take that id.
    return static_cast<cArms*>(const_cast<cDlgEquipAgent*>(this)->FindChildrenWithId(kGridId));
}

// Gives back one shader for each successful load recorded while the grid was filled, then the
// character pictures. Clearing the list keeps a second call from deleting them again.
void cDlgEquipAgent::DestroyDlg()
{
    for (int slot : m_shaders)
        if (shaderManager && slot >= 0)
            shaderManager->DeleteShader(slot);
    m_shaders.clear();
    ReleaseCharacterPictures();
}

void cDlgEquipAgent::ReleaseCharacterPictures()
{
    for (int& slot : m_pictureShaders)
    {
        if (shaderManager && slot >= 0)
            shaderManager->DeleteShader(slot);
        // Reset even without a shader manager, so that a stale number can neither be shown nor
        // deleted twice.
        slot = -1;
    }
}

// Loads up to three pictures of character m_agent and puts them into the images 1212 to 1214,
// which must exist by then. It overwrites m_pictureShaders without releasing, so a caller that
// changes the character has to call ReleaseCharacterPictures first.
void cDlgEquipAgent::LoadCharacterPictures()
{
    GUARD("cDlgEquipAgent::LoadCharacterPictures");
    const tGameCharacter* character =
        g_gameData && m_agent >= 0 && m_agent < g_gameData->GetCharacterCount()
            ? g_gameData->GetCharacter(m_agent)
            : nullptr;
    const char* pictures[3] = {character ? character->m_shaderEquip1 : "",
                               character ? character->m_shaderEquip2 : "",
                               character ? character->m_shaderEquip3 : ""};
    for (int i = 0; i < 3; ++i)
    {
        if (character && shaderManager && pictures[i][0])
        {
            shaderManager->BeginShadersLoad();
            m_pictureShaders[i] = shaderManager->LoadShader(pictures[i]);
            shaderManager->EndShadersLoad();
        }
        // Done even when nothing was loaded: the image then gets slot -1 and does not keep the
        // previous character's picture.
        if (cImage* picture = dynamic_cast<cImage*>(FindChildrenWithId(1212 + i)))
        {
            tTexStruct table = EmptyTexStruct();
            table.cell[0][0] = tImageCell{m_pictureShaders[i], 64, 64.0f, 64.0f};
            picture->SetImage(0, &table, 0);
        }
    }
    UNGUARD;
}

// Lists the characters of model type 2, in a team game only those of the player's side, and sets
// m_agent to the one whose id is in slot 0 of the choice, else to the first listed. Row and
// character index differ: if characters 3, 5 and 9 are listed and 9 is the saved one, m_agent
// becomes 9 and row 2 is selected. With no match at all m_agent is -1.
void cDlgEquipAgent::FillModelList(cListBox* list)
{
    GUARD("cDlgEquipAgent::FillModelList");
    int first = -1, chosen = -1, chosenRow = 0, rows = 0;
    for (int c = 0; c < g_gameData->GetCharacterCount(); ++c)
    {
        const tGameCharacter* character = g_gameData->GetCharacter(c);
        if (character->m_modelType != 2 || (m_teamGame && character->m_team != m_team))
            continue;
        list->AddItem(character->m_shortName, 1, 0xFFFAFAFA);
        if (first < 0)
            first = c;
        if (chosen < 0 && character->m_id == int(m_choice.m_slots[0]))
        {
            chosen = c;
            chosenRow = rows;
        }
        ++rows;
    }
    m_agent = chosen >= 0 ? chosen : first;
    if (rows > 0)
        list->SelectItem(chosen >= 0 ? chosenRow : 0);
    UNGUARD;
}

// Follows the selection in the model list. The rows carry only text, so the character is found
// again by its short name, and the first match wins.
void cDlgEquipAgent::ChangeModel()
{
    GUARD("cDlgEquipAgent::ChangeModel");
    cListBox* list = dynamic_cast<cListBox*>(FindChildrenWithId(kModelListId));
    const char* text = list ? list->GetTextItem(list->GetSelectedItem()) : nullptr;
    if (!text || !g_gameData)
        return;
    int c = -1;
    for (int i = 0; i < g_gameData->GetCharacterCount() && c < 0; ++i)
        if (strcmp(g_gameData->GetCharacter(i)->m_shortName, text) == 0)
            c = i;
    // Choosing the current model again needs no reload.
    if (c < 0 || c == m_agent)
        return;
    // The order matters: the release needs the old shader numbers, and the load reads the new
    // m_agent and overwrites them.
    ReleaseCharacterPictures();
    m_agent = c;
    LoadCharacterPictures();
    if (cStaticText* skin = dynamic_cast<cStaticText*>(FindChildrenWithId(kSkinId)))
        skin->ChangeTextTo(g_gameData->GetCharacter(c)->m_name);
    UNGUARD;
}

// Collects the weapons the level forbids. It depends on m_singlePlayer and the team, and has to
// run before the grid is built. The count is cleared first, so without a level or a list nothing
// is excluded.
void cDlgEquipAgent::GetDataFromScript()
{
    GUARD("cDlgEquipAgent::GetDataFromScript");
    m_unavailableCount = 0;
    const char* list = nullptr;
    if (m_singlePlayer)
    {
        const cProfileGame* game = g_profile ? g_profile->GetCurrentGame() : nullptr;
        const tGameLevel* level = game ? LegacyLevel(game->currentLevel) : nullptr;
        list = level ? level->m_unavailWeapons : nullptr;
    }
    else if (const tGameLevel* level =
                 g_profile ? LegacyLevel(g_profile->multiplayer.mapIndex) : nullptr)
    {
        // A team game excludes by the player's side; a side outside the two, nothing.
        list = !m_teamGame   ? level->m_unavailWeapons
               : m_team == 0 ? level->m_unavailQVWeapons
               : m_team == 1 ? level->m_unavailTerroWeapons
                             : nullptr;
    }
    if (list)
        m_unavailableCount = ExcludedWeapons(list, m_unavailable, kMaxUnavailable);
    UNGUARD;
}

// Only adds. Whoever starts a new sum must set m_load to 0, as UpdateLoad does; CreateDlg counts
// on the 0 from the constructor.
void cDlgEquipAgent::CalculateTotalWeight(int weaponId)
{
    m_load += WeaponWeight(weaponId);
}

// Puts a weapon into a slot as if it had been dropped there: the id goes into m_dragValue, which
// the saving methods read while m_carried is set. An id of 0 or below leaves the slot empty.
void cDlgEquipAgent::EquipAgentWith(cRadioButton* slot, int weaponId)
{
    if (!slot || weaponId <= 0 || !g_gameData)
        return;
    slot->m_carried = 1;
    for (int w = 0; w < g_gameData->GetWeaponCount(); ++w)
    {
        const tGameWeapon* weapon = g_gameData->GetWeapon(w);
        if (weapon->m_id != weaponId)
            continue;
        slot->m_dragValue = weaponId;
        const float t = float(weapon->m_shaderTexture);
        slot->m_dragTex = EmptyTexStruct();
        // The shader is looked up by name and not recorded in m_shaders, so the slot owns nothing
        // that DestroyDlg would have to delete.
        slot->m_dragTex.cell[0][0] =
            tImageCell{shaderManager ? shaderManager->GetShaderIndex(weapon->m_shader) : -1,
                       weapon->m_shaderTexture, t, t};
        slot->m_dragWidth = slot->m_width - 4.0f;
        slot->m_dragHeight = slot->m_height - 4.0f;
        return;
    }
}

// Sums up the slots afresh instead of adjusting the old value, so the result is right whatever was
// dropped, swapped or removed. It runs on command 545, which the slot group sends.
void cDlgEquipAgent::UpdateLoad()
{
    m_load = 0.0f;
    for (int n = 1; n <= 5; ++n)
        if (cRadioButton* slot = Slot(n))
            CalculateTotalWeight(slot->m_carried ? slot->m_dragValue : -1);
    char text[32];
    uint32_t colour;
    // A missing profile falls back to kilograms.
    LoadText(m_load, g_profile ? g_profile->options.usMeasuringUnits : 0, text, sizeof text,
             &colour);
    if (cStaticText* label = static_cast<cStaticText*>(FindChildrenWithId(kLoadId)))
    {
        label->SetWndColor(colour, uint32_t(-1));
        label->ChangeTextTo(text);
    }
}

// Builds the controls for mode 1, single player, or any other mode, multiplayer, where agent is
// replaced by the choice from the model list. Several steps depend on earlier ones: the exclusions
// come before the grid, the model list before the skin text and pictures, and the grid before the
// slots.
void cDlgEquipAgent::CreateDlg(int mode, int agent, float x, float y)
{
    GUARD("cDlgEquipAgent::CreateDlg");
    m_agent = agent;
    m_singlePlayer = mode == 1 ? 1 : 0;
    // Single player reads the level of the current game, so without a game chosen no controls are
    // made.
    if (!g_gameData || !g_profile || (m_singlePlayer && g_profile->currentGame < 0))
        return;
    GetDataFromScript();
    if (!m_parent)
        return;
    const bool single = m_singlePlayer != 0;
    const int32_t* block = single ? EquipAgentBlock(m_agent) : nullptr;
    const tGameCharacter* character =
        single && m_agent >= 0 && m_agent < g_gameData->GetCharacterCount()
            ? g_gameData->GetCharacter(m_agent)
            : nullptr;
    const uint32_t c1 = GetColor(1, -1), c2 = GetColor(2, -1);
    // The given position counts in single player, where StepAgent hands the place of the old box
    // to the planning page; the multiplayer box has a fixed place.
    if (single)
        SetWnd(x, y, 345, 461, kId);
    else
        SetWnd(0, 10, 345, 461, kId);
    SetImage(0, GetTex(18), 1);
    SetDlgParent(m_parent);
    m_modal = 1;
    m_stayOnTop = 1;
    SetCommand(511, UI_EVENT_COMMAND, this);
    SetWndColor(c2);
    ExecuteDlg(this);
    LegacyToolTip(this);

    // Scroller looks shared by the skill text and the model list.
    auto scrollerLook = [this, c2](cScroller* scroller)
    {
        scroller->SetScrollerStyles(2, 0, int(0xFF000000));
        scroller->SetScrollerButtons(6, 12, 12, 6, 12, 12, 12, 12);
        scroller->SetListScrollerTex(GetTex(1), GetTex(2), GetTex(5), GetTex(6), GetTex(3),
                                     GetTex(7), GetTex(-1), GetTex(-1), GetTex(-1));
        scroller->SetDlgParent(this);
        scroller->SetWndColor(c2, c2, c2, c2);
    };

    // Declared outside the branches because the tab order at the end needs them. Those of the
    // other mode stay null and must not be touched there.
    cButton* prev = nullptr;
    cButton* next = nullptr;
    if (single)
    {
        AddStripes(this, 25, 10, 281, 40);
        prev = LegacyButton(this, 9, 14, 55, 32, "<", "Previous agent", 508);
        prev->m_id = 1023;
        // The arrows address their command to the parent rather than to this box; HandleEvent
        // still answers 508 and 517 when they reach it.
        prev->SetCommand(508, UI_EVENT_COMMAND, m_parent);
        // The search returns -1 only when no agent is available; a sole agent finds itself, so the
        // arrow keeps state 0.
        prev->SetState(FindPrevAgent() < 0 ? 3 : 0);
        next = LegacyButton(this, 267, 14, 55, 32, ">", "Next agent", 517);
        next->m_id = 1024;
        next->SetCommand(517, UI_EVENT_COMMAND, m_parent);
        next->SetState(FindNextAgent() < 0 ? 3 : 0);
        const char* agentName = character ? character->m_name : "";
        // Centred in the box width: a name 145 wide starts at (345 - 145) / 2 = 100.
        LegacyText(this, 0, 0.5f, (345.0f - LegacyTextWidth(this, 0, 0.5f, agentName)) / 2.0f, 15,
                   agentName);
        char assignment[64] = "Assignment None";
        // The number is stored from 0 and shown from 1, so a stored 0 reads "Static agent 1".
        if (block && block[8] == 26)
            snprintf(assignment, sizeof assignment, "Static agent %d", block[9] + 1);
        else if (block && block[8] == 27)
            snprintf(assignment, sizeof assignment, "Protection agent %d", block[9] + 1);
        LegacyText(this, 1, 0.8f, (345.0f - LegacyTextWidth(this, 1, 0.8f, assignment)) / 2.0f, 35,
                   assignment);
    }
    else
    {
        LegacyText(this, 1, 0.8f, 27, 19, "Name");
        cInputLine* name = SNEW cInputLine(this);
        name->SetWnd(79, 11, 240, 27, kNameId);
        name->SetInputLine(1, 0.8f, 30, 8.0f, 0xFFFFFFFF);
        name->SetStandard("", g_profile->multiplayer.playerName);
        name->SetWndColor(c1, c2);
        name->m_style |= 7;
        name->SetState(3);
    }
    // The two frames meet without overlapping: the upper runs from 53 to 343, the lower from 344
    // to 437. Comparing the floats exactly works because top is the same literal.
    for (float top : {53.0f, 344.0f})
    {
        cImage* frame = SNEW cImage(this);
        frame->SetWnd(9, top, 313, top == 53.0f ? 290.0f : 93.0f, -1);
        frame->SetStandard("", 1);
        frame->SetWndColor(c1);
    }
    cButton* all = nullptr;
    cButton* skills = nullptr;
    cListBox* models = nullptr;
    cButton* insignia = nullptr;
    if (single)
    {
        AddStripes(this, 36, 277, 245, 40);
        all = LegacyButton(this, 20, 281, 106, 32, "Equip All",
                           "Equip all agents with current equipment", 509);
        all->m_id = 1025;
        skills = LegacyButton(this, 20, 237, 106, 32, "Stats", "Agent skills", 605);
        skills->m_id = kStatsId;
        cTextViewer* stats = SNEW cTextViewer(this);
        // Ending above the Stats button under it (at 200 high it ran 33 units behind it).
        stats->SetWnd(25, 70, 95, 165, -1);
        stats->SetColors(1, 0.8f, 0xFFFAFAFA);
        stats->SetScrollerCell(15);
        stats->SetScrollProperties(0, 0, 0, 0, 0, 0);
        stats->SetScrollerTextD(0, 0, 0, 0);
        scrollerLook(stats);
        AddChild(stats);
        if (character && character->m_stats[0])
            stats->AddTextFromFile(character->m_stats);
    }
    else
    {
        AddStripes(this, 148, 277, 133, 40);
        LegacyText(this, 1, 0.8f, 32, 70, "Models");
        models = SNEW cListBox(this);
        models->SetWnd(20, 100, 100, 200, kModelListId);
        models->SetImage(4, GetTex(-1), 1);
        models->SetColor(0);
        models->SetScrollerCell(15);
        models->SetListColors(1, 0.8f, 0xFFFAFAFA, c2, 0xFF54646D);
        models->SetScrollProperties(0, 1, 0, 12, 0, 0);
        models->SetScrollerTextD(4, 0, 4, 0);
        scrollerLook(models);
        models->SetCommand(609, UI_EVENT_COMMAND, this);
        AddChild(models);
        // Sets m_agent, so it must stay ahead of the skin text and of LoadCharacterPictures.
        FillModelList(models);
        LegacyText(this, 1, 0.8f, 27, 41, "Skin");
        const char* skin = m_agent >= 0 && m_agent < g_gameData->GetCharacterCount()
                               ? g_gameData->GetCharacter(m_agent)->m_name
                               : "Unknown";
        LegacyText(this, 1, 0.8f, (345.0f - LegacyTextWidth(this, 0, 0.5f, skin)) / 2.0f, 41, skin)
            ->m_id = kSkinId;
        // Under the model list: the player's insignia and its tint.
        insignia = LegacyButton(this, 20, 305, 80, 32, "Insignia", "Choose Insigna", 603);
        insignia->m_id = kInsigniaId;
    }
    cButton* ok = LegacyButton(this, 132, 281, 80, 32, single ? " Ok " : "Join",
                               single ? " Ok " : "Join", 510);
    ok->m_id = 1026;
    cButton* cancel = LegacyButton(this, 217, 281, 80, 32, "Cancel", "Cancel", 511);
    cancel->m_id = 1027;

    cArms* grid = SNEW cArms(this);
    grid->SetWnd(25, 353, 292, 82, kGridId);
    grid->SetPicPropreties(5, 46, 46, 1, 14, 9, 0);
    grid->SetWndColor(c1, c2);
    // The last scroll position is the number of pictures less the five in view: 30 weapons with 4
    // excluded leave 26 pictures and a limit of 21.
    grid->SetArmsScroll(0, g_gameData->GetWeaponCount() - m_unavailableCount - 5, 1, 1);
    grid->SetArmsScrollButtons(268, 16, 6, 12, 12, 12, 2, 0);
    grid->SetArmsScrollTex(GetTex(1), GetTex(2), GetTex(3));
    grid->SetArmsStep(1, 5);
    grid->SetSound(1, GetSound(4));
    if (shaderManager)
        shaderManager->BeginShadersLoad();
    for (int w = 0; w < g_gameData->GetWeaponCount(); ++w)
    {
        bool excluded = false;
        // m_unavailable holds positions in the weapon list, so it is compared with w and not with
        // the weapon's id.
        for (int u = 0; u < m_unavailableCount && !excluded; ++u)
            excluded = m_unavailable[u] == w;
        if (excluded)
            continue;
        const tGameWeapon* weapon = g_gameData->GetWeapon(w);
        // A weapon without a shader name still gets its picture, with shader -1, so the grid
        // contents do not depend on what could be loaded.
        const int shader =
            shaderManager && weapon->m_shader[0] ? shaderManager->LoadShader(weapon->m_shader) : -1;
        // Each load is noted here for DestroyDlg; one that is not noted would not be released.
        if (shader >= 0)
            m_shaders.push_back(shader);
        const float t = float(weapon->m_shaderTexture);
        tTexStruct table = EmptyTexStruct();
        table.cell[0][0] = tImageCell{shader, weapon->m_shaderTexture, t, t};
        // The picture carries the weapon's list position, which later comes back as weaponIndex
        // and ends up in m_detailsWeapon.
        grid->AddPic(&table, w);
    }
    grid->SetDragType(1);
    grid->SetDlgParent(this);
    grid->SetStaticText(0, 1, "Right click for details", 1, 0.6f, 0xFFFAFAFA);
    AddChild(grid);
    if (shaderManager)
        shaderManager->EndShadersLoad();

    for (int i = 0; i < 3; ++i)
    {
        cImage* picture = SNEW cImage(this);
        picture->SetWnd(184, 64.0f + 64.0f * float(i), 64, 64, 1212 + i);
        picture->SetWndColor(0xFFFFFFFF);
        picture->SetDlgParent(this);
        AddChild(picture);
    }
    // Needs both the three images just made and the final m_agent.
    LoadCharacterPictures();

    cGroup* group = SNEW cGroup(this);
    group->SetWnd(132, 64, 172, 200, 1034);
    group->SetHorizontal(0);
    group->SetStandard();
    group->SetCommand(545, UI_EVENT_COMMAND, this);
    for (const tEquipSlot& s : kEquipSlots)
    {
        cRadioButton* slot = SNEW cRadioButton(group);
        slot->SetWnd(s.x, s.y, 46, 46, s.id);
        slot->SetImage(2, GetTex(22), 1);
        slot->SetButton("", 0, 0.5f, 1, 0xFFFAFAFA, 0xFFFAFAFA, 0xFFFAFAFA, 0xFFFAFAFA);
        slot->SetDragDrop(3, s.kind, -1);
        slot->SetDlgParent(this);
        slot->SetSound(1, GetSound(4));
        slot->SetSound(2, GetSound(3));
        slot->SetToolTipText(s.toolTip);
        slot->SetWndColor(c1, c1, 0xFFFFF799, c1);
        slot->SetCommand(s.code, UI_EVENT_COMMAND, this);
        group->AddChild(slot);
        // The cast to int16_t turns the stored 0xFFFF back into -1. Without it an empty
        // multiplayer slot would look like weapon 65535.
        const int item =
            single ? (block ? block[s.field] : -1) : int(int16_t(m_choice.m_slots[s.number]));
        // Comes after the grid loop, which has by now loaded the shaders of the listed weapons
        // that the slot looks up by name.
        EquipAgentWith(slot, item);
        CalculateTotalWeight(item);
    }
    if (cRadioButton* first = Slot(1))
    {
        // The group's active slot and the slot's own check mark are separate states and are set
        // together; MarkSlot and the right-button code do the same.
        group->SetActive(first);
        first->SetCheck(1);
    }
    LegacyText(this, 1, 0.8f, 132, 112, "Primary");
    LegacyText(this, 1, 0.8f, 132, 188, "Sidearm");
    LegacyText(this, 1, 0.8f, 250, 112, "Armor");
    // Centred over a span of 160 starting at 134, below the two equipment slots: a text 60 wide
    // starts at 184.
    LegacyText(this, 1, 0.8f, 134.0f + (160.0f - LegacyTextWidth(this, 1, 0.8f, "Equipment")) / 2,
               262, "Equipment");
    char load[32];
    uint32_t colour;
    LoadText(m_load, g_profile->options.usMeasuringUnits, load, sizeof load, &colour);
    cStaticText* loadText = LegacyText(this, 1, 0.8f, 250, 170, load);
    // UpdateLoad finds the text again by this id.
    loadText->m_id = kLoadId;
    loadText->SetWndColor(colour, uint32_t(-1));
    LegacyText(this, 1, 0.8f, 250, 152, "Load:");

    // The tab numbers run from 0 without gaps, and m_tabCount must equal how many are given out:
    // six here, four in multiplayer. A control added to the order has to change both.
    if (single)
    {
        all->SetTabOrder(0);
        ok->SetTabOrder(1);
        cancel->SetTabOrder(2);
        prev->SetTabOrder(3);
        next->SetTabOrder(4);
        skills->SetTabOrder(5);
        m_tabCount = 6;
    }
    else
    {
        ok->SetTabOrder(0);
        cancel->SetTabOrder(1);
        models->SetTabOrder(2);
        insignia->SetTabOrder(3);
        m_tabCount = 4;
    }
    // Our font is wider than the layout's: texts that would leave their controls are fitted.
    UiFitTexts(this);
    m_focus = ok;
    m_selected = ok;
    ok->SetState(1);
    // The flag outlives the box, so after a step to another agent the new box asks for its own
    // details window.
    if (g_detailsOpen)
        PostCommand(UI_EVENT_COMMAND, 532, this);
    UNGUARD;
}

// Null when the root window is not a cGameMenu, which is why callers test it.
cGameMenu* cDlgEquipAgent::Host()
{
    return dynamic_cast<cGameMenu*>(LegacyRootWindow(this));
}

// Writes the slots back to where CreateDlg read them. In single player that is the level block,
// fields 2 to 6, with -1 for an empty slot; multiplayer goes to GetPlayerEquipment.
void cDlgEquipAgent::GetAgentEquipment()
{
    GUARD("cDlgEquipAgent::GetAgentEquipment");
    if (!m_singlePlayer)
    {
        GetPlayerEquipment();
        return;
    }
    int32_t* agent = EquipAgentBlock(m_agent);
    if (!agent)
        return;
    for (const tEquipSlot& s : kEquipSlots)
        if (cRadioButton* slot = Slot(s.number))
            agent[s.field] = slot->m_carried ? slot->m_dragValue : -1;
    // The planning list shows names of its own for the primary weapon and the armor, so these two
    // are brought in line with fields 2 and 4.
    if (cPicScroll* list = EquipPlanningList(m_parent))
    {
        list->ChangePrimary(m_agent, EquipWeaponName(agent[2]));
        list->ChangeArmor(m_agent, EquipWeaponName(agent[4]));
    }
    UNGUARD;
}

// Stores the multiplayer choice in m_choice and, if there is a host, in its m_equipment as well;
// the name also goes to the profile. The two records must stay equal, so a new field needs both
// writes.
void cDlgEquipAgent::GetPlayerEquipment()
{
    GUARD("cDlgEquipAgent::GetPlayerEquipment");
    cGameMenu* host = Host();
    for (const tEquipSlot& s : kEquipSlots)
        if (cRadioButton* slot = Slot(s.number))
        {
            // The -1 of an empty slot becomes 0xFFFF, the empty mark the constructor uses.
            m_choice.m_slots[s.number] = uint16_t(slot->m_carried ? slot->m_dragValue : -1);
            if (host)
                host->m_equipment.m_slots[s.number] = m_choice.m_slots[s.number];
        }
    if (cInputLine* line = dynamic_cast<cInputLine*>(FindChildrenWithId(kNameId)))
    {
        // Clearing first and copying at most one byte less than the size keeps the text
        // terminated, and no rest of a longer old name remains.
        memset(m_choice.m_text, 0, sizeof m_choice.m_text);
        memcpy(m_choice.m_text, line->GetText(),
               strnlen(line->GetText(), sizeof m_choice.m_text - 1));
    }
    if (host)
        memcpy(host->m_equipment.m_text, m_choice.m_text, sizeof m_choice.m_text);
    if (g_profile)
        snprintf(g_profile->multiplayer.playerName, sizeof g_profile->multiplayer.playerName, "%s",
                 m_choice.m_text);
    cListBox* list = dynamic_cast<cListBox*>(FindChildrenWithId(kModelListId));
    const char* model = list ? list->GetTextItem(list->GetSelectedItem()) : nullptr;
    for (int c = 0; model && g_gameData && c < g_gameData->GetCharacterCount(); ++c)
        if (strcmp(g_gameData->GetCharacter(c)->m_shortName, model) == 0)
        {
            // Slot 0 takes the character's id, not its index, because FillModelList compares ids
            // when it restores the selection.
            m_choice.m_slots[0] = uint16_t(g_gameData->GetCharacter(c)->m_id);
            if (host)
                host->m_equipment.m_slots[0] = m_choice.m_slots[0];
            break;
        }
    if (m_insigniaWnd)
        m_insigniaWnd->GetInsigniaInfo();
    UNGUARD;
}

// Copies the equipment of the shown agent to the other agents in use. The slots are saved first,
// since the copy is taken from the level block and would otherwise miss changes made in the box.
void cDlgEquipAgent::EquipAllAgents()
{
    GUARD("cDlgEquipAgent::EquipAllAgents");
    GetAgentEquipment();
    const int32_t* mine = EquipAgentBlock(m_agent);
    if (!mine)
        return;
    // The last weapon of the list with the id names it (the first and the last agree in data
    // without duplicate ids).
    const char* primary = "None";
    const char* armour = "None";
    for (int w = 0; w < g_gameData->GetWeaponCount(); ++w)
    {
        if (g_gameData->GetWeapon(w)->m_id == mine[2])
            primary = g_gameData->GetWeapon(w)->m_shortName;
        if (g_gameData->GetWeapon(w)->m_id == mine[4])
            armour = g_gameData->GetWeapon(w)->m_shortName;
    }
    cPicScroll* list = EquipPlanningList(m_parent);
    for (int j = 0; j < g_gameData->GetCharacterCount() && j < kLegacyCharacters; ++j)
    {
        int32_t* agent = EquipAgentBlock(j);
        if (!agent || g_gameData->GetCharacter(j)->m_modelType != 1 || agent[0] == 0)
            continue;
        // Fields 2 to 6 are the five slots; the rest of the entry, such as the assignment in 8 and
        // 9, stays as it is. The loop also meets the shown agent, where source and destination are
        // the same memory: memmove allows that, memcpy does not.
        memmove(agent + 2, mine + 2, 5 * sizeof(int32_t));
        if (list)
        {
            list->ChangePrimary(j, primary);
            list->ChangeArmor(j, armour);
        }
    }
    UNGUARD;
}

// Notes where the open companions stand, so that the next ones are created there. Positions are
// kept in menu units: a window at x 708 with a scale of 2 is stored as 354. A scale of 0 would
// divide by zero, so the raw value is kept then.
void cDlgEquipAgent::SaveCompanions()
{
    auto menuUnits = [](const cWnd* w, float* pos)
    {
        pos[0] = g_uiScaleX != 0.0f ? w->m_x / g_uiScaleX : w->m_x;
        pos[1] = g_uiScaleY != 0.0f ? w->m_y / g_uiScaleY : w->m_y;
    };
    if (m_statsWnd)
        menuUnits(m_statsWnd, g_statsPos);
    if (m_insigniaWnd)
        menuUnits(m_insigniaWnd, g_insigniaPos);
    if (m_detailsWnd)
        menuUnits(m_detailsWnd, g_detailsPos);
}

// Closes by posted commands instead of deleting, since it is called from within this box's own
// event handling. The insignia window is left out on purpose of the arrows; commands 510 and 511
// close it themselves.
void cDlgEquipAgent::CloseAll()
{
    PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, this);
    if (m_statsWnd)
        PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, m_statsWnd);
    if (m_detailsWnd)
        PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, m_detailsWnd);
}

// Changes the agent by replacing the box: it saves this one, closes it and posts 137 to the
// parent. With nobody to go to, the box stays open.
void cDlgEquipAgent::StepAgent(int next)
{
    GUARD("cDlgEquipAgent::StepAgent");
    m_focusArrow = next ? 2 : 1;
    const int other = next ? FindNextAgent() : FindPrevAgent();
    if (other < 0)
        return;
    cDlgPlanning* planning = dynamic_cast<cDlgPlanning*>(m_parent.Get());
    if (planning)
    {
        // Gives the planning page the box's present place in menu units, as CreateDlg expects for
        // x and y.
        planning->SetEquipCoord(g_uiScaleX != 0.0f ? m_x / g_uiScaleX : m_x,
                                g_uiScaleY != 0.0f ? m_y / g_uiScaleY : m_y);
        planning->SetCurrentAgent(other);
    }
    // Still saves the old agent, because m_agent has not changed; only the planning page knows the
    // new one.
    GetAgentEquipment();
    SaveCompanions();
    CloseAll();
    if (m_parent)
        PostCommand(UI_EVENT_COMMAND, 137, m_parent);
    UNGUARD;
}

// Moves the check mark to the slot for a drag kind. Kinds 11 to 13 map to slots 1 to 3, so 12
// gives 12 - 10 = 2.
void cDlgEquipAgent::MarkSlot(int kind)
{
    cGroup* group = static_cast<cGroup*>(FindChildrenWithId(1034));
    if (!group)
        return;
    cRadioButton* active = dynamic_cast<cRadioButton*>(group->GetActive());
    if (active)
        active->m_checked = 0;
    // Slots 4 and 5 are marked as a pair, so the mark must be taken from both.
    if (active == Slot(4) || active == Slot(5))
        for (int n : {4, 5})
            if (Slot(n))
                Slot(n)->m_checked = 0;
    if (kind == 14)
    {
        for (int n : {4, 5})
            if (Slot(n))
                Slot(n)->m_checked = 1;
        group->SetActive(Slot(4));
        return;
    }
    cRadioButton* slot = Slot(kind - 10);
    if (slot)
    {
        slot->m_checked = 1;
        group->SetActive(slot);
    }
}

// Brings the grid to what the slot holds or, for an empty slot, to the first picture of its kind,
// then has an open details window follow.
void cDlgEquipAgent::ShowSlotItem(int code)
{
    GUARD("cDlgEquipAgent::ShowSlotItem");
    const bool equipment = code == 515 || code == 563;
    for (int n : {4, 5})
        if (Slot(n))
            Slot(n)->m_checked = equipment ? 1 : 0;
    const int number = code == 512 ? 1 : code == 513 ? 2 : code == 514 ? 3 : code == 515 ? 4 : 5;
    cRadioButton* slot = Slot(number);
    cArms* grid = Grid();
    if (!slot || !grid)
        return;
    // Slots 4 and 5 both give 3, since they share kind 14 = 11 + 3.
    const int kinds = number == 5 ? 3 : number - 1; // kinds before the slot's own
    int id = slot->m_carried ? slot->m_dragValue : -1;
    if (id <= 0)
    {
        // Adding up the earlier kinds finds the first picture of this one, as the grid keeps its
        // pictures grouped by kind. With 10 primary and 6 sidearm pictures, the armor slot has
        // kinds = 2 and starts at position 16, kind 13.
        int position = 0;
        for (int k = 0; k < kinds; ++k)
            position += grid->m_kindCount[k];
        // A level that excludes every picture of the kinds before leaves the position past the
        // list: no id then, and the grid stays.
        id = grid->GetIdFromIndex(position, 11 + kinds);
    }
    grid->SetIdAsCrtPicture(id);
    const int a = grid->m_activeIndex;
    const int visible = grid->m_visibleCells;
    // Puts the active picture leftmost unless that would leave empty cells at the end. With 26
    // pictures and 5 cells, picture 10 gives 10 and picture 24 gives 21. For the primary slot a
    // picture among the first cells keeps the grid at 0.
    int first;
    if (code == 512 && a < visible)
        first = 0;
    else
        first = a + visible < grid->m_picCount ? a : grid->m_picCount - visible;
    // Fewer pictures than cells make the difference negative: 3 - 5 = -2 becomes 0.
    grid->m_firstVisible = first < 0 ? 0 : first;
    if (grid->m_scrollBar)
    {
        grid->m_scrollBar->SetRirar(a);
        if (grid->m_scrollBar->m_slide)
            grid->m_scrollBar->m_slide->SetPos(grid->m_scrollBar->GetRirar());
    }
    grid->SetActivePicToPos(a);
    // Set before 533 is posted, so the details window is rebuilt for the right weapon.
    if (grid->m_activePic)
        m_detailsWeapon = grid->m_activePic->weaponIndex;
    PostCommand(UI_EVENT_COMMAND, 533, this);
    UNGUARD;
}

// Takes right-button events on the slots first, then lets the base class work, then runs the
// command codes, and finally offers commands to the details window. A case that clears consumed
// lets the command travel on.
void cDlgEquipAgent::HandleEvent(tEvent* e)
{
    GUARD("cDlgEquipAgent::HandleEvent");
    // The right button on the slots asks for the slot's item and its details.
    if (e->type >= UI_EVENT_MOVE && e->type <= UI_EVENT_REPEAT &&
        e->input.key == UI_KEY_MOUSE_RIGHT &&
        (e->type == UI_EVENT_PRESS || e->type == UI_EVENT_RELEASE))
    {
        if (e->type == UI_EVENT_PRESS)
        {
            // Cleared at each right press, so a release counts only over the slot where the press
            // began; other presses and releases go on to the base class.
            m_rightSlot = 0;
            for (int n = 1; n <= 5; ++n)
                if (Slot(n) && Slot(n)->MouseInWnd(e->input.x, e->input.y))
                    m_rightSlot = n;
            if (m_rightSlot)
            {
                ClearEvent(e);
                return;
            }
        }
        else if (m_rightSlot && Slot(m_rightSlot) &&
                 Slot(m_rightSlot)->MouseInWnd(e->input.x, e->input.y))
        {
            cRadioButton* slot = Slot(m_rightSlot);
            cGroup* group = static_cast<cGroup*>(FindChildrenWithId(1034));
            if (group && group->GetActive())
                static_cast<cCheckButton*>(group->GetActive())->SetCheck(0);
            if (group)
                group->SetActive(slot);
            slot->SetCheck(1);
            const int id = slot->m_carried ? slot->m_dragValue : -1;
            // Opens details only for a filled slot and when none are open. 557 raises the open
            // flag and 532 creates the window.
            if (id > 0 && !g_detailsOpen && Grid())
            {
                Grid()->SetIdAsCrtPicture(id);
                PostCommand(UI_EVENT_COMMAND, 557, this);
                if (Grid()->m_activePic)
                    m_detailsWeapon = Grid()->m_activePic->weaponIndex;
                PostCommand(UI_EVENT_COMMAND, 532, this);
            }
            m_rightSlot = 0;
            ClearEvent(e);
            return;
        }
    }
    cDialog::HandleEvent(e);
    // The type is read after the base class has run, since that may have changed the event.
    if (e->type == UI_EVENT_COMMAND)
    {
        cArms* grid = Grid();
        bool consumed = true;
        switch (e->command.code)
        {
        case 93:
            // The slot that fits the grid's active picture gets the mark, and the weapon is
            // remembered for the details window.
            if (grid && grid->m_activePic)
            {
                m_detailsWeapon = grid->m_activePic->weaponIndex;
                MarkSlot(grid->m_activePic->kind);
            }
            consumed = false;
            break;
        case 508:
        case 517:
            if (m_singlePlayer)
                StepAgent(e->command.code == 517);
            break;
        case 509:
            EquipAllAgents();
            break;
        case 510:
            // The slots are stored before the closing commands go out. In multiplayer the host
            // menu is told to close too.
            GetAgentEquipment();
            if (cDlgPlanning* planning = dynamic_cast<cDlgPlanning*>(m_parent.Get()))
                planning->SetEquipCoord(0, 10);
            SaveCompanions();
            CloseAll();
            if (m_insigniaWnd) // the arrows leave it open, " Ok " does not
                PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, m_insigniaWnd);
            if (!m_singlePlayer)
                if (cGameMenu* host = Host())
                    PostCommand(UI_EVENT_COMMAND, GAME_MENU_CMD_CLOSE, host);
            break;
        case 511:
        {
            // Cancel writes nothing from the slots, but it does not undo an earlier "Equip All",
            // which has already changed the level block. In multiplayer the host learns of it
            // through m_equipCancelled.
            cGameMenu* host = m_singlePlayer ? nullptr : Host();
            if (host)
                host->m_equipCancelled = 1;
            if (cDlgPlanning* planning = dynamic_cast<cDlgPlanning*>(m_parent.Get()))
                planning->SetEquipCoord(0, 10);
            CloseAll();
            if (m_insigniaWnd)
                PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, m_insigniaWnd);
            // Unlike " Ok ", which keeps the companions' places, cancelling puts them back to the
            // default.
            for (float* pos : {g_statsPos, g_detailsPos, g_insigniaPos})
            {
                pos[0] = 354.0f;
                pos[1] = 10.0f;
            }
            if (host)
                PostCommand(UI_EVENT_COMMAND, GAME_MENU_CMD_CLOSE, host);
            break;
        }
        case 609:
            if (!m_singlePlayer)
                ChangeModel();
            break;
        case 512:
        case 513:
        case 514:
        case 515:
        case 563:
            ShowSlotItem(e->command.code);
            consumed = false;
            break;
        case 532:
            if (m_parent)
            {
                const char* kTraceName = "cDlgEquipAgent::HandleEvent";
                // Made a child of the parent, so it can outlive this box; the destructor therefore
                // cuts its pointer back.
                cDlgArmsDetails* details = SNEW cDlgArmsDetails(m_parent);
                details->CreateDlg(this, m_detailsWeapon, g_detailsPos[0], g_detailsPos[1]);
                m_detailsWnd = details;
            }
            break;
        case 605:
            // One skill sheet at a time, where the last one was left.
            if (!g_statsOpen && !m_statsWnd && m_parent)
            {
                const char* kTraceName = "cDlgEquipAgent::HandleEvent";
                cDlgFullStats* sheet = SNEW cDlgFullStats(m_parent);
                sheet->CreateDlg(this, g_statsPos[0], g_statsPos[1]);
                m_statsWnd = sheet;
                g_statsOpen = 1;
            }
            break;
        case 603:
            // The box's own pointer limits it to one insignia window; GetPlayerEquipment later
            // asks that window for its data.
            if (!m_insigniaWnd && m_parent)
            {
                const char* kTraceName = "cDlgEquipAgent::HandleEvent";
                cDlgInsignia* insignia = SNEW cDlgInsignia(m_parent);
                insignia->CreateDlg(this, g_insigniaPos[0], g_insigniaPos[1]);
                m_insigniaWnd = insignia;
                g_insigniaOpen = 1;
            }
            break;
        case 533:
            if (g_detailsOpen && grid)
            {
                if (grid->m_activePic)
                    m_detailsWeapon = grid->m_activePic->weaponIndex;
                // The open details window is not refilled: 558 goes to the old one and 532 creates
                // another for the new weapon.
                if (m_detailsWnd)
                    PostCommand(UI_EVENT_COMMAND, 558, m_detailsWnd);
                PostCommand(UI_EVENT_COMMAND, 532, this);
            }
            consumed = false;
            break;
        case 545:
            UpdateLoad();
            consumed = false;
            break;
        case 557:
            g_detailsOpen = 1;
            consumed = false;
            break;
        case 598:
        {
            const int kind = g_dragDrop.kind;
            // Picks the target by the kind of the dragged item. Equipment goes to slot 4 while
            // that is empty and otherwise to slot 5, even if 5 is already filled.
            cRadioButton* slot = kind == 11   ? Slot(1)
                                 : kind == 12 ? Slot(2)
                                 : kind == 13 ? Slot(3)
                                 : kind == 14 ? (Slot(4) && !Slot(4)->m_carried ? Slot(4) : Slot(5))
                                              : nullptr;
            if (slot)
                slot->Drop();
            break;
        }
        default:
            consumed = false;
            break;
        }
        if (consumed)
            ClearEvent(e);
    }
    // The type is tested again because the steps above may have cleared the event.
    if (m_detailsWnd && e->type == UI_EVENT_COMMAND)
        m_detailsWnd->HandleEvent(e);
    UNGUARD;
}

// The equipment box in its multiplayer mode, opened the way the application opens it: the real
// in-game host's equipment page with the "-legacymenu" switch on and the record handed over after
// InitMenu. Checked: the kit and model the box starts from, the models and weapons a side may
// take, "Join" writing model, items and name into the host's record (the insignia fields kept or
// set by the insignia window) and closing the host, Cancel marking the choice cancelled and
// writing nothing, a model change swapping the character pictures, and the shaders given back.
#include "InGameSupport.h"
#include "menu/Profile.h"
#include "menu/legacy/Arms.h"
#include "menu/legacy/DlgEquipAgent.h"
#include "menu/legacy/DlgInsignia.h"
#include "render/Shader.h"
#include "render/ShaderManager.h"
#include "ui/CheckButton.h"
#include "ui/InputLine.h"
#include "ui/ListBox.h"
#include "ui/PicScroll.h"

#include <cstring>
#include <string>
#include <vector>

using namespace legacytest;

namespace
{
// Weapons: 1 M4 and 2 MP5 (primary), 3 M9 (sidearm), 40 VEST (armour), 30 FRAG and 31 FLASH
// (equipment). Characters: an agent, two SpecOps models (ids 21, 22), a Tango model (31). The
// arena excludes MP5 for everybody, M4 for the SpecOps, M9 and FRAG for the Tangos.
std::string EquipData()
{
    std::string s;
    const char* weapons[6][4] = {{"M4", "11", "1", "3.4"},    {"MP5", "11", "2", "2.9"},
                                 {"M9", "12", "3", "1.0"},    {"VEST", "13", "40", "4.2"},
                                 {"FRAG", "14", "30", "0.5"}, {"FLASH", "14", "31", "0.4"}};
    for (auto& w : weapons)
        s += std::string("DefineWeapon()\nSet(\"shortname\", \"") + w[0] + "\")\nSet(\"type\", \"" +
             w[1] + "\")\nSet(\"id\", \"" + w[2] + "\")\nSet(\"weight\", \"" + w[3] +
             "\")\nSet(\"shader\", \"uitest_face0\")\nSet(\"shadertexture\", \"64\")\n";
    const char* characters[4][6] = {{"Barlow", "Barlow", "11", "1", "0", "uitest_c20"},
                                    {"SpecA", "Spec Alpha", "21", "2", "0", "uitest_c21"},
                                    {"SpecB", "Spec Bravo", "22", "2", "0", "uitest_c22"},
                                    {"TangoA", "Tango Alpha", "31", "2", "1", "uitest_c23"}};
    for (auto& c : characters)
        s += std::string("DefineCharacter()\nSet(\"shortname\", \"") + c[0] +
             "\")\nSet(\"name\", \"" + c[1] + "\")\nSet(\"id\", \"" + c[2] +
             "\")\nSet(\"modeltype\", \"" + c[3] + "\")\nSet(\"team\", \"" + c[4] +
             "\")\nSet(\"shaderEquip1\", \"" + c[5] +
             "\")\nSet(\"shaderEquip2\", \"uitest_c24\")\nSet(\"shaderEquip3\", \"uitest_c25\")\n";
    s += "DefineLevel()\nSet(\"name\", \"Quarry Yard\")\nSet(\"bsp\", \"demo\")\n"
         "Set(\"unavailWeapons\", \"MP5\")\nSet(\"unavailQVWeapons\", \"M4\")\n"
         "Set(\"unavailTerroWeapons\", \"M9,FRAG\")\n";
    return s;
}

tRespawnEquipment Record(int model, int primary, int sidearm, int armour, int eq1, int eq2)
{
    tRespawnEquipment r{};
    const int ids[6] = {model, primary, sidearm, armour, eq1, eq2};
    for (int i = 0; i < 6; ++i)
        r.m_slots[i] = uint16_t(ids[i]);
    snprintf(r.m_text, sizeof r.m_text, "%s", "old name");
    r.m_value = 3;
    r.m_value2 = 0xFF102030u;
    return r;
}

class LegacyEquipMultiplayer : public InGameFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(InGameFixture::SetUp());
        delete g_gameData;
        g_gameData = new cGameData();
        const std::string script = EquipData();
        ASSERT_EQ(g_gameData->LoadText(script.data(), script.size(), "equip"), 1);
        m_profile.multiplayer.mapIndex = 0;
        snprintf(m_profile.multiplayer.playerName, sizeof m_profile.multiplayer.playerName, "%s",
                 "Finch");
        m_profile.options.usMeasuringUnits = 0;
        g_profile = &m_profile;
        g_detailsOpen = 0;
        g_insigniaOpen = 0;
    }
    void TearDown() override
    {
        InGameFixture::TearDown();
        g_profile = nullptr;
        g_detailsOpen = 0;
        g_insigniaOpen = 0;
    }
    // The equipment page as the application opens it: the host, then the record, then a frame.
    cDlgEquipAgent* OpenEquipment(const tRespawnEquipment& record, int teamGame, int team)
    {
        delete m_menu;
        m_menu = nullptr;
        g_menuMode = GAME_MENU_PAGE_EQUIPMENT;
        cGameMenu* host = new cGameMenu(nullptr);
        Host(host);
        host->SetEquipData(record, teamGame, team);
        MenuPump();
        return dynamic_cast<cDlgEquipAgent*>(Top());
    }
    static int SlotItem(cDlgEquipAgent* box, int number)
    {
        cRadioButton* slot = dynamic_cast<cRadioButton*>(
            box->FindChildrenWithId(cDlgEquipAgent::kSlotIds[number - 1]));
        return slot && slot->m_carried ? slot->m_dragValue : -1;
    }
    static std::vector<std::string> Models(cDlgEquipAgent* box)
    {
        std::vector<std::string> out;
        auto* list = dynamic_cast<cListBox*>(box->FindChildrenWithId(cDlgEquipAgent::kModelListId));
        for (int i = 0; list && i < list->GetListLines(); ++i)
            out.push_back(list->GetTextItem(i));
        return out;
    }
    static std::vector<int> GridWeapons(cDlgEquipAgent* box)
    {
        std::vector<int> out;
        auto* grid = dynamic_cast<cArms*>(box->FindChildrenWithId(cDlgEquipAgent::kGridId));
        for (int i = 0; grid && i < grid->m_picCount; ++i)
            out.push_back(grid->PicAt(i)->weaponId);
        return out;
    }
    // A double click on a grid picture, as the grid reports it: the weapon's kind and id in the
    // drag record, 598 to the box.
    void DoubleClicked(cDlgEquipAgent* box, int kind, int id)
    {
        g_dragDrop = tDragDrop{};
        g_dragDrop.kind = kind;
        g_dragDrop.value = id;
        cWnd::PostCommand(UI_EVENT_COMMAND, 598, box);
        MenuPump();
    }
    cProfile m_profile;
};

// The box as the page opens it: multiplayer mode at (0, 10), the record's kit in the slots and its
// load, the player's name in a disabled line, the model of the record chosen in the side's list,
// its name as the skin, and "Join" focused.
TEST_F(LegacyEquipMultiplayer, OpensOnTheHostsRecord)
{
    cDlgEquipAgent* box = OpenEquipment(Record(22, 1, 3, 40, 30, 31), 1, 0);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->m_singlePlayer, 0);
    EXPECT_EQ(box->m_x, 0.0f);
    EXPECT_EQ(box->m_y, 10.0f);
    const int items[5] = {1, 3, 40, 30, 31};
    for (int n = 1; n <= 5; ++n)
        EXPECT_EQ(SlotItem(box, n), items[n - 1]) << n;
    EXPECT_EQ(TextWithId(box, cDlgEquipAgent::kLoadId), "9.5 kg");
    auto* name = dynamic_cast<cInputLine*>(box->FindChildrenWithId(cDlgEquipAgent::kNameId));
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name->GetText(), "Finch");
    EXPECT_EQ(name->m_state, 3);
    EXPECT_EQ(Models(box), (std::vector<std::string>{"SpecA", "SpecB"}));
    auto* list = dynamic_cast<cListBox*>(box->FindChildrenWithId(cDlgEquipAgent::kModelListId));
    EXPECT_EQ(list->GetSelectedItem(), 1);
    EXPECT_EQ(box->m_agent, 2);
    EXPECT_EQ(TextWithId(box, cDlgEquipAgent::kSkinId), "Spec Bravo");
    EXPECT_EQ(box->m_focus, Captioned(box, "Join"));
    // No agent arrows, Equip All or Stats; the insignia button instead.
    for (const char* caption : {"<", ">", "Equip All", "Stats", " Ok "})
        EXPECT_EQ(Captioned(box, caption), nullptr) << caption;
    EXPECT_NE(Captioned(box, "Insignia"), nullptr);
    EXPECT_NE(Captioned(box, "Cancel"), nullptr);
}

// The models and weapons a side may take: everybody's list without teams, the SpecOps' or the
// Tangos' in a team game, nothing excluded for a side outside the two (and no model listed:
// the skin reads "Unknown").
TEST_F(LegacyEquipMultiplayer, TheSidesModelsAndWeapons)
{
    const struct
    {
        int teamGame, team;
        std::vector<std::string> models;
        std::vector<int> weapons;
        const char* skin;
    } cases[] = {
        {0, -1, {"SpecA", "SpecB", "TangoA"}, {1, 3, 40, 30, 31}, "Spec Alpha"},
        {1, 0, {"SpecA", "SpecB"}, {2, 3, 40, 30, 31}, "Spec Alpha"},
        {1, 1, {"TangoA"}, {1, 2, 40, 31}, "Tango Alpha"},
        {1, 5, {}, {1, 2, 3, 40, 30, 31}, "Unknown"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.team);
        cDlgEquipAgent* box =
            OpenEquipment(Record(99, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF), c.teamGame, c.team);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(Models(box), c.models);
        EXPECT_EQ(GridWeapons(box), c.weapons);
        EXPECT_EQ(TextWithId(box, cDlgEquipAgent::kSkinId), c.skin);
        EXPECT_EQ(TextWithId(box, cDlgEquipAgent::kLoadId), "0.0 kg");
        Press(box, "Cancel");
        MenuPump();
    }
}

// "Join" with the mouse after a new primary and another model: the host's record holds the new
// model id, the five items and the player's name (the profile's too); the insignia fields stay;
// the host is asked to close and the choice is not cancelled.
TEST_F(LegacyEquipMultiplayer, JoinWritesTheChoice)
{
    cDlgEquipAgent* box = OpenEquipment(Record(21, 1, 3, 0xFFFF, 30, 0xFFFF), 0, -1);
    ASSERT_NE(box, nullptr);
    DoubleClicked(box, 11, 2);
    DoubleClicked(box, 14, 31);
    EXPECT_EQ(SlotItem(box, 1), 2);
    EXPECT_EQ(SlotItem(box, 5), 31);
    EXPECT_EQ(TextWithId(box, cDlgEquipAgent::kLoadId), "4.8 kg");
    auto* list = dynamic_cast<cListBox*>(box->FindChildrenWithId(cDlgEquipAgent::kModelListId));
    ASSERT_NE(list, nullptr);
    list->SelectItem(2);
    MenuPump();
    EXPECT_EQ(TextWithId(box, cDlgEquipAgent::kSkinId), "Tango Alpha");
    snprintf(m_profile.multiplayer.playerName, 8, "%s", "x");
    Press(box, "Join");
    MenuPump();
    const tRespawnEquipment& r = GameHost()->m_equipment;
    const int expected[6] = {31, 2, 3, 0xFFFF, 30, 31};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(r.m_slots[i], expected[i]) << i;
    EXPECT_STREQ(r.m_text, "Finch");
    EXPECT_STREQ(m_profile.multiplayer.playerName, "Finch");
    EXPECT_EQ(r.m_value, 3);
    EXPECT_EQ(r.m_value2, 0xFF102030u);
    EXPECT_EQ(GameHost()->m_closeRequested, 1);
    EXPECT_EQ(GameHost()->m_equipCancelled, 0);
    EXPECT_EQ(Top(), nullptr);
}

// Cancel (the button, and Escape) after changes: the record is as the application left it, the
// choice is marked cancelled and the host is asked to close.
TEST_F(LegacyEquipMultiplayer, CancelWritesNothing)
{
    for (bool escape : {false, true})
    {
        SCOPED_TRACE(escape);
        cDlgEquipAgent* box = OpenEquipment(Record(21, 1, 3, 40, 30, 31), 0, -1);
        ASSERT_NE(box, nullptr);
        DoubleClicked(box, 11, 2);
        if (escape)
            MenuTap(SDL_SCANCODE_ESCAPE);
        else
            Press(box, "Cancel");
        MenuPump();
        const tRespawnEquipment& r = GameHost()->m_equipment;
        EXPECT_EQ(r.m_slots[0], 21);
        EXPECT_EQ(r.m_slots[1], 1);
        EXPECT_STREQ(r.m_text, "old name");
        EXPECT_EQ(GameHost()->m_equipCancelled, 1);
        EXPECT_EQ(GameHost()->m_closeRequested, 1);
        EXPECT_EQ(Top(), nullptr);
    }
}

// "Insignia" with the mouse opens the insignia window over the box; "Join" takes the window's
// choice into the record and closes it too.
TEST_F(LegacyEquipMultiplayer, TheInsigniaButton)
{
    const std::string insignia =
        "DefineInsignia()\nSet(\"id\", \"3\")\nSet(\"shaderFile\", \"credit1\")\n"
        "DefineInsignia()\nSet(\"id\", \"4\")\nSet(\"shaderFile\", \"credit2\")\n";
    ASSERT_EQ(g_gameData->LoadText(insignia.data(), insignia.size(), "insignia"), 1);
    cDlgEquipAgent* box = OpenEquipment(Record(21, 1, 3, 40, 30, 31), 0, -1);
    ASSERT_NE(box, nullptr);
    Press(box, "Insignia");
    MenuPump();
    cDlgInsignia* window = box->m_insigniaWnd;
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(g_insigniaOpen, 1);
    auto* pictures =
        dynamic_cast<cPicScroll*>(window->FindChildrenWithId(cDlgInsignia::kPicturesId));
    ASSERT_NE(pictures, nullptr);
    EXPECT_EQ(pictures->m_activeIndex, 0);
    // The second insignia, picked with the mouse.
    float x, y;
    pictures->GetGlobalPos(&x, &y);
    const int cx = int(x + pictures->m_cellX + pictures->m_cellWidth * 0.5f);
    const int cy =
        int(y + pictures->m_cellY + pictures->m_cellHeight + pictures->m_spacing + 10.0f);
    ASSERT_EQ(pictures->MouseInCells(cx, cy), 1);
    MenuClick(cx, cy);
    MenuPump();
    ASSERT_EQ(pictures->m_activeIndex, 1);
    Press(box, "Join");
    MenuPump();
    EXPECT_EQ(GameHost()->m_equipment.m_value, 4);
    EXPECT_EQ(GameHost()->m_equipCancelled, 0);
    EXPECT_EQ(GameHost()->GetOpenCount(), 0);
}

// Without the application's record the box starts from an empty choice: no items, the first
// model of the side.
TEST_F(LegacyEquipMultiplayer, WithoutARecord)
{
    const char* kTraceName = "LegacyEquipMultiplayer";
    g_menuMode = GAME_MENU_PAGE_MAIN;
    cGameMenu* host = new cGameMenu(nullptr);
    Host(host);
    MenuPump();
    cDlgEquipAgent* box = SNEW cDlgEquipAgent(host);
    box->SetTeam(1, 1);
    box->CreateDlg(0, 2, 0, 10);
    MenuPump();
    for (int n = 1; n <= 5; ++n)
        EXPECT_EQ(SlotItem(box, n), -1) << n;
    EXPECT_EQ(box->m_agent, 3);
    EXPECT_EQ(box->m_choice.m_slots[0], 0xFFFF);
    EXPECT_STREQ(box->m_choice.m_text, "");
}

// A model change gives the old model's pictures back and takes the new one's; after the box
// closes every shader reference it took is returned.
TEST_F(LegacyEquipMultiplayer, AModelChangeSwapsThePictures)
{
    const char* mine[] = {"uitest_face0", "uitest_c21", "uitest_c22", "uitest_c24", "uitest_c25"};
    auto references = [](const char* name)
    {
        const cShader* shader = shaderManager->GetShader(shaderManager->GetShaderIndex(name));
        return shader ? shader->m_nRefCount : 0;
    };
    delete m_menu;
    m_menu = nullptr;
    g_menuMode = GAME_MENU_PAGE_EQUIPMENT;
    cGameMenu* host = new cGameMenu(nullptr);
    Host(host); // the box opens on the host's first update
    std::vector<int> before;
    for (const char* name : mine)
        before.push_back(references(name));
    host->SetEquipData(Record(21, 1, 3, 40, 30, 31), 0, -1);
    MenuPump();
    auto* box = dynamic_cast<cDlgEquipAgent*>(Top());
    ASSERT_NE(box, nullptr);
    auto picture = [box](int i)
    {
        auto* image = dynamic_cast<cImage*>(box->FindChildrenWithId(1212 + i));
        return image ? image->m_tex.cell[0][0].shader : -2;
    };
    EXPECT_GE(picture(0), 0);
    EXPECT_EQ(picture(0), shaderManager->GetShaderIndex("uitest_c21"));
    EXPECT_EQ(references("uitest_c21"), before[1] + 1);
    EXPECT_EQ(references("uitest_c22"), before[2]);
    auto* list = dynamic_cast<cListBox*>(box->FindChildrenWithId(cDlgEquipAgent::kModelListId));
    list->SelectItem(1);
    MenuPump();
    EXPECT_EQ(box->m_agent, 2);
    EXPECT_GE(picture(0), 0);
    EXPECT_EQ(picture(0), shaderManager->GetShaderIndex("uitest_c22"));
    EXPECT_EQ(picture(1), shaderManager->GetShaderIndex("uitest_c24"));
    EXPECT_EQ(references("uitest_c21"), before[1]);
    EXPECT_EQ(references("uitest_c22"), before[2] + 1);
    EXPECT_EQ(references("uitest_c24"), before[3] + 1);
    Press(box, "Cancel");
    MenuPump();
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(references(mine[i]), before[i]) << mine[i];
}
} // namespace

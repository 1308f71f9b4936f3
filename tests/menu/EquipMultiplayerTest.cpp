// The multiplayer equipment dialog over a game client that holds a server's restriction block
// and the player's team: what each combo and the model list offer, what Accept hands back to the
// host against an independent model of the masks (random blocks, teams and records), what Cancel
// and Escape leave, and the model preview following the list.
#include "MenuTestSupport.h"
#include "game/client/QVClient.h"
#include "menu/GameMenu.h"
#include "menu/PrjEquipMultiplayer.h"
#include "objects/GameData.h"
#include "render/Font.h"
#include "support/GameTestSupport.h"
#include "ui/ComboBox.h"
#include "ui/ListBox.h"
#include "ui/RenderWnd.h"
#include "ui/StaticText.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace menutest;

namespace
{
struct tEquipWeaponRow
{
    const char* name;
    int id, type;
};
// Two sidearms (the first is the one given), primaries, armour and equipment interleaved, and
// a type-15 item that no combo offers.
const tEquipWeaponRow kEquipWeapons[] = {
    {"Kestrel", 10, 11}, {"Pike", 20, 12}, {"Heron", 11, 11}, {"Flare", 30, 14}, {"Vest", 40, 13},
    {"Smoke", 31, 14},   {"Awl", 21, 12},  {"Lance", 12, 11}, {"Plate", 41, 13}, {"Gauze", 50, 15},
};
struct tEquipCharacterRow
{
    const char* name;
    int id;
};
const tEquipCharacterRow kEquipCharacters[] = {
    {"Tamsin Vale", 1}, {"Odo Brack", 2}, {"Ilse Marrow", 3}, {"Quill Hart", 4}};

std::string EquipGameData()
{
    std::string text;
    for (const tEquipWeaponRow& w : kEquipWeapons)
        text += std::string("DefineWeapon() Set(\"shortname\", \"") + w.name +
                "\") Set(\"id\", \"" + std::to_string(w.id) + "\") Set(\"type\", \"" +
                std::to_string(w.type) + "\")\n";
    for (const tEquipCharacterRow& c : kEquipCharacters)
        text +=
            std::string("DefineCharacter() Set(\"id\", \"") + std::to_string(c.id) +
            "\") Set(\"shortname\", \"" + c.name +
            "\") Set(\"model\", \"objects/models/demo/model.model\") Set(\"modeltype\", \"2\")\n";
    return text;
}

void SetMaskBit(tRestrictions& r, int mask, int n)
{
    r.masks[mask][n / 32] |= 1u << (31 - n % 32);
}
bool MaskBit(const tRestrictions& r, int mask, int n)
{
    return (r.masks[mask][n / 32] >> (31 - n % 32)) & 1u;
}

// What the dialog must hand back, worked out from the masks alone.
tRespawnEquipment EquipExpected(const tRestrictions& r, int team, const tRespawnEquipment& given)
{
    tRespawnEquipment out = given;
    const int weapons = team == 0 || team == 3 ? 0 : team == 1 ? 1 : -1;
    const int models = weapons < 0 ? -1 : weapons + 2;
    auto allowed = [&](int16_t id, int type) -> int16_t
    {
        for (int j = 0; j < int(std::size(kEquipWeapons)); ++j)
            if (kEquipWeapons[j].id == id && kEquipWeapons[j].type == type)
                return weapons >= 0 && MaskBit(r, weapons, j) ? id : -1;
        return -1;
    };
    const int16_t slots[6] = {int16_t(given.m_slots[0]), int16_t(given.m_slots[1]),
                              int16_t(given.m_slots[2]), int16_t(given.m_slots[3]),
                              int16_t(given.m_slots[4]), int16_t(given.m_slots[5])};
    out.m_slots[1] = uint16_t(allowed(slots[1], 11));
    out.m_slots[2] = uint16_t(weapons >= 0 && MaskBit(r, weapons, 1) ? 20 : -1);
    out.m_slots[3] = uint16_t(allowed(slots[3], 13));
    out.m_slots[4] = uint16_t(allowed(slots[4], 14));
    out.m_slots[5] = uint16_t(allowed(slots[5], 14));
    if (models >= 0)
    {
        int first = -1;
        bool kept = false;
        for (int n = 0; n < int(std::size(kEquipCharacters)); ++n)
            if (MaskBit(r, models, n))
            {
                if (first < 0)
                    first = kEquipCharacters[n].id;
                kept = kept || kEquipCharacters[n].id == slots[0];
            }
        if (!kept && first >= 0)
            out.m_slots[0] = uint16_t(first);
    }
    return out;
}

std::string EquipSlots(const tRespawnEquipment& e)
{
    std::string s;
    for (uint16_t v : e.m_slots)
        s += std::to_string(int16_t(v)) + " ";
    return s;
}

class EquipMultiplayer : public MenuFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartGround());
        const std::string text = EquipGameData();
        ASSERT_EQ(m_data.LoadText(text.c_str(), text.size(), "equipment"), 1);
        m_savedData = g_gameData;
        g_gameData = &m_data;
        m_savedClient = g_client;
        m_client = std::make_unique<cQVClient>();
        g_client = m_client.get();
        tClientTestAccess::SetClientId(*m_client, 7);
    }
    void TearDown() override
    {
        MenuFixture::TearDown();
        g_client = m_savedClient;
        m_client.reset();
        g_gameData = m_savedData;
        g_menuMode = 0;
    }
    // The client's block and team; a new client record for the team (-1: no record).
    void Serve(const tRestrictions& r, int team)
    {
        m_client = std::make_unique<cQVClient>();
        g_client = m_client.get();
        tClientTestAccess::SetClientId(*m_client, 7);
        m_client->SetRestrictions(reinterpret_cast<const uint8_t*>(&r));
        if (team >= 0)
            tClientTestAccess::AddPlayer(*m_client, 7, "Tamsin Vale", 0, 0, 0, team);
    }
    // The page as the application opens it: the host on page 2, the record handed over, and
    // the dialog made when the host's queue runs; then its own first events.
    cPrjEquipMultiplayer* Open(const tRespawnEquipment& record, int team)
    {
        delete m_menu;
        m_menu = nullptr;
        g_menuMode = GAME_MENU_PAGE_EQUIPMENT;
        cGameMenu* host = new cGameMenu(nullptr);
        Host(host);
        host->SetEquipData(record, 1, team);
        for (int i = 0; i < 4; ++i)
            MenuFrame();
        return host->GetOpenCount() == 1 ? dynamic_cast<cPrjEquipMultiplayer*>(host->DialogAt(0))
                                         : nullptr;
    }
    cGameMenu* EquipHost() { return static_cast<cGameMenu*>(m_menu); }
    void Frames(int n = 4)
    {
        for (int i = 0; i < n; ++i)
            MenuFrame();
    }
    static std::vector<std::string> Items(cListBox* list)
    {
        std::vector<std::string> out;
        for (int i = 0; list && i < list->GetListLines(); ++i)
            out.push_back(list->GetTextItem(i));
        return out;
    }
    static cComboBox* Combo(cDialog* d, int id)
    {
        return dynamic_cast<cComboBox*>(d->FindChildrenWithId(id));
    }
    static cListBox* Models(cDialog* d)
    {
        return dynamic_cast<cListBox*>(d->FindChildrenWithId(EQUIP_ID_MODELS));
    }

    cGameData m_data;
    cGameData* m_savedData = nullptr;
    std::unique_ptr<cQVClient> m_client;
    cQVClient* m_savedClient = nullptr;
};

tRespawnEquipment EquipRecord(std::initializer_list<int> ids)
{
    tRespawnEquipment e{};
    int i = 0;
    for (int id : ids)
        e.m_slots[i++] = uint16_t(id);
    snprintf(e.m_text, sizeof e.m_text, "%s", "objects/models/demo/model.model");
    e.m_value = 0x1234;
    e.m_value2 = 0xCAFEF00Du;
    return e;
}
} // namespace

// What each combo and the model list offer for a block: "none" first, then the allowed items
// of the combo's class in weapon order; a combo with nothing allowed is disabled; the shown
// text is the selected item.
TEST_F(EquipMultiplayer, TheCombosOfferWhatTheTeamsMaskAllows)
{
    tRestrictions r{};
    // Team 0: Kestrel, Lance, Vest, Flare and Smoke, Pike; models Odo and Quill.
    for (int j : {0, 7, 4, 3, 5, 1})
        SetMaskBit(r, 0, j);
    SetMaskBit(r, 2, 1);
    SetMaskBit(r, 2, 3);
    // Team 1: Heron only, no equipment nor armour; model Ilse.
    SetMaskBit(r, 1, 2);
    SetMaskBit(r, 3, 2);
    const struct
    {
        int team;
        std::vector<std::string> primary, armour, equipment, models;
        std::string primaryShown;
    } cases[] = {
        {0,
         {"none", "Kestrel", "Lance"},
         {"none", "Vest"},
         {"none", "Flare", "Smoke"},
         {"Odo Brack", "Quill Hart"},
         "Lance"},
        {3,
         {"none", "Kestrel", "Lance"},
         {"none", "Vest"},
         {"none", "Flare", "Smoke"},
         {"Odo Brack", "Quill Hart"},
         "Lance"},
        {1, {"none", "Heron"}, {"none"}, {"none"}, {"Ilse Marrow"}, "none"},
        {2, {"none"}, {"none"}, {"none"}, {}, "none"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.team);
        Serve(r, c.team);
        cPrjEquipMultiplayer* d = Open(EquipRecord({4, 12, 20, 41, 31, 31}), c.team);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->team, c.team);
        EXPECT_EQ(Items(Combo(d, EQUIP_ID_PRIMARY)->GetList()), c.primary);
        EXPECT_EQ(Items(Combo(d, EQUIP_ID_ARMOR)->GetList()), c.armour);
        EXPECT_EQ(Items(Combo(d, EQUIP_ID_EQUIPMENT1)->GetList()), c.equipment);
        EXPECT_EQ(Items(Combo(d, EQUIP_ID_EQUIPMENT2)->GetList()), c.equipment);
        EXPECT_EQ(Items(Models(d)), c.models);
        EXPECT_STREQ(Combo(d, EQUIP_ID_PRIMARY)->GetComboText(), c.primaryShown.c_str());
        for (int id : {EQUIP_ID_PRIMARY, EQUIP_ID_ARMOR, EQUIP_ID_EQUIPMENT1, EQUIP_ID_EQUIPMENT2})
        {
            cComboBox* combo = Combo(d, id);
            EXPECT_EQ(combo->m_state, combo->GetList()->GetListLines() > 1 ? 0 : 3) << id;
        }
        // The model list selects the record's model when allowed, else the first.
        const int selected = Models(d)->GetSelectedItem();
        if (c.models.empty())
        {
            EXPECT_EQ(selected, -1);
        }
        else
        {
            EXPECT_EQ(Models(d)->GetTextItem(selected),
                      c.team == 1 ? std::string("Ilse Marrow") : std::string("Quill Hart"));
        }
    }
}

// Random blocks, teams and records: Accept hands back exactly what the masks allow (the given
// weapons that stay allowed, the first sidearm when allowed, the given model or the first allowed
// one), keeps the record's name and extra fields, and asks the host to close.
TEST_F(EquipMultiplayer, AcceptHandsBackWhatTheMasksAllow)
{
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    const int ids[] = {-1, 10, 11, 12, 20, 21, 30, 31, 40, 41, 50, 99};
    for (int round = 0; round < 40; ++round)
    {
        SCOPED_TRACE(round);
        tRestrictions r{};
        for (int mask = 0; mask < 4; ++mask)
            for (int n = 0; n < 12; ++n)
                if (rng() % 2)
                    SetMaskBit(r, mask, n);
        const int team = int(rng() % 5) - 1; // -1: the client knows no team
        tRespawnEquipment given = EquipRecord({int(rng() % 6) - 1, ids[rng() % 12], ids[rng() % 12],
                                               ids[rng() % 12], ids[rng() % 12], ids[rng() % 12]});
        Serve(r, team);
        cPrjEquipMultiplayer* d = Open(given, team);
        ASSERT_NE(d, nullptr);
        cWnd::PostCommand(UI_EVENT_COMMAND, EQUIP_CMD_ACCEPT, d);
        Frames();
        tRespawnEquipment back{};
        EquipHost()->GetEquipData(&back);
        EXPECT_EQ(EquipSlots(back), EquipSlots(EquipExpected(r, team, given)));
        EXPECT_STREQ(back.m_text, given.m_text);
        EXPECT_EQ(back.m_value, given.m_value);
        EXPECT_EQ(back.m_value2, given.m_value2);
        EXPECT_EQ(EquipHost()->m_closeRequested, 1);
        EXPECT_EQ(EquipHost()->m_equipCancelled, 0);
        EXPECT_EQ(EquipHost()->GetOpenCount(), 0) << "the dialog closed itself";
    }
}

// The player's picks: the model list changes the model and the preview, the combos their slots;
// the same item may be chosen in both equipment combos. Cancel or Escape after changing
// everything leaves the host's record as it was and marks the choice cancelled.
TEST_F(EquipMultiplayer, PicksAcceptedOrCancelled)
{
    tRestrictions r{};
    for (int j = 0; j < 10; ++j)
        SetMaskBit(r, 1, j);
    for (int n = 0; n < 4; ++n)
        SetMaskBit(r, 3, n);
    const tRespawnEquipment given = EquipRecord({1, 10, 20, 40, 30, 31});
    for (const char* end : {"accept", "cancel", "escape"})
    {
        SCOPED_TRACE(end);
        Serve(r, 1);
        cPrjEquipMultiplayer* d = Open(given, 1);
        ASSERT_NE(d, nullptr);
        auto* view = dynamic_cast<cRenderWnd*>(d->FindChildrenWithId(EQUIP_ID_VIEW));
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->m_distance, 3.5f);
        EXPECT_EQ(Models(d)->GetSelectedItem(), 0);
        Models(d)->SelectItem(2);
        Combo(d, EQUIP_ID_PRIMARY)->GetList()->SelectItem(3); // Lance
        Combo(d, EQUIP_ID_ARMOR)->GetList()->SelectItem(2);   // Plate
        Combo(d, EQUIP_ID_EQUIPMENT1)->GetList()->SelectItem(1);
        Combo(d, EQUIP_ID_EQUIPMENT2)->GetList()->SelectItem(1); // Flare twice
        Frames();
        EXPECT_EQ(d->choice[0], 3);
        EXPECT_EQ(d->choice[1], 12);
        EXPECT_EQ(d->choice[2], 20);
        EXPECT_EQ(d->choice[3], 41);
        EXPECT_EQ(d->choice[4], 30);
        EXPECT_EQ(d->choice[5], 30);
        const std::string how = end;
        if (how == "escape")
        {
            MenuTap(SDL_SCANCODE_ESCAPE);
            Frames();
        }
        else
            cWnd::PostCommand(UI_EVENT_COMMAND,
                              how == "accept" ? EQUIP_CMD_ACCEPT : EQUIP_CMD_CANCEL, d);
        Frames();
        tRespawnEquipment back{};
        EquipHost()->GetEquipData(&back);
        EXPECT_EQ(EquipSlots(back), how == "accept" ? "3 12 20 41 30 30 " : EquipSlots(given));
        EXPECT_EQ(EquipHost()->m_equipCancelled, how == "accept" ? 0 : 1);
        EXPECT_EQ(EquipHost()->m_closeRequested, 1);
    }
}

// The dialog's frame and widgets where the layout puts them, with the labels ending left of
// their combos.
TEST_F(EquipMultiplayer, TheLayout)
{
    tRestrictions r{};
    Serve(r, 0);
    cPrjEquipMultiplayer* d = Open(EquipRecord({1, 10, 20, 40, 30, 31}), 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->m_id, EQUIP_ID_DIALOG);
    EXPECT_EQ(d->m_x, 127.0f);
    EXPECT_EQ(d->m_y, 50.0f);
    EXPECT_EQ(d->m_width, 386.0f);
    EXPECT_EQ(d->m_height, 380.0f);
    EXPECT_EQ(d->m_modal + d->m_stayOnTop, 0);
    EXPECT_EQ(d->m_tabCount, 2);
    EXPECT_EQ(d->m_focus, nullptr);
    const struct
    {
        int id;
        float x, y, width, height;
        const char* toolTip;
    } widgets[] = {
        {EQUIP_CMD_ACCEPT, 44, 313, 134, 42, "Equip character with choosen items"},
        {EQUIP_CMD_CANCEL, 208, 313, 134, 42, "Cancel"},
        {EQUIP_ID_MODELS, 180, 162, 160, 133, nullptr},
        {EQUIP_ID_VIEW, 42, 139, 90, 155, nullptr},
        {EQUIP_ID_PRIMARY, 80, 60, 110, 29, "Primary weapon"},
        {EQUIP_ID_ARMOR, 80, 92, 110, 29, "Armor"},
        {EQUIP_ID_EQUIPMENT1, 234, 60, 110, 29, "First Equipment"},
        {EQUIP_ID_EQUIPMENT2, 234, 92, 110, 29, "Second equipment"},
    };
    for (const auto& w : widgets)
    {
        SCOPED_TRACE(w.id);
        cWnd* c = d->FindChildrenWithId(w.id);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->m_x, w.x);
        EXPECT_EQ(c->m_y, w.y);
        EXPECT_EQ(c->m_width, w.width);
        EXPECT_EQ(c->m_height, w.height);
        if (w.toolTip)
        {
            EXPECT_STREQ(c->GetToolTipText(), w.toolTip);
        }
    }
    // Every label's right edge is 4 units left of its combo.
    const struct
    {
        const char* text;
        float right;
    } labels[] = {{"Weapon", 76}, {"Armor", 76}, {"Eq.1", 230}, {"Eq.2", 230}};
    for (const auto& l : labels)
    {
        SCOPED_TRACE(l.text);
        bool found = false;
        for (cWnd* w = d->m_firstChild; w; w = w->m_nextSibling)
            if (auto* t = dynamic_cast<cStaticText*>(w);
                t && t->m_text && !strcmp(t->m_text, l.text))
            {
                found = true;
                cFont* font = d->GetFont(1);
                ASSERT_NE(font, nullptr);
                font->m_fScaleX = font->m_fScaleY = 0.5f;
                EXPECT_NEAR(t->m_x + font->GetTextWidth(l.text), l.right, 0.01f);
            }
        EXPECT_TRUE(found);
    }
}

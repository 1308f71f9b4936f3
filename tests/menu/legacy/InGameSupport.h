#pragma once
// The ground of the in-game boxes' tests: the real in-game host on the menus' skin with the
// "-legacymenu" switch on, a weapon table written here, and the player's ways to drive a box
// (buttons by caption, keys, drags from one window to another).

#include "MenuTestSupport.h"
#include "app/GameAppFlags.h"
#include "menu/GameMenu.h"
#include "objects/GameData.h"
#include "ui/Button.h"
#include "ui/Dialog.h"
#include "ui/StaticText.h"

#include <gtest/gtest.h>
#include <string>

namespace legacytest
{
// Weapons: 1 a rifle of 30 rounds on ammunition 42, 3 a pistol of 15 on 48, 42 and 48 their
// packs of 30, 20 a grenade (packs of 4), 21 a medikit (packs of 2), 50 to 52 rifles whose
// ammunition packs no bullets, packs -1 or is missing, 70 and 71 items packing 0 and -1. Every
// picture is the toolkit tests' "uitest_face0".
inline std::string ItemWeaponsScript()
{
    struct tW
    {
        int id, type;
        const char* weight;
        int defaultBullets, bigpack, ammo;
    };
    const tW weapons[] = {
        {1, 11, "3.4", 30, 60, 42},  {3, 12, "1.0", 15, 30, 48},  {42, 14, "1.2", 0, 30, 0},
        {48, 14, "0.6", 0, 30, 0},   {20, 14, "2.0", 0, 4, 0},    {21, 14, "1.5", 0, 2, 0},
        {50, 11, "4.0", 30, 60, 60}, {60, 14, "1.0", 0, 0, 0},    {51, 11, "4.0", 30, 60, 61},
        {61, 14, "1.0", 0, -1, 0},   {52, 11, "4.0", 30, 60, 99}, {70, 14, "0.7", 0, 0, 0},
        {71, 14, "0.7", 0, -1, 0},
    };
    std::string s;
    for (const tW& w : weapons)
        s += "DefineWeapon()\nSet(\"id\", \"" + std::to_string(w.id) + "\")\nSet(\"type\", \"" +
             std::to_string(w.type) + "\")\nSet(\"weight\", \"" + w.weight +
             "\")\nSet(\"defaultBullets\", \"" + std::to_string(w.defaultBullets) +
             "\")\nSet(\"bigpackBullets\", \"" + std::to_string(w.bigpack) +
             "\")\nSet(\"ammoType\", \"" + std::to_string(w.ammo) +
             "\")\nSet(\"shader\", \"uitest_face0\")\nSet(\"shadertexture\", \"64\")\n";
    s += "DefineLevel()\nSet(\"name\", \"Harbour Gate\")\nSet(\"bsp\", \"harbour\")\n";
    return s;
}

inline tItemInfo Item(int weaponId, int type, int bullets, int ammoId = 0, int owner = 1)
{
    tItemInfo i{};
    i.m_ammoKind = uint8_t(ammoId);
    i.m_amount = bullets;
    i.m_type = uint8_t(weaponId);
    i.m_class = uint8_t(type);
    i.m_side = uint8_t(owner);
    return i;
}

// "id/type/bullets/ammo/owner" of a record, "-" for an empty one.
inline std::string Describe(const tItemInfo& i)
{
    if (i.m_type == 0xFF)
        return "-";
    return std::to_string(i.m_type) + "/" + std::to_string(i.m_class) + "/" +
           std::to_string(i.m_amount) + "/" + std::to_string(i.m_ammoKind) + "/" +
           std::to_string(i.m_side);
}

class InGameFixture : public menutest::MenuFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartGround());
        g_legacyMenus = 1;
        g_gameData = new cGameData();
        const std::string script = ItemWeaponsScript();
        ASSERT_EQ(g_gameData->LoadText(script.data(), script.size(), "items"), 1);
    }
    void TearDown() override
    {
        MenuFixture::TearDown();
        delete g_gameData;
        g_gameData = nullptr;
        g_legacyMenus = 0;
        g_menuMode = 0;
    }
    // The host of a page as the application makes it: the single-player flag before InitMenu,
    // the item lists after it, then one frame.
    cGameMenu* Open(int page, int singlePlayer = 0, const tItemInfo* player = nullptr,
                    int playerCount = 0, const tItemInfo* ground = nullptr, int groundCount = 0)
    {
        delete m_menu;
        m_menu = nullptr;
        g_menuMode = page;
        cGameMenu* host = new cGameMenu(nullptr);
        host->m_singlePlayer = singlePlayer;
        Host(host);
        if (player)
            host->SetPickItemPlayerData(player, playerCount);
        if (ground)
            host->SetPickItemGroundData(ground, groundCount);
        MenuFrame();
        return host;
    }
    cGameMenu* GameHost() const { return static_cast<cGameMenu*>(m_menu); }
    cDialog* Top() const
    {
        const int n = m_menu ? m_menu->GetOpenCount() : 0;
        return n > 0 ? m_menu->DialogAt(n - 1) : nullptr;
    }
    static cButton* Captioned(const cWnd* w, const char* caption)
    {
        for (cWnd* c = w->m_firstChild; c; c = c->m_nextSibling)
            if (c->m_type == WND_BUTTON && static_cast<cButton*>(c)->m_caption &&
                std::string(static_cast<cButton*>(c)->m_caption) == caption)
                return static_cast<cButton*>(c);
        return nullptr;
    }
    static void CentreOf(const cWnd* w, int* x, int* y) { CentreOfWindow(w, x, y); }

public:
    static void CentreOfWindow(const cWnd* w, int* x, int* y)
    {
        float gx, gy;
        w->GetGlobalPos(&gx, &gy);
        *x = int(gx + w->m_width * 0.5f);
        *y = int(gy + w->m_height * 0.5f);
    }

protected:
    void Press(const cWnd* dialog, const char* caption)
    {
        cButton* b = Captioned(dialog, caption);
        ASSERT_NE(b, nullptr) << caption;
        int x, y;
        CentreOf(b, &x, &y);
        MenuClick(x, y);
    }
    // A left-button drag from the centre of one window to a screen point.
    void DragTo(const cWnd* from, int tx, int ty)
    {
        int x, y;
        CentreOf(from, &x, &y);
        PointerTo(x, y);
        MenuFrame();
        Button(SDL_BUTTON_LEFT, true);
        MenuFrame();
        PointerTo(tx, ty);
        MenuFrame();
        Button(SDL_BUTTON_LEFT, false);
        MenuPump();
    }
    void DragOnto(const cWnd* from, const cWnd* to)
    {
        int x, y;
        CentreOf(to, &x, &y);
        DragTo(from, x, y);
    }
    static std::string TextWithId(cWnd* dialog, int id)
    {
        cStaticText* t = dynamic_cast<cStaticText*>(dialog->FindChildrenWithId(id));
        return t && t->GetText() ? t->GetText() : "<none>";
    }
};
} // namespace legacytest

// The inventory against a plain model of its rules written here: 10,000 random operations (pick,
// drop, delete, switch, MoveAmmo, TestAmmo, DropAmmo, weapons-info round trips) on the test items,
// the list order, the counts, the pending weapon and the last weapon compared after every step;
// then the edge cases one by one.
#include "ObjectsTestSupport.h"
#include "objects/GameData.h"
#include "objects/character/CharacterInternal.h"
#include "objects/weapon/ObjAmmos.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace objtest;

namespace
{
const char* const kRoom = "room 0 0 0 1024 512 1024\ncontents 2 1\nno sky\nno light\nvis none\n";

// ---- the model ----
// One item as the model sees it; the real item is its identity.
struct tModelItem
{
    cObjEntityItem* m_real;
    int m_type;     // game-data item type: 11 rifle, 12 pistol, 14 ammunition, 15 knife
    int m_id;       // item id
    int m_ammoType; // weapons: the reserve's type (255 none); ammunition: its type
    int m_limit;    // pack limit
    bool m_weapon;
    int m_loaded;  // weapons
    int m_reserve; // weapons with a reserve
    int m_ammo;    // ammunition items
};

class cModel
{
public:
    std::vector<tModelItem> m_list;
    cObjEntityItem* m_new = nullptr;  // the item m_newWeapon names
    cObjEntityItem* m_last = nullptr; // the item m_lastWeaponPos names

    int IndexOf(cObjEntityItem* item) const
    {
        for (size_t i = 0; i < m_list.size(); ++i)
            if (m_list[i].m_real == item)
                return int(i);
        return -1;
    }
    bool EquipFull() const
    {
        int n = 0;
        for (const tModelItem& m : m_list)
            n += m.m_type == 14 || m.m_type == 16;
        return n > 1;
    }
    bool Has(int type) const
    {
        for (const tModelItem& m : m_list)
            if (m.m_type == type && m.m_weapon)
                return true;
        return false;
    }
    // Swap-removes index i; the pending and the last weapon forget an item that left.
    void Remove(int i)
    {
        if (m_list[i].m_real == m_new)
            m_new = nullptr;
        if (m_list[i].m_real == m_last)
            m_last = nullptr;
        m_list[i] = m_list.back();
        m_list.pop_back();
    }
    long long Rounds(int type) const
    {
        long long n = 0;
        for (const tModelItem& m : m_list)
        {
            if (m.m_weapon && m.m_ammoType == type)
                n += m.m_reserve + m.m_loaded;
            if (!m.m_weapon && m.m_ammoType == type)
                n += m.m_ammo;
        }
        return n;
    }
    int TestAmmo(int type, int count)
    {
        int taken = 0;
        for (tModelItem& m : m_list)
        {
            if (count < 1)
                break;
            if (m.m_ammoType != type)
                continue;
            int& have = m.m_weapon ? m.m_reserve : m.m_ammo;
            if (have < m.m_limit)
            {
                const int n = std::min(m.m_limit - have, count);
                have += n;
                count -= n;
                taken += n;
            }
        }
        return taken;
    }
    // Pools one type; what neither the weapons nor the items hold goes into new packs while
    // the equipment places allow (`make` gives one, spawned, or null); the rest is lost.
    template <class Make> void MoveAmmo(int type, Make make)
    {
        long long total = 0;
        for (const tModelItem& m : m_list)
            total += m.m_ammoType == type ? (m.m_weapon ? m.m_reserve : m.m_ammo) : 0;
        int left = int(total);
        for (tModelItem& m : m_list)
            if (m.m_weapon && m.m_ammoType == type)
            {
                m.m_reserve = std::min(m.m_limit, left);
                left -= m.m_reserve;
            }
        for (size_t i = 0; i < m_list.size();)
        {
            tModelItem& m = m_list[i];
            if (m.m_weapon || m.m_ammoType != type)
            {
                ++i;
                continue;
            }
            if (left > 0)
            {
                m.m_ammo = std::min(m.m_limit, left);
                left -= m.m_ammo;
                ++i;
            }
            else
                Remove(int(i));
        }
        while (left > 0 && !EquipFull())
        {
            tModelItem pack = make(type);
            if (!pack.m_real)
                break;
            pack.m_ammo = std::min(pack.m_limit, left);
            left -= pack.m_ammo;
            m_list.push_back(pack);
        }
    }
};

struct tKindInfo
{
    const char* m_name;
    int m_type, m_id, m_ammoType, m_limit;
    bool m_weapon;
};
const tKindInfo kKinds[] = {
    {"test_rifle", 11, 10, 42, 30, true},    {"test_pistol", 12, 11, 48, 15, true},
    {"test_ammo_42", 14, 42, 42, 30, false}, {"test_ammo_48", 14, 48, 48, 15, false},
    {"weapon_knife", 15, 24, 255, 0, true},
};
const tKindInfo* KindOf(cObjEntityItem* item)
{
    for (const tKindInfo& k : kKinds)
        if (std::string(item->GetReplicator()->m_scriptName) == k.m_name)
            return &k;
    return nullptr;
}

tModelItem Describe(cObjEntityItem* item)
{
    const tKindInfo* k = KindOf(item);
    tModelItem m{};
    m.m_real = item;
    m.m_type = k->m_type;
    m.m_id = k->m_id;
    m.m_ammoType = k->m_ammoType;
    m.m_limit = k->m_limit;
    m.m_weapon = k->m_weapon;
    if (cObjEntityWeapon* w = AsWeapon(item))
    {
        m.m_loaded = w->m_pri ? w->m_pri->m_loaded : 0;
        m.m_reserve = w->m_priAmmo ? w->m_priAmmo->m_ammo : 0;
    }
    else if (cObjEntityAmmo* a = AsAmmo(item))
        m.m_ammo = a->m_ammo;
    return m;
}

// Compares the character with the model: the same items in the same order with the same
// counts, m_newWeapon and m_lastWeaponPos naming the same items.
::testing::AssertionResult Same(cObjCharacter* c, const cModel& model)
{
    if (c->GetInventoryCount() != int(model.m_list.size()))
        return ::testing::AssertionFailure()
               << "count " << c->GetInventoryCount() << " model " << model.m_list.size();
    for (int i = 0; i < c->GetInventoryCount(); ++i)
    {
        cObjEntityItem* item = c->GetInventoryItem(i);
        const tModelItem& m = model.m_list[size_t(i)];
        if (item != m.m_real)
            return ::testing::AssertionFailure()
                   << "index " << i << " holds " << item->GetReplicator()->m_scriptName
                   << ", model " << m.m_real->GetReplicator()->m_scriptName;
        const tModelItem now = Describe(item);
        if (now.m_loaded != m.m_loaded || now.m_reserve != m.m_reserve || now.m_ammo != m.m_ammo)
            return ::testing::AssertionFailure()
                   << "index " << i << " " << item->GetReplicator()->m_scriptName << " loaded "
                   << now.m_loaded << "/" << m.m_loaded << " reserve " << now.m_reserve << "/"
                   << m.m_reserve << " ammo " << now.m_ammo << "/" << m.m_ammo;
    }
    if (c->m_newWeapon != model.IndexOf(model.m_new))
        return ::testing::AssertionFailure()
               << "m_newWeapon " << c->m_newWeapon << ", model " << model.IndexOf(model.m_new);
    if (model.m_last && c->m_lastWeaponPos != model.IndexOf(model.m_last))
        return ::testing::AssertionFailure() << "m_lastWeaponPos " << c->m_lastWeaponPos
                                             << ", model " << model.IndexOf(model.m_last);
    return ::testing::AssertionSuccess();
}
} // namespace

TEST(Inventory, AgainstAPlainModel)
{
    cScene scene(kRoom);
    cObjCharacter* c = scene.SpawnAs<cObjCharacter>("obj_character", cVector3(5, 0, 5));
    ASSERT_NE(c, nullptr);
    cModel model;
    for (int i = 0; i < c->GetInventoryCount(); ++i)
        model.m_list.push_back(Describe(c->GetInventoryItem(i)));
    ASSERT_TRUE(Same(c, model));

    std::mt19937 random(1234);
    auto pick = [&](int n) { return int(random() % uint32_t(n)); };
    // New packs of MoveAmmo are the real ones: found after the call as the items the model
    // does not know, in list order.
    std::vector<cObjEntityItem*> fresh;
    auto makeFromReal = [&](int)
    {
        tModelItem m{};
        if (!fresh.empty())
        {
            m = Describe(fresh.front());
            fresh.erase(fresh.begin());
        }
        return m;
    };
    auto collectFresh = [&]
    {
        fresh.clear();
        for (int i = 0; i < c->GetInventoryCount(); ++i)
            if (model.IndexOf(c->GetInventoryItem(i)) < 0)
                fresh.push_back(c->GetInventoryItem(i));
    };
    // Everything in the world that no one carries is swept after each step.
    auto sweep = [&]
    {
        for (int i = 0; i < scene.m_manager.m_nEntities; ++i)
            if (cObjEntityItem* item = dynamic_cast<cObjEntityItem*>(scene.m_manager.m_entities[i]))
                if (!item->m_parent)
                    item->m_flags |= kEntityFlagRemove;
    };
    long long conservedBefore[2] = {0, 0};
    const int types[2] = {42, 48};

    const char* const kOps[] = {"pick",     "delete",   "drop",     "switch",
                                "moveammo", "testammo", "dropammo", "info"};
    for (int step = 0; step < 10000; ++step)
    {
        for (int t = 0; t < 2; ++t)
            conservedBefore[t] = model.Rounds(types[t]);
        const int op = pick(8);
        SCOPED_TRACE(std::string("step ") + std::to_string(step) + " " + kOps[op]);
        switch (op)
        {
        case 0: // pick from the world
        {
            const tKindInfo& k = kKinds[pick(4)];
            cObjEntityItem* item = scene.MakeItem(k.m_name);
            ASSERT_NE(item, nullptr);
            if (cObjEntityWeapon* w = AsWeapon(item))
            {
                w->m_pri->m_loaded = pick(w->m_pri->m_clipSize + 1);
                if (w->m_priAmmo)
                    w->m_priAmmo->m_ammo = pick(k.m_limit + 1);
            }
            else if (cObjEntityAmmo* a = AsAmmo(item))
                a->m_ammo = 1 + pick(2 * k.m_limit);
            tModelItem m = Describe(item);
            int expected = 0;
            bool taken = false, carried = false;
            if (k.m_type == 11 || k.m_type == 12)
            {
                if (!model.Has(k.m_type))
                {
                    expected = 1;
                    taken = true;
                }
            }
            else
            {
                const int absorbed = model.TestAmmo(k.m_ammoType, m.m_ammo);
                m.m_ammo -= absorbed;
                expected = absorbed > 0 ? 1 : 0;
                if (m.m_ammo > 0 && !model.EquipFull())
                {
                    expected = 1;
                    carried = true;
                }
            }
            const int result = c->PickItem(item);
            ASSERT_EQ(result, expected);
            if (taken)
            {
                model.m_list.push_back(m);
                if (m.m_reserve >= 0)
                {
                    collectFresh();
                    model.MoveAmmo(k.m_ammoType, makeFromReal);
                }
            }
            else if (carried)
                model.m_list.push_back(m);
            if (item->m_parent != c)
                item->InternalRelease();
            break;
        }
        case 1: // delete
        {
            if (model.m_list.empty())
                break;
            const int i = pick(int(model.m_list.size()));
            const bool wasNew = model.m_list[size_t(i)].m_real == model.m_new;
            model.Remove(i);
            c->DeleteItem(i);
            if (wasNew)
            {
                EXPECT_EQ(c->GetHandItem(), c->m_noWeapon);
            }
            break;
        }
        case 2: // drop into the world
        {
            if (model.m_list.empty())
                break;
            const int i = pick(int(model.m_list.size()));
            tModelItem dropped = model.m_list[size_t(i)];
            if (dropped.m_real == c->GetHandItem() && model.m_new)
            {
                model.m_last = model.m_new;
                model.m_new = nullptr;
            }
            model.Remove(i);
            // A dropped weapon takes the loose ammunition of its reserve's type.
            if (dropped.m_weapon && dropped.m_ammoType != 255)
            {
                for (size_t j = 0; j < model.m_list.size();)
                {
                    if (!model.m_list[j].m_weapon &&
                        model.m_list[j].m_ammoType == dropped.m_ammoType)
                        model.Remove(int(j));
                    else
                        ++j;
                }
            }
            c->DropItem(i, 1);
            break;
        }
        case 3: // switch to a weapon and let the change complete
        {
            std::vector<int> weapons;
            for (size_t i = 0; i < model.m_list.size(); ++i)
                if (model.m_list[i].m_weapon)
                    weapons.push_back(int(i));
            if (weapons.empty())
                break;
            const int i = weapons[size_t(pick(int(weapons.size())))];
            c->SwitchToWeapon(i, 0);
            model.m_new = model.m_list[size_t(i)].m_real;
            for (int f = 0; f < 8 && c->GetHandItem() != model.m_new; ++f)
                scene.Frame();
            EXPECT_EQ(c->GetHandItem(), model.m_new);
            break;
        }
        case 4: // pool one type
        {
            const int type = types[pick(2)];
            c->MoveAmmo(type);
            collectFresh();
            model.MoveAmmo(type, makeFromReal);
            break;
        }
        case 5: // rounds from nowhere into the free room
        {
            const int type = types[pick(2)];
            int count = pick(40);
            const int before = count;
            const int taken = c->TestAmmo(type, &count, 1);
            EXPECT_EQ(taken, model.TestAmmo(type, before));
            EXPECT_EQ(count, before - taken);
            break;
        }
        case 6: // one pack out
        {
            // The drop type: the first type other than the rifle's found on an item or a
            // non-empty reserve; else the rifle's.
            int p = 255;
            for (const tModelItem& m : model.m_list)
                if (m.m_type == 11 && m.m_weapon)
                {
                    p = m.m_ammoType;
                    break;
                }
            int type = -1;
            for (const tModelItem& m : model.m_list)
            {
                const int t = m.m_weapon ? (m.m_reserve >= 1 ? m.m_ammoType : -1) : m.m_ammoType;
                if (t != -1 && t != 255 && t != p)
                {
                    type = t;
                    break;
                }
            }
            if (type == -1)
                type = p;
            if (type == 255)
            {
                c->DropAmmo();
                break;
            }
            long long total = 0;
            for (const tModelItem& m : model.m_list)
                if (m.m_ammoType == type)
                    total += m.m_weapon ? m.m_reserve : m.m_ammo;
            int left = int(total);
            if (left > 0)
                left -= std::min(left, type == 42 ? 30 : 15);
            for (tModelItem& m : model.m_list)
                if (m.m_weapon && m.m_ammoType == type)
                {
                    m.m_reserve = std::min(m.m_limit, left);
                    left -= m.m_reserve;
                }
            for (size_t j = 0; j < model.m_list.size();)
            {
                tModelItem& m = model.m_list[j];
                if (m.m_weapon || m.m_ammoType != type)
                    ++j;
                else if (left > 0)
                {
                    m.m_ammo = std::min(m.m_limit, left);
                    left -= m.m_ammo;
                    ++j;
                }
                else
                    model.Remove(int(j));
            }
            c->DropAmmo();
            break;
        }
        case 7: // weapons information out and back with the same key
        {
            tWeaponInfo records[16];
            int count = 16;
            c->GetWeaponsInfo(records, &count);
            ASSERT_EQ(count, int(model.m_list.size()));
            for (int r = 0; r < count; ++r)
                records[r].m_flag = 7;
            // Each record rewrites the first carried item of its id; an item no record reached
            // is deleted.
            std::vector<bool> reviewed(model.m_list.size(), false);
            for (int r = 0; r < count; ++r)
            {
                for (size_t j = 0; j < model.m_list.size(); ++j)
                {
                    tModelItem& m = model.m_list[j];
                    if (m.m_id != records[r].m_itemId)
                        continue;
                    if (m.m_weapon)
                        m.m_loaded = records[r].m_count;
                    else
                        m.m_ammo = records[r].m_count;
                    reviewed[j] = true;
                    break;
                }
            }
            for (size_t j = 0; j < model.m_list.size();)
                if (reviewed[j])
                {
                    reviewed[j] = false;
                    ++j;
                }
                else
                {
                    reviewed[j] = reviewed.back();
                    reviewed.pop_back();
                    model.Remove(int(j));
                }
            c->UpdateWeaponsInfo(records, count, 7);
            c->UpdateDropedInfo();
            break;
        }
        }
        ASSERT_TRUE(Same(c, model));
        // Switching keeps every round; pooling keeps them or loses what finds no room.
        for (int t = 0; t < 2; ++t)
        {
            if (op == 3)
            {
                EXPECT_EQ(model.Rounds(types[t]), conservedBefore[t]);
            }
            else if (op == 4)
            {
                EXPECT_LE(model.Rounds(types[t]), conservedBefore[t]);
            }
        }
        sweep();
        scene.Frame();
    }
}

namespace
{
struct tEdgeScene
{
    cScene m_scene{kRoom};
    cObjCharacter* m_c = nullptr;
    tEdgeScene()
    {
        m_c = m_scene.SpawnAs<cObjCharacter>("obj_character", cVector3(5, 0, 5));
        // Start without the knife: the cases count their own items.
        if (m_c)
            m_c->DeleteItem(0);
    }
    cObjEntityItem* Give(const char* name, int rounds = -1)
    {
        cObjEntityItem* item = m_scene.MakeItem(name);
        if (rounds >= 0)
        {
            if (cObjEntityAmmo* a = AsAmmo(item))
                a->m_ammo = rounds;
            else if (cObjEntityWeapon* w = AsWeapon(item); w && w->m_priAmmo)
                w->m_priAmmo->m_ammo = rounds;
        }
        m_c->AddItem(item, 1);
        return item;
    }
};
} // namespace

// A second primary weapon, a second sidearm and a second knife (type 15, same id) are refused.
TEST(Inventory, SecondOfAKindIsRefused)
{
    tEdgeScene s;
    ASSERT_NE(s.m_c, nullptr);
    s.Give("test_rifle", 0);
    s.Give("test_pistol", 0);
    s.Give("weapon_knife");
    for (const char* name : {"test_rifle", "test_pistol", "weapon_knife"})
    {
        cObjEntityItem* second = s.m_scene.MakeItem(name);
        EXPECT_EQ(s.m_c->PickItem(second), 0) << name;
        EXPECT_EQ(second->m_parent, nullptr);
        second->InternalRelease();
    }
    EXPECT_EQ(s.m_c->GetInventoryCount(), 3);
    EXPECT_EQ(s.m_c->PickItem(nullptr), 0);
}

// 50 rounds where the rifle has room for 20 and a pack room for 10: 30 absorbed; the rest
// stays on the ground when the equipment places are full, else the item itself is taken.
TEST(Inventory, AmmunitionAbsorption)
{
    for (const bool full : {true, false})
    {
        tEdgeScene s;
        ASSERT_NE(s.m_c, nullptr);
        cObjEntityItem* rifle = s.Give("test_rifle", 10);
        cObjEntityItem* pack = s.Give("test_ammo_42", 20);
        if (full)
            s.Give("test_binoculars");
        ASSERT_EQ(s.m_c->EquipSlotFull(), full ? 1 : 0);
        cObjEntityItem* ground = s.m_scene.MakeItem("test_ammo_42");
        AsAmmo(ground)->m_ammo = 50;
        EXPECT_EQ(s.m_c->PickItem(ground), 1);
        EXPECT_EQ(AsWeapon(rifle)->m_priAmmo->m_ammo, 30);
        EXPECT_EQ(AsAmmo(pack)->m_ammo, 30);
        EXPECT_EQ(AsAmmo(ground)->m_ammo, 20);
        if (full)
        {
            EXPECT_EQ(ground->m_parent, nullptr);
            EXPECT_EQ(s.m_c->GetInventoryCount(), 3);
            ground->InternalRelease();
        }
        else
        {
            EXPECT_EQ(ground->m_parent, s.m_c);
            ASSERT_EQ(s.m_c->GetInventoryCount(), 3);
            EXPECT_EQ(s.m_c->GetInventoryItem(2), ground);
        }
    }
}

// An explosive pack that finds no room becomes the throwable weapon with the definition's pack
// and leaves the world.
TEST(Inventory, ExplosivePickUpMakesAWeapon)
{
    tEdgeScene s;
    ASSERT_NE(s.m_c, nullptr);
    cObjEntityItem* pack = s.m_scene.MakeItem("test_grenade_pack");
    AsAmmo(pack)->m_ammo = 2;
    EXPECT_EQ(s.m_c->PickItem(pack), 1);
    EXPECT_NE(pack->m_flags & kEntityFlagRemove, 0);
    ASSERT_EQ(s.m_c->GetInventoryCount(), 1);
    cObjEntityItem* made = s.m_c->GetInventoryItem(0);
    EXPECT_STREQ(made->GetReplicator()->m_scriptName, "weapon_grenade");
    EXPECT_EQ(AsWeapon(made)->GetAmmoCount(1), 2);
    pack->InternalRelease();
}

// A dropped weapon takes every loose pack of its reserve's type; other weapons keep theirs.
TEST(Inventory, DropTakesTheLooseAmmunition)
{
    tEdgeScene s;
    ASSERT_NE(s.m_c, nullptr);
    cObjEntityItem* rifle = s.Give("test_rifle", 5);
    s.Give("test_ammo_42", 7);
    cObjEntityItem* pistol = s.Give("test_pistol", 9);
    s.Give("test_ammo_42", 3);
    s.Give("test_ammo_48", 4);
    s.m_c->DropItem(0, 1);
    EXPECT_EQ(AsWeapon(rifle)->m_priAmmo->m_ammo, 15);
    EXPECT_EQ(rifle->m_parent, nullptr);
    ASSERT_EQ(s.m_c->GetInventoryCount(), 2);
    for (int i = 0; i < 2; ++i)
    {
        if (cObjEntityAmmo* a = AsAmmo(s.m_c->GetInventoryItem(i)))
        {
            EXPECT_EQ(a->m_bulletT, 48);
        }
    }
    EXPECT_EQ(AsWeapon(pistol)->m_priAmmo->m_ammo, 9);
    // Out of range: nothing.
    s.m_c->DropItem(7, 1);
    s.m_c->DeleteItem(-1);
    EXPECT_EQ(s.m_c->GetInventoryCount(), 2);
}

// Deleting the first of three moves the third to index 0, and the pending weapon follows it.
TEST(Inventory, DeleteMovesTheLastIntoTheGap)
{
    tEdgeScene s;
    ASSERT_NE(s.m_c, nullptr);
    cObjEntityItem* a = s.Give("test_rifle", 0);
    cObjEntityItem* b = s.Give("test_pistol", 0);
    cObjEntityItem* c = s.Give("weapon_knife");
    s.m_c->SwitchToWeapon(2, 0);
    s.m_scene.Frames(8);
    ASSERT_EQ(s.m_c->GetHandItem(), c);
    s.m_c->DeleteItem(0);
    (void)a;
    EXPECT_EQ(s.m_c->GetInventoryItem(0), c);
    EXPECT_EQ(s.m_c->GetInventoryItem(1), b);
    EXPECT_EQ(s.m_c->m_newWeapon, 0);
    s.m_c->DeleteItem(0);
    EXPECT_EQ(s.m_c->m_newWeapon, -1);
    EXPECT_EQ(s.m_c->GetHandItem(), s.m_c->m_noWeapon);
}

// DropAmmo drops the type the primary weapon does not use first, one pack at most; with only
// the primary's type carried it drops that.
TEST(Inventory, DropAmmoOrder)
{
    tEdgeScene s;
    ASSERT_NE(s.m_c, nullptr);
    s.Give("test_rifle", 30);
    cObjEntityItem* b = s.Give("test_ammo_48", 12);
    cObjEntityItem* a = s.Give("test_ammo_42", 30);
    s.m_c->DropAmmo();
    EXPECT_EQ(s.m_c->CalcTotalAmmo(48), 0);
    EXPECT_EQ(s.m_c->SeekItem("test_ammo_48", 0), -1);
    (void)b;
    EXPECT_EQ(AsAmmo(a)->m_ammo, 30);
    s.m_c->DropAmmo();
    // 60 of type 42: one pack of 30 leaves, the rifle's reserve is filled first.
    EXPECT_EQ(AsWeapon(s.m_c->GetInventoryItem(0))->m_priAmmo->m_ammo, 30);
    EXPECT_EQ(s.m_c->CalcTotalAmmo(42), 0);
    EXPECT_EQ(s.m_c->GetInventoryCount(), 1);
}

// SwitchToWeapon with the ammunition check refuses an empty weapon without loose rounds; the
// next weapon after index 2 of four is 3, else 0, else 1, else 2.
TEST(Inventory, SwitchChecksAndNextWeaponOrder)
{
    tEdgeScene s;
    ASSERT_NE(s.m_c, nullptr);
    cObjEntityItem* rifle = s.Give("test_rifle", 0);
    AsWeapon(rifle)->m_pri->m_loaded = 0;
    AsWeapon(rifle)->CalcTotalAmmo();
    EXPECT_LT(s.m_c->SwitchToWeapon(0, 1), 0);
    EXPECT_EQ(s.m_c->m_newWeapon, -1);
    s.m_c->DeleteItem(0);

    cObjEntityItem* w[4];
    const char* names[4] = {"test_rifle", "test_pistol", "weapon_knife", "weapon_grenade"};
    for (int i = 0; i < 4; ++i)
        w[i] = s.Give(names[i], 0);
    s.m_c->SwitchToWeapon(2, 0);
    s.m_scene.Frames(8);
    ASSERT_EQ(s.m_c->GetHandItem(), w[2]);
    cObjEntityWeapon* out = nullptr;
    EXPECT_EQ(s.m_c->GetNextWeapon(&out, 0), 3);
    // With the ammunition required: the grenade, rifle and pistol are empty; the knife's own
    // answer decides the last place.
    for (int i : {3, 0, 1})
    {
        AsWeapon(w[i])->m_pri->m_loaded = 0;
        AsWeapon(w[i])->CalcTotalAmmo();
    }
    AsWeapon(w[1])->m_pri->m_loaded = 3;
    AsWeapon(w[1])->CalcTotalAmmo();
    EXPECT_EQ(s.m_c->GetNextWeapon(&out, 1), 1);
    AsWeapon(w[0])->m_pri->m_loaded = 3;
    AsWeapon(w[0])->CalcTotalAmmo();
    EXPECT_EQ(s.m_c->GetNextWeapon(&out, 1), 0);
    EXPECT_EQ(out, w[0]);
}

// An empty equipment weapon (type 14) is deleted instead of reported; unknown ids in the
// records change nothing and give nothing.
TEST(Inventory, WeaponsInfoEdges)
{
    tEdgeScene s;
    ASSERT_NE(s.m_c, nullptr);
    cObjEntityItem* grenade = s.Give("weapon_grenade", 0);
    AsWeapon(grenade)->m_pri->m_loaded = 0;
    s.Give("test_pistol", 5);
    tWeaponInfo records[4];
    int count = 4;
    s.m_c->GetWeaponsInfo(records, &count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(records[0].m_itemId, 11);
    EXPECT_EQ(records[1].m_itemId, 255);
    EXPECT_EQ(s.m_c->GetInventoryCount(), 1);

    // Records naming ids no class or definition has, with the key and without it.
    tWeaponInfo bad[3] = {{42, -5, 200, 11, 1}, {42, 1 << 30, 201, 14, 2}, {0, 7, 255, 0, 1}};
    s.m_c->UpdateWeaponsInfo(bad, 3, 1);
    s.m_c->UpdateDropedInfo(bad, 3, 9);
    EXPECT_EQ(s.m_c->GetInventoryCount(), 1);
    EXPECT_STREQ(s.m_c->GetInventoryItem(0)->GetReplicator()->m_scriptName, "test_pistol");
}

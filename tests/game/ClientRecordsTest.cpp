// The server's client records by id against std::map over random operations: lookups of present
// and missing ids, insertion, erasure by id and by iterator, and iteration while records come
// and go (as a map allows for the records other than the current one).
#include "game/server/ClientRecords.h"

#include <gtest/gtest.h>
#include <map>
#include <random>
#include <vector>

namespace
{
// A record with a value and a mark of its construction, so a lookup that made a record shows.
struct tRecord
{
    int m_value = 7;
    int m_check = 12345;
};

using tTable = cClientRecords<tRecord>;
using tMap = std::map<int, tRecord>;

void ExpectSame(const tTable& table, const tMap& map)
{
    ASSERT_EQ(table.size(), map.size());
    EXPECT_EQ(table.empty(), map.empty());
    auto it = map.begin();
    for (const auto& [id, record] : table)
    {
        ASSERT_NE(it, map.end());
        EXPECT_EQ(id, it->first);
        EXPECT_EQ(record.m_value, it->second.m_value);
        EXPECT_EQ(record.m_check, 12345);
        ++it;
    }
    EXPECT_EQ(it, map.end());
}

TEST(ClientRecords, RandomOperationsMatchAMap)
{
    std::mt19937 rng(34);
    tTable table;
    tMap map;
    std::vector<const tRecord*> held(64, nullptr); // references must survive other changes
    for (int step = 0; step < 20000; ++step)
    {
        const int id = int(rng() % 64);
        switch (rng() % 6)
        {
        case 0:
        case 1:
        {
            tRecord& r = table[id];
            tRecord& m = map[id];
            EXPECT_EQ(r.m_value, m.m_value);
            r.m_value = m.m_value = int(rng() % 1000);
            held[size_t(id)] = &r;
            break;
        }
        case 2:
        {
            EXPECT_EQ(table.erase(id), map.erase(id));
            held[size_t(id)] = nullptr;
            break;
        }
        case 3:
        {
            auto t = table.find(id);
            auto m = map.find(id);
            ASSERT_EQ(t == table.end(), m == map.end());
            EXPECT_EQ(table.Find(id) == nullptr, m == map.end());
            EXPECT_EQ(table.count(id), map.count(id));
            if (m != map.end())
            {
                EXPECT_EQ(t->first, id);
                EXPECT_EQ(t->second.m_value, m->second.m_value);
                EXPECT_EQ(&t->second, held[size_t(id)]);
                table.erase(t);
                map.erase(m);
                held[size_t(id)] = nullptr;
            }
            break;
        }
        case 4:
        {
            // A walk that erases and inserts records other than the current one, and now and
            // then the current one through erase's result, in both.
            auto t = table.begin();
            auto m = map.begin();
            while (m != map.end())
            {
                ASSERT_NE(t, table.end());
                ASSERT_EQ(t->first, m->first);
                const int current = m->first;
                const int other = int(rng() % 64);
                const unsigned what = rng() % 5;
                if (what == 0 && other != current)
                {
                    EXPECT_EQ(table.erase(other), map.erase(other));
                    held[size_t(other)] = nullptr;
                }
                else if (what == 1)
                {
                    table[other].m_value = map[other].m_value = other;
                    held[size_t(other)] = table.Find(other);
                }
                if (what == 2)
                {
                    t = table.erase(t);
                    m = map.erase(m);
                    held[size_t(current)] = nullptr;
                }
                else
                {
                    ++t;
                    ++m;
                }
            }
            EXPECT_EQ(t, table.end());
            break;
        }
        default:
            if (rng() % 200 == 0)
            {
                table.clear();
                map.clear();
                std::fill(held.begin(), held.end(), nullptr);
            }
            break;
        }
        for (size_t i = 0; i < held.size(); ++i)
        {
            if (held[i])
            {
                ASSERT_EQ(held[i], table.Find(int(i)));
            }
        }
        if (step % 97 == 0)
            ExpectSame(table, map);
    }
    ExpectSame(table, map);
}

// An iterator whose own record was erased behind its back moves on to the next id, and a lookup
// of a missing id makes nothing.
TEST(ClientRecords, EdgeCases)
{
    tTable table;
    EXPECT_EQ(table.find(3), table.end());
    EXPECT_EQ(table.Find(3), nullptr);
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(table.begin(), table.end());
    table[5].m_value = 50;
    table[1].m_value = 10;
    table[9].m_value = 90;
    auto it = table.find(5);
    table.erase(5);
    ++it;
    ASSERT_NE(it, table.end());
    EXPECT_EQ(it->first, 9);
    const tTable& view = table;
    tTable::const_iterator c = table.begin();
    EXPECT_EQ(c, view.begin());
    EXPECT_EQ(c->second.m_value, 10);
    EXPECT_EQ(table.erase(5), 0u);
    EXPECT_EQ(table.size(), 2u);
    EXPECT_EQ(table.erase(table.find(9)), table.end());
    EXPECT_EQ(table.begin()->first, 1);
}
} // namespace

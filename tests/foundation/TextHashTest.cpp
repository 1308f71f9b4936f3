// cText ownership and comparison, sstrdup, and cHashTable against std::unordered_map with
// first-store-wins.
#include "foundation/common/Hash.h"
#include "foundation/common/Text.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

TEST(TextTest, CopiesAreDeepAndSelfAssignmentIsSafe)
{
    cText a("model.mdl");
    cText b(a);
    // Each text owns its characters, so a copy has an address of its own and outlives changes to
    // the source, as the Clear below shows.
    EXPECT_NE(a.GetText(), b.GetText());
    EXPECT_STREQ(b.GetText(), "model.mdl");
    cText c;
    c = a;
    EXPECT_NE(c.GetText(), a.GetText());
    cText& same = c;
    c = same;   // must neither free nor read freed memory
    EXPECT_STREQ(c.GetText(), "model.mdl");
    // The source lies in the very buffer the assignment replaces, so the characters must be copied
    // before that buffer is freed.
    c = c.GetText();   // assigning from its own characters
    EXPECT_STREQ(c.GetText(), "model.mdl");
    a.Clear();
    EXPECT_EQ(a.GetText(), nullptr);
    EXPECT_STREQ(b.GetText(), "model.mdl");
    cText moved(std::move(b));
    EXPECT_STREQ(moved.GetText(), "model.mdl");
    // A text that was moved from is empty but still usable, and the next line assigns to it again.
    EXPECT_EQ(b.GetLength(), 0);
    b = cText("x");
    EXPECT_STREQ(b.GetText(), "x");
    b = cText();
    EXPECT_EQ(b.GetText(), nullptr);
    // Containers copy and destroy freely.
    std::vector<cText> many(50, cText("sound.wav"));
    // The argument refers to an element of the vector itself, and adding it may move all the
    // elements to new storage.
    many.push_back(many.front());
    EXPECT_STREQ(many.back().GetText(), "sound.wav");
}

TEST(TextTest, ComparesExactlyLengthsFirst)
{
    struct tCase
    {
        const char* a;
        const char* b;
        int equal;
    };
    // Null and the empty string count as equal. Case matters, a prefix is not a match, and bytes
    // above 127 compare like the rest.
    const tCase cases[] = {
        {nullptr, nullptr, 1}, {nullptr, "", 1},       {"", "", 1},        {nullptr, "a", 0},
        {"", "a", 0},          {"Model", "model", 0},  {"abc", "abd", 0},  {"abc", "abc", 1},
        {"abc", "ab", 0},      {"\xE9t\xE9", "\xE9t\xE9", 1},
    };
    for (const tCase& c : cases)
    {
        const cText a(c.a), b(c.b);
        EXPECT_EQ(a == b, c.equal) << (c.a ? c.a : "(null)") << " / " << (c.b ? c.b : "(null)");
        // The operators give 1 or 0, so the opposite of the expected value is 1 minus it.
        EXPECT_EQ(a != b, 1 - c.equal);
        EXPECT_EQ(b == a, c.equal);
    }
    EXPECT_EQ(cText(nullptr).GetLength(), 0);
    EXPECT_EQ(cText("four").GetLength(), 4);
}

TEST(TextTest, SstrdupCopiesThroughTheAllocator)
{
    EXPECT_EQ(sstrdup(nullptr), nullptr);
    // Counting has to be on before the first figures are taken, so that the allocations and the
    // frees both fall inside the comparison.
    SetMemoryStatistics(1);
    const tMemoryStatistics before = GetMemoryStatistics();
    char* empty = sstrdup("");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty[0], 0);
    char* text = sstrdup("bones\\Bip01");
    EXPECT_STREQ(text, "bones\\Bip01");
    // The empty string needs a block for its terminator, so it counts as an allocation too; null
    // made none.
    EXPECT_EQ(GetMemoryStatistics().m_smalloc - before.m_smalloc, 2);
    SFREE(empty);
    SFREE(text);
    EXPECT_EQ(GetMemoryStatistics().m_total, before.m_total);
    SetMemoryStatistics(0);
}

TEST(HashTableTest, HashesTheSignedSumOfTheCharacters)
{
    // 100 buckets tell a signed sum from an unsigned one (256 would not).
    cHashTable table(100);
    EXPECT_EQ(table.Hash(cText()), 0u);
    EXPECT_EQ(table.Hash(cText("")), 0u);
    EXPECT_EQ(table.Hash(cText("A")), 65u);
    // As a signed char 0xE9 is -23. Read as unsigned it would be 233, and 65 + 233 = 298 would
    // land in bucket 98.
    EXPECT_EQ(table.Hash(cText("A\xE9")), 42u);   // 65 - 23
    // -23 read as an unsigned 32-bit number: 4294967273 % 100.
    EXPECT_EQ(table.Hash(cText("\xE9")), 73u);
    // A sum does not depend on the order of the characters, so anagrams always collide.
    EXPECT_EQ(table.Hash(cText("ab")), table.Hash(cText("ba")));
    cHashTable standard;
    EXPECT_EQ(standard.GetBucketCount(), 256);
    // With 256 buckets -23 gives 233, the same bucket as the unsigned byte.
    EXPECT_EQ(standard.Hash(cText("\xE9")), 233u);
}

TEST(HashTableTest, TheFirstStoreWinsAndKeysKeepTheirCase)
{
    cHashTable table(256);
    table.Store(cText("a"), 1);
    table.Store(cText("a"), 2);
    tHashValue value = 0;
    ASSERT_TRUE(table.Find(cText("a"), value));
    EXPECT_EQ(value, 1u);
    int entries = 0;
    // Find alone would not reveal a second entry hidden behind the first, so the chain is walked
    // and counted.
    for (cHashEntry* e = table.GetBucket(int(table.Hash(cText("a")))); e; e = e->m_next)
        ++entries;
    EXPECT_EQ(entries, 1);

    table.Store(cText("Model"), 10);
    table.Store(cText("model"), 20);
    ASSERT_TRUE(table.Find(cText("Model"), value));
    EXPECT_EQ(value, 10u);
    ASSERT_TRUE(table.Find(cText("model"), value));
    EXPECT_EQ(value, 20u);
    // A value no entry has: a failed Find must leave the caller's variable untouched.
    value = 77;
    EXPECT_FALSE(table.Find(cText("MODEL"), value));
    EXPECT_EQ(value, 77u);
}

TEST(HashTableTest, AnagramsShareABucketAndStayApart)
{
    cHashTable table(256);
    table.Store(cText("ab"), 1);
    table.Store(cText("ba"), 2);
    const int bucket = int(table.Hash(cText("ab")));
    ASSERT_NE(table.GetBucket(bucket), nullptr);
    EXPECT_STREQ(table.GetBucket(bucket)->m_key.GetText(), "ba");   // newest first
    tHashValue value = 0;
    // This key is second in the chain, so Find must compare whole keys and go on past the entry
    // with the same hash.
    ASSERT_TRUE(table.Find(cText("ab"), value));
    EXPECT_EQ(value, 1u);
    ASSERT_TRUE(table.Find(cText("ba"), value));
    EXPECT_EQ(value, 2u);
    // Removing the chain's head keeps the entry behind it.
    table.Remove(cText("ba"));
    EXPECT_FALSE(table.Find(cText("ba"), value));
    ASSERT_TRUE(table.Find(cText("ab"), value));
    EXPECT_EQ(value, 1u);
    table.Remove(cText("zz"));   // absent: nothing
    ASSERT_TRUE(table.Find(cText("ab"), value));
}

TEST(HashTableTest, ValuesKeepTheirFullPointerWidth)
{
    cHashTable table(256);
    static int object;
    // Uses all 64 bits; a table that kept 32 would give back 0x76543210.
    const tHashValue wide = 0xFEDCBA9876543210ull;
    table.Store(cText("wide"), wide);
    table.Store(cText("pointer"), reinterpret_cast<tHashValue>(&object));
    tHashValue value = 0;
    ASSERT_TRUE(table.Find(cText("wide"), value));
    EXPECT_EQ(value, wide);
    ASSERT_TRUE(table.Find(cText("pointer"), value));
    EXPECT_EQ(reinterpret_cast<int*>(value), &object);
}

TEST(HashTableTest, MatchesAnUnorderedMapWithFirstStoreWins)
{
    // Short keys over a small alphabet with high bytes and both cases: many collisions, many
    // anagrams, many repeats.
    const char alphabet[] = {'a', 'b', 'A', 'B', '.', '\\', char(0xE9), char(0x80), char(0xFF), '1'};
    std::mt19937 rng(7);
    auto randomKey = [&] {
        std::string key;
        // Lengths run from 0 to 4, so the empty key is among those tried.
        const int length = int(rng() % 5);
        for (int i = 0; i < length; ++i)
            key.push_back(alphabet[rng() % sizeof alphabet]);
        return key;
    };
    // One bucket puts all the entries in a single chain, 7 makes long mixed chains, and 256 is the
    // default size.
    for (int buckets : {1, 7, 256})
    {
        cHashTable table(buckets);
        std::unordered_map<std::string, tHashValue> model;
        for (int op = 0; op < 20000; ++op)
        {
            const std::string key = randomKey();
            const cText text(key.c_str());
            // Four in ten operations store, three look up and three remove, so keys are often
            // stored again after their removal.
            const int kind = int(rng() % 10);
            if (kind < 4)
            {
                const tHashValue value = (tHashValue(rng()) << 32) | rng();
                table.Store(text, value);
                model.emplace(key, value);   // keeps the first
            }
            else if (kind < 7)
            {
                // Stays in place when the key is absent, which the second check below relies on.
                tHashValue value = 0x1234;
                const bool found = table.Find(text, value);
                const auto it = model.find(key);
                ASSERT_EQ(found, it != model.end()) << key;
                ASSERT_EQ(value, found ? it->second : tHashValue(0x1234));
            }
            else
            {
                table.Remove(text);
                model.erase(key);
            }
        }
        // Every entry sits once, in its own bucket, with the model's value.
        size_t entries = 0;
        for (int b = 0; b < table.GetBucketCount(); ++b)
        {
            for (cHashEntry* e = table.GetBucket(b); e; e = e->m_next)
            {
                ++entries;
                EXPECT_EQ(int(table.Hash(e->m_key)), b);
                // An empty key may come back as null, from which no std::string can be built; the
                // model knows it as "".
                const std::string key(e->m_key.GetText() ? e->m_key.GetText() : "");
                ASSERT_EQ(model.count(key), 1u);
                EXPECT_EQ(model.at(key), e->m_value);
            }
        }
        // Each entry's key was found in the model above, so equal counts mean that nothing is
        // missing and nothing is stored twice.
        EXPECT_EQ(entries, model.size());
    }
}

TEST(HashTableTest, ALongChainIsFreedWithoutDeepRecursion)
{
    // Deleting an entry deletes its chain; three hundred thousand entries deep would overflow any stack if
    // that recursed.
    SetMemoryStatistics(1);
    const tMemoryStatistics before = GetMemoryStatistics();
    static constexpr const char* kTraceName = "HashTableTest";
    cHashEntry* head = nullptr;
    for (int i = 0; i < 300000; ++i)
    {
        cHashEntry* entry = SNEW cHashEntry;
        entry->m_key = "SOUND\\STEP.WAV";
        entry->m_value = tHashValue(i);
        // The chain is linked by hand, each new entry in front of the last, so that one delete of
        // the head has to free the whole of it.
        entry->m_next = head;
        head = entry;
    }
    SDELETE(head);
    // The total covers the key texts as well as the entries, so both must have been given back.
    EXPECT_EQ(GetMemoryStatistics().m_total, before.m_total);
    SetMemoryStatistics(0);
}

TEST(HashTableTest, DestroyingATableFreesEveryEntry)
{
    SetMemoryStatistics(1);
    const tMemoryStatistics before = GetMemoryStatistics();
    {
        cHashTable table(16);
        char name[32];
        // 5000 entries in 16 buckets make chains of about 312 on average, so the destructor has to
        // follow the links and not just free the heads.
        for (int i = 0; i < 5000; ++i)
        {
            snprintf(name, sizeof name, "MODELS\\%d.MDL", i);
            table.Store(cText(name), tHashValue(i));
        }
        tHashValue value = 0;
        ASSERT_TRUE(table.Find(cText("MODELS\\0.MDL"), value));
        EXPECT_EQ(value, 0u);
    }
    // The table was destroyed at the end of the block above, and only after that can the totals
    // agree.
    EXPECT_EQ(GetMemoryStatistics().m_total, before.m_total);
    SetMemoryStatistics(0);
}

TEST(HashTableTest, ABadBucketCountIsRefused)
{
    // The bucket is the sum modulo the bucket count, which has no meaning for 0, so the
    // constructor raises the error report.
    EXPECT_THROW(cHashTable(0), cBackTraceException);
}

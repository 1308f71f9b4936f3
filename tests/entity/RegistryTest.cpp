/*
 * Checks the process-wide table of entity classes: ids follow registration order, names match
 * exactly, bad ids give null, objects come from factories and a second registration throws. Each
 * test calls EnsureTestClasses first, because it registers the test classes and returns the id of
 * the first one, from which the others are counted. The last test runs this same binary twice,
 * filtered to PrintTable, and compares both printed tables with its own.
 */
#include "EntityTestSupport.h"
#include "support/TestSupport.h"

#include <climits>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

using namespace enttest;

namespace
{
// The "CLASS " prefix lets the parent process pick these lines out of the test runner's own
// output.
std::string ClassTable()
{
    std::ostringstream out;
    for (int id = 0; id < GetEntityClassCount(); ++id)
    {
        const cEntityReplicator* r = cObjManager::GetReplicatorByClassId(id);
        out << "CLASS " << id << ' ' << r->m_scriptName << ' ' << r->m_className << '\n';
    }
    return out.str();
}
} // namespace

TEST(EntityRegistry, ClassesGetIdsInRegistrationOrder)
{
    const int first = EnsureTestClasses();
    // The game's ordered list takes the first ids; no test class comes before its end.
    for (int id = 0; id < first; ++id)
        EXPECT_NE(std::string(cObjManager::GetReplicatorByClassId(id)->m_className).rfind("cTest", 0),
                  0u)
            << "no class may be registered before the ordered list";
    // Must stand in the order of registration, since the id is first plus the index:
    // cTestStickyItem at index 2 must hold first + 2.
    const cEntityReplicator* expected[] = {
        &cTestThing::s_replicator,    &cTestItem::s_replicator,   &cTestStickyItem::s_replicator,
        &cTestChild::s_replicator,    &cTestChild2::s_replicator, &cTestAllFields::s_replicator,
        &cTestNoFactory::s_replicator};
    for (int k = 0; k < 7; ++k)
    {
        EXPECT_EQ(cObjManager::GetReplicatorByClassId(first + k), expected[k]) << k;
        EXPECT_EQ(expected[k]->m_classId, first + k) << k;
    }
    EXPECT_EQ(cTestStickyItem::s_replicator.m_parent, &cTestItem::s_replicator);
    EXPECT_EQ(cTestThing::s_replicator.m_parent, &cObjEntity::s_replicator);
    // The base class serves as a parent but takes no id, so it never shifts the numbering.
    EXPECT_EQ(cObjEntity::s_replicator.m_classId, -1);
    EXPECT_EQ(cObjEntity::s_replicator.m_parent, nullptr);
}

TEST(EntityRegistry, LooksUpNamesExactly)
{
    const int first = EnsureTestClasses();
    EXPECT_EQ(cObjManager::GetClassIdByName("test_thing"), first);
    // Neither case nor trailing spaces are forgiven, and a miss gives -1 rather than some valid
    // id.
    EXPECT_EQ(cObjManager::GetClassIdByName("TEST_THING"), -1);
    EXPECT_EQ(cObjManager::GetClassIdByName("test_thing "), -1);
    EXPECT_EQ(cObjManager::GetClassIdByName("base_entity"), -1);
    EXPECT_EQ(cObjManager::GetClassIdByName(nullptr), -1);
    // Two classes share "test_item": the one registered first wins.
    EXPECT_EQ(cObjManager::GetClassIdByName("test_item"), cTestItem::s_replicator.m_classId);
}

TEST(EntityRegistry, OutOfRangeIdsGiveNull)
{
    EnsureTestClasses();
    EXPECT_EQ(cObjManager::GetReplicatorByClassId(-1), nullptr);
    EXPECT_EQ(cObjManager::GetReplicatorByClassId(GetEntityClassCount()), nullptr);
    EXPECT_EQ(cObjManager::GetReplicatorByClassId(INT_MIN), nullptr);
    EXPECT_NE(cObjManager::GetReplicatorByClassId(GetEntityClassCount() - 1), nullptr);
}

TEST(EntityRegistry, CreateObjectUsesTheFactory)
{
    EnsureTestClasses();
    EXPECT_EQ(cTestNoFactory::s_replicator.CreateObject(), nullptr);
    EXPECT_EQ(cObjEntity::s_replicator.CreateObject(), nullptr);
    cObjEntity* thing = cTestThing::s_replicator.CreateObject();
    ASSERT_NE(thing, nullptr);
    EXPECT_EQ(thing->GetReplicator(), &cTestThing::s_replicator);
    // A new object starts with one reference held by the caller, so the single Release below
    // balances it.
    EXPECT_EQ(thing->m_refCount, 1);
    thing->Release();
}

TEST(EntityRegistry, RegisteringTwiceIsAnError)
{
    EnsureTestClasses();
    const int count = GetEntityClassCount();
    EXPECT_THROW(
        RegisterEntityClass(&cTestThing::s_replicator, &cObjEntity::s_replicator, CreatecTestThing),
        cBackTraceException);
    EXPECT_EQ(GetEntityClassCount(), count);
}

// Prints the table for the run-to-run comparison below.
TEST(EntityRegistry, PrintTable)
{
    EnsureTestClasses();
    fputs(ClassTable().c_str(), stdout);
}

TEST(EntityRegistry, TwoRunsNumberClassesAlike)
{
    EnsureTestClasses();
    char self[4096];
    // readlink writes no terminator, so one byte of the buffer is held back for it; a failure
    // returns -1 and stops the test.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    self[length] = 0;
    // The quotes keep a path with spaces in one shell word. The filter keeps the child from
    // running this test and starting children without end.
    const std::string command =
        std::string("'") + self + "' --gtest_filter=EntityRegistry.PrintTable 2>/dev/null";
    auto table = [](const std::string& output)
    {
        std::istringstream in(output);
        std::string line, kept;
        while (std::getline(in, line))
            if (line.rfind("CLASS ", 0) == 0)
                kept += line + "\n";
        return kept;
    };
    std::string first, second;
    ASSERT_EQ(zrtest::RunCommand(command, &first), 0);
    ASSERT_EQ(zrtest::RunCommand(command, &second), 0);
    // Two empty tables would compare equal, so the child must have printed something.
    EXPECT_FALSE(table(first).empty());
    EXPECT_EQ(table(first), table(second));
    EXPECT_EQ(table(first), ClassTable());
}

/*
 * Checks the class-definition script that WriteClassDefinitionScript and DumpClassKeys produce,
 * first by comparing text and then by giving the result to the Lua 5.1 tools. The tests share one
 * piece of state, the m_written mark on each static key set, which decides whether a class block
 * is still to be written. A test therefore registers the classes, clears the marks with
 * ResetWritten, dumps into a temporary directory and examines the text that comes back. BlockOrder
 * reduces a dump to its sequence of class names, so ordering can be checked apart from exact
 * wording.
 */
#include "EntityTestSupport.h"
#include "foundation/debug/Memory.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <string>

using namespace enttest;

namespace
{

// The exact text expected at the start of a full dump, and the whole of a repeated one.
// Whitespace, digit counts and key order all matter, because the comparison is byte for byte.
const char kHeaderAndBase[] =
    "-- File generated automaticaly\n"
    "\n"
    "\n"
    "-- keys for 'cObjEntity'\n"
    "id = create_class(\"base_entity\", {1.00, 1.00, 1.00, -1.00, -1.00, -1.00}, {255, 255, 255}, "
    "\"base object for everything\",\n"
    "\t1, \"\")\n"
    "\tdeclare_vector_property(id, \"position\", \"object's position\", {0.00, 1.00, 2.00})\n"
    "\tdeclare_vector_property(id, \"angle\", \"object's orientation\", {0.00, 0.00, 0.00})\n"
    "\tdeclare_property(id, \"mass\", \"object's mass [Kg]\", 1.000000)\n"
    "\tdeclare_property(id, \"name\", \"object's name\", \"unnamed\")\n"
    "\tdeclare_property(id, \"target\", \"object to be activated\", \"\")\n"
    "\tdeclare_property(id, \"target_name\", \"target search key\", \"\")\n"
    "\tdeclare_property(id, \"used object\", \"object associated with use command\", \"\")\n"
    "\tdeclare_property(id, \"use when die\", \"object to be activated when this dies\", \"\")\n"
    "\tdeclare_property(id, \"health\", \"Entity health\", 0.000000)\n"
    "\tdeclare_choice_property(id, \"death sound\", \"sound type used at death\", 0,\n"
    "\t\t\t0, \"devices\",\n"
    "\t\t\t1, \"metal\",\n"
    "\t\t\t2, \"glass doors\",\n"
    "\t\t\t3, \"windows\",\n"
    "\t\t\t4, \"small object\",\n"
    "\t\t\t5, \"explosive\",\n"
    "\t\t\t6, \"large object\")\n"
    "\tdeclare_choice_property(id, \"collision type\", \"collision type to be used with this "
    "object\", 2,\n"
    "\t\t\t1, \"bound box\",\n"
    "\t\t\t2, \"brush\")\n";

// The marks live in static objects and outlast a test, so without this a test's result would
// depend on which tests ran before it. The game's own classes are not reset here, which is why
// BlockOrder filters them out.
void ResetWritten()
{
    cEntityClassKeys* all[] = {&cObjEntity::s_classKeys,    &cTestThing::s_classKeys,
                               &cTestItem::s_classKeys,     &cTestStickyItem::s_classKeys,
                               &cTestChild::s_classKeys,    &cTestChild2::s_classKeys,
                               &cTestAllFields::s_classKeys};
    for (cEntityClassKeys* keys : all)
        keys->m_written = 0;
}

// Uses EXPECT because gtest's fatal ASSERT macros only work in functions returning void. After a
// failed write the file is still read, and the caller's comparison reports the rest.
std::string Dump(zrtest::TempDir& dir, const char* name)
{
    const std::string path = dir.File(name);
    EXPECT_EQ(WriteClassDefinitionScript(path.c_str()), 1);
    return zrtest::ReadFileText(path);
}

// Each class block in order of appearance, by the class name of its comment line; the game's own
// classes, registered before the test classes, are left out.
std::vector<std::string> BlockOrder(const std::string& text)
{
    std::vector<std::string> names;
    const std::string mark = "-- keys for '";
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1))
    {
        // The name runs from the end of the mark to the next quote. With the 13-character mark at
        // 100 and the closing quote at 122, the length is 122 - 100 - 13 = 9, which fits
        // cTestItem.
        std::string name =
            text.substr(at + mark.size(), text.find('\'', at + mark.size()) - at - mark.size());
        if (name == "cObjEntity" || name.compare(0, 5, "cTest") == 0)
            names.push_back(name);
    }
    return names;
}

TEST(ClassScript, WritesEveryClassOnceAfterItsAncestors)
{
    EnsureTestClasses();
    ResetWritten();
    zrtest::TempDir dir;
    const std::string text = Dump(dir, "ai.lua");
    // The array's size includes its terminating zero, hence the - 1; with it the comparison would
    // ask for a zero byte in the file. A mismatch stops the test and prints the first 2000
    // characters.
    ASSERT_EQ(text.compare(0, sizeof kHeaderAndBase - 1, kHeaderAndBase), 0)
        << text.substr(0, 2000);
    // The sticky item is registered too but is expected to be absent: it shares the script name
    // test_item with cTestItem. The next test covers the case where it does get written.
    EXPECT_EQ(BlockOrder(text),
              (std::vector<std::string>{"cObjEntity", "cTestThing", "cTestItem", "cTestChild",
                                        "cTestChild2", "cTestAllFields"}));
    // A derived class names its parent; the thing's own keys follow its class line.
    EXPECT_NE(
        text.find(
            "\n-- keys for 'cTestThing'\n"
            "id = create_class(\"test_thing\", {3.00, 3.00, 3.00, -3.00, -3.00, -3.00}, {16, 32, "
            "48}, "
            "\"a thing for \\\"tests\\\"\", \"base_entity\",\n"
            "\t2, \"target,target_name\")\n"
            "\tdeclare_color_property(id, \"colour\", \"the thing's colour\", {128, 255, 0, 0})\n"
            "\tdeclare_flags_property(id, \"bits\", \"some bits\", 3,\n"
            "\t\t\t1, \"one\",\n\t\t\t2, \"two\",\n\t\t\t4, \"four\")\n"
            "\tdeclare_filename_property(id, \"file\", \"a file\", \"data\\\\thing.txt\")\n"
            "\tdeclare_orientation_property(id, \"facing\", \"where it faces\", {0.00, 90.00, "
            "0.00})\n"
            "\tdeclare_property(id, \"count\", \"how many\", 7)\n"),
        std::string::npos);
    // The child lists only its own key, team; the five keys of test_thing are not repeated under
    // it.
    EXPECT_NE(text.find("id = create_class(\"test_child\", {2.00, 2.00, 2.00, -2.00, -2.00, "
                        "-2.00}, {0, 0, 255}, "
                        "\"first child\", \"test_thing\",\n\t4, \"team\")\n"
                        "\tdeclare_property(id, \"team\", \"the team\", 0)\n"),
              std::string::npos);

    // A second dump in the process writes the header and the base block only.
    const std::string again = Dump(dir, "again.lua");
    // ResetWritten is deliberately not called between the two dumps, so the marks left by the
    // first one suppress the derived classes.
    EXPECT_EQ(again, kHeaderAndBase);
}

TEST(ClassScript, StickyItemIsWrittenAsAnAncestor)
{
    EnsureTestClasses();
    ResetWritten();
    zrtest::TempDir dir;
    const std::string path = dir.File("ai.lua");
    FILE* file = fopen(path.c_str(), "wt");
    ASSERT_NE(file, nullptr);
    // A class derived from the sticky item writes the item and the sticky item first.
    cEntityClassKeys grandChild(&cTestChild2::s_replicator, &cTestStickyItem::s_classKeys, 1, 1, 1,
                                -1, -1, -1);
    // The local key set borrows cTestChild2's replicator, so its block carries that name, but its
    // parent is the sticky item. The second call must add nothing, since by then the whole chain
    // is marked as written.
    DumpClassKeys(file, grandChild);
    DumpClassKeys(file, grandChild);
    // Closing flushes the buffered text, which has to happen before the file is read back.
    fclose(file);
    EXPECT_EQ(
        BlockOrder(zrtest::ReadFileText(path)),
        (std::vector<std::string>{"cObjEntity", "cTestItem", "cTestStickyItem", "cTestChild2"}));
}

TEST(ClassScript, ParsesAsLuaAndDeclaresEveryKey)
{
    EnsureTestClasses();
    zrtest::TempDir dir;
    // The game's own classes are written once in the process; only the test classes again.
    Dump(dir, "first.lua");
    ResetWritten();
    Dump(dir, "ai.lua");
    if (zrtest::RunCommand("command -v luac5.1 >/dev/null") != 0)
        GTEST_SKIP() << "luac5.1 is not installed";
    std::string output;
    // The -p option parses without running anything, and 2>&1 brings the parser's message into the
    // failure output.
    EXPECT_EQ(zrtest::RunCommand("luac5.1 -p '" + dir.File("ai.lua") + "' 2>&1", &output), 0)
        << output;
    // Run it against stubs that count the calls.
    zrtest::WriteFileText(
        dir.File("stubs.lua"),
        "classes, keys = 0, 0\n"
        "function create_class(...) classes = classes + 1; return classes end\n"
        "local function key(...) keys = keys + 1 end\n"
        "declare_property, declare_vector_property, declare_orientation_property = key, key, key\n"
        "declare_filename_property, declare_choice_property, declare_flags_property = key, key, "
        "key\n"
        "declare_color_property = key\n"
        "dofile(arg[1])\n"
        "print(classes, keys)\n");
    // The stub script receives the dump's path as arg[1] and runs it with dofile, so the dump's
    // calls land in the counting functions.
    EXPECT_EQ(zrtest::RunCommand(
                  "lua5.1 '" + dir.File("stubs.lua") + "' '" + dir.File("ai.lua") + "'", &output),
              0);
    // Classes: base, thing, item, child, child2, all fields. Keys: 11 + 5 + 1.
    EXPECT_EQ(output, "6\t17\n");
}

TEST(ClassScript, HostileTextsStillParse)
{
    if (zrtest::RunCommand("command -v luac5.1 >/dev/null") != 0)
        GTEST_SKIP() << "luac5.1 is not installed";
    zrtest::TempDir dir;
    const std::string path = dir.File("odd.lua");
    FILE* file = fopen(path.c_str(), "wt");
    // Puts quotes, a newline, a backslash, a control byte and a closing long bracket into the
    // name, description and default value, each of which could end or break a Lua string if
    // written raw.
    cKeyStringProperty odd("a\"b", "line\nbreak \\ \"quote\" \x01 ]]", "end\"");
    // The item text ends in a backslash, which would escape the closing quote if it were not
    // escaped itself.
    cKeyChoiceProperty choice("c", "d", 1, NewItemListElement(1, "x\"y\\", nullptr));
    odd.Save(file);
    choice.Save(file);
    fclose(file);
    std::string output;
    EXPECT_EQ(zrtest::RunCommand("luac5.1 -p '" + path + "' 2>&1", &output), 0) << output;
}
} // namespace

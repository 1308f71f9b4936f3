/*
 * These tests pin down how key properties turn level text into typed values and how they print
 * themselves as Lua declarations. Reading takes a leading value and ignores what follows; text
 * with no usable value gives the default set in the constructor. Printing goes through
 * GetPropertyType and GetPropertyData, whose results Save joins into one line. Saved choice lists
 * are also run in a real Lua interpreter, and the last test repeats reading and printing under a
 * locale with a decimal comma.
 */
#include "entity/KeyProperty.h"

#include "foundation/debug/Memory.h"
#include "support/TestSupport.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <lua.hpp>
#include <string>
#include <vector>

namespace
{
const char* kNull = nullptr;

struct tIntCase
{
    const char* text;
    int expected;
};

TEST(KeyProperty, IntegerTexts)
{
    cKeyIntProperty key("count", "how many", 7);
    // Null and empty text give 0, while text with no leading number gives the default 7. Otherwise
    // the leading integer counts, so "2.7" stops at the dot and gives 2. Numbers out of range
    // clamp to the ends of int; the lowest is written as a subtraction because 2147483648 alone
    // does not fit an int.
    const tIntCase cases[] = {
        {kNull, 0},
        {"", 0},
        {"2 3", 2},
        {"2.7", 2},
        {"  -15", -15},
        {"+4", 4},
        {"\t12abc", 12},
        {"abc", 7},
        {"   ", 7},
        {"-", 7},
        {"99999999999", 2147483647},
        {"-99999999999", -2147483647 - 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(key.Read(c.text), c.expected) << (c.text ? c.text : "(null)");
}

TEST(KeyProperty, ChoiceAndFlagsReadAsIntegers)
{
    // With a null item list "1" still reads as 1, so reading does not look values up in the list.
    // A label such as "brush" is no number and falls back to the default.
    cKeyChoiceProperty choice("collision type", "d", 2, nullptr);
    cKeyFlagsProperty flags("bits", "d", 3, nullptr);
    EXPECT_EQ(choice.Read("1"), 1);
    EXPECT_EQ(choice.Read("1.9"), 1);
    EXPECT_EQ(choice.Read(""), 0);
    EXPECT_EQ(choice.Read("brush"), 2);
    EXPECT_EQ(flags.Read("6 1"), 6);
    EXPECT_EQ(flags.Read("none"), 3);
}

struct tFloatCase
{
    const char* text;
    float expected;
};

TEST(KeyProperty, FloatTexts)
{
    cKeyFloatProperty key("mass", "m", 1.5f);
    // The expected values have exact float forms, so EXPECT_EQ is enough. "0x1p3" is hexadecimal
    // notation for 1 * 2^3 = 8, and "1,5" stops at the comma and gives 1.
    const tFloatCase cases[] = {
        {kNull, 0.0f}, {"", 0.0f},      {"2.5", 2.5f}, {" -0.25", -0.25f}, {"1e3", 1000.0f},
        {"7", 7.0f},   {"3.", 3.0f},    {".5", 0.5f},  {"0x1p3", 8.0f},    {"2.5kg", 2.5f},
        {"1,5", 1.0f}, {"heavy", 1.5f}, {" ", 1.5f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(key.Read(c.text), c.expected) << (c.text ? c.text : "(null)");
    // Unlike the integer key, a float too large is not clamped to a finite number but becomes
    // infinity; one too small becomes 0.
    EXPECT_TRUE(std::isinf(key.Read("1e999")));
    EXPECT_EQ(key.Read("1e-999"), 0.0f);
}

TEST(KeyProperty, VectorTexts)
{
    // The default differs from {0, 0, 0}, so the table can tell a fallback from the zero vector
    // that null and empty text give.
    cKeyVectorProperty key("position", "p", 0.0f, 1.0f, 2.0f);
    cKeyDirectionProperty direction("facing", "f", 0.0f, 90.0f, 0.0f);
    struct
    {
        const char* text;
        cVector3 expected;
    } const cases[] = {
        {kNull, {0, 0, 0}},   {"", {0, 0, 0}},
        {"1 2 3", {1, 2, 3}}, {" -1.5\t2e1  0.25 junk", {-1.5f, 20, 0.25f}},
        {"1 2", {0, 1, 2}},   {"1,2,3", {0, 1, 2}},
        {"x y z", {0, 1, 2}},
    };
    // A vector is read whole or not at all: "1 2" gives the default {0, 1, 2}, not {1, 2, 2}.
    // Commas do not separate components, but tabs and repeated spaces do, and text after the third
    // number is ignored.
    for (const auto& c : cases)
    {
        const cVector3 v = key.Read(c.text);
        EXPECT_EQ(v.x, c.expected.x) << (c.text ? c.text : "(null)");
        EXPECT_EQ(v.y, c.expected.y) << (c.text ? c.text : "(null)");
        EXPECT_EQ(v.z, c.expected.z) << (c.text ? c.text : "(null)");
    }
    EXPECT_EQ(direction.Read("bad").y, 90.0f);
    EXPECT_EQ(direction.Read("4 5 6").z, 6.0f);
}

TEST(KeyProperty, ColourTexts)
{
    cKeyColorProperty key("colour", "c", 0x11223344u);
    // The first number goes into the top byte and each number keeps its low eight bits without
    // clamping: 300 is 0x12C and leaves 0x2C, and -1 leaves 0xFF.
    EXPECT_EQ(key.Read("255 300 0 -1"), 0xFF2C00FFu);
    EXPECT_EQ(key.Read("128 1 2 3"), 0x80010203u);
    EXPECT_EQ(key.Read(kNull), 0u);
    EXPECT_EQ(key.Read(""), 0u);
    EXPECT_EQ(key.Read("1 2 3"), 0x11223344u);
    EXPECT_EQ(key.Read("red"), 0x11223344u);
}

TEST(KeyProperty, TextsAreFreshCopies)
{
    cKeyStringProperty key("name", "n", "unnamed");
    cKeyFileNameProperty file("file", "f", "a.txt");
    // Null text stays null here; neither an empty copy nor the default "unnamed" takes its place.
    EXPECT_EQ(key.Read(kNull), nullptr);
    const char* kTraceName = "KeyPropertyTest";
    for (const char* text : {"", "abc", "with \"quotes\""})
    {
        // Read hands over a new buffer even for empty text, so the caller has to free each
        // non-null result with SFREE.
        char* copy = key.Read(text);
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, text);
        EXPECT_STREQ(copy, text);
        SFREE(copy);
    }
    char* copy = file.Read("data\\x.txt");
    EXPECT_STREQ(copy, "data\\x.txt");
    SFREE(copy);
}

TEST(KeyProperty, PropertyDataTexts)
{
    cKeyIntProperty intKey("count", "d", -7);
    cKeyFloatProperty floatKey("mass", "d", 1.0f);
    cKeyVectorProperty vectorKey("position", "d", 0.0f, 1.0f, 2.0f);
    // 90.125 lies exactly halfway between two decimals and prints as 90.12. The tiny negative
    // component keeps its sign as -0.00, and 1e6 is written out without an exponent.
    cKeyDirectionProperty directionKey("facing", "d", -0.004f, 90.125f, 1e6f);
    // Quotes, backslashes and newlines must come out escaped, or the text would end the Lua string
    // early or break the line.
    cKeyStringProperty stringKey("name", "d", "say \"hi\"\\now\n");
    cKeyStringProperty nullString("name", "d", nullptr);
    cKeyFileNameProperty fileKey("file", "d", "data\\thing.txt");
    // The inner call builds the tail and the outer one puts its item in front, so the items print
    // in reading order.
    cKeyChoiceProperty choiceKey(
        "collision type", "d", 2,
        NewItemListElement(1, "bound box", NewItemListElement(2, "brush", nullptr)));
    // Without items only the default is printed, with no comma after it, since a trailing comma
    // would be a syntax error in a Lua call.
    cKeyChoiceProperty emptyChoice("empty", "d", 5, nullptr);
    cKeyFlagsProperty flagsKey(
        "bits", "d", 3, NewItemListElement(1, "one", NewItemListElement(4, "four", nullptr)));
    cKeyColorProperty colourKey("colour", "d", 0x80FF0010u);
    cKeyProperty bare("bare", "d");

    struct
    {
        cKeyProperty* key;
        const char* type;
        const char* data;
    } const cases[] = {
        {&intKey, "declare_property", "-7"},
        {&floatKey, "declare_property", "1.000000"},
        {&vectorKey, "declare_vector_property", "{0.00, 1.00, 2.00}"},
        {&directionKey, "declare_orientation_property", "{-0.00, 90.12, 1000000.00}"},
        {&stringKey, "declare_property", "\"say \\\"hi\\\"\\\\now\\n\""},
        {&nullString, "declare_property", "\"\""},
        {&fileKey, "declare_filename_property", "\"data\\\\thing.txt\""},
        {&choiceKey, "declare_choice_property", "2,\n\t\t\t1, \"bound box\",\n\t\t\t2, \"brush\""},
        {&emptyChoice, "declare_choice_property", "5"},
        {&flagsKey, "declare_flags_property", "3,\n\t\t\t1, \"one\",\n\t\t\t4, \"four\""},
        {&colourKey, "declare_color_property", "{128, 255, 0, 16}"},
    };
    // The calls go through base pointers, so the table also proves that each class overrides both
    // methods.
    for (const auto& c : cases)
    {
        EXPECT_STREQ(c.key->GetPropertyType(), c.type) << c.key->m_name;
        EXPECT_STREQ(c.key->GetPropertyData(), c.data) << c.key->m_name;
    }
    // The base class has a placeholder type and null data, so code that prints data has to expect
    // null.
    EXPECT_STREQ(bare.GetPropertyType(), "NO_PROPERTY_TYPE");
    EXPECT_EQ(bare.GetPropertyData(), nullptr);
}

TEST(KeyProperty, SaveWritesOneDeclarationLine)
{
    zrtest::TempDir dir;
    const std::string path = dir.File("keys.lua");
    FILE* file = fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    cKeyFloatProperty mass("mass", "object's mass [Kg]", 1.0f);
    cKeyStringProperty quoted("say", "a \"quoted\" text", "x");
    mass.Save(file);
    quoted.Save(file);
    // A null file is accepted and writes nothing; the expected text below holds two lines, not
    // three.
    mass.Save(nullptr);
    // Closing flushes the buffered output, so it has to happen before the file is read back.
    fclose(file);
    EXPECT_EQ(zrtest::ReadFileText(path),
              "\tdeclare_property(id, \"mass\", \"object's mass [Kg]\", 1.000000)\n"
              "\tdeclare_property(id, \"say\", \"a \\\"quoted\\\" text\", \"x\")\n");
}

// A choice list too long for one Lua call goes into a table unpacked into the same arguments;
// the real interpreter runs both forms and sees every value in order.
TEST(KeyProperty, LongChoiceListsStayLoadable)
{
    // 100 and 101 sit on either side of the switch to the table form. 129 and 600 items make 258
    // and 1200 values, more than the 255 registers a Lua function can have at most, so a plain
    // call could not compile.
    for (const int count : {100, 101, 129, 600})
    {
        // The list keeps the labels' texts, as the classes' static labels.
        std::vector<std::string> labels;
        // All labels are stored before any c_str() is taken, because growth of the vector can move
        // the strings and leave earlier pointers dangling.
        for (int i = 0; i < count; ++i)
            labels.push_back("m" + std::to_string(i));
        tItemListElement* items = nullptr;
        // Each new element goes in front of the list, so counting down leaves item 0 at the head.
        for (int i = count - 1; i >= 0; --i)
            items = NewItemListElement(i, labels[size_t(i)].c_str(), items);
        cKeyChoiceProperty key("model", "model", 0, items);
        zrtest::TempDir dir;
        const std::string path = dir.File("keys.lua");
        FILE* file = fopen(path.c_str(), "w");
        ASSERT_NE(file, nullptr);
        key.Save(file);
        fclose(file);
        const std::string text = zrtest::ReadFileText(path);
        EXPECT_EQ(text.find("unpack") != std::string::npos, count > 100) << count;

        // A fresh state for each count keeps "result" from an earlier round out of this one. If
        // the check function returns early, "result" stays nil and reads as 0, which fails the
        // comparison.
        lua_State* L = luaL_newstate();
        luaL_openlibs(L);
        // Answers "ok" when the arguments are id, name, description, default and the items.
        const char* check = "function declare_choice_property(id, name, d, default, ...)\n"
                            "  local n = select('#', ...)\n"
                            "  if id ~= 7 or name ~= 'model' or default ~= 0 then return end\n"
                            "  for i = 1, n, 2 do\n"
                            "    local v, l = select(i, ...)\n"
                            "    if v ~= (i - 1) / 2 or l ~= 'm' .. v then return end\n"
                            "  end\n"
                            "  result = n\n"
                            "end\n"
                            "id = 7\n";
        // This has to run before the saved text, which calls the function defined here and passes
        // the bare global name id.
        ASSERT_EQ(luaL_dostring(L, check), 0);
        ASSERT_EQ(luaL_dostring(L, text.c_str()), 0) << count << ": " << lua_tostring(L, -1);
        lua_getglobal(L, "result");
        EXPECT_EQ(lua_tointeger(L, -1), 2 * count) << count;
        lua_close(L);
    }
}

TEST(KeyProperty, KeyListKeepsRegistrationOrder)
{
    // The keys are added as b, a, c, so a list sorted by name would fail. Add returns the index
    // that Get then accepts.
    cKeyList list;
    cKeyIntProperty a("a", "d", 1), b("b", "d", 2), c("c", "d", 3);
    EXPECT_EQ(list.Add(&b), 0);
    EXPECT_EQ(list.Add(&a), 1);
    EXPECT_EQ(list.Add(&c), 2);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Get(0), &b);
    EXPECT_EQ(list.Get(2), &c);
}

// Numbers read and print alike under a locale whose decimal mark is a comma.
TEST(KeyProperty, NumbersIgnoreTheLocale)
{
    // The same locale goes by different names on different systems, and setlocale returns null for
    // one it cannot load.
    const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8",
                           "fr_FR.utf8",  "de_DE",      "fr_FR"};
    const char* chosen = nullptr;
    for (const char* name : names)
        if (setlocale(LC_NUMERIC, name))
        {
            chosen = name;
            break;
        }
    // None installed: build one into a temporary folder when the locale sources are there.
    zrtest::TempDir dir;
    if (!chosen && zrtest::RunCommand("localedef -i de_DE -f UTF-8 '" + dir.File("de_DE.UTF-8") +
                                      "' >/dev/null 2>&1") == 0)
    {
        // LOCPATH tells the C library where to look for compiled locales, so it must be set before
        // setlocale is called.
        setenv("LOCPATH", dir.Path().c_str(), 1);
        if (setlocale(LC_NUMERIC, "de_DE.UTF-8"))
            chosen = "de_DE.UTF-8";
    }
    if (!chosen)
    {
        unsetenv("LOCPATH");
        GTEST_SKIP() << "no locale with a decimal comma is available";
    }
    // Without a comma in force the checks below would pass and prove nothing.
    ASSERT_EQ(localeconv()->decimal_point[0], ',');
    cKeyFloatProperty key("mass", "d", 1.25f);
    cKeyVectorProperty vector("v", "d", 0.5f, 1.5f, 2.5f);
    // Results are taken while the comma is active, and the printed ones copied into strings. The
    // checks wait until the process-wide locale and LOCPATH are restored for later tests.
    const float read = key.Read("2.5");
    const std::string data = key.GetPropertyData();
    const std::string vectorData = vector.GetPropertyData();
    setlocale(LC_NUMERIC, "C");
    unsetenv("LOCPATH");
    EXPECT_EQ(read, 2.5f);
    EXPECT_EQ(data, "1.250000");
    EXPECT_EQ(vectorData, "{0.50, 1.50, 2.50}");
}
} // namespace

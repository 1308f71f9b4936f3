/*
 * Describes the editable keys of an entity class and converts their text values. On the way out,
 * Save builds one Lua call from the declarator, the name, the description and the default that
 * GetPropertyData formats. On the way in, each Read parses a level's text with ScanInt or
 * ScanFloat and falls back to the default when a number cannot be read. A cKeyList holds the keys
 * in the order they were added and saves them in that order. The formatted defaults share one
 * static string, so a returned pointer is good only until the next such call.
 */
#include "entity/KeyProperty.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

namespace
{
// The one text every GetPropertyData call formats into. It is started with assign(1, c): GCC 12
// takes assigning a literal to it for an overlapping copy (-Wrestrict).
std::string g_propertyData;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsEmpty(const char* value)
{
    return !value || !*value;
}

// A long long needs at most 20 characters with its sign, so the buffer cannot run out and the
// result needs no check.
void AppendInt(std::string& out, long long value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

// A Lua 5.1 call takes at most about 250 values: a longer item list is written as one table
// unpacked into the same arguments, so that the class script still loads.
constexpr int kItemsPerCall = 100;

// Writes the default, then a value and a label for each item. Default 1 with items 0 "Off" and 1
// "On" gives 1, 0, "Off", 1, "On", with line breaks between the items. Without items only the
// default is written.
void AppendChoiceData(std::string& out, int defaultValue, const tItemListElement* items)
{
    AppendInt(out, defaultValue);
    if (!items)
        return;
    int count = 0;
    for (const tItemListElement* item = items; item; item = item->m_next)
        ++count;
    // Each item takes two arguments, so 100 items still go out as 200 plain values, while 101 are
    // wrapped in a table.
    const bool packed = count > kItemsPerCall;
    out += ",\n";
    if (packed)
        out += "\t\t\tunpack({\n";
    for (const tItemListElement* item = items; item; item = item->m_next)
    {
        out += "\t\t\t";
        AppendInt(out, item->m_value);
        out += ", \"";
        AppendLuaString(out, item->m_label);
        out += '"';
        if (item->m_next)
            out += ",\n";
    }
    // The unpack call must remain the last argument: Lua expands a call to all its results only in
    // that place and cuts it to one value elsewhere.
    if (packed)
        out += "})";
}
} // namespace

// Rounds to the given number of decimals with a point in every locale: 0.5 with two decimals
// becomes 0.50. The largest float has 39 digits before the point, so with the six decimals used
// here the buffer has ample room.
void AppendFixed(std::string& out, float value, int decimals)
{
    char buffer[128];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (result.ec == std::errc())
        out.append(buffer, result.ptr);
}

// Appends only the escaped contents; the caller writes the surrounding quotes. A null text adds
// nothing, so it ends up as an empty Lua string.
void AppendLuaString(std::string& out, const char* text)
{
    if (!text)
        return;
    // Read as unsigned, bytes from 0x80 up do not turn negative, so they miss the
    // control-character test and are copied unchanged.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
    {
        const unsigned char c = *p;
        switch (c)
        {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            // Lua reads these escapes as decimal, so byte 0x1B is written as \027 and 0x7F as
            // \127.
            if (c < 0x20 || c == 0x7F)
            {
                // Three digits always: a digit that follows cannot join the escape.
                char escape[8];
                escape[0] = '\\';
                escape[1] = static_cast<char>('0' + c / 100);
                escape[2] = static_cast<char>('0' + c / 10 % 10);
                escape[3] = static_cast<char>('0' + c % 10);
                out.append(escape, 4);
            }
            else
                out += static_cast<char>(c);
        }
    }
}

// Reads one decimal integer after optional blanks and a sign, and returns 1. The cursor and the
// output change only on success, and the cursor then stands behind the last digit, so calls can be
// chained: "12 7" gives 12, then 7.
int ScanInt(const char** cursor, int* out)
{
    const char* p = *cursor;
    while (IsBlank(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    if (*p < '0' || *p > '9')
        return 0;
    long long value = 0;
    // Digits past the int range are still consumed but no longer added, so the long long cannot
    // overflow however long the number is. For 99999999999 the sum stops at 9999999999 and is then
    // clamped to 2147483647; with a minus sign it becomes -2147483648.
    for (; *p >= '0' && *p <= '9'; ++p)
        if (value <= INT_MAX)
            value = value * 10 + (*p - '0');
    if (negative)
        value = -value;
    *out = value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
    *cursor = p;
    return 1;
}

// The counterpart of ScanInt for floats, with the same cursor rule. Blanks and the sign are
// handled by hand because std::from_chars skips no white space and accepts no plus sign.
int ScanFloat(const char** cursor, float* out)
{
    const char* p = *cursor;
    while (IsBlank(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    const char* end = p + strlen(p);
    float value = 0.0f;
    std::from_chars_result result{p, std::errc::invalid_argument};
    // std::from_chars wants hexadecimal digits without their prefix, hence the step of two
    // characters: 0x1F gives 31.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
    {
        result = std::from_chars(p + 2, end, value, std::chars_format::hex);
        if (result.ec != std::errc())
            result = std::from_chars(p, end, value, std::chars_format::general); // just the 0
    }
    else
        result = std::from_chars(p, end, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range)
    {
        // Beyond float: read it wider and let the narrowing give infinity or zero.
        double wide = 0.0;
        const auto wideResult = std::from_chars(p, end, wide, std::chars_format::general);
        if (wideResult.ec == std::errc())
            value = static_cast<float>(wide);
        else
        {
            // The number is too large or too small even for a double, so the sign of its exponent
            // decides: 1e-400 becomes 0 and 1e400 becomes infinity.
            const char* e =
                std::find_if(p, wideResult.ptr, [](char c) { return c == 'e' || c == 'E'; });
            value = (e != wideResult.ptr && e[1] == '-') ? 0.0f : HUGE_VALF;
        }
        result.ptr = wideResult.ptr;
        // The value has been settled, so the error is cleared; otherwise the test below would
        // reject the number.
        result.ec = std::errc();
    }
    if (result.ec != std::errc())
        return 0;
    *out = negative ? -value : value;
    *cursor = result.ptr;
    return 1;
}

// The new element goes in front of next, so nested calls build a list from its tail. Once passed
// to a cKeyChoiceProperty, the elements belong to that property, whose destructor deletes them.
tItemListElement* NewItemListElement(int value, const char* label, tItemListElement* next)
{
    GUARD("NewItemListElement");
    tItemListElement* item = SNEW tItemListElement;
    item->m_label = label;
    item->m_value = value;
    item->m_next = next;
    return item;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
cKeyProperty::cKeyProperty(const char* name, const char* description)
    : m_name(name), m_description(description), m_reserved(-1), m_declarator(nullptr)
{
}

// Writes one line such as declare_property(id, "health", "Health", 100), led by a tab. The name
// and description are escaped here, but the data is inserted as it stands, so GetPropertyData must
// return valid Lua.
void cKeyProperty::Save(FILE* file)
{
    GUARD("cKeyProperty::Save");
    if (!file)
        return;
    std::string line = "\t";
    line += GetPropertyType();
    line += "(id, \"";
    AppendLuaString(line, m_name);
    line += "\", \"";
    AppendLuaString(line, m_description);
    line += "\", ";
    const char* data = GetPropertyData();
    // A key without a default writes nil, which keeps the argument count the same. The text is
    // copied into the line at once, before another key can overwrite the shared string.
    line += data ? data : "nil";
    line += ")\n";
    fputs(line.c_str(), file);
    UNGUARD;
}

const char* cKeyProperty::GetPropertyType()
{
    return m_declarator ? m_declarator : "NO_PROPERTY_TYPE";
}

const char* cKeyProperty::GetPropertyData()
{
    return nullptr;
}

void cKeyProperty::ReportBadValue(const char* value) const
{
    // The value is cut to 200 characters to bound the log line, and null is replaced because %s
    // must not receive it.
    LogPrintf(LOG_RUNTIME, "Key '%s': bad value '%.200s', the default is used\n",
              m_name ? m_name : "", value ? value : "");
}

// Empty text means zero, not the default; the default is used only for text that does not start
// with a number. With a default of 100, an empty value gives 0, "abc" gives 100 and "25x" gives
// 25, as anything after the number is ignored.
template <class T>
T cKeyProperty::ReadNumber(const char* value, T defaultValue, int (*scan)(const char**, T*)) const
{
    if (IsEmpty(value))
        return T(0);
    T result = T(0);
    // The scan moves value only when it succeeds, so the report below still has the full text.
    if (!scan(&value, &result))
    {
        ReportBadValue(value);
        return defaultValue;
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
cKeyIntProperty::cKeyIntProperty(const char* name, const char* description, int defaultValue)
    : cKeyProperty(name, description), m_default(defaultValue)
{
    m_declarator = "declare_property";
}

const char* cKeyIntProperty::GetPropertyData()
{
    g_propertyData.clear();
    AppendInt(g_propertyData, m_default);
    return g_propertyData.c_str();
}

int cKeyIntProperty::Read(const char* value) const
{
    // The cast gives the default the same type as ScanInt's output, because the template deduces a
    // single T from both arguments.
    return ReadNumber(value, int(m_default), ScanInt);
}

// ---------------------------------------------------------------------------------------------
cKeyFloatProperty::cKeyFloatProperty(const char* name, const char* description, float defaultValue)
    : cKeyProperty(name, description), m_default(defaultValue)
{
    m_declarator = "declare_property";
}

const char* cKeyFloatProperty::GetPropertyData()
{
    g_propertyData.clear();
    // Six decimals are kept, so 0.1 is written as 0.100000 and a default below half a millionth
    // comes out as zero.
    AppendFixed(g_propertyData, m_default, 6);
    return g_propertyData.c_str();
}

float cKeyFloatProperty::Read(const char* value) const
{
    return ReadNumber(value, m_default, ScanFloat);
}

// ---------------------------------------------------------------------------------------------
cKeyVectorProperty::cKeyVectorProperty(const char* name, const char* description, float x, float y,
                                       float z)
    : cKeyProperty(name, description), m_x(x), m_y(y), m_z(z)
{
    m_declarator = "declare_vector_property";
}

const char* cKeyVectorProperty::GetPropertyData()
{
    // The vector becomes a Lua table with two decimals: 0, 1.5 and -2 give {0.00, 1.50, -2.00}.
    // The rounding affects only the script; Read returns the unrounded default.
    g_propertyData.assign(1, '{');
    AppendFixed(g_propertyData, m_x, 2);
    g_propertyData += ", ";
    AppendFixed(g_propertyData, m_y, 2);
    g_propertyData += ", ";
    AppendFixed(g_propertyData, m_z, 2);
    g_propertyData += "}";
    return g_propertyData.c_str();
}

cVector3 cKeyVectorProperty::Read(const char* value) const
{
    if (IsEmpty(value))
        return cVector3(0.0f, 0.0f, 0.0f);
    const char* cursor = value;
    cVector3 result(0.0f, 0.0f, 0.0f);
    // The three numbers must be separated by blanks. In "1,2,3" the second scan stops at the
    // comma, and the whole default is returned rather than a mix of read and missing parts.
    if (!ScanFloat(&cursor, &result.x) || !ScanFloat(&cursor, &result.y) ||
        !ScanFloat(&cursor, &result.z))
    {
        ReportBadValue(value);
        return cVector3(m_x, m_y, m_z);
    }
    return result;
}

cKeyDirectionProperty::cKeyDirectionProperty(const char* name, const char* description, float x,
                                             float y, float z)
    : cKeyVectorProperty(name, description, x, y, z)
{
    // The base constructor has already run and set its own declarator, so this assignment replaces
    // it.
    m_declarator = "declare_orientation_property";
}

// ---------------------------------------------------------------------------------------------
cKeyStringProperty::cKeyStringProperty(const char* name, const char* description,
                                       const char* defaultValue)
    : cKeyProperty(name, description), m_default(defaultValue)
{
    m_declarator = "declare_property";
}

const char* cKeyStringProperty::GetPropertyData()
{
    g_propertyData.assign(1, '"');
    AppendLuaString(g_propertyData, m_default);
    g_propertyData += "\"";
    return g_propertyData.c_str();
}

// Returns a copy from the checked allocator that the caller must free. Null gives null and empty
// text gives an empty copy; the default is used in neither case.
char* cKeyStringProperty::Read(const char* value) const
{
    GUARD("cKeyStringProperty::Read");
    if (!value)
        return nullptr;
    const size_t length = strlen(value);
    char* copy = static_cast<char*>(SMALLOC(length + 1));
    memcpy(copy, value, length + 1);
    return copy;
    UNGUARD;
}

cKeyFileNameProperty::cKeyFileNameProperty(const char* name, const char* description,
                                           const char* defaultValue)
    : cKeyStringProperty(name, description, defaultValue)
{
    m_declarator = "declare_filename_property";
}

// ---------------------------------------------------------------------------------------------
cKeyChoiceProperty::cKeyChoiceProperty(const char* name, const char* description, int defaultValue,
                                       tItemListElement* items)
    : cKeyProperty(name, description), m_default(defaultValue), m_items(items)
{
    m_declarator = "declare_choice_property";
}

cKeyChoiceProperty::~cKeyChoiceProperty()
{
    GUARD("cKeyChoiceProperty::~cKeyChoiceProperty");
    while (m_items)
    {
        // The link is read before the element is deleted, as it is gone afterwards.
        tItemListElement* next = m_items->m_next;
        SDELETE(m_items);
        m_items = next;
    }
    UNGUARD;
}

const char* cKeyChoiceProperty::GetPropertyData()
{
    g_propertyData.clear();
    AppendChoiceData(g_propertyData, m_default, m_items);
    return g_propertyData.c_str();
}

// The number is not compared with the item list, so a value that no item carries is returned as it
// is.
int cKeyChoiceProperty::Read(const char* value) const
{
    return ReadNumber(value, int(m_default), ScanInt);
}

cKeyFlagsProperty::cKeyFlagsProperty(const char* name, const char* description, int defaultValue,
                                     tItemListElement* items)
    : cKeyChoiceProperty(name, description, defaultValue, items)
{
    m_declarator = "declare_flags_property";
}

// ---------------------------------------------------------------------------------------------
cKeyColorProperty::cKeyColorProperty(const char* name, const char* description,
                                     uint32_t defaultValue)
    : cKeyProperty(name, description), m_default(defaultValue)
{
    m_declarator = "declare_color_property";
}

const char* cKeyColorProperty::GetPropertyData()
{
    g_propertyData.assign(1, '{');
    // The bytes go out from the highest to the lowest: 0xFF804020 gives {255, 128, 64, 32}.
    AppendInt(g_propertyData, (m_default >> 24) & 255);
    g_propertyData += ", ";
    AppendInt(g_propertyData, (m_default >> 16) & 255);
    g_propertyData += ", ";
    AppendInt(g_propertyData, (m_default >> 8) & 255);
    g_propertyData += ", ";
    AppendInt(g_propertyData, m_default & 255);
    g_propertyData += "}";
    return g_propertyData.c_str();
}

uint32_t cKeyColorProperty::Read(const char* value) const
{
    if (IsEmpty(value))
        return 0;
    const char* cursor = value;
    int a = 0, r = 0, g = 0, b = 0;
    // All four numbers are required, in the order GetPropertyData writes them but separated by
    // blanks; a shorter text gives the default.
    if (!ScanInt(&cursor, &a) || !ScanInt(&cursor, &r) || !ScanInt(&cursor, &g) ||
        !ScanInt(&cursor, &b))
    {
        ReportBadValue(value);
        return m_default;
    }
    // Each number keeps only its low eight bits, so 300 counts as 44. The first needs no mask
    // because the shift pushes its higher bits out of the 32-bit result. The casts keep a first
    // number of 128 or more from being shifted into a sign bit.
    return (static_cast<uint32_t>(a) << 24) | ((static_cast<uint32_t>(r) & 255) << 16) |
           ((static_cast<uint32_t>(g) & 255) << 8) | (static_cast<uint32_t>(b) & 255);
}

// ---------------------------------------------------------------------------------------------
cKeyList::~cKeyList()
{
    // Only the array of pointers is freed. The keys themselves are not deleted, so their owner
    // must do that.
    if (m_keys)
        ::safe_free(m_keys, __FILE__, __LINE__, "cKeyList::~cKeyList");
    m_keys = nullptr;
    m_count = 0;
}

// Appends the key and returns its index, counting from 0. Neither null nor a repeated key is
// rejected: Save calls through each pointer, so null must not be added, and a key added twice is
// written twice.
int cKeyList::Add(cKeyProperty* key)
{
    GUARD("cKeyList::Add");
    m_keys = static_cast<cKeyProperty**>(SREALLOC(sizeof(cKeyProperty*) * (m_count + 1), m_keys));
    m_keys[m_count] = key;
    return m_count++;
    UNGUARD;
}

void cKeyList::Save(FILE* file) const
{
    GUARD("cKeyList::Save");
    for (int i = 0; i < m_count; ++i)
        m_keys[i]->Save(file);
    UNGUARD;
}

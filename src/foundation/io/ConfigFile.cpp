/*
 * Binds named settings to the caller's variables and keeps them in a Lua script of plain
 * assignments. The Declare methods record name, variable and default, and have to run before Load
 * or Save, which both walk that list in order. Load runs the script and copies its globals into
 * the variables, using the default where a value is missing or of the wrong type. Save writes the
 * variables' current values back as a whole new file. The variables must outlive their last Load
 * or Save.
 */
#include "foundation/io/ConfigFile.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/script/Lua4Compat.h"
#include "foundation/script/ScriptRunner.h"
#include "platform/Path.h"

#include <charconv>
#include <cmath>
#include <climits>
#include <cstdio>
#include <cstring>
#include <lua.hpp>
#include <string>
#include <unistd.h>

namespace
{
// Cuts text that is too long and always terminates the buffer; null text counts as empty. A
// missing buffer or a size below 1 leaves everything untouched.
void CopyText(char* buffer, int size, const char* text)
{
    if (!buffer || size <= 0)
        return;
    const size_t n = std::min(strlen(text ? text : ""), size_t(size - 1));
    memcpy(buffer, text ? text : "", n);
    buffer[n] = 0;
}

// Six decimals, always with a point: the file must read back the same on any locale.
std::string FormatFixed(double value)
{
    // Infinity and NaN have no number literal in Lua, so they are stored as 0.
    if (!std::isfinite(value))
        return "0";
    // The largest double has 309 digits before the point; with a sign, the point and six decimals
    // that is 317 characters, which fits.
    char text[512];
    auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    return result.ec == std::errc() ? std::string(text, result.ptr) : std::string("0");
}

// A Lua string literal that reads back as exactly these bytes.
std::string Quote(const char* text)
{
    std::string out = "\"";
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
    {
        switch (*p)
        {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default:
            if (*p < 32 || *p == 127)
            {
                char esc[8];
                // The escape has all three digits because Lua reads up to three: byte 1 followed
                // by the character '1' becomes \0011, whereas a short \11 would read back as byte
                // 11.
                snprintf(esc, sizeof esc, "\\%03u", unsigned(*p));
                out += esc;
            }
            else
                out += char(*p);
        }
    }
    return out + "\"";
}

// Converting a double outside the range of int is undefined, so the limits are tested first. 1e10
// gives INT_MAX, 2.9 gives 2 and -2.9 gives -2; only NaN takes the fallback.
int ClampToInt(double value, int fallback)
{
    if (std::isnan(value))
        return fallback;
    if (value >= double(INT_MAX))
        return INT_MAX;
    if (value <= double(INT_MIN))
        return INT_MIN;
    return int(value);   // truncated toward zero
}
}

cConfigFile::cConfigFile() : m_lua(NewLuaState())
{
}

cConfigFile::~cConfigFile()
{
    // Only string defaults own memory. The declared variables belong to the caller and are not
    // touched.
    for (tDeclaration& d : m_declarations)
        if (d.m_kind == KIND_STRING && d.m_default.m_text)
            SFREE(d.m_default.m_text);
    if (m_lua)
        lua_close(m_lua);
}

void cConfigFile::Append(int kind, const char* name, void* variable, int size, tDeclaration& declaration)
{
    declaration.m_kind = kind;
    declaration.m_variable = variable;
    // A name longer than m_name is cut, and the cut name is what both Load and Save use. It has to
    // be a valid Lua identifier for the saved line to run.
    CopyText(declaration.m_name, sizeof declaration.m_name, name);
    declaration.m_size = size;
    m_declarations.push_back(declaration);
}

void cConfigFile::DeclareInt(const char* name, int* variable, int defaultValue)
{
    tDeclaration d{};
    d.m_default.m_int = defaultValue;
    Append(KIND_INT, name, variable, 4, d);
}

void cConfigFile::DeclareFloat(const char* name, float* variable, float defaultValue)
{
    tDeclaration d{};
    d.m_default.m_float = defaultValue;
    Append(KIND_FLOAT, name, variable, 8, d);
}

void cConfigFile::DeclareDouble(const char* name, double* variable, double defaultValue)
{
    tDeclaration d{};
    d.m_default.m_double = defaultValue;
    Append(KIND_DOUBLE, name, variable, 8, d);
}

void cConfigFile::DeclareString(const char* name, char* buffer, const char* defaultText, int bufferSize)
{
    GUARD("cConfigFile::DeclareString");
    // The default is copied, so the caller's text may go away after the call. bufferSize counts
    // the terminator, as CopyText expects.
    tDeclaration d{};
    const size_t length = strlen(defaultText ? defaultText : "");
    d.m_default.m_text = static_cast<char*>(SMALLOC(length + 1));
    memcpy(d.m_default.m_text, defaultText ? defaultText : "", length + 1);
    Append(KIND_STRING, name, buffer, bufferSize, d);
    UNGUARD;
}

int cConfigFile::Load(const char* fileName)
{
    GUARD("cConfigFile::Load");
    int ran = 0;
    try
    {
        ran = m_lua ? ExecuteScript(m_lua, fileName) : 0;
    }
    catch (const cBackTraceException&)
    {
        // A settings file is the player's to edit: one that does not run (a Lua error, a loop
        // that spends the runner's budget) is reported and stands for no file at all.
        SetBackTraceCapture(0);
        LogPrintf(5, "'%s' could not be run; the defaults apply\n", fileName ? fileName : "");
        ran = 0;
    }
    for (tDeclaration& d : m_declarations)
    {
        bool have = false;
        // After a failed run no global is read, not even one assigned before the error, so
        // settings are never a mix of half a file and defaults.
        if (ran && m_lua)
        {
            // A global the script did not set arrives as nil, which fails the type tests below and
            // so selects the default.
            lua_getglobal(m_lua, d.m_name);
            have = lua_gettop(m_lua) > 0;
        }
        switch (d.m_kind)
        {
        // lua_isnumber also accepts a string that converts to a number, so a setting written as
        // "10" is read as 10.
        case KIND_INT:
            *static_cast<int*>(d.m_variable) =
                have && lua_isnumber(m_lua, -1) ? ClampToInt(lua_tonumber(m_lua, -1), d.m_default.m_int)
                                                : d.m_default.m_int;
            break;
        case KIND_FLOAT:
            *static_cast<float*>(d.m_variable) =
                have && lua_isnumber(m_lua, -1) ? float(lua_tonumber(m_lua, -1)) : d.m_default.m_float;
            break;
        case KIND_DOUBLE:
            *static_cast<double*>(d.m_variable) =
                have && lua_isnumber(m_lua, -1) ? lua_tonumber(m_lua, -1) : d.m_default.m_double;
            break;
        case KIND_STRING:
            // The text must be copied while its value is still on the Lua stack; once popped, the
            // pointer may become invalid.
            CopyText(static_cast<char*>(d.m_variable), d.m_size,
                     have && lua_isstring(m_lua, -1) ? lua_tostring(m_lua, -1) : d.m_default.m_text);
            break;
        default:
            if (have)
                lua_settop(m_lua, -2);
            return 0;
        }
        // Setting the top to -2 removes the one value pushed for this setting, so the stack does
        // not grow from one declaration to the next.
        if (have)
            lua_settop(m_lua, -2);
    }
    // The result is 1 even when the script did not run, because every variable then holds its
    // default.
    return 1;
    UNGUARD;
}

// The file is rebuilt from the declarations alone, so comments and undeclared globals in an
// existing file are lost.
int cConfigFile::Save(const char* fileName)
{
    GUARD("cConfigFile::Save");
    std::string text;
    for (const tDeclaration& d : m_declarations)
    {
        text += d.m_name;
        text += " = ";
        switch (d.m_kind)
        {
        case KIND_INT: text += std::to_string(*static_cast<const int*>(d.m_variable)); break;
        case KIND_FLOAT: text += FormatFixed(*static_cast<const float*>(d.m_variable)); break;
        case KIND_DOUBLE: text += FormatFixed(*static_cast<const double*>(d.m_variable)); break;
        case KIND_STRING: text += Quote(static_cast<const char*>(d.m_variable)); break;
        default: text += "nil"; break;
        }
        text += "\n";
    }

    char resolved[MAX_PATH];
    if (!fileName || !ResolvePathForCreate(fileName, resolved, sizeof resolved))
    {
        LogPrintf(5, "Could not write the configuration file %s\n", fileName ? fileName : "");
        return 0;
    }
    const std::string path = resolved;
    // The text goes to a file beside the target, and the rename replaces the target in one step. A
    // failure while writing leaves the previous settings intact.
    const std::string temporary = path + ".tmp";
    FILE* f = fopen(temporary.c_str(), "w");
    if (!f)
    {
        LogPrintf(5, "Could not write the configuration file %s\n", fileName);
        return 0;
    }
    const bool written = fwrite(text.data(), 1, text.size(), f) == text.size();
    // The data must reach the disk before the rename; otherwise a crash could leave the final name
    // on an incomplete file.
    const bool flushed = fflush(f) == 0 && fsync(fileno(f)) == 0;
    // Closed on its own line so that it happens even when writing or flushing failed.
    const bool closed = fclose(f) == 0;
    if (!written || !flushed || !closed || rename(temporary.c_str(), path.c_str()) != 0)
    {
        unlink(temporary.c_str());
        LogPrintf(5, "Could not write the configuration file %s\n", fileName);
        return 0;
    }
    return 1;
    UNGUARD;
}

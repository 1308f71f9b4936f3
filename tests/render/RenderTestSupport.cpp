/*
 * Puts a test into a temporary working folder for as long as its cWorkingFolder lives, and gathers
 * log text through a hook into one static string, so only one cLogLines may live at a time.
 */
#include "RenderTestSupport.h"

#include "foundation/debug/Log.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace rendertest
{
cWorkingFolder::cWorkingFolder()
{
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd) || chdir(m_dir.Path().c_str()) != 0)
        abort();
    m_saved = cwd;
}

cWorkingFolder::~cWorkingFolder()
{
    if (chdir(m_saved.c_str()) != 0)
        abort();
}

std::string cWorkingFolder::RenderLog() const { return zrtest::ReadFileText(m_dir.File("render.log")); }

namespace
{
std::string* s_lines = nullptr;
int Hook(const char* text)
{
    if (s_lines)
        *s_lines += text;
    return 1;
}
} // namespace

cLogLines::cLogLines()
{
    s_lines = new std::string;
    SetLogHook(Hook);
}

cLogLines::~cLogLines()
{
    // The hook comes off before the string is deleted, so no log call can write to freed memory.
    SetLogHook(nullptr);
    delete s_lines;
    s_lines = nullptr;
}

bool cLogLines::Contains(const std::string& text) const { return s_lines->find(text) != std::string::npos; }

const std::string& cLogLines::Text() const { return *s_lines; }
} // namespace rendertest

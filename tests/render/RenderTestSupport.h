#pragma once
// Helpers of the render tests: a temporary working folder (render.log and screenshots land in
// the working folder) and a capture of the log lines.

#include "support/TestSupport.h"

#include <string>

namespace rendertest
{
// Runs the test inside a fresh temporary folder and goes back afterwards.
class cWorkingFolder
{
public:
    cWorkingFolder();
    ~cWorkingFolder();
    const zrtest::TempDir& Dir() const { return m_dir; }
    std::string RenderLog() const;

private:
    zrtest::TempDir m_dir;
    std::string m_saved;
};

// Captures every log line while it lives.
class cLogLines
{
public:
    cLogLines();
    ~cLogLines();
    bool Contains(const std::string& text) const;
    const std::string& Text() const;
};
} // namespace rendertest

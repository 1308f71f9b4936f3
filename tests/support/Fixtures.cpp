// The shared fixtures: archives and files made by other tools, kept in the shared folder that
// stands beside the checkout (../shared/fixtures, as CI lays it out) rather than in the repository.
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace zrtest
{
std::string FixturesDir()
{
    return FixturesDirFor(ZR_SOURCE_DIR);
}

std::string FixturesDirFor(const std::string& checkout)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // ZR_FIXTURES names the folder when the shared folder stands elsewhere.
    if (const char* env = getenv("ZR_FIXTURES"); env && *env)
    {
        if (fs::is_directory(env, ec))
            return env;
    }
    else
    {
        // Beside the checkout first; a work tree kept a level deeper finds the one above it.
        fs::path dir = fs::path(checkout).lexically_normal();
        if (!dir.has_filename())
            dir = dir.parent_path(); // a trailing separator
        dir = dir.parent_path();
        for (;;)
        {
            const fs::path candidate = dir / "shared" / "fixtures";
            if (fs::is_directory(candidate, ec))
                return candidate.string();
            if (!dir.has_relative_path())
                break;
            dir = dir.parent_path();
        }
    }
    // CI always has the shared folder beside its clone: there a test that needs the fixtures
    // and finds none fails instead of skipping without a word.
    if (const char* ci = getenv("CI"); ci && std::string(ci) == "true")
        ADD_FAILURE() << "the shared fixtures are missing: no shared/fixtures beside "
                      << checkout << " or above it"
                      << (getenv("ZR_FIXTURES") ? " and ZR_FIXTURES names no folder" : "");
    return "";
}
} // namespace zrtest

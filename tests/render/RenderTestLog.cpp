// The render tests log into a folder of their own that goes with the program, so that no run
// leaves a debug log behind.
#include "foundation/debug/Log.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
class cLogEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        m_dir = std::make_unique<zrtest::TempDir>();
        SetLogFileName(m_dir->File("debug.log").c_str());
    }
    void TearDown() override
    {
        SetLogFileName("/dev/null");
        m_dir.reset();
    }

private:
    std::unique_ptr<zrtest::TempDir> m_dir;
};

[[maybe_unused]] testing::Environment* const g_logEnvironment =
    testing::AddGlobalTestEnvironment(new cLogEnvironment);
}

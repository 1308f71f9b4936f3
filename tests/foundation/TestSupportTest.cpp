// The test support's own promises: the shared fixtures are found beside a checkout wherever it
// stands (and a CI run without them fails), and a program test launched in a network namespace
// of its own has a loopback of its own and knows it, so it takes no game port lock.
#include "support/TestSupport.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
// Sets an environment variable for the scope (unset with null) and puts the old value back.
class cSupportEnv
{
public:
    cSupportEnv(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = getenv(name))
            m_old = old, m_had = true;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~cSupportEnv()
    {
        if (m_had)
            setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }

private:
    std::string m_name, m_old;
    bool m_had = false;
};
} // namespace

// A clone with the shared folder beside it (as CI lays them out) finds it there; a work tree a
// level deeper finds the nearest shared folder above it; ZR_FIXTURES names another folder.
TEST(TestSupport, TheFixturesAreFoundBesideTheCheckoutWhereverItStands)
{
    namespace fs = std::filesystem;
    cSupportEnv named("ZR_FIXTURES", nullptr);
    cSupportEnv ci("CI", nullptr);
    zrtest::TempDir dir;
    fs::create_directories(dir.File("ci/main"));
    fs::create_directories(dir.File("ci/shared/fixtures"));
    fs::create_directories(dir.File("work/wt/helper"));
    fs::create_directories(dir.File("work/shared/fixtures"));
    fs::create_directories(dir.File("bare/main"));
    fs::create_directories(dir.File("elsewhere"));
    EXPECT_EQ(zrtest::FixturesDirFor(dir.File("ci/main")), dir.File("ci/shared/fixtures"));
    EXPECT_EQ(zrtest::FixturesDirFor(dir.File("ci/main/")), dir.File("ci/shared/fixtures"));
    EXPECT_EQ(zrtest::FixturesDirFor(dir.File("work/wt/helper")), dir.File("work/shared/fixtures"));
    EXPECT_EQ(zrtest::FixturesDirFor(dir.File("bare/main")), "") << "outside CI: skipped";
    {
        cSupportEnv there("ZR_FIXTURES", dir.File("elsewhere").c_str());
        EXPECT_EQ(zrtest::FixturesDirFor(dir.File("bare/main")), dir.File("elsewhere"));
    }
    // In CI the case that looks for them and finds none fails.
    cSupportEnv inCi("CI", "true");
    EXPECT_NONFATAL_FAILURE(zrtest::FixturesDirFor(dir.File("bare/main")),
                            "the shared fixtures are missing");
    EXPECT_EQ(zrtest::FixturesDirFor(dir.File("ci/main")), dir.File("ci/shared/fixtures"));
}

// The launcher CTest puts in front of the program tests: inside, the only network is a loopback
// that is up, ZR_OWN_NETNS names that namespace, and a process there owns it; outside, or with
// the name of another namespace, a process takes the port lock.
TEST(TestSupport, AProgramTestGetsANetworkOfItsOwnAndKnowsIt)
{
    const std::string launcher = std::string(ZR_TEST_DATA_DIR) + "/support/own-network.sh";
    if (zrtest::RunCommand("unshare -n true 2>/dev/null || unshare -rn true 2>/dev/null") != 0)
        GTEST_SKIP() << "no network namespace can be made here: the port lock stands in";
    std::string out;
    ASSERT_EQ(zrtest::RunCommand("sh '" + launcher +
                                     "' sh -c 'echo \"$ZR_OWN_NETNS\"; readlink /proc/self/ns/net; "
                                     "ip -o link | cut -d: -f2; ip -o -4 addr show up'",
                                 &out),
              0)
        << out;
    std::string here;
    zrtest::RunCommand("readlink /proc/self/ns/net", &here);
    const size_t first = out.find('\n');
    ASSERT_NE(first, std::string::npos) << out;
    const std::string named = out.substr(0, first);
    const std::string rest = out.substr(first + 1);
    EXPECT_EQ(rest.rfind(named + "\n", 0), 0u) << out << "names the namespace it runs in";
    EXPECT_NE(named + "\n", here) << "a namespace other than the test's";
    EXPECT_NE(rest.find(" lo\n"), std::string::npos) << out;
    EXPECT_EQ(rest.find(" eth"), std::string::npos) << out << "no other network";
    EXPECT_NE(rest.find("127.0.0.1"), std::string::npos) << out << "the loopback is up";

    cSupportEnv none("ZR_OWN_NETNS", nullptr);
    EXPECT_FALSE(zrtest::OwnsNetworkNamespace());
    here.erase(here.find_last_not_of('\n') + 1);
    {
        cSupportEnv mine("ZR_OWN_NETNS", here.c_str());
        EXPECT_TRUE(zrtest::OwnsNetworkNamespace());
    }
    cSupportEnv other("ZR_OWN_NETNS", named.c_str());
    EXPECT_FALSE(zrtest::OwnsNetworkNamespace()) << "a name handed on into another namespace";
}

// The driver interface's shared parts: the server-information list, the stored SERVERINFO
// block, the abstract-operation report, and the network log.
#include "NetTestSupport.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "platform/Path.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>

using nettest::tBytes;

namespace
{
// A driver with only the base's operations, as both drivers inherit them.
class cBaseOnlyDriver : public cLanDriver
{
};

// The info text goes into a SMALLOC block because FreeServerInfo and the list release it later.
// The terminator is copied but not counted: "first" gives m_infoLength 5 in a 6-byte block, so a
// test can read m_info back as a C string.
tLanServerInfo Record(uint32_t address, uint32_t port, const char* info)
{
    tLanServerInfo record{};
    snprintf(record.m_hostName, sizeof record.m_hostName, "host%u", port);
    record.m_address = address;
    record.m_port = port;
    record.m_infoLength = uint32_t(strlen(info));
    record.m_info = static_cast<uint8_t*>(SMALLOC(record.m_infoLength + 1));
    memcpy(record.m_info, info, record.m_infoLength + 1);
    return record;
}
}

TEST(LanDriver, SetServerInfoStoresACompleteSegment)
{
    cBaseOnlyDriver driver;
    const uint8_t data[] = {0xDE, 0xAD, 0xBE, 0xEF};
    ASSERT_EQ(driver.SetServerInfo(data, 4), 1);
    // Seven bytes are one leading byte, a two-byte length with the low byte first (4, 0), and the
    // four data bytes.
    ASSERT_EQ(driver.GetServerInfoBlockSize(), 7);
    EXPECT_EQ(tBytes(driver.GetServerInfoBlock(), driver.GetServerInfoBlock() + 7),
              (tBytes{11, 4, 0, 0xDE, 0xAD, 0xBE, 0xEF}));
    // Replacing frees the old block (ASan), and an empty block is still a segment.
    ASSERT_EQ(driver.SetServerInfo(data, 0), 1);
    EXPECT_EQ(driver.GetServerInfoBlockSize(), 3);
    // More than a u16 can announce is refused and keeps the stored block.
    std::vector<uint8_t> big(65536, 7);
    // 65536 would wrap to 0 in the two-byte length field. 65535 is the largest size that fits, and
    // with the three header bytes it makes the 65538 below.
    EXPECT_EQ(driver.SetServerInfo(big.data(), 65536), 0);
    EXPECT_EQ(driver.GetServerInfoBlockSize(), 3);
    EXPECT_EQ(driver.SetServerInfo(big.data(), 65535), 1);
    EXPECT_EQ(driver.GetServerInfoBlockSize(), 65538);
    EXPECT_EQ(driver.SetServerInfo(data, -1), 0);
}

TEST(LanDriver, ServerInfoListIsKeyedByAddressAndHandsOutInArrivalOrder)
{
    cBaseOnlyDriver driver;
    tLanServerInfo out{};
    // The odd port is a marker: if the failed call wrote to the record, 4242 would be gone.
    out.m_port = 4242;
    EXPECT_EQ(driver.GetServerInfo(&out), 0);
    EXPECT_EQ(out.m_port, 4242u) << "untouched on an empty list";

    tLanServerInfo a = Record(0x0100007F, 1, "first");
    tLanServerInfo b = Record(0x0200007F, 2, "second");
    // Same address as the first record but another port and text, so a rejection shows that the
    // port plays no part in the key.
    tLanServerInfo sameAddress = Record(0x0100007F, 3, "third");
    driver.AddServerInfo(&a);
    driver.AddServerInfo(&b);
    driver.AddServerInfo(&sameAddress); // the list takes no second record for an address
    EXPECT_EQ(driver.GetServerInfoCount(), 2);

    ASSERT_EQ(driver.GetServerInfo(&out), 1);
    EXPECT_EQ(out.m_port, 1u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out.m_info)), "first");
    // GetServerInfo takes the record out of the list and passes its info block to the caller. It
    // has to be freed before out is reused, or the next call would overwrite the only pointer to
    // it.
    driver.FreeServerInfo(&out);
    EXPECT_EQ(out.m_info, nullptr);
    ASSERT_EQ(driver.GetServerInfo(&out), 1);
    EXPECT_EQ(out.m_port, 2u);
    driver.FreeServerInfo(&out);
    EXPECT_EQ(driver.GetServerInfo(&out), 0);

    // Records left in the list are freed by ClearServerInfoList and by the destructor (ASan).
    tLanServerInfo c = Record(0x0300007F, 4, "c");
    tLanServerInfo d = Record(0x0400007F, 5, "d");
    driver.AddServerInfo(&c);
    driver.ClearServerInfoList();
    EXPECT_EQ(driver.GetServerInfoCount(), 0);
    driver.AddServerInfo(&d);
}

TEST(LanDriver, ServerInfoListHoldsAtMost256Records)
{
    cBaseOnlyDriver driver;
    for (uint32_t i = 0; i < 300; ++i)
    {
        // Each address is different, so no record is turned away as a duplicate and the limit
        // alone decides. With room for 256, the last 44 of the 300 are counted as overflows.
        tLanServerInfo record = Record(0x0A000000u + i, i, "x");
        driver.AddServerInfo(&record);
    }
    EXPECT_EQ(driver.GetServerInfoCount(), cLanDriver::kMaxServerInfos);
    EXPECT_EQ(driver.GetServerInfoOverflows(), 300 - cLanDriver::kMaxServerInfos);
}

TEST(LanDriver, AbstractOperationsReportAnError)
{
    // This object can be created at all because the base gives its abstract operations bodies
    // instead of declaring them pure virtual. A missing override therefore shows up at run time,
    // as a printed report and a cBackTraceException, not at compile time.
    cBaseOnlyDriver driver;
    testing::internal::CaptureStdout();
    EXPECT_THROW(driver.Listen(1, 1), cBackTraceException);
    EXPECT_THROW(driver.RxTx(), cBackTraceException);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("PURE virtual function call : cLanDriver::Listen"), std::string::npos);
    EXPECT_NE(printed.find("Inc\\LanDriver"), std::string::npos);
    EXPECT_EQ(driver.QueryInfo(1, nullptr, 0), 0) << "QueryInfo has a real base";

    cLanDataChannel channel;
    testing::internal::CaptureStdout();
    EXPECT_THROW(channel.IsClosed(), cBackTraceException);
    EXPECT_THROW(channel.Read(nullptr), cBackTraceException);
    // The text is dropped because only the throws matter here, but the capture must still be
    // ended.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(channel.IsLocalConnection(), 0);
    EXPECT_EQ(channel.m_keepAlive, 1) << "a new channel watches its peer";
}

namespace
{
// The hook is a plain function without a context argument, so what it receives has to be collected
// in a global. The test clears it before installing the hook.
std::vector<std::string> g_hooked;
int Hook(const char* text)
{
    g_hooked.push_back(text);
    return 1;
}
}

TEST(LanDriver, NetworkLogGoesToItsFileAndChannel15ByLevel)
{
    zrtest::TempDir dir;
    // Maps drive C to the temporary directory, which is where NET.log is then read from.
    SetDriveRoot('C', dir.Path().c_str());
    g_hooked.clear();
    SetLogHook(Hook);
    testing::internal::CaptureStdout();
    // The first argument is the level. 11 is dropped while 0 and 10 pass, so the threshold of 10
    // is itself included.
    LogMsg(11, "never %d\n", 11);
    LogMsg(0, "always %d\n", 0);
    LogMsg(10, "threshold %s\n", "ten");
    testing::internal::GetCapturedStdout();
    // The hook and the drive root outlast this test's locals, so both are put back before the
    // checks.
    SetLogHook(nullptr);
    SetDriveRoot('C', nullptr);

    const std::string file = zrtest::ReadFileText(dir.File("NET.log"));
    // Only the file's lines carry the thread id: thread 1234 would write "[1234] always 0", while
    // the hook gets the bare text.
    const std::string tid = "[" + std::to_string(gettid()) + "] ";
    EXPECT_EQ(file, tid + "always 0\n" + tid + "threshold ten\n");
    ASSERT_EQ(g_hooked.size(), 2u);
    EXPECT_EQ(g_hooked[0], "always 0\n");
    EXPECT_EQ(g_hooked[1], "threshold ten\n");
}

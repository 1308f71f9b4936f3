/*
 * Holds the shared half of the datagram drivers: base operations that report a missing override,
 * the two-way link between a channel and its segment list, the answers of the local-network
 * search, and the network log. Channel and list each hold a plain pointer to the other, and
 * SetSegList and the two destructors undo that link. Search answers come in through AddServerInfo,
 * which takes over their information block, and leave through GetServerInfo, which passes the
 * block on to the caller.
 */
#include "net/LanDriver.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "net/Segment.h"
#include "platform/DebugOut.h"
#include "platform/Path.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

// Declared noreturn, which is why the base operations below end without a return value:
// ErrorReport must not come back.
void LanPureVirtualCall(const char* name)
{
    LogPrintf(LOG_SYSTEM, "PURE virtual function call : %s\n", name);
    ErrorReport("Inc\\LanDriver", __LINE__, name, LOG_RUNTIME, "PURE virtual function call : %s\n", name);
}

// ---------------------------------------------------------------------------------------------
// Abstract operations of the bases.

int cDataSegment::GetSize()
{
    LanPureVirtualCall("cDataSegment::GetSize");
}
const uint8_t* cDataSegment::GetData()
{
    LanPureVirtualCall("cDataSegment::GetData");
}

cSegmentList::~cSegmentList()
{
    // The back pointer is cleared only while it still names this list, so a channel that has since
    // taken another list keeps it.
    if (m_channel && m_channel->m_segList == this)
        m_channel->m_segList = nullptr;
}

cSegmentList::tPosition cSegmentList::Begin()
{
    LanPureVirtualCall("cSegmentList::Begin");
}
cSegmentList::tPosition cSegmentList::End()
{
    LanPureVirtualCall("cSegmentList::End");
}
cDataSegment* cSegmentList::Get()
{
    LanPureVirtualCall("cSegmentList::Get");
}
cSegmentList::tPosition cSegmentList::Next()
{
    LanPureVirtualCall("cSegmentList::Next");
}
void cSegmentList::Clear()
{
    LanPureVirtualCall("cSegmentList::Clear");
}
int cSegmentList::Size()
{
    LanPureVirtualCall("cSegmentList::Size");
}
cSegmentList::tPosition cSegmentList::Acknowleadge()
{
    LanPureVirtualCall("cSegmentList::Acknowleadge");
}

// The list argument is ignored: a new channel has no list until SetSegList gives it one.
cLanDataChannel::cLanDataChannel(cSegmentList*)
{
}

cLanDataChannel::~cLanDataChannel()
{
    if (m_segList && m_segList->GetChannel() == this)
        m_segList->SetChannel(nullptr);
}
int cLanDataChannel::InitDataSeg(cDataSegment*, int*)
{
    LanPureVirtualCall("cLanDataChannel::InitDataSeg");
}
uint8_t* cLanDataChannel::Read(int*)
{
    LanPureVirtualCall("cLanDataChannel::Read");
}
uint8_t* cLanDataChannel::ReadUnreliable(int*)
{
    LanPureVirtualCall("cLanDataChannel::ReadUnreliable");
}
int cLanDataChannel::SendUnreliable(uint8_t*, int)
{
    LanPureVirtualCall("cLanDataChannel::SendUnreliable");
}
int cLanDataChannel::Close()
{
    LanPureVirtualCall("cLanDataChannel::Close");
}
int cLanDataChannel::QueryInfo(int, void*, int)
{
    return 0;
}
int cLanDataChannel::IsClosed()
{
    LanPureVirtualCall("cLanDataChannel::IsClosed");
}
int cLanDataChannel::ScheduleTimeSync()
{
    LanPureVirtualCall("cLanDataChannel::ScheduleTimeSync");
}
int cLanDataChannel::GetRemoteTime(float*)
{
    LanPureVirtualCall("cLanDataChannel::GetRemoteTime");
}
int cLanDataChannel::GetRemoteInfo(tRemoteInfo*)
{
    LanPureVirtualCall("cLanDataChannel::GetRemoteInfo");
}
int cLanDataChannel::IsLocalConnection()
{
    return 0;
}

uint32_t cLanDataChannel::GetSilence()
{
    return 0;
}

// The old list is released first, and only if it differs from the new one and still names this
// channel. Null just detaches.
void cLanDataChannel::SetSegList(cSegmentList* list)
{
    if (m_segList && m_segList != list && m_segList->GetChannel() == this)
        m_segList->SetChannel(nullptr);
    m_segList = list;
    if (list)
        list->SetChannel(this);
}

int cLanDriver::SetBlocking(int)
{
    LanPureVirtualCall("cLanDriver::SetBlocking");
}
cLanDataChannel* cLanDriver::Listen(int, int)
{
    LanPureVirtualCall("cLanDriver::Listen");
}
void cLanDriver::StopListening()
{
    LanPureVirtualCall("cLanDriver::StopListening");
}
cLanDataChannel* cLanDriver::Connect(const char*, int)
{
    LanPureVirtualCall("cLanDriver::Connect");
}
int cLanDriver::RxTx()
{
    LanPureVirtualCall("cLanDriver::RxTx");
}
int cLanDriver::StartConnect(const char*, int)
{
    LanPureVirtualCall("cLanDriver::StartConnect");
}
int cLanDriver::UpdateConnectStatus(cLanDataChannel**)
{
    LanPureVirtualCall("cLanDriver::UpdateConnectStatus");
}
int cLanDriver::RequestServerList(int)
{
    LanPureVirtualCall("cLanDriver::RequestServerList");
}
int cLanDriver::QueryInfo(int, void*, int)
{
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The server-information list.

cLanDriver::~cLanDriver()
{
    GUARD("cLanDriver::~cLanDriver");
    if (m_serverInfo)
        SFREE(m_serverInfo);
    m_serverInfo = nullptr;
    m_serverInfoSize = 0;
    // Not through the virtual table: the derived part is already gone.
    while (!m_serverInfoList.empty())
    {
        // This is a shallow copy: FreeServerInfo nulls the pointer in the copy while the listed
        // entry still holds it, so the entry must be popped straight after.
        tLanServerInfo record = m_serverInfoList.front();
        cLanDriver::FreeServerInfo(&record);
        m_serverInfoList.pop_front();
    }
    UNGUARD;
}

// Builds 3 head bytes plus the data, so 100 bytes are stored as a 103-byte block. A refused length
// returns before the old block is touched, which then stays in use; a later failure leaves no
// block. The data must not point into the old block, which is freed before the copy.
int cLanDriver::SetServerInfo(const void* data, int length)
{
    GUARD("cLanDriver::SetServerInfo");
    if (length < 0 || length > kMaxSegmentPayload)
    {
        // The u16 length would wrap and the peer would misread the segment.
        LogPrintf(LOG_NET, "SetServerInfo: %d bytes refused (at most %d)\n", length, kMaxSegmentPayload);
        return 0;
    }
    if (m_serverInfo)
        SFREE(m_serverInfo);
    m_serverInfo = nullptr;
    m_serverInfoSize = 0;
    uint8_t* block = static_cast<uint8_t*>(SMALLOC(size_t(length) + 3));
    tSegment segment;
    segment.m_type = SEG_SERVERINFO;
    segment.m_payload = static_cast<const uint8_t*>(data);
    segment.m_payloadLength = length;
    const int size = WriteSegment(segment, block, length + 3);
    if (size != length + 3)
    {
        SFREE(block);
        return 0;
    }
    m_serverInfo = block;
    m_serverInfoSize = size;
    return 1;
    UNGUARD;
}

// Takes out the oldest answer, and the caller must then free its information block. An empty list
// returns 0 and leaves the output as it was.
int cLanDriver::GetServerInfo(tLanServerInfo* out)
{
    GUARD("cLanDriver::GetServerInfo");
    if (m_serverInfoList.empty())
        return 0;
    *out = m_serverInfoList.front();
    m_serverInfoList.pop_front();
    return 1;
    UNGUARD;
}

// Takes over the information block whatever the outcome, so the caller must not use or free it
// afterwards. The first answer from an address wins, even if a later one has another port.
// Duplicates are sought before the limit is checked, so a repeat on a full list is not counted as
// an overflow.
void cLanDriver::AddServerInfo(const tLanServerInfo* record)
{
    GUARD("cLanDriver::AddServerInfo");
    tLanServerInfo copy = *record;
    for (const tLanServerInfo& listed : m_serverInfoList)
        if (listed.m_address == record->m_address)
        {
            // The list is keyed by address; the block came to the list, so it is let go here.
            FreeServerInfo(&copy);
            return;
        }
    if (int(m_serverInfoList.size()) >= kMaxServerInfos)
    {
        ++m_serverInfoOverflows;
        FreeServerInfo(&copy);
        return;
    }
    // A name that fills all 64 bytes loses its last character to the terminator.
    copy.m_hostName[sizeof copy.m_hostName - 1] = 0;
    m_serverInfoList.push_back(copy);
    UNGUARD;
}

void cLanDriver::ClearServerInfoList()
{
    GUARD("cLanDriver::ClearServerInfoList");
    while (!m_serverInfoList.empty())
    {
        tLanServerInfo record = m_serverInfoList.front();
        FreeServerInfo(&record);
        m_serverInfoList.pop_front();
    }
    UNGUARD;
}

// Frees the block but not the record, and nulls the pointer so that a second call on the same
// record does nothing.
void cLanDriver::FreeServerInfo(tLanServerInfo* record)
{
    GUARD("cLanDriver::FreeServerInfo");
    if (record->m_info)
        SFREE(record->m_info);
    record->m_info = nullptr;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The network log.

namespace
{
enum
{
    NETLOG_STDOUT = 1,
    NETLOG_FILE = 2,
    NETLOG_DEBUGGER = 4,
    NETLOG_CHANNEL = 8,
};
constexpr int kNetLogThreshold = 10;
// 2 | 8 gives 10, so the stdout and debugger branches of LogMsg do not run with this setting.
constexpr int kNetLogOutputs = NETLOG_FILE | NETLOG_CHANNEL;
}

// Each output calls va_start anew, because a v-style print call leaves the argument list unusable
// for a second pass.
void LogMsg(int level, const char* format, ...)
{
    if (level != 0 && level > kNetLogThreshold)
        return;
    const int thread = int(gettid());
    va_list args;
    if (kNetLogOutputs & NETLOG_STDOUT)
    {
        printf("[%d] ", thread);
        va_start(args, format);
        vprintf(format, args);
        va_end(args);
        fflush(stdout);
    }
    if (kNetLogOutputs & NETLOG_FILE)
    {
        // Closing the file after each message flushes it from the stdio buffer. If opening fails,
        // the message still goes to the log channel.
        if (FILE* file = PathOpen("C:\\NET.log", "at"))
        {
            fprintf(file, "[%d] ", thread);
            va_start(args, format);
            vfprintf(file, format, args);
            va_end(args);
            fclose(file);
        }
    }
    if (kNetLogOutputs & NETLOG_DEBUGGER)
    {
        char buffer[528];
        snprintf(buffer, sizeof buffer, "[%d] ", thread);
        OutputDebugStringA(buffer);
        va_start(args, format);
        vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
        OutputDebugStringA(buffer);
    }
    if (kNetLogOutputs & NETLOG_CHANNEL)
    {
        va_start(args, format);
        LogPrintfV(LOG_NET_RDP, format, args);
        va_end(args);
    }
}

// The record file of cNetClient: "QV_Record_File\n" (15 bytes, no terminator), then kind-1
// records (u32 length n, u32 receive frame, n payload bytes) back to back. Play-back hands the
// payloads of one recorded receive frame to the parser per client frame.
//
// A record file is outside input: a record's length is checked against the bytes left in the
// file and against the largest payload before anything is allocated; a bad record ends the
// play-back with a log line. A failed write while recording is logged once and ends the
// recording, rather than losing the rest silently.
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/FileManager.h"
#include "net/NetClient.h"
#include "net/Segment.h"
#include "platform/Path.h"

#include <cstring>

namespace
{
constexpr char kHeader[] = "QV_Record_File\n";
constexpr int kHeaderSize = 15;
static_assert(sizeof kHeader - 1 == kHeaderSize, "the header has no terminator on disk");

// Relative names live in the writable data home when there is a file manager.
FILE* OpenRecordFile(const char* name, const char* mode)
{
    const bool absolute = name[0] == '/' || name[0] == '\\' || (name[0] && name[1] == ':');
    if (!absolute && g_fileManager)
        return PathOpen(g_fileManager->GetFullPath(name), mode);
    return PathOpen(name, mode);
}

bool ReadU32(FILE* file, uint32_t* value)
{
    uint8_t bytes[4];
    if (fread(bytes, 1, 4, file) != 4)
        return false;
    *value = uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
    return true;
}
}

int cNetClient::RecordToFile(const char* fileName)
{
    GUARD("cNetClient::RecordToFile");
    if (!fileName)
    {
        if (m_recordFile)
            fclose(m_recordFile);
        m_recordFile = nullptr;
        m_recording = 0;
        return 1;
    }
    FILE* file = OpenRecordFile(fileName, "wb");
    if (!file)
    {
        m_recording = 0;
        return 0;
    }
    if (m_recordFile)
        fclose(m_recordFile);
    m_recordFile = file;
    if (fwrite(kHeader, 1, kHeaderSize, file) != size_t(kHeaderSize))
    {
        LogPrintf(LOG_NET, "RecordToFile: cannot write '%s'\n", fileName);
        fclose(file);
        m_recordFile = nullptr;
        m_recording = 0;
        return 0;
    }
    m_recording = 1;
    return 1;
    UNGUARD;
}

int cNetClient::StopRecord()
{
    GUARD("cNetClient::StopRecord");
    if (!m_recording || m_playing)
        return 0;
    if (m_recordFile)
        fclose(m_recordFile);
    m_recordFile = nullptr;
    m_recording = 0;
    return 1;
    UNGUARD;
}

int cNetClient::PlayRecordFile(const char* fileName)
{
    GUARD("cNetClient::PlayRecordFile");
    if (m_recording || !fileName)
        return 0;
    m_playbackFrame = -1;
    FILE* file = OpenRecordFile(fileName, "rb");
    if (!file)
        return 0;
    if (m_recordFile)
        fclose(m_recordFile);
    m_recordFile = file;
    m_playing = 1;
    fseek(file, 0, SEEK_END);
    m_recordSize = ftell(file);
    fseek(file, 0, SEEK_SET);
    // The header is skipped unread: any file of 15 bytes or more plays.
    uint8_t header[kHeaderSize];
    m_recordPosition = long(fread(header, 1, kHeaderSize, file));
    if (m_recordPosition != kHeaderSize)
        LogPrintf(LOG_NET, "PlayRecordFile: '%s' is shorter than its header\n", fileName);
    return 1;
    UNGUARD;
}

int cNetClient::StopRecordPlay()
{
    GUARD("cNetClient::StopRecordPlay");
    if (m_recording || !m_playing)
        return 0;
    if (m_recordFile)
        fclose(m_recordFile);
    m_recordFile = nullptr;
    m_playing = 0;
    return 1;
    UNGUARD;
}

void cNetClient::RecordSegment(int frame, const void* payload, int length)
{
    GUARD("cNetClient::RecordSegment");
    if (!m_recording || !m_recordFile || !payload || length <= 0)
        return;
    uint8_t head[9] = {1};
    for (int i = 0; i < 4; ++i)
    {
        head[1 + i] = uint8_t(uint32_t(length) >> (8 * i));
        head[5 + i] = uint8_t(uint32_t(frame) >> (8 * i));
    }
    if (fwrite(head, 1, 9, m_recordFile) != 9 || fwrite(payload, 1, size_t(length), m_recordFile) != size_t(length))
    {
        LogPrintf(LOG_NET, "RecordSegment: write failed, recording stopped\n");
        fclose(m_recordFile);
        m_recordFile = nullptr;
        m_recording = 0;
    }
    UNGUARD;
}

uint8_t* cNetClient::ReadRecordSegment(int* length)
{
    GUARD("cNetClient::ReadRecordSegment");
    *length = 0;
    if (!m_recordFile)
    {
        m_playing = 0;
        return nullptr;
    }
    const long position = m_recordPosition;
    const int kind = fgetc(m_recordFile);
    if (kind == EOF)
    {
        m_playing = 0;
        return nullptr;
    }
    ++m_recordPosition;
    switch (kind)
    {
    case 1:
    {
        uint32_t size = 0, frame = 0;
        if (!ReadU32(m_recordFile, &size) || !ReadU32(m_recordFile, &frame))
        {
            LogPrintf(LOG_NET, "ReadRecordSegment: record cut short at %ld\n", position);
            m_playing = 0;
            return nullptr;
        }
        m_recordPosition += 8;
        if (m_playbackFrame == -1)
            m_playbackFrame = int(frame);
        else if (int(frame) > m_playbackFrame)
        {
            // This client frame's data is complete: the record is read again next time.
            ++m_playbackFrame;
            fseek(m_recordFile, position, SEEK_SET);
            m_recordPosition = position;
            return nullptr;
        }
        // The length comes from the file: checked before anything is allocated for it.
        if (size > uint32_t(kMaxSegmentPayload) || long(size) > m_recordSize - m_recordPosition)
        {
            LogPrintf(LOG_NET, "ReadRecordSegment: record of %u bytes at %ld does not fit the file\n", size, position);
            m_playing = 0;
            return nullptr;
        }
        uint8_t* payload = static_cast<uint8_t*>(SMALLOC(size_t(size) + 1));
        if (size > 0 && fread(payload, 1, size, m_recordFile) != size)
        {
            SFREE(payload);
            m_playing = 0;
            return nullptr;
        }
        m_recordPosition += long(size);
        *length = int(size);
        return payload;
    }
    case 2:
        return nullptr;
    case 3:
    {
        uint32_t time = 0;
        if (!ReadU32(m_recordFile, &time))
            m_playing = 0;
        m_recordPosition += 4;
        return nullptr;
    }
    default:
        LogPrintf(LOG_NET, "ReadRecordSegment: unknown record kind %d at %ld\n", kind, position);
        m_playing = 0;
        return nullptr;
    }
    UNGUARD;
}

#pragma once
// Helpers of the file, archive, pack and file-manager tests: shell quoting, Debian's zip and
// unzip, a log recorder, and a small zip writer for hand-made (also deliberately broken)
// archives. The writer's deflate is zlib's, as a test oracle only.

#include "foundation/debug/Log.h"
#include "foundation/file/Archive.h"
#include "foundation/file/Crc32.h"
#include "foundation/file/File.h"
#include "support/TestSupport.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>
#include <zlib.h>

namespace filetest
{
inline std::string Quote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

inline bool HaveTool(const char* name)
{
    return zrtest::RunCommand(std::string("command -v ") + name + " >/dev/null 2>&1") == 0;
}

// The chunk Debian's luac5.1 precompiles from the source; "" when the tool is missing.
inline std::string LuacChunk(const std::string& source)
{
    if (!HaveTool("luac5.1"))
        return "";
    zrtest::TempDir dir;
    zrtest::WriteFileText(dir.File("chunk.lua"), source);
    if (zrtest::RunCommand("luac5.1 -o " + Quote(dir.File("chunk.luac")) + " " +
                           Quote(dir.File("chunk.lua"))) != 0)
        return "";
    return zrtest::ReadFileText(dir.File("chunk.luac"));
}

// unzip -p: the oracle for every entry's bytes.
inline std::string UnzipP(const std::string& zip, const std::string& name)
{
    std::string out;
    zrtest::RunCommand("unzip -p " + Quote(zip) + " " + Quote(name) + " 2>/dev/null", &out);
    return out;
}

// Runs a shell command in a folder; 0 on success.
inline int Shell(const std::string& folder, const std::string& command)
{
    return zrtest::RunCommand("cd " + Quote(folder) + " && " + command + " >/dev/null 2>&1");
}

inline std::string ReadAll(cFile* file)
{
    std::string data;
    if (!file)
        return data;
    data.resize(size_t(file->GetSize()));
    if (!data.empty())
        data.resize(size_t(file->Read(data.data(), int(data.size()))));
    return data;
}

inline uint32_t Crc(const std::string& data)
{
    return Crc32Update(0, data.data(), data.size());
}

// Text with words, numbers, CRLF and LF lines.
inline std::string TextLike(size_t size, uint32_t seed)
{
    static const char* const kWords[] = {"weapon", "level", "texture", "sound", "archive",
                                         "door",   "light", "shader",  "12",    "-3.5",
                                         "0x1F",   "team",  "a"};
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < size)
    {
        s += kWords[rng() % (sizeof kWords / sizeof kWords[0])];
        const uint32_t r = rng() % 12;
        s += r == 0 ? "\r\n" : r == 1 ? "\n" : " ";
    }
    s.resize(size);
    return s;
}

inline std::string RandomBytes(size_t size, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::string s(size, '\0');
    for (char& c : s)
        c = char(rng());
    return s;
}

// Raw deflate (no zlib header) of the data.
inline std::string Deflate(const std::string& data, int level = 6)
{
    z_stream z = {};
    deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, data.size()) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Records what the log hook receives while it lives.
class cLogRecorder
{
public:
    cLogRecorder()
    {
        s_lines.clear();
        SetLogHook(Hook);
    }
    ~cLogRecorder() { SetLogHook(nullptr); }
    const std::vector<std::string>& Lines() const { return s_lines; }
    bool Has(const std::string& line) const
    {
        for (const auto& l : s_lines)
            if (l == line)
                return true;
        return false;
    }
    bool HasPart(const std::string& part) const
    {
        for (const auto& l : s_lines)
            if (l.find(part) != std::string::npos)
                return true;
        return false;
    }
    int CountPrefix(const std::string& prefix) const
    {
        int n = 0;
        for (const auto& l : s_lines)
            n += l.compare(0, prefix.size(), prefix) == 0;
        return n;
    }
    void Clear() { s_lines.clear(); }

private:
    static int Hook(const char* text)
    {
        s_lines.push_back(text);
        return 1;
    }
    static inline std::vector<std::string> s_lines;
};

// A hand-made zip archive. Each entry is stored (method 0) or deflated by zlib (method 8),
// unless raw data and a method are given; any header field can be made to lie.
struct tMadeEntry
{
    std::string m_name;
    std::string m_data;
    uint16_t m_method = 0;
    uint16_t m_flags = 0;
    // When set, written as they are instead of the true values.
    bool m_rawGiven = false; // m_raw holds the compressed data as is
    std::string m_raw;
    int64_t m_crc = -1;
    int64_t m_compressedSize = -1; // in the headers only
    int64_t m_uncompressedSize = -1;
    bool m_zip64 = false; // 0xFFFFFFFF sizes with the real ones in a Zip64 field
};

inline void Put16(std::string& s, uint32_t v)
{
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}
inline void Put32(std::string& s, uint32_t v)
{
    Put16(s, v);
    Put16(s, v >> 16);
}
inline void Put64(std::string& s, uint64_t v)
{
    Put32(s, uint32_t(v));
    Put32(s, uint32_t(v >> 32));
}

inline std::string MakeZip(const std::vector<tMadeEntry>& entries, bool central = true)
{
    std::string out;
    std::string cd;
    for (const tMadeEntry& e : entries)
    {
        const std::string raw = e.m_rawGiven      ? e.m_raw
                                : e.m_method == 8 ? Deflate(e.m_data)
                                                  : e.m_data;
        const uint32_t crc = e.m_crc >= 0 ? uint32_t(e.m_crc) : Crc(e.m_data);
        const uint64_t csize = e.m_compressedSize >= 0 ? uint64_t(e.m_compressedSize) : raw.size();
        const uint64_t usize =
            e.m_uncompressedSize >= 0 ? uint64_t(e.m_uncompressedSize) : e.m_data.size();
        std::string extra;
        if (e.m_zip64)
        {
            Put16(extra, 1);
            Put16(extra, 16);
            Put64(extra, usize);
            Put64(extra, csize);
        }
        const uint32_t offset = uint32_t(out.size());
        Put32(out, 0x04034B50);
        Put16(out, e.m_zip64 ? 45 : 20);
        Put16(out, e.m_flags);
        Put16(out, e.m_method);
        Put16(out, 0);
        Put16(out, 0);
        Put32(out, crc);
        Put32(out, e.m_zip64 ? 0xFFFFFFFFu : uint32_t(csize));
        Put32(out, e.m_zip64 ? 0xFFFFFFFFu : uint32_t(usize));
        Put16(out, uint32_t(e.m_name.size()));
        Put16(out, uint32_t(extra.size()));
        out += e.m_name;
        out += extra;
        out += raw;

        Put32(cd, 0x02014B50);
        Put16(cd, 0x031E);
        Put16(cd, e.m_zip64 ? 45 : 20);
        Put16(cd, e.m_flags);
        Put16(cd, e.m_method);
        Put16(cd, 0);
        Put16(cd, 0);
        Put32(cd, crc);
        Put32(cd, e.m_zip64 ? 0xFFFFFFFFu : uint32_t(csize));
        Put32(cd, e.m_zip64 ? 0xFFFFFFFFu : uint32_t(usize));
        Put16(cd, uint32_t(e.m_name.size()));
        Put16(cd, uint32_t(extra.size()));
        Put16(cd, 0);
        Put16(cd, 0);
        Put16(cd, 0);
        Put32(cd, 0);
        Put32(cd, offset);
        cd += e.m_name;
        cd += extra;
    }
    if (!central)
        return out;
    const uint32_t cdOffset = uint32_t(out.size());
    out += cd;
    Put32(out, 0x06054B50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, uint32_t(entries.size()));
    Put16(out, uint32_t(entries.size()));
    Put32(out, uint32_t(cd.size()));
    Put32(out, cdOffset);
    Put16(out, 0);
    return out;
}

inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    zrtest::WriteFileText(path, bytes);
}

// Writes the file, making its folders first.
inline void MakeFile(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteBytes(path, bytes);
}

// The archive's entry names in entry order.
inline std::vector<std::string> EntryNames(const cArchive& archive)
{
    std::vector<std::string> names;
    for (int i = 0; i < archive.GetEntryCount(); ++i)
        names.push_back(archive.GetEntry(i)->m_name);
    return names;
}
} // namespace filetest

#include "ModelTestSupport.h"

#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/MemFile.h"
#include "platform/Time.h"

#include <filesystem>
#include <fstream>

namespace modeltest
{
uint32_t g_ticks = 0;

namespace
{
uint32_t TestTicks()
{
    return g_ticks;
}

std::string* s_captured = nullptr;

int CaptureHook(const char* text)
{
    if (s_captured)
        *s_captured += text;
    return 1;
}

// The allocator statistics are on for the whole program, so that every test may compare them
// before and after its work.
const bool s_statistics = []
{
    SetMemoryStatistics(1);
    return true;
}();
} // namespace

cClockScope::cClockScope(uint32_t ticks)
{
    g_ticks = ticks;
    SetTickSource(TestTicks);
    ResetGlobalTime();
}

cClockScope::~cClockScope()
{
    SetTickSource(nullptr);
    ResetGlobalTime();
}

cAnimManagerScope::cAnimManagerScope() : m_saved(animManager)
{
    m_manager = SNEW cAnimManager();
    animManager = m_manager;
}

cAnimManagerScope::~cAnimManagerScope()
{
    SDELETE(m_manager);
    animManager = m_saved;
}

cFileScope::cFileScope() : m_saved(g_fileManager)
{
    Rescan();
}

cFileScope::~cFileScope()
{
    g_fileManager = m_saved;
    m_manager.reset();
}

void cFileScope::Rescan()
{
    g_fileManager = m_saved;
    m_manager = std::make_unique<cFileManager>(".zip", 2, ".kelto");
    m_manager->AddHomeDirectory(m_dir.Path().c_str());
    g_fileManager = m_manager.get();
}

void cFileScope::Write(const std::string& relative, const std::string& bytes)
{
    const std::filesystem::path path = std::filesystem::path(m_dir.Path()) / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::unique_ptr<cFile> MemFile(const std::string& bytes)
{
    auto file = std::make_unique<cMemFile>();
    uint8_t* block = static_cast<uint8_t*>(SMALLOC(bytes.size() + 1));
    if (!bytes.empty())
        std::memcpy(block, bytes.data(), bytes.size());
    block[bytes.size()] = 0;
    file->OpenBlock(block, uint32_t(bytes.size()));
    return file;
}

cLogCapture::cLogCapture()
{
    s_captured = new std::string;
    SetLogHook(CaptureHook);
}

cLogCapture::~cLogCapture()
{
    SetLogHook(nullptr);
    delete s_captured;
    s_captured = nullptr;
}

bool cLogCapture::Contains(const std::string& text) const
{
    return s_captured->find(text) != std::string::npos;
}

std::string cLogCapture::Text() const
{
    return *s_captured;
}

cCountingControl::cCountingControl(const char* bone, float length, int type)
    : cAnimControl(nullptr), m_length(length), m_type(type)
{
    SetName(bone);
}

int cCountingControl::Transform(float time, cVector3& position, tQuaternion& rotation, cBone* bone)
{
    ++m_calls;
    m_lastTime = time;
    position = m_position;
    rotation = m_rotation;
    return 1;
}
} // namespace modeltest

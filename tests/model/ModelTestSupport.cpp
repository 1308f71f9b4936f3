/*
 * Replaces the program's global services (tick source, log hook, and the animation, file, model
 * and shader managers) with test ones and puts the saved or default ones back when the scope
 * object dies. A manager scope keeps the old global pointer in its own member, so nested scopes
 * must end in the reverse order of their creation. Mesh and animation bytes from the builders pass
 * through a memory file into the normal loaders. The tick count and the captured log text are
 * shared by the whole program, so clock scopes and log captures must not overlap with another of
 * their kind.
 */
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
    // The count is set before the source is installed, so the clock reset below already runs on
    // the new ticks.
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
    // The manager is deleted while animManager still points at it; the saved pointer returns
    // afterwards.
    SDELETE(m_manager);
    animManager = m_saved;
}

cFileScope::cFileScope() : m_saved(g_fileManager)
{
    Rescan();
}

cFileScope::~cFileScope()
{
    // The global leaves this manager before it is destroyed. m_dir is the first member, so the
    // folder object outlives the manager.
    g_fileManager = m_saved;
    m_manager.reset();
}

void cFileScope::Rescan()
{
    // The global falls back to the saved manager while the old one is replaced, so it does not
    // point at a destroyed object in between.
    g_fileManager = m_saved;
    m_manager = std::make_unique<cFileManager>(".zip", 2, ".kelto");
    m_manager->AddHomeDirectory(m_dir.Path().c_str());
    g_fileManager = m_manager.get();
}

void cFileScope::Write(const std::string& relative, const std::string& bytes)
{
    const std::filesystem::path path = std::filesystem::path(m_dir.Path()) / relative;
    std::filesystem::create_directories(path.parent_path());
    // Binary mode keeps the bytes as given, with no newline translation.
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::unique_ptr<cFile> MemFile(const std::string& bytes)
{
    auto file = std::make_unique<cMemFile>();
    // One byte more than the content: an empty string still gets a block, and the closing zero
    // lies past the size passed to OpenBlock.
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
    // The hook goes first, so that a late log line cannot append to the deleted string.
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

// Answers 1 at any time, even past m_length, so this controller does not report an end by itself.
int cCountingControl::Transform(float time, cVector3& position, tQuaternion& rotation, cBone* bone)
{
    ++m_calls;
    m_lastTime = time;
    position = m_position;
    rotation = m_rotation;
    return 1;
}
} // namespace modeltest

#include "render/Shader.h"

namespace modeltest
{
cMeshModel* LoadMaster(const std::string& bytes, const char* name)
{
    auto file = MemFile(bytes);
    return cModelManager::LoadMaster(file.get(), name);
}

tWalkingDemo::tWalkingDemo(bool breathing)
    : m_master(LoadMaster(modelbuild::WriteMeshBinary(modelbuild::DemoCharacter()))),
      m_model(static_cast<cMeshModel*>(m_master->Clone(nullptr)))
{
    auto file = MemFile(modelbuild::WriteAnimBinary(modelbuild::DemoWalk()));
    m_walk = cAnimSet::Load(file.get(), "walk");
    if (!breathing)
        m_model->EnableBreathing(0);
    m_model->SetAnimation(m_walk, 1, 0.0f, 1.0f);
}

tWalkingDemo::~tWalkingDemo()
{
    // The clone goes before the master it was made from and before the walk it plays.
    SDELETE(m_model);
    SDELETE(m_master);
    SDELETE(m_walk);
}

cModelManagerScope::cModelManagerScope() : m_saved(modelManager)
{
    m_manager = SNEW cModelManager();
    modelManager = m_manager;
}

cModelManagerScope::~cModelManagerScope()
{
    SDELETE(m_manager);
    modelManager = m_saved;
}

cShaderScope::cShaderScope() : m_saved(shaderManager)
{
    m_manager = SNEW cShaderManager();
    m_manager->LoadTextures(0);
    shaderManager = m_manager;
    std::string text;
    const char* names[] = {"MeshShader",  "demo_skin",     "demo_helmet",  "demo_visor",
                           "demo_skin_b", "demo_helmet_b", "demo_visor_b", "demo_prop",
                           "demo_slide",  "demo_flash",    "gun",          "fx_blood_m",
                           "shadow"};
    // Each name becomes an empty script function, such as "function gun() BeginShader()
    // EndShader() end".
    for (const char* name : names)
        text += std::string("function ") + name + "() BeginShader() EndShader() end\n";
    text +=
        "function demo_glass() BeginShader() BeginStage() ColorGen(SHADER_VERTEX_COLOR) EndStage() "
        "BeginBlend(SHADER_BLEND) EndBlend() EndShader() end\n";
    m_manager->ExecuteBuffer(text.c_str());
}

cShaderScope::~cShaderScope()
{
    shaderManager = m_saved;
    SDELETE(m_manager);
}

int cShaderScope::Refs(int slot) const
{
    const cShader* shader = m_manager->GetShader(slot);
    return shader ? shader->m_nRefCount : 0;
}

int cShaderScope::TotalRefs() const
{
    int total = 0;
    for (int i = 0; i < cShaderManager::kMaxShaders; ++i)
        total += Refs(i);
    return total;
}

void WriteDemoFiles(cFileScope& files)
{
    for (const auto& [path, bytes] : modelbuild::DemoFiles())
        files.Write(path, bytes);
    // The manager made with the scope is older than these files, so it is built anew after the
    // last write.
    files.Rescan();
}
} // namespace modeltest

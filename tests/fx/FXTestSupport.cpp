/*
 * Builds a small stand-alone game environment for the effect tests. A scope writes its files into
 * a temporary directory, mounts that directory as the global file manager and puts its own shader,
 * animation and model managers into the globals, keeping the previous pointers to restore at the
 * end. Scripts and levels are then loaded through these globals, so scripts have to be set before
 * Init starts the effects. The remaining helpers capture the log, record light calls, step and
 * list temporary entities, and describe simple rooms for LoadLevel.
 */
#include "FXTestSupport.h"

#include "ModelBuilder.h"
#include "entity/EntityReplicator.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/FileManager.h"
#include "foundation/script/ScriptRunner.h"
#include "fx/FXManager.h"
#include "model/AnimManager.h"
#include "model/ModelManager.h"
#include "render/Shader.h"
#include "render/ShaderManager.h"
#include "sound/QVSoundInterface.h"
#include "world/bsp/RenderBspServices.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fxtest
{
// The null entry ends the list for the loop in ShaderScript, so new names go before it.
const char* const kShaderNames[] = {
    "fx_smoke",   "fx_spark",   "fx_flame",     "fx_waterring", "fx_shadow", "fx_trasor1",
    "fx_trail1",  "fx_blood",   "hole4",        "grid",         "aim",       "binoculars4",
    "tv",         "laserpoint", "fx_blindspot", "wall",         "floor",     "sky_test",
    "water_test", "crate",      "glass",        "fx_shell",     "fx_chunk",  nullptr};

namespace
{
// Non-null only while a cLogCapture exists. Captures share this one string, so one may be alive at
// a time.
std::string* s_captured = nullptr;
int CaptureHook(const char* text)
{
    if (s_captured)
        *s_captured += text;
    return 1;
}

// The scope's shader definitions: plain shaders; the level's floor and wall carry materials.
std::string ShaderScript()
{
    std::string text;
    for (int i = 0; kShaderNames[i]; ++i)
    {
        const std::string name = kShaderNames[i];
        const char* type = name == "fx_shell" || name == "fx_chunk" ? "SHADER_MESH" : "SHADER_FX";
        std::string extra;
        if (name == "floor")
            extra = " Material(4)";
        else if (name == "wall")
            extra = " Material(7)";
        else if (name == "sky_test")
            extra = " SkyShader()";
        // For "floor" this gives: function floor() BeginShader() BufferType(SHADER_FX) Material(4)
        // BeginStage() EndStage() EndShader() end.
        text += "function " + name + "() BeginShader() BufferType(" + type + ")" + extra +
                " BeginStage() EndStage() EndShader() end\n";
    }
    return text;
}
} // namespace

void cFXRecorder::ClearAllLights()
{
    ++m_clears;
    // After this, m_addedLights holds just the lights added since the latest clear, while m_clears
    // keeps counting.
    m_addedLights.clear();
}

void cFXRecorder::AddLight(const D3DLIGHT8* light)
{
    // Stored by value, so the caller's light may change or go away afterwards.
    m_addedLights.push_back(*light);
}

void cFXRecorder::SetAmbient(uint32_t colour)
{
    m_ambient = colour;
    ++m_ambientCalls;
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

int cLogCapture::Count(const std::string& text) const
{
    int count = 0;
    // The search resumes one character after each match, so overlapping matches count too: "aa" is
    // found twice in "aaa".
    for (size_t at = s_captured->find(text); at != std::string::npos;
         at = s_captured->find(text, at + 1))
        ++count;
    return count;
}

std::string cLogCapture::Text() const
{
    return *s_captured;
}

void cLogCapture::Clear()
{
    s_captured->clear();
}

cFXScope::cFXScope()
{
    static constexpr const char* kTraceName = "cFXScope";
    SetMemoryStatistics(1);
    RegisterEntityClasses();
    // The globals are saved before anything below replaces them; the destructor puts these same
    // pointers back.
    m_savedFiles = g_fileManager;
    m_savedShaders = shaderManager;
    m_savedAnims = animManager;
    m_savedModels = modelManager;
    for (const auto& [path, bytes] : modelbuild::DemoFiles())
        Write(path, bytes);
    Mount();
    SetScriptFileReader(ReadGameFile);
    m_render = std::make_unique<cFXRecorder>();
    m_shaders = SNEW cShaderManager();
    m_shaders->LoadTextures(0);
    shaderManager = m_shaders;
    EXPECT_EQ(m_shaders->ExecuteBuffer(ShaderScript().c_str()), 1);
    InstallRenderBspServices();
    m_anims = SNEW cAnimManager();
    animManager = m_anims;
    m_models = SNEW cModelManager();
    modelManager = m_models;
}

cFXScope::~cFXScope()
{
    static constexpr const char* kTraceName = "cFXScope";
    // Effects and level go first, while the managers they were loaded with are still installed.
    // The managers then go in reverse order of their creation, each global being restored before
    // its object is deleted so that it never points at freed memory.
    Close();
    FreeLevel();
    modelManager = m_savedModels;
    SDELETE(m_models);
    animManager = m_savedAnims;
    SDELETE(m_anims);
    RemoveRenderBspServices();
    shaderManager = m_savedShaders;
    SDELETE(m_shaders);
    m_render.reset();
    SetScriptFileReader(nullptr);
    g_fileManager = m_savedFiles;
    if (m_files)
        SDELETE(m_files);
}

// Creates or overwrites a file under the temporary directory. Game paths may use backslashes:
// "Fx\Scripts\more.fx" lands in Fx/Scripts/more.fx. Missing directories are made, and binary mode
// keeps the bytes unchanged.
void cFXScope::Write(const std::string& name, const std::string& bytes)
{
    std::string relative = name;
    for (char& c : relative)
        if (c == '\\')
            c = '/';
    const std::filesystem::path path = std::filesystem::path(m_dir.Path()) / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

void cFXScope::Mount()
{
    static constexpr const char* kTraceName = "cFXScope::Mount";
    // Moves the global off the old manager before that one is deleted. Mounting again replaces the
    // manager object, so pointers to the former one do not survive.
    g_fileManager = m_savedFiles;
    if (m_files)
        SDELETE(m_files);
    m_files = SNEW cFileManager(".zip", 2, ".kelto");
    m_files->AddHomeDirectory(m_dir.Path().c_str());
    g_fileManager = m_files;
}

void cFXScope::SetInitScript(const std::string& text)
{
    Write("Fx/Scripts/init.fx", text);
    Mount();
}

int cFXScope::Init()
{
    return InitFX();
}

// Runs repeatedly in one scope: a test may close the effects itself to start again, and the
// destructor closes them once more.
void cFXScope::Close()
{
    CloseFX();
}

cSoundScope::cSoundScope() : m_sound(new (__FILE__, __LINE__, "test") cQVSoundInterface)
{
    g_soundInterface = m_sound;
}

cSoundScope::~cSoundScope()
{
    // The global is emptied rather than restored, and before the deletion, so nothing can reach
    // the interface through it afterwards.
    g_soundInterface = nullptr;
    delete m_sound;
}

void cFXScope::UseShippedEffects(const std::string& initTail)
{
    const std::string source = std::string(ZR_SOURCE_DIR) + "/data/";
    // The tail is appended to the init script itself, so a test's extra effects are defined after
    // the ones shipped there.
    Write("Fx/Scripts/init.fx", zrtest::ReadFileText(source + "Fx/Scripts/init.fx") + initTail);
    Write("Fx/Scripts/demo.fx", zrtest::ReadFileText(source + "Fx/Scripts/demo.fx"));
    Mount();
    for (const char* script : {"Shaders/fx.script", "Shaders/decals.script"})
        EXPECT_EQ(m_shaders->ExecuteBuffer(zrtest::ReadFileText(source + script).c_str()), 1)
            << script;
}

// Replaces the level held by the scope; a tree returned earlier is freed even if the new one
// fails. A failure is reported to the running test and returns null. The scope keeps ownership of
// the returned tree.
cBspTree* cFXScope::LoadLevel(const tLevelDescription& description, int mask)
{
    FreeLevel();
    tBuiltLevel built;
    std::string error;
    cLevelBuilder builder;
    if (!builder.Build(description, built, error))
    {
        ADD_FAILURE() << error;
        return nullptr;
    }
    const std::vector<uint8_t> bytes = WriteLevel(built);
    m_tree = std::make_unique<cBspTree>();
    if (!m_tree->LoadFromMemory(bytes.data(), bytes.size(), mask))
    {
        m_tree.reset();
        ADD_FAILURE() << "the level did not load";
        return nullptr;
    }
    // Descriptions are written in larger units: a room side of 1024 becomes 10.24 in the loaded
    // world.
    m_tree->Scale(0.01f);
    g_world = m_tree.get();
    return m_tree.get();
}

void cFXScope::FreeLevel()
{
    // A world installed by someone else is left in place.
    if (g_world == m_tree.get())
        g_world = nullptr;
    m_tree.reset();
}

int cFXScope::Slot(const char* name) const
{
    return m_shaders->GetShaderIndex(name);
}

int cFXScope::Refs(int slot) const
{
    const cShader* shader = m_shaders->GetShader(slot);
    return shader ? shader->m_nRefCount : 0;
}

void cClientEntities::Frame(float seconds)
{
    // The count is taken before any update, so slots added past it by an update wait for the next
    // frame.
    const int count = m_nTempEntities;
    for (int i = 0; i < count; ++i)
    {
        cObjEntity* e = GetTempEntity(i);
        if (!e)
            continue;
        e->Update(seconds);
        // Tested after the update, so an entity that sets this flag while updating is removed in
        // the same frame.
        if (e->m_flags & 0x2)
            RemoveTempEntity2(e, 1);
    }
}

void cClientEntities::DrawAll()
{
    for (int i = 0; i < m_nTempEntities; ++i)
        if (cObjEntity* e = GetTempEntity(i))
            e->Draw();
}

// Returns the matching entities in slot order, ignoring case in the name. The pointers are
// borrowed and last only as long as the entities.
std::vector<cObjEntity*> cClientEntities::Of(const char* scriptName) const
{
    std::vector<cObjEntity*> out;
    for (int i = 0; i < m_nTempEntities; ++i)
        if (cObjEntity* e = GetTempEntity(i))
            if (TextEqualNoCase(e->GetReplicator()->m_scriptName, scriptName))
                out.push_back(e);
    return out;
}

// Slots can be empty, so this may be less than m_nTempEntities: five slots with two empty give 3.
int cClientEntities::Live() const
{
    int n = 0;
    for (int i = 0; i < m_nTempEntities; ++i)
        n += GetTempEntity(i) ? 1 : 0;
    return n;
}

// The room has one corner at the origin, with size along x and z and height along y, in units
// before LoadLevel's scaling.
tLevelDescription BoxRoom(float size, float height, int skyCeiling)
{
    tLevelDescription d;
    tLevelAirBox room;
    room.m_box.m_min.Set(0.0f, 0.0f, 0.0f);
    room.m_box.m_max.Set(size, height, size);
    room.m_kind = LEVEL_ROOM;
    room.m_skyCeiling = skyCeiling;
    d.m_air.push_back(room);
    d.m_light = 0;
    d.m_map = 0;
    d.m_eax = 0;
    d.m_models = 0;
    d.m_sky = skyCeiling;
    return d;
}

tLevelDescription PoolRoom()
{
    tLevelDescription d = BoxRoom(1024.0f, 512.0f, 0);
    tLevelAirBox water;
    // A pool 512 wide, centred in the 1024 room and rising 128 from its floor; its box lies inside
    // the room's box.
    water.m_box.m_min.Set(256.0f, 0.0f, 256.0f);
    water.m_box.m_max.Set(768.0f, 128.0f, 768.0f);
    water.m_kind = LEVEL_WATER;
    water.m_skyCeiling = 0;
    d.m_air.push_back(water);
    return d;
}

std::vector<int> LaneWidths()
{
    std::vector<int> widths = {2};
    // Width 4 is listed only where the processor reports AVX2, so tests looping over the result
    // skip it elsewhere.
    if (__builtin_cpu_supports("avx2"))
        widths.push_back(4);
    return widths;
}

void Free(cObjEntity* entity)
{
    if (entity)
        entity->Release();
}
} // namespace fxtest

// The window icon: the module's icon resources read by the window layer (the built one, hand-made
// files of each layout, and missing or damaged ones), and the framework's window showing the
// built icon, or none with one log line when the resource is damaged.
#include "PinLibraries.h"
#include "app/FrameWork.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Shutdown.h"
#include "foundation/file/FileManager.h"
#include "foundation/io/CmdLine.h"
#include "foundation/script/ScriptRunner.h"
#include "platform/Sync.h"
#include "platform/Win.h"
#include "render/RenderInterface.h"
#include "support/TestSupport.h"

#include "TexMaker.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                std::streamsize(bytes.size()));
}

// A TGA header by hand: no identification field unless given.
std::vector<uint8_t> Header(int type, int width, int height, int bits, int descriptor, int idLength = 0,
                            int colourMap = 0)
{
    return {uint8_t(idLength), uint8_t(colourMap), uint8_t(type), 0, 0, 0, 0, 0, 0, 0, 0, 0,
            uint8_t(width & 0xFF), uint8_t(width >> 8), uint8_t(height & 0xFF), uint8_t(height >> 8),
            uint8_t(bits), uint8_t(descriptor)};
}

std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<uint8_t> Cut(std::vector<uint8_t> a, size_t length)
{
    a.resize(length);
    return a;
}

uint32_t Pixel(SDL_Surface* surface, int x, int y)
{
    return reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surface->pixels) +
                                             size_t(y) * surface->pitch)[x];
}

HINSTANCE Module()
{
    return GetModuleHandleA(nullptr);
}
} // namespace

TEST(WindowIcon, TheBuiltIconIsThe32By32ImageTheToolDraws)
{
    SetResourceFolder(ZR_RESOURCE_FOLDER);
    HICON icon = LoadIconA(Module(), MAKEINTRESOURCEA(104));
    SetResourceFolder(nullptr);
    ASSERT_NE(icon, nullptr) << GetLastError();
    SDL_Surface* surface = GetIconSurface(icon);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->format->format, uint32_t(SDL_PIXELFORMAT_ARGB8888));
    const texmake::tImage drawn = texmake::ProgramIcon();
    ASSERT_EQ(surface->w, 32);
    ASSERT_EQ(surface->h, 32);
    int mismatches = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            mismatches += Pixel(surface, x, y) != drawn.texels[size_t(y) * 32 + size_t(x)];
    EXPECT_EQ(mismatches, 0);
    // Corners are clear; the middle is opaque.
    EXPECT_EQ(Pixel(surface, 0, 0) >> 24, 0u);
    EXPECT_EQ(Pixel(surface, 16, 16) >> 24, 255u);
}

TEST(WindowIcon, EachRowOrderAndDepthReadsTheSameTexels)
{
    // 2 x 2 texels, written B, G, R(, A); the top row is red and green, the bottom blue and white.
    const std::vector<uint8_t> top32 = {0, 0, 255, 200, 0, 255, 0, 100};
    const std::vector<uint8_t> bottom32 = {255, 0, 0, 255, 255, 255, 255, 0};
    const std::vector<uint8_t> top24 = {0, 0, 255, 0, 255, 0};
    const std::vector<uint8_t> bottom24 = {255, 0, 0, 255, 255, 255};
    struct tCase
    {
        const char* name;
        std::vector<uint8_t> file;
        uint32_t topLeft, topRight, bottomLeft, bottomRight;
    } cases[] = {
        {"bottom_up_32", Cat(Cat(Header(2, 2, 2, 32, 8), bottom32), top32), 0xC8FF0000, 0x6400FF00, 0xFF0000FF,
         0x00FFFFFF},
        {"top_down_32", Cat(Cat(Header(2, 2, 2, 32, 0x28), top32), bottom32), 0xC8FF0000, 0x6400FF00, 0xFF0000FF,
         0x00FFFFFF},
        {"bottom_up_24", Cat(Cat(Header(2, 2, 2, 24, 0), bottom24), top24), 0xFFFF0000, 0xFF00FF00, 0xFF0000FF,
         0xFFFFFFFF},
        {"with_id", Cat(Cat(Cat(Header(2, 2, 2, 24, 0x20, 3), {'a', 'b', 'c'}), top24), bottom24), 0xFFFF0000,
         0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF},
    };
    zrtest::TempDir dir;
    SetResourceFolder(dir.Path().c_str());
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriteBytes(dir.File(std::string(c.name) + ".tga"), c.file);
        SDL_Surface* surface = GetIconSurface(LoadIconA(Module(), c.name));
        ASSERT_NE(surface, nullptr) << GetLastError();
        ASSERT_EQ(surface->w, 2);
        ASSERT_EQ(surface->h, 2);
        EXPECT_EQ(Pixel(surface, 0, 0), c.topLeft);
        EXPECT_EQ(Pixel(surface, 1, 0), c.topRight);
        EXPECT_EQ(Pixel(surface, 0, 1), c.bottomLeft);
        EXPECT_EQ(Pixel(surface, 1, 1), c.bottomRight);
    }
    // A resource is read once: the same name gives the same handle.
    EXPECT_EQ(LoadIconA(Module(), "with_id"), LoadIconA(Module(), "with_id"));
    SetResourceFolder(nullptr);
}

TEST(WindowIcon, MissingOrDamagedIconsGiveNullAndTheReason)
{
    const std::vector<uint8_t> texels(32 * 32 * 4, 0x80);
    struct tCase
    {
        const char* name;
        std::vector<uint8_t> file;
    } damaged[] = {
        {"empty", {}},
        {"header_cut", Cut(Header(2, 32, 32, 32, 8), 10)},
        {"texels_cut", Cat(Header(2, 32, 32, 32, 8), std::vector<uint8_t>(texels.begin(), texels.end() - 1))},
        {"id_eats_texels", Cat(Header(2, 32, 32, 32, 8, 255), texels)},
        {"run_length", Cat(Header(10, 32, 32, 32, 8), texels)},
        {"colour_mapped", Cat(Header(1, 32, 32, 8, 0, 0, 1), texels)},
        {"sixteen_bits", Cat(Header(2, 32, 32, 16, 0), texels)},
        {"zero_width", Cat(Header(2, 0, 32, 32, 8), texels)},
        {"huge", Cat(Header(2, 65535, 65535, 32, 8), texels)},
        {"side_257", Cat(Header(2, 257, 1, 32, 8), std::vector<uint8_t>(257 * 4, 1))},
        {"right_to_left", Cat(Header(2, 32, 32, 32, 0x18), texels)},
        {"oversized_file", Cat(Header(2, 2, 2, 32, 8), std::vector<uint8_t>(300000, 7))},
    };
    zrtest::TempDir dir;
    SetResourceFolder(dir.Path().c_str());
    for (const tCase& c : damaged)
    {
        SCOPED_TRACE(c.name);
        WriteBytes(dir.File(std::string(c.name) + ".tga"), c.file);
        SetLastError(0);
        EXPECT_EQ(LoadIconA(Module(), c.name), nullptr);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA));
    }
    // A folder of the resource's name is no file.
    std::filesystem::create_directories(dir.File("icon7.tga"));
    EXPECT_EQ(LoadIconA(Module(), MAKEINTRESOURCEA(7)), nullptr);
    struct tMissing
    {
        HINSTANCE instance;
        const char* name;
    } missing[] = {
        {Module(), MAKEINTRESOURCEA(104)}, // nothing in this folder
        {Module(), "absent"},
        {nullptr, IDI_APPLICATION},        // no system icons
        {Module(), "../empty"},            // names never leave the folder
        {Module(), "sub/empty"},
        {Module(), ""},
    };
    for (const tMissing& m : missing)
    {
        SetLastError(0);
        EXPECT_EQ(LoadIconA(m.instance, m.name), nullptr);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_NAME_NOT_FOUND));
    }
    SetResourceFolder(nullptr);
    // Nothing else is an icon.
    int notAnIcon = 0;
    EXPECT_EQ(GetIconSurface(reinterpret_cast<HICON>(&notAnIcon)), nullptr);
    EXPECT_EQ(GetIconSurface(nullptr), nullptr);
}

namespace
{
// A framework with a window class of its own, so each case registers its class with its icon.
class cIconFrameWork : public cFrameWork
{
public:
    explicit cIconFrameWork(const char* className) : m_className(className) {}
    const char* GetClassName() override { return m_className; }

private:
    const char* m_className;
};

// The framework started as the entry routine starts it ("-nointro", the demo data), with the
// module's resources in the given folder; answers the window's icon and what was logged.
HICON StartFrameWork(const char* className, const std::string& resources, std::string* log)
{
    zrtest::TempDir dir;
    SetLogFileName(dir.File("debug.log").c_str());
    cFileManager* files = new cFileManager(".zip", 2, ".kelto");
    files->AddHomeDirectory(ZR_DEMO_DATA);
    g_fileManager = files;
    SetScriptFileReader(ReadGameFile);
    CmdInit("-nointro");
    SetResourceFolder(resources.c_str());
    InitRenderInterface();
    HICON icon = nullptr;
    {
        cIconFrameWork app(className);
        app.InitApp(Module(), nullptr, "", SW_SHOW, 0);
        zrtest::PinLoadedLibraries();
        icon = GetWindowIcon(g_hWnd);
        app.Done();
    }
    UnregisterClassA(className, Module());
    RunShutdownProcedures();
    SetResourceFolder(nullptr);
    SetScriptFileReader(nullptr);
    g_fileManager = nullptr;
    delete files;
    SetLogFileName("/dev/null");
    *log = zrtest::ReadFileText(dir.File("debug.log"));
    return icon;
}
} // namespace

TEST(WindowIcon, TheFrameWorkWindowShowsTheIconOrNoneWithOneLine)
{
    ASSERT_TRUE(InitPlatformVideo());
    {
        std::string log;
        HICON icon = StartFrameWork("ZR_ICON_GOOD", ZR_RESOURCE_FOLDER, &log);
        ASSERT_NE(icon, nullptr) << log;
        SDL_Surface* surface = GetIconSurface(icon);
        ASSERT_NE(surface, nullptr);
        EXPECT_EQ(surface->w, 32);
        EXPECT_EQ(surface->h, 32);
        EXPECT_EQ(log.find("No window icon"), std::string::npos) << log;
    }
    {
        zrtest::TempDir resources;
        WriteBytes(resources.File("icon104.tga"), Header(2, 32, 32, 32, 8)); // no texels
        std::string log;
        EXPECT_EQ(StartFrameWork("ZR_ICON_DAMAGED", resources.Path(), &log), nullptr);
        const std::string line = "[APP     ] No window icon (resource 104 in '" + resources.Path() + "', error 13)\n";
        EXPECT_NE(log.find(line), std::string::npos) << log;
        // The start went on: the renderer and the shaders came after it.
        EXPECT_NE(log.find("Loading shaders : '"), std::string::npos) << log;
    }
}

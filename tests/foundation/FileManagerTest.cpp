// The file manager on a temporary install: two homes, each with loose files, zips made by
// Debian's zip and a pack made by the pack writer, holding the same names. Opens follow the
// precedence (loose, zip, pack within a home; first home first), names work in any case and with
// either slash, the "-files" report lists used then unused files, and written files go to the
// user folder, never into the (read-only) install tree.
#include "foundation/file/FileManager.h"

#include "FileTestHelpers.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/DiskFile.h"
#include "foundation/file/MemFile.h"
#include "foundation/file/PackWriter.h"
#include "foundation/io/CmdLine.h"
#include "foundation/script/ScriptRunner.h"
#include "platform/Path.h"
#include "support/TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <lua.hpp>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace filetest;
namespace fs = std::filesystem;

namespace
{
// Zips the files (relative name, text) with Debian's zip into zipPath.
void MakeToolZip(const std::string& zipPath,
                 const std::vector<std::pair<std::string, std::string>>& files)
{
    zrtest::TempDir stage;
    std::string list;
    for (const auto& f : files)
    {
        MakeFile(stage.File(f.first), f.second);
        list += ' ';
        list += Quote(f.first);
    }
    fs::create_directories(fs::path(zipPath).parent_path());
    ASSERT_EQ(Shell(stage.Path(), "zip -q -D -9 " + Quote(zipPath) + list), 0);
}

void MakePack(const std::string& packPath,
              const std::vector<std::pair<std::string, std::string>>& files)
{
    fs::create_directories(fs::path(packPath).parent_path());
    cPackWriter writer;
    ASSERT_EQ(writer.Create(packPath.c_str(), 3), 1);
    for (const auto& f : files)
        ASSERT_EQ(writer.AddStored(f.first.c_str(), f.second.data(), f.second.size()), 1);
    ASSERT_EQ(writer.Finish(), 1);
}

std::string OpenText(cFileManager& manager, const char* name, bool* fromDisk = nullptr)
{
    std::unique_ptr<cFile> file(manager.Open(name));
    if (!file)
        return "<none>";
    if (fromDisk)
        *fromDisk = dynamic_cast<cDiskFile*>(file.get()) != nullptr;
    return ReadAll(file.get());
}

class FileManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!HaveTool("zip"))
            GTEST_SKIP() << "zip missing";
        m_home1 = m_dir.File("Install/Data");
        m_home2 = m_dir.File("Extra");
        MakeFile(m_home1 + "/BSP/A.BSP", "loose a");
        MakeFile(m_home1 + "/Sounds/loose.wav", "w");
        // The zips in reverse order of their names, so that only sorting puts a.zip first.
        MakeToolZip(
            m_home1 + "/b.zip",
            {{"textures/x.tga", "zip b x"}, {"sounds/b.wav", "w"}, {"only/zipb.txt", "zip b"}});
        MakeToolZip(m_home1 + "/a.zip", {{"bsp/a.bsp", "zip a"},
                                         {"textures/x.tga", "zip a x"},
                                         {"only/inzip.txt", "zip a only"}});
        MakePack(m_home1 + "/Packs/p.kelto", {{"bsp/a.bsp", "pack a"},
                                              {"textures/x.tga", "pack x"},
                                              {"only/inzip.txt", "pack inzip"},
                                              {"only/inpack.txt", "pack only"},
                                              {"sounds/p.wav", "w"}});
        MakeFile(m_home2 + "/only/inhome2.txt", "home 2 loose");
        MakeFile(m_home2 + "/only/inpack.txt", "home 2 loose inpack");
        MakeToolZip(m_home2 + "/c.zip",
                    {{"textures/x.tga", "home 2 x"}, {"only/zip2.txt", "home 2 zip"}});
    }

    zrtest::TempDir m_dir;
    std::string m_home1;
    std::string m_home2;
};
} // namespace

TEST_F(FileManagerTest, PrecedenceAcrossKindsAndHomes)
{
    cLogRecorder log;
    cFileManager manager(".zip", 2, ".kelto");
    manager.AddHomeDirectory((m_home1 + "/").c_str());
    manager.AddHomeDirectory(m_home2.c_str());
    EXPECT_TRUE(log.Has("Home Path = '" + m_home1 + "/'\n"));
    EXPECT_TRUE(log.HasPart("Archive '" + m_home1 + "/a.zip' added (3 files)"));
    // Home 1: folder, a.zip, b.zip, the pack; home 2: folder, c.zip.
    ASSERT_EQ(manager.GetArchiveCount(), 6);
    EXPECT_EQ(std::string(manager.GetArchive(1)->GetPath()), m_home1 + "/a.zip");
    EXPECT_EQ(std::string(manager.GetArchive(2)->GetPath()), m_home1 + "/b.zip");
    EXPECT_EQ(std::string(manager.GetArchive(3)->GetPath()), m_home1 + "/Packs/p.kelto");

    struct tCase
    {
        const char* m_name;
        const char* m_text;
        bool m_disk;
    };
    const tCase cases[] = {
        {"bsp/a.bsp", "loose a", true}, // loose over zip over pack
        {"BSP\\A.BSP", "loose a", true},
        {"Bsp/a.Bsp", "loose a", true},
        {"textures\\X.TGA", "zip a x", false}, // a.zip before b.zip, both before the pack
        {"only/zipb.txt", "zip b", false},
        {"only/inzip.txt", "zip a only", false}, // zip over pack
        {"only/inpack.txt", "pack only", false}, // first home's pack over second home's loose
        {"only/inhome2.txt", "home 2 loose", true},
        {"ONLY/ZIP2.TXT", "home 2 zip", false},
    };
    for (const tCase& c : cases)
    {
        bool disk = false;
        EXPECT_EQ(OpenText(manager, c.m_name, &disk), c.m_text) << c.m_name;
        EXPECT_EQ(disk, c.m_disk) << c.m_name;
    }
    log.Clear();
    EXPECT_EQ(manager.Open(".\\Bsp\\a.bsp"), nullptr);
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"file '.\\Bsp\\a.bsp' not found\n"}));
    EXPECT_EQ(manager.Open("..\\Data\\BSP\\A.BSP"), nullptr);
    EXPECT_EQ(manager.Open((m_home1 + "/BSP/A.BSP").c_str()), nullptr);
    EXPECT_EQ(manager.Open(nullptr), nullptr);

    // Whole names are exact; the pattern search is by substring.
    EXPECT_EQ(manager.Exists("textures/x.tga"), 1);
    EXPECT_EQ(manager.Exists("x.tga"), 0);
    EXPECT_EQ(manager.Exists("only/inhome2.txt"), 1);
    EXPECT_EQ(manager.Exists("only"), 0);
    EXPECT_STREQ(manager.FindFirst("x.tga"), "TEXTURES\\X.TGA");
}

TEST_F(FileManagerTest, PatternSearchVisitsEveryArchiveInOrder)
{
    cFileManager manager(".zip", 2, ".kelto");
    manager.AddHomeDirectory(m_home1.c_str());
    manager.AddHomeDirectory(m_home2.c_str());
    std::vector<std::string> found;
    for (const char* name = manager.FindFirst(".wav"); name; name = manager.FindNext())
        found.push_back(name);
    EXPECT_EQ(found,
              (std::vector<std::string>{"SOUNDS\\LOOSE.WAV", "SOUNDS\\B.WAV", "SOUNDS\\P.WAV"}));
    EXPECT_EQ(manager.FindNext(), nullptr);
    found.clear();
    for (const char* name = manager.FindFirst("textures/x"); name; name = manager.FindNext())
        found.push_back(name);
    EXPECT_EQ(found, std::vector<std::string>(4, "TEXTURES\\X.TGA")); // once per archive
    EXPECT_EQ(manager.FindFirst(std::string(300, 'x').c_str()), nullptr);
}

TEST_F(FileManagerTest, FilesReportListsUsedThenUnused)
{
    cLogRecorder log;
    {
        cFileManager manager(".zip", 2, ".kelto");
        manager.AddHomeDirectory(m_home2.c_str());
        manager.SetTraceState(1);
        delete manager.Open("only/inhome2.txt");
        delete manager.Open("textures/x.tga");
        log.Clear();
    }
    const std::vector<std::string> expected = {
        "Used Files ................................\n",
        "Archive : " + m_home2 + "\n",
        "ONLY\\INHOME2.TXT\n",
        "Archive : " + m_home2 + "/c.zip\n",
        "TEXTURES\\X.TGA\n",
        "UnUsed Files ................................\n",
        "Archive : " + m_home2 + "\n",
        "C.ZIP\n",
        "ONLY\\INPACK.TXT\n",
        "Archive : " + m_home2 + "/c.zip\n",
        "ONLY\\ZIP2.TXT\n",
    };
    EXPECT_EQ(log.Lines(), expected);

    log.Clear();
    {
        cFileManager manager(".zip", 2, ".kelto");
        manager.AddHomeDirectory(m_home2.c_str());
        delete manager.Open("only/inhome2.txt");
        log.Clear();
    }
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(FileManagerTest, AnyNameHoldingTheExtensionIsTakenAndLogged)
{
    MakeFile(m_home2 + "/notes.zip.txt", "not a zip at all\n");
    cLogRecorder log;
    cFileManager manager(".zip", 2, ".kelto");
    manager.AddHomeDirectory(m_home2.c_str());
    ASSERT_EQ(manager.GetArchiveCount(), 3);
    EXPECT_EQ(manager.GetArchive(2)->GetEntryCount(), 0);
    EXPECT_TRUE(log.HasPart("Archive '" + m_home2 + "/notes.zip.txt' added (0 files)"));
    // A home that does not exist is an empty folder archive.
    manager.AddHomeDirectory(m_dir.File("nowhere").c_str());
    EXPECT_EQ(manager.GetArchiveCount(), 4);
}

TEST(FileManager, PathBuilders)
{
    struct tCase
    {
        const char* m_home;
        const char* m_name;
        const char* m_full;
        const char* m_install;
    };
    const tCase cases[] = {
        {"C:\\Game\\Data\\", "Save\\a.cfg", "C:\\Game\\Data\\Save\\a.cfg", "C:\\Game\\Save\\a.cfg"},
        {"c:\\game\\Data\\", "Save", "c:\\game\\Data\\Save", "c:\\game\\Save"},
        // The first "\DATA" is no longer taken for the data folder.
        {"D:\\DATABASE\\Game\\Data\\", "Save", "D:\\DATABASE\\Game\\Data\\Save",
         "D:\\DATABASE\\Game\\Save"},
        {"/opt/zr\\Data\\", "save\\", "/opt/zr\\Data\\save\\", "/opt/zr\\save\\"},
        {"/opt/zr/data", "Cfg\\render.cfg", "/opt/zr/data\\Cfg\\render.cfg",
         "/opt/zr\\Cfg\\render.cfg"},
        {"/srv/content/", "Save", "/srv/content/Save", "/srv/content\\Save"},
        {".\\..\\Data\\", "Save", ".\\..\\Data\\Save", ".\\..\\Save"},
    };
    for (const tCase& c : cases)
    {
        cFileManager manager(".zip", 2, ".kelto");
        manager.AddHomeDirectory(c.m_home);
        EXPECT_STREQ(manager.GetFullPath(c.m_name), c.m_full) << c.m_home;
        EXPECT_STREQ(manager.GetInstallPath(c.m_name), c.m_install) << c.m_home;
    }
    cFileManager empty(".zip", 2, ".kelto");
    EXPECT_STREQ(empty.GetFullPath("Save"), "Save");
    // A result that does not fit is empty, never cut.
    cFileManager manager(".zip", 2, ".kelto");
    manager.AddHomeDirectory("/data/");
    EXPECT_STREQ(manager.GetFullPath(std::string(300, 'n').c_str()), "");
}

TEST(FileManager, CreateFileNameTakesTheNextNumber)
{
    zrtest::TempDir dir;
    cFileManager manager(".zip", 2, ".kelto");
    EXPECT_STREQ(manager.CreateFileName(dir.Path().c_str(), "save", "profile"), "save1.profile");
    for (const char* name : {"save1.profile", "save7.profile", "other3.txt", "x.profile",
                             "saveabc.profile", "save99999999999999.profile", "SAVE5.PROFILE"})
        WriteBytes(dir.File(name), "p");
    // The stem is not compared: any name with the extension counts, numbers that overflow do not.
    WriteBytes(dir.File("best12.profile"), "p");
    EXPECT_STREQ(manager.CreateFileName(dir.Path().c_str(), "save", "profile"), "save13.profile");
    EXPECT_STREQ(manager.CreateFileName(dir.File("missing").c_str(), "save", "profile"),
                 "save1.profile");
}

// InitFileManager: the user folder is the first home and the place for written files; the
// install tree stays read-only; the script and command-line readers go through the manager.
TEST_F(FileManagerTest, UserFolderTakesWrittenFilesAndReadersUseTheManager)
{
    const char* oldXdg = getenv("XDG_DATA_HOME");
    const std::string savedXdg = oldXdg ? oldXdg : "";
    setenv("XDG_DATA_HOME", m_dir.File("xdg").c_str(), 1);

    MakeFile(m_home1 + "/Cfg/render.cfg", "installed = 1\n");
    MakeFile(m_dir.File("Install/Movies/intro.bik"), "movie");
    MakeToolZip(m_home1 + "/scripts.zip", {{"Script/hello.lua", "greeting = 'hello from a zip'\n"},
                                           {"Cfg/args.txt", "-map level1 +path \"a b\""}});
    // The install tree is read-only from here on.
    for (const auto& entry : fs::recursive_directory_iterator(m_dir.File("Install")))
        fs::permissions(entry.path(),
                        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);

    InitFileManager(".zip", 2);
    ASSERT_NE(g_fileManager, nullptr);
    g_fileManager->AddHomeDirectory((m_dir.File("Install") + "\\Data\\").c_str());
    const std::string user = m_dir.File("xdg") + "/zr";
    EXPECT_STREQ(g_fileManager->GetUserFolder(), user.c_str());
    EXPECT_TRUE(fs::is_directory(user + "/Data"));
    EXPECT_EQ(std::string(g_fileManager->GetArchive(0)->GetPath()), user + "\\Data\\");

    // Folders to create and files to write land in the user folder.
    EXPECT_EQ(std::string(g_fileManager->GetInstallPath("Save")), user + "\\Save");
    EXPECT_EQ(std::string(g_fileManager->GetInstallPath("Data\\Library")),
              user + "\\Data\\Library");
    const std::string written = g_fileManager->GetInstallPath("Data\\Cfg\\render.cfg");
    EXPECT_EQ(written, user + "\\Data\\Cfg\\render.cfg");
    EXPECT_EQ(std::string(g_fileManager->GetFullPath("Cfg\\new.cfg")),
              user + "\\Data\\Cfg\\new.cfg");
    // Written files never go to the install tree, even where it has a copy; reading paths
    // answer the installed file when the user has none.
    EXPECT_EQ(std::string(g_fileManager->GetInstallPath("Movies\\intro.bik")),
              user + "\\Movies\\intro.bik");
    EXPECT_EQ(std::string(g_fileManager->GetInstallReadPath("Movies\\intro.bik")),
              m_dir.File("Install") + "\\Movies\\intro.bik");
    EXPECT_EQ(std::string(g_fileManager->GetInstallReadPath("Save")), user + "\\Save");
    EXPECT_EQ(std::string(g_fileManager->GetFullPath("BSP\\A.BSP")),
              m_dir.File("Install") + "\\Data\\BSP\\A.BSP");

    // What the game writes in the user folder is read before the installed copy (next start).
    FILE* out = PathOpen(written.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    fputs("written = 1\n", out);
    fclose(out);
    DoneFileManager();
    InitFileManager(".zip", 2);
    g_fileManager->AddHomeDirectory((m_dir.File("Install") + "\\Data\\").c_str());
    EXPECT_EQ(OpenText(*g_fileManager, "cfg/render.cfg"), "written = 1\n");
    EXPECT_EQ(std::string(g_fileManager->GetInstallReadPath("Data\\Cfg\\render.cfg")), written);

    // The readers: a Lua script and a command-line file out of a zip.
    size_t size = 0;
    char* text = ReadGameFile("script\\hello.lua", &size);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(size, strlen("greeting = 'hello from a zip'\n"));
    EXPECT_EQ(text[size], 0);
    SFREE(text);
    EXPECT_EQ(ReadGameFile("missing.lua", &size), nullptr);
    lua_State* L = luaL_newstate();
    EXPECT_EQ(ExecuteScript(L, "Script/hello.lua"), 1);
    lua_getglobal(L, "greeting");
    EXPECT_STREQ(lua_tostring(L, -1), "hello from a zip");
    lua_close(L);
    cCmdLine line;
    EXPECT_EQ(line.ReadFromFile("cfg\\args.txt"), 1);
    EXPECT_EQ(line.Count(), 4);
    EXPECT_STREQ(line.Get(3), "a b");

    DoneFileManager();
    EXPECT_EQ(g_fileManager, nullptr);
    EXPECT_EQ(line.ReadFromFile("cfg\\args.txt"), 0); // no manager, no reader

    for (const auto& entry : fs::recursive_directory_iterator(m_dir.File("Install")))
        fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
    fs::permissions(m_dir.File("Install"), fs::perms::owner_write, fs::perm_options::add);
    if (oldXdg)
        setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

TEST_F(FileManagerTest, PrecompiledScriptsAreRefusedFromEveryKindOfArchive)
{
    const std::string chunk = LuacChunk("PWNED = 1\n");
    if (chunk.empty())
        GTEST_SKIP() << "luac5.1 missing";
    SetLogFileName(m_dir.File("debug.log").c_str());
    MakeFile(m_home1 + "/Script/loose.lua", chunk);
    MakeToolZip(m_home1 + "/scripts.zip",
                {{"Script/zipped.lua", chunk}, {"Script/text.lua", "TEXT = 1\n"}});
    MakePack(m_home1 + "/Packs/scripts.kelto", {{"Script/packed.lua", chunk}});
    cFileManager manager(".zip", 2, ".kelto");
    manager.AddHomeDirectory((m_home1 + "/").c_str());
    cFileManager* const saved = g_fileManager;
    g_fileManager = &manager;
    SetScriptFileReader(ReadGameFile);
    for (const char* name : {"Script/loose.lua", "script\\zipped.lua", "SCRIPT/PACKED.LUA"})
    {
        SCOPED_TRACE(name);
        size_t size = 0;
        char* bytes = ReadGameFile(name, &size);
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(std::string(bytes, size), chunk); // handed out whole, then refused
        SFREE(bytes);
        lua_State* L = luaL_newstate();
        SetBackTraceCapture(0);
        EXPECT_THROW(ExecuteScript(L, name), cBackTraceException);
        EXPECT_NE(std::string(GetBackTraceText()).find("Syntax error during pre-compilation"),
                  std::string::npos);
        SetBackTraceCapture(0);
        lua_getglobal(L, "PWNED");
        EXPECT_TRUE(lua_isnil(L, -1));
        lua_close(L);
    }
    lua_State* L = luaL_newstate();
    EXPECT_EQ(ExecuteScript(L, "Script/text.lua"), 1);
    lua_getglobal(L, "TEXT");
    EXPECT_EQ(lua_tointeger(L, -1), 1);
    lua_close(L);
    SetScriptFileReader(nullptr);
    g_fileManager = saved;
}

TEST(FileManager, UserFolderAddedLateStillComesFirst)
{
    zrtest::TempDir dir;
    MakeFile(dir.File("install/Data/a.txt"), "install");
    MakeFile(dir.File("user/Data/a.txt"), "user");
    cFileManager manager(".zip", 2, ".kelto");
    manager.AddHomeDirectory(dir.File("install/Data").c_str());
    manager.SetUserFolder(dir.File("user").c_str());
    EXPECT_EQ(OpenText(manager, "a.txt"), "user");
    EXPECT_EQ(std::string(manager.GetFirstHome()), dir.File("user") + "\\Data\\");
    EXPECT_EQ(std::string(manager.GetInstallPath("Save")), dir.File("user") + "\\Save");
}

#pragma once
// The set-up the game application's benchmarks share: the built demo data behind a first home
// that holds a 640 x 480 windowed render.cfg, the platform video, the file manager and the
// script reader, the render interface, and (for the game's own benchmarks) the lists the game
// server and client need: model cache, entity classes, world model and sound name lists, game
// data. Made once per program on first use; the command line is set by each benchmark.
// Needs ZR_DEMO_DATA and ZR_RESOURCE_FOLDER from the benchmark's build.
#include "entity/EntityReplicator.h"
#include "entity/ObjManager.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Shutdown.h"
#include "foundation/file/FileManager.h"
#include "foundation/script/ScriptRunner.h"
#include "game/WorldLists.h"
#include "model/ModelData.h"
#include "objects/GameData.h"
#include "platform/d3d8/D3D8.h"
#include "render/RenderInterface.h"
#include "world/bsp/BspTree.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace benchapp
{
class cDemoData
{
public:
    // name: the scratch home's name; game: also the game's lists.
    cDemoData(const char* name, bool game)
    {
        m_home = (std::filesystem::temp_directory_path() /
                  (std::string(name) + "_" + std::to_string(getpid())))
                     .string();
        std::filesystem::create_directories(m_home + "/Cfg");
        std::ofstream(m_home + "/Cfg/render.cfg") << "WINDOWED = 1\nWIDTH = 640\nHEIGHT = 480\n";
        SetLogFileName("/dev/null");
        InitPlatformVideo();
        SetResourceFolder(ZR_RESOURCE_FOLDER);
        m_files = new cFileManager(".zip", 2, ".kelto");
        m_files->AddHomeDirectory(m_home.c_str());
        m_files->AddHomeDirectory(ZR_DEMO_DATA);
        g_fileManager = m_files;
        SetScriptFileReader(ReadGameFile);
        if (game)
            InitModelCache();
        if (game)
            RegisterEntityClasses();
        InitRenderInterface();
        if (!game)
            return;
        InstallBspEntityServices();
        BuildWorldModelList();
        CreateSoundNameList();
        AddShutdownProcedure(DeleteSoundNameList, "DeleteSoundNameList");
        InitGameData();
    }
    ~cDemoData()
    {
        RunShutdownProcedures();
        SetScriptFileReader(nullptr);
        g_fileManager = nullptr;
        delete m_files;
        std::error_code ec;
        std::filesystem::remove_all(m_home, ec);
    }
    cDemoData(const cDemoData&) = delete;
    cDemoData& operator=(const cDemoData&) = delete;

private:
    std::string m_home;
    cFileManager* m_files;
};
} // namespace benchapp

#pragma once
// Helpers of the game data, world list and level loading tests: a file manager over a folder of
// the test's own, and a capture of the log.

#include "foundation/debug/Log.h"
#include "foundation/file/FileManager.h"
#include "foundation/script/ScriptRunner.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <memory>
#include <string>

namespace worldtest
{
// The data home of a test: g_fileManager reads the folder (a temporary one unless given) and
// scripts are read through it, for the scope.
class cDataHome
{
public:
    cDataHome() : m_saved(g_fileManager) {}
    explicit cDataHome(const std::string& folder) : m_folder(folder), m_saved(g_fileManager)
    {
        Rescan();
    }
    ~cDataHome()
    {
        g_fileManager = m_saved;
        m_manager.reset();
        SetScriptFileReader(m_saved ? ReadGameFile : nullptr);
    }
    cDataHome(const cDataHome&) = delete;
    cDataHome& operator=(const cDataHome&) = delete;

    const std::string& Path() const { return m_folder.empty() ? m_dir.Path() : m_folder; }
    std::string File(const std::string& relative) const { return Path() + "/" + relative; }
    // Writes a file below the home (slashes make folders).
    void Write(const std::string& relative, const std::string& bytes) const
    {
        zrtest::WriteFileText(File(relative), bytes);
    }
    // A new manager that sees every file written so far.
    void Rescan()
    {
        g_fileManager = m_saved;
        m_manager = std::make_unique<cFileManager>(".zip", 2, ".kelto");
        m_manager->AddHomeDirectory(Path().c_str());
        g_fileManager = m_manager.get();
        SetScriptFileReader(ReadGameFile);
    }

private:
    zrtest::TempDir m_dir;
    std::string m_folder;
    std::unique_ptr<cFileManager> m_manager;
    cFileManager* m_saved;
};

// Every log line of the scope (without the channel prefix), in order.
class cLog
{
public:
    cLog()
    {
        Text().clear();
        SetLogHook(Hook);
    }
    ~cLog() { SetLogHook(nullptr); }
    cLog(const cLog&) = delete;
    cLog& operator=(const cLog&) = delete;

    static std::string& Text()
    {
        static std::string s_text;
        return s_text;
    }
    bool Has(const std::string& line) const { return Text().find(line) != std::string::npos; }
    void Clear() { Text().clear(); }

private:
    static int Hook(const char* line)
    {
        Text() += line;
        return 1;
    }
};
} // namespace worldtest

#pragma once
// Shared by the fuzz targets that read files: a private folder, made at the first use with the
// files given and removed at exit, as the home of a file manager installed as g_fileManager; a
// file of it rewritten for each input; and the copy of a text a game-file reader hands out.
#include "foundation/debug/Memory.h"
#include "foundation/file/FileManager.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace fuzzfiles
{
inline std::string& FolderPath()
{
    static std::string folder;
    return folder;
}

inline void RemoveFolder()
{
    std::error_code ec;
    std::filesystem::remove_all(FolderPath(), ec);
}

// The folder's path below a relative name with '/' separators.
inline std::string PathOf(const std::string& relative)
{
    return FolderPath() + "/" + relative;
}

inline void WriteFile(const std::string& relative, const void* bytes, size_t size)
{
    const std::filesystem::path file = PathOf(relative);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(static_cast<const char*>(bytes), std::streamsize(size));
}

// Makes the folder with the files (relative name, bytes) and the file manager over it, once:
// the manager lists a home's files when it is made, so every file must be there by then.
inline void StartFileManager(const std::vector<std::pair<std::string, std::string>>& files)
{
    if (!FolderPath().empty())
        return;
    std::string pattern = (std::filesystem::temp_directory_path() / "zrfuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        abort();
    FolderPath() = pattern;
    atexit(RemoveFolder);
    for (const auto& [relative, bytes] : files)
        WriteFile(relative, bytes.data(), bytes.size());
    g_fileManager = new cFileManager(".zip", 2, ".kelto");
    g_fileManager->AddHomeDirectory(FolderPath().c_str());
}

// A terminated copy of the text from the accounted allocator, as a game-file reader returns it.
inline char* CopyForReader(const std::string& text, size_t* size)
{
    char* copy =
        static_cast<char*>(safe_malloc(text.size() + 1, __FILE__, __LINE__, "CopyForReader"));
    memcpy(copy, text.data(), text.size());
    copy[text.size()] = 0;
    *size = text.size();
    return copy;
}
} // namespace fuzzfiles

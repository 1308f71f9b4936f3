#pragma once
// What the interface toolkit's file fuzz targets share: quiet log channels, a private temporary
// folder as the file manager's only home, and the one input file there that each run rewrites.
#include "foundation/debug/Log.h"
#include "foundation/file/FileManager.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

// Sets the file manager up once; answers the path of "input.txt" in the folder.
inline const std::string& UiFuzzInputPath()
{
    static const std::string path = []
    {
        for (int channel : {LOG_SYSTEM, LOG_PAK, LOG_DATA, LOG_APP})
        {
            AddChannel(channel, "FUZZ");
            OpenChannel(channel, 0);
        }
        char folder[] = "/tmp/zr_fuzz_ui_XXXXXX";
        if (!mkdtemp(folder))
            abort();
        // The file is there before the folder becomes a home: the manager lists it then.
        const std::string file = std::string(folder) + "/input.txt";
        FILE* f = fopen(file.c_str(), "wb");
        if (!f)
            abort();
        fclose(f);
        g_fileManager = new cFileManager(".zip", 2, ".kelto");
        g_fileManager->AddHomeDirectory(folder);
        return file;
    }();
    return path;
}

// Writes the bytes as the input file (an empty file for none).
inline void UiFuzzWriteInput(const uint8_t* data, size_t size)
{
    FILE* f = fopen(UiFuzzInputPath().c_str(), "wb");
    if (!f)
        abort();
    if (size)
        fwrite(data, 1, size, f);
    fclose(f);
}

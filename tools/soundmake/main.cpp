// soundmake: writes the demo sounds, the music stream and the environment script.
//
//     soundmake OUTPUT_FOLDER      every file under the folder (e.g. <build>/data)

#include "SoundMaker.h"

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    setlocale(LC_ALL, "C");
    if (argc != 2)
    {
        fprintf(stderr, "usage: soundmake OUTPUT_FOLDER\n");
        return 2;
    }
    for (const tMadeFile& file : soundmake::MakeAll())
    {
        std::string relative = file.m_name;
        for (char& c : relative)
            if (c == '\\')
                c = '/';
        const std::filesystem::path path = std::filesystem::path(argv[1]) / relative;
        std::error_code ec;
        std::filesystem::create_directories(path.parent_path(), ec);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(file.m_bytes.data(), std::streamsize(file.m_bytes.size()));
        if (!out)
        {
            fprintf(stderr, "soundmake: cannot write %s\n", path.string().c_str());
            return 1;
        }
    }
    return 0;
}

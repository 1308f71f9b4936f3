// modelbuild <data folder>: writes the demo models, their animation sets (both forms) and their
// model scripts, and the characters' models and animations, below the folder, the same bytes on
// every run.
#include "ModelBuilder.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: modelbuild <data folder>\n");
        return 2;
    }
    try
    {
        auto files = modelbuild::DemoFiles();
        for (auto& file : modelbuild::CharacterFiles())
            files.push_back(std::move(file));
        for (auto& file : modelbuild::WeaponFiles())
            files.push_back(std::move(file));
        for (auto& file : modelbuild::ExplosiveFiles())
            files.push_back(std::move(file));
        for (auto& file : modelbuild::MenuFiles())
            files.push_back(std::move(file));
        for (const auto& [path, bytes] : files)
        {
            const std::filesystem::path target = std::filesystem::path(argv[1]) / path;
            std::filesystem::create_directories(target.parent_path());
            std::ofstream out(target, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), std::streamsize(bytes.size()));
            if (!out)
            {
                fprintf(stderr, "modelbuild: cannot write %s\n", target.c_str());
                return 1;
            }
        }
    }
    catch (const std::exception& e)
    {
        fprintf(stderr, "modelbuild: %s\n", e.what());
        return 1;
    }
    return 0;
}

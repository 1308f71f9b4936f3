// moviemake [-test] FOLDER: writes the demo intro movies (or, with -test, the players' test
// clips) into FOLDER (made when missing).
#include "MovieMaker.h"

#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    const bool test = argc == 3 && std::string(argv[1]) == "-test";
    if (argc != 2 && !test)
    {
        fprintf(stderr, "usage: moviemake [-test] FOLDER\n");
        return 2;
    }
    const char* folder = argv[argc - 1];
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::string error;
    if (!(test ? WriteTestMovies(folder, &error) : WriteDemoMovies(folder, &error)))
    {
        fprintf(stderr, "moviemake: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

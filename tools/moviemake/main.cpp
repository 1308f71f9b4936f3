// moviemake FOLDER: writes the demo intro movies into FOLDER (made when missing).
#include "MovieMaker.h"

#include <cstdio>
#include <filesystem>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: moviemake FOLDER\n");
        return 2;
    }
    std::error_code ec;
    std::filesystem::create_directories(argv[1], ec);
    std::string error;
    if (!WriteDemoMovies(argv[1], &error))
    {
        fprintf(stderr, "moviemake: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

// texmake: writes the demo textures, or the TGA reader's test variants.
//
//     texmake OUTPUT_FOLDER              "Textures/..." under the folder (e.g. <build>/data), the
//                                        HUD's under "Textures/Hud/", the menus' skin under
//                                        "Textures/Menu/"
//     texmake --variants OUTPUT_FOLDER   the test variants straight into the folder
//     texmake --icons OUTPUT_FOLDER      the program's icon resources straight into the folder
//     texmake --ui OUTPUT_FOLDER         the interface toolkit's gallery skin, "Textures/UiTest/..."
//     texmake --legacy OUTPUT_FOLDER     the older dialog set's pictures, "Textures/Legacy/..."

#include "TexMaker.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc == 2)
        return texmake::WriteAll(argv[1], texmake::DemoTextures()) &&
                       texmake::WriteAll(argv[1], texmake::HudTextures()) &&
                       texmake::WriteAll(argv[1], texmake::MenuTextures())
                   ? 0
                   : 1;
    if (argc == 3 && strcmp(argv[1], "--variants") == 0)
        return texmake::WriteAll(argv[2], texmake::TestVariants()) ? 0 : 1;
    if (argc == 3 && strcmp(argv[1], "--icons") == 0)
        return texmake::WriteAll(argv[2], texmake::ProgramIcons()) ? 0 : 1;
    if (argc == 3 && strcmp(argv[1], "--ui") == 0)
        return texmake::WriteAll(argv[2], texmake::UiTestTextures()) ? 0 : 1;
    if (argc == 3 && strcmp(argv[1], "--legacy") == 0)
        return texmake::WriteAll(argv[2], texmake::LegacyTextures()) ? 0 : 1;
    fprintf(stderr, "usage: texmake [--variants | --icons | --ui | --legacy] OUTPUT_FOLDER\n");
    return 2;
}

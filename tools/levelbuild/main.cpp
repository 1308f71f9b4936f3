// levelbuild: writes a level file from a description of box rooms and corridors.
//
//     levelbuild DESCRIPTION OUTPUT.bsp     build from a description file
//     levelbuild --without CLASS[,CLASS...] DESCRIPTION OUTPUT.bsp
//                                           the same without the entities of those classes
//     levelbuild --grid R OUTPUT.bsp        R x R rooms joined by corridors

#include "LevelBuilder.h"
#include "world/path/PathGridBuilder.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
int Usage()
{
    fprintf(stderr,
            "usage: levelbuild DESCRIPTION OUTPUT.bsp\n"
            "       levelbuild --without CLASS[,CLASS...] DESCRIPTION OUTPUT.bsp\n"
            "       levelbuild --grid ROOMS OUTPUT.bsp\n"
            "Description items, one a line:\n"
            "  room|corridor|water x0 y0 z0 x1 y1 z1 [sky]\n"
            "  crate|breakable x0 y0 z0 x1 y1 z1 [SHADER] (default \"crate\")\n"
            "  clip|glass|pane x0 y0 z0 x1 y1 z1\n"
            "  ramp x0 y0 z0 x1 y1 z1 [+x|-x|+z|-z] (a wedge rising that way)\n"
            "  light bake|pattern | light point|spot x y z R G B RADIUS [STYLE ON LOOK]\n"
            "  light sun DX DY DZ R G B 0 | rain x0 y0 z0 x1 y1 z1 STEP\n"
            "  grid R | vis none|all|zones | texel N | page N | shell N\n"
            "  no light|models|map|sky|eax | entity CLASS | property KEY VALUE\n"
            "  sound TYPE NUMBER x y z | soundenv ROOM INDEX\n"
            "  mappoint agent|info|exit x y z [NAME] (a level map point)\n"
            "  model NAME x0 y0 z0 x1 y1 z1 [SHADER] (a brush model \"~NAME\")\n"
            "  contents AIR WATER (leaf content values, 1 to 3; the game reads 1 as water)\n");
    return 2;
}

// The height a room is walked at: its floor, or the top of a crate laid over the whole of it
// from the floor up (a floor of its own shader, as the arena's wood room has). The grid's nodes
// stand on that top; on the room's own floor they would lie inside the crate, and the line test
// would take every one of them away.
float WalkedFloor(const tLevelDescription& description, const tLevelAirBox& air)
{
    const tAABB& room = air.m_box;
    float y = room.m_min.y;
    for (const tLevelBrush& b : description.m_brushes)
        if (b.m_kind == LEVEL_CRATE && b.m_box.m_min.y <= y && b.m_box.m_max.y > y &&
            b.m_box.m_max.y < room.m_max.y && b.m_box.m_min.x <= room.m_min.x &&
            b.m_box.m_max.x >= room.m_max.x && b.m_box.m_min.z <= room.m_min.z &&
            b.m_box.m_max.z >= room.m_max.z)
            y = b.m_box.m_max.y;
    return y;
}
} // namespace

int main(int argc, char** argv)
{
    setlocale(LC_ALL, "C");
    tLevelDescription description;
    std::string error;
    const char* output = nullptr;
    if (argc == 4 && std::string(argv[1]) == "--grid")
    {
        const int rooms = atoi(argv[2]);
        if (rooms < 1 || rooms > 64)
            return Usage();
        description = MakeGridLevel(rooms);
        output = argv[3];
    }
    else if (argc == 3 || (argc == 5 && std::string(argv[1]) == "--without"))
    {
        std::vector<std::string> without;
        if (argc == 5)
        {
            std::stringstream list(argv[2]);
            for (std::string cls; std::getline(list, cls, ',');)
                if (!cls.empty())
                    without.push_back(cls);
            if (without.empty())
                return Usage();
            argv += 2;
        }
        std::ifstream in(argv[1]);
        if (!in)
        {
            fprintf(stderr, "levelbuild: cannot read %s\n", argv[1]);
            return 1;
        }
        std::stringstream text;
        text << in.rdbuf();
        if (!ParseLevelDescription(without.empty() ? text.str()
                                                   : RemoveLevelEntities(text.str(), without),
                                   description, error))
        {
            fprintf(stderr, "levelbuild: %s: %s\n", argv[1], error.c_str());
            return 1;
        }
        output = argv[2];
    }
    else
        return Usage();

    tBuiltLevel level;
    cLevelBuilder builder;
    if (!builder.Build(description, level, error))
    {
        fprintf(stderr, "levelbuild: %s\n", error.c_str());
        return 1;
    }
    std::vector<uint8_t> bytes = WriteLevel(level);
    // The navigation grid (PATH, PATHEXTRA): one area per room and corridor, doorways where they
    // touch at one walked height. A level the grid cannot be made for is still written, without
    // one.
    cPathGridBuilder grid;
    for (const tLevelAirBox& air : description.m_air)
        if (air.m_kind != LEVEL_WATER)
            grid.AddFloor(air.m_box.m_min.x, air.m_box.m_min.z, air.m_box.m_max.x,
                          air.m_box.m_max.z, WalkedFloor(description, air));
    grid.AddTouchingDoorways();
    if (!grid.BuildForLevel(bytes))
        fprintf(stderr, "levelbuild: %s: no path grid: %s\n", output, grid.GetError().c_str());
    FILE* f = fopen(output, "wb");
    if (!f)
    {
        fprintf(stderr, "levelbuild: cannot write %s\n", output);
        return 1;
    }
    const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (fclose(f) != 0 || !ok)
    {
        fprintf(stderr, "levelbuild: writing %s failed\n", output);
        return 1;
    }
    printf(
        "levelbuild: %s: %zu leaves, %zu nodes, %zu surfaces, %zu brushes, %zu zones, %zu bytes\n",
        output, level.m_leaves.size(), level.m_nodes.size(), level.m_surfaces.size(),
        level.m_brushes.size(), level.m_zones.size(), bytes.size());
    return 0;
}

// The level builder's text description and the grid generator.
//
// One item a line, '#' starts a comment, coordinates in map units (x y z, y up):
//     room x0 y0 z0 x1 y1 z1 [sky]       air box, its own zone (sky: its ceiling is sky)
//     corridor x0 y0 z0 x1 y1 z1          air box, its own zone
//     water x0 y0 z0 x1 y1 z1             water inside rooms or corridors (content 2)
//     crate | clip x0 y0 z0 x1 y1 z1      solid detail brush (clip: content 0x8, invisible)
//     ramp x0 y0 z0 x1 y1 z1 [+x|-x|+z|-z] solid detail wedge rising across its box from the
//                                         floor to the top, towards the direction (default +x)
//     breakable x0 y0 z0 x1 y1 z1         a crate that a blast or a trigger_break around it
//                                         breaks (bullets break glass only, not crates)
//     glass | pane x0 y0 z0 x1 y1 z1      single-polygon pane, flat on one axis
//                                         (glass: two-sided; pane: one-sided, faces +axis)
//     grid R                              R x R rooms joined by corridors (see MakeGridLevel)
//     vis none | all | zones              visibility data (default zones)
//     texel N / page N / shell N          light-map texel size, page size, shell margin
//     no light | models | map | sky | eax leave that part out
//     light bake | pattern                light maps baked from the lights, or the known pattern
//     light point|spot|sun x y z r g b radius [style on appearance]
//                                         a static light (a sun's x y z is its direction)
//     entity CLASS                        starts an entity of the entity script
//     property KEY VALUE...               a key of the last entity ("KEY" for a key of several
//                                         words)
//     sound TYPE NUMBER x y z             an environment sound placement in the room at the point
//     soundenv ROOM INDEX                 the room's acoustic environment (default: room % 26)
//     rain x0 y0 z0 x1 y1 z1 STEP         rain streaks every STEP units inside the box, each
//                                         from the box's top down to the floor below
//     mappoint agent|info|exit x y z [NAME...]
//                                         a level map point on the floor the height falls in
//                                         (below the first floor: the first; above the last:
//                                         the last): an agent place, a named point (the rest
//                                         of the line) or an escape zone around the point

#include "LevelBuilder.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace
{
std::string LuaQuote(const std::string& text)
{
    std::string out = "\"";
    for (char c : text)
    {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

bool ReadBox(std::istringstream& in, tAABB& box)
{
    float v[6];
    for (float& f : v)
    {
        std::string token;
        if (!(in >> token))
            return false;
        char* end = nullptr;
        f = strtof(token.c_str(), &end);
        if (*end)
            return false;
    }
    box.m_min.Set(std::min(v[0], v[3]), std::min(v[1], v[4]), std::min(v[2], v[5]));
    box.m_max.Set(std::max(v[0], v[3]), std::max(v[1], v[4]), std::max(v[2], v[5]));
    return true;
}

tAABB Box(float x0, float y0, float z0, float x1, float y1, float z1)
{
    return tAABB{cVector3(x0, y0, z0), cVector3(x1, y1, z1)};
}

void AddGrid(tLevelDescription& d, int rooms)
{
    const float size = 512.0f, height = 256.0f, gap = 256.0f, step = size + gap;
    const float corridorWidth = 128.0f, corridorHeight = 192.0f;
    const float side = (size - corridorWidth) * 0.5f;
    auto room = [&](int i, int j)
    { return Box(i * step, 0.0f, j * step, i * step + size, height, j * step + size); };
    for (int j = 0; j < rooms; ++j)
        for (int i = 0; i < rooms; ++i)
            d.m_air.push_back({room(i, j), LEVEL_ROOM, i == rooms - 1 && j == 0});
    for (int j = 0; j < rooms; ++j)
        for (int i = 0; i < rooms; ++i)
        {
            if (i + 1 < rooms)
                d.m_air.push_back({Box(i * step + size, 0.0f, j * step + side, (i + 1) * step,
                                       corridorHeight, j * step + side + corridorWidth),
                                   LEVEL_CORRIDOR, 0});
            if (j + 1 < rooms)
                d.m_air.push_back(
                    {Box(i * step + side, 0.0f, j * step + size, i * step + side + corridorWidth,
                         corridorHeight, (j + 1) * step),
                     LEVEL_CORRIDOR, 0});
        }
    // Water in the far corner room.
    const float w = (rooms - 1) * step;
    d.m_air.push_back(
        {Box(w + 128.0f, 0.0f, w + 128.0f, w + 384.0f, 64.0f, w + 384.0f), LEVEL_WATER, 0});
    // A crate in every room.
    for (int j = 0; j < rooms; ++j)
        for (int i = 0; i < rooms; ++i)
            d.m_brushes.push_back({Box(i * step + 64.0f, 0.0f, j * step + 64.0f, i * step + 128.0f,
                                       64.0f, j * step + 128.0f),
                                   LEVEL_CRATE});
    // A one-sided pane in the first room.
    d.m_brushes.push_back({Box(256.0f, 0.0f, 400.0f, 384.0f, 128.0f, 400.0f), LEVEL_PANE});
    if (rooms > 1)
    {
        // Glass in the doorway between the first room and its corridor, and a clip volume.
        d.m_brushes.push_back(
            {Box(size, 0.0f, side, size, corridorHeight, side + corridorWidth), LEVEL_GLASS});
        d.m_brushes.push_back(
            {Box(step + 300.0f, 0.0f, 300.0f, step + 400.0f, 200.0f, 400.0f), LEVEL_CLIP});
    }
}
} // namespace

tLevelDescription MakeGridLevel(int rooms)
{
    tLevelDescription d;
    AddGrid(d, rooms < 1 ? 1 : rooms);
    return d;
}

std::string RemoveLevelEntities(const std::string& text, const std::vector<std::string>& classes)
{
    std::string kept;
    kept.reserve(text.size());
    // A property belongs to the entity above it, whatever lines come between.
    bool dropping = false;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream in(line);
        std::string word, cls;
        in >> word;
        if (word == "entity")
        {
            in >> cls;
            dropping = std::find(classes.begin(), classes.end(), cls) != classes.end();
        }
        if (dropping && (word == "entity" || word == "property"))
            continue;
        kept += line;
        kept += '\n';
    }
    return kept;
}

int ParseLevelDescription(const std::string& text, tLevelDescription& d, std::string& error)
{
    d = tLevelDescription{};
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    bool haveEntity = false;
    auto fail = [&](const std::string& why)
    {
        error = "line " + std::to_string(number) + ": " + why;
        return 0;
    };
    while (std::getline(lines, line))
    {
        ++number;
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        std::istringstream in(line);
        std::string word;
        if (!(in >> word))
            continue;
        if (word == "room" || word == "corridor" || word == "water")
        {
            tLevelAirBox a{};
            if (!ReadBox(in, a.m_box))
                return fail("expected six coordinates");
            a.m_kind = word == "room"       ? LEVEL_ROOM
                       : word == "corridor" ? LEVEL_CORRIDOR
                                            : LEVEL_WATER;
            std::string flag;
            if (in >> flag)
            {
                if (flag != "sky" || a.m_kind != LEVEL_ROOM)
                    return fail("unknown flag '" + flag + "'");
                a.m_skyCeiling = 1;
            }
            d.m_air.push_back(a);
        }
        else if (word == "crate" || word == "glass" || word == "pane" || word == "clip" ||
                 word == "breakable")
        {
            tLevelBrush b{};
            if (!ReadBox(in, b.m_box))
                return fail("expected six coordinates");
            b.m_kind = word == "crate"       ? LEVEL_CRATE
                       : word == "glass"     ? LEVEL_GLASS
                       : word == "pane"      ? LEVEL_PANE
                       : word == "breakable" ? LEVEL_BREAKABLE
                                             : LEVEL_CLIP;
            std::string shader;
            if (in >> shader)
            {
                if (b.m_kind != LEVEL_CRATE && b.m_kind != LEVEL_BREAKABLE)
                    return fail("only a crate or a breakable names its shader");
                // The level file keeps shader names in 36 bytes with their terminator.
                if (shader.size() > 35)
                    return fail("shader name '" + shader + "' is longer than 35 characters");
                b.m_shader = shader;
            }
            d.m_brushes.push_back(b);
        }
        else if (word == "ramp")
        {
            tLevelBrush b{};
            b.m_kind = LEVEL_RAMP;
            if (!ReadBox(in, b.m_box))
                return fail("expected six coordinates");
            std::string dir;
            if (in >> dir)
            {
                static const char* const kDirections[4] = {"+x", "-x", "+z", "-z"};
                b.m_rise = -1;
                for (int k = 0; k < 4; ++k)
                    if (dir == kDirections[k])
                        b.m_rise = k;
                if (b.m_rise < 0)
                    return fail("unknown ramp direction '" + dir + "'");
            }
            d.m_brushes.push_back(b);
        }
        else if (word == "model")
        {
            tLevelModel model;
            if (!(in >> model.m_name) || !ReadBox(in, model.m_box))
                return fail("model needs a name and six coordinates");
            std::string shader;
            if (in >> shader)
                model.m_shader = shader;
            if (model.m_name.size() + 1 >= sizeof(tBspModel::m_name) ||
                model.m_shader.size() >= sizeof(tBspShader::m_name))
                return fail("model name or shader too long");
            for (int a = 0; a < 3; ++a)
                if (!(model.m_box.m_max[a] > model.m_box.m_min[a]))
                    return fail("model box must have a size on every axis");
            d.m_namedModels.push_back(model);
        }
        else if (word == "grid")
        {
            int rooms = 0;
            if (!(in >> rooms) || rooms < 1 || rooms > 64)
                return fail("grid needs a room count from 1 to 64");
            AddGrid(d, rooms);
        }
        else if (word == "contents")
        {
            int air = 0, water = 0;
            if (!(in >> air >> water) || air < 1 || air > 3 || water < 1 || water > 3 ||
                air == water)
                return fail("contents needs two different values from 1 to 3");
            d.m_airContent = air;
            d.m_waterContent = water;
        }
        else if (word == "vis")
        {
            std::string mode;
            in >> mode;
            if (mode == "none")
                d.m_vis = LEVEL_VIS_NONE;
            else if (mode == "all")
                d.m_vis = LEVEL_VIS_ALL;
            else if (mode == "zones")
                d.m_vis = LEVEL_VIS_ZONES;
            else
                return fail("vis takes none, all or zones");
        }
        else if (word == "texel" || word == "page" || word == "shell")
        {
            float value = 0.0f;
            if (!(in >> value) || !(value > 0.0f) || value > 65536.0f)
                return fail(word + " needs a positive number");
            if (word == "texel")
                d.m_texelSize = value;
            else if (word == "page")
                d.m_pageSize = (int)value;
            else
                d.m_shell = value;
        }
        else if (word == "no")
        {
            std::string part;
            in >> part;
            int* flag = part == "light"    ? &d.m_light
                        : part == "models" ? &d.m_models
                        : part == "map"    ? &d.m_map
                        : part == "sky"    ? &d.m_sky
                        : part == "eax"    ? &d.m_eax
                                           : nullptr;
            if (!flag)
                return fail("unknown part '" + part + "'");
            *flag = 0;
        }
        else if (word == "light")
        {
            std::string kind;
            in >> kind;
            if (kind == "bake" || kind == "pattern")
                d.m_lightBake = kind == "bake";
            else if (kind == "point" || kind == "spot" || kind == "sun")
            {
                tLevelLight light{};
                light.m_type = kind == "point"  ? LEVEL_LIGHT_POINT
                               : kind == "spot" ? LEVEL_LIGHT_SPOT
                                                : LEVEL_LIGHT_SUN;
                if (!(in >> light.m_pos.x >> light.m_pos.y >> light.m_pos.z >> light.m_colour[0] >>
                      light.m_colour[1] >> light.m_colour[2] >> light.m_radius))
                    return fail("light needs a point, a colour and a radius");
                if (in >> light.m_style && !(in >> light.m_on >> light.m_appearance))
                    return fail("light needs its style, on word and appearance together");
                if (light.m_type != LEVEL_LIGHT_SUN && !(light.m_radius > 0.0f))
                    return fail("light needs a positive radius");
                d.m_lights.push_back(light);
            }
            else
                return fail("light takes bake, pattern, point, spot or sun");
        }
        else if (word == "entity")
        {
            std::string cls;
            if (!(in >> cls))
                return fail("entity needs a class name");
            d.m_entities += "entity(" + LuaQuote(cls) + ")\n";
            haveEntity = true;
        }
        else if (word == "sound")
        {
            tLevelSound sound{};
            if (!(in >> sound.m_type >> sound.m_number >> sound.m_pos.x >> sound.m_pos.y >>
                  sound.m_pos.z))
                return fail("sound needs a type, a number and a point");
            d.m_sounds.push_back(sound);
        }
        else if (word == "rain")
        {
            tAABB box{};
            float step = 0.0f;
            if (!ReadBox(in, box) || !(in >> step) || !(step >= 1.0f))
                return fail("rain needs six coordinates and a step of at least 1");
            d.m_rain.emplace_back(box, step);
        }
        else if (word == "mappoint")
        {
            std::string kind;
            tLevelMapPoint point;
            if (!(in >> kind >> point.m_pos.x >> point.m_pos.y >> point.m_pos.z) ||
                (kind != "agent" && kind != "info" && kind != "exit"))
                return fail("mappoint needs agent, info or exit and a point");
            point.m_kind = kind == "agent"  ? LEVEL_MAP_AGENT
                           : kind == "info" ? LEVEL_MAP_INFO
                                            : LEVEL_MAP_EXIT;
            std::getline(in, point.m_name);
            const size_t first = point.m_name.find_first_not_of(" \t");
            point.m_name = first == std::string::npos ? "" : point.m_name.substr(first);
            while (!point.m_name.empty() &&
                   (point.m_name.back() == ' ' || point.m_name.back() == '\r'))
                point.m_name.pop_back();
            d.m_mapPoints.push_back(point);
        }
        else if (word == "soundenv")
        {
            int room = 0, index = 0;
            if (!(in >> room >> index))
                return fail("soundenv needs a room and an environment index");
            d.m_soundEnvironments.emplace_back(room, index);
        }
        else if (word == "property")
        {
            std::string key, value;
            if (!haveEntity || !(in >> key))
                return fail("property needs an entity and a key");
            // A key of several words is quoted: property "script name" VALUE.
            if (key[0] == '"')
            {
                std::string word;
                while ((key.size() < 2 || key.back() != '"') && in >> word)
                    key += " " + word;
                if (key.size() < 2 || key.back() != '"')
                    return fail("property key without its closing quote");
                key = key.substr(1, key.size() - 2);
            }
            std::getline(in >> std::ws, value);
            while (!value.empty() &&
                   (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
                value.pop_back();
            d.m_entities += "property(" + LuaQuote(key) + ", " + LuaQuote(value) + ")\n";
        }
        else
            return fail("unknown item '" + word + "'");
    }
    if (d.m_air.empty())
    {
        error = "the description has no room";
        return 0;
    }
    return 1;
}

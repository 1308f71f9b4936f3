#pragma once
// Small helpers the server-level object tests share: a level description of tools/levelbuild
// read without its rain, and the item ids a character carries.
#include "objects/character/Character.h"
#include "objects/weapon/ObjItem.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace objtest
{
// The text of a level file of tools/levelbuild without its "rain" lines (the test scenes'
// shader set has no rain shader).
inline std::string LevelTextWithoutRain(const char* levelFile)
{
    std::istringstream lines(
        zrtest::ReadFileText(std::string(ZR_SOURCE_DIR) + "/tools/levelbuild/" + levelFile));
    std::string text;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("rain ", 0) != 0)
            text += line + "\n";
    return text;
}

// The ids of the items the character carries, in ascending order.
inline std::vector<int> ItemIds(cObjCharacter* c)
{
    std::vector<int> ids;
    for (int i = 0; i < c->m_items->Count(); ++i)
        if (cObjEntity* e = *c->m_items->Get(i))
            ids.push_back(static_cast<cObjEntityItem*>(e)->GetID());
    std::sort(ids.begin(), ids.end());
    return ids;
}
} // namespace objtest

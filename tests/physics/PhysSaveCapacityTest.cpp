// The physics block's object count against the manager's capacity: a block that names more
// objects than the manager holds is refused at its header, before anything is sized by the
// count, even when every record it names is "no object" and the rest of the block is sound.
#include "physics/PhysManager.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace
{
// The block of `count` object slots holding no object and no joints.
std::vector<uint8_t> EmptySlots(int32_t count)
{
    std::vector<uint8_t> bytes;
    auto text = [&](const char* t) { bytes.insert(bytes.end(), t, t + strlen(t) + 1); };
    auto number = [&](int32_t v)
    {
        for (int k = 0; k < 4; ++k)
            bytes.push_back(uint8_t(uint32_t(v) >> (8 * k)));
    };
    text("PhysMan");
    number(count);
    number(count);
    number(0);
    number(0);
    for (int32_t i = 0; i < count; ++i)
        number(8); // no object in this slot
    text("objects");
    text("joints");
    text("PhysManOut");
    return bytes;
}

int Load(cPhysManager& world, const std::vector<uint8_t>& bytes)
{
    FILE* f = tmpfile();
    fwrite(bytes.data(), 1, bytes.size(), f);
    rewind(f);
    const int loaded = world.Load(f);
    fclose(f);
    return loaded;
}
} // namespace

TEST(PhysSaveCapacity, AnObjectCountAboveTheCapacityIsRefused)
{
    cPhysManager world(16, 4);
    EXPECT_EQ(Load(world, EmptySlots(16)), 1);
    EXPECT_EQ(Load(world, EmptySlots(17)), 0);
    EXPECT_EQ(world.m_nObjects, 0);
}

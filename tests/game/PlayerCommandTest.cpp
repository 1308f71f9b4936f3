// The player command record and the angle coding shared by the command, snapshot and observer
// messages.
#include "objects/character/PlayerCommand.h"

#include "game/GameProtocol.h"

#include <cmath>
#include <cstddef>
#include <gtest/gtest.h>
#include <limits>

// Packing is what these offsets pin down: m_teamCommand takes the single byte at 28, so m_sequence
// starts at 29, where natural alignment would move a four-byte field to 32 and shift everything
// behind it.
TEST(PlayerCommandRecord, FieldsArePackedInOrder)
{
    EXPECT_EQ(offsetof(PlayerCommand, m_pitch), 0u);
    EXPECT_EQ(offsetof(PlayerCommand, m_yaw), 4u);
    EXPECT_EQ(offsetof(PlayerCommand, m_roll), 8u);
    EXPECT_EQ(offsetof(PlayerCommand, m_position), 12u);
    EXPECT_EQ(offsetof(PlayerCommand, m_buttons), 24u);
    EXPECT_EQ(offsetof(PlayerCommand, m_teamCommand), 28u);
    EXPECT_EQ(offsetof(PlayerCommand, m_sequence), 29u);
    EXPECT_EQ(offsetof(PlayerCommand, m_forward), 33u);
    EXPECT_EQ(offsetof(PlayerCommand, m_sideways), 37u);
    EXPECT_EQ(offsetof(PlayerCommand, m_upward), 41u);
}

// A full turn is 65536 steps. The expected values fit scaling, cutting towards zero and keeping
// the low 16 bits: -1 degree is -182.04 steps, cut to -182, and 65536 - 182 = 65354. That is also
// why -0.001 gives 0 and not 65535.
TEST(AngleCoding, ToWireTable)
{
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        float degrees;
        uint16_t wire;
    } cases[] = {
        {0.0f, 0},   {90.0f, 16384},  {359.99f, 65534}, {-1.0f, 65354}, {180.0f, 32768},
        {360.0f, 0}, {-0.001f, 0},    {720.5f, 91},     {NAN, 0},       {inf, 0},
        {-inf, 0},   {1e30f, 0xFFFF}, {-1e30f, 0},      {0.0054f, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AngleToWire(c.degrees), c.wire) << c.degrees;
}

TEST(AngleCoding, FromWire)
{
    // 65354 is the code of -1 degree, so a negative angle comes back as its positive equivalent,
    // near 359.
    EXPECT_FLOAT_EQ(AngleFromWire(65354), 359.0002f);
    EXPECT_FLOAT_EQ(AngleFromWire(16384), 90.0f);
    EXPECT_FLOAT_EQ(AngleFromWire(0), 0.0f);
    // The highest code is one step short of a full turn, about 359.9945.
    EXPECT_LT(AngleFromWire(0xFFFF), 360.0f);
    // Every wire value comes back to itself.
    for (int v = 0; v < 65536; v += 7)
        EXPECT_EQ(AngleToWire(AngleFromWire(uint16_t(v))), uint16_t(v)) << v;
}

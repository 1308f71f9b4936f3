// Static and dynamic lights: evaluation at a point, hardware records, attenuation, records in
// the block, switching of linked surfaces.

#include "LightTestSupport.h"
#include "world/light/DynamicLight.h"
#include "world/light/StaticLights.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>

using namespace worldtest;

namespace
{
// Loads a T from a one-light block and hands it over. The block is local and gone on return, so
// the light must not depend on those bytes afterwards.
template <class T> std::unique_ptr<T> LightFrom(const tTestLight& l)
{
    const std::vector<uint8_t> block = MakeLightBlock({l});
    auto light = std::make_unique<T>();
    light->Load(block.data() + 24);
    // The light's record starts 24 bytes in and must account for all the remaining bytes of the
    // block.
    EXPECT_EQ(light->GetSize(), (int)block.size() - 24);
    return light;
}
} // namespace

TEST(StaticLight, PointLightFallsOffToItsRadius)
{
    tTestLight l;
    l.m_position.Set(10, 0, 0);
    l.m_radius = 8.0f;
    l.m_colour[0] = 1.0f, l.m_colour[1] = 0.5f, l.m_colour[2] = 0.0f;
    auto light = LightFrom<cPointRadialLight>(l);
    cVector3 dir;
    float colour[4] = {};
    // The point is 4 units from a light of radius 8, so the falloff is 1 - 4/8 = 0.5. The return
    // value is the brightest channel after falloff, 1.0 * 0.5, and each colour channel is scaled
    // alike: green gives 0.5 * 0.5 = 0.25. The direction runs from the light to the point, hence
    // +x.
    EXPECT_FLOAT_EQ(light->GetDirectional(cVector3(14, 0, 0), &dir, colour), 0.5f);
    EXPECT_FLOAT_EQ(colour[0], 0.5f);
    EXPECT_FLOAT_EQ(colour[1], 0.25f);
    EXPECT_FLOAT_EQ(colour[2], 0.0f);
    EXPECT_FLOAT_EQ(dir.x, 1.0f);
    EXPECT_EQ(light->GetDirectional(cVector3(18, 0, 0), &dir, colour), 0.0f); // at the radius
    EXPECT_EQ(light->GetDirectional(cVector3(10, 30, 0), &dir, colour), 0.0f);

    l.m_colour[0] = l.m_colour[1] = l.m_colour[2] = 0.0f;
    auto dark = LightFrom<cPointRadialLight>(l);
    // Half a unit away is well inside the radius, so the zero here comes from the black colour
    // alone.
    EXPECT_EQ(dark->GetDirectional(cVector3(10.5f, 0, 0), &dir, colour), 0.0f);
}

TEST(StaticLight, SpotConeAndDirectionalLight)
{
    tTestLight l;
    l.m_type = LIGHT_POINT_SPOT;
    // A radius this large against a distance of 10 leaves the distance falloff at 0.99, so the
    // cone decides the results below.
    l.m_radius = 1000.0f;
    l.m_direction.Set(0, 0, 1);
    auto spot = LightFrom<cPointSpotLight>(l);
    cVector3 dir;
    float colour[4];
    const float r = 10.0f;
    // Evaluates the spot on a circle of radius r in the xz plane. The angle is measured from +z,
    // the axis of the light, so the distance stays the same while only the cone angle changes.
    auto at = [&](float degrees)
    {
        const float a = degrees * 3.14159265f / 180.0f;
        return spot->GetDirectional(cVector3(r * sinf(a), 0, r * cosf(a)), &dir, colour);
    };
    const float f = 1.0f - r / 1000.0f;
    const double c30 = cos(30.0 * M_PI / 180), c40 = cos(40.0 * M_PI / 180),
                 c45 = cos(45.0 * M_PI / 180);
    // Between the cones the light fades linearly in the cosine, not in the angle: (0.7660 -
    // 0.7071) / (0.8660 - 0.7071) is about 0.371, times 0.99 gives about 0.367. Beyond 45 degrees
    // it is exactly zero, and within 30 only the distance falloff remains.
    EXPECT_NEAR(at(40.0f), f * (c40 - c45) / (c30 - c45), 1e-4);
    EXPECT_EQ(at(50.0f), 0.0f);
    EXPECT_NEAR(at(10.0f), f, 1e-5);

    tTestLight d;
    d.m_type = LIGHT_DIRECTIONAL;
    d.m_colour[0] = 0.2f, d.m_colour[1] = 0.7f, d.m_colour[2] = 0.1f;
    d.m_direction.Set(0.3f, -0.9f, 0.3f);
    auto sun = LightFrom<cDirectionalLight>(d);
    // A directional light returns its brightest channel, here green, and a far-off point must give
    // the same value.
    EXPECT_FLOAT_EQ(sun->GetDirectional(cVector3(0, 0, 0), &dir, colour), 0.7f);
    EXPECT_FLOAT_EQ(sun->GetDirectional(cVector3(1e6f, -1e6f, 5e5f), &dir, colour), 0.7f);
    // The stored direction comes back as it was given. Its length is about 0.995, so normalising
    // it would give -0.9045 and fail here.
    EXPECT_FLOAT_EQ(dir.y, -0.9f);
    D3DLIGHT8 record;
    sun->GetLight(&record);
    EXPECT_EQ(record.Type, (uint32_t)D3DLIGHT_DIRECTIONAL);
    EXPECT_FLOAT_EQ(record.Diffuse.g, 0.7f);
    EXPECT_FLOAT_EQ(record.Specular.a, 1.0f);
    EXPECT_EQ(record.Range, 0.0f);
    EXPECT_FLOAT_EQ(record.Direction.x, 0.3f);
}

TEST(StaticLight, HardwareRecordsAndAttenuation)
{
    tTestLight l;
    l.m_radius = 100.0f;
    l.m_position.Set(1, 2, 3);
    // The record's diffuse alpha must be 1 whatever alpha the light carries.
    l.m_colour[3] = 0.25f;
    auto point = LightFrom<cPointRadialLight>(l);
    D3DLIGHT8 record;
    point->GetLight(&record);
    EXPECT_EQ(record.Type, (uint32_t)D3DLIGHT_POINT);
    EXPECT_FLOAT_EQ(record.Diffuse.a, 1.0f);
    EXPECT_FLOAT_EQ(record.Range, 100.0f);
    EXPECT_FLOAT_EQ(record.Attenuation0, 1.0f);
    // The linear term is 0.357143 / 100. At the full range the divisor is 1 + 0.357 + 14.286,
    // about 15.64, so some 6% of the light is left there.
    EXPECT_NEAR(record.Attenuation1, 0.00357143f, 1e-7);
    EXPECT_NEAR(record.Attenuation2, 0.00142857f, 1e-7);
    EXPECT_FLOAT_EQ(record.Position.z, 3.0f);

    // A zero radius must not be divided by: the linear and quadratic terms are expected to be
    // exactly 0, with the constant term still 1.
    l.m_radius = 0.0f;
    auto zero = LightFrom<cPointRadialLight>(l);
    zero->GetLight(&record);
    EXPECT_EQ(record.Range, 0.0f);
    EXPECT_EQ(record.Attenuation0, 1.0f);
    EXPECT_EQ(record.Attenuation1, 0.0f);
    EXPECT_EQ(record.Attenuation2, 0.0f);

    l.m_type = LIGHT_POINT_SPOT;
    l.m_radius = 50.0f;
    auto spot = LightFrom<cPointSpotLight>(l);
    spot->GetLight(&record);
    EXPECT_EQ(record.Type, (uint32_t)D3DLIGHT_SPOT);
    // The record holds radians; 0.017453292 is pi / 180.
    EXPECT_FLOAT_EQ(record.Theta, 30.0f * 0.017453292f);
    EXPECT_FLOAT_EQ(record.Phi, 45.0f * 0.017453292f);
    EXPECT_FLOAT_EQ(record.Falloff, 1.0f);
    EXPECT_FLOAT_EQ(record.Direction.y, -1.0f);

    cDynamicLight dynamic;
    EXPECT_EQ(dynamic.m_style, 3);
    dynamic.m_type = 1;
    // Both cone angles are expected at 90 degrees (1.5707964) for 85 and 15. The smaller hotspot
    // of 30 further down gives 40 and 65 degrees, which stay under that limit.
    dynamic.m_hotspot = 85.0f;
    dynamic.m_falloff = 15.0f;
    dynamic.GetLight(&record);
    EXPECT_EQ(record.Type, (uint32_t)D3DLIGHT_SPOT);
    EXPECT_FLOAT_EQ(record.Theta, 1.5707964f);
    EXPECT_FLOAT_EQ(record.Phi, 1.5707964f);
    dynamic.m_hotspot = 30.0f;
    dynamic.GetLight(&record);
    EXPECT_FLOAT_EQ(record.Theta, 40.0f * 0.017453292f);
    EXPECT_FLOAT_EQ(record.Phi, 65.0f * 0.017453292f);
    dynamic.m_type = 0;
    dynamic.GetLight(&record);
    EXPECT_EQ(record.Type, (uint32_t)D3DLIGHT_POINT);
    // The same linear factor as for the static point light, over a range of 500.
    EXPECT_FLOAT_EQ(record.Attenuation1, 0.357143f / 500.0f);
}

TEST(StaticLight, RecordsRoundTrip)
{
    tTestLight l;
    l.m_type = LIGHT_POINT_SPOT;
    l.m_position.Set(1.5f, -2.0f, 7.0f);
    l.m_style = 1;
    l.m_on = 1;
    l.m_appearance = 4;
    // Each link pairs a surface with a bit; 31 is the top bit of a 32-bit word.
    l.m_links = {{3, 0}, {7, 2}, {9, 31}};
    l.m_hotspot = 22.0f;
    l.m_falloff = 9.0f;
    const std::vector<uint8_t> block = MakeLightBlock({l});
    cPointSpotLight spot;
    spot.Load(block.data() + 24);
    EXPECT_EQ(spot.GetSize(), 96);
    EXPECT_EQ(spot.GetLinkCount(), 3);
    EXPECT_EQ(spot.GetLink(2).m_bit, 31);
    EXPECT_EQ(spot.m_initialAppearance, 4);
    EXPECT_EQ(spot.m_initialOn, 1);
    // The filler makes any byte that Save does not write stand out.
    std::vector<uint8_t> out(block.size() - 24, 0xcd);
    spot.Save(out.data());
    // Everything but the reserved word, which Save leaves alone.
    for (size_t i = 0; i < out.size(); ++i)
        if (i < 44 || i >= 48)
        {
            EXPECT_EQ(out[i], block[24 + i]) << "byte " << i;
        }
    EXPECT_EQ(out[44], 0xcd);
}

TEST(StaticLight, SwitchingLinkedSurfaces)
{
    // The parse check is an EXPECT because a fatal ASSERT cannot be used in a lambda that returns
    // a value.
    const tLevel level = BuildLevel([] {
        tLevelDescription d;
        std::string error;
        EXPECT_EQ(ParseLevelDescription("room 0 0 0 256 128 256\nno sky\npage 64\ntexel 32\n", d,
                                        error),
                  1);
        return d;
    }());
    cBspTree tree;
    ASSERT_EQ(tree.LoadFromMemory(level.m_bytes.data(), level.m_bytes.size(), kNoRender), 1);
    tTestLight l;
    l.m_style = 1;
    // Bit 0 contributes 1 to the variant of surface 0, and bit 1 contributes 2 to that of surface
    // 1.
    l.m_links = {{0, 0}, {1, 1}};
    const std::vector<uint8_t> block = MakeLightBlock({l});
    cPointRadialLight light;
    light.SetMap(&tree);
    light.Load(block.data() + 24);
    // Surface 1 starts with bit 0 already lit, so switching this light must leave that bit alone:
    // 1 becomes 1 | 2 = 3 when on, and 1 again when off.
    tree.m_surfaces[1].m_wantedVariant = 1;
    tree.m_surfaces[1].m_currentVariant = 1;
    light.TurnOn();
    EXPECT_EQ(tree.m_surfaces[0].m_wantedVariant, 1);
    EXPECT_EQ(tree.m_surfaces[1].m_wantedVariant, 3);
    EXPECT_TRUE(tree.m_surfaces[0].m_flags & BSP_SURF_LIGHTING_CHANGED);
    light.Toggle();
    EXPECT_EQ(light.IsOn(), 0);
    EXPECT_EQ(tree.m_surfaces[0].m_wantedVariant, 0);
    EXPECT_EQ(tree.m_surfaces[1].m_wantedVariant, 1);
    // The wanted variants are back at the current ones, so the change flag must be dropped and not
    // left over from TurnOn.
    EXPECT_FALSE(tree.m_surfaces[0].m_flags & BSP_SURF_LIGHTING_CHANGED);
    EXPECT_FALSE(tree.m_surfaces[1].m_flags & BSP_SURF_LIGHTING_CHANGED);
    // On and off again must cancel out, for the variant as well as the flag.
    light.Toggle();
    light.Toggle();
    EXPECT_EQ(tree.m_surfaces[0].m_wantedVariant, 0);
    EXPECT_FALSE(tree.m_surfaces[0].m_flags & BSP_SURF_LIGHTING_CHANGED);

    // A light of another style changes only its flag.
    light.m_style = 0;
    light.TurnOn();
    EXPECT_EQ(light.IsOn(), 1);
    EXPECT_EQ(tree.m_surfaces[0].m_wantedVariant, 0);
}

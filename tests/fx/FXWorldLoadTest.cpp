// The level loader's calls: every load makes the effects (the game's own scripts) after the tree,
// every unload closes them first, the same indices at every load and the effect shaders' references
// given back each time.

#include "FXTestSupport.h"
#include "fx/FXEye.h"
#include "fx/FXManager.h"
#include "game/World.h"
#include "render/ShaderManager.h"
#include "world/decal/DecalManager.h"

#include <gtest/gtest.h>

using namespace fxtest;

TEST(FXWorldLoad, EveryLoadRunsTheEffectScriptsAndEveryUnloadClosesThem)
{
    cFXScope scope;
    const std::string root = std::string(ZR_SOURCE_DIR) + "/";
    scope.Write("Fx/Scripts/init.fx", zrtest::ReadFileText(root + "data/Fx/Scripts/init.fx"));
    scope.Write("Fx/Scripts/demo.fx", zrtest::ReadFileText(root + "data/Fx/Scripts/demo.fx"));
    tBuiltLevel built;
    std::string error;
    cLevelBuilder builder;
    ASSERT_EQ(builder.Build(BoxRoom(1024, 512, 0), built, error), 1) << error;
    const std::vector<uint8_t> bytes = WriteLevel(built);
    for (const char* name : {"Bsp/fxa.bsp", "Bsp/fxb.bsp"})
        scope.Write(name, std::string(bytes.begin(), bytes.end()));
    scope.Mount();
    ASSERT_EQ(scope.Shaders()->ExecuteBuffer(
                  zrtest::ReadFileText(root + "data/Shaders/fx.script").c_str()),
              1);

    std::vector<std::string> first;
    for (int load = 0; load < 3; ++load)
    {
        ASSERT_EQ(WorldLoadMap(load % 2 ? "fxb" : "fxa"), 1);
        ASSERT_NE(g_fxManager, nullptr);
        ASSERT_NE(g_fxEye, nullptr);
        ASSERT_NE(g_decalManager, nullptr);
        std::vector<std::string> names;
        for (int i = 0; i < g_fxManager->m_nFX; ++i)
            names.push_back(g_fxManager->m_fxNames[i]);
        if (load == 0)
            first = names;
        EXPECT_EQ(names, first);
        const int smoke = scope.Slot("fx_smoke");
        EXPECT_EQ(scope.Refs(smoke), 1);
        // The same map asked again keeps the effects and resets the view effects.
        g_fxEye->m_nZoomKind = 3;
        g_fxEye->m_bBlind = 1;
        ASSERT_EQ(WorldLoadMap(load % 2 ? "fxb" : "fxa"), 1);
        EXPECT_EQ(g_fxEye->m_nZoomKind, 0);
        EXPECT_EQ(g_fxEye->m_bBlind, 1);
        WorldUnLoadMap();
        EXPECT_EQ(g_fxManager, nullptr);
        EXPECT_EQ(g_fxEye, nullptr);
        EXPECT_EQ(scope.Refs(smoke), 0);
    }
    EXPECT_GE(first.size(), 87u);
}

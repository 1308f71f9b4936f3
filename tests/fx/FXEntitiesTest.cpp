// The effect entity classes as the level and the editor see them: the class-definition output,
// the keys of info_rain and obj_explosion, the explosion's one use and its saved fields, line
// sprites, and the moving system on the client.

#include "FXTestSupport.h"
#include "entity/SaveLoad.h"
#include "foundation/debug/Memory.h"
#include "fx/Explosion.h"
#include "fx/FXBreakSystem.h"
#include "fx/FXGe.h"
#include "fx/FXGeSystem.h"
#include "fx/FXLineSprite.h"
#include "fx/FXManager.h"
#include "fx/FXPSMov.h"
#include "fx/FXPSSystem.h"
#include "fx/FXPool.h"
#include "fx/RainEntity.h"

#include <cstdio>
#include <gtest/gtest.h>

using namespace fxtest;

namespace
{
// Cuts one class's section out of the written script, from its marker up to the next class's
// marker, or to the end of the text for the last class. A class that was not written gives an
// empty string, which matches none of the expected blocks, so it shows up as a failed comparison.
std::string Block(const std::string& text, const std::string& className)
{
    // The closing quote is part of the mark: without it 'cObjFXGe' would also match the start of
    // 'cObjFXGeSystem'. The leading newline stays in the result, which is why the expected blocks
    // begin with one.
    const std::string mark = "\n-- keys for '" + className + "'";
    const size_t at = text.find(mark);
    if (at == std::string::npos)
        return "";
    // The search starts one past the found marker, because from the marker itself it would find
    // the same one again and give an empty block.
    const size_t end = text.find("\n-- keys for '", at + 1);
    return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// Pairs of a class name and the exact text expected for it. The blocks are compared whole, so
// tabs, line breaks, the number of decimals and the order of the keys all count. The block of
// fx_ps_mov names fx_ps_system as its base and lists "script name" without declaring the property
// again.
const char* const kExpectedBlocks[][2] = {
    {"cObjFXPSSystem",
     "\n-- keys for 'cObjFXPSSystem'\n"
     "id = create_class(\"fx_ps_system\", {1.00, 1.00, 1.00, -1.00, -1.00, -1.00}, {0, 255, 255}, "
     "\"fx_ps_system\", \"base_entity\",\n\t2, \"script name\")\n"
     "\tdeclare_property(id, \"script name\", \"script name used for the fx\", \"\")\n"},
    {"cObjFXPSMov",
     "\n-- keys for 'cObjFXPSMov'\n"
     "id = create_class(\"fx_ps_mov\", {1.00, 1.00, 1.00, -1.00, -1.00, -1.00}, {0, 255, 255}, "
     "\"fx_ps_mov\", \"fx_ps_system\",\n\t2, \"target,script name\")\n"},
    {"cObjFXGeSystem",
     "\n-- keys for 'cObjFXGeSystem'\n"
     "id = create_class(\"fx_ge_system\", {1.00, 1.00, 1.00, -1.00, -1.00, -1.00}, {255, 255, "
     "255}, \"fx_ge_system\", \"base_entity\",\n\t1, \"\")\n"},
    {"cObjFXGe",
     "\n-- keys for 'cObjFXGe'\n"
     "id = create_class(\"fx_ge\", {1.00, 1.00, 1.00, -1.00, -1.00, -1.00}, {255, 255, 255}, "
     "\"fx_ge\", \"base_entity\",\n\t1, \"\")\n"},
    {"cObjFXLineSprite",
     "\n-- keys for 'cObjFXLineSprite'\n"
     "id = create_class(\"fx_line_sprite\", {1.00, 1.00, 1.00, -1.00, -1.00, -1.00}, {255, 255, "
     "255}, \"fx_line_sprite\", \"base_entity\",\n\t1, \"\")\n"},
    {"cObjFXPool",
     "\n-- keys for 'cObjFXPool'\n"
     "id = create_class(\"fx_pool\", {1.00, 1.00, 1.00, -1.00, -1.00, -1.00}, {255, 255, 255}, "
     "\"fx_pool\", \"base_entity\",\n\t1, \"\")\n"},
    {"cObjFXBreakSystem",
     "\n-- keys for 'cObjFXBreakSystem'\n"
     "id = create_class(\"fx_break_system\", {1.00, 1.00, 1.00, -1.00, -1.00, -1.00}, {255, 255, "
     "255}, \"fx_break_system\", \"base_entity\",\n\t1, \"\")\n"},
    {"cObjExplosion",
     "\n-- keys for 'cObjExplosion'\n"
     "id = create_class(\"obj_explosion\", {0.50, 0.50, 0.50, -0.50, -0.50, -0.50}, {255, 127, "
     "127}, \"explosion object\", \"base_entity\",\n"
     "\t2, \"target,target_name,explosion fx,radius,damage\")\n"
     "\tdeclare_choice_property(id, \"explosion fx\", \"type of fx\", 0,\n"
     "\t\t\t0, \"none\",\n\t\t\t1, \"grenade frag\",\n\t\t\t2, \"grenade smoke\",\n"
     "\t\t\t3, \"grenade flash\",\n\t\t\t4, \"explosion light\",\n"
     "\t\t\t5, \"explosion electric\",\n\t\t\t6, \"explosion flame\",\n"
     "\t\t\t10, \"explosion big\",\n\t\t\t12, \"explosion nuke big\",\n"
     "\t\t\t13, \"explosion nuke small\",\n\t\t\t179, \"pipe smoke large\")\n"
     "\tdeclare_property(id, \"radius\", \"damage radius\", 0.000000)\n"
     "\tdeclare_property(id, \"damage\", \"damage power\", 0.000000)\n"},
    {"cObjRain",
     "\n-- keys for 'cObjRain'\n"
     "id = create_class(\"info_rain\", {1.00, 1.00, 1.00, -1.00, -1.00, -1.00}, {255, 255, 0}, "
     "\"info rain\", \"base_entity\",\n\t2, \"drop size,density,shader,slop shader,options\")\n"
     "\tdeclare_property(id, \"drop size\", \"size of the rain drop in meters\", 0.100000)\n"
     "\tdeclare_property(id, \"density\", \"number of rain drops per square meter\", 0.200000)\n"
     "\tdeclare_property(id, \"shader\", \"shader to be used for rain\", "
     "\"DefaultRainShader\")\n"
     "\tdeclare_property(id, \"slop shader\", \"shader to be used for rain slop effect\", "
     "\"RainSlopShader\")\n"
     "\tdeclare_flags_property(id, \"options\", \"options field\", 0,\n"
     "\t\t\t1, \"enable slop fx\")\n"},
};

// Creates an entity by its script name, the first argument of create_class, not by its C++ class
// name. Callers static_cast the result, which checks nothing at run time, so the script name and
// the cast type have to agree.
cObjEntity* Make(cObjManager& manager, const char* scriptName)
{
    cObjEntity* e = manager.CreateEntity(scriptName, 0);
    EXPECT_NE(e, nullptr) << scriptName;
    return e;
}
} // namespace

TEST(FXEntities, ClassDefinitionsOfTheNineClasses)
{
    RegisterEntityClasses();
    // The base entity's keys are in the list beside those of the nine classes. These objects are
    // static and shared by the tests of the process, so their m_written marks are cleared to keep
    // the output independent of an earlier write.
    cEntityClassKeys* keys[] = {&cObjEntity::s_classKeys,    &cObjFXPSSystem::s_classKeys,
                                &cObjFXPSMov::s_classKeys,   &cObjFXGeSystem::s_classKeys,
                                &cObjFXGe::s_classKeys,      &cObjFXLineSprite::s_classKeys,
                                &cObjFXPool::s_classKeys,    &cObjFXBreakSystem::s_classKeys,
                                &cObjExplosion::s_classKeys, &cObjRain::s_classKeys};
    for (cEntityClassKeys* k : keys)
        k->m_written = 0;
    zrtest::TempDir dir;
    const std::string path = dir.File("ai.lua");
    ASSERT_EQ(WriteClassDefinitionScript(path.c_str()), 1);
    const std::string text = zrtest::ReadFileText(path);
    for (const auto& expected : kExpectedBlocks)
        EXPECT_EQ(Block(text, expected[0]), expected[1]) << expected[0];
    // Appended in this order at the end of the class list, after nothing else of the game.
    const char* order[] = {"fx_ps_system",    "fx_ps_mov",      "fx_ge_system",
                           "fx_ge",           "fx_line_sprite", "fx_pool",
                           "fx_break_system", "obj_explosion",  "info_rain"};
    // Only the first id is looked up freely; the others must follow without a gap. If fx_ps_system
    // had id 40, info_rain would have to be 48, so a class inserted between them or a swapped pair
    // fails here.
    const int first = cObjManager::GetClassIdByName("fx_ps_system");
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(cObjManager::GetClassIdByName(order[i]), first + i) << order[i];
    // The parent is compared by address: it has to be the static replicator of the particle system
    // itself, not an equal one.
    EXPECT_EQ(cObjFXPSMov::s_replicator.m_parent, &cObjFXPSSystem::s_replicator);
}

TEST(FXEntities, RainKeepsItsFiveKeys)
{
    RegisterEntityClasses();
    cObjManager manager;
    auto* rain = static_cast<cObjRain*>(Make(manager, "info_rain"));
    // These are the values straight after creation, before a key is parsed. The shader names are
    // null until a key sets them.
    EXPECT_EQ(rain->m_fDropSize, 0.1f);
    EXPECT_EQ(rain->m_fDensity, 0.02f);
    EXPECT_EQ(rain->m_rainShaderName, nullptr);
    EXPECT_EQ(rain->m_slopShaderName, nullptr);
    EXPECT_EQ(rain->m_options, 0);
    EXPECT_EQ(rain->m_properties & 0x8, 0);
    // The keys are written in a different case from their declarations, so matching has to ignore
    // case. ParseKey returns 1 for a key it takes and 0 for one that neither the class nor its
    // base knows.
    EXPECT_EQ(rain->ParseKey("DROP SIZE", "0.25"), 1);
    EXPECT_EQ(rain->ParseKey("Density", "3.5"), 1);
    EXPECT_EQ(rain->ParseKey("shader", "first"), 1);
    EXPECT_EQ(rain->ParseKey("SHADER", "rain2"), 1); // the first copy is freed
    // An empty value counts as given: the name becomes an empty string and no longer null, as
    // checked below.
    EXPECT_EQ(rain->ParseKey("Slop Shader", ""), 1);
    EXPECT_EQ(rain->ParseKey("options", "1"), 1);
    EXPECT_EQ(rain->ParseKey("position", "100 0 200"), 1);
    EXPECT_EQ(rain->ParseKey("unknown", "1"), 0);
    EXPECT_EQ(rain->m_fDropSize, 0.25f);
    EXPECT_EQ(rain->m_fDensity, 3.5f);
    EXPECT_STREQ(rain->m_rainShaderName, "rain2");
    EXPECT_STREQ(rain->m_slopShaderName, "");
    EXPECT_EQ(rain->m_options, 1);
    // Text that is not a number is still accepted, with a return of 1, and replaces the earlier 1
    // by 0.
    EXPECT_EQ(rain->ParseKey("options", "many"), 1);
    EXPECT_EQ(rain->m_options, 0);
    rain->Spawn();
    // The position key is in hundredths, so "100 0 200" puts the entity at (1, 0, 2). With a local
    // bound of zero, the world bound shrinks to that point.
    EXPECT_EQ(rain->m_bound.m_min.x, 1.0f);
    EXPECT_EQ(rain->m_bound.m_max.z, 2.0f);
    EXPECT_EQ(rain->m_localBound.m_max.x, 0.0f);
    rain->Update(0.5f);
    rain->Update(0.25f);
    // Exact equality works because 0.5, 0.25 and their sum have exact binary forms.
    EXPECT_EQ(rain->m_lifeTime, 0.75);
    // Neither being used nor being killed may end the rain: the removal flag 0x2 and m_bDead both
    // stay clear.
    rain->Use(1, nullptr);
    rain->Die(g_vectorZero, g_vectorZero);
    EXPECT_EQ(rain->m_flags & 0x2, 0u);
    EXPECT_EQ(rain->m_bDead, 0);
    Free(rain);
}

TEST(FXEntities, ExplosionGoesOffOnceAndKeepsItsFields)
{
    RegisterEntityClasses();
    cObjManager manager;
    auto* e = static_cast<cObjExplosion*>(Make(manager, "obj_explosion"));
    EXPECT_EQ(e->m_properties & 0x8, 0x8);
    EXPECT_EQ(e->ParseKey("EXPLOSION FX", "179"), 1);
    EXPECT_EQ(e->ParseKey("Radius", "5"), 1);
    EXPECT_EQ(e->ParseKey("damage", "100"), 1);
    EXPECT_EQ(e->ParseKey("target_name", "boom"), 1);
    EXPECT_EQ(e->m_fx, 179);
    // 179 does not fit a signed byte, where it would turn into -77; the cast shows that it
    // survives as an unsigned one.
    EXPECT_EQ(uint8_t(e->m_fx), 179);
    EXPECT_EQ(e->m_damageRadius, 5.0f);
    EXPECT_EQ(e->m_damagePower, 100.0f);
    e->Spawn();

    // Save and load: the base's fields, then the three members.
    zrtest::TempDir dir;
    const std::string path = dir.File("explosion.sav");
    FILE* out = fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(e->Save(out), 1);
    fclose(out);
    // The copy is given no keys, so the values checked below can only come from the file.
    auto* copy = static_cast<cObjExplosion*>(Make(manager, "obj_explosion"));
    FILE* in = fopen(path.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(copy->Load(in), 1);
    // Load has to consume exactly what Save wrote, since leftover bytes would be taken for the
    // start of whatever follows in a longer save.
    EXPECT_EQ(fgetc(in), EOF) << "nothing is left unread";
    fclose(in);
    EXPECT_EQ(copy->m_fx, 179);
    EXPECT_EQ(copy->m_damageRadius, 5.0f);
    EXPECT_EQ(copy->m_damagePower, 100.0f);
    // The target name belongs to the base's fields, so this shows that they were restored along
    // with the explosion's own.
    EXPECT_STREQ(copy->m_targetName, "boom");
    cList<cObjEntity*> list(4, 4);
    copy->EnumEntities(&list);
    EXPECT_EQ(list.Count(), 1);

    // The first use marks it; a second does nothing. Without a game server it goes no further
    // (the server's message and the removal are checked with the game server).
    e->Use(3, nullptr);
    EXPECT_EQ(e->m_bDead, 1);
    EXPECT_EQ(e->m_flags & 0x2, 0u);
    // The dead mark is cleared and the removal flag set by hand, so that only the flag can stop
    // the next use. If Use went ahead, m_bDead would be 1 again.
    e->m_bDead = 0;
    e->m_flags |= 0x2;
    e->Use(1, e);
    EXPECT_EQ(e->m_bDead, 0) << "an explosion already removed does nothing";
    Free(e);
    Free(copy);
}

TEST(FXEntities, LineSpritesByStyle)
{
    cFXScope scope;
    scope.SetInitScript("LoadShader(\"fx_trasor1\") LoadShader(\"fx_trail1\")");
    ASSERT_EQ(scope.Init(), 1);
    cObjManager manager;
    // Every style ends cleanly; only 0 and 1 draw.
    for (int style = 0; style < 256; ++style)
    {
        auto* s = static_cast<cObjFXLineSprite*>(Make(manager, "fx_line_sprite"));
        srand(unsigned(style));
        // Odd styles get 256 added, so 3 is passed as 259. The checks below go by the low byte,
        // which shows that the higher bits do not change the style.
        s->Init(cVector3(1, 2, 3), cVector3(0, 0, 4), style + 256 * (style & 1));
        EXPECT_EQ(s->m_properties & 0x2000, 0x2000);
        if ((style & 0xFF) > 1)
        {
            EXPECT_EQ(s->m_nShader, -1);
            EXPECT_EQ(s->m_fLife, 0.0f);
            s->Update(0.0f);
            EXPECT_EQ(s->m_flags & 0x2, 0u) << "an age equal to the life stays";
            // The age has to exceed the life before the sprite is removed: 0 against 0 keeps it,
            // 0.001 against 0 sets the flag.
            s->Update(0.001f);
            EXPECT_EQ(s->m_flags & 0x2, 0x2u);
        }
        Free(s);
    }
    auto* tracer = static_cast<cObjFXLineSprite*>(Make(manager, "fx_line_sprite"));
    srand(17);
    tracer->Init(cVector3(1, 2, 3), cVector3(0, 0, 4), 0);
    srand(17);
    // Repeats the life calculation from the same seed, which matches only while the life uses the
    // first random number Init draws. A rand() of 1234 gives 12.34, whose remainder by 0.2 is
    // 0.14, so the life is 0.34; the range runs from 0.2 to just under 0.4.
    const float life = 0.2f + float(fmod(rand() * 0.01, double(0.4f - 0.2f)));
    EXPECT_FLOAT_EQ(tracer->m_fLife, life);
    // The second vector is an offset from the start and not an end point: z runs from 3 to 3 + 4 =
    // 7.
    EXPECT_EQ(tracer->m_bound.m_min.z, 3.0f);
    EXPECT_EQ(tracer->m_bound.m_max.z, 7.0f);
    EXPECT_EQ(tracer->m_nShader, scope.Slot("fx_trasor1"));
    // Times are fractions of the life. At 0.4, half way to black, 0xFF and 0x80 have halved to
    // 0x7F and 0x40. The top byte fades separately: it is still 0xFF at 0.8 and reaches 0 at the
    // end.
    const struct
    {
        float t;
        uint32_t colour;
    } cases[] = {
        {0.0f, 0xFFFF8000u}, {0.4f, 0xFF7F4000u}, {0.8f, 0xFF000000u}, {1.0f, 0x00000000u}};
    for (const auto& c : cases)
    {
        // The age is set directly, without Update, so each colour is sampled at a chosen moment.
        // At 1.0 the age equals the life and the sprite still draws one batch, fully faded.
        tracer->m_fAge = c.t * tracer->m_fLife;
        tracer->Draw();
        auto batches = scope.Render().TakeBatches();
        ASSERT_EQ(batches.size(), 1u) << c.t;
        for (const auto& v : batches[0].RenderVertices())
        {
            // Within a byte of the keyed colour: the age is a product of the life.
            for (int shift = 0; shift < 32; shift += 8)
                EXPECT_NEAR(double((v.color >> shift) & 0xFF), double((c.colour >> shift) & 0xFF),
                            1.0)
                    << c.t;
            EXPECT_TRUE(v.u == 0.0f || v.u == 1.0f);
        }
    }
    Free(tracer);
}

TEST(FXEntities, AMovingSystemCarriesItsParticlesOnTheClient)
{
    cFXScope scope;
    scope.SetInitScript(zrtest::ReadFileText(std::string(ZR_TEST_DATA_DIR) + "/fx/data/params.fx"));
    ASSERT_EQ(scope.Init(), 1);
    cClientEntities client;
    auto* mov = static_cast<cObjFXPSMov*>(Make(client, "fx_ps_mov"));
    EXPECT_EQ(mov->m_properties & 0x10, 0x10);
    EXPECT_EQ(mov->m_fSpeed, 0.1f);
    mov->ParseKey("script name", "cone_burst");
    mov->ParseKey("target", "path1");
    mov->ParseKey("position", "100 0 0");
    client.AddTempEntity(mov);
    mov->Init(mov->m_pos, g_vectorZero, 4, uint8_t(1));
    // Stops the test here if the count is wrong, because the loops below read four particles by
    // index.
    ASSERT_EQ(mov->m_nParticles, 4);
    // The first update takes the position; later moves carry every particle along.
    client.Frame(0.0f);
    EXPECT_EQ(mov->m_lastPos.x, 1.0f);
    std::vector<cVector3> before;
    for (int i = 0; i < 4; ++i)
        before.push_back(mov->m_pParticles[i].pos);
    // The system goes from (1, 0, 0) to (3, 0.5, -1), so each particle has to shift by (2, 0.5,
    // -1).
    mov->m_pos.Set(3.0f, 0.5f, -1.0f); // a snapshot moved it
    // A frame of zero length keeps the particles' own motion out of the result, leaving just the
    // carry.
    client.Frame(0.0f);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(mov->m_pParticles[i].pos.x, before[i].x + 2.0f);
        EXPECT_FLOAT_EQ(mov->m_pParticles[i].pos.y, before[i].y + 0.5f);
        EXPECT_FLOAT_EQ(mov->m_pParticles[i].pos.z, before[i].z - 1.0f);
    }
    // At the origin the last position counts as unset: no carry on leaving it.
    auto* origin = static_cast<cObjFXPSMov*>(Make(client, "fx_ps_mov"));
    client.AddTempEntity(origin);
    origin->Init(g_vectorZero, g_vectorZero, 2, uint8_t(1));
    client.Frame(0.0f);
    const cVector3 p0 = origin->m_pParticles[0].pos;
    origin->m_pos.Set(1.0f, 0.0f, 0.0f);
    client.Frame(0.0f);
    // The system moved by 1 along x, yet the particle stays: a last position of (0, 0, 0) cannot
    // be told from one never taken.
    EXPECT_EQ(origin->m_pParticles[0].pos.x, p0.x);
    client.DeleteAllObjects();
}

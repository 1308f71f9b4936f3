// What a client shows when the server's bullet messages for a model entity arrive, on a real game
// client with the real effect manager and the sound interface on OpenAL Soft's loopback device:
// a brush model's impact effects by its face's material, its decal (style 20 alone for a special
// hit), its exit sprite; a character's flesh-hit sound at its point, wound or not.
#include "FXTestSupport.h"
#include "SoundMaker.h"
#include "fx/FXLineSprite.h"
#include "fx/FXManager.h"
#include "fx/FXPSSystem.h"
#include "fx/Material.h"
#include "game/GameMessages.h"
#include "game/WorldLists.h"
#include "game/client/QVClient.h"
#include "model/ModelData.h"
#include "objects/level/ObjEntityModel.h"
#include "render/ShaderManager.h"
#include "sound/QVSoundInterface.h"
#include "world/brushmodel/BspModel.h"
#include "world/brushmodel/BspModelDecals.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <strings.h>
#include <vector>

using fxtest::cFXScope;

namespace
{
// 83 effects "e0" .. "e82", each a small particle system.
std::string EffectScript()
{
    std::string text = "LoadShader(\"fx_smoke\")\n";
    for (int i = 0; i < 83; ++i)
        text += "function e" + std::to_string(i) +
                "() MaxParticles(8) Shader(\"fx_smoke\") KeyMinLife(0, 1) KeyMaxLife(0, 1) end "
                "DefineFX(\"e" +
                std::to_string(i) + "\")\n";
    return text;
}

bool Near(const cVector3& a, const cVector3& b)
{
    return fabsf(a.x - b.x) < 1e-4f && fabsf(a.y - b.y) < 1e-4f && fabsf(a.z - b.z) < 1e-4f;
}

class FXBulletMarks : public testing::Test
{
protected:
    void SetUp() override
    {
        for (const tMadeFile& file : soundmake::GameSounds())
            m_scope.Write(file.m_name, file.m_bytes);
        // The brush models' decal shaders: bullet holes (styles 0 to 15) and special hits (20).
        cShaderManager* shaders = m_scope.Shaders();
        for (const char* name : {"fx_decal1_m", "fx_decal2_m"})
            ASSERT_EQ(shaders->ExecuteBuffer((std::string("function ") + name +
                                              "() BeginShader() BufferType(SHADER_MESH) "
                                              "EndShader() end")
                                                 .c_str()),
                      1);
        shaders->BeginShadersLoad();
        for (const char* name : {"fx_decal1_m", "fx_decal2_m"})
            ASSERT_GE(shaders->LoadShader(name), 0);
        shaders->EndShadersLoad();
        m_scope.SetInitScript(EffectScript());
        tLevelDescription level = fxtest::BoxRoom(1024.0f, 512.0f, 0);
        level.m_models = 1;
        tLevelModel box;
        box.m_name = "box";
        box.m_box = tAABB{{64.0f, 0.0f, 64.0f}, {128.0f, 64.0f, 128.0f}};
        box.m_shader = "wall"; // material 7: decals 14 and 15, three effects, exit sprite 1
        level.m_namedModels.push_back(box);
        ASSERT_NE(m_scope.LoadLevel(level), nullptr);
        SetMaterials();
        ASSERT_EQ(m_scope.Init(), 1);
        ASSERT_EQ(g_fxManager->m_nFX, 83);

        CreateSoundNameList();
        m_si = fxtest::StartLoopbackSound();
        ASSERT_NE(m_si, nullptr);

        m_client = new cQVClient();
        m_savedClient = g_client;
        g_client = m_client;
        m_client->clLoadMaterialSounds();
        ASSERT_GT(m_si->SetCount(m_client->GetMaterialSoundSet(MSET_FLESH_HITS)), 0);
    }
    void TearDown() override
    {
        g_client = m_savedClient;
        delete m_client;
        fxtest::StopLoopbackSound(m_si);
        DeleteSoundNameList();
    }
    // The message as the server sends it, through the client's receiving and parsing.
    void Send(eGameMessageId id, int entity, uint32_t surface, const cVector3& point,
              const cVector3& origin, uint8_t kind)
    {
        cByteStream stream;
        cGameMsgWriter out(stream);
        tBulletEntityMsg m;
        m.m_entity = uint16_t(entity);
        m.m_detail = surface;
        m.m_point = point;
        m.m_second = origin;
        m.m_flags = kind;
        WriteBulletEntityMsg(out, id, m);
        std::vector<uint8_t> record = {4, uint8_t(stream.GetLength() & 0xFF),
                                       uint8_t(stream.GetLength() >> 8)};
        record.insert(record.end(), stream.GetBuffer(), stream.GetBuffer() + stream.GetLength());
        m_client->GetSegments().ParseNetSegment(m_client, record.data(), int(record.size()));
        ASSERT_EQ(m_client->ReceiveMessage(), 1);
        m_client->ParseMessage();
    }
    // A model entity of the client's table with the model; its slot.
    int Entity(const char* model, uint16_t properties, cObjEntityModel** out)
    {
        auto* e = static_cast<cObjEntityModel*>(CreatecObjEntityModel());
        e->m_properties |= properties;
        e->SetModel(model);
        const int slot = m_client->AddEntity(e);
        EXPECT_GE(slot, 0);
        *out = e;
        return slot;
    }
    std::vector<int> Used() const
    {
        std::vector<int> used;
        for (int i = 0; i < cSoundInterface::kMaxSlots; ++i)
            if (m_si->Slot(i))
                used.push_back(i);
        return used;
    }
    // The slots added since `before` whose file names hold the part.
    std::vector<int> Added(const std::vector<int>& before, const char* part) const
    {
        std::vector<int> added;
        for (int slot : Used())
            if (std::find(before.begin(), before.end(), slot) == before.end() &&
                strcasestr(m_si->Slot(slot)->m_name, part))
                added.push_back(slot);
        return added;
    }
    // The particle systems made since the mark: (effect index, burst, place).
    struct tMade
    {
        int m_index;
        int m_burst;
        cVector3 m_pos;
    };
    std::vector<tMade> Systems(int from) const
    {
        std::vector<tMade> made;
        for (int i = from; i < m_client->m_nTempEntities; ++i)
            if (auto* s = dynamic_cast<const cObjFXPSSystem*>(m_client->GetTempEntity(i)))
                made.push_back({atoi(s->m_scriptName + 1), s->m_nParticles, s->m_pos});
        return made;
    }

    // The decals of the brush model, and the shader of the newest.
    static int Decals(const cBspModel* brush) { return brush->m_decals->Count(); }
    static int NewestDecalShader(const cBspModel* brush)
    {
        const cBspModelDecals& d = *brush->m_decals;
        return d.Record((d.Head() + d.m_capacity - 1) % d.m_capacity).m_shader;
    }

    cFXScope m_scope;
    cQVSoundInterface* m_si = nullptr;
    cQVClient* m_client = nullptr;
    cQVClient* m_savedClient = nullptr;
};
} // namespace

TEST_F(FXBulletMarks, ABrushModelShowsItsMaterialsImpactDecalAndExitSprite)
{
    cObjEntityModel* e = nullptr;
    const int id = Entity("~box", kPropBrushMaterials, &e);
    ASSERT_NE(e->m_model, nullptr);
    cBspModel* brush = e->m_model->GetBspModel();
    ASSERT_NE(brush, nullptr);
    ASSERT_NE(brush->m_decals, nullptr);
    ASSERT_GE(brush->m_brushCount, 1);
    ASSERT_GE(brush->m_brushes[0].m_sideCount, 1);
    // Turned a quarter about y and moved: world = local x R + t.
    cMatrix3 turn;
    memset(&turn, 0, sizeof turn);
    turn.m[0][2] = -1.0f;
    turn.m[1][1] = 1.0f;
    turn.m[2][0] = 1.0f;
    brush->SetRot(turn);
    brush->SetPos(3.0f, 0.5f, 4.0f);
    brush->Update();
    const tModelSide& face = brush->m_brushes[0].m_sides[0];
    ASSERT_GE(face.m_shader, 0);
    const cVector3 n = face.m_plane.m_normal;
    const cVector3 worldNormal(n.z, n.y, -n.x);
    const cVector3 local(0.1f, 0.2f, 0.3f);
    const cVector3 world(3.0f + 0.3f, 0.5f + 0.2f, 4.0f - 0.1f);
    const cVector3 origin(world.x + 3.0f, world.y, world.z + 4.0f);
    const cVector3 direction(-0.6f, 0.0f, -0.8f);

    // A hit: a decal of the material's styles and the material's three effects, two at the point
    // and one lifted 0.3 along the world normal.
    srand(11);
    int mark = m_client->m_nTempEntities;
    int decals = Decals(brush);
    Send(SvMsg_BulletHitEnt, id, 0, local, origin, 0);
    EXPECT_GT(Decals(brush), decals);
    EXPECT_EQ(NewestDecalShader(brush), m_scope.Slot("fx_decal1_m"));
    std::vector<tMade> made = Systems(mark);
    ASSERT_EQ(made.size(), 3u);
    const cVector3 lifted(world.x + 0.3f * worldNormal.x, world.y + 0.3f * worldNormal.y,
                          world.z + 0.3f * worldNormal.z);
    const tMade want[3] = {{3, 3, world}, {16, 6, world}, {0, 1, lifted}};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(made[size_t(i)].m_index, want[i].m_index) << i;
        EXPECT_EQ(made[size_t(i)].m_burst, want[i].m_burst) << i;
        EXPECT_TRUE(Near(made[size_t(i)].m_pos, want[i].m_pos)) << i;
    }

    // A special hit on a marked material: its own decal and nothing else.
    mark = m_client->m_nTempEntities;
    decals = Decals(brush);
    Send(SvMsg_BulletHitEnt, id, 0, local, origin, 64);
    EXPECT_GT(Decals(brush), decals);
    EXPECT_EQ(NewestDecalShader(brush), m_scope.Slot("fx_decal2_m"));
    EXPECT_EQ(m_client->m_nTempEntities, mark);

    // The exit: a decal and the trail sprite from just outside along the shot.
    mark = m_client->m_nTempEntities;
    decals = Decals(brush);
    Send(SvMsg_BulletOutEnt, id, 0, local, origin, 0);
    EXPECT_GT(Decals(brush), decals);
    EXPECT_EQ(NewestDecalShader(brush), m_scope.Slot("fx_decal1_m"));
    ASSERT_EQ(m_client->m_nTempEntities, mark + 1);
    auto* sprite = dynamic_cast<const cObjFXLineSprite*>(m_client->GetTempEntity(mark));
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->m_nShader, m_scope.Slot("fx_trail1"));
    EXPECT_TRUE(Near(sprite->m_pos, cVector3(world.x + 0.008f * direction.x, world.y,
                                             world.z + 0.008f * direction.z)));
    EXPECT_TRUE(Near(sprite->m_vDelta, cVector3(0.5f * direction.x, 0.0f, 0.5f * direction.z)));

    // Surfaces outside the brush model, and a shot from the hit point itself (no direction).
    mark = m_client->m_nTempEntities;
    decals = Decals(brush);
    for (uint32_t surface :
         {uint32_t(1) << 16, uint32_t(brush->m_brushes[0].m_sideCount), 0xFFFFFFFFu})
        Send(SvMsg_BulletHitEnt, id, surface, local, origin, 0);
    EXPECT_EQ(Decals(brush), decals);
    EXPECT_EQ(m_client->m_nTempEntities, mark);
    Send(SvMsg_BulletOutEnt, id, 0, local, world, 0);
    ASSERT_EQ(m_client->m_nTempEntities, mark + 1);
    sprite = dynamic_cast<const cObjFXLineSprite*>(m_client->GetTempEntity(mark));
    ASSERT_NE(sprite, nullptr);
    EXPECT_TRUE(Near(sprite->m_pos, world));
    EXPECT_TRUE(Near(sprite->m_vDelta, cVector3(0, 0, 0)));

    // Without a game client the marks stay, the effects do not come.
    mark = m_client->m_nTempEntities;
    decals = Decals(brush);
    g_client = nullptr;
    Send(SvMsg_BulletHitEnt, id, 0, local, origin, 0);
    g_client = m_client;
    EXPECT_GT(Decals(brush), decals);
    EXPECT_EQ(m_client->m_nTempEntities, mark);
}

TEST_F(FXBulletMarks, ACharacterSoundsItsFleshAtTheHitPoint)
{
    cObjEntityModel* e = nullptr;
    const int id = Entity("objects/weapons/demo/rd.model", kPropCharacter, &e);
    ASSERT_NE(e->m_model, nullptr);
    ASSERT_NE(e->m_model->GetModel(), nullptr);
    e->m_pos.Set(1.0f, 0.5f, 1.0f);
    const int mark = m_client->m_nTempEntities;
    // No "fx_blood_m" in the scope: no wound, the flesh sounds all the same, once per hit.
    for (int hit = 0; hit < 2; ++hit)
    {
        const std::vector<int> before = Used();
        Send(SvMsg_BulletHitEnt, id, 0, cVector3(0.1f, 0.2f, 0.3f), cVector3(5, 5, 5), 0);
        const std::vector<int> flesh = Added(before, "Hits\\flesh");
        ASSERT_EQ(flesh.size(), 1u) << hit;
        const tSoundSlot* slot = m_si->Slot(flesh[0]);
        EXPECT_EQ(slot->m_disposable, 1);
        EXPECT_TRUE(Near(slot->m_position, cVector3(1.1f, 0.7f, 1.3f)));
        // Started: it plays from the next update of the sound system.
        EXPECT_NE(slot->m_flags & SLOT_START_PENDING, 0);
    }
    EXPECT_EQ(m_client->m_nTempEntities, mark);
    // A character gets no exit marks; without a client nothing sounds.
    std::vector<int> before = Used();
    Send(SvMsg_BulletOutEnt, id, 0, cVector3(0.1f, 0.2f, 0.3f), cVector3(5, 5, 5), 0);
    g_client = nullptr;
    Send(SvMsg_BulletHitEnt, id, 0, cVector3(0.1f, 0.2f, 0.3f), cVector3(5, 5, 5), 0);
    g_client = m_client;
    EXPECT_TRUE(Added(before, "Hits\\").empty());
    EXPECT_EQ(m_client->m_nTempEntities, mark);
}

// The per-frame snapshot and the player commands: the record's bytes, the client's mirror of
// the server's entities over loopback, the size limit, hostile slots, and the commands' wire
// form, send pattern and hand-over to the player.
#include "app/GameAppFlags.h"
#include "app/hud/Hud.h"
#include "entity/EntityReplicator.h"
#include "entity/ObjEntity.h"
#include "entity/ObjManager.h"
#include "foundation/debug/Memory.h"
#include "foundation/input/Input.h"
#include "fx/Shadow.h"
#include "game/SnapshotRecord.h"
#include "game/World.h"
#include "game/client/KeyActions.h"
#include "objects/character/CharacterInternal.h"
#include "objects/character/Player.h"
#include "objects/level/ObjEntityModel.h"
#include "support/GameTestSupport.h"
#include "world/bsp/BspEntityLink.h"
#include "world/bsp/BspTree.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

using namespace gametest;

namespace
{
std::vector<uint8_t> Bytes(const uint8_t* data, int count)
{
    return std::vector<uint8_t>(data, data + count);
}

void Put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v & 0xFF));
    out.push_back(uint8_t(v >> 8));
}

void PutF(std::vector<uint8_t>& out, float f)
{
    uint8_t b[4];
    memcpy(b, &f, 4);
    out.insert(out.end(), b, b + 4);
}
} // namespace

TEST(SnapshotRecord, AFirstRecordCarriesEveryFieldButBonesInTheTablesOrder)
{
    tSnapEntityRecord record;
    ResetSnapRecord(record);
    tSnapValues v;
    v.m_pos.Set(1, 2, 3);
    v.m_angle.Set(0, 90, 359.99f);
    v.m_model = 7;
    v.m_modelByte = 0;
    v.m_anim = 1;
    v.m_properties = kPropMirrored | kPropHasModel | kPropAnimated | kPropByClassName;
    v.m_lights = 255;
    const uint16_t bits = WithHighBits(uint16_t(DiffSnapValues(record, v) | UPDATE_CLASS));
    EXPECT_EQ(bits, 0xFDDF);
    uint8_t out[kMaxSnapRecordBytes];
    const int size = WriteSnapRecord(out, 5, bits, "test_mirror", v, nullptr, 0);
    std::vector<uint8_t> want;
    Put16(want, 5);
    Put16(want, 0xFDDF);
    const char* name = "test_mirror";
    want.insert(want.end(), name, name + strlen(name) + 1);
    PutF(want, 1);
    PutF(want, 2);
    PutF(want, 3);
    Put16(want, 0);
    Put16(want, 16384);
    Put16(want, 65534);
    Put16(want, 7);
    want.push_back(0); // the model's byte
    want.push_back(1); // animation
    Put16(want, v.m_properties);
    want.push_back(255); // lights
    for (int i = 0; i < 3; ++i)
    {
        Put16(want, 0xFFFF);
        want.push_back(255);
    }
    EXPECT_EQ(Bytes(out, size), want);

    // Read back whole.
    Put16(want, kSnapshotEnd);
    cByteStream stream;
    stream.SetBuf(want.data(), int(want.size()));
    cGameMsgReader reader(stream, GAME_SIDE_CLIENT);
    reader.Attach();
    tSnapRecordIn in;
    std::vector<tBoneRecord> bones(kMaxSnapshotBones);
    ASSERT_TRUE(ReadSnapRecord(reader, in, bones.data()));
    EXPECT_EQ(in.m_slot, 5);
    EXPECT_EQ(in.m_bits, 0xFDDF);
    EXPECT_STREQ(in.m_className, "test_mirror");
    EXPECT_EQ(in.m_values.m_model, 7);
    EXPECT_NEAR(in.m_values.m_angle.y, 90.0f, 0.01f);
    EXPECT_FALSE(ReadSnapRecord(reader, in, bones.data()));

    // Once stored, nothing differs; a turn of less than 0.01 degrees is no change.
    StoreSnapValues(record, v, bits);
    EXPECT_EQ(DiffSnapValues(record, v), 0);
    v.m_angle.y += 0.005f;
    EXPECT_EQ(DiffSnapValues(record, v), 0);
    v.m_pos.x += 0.001f;
    EXPECT_EQ(DiffSnapValues(record, v), UPDATE_POSITION);
}

TEST(SnapshotRecord, EveryCutOfARecordReadsWithoutOverrun)
{
    tSnapValues v;
    v.m_properties = 0xFFFF;
    std::vector<tBoneRecord> bones(kMaxSnapshotBones);
    for (int i = 0; i < kMaxSnapshotBones; ++i)
        bones[size_t(i)].m_pos.Set(float(i), 0, 0);
    std::vector<uint8_t> out(kMaxSnapRecordBytes);
    const int size = WriteSnapRecord(out.data(), 3, 0xFFFF, "x", v, bones.data(), 255);
    std::vector<tBoneRecord> read(kMaxSnapshotBones);
    for (int cut = 0; cut <= size; ++cut)
    {
        cByteStream stream;
        stream.SetBuf(out.data(), cut);
        cGameMsgReader reader(stream, GAME_SIDE_CLIENT);
        reader.Attach();
        tSnapRecordIn in;
        const bool got = ReadSnapRecord(reader, in, read.data());
        EXPECT_EQ(got, cut >= 2) << cut;
        EXPECT_LE(in.m_boneCount, kMaxSnapshotBones);
    }
}

namespace
{
class Snapshots : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterGameTestClasses();
        // The client's class for a record without one, until the game's list names it.
        if (cObjManager::GetClassIdByName("model_entity") < 0)
            RegisterEntityClass(&cObjEntityModel::s_replicator, &cObjEntity::s_replicator,
                                []() -> cObjEntity* { return SNEW cObjEntityModel; });
        ASSERT_TRUE(m_home.WriteLevel("small", SmallLevel()));
        ResetSnapshotCounters();
        ResetGameMsgCounters();
    }

    // One client playing on the small level, its player in the middle of the room.
    int Start(cGameHarness& h)
    {
        EXPECT_TRUE(h.Listen(8, nullptr, 0));
        EXPECT_EQ(h.m_server.StartGame("small"), 1);
        const int c = h.AddClient("Pell", nullptr);
        EXPECT_TRUE(h.FramesUntil(
            [&]
            {
                const ClientInfo* info = h.m_server.GetClientInfo(h.m_server.GetClientId(0));
                return h.Client(c).GetClientState() == Client_GameStarted && info &&
                       info->m_state == ClientInfo_GameStarted && info->m_viewMode == 1;
            },
            300));
        // The player's body goes with it.
        if (cObjEntity* player = Player(h))
            player->SetPos(cVector3(2.56f, 1.28f, 2.56f));
        return c;
    }

    ClientInfo& Info(cGameHarness& h)
    {
        return *h.m_server.GetClientInfo(h.m_server.GetClientId(0));
    }
    cObjEntity* Player(cGameHarness& h) { return h.m_server.GetEntity(Info(h).m_playerEntity); }

    cGameHome m_home;
};
} // namespace

TEST_F(Snapshots, TheClientMirrorsTheViewEntityAndFollowsItsMoves)
{
    cGameHarness h(false);
    const int c = Start(h);
    cObjEntity* player = Player(h);
    ASSERT_NE(player, nullptr);
    const int slot = Info(h).m_playerEntity;
    for (int frame = 0; frame < 20; ++frame)
    {
        player->SetPos(cVector3(2.56f + 0.01f * float(frame), 1.28f, 2.56f));
        player->m_angle.Set(0, float(frame) * 10.0f, 0);
        h.Frame();
    }
    h.Frame();
    cObjEntity* mirror = h.Client(c).GetEntity(slot);
    ASSERT_NE(mirror, nullptr);
    // The player is not made by class name on clients: its records make a model entity.
    EXPECT_STREQ(mirror->GetReplicator()->m_scriptName, "model_entity");
    EXPECT_EQ(mirror->m_pos.x, player->m_pos.x);
    EXPECT_NEAR(mirror->m_angle.y, player->m_angle.y, 0.01f);
    EXPECT_EQ(mirror->m_properties, player->m_properties);
    EXPECT_GT(g_snapCounters.m_records, 0);
}

// A character arrives on the client with its blob shadow, spawned (it looks its shader up and
// builds at its first draw); an entity without the character's property has none. The entity
// deletes its shadow with itself (the sanitizer's leak check sees the harness's end).
TEST_F(Snapshots, ACharacterArrivesWithItsBlobShadow)
{
    cGameHarness h(false);
    const int c = Start(h);
    cObjEntity* player = Player(h);
    ASSERT_NE(player, nullptr);
    ASSERT_NE(player->m_properties & kPropShadow, 0);
    for (int frame = 0; frame < 3; ++frame)
        h.Frame();
    auto* mirror = dynamic_cast<cObjEntityModel*>(h.Client(c).GetEntity(Info(h).m_playerEntity));
    ASSERT_NE(mirror, nullptr);
    ASSERT_NE(mirror->m_shadow, nullptr);
    EXPECT_EQ(mirror->m_shadow->m_bFirstDraw, 1);
    EXPECT_EQ(mirror->m_shadow->m_nParts, 0);
    int models = 0;
    for (int slot = 0; slot < cObjManager::kSlots; ++slot)
        if (auto* model = dynamic_cast<cObjEntityModel*>(h.Client(c).GetEntity(slot)))
        {
            ++models;
            EXPECT_EQ(model->m_shadow != nullptr, (model->m_properties & kPropShadow) != 0) << slot;
        }
    EXPECT_GE(models, 1);
}

TEST_F(Snapshots, HostileSlotsAndClassesAreCountedAndTheRestApplied)
{
    cGameHarness h(false);
    const int c = Start(h);
    h.Frame();
    cQVClient& client = h.Client(c);
    std::vector<uint8_t> message = {SvMsg_Snapshot, 0, 0};
    uint8_t out[kMaxSnapRecordBytes];
    tSnapValues v;
    v.m_pos.Set(10, 20, 30);
    int size = WriteSnapRecord(out, 1024, UPDATE_POSITION, nullptr, v, nullptr, 0);
    message.insert(message.end(), out, out + size);
    size = WriteSnapRecord(out, 0xFFFE, UPDATE_POSITION, nullptr, v, nullptr, 0);
    message.insert(message.end(), out, out + size);
    size =
        WriteSnapRecord(out, 900, UPDATE_CLASS | UPDATE_POSITION, "no_such_class", v, nullptr, 0);
    message.insert(message.end(), out, out + size);
    v.m_model = 4000;
    v.m_properties = kPropMirrored | kPropHasModel;
    size = WriteSnapRecord(out, 901, UPDATE_POSITION | UPDATE_MODEL | UPDATE_PROPERTIES, nullptr, v,
                           nullptr, 0);
    message.insert(message.end(), out, out + size);
    Put16(message, kSnapshotEnd);
    FeedClient(client, message);
    EXPECT_EQ(client.ReceiveMessage(), 1);
    client.ParseMessage();
    EXPECT_EQ(g_snapCounters.m_badSlots, 2);
    EXPECT_EQ(g_snapCounters.m_unknownClasses, 1);
    EXPECT_EQ(g_snapCounters.m_badModels, 1);
    EXPECT_EQ(client.GetEntity(900), nullptr);
    // A record for an empty slot makes a "model_entity" there.
    cObjEntity* made = client.GetEntity(901);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->GetReplicator()->m_scriptName, "model_entity");
    EXPECT_EQ(made->m_pos.z, 30.0f);
}

// A server naming a model the client does not have ("models/a.mdl"): the client logs it and
// mirrors the entity without a model, asks no question (no assertion box) and plays on.
TEST_F(Snapshots, AModelTheClientLacksGivesAnEntityWithoutAModelAndNoBox)
{
    cGameHarness h(false);
    const int c = Start(h);
    h.Frame();
    cQVClient& client = h.Client(c);
    ASSERT_LT(g_clientModelCount, kMaxWorldModels);
    const int savedCount = g_clientModelCount;
    const int index = g_clientModelCount++;
    snprintf(g_clientModelNames[index], kWorldModelNameSize, "%s", "models/a.mdl");
    cLogLines log;
    std::vector<uint8_t> message = {SvMsg_Snapshot, 0, 0};
    uint8_t out[kMaxSnapRecordBytes];
    tSnapValues v;
    v.m_pos.Set(2, 1, 2);
    v.m_model = uint16_t(index);
    v.m_properties = kPropMirrored | kPropHasModel;
    const int size = WriteSnapRecord(out, 902, UPDATE_POSITION | UPDATE_MODEL | UPDATE_PROPERTIES,
                                     nullptr, v, nullptr, 0);
    message.insert(message.end(), out, out + size);
    Put16(message, kSnapshotEnd);
    FeedClient(client, message);
    EXPECT_EQ(client.ReceiveMessage(), 1);
    client.ParseMessage();
    EXPECT_FALSE(log.Has("ASSERTION FAILED"));
    EXPECT_TRUE(log.Has("models/a.mdl"));
    cObjEntity* made = client.GetEntity(902);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(static_cast<cObjEntityModel*>(made)->m_model, nullptr);
    EXPECT_EQ(made->m_pos.x, 2.0f);
    // The game goes on: the own player's mirror still follows the server.
    cObjEntity* player = Player(h);
    ASSERT_NE(player, nullptr);
    for (int frame = 0; frame < 10; ++frame)
    {
        player->SetPos(cVector3(2.56f + 0.02f * float(frame), 1.28f, 2.56f));
        h.Frame();
    }
    h.Frame();
    EXPECT_EQ(client.GetClientState(), Client_GameStarted);
    cObjEntity* mirror = client.GetEntity(Info(h).m_playerEntity);
    ASSERT_NE(mirror, nullptr);
    EXPECT_EQ(mirror->m_pos.x, player->m_pos.x);
    EXPECT_FALSE(log.Has("ASSERTION FAILED"));
    g_clientModelCount = savedCount;
}

// A slot freed and taken by a new entity goes to the client whole. The new entity was diffed
// against what the old one had sent, so a client that had removed the old one made a bare entity
// without every value the two shared: a bot's body of the same skin came without its model and
// refused its bones in every snapshot.
TEST_F(Snapshots, ANewEntityInAFreedSlotReachesTheClientWithEveryValue)
{
    cGameHarness h(false);
    const int c = Start(h);
    // Values a bare mirror would not have: a property bit of their own and a turn.
    const uint16_t shared = uint16_t(kPropMirrored | 0x0200);
    const auto add = [&](float x)
    {
        cObjEntity* e = h.m_server.CreateEntity("test_recorder", 0);
        e->m_properties = shared;
        e->m_angle.Set(0, 90, 0);
        e->m_pos.Set(x, 0.64f, 2.56f);
        e->m_bound.m_min.Set(x - 0.01f, 0.63f, 2.55f);
        e->m_bound.m_max.Set(x + 0.01f, 0.65f, 2.57f);
        const int slot = h.m_server.AddEntity(e);
        h.m_server.LinkEntity(e);
        return slot;
    };
    const int slot = add(2.0f);
    ASSERT_GE(slot, 0);
    cQVClient& client = h.Client(c);
    ASSERT_TRUE(h.FramesUntil([&] { return client.GetEntity(slot) != nullptr; }, 30));
    // Slots are taken again once the table is full: the rest of it is filled with entities that
    // stay on the server.
    for (int more = slot + 1; more < cObjManager::kSlots; ++more)
    {
        cObjEntity* filler = h.m_server.CreateEntity("test_mirrored", 0);
        filler->m_properties = 0;
        ASSERT_EQ(h.m_server.AddEntity(filler), more);
    }
    h.m_server.GetEntity(slot)->m_flags |= kEntityFlagRemove;
    ASSERT_TRUE(h.FramesUntil([&] { return client.GetEntity(slot) == nullptr; }, 30));
    ASSERT_EQ(add(3.0f), slot);
    ASSERT_TRUE(h.FramesUntil([&] { return client.GetEntity(slot) != nullptr; }, 30));
    h.Frame();
    const cObjEntity* mirror = client.GetEntity(slot);
    ASSERT_NE(mirror, nullptr);
    EXPECT_EQ(mirror->m_pos.x, 3.0f);
    EXPECT_EQ(mirror->m_properties, shared);
    EXPECT_NEAR(mirror->m_angle.y, 90.0f, 0.01f);
}

// Bones for an entity that cannot take them (a model entity without a model) are told in the log
// once for that entity, not at every snapshot that carries them.
TEST_F(Snapshots, RefusedBonesAreToldOncePerEntity)
{
    cGameHarness h(false);
    const int c = Start(h);
    h.Frame();
    cQVClient& client = h.Client(c);
    cLogLines log;
    std::vector<tBoneRecord> bones(10);
    const auto send = [&](uint16_t slot)
    {
        std::vector<uint8_t> message = {SvMsg_Snapshot, 0, 0};
        uint8_t out[kMaxSnapRecordBytes];
        tSnapValues v;
        v.m_pos.Set(2, 1, 2);
        v.m_properties = kPropMirrored | kPropBonesSent;
        const int size = WriteSnapRecord(out, slot, UPDATE_POSITION | UPDATE_PROPERTIES |
                                                        UPDATE_BONES,
                                         nullptr, v, bones.data(), int(bones.size()));
        message.insert(message.end(), out, out + size);
        Put16(message, kSnapshotEnd);
        FeedClient(client, message);
        EXPECT_EQ(client.ReceiveMessage(), 1);
        client.ParseMessage();
    };
    for (int i = 0; i < 5; ++i)
        send(903);
    send(904);
    ASSERT_NE(client.GetEntity(903), nullptr);
    EXPECT_EQ(log.Count("WARNING: entity 903 SetBones failed"), 1);
    EXPECT_EQ(log.Count("WARNING: entity 904 SetBones failed"), 1);
    EXPECT_EQ(log.Count("model got bones"), 0);
    EXPECT_EQ(client.GetClientState(), Client_GameStarted);
}

// A model name from the server that does not load leaves the client's entity without a model:
// a shot through it (the world's rays and lines of sight, and its own ray test) neither hits it
// nor is stopped by it, and no assertion is asked.
TEST_F(Snapshots, AnEntityWhoseModelDidNotLoadIsNotHitAndDoesNotBlock)
{
    cGameHarness h(false);
    const int c = Start(h);
    h.Frame();
    cQVClient& client = h.Client(c);
    ASSERT_LT(g_clientModelCount, kMaxWorldModels);
    const int savedCount = g_clientModelCount;
    const int index = g_clientModelCount++;
    snprintf(g_clientModelNames[index], kWorldModelNameSize, "%s", "models/nosuch.mdl");
    cLogLines log;
    std::vector<uint8_t> message = {SvMsg_Snapshot, 0, 0};
    uint8_t out[kMaxSnapRecordBytes];
    tSnapValues v;
    v.m_pos.Set(2, 1, 2);
    v.m_model = uint16_t(index);
    v.m_properties = kPropMirrored | kPropHasModel | kEntityRayVisible;
    const int size = WriteSnapRecord(out, 903, UPDATE_POSITION | UPDATE_MODEL | UPDATE_PROPERTIES,
                                     nullptr, v, nullptr, 0);
    message.insert(message.end(), out, out + size);
    Put16(message, kSnapshotEnd);
    FeedClient(client, message);
    EXPECT_EQ(client.ReceiveMessage(), 1);
    client.ParseMessage();
    h.Frame();
    cObjEntity* made = client.GetEntity(903);
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(static_cast<cObjEntityModel*>(made)->m_model, nullptr);
    ASSERT_NE(made->m_properties & kEntityRayVisible, 0);

    // The shot from one wall to the other, straight through the entity's place, on the
    // client's side of the world.
    const int side = SetBspSide(0);
    const cVector3 from(0.5f, 1.0f, 2.0f), to(4.5f, 1.0f, 2.0f), along(1.0f, 0.0f, 0.0f);
    // The line of sight the client's flashes and lights test: open.
    EXPECT_EQ(g_world->Point2Point(from, to, BSP_MASK_BRUSHES | BSP_MASK_ENTITIES), 1);
    EXPECT_EQ(made->Point2Point(from, to), 1);
    // The world's rays find its box; its own ray tests, which a shot asks next, find nothing.
    tRayHit entry = {}, exit = {};
    float thickness = -1.0f;
    int part = -1;
    EXPECT_EQ(made->RayHit(from, to, &entry, &exit, &thickness, &part), 0);
    int out1 = -1, out2 = -1, out3 = -1, out4 = -1;
    cVector3 normal;
    EXPECT_EQ(made->RayHit(from, along, &entry, &exit, &out1, &out2, &normal, &out3, &out4), 0);
    // A foot coming down on it: the world's ray down finds its box, and its surface is none.
    const cVector3 above(2.0f, 1.5f, 2.0f), down(0.0f, -1.0f, 0.0f);
    tRayHit floor = {};
    ASSERT_EQ(g_world->RayHit(above, down, 2.0f, &floor, BSP_MASK_BRUSHES | BSP_MASK_ENTITIES), 1);
    EXPECT_EQ(floor.m_entity, made);
    EXPECT_EQ(GetHitSurfaceType(floor, above, down, 2.0f), 0);
    SetBspSide(side);
    EXPECT_FALSE(log.Has("ASSERTION FAILED")) << log.Lines().size();
    h.Frame();
    EXPECT_EQ(client.GetClientState(), Client_GameStarted);
    g_clientModelCount = savedCount;
}

TEST_F(Snapshots, AThousandEntitiesJoiningAtOnceArriveWithinTheLimitOverFrames)
{
    cGameHarness h(false);
    const int c = Start(h);
    h.Frame();
    std::vector<int> slots;
    for (int i = 0; i < 1000; ++i)
    {
        cObjEntity* e = h.m_server.CreateEntity("test_mirrored", 0);
        ASSERT_NE(e, nullptr);
        e->m_pos.Set(0.32f + float(i % 40) * 0.1f, 0.64f, 0.32f + float(i / 40) * 0.1f);
        e->m_bound.m_min.Set(e->m_pos.x - 0.01f, 0.63f, e->m_pos.z - 0.01f);
        e->m_bound.m_max.Set(e->m_pos.x + 0.01f, 0.65f, e->m_pos.z + 0.01f);
        const int slot = h.m_server.AddEntity(e);
        ASSERT_GE(slot, 0);
        h.m_server.LinkEntity(e);
        slots.push_back(slot);
    }
    int frames = 0;
    const auto all = [&]
    {
        for (int slot : slots)
            if (!h.Client(c).GetEntity(slot))
                return false;
        return true;
    };
    while (!all() && frames < 30)
    {
        h.Frame();
        ++frames;
    }
    EXPECT_TRUE(all());
    EXPECT_GT(frames, 1);
    EXPECT_GT(g_snapCounters.m_deferred, 0);
    EXPECT_EQ(g_snapCounters.m_oversize, 0);
    EXPECT_EQ(c_gameMsgRefused[GAME_SIDE_SERVER][GAME_REFUSED_OVERSIZE], 0);
    for (int slot : slots)
    {
        if (cObjEntity* mirror = h.Client(c).GetEntity(slot))
        {
            EXPECT_EQ(mirror->m_pos.x, h.m_server.GetEntity(slot)->m_pos.x) << slot;
        }
    }
}

namespace
{
struct tSeenCommand
{
    std::vector<uint8_t> m_types;
    std::vector<std::vector<uint8_t>> m_bodies;
};
tSeenCommand g_commands;

void SeeFull(cQVServer& server, int, int)
{
    g_commands.m_types.push_back(ClMsg_Command);
    std::vector<uint8_t> body;
    for (int i = 0; i < 25; ++i)
        body.push_back(server.Reader().ReadU8(0xEE));
    g_commands.m_bodies.push_back(body);
}

void SeeSame(cQVServer&, int, int)
{
    g_commands.m_types.push_back(ClMsg_SameCommand);
}
} // namespace

TEST_F(Snapshots, CommandsGoInFullOnChangeOrEveryTenthFrameAndAsOneByteBetween)
{
    cGameHarness h(false);
    const int c = Start(h);
    cQVClient& client = h.Client(c);
    g_commands = tSeenCommand();
    h.m_server.SetMessageHandler(ClMsg_Command, SeeFull);
    h.m_server.SetMessageHandler(ClMsg_SameCommand, SeeSame);
    const int first = client.GetNextCommandSequence();
    // A yaw change of -1 degree, then nothing: one full command, nine short ones, a full one.
    PlayerCommand command = {};
    command.m_yaw = -1.0f;
    command.m_sequence = 0x1234;
    command.m_position.Set(1, 2, 3);
    command.m_buttons = 0x401;
    command.m_teamCommand = 7;
    client.SendInput(&command);
    h.Frame();
    ASSERT_EQ(g_commands.m_bodies.size(), 1u);
    std::vector<uint8_t> want = {0x34, 0x12, 0x00, 0x00, 0x4A, 0xFF, 0x00, 0x00};
    PutF(want, 1);
    PutF(want, 2);
    PutF(want, 3);
    want.insert(want.end(), {0x01, 0x04, 0x00, 0x00, 7});
    EXPECT_EQ(g_commands.m_bodies[0], want);
    g_commands = tSeenCommand();
    for (int i = 0; i < 20; ++i)
    {
        client.SendInput(&command);
        h.Frame();
    }
    std::vector<uint8_t> pattern;
    for (int i = 0; i < 20; ++i)
        pattern.push_back(i % 10 == 9 ? ClMsg_Command : ClMsg_SameCommand);
    EXPECT_EQ(g_commands.m_types, pattern);
    EXPECT_EQ(client.GetNextCommandSequence(), first);
}

TEST_F(Snapshots, TheServerHandsCommandsToThePlayerAndDropsAPositionThatIsNotFinite)
{
    cGameHarness h(false);
    Start(h);
    const int id = h.m_server.GetClientId(0);
    cObjPlayer* player = dynamic_cast<cObjPlayer*>(Player(h));
    ASSERT_NE(player, nullptr);
    // What the player was handed last, read after each message.
    std::vector<PlayerCommand> seen;
    auto feed = [&](const std::vector<uint8_t>& bytes)
    {
        player->m_command.m_sequence = -1;
        FeedServer(h.m_server, id, bytes);
        h.m_server.CheckAndParseClientMessage(0);
        if (player->m_command.m_sequence != -1)
            seen.push_back(player->m_command);
    };
    std::vector<uint8_t> full = {ClMsg_Command, 5, 0, 0, 0, 0x4A, 0xFF, 0, 0};
    PutF(full, 1);
    PutF(full, 2);
    PutF(full, 3);
    full.insert(full.end(), {0x10, 0, 0, 0, 2});
    feed(full);
    feed({ClMsg_SameCommand});
    std::vector<uint8_t> bad = full;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    memcpy(bad.data() + 13, &nan, 4);
    feed(bad);
    // A short one is applied with the defaults.
    feed({ClMsg_Command, 9, 0});
    ASSERT_EQ(seen.size(), 3u);
    const PlayerCommand& got = seen[0];
    // The record is byte-packed: its fields are read by value.
    EXPECT_EQ(int32_t(got.m_sequence), 5);
    EXPECT_FLOAT_EQ(float(got.m_yaw), 359.0002f);
    EXPECT_EQ(float(got.m_position.y), 2.0f);
    EXPECT_EQ(uint32_t(got.m_buttons), 0x10u);
    EXPECT_EQ(int(got.m_teamCommand), 2);
    EXPECT_EQ(memcmp(&seen[1], &got, sizeof got), 0);
    EXPECT_EQ(int32_t(seen[2].m_sequence), 9);
    EXPECT_EQ(uint32_t(seen[2].m_buttons), 0xFFFFFFFFu);
    EXPECT_EQ(int(seen[2].m_teamCommand), 0xFF);
    EXPECT_EQ(g_snapCounters.m_badCommands, 1);
}

TEST(KeyActions, TheTableHoldsTheDefaultsByName)
{
    ResetKeyActions();
    EXPECT_STREQ(g_keyActions[0].m_name, "forward");
    EXPECT_STREQ(g_keyActions[KEYACTION_TOGGLE_PERSON].m_name, "toggle 1st\\3rd person");
    EXPECT_EQ(g_keyActions[KEYACTION_FIRE].m_key1, 256);
    EXPECT_EQ(g_keyActions[KEYACTION_CHECK_STATUS].m_bits, 0x8000000u);
    EXPECT_EQ(g_keyActions[KEYACTION_ROTATE_LEFT].m_key1, -1);
    uint32_t all = 0;
    for (const tKeyAction& a : g_keyActions)
    {
        EXPECT_EQ(all & a.m_bits, 0u) << a.m_name;
        all |= a.m_bits;
    }
}

TEST(Prediction, PitchStaysWithin89DegreesOfLevelAndYawWrapsThroughZero)
{
    cQVClient client;
    client.ResetPredictionStates();
    client.ClPrediction(95, 0, 0);
    EXPECT_FLOAT_EQ(client.GetPredictedAngles().x, 89.0f);
    client.ResetPredictionStates();
    client.ClPrediction(200, 0, 0);
    EXPECT_FLOAT_EQ(client.GetPredictedAngles().x, 271.0f);
    client.ResetPredictionStates();
    client.ClPrediction(0, -0.1f, 0);
    EXPECT_NEAR(client.GetPredictedAngles().y, 359.9f, 1e-4f);
    client.ClPrediction(0, 0.2f, 0);
    EXPECT_NEAR(client.GetPredictedAngles().y, 0.1f, 1e-4f);
    // The sequence starts at 1 after a reset.
    EXPECT_EQ(client.GetNextCommandSequence(), 1);
}

TEST(Interpolation, BetweenTheLastTwoMessagesWithWrapExtrapolationAndFreeze)
{
    RegisterGameTestClasses();
    cQVClient client;
    cObjEntity* e = client.CreateEntity("test_mirrored", 0);
    ASSERT_NE(e, nullptr);
    ASSERT_GE(client.AddEntity(e), 0);
    e->m_interpolatePos[1].Set(0, 0, 0);
    e->m_interpolatePos[0].Set(1, 0, 0);
    e->m_interpolateAngle[1].Set(0, 359.9f, 0);
    e->m_interpolateAngle[0].Set(0, 0.1f, 0);
    e->m_bInterpolatePos = 1;
    e->m_bInterpolateAngle = 1;
    client.m_serverTimeInterval = 0.1f;
    const struct
    {
        float elapsed;
        float x;
        float yaw; // taken modulo 360
    } cases[] = {
        {0.0f, 0.0f, 359.9f},                             // f = 0: the older message
        {0.025f, 0.25f, 359.95f}, {0.075f, 0.75f, 0.05f}, // through 0, not back round
        {0.1f, 1.0f, 0.1f},       {0.15f, 1.5f, 0.2f},    // f = 1.5 extrapolates
    };
    for (const auto& c : cases)
    {
        client.m_timeSinceServerTime = c.elapsed;
        client.ClInterpolation();
        EXPECT_NEAR(e->m_pos.x, c.x, 1e-4f) << c.elapsed;
        EXPECT_NEAR(std::fmod(e->m_angle.y + 360.0f, 360.0f), c.yaw, 1e-3f) << c.elapsed;
    }
    // More than a second without a time message: everything stands.
    e->m_pos.Set(7, 7, 7);
    client.m_timeSinceServerTime = 1.01f;
    client.ClInterpolation();
    EXPECT_EQ(e->m_pos.x, 7.0f);
    client.RemoveEntity2(e, 1);
}

TEST_F(Snapshots, PausedNothingIsSentAndAnIdleFrameSendsTheCameraAndANewSequence)
{
    cGameHarness h(false);
    const int c = Start(h);
    cQVClient& client = h.Client(c);
    g_commands = tSeenCommand();
    h.m_server.SetMessageHandler(ClMsg_Command, SeeFull);
    h.m_server.SetMessageHandler(ClMsg_SameCommand, SeeSame);
    tClientTestAccess::SetPaused(client, 1);
    const int before = client.GetNextCommandSequence();
    client.SendCommandsToServer();
    h.Frame();
    EXPECT_TRUE(g_commands.m_types.empty());
    EXPECT_EQ(client.GetNextCommandSequence(), before);
    tClientTestAccess::SetPaused(client, 0);
    // Without input: no bits and no turn, but the camera and a new sequence number.
    client.m_cameraPos.Set(1, 2, 3);
    client.SendCommandsToServer();
    h.Frame();
    ASSERT_EQ(g_commands.m_bodies.size(), 1u);
    const std::vector<uint8_t>& body = g_commands.m_bodies[0];
    EXPECT_EQ(body[0] | (body[1] << 8), before);
    for (int i = 2; i < 8; ++i)
        EXPECT_EQ(body[size_t(i)], 0) << i;
    float y;
    memcpy(&y, &body[12], 4);
    EXPECT_EQ(y, 2.0f);
    EXPECT_EQ(client.GetNextCommandSequence(), before + 1);
}

TEST_F(Snapshots, TheTeamCommandByteComesFromTheHeadUpDisplay)
{
    cQVClient client;
    PlayerCommand command = {};
    command.m_teamCommand = 9;
    client.UpdateTeamCommands(&command);
    EXPECT_EQ(int(command.m_teamCommand), 0); // no display: none
    cHud hud;
    hud.m_nTeamCommand = 5;
    g_hud = &hud;
    client.UpdateTeamCommands(&command);
    g_hud = nullptr;
    EXPECT_EQ(int(command.m_teamCommand), 5);
}

namespace
{
// Records the uses it is given.
class cTestUsable : public cObjEntity
{
public:
    cTestUsable() { m_properties = 0x0400; } // rays see it
    cEntityReplicator* GetReplicator() override { return &s_replicator; }
    void Use(int mode, cObjEntity* activator) override
    {
        ++m_uses;
        m_mode = mode;
        m_activator = activator;
    }
    int m_uses = 0;
    int m_mode = -1;
    cObjEntity* m_activator = nullptr;
    static cEntityReplicator s_replicator;
};
cEntityReplicator cTestUsable::s_replicator = {"cTestUsable",
                                               sizeof(cTestUsable),
                                               "test_usable",
                                               -1,
                                               nullptr,
                                               nullptr,
                                               2,
                                               0x00FFFF,
                                               "usable",
                                               ""};
} // namespace

TEST_F(Snapshots, UseReachesAnEntityWithinTwoUnitsAhead)
{
    if (cTestUsable::s_replicator.m_classId < 0)
        RegisterEntityClass(&cTestUsable::s_replicator, &cObjEntity::s_replicator,
                            []() -> cObjEntity* { return SNEW cTestUsable; });
    cGameHarness h(false);
    Start(h);
    cObjEntity* player = Player(h);
    ASSERT_NE(player, nullptr);
    player->m_angle.Set(0, 0, 0); // looking along +Z
    // The use ray starts at the eye: put it in the middle of the room's height.
    cVector3 eye;
    player->SetPos(cVector3(2.56f, 1.28f, 0.5f));
    player->GetGunPos(eye);
    player->SetPos(cVector3(2.56f, 1.28f - (eye.y - 1.28f), 0.5f));
    player->GetGunPos(eye);
    const struct
    {
        float distance;
        int uses;
    } cases[] = {{1.9f, 1}, {2.1f, 0}};
    for (const auto& c : cases)
    {
        auto* usable = static_cast<cTestUsable*>(h.m_server.CreateEntity("test_usable", 0));
        ASSERT_NE(usable, nullptr);
        const float z = eye.z + c.distance;
        usable->m_pos.Set(eye.x, eye.y, z + 0.05f);
        usable->m_bound.m_min.Set(eye.x - 0.1f, eye.y - 0.1f, z);
        usable->m_bound.m_max.Set(eye.x + 0.1f, eye.y + 0.1f, z + 0.1f);
        ASSERT_GE(h.m_server.AddEntity(usable), 0);
        h.m_server.LinkEntity(usable);
        const int side = GetBspSide();
        SetBspSide(1);
        h.m_server.Use(player);
        SetBspSide(side);
        EXPECT_EQ(usable->m_uses, c.uses) << c.distance;
        if (c.uses)
        {
            EXPECT_EQ(usable->m_mode, 1);
            EXPECT_EQ(usable->m_activator, player);
        }
        h.m_server.RemoveEntity2(usable, 1);
    }
    h.m_server.Use(nullptr);
}

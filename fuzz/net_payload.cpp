// A received payload into the segment list's parser, on a client-side and on a server-side
// manager with a replicated test class registered and a few of its entities in place. Checks
// that the walk never reads past the payload, that every queued message is whole, and that a
// server's entity table is untouched by what a client may not do.
//
// Input: byte 0 bit 0 picks the server side; the rest is the payload.
#include "entity/EntityReplicator.h"
#include "entity/ObjEntity.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "net/NetClient.h"
#include "net/NetServer.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{
void Check(bool condition)
{
    if (!condition)
        abort();
}

class cFuzzEntity : public cObjEntity
{
public:
    cEntityReplicator* GetReplicator() override { return &s_replicator; }
    int GetStateCount() override { return 3; }
    tEntityStateDesc* GetStateTable() override { return s_states; }
    int ReadState(cByteStream* stream, int) override
    {
        int got = 0;
        stream->Read(stream->GetLength(), got);
        Check(got == stream->GetLength());
        return 1;
    }
    static tEntityStateDesc s_states[3];
    static cEntityReplicator s_replicator;
};
tEntityStateDesc cFuzzEntity::s_states[3] = {
    {"a", 4, 0x1, 0}, {"b", 6, 0x10, 0}, {"c", 0, 0x4, STATE_VARIABLE_SIZE}};
cEntityReplicator cFuzzEntity::s_replicator = {"cFuzzEntity", sizeof(cFuzzEntity), "fuzz_entity", -1};

cObjEntity* MakeFuzzEntity()
{
    constexpr const char* kTraceName = "MakeFuzzEntity";
    return SNEW cFuzzEntity;
}

int FuzzClass()
{
    static const int id = []
    {
        RegisterEntityClasses();
        return RegisterEntityClass(&cFuzzEntity::s_replicator, &cObjEntity::s_replicator, MakeFuzzEntity);
    }();
    return id;
}

template <class tManager> void Populate(tManager& manager, int classId)
{
    for (int slot : {0, 1, 2, 7})
        manager.Set(slot, manager.CreateEntity(classId, slot == 1 ? 4 : 3, slot == 1 ? 5 : -1));
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int classId = FuzzClass();
    const bool serverSide = data[0] & 1;
    std::unique_ptr<uint8_t[]> payload(new uint8_t[size]);
    memcpy(payload.get(), data + 1, size - 1);
    const int length = int(size - 1);
    int count = 0;
    if (serverSide)
    {
        cNetServer server;
        Populate(server, classId);
        cNetGameState list(5);
        list.ParseNetSegment(&server, payload.get(), length);
        // A client can add requested entities and nothing else.
        for (int slot : {0, 2, 7})
            Check(server.GetEntity(slot) && server.GetEntity(slot)->m_creationKind == 3);
        int requested = 0;
        for (int i = 0; i < server.m_nEntities; ++i)
            if (cObjEntity* e = server.GetEntity(i))
                requested += e->m_creationKind == 4;
        Check(requested <= cNetGameState::kMaxRequestedEntities);
        int got = 0;
        while (uint8_t* m = list.ReadCustomMessage(&got))
        {
            Check(got >= 0 && got <= length);
            constexpr const char* kTraceName = "fuzz_net_payload";
            SFREE(m);
            ++count;
        }
    }
    else
    {
        cNetClient client;
        Populate(client, classId);
        client.GetSegments().ParseNetSegment(&client, payload.get(), length);
        int got = 0;
        while (uint8_t* m = client.ReadCustomMessage(&got))
        {
            Check(got >= 0 && got <= length);
            constexpr const char* kTraceName = "fuzz_net_payload";
            SFREE(m);
            ++count;
        }
    }
    Check(count * 3 <= length);
    return 0;
}

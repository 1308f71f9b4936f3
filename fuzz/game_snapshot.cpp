// The client's side of the per-frame family: snapshots (13), the view entity (14), the player's
// data (15), the own player entity (34), removals (35), model names (54) and the observer (55),
// and the dialog messages (49, 52, 63 to 66), into a client in the game on a small level with the
// test entity classes registered. The first byte picks the message type, the rest is its body; the
// client frame that follows interpolates what the message left. Checks that nothing reads or writes
// outside the message or the client's tables (the sanitizers) and that the client's entities stay
// within the table.
//
// Input: a type selector and one message body (cut to 0x7FFF bytes with its type).
#include "FuzzGameWorld.h"
#include "game/World.h"
#include "platform/MsgBox.h"
#include "support/GameTestSupport.h"

#include <cstdlib>
#include <memory>

namespace
{
struct tWorld
{
    tWorld()
    {
        m_home = MakeFuzzGameHome();
        WorldLoadMap("small");
        m_client = std::make_unique<cQVClient>();
    }
    std::unique_ptr<gametest::cGameHome> m_home;
    std::unique_ptr<cQVClient> m_client;
};

constexpr uint8_t kTypes[] = {SvMsg_Snapshot,     SvMsg_ViewEntity,   SvMsg_ClientData,
                              SvMsg_PlayerEntity, SvMsg_RemoveEntity, SvMsg_ModelName,
                              SvMsg_ObserverData, SvMsg_PickDialog,   SvMsg_InventoryDialog,
                              SvMsg_OpenJoinDlg,  SvMsg_OpenEquipDlg, SvMsg_EquipData,
                              SvMsg_OpenLobby};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static tWorld* world = new tWorld;
    if (size < 1)
        return 0;
    cQVClient& client = *world->m_client;
    client.SetError(CLIENT_ERROR_NONE);
    client.SetState(Client_GameStarted);
    std::vector<uint8_t> message = {kTypes[data[0] % sizeof kTypes]};
    message.insert(message.end(), data + 1, data + std::min<size_t>(size, size_t(kMaxGameMessage)));
    gametest::FeedClient(client, message);
    if (!client.ReceiveMessage())
        abort();
    client.ParseMessage();
    client.m_timeSinceServerTime = 0.05f;
    client.m_serverTimeInterval = 0.1f;
    client.ClInterpolation();
    if (client.Reader().Remaining() < 0 || client.m_nEntities > cObjManager::kSlots)
        abort();
    // The dialog lists stay within the client's lists.
    tItemInfo list1[kClientDialogList], list2[kClientDialogList];
    int count1 = -1, count2 = -1;
    client.GetPickData(list1, &count1, list2, &count2);
    if (count1 < 0 || count1 > kClientDialogList || count2 < 0 || count2 > kClientDialogList)
        abort();
    client.ResetMenuBools();
    return 0;
}

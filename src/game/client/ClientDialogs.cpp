// cQVClient's dialogs and lobby: the item lists of the pick and inventory dialogs the server
// opens, the equipment of the next respawn, the restriction block, the one-shot requests that
// the game application polls each frame to open the menus' dialogs, and the results the
// dialogs send back.
//
// The server's lists are outside input: each list keeps at most 32 records, and only the whole
// records that arrived, whatever the count byte says.
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "game/client/QVClient.h"

#include <cstring>

namespace
{
// One list of a server message into the client's list: the count byte (255 when missing), then
// the records; the first 32 whole ones are kept, the rest read and dropped. False when fewer
// records came than the count says, or more than the list holds.
bool ReadDialogList(cGameMsgReader& reader, tItemInfo* list, int* count, int* cut)
{
    // A missing count byte reads as 255, so the loop takes what whole records there are and the
    // short arrival makes the result false.
    const int wanted = reader.ReadU8(255);
    int arrived = 0;
    // Needing a full record's worth of bytes keeps a cut-off last record out of the list; its
    // bytes stay unread.
    while (arrived < wanted && reader.Remaining() >= int(sizeof(tItemInfo)))
    {
        tItemInfo item;
        reader.ReadBytes(&item, sizeof item);
        // Surplus records are still read, because what follows in the message starts after them.
        // With a count of 40 and 40 whole records, 32 are stored, 8 are dropped, the list's count
        // becomes 32 and the result is false.
        if (arrived < kClientDialogList)
            list[arrived] = item;
        ++arrived;
    }
    *count = arrived < kClientDialogList ? arrived : kClientDialogList;
    // Counts overfull lists, not dropped records: 8 surplus records add 1.
    if (arrived > kClientDialogList)
        ++*cut;
    return arrived == wanted && arrived <= kClientDialogList;
}

void WriteDialogList(cGameMsgWriter& out, const tItemInfo* list, int count)
{
    // One byte is enough, since ReadDialogList and CopyList both keep the counts within 0 to 32.
    out.WriteU8(uint8_t(count));
    if (count > 0)
        out.WriteBytes(list, count * int(sizeof(tItemInfo)));
}

int ClampCount(int count)
{
    return count < 0 ? 0 : count > kClientDialogList ? kClientDialogList : count;
}

// A null source empties the list whatever count is passed. Old records stay in the array, hidden
// by the zero count.
void CopyList(tItemInfo* to, int* toCount, const tItemInfo* from, int count)
{
    *toCount = from ? ClampCount(count) : 0;
    if (*toCount > 0)
        memcpy(to, from, size_t(*toCount) * sizeof(tItemInfo));
}

// The one-shot rule: 1 once when the condition holds, the flag cleared then.
int TakeFlag(int& flag, bool condition)
{
    // An unmet condition leaves the flag set, so a request made while dialogs are barred waits and
    // is answered by a later poll.
    if (!condition)
        return 0;
    flag = 0;
    return 1;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Flags and restrictions.

void cQVClient::ResetMenuBools()
{
    // Drops every pending request at once; the dialog lists, the equipment and the restrictions
    // keep their contents.
    m_bOpenPick = 0;
    m_bOpenInventory = 0;
    m_bOpenJoin = 0;
    m_bOpenEquip = 0;
    m_bDebriefRequest = 0;
    m_bOpenLobby = 0;
    m_bCloseGameMenu = 0;
    m_bOpenNoteBook = 0;
}

// The block must hold at least sizeof m_restrictions bytes; null leaves the present restrictions
// in force.
void cQVClient::SetRestrictions(const uint8_t* block)
{
    if (block)
        memcpy(m_restrictions, block, sizeof m_restrictions);
}

void cQVClient::GetRestrictions(uint8_t* block) const
{
    if (block)
        memcpy(block, m_restrictions, sizeof m_restrictions);
}

void cQVClient::ClearRestrictions()
{
    memset(m_restrictions, 0, sizeof m_restrictions);
}

bool cQVClient::DialogsAllowed() const
{
    return !IsPlaying() && !m_bGameOver;
}

int cQVClient::GetOpenPickDialogStatus()
{
    return TakeFlag(m_bOpenPick, m_bOpenPick && DialogsAllowed());
}

int cQVClient::GetOpenInventoryDialogStatus()
{
    return TakeFlag(m_bOpenInventory, m_bOpenInventory && DialogsAllowed());
}

// Unlike DialogsAllowed, this does not test m_bGameOver, so the debriefing can still open once the
// game is over.
int cQVClient::GetOpenDebriefingDialogStatus()
{
    return TakeFlag(m_bDebriefRequest, m_bDebriefRequest && !IsPlaying());
}

int cQVClient::GetOpenJoinDlgStatus()
{
    // UpdateKeyState writes exactly 0 or 1, so comparing with 1.0f is sound. The key counts only
    // at the moment of the poll, whereas the server's flag is kept until dialogs are allowed.
    const bool asked =
        m_bOpenJoin || (g_keyActions[KEYACTION_SELECT_TEAM].m_value == 1.0f && m_gameMode != 1);
    return TakeFlag(m_bOpenJoin, asked && DialogsAllowed());
}

int cQVClient::GetOpenEquipDlgStatus()
{
    // The head height, join state and game mode limit only the key; a request from the server
    // skips them and needs DialogsAllowed alone.
    const bool asked =
        m_bOpenEquip || (g_keyActions[KEYACTION_EQUIP].m_value == 1.0f && m_gameMode != 1 &&
                         m_joinState == 1 && m_clientData.m_headHeight > 0.8f);
    return TakeFlag(m_bOpenEquip, asked && DialogsAllowed());
}

int cQVClient::GetCloseGameMenu()
{
    return TakeFlag(m_bCloseGameMenu, m_bCloseGameMenu != 0);
}

int cQVClient::GetOpenLobyDialogStatus()
{
    return TakeFlag(m_bOpenLobby, m_bOpenLobby != 0);
}

int cQVClient::GetOpenNoteBookDialogStatus()
{
    // A request that comes too early stays set until the time passes 0.3. Rules type 33 is the
    // cut-scene level, which takes no player input either.
    return TakeFlag(m_bOpenNoteBook, m_bOpenNoteBook && m_timeSinceGameStart > 0.3f &&
                                         m_gameMode == 1 && m_rulesType != 33 && DialogsAllowed());
}

// ---------------------------------------------------------------------------------------------
// The dialogs' data.

void cQVClient::GetPickData(tItemInfo* list1, int* count1, tItemInfo* list2, int* count2) const
{
    // A list is copied only when both its pointers are given, so a caller can ask for one alone.
    // The buffer needs room for kClientDialogList records, as no size is passed.
    if (list1 && count1)
    {
        *count1 = m_dialogCounts[0];
        memcpy(list1, m_dialogLists[0], size_t(*count1) * sizeof(tItemInfo));
    }
    if (list2 && count2)
    {
        *count2 = m_dialogCounts[1];
        memcpy(list2, m_dialogLists[1], size_t(*count2) * sizeof(tItemInfo));
    }
}

// Call before SendPickDialogData, which sends whatever these three lists hold. The third list is
// never filled by the server's messages, only by the dialogs' results.
void cQVClient::SetPickData(const tItemInfo* list1, int count1, const tItemInfo* list2, int count2,
                            const tItemInfo* list3, int count3)
{
    CopyList(m_dialogLists[0], &m_dialogCounts[0], list1, count1);
    CopyList(m_dialogLists[1], &m_dialogCounts[1], list2, count2);
    CopyList(m_dialogLists[2], &m_dialogCounts[2], list3, count3);
}

void cQVClient::GetInventoryData(tItemInfo* list1, int* count1) const
{
    GetPickData(list1, count1, nullptr, nullptr);
}

// The second list is left as it was, and SendInventoryDialogData does not send it.
void cQVClient::SetInventoryData(const tItemInfo* list1, int count1, const tItemInfo* list3,
                                 int count3)
{
    CopyList(m_dialogLists[0], &m_dialogCounts[0], list1, count1);
    CopyList(m_dialogLists[2], &m_dialogCounts[2], list3, count3);
}

void cQVClient::GetNextRespawnEquipment(void* buffer) const
{
    if (buffer)
        memcpy(buffer, &m_nextEquipment, sizeof m_nextEquipment);
}

// ---------------------------------------------------------------------------------------------
// The results and the lobby's choices.

void cQVClient::SendPickDialogData()
{
    GUARD("cQVClient::SendPickDialogData");
    StartMessage(0);
    cGameMsgWriter out(m_message);
    out.WriteU8(ClMsg_PickDialogData);
    // Empty lists still send their count byte, so the order alone tells the lists apart. Counts of
    // 2, 0 and 1 give three count bytes and three records.
    for (int l = 0; l < 3; ++l)
        WriteDialogList(out, m_dialogLists[l], m_dialogCounts[l]);
    EndMessage(kGameMsgReliable);
    UNGUARD;
}

void cQVClient::SendPickDialogCancel()
{
    // The negative value makes SendByteMessage send the type byte alone.
    SendByteMessage(ClMsg_PickDialogCancel, -1);
}

void cQVClient::SendInventoryDialogData()
{
    GUARD("cQVClient::SendInventoryDialogData");
    StartMessage(0);
    cGameMsgWriter out(m_message);
    out.WriteU8(ClMsg_InventoryDialogData);
    WriteDialogList(out, m_dialogLists[0], m_dialogCounts[0]);
    WriteDialogList(out, m_dialogLists[2], m_dialogCounts[2]);
    EndMessage(kGameMsgReliable);
    UNGUARD;
}

void cQVClient::SendJoinTeam(int team)
{
    // The mask keeps the value from being negative, which would drop the byte: team -1 goes out as
    // 255.
    SendByteMessage(ClMsg_JoinTeam, team & 0xFF);
}

void cQVClient::SendClientReady(int ready)
{
    SendByteMessage(ClMsg_Ready, ready ? 1 : 0);
}

void cQVClient::SendClientSelectTeam(int team)
{
    SendByteMessage(ClMsg_SelectTeam, team & 0xFF);
}

// Keeps the choice locally as well as sending it, so GetNextRespawnEquipment returns it at once.
// Null changes and sends nothing.
void cQVClient::SetNextRespawnEquipment(const tRespawnEquipment* equipment)
{
    GUARD("cQVClient::SetNextRespawnEquipment");
    if (!equipment)
        return;
    m_nextEquipment = *equipment;
    StartMessage(0);
    cGameMsgWriter out(m_message);
    out.WriteU8(ClMsg_EquipData);
    // The slots, then the 16-bit value, then the 32-bit one: the same order in which ReadEquipment
    // reads the server's message.
    for (uint16_t slot : m_nextEquipment.m_slots)
        out.WriteU16(slot);
    out.WriteU16(m_nextEquipment.m_value);
    out.WriteU32(m_nextEquipment.m_value2);
    EndMessage(kGameMsgReliable);
    UNGUARD;
}

void cQVClient::SendByteMessage(int type, int value)
{
    GUARD("cQVClient::SendByteMessage");
    StartMessage(0);
    cGameMsgWriter out(m_message);
    out.WriteU8(uint8_t(type));
    if (value >= 0)
        out.WriteU8(uint8_t(value));
    EndMessage(kGameMsgReliable);
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The server's messages.

void cQVClient::ReadEquipment()
{
    // Fields missing from a short message take the fallback values instead of keeping the earlier
    // equipment.
    for (uint16_t& slot : m_nextEquipment.m_slots)
        slot = m_reader.ReadU16(0xFFFF);
    m_nextEquipment.m_value = m_reader.ReadU16(0xFFFF);
    m_nextEquipment.m_value2 = m_reader.ReadU32(0xFFFFFF);
}

struct cQVClient::tDialogHandlers
{
    static int Pick(cQVClient& c)
    {
        bool whole = ReadDialogList(c.m_reader, c.m_dialogLists[0], &c.m_dialogCounts[0],
                                    &c.m_dialogListsCut);
        // The read stands before "&& whole" on purpose: the other way round, a failed first list
        // would skip the second, leaving its old contents in place and its bytes unread.
        whole = ReadDialogList(c.m_reader, c.m_dialogLists[1], &c.m_dialogCounts[1],
                               &c.m_dialogListsCut) &&
                whole;
        if (!whole)
            LogPrintf(LOG_CLIENT, "error, while reading packet in ReceivePickDialogData\n");
        // The dialog opens even after an incomplete read, with the records that were kept.
        c.m_bOpenPick = 1;
        return int(PARSE_NEXT);
    }
    static int Inventory(cQVClient& c)
    {
        if (!ReadDialogList(c.m_reader, c.m_dialogLists[0], &c.m_dialogCounts[0],
                            &c.m_dialogListsCut))
            LogPrintf(LOG_CLIENT, "error, while reading packet in ReceiveInventoryDialogData\n");
        c.m_bOpenInventory = 1;
        return int(PARSE_NEXT);
    }
    static int OpenJoin(cQVClient& c)
    {
        c.m_bOpenJoin = 1;
        return int(PARSE_NEXT);
    }
    static int OpenEquip(cQVClient& c)
    {
        c.m_bOpenEquip = 1;
        c.ReadEquipment();
        return int(PARSE_NEXT);
    }
    static int EquipData(cQVClient& c)
    {
        // Same payload as OpenEquip, but the equipment is updated without asking for the dialog.
        c.ReadEquipment();
        return int(PARSE_NEXT);
    }
    // The flag is assigned rather than just set, so a message that arrives when no lobby is
    // allowed also cancels a request still waiting.
    static int OpenLobby(cQVClient& c)
    {
        // No lobby in single player, nor once the game is over.
        c.m_bOpenLobby = c.m_gameMode != 1 && !c.m_bGameOver ? 1 : 0;
        return int(PARSE_NEXT);
    }
};

void cQVClient::InstallDialogHandlers()
{
    m_handlers[SvMsg_PickDialog] = Entry<tDialogHandlers::Pick>;
    m_handlers[SvMsg_InventoryDialog] = Entry<tDialogHandlers::Inventory>;
    m_handlers[SvMsg_OpenJoinDlg] = Entry<tDialogHandlers::OpenJoin>;
    m_handlers[SvMsg_OpenEquipDlg] = Entry<tDialogHandlers::OpenEquip>;
    m_handlers[SvMsg_EquipData] = Entry<tDialogHandlers::EquipData>;
    m_handlers[SvMsg_OpenLobby] = Entry<tDialogHandlers::OpenLobby>;
}

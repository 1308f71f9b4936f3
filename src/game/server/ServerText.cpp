// cQVServer's texts, chat, view entity and camera: server lines and chat to all or to a team,
// notices to one player, the cut-scene camera's view entity and effect. A text only ever travels
// as data: it is cut to 255 characters and never used as a format. A player's chat is held to a
// rate and always carries his name, and no client's queue of texts grows without bound.
#include "entity/ObjEntity.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "game/GameMessages.h"
#include "game/server/QVServer.h"
#include "platform/Time.h"

#include <algorithm>
#include <cstdio>

namespace
{
// The kind of a chat line to everybody by the sender's team.
uint8_t ChatKindOfTeam(int team)
{
    switch (team)
    {
    case TEAM_SPECOPS:
        return 3;
    case TEAM_TANGO:
        return 4;
    case TEAM_OBSERVERS:
        return 5;
    default:
        return 1;
    }
}
} // namespace

void cQVServer::SendText(int clientId, uint8_t kind, const char* text)
{
    GUARD("cQVServer::SendText");
    StartMessage(0);
    cGameMsgWriter out(GetMessageStream());
    WriteTextMsg(out, kind, text);
    if (clientId != -1)
    {
        const int index = GetClientIndex(clientId);
        if (index >= 0)
            QueueTextAt(index);
        return;
    }
    for (int n = 0; n < GetClientCount(); ++n)
        QueueTextAt(n);
    UNGUARD;
}

void cQVServer::QueueTextAt(int clientIndex)
{
    GUARD("cQVServer::QueueTextAt");
    const int clientId = GetClientId(clientIndex);
    ClientInfo* info = GetClientInfo(clientId);
    cNetClientInfo* record = GetClientByIndex(clientIndex);
    if (!info || !record || info->m_state == ClientInfo_Joining)
        return;
    const int queued = record->m_segments.Size();
    if (queued >= kTextQueueBound)
    {
        if (!info->m_bTextsDropped)
        {
            info->m_bTextsDropped = 1;
            LogPrintf(LOG_SERVER, "client %d is %d messages behind: texts to it dropped\n",
                      clientId, queued);
        }
        return;
    }
    info->m_bTextsDropped = 0;
    EndMessageAt(clientIndex, info, kGameMsgReliable, 1);
    UNGUARD;
}

int cQVServer::TakeClientRate(tClientRate& rate, int burst, float perSecond, int clientId,
                              const char* what, const char* refused)
{
    const uint32_t now = GetTickCount();
    if (rate.m_tokens < 0.0f)
        rate.m_tokens = float(burst);
    else
    {
        const float seconds = float(uint32_t(now - rate.m_tick)) * 0.001f;
        rate.m_tokens = std::min(float(burst), rate.m_tokens + seconds * perSecond);
    }
    rate.m_tick = now;
    // A full bucket is a quiet spell: the next flood is logged again.
    if (rate.m_tokens >= float(burst))
        rate.m_bRefusalLogged = 0;
    if (rate.m_tokens >= 1.0f)
    {
        rate.m_tokens -= 1.0f;
        return 1;
    }
    if (!rate.m_bRefusalLogged)
    {
        rate.m_bRefusalLogged = 1;
        LogPrintf(LOG_SERVER, "client %d %s too often: %s refused\n", clientId, what, refused);
    }
    return 0;
}

int cQVServer::SendTextMessage(const char* text, uint8_t mode, int senderId)
{
    GUARD("cQVServer::SendTextMessage");
    if (!text)
        return 1;
    const ClientInfo* sender = senderId == -1 ? nullptr : GetClientInfo(senderId);
    char line[kGameTextSize];
    if (sender)
        snprintf(line, sizeof line, "[%s] %s", sender->m_name, text);
    switch (mode)
    {
    case 0:
        SendText(-1, 0, text);
        break;
    case 1:
        if (!sender)
            SendText(-1, 1, text);
        else
            SendText(-1, ChatKindOfTeam(sender->m_team), line);
        break;
    case 2:
        if (!sender)
        {
            SendText(-1, 2, text);
            break;
        }
        {
            const int team = sender->m_team;
            for (int n = 0; n < GetClientCount(); ++n)
            {
                const int id = GetClientId(n);
                const ClientInfo* info = GetClientInfo(id);
                if (info && info->m_team == team)
                    SendText(id, 2, line);
            }
        }
        break;
    default:
        break;
    }
    return 1;
    UNGUARD;
}

int cQVServer::SendTextMessage2Player(cObjEntity* player, const char* text)
{
    GUARD("cQVServer::SendTextMessage2Player");
    if (!player || !text)
        return 0;
    if (player->m_id == -1)
        return 1;
    for (int n = 0; n < GetClientCount(); ++n)
    {
        const int id = GetClientId(n);
        const ClientInfo* info = GetClientInfo(id);
        if (!info)
            return 0;
        if (info->m_playerEntity == player->m_id)
            SendText(id, 0, text);
    }
    return 1;
    UNGUARD;
}

void cQVServer::SendCameraParams(uint8_t effect, float level)
{
    GUARD("cQVServer::SendCameraParams");
    cGameMsgWriter out(GetBroadcastStream());
    WriteCameraParamsMsg(out, {effect, level});
    UNGUARD;
}

void cQVServer::SetViewEntity(cObjEntity* entity, int enable)
{
    GUARD("cQVServer::SetViewEntity");
    if (!entity || entity->m_id == -1 || !enable)
        return;
    for (int n = 0; n < GetClientCount(); ++n)
        if (ClientInfo* info = GetClientInfo(GetClientId(n)))
            info->m_viewEntity = entity->m_id;
    UNGUARD;
}

void cQVServer::EndCameraSession(cObjEntity* entity)
{
    GUARD("cQVServer::EndCameraSession");
    if (!entity || entity->m_id == -1)
        return;
    for (int n = 0; n < GetClientCount(); ++n)
    {
        ClientInfo* info = GetClientInfo(GetClientId(n));
        if (info && info->m_viewEntity == entity->m_id)
            info->m_viewEntity = info->m_playerEntity;
    }
    UNGUARD;
}

void cQVServer::ReceiveChat(cQVServer& server, int clientId, int)
{
    GUARD("cQVServer::ReceiveChat");
    tChatMsg chat;
    ReadChatMsg(server.Reader(), &chat);
    ClientInfo* info = server.GetClientInfo(clientId);
    if (!info ||
        !TakeClientRate(info->m_chatRate, kChatBurst, kChatPerSecond, clientId, "chats", "line"))
        return;
    // Unnamed server text is the server's own word (kicks, joins, the rules): a player's line
    // always goes out under his name, whatever mode he asked for.
    const uint8_t mode = chat.m_mode == 0 ? 1 : chat.m_mode;
    server.SendTextMessage(chat.m_text, mode, clientId);
    UNGUARD;
}

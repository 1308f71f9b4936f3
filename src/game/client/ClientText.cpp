// cQVClient's texts, chat and camera: chat to the server, server lines and chat handed to the
// head-up display and the game menu (as text, never as a format), and the cut-scene camera's
// effect.
#include "foundation/debug/Guard.h"
#include "game/GameMessages.h"
#include "game/client/QVClient.h"

tClientTextReceiver g_hudTextReceiver = nullptr;
tClientTextReceiver g_menuTextReceiver = nullptr;

int cQVClient::SendChat(const char* text, uint8_t mode)
{
    GUARD("cQVClient::SendChat");
    StartMessage(0);
    cGameMsgWriter out(GetMessageStream());
    WriteChatMsg(out, mode, text);
    EndMessage(kGameMsgReliable);
    return 1;
    UNGUARD;
}

int cQVClient::OnText(cQVClient& c)
{
    GUARD("cQVClient::OnText");
    tTextMsg text;
    ReadTextMsg(c.Reader(), &text);
    if (g_hudTextReceiver)
        g_hudTextReceiver(text.m_text, text.m_kind);
    if (g_menuTextReceiver)
        g_menuTextReceiver(text.m_text, text.m_kind);
    return PARSE_NEXT;
    UNGUARD;
}

int cQVClient::OnCameraParams(cQVClient& c)
{
    GUARD("cQVClient::OnCameraParams");
    tCameraParamsMsg camera;
    if (ReadCameraParamsMsg(c.Reader(), &camera))
    {
        c.m_cameraEffect = camera.m_effect;
        c.m_cameraEffectLevel = camera.m_level;
    }
    return PARSE_NEXT;
    UNGUARD;
}

/*
 * Carries one typed line from the keyboard to the game client. Init drops the queued UI events,
 * adds a font and builds the dialog, which then copies its entry into the host's m_text after the
 * events it passes on. Enter copies the text once more and posts kSendCommand, and the host's
 * MenuHandleEvent sends m_text with m_mode. The dialog reaches these host fields by walking up its
 * parent chain.
 */
#include "menu/ChatLine.h"

#include "foundation/common/List.h"
#include "foundation/common/Queue.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/input/Input.h"
#include "game/client/QVClient.h"
#include "menu/Statistics.h"
#include "render/Camera.h"
#include "render/Font.h"
#include "render/Render.h"
#include "ui/InputLine.h"
#include "ui/StaticText.h"

#include <cstring>

namespace
{
// Below the 128 bytes of m_text, so a full entry of single-byte characters fits there with its
// terminator.
constexpr int kEntryLength = 80;
constexpr float kEntryHeight = 27.0f;
constexpr uint32_t kPromptColour = 0xFF6FD96Fu;
constexpr uint32_t kEntryColour = 0xFFFFFFFFu;

// The host at the end of a window's parent chain, when it is a chat line.
cChatLine* ChatHostOf(cWnd* window)
{
    // The host has to be the root of the chain to be found. A null window skips the walk and gives
    // null, as does a root of another type.
    while (window && window->m_parent)
        window = window->m_parent;
    return dynamic_cast<cChatLine*>(window);
}

// Clearing the whole buffer first leaves a zero after the at most 127 characters copied. A null
// text empties the line.
void KeepText(cChatLine* host, const char* text)
{
    if (!host)
        return;
    memset(host->m_text, 0, sizeof host->m_text);
    strncpy(host->m_text, text ? text : "", sizeof host->m_text - 1);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// cChatLine

cChatLine::cChatLine(cWnd* parent) : cMenuManager(parent) {}

cChatLine::~cChatLine() = default;

// The order matters: events queued before the box opened are dropped so that they cannot act on
// it, and the font joins the list before CreateDlg asks for one to measure the prompt.
void cChatLine::Init(int mode)
{
    GUARD("cChatLine::Init");
    m_mode = uint8_t(mode);
    if (g_uiEvents && !g_uiEvents->IsEmpty())
        g_uiEvents->Reset();
    if (g_input)
        g_input->SetDoubleClickDelay(0.25f);
    // The factors are 1/640 and 1/480: a screen of 1280 by 960 gives a scale of 2 in both
    // directions.
    g_uiScaleX = float(UiScreenWidth()) * 0.0015625f;
    g_uiScaleY = float(UiScreenHeight()) * 0.0020833334f;
    // Appended whether or not it loads: a font that did not load draws nothing. Made as the
    // menus' small font, so that the score overlay shares it instead of adding its own.
    cFont* font = NewSmallFont();
    if (g_uiFonts)
        g_uiFonts->Add(font);
    else
        SDELETE(font);
    cChat* chat = SNEW cChat(this);
    chat->CreateDlg(m_mode);
    UNGUARD;
}

void cChatLine::UpdateMenu()
{
    GUARD("cChatLine::UpdateMenu");
    cMenuManager::UpdateMenu();
    UNGUARD;
}

void cChatLine::DrawMenu()
{
    GUARD("cChatLine::DrawMenu");
    if (!render)
        return;
    // The box is drawn in screen space: a copy of the camera with no view transform, and the
    // game's own camera back afterwards.
    const cCamera game = render->m_camera;
    // Only the view matrix of this copy changes. The game's camera was copied by value, so it
    // still holds the old view when it is set again below.
    cCamera flat = game;
    cMatrix4 identity;
    identity.SetIdentity();
    flat.SetMatrix(identity);
    render->SetCamera(&flat);
    cMenuManager::DrawMenu();
    render->SetCamera(&game);
    UNGUARD;
}

void cChatLine::MenuHandleEvent(tEvent* e)
{
    GUARD("cChatLine::MenuHandleEvent");
    // Commands with another code or target stay unconsumed.
    if (e->type != UI_EVENT_COMMAND || e->command.code != kSendCommand || e->command.target != this)
        return;
    // An empty line is not sent, yet its command is consumed like the others.
    if (m_text[0] && g_client)
        g_client->SendChat(m_text, m_mode);
    ClearEvent(e);
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// cChat

cChat::cChat(cWnd* parent) : cDialog(parent) {}

void cChat::CreateDlg(int mode)
{
    GUARD("cChat::CreateDlg");
    SetWnd(220.0f, 340.0f, 340.0f, 30.0f, -1);
    SetDlgParent(m_parent);
    m_modal = 1;
    m_stayOnTop = 1;
    SetWndColor(0u);
    ExecuteDlg(this);

    // The prompt starts zeroed, so another mode leaves it empty. The longest text takes 10 of its
    // 24 bytes.
    if (mode == 1)
        strcpy(m_prompt, "Say: ");
    else if (mode == 2)
        strcpy(m_prompt, "TeamSay: ");

    cFont* font = GetFont(0);
    // The scale is set before the line height and the prompt width are read, since both depend on
    // the font's state.
    if (font)
        font->m_fScaleX = font->m_fScaleY = 1.0f;
    const float lineHeight = font ? font->m_fScaleY * font->m_fCellHeight : 0.0f;
    cStaticText* prompt = SNEW cStaticText(this);
    prompt->SetText(0, 1.0f, 0);
    prompt->SetWndColor(kPromptColour, 0xFFFFFFFFu);
    // Centres the prompt in the entry's height: a line height of 15 gives (27 - 15) / 2 = 6.
    prompt->Text(0.0f, (kEntryHeight - lineHeight) / 2.0f, m_prompt);
    AddChild(prompt);

    const float promptWidth = font ? font->GetTextWidth(m_prompt) : 0.0f;
    cInputChatLine* entry = SNEW cInputChatLine(this);
    entry->SetWnd(promptWidth + 3.0f, 0.0f, 340.0f, kEntryHeight, kEntryId);
    entry->SetInputLine(0, 1.0f, kEntryLength, 2.0f, kEntryColour);
    entry->SetText("");
    entry->SetDlgParent(this);
    AddChild(entry);
    entry->SetWndColor(0u, 0u);
    entry->SetActive();
    entry->SetState(1);

    entry->SetTabOrder(0);
    m_tabCount = 1;
    // Focus and selection both start on the entry, the only tab stop, so typing needs no click
    // first.
    m_focus = entry;
    m_selected = entry;
    UNGUARD;
}

void cChat::HandleEvent(tEvent* e)
{
    GUARD("cChat::HandleEvent");
    cChatLine* host = ChatHostOf(this);
    auto* entry = static_cast<cInputLine*>(FindChildrenWithId(kEntryId));
    // Only the release of these keys is taken here; their presses go to the base like other
    // events.
    if (e->type == UI_EVENT_RELEASE &&
        (e->input.key == UI_KEY_ENTER || e->input.key == UI_KEY_ESCAPE))
    {
        if (!entry)
        {
            ClearEvent(e);
            return;
        }
        if (e->input.key == UI_KEY_ENTER)
        {
            // Sent by the host's own handling of the command in this same UI frame; the
            // release itself goes on unconsumed.
            KeepText(host, entry->GetText());
            // The host already holds the text at this point; emptying the entry before KeepText
            // would send an empty line.
            entry->Reset();
            PostCommand(UI_EVENT_COMMAND, cChatLine::kSendCommand, host);
            if (host)
                host->m_bDone = 1;
            return;
        }
        if (host)
            host->m_bDone = 1;
        ClearEvent(e);
        return;
    }
    // The base goes first, so that the copy below includes what this event changed in the entry.
    cDialog::HandleEvent(e);
    if (entry)
        KeepText(host, entry->GetText());
    UNGUARD;
}

void cChat::Draw()
{
    GUARD("cChat::Draw");
    cDialog::Draw();
    UNGUARD;
}

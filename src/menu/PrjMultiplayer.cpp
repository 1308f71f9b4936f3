#include "menu/PrjMultiplayer.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "game/client/QVClient.h"
#include "menu/Menu.h"
#include "menu/PrjEnterIP.h"
#include "menu/PrjKitRestrictions.h"
#include "menu/PrjMainMenu.h"
#include "menu/PrjMessageBox.h"
#include "menu/PrjModelRestictions.h"
#include "menu/PrjMultiplayerStart.h"
#include "menu/Profile.h"
#include "net/LanDriver.h"
#include "objects/GameData.h"
#include "render/Render.h"
#include "ui/Button.h"
#include "ui/CheckButton.h"
#include "ui/ComboBox.h"
#include "ui/InputLine.h"
#include "ui/ListMulti.h"
#include "ui/TabControl2.h"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>

namespace
{
constexpr const char* kSearchNotSent =
    "The search for servers could not be sent: no local network was reached";

// Offsets in a search answer's block.
constexpr uint32_t kInfoPlayers = 2, kInfoMaxPlayers = 3, kInfoGameType = 4, kInfoFlags = 5,
                   kInfoMapName = 93;

int InfoByte(const tLanServerInfo& s, uint32_t at, int missing)
{
    return s.m_info && at < s.m_infoLength ? s.m_info[at] : missing;
}

// The map name of a block is what stands from its offset to the terminator or the block's end,
// cut at kMapNameMax characters. It is compared where it lies, without a copy.
constexpr uint32_t kMapNameMax = 255;

// Whether the block names a map at all.
bool InfoHasMapName(const tLanServerInfo& s)
{
    return s.m_info && kInfoMapName < s.m_infoLength && s.m_info[kInfoMapName];
}

// Whether the block's map name is name (strcmp's equality with the cut name).
bool InfoMapNameIs(const tLanServerInfo& s, const char* name)
{
    const uint32_t end =
        s.m_info ? std::min(s.m_infoLength, kInfoMapName + kMapNameMax) : kInfoMapName;
    uint32_t at = kInfoMapName;
    for (; at < end && s.m_info[at]; ++at, ++name)
        if (char(s.m_info[at]) != *name)
            return false;
    return *name == 0;
}

// Host names lie in 64-byte fields (the found record's and the look-up's), read a word at a
// time: every found server's name is measured and compared on every listing, and a byte loop or
// a library call per name cost more than the row's own cell.
constexpr size_t kNameField = 64;
static_assert(sizeof(tLanServerInfo::m_hostName) == kNameField &&
              sizeof(cPrjMultiplayer::tHostLookup::m_hostName) == kNameField);

uint64_t NameWord(const char* field, size_t at)
{
    uint64_t w;
    memcpy(&w, field + at, sizeof w);
    return w;
}

// The length of the name in a field, read up to limit (< kNameField) characters.
size_t NameLength(const char* field, size_t limit)
{
    if constexpr (std::endian::native == std::endian::little)
    {
        constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
        for (size_t at = 0; at < kNameField; at += 8)
        {
            const uint64_t w = NameWord(field, at);
            // The lowest marked byte is the first zero byte (a borrow marks only bytes above it).
            if (const uint64_t zero = (w - kOnes) & ~w & kHighs)
                return std::min(limit, at + size_t(std::countr_zero(zero)) / 8);
        }
        return limit;
    }
    size_t n = 0;
    while (n < limit && field[n])
        ++n;
    return n;
}

// Whether a kept (terminated) name in its field is the first length (< kNameField) characters
// of the name in another field, and ends there.
bool SameName(const char* kept, const char* field, size_t length)
{
    size_t at = 0;
    for (; at + 8 <= length; at += 8)
        if (NameWord(kept, at) != NameWord(field, at))
            return false;
    if constexpr (std::endian::native == std::endian::little)
    {
        // The rest of the name and the kept name's terminator in one word.
        const size_t rest = length - at;
        if (at + 8 <= kNameField)
        {
            const uint64_t mask = (uint64_t(1) << (8 * rest)) - 1;
            return ((NameWord(kept, at) ^ NameWord(field, at)) & mask) == 0 && kept[length] == 0;
        }
    }
    for (; at < length; ++at)
        if (kept[at] != field[at])
            return false;
    return kept[length] == 0;
}

// The decimal digits of 0 .. 255, for the counts of every found server's row.
struct tByteDigits
{
    char digits[3];
    uint8_t count;
};
constexpr auto kByteDigits = []
{
    std::array<tByteDigits, 256> table{};
    for (unsigned v = 0; v < 256; ++v)
    {
        tByteDigits& d = table[v];
        d.count = uint8_t(v >= 100 ? 3 : v >= 10 ? 2 : 1);
        for (unsigned k = d.count, rest = v; k-- > 0; rest /= 10)
            d.digits[k] = char('0' + rest % 10);
    }
    return table;
}();

// The decimal digits of a number at out; the end of what was written (no terminator). Up to
// 10 digits and a sign; a number below 256 writes three bytes whatever its digits, so out has
// room for three.
char* WriteNumber(char* out, int value)
{
    unsigned v = unsigned(value);
    if (value < 0)
    {
        *out++ = '-';
        v = 0u - v;
    }
    // The block's counts are bytes: their digits come from a table.
    if (v < 256)
    {
        const tByteDigits& d = kByteDigits[v];
        memcpy(out, d.digits, sizeof d.digits);
        return out + d.count;
    }
    char digits[10];
    int n = 0;
    do
        digits[n++] = char('0' + v % 10);
    while ((v /= 10) != 0);
    while (n)
        *out++ = digits[--n];
    return out;
}

const char* InputText(cWnd* w)
{
    auto* line = dynamic_cast<cInputLine*>(w);
    return line ? line->GetText() : "";
}

void SetInputText(cWnd* w, const char* text)
{
    if (auto* line = dynamic_cast<cInputLine*>(w))
        line->SetText(text);
}
} // namespace

void FoundServerAddress(const tLanServerInfo& server, char* text, int size)
{
    const size_t length = strnlen(server.m_hostName, sizeof server.m_hostName);
    // The application keeps 32 characters of the address: a longer name would reach nobody.
    if (length > 0 && length < 32)
    {
        if (size > 0)
        {
            const size_t n = std::min(length, size_t(size) - 1);
            memcpy(text, server.m_hostName, n);
            text[n] = 0;
        }
        return;
    }
    // Written by hand: the listing makes one per found server, and the library's formatter
    // costs more than the rest of a row.
    char dotted[16];
    char* at = dotted;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&server.m_address);
    for (int i = 0; i < 4; ++i)
    {
        if (i)
            *at++ = '.';
        at = WriteNumber(at, bytes[i]);
    }
    *at = 0;
    if (size > 0)
    {
        const size_t n = std::min(size_t(at - dotted), size_t(size) - 1);
        memcpy(text, dotted, n);
        text[n] = 0;
    }
}

cTabControl2* cPrjMultiplayer::Tabs()
{
    for (cWnd* c = m_firstChild; c; c = c->m_nextSibling)
        if (c->m_id == ID_TABS)
            return dynamic_cast<cTabControl2*>(c);
    return nullptr;
}

cWnd* cPrjMultiplayer::Page(int id)
{
    cTabControl2* tabs = Tabs();
    for (cWnd* p = tabs ? tabs->m_firstPage : nullptr; p; p = p->m_nextSibling)
        if (p->m_id == id)
            return p;
    return nullptr;
}

cWnd* cPrjMultiplayer::OnPage(int page, int id)
{
    cWnd* p = Page(page == 0 ? ID_HOST_PAGE : ID_JOIN_PAGE);
    for (cWnd* c = p ? p->m_firstChild.Get() : nullptr; c; c = c->m_nextSibling)
        if (c->m_id == id)
            return c;
    return nullptr;
}

cListMulti* cPrjMultiplayer::ServerList()
{
    return dynamic_cast<cListMulti*>(OnPage(1, ID_SERVER_LIST));
}

int cPrjMultiplayer::HostPageCurrent()
{
    cTabControl2* tabs = Tabs();
    return tabs && tabs->m_page && tabs->m_page->m_id == ID_HOST_PAGE ? 1 : 0;
}

void cPrjMultiplayer::MessageBox(float width, const char* text)
{
    cPrjMessageBox* box = SNEW cPrjMessageBox(this);
    box->CreateDlg(width, 190, text);
}

void cPrjMultiplayer::FreePings()
{
    if (m_pingIds)
        SFREE(m_pingIds);
    m_pingIds = nullptr;
    m_pingCount = 0;
}

void cPrjMultiplayer::DestroyDlg()
{
    GUARD("cPrjMultiplayer::DestroyDlg");
    FreePings();
    cDialog::DestroyDlg();
    UNGUARD;
}

void cPrjMultiplayer::Refresh()
{
    GUARD("cPrjMultiplayer::Refresh");
    // The search blocks the frame, so the old rows are cleared with the new ones' making.
    const bool sent = !g_client || g_client->SearchServers();
    ListFoundServers();
    // A search that could not go out found nothing: the player is told why the list is empty
    // (only the log said so).
    if (!sent)
    {
        cPrjMessageBox* box = SNEW cPrjMessageBox(this);
        box->CreateDlgWrapped(479, 190, kSearchNotSent);
    }
    UNGUARD;
}

void cPrjMultiplayer::ListFoundServers()
{
    GUARD("cPrjMultiplayer::ListFoundServers");
    cListMulti* list = ServerList();
    if (list)
        list->ClearList();
    for (int r = 0; r < m_rowCount; ++r)
    {
        m_rowServer[r] = -1;
        m_rowLocked[r] = 0;
    }
    m_rowCount = 0;
    FreePings();
    const int found = g_client ? g_client->GetFoundServersCount() : 0;
    std::vector<tHostLookup>& now = m_hostLookupsNow;
    // Every entry is written below, whichever way its record goes: the table is only sized
    // (mostly to the size it had).
    now.resize(size_t(std::max(found, 0)));
    if (found > 0)
    {
        m_pingIds = static_cast<int*>(SMALLOC(sizeof(int) * size_t(found)));
        m_pingCount = found;
        m_pingManager.RemoveAllPings();
    }
    const int levels = g_gameData ? g_gameData->GetLevelCount() : 0;
    // One pass: every readable record gets its ping, the first 128 shown ones a row each.
    for (int i = 0; i < found; ++i)
    {
        tLanServerInfo s;
        if (!g_client->GetFoundServerInfo(i, &s))
        {
            now[size_t(i)] = tHostLookup{{0}, 0, -1, 0};
            m_pingIds[i] = -1;
            continue;
        }
        // The name is measured once for its look-up and its cell: up to 63 characters, and the
        // field's last byte decides whether it runs on to the field's end.
        const size_t nameLength = NameLength(s.m_hostName, sizeof s.m_hostName - 1);
        m_pingIds[i] = PingFoundServer(i, s, nameLength, now);
        if (m_rowCount >= kMaxRows)
            continue;
        // A block without its type byte, or a type the list does not show.
        const int type = InfoByte(s, kInfoGameType, 0);
        if (type == 0 || type == 32 || type == 255)
            continue;
        const char* typeName = "None";
        for (int t = 0; t < kMPGameTypeCount; ++t)
            if (g_mpGameTypes[t].m_type == type)
            {
                typeName = g_mpGameTypes[t].m_name;
                break;
            }
        const char* mapName = "Unknown Map";
        const bool hasMap = InfoHasMapName(s);
        for (int l = 0; l < levels && hasMap; ++l)
            if (const tGameLevel* level = g_gameData->GetLevel(l);
                level && InfoMapNameIs(s, level->m_bsp))
            {
                mapName = level->m_shortName;
                break;
            }
        // "%d/%d" and the name's copy, without the formatter: this runs for every row.
        char players[32];
        char* end = WriteNumber(players, InfoByte(s, kInfoPlayers, 0));
        *end++ = '/';
        *WriteNumber(end, InfoByte(s, kInfoMaxPlayers, 0)) = 0;
        // The name as it stands when it is terminated; a copy only for one that is not.
        char host[sizeof s.m_hostName + 1];
        const char* hostText = s.m_hostName;
        const size_t hostLength =
            nameLength +
            (nameLength == sizeof s.m_hostName - 1 && s.m_hostName[nameLength] ? 1 : 0);
        if (hostLength == sizeof s.m_hostName)
        {
            memcpy(host, s.m_hostName, hostLength);
            host[hostLength] = 0;
            hostText = host;
        }
        if (list)
            list->SetColumnsText(0xFFFFFFFFu, hostText, "Pinging", typeName, mapName, players);
        m_rowLocked[m_rowCount] = InfoByte(s, kInfoFlags, 0) == 1 ? 1 : 0;
        m_rowServer[m_rowCount] = i;
        ++m_rowCount;
    }
    m_hostLookups.swap(now);
    if (found > 0 && list)
        list->SelectItem(0);
    PostCommand(UI_EVENT_COMMAND, CMD_ROW_PICKED, this);
    UNGUARD;
}

cPrjMultiplayer::tLookupHost cPrjMultiplayer::s_lookupHost = LookupHostAddress;

int cPrjMultiplayer::PingFoundServer(int i, const tLanServerInfo& server, size_t length,
                                     std::vector<tHostLookup>& now)
{
    tHostLookup& entry = now[size_t(i)];
    // The manager answers -1 without a socket before any look-up: so do we.
    if (!m_pingManager.HasSocket())
    {
        entry = tHostLookup{{0}, 0, -1, 0};
        return -1;
    }
    // A Refresh mostly finds the servers of the last one in the same order: the same record at
    // the same place takes the last look-up whole, without a copy of its name to compare.
    if (size_t(i) < m_hostLookups.size())
    {
        const tHostLookup& last = m_hostLookups[size_t(i)];
        if (last.m_found >= 0 && last.m_answered == server.m_address &&
            SameName(last.m_hostName, server.m_hostName, length))
        {
            entry = last;
            return entry.m_found ? m_pingManager.AddPingAddress(entry.m_address, 5000, 32) : -1;
        }
    }
    memcpy(entry.m_hostName, server.m_hostName, length);
    entry.m_hostName[length] = 0;
    entry.m_answered = server.m_address;
    auto same = [&entry](const tHostLookup& l)
    {
        return l.m_found >= 0 && l.m_answered == entry.m_answered &&
               strcmp(l.m_hostName, entry.m_hostName) == 0;
    };
    // The same server at the same place as last time, the same record earlier in this listing
    // or anywhere in the last one; else the resolver.
    const tHostLookup* known = nullptr;
    if (size_t(i) < m_hostLookups.size() && same(m_hostLookups[size_t(i)]))
        known = &m_hostLookups[size_t(i)];
    for (int k = 0; !known && k < i; ++k)
        if (same(now[size_t(k)]))
            known = &now[size_t(k)];
    for (size_t k = 0; !known && k < m_hostLookups.size(); ++k)
        if (same(m_hostLookups[k]))
            known = &m_hostLookups[k];
    if (known)
    {
        entry.m_found = known->m_found;
        entry.m_address = known->m_address;
    }
    else
    {
        char address[64];
        FoundServerAddress(server, address, int(sizeof address));
        entry.m_found = s_lookupHost(address, &entry.m_address) ? 1 : 0;
    }
    return entry.m_found ? m_pingManager.AddPingAddress(entry.m_address, 5000, 32) : -1;
}

void cPrjMultiplayer::Update()
{
    GUARD("cPrjMultiplayer::Update");
    cListMulti* list = ServerList();
    if (m_pingIds && list)
        for (int i = 0; i < m_pingCount; ++i)
        {
            m_pingManager.PollPing();
            for (int r = 0; r < m_rowCount; ++r)
                if (m_rowServer[r] == i)
                {
                    list->SetText(r, 1,
                                  m_pingIds[i] < 0 ? "Error" : m_pingManager.GetPing(m_pingIds[i]));
                    break;
                }
        }
    cDialog::Update();
    UNGUARD;
}

void cPrjMultiplayer::Draw()
{
    GUARD("cPrjMultiplayer::Draw");
    if (m_hidden)
        return;
    cDialog::Draw();
    cTabControl2* tabs = Tabs();
    cListMulti* list = ServerList();
    if (!render || !tabs || !list || HostPageCurrent() || m_lockedShader < 0)
        return;
    float gx, gy;
    tabs->GetGlobalPos(&gx, &gy);
    const float left = gx + list->m_x - 16.0f * g_uiScaleX - 1.0f;
    const float top = gy + list->m_y;
    for (int k = 0; k <= list->m_visibleLines - 2; ++k)
    {
        const int row = list->m_firstLine + k;
        if (row < 0 || row >= m_rowCount || !m_rowLocked[row])
            continue;
        const float y = top + float(k + 1) * list->m_lineHeight;
        tRenderRect rect{left, y, left + 16.0f * g_uiScaleX, y + 16.0f * g_uiScaleY};
        tTextureRect uv{0.0f, 0.0f, 1.0f, 1.0f};
        render->DrawSprite(rect, uv, m_lockedShader, 0xFFFFFFFFu);
    }
    UNGUARD;
}

void cPrjMultiplayer::Host()
{
    GUARD("cPrjMultiplayer::Host");
    g_lastMultiplayerTab = 0;
    tProfileMultiplayer none = {};
    tProfileMultiplayer& mp = g_profile ? g_profile->multiplayer : none;
    const char* name = InputText(OnPage(0, ID_HOST_NAME));
    snprintf(mp.playerName, sizeof mp.playerName, "%s", name);
    SetStartText(g_mpPlayerName, name);
    mp.serverName[0] = 0;
    g_hostServerName[0] = 0;
    bool refused = false;
    const int players = cNumInputLine::ParseValue(InputText(OnPage(0, ID_MAX_PLAYERS)));
    if (players >= 1 && players <= 16)
    {
        g_hostMaxPlayers = players;
        mp.maxPlayers = players;
    }
    else
    {
        MessageBox(479, "Max Players number is 16");
        refused = true;
    }
    auto* locked = dynamic_cast<cCheckButton*>(OnPage(0, ID_LOCKED));
    const int lock = locked ? locked->GetCheck() : 0;
    const char* password = lock ? InputText(OnPage(0, ID_HOST_PASSWORD)) : "";
    if (lock && IsBlankText(password))
    {
        MessageBox(479, "Locked servers need a password");
        refused = true;
    }
    SetStartText(g_mpPassword, password);
    snprintf(mp.serverPassword, sizeof mp.serverPassword, "%s", password);
    mp.locked = lock;
    auto* types = dynamic_cast<cComboBox*>(OnPage(0, ID_GAME_TYPE));
    const int t = types && types->GetList() ? types->GetList()->GetSelectedItem() : -1;
    mp.gameType = t;
    if (t < 0)
    {
        MessageBox(479, "No game type");
        return;
    }
    g_hostGameType = t;
    auto* maps = dynamic_cast<cComboBox*>(OnPage(0, ID_MAP));
    const int m = maps && maps->GetList() ? maps->GetList()->GetSelectedItem() : -1;
    int level = -1;
    for (int i = 0, offered = 0; m >= 0 && i < m_mapCount && t < kGameTypes; ++i)
        if (m_mapGameTypes[i][t] && offered++ == m)
        {
            level = m_mapLevel[i];
            break;
        }
    const tGameLevel* chosen = level >= 0 && g_gameData ? g_gameData->GetLevel(level) : nullptr;
    if (!chosen)
    {
        MessageBox(479, "No map available");
        return;
    }
    mp.mapIndex = level;
    // A map name longer than the profile keeps is cut, as every text of the profile.
    snprintf(mp.mapName, sizeof mp.mapName, "%.*s", int(sizeof mp.mapName - 1), chosen->m_bsp);
    SetStartText(g_hostMapName, chosen->m_bsp);
    if (refused)
        return;
    if (g_profile)
        g_profile->Save(nullptr);
    RequestHostStart();
    PostStartToHost(this);
    UNGUARD;
}

void cPrjMultiplayer::Join()
{
    GUARD("cPrjMultiplayer::Join");
    g_lastMultiplayerTab = 1;
    const char* name = InputText(OnPage(1, ID_JOIN_NAME));
    if (g_profile && strcmp(g_profile->multiplayer.playerName, name) != 0)
    {
        snprintf(g_profile->multiplayer.playerName, sizeof g_profile->multiplayer.playerName, "%s",
                 name);
        g_profile->Save(nullptr);
    }
    SetStartText(g_mpPlayerName, name);
    cListMulti* list = ServerList();
    const int sel = list ? list->GetSelectedItem() : -1;
    tLanServerInfo s;
    if (sel < 0 || sel >= m_rowCount || !g_client ||
        !g_client->GetFoundServerInfo(m_rowServer[sel], &s))
    {
        MessageBox(479, "No server selected");
        return;
    }
    char address[64];
    FoundServerAddress(s, address, int(sizeof address));
    SetStartText(g_joinAddress, address);
    const char* password = InputText(OnPage(1, ID_JOIN_PASSWORD));
    SetStartText(g_mpPassword, password);
    if (InfoByte(s, kInfoFlags, 0) == 1 && IsBlankText(password))
    {
        MessageBox(479, "Server requires password");
        return;
    }
    RequestJoinStart();
    PostStartToHost(this);
    UNGUARD;
}

void cPrjMultiplayer::PageChanged(cWnd* now)
{
    GUARD("cPrjMultiplayer::PageChanged");
    const bool join = now && now->m_id == ID_JOIN_PAGE;
    if (auto* start = dynamic_cast<cButton*>(FindChildrenWithId(ID_START)))
    {
        start->SetButton(join ? "Join " : "Lobby", 0, 0.8f, 1, 0xFFECE59Bu, 0xFFC2B956u,
                         0xFFC2B956u, 0xFFECE59Bu);
        start->SetToolTipText(join ? "Join server" : "Go to lobby");
    }
    // The name goes across through the profile (not saved here).
    char name[256];
    snprintf(name, sizeof name, "%s",
             InputText(OnPage(join ? 0 : 1, join ? ID_HOST_NAME : ID_JOIN_NAME)));
    if (g_profile)
        snprintf(g_profile->multiplayer.playerName, sizeof g_profile->multiplayer.playerName, "%s",
                 name);
    SetInputText(OnPage(join ? 1 : 0, join ? ID_JOIN_NAME : ID_HOST_NAME), name);
    UNGUARD;
}

void cPrjMultiplayer::HandleEvent(tEvent* e)
{
    GUARD("cPrjMultiplayer::HandleEvent");
    cTabControl2* tabs = Tabs();
    cWnd* before = tabs ? tabs->m_page : nullptr;
    cDialog::HandleEvent(e);
    if (e->type == UI_EVENT_COMMAND && (!e->command.target || e->command.target == this))
    {
        bool handled = true;
        switch (e->command.code)
        {
        case CMD_MENU:
        {
            PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, this);
            cPrjMainMenu* main = SNEW cPrjMainMenu(m_parent);
            main->CreateDlg();
            if (auto* host = dynamic_cast<cMenu*>(m_parent.Get()))
                host->m_mainMenuDialog = main;
            break;
        }
        case CMD_REFRESH:
            Refresh();
            break;
        case CMD_START:
            if (HostPageCurrent())
                Host();
            else
                Join();
            break;
        case CMD_ROW_PICKED:
        {
            cListMulti* list = ServerList();
            const int sel = list ? list->GetSelectedItem() : -1;
            m_selectedServer = sel >= 0 && sel < m_rowCount ? m_rowServer[sel] : -1;
            break;
        }
        case CMD_GAME_TYPE:
        {
            auto* types = dynamic_cast<cComboBox*>(OnPage(0, ID_GAME_TYPE));
            if (HostPageCurrent() && types && types->GetList() && OnPage(0, ID_MAP))
            {
                const int t = types->GetList()->GetSelectedItem();
                FillMaps(t < 0 ? 0 : t);
            }
            break;
        }
        case CMD_MAP:
            break;
        case CMD_LOCKED:
            if (HostPageCurrent())
                if (cWnd* password = OnPage(0, ID_HOST_PASSWORD))
                {
                    auto* locked = dynamic_cast<cCheckButton*>(OnPage(0, ID_LOCKED));
                    password->SetState(locked && locked->GetCheck() ? 0 : 3);
                }
            break;
        case CMD_ENTER_IP:
        {
            const char* name = InputText(OnPage(1, ID_JOIN_NAME));
            if (g_profile)
                snprintf(g_profile->multiplayer.playerName,
                         sizeof g_profile->multiplayer.playerName, "%s", name);
            SetStartText(g_mpPlayerName, name);
            SetStartText(g_mpPassword, InputText(OnPage(1, ID_JOIN_PASSWORD)));
            cPrjEnterIP* box = SNEW cPrjEnterIP(this);
            box->CreateDlg();
            break;
        }
        case CMD_SERVER_INFO:
            if (m_selectedServer < 0)
                MessageBox(490, "Select a server first");
            else
            {
                cPrjRestrictionsViewer* viewer = SNEW cPrjRestrictionsViewer(this);
                if (!viewer->CreateDlg(m_selectedServer))
                    SDELETE(viewer);
            }
            break;
        case CMD_KIT:
        {
            cPrjKitRestrictions* kit = SNEW cPrjKitRestrictions(this);
            kit->CreateDlg();
            break;
        }
        case CMD_MODELS:
        {
            cPrjModelRestictions* models = SNEW cPrjModelRestictions(this);
            models->CreateDlg();
            break;
        }
        default:
            handled = false;
        }
        if (handled)
            ClearEvent(e);
    }
    if (tabs && tabs->m_page != before)
        PageChanged(tabs->m_page);
    UNGUARD;
}

// The readable description of a found server: address, password, port, protocol, its game's
// settings, the multiplayer skins and the weapons its level offers.
#include "foundation/debug/Guard.h"
#include "game/client/QVClient.h"
#include "menu/PrjMultiplayer.h"
#include "net/LanDriver.h"
#include "objects/GameData.h"
#include "objects/level/VerboseServerInfo.h"
#include "ui/Scroller.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Offsets into the info block of a found server: the compact settings start at 6 and the map name
// at 93, running to a zero byte or the end of the block.
constexpr uint32_t kDescCompactAt = 6, kDescMapAt = 93;
constexpr size_t kDescLineWidth = 80;

// A list of names written as lines that wrap before 80 characters, " None" for no name.
class cDescNameLines
{
public:
    explicit cDescNameLines(cTextViewer* viewer) : m_viewer(viewer) {}
    // Starts a new line when the joined one would reach 80 characters. After 70 characters a name
    // of 7 still fits (70 + 7 + 2 = 79), while one of 8 goes to the next line. A single name
    // longer than that is not split, since an empty line accepts any length.
    void Add(const char* name)
    {
        const size_t length = strlen(name);
        if (!m_line.empty() && m_line.size() + length + 2 >= kDescLineWidth)
        {
            m_viewer->AddTextLine(m_line.c_str());
            m_line.clear();
        }
        if (m_line.size() > 2)
            m_line += ", ";
        m_line += name;
        m_any = true;
    }
    // Must be called after the last Add, because the line being built reaches the viewer only
    // here. m_any is not reset, so each list needs its own object.
    void Finish()
    {
        if (!m_line.empty())
            m_viewer->AddTextLine(m_line.c_str());
        if (!m_any)
            m_viewer->AddTextLine(" None");
        m_line.clear();
    }

private:
    cTextViewer* m_viewer;
    std::string m_line;
    bool m_any = false;
};

// Gives -1 for a type that is not in the table; FindServerInfo then lists neither skins nor
// weapons.
int DescTeamMode(int type)
{
    for (int t = 0; t < kMPGameTypeCount; ++t)
        if (g_mpGameTypes[t].m_type == type)
            return g_mpGameTypes[t].m_teamMode;
    return -1;
}

// A negative team takes the multiplayer skins of all teams; 0 and 1 take those of one side.
void DescSkins(cTextViewer* viewer, int team)
{
    cDescNameLines names(viewer);
    const int count = g_gameData ? g_gameData->GetCharacterCount() : 0;
    for (int i = 0; i < count; ++i)
    {
        const tGameCharacter* c = g_gameData->GetCharacter(i);
        if (c && c->m_modelType == 2 && (team < 0 || c->m_team == team))
            names.Add(c->m_shortName);
    }
    names.Finish();
}
} // namespace

void cPrjMultiplayer::FindServerInfo(cDialog* dialog, int server)
{
    GUARD("cPrjMultiplayer::FindServerInfo");
    auto* viewer =
        dialog ? dynamic_cast<cTextViewer*>(dialog->FindChildrenWithId(ID_SERVER_TEXT)) : nullptr;
    if (!viewer)
        return;
    // Clearing before the lookup removes the previous server's text even when this one cannot be
    // found.
    viewer->Clear();
    tLanServerInfo s;
    if (server < 0 || !g_client || g_client->GetFoundServersCount() == 0 ||
        !g_client->GetFoundServerInfo(server, &s))
    {
        viewer->AddTextLine("No server available");
        return;
    }
    // What the block does not hold reads as zero.
    uint8_t block[kDescMapAt] = {};
    // Copies at most the 93 bytes in front of the map name; the name itself is read from s.m_info
    // further down.
    if (s.m_info)
        memcpy(block, s.m_info, s.m_infoLength < sizeof block ? s.m_infoLength : sizeof block);
    char line[256];
    in_addr address;
    // inet_ntop expects network byte order, so m_address must already be in that order.
    address.s_addr = s.m_address;
    char dotted[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, dotted, sizeof dotted);
    snprintf(line, sizeof line, "Server IP Address: %s\n", dotted);
    viewer->AddTextLine(line);
    if (block[5] == 1)
    {
        viewer->AddTextLine("Server requires password");
        m_serverNeedsPassword = 1;
    }
    snprintf(line, sizeof line, "Server Port: %d", int(s.m_port));
    viewer->AddTextLine(line);
    // Byte 1 goes before the dot and byte 0 after it: bytes 4, 2 at the start of the block show as
    // 2.4.
    snprintf(line, sizeof line, "Protocol Version: %d.%d", block[1], block[0]);
    viewer->AddTextLine(line);
    viewer->AddTextLine("");
    viewer->AddTextLine("Server Info:");
    if (s.m_infoLength >= kDescCompactAt + sizeof(tCompactServerInfo))
    {
        tCompactServerInfo compact;
        memcpy(&compact, block + kDescCompactAt, sizeof compact);
        char text[1024] = {};
        VerboseServerInfo(&compact, text, sizeof text);
        // Cuts the text in place at each newline and adds one viewer line per piece. Blank lines
        // inside survive: "A\n\nB" gives "A", "" and "B". A newline at the very end adds no extra
        // line.
        for (char* piece = text; piece && *piece;)
        {
            char* end = strchr(piece, '\n');
            if (end)
                *end = 0;
            viewer->AddTextLine(piece);
            piece = end ? end + 1 : nullptr;
        }
    }
    const int teamMode = DescTeamMode(block[4]);
    if (teamMode == 3)
        AddAvailableCharacters(viewer, 1);
    else if (teamMode == 2)
        AddAvailableCharacters(viewer, 0);
    char map[256] = {};
    // Stops at the zero byte, at the end of the block or after 255 characters, so the last byte of
    // map stays zero and the string is terminated.
    for (uint32_t at = kDescMapAt, n = 0;
         s.m_info && at < s.m_infoLength && s.m_info[at] && n + 1 < sizeof map; ++at)
        map[n++] = char(s.m_info[at]);
    const int levels = g_gameData ? g_gameData->GetLevelCount() : 0;
    for (int l = 0; l < levels; ++l)
    {
        const tGameLevel* level = g_gameData->GetLevel(l);
        // The name must match m_bsp exactly, including case. The first level that matches is used;
        // with no match the description ends without weapons.
        if (!level || strcmp(level->m_bsp, map) != 0)
            continue;
        if (teamMode == 3)
            AddAvailableWeapons(viewer, 1, l);
        else if (teamMode == 2)
            AddAvailableWeapons(viewer, 0, l);
        break;
    }
    UNGUARD;
}

void cPrjMultiplayer::AddAvailableCharacters(cTextViewer* viewer, int teams)
{
    GUARD("cPrjMultiplayer::AddAvailableCharacters");
    if (!viewer)
        return;
    viewer->AddTextLine("");
    if (teams == 0)
    {
        viewer->AddTextLine("  Skins:");
        DescSkins(viewer, -1);
        return;
    }
    viewer->AddTextLine("  Agent Skins:");
    DescSkins(viewer, 0);
    viewer->AddTextLine("");
    viewer->AddTextLine("  Terrorist Skins:");
    DescSkins(viewer, 1);
    UNGUARD;
}

// A level holds three lists of the weapons it does not offer: one for games without teams and one
// for each side. The choice made here decides which of them is subtracted.
void cPrjMultiplayer::AddAvailableWeapons(cTextViewer* viewer, int teams, int level)
{
    GUARD("cPrjMultiplayer::AddAvailableWeapons");
    const tGameLevel* l = g_gameData ? g_gameData->GetLevel(level) : nullptr;
    if (!viewer || !l)
        return;
    viewer->AddTextLine(" ");
    if (teams == 0)
    {
        viewer->AddTextLine("Available weapons:");
        FindAvailableWeapons(viewer, l->m_unavailWeapons);
        return;
    }
    viewer->AddTextLine("Agents weapons:");
    FindAvailableWeapons(viewer, l->m_unavailQVWeapons);
    viewer->AddTextLine(" ");
    viewer->AddTextLine("Terrorists weapons:");
    FindAvailableWeapons(viewer, l->m_unavailTerroWeapons);
    UNGUARD;
}

// Lists every weapon whose short name is not among the comma-separated names in unavailable. A
// null or empty list excludes nothing, so all weapons appear.
void cPrjMultiplayer::FindAvailableWeapons(cTextViewer* viewer, const char* unavailable)
{
    GUARD("cPrjMultiplayer::FindAvailableWeapons");
    if (!viewer)
        return;
    std::vector<std::string> pieces;
    const std::string list = unavailable ? unavailable : "";
    for (size_t at = 0; !list.empty();)
    {
        // Pieces are kept as written, without trimming: "a,b" gives "a" and "b", but "a, b" gives
        // " b", which does not match a weapon named "b".
        const size_t comma = list.find(',', at);
        pieces.push_back(
            list.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    cDescNameLines names(viewer);
    const int count = g_gameData ? g_gameData->GetWeaponCount() : 0;
    for (int i = 0; i < count; ++i)
    {
        const tGameWeapon* w = g_gameData->GetWeapon(i);
        if (!w)
            continue;
        bool left = false;
        for (const std::string& p : pieces)
            left = left || p == w->m_shortName;
        if (!left)
            names.Add(w->m_shortName);
    }
    names.Finish();
    UNGUARD;
}

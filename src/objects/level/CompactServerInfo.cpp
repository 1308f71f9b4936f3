// The compact server record of the rules' game, and any record as text.
#include "foundation/debug/Guard.h"
#include "objects/GameData.h"
#include "objects/level/GameRules.h"
#include "objects/level/VerboseServerInfo.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace
{
// Appends to the terminated text, cut to the buffer.
void Append(char* text, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Text is built up in one buffer by repeated calls: each finds the current end and prints from
// there, so a full buffer simply stops growing. size must be at least 1, which the caller checks
// before its first call.
void Append(char* text, size_t size, const char* format, ...)
{
    size_t length = strnlen(text, size);
    if (length >= size)
    {
        // No terminator within the buffer: the text ends at its last byte.
        length = size - 1;
        text[length] = 0;
    }
    va_list args;
    va_start(args, format);
    // length is at most size - 1 here, so at least one byte remains and vsnprintf can write its
    // terminator even when nothing else fits.
    vsnprintf(text + length, size - length, format, args);
    va_end(args);
}
} // namespace

// Turns a record into lines of text: type, limits, then the scores whose meaning depends on the
// type. The first snprintf starts the text afresh and the later Append calls extend it.
void VerboseServerInfo(const tCompactServerInfo* info, char* text, size_t size)
{
    if (!text || size == 0)
        return;
    // A null record is treated as type 255, so the return below also keeps the later reads from
    // dereferencing null.
    const int type = info ? info->m_gameType : 255;
    if (type == 0 || type == 255)
    {
        snprintf(text, size, "Server not configured!\n");
        return;
    }
    static const char* const kTypes[5] = {nullptr, "Survival", "Deathmatch", "Team Deathmatch",
                                          "Capture The Flag"};
    if (type >= 1 && type <= 4)
        snprintf(text, size, "Game type: %s\n", kTypes[type]);
    // The record is packed: its fields are read by copy.
    uint16_t f[6];
    // The six fields start at offset 11 (1 + 5 * 2), an odd address for 16-bit values when the
    // record itself is aligned.
    memcpy(f, &info->m_typeFields, sizeof f);
    // Scores are stored as 16-bit patterns and get their sign back here: a score of -3 travels as
    // 0xFFFD and prints as -3 again.
    auto s16 = [](uint16_t v) { return int(int16_t(v)); };
    if (type == 4)
        Append(text, size, "\nCapture limit: %d\n", int(info->m_captureLimit));
    else
        Append(text, size, "\nKills limit: %d\n", int(info->m_killsLimit));
    if (info->m_timeLimit == 0xFFFF)
        Append(text, size, "No time limit.\n");
    else
        Append(text, size, "Time limit: %d minutes\n", int(info->m_timeLimit));
    if (info->m_respawnLimit == 0xFFFF)
        Append(text, size, "No respawn limit.\n");
    else
        Append(text, size, "Respawn limit: %d\n", int(info->m_respawnLimit));
    // For Team Deathmatch the first field is a round count, so it is read unsigned and the scores
    // start at f[1].
    if (type == 3)
        Append(text, size, "Number of rounds: %d\n", int(f[0]));
    Append(text, size, "\nScoring strategy:\n");
    Append(text, size, "Suicide: %d\n", int(info->m_suicideScore));
    // The field order must match the switch in GetCompactServerInfo; a field moved in one place
    // must move in the other.
    switch (type)
    {
    case 1:
    case 2:
        Append(text, size, "Kill: %d\n", s16(f[0]));
        break;
    case 3:
        Append(text, size, "Kill same team: %d\n", s16(f[1]));
        Append(text, size, "Kill other team: %d\n", s16(f[2]));
        break;
    case 4:
        Append(text, size, "Kill same team: %d\n", s16(f[0]));
        Append(text, size, "Kill other team: %d\n", s16(f[1]));
        Append(text, size, "Player captures the flag: %d\n", s16(f[2]));
        Append(text, size, "Player returns the flag: %d\n", s16(f[3]));
        Append(text, size, "Team captures the flag: %d\n", s16(f[4]));
        Append(text, size, "Team returns the flag: %d\n", s16(f[5]));
        break;
    default:
        break;
    }
}

// Fills the record from the selected entry of the game table, narrowing each value to its wire
// width.
void cObjGameRules::GetCompactServerInfo(tCompactServerInfo* out)
{
    GUARD("cObjGameRules::GetCompactServerInfo");
    if (!out)
        return;
    // Clearing first leaves every limit and score at zero when the early return below sets only
    // the type.
    memset(out, 0, sizeof *out);
    const tMPGameType* game = GetMPGT();
    if (!game)
    {
        out->m_gameType = 255;
        return;
    }
    out->m_gameType = uint8_t(game->m_type);
    out->m_killsLimit = uint16_t(game->m_killLimit);
    out->m_captureLimit = uint16_t(game->m_captureLimit);
    // The script's flags decide "none" here, not the host's live switches.
    out->m_timeLimit = game->m_hasTimeLimit ? uint16_t(game->m_timeLimit) : 0xFFFF;
    out->m_respawnLimit = game->m_hasRespawnLimit ? uint16_t(game->m_respawnLimit) : 0xFFFF;
    out->m_suicideScore = int16_t(game->m_suicideScore);
    // Slots that a game type does not use stay zero, so all twelve bytes copied below are defined.
    uint16_t fields[6] = {};
    switch (game->m_type)
    {
    case GAMETYPE_SURVIVAL:
    case GAMETYPE_DEATHMATCH:
        fields[0] = uint16_t(game->m_killScore);
        break;
    case GAMETYPE_TEAM_DEATHMATCH:
        fields[0] = uint16_t(game->m_rounds);
        fields[1] = uint16_t(game->m_teamKillScore);
        fields[2] = uint16_t(game->m_otherKillScore);
        break;
    case GAMETYPE_CTF:
        fields[0] = uint16_t(game->m_teamKillScore);
        fields[1] = uint16_t(game->m_otherKillScore);
        fields[2] = uint16_t(game->m_playerCaptureScore);
        fields[3] = uint16_t(game->m_playerReturnScore);
        fields[4] = uint16_t(game->m_teamCaptureScore);
        fields[5] = uint16_t(game->m_teamReturnScore);
        break;
    default:
        break;
    }
    memcpy(out->m_typeFields, fields, sizeof fields);
    UNGUARD;
}

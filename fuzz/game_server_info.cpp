// A LAN search answer's server record as the client reads it into its found-server list: any
// bytes of any length, from any host on the network. The block is a heap block of exactly its
// size, so a byte read past it shows under AddressSanitizer. Checks that a block shorter than
// the fixed part is refused, that the fields are the block's bytes, that the map name is
// terminated within its field and holds no byte from past the block or its terminator, and that
// a record built again from what was read reads back the same.
//
// Input: the record's bytes.
#include "game/GameProtocol.h"

#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int length = size > 0x10000 ? 0x10000 : int(size);
    std::unique_ptr<uint8_t[]> block(new uint8_t[size_t(length) + (length == 0 ? 1 : 0)]);
    if (length)
        memcpy(block.get(), data, size_t(length));
    tServerInfoAnswer answer;
    const int parsed = ParseServerInfoRecord(block.get(), length, &answer);
    if (parsed != (length >= kServerInfoRecordMin ? 1 : 0))
        abort();
    if (!parsed)
        return 0;
    if (answer.m_version != uint16_t(block[0] | block[1] << 8) ||
        answer.m_playerCount != block[2] || answer.m_maxPlayers != block[3] ||
        answer.m_rulesType != block[4] || answer.m_flags != block[5] ||
        memcmp(answer.m_compact, block.get() + 6, kCompactServerInfoSize) != 0 ||
        memcmp(answer.m_restrictions, block.get() + 29, kRestrictionBlockSize) != 0)
        abort();
    const size_t name = strnlen(answer.m_mapName, sizeof answer.m_mapName);
    if (name >= sizeof answer.m_mapName || name > size_t(length - kServerInfoRecordHead) ||
        memcmp(answer.m_mapName, block.get() + kServerInfoRecordHead, name) != 0)
        abort();

    // Built again from what was read, the record reads back the same.
    tServerInfoRecord again;
    again.m_playerCount = uint8_t(answer.m_playerCount);
    again.m_maxPlayers = uint8_t(answer.m_maxPlayers);
    again.m_rulesType = uint8_t(answer.m_rulesType);
    again.m_flags = uint8_t(answer.m_flags);
    // The builder copies the compact record's bytes as they are.
    again.m_compact = reinterpret_cast<const tCompactServerInfo*>(answer.m_compact);
    again.m_restrictions = answer.m_restrictions;
    again.m_mapName = answer.m_mapName;
    const std::vector<uint8_t> rebuilt = BuildServerInfoRecord(again);
    tServerInfoAnswer reread;
    if (!ParseServerInfoRecord(rebuilt.data(), int(rebuilt.size()), &reread) ||
        reread.m_playerCount != answer.m_playerCount ||
        reread.m_maxPlayers != answer.m_maxPlayers || reread.m_rulesType != answer.m_rulesType ||
        reread.m_flags != answer.m_flags ||
        memcmp(reread.m_compact, answer.m_compact, sizeof reread.m_compact) != 0 ||
        memcmp(reread.m_restrictions, answer.m_restrictions, sizeof reread.m_restrictions) != 0 ||
        strcmp(reread.m_mapName, answer.m_mapName) != 0)
        abort();
    return 0;
}

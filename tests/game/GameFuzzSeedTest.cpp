// The seed corpora of the game message fuzz targets, made from the message writers and the
// message tables: every message of each direction whole and cut short at each of its field
// boundaries, a text line of every type byte, a per-frame message, and the edge cases of the
// join (another version, the largest game-start blocks and each one over, the release message's
// risky indices, short digests). ZR_WRITE_GAME_SEEDS=1 writes them into fuzz/corpus/; every run
// checks that the files on disk are the ones made now, so a change of a layout shows here.
#include "objects/level/CompactServerInfo.h"
#include "support/GameTestSupport.h"
#include "support/TestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>

namespace
{
typedef std::vector<uint8_t> tBytes;
typedef std::map<std::string, tBytes> tSeeds;

// One field of a message: u8 'B', u16 'H', u32 or i32 'I', float 'f', position 'V', text 'S'
// (two characters), 16 digest bytes 'D', 18 equipment bytes 'E', 23 compact-record bytes 'C', 64
// restriction bytes 'K', a 512-byte model name 'N'.
void Field(tBytes& out, char kind, int n)
{
    auto put = [&](int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            out.push_back(uint8_t(n + i));
    };
    switch (kind)
    {
    case 'B':
        put(1);
        break;
    case 'H':
        put(2);
        break;
    case 'I':
    case 'f':
        put(4);
        break;
    case 'V':
        put(12);
        break;
    case 'S':
        out.push_back('a');
        out.push_back('b');
        out.push_back(0);
        break;
    case 'D':
        put(16);
        break;
    case 'E':
        put(18);
        break;
    case 'C':
        put(23);
        break;
    case 'K':
        put(64);
        break;
    case 'N':
        put(511), out.push_back(0);
        break;
    }
}

// The message whole, and cut after each field but the last.
void AddMessage(tSeeds& seeds, int id, const char* fields)
{
    tBytes message = {uint8_t(id)};
    char name[32];
    snprintf(name, sizeof name, "m%03d_cut0", id);
    seeds[name] = message;
    const int count = int(strlen(fields));
    for (int i = 0; i < count; ++i)
    {
        Field(message, fields[i], id + i);
        snprintf(name, sizeof name, i + 1 < count ? "m%03d_cut%d" : "m%03d_whole", id, i + 1);
        seeds[name] = message;
    }
}

tBytes Of(const cByteStream& stream)
{
    return tBytes(stream.GetBuffer(), stream.GetBuffer() + stream.GetLength());
}

tBytes GameStart(int lightBytes, int brushCount, int mapLength)
{
    cByteStream stream;
    cGameMsgWriter out(stream);
    WriteGameStartHead(out, std::string(size_t(mapLength), 's').c_str(), 2, 255, 3);
    out.WriteU16(0);
    tBytes lights(size_t(lightBytes + 1), 0x21);
    std::vector<uint16_t> brushes(size_t(brushCount + 1));
    for (int i = 0; i < brushCount; ++i)
        brushes[size_t(i)] = uint16_t(i);
    tCompactServerInfo compact;
    memset(&compact, 0, sizeof compact);
    compact.m_gameType = 4;
    WriteGameStartTail(out, lights.data(), lightBytes, brushes.data(), brushCount, &compact);
    return Of(stream);
}

tSeeds ClientSeeds()
{
    tSeeds seeds;
    const struct
    {
        int id;
        const char* fields;
    } catalogue[] = {
        {2, "IS"},      {3, "I"},      {6, "I"},          {7, ""},         {13, "HH"},
        {14, "I"},      {15, "B"},     {16, "IBHHHBHHB"}, {17, "f"},       {19, "BS"},
        {21, "HHVBB"},  {22, "H"},     {23, "H"},         {24, "HV"},      {25, "HB"},
        {26, "HVB"},    {28, "H"},     {29, "BHB"},       {30, "BBBBB"},   {32, "SHHVBBB"},
        {33, "HHHVBB"}, {34, "I"},     {35, "H"},         {36, "HB"},      {37, "HVVB"},
        {38, "HVVB"},   {39, "HIVVB"}, {40, "HIVVB"},     {41, "VHHHfBH"}, {43, "HVVB"},
        {44, "HVVB"},   {45, "VVB"},   {46, "VB"},        {47, "VVBIB"},   {48, "VVB"},
        {49, "B"},      {52, "B"},     {54, "N"},         {55, "BVHHH"},   {56, "B"},
        {58, "B"},      {59, "S"},     {60, "S"},         {61, "B"},       {62, "Bf"},
        {63, ""},       {64, "E"},     {65, "E"},         {66, ""},        {69, "H"},
        {70, "H"},      {71, "HHB"},   {73, "H"},         {100, ""},
    };
    for (const auto& m : catalogue)
        AddMessage(seeds, m.id, m.fields);

    // The server information, whole and cut at each field, and of version 260.
    tServerInfoMessage info;
    info.m_maxPlayers = 8;
    info.m_playerCount = 1;
    info.m_flags = 3;
    info.m_mapName = "demo";
    cByteStream stream;
    cGameMsgWriter out(stream);
    WriteServerInfoMsg(out, info);
    const tBytes whole = Of(stream);
    for (size_t cut :
         {size_t(1), size_t(3), size_t(4), size_t(5), size_t(6), size_t(7), size_t(12), size_t(40)})
        seeds["m001_cut" + std::to_string(cut)] = tBytes(whole.begin(), whole.begin() + long(cut));
    seeds["m001_whole"] = whole;
    info.m_version = 260;
    cByteStream old;
    cGameMsgWriter oldOut(old);
    WriteServerInfoMsg(oldOut, info);
    seeds["m001_version260"] = Of(old);

    // The game start: whole, cut at its fields, the largest blocks and each one over.
    const tBytes start = GameStart(3, 2, 5);
    for (size_t cut : {size_t(1), size_t(7), size_t(8), size_t(9), size_t(13), size_t(15),
                       size_t(17), size_t(20), size_t(22), size_t(26)})
        seeds["m005_cut" + std::to_string(cut)] = tBytes(start.begin(), start.begin() + long(cut));
    seeds["m005_whole"] = start;
    seeds["m005_largest"] = GameStart(2048, 10240, 63);
    seeds["m005_lights_over"] = GameStart(2049, 0, 5);
    seeds["m005_brushes_over"] = GameStart(0, 10241, 5);
    seeds["m005_name_over"] = GameStart(0, 0, 64);

    // A text line of every type byte: the client hands each to the head-up display's list.
    for (int type = 0; type < 256; ++type)
    {
        char name[32];
        snprintf(name, sizeof name, "m019_type%03d", type);
        tBytes text = {19, uint8_t(type)};
        for (const char* c = "Pell: hold the west door"; *c; ++c)
            text.push_back(uint8_t(*c));
        text.push_back(0);
        seeds[name] = text;
    }

    // The release message with cache indices that read as types would start other messages.
    for (int index : {5, 7, 100})
        seeds["m028_index" + std::to_string(index)] = {28, uint8_t(index), 0, 17, 0, 0, 0x80, 0x3F};

    // A per-frame message: twenty broadcast messages, then 15, 14 and 13.
    tBytes frame;
    for (int i = 0; i < 20; ++i)
    {
        const int ids[] = {17, 35, 36, 22, 21};
        const char* fields[] = {"f", "H", "HB", "H", "HHVBB"};
        frame.push_back(uint8_t(ids[i % 5]));
        for (const char* f = fields[i % 5]; *f; ++f)
            Field(frame, *f, i);
    }
    frame.insert(frame.end(), {15, 0, 14, 3, 0, 0, 0, 13, 9, 0, 0xFF, 0xFF});
    seeds["frame_twenty_broadcasts"] = frame;
    return seeds;
}

tSeeds ServerSeeds()
{
    tSeeds seeds;
    const struct
    {
        int id;
        const char* fields;
    } catalogue[] = {
        {9, ""},   {10, ""},  {11, "fffVIBI"}, {12, ""},  {18, "BS"}, {50, "B"}, {51, ""},
        {53, "B"}, {57, "B"}, {65, "E"},       {67, "B"}, {68, "B"},  {72, "I"},
    };
    for (const auto& m : catalogue)
        AddMessage(seeds, m.id, m.fields);
    // The authentication with 0, 10 and 16 digest bytes, and whole with a name.
    for (int n : {0, 10, 16})
    {
        tBytes auth = {8};
        for (int i = 0; i < n; ++i)
            auth.push_back(uint8_t(0x90 + i));
        seeds["m008_digest" + std::to_string(n)] = auth;
    }
    uint8_t digest[16];
    PasswordDigest("secret", digest);
    cByteStream stream;
    cGameMsgWriter out(stream);
    WriteAuthMsg(out, digest, "Pell");
    seeds["m008_whole"] = Of(stream);
    cByteStream leave;
    cGameMsgWriter leaveOut(leave);
    WriteClientDisconnectMsg(leaveOut);
    seeds["m100_whole"] = Of(leave);
    seeds["m100_cut1"] = {100};
    // Dialog results: a pick result with its three lists, an inventory result whose count lies,
    // a whole equipment choice and a team beyond the teams.
    const tBytes item = {3, 0, 0, 0, 30, 0, 0, 0, 10, 1, 1, 0};
    tBytes pick = {50, 1};
    pick.insert(pick.end(), item.begin(), item.end());
    pick.push_back(1);
    pick.insert(pick.end(), item.begin(), item.end());
    pick.push_back(0);
    seeds["m050_lists"] = pick;
    tBytes inventory = {53, 200};
    inventory.insert(inventory.end(), item.begin(), item.end());
    seeds["m053_lying"] = inventory;
    seeds["m065_choice"] = {65, 9, 0, 51, 0, 255, 255, 255, 255, 53, 0, 54, 0, 5, 0, 6, 0, 0, 0};
    seeds["m068_team7"] = {68, 7};
    seeds["two_messages"] = {9, 72, 1, 0, 0, 0};
    seeds["empty"] = {};
    seeds["unknown_type"] = {200, 1, 2};
    return seeds;
}

void CheckCorpus(const char* name, const tSeeds& seeds)
{
    const std::filesystem::path folder =
        std::filesystem::path(ZR_SOURCE_DIR) / "fuzz" / "corpus" / name;
    if (getenv("ZR_WRITE_GAME_SEEDS"))
    {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        for (const auto& [file, bytes] : seeds)
        {
            FILE* f = fopen((folder / file).c_str(), "wb");
            ASSERT_NE(f, nullptr);
            if (!bytes.empty())
                fwrite(bytes.data(), 1, bytes.size(), f);
            fclose(f);
        }
    }
    for (const auto& [file, bytes] : seeds)
    {
        const std::string on = zrtest::ReadFileText((folder / file).string());
        EXPECT_EQ(tBytes(on.begin(), on.end()), bytes)
            << name << "/" << file << ": write the seeds again";
    }
}
} // namespace

TEST(GameFuzzSeeds, ServerToClientMessages)
{
    CheckCorpus("game_client_messages", ClientSeeds());
}

TEST(GameFuzzSeeds, ClientToServerMessages)
{
    CheckCorpus("game_server_messages", ServerSeeds());
}

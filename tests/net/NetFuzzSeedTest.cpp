// The seed corpora of the transport's fuzz targets, made from the segment builders.
// ZR_WRITE_NET_SEEDS=1 writes them into fuzz/corpus/; every run checks that the files on disk
// are the ones the builders make now, so a change of the wire format shows here.
#include "NetTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

using namespace nettest;

namespace
{
// File name to file content. A name used twice would keep only the later bytes.
typedef std::map<std::string, tBytes> tSeeds;

tSegment Seg(int type, uint32_t sequence = 0, uint8_t byte = 0, uint32_t second = 0)
{
    tSegment s;
    s.m_type = type;
    s.m_sequence = sequence;
    s.m_byte = byte;
    s.m_second = second;
    return s;
}

// One valid segment of each type.
std::vector<tBytes> OneOfEachType()
{
    // The order must follow the type numbers from 1 to 15: RdpSeeds names entry i after type i + 1
    // and skips the first two entries to leave out SYN and SYN_ACK.
    return {
        Fixed(Seg(SEG_SYN, 0, 0, 512)),    Fixed(Seg(SEG_SYN_ACK, 1, 1, 512)),
        Fixed(Seg(SEG_ACK, 0, 2)),         MakeSegment(SEG_DATA, 2, Bytes("hello")),
        Fixed(Seg(SEG_RST)),               Fixed(Seg(SEG_NUL, 7)),
        Fixed(Seg(SEG_NUL_ACK, 0, 7)),     Fixed(Seg(SEG_RESEND, 2, 0, 0)),
        MakeSegment(SEG_UNRELIABLE, 0, Bytes("u")), Fixed(Seg(SEG_SERVERINFO_REQUEST)),
        tBytes{SEG_SERVERINFO, 3, 0, 'i', 'n', 'f'}, Fixed(Seg(SEG_TIME_REQ)),
        Fixed(Seg(SEG_TIME, 123456)),      Fixed(Seg(SEG_ROUNDTRIPREQ)),
        Fixed(Seg(SEG_ROUNDTRIP)),
    };
}

// A fuzz input of the datagram target: the sender mask, then length-prefixed datagrams.
tBytes Datagrams(uint8_t senders, const std::vector<tBytes>& datagrams)
{
    tBytes out = {senders};
    for (const tBytes& d : datagrams)
    {
        // The prefix is a single byte, so a datagram must not exceed 255 bytes; 256 would be
        // written as 0.
        out.push_back(uint8_t(d.size()));
        out.insert(out.end(), d.begin(), d.end());
    }
    return out;
}

// Joins segments into one datagram or records into one payload, with nothing between them, so a
// parser has to find each boundary from the part before it.
tBytes Concat(const std::vector<tBytes>& parts)
{
    tBytes out;
    for (const tBytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

tSeeds RdpSeeds()
{
    tSeeds seeds;
    const std::vector<tBytes> types = OneOfEachType();
    for (size_t i = 0; i < types.size(); ++i)
    {
        // Each type goes in twice, under sender mask 0x7F as a peer and under 0x00 as a stranger.
        // Entry 0 is type 1, hence i + 1.
        seeds["peer_" + std::string(SegmentName(int(i) + 1))] = Datagrams(0x7F, {types[i]});
        seeds["stranger_" + std::string(SegmentName(int(i) + 1))] = Datagrams(0x00, {types[i]});
    }
    seeds["handshake_stranger"] =
        Datagrams(0x00, {Fixed(Seg(SEG_SYN, 0, 0, 512)), Fixed(Seg(SEG_ACK, 0, 1)), MakeSegment(SEG_DATA, 2, Bytes("a"))});
    // Sequences 4, 2, 3 arrive out of order, then 2000 leaves a wide gap.
    seeds["data_out_of_order"] = Datagrams(0x7F, {MakeSegment(SEG_DATA, 4, Bytes("4")), MakeSegment(SEG_DATA, 2, Bytes("2")),
                                                  MakeSegment(SEG_DATA, 3, Bytes("3")), MakeSegment(SEG_DATA, 2000, Bytes("far"))});
    std::vector<tBytes> acks;
    // Twelve acknowledgements, for 2 to 13, each in a datagram of its own.
    for (int s = 2; s < 14; ++s)
        acks.push_back(Fixed(Seg(SEG_ACK, 0, uint8_t(s))));
    seeds["acks"] = Datagrams(0x7F, acks);
    // The little-endian length fields announce more than follows: 10 bytes with 2 there, 65535
    // with none, and 9 with 1.
    seeds["data_lying_lengths"] = Datagrams(0x7F, {{SEG_DATA, 2, 0, 0, 0, 10, 0, 'a', 'b'},
                                                   {SEG_UNRELIABLE, 0, 0, 0, 0, 0xFF, 0xFF},
                                                   {SEG_SERVERINFO, 9, 0, 1}});
    // Concat puts both segments into one datagram, so the second is reached only if parsing goes
    // on after the first.
    seeds["nul_and_time_req"] = Datagrams(0x7F, {Concat({Fixed(Seg(SEG_NUL, 1)), Fixed(Seg(SEG_TIME_REQ))})});
    seeds["roundtrip_ends"] = Datagrams(0x7F, {Concat({Fixed(Seg(SEG_ROUNDTRIPREQ)), Fixed(Seg(SEG_NUL, 1))})});
    seeds["all_types_one_datagram"] = Datagrams(0x7F, {Concat(std::vector<tBytes>(types.begin() + 2, types.end()))});
    // An empty datagram, then first bytes 0, 16 and 255, all outside the types 1 to 15. After the
    // mask this is written as 0, 1 0, 3 16 1 2, 1 255.
    seeds["empty_and_junk"] = Datagrams(0x55, {{}, {0}, {16, 1, 2}, {255}});
    seeds["ignore_remotes"] = Datagrams(0x80, {Fixed(Seg(SEG_SYN, 0, 0, 512))});
    return seeds;
}

// These inputs are bare segments back to back, with neither the sender mask nor the length
// prefixes of the datagram target.
tSeeds LocalSeeds()
{
    tSeeds seeds;
    seeds["data"] = MakeSegment(SEG_DATA, 0, Bytes("reliable"));
    seeds["unreliable"] = MakeSegment(SEG_UNRELIABLE, 0, Bytes("unreliable"));
    seeds["two_data"] = Concat({MakeSegment(SEG_DATA, 0, Bytes("a")), MakeSegment(SEG_DATA, 1, Bytes("bb"))});
    seeds["other_types"] = Concat(OneOfEachType());
    // Announces 50 bytes of data and holds two.
    seeds["lying_length"] = tBytes{SEG_DATA, 0, 0, 0, 0, 50, 0, 'x', 'y'};
    // Three bytes of a seven-byte header: type, four of sequence, two of length.
    seeds["cut_header"] = tBytes{SEG_UNRELIABLE, 0, 0};
    seeds["junk"] = tBytes{0, 16, 99, 255, SEG_RST};
    return seeds;
}

tSeeds IcmpSeeds()
{
    tSeeds seeds;
    // Builds an optional IPv4 header followed by 24 bytes of ICMP. Type 0 is an echo reply and 8
    // an echo request.
    auto reply = [](int header, uint8_t type, uint16_t id)
    {
        tBytes bytes(size_t(header) + 24, 0);
        // Version 4 in the high half, the header length in 32-bit words in the low half: 20 bytes
        // give 0x45, and 60 bytes, the longest possible, give 0x4F.
        if (header > 0)
            bytes[0] = uint8_t(0x40 | (header / 4));
        bytes[size_t(header)] = type;
        // The identifier sits at offset 4 of the ICMP header and is copied in the machine's own
        // byte order.
        memcpy(bytes.data() + header + 4, &id, 2);
        bytes[size_t(header) + 8] = 1; // a counter long past
        return bytes;
    };
    // The leading byte is 0 before a datagram with an IP header and 1 before one without.
    auto flagged = [](uint8_t flag, const tBytes& datagram)
    {
        tBytes out = {flag};
        out.insert(out.end(), datagram.begin(), datagram.end());
        return out;
    };
    seeds["reply_with_ip_header"] = flagged(0, reply(20, 0, 0x1234));
    seeds["reply_long_ip_header"] = flagged(0, reply(60, 0, 0x1234));
    seeds["request_looped_back"] = flagged(0, reply(20, 8, 0x1234));
    seeds["reply_without_ip_header"] = flagged(1, reply(0, 0, 0x4321));
    tBytes cut = reply(20, 0, 0x1234);
    // Leaves the 20-byte IP header and 10 of the 24 ICMP bytes.
    cut.resize(30);
    seeds["reply_cut"] = flagged(0, cut);
    // 0x41 claims a header of one word, 4 bytes, below the IPv4 minimum of 20.
    seeds["bad_header_length"] = flagged(0, tBytes{0x41, 0, 0, 0});
    return seeds;
}

// Record type 4, a little-endian 16-bit length, then the text: "a" becomes 4, 1, 0, 'a'. The text
// must stay below 65536 bytes for the length to hold.
tBytes CustomRecord(const std::string& text)
{
    tBytes record = {4, uint8_t(text.size()), uint8_t(text.size() >> 8)};
    record.insert(record.end(), text.begin(), text.end());
    return record;
}

// Payloads of the segment list; byte 0 bit 0 picks the server side (the fuzz entity class has
// states 0x1 of 4 bytes, 0x10 of 6 and 0x4 of variable size; slot 1 is the client's own).
tSeeds PayloadSeeds()
{
    tSeeds seeds;
    // Stores the payload twice, after a 0 for the client side and after a 1 for the server side,
    // so both sides parse the same records.
    auto both = [&](const std::string& name, const tBytes& payload)
    {
        tBytes client = {0}, server = {1};
        client.insert(client.end(), payload.begin(), payload.end());
        server.insert(server.end(), payload.begin(), payload.end());
        seeds["client_" + name] = client;
        seeds["server_" + name] = server;
    };
    both("one_custom", CustomRecord("hello"));
    both("two_custom", Concat({CustomRecord("a"), CustomRecord("bb")}));
    // Record type 1 for entity 1 with two states: index 0 and its 4 bytes, then index 4, which is
    // bit 0x10, and its 6 bytes.
    both("states", tBytes{1, 1, 0, 2, 0, 1, 2, 3, 4, 4, 1, 2, 3, 4, 5, 6});
    // Index 2 is bit 0x4, the variable-size state. No length is stored with it; its bytes run to
    // the end of the payload.
    both("variable_state", tBytes{1, 2, 0, 1, 2, 't', 'e', 'x', 't'});
    both("new_entity", tBytes{2, 0, 0, 9, 0, 1});
    both("request", tBytes{3, 0, 0});
    both("remove", tBytes{5, 2, 0});
    both("group", tBytes{6, 0, 0, 20, 0, 3, 0});
    both("lying_custom", tBytes{4, 10, 0, 'x'});
    // State index 40 is far above the indexes 0, 2 and 4 that the entity class has.
    both("bad_index", tBytes{1, 1, 0, 1, 40});
    // The last custom record is reached only if the parser steps over exactly the three bytes in
    // the middle.
    both("mixed", Concat({CustomRecord("m"), tBytes{5, 0, 0}, CustomRecord("n")}));
    return seeds;
}

tSeeds RecordFileSeeds()
{
    // Writes a kind byte, the payload length and the frame, both 32-bit little-endian, then the
    // payload. Four payload bytes at frame 6 start with 1, 4 0 0 0, 6 0 0 0.
    auto record = [](uint8_t kind, uint32_t frame, const tBytes& payload)
    {
        tBytes out = {kind};
        const uint32_t n = uint32_t(payload.size());
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(n >> (8 * i)));
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(frame >> (8 * i)));
        out.insert(out.end(), payload.begin(), payload.end());
        return out;
    };
    const tBytes header = Bytes("QV_Record_File\n");
    tSeeds seeds;
    // Two records share frame 4 and frame 5 has none.
    seeds["frames_4_4_6"] = Concat({header, record(1, 4, CustomRecord("a")), record(1, 4, CustomRecord("b")),
                                    record(1, 6, CustomRecord("c"))});
    seeds["header_only"] = header;
    seeds["kind_0"] = Concat({header, tBytes{0}});
    seeds["kinds_2_and_3"] = Concat({header, record(1, 1, CustomRecord("x")), tBytes{2, 3, 1, 2, 3, 4},
                                     record(1, 2, CustomRecord("y"))});
    // The length is 0x7FFFFFFF, the largest signed 32-bit value, with no payload behind it.
    seeds["huge_length"] = Concat({header, tBytes{1, 0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 0, 0}});
    seeds["empty_payload"] = Concat({header, record(1, 1, {}), record(1, 1, CustomRecord("z"))});
    return seeds;
}

// A writing run goes on to read the files back, so it checks its own output too. Only files named
// in the map are opened; others in the folder are left alone.
void CheckCorpus(const char* name, const tSeeds& seeds)
{
    const std::filesystem::path folder = std::filesystem::path(ZR_SOURCE_DIR) / "fuzz" / "corpus" / name;
    if (getenv("ZR_WRITE_NET_SEEDS"))
    {
        std::filesystem::create_directories(folder);
        for (const auto& [file, bytes] : seeds)
        {
            FILE* f = fopen((folder / file).c_str(), "wb");
            ASSERT_NE(f, nullptr);
            fwrite(bytes.data(), 1, bytes.size(), f);
            fclose(f);
        }
    }
    for (const auto& [file, bytes] : seeds)
    {
        const std::string on = zrtest::ReadFileText((folder / file).string());
        EXPECT_EQ(tBytes(on.begin(), on.end()), bytes) << name << "/" << file << ": write the seeds again";
    }
}
}

TEST(NetFuzzSeeds, DatagramsOfTheUdpDriver)
{
    // The name is the folder under fuzz/corpus, so renaming it here means moving the files or
    // writing the seeds again.
    CheckCorpus("net_rdp_datagram", RdpSeeds());
}

TEST(NetFuzzSeeds, LoopbackReceiveBuffers)
{
    CheckCorpus("net_local_buffer", LocalSeeds());
}

TEST(NetFuzzSeeds, IcmpReplies)
{
    CheckCorpus("net_icmp_reply", IcmpSeeds());
}

TEST(NetFuzzSeeds, SegmentListPayloads)
{
    CheckCorpus("net_payload", PayloadSeeds());
}

TEST(NetFuzzSeeds, RecordFiles)
{
    CheckCorpus("net_record_file", RecordFileSeeds());
}

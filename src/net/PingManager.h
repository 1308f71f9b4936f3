#pragma once
// cPingManager: the round trip to the servers listed in the multiplayer menus, measured with
// ICMP echo requests. One outstanding request per host; a running mean of the answer times;
// for each host a display text: "Pinging", "Timeout" or the mean time.
//
// The socket is a raw ICMP socket, or where that is refused an unprivileged ICMP "ping"
// socket (the kernel then sets the identifier and delivers replies without their IP header).
// With neither, every call takes the "Error" path: AddPing answers -1 and GetPing "Error".
//
// Replies are outside input: DecodeResponse checks the IP header length and that the ICMP
// header and the echoed counter are there before reading them. A raw socket is filtered to echo
// replies where the system offers it (ICMP_FILTER on Linux), so other ICMP traffic of the host
// cannot crowd our replies out of its queue; each step reads every waiting datagram. Every
// request carries its own sequence number, and only a reply with our identifier and the
// sequence of the entry's outstanding request counts.
// Independent of the datagram drivers; main thread only.

#include "platform/net/Socket.h"

#include <cstdint>
#include <map>

class cPing
{
public:
    static constexpr int kEchoSize = 24;

    // Writes an echo request header (type 8, code 0, our identifier, the sequence big-endian),
    // fills from offset 16 to the end with 'E', copies as much of the data as fits from offset
    // 16, and sets the checksum over the whole packet (offsets 8 to 15 are the caller's).
    static void FillIcmpData(uint8_t* packet, int packetSize, const void* data, int dataSize,
                             uint16_t sequence = 0);
    // The Internet checksum (RFC 1071) of the bytes, as the 16-bit value that goes on the wire
    // big-endian: the complement of the one's-complement sum of the big-endian words, an odd
    // last byte taken as the high byte of a word.
    static uint16_t CheckSum(const uint8_t* bytes, int size);
    // The round trip in microseconds of an echo reply to this process, or -1: not an echo
    // reply, another identifier, too short, or a counter from the future. noIpHeader: the
    // datagram starts with the ICMP header (ping sockets). identifier: the one to match, as
    // the two bytes at ICMP offset 4 read little-endian (-1: the low 16 bits of the process id).
    // sequence: the big-endian sequence number to match (-1: any).
    static double DecodeResponse(const uint8_t* datagram, int length, const sockaddr_in* from,
                                 int noIpHeader = 0, int identifier = -1, int sequence = -1);
    // The identifier our requests carry on a raw socket.
    static uint16_t OwnIdentifier();
};

class cPingManager
{
public:
    struct tEntry
    {
        int m_id;
        sockaddr_in m_address;
        int m_state;        // 0 a request is due, 1 waiting for the answer, 2 answered
        int m_textSize;
        int m_timeout;      // milliseconds
        char m_text[32];
        float m_mean;       // microseconds
        uint32_t m_sendTime;
        uint32_t m_answerTime;
        int m_answers;
        uint16_t m_sequence; // of the request last sent
    };

    // The send step, replaceable by tests: sends the echo request, returns what sendto does.
    typedef int (*tSendStep)(SOCKET s, const uint8_t* packet, int size, const sockaddr_in& to, void* context);

    cPingManager();
    ~cPingManager();

    cPingManager(const cPingManager&) = delete;
    cPingManager& operator=(const cPingManager&) = delete;

    // The id of the host's entry (the existing one for an address already listed), or -1 when
    // there is no socket or the host cannot be resolved.
    int AddPing(const char* host, int timeout, int textSize);
    // The same for an address already looked up (IPv4, network order): a caller that lists the
    // same hosts again keeps their look-ups instead of asking the resolver each time.
    int AddPingAddress(uint32_t address, int timeout, int textSize);
    void PollPing();
    // The entry's text, or "Error" for an unknown id.
    const char* GetPing(int id);
    void RemoveAllPings();
    tEntry* GetByAddr(const sockaddr_in& address);

    void SetSendStep(tSendStep step, void* context);
    // The display text of a mean in microseconds: "%.02f us" below 1000, else "%.02f ms"; a mean
    // whose text would not fit shows "> 1e6 ms".
    static void FormatMean(float mean, char (&text)[32]);
    int HasSocket() const { return m_socket >= 0; }
    int GetSocketKind() const { return m_kind; }
    // Tests: managers made while set get no socket, as on a system that refuses both kinds.
    static void ForceNoSocket(int on);

private:
    int m_nextId = 1;
    SOCKET m_socket = INVALID_SOCKET;
    std::map<int, tEntry> m_table;
    int m_kind = 0;
    int m_identifier = -1; // what replies carry: ours, or the kernel's for a ping socket
    uint16_t m_lastSequence = 0;
    tSendStep m_send;
    void* m_sendContext = nullptr;
};

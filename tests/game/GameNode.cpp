// game_node: one end of a game, headless, for the two-process tests and for trying the protocol
// by hand. It runs the ends in the game's frame order at a fixed 60 frames a second and prints
// every state it passes on standard output.
//
//   game_node server [--port P] [--password W] [--map NAME] [--max N] [--flags F]
//                    [--frames K | --seconds S] [--data DIR] [--single ...client options]
//     listens on UDP port P (7778 unless given; 0 takes a free one, printed as "listening P"),
//     starts the game on the map (default "demo") and runs K frames or S seconds. Prints
//     "listening P", "game started MAP", "client ID STATE" for every change of a client's record,
//     "client ID gone", "players N" when the player count changes, "bodies N" when the count of
//     players' bodies in its entity table changes, and "SERVER ERROR: 'TEXT'".
//   game_node client --connect ADDRESS [--port P] [--name N] [--password W]
//                    [--record FILE | --play FILE] [--leave-after K] [--seconds S] [--data DIR]
//                    [--join-team T] [--chat-flood N [--flood-delay F]]
//     joins the server (or plays a record back), prints "state NAME" for every state it passes,
//     "players ID:NAME,..." when its player list changes, "map NAME" once in the game,
//     "text TEXT" for every text line, and "error TEXT" for an error; leaves K frames after it
//     reached the game. With --join-team it asks to join team T once in the game (message 57,
//     as the join dialog does). A flooding client sends N chat lines a frame from F frames after it
//     reached the game on, printing "flooded COUNT" at every thousandth line.
//   --single runs the server and a client in one process over the loopback driver.
//
// Exit status: 0 when the run ended as asked without an error, 1 on an error (a client error, a
// server that could not start, a map that did not load), 2 when the time ran out.
//
// The file sits among the game tests, whose program takes every source of the folder: there it
// compiles to nothing; the game_node target defines ZR_GAME_NODE.
#ifdef ZR_GAME_NODE
#include "app/LayerServices.h"
#include "entity/ObjEntity.h"
#include "foundation/debug/Log.h"
#include "foundation/file/FileManager.h"
#include "game/WorldLists.h"
#include "net/NetClient.h"
#include "net/RdpDriver.h"
#include "support/GameTestSupport.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>

using namespace gametest;

namespace
{
struct tOptions
{
    std::string mode;
    int port = 7778;
    std::string password;
    bool hasPassword = false;
    std::string map = "demo";
    int max = 8;
    int flags = 0;
    int frames = -1;
    double seconds = -1;
    std::string data;
    std::string connect;
    std::string name = "node";
    std::string record;
    std::string play;
    int leaveAfter = -1;
    bool single = false;
    int chatFlood = 0;
    int floodDelay = 0;
    int joinTeam = -1;
};

bool ParseOptions(int argc, char** argv, tOptions& o)
{
    if (argc < 2)
        return false;
    o.mode = argv[1];
    if (o.mode != "server" && o.mode != "client")
        return false;
    for (int i = 2; i < argc; ++i)
    {
        const std::string a = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        auto take = [&](std::string& out)
        {
            if (!value)
                return false;
            out = value;
            ++i;
            return true;
        };
        std::string text;
        if (a == "--single")
            o.single = true;
        else if (a == "--port" && take(text))
            o.port = atoi(text.c_str());
        else if (a == "--password" && take(o.password))
            o.hasPassword = true;
        else if (a == "--map" && take(o.map))
            ;
        else if (a == "--max" && take(text))
            o.max = atoi(text.c_str());
        else if (a == "--flags" && take(text))
            o.flags = int(strtol(text.c_str(), nullptr, 0));
        else if (a == "--frames" && take(text))
            o.frames = atoi(text.c_str());
        else if (a == "--seconds" && take(text))
            o.seconds = atof(text.c_str());
        else if (a == "--data" && take(o.data))
            ;
        else if (a == "--connect" && take(o.connect))
            ;
        else if (a == "--name" && take(o.name))
            ;
        else if (a == "--record" && take(o.record))
            ;
        else if (a == "--play" && take(o.play))
            ;
        else if (a == "--leave-after" && take(text))
            o.leaveAfter = atoi(text.c_str());
        else if (a == "--join-team" && take(text))
            o.joinTeam = atoi(text.c_str());
        else if (a == "--chat-flood" && take(text))
            o.chatFlood = atoi(text.c_str());
        else if (a == "--flood-delay" && take(text))
            o.floodDelay = atoi(text.c_str());
        else
        {
            fprintf(stderr, "game_node: unknown or incomplete option '%s'\n", a.c_str());
            return false;
        }
    }
    return true;
}

void Say(const std::string& line)
{
    printf("%s\n", line.c_str());
    fflush(stdout);
}

std::map<const cQVClient*, size_t> g_textsShown;

// What a client prints when it changes.
struct tClientWatch
{
    int state = -1;
    std::string players;
    bool mapShown = false;
    int error = 0;
    int inGameFrames = 0;

    void Look(cQVClient& client)
    {
        if (client.GetClientState() != state)
        {
            state = client.GetClientState();
            Say(std::string("state ") + client.GetStateDesc());
        }
        std::string list;
        for (int i = 0; i < client.GetJoinedClientCount(); ++i)
        {
            int id = 0;
            char name[32] = "";
            client.GetJoinedClientInfo(i, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &id,
                                       name, sizeof name, nullptr);
            list += (list.empty() ? "" : ",") + std::to_string(id) + ":" + name;
        }
        if (list != players)
        {
            players = list;
            Say("players " + list);
        }
        if (state == Client_GameStarted && !mapShown && client.GetMapName())
        {
            mapShown = true;
            Say(std::string("map ") + client.GetMapName());
        }
        const auto& texts = TextsOf(client);
        for (size_t& shown = g_textsShown[&client]; shown < texts.size(); ++shown)
            Say("text " + texts[shown]);
        if (client.GetError() != error)
        {
            error = client.GetError();
            if (error)
                Say(std::string("error ") + cQVClient::GetErrorMessage(error));
        }
        if (state == Client_GameStarted)
            ++inGameFrames;
    }
};

// What a server prints when its clients change.
struct tServerWatch
{
    std::map<int, int> states;
    int players = -1;
    int bodies = 0;

    void Look(cQVServer& server)
    {
        std::map<int, int> now;
        for (int n = 0; n < server.GetClientCount(); ++n)
        {
            const int id = server.GetClientId(n);
            if (const ClientInfo* info = server.GetClientInfo(id))
                now[id] = info->m_state;
        }
        for (const auto& [id, state] : now)
            if (!states.count(id) || states[id] != state)
                Say("client " + std::to_string(id) + " " + cQVServer::GetClientStateDesc(state));
        for (const auto& [id, state] : states)
            if (!now.count(id))
                Say("client " + std::to_string(id) + " gone");
        states = now;
        if (server.GetJoinedCount() != players)
        {
            players = server.GetJoinedCount();
            Say("players " + std::to_string(players));
        }
        int count = 0;
        for (int i = 0; i < server.m_nEntities; ++i)
            if (cObjEntity* e = server.m_entities[i])
                count += e->IsEntityKindOf("obj_player") ? 1 : 0;
        if (count != bodies)
        {
            bodies = count;
            Say("bodies " + std::to_string(bodies));
        }
    }
};

cFileManager* MountData(const std::string& folder)
{
    if (folder.empty())
        return nullptr;
    auto* manager = new cFileManager(".zip", 2, ".kelto");
    manager->AddHomeDirectory(folder.c_str());
    g_fileManager = manager;
    return manager;
}

int Run(const tOptions& o)
{
    RegisterGameTestClasses();
    InstallModelManagers();
    g_networkGame = o.single ? 0 : 1;
    const bool isServer = o.mode == "server" || o.single;
    const bool isClient = o.mode == "client" || o.single;
    const double frame = 1.0 / 60.0;
    const auto start = std::chrono::steady_clock::now();
    auto expired = [&]
    {
        return o.seconds >= 0 &&
               std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >
                   o.seconds;
    };

    std::unique_ptr<cQVServer> server;
    tServerWatch serverWatch;
    int port = o.port;
    if (isServer)
    {
        server = std::make_unique<cQVServer>();
        server->m_listenPort = o.single ? 0 : o.port;
        if (!server->StartListen(o.max, o.hasPassword ? o.password.c_str() : nullptr, o.flags))
        {
            Say(std::string("SERVER ERROR: '") + cQVServer::GetErrorMessage(server->GetError()) +
                "'");
            return 1;
        }
        if (!o.single)
            port = static_cast<cRdpDriver*>(server->GetDriver())->GetPort();
        Say("listening " + std::to_string(port));
        if (!server->StartGame(o.map.c_str()))
        {
            Say(std::string("SERVER ERROR: '") + cQVServer::GetErrorMessage(server->GetError()) +
                "'");
            return 1;
        }
        Say("game started " + o.map);
    }

    std::unique_ptr<cQVClient> client;
    tClientWatch clientWatch;
    if (isClient)
    {
        client = std::make_unique<cQVClient>();
        RecordTexts(*client);
        if (!o.record.empty() && !client->RecordToFile(o.record.c_str()))
        {
            Say("error cannot record to " + o.record);
            return 1;
        }
        if (!o.play.empty())
        {
            if (client->PlayRecordFile(o.play.c_str()) != 0)
            {
                clientWatch.Look(*client);
                Say("error cannot play " + o.play);
                return 1;
            }
        }
        else
        {
            const std::string address = o.single ? "127.0.0.1" : o.connect;
            client->Join(address.c_str(), o.name.c_str(),
                         o.hasPassword ? o.password.c_str() : nullptr, o.single ? 0 : port);
        }
        clientWatch.Look(*client);
    }

    int frames = 0;
    int flooded = 0;
    auto next = std::chrono::steady_clock::now();
    for (;;)
    {
        if (server)
        {
            const int state = server->GetState();
            if (state == Server_Listening || state == Server_GameStarted)
                server->Update(float(frame));
            serverWatch.Look(*server);
        }
        if (client)
        {
            ClientFrame(*client, float(frame));
            clientWatch.Look(*client);
            // The game returns to its menu on an error; the failure states first pass to
            // Client_Disconnected.
            const int state = client->GetClientState();
            if (state == Client_Disconnected)
                return clientWatch.error ? 1 : 0;
            if (clientWatch.error && state != Client_AuthFailed && state != Client_ConnectFailed)
                return 1;
            if (o.joinTeam >= 0 && state == Client_GameStarted && clientWatch.inGameFrames == 1)
                client->SendJoinTeam(o.joinTeam);
            if (o.chatFlood > 0 && state == Client_GameStarted &&
                clientWatch.inGameFrames > o.floodDelay)
                for (int i = 0; i < o.chatFlood; ++i)
                {
                    client->SendChat(("flood " + std::to_string(flooded)).c_str(), 1);
                    if (++flooded % 1000 == 0)
                        Say("flooded " + std::to_string(flooded));
                }
            if (o.leaveAfter >= 0 && clientWatch.inGameFrames > o.leaveAfter)
            {
                client->Disconnect();
                clientWatch.Look(*client);
                return 0;
            }
        }
        ++frames;
        if (o.frames >= 0 && frames >= o.frames)
        {
            if (server)
                server->StopServer();
            return 0;
        }
        if (expired())
        {
            if (server && !client)
            {
                server->StopServer();
                return 0;
            }
            Say("timed out");
            return 2;
        }
        next += std::chrono::microseconds(16667);
        std::this_thread::sleep_until(next);
    }
}
} // namespace

int main(int argc, char** argv)
{
    RegisterDebugChannels();
    InstallLayerServices();
    tOptions options;
    if (!ParseOptions(argc, argv, options))
    {
        fprintf(stderr, "usage: game_node server|client [options] (see the source's head)\n");
        return 1;
    }
#ifdef ZR_GAME_NODE_DATA
    if (options.data.empty())
        options.data = ZR_GAME_NODE_DATA;
#endif
    cFileManager* manager = MountData(options.data);
    // Like the game at its start: the sound names its entities precache by.
    CreateSoundNameList();
    const int status = Run(options);
    DeleteSoundNameList();
    g_fileManager = nullptr;
    delete manager;
    return status;
}
#endif

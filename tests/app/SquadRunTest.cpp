// The squad level through the real program, headless: the game hosts `-map squad`, its input
// comes from an input script (keys, mouse and console lines through the window's event queue, as
// a real keyboard and mouse), the developer console's "srvDumpEntities()" writes where everyone
// stands into the log, and Print Screen shots show what the player saw.
//   - the player uses the placed agent Ketter: he follows the player through the doorway into
//     the next room, and is in view behind him there;
//   - the placed agent Barlow, used twice, waits: the player walks off and he stays;
//   - the player lives through it all, with the civilians of that room about him;
//   - a used civilian and the used protectee come after the player when he goes off, and a
//     burst fired into a wall stirs the civilians of the room (the AIs' schedule trace,
//     "aiTrace", shows each take up an alarm).
#include "GameChild.h"
#include "support/TestSupport.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using zrtest::tShot;

namespace
{
// A place of one "srvDumpEntities()" line, with the line's slot.
struct tPlace
{
    int m_slot = -1;
    float x = 0.0f, z = 0.0f, m_yaw = 0.0f;
    bool m_dead = false;
};

// Every dump's place of the entity of the class (and the name, when not empty), in log order.
std::vector<tPlace> Places(const std::string& log, const std::string& scriptName,
                           const std::string& name)
{
    std::vector<tPlace> places;
    const std::string mark = " " + scriptName + " '" + name + "' at (";
    for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1))
    {
        const size_t line = log.rfind("entity ", at);
        tPlace p;
        float y = 0.0f;
        if (line == std::string::npos ||
            std::sscanf(log.c_str() + line, "entity %d", &p.m_slot) != 1 ||
            std::sscanf(log.c_str() + at + mark.size(), "%f, %f, %f) yaw %f", &p.x, &y, &p.z,
                        &p.m_yaw) != 4)
            continue;
        const size_t end = log.find('\n', at);
        p.m_dead = log.substr(at, end - at).find(" dead") != std::string::npos;
        places.push_back(p);
    }
    return places;
}

float Flat(const tPlace& a, const tPlace& b)
{
    return std::hypot(a.x - b.x, a.z - b.z);
}

// A pixel of the entities' bound boxes ("rDrawBSPBound"): the relink colour, orange.
bool BoundBox(const uint8_t* bgra)
{
    return std::abs(int(bgra[2]) - 255) <= 16 && std::abs(int(bgra[1]) - 127) <= 16 &&
           bgra[0] <= 16;
}
// Bound box pixels in the middle third of the shot's width.
int BoxPixelsAhead(const tShot& shot)
{
    int n = 0;
    for (int y = 0; y < shot.m_height; ++y)
        for (int x = shot.m_width / 3; x < shot.m_width * 2 / 3; ++x)
            n += BoundBox(shot.At(x, y)) ? 1 : 0;
    return n;
}

std::string Line(int frame, const std::string& what)
{
    return std::to_string(frame) + " " + what + "\n";
}
std::string Press(int frame, const char* key, int frames = 6)
{
    return Line(frame, std::string("key ") + key + " down") +
           Line(frame + frames, std::string("key ") + key + " up");
}
std::string Dump(int frame)
{
    return Line(frame, "console srvDumpEntities()");
}
// A shot with the bound boxes drawn.
std::string BoxShot(int frame)
{
    return Line(frame - 10, "console rDrawBSPBound 1") + Press(frame, "PrintScreen", 1) +
           Line(frame + 5, "console rDrawBSPBound 0");
}

// Plays the squad level for the frames given with the input script: true when the program ended
// well with nothing from the sanitizers, its output in out either way. Every frame counts a
// hundredth of a second ("frameTime"), however long the machine takes to draw it, so a key held
// for so many frames walks the player as far on any machine.
bool PlaySquad(const zrtest::TempDir& dir, const std::string& script, int frames, double seconds,
               std::string& out)
{
    zrtest::WriteFileText(dir.File("input.txt"), Line(1, "console frameTime 0.01") + script);
    std::filesystem::create_directories(dir.File("run"));
    int status = -1;
    {
        zrtest::GamePortLock port;
        zrtest::cGameChild game(dir.File("run"), std::string("+path '") + ZR_DEMO_DATA +
                                                     "' -nointro -zizorev -map squad -frames " +
                                                     std::to_string(frames) + " -inputscript '" +
                                                     dir.File("input.txt") + "'");
        status = game.Wait(seconds);
        out = game.Output();
    }
    return status == 0 && out.find("ERROR: AddressSanitizer") == std::string::npos &&
           out.find("runtime error") == std::string::npos;
}
} // namespace

// The mouse turns the player 1 degree every 4 pixels; a yaw of 0 looks north (+z), 90 east.
TEST(SquadRun, APlacedAgentFollowsThePlayerWhenUsedAndWaitsWhenUsedAgain)
{
    zrtest::TempDir dir;
    // The level has two starts of the player's side, taken by chance: the walk begins from one
    // place between the two agents by the south wall, Barlow (7, 1) and Ketter (5, 1), facing
    // Barlow (a yaw of 140 degrees).
    // The AIs do not see the player ("aiHollowMan"): where he ends, the doorways north of room
    // (1, 0) line up, and the tango patrolling room (1, 2) would shoot him down them.
    std::string script = Line(10, "console aiHollowMan 1") +
                         Line(20, "console srvTeleportPlayer(6, 0, 2.2)") + Line(22, "move 561 0");
    // Barlow used twice, the uses more than the agents' 2 s apart: he follows, then waits.
    script += Dump(30) + Press(40, "U") + Press(300, "U") + Dump(310);
    // Ketter (a yaw of 220) used once: he follows.
    script += Line(315, "move 318 0") + Press(330, "U") + Dump(345);
    // Put on the doorway's line (z 4) facing east, he walks through it into room (1, 0), and
    // stands a second for whoever follows to come. He stops before the civilian standing on
    // that line (14.4, 4).
    script += Line(350, "console srvTeleportPlayer(6, 0, 4)") + Line(352, "move -519 0") +
              Line(360, "key W down") + Line(600, "key W up") + Dump(720);
    // Turned round: Ketter, who came after him, stands ahead.
    script += Line(725, "move 720 0") + BoxShot(745);
    std::string out;
    ASSERT_TRUE(PlaySquad(dir, script, 760, 240.0, out)) << out;

    const std::vector<tPlace> player = Places(out, "obj_player", "");
    const std::vector<tPlace> barlow = Places(out, "obj_agent", "Barlow");
    const std::vector<tPlace> ketter = Places(out, "obj_agent", "Ketter");
    ASSERT_EQ(player.size(), 4u) << out;
    ASSERT_EQ(barlow.size(), 4u) << out;
    ASSERT_EQ(ketter.size(), 4u) << out;
    std::string walk;
    for (size_t i = 0; i < player.size(); ++i)
        walk += "player (" + std::to_string(player[i].x) + ", " + std::to_string(player[i].z) +
                ") Barlow (" + std::to_string(barlow[i].x) + ", " + std::to_string(barlow[i].z) +
                ") Ketter (" + std::to_string(ketter[i].x) + ", " + std::to_string(ketter[i].z) +
                ")\n";
    SCOPED_TRACE(walk);
    // One player entity all along, never dead: nothing in the rooms hurt him.
    for (const tPlace& p : player)
    {
        EXPECT_EQ(p.m_slot, player[0].m_slot);
        EXPECT_FALSE(p.m_dead);
    }
    EXPECT_EQ(out.find(" died"), std::string::npos) << out;
    // The player walked through the doorway (x 8 to 10) into room (1, 0).
    const tPlace inRoom = player[3];
    EXPECT_GT(inRoom.x, 11.0f);
    // Ketter, used once, came after him east into the doorway; a follower stops within 4
    // units of the one it follows, so how far in he stands goes with how far the player got.
    EXPECT_GT(ketter[3].x, 8.0f);
    EXPECT_GT(ketter[3].x, inRoom.x - 4.5f);
    EXPECT_GT(Flat(ketter[3], ketter[0]), 3.0f) << "Ketter left his place";
    EXPECT_LT(Flat(ketter[3], inRoom), 5.0f) << "Ketter came after the player";
    // Barlow, used twice, waits where he was told to while the player walks off.
    EXPECT_LT(Flat(barlow[3], barlow[1]), 0.75f) << "Barlow waited";
    EXPECT_GT(Flat(barlow[3], inRoom), 5.0f);

    // What the player saw when he turned round: Ketter's bound box ahead.
    const std::vector<std::string> shots = zrtest::Shots(dir.File("run"));
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_GT(BoxPixelsAhead(zrtest::ReadShot(shots[0])), 100) << shots[0];
}

// The civilians and the protectee the player meets at the start. Each, used, comes after the
// player as he walks off:
//   - the driver of room (1, 0) after him into the start room;
//   - the protectee Amrein after him back into room (1, 0);
//   - a burst fired into the wall of room (1, 0) stirs its civilians.
// The mouse turns the player 1 degree every 4 pixels; he walks about 2.8 units a second.
TEST(SquadRun, ACivilianAndTheProtecteeFollowWhenUsedAndCiviliansStirAtAShot)
{
    zrtest::TempDir dir;
    // Facing north (a yaw of 0) at the driver (13.9, 4), used; the player walks off west along
    // the doorway's line into the start room (to about x 3), first towards the doorway (9, 4),
    // a yaw of 283.9, then towards Amrein (0.5, 4.5), 273.8.
    std::string script = Line(20, "console srvTeleportPlayer(13.85, 0, 2.8)") + Dump(25) +
                         Press(30, "U") + Line(45, "move -304 0") + Line(50, "key W down") +
                         Line(240, "key W up") + Line(243, "move -41 0") + Line(246, "key W down") +
                         Line(480, "key W up") + Dump(560);
    // Put a unit east of Amrein, still facing her, he uses her, then walks off east through the
    // doorway into room (1, 0) (yaws 94 and 133) and faces its south wall (180).
    script += Line(565, "console srvTeleportPlayer(1.6, 0, 4.5)") + Press(570, "U") +
              Line(585, "move 721 0") + Line(590, "key W down") + Line(850, "key W up") +
              Line(853, "move 156 0") + Line(856, "key W down") + Line(1006, "key W up") +
              Line(1010, "move 188 0") + Dump(1085);
    // A burst into the wall, the AIs' schedules traced from just before it.
    script += Line(1090, "console aiTrace 1") + Line(1095, "button left down") +
              Line(1115, "button left up") + Dump(1205);
    std::string out;
    ASSERT_TRUE(PlaySquad(dir, script, 1215, 300.0, out)) << out;

    const std::vector<tPlace> player = Places(out, "obj_player", "");
    const std::vector<tPlace> driver = Places(out, "obj_civilian", "driver");
    const std::vector<tPlace> amrein = Places(out, "obj_protectee", "Amrein");
    ASSERT_EQ(player.size(), 4u) << out;
    ASSERT_EQ(driver.size(), 4u) << out;
    ASSERT_EQ(amrein.size(), 4u) << out;
    std::string walk;
    for (size_t i = 0; i < player.size(); ++i)
        walk += "player (" + std::to_string(player[i].x) + ", " + std::to_string(player[i].z) +
                ") driver (" + std::to_string(driver[i].x) + ", " + std::to_string(driver[i].z) +
                ") Amrein (" + std::to_string(amrein[i].x) + ", " + std::to_string(amrein[i].z) +
                ")\n";
    SCOPED_TRACE(walk);
    for (const tPlace& p : player)
        EXPECT_FALSE(p.m_dead);
    EXPECT_EQ(out.find(" died"), std::string::npos) << out;
    // The driver, used, went west after the player towards the start room.
    EXPECT_LT(driver[1].x, driver[0].x - 3.0f) << "the driver followed";
    EXPECT_LT(Flat(driver[1], player[1]), Flat(driver[0], player[1]) - 3.0f);
    // Amrein, used, came east after the player into room (1, 0).
    EXPECT_GT(amrein[2].x - amrein[1].x, 4.0f) << "Amrein followed";
    EXPECT_LT(Flat(amrein[2], player[2]), 6.0f) << "Amrein came up to the player";
    // The burst stirs the civilians placed in room (1, 0): they take up an alarm (a panic, a
    // cover, crouching and weeping); one busy with a schedule the sound does not break keeps it.
    // Where they stand and face, and so whether they turn or step, is their idling's chance: a
    // civilian already facing the player it runs to in panic turns by nothing.
    size_t thirdDump = 0;
    for (int i = 0; i < 3 && thirdDump != std::string::npos; ++i)
        thirdDump = out.find("] entity 0 ", thirdDump + 1);
    ASSERT_NE(thirdDump, std::string::npos);
    EXPECT_GT(out.find("takes schedule"), thirdDump) << "traced only once asked";
    int stirred = 0;
    std::string reactions;
    for (const char* name : {"porter", "driver", "cook"})
    {
        const std::vector<tPlace> c = Places(out, "obj_civilian", name);
        ASSERT_EQ(c.size(), 4u) << name;
        std::string taken;
        const std::string mark = std::string(" obj_civilian '") + name + "' takes schedule '";
        for (size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at + 1))
            taken +=
                out.substr(at + mark.size(), out.find('\'', at + mark.size()) - at - mark.size()) +
                "; ";
        const bool alarmed = taken.find("Panic") != std::string::npos ||
                             taken.find("Cover") != std::string::npos ||
                             taken.find("Weep") != std::string::npos;
        stirred += alarmed ? 1 : 0;
        reactions += std::string(name) + " took " + taken + "turned " +
                     std::to_string(std::fabs(std::remainder(c[3].m_yaw - c[2].m_yaw, 360.0f))) +
                     " moved " + std::to_string(Flat(c[3], c[2])) + "\n";
    }
    EXPECT_GE(stirred, 2) << reactions << out;
}

// The sniper "hawk" at the hall's far end (33, 58) faces down the hall: a player put 38 units
// down it is shot within 5 s, in one play (the AIs traced, each hit an AI lands on the player is
// logged). He carries no grenade, so his attack is never the throw, which would fail at its
// switch and let a play go by without a shot.
TEST(SquadRun, TheSniperShootsAPlayerStandingDownTheHall)
{
    const std::string script = Line(2, "console aiTrace 1") +
                               Line(20, "console srvTeleportPlayer(33, 0, 20)") + Dump(21);
    zrtest::TempDir dir;
    std::string out;
    // 5 s of game time after the player is put there.
    ASSERT_TRUE(PlaySquad(dir, script, 21 + 500, 120.0, out)) << out;
    const std::vector<tPlace> hawk = Places(out, "obj_tango", "hawk");
    ASSERT_EQ(hawk.size(), 1u) << out;
    EXPECT_NEAR(hawk[0].m_yaw, 180.0f, 1.0f) << "facing down the hall";
    const std::vector<tPlace> player = Places(out, "obj_player", "");
    ASSERT_EQ(player.size(), 1u) << out;
    EXPECT_NEAR(Flat(player[0], hawk[0]), 38.0f, 0.5f);
    EXPECT_EQ(out.find("obj_tango 'hawk' takes schedule 'Tango Throw Grenade'"), std::string::npos)
        << out;
    EXPECT_NE(out.find("hit by 'hawk'"), std::string::npos) << out;
}

// The bots' arena's ceilings as a player looks up at them from the middle of each of its nine
// rooms: its lamps are white over a blue-grey ambient and its walls and ceilings red brick, so no
// pixel of the view is strongly blue. Light maps whose charts touched their neighbours' (or the
// page's unlit fill) drew blue and orange streaks across the ceilings along the surfaces' edges.
TEST(SquadRun, TheArenasCeilingsShowNoColouredStreaks)
{
    zrtest::TempDir dir;
    std::string script = Line(1, "console frameTime 0.01") + Line(10, "move 0 -330");
    int frame = 20;
    for (int x : {4, 14, 24})
        for (int z : {4, 14, 24})
        {
            script += Line(frame, "console srvTeleportPlayer(" + std::to_string(x) + ", 0, " +
                                      std::to_string(z) + ")") +
                      Press(frame + 15, "PrintScreen", 1);
            frame += 25;
        }
    zrtest::WriteFileText(dir.File("input.txt"), script);
    std::filesystem::create_directories(dir.File("run"));
    std::string out;
    int status = -1;
    {
        zrtest::GamePortLock port;
        zrtest::cGameChild game(dir.File("run"),
                                std::string("+path '") + ZR_DEMO_DATA +
                                    "' -nointro -zizorev -gametype 0 -map arena -frames " +
                                    std::to_string(frame + 10) + " -inputscript '" +
                                    dir.File("input.txt") + "'");
        status = game.Wait(240.0);
        out = game.Output();
    }
    ASSERT_EQ(status, 0) << out;
    const std::vector<std::string> shots = zrtest::Shots(dir.File("run"));
    ASSERT_EQ(shots.size(), 9u) << out;
    for (const std::string& path : shots)
    {
        const tShot shot = zrtest::ReadShot(path);
        int blue = 0;
        // The view above the first-person gun and the head-up display's lines.
        for (int y = 0; y < shot.m_height * 3 / 4; ++y)
            for (int x = 0; x < shot.m_width * 3 / 5; ++x)
            {
                const uint8_t* p = shot.At(x, y); // blue, green, red
                blue += int(p[0]) > int(p[2]) + 24 && int(p[0]) > int(p[1]) + 24;
            }
        EXPECT_EQ(blue, 0) << path;
    }
}

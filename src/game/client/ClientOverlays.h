#pragma once
// tClientOverlays: the client's way to what the program draws over its view, the head-up
// display and the first-person gun, which live above the game. The program fills the table in
// at its start (app/LayerServices.cpp); until then, and where a function is left null, the
// client runs as without a display and without a visible gun. Main thread only.

#include <cstdint>

class cVector3;

struct tClientOverlays
{
    // Makes the head-up display for the level the client has just loaded, replacing any before
    // it.
    void (*createHud)() = nullptr;
    // Deletes the head-up display, if any.
    void (*deleteHud)() = nullptr;
    // 1 while the display's squad-command menu holds that key (open, and until the key is let
    // go); 0 without a display.
    int (*hudHoldsKey)(int key) = nullptr;
    // The display's team-command state for the next player command; 0 without a display.
    int (*hudTeamCommand)() = nullptr;
    // 1, with the place and angles where its casings leave it, when the first-person gun is
    // shown for that owner's entity; 0 when there is no such gun.
    int (*gunExhaust)(uint16_t owner, cVector3* pos, cVector3* angles) = nullptr;
};

// Set once by the program.
extern tClientOverlays g_clientOverlays;

// The calls the client makes, each doing nothing (or answering 0) where the table has no
// function.
void ClientCreateHud();
void ClientDeleteHud();
int ClientHudHoldsKey(int key);
int ClientHudTeamCommand();
int ClientGunExhaust(uint16_t owner, cVector3* pos, cVector3* angles);

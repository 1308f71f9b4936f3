#pragma once
// The physics world's four process-wide parameters, set by name with a text value. The game
// server gives them their defaults when it is made; any later caller may change one by name.
// Main thread only; nothing is locked.
//
// Promises: WorldSetParam reads the value like atof but always in the "C" locale (a German locale
// does not turn "9.81" into 9), compares the name without case over its whole length, and
// refuses a non-finite value (a NaN gravity would make every body NaN). Gravity is stored with
// the opposite sign of its text, so a positive text pulls bodies towards -y.

extern float g_gravity;        // world y acceleration, stored negative for a downward pull
extern float g_airFriction;    // air friction factor of character and mover bodies
extern float g_groundFriction; // stored only: no body reads it
extern float g_bodyRestitCoef; // restitution of collisions between two bodies

// 1 when the name is known and the value finite (the value stored), else 0 with nothing changed.
int WorldSetParam(const char* name, const char* value);
// Stores the body count and the four defaults; 1 when all four were accepted.
int WorldInit(int count);
// The parameters keep their values.
void WorldRelease();
// The count given to the last WorldInit.
int WorldBodyCount();

#pragma once
// The equipment restrictions of a game hosted from the command line: the block a host who left
// the multiplayer setup as a new profile has it would hand to the server. Every weapon of the
// game data is allowed in a game without teams; in a team game each side gets the weapons that
// side carries by default. Every multiplayer character model is allowed, per team its own side's.

#include <cstdint>

// teamGame 1 fills the four team masks; 0 the weapons and models of a game without teams (the
// first and third masks; the other two are left as they are). Records past 128 are not settled.
void BuildDefaultRestrictions(int teamGame, uint8_t* block);

// The block for the live multiplayer game definition: its "server" word 3 asks for the team
// masks, 2 for those of a game without teams, any other value leaves the block all zero.
void BuildHostRestrictions(uint8_t* block);

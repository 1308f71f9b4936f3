#pragma once
// cObjBaseAI ("obj_baseai"): the schedule-and-task base of the computer-driven people (agents,
// civilians, the protectee, tangos, bots and the human actor). Declared here as the character
// it is; the artificial intelligence completes the class in place. Until then no such object
// is made, and nothing may ask one for its dynamic type (its type information comes with it).

#include "objects/character/Character.h"

class cObjBaseAI : public cObjCharacter
{
};

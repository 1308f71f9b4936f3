#pragma once
// cObjBot ("obj_Bot"; "obj_agentBot" and "obj_tangoBot" by team): the computer-driven player of
// a multiplayer game, a character the artificial intelligence drives. Declared with what the
// game server reads of it; the artificial intelligence completes the class in place.

#include "objects/character/Character.h"

class cObjBot : public cObjCharacter
{
public:
    // Sets the bot's skin when the model file exists.
    void SetMultiplayerSkin(const char* file, int sex);

    // A dead bot asks the server to respawn it.
    int32_t m_bNeedRespawn = 0;
};

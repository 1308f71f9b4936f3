// Test definitions of the operations the game server and client call in the parts of their
// neighbours that have not come yet. Each group is as small as the joining, leaving and frame
// tests need, and goes when its owner's own definitions come:
//   the per-frame message and prediction.
// None of this is part of the game.
#include "GameTestSupport.h"
#include "entity/ObjEntity.h"
#include "game/client/QVClient.h"
#include "game/server/QVServer.h"
#include "objects/character/Player.h"
#include "objects/level/CtfFlag.h"
#include "objects/level/GameRules.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

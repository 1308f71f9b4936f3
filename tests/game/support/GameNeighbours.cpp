// Test definitions of the operations the game server and client call in the parts of their
// neighbours that have not come yet. Each group is as small as the joining, leaving and frame
// tests need, and goes when its owner's own definitions come:
//   the quick-save sound block, the per-frame message and prediction, and the capture-the-flag
//   flag the player calls.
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

// ---------------------------------------------------------------------------------------------
// The server's quick-save sound block.

// The cache's quick-save block in its format: an empty cache writes its count 0; a block read
// back is walked whole (count, then per entry index, path length, path, flags, distance,
// references, record flag) and its entries dropped.
int cQVServer::SaveSound(FILE* file)
{
    const int32_t count = 0;
    return fwrite(&count, 4, 1, file) == 1 ? 1 : 0;
}

int cQVServer::LoadSound(FILE* file)
{
    int32_t count = 0;
    if (fread(&count, 4, 1, file) != 1 || count < 0 || count > 512)
        return 0;
    for (int i = 0; i < count; ++i)
    {
        int32_t index = 0, length = 0, references = 0;
        char path[260];
        uint8_t flags = 0, recordFlag = 0;
        float distance = 0;
        if (fread(&index, 4, 1, file) != 1 || index < 0 || index >= 512 ||
            fread(&length, 4, 1, file) != 1 || length < 1 || length > int32_t(sizeof path) ||
            fread(path, size_t(length), 1, file) != 1 || fread(&flags, 1, 1, file) != 1 ||
            fread(&distance, 4, 1, file) != 1 || fread(&references, 4, 1, file) != 1 ||
            fread(&recordFlag, 1, 1, file) != 1)
            return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------------------------
// What the player asks of a carried flag, once the server's dialogs reach the player class. Weak,
// so that the owner's own definitions take their place.
__attribute__((weak)) void cObjCTFFlag::Drop(cObjPlayer*) {}

__attribute__((weak)) void cObjCTFFlag::ReturnHome(cObjPlayer*) {}

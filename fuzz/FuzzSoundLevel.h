#pragma once
// Shared by the fuzz targets of the sound environment: a level of two rooms and a corridor
// with environment sound placements, built once with the level builder, and one run of the
// sound interface over a level on the "No sound" driver (the environment text declared, the
// level given, ten refreshes with the listener walking through it, the level taken away).
// Nothing in it may raise: the inputs are data.
#include "LevelBuilder.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "sound/QVSoundInterface.h"
#include "sound/drivers/SndDrvNone.h"
#include "world/bsp/BspTree.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace fuzzsound
{
inline const char* const kLevel =
    "room 0 0 0 512 256 512\n"
    "corridor 512 0 192 768 192 320\n"
    "room 768 0 0 1280 256 512\n"
    "no light\nno models\nno map\n"
    "sound 0 80 256 128 256\nsound 1 60 1024 128 256\nsound 3 90 1200 128 480\n"
    "sound 5 50 300 100 300\nsound 6 50 900 100 200\nsound 8 40 1000 100 300\n"
    "sound 600 10 100 100 100\nsound -4 10 100 100 100\nsound 2 0 600 100 256\n"
    "soundenv 2 7\n";

// The bytes of that level file, built once.
inline const std::vector<uint8_t>& LevelBytes()
{
    static const std::vector<uint8_t> bytes = []
    {
        tLevelDescription d;
        std::string error;
        tBuiltLevel built;
        cLevelBuilder builder;
        if (!ParseLevelDescription(kLevel, d, error) || !builder.Build(d, built, error))
            abort();
        return WriteLevel(built);
    }();
    return bytes;
}

// A tree of level bytes without shaders and light maps, scaled to world units; null when the
// bytes do not load.
inline cBspTree* LoadLevel(const std::vector<uint8_t>& bytes)
{
    GUARD("fuzzsound::LoadLevel");
    cBspTree* tree = SNEW cBspTree;
    if (!tree->LoadFromMemory(bytes.data(), bytes.size(),
                              BSP_LOAD_ALL & ~(BSP_LOAD_SHADERS | BSP_LOAD_LIGHTMAPS)))
    {
        SDELETE(tree);
        return nullptr;
    }
    tree->Scale(0.01f);
    return tree;
    UNGUARD;
}

inline cSndDrvBase* Silent(int)
{
    const char* kTraceName = "fuzzsound::Silent";
    return SNEW cSndDrvNone;
}

inline int NoMixer(float*)
{
    return 0;
}

inline void Run(cBspTree* level, const char* environment, size_t length)
{
    GUARD("fuzzsound::Run");
    SetSndDriverFactory(Silent);
    SetSoundMixerSource(NoMixer);
    cQVSoundInterface* si = SNEW cQVSoundInterface;
    si->Init(nullptr);
    si->RunEnvText(environment, length);
    si->UseDriver(1, 0, 44100);
    si->SetBSP(level);
    si->EnableEnvSound(1);
    for (int frame = 0; frame < 10; ++frame)
    {
        si->Set(27, 1.0f + float(frame), 1.28f, 2.56f);
        si->Refresh3d();
    }
    if (si->InstanceCount() > cQVSoundInterface::kMaxInstances)
        abort();
    si->SetBSP(nullptr);
    SDELETE(si);
    UNGUARD;
}
} // namespace fuzzsound

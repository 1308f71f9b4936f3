// Fuzz target: "Sound\env.cfg" text of any kind, then a level with rooms, its environment sound
// instances and ten refreshes with the listener walking through it, on the "No sound" driver.
// A declaration may be refused, but nothing may crash, hang, leak or write out of range.
#include "LevelBuilder.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "sound/QVSoundInterface.h"
#include "sound/drivers/SndDrvNone.h"
#include "world/bsp/BspTree.h"

#include <cstdint>
#include <cstdlib>

namespace
{
const char* const kLevel = "room 0 0 0 512 256 512\n"
                           "corridor 512 0 192 768 192 320\n"
                           "room 768 0 0 1280 256 512\n"
                           "no light\nno models\nno map\n"
                           "sound 0 80 256 128 256\nsound 1 60 1024 128 256\nsound 3 90 1200 128 480\n"
                           "sound 5 50 300 100 300\nsound 6 50 900 100 200\nsound 8 40 1000 100 300\n"
                           "sound 600 10 100 100 100\nsound -4 10 100 100 100\nsound 2 0 600 100 256\n"
                           "soundenv 2 7\n";

cBspTree* Level()
{
    static cBspTree* tree = nullptr;
    if (tree)
        return tree;
    tLevelDescription d;
    std::string error;
    tBuiltLevel built;
    cLevelBuilder builder;
    if (!ParseLevelDescription(kLevel, d, error) || !builder.Build(d, built, error))
        abort();
    const std::vector<uint8_t> bytes = WriteLevel(built);
    tree = new cBspTree;
    if (!tree->LoadFromMemory(bytes.data(), bytes.size(),
                              BSP_LOAD_ALL & ~(BSP_LOAD_SHADERS | BSP_LOAD_LIGHTMAPS)))
        abort();
    tree->Scale(0.01f);
    return tree;
}

cSndDrvBase* Silent(int)
{
    const char* kTraceName = "fuzz_env_cfg";
    return SNEW cSndDrvNone;
}

int NoMixer(float*)
{
    return 0;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    SetSndDriverFactory(Silent);
    SetSoundMixerSource(NoMixer);
    cBspTree* level = Level();
    try
    {
        GUARD("fuzz_env_cfg");
        cQVSoundInterface* si = SNEW cQVSoundInterface;
        si->Init(nullptr);
        si->RunEnvText(reinterpret_cast<const char*>(data), size);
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
    catch (...)
    {
        abort(); // the file is data: refused, never raised
    }
    return 0;
}

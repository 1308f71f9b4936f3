// Fuzz target: the physics block of a saved game. Any bytes must load or be refused (0) without a
// crash, a leak or a change to the world; what loads must save again, and that save must load
// into a fresh world and save to the same bytes.
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "physics/PhysConfig.h"
#include "physics/PhysManager.h"
#include "physics/PhysicsObject.h"
#include "platform/MsgBox.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
std::vector<uint8_t> SaveOf(cPhysManager& world)
{
    char* buffer = nullptr;
    size_t size = 0;
    FILE* file = open_memstream(&buffer, &size);
    if (!file || !world.Save(file))
        abort();
    fclose(file);
    std::vector<uint8_t> bytes(buffer, buffer + size);
    free(buffer);
    return bytes;
}

int LoadInto(cPhysManager& world, const uint8_t* data, size_t size)
{
    static const uint8_t kNothing = 0;
    FILE* file = fmemopen(const_cast<uint8_t*>(size ? data : &kNothing), size, "rb");
    if (!file)
        abort();
    const int ok = world.Load(file);
    fclose(file);
    return ok;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetMessageBoxPolicy(MSGBOX_POLICY_AUTO, 0);
    WorldInit(400);
    cPhysManager world(64, 64);
    // An object of the world's own in slot 0: a refused block must leave it alone.
    const char* kTraceName = "physics_save";
    cPhysicsObject* mine = SNEW cPhysicsObject(4, 0);
    world.AddObject(mine, 1);
    if (!LoadInto(world, data, size))
    {
        if (world.m_nObjects != 1 || world.m_nJoints != 0 || world.m_objects[0] != mine)
            abort();
        return 0;
    }
    world.RemoveObject(mine, 1, 1);
    const std::vector<uint8_t> first = SaveOf(world);
    cPhysManager again(64, 64);
    if (!LoadInto(again, first.data(), first.size()))
        abort();
    if (SaveOf(again) != first)
        abort();
    return 0;
}

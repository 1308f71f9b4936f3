// Fuzz target: the entity save-file loader. Any bytes must load or fail through the error report
// without a crash or a leak. What loads must save again, and that save must load and save to the
// same bytes.
#include "../tests/entity/EntityTestSupport.cpp"
#include "foundation/debug/Guard.h"
#include "physics/PhysManager.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
using namespace enttest;

// A fresh game-server world: a physics world whose bodies stand in slots 0 and 1 and joints in
// 0 and 1, and an empty entity manager using it.
struct tFuzzWorld
{
    cPhysManager physics{4, 4};
    cObjManager manager;

    tFuzzWorld()
    {
        const char* kTraceName = "tFuzzWorld";
        physics.AddObject(SNEW cRecordingBody, 1);
        physics.AddObject(SNEW cRecordingBody, 1);
        physics.AddJoint(SNEW cJoint);
        physics.AddJoint(SNEW cJoint);
        manager.m_physWorld = &physics;
    }
    ~tFuzzWorld() { manager.DeleteAllObjects(); }
};

// Loads the bytes into the world; false when the load failed.
bool Load(const uint8_t* data, size_t size, tFuzzWorld& world)
{
    static const uint8_t kNothing = 0;
    FILE* file = fmemopen(const_cast<uint8_t*>(size ? data : &kNothing), size, "rb");
    if (!file)
        abort();
    bool ok = true;
    const tBackTraceMark mark = MarkBackTrace();
    try
    {
        LoadWorld(file, &world.manager);
    }
    catch (const cBackTraceException&)
    {
        ForgetCaughtFailure(mark);
        ok = false;
    }
    fclose(file);
    return ok;
}

std::vector<uint8_t> Save(tFuzzWorld& world)
{
    char* buffer = nullptr;
    size_t size = 0;
    FILE* file = open_memstream(&buffer, &size);
    SaveWorld(file, &world.manager);
    fclose(file);
    std::vector<uint8_t> bytes(buffer, buffer + size);
    free(buffer);
    return bytes;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const int registered = EnsureTestClasses();
    (void)registered;
    cServicesScope services;
    std::vector<uint8_t> first;
    {
        tFuzzWorld world;
        if (!Load(data, size, world))
            return 0;
        first = Save(world);
    }
    tFuzzWorld again;
    if (!Load(first.data(), first.size(), again))
        abort();
    if (Save(again) != first)
        abort();
    return 0;
}

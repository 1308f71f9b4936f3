// Debug drawing of physics objects through the recording renderer.
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "physics/PhysConfig.h"
#include "physics/PhysManager.h"
#include "physics/PhysObj.h"
#include "physics/PhysicsObject.h"
#include "support/RenderRecorder.h"

#include <gtest/gtest.h>
#include <set>

namespace
{
cPhysicsObject* Box()
{
    return SNEW cPhysicsObject(1.0f, 0.25f, 0.25f, 0.25f, 0);
}
} // namespace

// Debug drawing through the recording renderer: the shape red while awake, green asleep, and a
// dart per contact; nothing without a renderer or a manager.
TEST(PhysDraw, ShapesAndContacts)
{
    WorldInit(400);
    cPhysManager world(4, 0);
    cPhysicsObject* box = Box();
    box->Draw(); // no manager: nothing, and no renderer needed
    world.AddObject(box, 1);
    box->Draw(); // no renderer: nothing
    zrtest::cRenderRecorder recorder;
    auto colours = [&]()
    {
        std::set<uint32_t> found;
        for (const zrtest::tRecordedBatch& b : recorder.TakeBatches())
            for (const tRenderVertex& v : b.RenderVertices())
                found.insert(v.color);
        return found;
    };
    box->Draw();
    std::set<uint32_t> awake = colours();
    ASSERT_FALSE(awake.empty());
    EXPECT_TRUE(awake.count(0xffff0000u)) << "the edges in red";
    const cVector3 up = g_axisY;
    box->m_body->AddContact(nullptr, &up, &g_vectorZero, 0.0f, cVector3(0, -0.25f, 0));
    box->Stop();
    box->Draw();
    std::set<uint32_t> asleep = colours();
    ASSERT_FALSE(asleep.empty());
    for (uint32_t c : asleep)
        EXPECT_EQ(c & 0x00ff0000u, 0u) << std::hex << c << ": no red while asleep";
}

// The one-shot sets the AI and the hint nodes play on the demo character: idles 1 to 10, frights
// 0 to 15 and conversations 1 to 7, by their move ids. Each starts when asked, is the animation
// the move table names, and runs once to its end, which the AI's wait for an animation reads.
#include "ObjectsTestSupport.h"
#include "model/Bone.h"
#include "model/ModelData.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

TEST(AiMoves, TheIdleFrightAndConversationSetsPlayOnceToTheirEnd)
{
    objtest::cScene scene("room 0 0 0 1024 512 1024\ncontents 2 1\nno sky\nno light\nvis none\n");
    cObjCharacter* c = scene.SpawnAs<cObjCharacter>("obj_character", cVector3(5, 0, 5));
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->m_model, nullptr);
    std::vector<int> ids;
    for (int id = 16; id <= 44; ++id)
        ids.push_back(id);
    for (int id = 74; id <= 77; ++id)
        ids.push_back(id);
    for (const int id : ids)
    {
        const std::string name = GetMoveAnimationName(id, 0);
        SCOPED_TRACE(std::to_string(id) + " " + name);
        EXPECT_NE(c->SetMove(id), 0) << "the set is in the model";
        ASSERT_GE(c->m_model->GetCurrentAnim(), 0);
        EXPECT_EQ(std::string(c->m_model->GetAnimName(c->m_model->GetCurrentAnim())), name);
        cBone* root = c->m_model->GetModel();
        ASSERT_NE(root, nullptr);
        // The longest set lasts 3.1 s: at 60 frames a second it has ended within 4 s.
        int frames = 0;
        while (root->GetAnimationStatus() < 1.0f && frames < 240)
        {
            scene.Frame();
            ++frames;
        }
        EXPECT_GE(root->GetAnimationStatus(), 1.0f) << "ended after " << frames << " frames";
        EXPECT_GT(frames, 30) << "it lasts longer than half a second";
        c->SetMove(1);
        scene.Frames(2);
    }
}

// PlayMovie on the real renderer (llvmpipe) with the real input: a key held when the movie starts
// ends it, and PlayMovie returns only once that key is up again, so the press never reaches the
// caller.
#include "MenuTestSupport.h"
#include "MovieMaker.h"
#include "foundation/input/Input.h"
#include "menu/media/MoviePlayer.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace menutest;

namespace
{
class PlayMovieKeys : public MenuFixture
{
};
} // namespace

TEST_F(PlayMovieKeys, AHeldKeyEndsTheMovieAndIsUpWhenItReturns)
{
    ASSERT_NO_FATAL_FAILURE(StartGround(640, 480, true));
    tMovieSpec spec;
    spec.withSound = 0;
    spec.frames = 50; // five seconds: only the key can end it in time
    const std::string path = m_dir.File("held.avi");
    std::string error;
    ASSERT_EQ(WriteMovie(path.c_str(), spec, &error), 1) << error;

    zrtest::PushKey(SDL_SCANCODE_A, true);
    std::thread release(
        []
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            zrtest::PushKey(SDL_SCANCODE_A, false);
        });
    const auto start = std::chrono::steady_clock::now();
    const int played = PlayMovie(path.c_str());
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    release.join();
    EXPECT_EQ(played, 1);
    EXPECT_GE(seconds, 0.25); // it waited for the release
    EXPECT_LT(seconds, 4.0);  // and did not play to the end
    for (int k = 0; k < INPUT_KEY_COUNT; ++k)
        ASSERT_EQ(m_input->m_keyStates[k], 0) << k;
}

#pragma once
// The ground of the menus' tests: the toolkit tests' fixture (fake clock, SDL input, the
// recording renderer or llvmpipe, the file manager over the build's data, the sound interface on
// the recording driver) with the menus' skin script loaded, and a menu host of the test's choice
// in place of the toolkit's test host.

#include "UiTestSupport.h"
#include "menu/BaseMenu.h"

#include <string>
#include <vector>

namespace menutest
{
class MenuFixture : public uitest::UiFixture
{
protected:
    // The toolkit ground at a screen size, the menus' shader script, and no host yet.
    void StartGround(int width = 640, int height = 480, bool gl = false);
    // Takes the host (constructed by the test) and runs its InitMenu.
    void Host(cBaseMenu* host);
    void TearDown() override;

    // One frame of the menu host: the clock moves on, input is read, the host updates.
    void MenuFrame(uint32_t advance = 0);
    void MenuPump(int maxFrames = 64);
    void MenuClick(int x, int y);
    void MenuTap(SDL_Scancode key);
    // The sound driver's calls since the last call (the record is emptied).
    std::vector<std::string> SoundCalls();
    // A perspective camera of the field of view, made the renderer's.
    void SetCamera(float fov = 90.0f);

    cBaseMenu* m_menu = nullptr;

public:
    // For helpers outside the fixture.
    void MenuFrameForTest() { MenuFrame(); }
};
} // namespace menutest

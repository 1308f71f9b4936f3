#include "MenuTestSupport.h"

#include "RecordingDriver.h"
#include "foundation/input/Input.h"
#include "menu/Menu.h"
#include "render/Camera.h"
#include "render/Render.h"
#include "render/ShaderManager.h"
#include "sound/QVSoundInterface.h"

namespace menutest
{
void MenuFixture::StartGround(int width, int height, bool gl)
{
    ASSERT_NO_FATAL_FAILURE(Start(width, height, gl));
    ASSERT_EQ(m_shaders->ExecuteScript("Shaders\\menu.script"), 1);
    // The menu host is the only manager, as in the game.
    delete m_host;
    m_host = nullptr;
    SetCamera();
    SoundCalls();
    // The first run's profile dialog over the main menu has tests of its own; elsewhere it
    // would cover what a test clicks.
    g_offerProfileDialog = 0;
}

void MenuFixture::Host(cBaseMenu* host)
{
    m_menu = host;
    m_menu->InitMenu();
    // The front end puts the mouse at the screen centre; later motions start from there.
    m_px = m_input->m_mouseX;
    m_py = m_input->m_mouseY;
}

void MenuFixture::TearDown()
{
    delete m_menu;
    m_menu = nullptr;
    g_drawMenuPointer = 1;
    UiFixture::TearDown();
}

void MenuFixture::MenuFrame(uint32_t advance)
{
    s_now += advance;
    m_input->Refresh();
    if (m_menu)
        m_menu->UpdateMenu();
    m_sound->Refresh3d();
}

void MenuFixture::MenuPump(int maxFrames)
{
    MenuFrame();
    for (int i = 0; i < maxFrames && (m_input->KeyHit() || m_input->m_mouseX != g_uiPointerX ||
                                      m_input->m_mouseY != g_uiPointerY);
         ++i)
        MenuFrame();
}

void MenuFixture::MenuClick(int x, int y)
{
    PointerTo(x, y);
    MenuFrame();
    Button(SDL_BUTTON_LEFT, true);
    MenuFrame();
    Button(SDL_BUTTON_LEFT, false);
    MenuPump();
}

void MenuFixture::MenuTap(SDL_Scancode key)
{
    Key(key, true);
    Key(key, false);
    MenuPump();
}

std::vector<std::string> MenuFixture::SoundCalls()
{
    std::vector<std::string> out;
    if (cRecordingDriver* d = cRecordingDriver::s_last)
    {
        out = d->m_calls;
        d->Clear();
    }
    return out;
}

void MenuFixture::SetCamera(float fov)
{
    cCamera camera;
    // As the framework makes its camera on a window of the display's shape.
    camera.SetProjection(fov, float(m_height) / float(m_width), 1.0f, 0.03f, 500.0f);
    render->SetCamera(&camera);
}
} // namespace menutest

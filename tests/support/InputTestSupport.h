#pragma once
// The common ground of the tests that drive input through SDL events: a fake tick clock, a shown
// test window, virtual joysticks that go with the test, and pushed key events. Header only, so
// that every layer's test program can use it.

#include "platform/Time.h"
#include "platform/Win.h"

#include <SDL.h>
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace zrtest
{
// Pushes a key event as SDL would deliver it.
inline void PushKey(SDL_Scancode scancode, bool down, Uint8 repeat = 0)
{
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = scancode;
    e.key.repeat = repeat;
    SDL_PushEvent(&e);
}

// A fixture base: the derived fixture's SetUp calls OpenTestWindow (under
// ASSERT_NO_FATAL_FAILURE) and its TearDown calls DropJoysticks and CloseTestWindow in the
// order its devices need.
class InputFixture : public ::testing::Test
{
protected:
    // The tick count the fake clock answers; tests move it by hand.
    static inline uint32_t s_now = 1000;
    static uint32_t FakeClock() { return s_now; }

    // The platform video, the fake clock at 1000, and a shown pop-up window of a class of this
    // name with a plain window procedure.
    void OpenTestWindow(const char* className, const char* title, int width, int height)
    {
        ASSERT_TRUE(InitPlatformVideo());
        SetTickSource(FakeClock);
        s_now = 1000;
        WNDCLASSA wc{};
        wc.lpfnWndProc = PlainProc;
        wc.lpszClassName = className;
        RegisterClassA(&wc);
        m_window = CreateWindowExA(0, className, title, WS_POPUP, 0, 0, width, height, nullptr,
                                   nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(m_window, nullptr);
        ShowWindow(m_window, SW_SHOW);
    }

    // Destroys the window, drops what is left in the message queue, and gives the clock back.
    void CloseTestWindow()
    {
        DestroyWindow(m_window);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        {
        }
        SetTickSource(nullptr);
    }

    // A virtual joystick, and the handle that drives it; both go in DropJoysticks.
    SDL_Joystick* AttachVirtualJoystick(int axes, int buttons, int hats)
    {
        const int index =
            SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, axes, buttons, hats);
        EXPECT_GE(index, 0) << SDL_GetError();
        m_virtual.push_back(SDL_JoystickGetDeviceInstanceID(index));
        SDL_Joystick* j = SDL_JoystickOpen(index);
        m_opened.push_back(j);
        return j;
    }

    // Closes the driving handles and unplugs the virtual joysticks still attached.
    void DropJoysticks()
    {
        for (SDL_Joystick* j : m_opened)
            SDL_JoystickClose(j);
        for (SDL_JoystickID id : m_virtual)
            for (int i = 0; i < SDL_NumJoysticks(); ++i)
                if (SDL_JoystickGetDeviceInstanceID(i) == id)
                    SDL_JoystickDetachVirtual(i);
    }

    HWND m_window = nullptr;
    std::vector<SDL_JoystickID> m_virtual;
    std::vector<SDL_Joystick*> m_opened;

private:
    static LRESULT PlainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        return DefWindowProcA(window, message, wParam, lParam);
    }
};
} // namespace zrtest

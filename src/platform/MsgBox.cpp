/*
 * Answers a message box either through SDL or, when no one is to be asked, by printing it to
 * standard error and computing the reply. MessageBoxA first asks IsMessageBoxAutomatic, where a
 * policy set in code wins over the environment, and the environment over the display check. The
 * variables are read again for each box, so a change to them counts from the next one.
 */
#include "platform/MsgBox.h"

#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace
{
eMessageBoxPolicy g_policy = MSGBOX_POLICY_DEFAULT;
int g_autoYes = -1;   // -1: from the environment

// The offscreen and dummy drivers count as no display even when DISPLAY is set. Otherwise the mere
// presence of either display variable is enough; no connection is tried.
bool DisplayAvailable()
{
    const char* driver = getenv("SDL_VIDEODRIVER");
    if (driver && (!strcasecmp(driver, "offscreen") || !strcasecmp(driver, "dummy")))
        return false;
    return getenv("DISPLAY") || getenv("WAYLAND_DISPLAY");
}

bool AutoAnswerYes()
{
    if (g_autoYes >= 0)
        return g_autoYes != 0;
    const char* answer = getenv("ZR_MSGBOX_ANSWER");
    return answer && !strcasecmp(answer, "yes");
}
}

void SetMessageBoxPolicy(eMessageBoxPolicy policy, int autoAnswerYes)
{
    g_policy = policy;
    g_autoYes = autoAnswerYes;
}

bool IsMessageBoxAutomatic()
{
    eMessageBoxPolicy policy = g_policy;
    if (policy == MSGBOX_POLICY_DEFAULT)
    {
        // Another value, or none, leaves the policy at its default, so the display check at the
        // end decides.
        const char* env = getenv("ZR_MSGBOX");
        if (env && !strcasecmp(env, "auto"))
            policy = MSGBOX_POLICY_AUTO;
        else if (env && !strcasecmp(env, "interactive"))
            policy = MSGBOX_POLICY_INTERACTIVE;
    }
    if (policy == MSGBOX_POLICY_AUTO)
        return true;
    if (policy == MSGBOX_POLICY_INTERACTIVE)
        return false;
    return !DisplayAvailable();
}

int MessageBoxA(void* owner, const char* text, const char* caption, unsigned type)
{
    const bool yesNo = (type & 0xF) == MB_YESNO;
    if (!text)
        text = "";
    if (!caption)
        caption = "";
    if (IsMessageBoxAutomatic())
    {
        const int answer = yesNo ? (AutoAnswerYes() ? IDYES : IDNO) : IDOK;
        fprintf(stderr, "[%s]\n%s\n[answered %s]\n", caption, text,
                answer == IDYES ? "Yes" : answer == IDNO ? "No" : "OK");
        fflush(stderr);
        return answer;
    }

    SDL_MessageBoxButtonData buttons[2];
    int count = 0;
    if (yesNo)
    {
        buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDYES, "Yes"};
        buttons[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDNO, "No"};
        count = 2;
    }
    else
    {
        buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT,
                      IDOK, "OK"};
        count = 1;
    }
    Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
    // The whole icon digit is compared, because 0x30 also contains the 0x10 bit: a plain bit test
    // would turn a warning into an error.
    if ((type & 0xF0) == MB_ICONERROR)
        flags = SDL_MESSAGEBOX_ERROR;
    else if ((type & 0xF0) == MB_ICONEXCLAMATION)
        flags = SDL_MESSAGEBOX_WARNING;
    SDL_MessageBoxData data{flags, static_cast<SDL_Window*>(owner), caption, text, count, buttons,
                            nullptr};
    int pressed = 0;
    if (SDL_ShowMessageBox(&data, &pressed) != 0)
    {
        // No box could be shown: fall back to the automatic answer rather than block.
        fprintf(stderr, "[%s]\n%s\n", caption, text);
        return yesNo ? (AutoAnswerYes() ? IDYES : IDNO) : IDOK;
    }
    return pressed;
}

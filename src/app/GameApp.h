#pragma once
// cGameApp: the game's application object on the frame work. So far it holds the console
// command that lists the shaders and their references.

#include "app/FrameWork.h"

class cGameApp : public cFrameWork
{
public:
    // Console command: the shader manager's reference list on channel 0.
    static void s_ReportShaders();
};

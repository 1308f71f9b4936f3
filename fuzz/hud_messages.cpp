// Fuzz target: the head-up display's message list, whose texts and type bytes come from the
// network. A HUD with the demo font and shaders draws into the tests' recording renderer.
//
// Input: byte 0 picks the screen size (a display change lays the list out again), then records
// of a type byte, a length byte and that many text bytes (a text ends at its first zero byte).
// Each message is appended, the list fades by a frame time taken from the type byte, and it is
// drawn. Every kept line must stay within its 40 characters and the list within its line count.
#include "app/hud/Hud.h"
#include "foundation/file/FileManager.h"
#include "foundation/script/ScriptRunner.h"
#include "render/ShaderManager.h"
#include "support/RenderRecorder.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
struct tScreen
{
    int w, h;
};
const tScreen kScreens[] = {{640, 480}, {320, 240}, {1920, 1080}, {16384, 12288}};

class cFuzzHud
{
public:
    cFuzzHud()
    {
        m_files = new cFileManager(".zip", 2, ".kelto");
        m_files->AddHomeDirectory(ZR_DEMO_DATA);
        g_fileManager = m_files;
        SetScriptFileReader(ReadGameFile);
        shaderManager = new cShaderManager();
        shaderManager->LoadTextures(0);
        // Without the font and its shader every message is dropped: the target would test
        // nothing.
        if (shaderManager->ExecuteScript("Shaders\\ui.script") != 1 ||
            shaderManager->ExecuteScript("Shaders\\hud.script") != 1)
            abort();
        Resize(kScreens[0]);
        m_hud.InitHud();
        if (m_hud.m_nMaxMessages <= 0)
            abort();
    }

    void Resize(const tScreen& screen)
    {
        m_render.m_config.nWidth = screen.w;
        m_render.m_config.nHeight = screen.h;
        m_render.m_camera.m_fPlaneWidth = float(screen.w);
        m_render.m_camera.m_fPlaneHeight = float(screen.h);
        m_render.m_camera.m_fPlaneDepth = 1.0f;
        m_render.SetClippingRect(nullptr);
        m_hud.m_sx = float(screen.w) * 0.0015625f;
        m_hud.m_sy = float(screen.h) * 0.0020833334f;
        m_hud.CalculateMaxMessageLines();
    }

    void Check() const
    {
        if (m_hud.m_nMessages < 0 || m_hud.m_nMessages > m_hud.m_nMaxMessages ||
            m_hud.m_nMaxMessages > HUD_MAX_MESSAGES)
        {
            fprintf(stderr, "hud_messages: %d lines of %d\n", m_hud.m_nMessages,
                    m_hud.m_nMaxMessages);
            abort();
        }
        for (int i = 0; i < m_hud.m_nMessages; ++i)
            if (strnlen(m_hud.m_messages[i].m_text, sizeof m_hud.m_messages[i].m_text) > 40)
            {
                fprintf(stderr, "hud_messages: line %d longer than 40 characters\n", i);
                abort();
            }
    }

    // Its line, wire and triangle shaders in slots the shader manager never reaches.
    zrtest::cRenderRecorder m_render{4093, 4094, 4095};
    cHud m_hud;

private:
    cFileManager* m_files;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static cFuzzHud* fuzz = new cFuzzHud();
    if (size == 0)
        return 0;
    fuzz->Resize(kScreens[data[0] & 3]);
    fuzz->Check();
    size_t at = 1;
    while (at + 2 <= size)
    {
        const int type = data[at];
        const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
        const std::string text(reinterpret_cast<const char*>(data + at + 2), length);
        at += 2 + length;
        fuzz->m_hud.AddNewMessage(text.c_str(), type);
        fuzz->Check();
        fuzz->m_hud.UpdateMessages(double(type) * 0.125);
        fuzz->m_hud.DrawMessages();
        fuzz->m_render.TakeBatches();
    }
    return 0;
}

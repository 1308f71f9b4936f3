/*
 * Feeds widgets with images, colours, fonts and sounds from tables held in the host itself. The
 * constructor marks the image, colour-number and sound tables empty, the loaders fill them through
 * the global managers, and the getters answer from them after a range check. The globals must
 * therefore be set before loading, and the sound interface must outlive the host or have its
 * global pointer cleared first. Events are passed to optional callbacks that share one context
 * pointer.
 */
#include "UiTestHost.h"

#include "foundation/common/List.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/File.h"
#include "foundation/file/FileManager.h"
#include "render/Font.h"
#include "render/Render.h"
#include "render/ShaderManager.h"
#include "sound/QVSoundInterface.h"

#include <cstdio>
#include <cstring>
#include <sstream>

const uint32_t cUiTestHost::kSkinColours[2][7] = {
    {0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
    {0, 0xFFA1811E, 0xFFE2A313, 0xFF816100, 0xFFFAFAFA, 0xFFFFF799, 0xFF808080},
};

cUiTestHost::cUiTestHost() : cMenuManager(nullptr)
{
    for (tTexStruct& t : m_tables)
        t = EmptyTexStruct();
    // Filling each byte with 0xFF makes each int read -1; memset can do this only for values whose
    // bytes are all alike.
    memset(m_colour, -1, sizeof m_colour);
    for (int& s : m_sounds)
        s = -1;
}

cUiTestHost::~cUiTestHost()
{
    if (g_soundInterface)
        for (int s : m_sounds)
            if (s >= 0)
                g_soundInterface->ReleaseSound(s);
}

int cUiTestHost::LoadSkin(const char* name)
{
    const char* kTraceName = "cUiTestHost::LoadSkin";
    cFile* file = g_fileManager ? g_fileManager->Open(name) : nullptr;
    if (!file)
        return 0;
    char line[256];
    if (shaderManager)
        shaderManager->BeginShadersLoad();
    while (!file->Eof())
    {
        file->ReadStr(line, 255);
        if (!line[0] || line[0] == '#')
            continue;
        std::istringstream in(line);
        std::string table, shader;
        int state = 0, cell = 0, size = 0;
        float w = 0, h = 0;
        // A row needs all seven fields in this order, as in "3 0 4 uitest_c12 64 16 16"; a shorter
        // one is skipped whole.
        if (!(in >> table >> state >> cell >> shader >> size >> w >> h))
            continue;
        const int slot = shaderManager ? shaderManager->LoadShader(shader.c_str()) : -1;
        int colour = -1;
        // The colour number comes from the shader's name: "uitest_c12" gives 12, and a name of
        // another form leaves -1.
        sscanf(shader.c_str(), "uitest_c%d", &colour);
        if (table == "dark")
        {
            tTexStruct dark = EmptyTexStruct();
            dark.cell[0][0] = tImageCell{slot, size, w, h};
            SetDarkTex(&dark);
            continue;
        }
        const int t = atoi(table.c_str());
        // The three indexes come from the file, so they are checked before they address the 41 by
        // 4 by 9 tables.
        if (t < 0 || t >= kTables || state < 0 || state > 3 || cell < 0 || cell > 8)
            continue;
        m_tables[t].cell[state][cell] = tImageCell{slot, size, w, h};
        m_colour[t][state][cell] = colour;
    }
    if (shaderManager)
        shaderManager->EndShadersLoad();
    SDELETE(file);
    return 1;
}

int cUiTestHost::LoadFonts()
{
    const char* kTraceName = "cUiTestHost::LoadFonts";
    int loaded = 0;
    for (const char* name : {"Fonts\\stencilfont21_32.fnt", "Fonts\\verdanafont21_32.fnt"})
    {
        cFont* font = SNEW cFont();
        loaded += font->Load(name) == 1;
        // A font that failed to load is added too, so the second one keeps its place in the list.
        g_uiFonts->Add(font);
    }
    return loaded;
}

int cUiTestHost::LoadSounds()
{
    int made = 0;
    for (int i = 0; i < kSounds && g_soundInterface; ++i)
    {
        char name[64];
        snprintf(name, sizeof name, "Sound\\UiTest\\tone%02d.wav", i);
        m_sounds[i] = g_soundInterface->NewSound(name, 255, 0, 1, 0);
        made += m_sounds[i] >= 0;
    }
    m_dropSound = m_sounds[7];
    return made;
}

void cUiTestHost::SetScaleFromScreen()
{
    // The factors are 1/640 and 1/480: a 1280 by 960 screen gives 2 for both.
    g_uiScaleX = float(UiScreenWidth()) * 0.0015625f;
    g_uiScaleY = float(UiScreenHeight()) * 0.0020833334f;
}

const tTexStruct* cUiTestHost::GetTex(int number)
{
    // A number out of range gets table 0, so the result is never null.
    return number >= 0 && number < kTables ? &m_tables[number] : &m_tables[0];
}

uint32_t cUiTestHost::GetColor(int number, int skin)
{
    if (skin < 0)
        skin = m_skin;
    if (skin < 0 || skin > 1 || number < 0 || number > 6)
        return 0;
    return kSkinColours[skin][number];
}

int cUiTestHost::GetSound(int number)
{
    return number >= 0 && number < kSounds ? m_sounds[number] : -1;
}

void cUiTestHost::Debug(tEvent e)
{
    // The close command is consumed before the host's own handling sees it.
    if (m_commandLog && e.type == UI_EVENT_COMMAND && e.command.code == UI_CMD_CLOSE)
        m_commandLog(e, m_commandContext);
}

void cUiTestHost::MenuHandleEvent(tEvent* e)
{
    // The hook runs first and gets the event by pointer, so the log sees any change it makes.
    if (m_eventHook)
        m_eventHook(e, m_commandContext);
    if (m_commandLog && (e->type == UI_EVENT_COMMAND || e->type == UI_EVENT_BROADCAST))
        m_commandLog(*e, m_commandContext);
}

#pragma once
// The test host of the toolkit: a menu manager that answers the skin questions the way the menu
// hosts will. It loads the gallery skin map into the image-table numbers the widgets ask for
// (shader names resolved through the shader manager), answers colours from a two-skin table and
// sounds with slots made from the gallery's tones through the sound interface, sets the scale
// factors from the renderer's screen size, and fills the font list with the two interface fonts.
// Test executable and gallery program only.

#include "ui/MenuManager.h"

#include <string>

class cUiTestHost : public cMenuManager
{
public:
    static constexpr int kTables = 41;
    static constexpr int kSounds = 13;

    cUiTestHost();
    ~cUiTestHost() override;

    // Reads the skin map (a game file name); 0 when it cannot be read. Shaders that do not load
    // leave their cells empty.
    int LoadSkin(const char* name);
    // "Fonts\stencilfont21_32.fnt" and "Fonts\verdanafont21_32.fnt" as fonts 0 and 1; the
    // number loaded.
    int LoadFonts();
    // The thirteen tones as sound slots; the number made.
    int LoadSounds();
    // Scale factors from the renderer's screen size.
    static void SetScaleFromScreen();

    const tTexStruct* GetTex(int number) override;
    uint32_t GetColor(int number, int skin) override;
    int GetCurrentSkinNo() override { return m_skin; }
    int GetCurrentFontNo() override { return m_fontNo; }
    int GetSound(int number) override;

    // Every command event the host takes out of the queue goes to the command log.
    void Debug(tEvent e) override;
    void MenuHandleEvent(tEvent* e) override;

    tTexStruct m_tables[kTables];
    // The gallery colour of each cell (-1: empty), for the pixel tests.
    int m_colour[kTables][4][9];
    int m_darkColourShader = -1;
    int m_skin = 0;
    int m_fontNo = 0;
    int m_sounds[kSounds];
    // The two skins: colour 0 is always 0.
    static const uint32_t kSkinColours[2][7];
    // Called with each command the host takes out of the queue, before delivery.
    void (*m_commandLog)(const tEvent& e, void* context) = nullptr;
    void* m_commandContext = nullptr;
    // Called with every event before the top dialog gets it (the gallery's own keys).
    void (*m_eventHook)(tEvent* e, void* context) = nullptr;
};

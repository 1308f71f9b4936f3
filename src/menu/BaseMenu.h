#pragma once
// cBaseMenu: the common base of the two menu hosts (the front end and the in-game host). It is
// the toolkit's menu manager, and it owns everything that gives the menus their look and sound:
// the skin image sets, the skin colour table, the thirteen menu sounds, the two interface fonts
// and the menu pointer (a cursor sprite with a laser ray drawn from beyond the lower right
// corner of the screen to the mouse). Widgets and dialogs hold none of these: their skin
// questions climb the parent chain to the host, and every answer is a table lookup.
//
// A host is constructed, InitMenu runs once, then UpdateMenu and DrawMenu once a frame. The
// destructor deletes the dialogs still open and releases the sounds; the skin shaders stay
// loaded for the life of the process (each is loaded once, on first use). Main thread only.

#include "ui/MenuManager.h"

#include <cstdint>

class cVector3;

// While non-zero, the hosts draw the menu pointer; the notebook clears it while it is open.
inline int g_drawMenuPointer = 1;

class cBaseMenu : public cMenuManager
{
public:
    static constexpr int kSkins = 40;
    static constexpr int kSkinColours = 7;
    static constexpr int kFontSets = 5;
    static constexpr int kFontNameSize = 128;
    static constexpr int kSounds = 13;
    static constexpr int kTexSets = 42;
    // The image sets GetTex answers for: 0 .. kLastTex.
    static constexpr int kLastTex = 40;
    static constexpr int kTexCursor = 20;
    static constexpr int kTexLaserRay = 21;
    // The skin rows InitMenuSkins appends.
    static constexpr int kBuiltInSkins = 29;

    explicit cBaseMenu(cWnd* parent);
    ~cBaseMenu() override;

    // --- skin questions of the window base ---
    const tTexStruct* GetTex(int number) override;
    uint32_t GetColor(int number, int skin) override;
    int GetCurrentSkinNo() override { return m_currentSkin; }
    int GetCurrentFontNo() override { return m_currentFont; }
    int GetSound(int number) override;

    // --- the host's frame ---
    void Debug(tEvent e) override {}
    void MenuHandleEvent(tEvent* e) override {}
    void UpdateMenu() override;
    // Builds the skins, sounds, shaders and fonts' names; the hosts extend it.
    virtual void InitMenu();
    // The dialogs, then the pointer while g_drawMenuPointer is set.
    virtual void DrawMenu();

    void InitMenuSkins();
    void AddSkinBaseColors(uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, uint32_t c5,
                           uint32_t c6);
    // Makes n current when it names a skin; otherwise the current skin stays.
    void SetCurrentSkin(int n);
    // Appends a pair of font names; ignored once five are held. Names only: nothing loads them.
    void AddFontSet(const char* large, const char* small);
    // Empties the toolkit's font list (deleting its fonts) and loads the two interface fonts.
    void SetCurrentFonts();
    void InitTexStructs();
    void LoadMenuShaders();
    // The shader manager's slot of the name, loading it when no slot has it; -1 without one.
    static int PRECACHE_SHADER(const char* name);
    // The frame scales from the renderer's screen size.
    static void SetMenuPos();
    // A screen point at depth p.z into the current camera's view space.
    static void ScreenToView(cVector3& p);

    int GetSkinCount() const { return m_skinCount; }
    int GetFontSetCount() const { return m_fontSetCount; }
    const char* GetFontSetName(int set, int large) const
    {
        return set >= 0 && set < m_fontSetCount ? m_fontSets[set][large ? 1 : 0] : nullptr;
    }

protected:
    // The host's drawing in the camera's own space (a copy of the camera with an identity
    // view), the camera put back afterwards; the plain drawing without a renderer.
    void DrawInCameraSpace();

    uint32_t m_skinColours[kSkins][kSkinColours];
    int m_skinCount;
    int m_currentSkin;
    char m_fontSets[kFontSets][2][kFontNameSize]; // small, large
    int m_fontSetCount;
    int m_currentFont;
    int m_menuSounds[kSounds];
    tTexStruct m_texSets[kTexSets];

private:
    void DrawPointer();
};

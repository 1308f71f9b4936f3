#pragma once
// Driving the set's option and profile dialogs with real input: the topmost dialog of the host,
// buttons found by caption and pressed with the mouse, text typed into a line, and a registry
// file and save folder of the test's own.

#include "LegacySupport.h"
#include "foundation/file/FileManager.h"
#include "platform/Registry.h"
#include "ui/Button.h"
#include "ui/InputLine.h"
#include "ui/MenuManager.h"
#include "ui/StaticText.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>

namespace legacytest
{
class DialogFixture : public LegacyFixture
{
protected:
    void SetUp() override
    {
        StartAt(640, 480);
        m_registry = m_dir.File("registry.ini");
        SetRegistryFile(m_registry.c_str());
    }
    void TearDown() override
    {
        if (m_ownFiles)
        {
            g_fileManager = m_savedFiles;
            delete m_ownFiles;
            m_ownFiles = nullptr;
        }
        SetRegistryFile(nullptr);
        LegacyFixture::TearDown();
    }
    cDialog* Top() const
    {
        const int n = m_host->GetOpenCount();
        return n > 0 ? m_host->DialogAt(n - 1) : nullptr;
    }
    static cButton* Captioned(const cWnd* w, const char* caption)
    {
        for (cWnd* c = w->m_firstChild; c; c = c->m_nextSibling)
            if ((c->m_type == WND_BUTTON) && static_cast<cButton*>(c)->m_caption &&
                std::string(static_cast<cButton*>(c)->m_caption) == caption)
                return static_cast<cButton*>(c);
        return nullptr;
    }
    // The texts of a window's static texts, in child order, joined by '|'.
    static std::string Texts(const cWnd* w)
    {
        std::string out;
        for (cWnd* c = w->m_firstChild; c; c = c->m_nextSibling)
            if (c->m_type == WND_STATICTEXT && static_cast<cStaticText*>(c)->m_text)
                out += std::string(out.empty() ? "" : "|") + static_cast<cStaticText*>(c)->m_text;
        return out;
    }
    void Press(const cWnd* dialog, const char* caption)
    {
        cButton* b = Captioned(dialog, caption);
        ASSERT_NE(b, nullptr) << caption;
        ClickAt(b);
    }
    void ClickAt(const cWnd* w)
    {
        int x, y;
        CentreOf(w, &x, &y);
        Click(x, y);
        Deliver();
    }
    // Clicks the line and types the text (letters, digits and spaces); the next click elsewhere
    // commits it (Enter would also be the box's own Enter command).
    void TypeInto(const cWnd* line, const std::string& text)
    {
        ClickAt(line);
        for (char c : text)
            Tap(ScanCode(c));
        Deliver();
    }
    static SDL_Scancode ScanCode(char c)
    {
        if (c >= 'a' && c <= 'z')
            return SDL_Scancode(SDL_SCANCODE_A + (c - 'a'));
        if (c >= '1' && c <= '9')
            return SDL_Scancode(SDL_SCANCODE_1 + (c - '1'));
        if (c == '0')
            return SDL_SCANCODE_0;
        return SDL_SCANCODE_SPACE;
    }
    // The host updates the dialog that was topmost when it last took an event; a page opened
    // straight from a test needs one event to become that dialog.
    void Settle()
    {
        Post(m_host, 0);
        Deliver();
        Commands();
    }
    static void Post(cWnd* target, int code) { cWnd::PostCommand(UI_EVENT_COMMAND, code, target); }
    // A string value of the registry store, or "<none>".
    static std::string RegistryValue(const char* key, const char* name)
    {
        HKEY k = nullptr;
        if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &k) != 0)
            return "<none>";
        char buffer[1024] = {};
        DWORD size = sizeof buffer - 1;
        DWORD type = 0;
        const LONG r =
            RegQueryValueEx(k, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
        RegCloseKey(k);
        return r == 0 ? std::string(buffer) : "<none>";
    }
    // A data home of the test's own ahead of the build's data; files written under the
    // returned folder (game names with slashes) are read before the demo data's.
    std::string HomeFolder() { return m_dir.File("home"); }
    // The home's folder is listed when it is added: write its files first, and call again after
    // changing them.
    std::string OwnHome()
    {
        const std::string home = m_dir.File("home");
        std::filesystem::create_directories(home);
        if (m_ownFiles)
        {
            g_fileManager = m_savedFiles;
            delete m_ownFiles;
        }
        m_ownFiles = new cFileManager(".zip", 2, ".kelto");
        m_ownFiles->AddHomeDirectory(home.c_str());
        m_ownFiles->AddHomeDirectory(ZR_DEMO_DATA);
        m_ownFiles->SetUserFolder(m_dir.File("user").c_str());
        m_savedFiles = g_fileManager;
        g_fileManager = m_ownFiles;
        return home;
    }
    static void WriteFile(const std::string& path, const std::string& text)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    std::string m_registry;
    cFileManager* m_ownFiles = nullptr;
    cFileManager* m_savedFiles = nullptr;
};
} // namespace legacytest

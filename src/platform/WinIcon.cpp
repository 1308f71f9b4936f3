// The module's icon resources. A Windows program carries its icons inside the executable; here
// they are small TGA files in the module's resource folder, written there by the build. An icon
// is read once and kept for the program's life, as a shared icon is, so a handle stays valid for
// every window class that holds it. The file is checked whole before anything is allocated from
// what it claims: a missing or damaged icon gives null and a last error, never a partial image.
#include "platform/Path.h"
#include "platform/Sync.h"
#include "platform/Win.h"

#include <SDL.h>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace
{
// The largest icon side this layer reads; Windows icons are at most 256 texels a side.
constexpr int kMaxIconSide = 256;
constexpr size_t kTgaHeaderSize = 18;
constexpr size_t kMaxIconFile = kTgaHeaderSize + 255 + size_t(kMaxIconSide) * kMaxIconSide * 4;

struct tIcon
{
    tIcon(const std::string& path, SDL_Surface* surface) : m_path(path), m_surface(surface) {}
    ~tIcon() { SDL_FreeSurface(m_surface); }
    tIcon(const tIcon&) = delete;
    tIcon& operator=(const tIcon&) = delete;
    std::string m_path;
    SDL_Surface* m_surface;
};

std::mutex g_iconLock;
// Freed with the program's statics, when no window is left to show them.
std::vector<std::unique_ptr<tIcon>> g_icons;
std::string g_resourceFolder;

std::string DefaultResourceFolder()
{
    char path[4096];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    if (length == 0 || length >= sizeof path)
        return "res";
    std::string folder(path, length);
    const size_t slash = folder.find_last_of('/');
    return (slash == std::string::npos ? std::string(".") : folder.substr(0, slash)) + "/res";
}

// The file name of a resource: "iconN.tga" for a number, "<name>.tga" for a plain name. Names
// that could leave the folder are no resource names.
bool ResourceFileName(const char* name, std::string* file)
{
    const uintptr_t value = reinterpret_cast<uintptr_t>(name);
    if (value <= 0xFFFF)
    {
        *file = "icon" + std::to_string(value) + ".tga";
        return true;
    }
    const size_t length = strlen(name);
    if (length == 0 || length > 64)
        return false;
    for (size_t i = 0; i < length; ++i)
    {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
            return false;
    }
    *file = std::string(name) + ".tga";
    return true;
}

uint16_t Word(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

// An uncompressed true-colour TGA as an ARGB8888 surface, or null when the bytes are not one.
SDL_Surface* DecodeTga(const std::vector<uint8_t>& bytes)
{
    if (bytes.size() < kTgaHeaderSize)
        return nullptr;
    const uint8_t* h = bytes.data();
    const size_t idLength = h[0];
    const int colourMapType = h[1];
    const int imageType = h[2];
    const int width = Word(h + 12);
    const int height = Word(h + 14);
    const int bits = h[16];
    const int descriptor = h[17];
    // No colour map, no run-length packets, no right-to-left rows: the build writes none.
    if (colourMapType != 0 || imageType != 2 || (bits != 24 && bits != 32) || (descriptor & 0x10))
        return nullptr;
    if (width < 1 || height < 1 || width > kMaxIconSide || height > kMaxIconSide)
        return nullptr;
    const size_t bytesPerTexel = size_t(bits / 8);
    const size_t pixelStart = kTgaHeaderSize + idLength;
    if (bytes.size() < pixelStart + size_t(width) * size_t(height) * bytesPerTexel)
        return nullptr;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface)
        return nullptr;
    const bool topDown = (descriptor & 0x20) != 0;
    const uint8_t* texel = bytes.data() + pixelStart;
    for (int row = 0; row < height; ++row)
    {
        const int y = topDown ? row : height - 1 - row;
        uint32_t* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) + size_t(y) * surface->pitch);
        for (int x = 0; x < width; ++x, texel += bytesPerTexel)
        {
            const uint32_t alpha = bits == 32 ? texel[3] : 0xFFu;
            out[x] = (alpha << 24) | (uint32_t(texel[2]) << 16) | (uint32_t(texel[1]) << 8) | texel[0];
        }
    }
    return surface;
}

// The whole file, or false when it cannot be read or is larger than any icon.
bool ReadIconFile(const std::string& path, std::vector<uint8_t>* bytes, bool* missing)
{
    *missing = false;
    FILE* file = PathOpen(path.c_str(), "rb");
    if (!file)
    {
        *missing = true;
        return false;
    }
    bytes->resize(kMaxIconFile + 1);
    const size_t got = fread(bytes->data(), 1, bytes->size(), file);
    const bool failed = ferror(file) != 0;
    fclose(file);
    if (failed || got > kMaxIconFile)
        return false;
    bytes->resize(got);
    return true;
}
} // namespace

void SetResourceFolder(const char* folder)
{
    std::lock_guard<std::mutex> lock(g_iconLock);
    g_resourceFolder = folder ? folder : "";
}

std::string GetResourceFolder()
{
    std::lock_guard<std::mutex> lock(g_iconLock);
    return g_resourceFolder.empty() ? DefaultResourceFolder() : g_resourceFolder;
}

HICON LoadIconA(HINSTANCE instance, const char* name)
{
    std::string file;
    if (!instance || !name || !ResourceFileName(name, &file))
    {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    const std::string path = GetResourceFolder() + "/" + file;
    std::lock_guard<std::mutex> lock(g_iconLock);
    for (const auto& icon : g_icons)
        if (icon->m_path == path)
            return reinterpret_cast<HICON>(icon.get());
    std::vector<uint8_t> bytes;
    bool missing = false;
    if (!ReadIconFile(path, &bytes, &missing))
    {
        SetLastError(missing ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_INVALID_DATA);
        return nullptr;
    }
    SDL_Surface* surface = DecodeTga(bytes);
    if (!surface)
    {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    g_icons.push_back(std::make_unique<tIcon>(path, surface));
    return reinterpret_cast<HICON>(g_icons.back().get());
}

SDL_Surface* GetIconSurface(HICON handle)
{
    if (!handle)
        return nullptr;
    std::lock_guard<std::mutex> lock(g_iconLock);
    for (const auto& icon : g_icons)
        if (reinterpret_cast<HICON>(icon.get()) == handle)
            return icon->m_surface;
    return nullptr;
}

/*
 * Makes small images in memory and replaces the global file manager, texture manager and load
 * scale with ones a test owns. The constructor saves the three globals before changing them, and
 * the destructor deletes the textures left over and puts the saved values back. A write goes to
 * the temporary folder and then builds a new file manager, so a copy of g_fileManager taken before
 * a write is stale after it.
 */
#include "TextureTestSupport.h"

#include "foundation/file/FileManager.h"
#include "render/TextureManager.h"

#include <algorithm>
#include <filesystem>

namespace texturetest
{
texmake::tImage Solid(int width, int height, uint32_t texel)
{
    texmake::tImage im;
    im.width = width;
    im.height = height;
    im.texels.assign(size_t(width) * size_t(height), texel);
    return im;
}

texmake::tImage Pattern(int width, int height, int seed)
{
    texmake::tImage im = Solid(width, height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // The masks wrap each channel at 256. With seed 0, the texel at x 1, y 2 gets a = 13,
            // r = 13, g = 35 and b = 33, which packs to 0x0D0D2321.
            const uint32_t a = uint32_t(x * 7 + y * 3 + seed) & 0xFF, r = uint32_t(x * 13 + seed * 5) & 0xFF;
            const uint32_t g = uint32_t(y * 17 + x + seed) & 0xFF, b = uint32_t(x * y + 31 + seed) & 0xFF;
            im.texels[size_t(y) * size_t(width) + size_t(x)] = a << 24 | r << 16 | g << 8 | b;
        }
    return im;
}

cTextureHome::cTextureHome()
    : m_files(nullptr), m_textures(nullptr), m_savedFiles(g_fileManager), m_savedTextures(textureManager),
      m_savedLoadScale(textureLoadScale)
{
    // The initialiser list has already saved g_fileManager, which Rescan overwrites, and has set
    // m_files to null, so the delete in Rescan does nothing this first time.
    Rescan();
    m_textures = new cTextureManager();
    textureManager = m_textures;
    textureLoadScale = 0.0f;
}

cTextureHome::~cTextureHome()
{
    // Whatever a test left in the slots goes with it.
    for (int i = 0; i < TEXTUREMANAGER_MAX_TEXTURES; ++i)
        while (m_textures->m_texture[i])
            m_textures->Delete(i);
    delete m_textures;
    textureManager = m_savedTextures;
    textureLoadScale = m_savedLoadScale;
    // The global is put back before the home's own file manager is deleted, so it doesn't point at
    // a freed object.
    g_fileManager = m_savedFiles;
    delete m_files;
}

std::string cTextureHome::Path(const std::string& relative) const
{
    std::string r = relative;
    // On systems where a backslash is an ordinary character, "a\b.tga" would otherwise name one
    // file instead of a file in folder a.
    std::replace(r.begin(), r.end(), '\\', '/');
    return m_dir.File(r);
}

void cTextureHome::Rescan()
{
    // The folder's listing is read when the home is added.
    delete m_files;
    m_files = new cFileManager(".zip", 2, ".kelto");
    m_files->AddHomeDirectory(m_dir.Path().c_str());
    g_fileManager = m_files;
}

void cTextureHome::Write(const std::string& relative, const std::vector<uint8_t>& bytes)
{
    const std::string path = Path(relative);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    texmake::WriteFile(path, bytes);
    Rescan();
}

void cTextureHome::WriteTga(const std::string& relative, const texmake::tImage& image, const texmake::tTgaLayout& layout)
{
    Write(relative, texmake::EncodeTga(image, layout));
}

void SetRenderRecords(cRender& r, uint32_t textureMemory)
{
    // Both records are reset as a whole first, so nothing an earlier test set in them survives in
    // a field not listed here.
    r.m_caps = tRenderCaps{};
    r.m_caps.nMaxTextureWidth = 4096;
    r.m_caps.nMaxTextureHeight = 4096;
    r.m_caps.nTextureMemory = textureMemory;
    r.m_config = tRenderConfig{};
    r.m_config.nWidth = 640;
    r.m_config.nHeight = 480;
    r.m_config.bWindowed = 1;
    r.m_config.pfDisplay = PF_X8R8G8B8;
    r.m_config.pfZBuffer = PF_D24S8;
    r.m_config.pfTexture = PF_X8R8G8B8;
    r.m_config.pfTextureAlphaTest = PF_A8R8G8B8;
    r.m_config.pfTextureAlphaBlend = PF_A8R8G8B8;
}
} // namespace texturetest

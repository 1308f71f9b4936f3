#pragma once
// Helpers of the texture, font and console tests: a data home in a temporary folder as the file
// manager, a texture manager of their own as `textureManager`, TGA files written by the texture
// maker's writer, and the renderer's capability and configuration records the texture code
// reads.

#include "render/Render.h"
#include "support/TestSupport.h"

#include "TexMaker.h"

#include <cstdint>
#include <string>
#include <vector>

class cFileManager;
class cTextureManager;

namespace texturetest
{
// An image of one colour.
texmake::tImage Solid(int width, int height, uint32_t texel);
// An image whose texels all differ in every channel.
texmake::tImage Pattern(int width, int height, int seed = 0);

// The data home, the file manager and the texture manager of one test; restores the globals.
class cTextureHome
{
public:
    cTextureHome();
    ~cTextureHome();
    cTextureHome(const cTextureHome&) = delete;
    cTextureHome& operator=(const cTextureHome&) = delete;

    // Writes a file under the home (relative, backslashes or slashes).
    void Write(const std::string& relative, const std::vector<uint8_t>& bytes);
    void WriteTga(const std::string& relative, const texmake::tImage& image, const texmake::tTgaLayout& layout = {});
    std::string Path(const std::string& relative) const;
    // Builds the file manager again over the folder (files written by hand since).
    void Rescan();

    zrtest::TempDir m_dir;
    cFileManager* m_files;
    cTextureManager* m_textures;

private:
    cFileManager* m_savedFiles;
    cTextureManager* m_savedTextures;
    float m_savedLoadScale;
};

// Capabilities of a device without limits worth naming, and texture formats 22 / 21 / 21.
void SetRenderRecords(cRender& r, uint32_t textureMemory = 8u << 20);
} // namespace texturetest

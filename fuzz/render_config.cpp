// Fuzz target: bytes as "Cfg\render.cfg", loaded as the renderer's start does and validated
// against a hand-made adapter. Whatever the file holds, validation must give a usable
// configuration of that adapter, and validating the result again must find nothing to correct.
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "foundation/script/ScriptRunner.h"
#include "render/RenderInterface.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace
{
// Reads in blocks until fread returns 0, then copies everything into one safe_malloc block that is
// handed to the caller. A file that cannot be opened gives null and leaves *size untouched.
char* ReadWhole(const char* name, size_t* size)
{
    FILE* f = fopen(name, "rb");
    if (!f)
        return nullptr;
    std::string bytes;
    char block[4096];
    size_t n;
    while ((n = fread(block, 1, sizeof block, f)) > 0)
        bytes.append(block, n);
    fclose(f);
    // The extra byte holds a terminating zero that *size does not count; an empty file thus yields
    // a one-byte block and size 0.
    char* buffer = static_cast<char*>(safe_malloc(bytes.size() + 1, __FILE__, __LINE__, "ReadWhole"));
    memcpy(buffer, bytes.data(), bytes.size());
    buffer[bytes.size()] = 0;
    *size = bytes.size();
    return buffer;
}

int Accept(const void*, int, int) { return 1; }

void Check(bool condition)
{
    if (!condition)
        abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // mkstemp writes the chosen name over the X's, so this must be a writable array, not a pointer
    // to a literal.
    char path[] = "/tmp/zr-render-cfg-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return 0;
    // A short write would test other bytes than the input, so it aborts.
    Check(write(fd, data, size) == ssize_t(size));
    close(fd);
    SetScriptFileReader(ReadWhole);

    cRenderInterface ri;
    snprintf(ri.m_szConfigFile, sizeof ri.m_szConfigFile, "%s", path);
    ri.LoadConfigFile();
    // The file is loaded by name, so it can go only after LoadConfigFile.
    unlink(path);

    static tAdapterDescription description;
    // The description is static: without this reset nModes would keep growing from run to run and
    // index past the mode table.
    memset(&description, 0, sizeof description);
    description.caps.bCanRenderWindowed = 1;
    description.caps.nMinFilterCaps = description.caps.nMagFilterCaps = description.caps.nMipFilterCaps = 3;
    description.desktopWidth = 1024;
    description.desktopHeight = 768;
    description.desktopFormat = PF_X8R8G8B8;
    const int sizes[][2] = {{640, 480}, {800, 600}, {1024, 768}};
    // Two formats by three sizes fill modes 0 to 5; the last, 1024x768 in PF_X8R8G8B8, equals the
    // desktop.
    for (int format : {PF_R5G6B5, PF_X8R8G8B8})
        for (const auto& s : sizes)
        {
            int* m = description.modes[description.nModes++];
            m[0] = s[0], m[1] = s[1], m[2] = 60, m[3] = format;
        }
    description.acceptsDepth = Accept;
    description.acceptsTexture = Accept;
    ri.EnumerateAdapter(description, 0, &ri.m_api[0].adapters[0]);
    ri.m_api[0].nAdapters = 1;
    ri.m_api[0].bAvailable = 1;

    tRenderConfig out;
    ri.ValidateConfig(&ri.m_nApi, &ri.m_displayConfig, &out);
    // Only m_api[0] with its adapter 0 was filled in, so no other choice is acceptable, whatever
    // the file asked for.
    Check(ri.m_nApi == 0 && out.adapter == 0 && out.pfDisplay != 0 && out.pfZBuffer != 0 && out.nWidth > 0 &&
          out.nHeight > 0 && out.pfTexture != 0 && out.nGamma >= 0 && out.nGamma <= 100);
    tRenderConfig again;
    // This call gets the same m_nApi and m_displayConfig, so corrections must already have been
    // stored there by the first.
    Check(ri.ValidateConfig(&ri.m_nApi, &ri.m_displayConfig, &again) == 1);
    Check(memcmp(&out, &again, sizeof out) == 0);
    SetScriptFileReader(nullptr);
    return 0;
}

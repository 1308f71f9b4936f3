// Fuzz target: what the older dialog set's option and profile dialogs read from outside. The
// first byte picks the reader, the rest is the file:
//   0  the hidden menu's quotation file: counted and one quotation shown for several seeds; a
//      quotation is never a "#" line and never longer than 1023 characters;
//   1  a registry file: the parental lock (never more than 15 bytes, always terminated) and the
//      violence settings (the colour always 0 or 1, the switches 0 or 1).
// Any bytes must give an answer, never a crash or a read or write outside a buffer.

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/FileManager.h"
#include "menu/MenuSettings.h"
#include "menu/legacy/DlgHiddenMenu.h"
#include "menu/legacy/DlgParental.h"
#include "platform/Crt.h"
#include "platform/Registry.h"
#include "ui/TextScrolling.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace
{
struct tFuzzFolders
{
    std::string quotations; // the quotation file inside the only home
    std::string registry;
};

const tFuzzFolders& Folders()
{
    static const tFuzzFolders folders = []
    {
        for (int channel : {LOG_SYSTEM, LOG_PAK, LOG_DATA, LOG_APP})
        {
            AddChannel(channel, "FUZZ");
            OpenChannel(channel, 0);
        }
        char folder[] = "/tmp/zr_fuzz_legacy_XXXXXX";
        if (!mkdtemp(folder))
            abort();
        tFuzzFolders f;
        const std::string others = std::string(folder) + "/Script/Others";
        if (system(("mkdir -p '" + others + "'").c_str()) != 0)
            abort();
        // The file is there before the folder becomes a home: the manager lists it then.
        f.quotations = others + "/Quat.txt";
        FILE* file = fopen(f.quotations.c_str(), "wb");
        if (!file)
            abort();
        fclose(file);
        f.registry = std::string(folder) + "/registry.ini";
        g_fileManager = new cFileManager(".zip", 2, ".kelto");
        g_fileManager->AddHomeDirectory(folder);
        SetRegistryFile(f.registry.c_str());
        return f;
    }();
    return folders;
}

void Write(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        abort();
    if (size && fwrite(data, 1, size, f) != size)
        abort();
    fclose(f);
}

void Quotations()
{
    const char* kTraceName = "legacy_files";
    cDlgHiddenMenu* page = SNEW cDlgHiddenMenu(nullptr);
    page->m_pQuatText = SNEW cTextScrolling(page);
    page->AddChild(page->m_pQuatText);
    page->MakeQuat();
    if (page->m_nQuatCount < 0)
        abort();
    for (unsigned seed : {1u, 2u, 3u, 99u})
    {
        crt_srand(seed);
        page->NewQuat();
        const tTextLine* n = page->m_pQuatText->m_firstNode;
        for (int i = 0; n && i < page->m_pQuatText->m_lineCount; ++i, n = n->next)
            if (strcmp(n->text, "#") == 0 || strlen(n->text) > 1023)
                abort();
    }
    SDELETE(page);
}

void Registry()
{
    char lock[16];
    memset(lock, 0x55, sizeof lock);
    const int set = LegacyReadLock(lock);
    if (strnlen(lock, sizeof lock) > 15 || (set != 0) != (lock[0] != 0))
        abort();
    g_bloodColor = 2;
    g_splashes = 1;
    g_bloodWounds = 1;
    LegacyLoadViolenceSettings();
    if (g_bloodColor > 1 || (g_splashes != 0 && g_splashes != 1) ||
        (g_bloodWounds != 0 && g_bloodWounds != 1))
        abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const tFuzzFolders& folders = Folders();
    if (size == 0)
        return 0;
    try
    {
        if (data[0] % 2 == 0)
        {
            Write(folders.quotations, data + 1, size - 1);
            Quotations();
        }
        else
        {
            Write(folders.registry, data + 1, size - 1);
            Registry();
        }
    }
    catch (...)
    {
        // A read the game reports as an error is an answer too.
    }
    return 0;
}

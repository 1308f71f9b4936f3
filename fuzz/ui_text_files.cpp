// Fuzz target: the line readers of the interface toolkit (the text viewer, the list box and the
// scrolling text) over one file of the input's bytes. Every reader must take the lines a
// reference splitter finds: pieces of at most 255 characters up to and including a line feed,
// each cut at its first carriage return, line feed or zero byte, until the end of the file.
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/file/FileManager.h"
#include "ui/ListBox.h"
#include "ui/Scroller.h"
#include "ui/TextScrolling.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
std::vector<std::string> ReferenceLines(const uint8_t* data, size_t size)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < size)
    {
        size_t take = size - at < 255 ? size - at : 255;
        const void* feed = memchr(data + at, '\n', take);
        if (feed)
            take = size_t(static_cast<const uint8_t*>(feed) - (data + at)) + 1;
        std::string line(reinterpret_cast<const char*>(data + at), take);
        at += take;
        const size_t cut = line.find_first_of(std::string("\r\n\0", 3));
        if (cut != std::string::npos)
            line.resize(cut);
        lines.push_back(line);
    }
    return lines;
}

std::string g_file;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = []
    {
        for (int channel : {LOG_SYSTEM, LOG_PAK, LOG_DATA, LOG_APP})
        {
            AddChannel(channel, "FUZZ");
            OpenChannel(channel, 0);
        }
        char folder[] = "/tmp/zr_fuzz_ui_XXXXXX";
        if (!mkdtemp(folder))
            abort();
        g_file = std::string(folder) + "/input.txt";
        FILE* f = fopen(g_file.c_str(), "wb");
        if (!f)
            abort();
        fclose(f);
        g_fileManager = new cFileManager(".zip", 2, ".kelto");
        g_fileManager->AddHomeDirectory(folder);
        return true;
    }();
    (void)ready;
    FILE* f = fopen(g_file.c_str(), "wb");
    if (!f)
        abort();
    if (size)
        fwrite(data, 1, size, f);
    fclose(f);
    const std::vector<std::string> expected = ReferenceLines(data, size);

    cTextViewer viewer(nullptr);
    viewer.SetColors(-1, 0.5f, 0xFFFFFFFF);
    viewer.AddTextFromFile("input.txt");
    cListBox list(nullptr);
    list.AddItemsFromFile("input.txt");
    cTextScrolling scrolling(nullptr);
    scrolling.AddTextFromFile("input.txt");
    if (viewer.m_lineCount != int(expected.size()) || list.GetListLines() != int(expected.size()) ||
        scrolling.m_lineCount != int(expected.size()))
        abort();
    for (size_t i = 0; i < expected.size(); ++i)
    {
        if (expected[i] != viewer.GetLine(int(i)) || expected[i] != list.GetTextItem(int(i)) ||
            expected[i] != scrolling.CurrentLine())
            abort();
        scrolling.Update();
    }
    // Drawing and updating the ring with no renderer and no font changes nothing.
    viewer.Draw();
    list.Draw();
    scrolling.Draw();
    return 0;
}

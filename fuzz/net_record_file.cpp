// A whole record file played back through the client: ReadRecordSegment and the payload
// parser, frame by frame, until the play-back ends. It must end (bounded frames), allocate
// nothing the file does not hold, and never end the program.
//
// Input: the file's bytes.
#include "foundation/debug/Log.h"
#include "net/NetClient.h"

#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    char path[] = "/tmp/zr_record_fuzz_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return 0;
    if (size > 0 && write(fd, data, size) != ssize_t(size))
    {
        close(fd);
        unlink(path);
        return 0;
    }
    close(fd);
    {
        cNetClient client;
        if (client.PlayRecordFile(path))
        {
            // A gap in the recorded frames is as many client frames without data: bounded here.
            for (int frame = 0; frame < 4096 && client.IsPlaying(); ++frame)
                client.ReceiveServerMessages(-1);
        }
    }
    unlink(path);
    return 0;
}

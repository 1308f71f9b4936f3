// Fuzz target: the registry file parser. Any bytes must parse without a crash; what the parser
// kept must write out and read back to the same content with no bad line, and writing that
// again must give the same text.
#include "platform/Registry.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    cRegistryStore first;
    first.Parse(std::string(reinterpret_cast<const char*>(data), size));
    const std::string text = first.Serialize();

    cRegistryStore second;
    second.Parse(text);
    if (second.BadLines() != 0 || !(second == first) || second.Serialize() != text)
        abort();
    return 0;
}

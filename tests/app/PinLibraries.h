#pragma once
// Keeps every library loaded so far loaded for good. The GL stack loads its driver with the first
// GL window and unloads it with the last; what the driver keeps in its globals then looks leaked
// from an unknown module, which no suppression by name can match.
#include <dlfcn.h>
#include <link.h>

namespace zrtest
{
inline void PinLoadedLibraries()
{
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*)
        {
            if (info->dlpi_name && info->dlpi_name[0])
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}
} // namespace zrtest

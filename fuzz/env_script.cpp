// Fuzz target: the environment script commands of the EAX 2.0, EAX 3.0 and A3D drivers on any
// Lua text (at most 64 KB): a script may fail, but never crash, hang, leak or write past the
// definition tables; whatever it defined stays readable.
#include "foundation/debug/Guard.h"
#include "sound/drivers/SndDrvA3D.h"
#include "sound/drivers/SndDrvEAX.h"
#include "sound/drivers/SndDrvEAX3.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    const char* text = reinterpret_cast<const char*>(data);
    try
    {
        GUARD("fuzz_env_script");
        {
            cSndDrvEAX eax2;
            eax2.RunScriptText(text, size);
            if (eax2.DefinitionCount() < 0 || eax2.DefinitionCount() > 255)
                abort();
            for (int i = 0; i <= eax2.DefinitionCount(); ++i)
                if (eax2.Definition(i).m_name && strlen(eax2.Definition(i).m_name) > 255)
                    abort();
        }
        {
            cSndDrvEAX3 eax3;
            eax3.RunScriptText(text, size);
            if (eax3.DefinitionCount() < 0 || eax3.DefinitionCount() > 255)
                abort();
            for (int i = 0; i <= eax3.DefinitionCount(); ++i)
            {
                const EAX30LISTENERPROPERTIES& p = eax3.Definition(i).m_properties;
                if (p.vReverbPan.x != 0.0f || p.vReverbPan.y != 0.0f || p.vReverbPan.z != 0.0f)
                    abort();
            }
        }
        {
            cSndDrvA3D a3d;
            a3d.RunScriptText(text, size);
            if (a3d.DefinitionCount() < 0 || a3d.DefinitionCount() > 127)
                abort();
        }
        UNGUARD;
    }
    catch (...)
    {
        abort(); // a broken script is logged, never raised
    }
    return 0;
}

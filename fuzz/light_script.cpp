// Fuzz target: light-appearance scripts. Any text must define its appearances or fail through
// the error report, never crash, hang or leak; whatever got defined must answer its class, the
// combined class of every pair and the on flag at any time, within the records.
#include "foundation/debug/Guard.h"
#include "world/light/LightAppearance.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    try
    {
        cLightAppearance appearances;
        try
        {
            appearances.LoadBuffer(text.c_str());
        }
        catch (const cBackTraceException&)
        {
            // A script fault: reported, and what it defined before stays.
            SetBackTraceCapture(0);
        }
        const int count = appearances.GetCount();
        if (count < 0 || count > kLightAppearanceMax)
            abort();
        for (int i = -1; i <= count + 1; ++i)
        {
            const int style = appearances.GetStyle(i);
            if (style < 0 || style > 2)
                abort();
            for (int j = -1; j <= count + 1; ++j)
                appearances.GetStyle(i, j);
            if (i < 0 || i >= kLightAppearanceSlots)
                continue;
            const tLightAppearance& record = appearances.Get(i);
            if (record.m_name && appearances.Find(record.m_name) > i)
                abort();
            for (float time : {0.0f, 0.05f, 1.0f, 7.3f, 1e6f, -3.0f})
            {
                float colour[4] = {1, 1, 1, 1};
                int on = 7;
                appearances.UpdateParams(i, 100.0f + time, 100.0f, colour, &on);
                if (on != 0 && on != 1 && on != 7)
                    abort();
            }
        }
    }
    catch (...)
    {
        abort(); // a script is data: it fails through the report, nothing else may escape
    }
    return 0;
}

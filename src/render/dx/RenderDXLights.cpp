// cRenderDX: the hardware lights, the gamma ramp, TGA screenshots and the names of Direct3D
// result codes.
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "platform/Path.h"
#include "platform/Win.h"
#include "render/dx/RenderDX.h"
#include "render/dx/ShaderDX.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <vector>

#define CHECK(call) Check((call), __LINE__, #call)

// Searches the table in order and returns a string literal, so the caller must neither free nor
// change the result.
const char* GetD3DErrorName(HRESULT code)
{
    static const struct
    {
        HRESULT m_code;
        const char* m_name;
    } kNames[] = {
        {D3D_OK, "D3D_OK"},
        {E_FAIL, "E_FAIL"},
        {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
        {E_INVALIDARG, "E_INVALIDARG"},
        {D3DERR_OUTOFVIDEOMEMORY, "D3DERR_OUTOFVIDEOMEMORY"},
        {D3DERR_WRONGTEXTUREFORMAT, "D3DERR_WRONGTEXTUREFORMAT"},
        {D3DERR_UNSUPPORTEDCOLOROPERATION, "D3DERR_UNSUPPORTEDCOLOROPERATION"},
        {D3DERR_UNSUPPORTEDCOLORARG, "D3DERR_UNSUPPORTEDCOLORARG"},
        {D3DERR_UNSUPPORTEDALPHAOPERATION, "D3DERR_UNSUPPORTEDALPHAOPERATION"},
        {D3DERR_UNSUPPORTEDALPHAARG, "D3DERR_UNSUPPORTEDALPHAARG"},
        {D3DERR_TOOMANYOPERATIONS, "D3DERR_TOOMANYOPERATIONS"},
        {D3DERR_CONFLICTINGTEXTUREFILTER, "D3DERR_CONFLICTINGTEXTUREFILTER"},
        {D3DERR_UNSUPPORTEDFACTORVALUE, "D3DERR_UNSUPPORTEDFACTORVALUE"},
        {D3DERR_CONFLICTINGRENDERSTATE, "D3DERR_CONFLICTINGRENDERSTATE"},
        {D3DERR_UNSUPPORTEDTEXTUREFILTER, "D3DERR_UNSUPPORTEDTEXTUREFILTER"},
        {D3DERR_CONFLICTINGTEXTUREPALETTE, "D3DERR_CONFLICTINGTEXTUREPALETTE"},
        {D3DERR_DRIVERINTERNALERROR, "D3DERR_DRIVERINTERNALERROR"},
        {D3DERR_NOTFOUND, "D3DERR_NOTFOUND"},
        {D3DERR_MOREDATA, "D3DERR_MOREDATA"},
        {D3DERR_DEVICELOST, "D3DERR_DEVICELOST"},
        {D3DERR_DEVICENOTRESET, "D3DERR_DEVICENOTRESET"},
        {D3DERR_NOTAVAILABLE, "D3DERR_NOTAVAILABLE"},
        {D3DERR_INVALIDDEVICE, "D3DERR_INVALIDDEVICE"},
        {D3DERR_INVALIDCALL, "D3DERR_INVALIDCALL"},
    };
    for (const auto& entry : kNames)
        if (entry.m_code == code)
            return entry.m_name;
    return "Unknown D3D Error ";
}

const char* cRenderDX::GetRenderError(HRESULT code) { return GetD3DErrorName(code); }

// --- lights ---

void cRenderDX::ClearAllLights()
{
    // Lights fill the device's slots from 0 without gaps, so switching off the first m_nLights
    // reaches each one AddLight enabled. The count returns to 0 even without a device.
    GUARD("cRenderDX::ClearAllLights");
    if (d3dd)
        for (int i = 0; i < m_nLights; ++i)
            d3dd->LightEnable(DWORD(i), 0);
    m_nLights = 0;
    UNGUARD;
}

// Stores the light in the next slot and enables it on the device under the same index. The count
// goes up last, since it serves as the index until then.
void cRenderDX::AddLight(const D3DLIGHT8* light)
{
    GUARD("cRenderDX::AddLight");
    if (!light)
        return;
    // Valid slots run from 0 to RENDER_MAX_LIGHTS - 1; a light beyond them is counted and dropped,
    // and those already set stay.
    if (m_nLights >= RENDER_MAX_LIGHTS)
    {
        ++m_nIgnoredLights;
        return;
    }
    m_lights[m_nLights] = *light;
    if (d3dd)
    {
        d3dd->SetLight(DWORD(m_nLights), light);
        d3dd->LightEnable(DWORD(m_nLights), 1);
    }
    ++m_nLights;
    UNGUARD;
}

void cRenderDX::SetAmbient(uint32_t color)
{
    GUARD("cRenderDX::SetAmbient");
    // Goes through the render-state cache, so setting the same colour twice reaches the device
    // once.
    RenderState(d3dd, RS_AMBIENT, color, "RenderState (d3dd, RS_AMBIENT, color)");
    UNGUARD;
}

// --- gamma ---

void cRenderDX::ApplyGamma()
{
    // Builds a 256-entry ramp per channel from gamma, contrast and brightness, and keeps the steps
    // in m_gammaTable: rows 0 to 2 the clamped result, 3 to 5 the gamma curve, 6 to 8 the
    // brightness, 9 to 11 the contrast. The tables are filled even without a device.
    GUARD("cRenderDX::ApplyGamma");
    if (!m_caps.bFullScreenGamma)
        return;
    WORD* ramps[3] = {m_gammaRamp.red, m_gammaRamp.green, m_gammaRamp.blue};
    for (int i = 0; i < 256; ++i)
    {
        // The factor is 1/256, so x runs from 0 to 255/256 and never reaches 1. With neutral
        // settings the last ramp entry is therefore 65279, not 65535.
        const double x = i * 0.00390625;
        for (int c = 0; c < 3; ++c)
        {
            // Moves the curve from 0..1 to -1..1, so that contrast stretches it around mid-grey
            // and leaves the middle in place.
            const double g = (pow(x, double(m_gamma[c])) - 0.5) * 2.0;
            m_gammaTable[3 + c][i] = float(g);
            m_gammaTable[6 + c][i] = m_brightness[c];
            m_gammaTable[9 + c][i] = m_contrast[c];
            // Back to 0..1 with brightness added. With gamma 1, contrast 2 and brightness 0, entry
            // 192 has x = 0.75 and g = 0.5, which gives v = 1; entry 128 stays at 0.5.
            double v = (g * double(m_contrast[c]) + 1.0) * 0.5 + double(m_brightness[c]);
            if (v > 1.0)
                v = 1.0;
            // Written as a negation so that a value that is not a number also becomes 0 before the
            // conversion to an integer.
            if (!(v >= 0.0))
                v = 0.0;
            m_gammaTable[c][i] = float(v);
            ramps[c][i] = WORD(float(v) * 65535.0f);
        }
    }
    if (d3dd)
        d3dd->SetGammaRamp(D3DSGR_NO_CALIBRATION, &m_gammaRamp);
    UNGUARD;
}

// --- screenshots ---

void cRenderDX::SnapShoot()
{
    GUARD("cRenderDX::SnapShoot");
    if (!d3dd)
        return;
    // "MMdd" and "HHmmss" of the local time; a second shot of the same second gets "_1", "_2"...
    const time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    char stamp[32];
    strftime(stamp, sizeof stamp, "%m%d%H%M%S", &local);
    char name[64];
    snprintf(name, sizeof name, "%s.tga", stamp);
    // Each round tests the current name and, if it is taken, forms the next: first the bare stamp,
    // then "_1", then "_2", until one is free.
    for (int n = 1; n < 1000; ++n)
    {
        struct stat st;
        if (stat(ResolvePath(name, true).c_str(), &st) != 0)
            break;
        snprintf(name, sizeof name, "%s_%d.tga", stamp, n);
    }
    FILE* f = PathOpen(name, "wb");
    if (!f)
    {
        ++m_nFailedShots;
        return;
    }
    D3DDISPLAYMODE mode;
    // CHECK is true on failure, so these branches are the error paths.
    if (CHECK(d3dd->GetDisplayMode(&mode)))
    {
        fclose(f);
        return;
    }
    // The front buffer is the whole display. In a window the player shot the game, not the
    // desktop around it: the shot is the window's client area, cut out where it lies on the
    // display (any part off the display stays black).
    int left = 0, top = 0, width = int(mode.Width), height = int(mode.Height);
    if (d3dpp.Windowed && d3dpp.hDeviceWindow)
    {
        RECT client;
        POINT origin{0, 0};
        // An empty client area, such as that of a minimised window, fails the test and leaves the
        // whole display as the shot.
        if (GetClientRect(d3dpp.hDeviceWindow, &client) &&
            ClientToScreen(d3dpp.hDeviceWindow, &origin) && client.right > client.left &&
            client.bottom > client.top)
        {
            left = int(origin.x);
            top = int(origin.y);
            width = int(client.right - client.left);
            height = int(client.bottom - client.top);
        }
    }
    // The header stores each size in 16 bits, so larger values are cut to what it can express.
    width = width > 0xFFFF ? 0xFFFF : width;
    height = height > 0xFFFF ? 0xFFFF : height;
    uint8_t header[18] = {};
    // Type 2 is an uncompressed true-colour image. Sizes are stored low byte first, so a width of
    // 1024 becomes 0x00, 0x04.
    header[2] = 2;
    header[12] = uint8_t(width & 0xFF);
    header[13] = uint8_t(width >> 8);
    header[14] = uint8_t(height & 0xFF);
    header[15] = uint8_t(height >> 8);
    header[16] = 32;
    // The descriptor's low four bits give 8 alpha bits per pixel; the clear origin bits mean that
    // the first row in the file is the bottom one.
    header[17] = 8;
    fwrite(header, 1, sizeof header, f);
    IDirect3DSurface8* pTmp = nullptr;
    // GetFrontBuffer needs a surface of the display's full size in this format, even when only a
    // window is kept. In memory its pixels lie as blue, green, red, alpha, the order TGA uses, so
    // rows are copied unchanged.
    if (CHECK(d3dd->CreateImageSurface( mode.Width, mode.Height, D3DFMT_A8R8G8B8, &pTmp )))
    {
        fclose(f);
        return;
    }
    if (!CHECK(d3dd->GetFrontBuffer( pTmp )))
    {
        D3DLOCKED_RECT lr;
        if (!CHECK(pTmp->LockRect( &lr, NULL, D3DLOCK_READONLY )))
        {
            // Bottom row first, as the descriptor says.
            std::vector<uint8_t> row(size_t(width) * 4);
            const int displayW = int(mode.Width), displayH = int(mode.Height);
            // x0 and x1 bound the columns of the shot that lie on the display. A window 800 wide
            // at left = -100 on a 1024 display gives x0 = 100 and x1 = 800, so display columns 0
            // to 699 land in row columns 100 to 799.
            const int x0 = left < 0 ? -left : 0;
            const int x1 = left + width > displayW ? displayW - left : width;
            for (int y = height - 1; y >= 0; --y)
            {
                std::fill(row.begin(), row.end(), uint8_t(0));
                const int sy = top + y;
                // A row above or below the display, or a window wholly beside it, copies nothing
                // and is written black, so the file keeps the size its header states. The source
                // steps by Pitch, which may exceed the visible row.
                if (sy >= 0 && sy < displayH && x1 > x0)
                    memcpy(row.data() + size_t(x0) * 4,
                           static_cast<const uint8_t*>(lr.pBits) + size_t(sy) * size_t(lr.Pitch) +
                               size_t(left + x0) * 4,
                           size_t(x1 - x0) * 4);
                fwrite(row.data(), 1, row.size(), f);
            }
            CHECK(pTmp->UnlockRect());
        }
    }
    pTmp->Release();
    fclose(f);
    UNGUARD;
}

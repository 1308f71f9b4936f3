/*
 * Fits the pack format's scrambling into the zip reader: the base class's ReadLocalHeader passes
 * each raw header through UnscrambleHeader and hands the returned key pair to UnscrambleName
 * before any name is used.
 */
#include "foundation/file/PackArchive.h"

#include "foundation/debug/Guard.h"

cKeltoArchive::cKeltoArchive() {}

cKeltoArchive::~cKeltoArchive() {}

int cKeltoArchive::MangleBytes(uint8_t* buffer, int length, uint8_t key, uint8_t step)
{
    if (!buffer || length <= 0)
        return 0;
    // An odd increment keeps the key stream's period at the full 256 whatever the step.
    uint8_t k = key;
    const uint8_t increment = uint8_t(2 * step + 0x3D);
    for (int i = 0; i < length; ++i)
    {
        buffer[i] ^= k;
        // With the signature's key 0x5A and step 0x3B the increment is 0xB3, so the stream opens
        // 0x5A, 0xE5.
        k = uint8_t(k * 29 + increment);
    }
    return length;
}

int cKeltoArchive::Mangle(uint8_t* buffer, int length, uint8_t key, uint8_t step)
{
    return MangleBytes(buffer, length, key, step);
}

void cKeltoArchive::ReadDirectory()
{
    GUARD("cKeltoArchive::ReadDirectory");
    WalkLocalHeaders();
    UNGUARD;
}

int cKeltoArchive::UnscrambleHeader(uint8_t* header)
{
    Mangle(header, 4, kSignatureKey, kSignatureStep);
    const uint8_t key = header[4];
    const uint8_t step = header[5];
    Mangle(header + 6, 24, key, step);
    // The version keeps only its low byte.
    header[5] = 0;
    return key | (step << 8);
}

void cKeltoArchive::UnscrambleName(uint8_t* name, int length, int nameKey)
{
    // The stream starts afresh at the key, not where the header's left off.
    Mangle(name, length, uint8_t(nameKey & 0xFF), uint8_t((nameKey >> 8) & 0xFF));
}

#pragma once
// cKeltoArchive: the game's own pack files (".kelto"). A pack file is a run of zip local
// headers with their data and nothing after them; in each header the signature is scrambled
// with the fixed signature key and step, the version field holds the entry's own key (low byte)
// and step (high byte) in the plain, and the other 24 header bytes and the name are scrambled
// with those. Extra fields and data are stored as in a zip archive and decoded by the same
// decoders, with the same checks and messages.
//
// The transform (Mangle) XORs each byte with a key stream that starts at the key and moves on
// by a step-dependent linear congruential update, so applying it twice with the same key and
// step restores the bytes. A plain zip file read as a pack fails the scrambled signature test
// at its first header and gives an empty directory, and the other way round. The pack writer
// (cPackWriter) uses the same transform and constants.

#include "foundation/file/ZipArchive.h"

#include <cstdint>

class cKeltoArchive : public cZipArchive
{
public:
    static constexpr uint8_t kSignatureKey = 0x5A;
    static constexpr uint8_t kSignatureStep = 0x3B;

    cKeltoArchive();
    ~cKeltoArchive() override;

    // Scrambles or unscrambles length bytes in place; returns length.
    virtual int Mangle(uint8_t* buffer, int length, uint8_t key, uint8_t step);
    static int MangleBytes(uint8_t* buffer, int length, uint8_t key, uint8_t step);

protected:
    // Packs have no central directory: the directory is the walk of their local headers.
    void ReadDirectory() override;
    int UnscrambleHeader(uint8_t* header) override;
    void UnscrambleName(uint8_t* name, int length, int nameKey) override;
};

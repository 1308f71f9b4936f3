// Textures without a device: the TGA reader against PIL and stb_image and against a pinned byte
// array, truncated and hostile files, the size and scale arithmetic, the resampler, the pixel
// format conversion, the flag warnings and the report.
#include "render/Texture.h"

#include "RenderTestSupport.h"
#include "TextureTestSupport.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "render/TextureManager.h"
#include "support/RenderRecorder.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#ifdef ZR_HAVE_STB
#include <stb_image.h>
#endif

using texturetest::cTextureHome;
using texturetest::Pattern;
using texturetest::Solid;

namespace
{
// A texture whose decoded buffers the test frees.
struct cTgaReader
{
    // DecodeTga writes the image's sides into this texture, so a test can read m_nOriginalWidth
    // and m_nOriginalHeight after Decode; a second Decode on the same reader replaces them.
    cTexture texture;
    // Gives back a copy of the texels and releases the decoder's own buffer, so callers own
    // nothing. A refused file gives an empty vector and sets *ok to false; ok may be null when the
    // caller doesn't need the answer.
    std::vector<uint32_t> Decode(const std::vector<uint8_t>& bytes, bool* ok = nullptr,
                                 const char* name = "test.tga")
    {
        uint32_t* p = texture.DecodeTga(bytes.data(), bytes.size(), name);
        if (ok)
            *ok = p != nullptr;
        if (!p)
            return {};
        // The length comes from the sides DecodeTga has just stored, not from the byte count of
        // the file, so the buffer must hold exactly width times height texels.
        std::vector<uint32_t> out(p, p + size_t(texture.m_nOriginalWidth) *
                                             size_t(texture.m_nOriginalHeight));
        // Must follow the copy above: the buffer belongs to the caller of DecodeTga and has to go
        // back through safe_free, not through delete or free.
        safe_free(p, __FILE__, __LINE__, "test");
        return out;
    }
};

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    const std::string text = zrtest::ReadFileText(path);
    // Built from the iterator pair, so zero bytes inside the file are kept rather than ending the
    // data.
    return std::vector<uint8_t>(text.begin(), text.end());
}

// RGBA bytes (PIL's and stb_image's order) as our texels.
std::vector<uint32_t> FromRgba(const uint8_t* p, size_t count)
{
    std::vector<uint32_t> out(count);
    for (size_t i = 0; i < count; ++i, p += 4)
        out[i] = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    return out;
}

// 24-bit files read with alpha 0.
std::vector<uint32_t> Opaque24(std::vector<uint32_t> texels)
{
    // The vector is taken by value, so clearing the alpha byte here leaves the caller's texels as
    // they were and the same image can serve as expectation for 32-bit files too.
    for (uint32_t& t : texels)
        t &= 0x00FFFFFFu;
    return texels;
}

#ifdef ZR_HAVE_STB
std::vector<uint32_t> StbDecode(const std::vector<uint8_t>& bytes, int* w, int* h)
{
    int n = 0;
    // The final 4 asks for four channels whatever the file holds; n only receives the file's own
    // count. That keeps the step of four bytes in FromRgba valid for 24-bit files as well.
    stbi_uc* p = stbi_load_from_memory(bytes.data(), int(bytes.size()), w, h, &n, 4);
    if (!p)
        return {};
    std::vector<uint32_t> out = FromRgba(p, size_t(*w) * size_t(*h));
    stbi_image_free(p);
    return out;
}
#endif

bool HavePil()
{
    // Asks the same interpreter that later runs the script making the files; exit status 0 means
    // the import worked.
    return zrtest::RunCommand("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") == 0;
}

// The fatal report a call raises; "" when it returned.
template <class F> std::string FatalText(F call)
{
    // The capture has to start before the call, or the lines logged on the way to the exception
    // would be missed.
    rendertest::cLogLines log;
    try
    {
        call();
    }
    catch (const cBackTraceException&)
    {
        // An exception without logged text still gives a non-empty answer, because "" is reserved
        // for a call that returned normally.
        return log.Text().empty() ? std::string("(raised)") : log.Text();
    }
    return "";
}
} // namespace

// --- the reader ---

TEST(TgaReader, PinnedHeaderBytes)
{
    // 3 x 2, 32 bits, top row first, with a two-byte identification field.
    const std::vector<uint8_t> file = {
        2,    0,    2,    0,    0,    0,    0,    0,    0,    0,    0,    0,
        3,    0,    2,    0,    32,   0x28, 'h',  'i',  0x01, 0x02, 0x03, 0x04,
        0x11, 0x12, 0x13, 0x14, 0x21, 0x22, 0x23, 0x24,                         // top row
        0x31, 0x32, 0x33, 0x34, 0x41, 0x42, 0x43, 0x44, 0x51, 0x52, 0x53, 0x54, // bottom row
    };
    cTgaReader reader;
    const std::vector<uint32_t> texels = reader.Decode(file);
    // Texels are stored blue, green, red, alpha, so the file bytes 01 02 03 04 form the word
    // 0x04030201, with alpha on top and blue at the bottom.
    const std::vector<uint32_t> expected = {0x04030201, 0x14131211, 0x24232221,
                                            0x34333231, 0x44434241, 0x54535251};
    EXPECT_EQ(texels, expected);
    EXPECT_EQ(reader.texture.m_nOriginalWidth, 3);
    EXPECT_EQ(reader.texture.m_nOriginalHeight, 2);

    // The writer the other tests use lays the same image out byte for byte.
    texmake::tImage image;
    image.width = 3;
    image.height = 2;
    image.texels = expected;
    // Pinning the writer to the hand-written bytes matters because later tests build their input
    // with it; otherwise a mistake shared by writer and reader would cancel out.
    EXPECT_EQ(texmake::EncodeTga(image, texmake::tTgaLayout{32, false, true, "hi"}), file);

    // The same texels stored bottom-up at 24 bits: the bottom row comes first, alpha is 0.
    const std::vector<uint8_t> bottomUp = {
        0,    0,    2,    0,    0,    0,    0,    0,    0,    0,    0,    0,
        3,    0,    2,    0,    24,   0,    0x31, 0x32, 0x33, 0x41, 0x42, 0x43,
        0x51, 0x52, 0x53, 0x01, 0x02, 0x03, 0x11, 0x12, 0x13, 0x21, 0x22, 0x23,
    };
    // The expectation is still top row first: the reader turns the bottom-up rows round, so only
    // the alpha byte differs from the first decode.
    EXPECT_EQ(reader.Decode(bottomUp), Opaque24(expected));
}

TEST(TgaReader, MatchesPilAndStb)
{
    if (!HavePil())
        GTEST_SKIP() << "PIL is not installed for /usr/bin/python3";
    zrtest::TempDir dir;
    // The script fills the directory with .tga files and, beside those compared below, a .rgba
    // file of the same stem holding PIL's decoded bytes.
    ASSERT_EQ(zrtest::RunCommand("/usr/bin/python3 " ZR_MAKE_TGA " " + dir.Path()), 0);
    int checked = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    {
        const std::string path = entry.path().string();
        // The pil_p and pil_l files have 8 bits per texel, which the reader refuses with a fatal
        // report; the low bit count test below uses them instead.
        if (entry.path().extension() != ".tga" || path.find("pil_p") != std::string::npos ||
            path.find("pil_l") != std::string::npos)
            continue;
        SCOPED_TRACE(path);
        const std::vector<uint8_t> bytes = ReadBytes(path);
        // Cuts the four characters of ".tga" and puts ".rgba" in their place to find PIL's answer.
        const std::vector<uint8_t> pil = ReadBytes(path.substr(0, path.size() - 4) + ".rgba");
        // Byte 16 of a TGA header is the bit count per texel. It decides whether alpha is compared
        // or first cleared on the other decoder's side.
        const bool is24 = bytes[16] == 24;
        cTgaReader reader;
        const std::vector<uint32_t> ours = reader.Decode(bytes);
        // PIL's file has four bytes per texel. The size check stops the test here, so a refused
        // file is reported as a wrong count rather than as a long list of differing texels.
        ASSERT_EQ(ours.size(), pil.size() / 4);
        std::vector<uint32_t> theirs = FromRgba(pil.data(), pil.size() / 4);
        EXPECT_EQ(ours, is24 ? Opaque24(theirs) : theirs);
#ifdef ZR_HAVE_STB
        int w = 0, h = 0;
        const std::vector<uint32_t> stb = StbDecode(bytes, &w, &h);
        EXPECT_EQ(w, reader.texture.m_nOriginalWidth);
        EXPECT_EQ(h, reader.texture.m_nOriginalHeight);
        EXPECT_EQ(ours, is24 ? Opaque24(stb) : stb);
#endif
        ++checked;
    }
    // Guards against a loop that passes because it compared nothing. Adding or removing a compared
    // file in the script means changing this count.
    EXPECT_EQ(checked, 10);
}

TEST(TgaReader, TexmakeVariantsMatchTheirImage)
{
    // The one image all variants are expected to decode to; they differ in how it is stored, so
    // the result is compared with this and not with the variant's own copy.
    const texmake::tImage image = texmake::VariantImage();
    for (const texmake::tMadeTexture& v : texmake::TestVariants())
    {
        SCOPED_TRACE(v.name);
        const std::vector<uint8_t> bytes = texmake::EncodeTga(v.image, v.layout);
        cTgaReader reader;
        const std::vector<uint32_t> ours = reader.Decode(bytes);
        EXPECT_EQ(ours, v.layout.bits == 24 ? Opaque24(image.texels) : image.texels);
#ifdef ZR_HAVE_STB
        int w = 0, h = 0;
        const std::vector<uint32_t> stb = StbDecode(bytes, &w, &h);
        EXPECT_EQ(ours, v.layout.bits == 24 ? Opaque24(stb) : stb);
#endif
    }
}

TEST(TgaReader, LowBitCountsAreFatalNamingFileAndBits)
{
    std::vector<std::pair<std::vector<uint8_t>, std::string>> files;
    // Starts as a valid 24-bit file and has only its header byte changed, so the refusal must come
    // from the bit count.
    std::vector<uint8_t> sixteen =
        texmake::EncodeTga(Solid(2, 2, 0), texmake::tTgaLayout{24, false, false, ""});
    sixteen[16] = 16;
    files.push_back(
        {sixteen, "x16.tga - invalid format use 24bit or 32bit targa instead of 16bit"});
    zrtest::TempDir dir;
    if (HavePil())
    {
        ASSERT_EQ(zrtest::RunCommand("/usr/bin/python3 " ZR_MAKE_TGA " " + dir.Path()), 0);
        // The expected text says x16.tga although the file is pil_p.tga, because the loop below
        // decodes each entry under that one name.
        files.push_back({ReadBytes(dir.File("pil_p.tga")),
                         "x16.tga - invalid format use 24bit or 32bit targa instead of 8bit"});
        files.push_back({ReadBytes(dir.File("pil_l.tga")),
                         "x16.tga - invalid format use 24bit or 32bit targa instead of 8bit"});
    }
    // A bit count above 127 reads as a negative byte.
    std::vector<uint8_t> negative = sixteen;
    // As a signed byte, 200 is 200 - 256 = -56, the number the message is expected to print.
    negative[16] = 200;
    files.push_back({negative, "instead of -56bit"});
    for (const auto& [file, text] : files)
    {
        cTgaReader reader;
        // Clang 14 cannot capture a structured binding.
        const std::vector<uint8_t>& bytes = file;
        const std::string report = FatalText([&] { reader.Decode(bytes, nullptr, "x16.tga"); });
        EXPECT_NE(report.find(text), std::string::npos) << report;
    }
}

TEST(TgaReader, TruncatedAndHostileFilesGiveNoPixels)
{
    const texmake::tImage image = Pattern(16, 16);
    for (int bits : {24, 32})
        for (bool rle : {false, true})
        {
            const std::vector<uint8_t> whole =
                texmake::EncodeTga(image, texmake::tTgaLayout{bits, rle, false, ""});
            // Tries each length from 0 to one byte short of the whole file, cutting inside the
            // header, between texels and inside packets. At 32 bits without run lengths that is 18
            // + 16 * 16 * 4 = 1042 prefixes.
            for (size_t n = 0; n < whole.size(); ++n)
            {
                // A separate vector of exactly n bytes, so a read past the end leaves the
                // allocation, where a sanitizer can see it, instead of quietly finding the
                // remaining bytes of the whole file.
                const std::vector<uint8_t> prefix(whole.begin(), whole.begin() + std::ptrdiff_t(n));
                // Starts at the opposite of the expected answer, so the check can't pass on an
                // untouched value.
                bool ok = true;
                cTgaReader reader;
                reader.Decode(prefix, &ok);
                EXPECT_FALSE(ok) << bits << " bits, rle " << rle << ", " << n << " bytes";
            }
            bool ok = false;
            cTgaReader reader;
            EXPECT_EQ(reader.Decode(whole, &ok).size(), 256u);
            EXPECT_TRUE(ok);
        }

    // A header claiming 65535 x 65535 over a few bytes: nothing is allocated for it.
    for (int type : {2, 10})
    {
        // At four bytes per texel such an image would take about 17 GB. Type 2 is stored plainly
        // and type 10 is run-length encoded, so both ways of reading meet the false size.
        std::vector<uint8_t> huge = {0, 0, uint8_t(type), 0,    0,    0,    0,  0, 0, 0,
                                     0, 0, 0xFF,          0xFF, 0xFF, 0xFF, 32, 0};
        // For type 10 the filler is well formed: 0x80 announces a run of one texel, so 4096 bytes
        // give 819 complete packets and the data still falls far short of the size claimed.
        huge.resize(huge.size() + 4096, 0x80);
        SetMemoryStatistics(1);
        // Read after the statistics are switched on and before the reader exists, so the equality
        // below covers constructing the reader as well as decoding.
        const int64_t before = GetMemoryStatistics().m_smalloc;
        bool ok = true;
        cTgaReader reader;
        reader.Decode(huge, &ok);
        EXPECT_FALSE(ok);
        EXPECT_EQ(GetMemoryStatistics().m_smalloc, before);
        SetMemoryStatistics(0);
    }

    // Run-length packets that pass the image's end, raw packets whose data runs out.
    const std::vector<uint8_t> header = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 32, 0};
    std::vector<uint8_t> overrun = header;
    // A packet byte with its top bit set is a run of its low seven bits plus one: 0x81 is 2 texels
    // and 0x82 is 3. Together that makes 5 for an image of 2 x 2 = 4, so the second run must not
    // be written out.
    overrun.insert(overrun.end(),
                   {0x81, 1, 2, 3, 4, 0x82, 1, 2, 3, 4}); // 2 texels, then 3 of 4 left
    std::vector<uint8_t> shortRaw = header;
    // Without the top bit the packet is raw: 0x03 announces 4 texels, which need 16 bytes, and
    // only 12 follow.
    shortRaw.insert(shortRaw.end(),
                    {0x03, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}); // 4 announced, 3 there
    // Colour-mapped and grey types at 24 bits, and an unknown type.
    std::vector<uint8_t> grey24 =
        texmake::EncodeTga(Solid(2, 2, 0), texmake::tTgaLayout{24, false, false, ""});
    // The bit count stays at a permitted 24, so the type byte alone must get the file refused.
    grey24[2] = 3;
    std::vector<uint8_t> unknown = grey24;
    unknown[2] = 77;
    std::vector<uint8_t> empty = grey24;
    empty[12] = empty[13] = 0;
    for (const auto* bytes : {&overrun, &shortRaw, &grey24, &unknown, &empty})
    {
        bool ok = true;
        cTgaReader reader;
        reader.Decode(*bytes, &ok);
        EXPECT_FALSE(ok);
    }
}

TEST(TgaReader, FilesThroughTheFileManager)
{
    zrtest::cRenderRecorder r;
    texturetest::SetRenderRecords(r);
    cTextureHome home;
    home.WriteTga("Textures\\a.tga", Pattern(5, 3), texmake::tTgaLayout{32, true, false, ""});
    home.Write("Textures\\short.tga", std::vector<uint8_t>(10, 0));
    cTexture t;
    int w = 0, h = 0;
    // The name differs from the written one in case only, which the lookup ignores.
    EXPECT_EQ(t.GetTgaWidthAndHeight("textures\\A.TGA", &w, &h), 1);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 3);
    // Ten bytes are fewer than the 18 of a TGA header, so the file exists but has no sides to
    // read.
    EXPECT_EQ(t.GetTgaWidthAndHeight("Textures\\short.tga", &w, &h), 0);
    EXPECT_EQ(t.GetTgaWidthAndHeight("Textures\\none.tga", &w, &h), 0);
    // The 5 from the first call is gone: after the failed calls the width reads -1, so a caller
    // must check the return value before using the sides.
    EXPECT_EQ(w, -1);
    // With a load scale chosen, only the file's presence is asked.
    textureLoadScale = 0.5f;
    EXPECT_EQ(t.GetTgaWidthAndHeight("Textures\\a.tga", &w, &h), 1);
    // The answer is 1 for a file that is present, yet the width is still -1; success doesn't
    // promise sides while a load scale is set.
    EXPECT_EQ(w, -1);
    // This is a global, so it has to go back to 0 before the loads below and the tests that
    // follow.
    textureLoadScale = 0.0f;

    EXPECT_EQ(t.SetName("Textures\\a.tga"), 1);
    EXPECT_EQ(t.m_nOriginalWidth, 5);
    // Needs the original width SetName found: 5 * 0.6 gives the target width 3 checked below.
    t.SetScale(0.6f);
    uint32_t* p = t.LoadTga("Textures\\a.tga");
    ASSERT_NE(p, nullptr);
    // LoadTga returns all 15 texels at the original 5 x 3, even though m_nWidth is already 3;
    // shrinking the pixels is a separate step.
    EXPECT_EQ(0, memcmp(p, Pattern(5, 3).texels.data(), 15 * 4));
    EXPECT_EQ(t.m_nWidth, 3);
    safe_free(p, __FILE__, __LINE__, "test");
    EXPECT_EQ(t.LoadTga("Textures\\short.tga"), nullptr);
    EXPECT_EQ(t.SetName("Textures\\missing.tga"), 0);
    EXPECT_STREQ(t.GetLastError(), "Texture Textures\\missing.tga not found");
    const std::string longName(256, 'a');
    // A name of 256 characters raises a fatal report, unlike the missing file above, which only
    // returns 0 and leaves an error text.
    EXPECT_NE(
        FatalText([&] { t.SetName(longName.c_str()); }).find("Texture name to big " + longName),
        std::string::npos);
}

// --- sizes ---

TEST(TextureSize, ScalePowersAndFitting)
{
    zrtest::cRenderRecorder r;
    texturetest::SetRenderRecords(r);
    cTexture t;
    // Gives the texture its sides directly, with no file behind it.
    t.SetLightMap(256, 128);
    const struct
    {
        float scale;
        int w, h;
        float stored;
    } scales[] = {
        {0.5f, 128, 64, 0.5f}, {2.0f, 256, 128, 1.0f}, {0.001f, 2, 1, 0.01f}, {NAN, 2, 1, 0.01f}};
    for (const auto& s : scales)
    {
        // The stored scale is held between 0.01 and 1, and the sides are truncated: 256 * 0.01 =
        // 2.56 gives 2 and 128 * 0.01 = 1.28 gives 1. NaN ends at the lower bound instead of
        // spreading into the sides.
        t.SetScale(s.scale);
        EXPECT_EQ(t.m_nWidth, s.w) << s.scale;
        EXPECT_EQ(t.m_nHeight, s.h) << s.scale;
        EXPECT_FLOAT_EQ(t.GetScale(), s.stored);
    }
    t.SetNoResize();
    // With resizing forbidden the request for a half is ignored, and the stored scale reads 1 so
    // that it agrees with the full width.
    t.SetScale(0.5f);
    EXPECT_EQ(t.m_nWidth, 256);
    EXPECT_FLOAT_EQ(t.GetScale(), 1.0f);

    // PowOf2 changes its argument in place and rounds down; a power of two stays, and 0 becomes 1
    // so that no side ends up empty.
    int n = 300;
    cTexture::PowOf2(n);
    EXPECT_EQ(n, 256);
    n = 256;
    cTexture::PowOf2(n);
    EXPECT_EQ(n, 256);
    n = 0;
    cTexture::PowOf2(n);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(cTexture::GetPowOf2(1), 0);
    // GetPowOf2 gives the exponent, rounded down: 0x7FFFFFFF is one less than 2^31, so the answer
    // is 30.
    EXPECT_EQ(cTexture::GetPowOf2(0x7FFFFFFF), 30);

    cTexture mip;
    mip.SetMipMap();
    int w = 256, h = 64;
    // A mipmapped texture is made square by raising the shorter side, even when the device records
    // ask for nothing of the kind.
    mip.FitSize(w, h);
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, 256);
    mip.SetLightMap(256, 256);
    // The whole chain is counted: 256 x 256 down to 1 x 1 is 65536 + 16384 + ... + 4 + 1 = 87381
    // texels, times 4 bytes.
    EXPECT_EQ(mip.GetSize(), 349524u);
    EXPECT_EQ(mip.GetOriginalSize(), 349524u);

    // The device's limits, one at a time.
    const struct
    {
        // A 0 here means no limit. The maximum cuts each side by itself (300 x 80 to 100 x 50),
        // the ratio shortens the longer side (300 x 10 at 4 to 40 x 10), powers of two round down
        // (130 to 128) and the square rule takes the longer side (30 x 70 to 70 x 70).
        int maxW, maxH, ratio, pow2, square;
        int w, h, outW, outH;
    } limits[] = {
        {100, 50, 0, 0, 0, 300, 80, 100, 50}, {0, 0, 4, 0, 0, 300, 10, 40, 10},
        {0, 0, 2, 0, 0, 10, 300, 10, 20},     {0, 0, 0, 1, 0, 300, 130, 256, 128},
        {0, 0, 0, 0, 1, 30, 70, 70, 70},      {0, 0, 0, 0, 0, -1, -1, -1, -1},
        {64, 64, 0, 0, 0, -1, -1, 64, 64},
    };
    for (const auto& l : limits)
    {
        // All five limits are written on each pass, so none is left over from the case before.
        r.m_caps.nMaxTextureWidth = l.maxW;
        r.m_caps.nMaxTextureHeight = l.maxH;
        r.m_caps.nMaxTextureAspectRatio = l.ratio;
        r.m_caps.bPow2 = l.pow2;
        r.m_caps.bSquareOnly = l.square;
        cTexture plain;
        // FitSize works on its arguments in place, so copies are passed and the table stays usable
        // in the messages.
        int fw = l.w, fh = l.h;
        plain.FitSize(fw, fh);
        EXPECT_EQ(fw, l.outW) << l.w << "x" << l.h;
        EXPECT_EQ(fh, l.outH) << l.w << "x" << l.h;
    }

    // Sizes follow the type's format: 16-bit opaque, 32-bit blended.
    texturetest::SetRenderRecords(r);
    r.m_config.pfTexture = PF_R5G6B5;
    cTexture sized;
    sized.SetLightMap(64, 32);
    EXPECT_EQ(sized.GetSize(), 64u * 32u * 2u);
    sized.SetType(RENDER_TEXTURE_ALPHABLEND);
    EXPECT_EQ(sized.GetSize(), 64u * 32u * 4u);
    // The scale applies to both sides, so half the scale is a quarter of the bytes: 8192 becomes
    // 2048.
    EXPECT_EQ(sized.GetSizeIfScale(0.5f), 32u * 16u * 4u);
    // Figures beyond 32 bits clamp.
    r.m_caps.nMaxTextureWidth = r.m_caps.nMaxTextureHeight = 0;
    sized.SetLightMap(65535, 65535);
    // The true figure, 65535 * 65535 * 4 = 17179344900, doesn't fit in 32 bits. GetSize stops at
    // the largest value instead of wrapping round to a small one, while GetSize64 gives the exact
    // number.
    EXPECT_EQ(sized.GetSize(), 0xFFFFFFFFu);
    EXPECT_EQ(sized.GetSize64(), 65535ull * 65535ull * 4ull);
    r.m_config.pfTexture = 99;
    // The type must go back to 0, because only then does the size depend on pfTexture; the blended
    // type used until here has its own 32-bit format.
    sized.SetType(0);
    EXPECT_NE(FatalText([&] { sized.GetSize(); }).find("Texture Format not know"),
              std::string::npos);
}

// --- resampling ---

namespace
{
// Runs ResizeTga alone, from the image's sides to w x h, and returns a copy of the result. An
// empty vector means ResizeTga returned null.
std::vector<uint32_t> Resize(const texmake::tImage& in, int w, int h)
{
    cTexture t;
    t.SetLightMap(in.width, in.height);
    // Written straight into the fields after SetLightMap, which sets the source sides, so any
    // target can be tried, including enlarging, which SetScale doesn't allow.
    t.m_nWidth = w;
    t.m_nHeight = h;
    auto* buffer =
        static_cast<uint32_t*>(safe_malloc(in.texels.size() * 4, __FILE__, __LINE__, "test"));
    memcpy(buffer, in.texels.data(), in.texels.size() * 4);
    uint32_t* out = t.ResizeTga(buffer);
    if (!out)
        return {};
    std::vector<uint32_t> result(out, out + size_t(w) * size_t(h));
    safe_free(out, __FILE__, __LINE__, "test");
    return result;
}

// Shifts of 24, 16, 8 and 0 pick alpha, red, green and blue.
int Channel(uint32_t t, int shift)
{
    return int((t >> shift) & 0xFF);
}
} // namespace

TEST(TextureResize, EnlargeShrinkAndOneSide)
{
    // 2 x 2 to 3 x 3: the corners stay, the centre blends all four.
    texmake::tImage four = Solid(2, 2, 0);
    four.texels = {0x10203040, 0xF0E0D0C0, 0x80604020, 0x01FF7F3F};
    const std::vector<uint32_t> nine = Resize(four, 3, 3);
    ASSERT_EQ(nine.size(), 9u);
    EXPECT_EQ(nine[0], four.texels[0]);
    EXPECT_EQ(nine[2], four.texels[1]);
    EXPECT_EQ(nine[6], four.texels[2]);
    EXPECT_EQ(nine[8], four.texels[3]);
    for (int shift = 0; shift < 32; shift += 8)
    {
        double mean = 0;
        for (uint32_t t : four.texels)
            mean += Channel(t, shift) / 4.0;
        // The result is a whole number and the mean may not be: the alphas 16, 240, 128 and 1
        // average 96.25. A difference of up to 1 is therefore accepted.
        EXPECT_NEAR(Channel(nine[4], shift), mean, 1.0) << shift;
    }

    // 4 x 4 to 2 x 2: the average of each 2 x 2 block, truncated.
    const texmake::tImage sixteen = Pattern(4, 4, 3);
    const std::vector<uint32_t> blocks = Resize(sixteen, 2, 2);
    for (int by = 0; by < 2; ++by)
        for (int bx = 0; bx < 2; ++bx)
            for (int shift = 0; shift < 32; shift += 8)
            {
                int sum = 0;
                for (int y = 0; y < 2; ++y)
                    for (int x = 0; x < 2; ++x)
                        sum +=
                            Channel(sixteen.texels[size_t((by * 2 + y) * 4 + bx * 2 + x)], shift);
                EXPECT_EQ(Channel(blocks[size_t(by * 2 + bx)], shift), sum / 4);
            }

    // Wider only, then taller only: the new texel between two blends them, rows or columns
    // are box-averaged.
    const std::vector<uint32_t> wider = Resize(four, 3, 1);
    const std::vector<uint32_t> taller = Resize(four, 1, 3);
    for (int shift = 0; shift < 32; shift += 8)
    {
        // For the one-row result each source column is averaged first, in whole numbers: the left
        // alpha is (16 + 128) / 2 = 72 and the right (240 + 1) / 2 = 120, so the new texel between
        // them should be near 96.
        const int left = (Channel(four.texels[0], shift) + Channel(four.texels[2], shift)) / 2;
        const int right = (Channel(four.texels[1], shift) + Channel(four.texels[3], shift)) / 2;
        EXPECT_EQ(Channel(wider[0], shift), left);
        EXPECT_EQ(Channel(wider[2], shift), right);
        EXPECT_NEAR(Channel(wider[1], shift), (left + right) / 2.0, 1.0);
        const int top = (Channel(four.texels[0], shift) + Channel(four.texels[1], shift)) / 2;
        const int bottom = (Channel(four.texels[2], shift) + Channel(four.texels[3], shift)) / 2;
        EXPECT_EQ(Channel(taller[0], shift), top);
        EXPECT_EQ(Channel(taller[2], shift), bottom);
        EXPECT_NEAR(Channel(taller[1], shift), (top + bottom) / 2.0, 1.0);
    }

    // Sides past 32768 need 64-bit steps (the sanitizer catches an overflow).
    const texmake::tImage wide = Pattern(40000, 2);
    const std::vector<uint32_t> half = Resize(wide, 20000, 1);
    ASSERT_EQ(half.size(), 20000u);
    // The last texel lies furthest along the row, where an overflowing or drifting step would show
    // most.
    const size_t last = 19999;
    uint32_t expect =
        cTexture::GetRectColor(int(last * 2), 0, int(last * 2 + 2), 2, wide.texels.data(), 40000);
    EXPECT_EQ(half[last], expect);
    // A side of 0 is refused with null, which the helper turns into an empty vector.
    EXPECT_TRUE(Resize(four, 0, 3).empty());
}

// --- conversion ---

TEST(TextureConvert, FormatsPackAsTheBitCountsSay)
{
    // Each channel keeps its top bits. For PF_R5G6B5, 0xFF >> 3 = 31 at bit 11 is 0xF800 and 0x80
    // >> 2 = 32 at bit 5 is 0x0400, together 0xFC00. PF_X1R5G5B5 expects the same word as
    // PF_A1R5G5B5, so the unused bit is filled from alpha too.
    const uint32_t texel = 0x80FF8000; // alpha 0x80, red 0xFF, green 0x80, blue 0
    const struct
    {
        int format;
        int bytes;
        uint32_t packed;
    } cases[] = {
        {PF_R5G6B5, 2, 0xFC00},   {PF_A1R5G5B5, 2, 0xFE00}, {PF_X1R5G5B5, 2, 0xFE00},
        {PF_A4R4G4B4, 2, 0x8F80}, {PF_R3G3B2, 1, 0xF0},     {PF_A8R3G3B2, 2, 0x80F0},
        {PF_A8R8G8B8, 4, texel},  {PF_X8R8G8B8, 4, texel},
    };
    for (const auto& c : cases)
    {
        cTexture t;
        t.SetLightMap(2, 1);
        // Must come before ConvertTga, which learns the target format from these four bit counts
        // and not from a format number.
        GetARGBBpp(c.format, &t.m_nAlphaBits, &t.m_nRedBits, &t.m_nGreenBits, &t.m_nBlueBits);
        auto* in = static_cast<uint32_t*>(safe_malloc(8, __FILE__, __LINE__, "test"));
        in[0] = texel;
        // A second alpha, different from the first, so that the lowest and highest values checked
        // below can't be confused.
        in[1] = 0x30000000;
        uint8_t* out = t.ConvertTga(in);
        uint32_t v = 0;
        for (int k = 0; k < c.bytes; ++k)
            v |= uint32_t(out[k]) << (8 * k);
        EXPECT_EQ(v, c.packed) << c.format;
        EXPECT_EQ(GetBpp(c.format), c.bytes * 8);
        int low = 0, high = 0;
        // The range is that of the source's 8-bit alpha, even for formats such as PF_R5G6B5 that
        // keep no alpha.
        t.GetAlphaMinMax(&low, &high);
        EXPECT_EQ(low, 0x30);
        EXPECT_EQ(high, 0x80);
        safe_free(out, __FILE__, __LINE__, "test");
    }
}

// --- flags and report ---

TEST(TextureFlags, WarningsNeverRefuseTheFlag)
{
    cTexture a;
    a.SetNoResize();
    a.SetLocable();
    EXPECT_STREQ(a.GetLastError(), "No error");
    cTexture b;
    b.SetMipMap();
    b.SetLocable();
    EXPECT_STREQ(b.GetLastError(), "Warning: Locable Textures can't have mipmap");
    // The warning is only text: both flags are set all the same, so a caller has to look at
    // GetLastError to notice the clash.
    EXPECT_EQ(b.GetFlags(), TEXTURE_MIPMAP | TEXTURE_LOCABLE);
    cTexture c;
    c.SetLocable();
    c.SetDetail();
    EXPECT_STREQ(c.GetLastError(), "Warning: Detail Textures can't be Locable");
    // The same pair as above in the other order; each setter checks the flags already there, and
    // the newer message replaces the older one.
    c.SetMipMap();
    EXPECT_STREQ(c.GetLastError(), "Warning: Locable Textures can't have mipmap");
    cTexture d;
    d.SetDetail();
    d.SetMipMap();
    d.SetLocable();
    // SetLocable clashes with both earlier flags here, and the mipmap message is the one that
    // remains.
    EXPECT_STREQ(d.GetLastError(), "Warning: Locable Textures can't have mipmap");
    cTexture e;
    e.SetLightMap(300, 10);
    EXPECT_STREQ(e.GetLastError(), "Warning: LightMap size (300, 10) is to big");
    e.PostError(std::string(400, 'x').c_str());
    // The text is cut to 255 characters plus the terminator instead of running past its buffer.
    EXPECT_EQ(strlen(e.GetLastError()), 255u);
    cTexture f;
    // Written straight into m_name, because SetName would look for a file.
    strcpy(f.m_name, "Wall.TGA");
    cTexture g;
    strcpy(g.m_name, "wall.tga");
    g.SetType(1);
    EXPECT_EQ(f.CompareTexture(&g), 0);
    f.SetType(2);
    // The names match apart from case in both comparisons; changing only the type of f turns the
    // answer from 0 to 1.
    EXPECT_EQ(f.CompareTexture(&g), 1);
    strcpy(g.m_name, "*LightMap 3");
    EXPECT_TRUE(g.IsLightMap());
}

TEST(TextureReport, LoadedAndNotLoaded)
{
    zrtest::cRenderRecorder r;
    texturetest::SetRenderRecords(r);
    cTexture t;
    strcpy(t.m_name, "Textures\\wall.tga");
    t.SetLightMap(64, 32);
    t.SetClamp();
    t.SetMipMap();
    {
        // Lives in its own block so that the capture ends before the second report, whose checks
        // must see only their own lines.
        rendertest::cLogLines log;
        t.Report(">");
        EXPECT_TRUE(log.Contains("> Texture Name                   : Textures\\wall.tga \n"));
        EXPECT_TRUE(log.Contains("> Texture Loaded                 : No \n"));
        EXPECT_TRUE(log.Contains("> Texture Original Width X Height: 64 X 32 \n"));
        EXPECT_TRUE(log.Contains("> Texture User Scale             : 1.000000\n"));
        EXPECT_TRUE(log.Contains("> Texture Format                 : RENDER_TEXTURE_OPAQ \n"));
        EXPECT_TRUE(log.Contains("> Texture Flags                  : CLAMP MIPMAP \n"));
        EXPECT_TRUE(log.Contains("> Texture Reference              : 1 \n"));
        EXPECT_FALSE(log.Contains("Warnings"));
    }
    // Set by hand, like the bit counts below, to reach the report for a loaded texture without a
    // device.
    t.m_bLoaded = 1;
    t.SetType(3);
    t.SetDetail();
    t.SetLocable();
    t.m_nBpp = 32;
    t.m_nAlphaBits = t.m_nRedBits = t.m_nGreenBits = t.m_nBlueBits = 8;
    rendertest::cLogLines log;
    t.Report(">");
    // One string across two lines, so their order is checked as well as their text.
    EXPECT_TRUE(log.Contains(
        "> Texture Width X Height         : 64 X 32 \n> Texture Loaded                 : Yes \n"));
    EXPECT_TRUE(log.Contains("> Texture Format                 : RENDER_TEXTURE_ALPHATEST "
                             "RENDER_TEXTURE_ALPHABLEND \n"));
    EXPECT_TRUE(log.Contains("> Texture Flags                  : CLAMP DETAIL LOCABLE MIPMAP \n"));
    // That is 21844 bytes, or 5461 texels of 4 bytes: the mipmap chain of a 64 x 64 square,
    // although the sides are reported as 64 X 32.
    EXPECT_TRUE(log.Contains("> Texture Size (Kb)              : 21.332031 \n"));
    EXPECT_TRUE(
        log.Contains("> Texture Format                 : Bpp:32   A:8 R:8 G:8 B:8\n> Warnings:\n"));
    EXPECT_TRUE(log.Contains(">       - Detail Textures can't be clamp\n"));
    EXPECT_TRUE(log.Contains(">       - Detail Textures can't be locable\n"));
    EXPECT_TRUE(log.Contains(">       - MipMap Textures can't be locable\n"));
    // The detail texture does have mipmaps, so the warning about missing ones must stay away.
    EXPECT_FALSE(log.Contains("MUST have mipmap"));
}

TEST(TgaReader, DemoTexturesReadBackAsMade)
{
    int checked = 0;
    for (const texmake::tMadeTexture& t : texmake::DemoTextures())
    {
        SCOPED_TRACE(t.name);
        cTgaReader reader;
        const std::vector<uint32_t> texels = reader.Decode(texmake::EncodeTga(t.image, t.layout));
        EXPECT_EQ(texels, t.layout.bits == 24 ? Opaque24(t.image.texels) : t.image.texels);
        ++checked;
    }
    // The level's and the decals' textures, the characters' skin, the effects', the loading
    // screens', the lights' glare atlases and the laser beam's.
    EXPECT_EQ(checked, 21 + 1 + 14 + 8 + 3 + 1);
    // The files the build made are the same bytes.
    const std::string wall = zrtest::ReadFileText(std::string(ZR_DEMO_DATA) + "/Textures/wall.tga");
    // Relies on the wall texture being first in the list; putting another in front would compare
    // the wrong image with wall.tga.
    const std::vector<uint8_t> made =
        texmake::EncodeTga(texmake::DemoTextures()[0].image, texmake::DemoTextures()[0].layout);
    EXPECT_EQ(std::vector<uint8_t>(wall.begin(), wall.end()), made);
}

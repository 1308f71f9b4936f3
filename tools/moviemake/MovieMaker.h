#pragma once
// The demo movie maker: deterministic AVI files (MPEG-4 part 2 video, optional 16-bit PCM
// sound) whose pictures follow a formula the tests can recompute. Each frame is four flat
// quadrants; the colour of a quadrant is a function of the frame and quadrant numbers, kept
// between 40 and 220 per channel so that the YUV round trip never clips.
//
// The same input always gives the same bytes (bit-exact encoder and muxer, one thread).

#include <cstdint>
#include <string>

struct tMovieSpec
{
    int width = 160;
    int height = 120;
    int fps = 10;
    int frames = 20;
    int gop = 5;
    int withSound = 1;
    int sampleRate = 22050;
    double toneHz = 440.0;
    int amplitude = 8000;
    // 1: blocks of 16 x 16 pixels numbered across the picture (MovieBlockColour) instead of
    // quadrants, so every tile edge of a cut picture has neighbours of other colours.
    int blocks = 0;
};

// The colour of block (bx, by) of a frame, each channel in 40..220.
inline void MovieBlockColour(int frame, int bx, int by, uint8_t rgb[3])
{
    for (int c = 0; c < 3; ++c)
        rgb[c] = uint8_t(40 + (frame * 29 + bx * 47 + by * 83 + c * 61) % 181);
}

// Quadrants: 0 top left, 1 top right, 2 bottom left, 3 bottom right. rgb receives red, green
// and blue, each in 40..220.
inline void MoviePatternColour(int frame, int quadrant, uint8_t rgb[3])
{
    for (int c = 0; c < 3; ++c)
        rgb[c] = uint8_t(40 + (frame * 37 + quadrant * 53 + c * 71) % 181);
}

// Writes the movie; 1 on success, else 0 with the reason in error.
int WriteMovie(const char* path, const tMovieSpec& spec, std::string* error);

// The players' test clips in <folder>: "tiles.avi" (640 x 480 blocks, sound), "square.avi"
// (254 x 254), "wide.avi" (508 x 254), "silent.avi" (no sound), "edge.avi" (4096 x 16, the
// largest side the players take) and "oversize.avi" (5000 x 16, which they refuse).
int WriteTestMovies(const char* folder, std::string* error);

// The two demo movies: "<folder>/brannock.avi" (2 s with sound) and "<folder>/Vivuzidez.avi"
// (1 s, silent).
int WriteDemoMovies(const char* folder, std::string* error);

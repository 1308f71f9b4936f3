#pragma once
// cBspRain: the rain of a level (its RAIN chunk). Vertical streaks, each a strip between a top
// and a bottom vertex, listed per BSP leaf; the drawing turns the streaks of the frame's visible
// leaves into camera-facing quads and flashes small splash crowns where they meet the ground,
// tinted by the light map there.
//
// Promises:
// - Load checks everything it reads against the chunk: the streak count against the bytes, every
//   leaf list and every streak index against the streak count, every streak's surface against
//   the level. A bad chunk is refused (0) and leaves nothing allocated; never read past.
// - A streak is drawn at most once a frame, however many visible leaves list it (frame marks
//   against the tree's frame counter).
// - The splash list is a fixed block of 1024 entries; the drawing allocates nothing.
// - Owned by its cBspTree, which creates it from the RAIN chunk, scales it with the level and
//   deletes it with the level. Main thread only.

#include "foundation/math/Vector3.h"
#include "world/bsp/BspRecords.h"
#include "world/decal/DecalClip.h"

#include <cstdint>
#include <cstdio>
#include <vector>

class cBspTree;
class cFile;

struct tRainStreak
{
    tBspVertex m_top;
    tBspVertex m_bottom;
    int32_t m_frame;      // the tree's frame counter when last drawn
    float m_splashTime;   // rain time of the last splash start
    int32_t m_flags;      // RAIN_SPLASHES
    int32_t m_surface;    // surface under the bottom vertex, -1 none
};
static_assert(sizeof(tRainStreak) == 96 && offsetof(tRainStreak, m_frame) == 80 &&
              offsetof(tRainStreak, m_surface) == 92);

enum
{
    RAIN_SPLASHES = 0x1,
};

struct tRainSplash
{
    cVector3 m_pos;
    float m_start;
    int32_t m_surface;
};
static_assert(sizeof(tRainSplash) == 20);

struct tRainLeafList
{
    uint16_t* m_indices; // owned
    int32_t m_count;
};

class cBspRain
{
public:
    static constexpr float kVersion = 3.14f;
    static constexpr int kMaxSplashes = 1024;
    static constexpr int kNameSize = 256;
    static constexpr float kDefaultWidth = 0.01f;
    // A splash shows for this long (seconds).
    static constexpr float kSplashTime = 0.1f;

    cBspRain();
    virtual ~cBspRain();
    cBspRain(const cBspRain&) = delete;
    cBspRain& operator=(const cBspRain&) = delete;

    // Releases the shaders and the streaks and lists; names and width back to their defaults.
    void Free();
    // The tree whose leaves the lists follow; called before Load.
    void SetMap(cBspTree* tree);
    // Streak ends only; the strip width stays.
    void Scale(float factor);
    // The chunk content from the file's position to its end; loadShaders not 0 loads the two
    // shaders. 1 loaded, 0 refused.
    int Load(cFile* file, int loadShaders);
    int LoadFromMemory(const uint8_t* data, size_t size, int loadShaders);
    // 1 written, 0 when a write falls short.
    int Save(FILE* file) const;
    // The chunk content, positions divided by unscale (the level's world scale writes map units).
    void SaveToMemory(std::vector<uint8_t>& out, float unscale = 1.0f) const;

    // Draws the streaks of the tree's visible leaves (or outlines the marked leaves' streaks when
    // the tree is not drawn textured) and the splashes.
    void Draw();
    void DrawLeaf(int leaf);
    void DrawLeafWire(int leaf);
    void AddSlop(int streak);
    void DrawSlops();

    // Rain time: seconds since the rain was loaded (or since SetTimeBase) plus one, on the tick
    // clock. Relative times are all the drawing uses; float seconds since boot would lose
    // milliseconds on long-running servers.
    float Now() const;
    void SetTimeBase(uint32_t tick) { m_baseTick = tick; }

    int StreakCount() const { return m_streakCount; }
    const tRainStreak& Streak(int i) const { return m_streaks[i]; }
    tRainStreak& Streak(int i) { return m_streaks[i]; }
    int LeafListCount() const { return m_leafListCount; }
    const tRainLeafList& LeafList(int leaf) const { return m_leafLists[leaf]; }
    int SplashCount() const { return m_splashCount; }
    const tRainSplash& Splash(int i) const { return m_splashes[i]; }
    const tDecalVertex* SplashTemplate() const { return m_slopTemplate; }
    const uint16_t* SplashIndices() const { return m_slopIndices; }

    float m_version;
    int32_t m_spare;
    float m_width;
    char m_rainShaderName[kNameSize];
    int32_t m_rainShader;
    char m_splashShaderName[kNameSize];
    int32_t m_splashShader;
    float m_lastSpawn;
    int32_t m_spawnStarted;
    cBspTree* m_tree;
    cVector3 m_cameraPos;
    cVector3 m_cameraDir;
    cVector3 m_side;
    // Spawn loops cut short after a long pause (each one only restarts splashes).
    uint32_t m_cappedSpawns;

private:
    void CreateSlopMesh();
    void ReleaseShaders();
    int LoadShaders();
    void QuadOf(const tRainStreak& streak, tBspVertex quad[4]) const;

    tRainStreak* m_streaks;
    int32_t m_streakCount;
    tRainLeafList* m_leafLists;
    int32_t m_leafListCount;
    tRainSplash m_splashes[kMaxSplashes];
    int32_t m_splashCount;
    tDecalVertex m_slopTemplate[15];
    tDecalVertex m_slopWork[15];
    uint16_t m_slopIndices[45];
    uint32_t m_baseTick;
};

// The rain time of the last draw, seconds.
extern float g_rainTime;

// The level drawing's rain hook: draws the tree's rain when it has one.
void DrawBspRain(cBspTree* tree);

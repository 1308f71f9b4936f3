#include "objects/character/DirectionAngles.h"

// Out of line, so that the lanes read them from memory instead of building each from a scalar.
alignas(16) const double g_directionAngleLanes[36] = {
#define ZR_TWICE(v) v, v
    ZR_TWICE(direction_angles::kQ[0]),   ZR_TWICE(direction_angles::kQ[1]),
    ZR_TWICE(direction_angles::kQ[2]),   ZR_TWICE(direction_angles::kQ[3]),
    ZR_TWICE(direction_angles::kQ[4]),   ZR_TWICE(direction_angles::kQ[5]),
    ZR_TWICE(direction_angles::kQ[6]),   ZR_TWICE(direction_angles::kQ[7]),
    ZR_TWICE(direction_angles::kQ[8]),   ZR_TWICE(direction_angles::kQ[9]),
    ZR_TWICE(direction_angles::kQ[10]),  ZR_TWICE(direction_angles::kDeg),
    ZR_TWICE(direction_angles::kQuarter), ZR_TWICE(direction_angles::kHalf),
    ZR_TWICE(direction_angles::kTiny),   ZR_TWICE(HUGE_VAL),
    ZR_TWICE(-0.0),                      -0.0, 0.0
#undef ZR_TWICE
};

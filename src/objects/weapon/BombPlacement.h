#pragma once
// Where a placed bomb sticks and where a designated air strike lands. ThrowBomb casts along the
// aim as far as the bomb's placement range reaches, else straight down under the eye, and puts
// the bomb on the surface it finds, turned to face out of it, with its laser emitter just off its
// outer face. Designate casts along the aim, and when the open sky is straight above the point it
// lowers the marker to the first surface under that sky and marks it valid. Server main thread
// only.

#include "foundation/math/Matrix3.h"
#include "foundation/math/Vector3.h"

class cObjEntity;

// The bomb's emitter point and position follow the surface found; *success becomes 0 when even
// the floor below is missing (the outputs then keep their values).
void ThrowBomb(cObjEntity* bomb, const cVector3& eye, const cVector3& angles, int* success,
               cVector3* position, cMatrix3* orientation, cVector3* anglesOut);
// 1 when a point under open sky was designated (the marker moved there and made valid); else 0,
// the marker moved to the pointed spot when the ray found one.
int Designate(cObjEntity* bomb, const cVector3& origin, const cVector3& angles);

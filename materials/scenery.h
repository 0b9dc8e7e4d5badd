// The scene's other pictures: the sky, the path bars, the cell cubes, the
// direction arrow and the program's icon.
#pragma once

#include <vector>

#include "materials/field.h"

namespace materials {

// A starry nebula that tiles seamlessly (the sky sphere repeats it).
Image MakeSky(int n);
// Glowing chevrons along v on black, for additive blending; tiles along v
// because the bars scroll it.
Image MakePath(int n);
// A glowing core in a metal frame, for the small cubes at the cell centres.
Image MakeCube(int n);
// An up arrow on pure black (the key colour); nothing of the arrow itself
// is pure black.
Image MakeArrow(int n);
// A stepped pyramid on a transparent background; alpha per texel.
Image MakeIcon(int n, std::vector<float>* alpha);

}  // namespace materials

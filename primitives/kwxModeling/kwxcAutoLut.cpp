// COUNT tables of SIZE equidistant samples of a curve over one input range, read with linear interpolation
// inside and straight-line extrapolation outside.
#include "kwxcAutoLut.h"

// The tube stage, the output transformer, the diode clipper and the phaser's two curves.
template class kwxcAutoLut<4096, 2, float, 0>;
template class kwxcAutoLut<4096, 2, double, 1>;
template class kwxcAutoLut<2048, 1, float, 0>;
template class kwxcAutoLut<2048, 1, double, 1>;
template class kwxcAutoLut<8192, 1, float, 0>;
template class kwxcAutoLut<8192, 1, double, 1>;
template class kwxcAutoLut<1024, 1, float, 0>;
template class kwxcAutoLut<1024, 1, double, 1>;
template class kwxcAutoLut<128, 1, float, 0>;
template class kwxcAutoLut<128, 1, double, 1>;

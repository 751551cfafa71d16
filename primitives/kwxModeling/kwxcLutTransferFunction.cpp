// A static curve with one operation, transfer(x), that a lookup table samples once instead of per sample.
#include "kwxcLutTransferFunction.h"

template class kwxcLutTransferFunction<float, 0>;
template class kwxcLutTransferFunction<double, 1>;

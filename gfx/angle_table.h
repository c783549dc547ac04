// Sines and cosines of float and double angles, the remainder by one turn, and the fixed-point
// cosine and sine of 16-bit angles read from a quarter-wave table.
#pragma once
#include <cstdint>

// 16384 x cos(i x pi / 2048), i = 0..1024.
extern const uint16_t CosineQuarterTable[1025];

void SinCosFloat(float angle, float* sine, float* cosine);
void SinCosDouble(double angle, double* sine, double* cosine);
// The angle less the whole turns (of the float 2 pi) in it, truncating toward zero: the result
// has the angle's sign and lies in (-2 pi, 2 pi).
float WrapTwoPi(float angle);
double WrapTwoPiDouble(double angle);
// 16-bit angles (65536 = one turn, only the low 16 bits count); 16.16 results.
int32_t FixedCos(int32_t angle);
int32_t FixedSin(int32_t angle);

// Scalar math of the engine.
//
// Sine and cosine come from one fixed polynomial after range reduction, so
// their results are part of what the engine's data and callers see; Atan2 is
// the engine's own polynomial arc tangent. Where the engine uses the C
// library's functions instead (slerp, axis-angle, perspective, direction to
// Euler angles) it calls the CSin/CAcos/CTan/CAtan2 versions here: the host's
// libm picks code paths by CPU (with or without fused multiply-add), which
// would make results differ between machines; these are computed in plain
// double arithmetic and rounded once, so every machine gets the same bits.
#pragma once
#include <cstdint>

namespace vrk {

inline constexpr float kPi = 3.14159265358979f;
inline constexpr float kTwoPi = 6.28318530717959f;
inline constexpr float kHalfPi = 1.57079632679490f;

// The engine's sine and cosine (radians). The angle is reduced to a fraction
// of a turn, folded into [-pi/2, pi/2] and evaluated by an odd 9th-degree
// polynomial; accurate to about 1e-6 for every finite angle.
float Sin(float angle);
float Cos(float angle);
void SinCos(float angle, float& s, float& c);

// The engine's arc tangent of y/x in (-pi, pi]. A value below 2^-13 in
// magnitude counts as zero: with x zero the result is pi/2, -pi/2 or 0 (by y
// against +-1e-4); with y zero it is 0 for x >= 0, else pi with y's sign.
float Atan2(float y, float x);

// The arc tangent polynomial P(z), t * P(t^2) ~ atan(t) on [-1, 1]; lowest
// degree first.
inline constexpr float kAtanCoefficients[8] = {
    0.99999934f,  -0.33329856f, 0.19946536f,  -0.13908534f,
    0.09642004f,  -0.055909887f, 0.021861229f, -0.004054058f,
};

// The C library's functions as the engine uses them, with machine-independent
// results (correctly rounded in all but rare cases). Domain errors give NaN
// as the C library does.
float CSin(float x);
float CCos(float x);
float CTan(float x);
float CAcos(float x);
float CAtan2(float y, float x);

// The vector unit's data memory as macro-mode code sees it: 256 quadwords.
float (*Vu0DataMemory())[4];

// Stores the arc tangent constants in vector-unit data memory: quadwords 0-4
// hold 1e-4, pi, pi/2 (each in all four lanes), then the first four and the
// last four coefficients of P.
void InitVu0Constants();

// Builds the engine's constant objects in their fixed order: the log sink and
// the global debug stream, the value-type descriptors, the random generator.
// Runs once during static initialisation; each object is also built on first
// use, so code that runs earlier still finds it. (The colour, vector and
// matrix constants are compile-time constants: Vector.h, Matrix.h.)
void InitEngineConstants();

// A float converted to int32 towards zero, saturating at the int32 limits;
// NaN gives 0. (A plain cast of an out-of-range float has no defined result.)
int32_t FloatToInt32(float f);

}  // namespace vrk

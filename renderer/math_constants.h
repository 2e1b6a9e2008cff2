// Pi and the degree-radian factor, for every part that turns angles into
// positions (the GLSL programs take theirs from shaders/pi.glsl).
#pragma once

#include <numbers>

namespace orbiscape {

inline constexpr double kPi = std::numbers::pi;
inline constexpr double kTwoPi = 2.0 * std::numbers::pi;
inline constexpr double kDegToRad = std::numbers::pi / 180.0;
inline constexpr float kPiF = std::numbers::pi_v<float>;

}  // namespace orbiscape

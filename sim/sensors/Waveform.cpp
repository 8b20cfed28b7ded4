/*
 * Maps the time since start onto a repeating magnet movement between lowMm and highMm, with the
 * velocity given as the matching derivative of the same shape.
 */
#include "sim/sensors/Waveform.h"

#include <cmath>
#include <numbers>

namespace trelvin::sim {

const char* WaveShapeName(WaveShape shape) {
    switch (shape) {
        case WaveShape::kSine: return "sine";
        case WaveShape::kTriangle: return "triangle";
        case WaveShape::kConstant: return "constant";
    }
    return "?";
}

// Exact, case-sensitive match against the lower-case names.
bool ParseWaveShape(const std::string& text, WaveShape& out) {
    for (WaveShape s : {WaveShape::kSine, WaveShape::kTriangle, WaveShape::kConstant}) {
        if (text == WaveShapeName(s)) {
            out = s;
            return true;
        }
    }
    return false;
}

// A zero period becomes 1 ms so the modulo and the divisions below never see zero.
Waveform::Waveform(const WaveformConfig& config) : config_(config) {
    if (config_.periodMs == 0) config_.periodMs = 1;
}

double Waveform::PositionMm(uint32_t ms) const {
    const double low = config_.lowMm, span = config_.highMm - config_.lowMm;
    // phase runs from 0 up to just under 1 within each period.
    const double phase = static_cast<double>(ms % config_.periodMs) / config_.periodMs;
    switch (config_.shape) {
        case WaveShape::kSine:
            // Starts at low and reaches high at half a period. With 10 to 260 mm over 10000 ms,
            // 2500 ms gives 135 mm.
            return low + span * 0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * phase));
        case WaveShape::kTriangle:
            return low + span * (phase < 0.5 ? 2.0 * phase : 2.0 - 2.0 * phase);
        case WaveShape::kConstant:
            break;
    }
    return low;
}

double Waveform::VelocityMmPerS(uint32_t ms) const {
    const double span = config_.highMm - config_.lowMm;
    const double periodS = config_.periodMs / 1000.0;
    const double phase = static_cast<double>(ms % config_.periodMs) / config_.periodMs;
    switch (config_.shape) {
        case WaveShape::kSine:
            // Peaks at span·π/period at a quarter period, so 250 mm over 10 s peaks near 78.5
            // mm/s.
            return span * 0.5 * 2.0 * std::numbers::pi / periodS *
                   std::sin(2.0 * std::numbers::pi * phase);
        case WaveShape::kTriangle:
            // Constant speed of 2·span/period, positive on the way up and negative on the way
            // down: 50 mm/s for the defaults.
            return (phase < 0.5 ? 2.0 : -2.0) * span / periodS;
        case WaveShape::kConstant:
            break;
    }
    return 0.0;
}

}  // namespace trelvin::sim

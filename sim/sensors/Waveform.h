#pragma once

#include <cstdint>
#include <string>

namespace trelvin::sim {

enum class WaveShape { kSine, kTriangle, kConstant };

struct WaveformConfig {
    WaveShape shape = WaveShape::kSine;
    double lowMm = 10.0;    // lowest position; the constant shape stays here
    double highMm = 260.0;  // highest position
    uint32_t periodMs = 10000;
};

const char* WaveShapeName(WaveShape shape);
bool ParseWaveShape(const std::string& text, WaveShape& out);

// The magnet's movement along the sensor: position in mm and velocity in
// mm/s as functions of the time since the sensor was started.
class Waveform {
public:
    explicit Waveform(const WaveformConfig& config = {});
    double PositionMm(uint32_t ms) const;
    double VelocityMmPerS(uint32_t ms) const;
    const WaveformConfig& Config() const { return config_; }

private:
    WaveformConfig config_;
};

}  // namespace trelvin::sim

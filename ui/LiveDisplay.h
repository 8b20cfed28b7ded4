#pragma once

#include <cstdint>
#include <string>

namespace trelvin {
class SensorConnection;
}

namespace trelvin::ui {

class MainTestWindow;
class SensorRequests;
class WindowView;

// The main window's live display during a test: the position and velocity
// displays, the graph and the ten status-bit fields. A display is written
// only when its text changes and a status-bit field recoloured only when its
// colour changes.
class LiveDisplay {
public:
    struct Mode {
        bool eventDriven = true;      // transmission type above 240
        bool specialSensor = false;   // the Z7X sensor: position shown ×10
        double positionScale = 1.0;   // mm per count of a synchronous reading
    };

    // Forgets the texts shown (Start empties the displays).
    void Forget();

    // One update: position (event-driven: live value 0; synchronous: the
    // count of item 18 read last, with a new read of item 18 requested),
    // velocity (event-driven and a variant with velocity), status bits.
    void Update(MainTestWindow& window, SensorRequests& requests, const Mode& mode);

    const std::string& PositionText() const { return lastPosition_; }
    const std::string& VelocityText() const { return lastVelocity_; }

    // The status bytes as the fields show them: Y61 (protocol index 3) takes
    // a, b and c; every other variant takes b = a's byte for bits 0-7.
    static void ShowStatusBits(WindowView& view, int protocolIndex, double a, double b, double c);
    // A live value as a status byte: truncated to an integer, low 8 bits;
    // a value that is no finite number reads as 0.
    static uint8_t StatusByte(double value);

private:
    std::string lastPosition_;
    std::string lastVelocity_;
};

}  // namespace trelvin::ui

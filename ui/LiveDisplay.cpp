/*
 * Writes the main window's live position and velocity texts, feeds the graph and colours the
 * status-bit fields from a sensor connection's live values. Update is the per-tick entry point: it
 * takes the position either from live value 0 or from the synchronously read count of item 18,
 * adds velocity when the connection scales it, then passes live values 2 to 4 to ShowStatusBits.
 * The last texts written are cached so unchanged displays are left alone, and Forget clears that
 * cache.
 */
#include "ui/LiveDisplay.h"

#include <cmath>

#include "common/MessageCatalogue.h"
#include "sensor/ConnectionFactory.h"
#include "ui/ControlIds.h"
#include "ui/MainTestWindow.h"
#include "ui/SensorRequests.h"

namespace trelvin::ui {

namespace {

constexpr uint32_t kPositionCountItem = 18;

// A set bit turns the field red and a clear bit turns it green; the current colour is read first
// so an unchanged field is not repainted.
void SetBit(WindowView& view, int field, bool set) {
    const Rgb wanted = set ? kRed : kGreen;
    if (!(view.GetBackColor(ctl::kStatusBits[field]) == wanted)) view.SetBackColor(ctl::kStatusBits[field], wanted);
}

}  // namespace

void LiveDisplay::Forget() {
    lastPosition_.clear();
    lastVelocity_.clear();
}

uint8_t LiveDisplay::StatusByte(double value) {
    if (!std::isfinite(value)) return 0;
    // Truncation toward zero; values beyond 64 bits keep only what the cast
    // can hold, and only the low byte counts anyway.
    const double truncated = std::trunc(value);
    // fmod keeps the sign, so the result lies between -255 and 255; for example -1.7 truncates to
    // -1 and becomes 255, and 300.9 becomes 300 and then 44.
    const double wrapped = std::fmod(truncated, 256.0);
    const int byte = static_cast<int>(wrapped);
    return static_cast<uint8_t>(byte < 0 ? byte + 256 : byte);
}

void LiveDisplay::ShowStatusBits(WindowView& view, int protocolIndex, double a, double b, double c) {
    if (protocolIndex == kProtocolY61) {
        const uint8_t first = StatusByte(a);
        // A first byte of 0 turns all ten fields green, whatever b and c hold.
        if (first == 0) {
            for (int i = 0; i < 10; ++i) SetBit(view, i, false);
            return;
        }
        const uint8_t second = StatusByte(b);
        const uint8_t third = StatusByte(c);
        // Fields 0 to 5 follow bits 0 to 5 of the second byte; for example 0x05 turns fields 0 and
        // 2 red and fields 1, 3, 4 and 5 green.
        for (int i = 0; i < 6; ++i) SetBit(view, i, (second >> i) & 1);
        // Status bit 6 keeps its colour.
        for (int i = 7; i < 10; ++i) SetBit(view, i, third & 1);
        return;
    }
    const uint8_t bits = StatusByte(a);
    // Fields 8 and 9 are left as they are for these variants.
    for (int i = 0; i < 8; ++i) SetBit(view, i, (bits >> i) & 1);
}

void LiveDisplay::Update(MainTestWindow& window, SensorRequests& requests, const Mode& mode) {
    SensorConnection* connection = window.GetConnection();
    if (!connection) return;
    WindowView& view = window.View();

    double position = 0.0;
    std::string text;
    if (mode.eventDriven) {
        position = connection->GetLiveValue(0);
        // The factor of 10 applies only to the text; the graph receives the raw live value.
        text = FormatText("%01.03f", mode.specialSensor ? position * 10.0 : position);
    } else {
        // The count is the value from the last completed read, and a new read is requested for the
        // next tick; for example a count of 1234 with a scale of 0.01 shows "12.340".
        const uint32_t count = connection->GetParameter(kPositionCountItem);
        requests.Read(*connection, kPositionCountItem);
        text = FormatText("%01.03f", static_cast<double>(count) * mode.positionScale);
    }
    if (text != lastPosition_) {
        view.SetText(ctl::kPositionDisplay, text);
        lastPosition_ = text;
    }
    // In synchronous mode the graph gets no position samples.
    if (window.GetGraphChannel() == 0 && mode.eventDriven) window.GetGraph().AddPoint(position);

    // A connection whose velocity scale is not above zero leaves the velocity display untouched.
    if (mode.eventDriven && connection->GetScale(1) > 0.0) {
        const double velocity = connection->GetLiveValue(1);
        const std::string velocityText = FormatText("%01.03f", velocity);
        if (velocityText != lastVelocity_) {
            view.SetText(ctl::kVelocityDisplay, velocityText);
            lastVelocity_ = velocityText;
        }
        if (window.GetGraphChannel() == 1) window.GetGraph().AddPoint(velocity);
    }

    ShowStatusBits(view, window.GetProtocolIndex(), connection->GetLiveValue(2), connection->GetLiveValue(3),
                   connection->GetLiveValue(4));
}

}  // namespace trelvin::ui

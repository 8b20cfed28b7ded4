// trelvin-sim: simulated position sensors on the virtual CAN bus.
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "can/CanAdapter.h"
#include "common/MessageCatalogue.h"
#include "sim/sensors/SensorFactory.h"
#include "sim/sensors/SimFrames.h"
#include "sim/trelvin-sim/SimCommandLine.h"
#include "sim/vbus/VirtualBus.h"

using namespace trelvin;
using namespace trelvin::sim;

namespace {

// Serialises whole lines from the -v frame listeners and the main thread, so lines from different
// sensors never interleave.
std::mutex g_printMutex;

// Writes the line and its newline under one lock and flushes at once, so output piped to another
// program shows each line as soon as it is printed.
void PrintLine(const std::string& line) {
    std::lock_guard<std::mutex> lock(g_printMutex);
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Converts a received bus frame into the adapter's frame type so that CanAdapter::FormatFrameLine
// prints simulator traffic in the same format the adapter uses; all 8 data bytes are copied
// whatever the length.
CanFrame ToCanFrame(const vbus::WireFrame& wire) {
    CanFrame frame;
    frame.identifier = FrameId(wire);
    frame.flags = static_cast<uint8_t>((IsRemote(wire) ? CanFrame::kRemote : 0) |
                                       (IsExtended(wire) ? CanFrame::kExtended : 0));
    frame.length = wire.len;
    for (int i = 0; i < 8; ++i) frame.data[i] = wire.data[i];
    return frame;
}

}  // namespace

int main(int argc, char** argv) {
    SimOptions options;
    std::string error;
    // A bad option exits with status 2, before any signal mask is set or sensor joins the bus.
    if (!ParseSimCommandLine(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        std::fprintf(stderr, "trelvin-sim: %s\nTry trelvin-sim --help.\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(SimUsage().c_str(), stdout);
        return 0;
    }

    // SIGINT and SIGTERM (stop) and SIGHUP (power cycle) are taken by
    // sigwait below; every thread started from here on inherits the blocked
    // mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    // Must come before the first sensor starts: any thread it starts inherits this mask, so the
    // three signals reach only the sigwait below.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    const std::string bus = vbus::BusDirectory();
    std::vector<std::unique_ptr<SimSensor>> sensors;
    // The config is a copy, so changing recordLimit leaves options.sensors untouched; index i of
    // options.sensors still matches index i of sensors, because a failed start returns before
    // anything else is added.
    for (SimSensorConfig config : options.sensors) {
        config.recordLimit = 0;  // a long run keeps no history; -v prints instead
        auto sensor = MakeSimSensor(config);
        if (options.verbose) {
            const std::string tag = SensorTag(config) + " ";
            sensor->SetFrameListener([tag](const SimNode::Received& rx) {
                const CanFrame frame = ToCanFrame(rx.frame);
                PrintLine(tag + CanAdapter::FormatFrameLine(&frame, 0));
            });
        }
        // Returning here destroys the sensors already started through their unique_ptrs.
        if (!sensor->Start()) {
            std::fprintf(stderr, "trelvin-sim: cannot join the bus %s: %s\n", bus.c_str(),
                         sensor->Error().c_str());
            return 1;
        }
        PrintLine("trelvin-sim: " + DescribeSensor(config) + " on " + bus);
        sensors.push_back(std::move(sensor));
    }

    int signal = 0;
    for (;;) {
        // SIGHUP power-cycles every sensor and waits again; SIGINT or SIGTERM leaves the loop with
        // `signal` naming the signal that stopped it.
        sigwait(&stopSignals, &signal);
        if (signal != SIGHUP) break;
        for (std::size_t i = 0; i < sensors.size(); ++i) {
            // Power-up may give the sensor a different node ID or bit rate, so both are read back
            // from the sensor for the message rather than taken from its config.
            sensors[i]->PowerUp();
            PrintLine("trelvin-sim: power cycle: " + SensorTag(options.sensors[i]) +
                      FormatText(" now at %02Xh, %u bit/s", sensors[i]->NodeId(), sensors[i]->BitsPerSecond()));
        }
    }
    PrintLine(std::string("trelvin-sim: ") + (signal == SIGINT ? "SIGINT" : "SIGTERM") + ", stopping");
    // Every sensor is stopped before any firmware image is read.
    for (auto& sensor : sensors) sensor->Stop();
    int status = 0;
    std::vector<uint8_t> image;
    bool received = false;
    // When several sensors received firmware, each one is reported, but `image` ends up holding
    // the image of the last such sensor, and that is the one written out.
    for (std::size_t i = 0; i < sensors.size(); ++i) {
        if (sensors[i]->FirmwareDownloads() == 0) continue;
        image = sensors[i]->FirmwareImage();
        received = true;
        PrintLine("trelvin-sim: " + SensorTag(options.sensors[i]) +
                  FormatText(" received a firmware image of %u bytes", static_cast<unsigned>(image.size())));
    }
    if (!options.firmwareOut.empty() && received) {
        std::ofstream out(options.firmwareOut, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        out.close();
        // The stream state after close also covers a failed open or write, which exits with status
        // 1.
        if (!out) {
            std::fprintf(stderr, "trelvin-sim: cannot write %s\n", options.firmwareOut.c_str());
            status = 1;
        }
    }
    sensors.clear();
    return status;
}

// trelvin-echo: a node on the virtual CAN bus that sends every frame it
// receives straight back (to every other node at its bit rate). Used as the
// far end of adapter round-trip benchmarks and demos.
//
//   trelvin-echo [--rate BPS] [--bus DIR] [--id-offset N]
//
// --rate       bit rate in bit/s, one of the CAN rates (default 500000)
// --bus        bus folder (default: $TRELVIN_VBUS, $XDG_RUNTIME_DIR/trelvin-vbus
//              or /tmp/trelvin-vbus-<uid>)
// --id-offset  added to the identifier of every echoed frame (default 0), so
//              that a reply can be told from its request
//
// Prints "ready <socket>" on standard output once it is on the bus, then
// echoes until SIGINT, SIGTERM or SIGHUP.

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "can/BaudRate.h"
#include "sim/vbus/VirtualBus.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: trelvin-echo [--rate BPS] [--bus DIR] [--id-offset N]\n");
    return 2;
}

int BadValue(const char* option, const char* value, const char* wanted) {
    std::fprintf(stderr, "trelvin-echo: bad value for %s: %s (%s)\n", option, value, wanted);
    return 2;
}

// A whole number in decimal or with a 0x prefix, up to `max`; nothing else
// (strtoul alone would take "250k" for 250 and "-1" for the largest value).
bool ParseWhole(const char* text, unsigned long max, uint32_t& out) {
    if (!text || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 0);
    if (errno || *end != '\0' || value > max) return false;
    out = static_cast<uint32_t>(value);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace trelvin::vbus;
    uint32_t rate = 500000;
    uint32_t idOffset = 0;
    std::string bus = BusDirectory();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) return Usage();
        const char* value = argv[++i];
        if (arg == "--rate") {
            if (!ParseWhole(value, 1000000, rate) || trelvin::BaudCodeFromBitsPerSecond(rate) == 0)
                return BadValue("--rate", value,
                                "a CAN bit rate in bit/s: 10000, 20000, 50000, 125000, 250000, "
                                "500000, 615000, 800000 or 1000000");
        } else if (arg == "--bus") {
            bus = value;
        } else if (arg == "--id-offset") {
            if (!ParseWhole(value, kExtendedMask, idOffset))
                return BadValue("--id-offset", value, "0 to 0x1FFFFFFF");
        } else {
            return Usage();
        }
    }

    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGHUP);
    sigprocmask(SIG_BLOCK, &stop, nullptr);
    const int stopFd = ::signalfd(-1, &stop, SFD_CLOEXEC);

    Node node(rate, bus);
    if (!node.Ok()) {
        std::fprintf(stderr, "trelvin-echo: %s\n", node.Error().c_str());
        return 1;
    }
    std::printf("ready %s\n", node.SocketPath().c_str());
    std::fflush(stdout);

    WireFrame frame;
    for (;;) {
        const int got = node.Receive(frame, -1, stopFd);
        if (got < 0) return 1;
        if (got == 0) break;  // asked to stop
        const bool extended = (frame.canId & kExtendedFlag) != 0;
        const uint32_t mask = extended ? kExtendedMask : kStandardMask;
        frame.canId = (frame.canId & ~mask) | ((frame.canId + idOffset) & mask);
        node.Send(frame);
    }
    return 0;
}

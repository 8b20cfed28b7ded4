#include "cli/CliOptions.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "can/AdapterFactory.h"
#include "can/BaudRate.h"
#include "sensor/ConnectionFactory.h"

namespace trelvin::cli {

namespace {

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool ParseDigits(const std::string& digits, int base, uint64_t& value) {
    if (digits.empty()) return false;
    for (char c : digits) {
        if (base == 10 && !std::isdigit(static_cast<unsigned char>(c))) return false;
        if (base == 16 && !std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(digits.c_str(), &end, base);
    if (errno != 0 || *end != '\0') return false;
    value = v;
    return true;
}

struct CommandName {
    const char* name;
    Command command;
    std::size_t arguments;
};
constexpr CommandName kCommands[] = {{"identify", Command::kIdentify, 0},
                                     {"read", Command::kRead, 1},
                                     {"write", Command::kWrite, 2},
                                     {"stream", Command::kStream, 0},
                                     {"flash", Command::kFlash, 1}};

}  // namespace

bool ParseNumber(const std::string& text, uint64_t& value) {
    const std::string t = Lower(text);
    if (t.size() > 2 && t[0] == '0' && t[1] == 'x') return ParseDigits(t.substr(2), 16, value);
    if (t.size() > 1 && t.back() == 'h') return ParseDigits(t.substr(0, t.size() - 1), 16, value);
    return ParseDigits(t, 10, value);
}

bool ParseBitRate(const std::string& text, uint32_t& bitsPerSecond) {
    std::string t = Lower(text);
    uint64_t scale = 1;
    if (!t.empty() && (t.back() == 'k' || t.back() == 'm')) {
        scale = t.back() == 'k' ? 1000 : 1000000;
        t.pop_back();
    }
    uint64_t value = 0;
    if (!ParseDigits(t, 10, value) || value == 0 || value * scale > 1000000) return false;
    bitsPerSecond = static_cast<uint32_t>(value * scale);
    return true;
}

bool ParseCliOptions(const std::vector<std::string>& args, CliOptions& out, std::string& error) {
    CliOptions o;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        std::string value;
        bool hasInlineValue = false;
        if (arg.rfind("--", 0) == 0) {
            const auto eq = arg.find('=');
            if (eq != std::string::npos) {
                value = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
                hasInlineValue = true;
            }
        }
        auto takeValue = [&](std::string& v) {
            if (hasInlineValue) {
                v = value;
                return true;
            }
            if (i + 1 >= args.size()) {
                error = "option " + arg + " needs a value";
                return false;
            }
            v = args[++i];
            return true;
        };
        auto number = [&](int64_t& target, uint64_t maximum) {
            std::string v;
            if (!takeValue(v)) return false;
            uint64_t n = 0;
            if (!ParseNumber(v, n) || n > maximum) {
                error = "invalid value for " + arg + ": '" + v + "'";
                return false;
            }
            target = static_cast<int64_t>(n);
            return true;
        };
        auto flagWithoutValue = [&] {
            if (!hasInlineValue) return true;
            error = "option " + arg + " takes no value";
            return false;
        };

        const std::pair<const char*, bool*> flags[] = {
            {"-h", &o.help}, {"--help", &o.help}, {"--version", &o.version},
            {"--log", &o.log}, {"--json", &o.json}};
        bool* flag = nullptr;
        for (const auto& [name, target] : flags)
            if (arg == name) flag = target;
        if (flag) {
            if (!flagWithoutValue()) return false;
            *flag = true;
        } else if (arg == "-a" || arg == "--adapter") {
            std::string v;
            if (!takeValue(v)) return false;
            uint64_t n = 0;
            int kind = AdapterKindFromName(v);
            if (kind < 0 && ParseNumber(v, n) && n < 4) kind = static_cast<int>(n);
            if (kind < 0) {
                error = "unknown adapter '" + v + "' (systec, peak, nican or socketcan)";
                return false;
            }
            o.adapterKind = kind;
        } else if (arg == "-p" || arg == "--protocol") {
            std::string v;
            if (!takeValue(v)) return false;
            uint64_t n = 0;
            int index = ProtocolIndexFromName(v);
            if (index < 0 && ParseNumber(v, n) && n < kProtocolCount) index = static_cast<int>(n);
            if (index < 0) {
                error = "unknown protocol '" + v + "' (q51, y63, y64, y61 or x51)";
                return false;
            }
            o.protocol = index;
        } else if (arg == "-b" || arg == "--bitrate") {
            std::string v;
            if (!takeValue(v)) return false;
            uint32_t bps = 0;
            if (!ParseBitRate(v, bps) || BaudCodeFromBitsPerSecond(bps) == 0) {
                error = "unsupported bit rate '" + v +
                        "' (1M, 800k, 615k, 500k, 250k, 125k, 50k, 20k or 10k)";
                return false;
            }
            o.bitsPerSecond = bps;
        } else if (arg == "-n" || arg == "--node") {
            if (!number(o.node, 255)) return false;
        } else if (arg == "-i" || arg == "--interface") {
            if (!takeValue(o.interfaceName)) return false;
        } else if (arg == "--samples") {
            int64_t n = 0;
            if (!number(n, UINT32_MAX)) return false;
            if (n == 0) {
                error = "--samples needs a count of at least 1";
                return false;
            }
            o.samples = static_cast<uint64_t>(n);
        } else if (arg == "--interval") {
            int64_t n = 0;
            if (!number(n, 60000)) return false;
            o.intervalMs = static_cast<uint32_t>(n);
        } else if (arg == "--target") {
            if (!number(o.target, 255)) return false;
        } else if (arg == "--pgn") {
            if (!number(o.pgn, 0x3FFFF)) return false;
        } else if (arg.size() > 1 && arg[0] == '-' && !(arg.size() > 1 && std::isdigit(static_cast<unsigned char>(arg[1])))) {
            error = "unknown option '" + arg + "'";
            return false;
        } else {
            positional.push_back(args[i]);
        }
    }
    if (o.help || o.version) {
        out = o;
        return true;
    }
    if (positional.empty()) {
        error = "no command given (identify, read, write, stream or flash)";
        return false;
    }
    const CommandName* command = nullptr;
    for (const CommandName& c : kCommands)
        if (positional[0] == c.name) command = &c;
    if (!command) {
        error = "unknown command '" + positional[0] + "'";
        return false;
    }
    if (positional.size() - 1 != command->arguments) {
        static const char* const kForms[] = {"", "identify", "read ITEM", "write ITEM VALUE",
                                             "stream", "flash FILE"};
        error = std::string("usage: trelvin-cli [options] ") +
                kForms[static_cast<int>(command->command)];
        return false;
    }
    o.command = command->command;
    o.arguments.assign(positional.begin() + 1, positional.end());
    out = o;
    return true;
}

std::string CliUsage() {
    return R"(Usage: trelvin-cli [options] COMMAND [ARGUMENTS]
Talks to one position sensor on the CAN bus: identifies it, reads and writes
its parameters, streams its measurements and downloads firmware.

Commands:
  identify              read the sensor's identification (model, serial
                        number, firmware revision and the variant's details)
  read ITEM             read one parameter item (a number 0-24 or a name)
  write ITEM VALUE      write one parameter item; the bit rate item also
                        takes a rate such as 125k
  stream                print position, velocity and status for every sample
                        until --samples are printed or Ctrl-C is pressed
  flash FILE            send a prepared firmware image (raw bytes, at most
                        65535) to the sensor's boot loader; progress goes to
                        standard error

Options:
  -a, --adapter KIND    systec (default), peak, nican or socketcan (or 0-3)
  -p, --protocol VAR    q51 (default), y63, y64, y61 or x51 (or 0-4)
  -b, --bitrate RATE    bus bit rate: 1M, 800k, 615k, 500k, 250k (default),
                        125k, 50k, 20k or 10k
  -n, --node ID         node ID (CANopen, 1-127) or source address (J1939,
                        0-255); default: the variant's (7Fh, ABh Y63, CBh Y64
                        and Y61)
  -i, --interface NAME  SocketCAN interface (default: the setting, else can0)
      --samples N       stream: stop after N samples
      --interval MS     stream: pause between samples (default 100)
      --target ID       flash: node of the boot loader (default: the node ID
                        for CANopen, 7Fh for J1939)
      --pgn PGN         Y61: the data PGN (default: read from the sensor)
      --log             print the communications log at the end
      --json            print results as JSON (stream: one object per line)
  -h, --help            this text
      --version         the program's version

Items: serial (0), revision (1), bitrate (2), node (3, the J1939 address),
resolution (4), data-cycle (6), model (7), connection (9), voltage (10),
output (11), offset (12), options (13), boot-entry (14), cycle-time (15),
store (16), tx-type (17), position (18), srdo-direction (19),
srdo-cycle (20), pgn (21), min-position (22), max-position (23), erase (24).
Numbers are decimal, or hexadecimal with 0x or a trailing h (7Fh).

Settings: the unlock code ("CANSetup"/"UnlockCode") and the SocketCAN
interface ("CANSetup"/"SocketCanInterface") are read from Trelvin.ini in
$XDG_CONFIG_HOME (~/.config), or from the file named by TRELVIN_INI. The
virtual CAN bus of the stand-in adapter libraries is the folder named by
TRELVIN_VBUS.

Exit status: 0 success, 1 the sensor or the adapter failed, 2 bad command
line, 130 interrupted.
)";
}

}  // namespace trelvin::cli

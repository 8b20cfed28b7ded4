/*
 * Turns the simulator's argument list into SimOptions: global switches plus a list of sensor
 * configurations. Options before the first --variant edit a defaults configuration, and each
 * --variant copies those defaults into a new sensor that later options edit. Value options are
 * looked up in a table of setters, each parsing with ParseNumber, ParseBitRate, ParseMm or a rule
 * of its own. A refused value gives an error line, with a hint for some options. After parsing,
 * nodes are range-checked per protocol family, and pairs of sensors that would answer to the same
 * node at the same bit rate are refused.
 */
#include "sim/trelvin-sim/SimCommandLine.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>

#include "can/BaudRate.h"
#include "common/MessageCatalogue.h"

namespace trelvin::sim {

namespace {

// A number in decimal, or hexadecimal with a 0x prefix or an h suffix.
bool ParseNumber(const std::string& text, long long min, long long max, long long& out) {
    // The 0x prefix needs at least one character after it and the h suffix at least one before it,
    // so digits is never empty below.
    if (text.empty()) return false;
    std::string digits = text;
    int base = 10;
    // For example "0x7F" and "7Fh" both become digits "7F" in base 16, which gives 127.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits = digits.substr(2);
        base = 16;
    } else if (digits.size() > 1 && (digits.back() == 'h' || digits.back() == 'H')) {
        digits.pop_back();
        base = 16;
    }
    // Digits only (a sign for decimal): strtoll would also skip blanks.
    const bool digitFirst = (digits[0] >= '0' && digits[0] <= '9') ||
                            (base == 16 && ((digits[0] >= 'a' && digits[0] <= 'f') ||
                                            (digits[0] >= 'A' && digits[0] <= 'F')));
    // A sign is allowed only in decimal, so "+5", " 5" and "-7Fh" all fail here.
    if (!digitFirst && !(digits[0] == '-' && base == 10)) return false;
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(digits.c_str(), &end, base);
    // errno catches values beyond long long, end must reach the terminator so "12x" fails, and
    // then min and max are both inclusive.
    if (errno || *end != '\0' || value < min || value > max) return false;
    out = value;
    return true;
}

// 250000, 250k, 1M: one of the bit rates a CAN adapter of this system can
// be set to (a sensor at any other rate could never be reached).
bool ParseBitRate(const std::string& text, uint32_t& out) {
    std::string digits = text;
    long long scale = 1;
    // Only one suffix letter is removed: "250k" gives scale 1000 and digits "250", so bps becomes
    // 250000.
    if (!digits.empty() && (digits.back() == 'k' || digits.back() == 'K')) scale = 1000;
    if (!digits.empty() && (digits.back() == 'm' || digits.back() == 'M')) scale = 1000000;
    if (scale != 1) digits.pop_back();
    long long value = 0;
    // Only plain decimal digits may remain, so hexadecimal forms, signs and "250h" are not bit
    // rates.
    if (digits.find_first_not_of("0123456789") != std::string::npos) return false;
    // value * scale is at most 10^13, so it cannot overflow, and it is capped at 10 Mbit/s: "11M"
    // gives 11000000 and fails.
    if (!ParseNumber(digits, 1, 10000000, value) || value * scale > 10000000) return false;
    const auto bps = static_cast<uint32_t>(value * scale);
    // A zero code from BaudCodeFromBitsPerSecond refuses the rate even when it is in range.
    if (BaudCodeFromBitsPerSecond(bps) == 0) return false;
    out = bps;
    return true;
}

// Positions beyond this (in mm, either way) are no travel of a linear sensor
// and would overflow the sensor's 0.1 mm position objects.
constexpr double kMaxTravelMm = 1000000.0;

// A finite number of mm within the travel limit ("nan", "inf", blanks and
// trailing text are refused).
bool ParseMm(const std::string& text, double& out) {
    // Blanks anywhere refuse the text, because strtod would otherwise skip leading ones.
    if (text.empty() || text.find_first_of(" \t\n") != std::string::npos) return false;
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // "inf" and "nan" parse but are not finite, and "1e7" parses but exceeds the 1000000 mm limit.
    if (errno || *end != '\0' || !std::isfinite(value) || std::fabs(value) > kMaxTravelMm)
        return false;
    out = value;
    return true;
}

// What a refused value of an option should have been, for the error line.
const char* ValueHint(const std::string& option) {
    // Only these options get a hint after the refused value; for any other option the error line
    // ends with the value.
    static const std::map<std::string, const char*> hints = {
        {"--bitrate", "a CAN bit rate: 10k, 20k, 50k, 125k, 250k, 500k, 615k, 800k or 1M"},
        {"--range", "LOW:HIGH, finite numbers of mm from -1000000 to 1000000, LOW not above HIGH"},
        {"--period", "1 to 4294967295 ms"},
        {"--fault", "none, silent, abort, slow[:ms], drop-stream[:frames], "
                    "drop-download[:segments] or flood[:frames per reply]"},
    };
    const auto hint = hints.find(option);
    return hint == hints.end() ? nullptr : hint->second;
}

// One to three comma-separated bytes, each 0-255 in any ParseNumber form, with bytes not given
// left 0. For example "1,0x20" gives {1, 32, 0}. A fourth item ends the loop without returning
// true, and an empty item such as "1,,2" fails in ParseNumber.
bool ParseStatus(const std::string& text, std::array<uint8_t, 3>& out) {
    std::array<uint8_t, 3> status{};
    std::size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        const std::size_t comma = text.find(',', start);
        long long value = 0;
        // When no comma is found, comma - start wraps to a huge count, so substr takes the rest of
        // the text.
        if (!ParseNumber(text.substr(start, comma - start), 0, 255, value)) return false;
        status[static_cast<std::size_t>(i)] = static_cast<uint8_t>(value);
        if (comma == std::string::npos) {
            out = status;
            return true;
        }
        start = comma + 1;
    }
    return false;
}

using Setter = std::function<bool(SimSensorConfig&, const std::string&)>;

// Builds a setter that parses an integer within [min, max] and stores it, converted to T, in the
// given member; when parsing fails the member is left untouched.
template <typename T>
Setter NumberSetter(T SimSensorConfig::*field, long long min, long long max) {
    return [=](SimSensorConfig& c, const std::string& v) {
        long long n = 0;
        if (!ParseNumber(v, min, max, n)) return false;
        c.*field = static_cast<T>(n);
        return true;
    };
}

// The table is built once, on first use; --node and --address share a setter, so both write node.
const std::map<std::string, Setter>& ValueOptions() {
    static const std::map<std::string, Setter> options = {
        {"--bitrate", [](SimSensorConfig& c, const std::string& v) { return ParseBitRate(v, c.bitsPerSecond); }},
        {"--node", NumberSetter(&SimSensorConfig::node, 0, 255)},
        {"--address", NumberSetter(&SimSensorConfig::node, 0, 255)},
        {"--serial", NumberSetter(&SimSensorConfig::serial, 0, 0xFFFFFFFFll)},
        {"--model",
         [](SimSensorConfig& c, const std::string& v) {
             // The model code is one to four characters of any kind.
             if (v.empty() || v.size() > 4) return false;
             c.model = v;
             return true;
         }},
        {"--part", NumberSetter(&SimSensorConfig::part, 1, 999999)},
        {"--fw-version",
         [](SimSensorConfig& c, const std::string& v) {
             long long n = 0;
             // Exactly four decimal digits are read as hexadecimal so that each digit keeps its
             // place: "0102" becomes 0x0102 (258), and "9999" is the largest.
             if (v.size() != 4 || v.find_first_not_of("0123456789") != std::string::npos ||
                 !ParseNumber("0x" + v, 0, 0x9999, n))
                 return false;
             c.firmwareVersion = static_cast<uint16_t>(n);
             return true;
         }},
        {"--resolution", NumberSetter(&SimSensorConfig::resolution, 1, 0xFFFFFFFFll)},
        {"--tx-type", NumberSetter(&SimSensorConfig::txType, 0, 255)},
        {"--cycle", NumberSetter(&SimSensorConfig::cycleMs, 0, 65535)},
        {"--pgn", NumberSetter(&SimSensorConfig::pgn, 0, 0x3FFFF)},
        {"--offset",
         [](SimSensorConfig& c, const std::string& v) {
             long long n = 0;
             // Negative counts down to INT32_MIN are accepted as well as unsigned ones up to
             // 0xFFFFFFFF; the conversion to uint32_t wraps negatives, so -1 is stored as
             // 0xFFFFFFFF.
             if (!ParseNumber(v, INT32_MIN, 0xFFFFFFFFll, n)) return false;
             c.offset = static_cast<uint32_t>(n);
             return true;
         }},
        {"--status", [](SimSensorConfig& c, const std::string& v) { return ParseStatus(v, c.status); }},
        {"--fault", [](SimSensorConfig& c, const std::string& v) { return ParseFault(v, c.fault); }},
        {"--wave", [](SimSensorConfig& c, const std::string& v) { return ParseWaveShape(v, c.waveform.shape); }},
        {"--range",
         [](SimSensorConfig& c, const std::string& v) {
             // The text is split at the first colon, so "-5:10" works, "10:5" fails because low is
             // above high, and equal bounds pass.
             const std::size_t colon = v.find(':');
             double low = 0, high = 0;
             if (colon == std::string::npos || !ParseMm(v.substr(0, colon), low) ||
                 !ParseMm(v.substr(colon + 1), high) || low > high)
                 return false;
             c.waveform.lowMm = low;
             c.waveform.highMm = high;
             return true;
         }},
        {"--period",
         [](SimSensorConfig& c, const std::string& v) {
             long long ms = 0;
             // The range keeps the period within uint32_t, and a period of 0 is refused.
             if (!ParseNumber(v, 1, 0xFFFFFFFFll, ms)) return false;
             c.waveform.periodMs = static_cast<uint32_t>(ms);
             return true;
         }},
        {"--unlock",
         [](SimSensorConfig& c, const std::string& v) {
             // The code must be exactly three printable ASCII characters other than space
             // (0x21-0x7E), stored as their byte values.
             if (v.size() != 3) return false;
             for (std::size_t i = 0; i < 3; ++i) {
                 const auto ch = static_cast<unsigned char>(v[i]);
                 if (ch < 0x21 || ch > 0x7E) return false;
                 c.unlockCode[i] = ch;
             }
             return true;
         }},
    };
    return options;
}

}  // namespace

// Everything is built in locals, and out is assigned only at the very end, so after any error out
// keeps its previous contents.
bool ParseSimCommandLine(const std::vector<std::string>& args, SimOptions& out, std::string& error) {
    SimOptions options;
    SimSensorConfig defaults;
    // current points at defaults until the first --variant and afterwards at the newest sensor. It
    // is re-pointed right after each push_back, so vector growth never leaves it pointing at old
    // storage.
    SimSensorConfig* current = &defaults;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i], value;
        bool hasValue = false;
        // Only arguments starting with "--" can carry "=value"; "-v=1" is compared whole and is
        // reported as an unknown option.
        if (name.rfind("--", 0) == 0) {
            const std::size_t eq = name.find('=');
            if (eq != std::string::npos) {
                value = name.substr(eq + 1);
                name = name.substr(0, eq);
                hasValue = true;
            }
        }
        if (name == "-h" || name == "--help") {
            options.help = true;
            continue;
        }
        if (name == "-v" || name == "--verbose") {
            options.verbose = true;
            continue;
        }
        // --firmware-out is global rather than per sensor and takes its file name either after "="
        // or as the next argument; an empty name is refused either way.
        if (name == "--firmware-out") {
            if (!hasValue) {
                if (i + 1 >= args.size()) {
                    error = "option " + name + " needs a value";
                    return false;
                }
                value = args[++i];
            }
            if (value.empty()) {
                error = "bad value for " + name + ": a file name is needed";
                return false;
            }
            options.firmwareOut = value;
            continue;
        }
        // These flags change current, so before any --variant they change the defaults that every
        // later sensor copies.
        if (name == "--address-2200" || name == "--streaming" || name == "--no-boot-up") {
            if (hasValue) {
                error = "option " + name + " takes no value";
                return false;
            }
            if (name == "--address-2200") current->addressAt2200 = true;
            if (name == "--streaming") current->streamAtPowerUp = true;
            if (name == "--no-boot-up") current->bootUpMessage = false;
            continue;
        }
        const auto& table = ValueOptions();
        // --variant has no entry in the setter table, so it is tested separately to keep it from
        // being reported as unknown.
        const bool isVariant = name == "--variant";
        const auto setter = table.find(name);
        if (!isVariant && setter == table.end()) {
            error = "unknown option " + name;
            return false;
        }
        // The next argument is taken as the value whatever it looks like, so "--node --serial" is
        // reported as a bad value for --node.
        if (!hasValue) {
            if (i + 1 >= args.size()) {
                error = "option " + name + " needs a value";
                return false;
            }
            value = args[++i];
        }
        bool ok;
        if (isVariant) {
            SensorVariant variant;
            ok = ParseVariant(value, variant);
            if (ok) {
                // The new sensor copies the defaults as they stand now. Defaults stop changing
                // after the first --variant, because current then points into sensors.
                options.sensors.push_back(defaults);
                current = &options.sensors.back();
                current->variant = variant;
            }
        } else {
            ok = setter->second(*current, value);
        }
        if (!ok) {
            error = "bad value for " + name + ": " + value;
            if (const char* hint = ValueHint(name)) error += std::string(" (") + hint + ")";
            return false;
        }
    }
    // Without any --variant, one sensor built from the defaults runs, with the defaults' own
    // variant.
    if (options.sensors.empty()) options.sensors.push_back(defaults);
    for (const SimSensorConfig& c : options.sensors) {
        // A negative node means none was given; EffectiveNode then supplies the variant's default,
        // which is not range-checked here.
        if (c.node < 0) continue;
        const bool canOpen = IsCanOpenVariant(c.variant);
        // For example, CANopen node 0 or 128 is refused, and so is J1939 address 254 or 255 (the
        // setter already caps node at 255).
        if (canOpen ? (c.node < 1 || c.node > 127) : c.node > 253) {
            error = FormatText("node %d is out of range for %s (%s)", c.node, VariantName(c.variant),
                               canOpen ? "1-127" : "0-253");
            return false;
        }
    }
    // Two sensors that answer to the same node ID (CANopen) or source address
    // (J1939) at the same bit rate would both answer every request.
    for (std::size_t i = 0; i < options.sensors.size(); ++i) {
        // Each pair is checked once (j > i), and sensors of different families or bit rates may
        // share a node. Two sensors of one variant with neither --node/--address nor --bitrate
        // given get the same default node and rate and are refused.
        for (std::size_t j = i + 1; j < options.sensors.size(); ++j) {
            const SimSensorConfig& a = options.sensors[i];
            const SimSensorConfig& b = options.sensors[j];
            const bool canOpen = IsCanOpenVariant(a.variant);
            if (canOpen != IsCanOpenVariant(b.variant) || a.bitsPerSecond != b.bitsPerSecond ||
                EffectiveNode(a) != EffectiveNode(b))
                continue;
            // Sensors are numbered from 1, in command-line order, and the node is shown as two hex
            // digits, e.g. 7Fh.
            error = FormatText(
                "sensors %u (%s) and %u (%s) both use %s %02Xh at %u bit/s; give one of them "
                "another --%s or --bitrate",
                static_cast<unsigned>(i + 1), VariantName(a.variant), static_cast<unsigned>(j + 1),
                VariantName(b.variant), canOpen ? "node" : "address", EffectiveNode(a),
                a.bitsPerSecond, canOpen ? "node" : "address");
            return false;
        }
    }
    out = options;
    return true;
}

std::string SimUsage() {
    return "Usage: trelvin-sim [options] [--variant V [sensor options]]...\n"
           "Runs simulated position sensors on the virtual CAN bus (the folder named by\n"
           "TRELVIN_VBUS) until SIGINT or SIGTERM. SIGHUP power-cycles every sensor\n"
           "(stored node IDs and bit rates take effect).\n"
           "\n"
           "Options before the first --variant apply to every sensor; each --variant\n"
           "starts another sensor. Without --variant one Q51 sensor runs.\n"
           "\n"
           "  -h, --help             this text\n"
           "  -v, --verbose          print every frame a sensor receives\n"
           "  --firmware-out FILE    on stopping, write the last firmware image a sensor\n"
           "                         received to FILE\n"
           "  --variant V            q51, x51, y63, y64 or y61\n"
           "  --bitrate R            bit rate: 10k 20k 50k 125k 250k 500k 615k 800k 1M\n"
           "                         (or in bit/s: 250000; default 250k)\n"
           "  --node N, --address N  node ID (CANopen, 1-127, default 7Fh) or source\n"
           "                         address (J1939, 0-253, default ABh Y63, CBh Y64/Y61)\n"
           "  --serial N             serial number (default 0x00012345)\n"
           "  --model TEXT           model code, up to 4 characters (default the variant)\n"
           "  --part N               firmware part number (default the variant's)\n"
           "  --fw-version DDDD      firmware version digits after the part number (0102)\n"
           "  --resolution N         nanometres per count (default 5000 = 0.005 mm)\n"
           "  --tx-type N            TPDO1 transmission type, CANopen (default 254)\n"
           "  --cycle MS             data cycle time (default 10 CANopen, 50 J1939)\n"
           "  --pgn N                Y61 data PGN (default 0xFFFF)\n"
           "  --offset N             position offset in counts\n"
           "  --status B[,B,B]       J1939 status bytes\n"
           "  --fault MODE[:N]       none, silent, abort, slow[:ms], drop-stream[:frames],\n"
           "                         drop-download[:segments], flood[:frames per reply]\n"
           "  --wave SHAPE           sine, triangle or constant\n"
           "  --range LOW:HIGH       travel of the magnet in mm (default 10:260)\n"
           "  --period MS            period of the movement (default 10000)\n"
           "  --address-2200         J1939: older firmware, address in 2200h\n"
           "  --streaming            Y64/Y61: stream from power-up without the command\n"
           "  --no-boot-up           CANopen: no boot-up message at power-up\n"
           "  --unlock CODE          the three-character unlock code (default TLV)\n"
           "\n"
           "Numbers are decimal, or hexadecimal with 0x or a trailing h (7Fh). Two sensors\n"
           "of one protocol family at one bit rate need different node IDs or addresses.\n";
}

// A negative node stands for "not given" and falls back to the variant's default node.
int EffectiveNode(const SimSensorConfig& config) {
    return config.node >= 0 ? config.node : VariantDefaultNode(config.variant);
}

std::string DescribeSensor(const SimSensorConfig& config) {
    std::string name = VariantName(config.variant);
    // Only ASCII a-z are raised to upper case; every other character passes unchanged.
    for (char& ch : name) ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
    const int node = EffectiveNode(config);
    const bool canOpen = IsCanOpenVariant(config.variant);
    // For example, node 127 at 250000 bit/s with serial 0x12345 reads "... node 7Fh at 250000
    // bit/s, serial 00012345".
    std::string text = FormatText("%s %s %02Xh at %u bit/s, serial %08X", name.c_str(),
                                  canOpen ? "node" : "address", node, config.bitsPerSecond, config.serial);
    // The fault is appended only when its mode is not kNone.
    if (config.fault.mode != FaultMode::kNone) text += ", fault " + FaultText(config.fault);
    return text;
}

std::string SensorTag(const SimSensorConfig& config) {
    const int node = EffectiveNode(config);
    // The variant name is used as VariantName returns it, without raising its case, followed by
    // '@' and the node in two hex digits; node 171 gives "@AB".
    return FormatText("%s@%02X", VariantName(config.variant), node);
}

}  // namespace trelvin::sim

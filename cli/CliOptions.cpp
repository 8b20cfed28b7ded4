/*
 * Turns the program's argument words into a CliOptions. CLI11 first gathers the flags, the option
 * texts and the positional words. Each option that was given is then checked and converted here,
 * by ParseNumber, ParseBitRate, name lookups or a range check. Finally the first positional word
 * is matched against kCommands, and the words after it are counted against that command's limits.
 * Any failure returns false with a one-line message in error; out is written only on success, and
 * --help or --version succeed without a command. CliUsage holds the help text.
 */
#include "cli/CliOptions.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include <CLI/CLI.hpp>

#include "can/AdapterFactory.h"
#include "can/BaudRate.h"
#include "sensor/ConnectionFactory.h"

namespace trelvin::cli {

namespace {

// Lowers ASCII letters so that "0X1F", "7FH" and "125K" parse like their lower-case forms; the
// unsigned char cast avoids undefined tolower calls for bytes above 127.
std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Every character is checked before strtoull, so its leniencies cannot slip through: leading
// spaces, a sign ("-1" would wrap to the largest value) and a 0x prefix in base 16. Empty text
// fails. errno is cleared so that a value too large for 64 bits (ERANGE) fails, and value is
// written only on success.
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

// minArguments and maxArguments count the words after the command word; form is the usage line
// shown when the count is wrong.
struct CommandName {
    const char* name;
    Command command;
    std::size_t minArguments, maxArguments;
    const char* form;
};
// "write store" and "write erase" take no value: the program puts the fixed
// one itself.
constexpr CommandName kCommands[] = {{"identify", Command::kIdentify, 0, 0, "identify"},
                                     {"read", Command::kRead, 1, 1, "read ITEM"},
                                     {"write", Command::kWrite, 1, 2, "write ITEM [VALUE]"},
                                     {"stream", Command::kStream, 0, 0, "stream"},
                                     {"flash", Command::kFlash, 1, 1, "flash FILE"},
                                     {"test", Command::kTest, 0, 0, "test"},
                                     {"search", Command::kSearch, 0, 0, "search"},
                                     {"detect", Command::kDetect, 0, 0, "detect"}};

}  // namespace

// Examples: "0x7F" and "7Fh" both give 127, and "127" is decimal. "0x" and "h" are too short for
// the hex forms, fall to decimal and fail.
bool ParseNumber(const std::string& text, uint64_t& value) {
    const std::string t = Lower(text);
    if (t.size() > 2 && t[0] == '0' && t[1] == 'x') return ParseDigits(t.substr(2), 16, value);
    if (t.size() > 1 && t.back() == 'h') return ParseDigits(t.substr(0, t.size() - 1), 16, value);
    return ParseDigits(t, 10, value);
}

// A trailing k multiplies by 1000 and m by 1000000, so "500k" gives 500000 and "1M" gives 1000000.
// Zero, results above 1000000 and text such as "1.5m" (the dot is no digit) fail. Whether the rate
// is supported is checked by the caller.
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

// Parsing goes into a local CliOptions, so out keeps its earlier contents whenever false is
// returned.
bool ParseCliOptions(const std::vector<std::string>& args, CliOptions& out, std::string& error) {
    CliOptions o;
    CLI::App app{"trelvin-cli"};
    app.set_help_flag();  // the help text is CliUsage()
    // Words starting with '/' are not read as options, so a file path stays a positional word.
    app.allow_windows_style_options(false);
    std::string adapter, protocol, bitrate, node, interfaceName, samples, interval, target, pgn,
        timeout, report;
    std::vector<std::string> positional;
    // disable_flag_override makes CLI11 refuse a value attached to a flag, such as "--log=false".
    app.add_flag("-h,--help", o.help)->disable_flag_override();
    app.add_flag("--version", o.version)->disable_flag_override();
    app.add_flag("--log", o.log)->disable_flag_override();
    app.add_flag("--json", o.json)->disable_flag_override();
    app.add_flag("--force", o.force)->disable_flag_override();
    app.add_flag("--all-rates", o.allRates)->disable_flag_override();
    // Options are collected as text and converted below; count() tells whether an option was
    // given, even with an empty value such as --interface "".
    CLI::Option* adapterOption = app.add_option("-a,--adapter", adapter);
    CLI::Option* protocolOption = app.add_option("-p,--protocol", protocol);
    CLI::Option* bitrateOption = app.add_option("-b,--bitrate", bitrate);
    CLI::Option* nodeOption = app.add_option("-n,--node", node);
    CLI::Option* interfaceOption = app.add_option("-i,--interface", interfaceName);
    CLI::Option* samplesOption = app.add_option("--samples", samples);
    CLI::Option* intervalOption = app.add_option("--interval", interval);
    CLI::Option* targetOption = app.add_option("--target", target);
    CLI::Option* pgnOption = app.add_option("--pgn", pgn);
    CLI::Option* timeoutOption = app.add_option("--timeout", timeout);
    CLI::Option* reportOption = app.add_option("--report", report);
    // Every remaining word lands here: the command first, then its arguments.
    app.add_option("command", positional);

    // CLI11's parse of a vector takes the words from its back, so the list is handed over in
    // reverse order.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ExtrasError& e) {
        error = e.what();
        const std::string prefix = "The following argument was not expected: ";
        // Example: "The following argument was not expected: --foo" becomes "unknown option
        // '--foo'"; any other wording is kept as CLI11 gave it.
        if (error.rfind(prefix, 0) == 0) error = "unknown option '" + error.substr(prefix.size()) + "'";
        return false;
    } catch (const CLI::ParseError& e) {
        error = e.what();
        return false;
    }

    // Accepts any form ParseNumber reads, up to maximum. Otherwise it sets a message such as
    // "invalid value for --node: '300'" and returns false.
    auto number = [&](const char* name, const std::string& text, uint64_t maximum,
                      uint64_t& value) {
        if (ParseNumber(text, value) && value <= maximum) return true;
        error = std::string("invalid value for ") + name + ": '" + text + "'";
        return false;
    };
    // Scratch value shared by the conversions below; each one overwrites it before use.
    uint64_t n = 0;
    if (adapterOption->count()) {
        int kind = AdapterKindFromName(adapter);
        // A name is tried first; failing that, a number below 4 is taken as the kind itself.
        if (kind < 0 && ParseNumber(adapter, n) && n < 4) kind = static_cast<int>(n);
        if (kind < 0) {
            error = "unknown adapter '" + adapter + "' (systec, peak, nican or socketcan)";
            return false;
        }
        o.adapterKind = kind;
    }
    if (protocolOption->count()) {
        int index = ProtocolIndexFromName(protocol);
        // Same rule as the adapter: a name first, then a number below kProtocolCount.
        if (index < 0 && ParseNumber(protocol, n) && n < kProtocolCount) index = static_cast<int>(n);
        if (index < 0) {
            error = "unknown protocol '" + protocol + "' (q51, y63, y64, y61 or x51)";
            return false;
        }
        o.protocol = index;
    }
    if (bitrateOption->count()) {
        uint32_t bps = 0;
        // Two checks: the text must be a well-formed rate, and BaudCodeFromBitsPerSecond must know
        // it. A result of 0 is treated as unsupported, so "300k" parses but is still refused.
        if (!ParseBitRate(bitrate, bps) || BaudCodeFromBitsPerSecond(bps) == 0) {
            error = "unsupported bit rate '" + bitrate +
                    "' (1M, 800k, 615k, 500k, 250k, 125k, 50k, 20k or 10k)";
            return false;
        }
        o.bitsPerSecond = bps;
    }
    if (interfaceOption->count()) {
        // An empty interface name would otherwise replace the profile's interface with nothing.
        if (interfaceName.empty()) {
            error = "--interface needs an interface name";
            return false;
        }
        o.interfaceName = interfaceName;
    }
    if (nodeOption->count()) {
        // The parser only bounds the node at 255, a single byte.
        if (!number("--node", node, 255, n)) return false;
        o.node = static_cast<uint32_t>(n);
    }
    if (samplesOption->count()) {
        // Zero is refused separately, since the lambda's range starts at 0.
        if (!number("--samples", samples, UINT32_MAX, n)) return false;
        if (n == 0) {
            error = "--samples needs a count of at least 1";
            return false;
        }
        o.samples = n;
    }
    if (intervalOption->count()) {
        // Up to 60000 ms; 0 is allowed and means no pause between samples.
        if (!number("--interval", interval, 60000, n)) return false;
        o.intervalMs = static_cast<uint32_t>(n);
    }
    if (targetOption->count()) {
        if (!number("--target", target, 255, n)) return false;
        o.target = static_cast<uint32_t>(n);
    }
    if (pgnOption->count()) {
        // Bounded to 18 bits (0x3FFFF = 262143).
        if (!number("--pgn", pgn, 0x3FFFF, n)) return false;
        o.pgn = static_cast<uint32_t>(n);
    }
    if (timeoutOption->count()) {
        // At most 604800 s, one week; 0 is refused.
        if (!number("--timeout", timeout, 7 * 24 * 3600, n)) return false;
        if (n == 0) {
            error = "--timeout needs at least 1 second";
            return false;
        }
        o.timeoutSeconds = static_cast<uint32_t>(n);
    }

    if (reportOption->count()) {
        if (report.empty()) {
            error = "--report needs a file name";
            return false;
        }
        o.report = report;
    }

    // This comes after all option checks, so a bad option value fails even when --help or
    // --version is given.
    if (o.help || o.version) {
        out = o;
        return true;
    }
    if (positional.empty()) {
        error = "no command given (identify, read, write, stream, flash or test)";
        return false;
    }
    const CommandName* command = nullptr;
    // The match is exact and case-sensitive, so "Read" is an unknown command.
    for (const CommandName& c : kCommands)
        if (positional[0] == c.name) command = &c;
    if (!command) {
        error = "unknown command '" + positional[0] + "'";
        return false;
    }
    // Example: "write node 5" gives 2 words after the command, within write's 1 to 2. A bare
    // "read" gives 0, below 1, and prints "usage: trelvin-cli [options] read ITEM".
    const std::size_t given = positional.size() - 1;
    if (given < command->minArguments || given > command->maxArguments) {
        error = std::string("usage: trelvin-cli [options] ") + command->form;
        return false;
    }
    o.command = command->command;
    // Only the words after the command word are kept, in order.
    o.arguments.assign(positional.begin() + 1, positional.end());
    out = o;
    return true;
}

// Fixed text, not built from kCommands or the limits above, so commands, option ranges and
// defaults shown here change only when this text is edited.
std::string CliUsage() {
    return R"USAGE(Usage: trelvin-cli [options] COMMAND [ARGUMENTS]
Talks to one position sensor on the CAN bus: identifies it, reads and writes
its parameters, streams its measurements and downloads firmware.

Commands:
  identify              read the sensor's identification (model, serial
                        number, firmware revision and the variant's details)
  read ITEM             read one parameter item (a number 0-24 or a name)
  write ITEM VALUE      write one parameter item; the bit rate item also
                        takes a rate such as 125k; node takes an address of
                        the variant's range (CANopen 1-127, J1939 0-253)
  write store           store the parameters (sends "save", 65766173h)
  write erase           erase the EEPROM (sends "load", 6C6F6164h)
  stream                print position, velocity and status for every sample
                        until --samples are printed or Ctrl-C is pressed
  test                  run the main window's test without a window: the
                        start-up check, Start, every line of the Messages
                        list exactly as the window shows it, then each
                        sample of the stream until --samples are printed or
                        Ctrl-C is pressed (the stream is then stopped as
                        the Stop button stops it)
  flash FILE            send a firmware image (raw bytes, at most 65535) to
                        the sensor's boot loader; progress goes to standard
                        error. A ".MHX" or ".P.S" S-record file is first run
                        through the checksum tool as the firmware dialog does
                        (the "Firmware" settings), and its output is sent.
                        An empty image is refused unless --force is given.
  search                look for the sensor node by node at the bit rate
                        (--bitrate or the profile's) or, with --all-rates,
                        at every rate; progress goes to standard error
  detect                find the sensor's rate and protocol variant from the
                        firmware part number it reports

Options (each one overrides the profile's value, see Settings):
  -a, --adapter KIND    systec, peak, nican or socketcan (or 0-3)
  -p, --protocol VAR    q51, y63, y64, y61 or x51 (or 0-4)
  -b, --bitrate RATE    bus bit rate: 1M, 800k, 615k, 500k, 250k, 125k, 50k,
                        20k or 10k
  -n, --node ID         node ID (CANopen, 1-127) or source address (J1939,
                        0-253); default: the variant's (7Fh, ABh Y63, CBh Y64
                        and Y61)
  -i, --interface NAME  SocketCAN interface
      --samples N       stream, test: stop after N samples
      --interval MS     stream: pause between samples (default 100)
      --target ID       flash: node of the boot loader, 1-127 (default: the
                        node ID for CANopen, 7Fh for J1939)
      --pgn PGN         Y61: the data PGN (default: read from the sensor)
      --force           flash: send an empty image all the same
      --all-rates       search: every rate, 250k first (250k, 500k, 125k,
                        1M, 800k, 50k, 20k, 10k)
      --timeout SEC     end the command after SEC seconds (default: identify,
                        read and write 30, flash 600, stream and test
                        without limit; a stream stops at it as at Ctrl-C)
      --report FILE     test: write the PDF report of the test to FILE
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

Settings: trelvin-cli reads the profile of the desktop program, Trelvin.ini
in $XDG_CONFIG_HOME (~/.config), or the file named by TRELVIN_INI. From the
section "CANSetup": "Interface" (adapter kind, default 1 = peak),
"SocketCanInterface" (default can0), "Protocol" (default 0 = q51),
"BaudRate" (a baud code, default 8 = 500 kbit/s), "NodeID" (0 = the
variant's default; used only with the stored protocol) and "UnlockCode";
for flash the checksum tool's "Firmware" and "Fimrware" keys. The virtual
CAN bus of the stand-in adapter libraries is the folder named by
TRELVIN_VBUS.

JSON output: one object per line, valid UTF-8 (bytes a sensor sends that
are no UTF-8 become U+FFFD). Every command ends with one object:
  ok                 true or false
  error              what failed (only when ok is false)
  abort_code         the SDO abort code the sensor refused with (a number)
  abort_meaning      that code's meaning
  found_address      the address of a J1939 sensor that answered instead
  sensor_state       what an interrupted flash or write node left behind
  adapter            systec, peak, nican or socketcan (identify, test)
  protocol, variant  "CANOpen Protocol (Q51)" and "Q51" (identify, test)
  bitrate            bit rate in bit/s (identify, test; write bitrate)
  node_id            node ID / source address, a number (identify, test;
                     write node)
  serial_number      a number (shown as 8 hex digits in text)
  model, connection, input_voltage, output_type, firmware_revision: texts
  transmission_type, pgn, cycle_time_ms: numbers; min_position_mm,
  max_position_mm, stroke_mm: numbers in mm (identify, test)
  item, name         the item's number and name (read, write)
  value, hex         its value as a number and as 8 hex digits (read, write)
  text               a code item's or the revision's text (read)
  samples            samples printed (stream, test)
  messages           test: the lines of the Messages list, in order
  file, image, bytes, target, sent: the file given, the image sent, its
                     size, the boot-loader node and the bytes sent (flash)
  log                the communications log lines (with --log)
test: the Messages lines are printed as they come (in JSON only in the
final object, with the identification values the test read); then one
object per sample as for stream.
Stream samples: {"sample": n, "position_mm": mm, "velocity_mm_s": mm/s or
null, "status": [status bytes as numbers]}.

Exit status: 0 success, 1 the sensor or the adapter failed (or the output
could not be written), 2 bad command line, 124 the --timeout passed,
130 interrupted.
)USAGE";
}

}  // namespace trelvin::cli

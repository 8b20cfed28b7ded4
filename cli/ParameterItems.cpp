/*
 * Maps parameter items between their names, numbers and a fixed table, and decides per protocol
 * whether an item can be read or written by asking the CANopen or J1939 connection class for the
 * item's object. FindItem matches a name before a number, and both it and ItemByNumber return
 * entries of the same table. CodeText turns a four-byte code into the text the windows show, and
 * ParseItemValue turns command-line text into a value to write, checking items with a fixed value
 * through FixedItemValue before any general parsing.
 */
#include "cli/ParameterItems.h"

#include <cstdlib>

#include "can/BaudRate.h"
#include "cli/CliOptions.h"
#include "sensor/CanOpenConnection.h"
#include "sensor/ConnectionFactory.h"
#include "sensor/J1939Connection.h"

namespace trelvin::cli {

namespace {

// Numbers 5 and 8 have no entry, so FindItem and ItemByNumber answer false or null for them.
constexpr ItemInfo kItems[] = {
    {0, "serial", "serial number", false},
    {1, "revision", "firmware revision", false},
    {2, "bitrate", "bit rate (baud code)", false},
    {3, "node", "node ID / source address", false},
    {4, "resolution", "position resolution", false},
    {6, "data-cycle", "data cycle time (ms)", false},
    {7, "model", "sensor model", true},
    {9, "connection", "sensor connection", true},
    {10, "voltage", "input voltage code", true},
    {11, "output", "output type", true},
    {12, "offset", "position offset (counts)", false},
    {13, "options", "option bits", false},
    {14, "boot-entry", "boot-loader entry", false},
    {15, "cycle-time", "cycle time (ms)", false},
    {16, "store", "store parameters", false},
    {17, "tx-type", "transmission type", false},
    {18, "position", "position (counts)", false},
    {19, "srdo-direction", "SRDO 1 direction", false},
    {20, "srdo-cycle", "SRDO 1 refresh time (ms)", false},
    {21, "pgn", "data PGN", false},
    {22, "min-position", "minimum position (0.1 mm)", false},
    {23, "max-position", "maximum position (0.1 mm)", false},
    {24, "erase", "erase EEPROM", false},
};

// Only these two protocol indices count as CANopen here; every other index takes the J1939 path in
// CanRead and CanWrite.
bool IsCanOpen(int protocol) { return protocol == kProtocolQ51 || protocol == kProtocolX51; }

}  // namespace

const ItemInfo* ItemByNumber(uint32_t item) {
    for (const ItemInfo& info : kItems)
        if (info.item == item) return &info;
    return nullptr;
}

// Names are matched exactly and first, so a name is never read as a number.
bool FindItem(const std::string& text, ItemInfo& out) {
    for (const ItemInfo& info : kItems) {
        if (text == info.name) {
            out = info;
            return true;
        }
    }
    uint64_t n = 0;
    // The limit is checked before the narrowing cast, so a huge number such as 4294967300 cannot
    // wrap around to item 4.
    if (!ParseNumber(text, n) || n > 24) return false;
    if (const ItemInfo* info = ItemByNumber(static_cast<uint32_t>(n))) {
        out = *info;
        return true;
    }
    return false;
}

bool CanRead(int protocol, uint32_t item) {
    // Item 1 is readable on every protocol without any object lookup.
    if (item == 1) return true;
    frames::SdoObject object;
    // The answer is whether the connection class knows an object for the item; the object that is
    // filled in is discarded.
    if (IsCanOpen(protocol)) return CanOpenConnection::ReadObject(item, object);
    return J1939Connection::ReadObject(item, 0x20, object);
}

bool CanWrite(int protocol, uint32_t item) {
    // Item 2 is writable on every protocol without any object lookup.
    if (item == 2) return true;
    frames::SdoObject object;
    if (IsCanOpen(protocol))
        return item == 3 || item == 24 || CanOpenConnection::WriteObject(item, object);
    return J1939Connection::WriteObject(item, 0x20, object);
}

std::string CodeText(uint32_t value) {
    std::string text;
    // At most four bytes, lowest first, stopping at the first NUL; e.g. the bytes 'A', '_', 'B', 0
    // give "A B".
    for (int i = 0; i < 4; ++i) {
        char c = static_cast<char>((value >> (8 * i)) & 0xFF);
        if (c == '\0') break;
        if (c == '_') c = ' ';
        text += c;
    }
    const auto first = text.find_first_not_of(' ');
    // An empty or all-blank code gives an empty text.
    if (first == std::string::npos) return "";
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

bool FixedItemValue(uint32_t item, uint32_t& value) {
    if (item == 16) value = 0x65766173;  // "save"
    else if (item == 24) value = 0x6C6F6164;  // "load"
    else return false;
    return true;
}

bool ParseItemValue(uint32_t item, const std::string& text, uint32_t& value) {
    uint32_t fixed = 0;
    if (FixedItemValue(item, fixed)) {
        uint64_t n = 0;
        // The fixed value must be given as exactly that number; any other number, or a rate, is
        // refused.
        if (!ParseNumber(text, n) || n != fixed) return false;
        value = fixed;
        return true;
    }
    // A rate counts as the bit rate only with a unit letter or at 10000 bit/s and above, so a bare
    // small number such as "3" falls through and is taken as the baud code itself.
    if (item == 2) {
        uint32_t bps = 0;
        if (ParseBitRate(text, bps) && BaudCodeFromBitsPerSecond(bps) != 0 &&
            (text.find_first_of("kKmM") != std::string::npos || bps >= 10000)) {
            value = BaudCodeFromBitsPerSecond(bps);
            return true;
        }
    }
    // A negative number is stored in two's complement, e.g. "-1" gives FFFFFFFFh; magnitudes above
    // 80000000h are refused, so -2147483648 is the lowest value.
    if (!text.empty() && text[0] == '-') {
        uint64_t magnitude = 0;
        if (!ParseNumber(text.substr(1), magnitude) || magnitude > 0x80000000ull) return false;
        value = static_cast<uint32_t>(-static_cast<int64_t>(magnitude));
        return true;
    }
    uint64_t n = 0;
    // Numbers that do not fit in 32 bits are refused rather than truncated.
    if (!ParseNumber(text, n) || n > UINT32_MAX) return false;
    value = static_cast<uint32_t>(n);
    return true;
}

}  // namespace trelvin::cli

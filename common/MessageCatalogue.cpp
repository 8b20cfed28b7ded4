/*
 * Holds the operator texts in a constant table indexed by message number, with nullptr in the
 * slots that have no text. Msg hands back an entry only after HasMsg has checked both the range
 * and the gap, so every caller gets a usable C string. FormatText turns a printf format and its
 * arguments into a std::string, measuring the output once and writing it once. Nothing here
 * changes after start-up, and the functions keep no state of their own.
 */
#include "common/MessageCatalogue.h"

#include <cstdarg>
#include <cstdio>

namespace trelvin {

namespace {

// The operator texts, indexed by their number in the string table (index 0
// and the two numbers without an entry hold nullptr). A carriage return in a
// text is the real character. Entries 110 and 112 end in a double quote that
// belongs to the stored text.
constexpr const char* kTexts[kLastMsgId + 1] = {
    /*   0 */ nullptr,
    /*   1 */ "VKT Trelvin V%d.%02d",
    /*   2 */ "CAN Hardware Interface",
    /*   3 */ "CAN Protocol",
    /*   4 */ "Error loading dynamic library '%s'. Error = %d",
    /*   5 */ "Error loading function '%s' from dynamic library '%s'. Error = %d",
    /*   6 */ "Error initializing Systec USB CAN interface. Error = %d",
    /*   7 */ "Error initializing Phytec USB CAN hardware. Error = %d",
    /*   8 */ "Systec USB CAN Adapter (%d.%02d) (%d.%d.%d)",
    /*   9 */ "Baud Rate",
    /*  10 */ "Node ID",
    /*  11 */ "hexadecimal",
    /*  12 */ "CANOpen Protocol (Q51)",
    /*  13 */ "1 Mbit/sec",
    /*  14 */ "800 kbit/sec",
    /*  15 */ "615 kbit/sec",
    /*  16 */ "500 kbit/sec",
    /*  17 */ "250 kbit/sec",
    /*  18 */ "125 kbit/sec",
    /*  19 */ "50 kbit/sec",
    /*  20 */ "20 kbit/sec",
    /*  21 */ "10 kbit/sec",
    /*  22 */ "Error setting Systec USB CAN baud rate to %04Xh. Error = %d",
    /*  23 */ "Start",
    /*  24 */ "Search For Sensor...",
    /*  25 */ "Stop",
    /*  26 */ "Messages",
    /*  27 */ "Communications Log",
    /*  28 */ "Unable to create communications thread. Error = %d",
    /*  29 */ "Sensor Test Timestamp : %s",
    /*  30 */ "CAN Protocol: %s",
    /*  31 */ "Baud Rate: %s",
    /*  32 */ "An entry is required in the highlighted field!",
    /*  33 */ "The address (%02Xh) is out of the allowable range of %02Xh to %02Xh",
    /*  34 */ "Node ID: %02Xh",
    /*  35 */ "Attempting communications with sensor",
    /*  36 */ "Warning from Systec USB CAN interface: %02Xh",
    /*  37 */ "Error from USB CAN interface: %02Xh",
    /*  38 */ "Unable to read serial number",
    /*  39 */ "Sensor Serial Number: %08X",
    /*  40 */ "Sensor Firmware Revision: %s",
    /*  41 */ "Unable to read firmware revision",
    /*  42 */ "Success",
    /*  43 */ "Starting sensor data stream",
    /*  44 */ "Unable to start sensor data stream",
    /*  45 */ "Streaming sensor data, click Stop to end",
    /*  46 */ "Unable to stop sensor data stream",
    /*  47 */ "Error encountered during sensor data stream",
    /*  48 */ "Sensor data stream ended",
    /*  49 */ "Position (mm)",
    /*  50 */ "Velocity (mm/sec)",
    /*  51 */ "Graph Channel",
    /*  52 */ "Position",
    /*  53 */ "Velocity",
    /*  54 */ "Data Point",
    /*  55 */ "Modify Parameters...",
    /*  56 */ "Ensure that you have installed the Systec USB CAN drivers from the CD that can with the Systec USB CAN module!",
    /*  57 */ "Ensure that the Systec USB CAN module is attached to a USB port, and that no other programs are running which use the Systec USB CAN module!",
    /*  58 */ "Close",
    /*  59 */ "All Baud Rates",
    /*  60 */ "Start Search",
    /*  61 */ "Stop Search",
    /*  62 */ "Search Baud Rate",
    /*  63 */ "Unable to find a sensor on the CANBus network",
    /*  64 */ "Sensor found at baud rate %s, node ID %02Xh",
    /*  65 */ "Searching baud rate %s...",
    /*  66 */ "Sensor search aborted",
    /*  67 */ "Status Bits",
    /*  68 */ "Write",
    /*  69 */ "Unable to write node ID to sensor",
    /*  70 */ "Unable to write baud rate to sensor",
    /*  71 */ "Parameters written to the sensor successfully. In order for the changed parameters to take effect, the power to the sensor should be cycled and this software package restarted!",
    /*  72 */ "Setup Graph...",
    /*  73 */ "Reset Graph",
    /*  74 */ "The entry in the highlighted field is invalid!",
    /*  75 */ "Autoscale Y-Axis",
    /*  76 */ "Y-Axis Maximum",
    /*  77 */ "Y-Axis Minimum",
    /*  78 */ "Buffer Size",
    /*  79 */ "OK",
    /*  80 */ "Cancel",
    /*  81 */ "J1939 Y64 Version",
    /*  82 */ "The driver of the Systec USB CAN adapter is an old version (%d). The driver will be updated, and the application will restart.",
    /*  83 */ "Error in CopyFile, source: '%s', destination: '%s'. Error = %d",
    /*  84 */ "Print...",
    /*  85 */ "VKT CANBus Functional Verification Results.txt",
    /*  86 */ "Unable to open file '%s'. Error = %d",
    /*  87 */ "Error from operating system executing file '%s'. Error = %d",
    /*  88 */ "J1939 Y63 Version",
    /*  89 */ "Sensor Model: %s",
    /*  90 */ nullptr,
    /*  91 */ "Sensor Connection: %s",
    /*  92 */ "Sensor Input Voltage Code: %s",
    /*  93 */ "Sensor Output Type: %s",
    /*  94 */ "Unable to read sensor model",
    /*  95 */ "Unable to read sensor length",
    /*  96 */ "Unable to read sensor connection type",
    /*  97 */ "Unable to read sensor input voltage specifier",
    /*  98 */ "Unable to read sensor output style",
    /*  99 */ "Help...",
    /* 100 */ nullptr,
    /* 101 */ "Export Graph Data...",
    /* 102 */ "CSV Files (*.csv)|*.csv|All Files (*.*)|*.*||",
    /* 103 */ "Error opening file '%s'. Error = %d",
    /* 104 */ "PEAK USB CAN Adapter",
    /* 105 */ "The application must close to finish this action.",
    /* 106 */ "USB Device Error",
    /* 107 */ "Firmware Download Was Successful.",
    /* 108 */ "Firmware Download Was Unsuccessful.",
    /* 109 */ "The selected filename to download cannot have spaces. This also include the files path. If the path has spaces then move the file into a folder without spaces in the name. If the file has spaces in the name then rename the file without spaces.",
    /* 110 */ "BIN Files (*.bin)|*.bin|S Files (*.s)|*.s|All Files (*.*)|*.*||\"",
    /* 111 */ "Error opening file '%s', error = %d.",
    /* 112 */ "Error shell executing file '%s'. Error = %d\"",
    /* 113 */ "J1939 Y61 Version",
    /* 114 */ "CANOpen Safety (X51)",
};

}  // namespace

// Returns the empty string rather than nullptr for 0, 90, 100 and anything outside 1-114, so the
// result can go straight into a stream or a format call; Msg(1) returns "VKT Trelvin V%d.%02d"
// still unformatted.
const char* Msg(int id) {
    if (!HasMsg(id)) return "";
    return kTexts[id];
}

// The range test comes first and short-circuits, so kTexts is never indexed with a negative number
// or past 114; a slot holding nullptr then reports false.
bool HasMsg(int id) { return id >= kFirstMsgId && id <= kLastMsgId && kTexts[id] != nullptr; }

// Works in two passes: vsnprintf with a null buffer and size 0 only returns the length the output
// needs, without the terminating null, and the second call writes the text. For "Node ID: %02Xh"
// with 10, the size is 12 and the result is "Node ID: 0Ah".
std::string FormatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    // A va_list is consumed by use, so the measuring pass works on a copy and the original stays
    // fresh for the writing pass.
    va_copy(copy, args);
    const int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    // A negative size (an encoding error) or an empty output returns the empty string; va_end
    // still runs below.
    if (size > 0) {
        out.resize(static_cast<size_t>(size));
        // The buffer length passed is size + 1 so the terminating null lands on the slot
        // std::string keeps past its last character; with size alone, the last character of the
        // text would be cut off.
        std::vsnprintf(out.data(), out.size() + 1, format, args);
    }
    va_end(args);
    return out;
}

}  // namespace trelvin

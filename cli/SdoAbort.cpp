/*
 * Finds the most recent SDO abort among communications-log lines and gives the meaning of its
 * code. Lines are scanned newest first; each is parsed as a received standard frame, and the first
 * frame from an SDO server identifier decides the outcome, yielding an abort only when its command
 * byte marks one. Any other reply from that range ends the search with no abort, even when an
 * older abort lies further back. Meanings come from a fixed table searched in order, with a
 * fallback text for codes it lacks.
 */
#include "cli/SdoAbort.h"

#include <cstdio>

namespace trelvin::cli {

namespace {

// One abort code with its meaning.
struct AbortText {
    uint32_t code;
    const char* meaning;
};

// The abort codes of the CANopen application layer.
constexpr AbortText kAbortTexts[] = {
    {0x05030000, "Toggle bit not alternated"},
    {0x05040000, "SDO protocol timed out"},
    {0x05040001, "Client/server command specifier not valid or unknown"},
    {0x05040002, "Invalid block size"},
    {0x05040003, "Invalid sequence number"},
    {0x05040004, "CRC error"},
    {0x05040005, "Out of memory"},
    {0x06010000, "Unsupported access to an object"},
    {0x06010001, "Attempt to read a write only object"},
    {0x06010002, "Attempt to write a read only object"},
    {0x06020000, "Object does not exist in the object dictionary"},
    {0x06040041, "Object cannot be mapped to the PDO"},
    {0x06040042, "The number and length of the objects to be mapped would exceed PDO length"},
    {0x06040043, "General parameter incompatibility reason"},
    {0x06040047, "General internal incompatibility in the device"},
    {0x06060000, "Access failed due to a hardware error"},
    {0x06070010, "Data type does not match, length of service parameter does not match"},
    {0x06070012, "Data type does not match, length of service parameter too high"},
    {0x06070013, "Data type does not match, length of service parameter too low"},
    {0x06090011, "Sub-index does not exist"},
    {0x06090030, "Invalid value for parameter"},
    {0x06090031, "Value of parameter written too high"},
    {0x06090032, "Value of parameter written too low"},
    {0x06090036, "Maximum value is less than minimum value"},
    {0x060A0023, "Resource not available: SDO connection"},
    {0x08000000, "General error"},
    {0x08000020, "Data cannot be transferred or stored to the application"},
    {0x08000021,
     "Data cannot be transferred or stored to the application because of local control"},
    {0x08000022,
     "Data cannot be transferred or stored to the application because of the present device state"},
    {0x08000023, "Object dictionary dynamic generation fails or no object dictionary is present"},
    {0x08000024, "No data available"},
};

// "RX<-ID:000005FFh,L=8,[80][00][20][00][21][00][00][08]": identifier and
// data bytes of a received standard frame.
bool ParseReceiveLine(const std::string& line, uint32_t& identifier, uint8_t data[8], int& length) {
    // Identifier and length are read first; %n records where the data bytes begin.
    unsigned id = 0;
    int len = 0, consumed = 0;
    // %n does not count toward the return value of 2, so a zero offset shows that the text stopped
    // matching before the comma after the length.
    if (std::sscanf(line.c_str(), "RX<-ID:%8Xh,L=%d,%n", &id, &len, &consumed) != 2 || consumed == 0)
        return false;
    // A standard CAN frame carries at most 8 data bytes, which is also the size of `data`.
    if (len < 0 || len > 8) return false;
    const char* p = line.c_str() + consumed;
    if (*p == 'R' || *p == 'E') return false;  // remote or extended: no SDO reply
    for (int i = 0; i < len; ++i) {
        unsigned byte = 0;
        int n = 0;
        // Each byte must be exactly four characters, "[XX]", so a short form such as "[5]" rejects
        // the whole line.
        if (std::sscanf(p, "[%2X]%n", &byte, &n) != 1 || n != 4) return false;
        data[i] = static_cast<uint8_t>(byte);
        p += n;
    }
    // The outputs are written only once the whole line has parsed.
    identifier = id;
    length = len;
    return true;
}

}  // namespace

bool FindSdoAbort(const std::vector<std::string>& logLines, SdoAbort& abort) {
    // Newest first, so the server's latest reply is found before any older ones.
    for (auto it = logLines.rbegin(); it != logLines.rend(); ++it) {
        uint32_t id = 0;
        uint8_t data[8] = {};
        int length = 0;
        if (!ParseReceiveLine(*it, id, data, length)) continue;
        // Frames from outside the SDO server range, and empty frames, are skipped and the scan
        // continues.
        if (id < 0x581 || id > 0x5FF || length < 1) continue;
        // The server's last reply decides: an abort only when it is one.
        if (data[0] != 0x80 || length < 8) return false;
        // Index and code are little-endian; the example frame [80][00][20][00][21][00][00][08]
        // gives index 2000h, sub-index 0 and code 08000021h.
        abort.index = static_cast<uint16_t>(data[1] | data[2] << 8);
        abort.sub = data[3];
        abort.code = static_cast<uint32_t>(data[4]) | static_cast<uint32_t>(data[5]) << 8 |
                     static_cast<uint32_t>(data[6]) << 16 | static_cast<uint32_t>(data[7]) << 24;
        return true;
    }
    return false;
}

const char* SdoAbortMeaning(uint32_t code) {
    for (const AbortText& t : kAbortTexts)
        if (t.code == code) return t.meaning;
    // Codes missing from the table get this fixed text, never null.
    return "unknown abort code";
}

}  // namespace trelvin::cli

#pragma once

#include <cstddef>
#include <cstdint>

namespace trelvin::romtally {

// Record type codes, in the order the type digits 0, 1, 2, 3, 5, 7, 8, 9 run.
enum RecordType : int {
    kS0 = 0,
    kS1 = 1,
    kS2 = 2,
    kS3 = 3,
    kS5 = 4,
    kS7 = 5,
    kS8 = 6,
    kS9 = 7,
};

inline bool IsDataRecord(int type) { return type == kS1 || type == kS2 || type == kS3; }
inline bool IsTermination(int type) { return type == kS7 || type == kS8 || type == kS9; }

// The -s/-v option: the S1 data bytes at address .. address + 3 are replaced
// by the bytes of value, least significant byte first.
struct Modification {
    bool enabled = false;
    uint32_t address = 0;
    uint32_t value = 0;
};

struct Record {
    int type = 0;
    uint32_t address = 0;  // meaningless for S0
    uint8_t length = 0;    // data bytes
    uint8_t checksum = 0;  // as stored, or as rewritten after a modification
    bool modified = false;
    uint8_t data[255];
};

// Parses one line (without its line end). Returns false for an invalid
// record: no "S", an unknown type digit, a count too small for the address
// and checksum bytes, a line that ends before the count says, or a wrong
// checksum. Nothing past line[size - 1] is read. A character that is not a
// hex digit throws the "Illegal character" ToolError with lineNumber.
//
// With an enabled modification, the line's S1 data digits in the modified
// range and its checksum digits are rewritten in place.
bool ParseRecord(char* line, size_t size, const Modification& mod, long lineNumber, Record& out);

// Type and address of a line that ParseRecord has found valid before (with
// the same modification), without reading the rest again.
void ReadRecordHead(const char* line, Record& out);

}  // namespace trelvin::romtally

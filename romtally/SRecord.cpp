#include "romtally/SRecord.h"

#include <algorithm>
#include <cstring>

#include "romtally/HexValue.h"

namespace trelvin::romtally {
namespace {

// Type code and address bytes of each type digit; -1 for the digits that
// name no type this tool reads.
struct TypeInfo {
    int type;
    unsigned addressBytes;
};

TypeInfo TypeOf(char digit) {
    switch (digit) {
    case '0': return {kS0, 0};  // the address field counts as data
    case '1': return {kS1, 2};
    case '2': return {kS2, 3};
    case '3': return {kS3, 4};
    case '5': return {kS5, 2};
    case '7': return {kS7, 4};
    case '8': return {kS8, 3};
    case '9': return {kS9, 2};
    default: return {-1, 0};
    }
}

}  // namespace

// The fields are read in line order, so the first character that is not a
// hex digit is the one reported; a line that ends early is invalid once the
// pairs it has are read.
bool ParseRecord(char* line, size_t size, const Modification& mod, long lineNumber, Record& out) {
    if (size < 4 || line[0] != 'S') return false;
    const TypeInfo info = TypeOf(line[1]);
    if (info.type < 0) return false;
    out.type = info.type;
    out.modified = false;

    const uint8_t count = ParseHexByte(line + 2, lineNumber);
    const char* const fields = line + 4;            // the address field on
    const size_t pairs = (size - 4) / 2;            // whole pairs after the count
    unsigned sum = count;

    uint32_t address = 0;
    for (unsigned i = 0; i < info.addressBytes; ++i) {
        if (i >= pairs) return false;
        const uint8_t byte = ParseHexByte(fields + 2 * i, lineNumber);
        address = address << 8 | byte;
        sum += byte;
    }
    // The count covers the address bytes and the checksum byte at least.
    if (count < info.addressBytes + 1) return false;
    out.address = address;
    out.length = static_cast<uint8_t>(count - info.addressBytes - 1);

    char* const data = line + 4 + 2 * info.addressBytes;
    const size_t dataPairs = pairs - info.addressBytes;
    const size_t present = std::min<size_t>(out.length, dataPairs);
    // Eight bytes at a time while all is well.
    size_t i = 0;
    while (i + 8 <= present && ParseHexBytes8(data + 2 * i, out.data + i, sum)) i += 8;
    for (; i < present; ++i) {
        out.data[i] = ParseHexByte(data + 2 * i, lineNumber);
        sum += out.data[i];
    }
    if (present < out.length || dataPairs == out.length) return false;  // data or checksum missing

    if (mod.enabled && out.type == kS1) {
        const uint64_t first = mod.address;
        for (unsigned k = 0; k < out.length; ++k) {
            const uint64_t number = uint64_t{address} + k;
            if (number < first || number > first + 3) continue;
            sum -= out.data[k];
            out.data[k] = static_cast<uint8_t>(mod.value >> (8 * (number - first)));
            sum += out.data[k];
            PutHexByte(data + 2 * k, out.data[k]);
            out.modified = true;
        }
    }
    const uint8_t computed = static_cast<uint8_t>(~sum);

    char* const checksum = data + 2 * out.length;
    out.checksum = ParseHexByte(checksum, lineNumber);
    if (out.modified) {
        PutHexByte(checksum, computed);
        out.checksum = computed;
        return true;
    }
    return out.checksum == computed;
}

void ReadRecordHead(const char* line, Record& out) {
    const TypeInfo info = TypeOf(line[1]);
    out.type = info.type;
    out.address = 0;
    for (unsigned i = 0; i < info.addressBytes; ++i)
        out.address = out.address << 8 | ParseHexByte(line + 4 + 2 * i, 0);
}

}  // namespace trelvin::romtally

#include "romtally/SRecord.h"

#include "romtally/HexValue.h"

namespace trelvin::romtally {
namespace {

// Type code and address bytes of each type digit; -1 for the digits that
// name no type this tool reads.
struct TypeInfo {
    int type;
    int addressBytes;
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

bool ParseRecord(char* line, size_t size, const Modification& mod, int lineNumber, Record& out) {
    if (size < 2 || line[0] != 'S') return false;
    const TypeInfo info = TypeOf(line[1]);
    if (info.type < 0) return false;
    out.type = info.type;
    out.modified = false;

    size_t pos = 2;
    // Reads the next byte, or reports that the line has ended.
    auto next = [&](uint8_t& byte) {
        if (size - pos < 2) return false;
        byte = ParseHexByte(line + pos, lineNumber);
        pos += 2;
        return true;
    };

    uint8_t count = 0;
    if (!next(count)) return false;
    unsigned sum = count;
    unsigned remaining = count;

    uint32_t address = 0;
    for (int i = 0; i < info.addressBytes; ++i) {
        uint8_t byte = 0;
        if (!next(byte)) return false;
        address = address << 8 | byte;
        sum += byte;
    }
    // The count covers the address bytes and the checksum byte at least.
    if (remaining < static_cast<unsigned>(info.addressBytes) + 1) return false;
    remaining -= static_cast<unsigned>(info.addressBytes);
    out.address = address;
    out.length = static_cast<uint8_t>(remaining - 1);

    const size_t dataPos = pos;
    for (unsigned i = 0; i < out.length; ++i) {
        if (!next(out.data[i])) return false;
    }

    if (mod.enabled && out.type == kS1) {
        const uint64_t first = mod.address;
        for (unsigned i = 0; i < out.length; ++i) {
            const uint64_t number = uint64_t{address} + i;
            if (number < first || number > first + 3) continue;
            out.data[i] = static_cast<uint8_t>(mod.value >> (8 * (number - first)));
            PutHexByte(line + dataPos + 2 * i, out.data[i]);
            out.modified = true;
        }
    }
    for (unsigned i = 0; i < out.length; ++i) sum += out.data[i];
    const uint8_t computed = static_cast<uint8_t>(~sum);

    const size_t checksumPos = pos;
    if (!next(out.checksum)) return false;
    if (out.modified) {
        PutHexByte(line + checksumPos, computed);
        out.checksum = computed;
        return true;
    }
    return out.checksum == computed;
}

}  // namespace trelvin::romtally

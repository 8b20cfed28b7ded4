#include "romtally/ChecksumRun.h"

#include <charconv>

#include "romtally/HexValue.h"
#include "romtally/SRecord.h"

namespace trelvin::romtally {

void ChecksumRun::InvalidLine(const Line& line) const {
    std::string text = Format("Error in S-Record line %ld:\n", reader_.LineNumber());
    text.append(line.View());
    text += '\n';
    throw ToolError(text);
}

// Files with much data outside the range give one warning per line, so this
// one is put together without printf.
void ChecksumRun::OutOfRange(const Line& line) {
    char number[24];
    const char* end = std::to_chars(number, number + sizeof number, reader_.LineNumber()).ptr;
    console_.Out({"Warning: Address out of range in line ", {number, static_cast<size_t>(end - number)},
                  " (ignored):\n", line.View(), "\n"});
}

void ChecksumRun::FirstPass(MemoryImage& image) {
    bool found = false;
    Line line;
    Record record;
    while (reader_.Next(line)) {
        if (line.size == 0 || line.text[0] != 'S') continue;
        if (line.tooLong ||
            !ParseRecord(line.text, line.size, options_.modification, reader_.LineNumber(), record))
            InvalidLine(line);
        modified_ |= record.modified;
        if (!IsDataRecord(record.type) || !range_.Contains(record.address)) continue;
        image.Place(static_cast<size_t>(2 * (record.address - range_.start)), record.data, record.length);
        found = true;
    }
    if (!found) console_.Out("Warning: No data found in specified unbanked area!\n");
}

void ChecksumRun::SecondPass(uint16_t checksum, RecordWriter& writer) {
    reader_.Rewind();
    Line line;
    Record record;
    bool terminated = false;
    // When the reader goes over the bytes of the first pass again, every line
    // that begins with "S" was a valid record there (and any modification is
    // made in it already): only its type and address are needed now.
    const bool replay = reader_.Replays();
    while (reader_.Next(line)) {
        if (replay && !line.tooLong && line.size > 0 && line.text[0] == 'S') {
            ReadRecordHead(line.text, record);
        } else if (line.tooLong ||
                   !ParseRecord(line.text, line.size, options_.modification, reader_.LineNumber(), record)) {
            InvalidLine(line);
        } else {
            modified_ |= record.modified;
        }
        if (IsDataRecord(record.type) && !range_.Contains(record.address)) {
            OutOfRange(line);
            continue;
        }
        if (IsTermination(record.type)) {
            terminated = true;
            break;
        }
        writer.Write(line.View(), reader_.LineNumber());
    }
    writer.Write(ChecksumRecordLine(options_.checksumAddress, checksum), reader_.LineNumber());
    if (terminated) writer.Write(line.View(), reader_.LineNumber());
}

}  // namespace trelvin::romtally

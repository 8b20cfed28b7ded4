#include "romtally/ChecksumRun.h"

#include <algorithm>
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
    static constexpr std::string_view kHead = "Warning: Address out of range in line ";
    static constexpr std::string_view kTail = " (ignored):\n";
    char text[kHead.size() + 16 + kTail.size() + LineReader::kLineLimit + 1];
    char* p = std::copy(kHead.begin(), kHead.end(), text);
    p = std::to_chars(p, p + 16, reader_.LineNumber()).ptr;
    p = std::copy(kTail.begin(), kTail.end(), p);
    p = std::copy(line.text, line.text + line.size, p);
    *p++ = '\n';
    console_.Out({text, static_cast<size_t>(p - text)});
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

/*
 * FileSink collects output in a 64 KiB buffer and throws ToolError on any short write or failing
 * close. Its destructor closes silently, so only Close reports a failure at the end. RecordWriter
 * writes each line to any ByteSink as text or raw bytes. ChecksumRecordLine builds the S3 line
 * carrying the checksum.
 */
#include "romtally/RecordWriter.h"

#include <cstring>

#include "romtally/HexValue.h"

namespace trelvin::romtally {

FileSink::FileSink(std::FILE* file, std::string name)
    : file_(file), name_(std::move(name)), buffer_(size_t{1} << 16) {}

FileSink::~FileSink() {
    if (file_) std::fclose(file_);
}

void FileSink::Write(std::string_view bytes) {
    // Flushing first keeps the byte order even when a piece larger than the whole buffer then goes
    // straight to the file.
    if (bytes.size() > buffer_.size() - used_) Flush();
    if (bytes.size() > buffer_.size()) {
        if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) Fail();
        return;
    }
    std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
}

void FileSink::Flush() {
    if (used_ > 0 && std::fwrite(buffer_.data(), 1, used_, file_) != used_) Fail();
    used_ = 0;
}

void FileSink::Close() {
    Flush();
    std::FILE* file = file_;
    // file_ is cleared before fclose, so the destructor never closes it again, even after Fail
    // throws.
    file_ = nullptr;
    if (std::fclose(file) != 0) Fail();
}

void FileSink::Fail() const {
    throw ToolError(Format("Unable to write checksum file: '%s'\n", name_.c_str()));
}

void RecordWriter::Write(std::string_view line, long lineNumber) {
    if (!binary_) {
        sink_.Write(line);
        sink_.Write("\r\n");
        return;
    }
    char out[256];
    size_t n = 0;
    // The type digit becomes its numeric value: "S3" gives byte 3.
    out[n++] = static_cast<char>(line.size() > 1 ? line[1] - '0' : 0);
    for (size_t i = 2; i + 1 < line.size(); i += 2) {
        if (n == sizeof out) {
            sink_.Write({out, n});
            n = 0;
        }
        out[n++] = static_cast<char>(ParseHexByte(line.data() + i, lineNumber));
    }
    sink_.Write({out, n});
}

std::string ChecksumRecordLine(uint32_t address, uint16_t checksum) {
    const uint8_t low = checksum & 0xFF, high = checksum >> 8;
    // The sum covers the count byte 07h, both checksum bytes and the four address bytes. For
    // example, address 0 and checksum 0 give a sum of 7 and the line "S307000000000000F8".
    unsigned sum = 0x07 + low + high;
    for (int shift = 0; shift < 32; shift += 8) sum += (address >> shift) & 0xFF;
    return Format("S307%08X%02X%02X%02X", address, low, high, ~sum & 0xFFu);
}

}  // namespace trelvin::romtally

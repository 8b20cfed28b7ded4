#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace trelvin::romtally {

// Where the output bytes go.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void Write(std::string_view bytes) = 0;
};

class StringSink final : public ByteSink {
public:
    void Write(std::string_view bytes) override { this->bytes.append(bytes); }
    std::string bytes;
};

// A file written through a large buffer. Write and Close throw ToolError
// when the file system refuses the bytes (a full disk, say), so that a
// short file is never taken for a finished one.
class FileSink final : public ByteSink {
public:
    FileSink(std::FILE* file, std::string name);
    ~FileSink();
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;
    void Write(std::string_view bytes) override;
    // Writes what is buffered and closes the file.
    void Close();

private:
    void Flush();
    [[noreturn]] void Fail() const;
    std::FILE* file_;
    std::string name_;
    std::vector<char> buffer_;
    size_t used_ = 0;
};

// Writes records in the output form: the line followed by CR LF, or with -x
// the type digit as one byte followed by one byte per pair of hex digits of
// the line (a single odd digit at the end is dropped).
class RecordWriter {
public:
    RecordWriter(ByteSink& sink, bool binary) : sink_(sink), binary_(binary) {}
    // line is a record line that begins with "S"; lineNumber goes into the
    // hexadecimal error should a pair not be hex digits.
    void Write(std::string_view line, long lineNumber);

private:
    ByteSink& sink_;
    bool binary_;
};

// The line of the S3 record that puts checksum (low byte first) at address.
std::string ChecksumRecordLine(uint32_t address, uint16_t checksum);

}  // namespace trelvin::romtally

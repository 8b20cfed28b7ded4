#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace trelvin::romtally {

// Where the lines come from: the input file, or memory in tests and fuzzing.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to size bytes into buffer; 0 at the end. Throws ToolError on a read
    // error.
    virtual size_t Read(char* buffer, size_t size) = 0;
    // Back to the first byte; throws ToolError when that is not possible.
    virtual void Rewind() = 0;
};

class FileSource final : public ByteSource {
public:
    FileSource(std::FILE* file, std::string name) : file_(file), name_(std::move(name)) {}
    size_t Read(char* buffer, size_t size) override;
    void Rewind() override;

private:
    [[noreturn]] void Fail() const;
    std::FILE* file_;
    std::string name_;
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
    size_t Read(char* buffer, size_t size) override;
    void Rewind() override { pos_ = 0; }

private:
    std::string_view bytes_;
    size_t pos_ = 0;
};

// One line of the input as the reader hands it out. text points into the
// reader's buffer and may be changed in place (the modification option does)
// until the next call to Next.
struct Line {
    char* text = nullptr;
    size_t size = 0;
    bool tooLong = false;  // longer than kLineLimit; text holds its first kLineLimit characters
    std::string_view View() const { return {text, size}; }
};

// Reads the input line by line. A line ends at LF; a CR right before the LF
// belongs to the line end, as in a file read in text mode. A last line
// without its line end is never handed out: reading stops there. Lines longer
// than the line buffer are handed out marked tooLong, however long they are.
//
// The input is either read from a source through a buffer of chunkSize bytes
// (and read from the source again after a rewind), or it lies in memory as a
// whole, and a rewind goes back over the same bytes, with the changes made
// in the lines (Replays()).
class LineReader {
public:
    static constexpr size_t kLineLimit = 599;

    explicit LineReader(ByteSource& source, size_t chunkSize = size_t{1} << 20);
    LineReader(char* bytes, size_t size);

    // The next line, or false when reading stops.
    bool Next(Line& line);
    // Starts again at the first line, with the line counter at 0.
    void Rewind();
    // Whether lines after a rewind are the very bytes handed out before.
    bool Replays() const { return source_ == nullptr; }
    // Lines handed out since the start or the last rewind.
    long LineNumber() const { return lineNumber_; }

private:
    bool Fill();

    ByteSource* source_ = nullptr;
    std::unique_ptr<char[]> chunk_;
    char* data_ = nullptr;
    size_t capacity_ = 0;
    size_t begin_ = 0;    // first unread byte
    size_t end_ = 0;      // one past the last byte read
    size_t scanned_ = 0;  // bytes from begin_ on known to hold no LF
    bool atEnd_ = false;
    long lineNumber_ = 0;  // long: no input is long enough to make it overflow
};

}  // namespace trelvin::romtally

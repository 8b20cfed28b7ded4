#include "romtally/LineReader.h"

#include <algorithm>
#include <cstring>

#include "romtally/HexValue.h"

namespace trelvin::romtally {

size_t FileSource::Read(char* buffer, size_t size) {
    const size_t got = std::fread(buffer, 1, size, file_);
    if (got == 0 && std::ferror(file_)) Fail();
    return got;
}

void FileSource::Rewind() {
    if (std::fseek(file_, 0, SEEK_SET) != 0) Fail();
    std::clearerr(file_);
}

void FileSource::Fail() const {
    throw ToolError(Format("Unable to read S-Record file: '%s'\n", name_.c_str()));
}

size_t MemorySource::Read(char* buffer, size_t size) {
    const size_t n = std::min(size, bytes_.size() - pos_);
    if (n > 0) std::memcpy(buffer, bytes_.data() + pos_, n);
    pos_ += n;
    return n;
}

LineReader::LineReader(ByteSource& source, size_t chunkSize)
    : source_(&source),
      // A chunk always has room for one whole line of the limit, its line
      // end and a little more, so that a line that is too long is seen as
      // such.
      capacity_(std::max(chunkSize, kLineLimit + 8)) {
    chunk_.reset(new char[capacity_]);
    data_ = chunk_.get();
}

LineReader::LineReader(char* bytes, size_t size) : data_(bytes), capacity_(size), end_(size), atEnd_(true) {}

void LineReader::Rewind() {
    lineNumber_ = 0;
    begin_ = scanned_ = 0;
    if (!source_) return;
    source_->Rewind();
    end_ = 0;
    atEnd_ = false;
}

// Makes room and reads more bytes after the unread ones. Returns false at the
// end of the input.
bool LineReader::Fill() {
    if (atEnd_) return false;
    if (begin_ > 0) {
        std::memmove(data_, data_ + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    if (end_ == capacity_) {
        // A line fills the whole buffer: keep its head (enough to show it and
        // to know it is too long) and drop the rest of what was read.
        end_ = kLineLimit + 2;
        scanned_ = end_;
    }
    const size_t got = source_->Read(data_ + end_, capacity_ - end_);
    if (got == 0) {
        atEnd_ = true;
        return false;
    }
    end_ += got;
    return true;
}

bool LineReader::Next(Line& line) {
    for (;;) {
        char* const base = data_;
        const size_t from = begin_ + scanned_;
        auto* lf = from < end_ ? static_cast<char*>(std::memchr(base + from, '\n', end_ - from)) : nullptr;
        if (lf != nullptr) {
            size_t size = static_cast<size_t>(lf - (base + begin_));
            line.text = base + begin_;
            begin_ += size + 1;
            scanned_ = 0;
            if (size > 0 && line.text[size - 1] == '\r') --size;
            line.tooLong = size > kLineLimit;
            line.size = line.tooLong ? kLineLimit : size;
            ++lineNumber_;
            return true;
        }
        scanned_ = end_ - begin_;
        if (!Fill()) {
            // Whatever came after the last line end is dropped. (In memory
            // it stays where it is, for the next round after a rewind.)
            if (source_) begin_ = end_;
            scanned_ = 0;
            return false;
        }
    }
}

}  // namespace trelvin::romtally

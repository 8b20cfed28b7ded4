#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "romtally/LineReader.h"
#include "romtally/MemoryImage.h"
#include "romtally/Options.h"
#include "romtally/RecordWriter.h"

namespace trelvin::romtally {

// Standard output of the tool: progress lines and warnings.
class Console {
public:
    virtual ~Console() = default;
    virtual void Out(std::string_view text) = 0;
    // One message in pieces.
    virtual void Out(std::initializer_list<std::string_view> pieces) {
        for (const std::string_view piece : pieces) Out(piece);
    }
};

// The two passes over the input. Every fault throws ToolError.
class ChecksumRun {
public:
    ChecksumRun(const Options& options, const Range& range, LineReader& reader, Console& console)
        : options_(options), range_(range), reader_(reader), console_(console) {}

    // Lays the data records that start in the range into image (allocated
    // for the range). Empty lines and lines without a leading "S" are passed
    // over; an invalid record ends the run. Warns when no data record was in
    // the range.
    void FirstPass(MemoryImage& image);

    // Reads the input again and writes every record of the range, S0 and S5
    // included, then the checksum record and the termination record if there
    // was one. Every line must be a valid record here; data records out of
    // the range are left out with a warning.
    void SecondPass(uint16_t checksum, RecordWriter& writer);

    // Whether the modification option changed a data byte in either pass.
    bool Modified() const { return modified_; }

private:
    [[noreturn]] void InvalidLine(const Line& line) const;
    void OutOfRange(const Line& line);

    const Options& options_;
    const Range range_;
    LineReader& reader_;
    Console& console_;
    bool modified_ = false;
};

}  // namespace trelvin::romtally

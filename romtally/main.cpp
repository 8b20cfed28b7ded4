// romtally: reads a Motorola S-record file, lays one address range of it
// into an image filled with FFh, computes the image's 16-bit checksum and
// writes the range's records again with an added S3 record that carries the
// checksum, as S-record text (lines ending in CR LF) or, with -x, as raw
// bytes.
//
// Exit code 0 after the usage text and after a successful run, 1 after every
// error. The output is written under a temporary name and renamed when it is
// complete: a failed or interrupted run leaves nothing under the output name
// that was not there before, so a half-written file is never taken for a
// finished one.

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "romtally/ChecksumRun.h"
#include "romtally/HexValue.h"
#include "romtally/LineReader.h"
#include "romtally/MappedFile.h"
#include "romtally/InputFile.h"
#include "romtally/MemoryImage.h"
#include "romtally/Options.h"
#include "romtally/OutputFile.h"
#include "romtally/OutputName.h"
#include "romtally/RecordWriter.h"

namespace trelvin::romtally {
namespace {

constexpr const char* kVersion = "V2.10";

constexpr const char* kUsage =
    "Syntax:\n"
    "   romtally <S-record file> <options>\n\n"
    "Options are...\n\n"
    "    -bm:  Ignore address offsets lower  than m in S-record-file\n"
    "    -em:  Ignore address offsets higher than m in S-record-file\n"
    "  Undefined space is filled with 0xFF\n\n"
    "  various:\n"
    "    -cm:  Address where to put the checksum.\n"
    "          Default is the last word before -em.\n"
    "    -x:   Output is a binary file (default: ASCII)\n"
    "m is an up to eight digit hex value\n\n"
    "Note: The input file must use all 8-bit addresses and\n"
    "      all addresses in the command line are 8-bit!\n\n";

// Standard output through a buffer of its own: a file with many lines
// outside the range warns once a line.
class StdoutConsole final : public Console {
public:
    ~StdoutConsole() override { Flush(); }
    using Console::Out;
    void Out(std::initializer_list<std::string_view> pieces) override {
        size_t total = 0;
        for (const std::string_view piece : pieces) total += piece.size();
        if (total > sizeof buffer_ - used_) Flush();
        if (total > sizeof buffer_) return Console::Out(pieces);
        for (const std::string_view piece : pieces) {
            std::memcpy(buffer_ + used_, piece.data(), piece.size());
            used_ += piece.size();
        }
    }
    void Out(std::string_view text) override {
        if (text.size() > sizeof buffer_ - used_) Flush();
        if (text.size() > sizeof buffer_) {
            std::fwrite(text.data(), 1, text.size(), stdout);
            return;
        }
        std::memcpy(buffer_ + used_, text.data(), text.size());
        used_ += text.size();
    }
    void Flush() {
        std::fwrite(buffer_, 1, used_, stdout);
        used_ = 0;
        std::fflush(stdout);
    }

private:
    char buffer_[1 << 16];
    size_t used_ = 0;
};

int Run(const std::vector<std::string_view>& args) {
    StdoutConsole console;
    console.Out(Format("\nS-Record Checksum Creator                         Version %s", kVersion));
    console.Out("\nFor Freescale DSP56800E architecture\n\n");

    Options options;
    if (ParseCommandLine(args, options) == CommandLine::kUsage) {
        console.Out(kUsage);
        return 0;
    }

    // Anything but a regular file (a folder, a FIFO, a device) is refused
    // with the reason on a line of its own.
    InputFile input;
    std::string reason;
    if (!input.Open(options.inputName, reason))
        throw ToolError(Format("S-Record File missing: '%s'\n'%s': %s\n", options.inputName.c_str(),
                               options.inputName.c_str(), reason.c_str()));
    console.Out(Format("Block granularity is 0x%04lX\n", static_cast<unsigned long>(MemoryImage::kBlockSize)));

    const std::string outputName = OutputFileName(options.inputName, options.binary);
    OutputFile output;
    if (!output.Open(outputName, input.Device(), input.Inode(), reason))
        throw ToolError(Format("Unable to open checksum file: '%s'\n'%s': %s\n", outputName.c_str(),
                               outputName.c_str(), reason.c_str()));
    FileSink sink(output.Release(), outputName);

    const Range range = DeriveRange(options);
    console.Out(Format("Unbanked address range is 0x%04lX-0x%04lX\n", static_cast<unsigned long>(range.start),
                       static_cast<unsigned long>(range.end - 1)));
    MemoryImage image;
    if (!image.Allocate(range.Span()))
        throw ToolError(Format("Not enough memory to hold the entire image: %lu bytes required.\n",
                               static_cast<unsigned long>(range.RequiredBytes())));

    MappedFile mapped(input.Stream());
    FileSource source(input.Stream(), options.inputName);
    LineReader reader = mapped.Mapped() ? LineReader(mapped.Data(), mapped.Size()) : LineReader(source);
    ChecksumRun run(options, range, reader, console);
    const auto checkNotCut = [&] {
        if (mapped.Mapped() && mapped.Cut())
            throw ToolError(Format("S-Record file changed while it was read: '%s'\n", options.inputName.c_str()));
    };
    run.FirstPass(image);
    checkNotCut();
    const uint16_t checksum = image.Checksum();
    console.Out(Format("Checksum is %04X\n", checksum));

    RecordWriter writer(sink, options.binary);
    run.SecondPass(checksum, writer);
    checkNotCut();
    if (options.modification.enabled && run.Modified())
        console.Out("Record for data modification found and changed.\n");
    input.Close();
    sink.Close();
    if (!output.Commit(reason))
        throw ToolError(Format("Unable to write checksum file: '%s'\n'%s': %s\n", outputName.c_str(),
                               outputName.c_str(), reason.c_str()));
    console.Out(Format("Checksum S-record file %s written.\n", outputName.c_str()));
    return 0;
}

}  // namespace
}  // namespace trelvin::romtally

int main(int argc, char** argv) {
    using namespace trelvin::romtally;
    std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    OutputFile::InstallSignalHandlers();
    try {
        const int code = Run(args);
        std::fflush(stdout);
        return code;
    } catch (const ToolError& error) {
        std::fflush(stdout);
        const std::string& text = error.Text();
        std::fwrite(text.data(), 1, text.size(), stderr);
        return 1;
    } catch (const std::bad_alloc&) {
        // Caught here so that the temporary output is removed on the way.
        std::fflush(stdout);
        std::fputs("Out of memory.\n", stderr);
        return 1;
    }
}

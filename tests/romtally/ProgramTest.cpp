// Runs the built romtally: the worked examples byte for byte, and every
// failure with its text, stream and exit code.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/romtally/RunTool.h"
#include "tests/support/TestSupport.h"

namespace trelvin::test {
namespace {

// Runs the built romtally through RunTool and checks what it leaves behind: standard output,
// standard error, exit code and the written _chk file, byte for byte. Each RomtallyProgram test
// gets a fresh TempDir as its working folder, so relative input names and the output files all
// land there. FailureTable makes its own TempDir per row, writes the optional input, runs the
// program and matches the message against the stream named in the row. kBanner is what every run
// prints first, and the stderr rows check that it still starts standard output.
const std::string kBanner =
    "\nS-Record Checksum Creator                         Version V2.10"
    "\nFor Freescale DSP56800E architecture\n\n";

// One S1 record holding bytes 12h 34h at address 0, then an S9 terminator; the worked examples and
// most failure rows use it.
const std::string kFw = "S10500001234B4\nS9030000FC\n";

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// gtest builds a new fixture for each test, so each test has its own dir and Run always executes
// with that folder as the current directory.
class RomtallyProgram : public ::testing::Test {
protected:
    ToolRun Run(const std::vector<std::string>& args) { return RunTool(RomtallyPath(), args, dir.Path()); }
    TempDir dir;
};

// The checksum sums every word of the range 0-FFh, with the gaps counted as FFFFh and the two
// bytes of a word taken low byte first: 255 words of FFFFh plus 3412h give FF3313h, adding the
// high part FFh gives FF3412h, and the complement of 3412h is CBEDh. It lands at FEh, the last
// word before -e, as an S3 record with the bytes EDh CBh, placed before the S9 line.
TEST_F(RomtallyProgram, WorkedExampleText) {
    WriteFile(dir.File("fw.s19"), kFw);
    const ToolRun run = Run({"fw.s19", "-b0", "-eFF"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, kBanner +
                           "Block granularity is 0x0100\n"
                           "Unbanked address range is 0x0000-0x00FF\n"
                           "Checksum is CBED\n"
                           "Checksum S-record file fw_chk.s19 written.\n");
    EXPECT_EQ(ReadFile(dir.File("fw_chk.s19")), "S10500001234B4\r\nS307000000FEEDCB42\r\nS9030000FC\r\n");
}

// With -x each record is written as bytes: the type digit becomes one byte and every following
// pair of digits another, with no line ends, so the three records make 21 bytes and no text file
// is written.
TEST_F(RomtallyProgram, WorkedExampleRawBytes) {
    WriteFile(dir.File("fw.s19"), kFw);
    const ToolRun run = Run({"fw.s19", "-b0", "-eFF", "-x"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("Checksum is CBED\nChecksum S-record file fw_chk.bin written.\n"), std::string::npos);
    EXPECT_EQ(ReadFile(dir.File("fw_chk.bin")),
              std::string("\x01\x05\x00\x00\x12\x34\xB4"
                          "\x03\x07\x00\x00\x00\xFE\xED\xCB\x42"
                          "\x09\x03\x00\x00\xFC",
                          21));
    EXPECT_FALSE(Exists(dir.File("fw_chk.s19")));
}

// A CR before each LF in the input changes nothing in the output.
TEST_F(RomtallyProgram, InputInWindowsLineEndsGivesTheSameOutput) {
    WriteFile(dir.File("fw.s19"), "S10500001234B4\r\nS9030000FC\r\n");
    EXPECT_EQ(Run({"fw.s19", "-b0", "-eFF"}).exitCode, 0);
    EXPECT_EQ(ReadFile(dir.File("fw_chk.s19")), "S10500001234B4\r\nS307000000FEEDCB42\r\nS9030000FC\r\n");
}

// The output name replaces the extension after the last dot with _chk.s19 or _chk.bin and appends
// the suffix when there is none; APP.P.S becomes APP.P_chk.bin, so only the last dot counts.
TEST_F(RomtallyProgram, OutputNames) {
    // A folder with a dot in its name: "/" ends the search for the
    // extension as "\" does.
    std::filesystem::create_directories(dir.File("a.b"));
    WriteFile(dir.File("a.b/fw"), kFw);
    WriteFile(dir.File("APP.P.S"), kFw);
    // An absolute input path shows that the message names the output by the full path and that the
    // file is written next to the input.
    const std::string absolute = dir.File("a.b/fw");

    ToolRun run = Run({absolute, "-b0", "-eFF"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("Checksum S-record file " + absolute + "_chk.s19 written.\n"), std::string::npos);
    EXPECT_TRUE(Exists(absolute + "_chk.s19"));
    EXPECT_FALSE(Exists(dir.File("a_chk.b/fw")));

    EXPECT_EQ(Run({"a.b/fw", "-b0", "-eFF", "-x"}).exitCode, 0);
    EXPECT_TRUE(Exists(dir.File("a.b/fw_chk.bin")));

    // -c3fff sets the checksum address explicitly, here at the last word of the range.
    EXPECT_EQ(Run({"APP.P.S", "-b0000", "-e3fff", "-c3fff", "-x"}).exitCode, 0);
    EXPECT_TRUE(Exists(dir.File("APP.P_chk.bin")));
}

TEST_F(RomtallyProgram, RangeRoundsToPagesAndTheDefaultChecksumAddress) {
    // -b1234 -e5678: range 1200h-56FFh. Data at 56FFh is summed; data at the
    // range end 5700h goes to the spare block and is not.
    WriteFile(dir.File("fw.s19"), "S10556FF0000A5\nS10557000000A3\n");
    ToolRun run = Run({"fw.s19", "-b1234", "-e5678"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("Unbanked address range is 0x1200-0x56FF\n"), std::string::npos);
    // 44FFh words of FFFFh and one of 0000h: 44FEBB01h folds to FFFFh.
    EXPECT_NE(run.out.find("Checksum is 0000\n"), std::string::npos);
    // With no S9 line in the input the checksum record comes last; its address is 5677h, one word
    // before -e5678.
    EXPECT_EQ(ReadFile(dir.File("fw_chk.s19")),
              "S10556FF0000A5\r\nS10557000000A3\r\nS3070000567700002B\r\n");

    // Bytes 00h 0Ah at address 0 make the word 0A00h; 3FFFh words of FFFFh plus it give 3FFECA01h,
    // adding 3FFEh gives 3FFF09FFh, and the complement of 09FFh is F600h, stored at 3FFEh as 00h
    // F6h.
    WriteFile(dir.File("p.s19"), "S1050000000AF0\n");
    run = Run({"p.s19", "-b0", "-e3fff"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("Checksum is F600\n"), std::string::npos);
    EXPECT_EQ(ReadFile(dir.File("p_chk.s19")), "S1050000000AF0\r\nS30700003FFE00F6C5\r\n");
}

// Upper-case -S and -V work: the value goes low byte first into 1000h-1003h, the third to sixth
// bytes of this record, and the record checksum is recomputed to 2Fh; only the rewritten line and
// its CRLF are compared.
TEST_F(RomtallyProgram, ModificationOfS1Data) {
    WriteFile(dir.File("fw.s19"), "S10B0FFE0001020304050607CB\nS9030000FC\n");
    const ToolRun run = Run({"fw.s19", "-b0", "-e1FFF", "-S1000", "-V11223344"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("Record for data modification found and changed.\nChecksum S-record file"),
              std::string::npos);
    const std::string out = ReadFile(dir.File("fw_chk.s19"));
    EXPECT_EQ(out.substr(0, 28), "S10B0FFE00014433221106072F\r\n");
}

// The final S9 line has no newline, so it is not copied and the checksum record ends the file.
TEST_F(RomtallyProgram, LastLineWithoutLineEndIsIgnored) {
    WriteFile(dir.File("fw.s19"), "S10500001234B4\nS9030000FC");
    const ToolRun run = Run({"fw.s19", "-b0", "-eFF"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(ReadFile(dir.File("fw_chk.s19")), "S10500001234B4\r\nS307000000FEEDCB42\r\n");
}

// With no data the range is 256 words of FFFFh: FFFF00h plus FFh folds to FFFFh, whose complement
// is 0000h; the output holds the checksum record and nothing else.
TEST_F(RomtallyProgram, EmptyInputGivesTheChecksumRecordAlone) {
    WriteFile(dir.File("fw.s19"), "");
    const ToolRun run = Run({"fw.s19", "-b0", "-eFF"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("Warning: No data found in specified unbanked area!\nChecksum is 0000\n"), std::string::npos);
    EXPECT_EQ(ReadFile(dir.File("fw_chk.s19")), "S307000000FE0000FA\r\n");
}

// First case: the checksum is printed before the second pass fails on the empty line, the exit
// code is 1 and the partly written output is removed. Second case: the record at 0300h lies
// outside 0-FFh, so it is warned about with its line number and dropped while the S0 header is
// kept.
TEST_F(RomtallyProgram, OutOfRangeRecordsAreWarnedAboutAndLeftOut) {
    WriteFile(dir.File("fw.s19"),
              "S00600004844521B\nS10500001234B4\nS5030003F9\n\n"  // lines 1-4 (4 empty)
              "S9030000FC\n");
    // The empty line 4 is skipped by the first pass and rejected by the second.
    ToolRun run = Run({"fw.s19", "-b0", "-eFF"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.out.find("Checksum is CBED\n"), std::string::npos);
    EXPECT_EQ(run.err, "Error in S-Record line 4:\n\n");
    EXPECT_FALSE(Exists(dir.File("fw_chk.s19"))) << "the partial output must be removed";

    WriteFile(dir.File("fw.s19"),
              "S00600004844521B\nS10500001234B4\nS5030003F9\nS10500101234A4\nS1050020123494\n"
              "S1050030123484\nS1050300AABB92\nS9030000FC\n");
    run = Run({"fw.s19", "-b0", "-eFF"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Checksum is "), std::string::npos);
    EXPECT_NE(run.out.find("Warning: Address out of range in line 7 (ignored):\nS1050300AABB92\n"),
              std::string::npos);
    EXPECT_EQ(ReadFile(dir.File("fw_chk.s19")).find("S1050300AABB92"), std::string::npos);
    EXPECT_NE(ReadFile(dir.File("fw_chk.s19")).find("S00600004844521B\r\n"), std::string::npos);
}

// Every row of the failure table, run through the program: the message, the
// stream it goes to and the exit code; and that a failed run leaves no
// output file behind.
struct FailureRow {
    // Also the gtest name of the row and what PrintTo shows.
    const char* name;
    std::vector<std::string> args;
    std::string input;  // written to fw.s19 unless empty
    // The whole of standard error when onStdout is false; otherwise a text that must appear
    // somewhere in standard output.
    std::string text;
    bool onStdout;  // else standard error
    int exitCode;
};

// Prints just the name, so a failing row is reported by its name rather than by its argument
// vectors.
void PrintTo(const FailureRow& row, std::ostream* os) { *os << row.name; }

class FailureTable : public ::testing::TestWithParam<FailureRow> {};

TEST_P(FailureTable, MessageStreamAndExitCode) {
    const FailureRow& row = GetParam();
    TempDir dir;
    if (!row.input.empty()) WriteFile(dir.File("fw.s19"), row.input);
    // A folder named fw_chk.s19 makes opening the output fail for the one row whose message starts
    // with "Unable to open".
    if (row.text.rfind("Unable to open", 0) == 0) std::filesystem::create_directory(dir.File("fw_chk.s19"));
    const ToolRun run = RunTool(RomtallyPath(), row.args, dir.Path());
    EXPECT_EQ(run.exitCode, row.exitCode);
    if (row.onStdout) {
        EXPECT_EQ(run.err, "");
        EXPECT_NE(run.out.find(row.text), std::string::npos) << run.out;
    } else {
        EXPECT_EQ(run.err, row.text);
        EXPECT_EQ(run.out.find(row.text), std::string::npos);
        EXPECT_EQ(run.out.rfind(kBanner, 0), 0u) << "the banner comes first, always";
        // For the "Unable to open" row the folder itself remains, so only a regular file counts as
        // output left behind.
        EXPECT_FALSE(Exists(dir.File("fw_chk.s19")) && !std::filesystem::is_directory(dir.File("fw_chk.s19")))
            << "no output is left after a failure";
    }
}

// Printed after the banner, with exit code 0, when romtally gets no arguments.
const std::string kUsageText =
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

const std::string kRegion = "You must set memory region!'\n";
const std::string kBoth = "Error in address parameter: Must set -b and -e!'\n";

std::string HexError(int line, const std::string& c) {
    return "\nERROR in line " + std::to_string(line) + ": Illegal character \"" + c +
           "\" in number\nProgram terminated.\n";
}

// The memory figures are twice the word count of the rounded range, computed in 32 bits: -e50000
// ends the range at 50100h words, 655872 bytes; -eFFFFFFFF gives 100000000h words, 8589934592
// bytes; -b2000 -e1000 gives 1100h-2000h, which wraps to FFFFF100h words, 8589926912 bytes. An S9
// line before a data line does not stop reading, and an overlong line is echoed cut to 599
// characters.
INSTANTIATE_TEST_SUITE_P(
    Rows, FailureTable,
    ::testing::Values(
        FailureRow{"NoArgument", {}, "", kBanner + kUsageText, true, 0},
        FailureRow{"FileNameAlone", {"fw.s19"}, kFw, kRegion, false, 1},
        FailureRow{"NeitherBNorE", {"fw.s19", "-x", "-c10"}, kFw, kRegion, false, 1},
        FailureRow{"OnlyB", {"fw.s19", "-b0"}, kFw, kBoth, false, 1},
        FailureRow{"OnlyE", {"fw.s19", "-eFF"}, kFw, kBoth, false, 1},
        FailureRow{"OtherOptionLetter", {"fw.s19", "-b0", "-eFF", "-q7"}, kFw,
                   "Illegal option parameter: -a'7'\n", false, 1},
        FailureRow{"BadHexInOption", {"fw.s19", "-bG0", "-eFF"}, kFw, HexError(0, "G"), false, 1},
        FailureRow{"BadHexInOptionLowerCase", {"fw.s19", "-b0", "-e1x"}, kFw, HexError(0, "X"), false, 1},
        FailureRow{"BadHexInRecord", {"fw.s19", "-b0", "-eFF"}, "S9030000FC\nS1050000123?B4\n",
                   HexError(2, "?"), false, 1},
        FailureRow{"InputMissing", {"missing.s19", "-b0", "-eFF"}, "",
                   "S-Record File missing: 'missing.s19'\n'missing.s19': No such file or directory\n", false, 1},
        FailureRow{"InputIsAFolder", {".", "-b0", "-eFF"}, "", "S-Record File missing: '.'\n'.': Is a directory\n",
                   false, 1},
        FailureRow{"OutputCannotBeOpened", {"fw.s19", "-b0", "-eFF"}, kFw,
                   "Unable to open checksum file: 'fw_chk.s19'\n'fw_chk.s19': Is a directory\n", false, 1},
        FailureRow{"RangeBeyondTheBlockTable", {"fw.s19", "-b0", "-e50000"}, kFw,
                   "Not enough memory to hold the entire image: 655872 bytes required.\n", false, 1},
        FailureRow{"RangeOfAllAddresses", {"fw.s19", "-b0", "-eFFFFFFFF"}, kFw,
                   "Not enough memory to hold the entire image: 8589934592 bytes required.\n", false, 1},
        FailureRow{"BeginAboveEnd", {"fw.s19", "-b2000", "-e1000"}, kFw,
                   "Not enough memory to hold the entire image: 8589926912 bytes required.\n", false, 1},
        FailureRow{"InvalidRecordS4", {"fw.s19", "-b0", "-eFF"}, "S10500001234B4\nS4030000FC\n",
                   "Error in S-Record line 2:\nS4030000FC\n", false, 1},
        FailureRow{"InvalidRecordChecksum", {"fw.s19", "-b0", "-eFF"}, "S10500001234B5\n",
                   "Error in S-Record line 1:\nS10500001234B5\n", false, 1},
        FailureRow{"CountBelowAddressBytes", {"fw.s19", "-b0", "-eFF"}, "S1020000FD\n",
                   "Error in S-Record line 1:\nS1020000FD\n", false, 1},
        FailureRow{"LineLongerThanTheBuffer", {"fw.s19", "-b0", "-eFF"}, "S1" + std::string(2000, 'A') + "\n",
                   "Error in S-Record line 1:\nS1" + std::string(597, 'A') + "\n", false, 1},
        FailureRow{"EmptyLineInSecondPass", {"fw.s19", "-b0", "-eFF"}, "S10500001234B4\n\nS9030000FC\n",
                   "Error in S-Record line 2:\n\n", false, 1},
        FailureRow{"NoDataInRange", {"fw.s19", "-b1000", "-e10FF"}, kFw,
                   "Warning: No data found in specified unbanked area!\nChecksum is 0000\n", true, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trelvin::test

// srec_cat (package srecord) as an independent oracle: random S-record files
// made by srec_cat, with S1, S2 and S3 records inside and outside the range;
// the checksum romtally prints must equal the one computed from srec_cat's
// own FFh-filled binary image of the range, and srec_info must accept the
// text output.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/romtally/RunTool.h"
#include "tests/support/TestSupport.h"

namespace trelvin::test {
namespace {

std::string FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string candidate = dir + "/" + name;
        if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

std::string Hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

// A run of data in word addresses (two bytes per address unit).
struct Chunk {
    uint64_t start;  // word address
    uint64_t words;
    bool Overlaps(uint64_t s, uint64_t n) const { return s < start + words && start < s + n; }
};

class SrecCatOracle : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        srecCat = FindProgram("srec_cat");
        srecInfo = FindProgram("srec_info");
        if (srecCat.empty() || srecInfo.empty()) GTEST_SKIP() << "srec_cat/srec_info not installed (package srecord)";
    }
    ToolRun Srec(const std::string& program, const std::vector<std::string>& args) {
        ToolRun run = RunTool(program, args, dir.Path());
        EXPECT_EQ(run.exitCode, 0) << program << ": " << run.err;
        return run;
    }
    std::string srecCat, srecInfo;
    TempDir dir;
};

TEST_P(SrecCatOracle, ChecksumMatchesSrecCatImage) {
    std::mt19937 rng(static_cast<unsigned>(GetParam()));
    auto pick = [&](uint64_t lo, uint64_t hi) { return std::uniform_int_distribution<uint64_t>(lo, hi)(rng); };

    // The range: low enough for S1 records, or for S2, or high (below 2^31
    // words: srec_cat holds byte addresses in 32 bits).
    const uint64_t tiers[3][2] = {{0, 0x8000}, {0x10000, 0xF00000}, {0x1000000, 0x7FF00000}};
    const auto& tier = tiers[GetParam() % 3];
    const uint64_t base = pick(tier[0], tier[1]);
    const uint32_t begin = static_cast<uint32_t>(base);
    const uint32_t end = static_cast<uint32_t>(base + pick(0x80, 0x6000));
    const uint64_t rangeStart = begin & ~0xFFull, rangeEnd = (end & ~0xFFull) + 0x100;
    const uint32_t checksumAt = end - 1;

    // Chunks inside the range, and before and after it, never overlapping
    // each other or the checksum word.
    std::vector<Chunk> chunks;
    for (int attempt = 0; chunks.size() < 8 && attempt < 200; ++attempt) {
        const uint64_t words = pick(1, 300);
        uint64_t start;
        switch (pick(0, 2)) {
        case 0:
            if (rangeEnd - rangeStart < words) continue;
            start = pick(rangeStart, rangeEnd - words);
            break;
        case 1:
            if (rangeStart < words) continue;
            start = pick(rangeStart >= 0x2000 ? rangeStart - 0x2000 : 0, rangeStart - words);
            break;
        default: start = pick(rangeEnd, rangeEnd + 0x2000); break;
        }
        bool clash = Chunk{checksumAt, 1}.Overlaps(start, words);
        for (const Chunk& c : chunks) clash = clash || c.Overlaps(start, words);
        if (!clash) chunks.push_back({start, words});
    }
    ASSERT_FALSE(chunks.empty());

    // Each chunk becomes records of the smallest type its addresses allow,
    // or a larger one at random, in a random order in the file.
    std::string input = "S00600004844521B\n";
    std::shuffle(chunks.begin(), chunks.end(), rng);
    int kinds[4] = {};
    for (size_t i = 0; i < chunks.size(); ++i) {
        const Chunk& c = chunks[i];
        std::string bytes(2 * c.words, '\0');
        for (char& b : bytes) b = static_cast<char>(pick(0, 255));
        const std::string bin = "chunk" + std::to_string(i) + ".bin", frag = "chunk" + std::to_string(i) + ".s19";
        WriteFile(dir.File(bin), bytes);
        const uint64_t last = c.start + c.words - 1;
        const int minimum = last <= 0xFFFF ? 2 : last <= 0xFFFFFF ? 3 : 4;
        const int addressLength = static_cast<int>(pick(minimum, 4));
        ++kinds[addressLength - 1];
        Srec(srecCat, {bin, "-binary", "-offset", Hex(2 * c.start), "-o", frag, "-motorola", "2",
                       "-address-length=" + std::to_string(addressLength), "-disable=header", "-disable=footer",
                       "-disable=data-count", "-disable=exec-start-address"});
        input += ReadFile(dir.File(frag));
    }
    input += "S9030000FC\n";
    WriteFile(dir.File("in.s19"), input);

    // srec_cat's image of the range: cropped, filled with FFh, from offset 0.
    Srec(srecCat, {"in.s19", "-motorola", "2", "-crop", Hex(2 * rangeStart), Hex(2 * rangeEnd), "-fill", "0xFF",
                   Hex(2 * rangeStart), Hex(2 * rangeEnd), "-offset", "-" + Hex(2 * rangeStart), "-o", "image.bin",
                   "-binary"});
    const std::string image = ReadFile(dir.File("image.bin"));
    ASSERT_EQ(image.size(), 2 * (rangeEnd - rangeStart));
    uint32_t sum = 0;
    for (size_t i = 0; i < image.size(); i += 2)
        sum += static_cast<uint8_t>(image[i]) | static_cast<uint8_t>(image[i + 1]) << 8;
    char expected[32];
    std::snprintf(expected, sizeof expected, "Checksum is %04X\n", static_cast<uint16_t>(~(sum + (sum >> 16))));

    const ToolRun run = RunTool(RomtallyPath(), {"in.s19", "-b" + Hex(begin).substr(2), "-e" + Hex(end).substr(2)},
                                dir.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find(expected), std::string::npos) << run.out << "expected " << expected;

    // srec_info accepts the text output (word addresses, as it was made).
    const ToolRun info = Srec(srecInfo, {"in_chk.s19", "-motorola", "2"});
    EXPECT_EQ(info.err.find("error"), std::string::npos) << info.err;
    RecordProperty("checksum", expected);
    RecordProperty("records_S1_S2_S3", std::to_string(kinds[1]) + "/" + std::to_string(kinds[2]) + "/" +
                                           std::to_string(kinds[3]));
}

INSTANTIATE_TEST_SUITE_P(Seeds, SrecCatOracle, ::testing::Range(1, 9));

}  // namespace
}  // namespace trelvin::test

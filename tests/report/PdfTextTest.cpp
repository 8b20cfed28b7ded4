// Lines made fit for the report's built-in font.
#include <gtest/gtest.h>

#include <string>

#include "report/PdfText.h"

namespace trelvin::report {
namespace {

TEST(PdfTextTest, EveryCharacterBecomesOneByteTheFontCanShow) {
    const std::pair<std::string, std::string> cases[] = {
        {"Serial: 0012ABCD", "Serial: 0012ABCD"},
        {"", ""},
        {"it's", "it\xa9s"},                       // straight quote: quotesingle
        {"`x`", "\xc1x\xc1"},                      // grave accent
        {"a\tb", "a b"},
        {std::string("a\0b", 3), "a?b"},
        {"\x01\x1f\x7f", "???"},
        {"\xc2\x80\xc2\x9f", "??"},                // C1 controls
        {"\xc2\xa3 \xc2\xa5 \xc2\xa7", "\xa3 \xa5 \xa7"},  // pound, yen, section
        {"\xc3\x9f\xc3\xa6\xc3\x86\xc3\xb8", "\xfb\xf1\xe1\xf9"},  // sharp s, ae, AE, o slash
        {"\xc3\xa9\xc3\xa0\xc3\x9c\xc3\xb1", "eaUn"},  // accents go
        {"\xe2\x80\x93\xe2\x80\x94\xe2\x80\xa6", "\xb1\xd0\xbc"},  // en dash, em dash, ellipsis
        {"\xe2\x80\x9cq\xe2\x80\x9d", "\xaaq\xba"},     // curly double quotes
        {"\xe2\x82\xac", "?"},                          // euro: not in the font
        {"\xe6\x97\xa5\xe6\x9c\xac", "??"},             // one '?' per character
        {"\xf0\x9f\x98\x80", "?"},                      // outside the BMP
        {"\xff\xfe", "??"},                             // not UTF-8
        {"\xc3", "?"},                                  // cut sequence
        {"\xc0\xaf", "??"},                             // overlong
        {"\xed\xa0\x80", "???"},                        // surrogate
        {"\xe2\x82", "??"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(ToPdfText(in), out) << testing::PrintToString(in);
    }
}

TEST(PdfTextTest, NoControlOrNulByteSurvivesAnyInput) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    const std::string text = ToPdfText(all + all);
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        EXPECT_TRUE(b >= 0x20 && b != 0x7F) << int(b);
    }
}

}  // namespace
}  // namespace trelvin::report

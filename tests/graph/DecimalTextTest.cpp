/*
 * Checks the two text helpers. TextToDouble keeps only a finite leading decimal number and yields
 * zero for anything else. FormatFixed rounds to a fixed number of decimals the way printf does in
 * the C locale, and neither helper follows a locale that writes a decimal comma.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

#include "ui/DecimalText.h"

namespace trelvin::ui {
namespace {

TEST(DecimalText, ReadsTheLeadingNumberAndZeroForAnythingElse) {
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"12.5", 12.5},      {"  -3.25", -3.25}, {"+7", 7.0},         {"12.5mm", 12.5},
        {".5", 0.5},         {"1e3", 1000.0},    {"0.0", 0.0},        {"", 0.0},
        {"abc", 0.0},        {"-", 0.0},         {"nan", 0.0},        {"inf", 0.0},
        {"-infinity", 0.0},  {"1e999", 0.0},     {"0x10", 0.0},       {"12,5", 12.0},
        {"\t4.000\r", 4.0},  {"--1", 0.0},
    };
    // Cases such as "12,5" and "12.5mm" show that parsing stops at the first character that cannot
    // extend the number and keeps what came before it.
    for (const auto& c : cases) {
        const double value = TextToDouble(c.text);
        // nan, inf, "-infinity" and the overflowing "1e999" must all come back as 0, so each
        // result is first checked to be finite and then checked for its value.
        EXPECT_TRUE(std::isfinite(value)) << c.text;
        EXPECT_DOUBLE_EQ(c.value, value) << '"' << c.text << '"';
    }
}

TEST(DecimalText, FormatsLikePrintfInTheCLocale) {
    const struct {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {12.5, 3, "12.500"},    {0.0, 3, "0.000"},       {-0.0004, 3, "-0.000"},   {12.5, 6, "12.500000"},
        {-3.1415926, 6, "-3.141593"}, {1e20, 3, "100000000000000000000.000"}, {0.0005, 3, "0.001"},
        {std::numeric_limits<double>::infinity(), 6, "inf"},
        {-std::numeric_limits<double>::infinity(), 6, "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), 6, "nan"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.text, FormatFixed(c.value, c.decimals)) << c.value;
    }
}

TEST(DecimalText, IgnoresADecimalCommaLocale) {
    // Passing a null locale only queries the current one, and the returned string can be
    // overwritten by the next setlocale call, so it is copied at once.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous != nullptr ? previous : "C";
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) {
        GTEST_SKIP() << "no German locale installed";
    }
    // A printf-style conversion under this locale would write "12,500", so this result shows the
    // formatter ignores LC_NUMERIC.
    EXPECT_EQ("12.500", FormatFixed(12.5, 3));
    EXPECT_DOUBLE_EQ(12.5, TextToDouble("12.5"));
    // Puts the saved locale back so later tests in the same process run under it again.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

}  // namespace
}  // namespace trelvin::ui

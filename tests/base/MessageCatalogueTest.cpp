/*
 * Checks the numbered message catalogue (Msg, HasMsg) and the printf-style FormatText. Texts
 * quoted elsewhere in the program are matched against their numbers, and every number from
 * kFirstMsgId to kLastMsgId except 90 and 100 must hold its own distinct text. A number outside
 * the table gives an empty text, never a null. The formatting tests fill real catalogue texts with
 * sample values and compare the exact results.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "common/MessageCatalogue.h"

namespace trelvin {
namespace {

// One quotation: a message number and the literal text used where that number is shown.
struct Citation {
    int id;
    const char* text;
};

// Texts as the windows, adapters and reports quote them. Several numbers are
// quoted in more than one place (12, 33, 37, 88, 105, ...); every quotation
// of a number must be the same text, and it must be the catalogue's.
const Citation kCitations[] = {
    {1, "VKT Trelvin V%d.%02d"},
    {2, "CAN Hardware Interface"},
    {4, "Error loading dynamic library '%s'. Error = %d"},
    {8, "Systec USB CAN Adapter (%d.%02d) (%d.%d.%d)"},
    {12, "CANOpen Protocol (Q51)"},
    {12, "CANOpen Protocol (Q51)"},
    {13, "1 Mbit/sec"},
    {15, "615 kbit/sec"},
    {21, "10 kbit/sec"},
    {22, "Error setting Systec USB CAN baud rate to %04Xh. Error = %d"},
    {25, "Stop"},
    {29, "Sensor Test Timestamp : %s"},
    {33, "The address (%02Xh) is out of the allowable range of %02Xh to %02Xh"},
    {33, "The address (%02Xh) is out of the allowable range of %02Xh to %02Xh"},
    {37, "Error from USB CAN interface: %02Xh"},
    {37, "Error from USB CAN interface: %02Xh"},
    {38, "Unable to read serial number"},
    {39, "Sensor Serial Number: %08X"},
    {41, "Unable to read firmware revision"},
    {56,
     "Ensure that you have installed the Systec USB CAN drivers from the CD that can with "
     "the Systec USB CAN module!"},
    {64, "Sensor found at baud rate %s, node ID %02Xh"},
    {65, "Searching baud rate %s..."},
    {71,
     "Parameters written to the sensor successfully. In order for the changed parameters "
     "to take effect, the power to the sensor should be cycled and this software package "
     "restarted!"},
    {73, "Reset Graph"},
    {84, "Print..."},
    {85, "VKT CANBus Functional Verification Results.txt"},
    {88, "J1939 Y63 Version"},
    {88, "J1939 Y63 Version"},
    {94, "Unable to read sensor model"},
    {98, "Unable to read sensor output style"},
    {99, "Help..."},
    {102, "CSV Files (*.csv)|*.csv|All Files (*.*)|*.*||"},
    {105, "The application must close to finish this action."},
    {105, "The application must close to finish this action."},
    {109,
     "The selected filename to download cannot have spaces. This also include the files "
     "path. If the path has spaces then move the file into a folder without spaces in the "
     "name. If the file has spaces in the name then rename the file without spaces."},
    // The stored texts of 110 and 112 end in one more character, a double quote.
    {110, "BIN Files (*.bin)|*.bin|S Files (*.s)|*.s|All Files (*.*)|*.*||\""},
    {111, "Error opening file '%s', error = %d."},
    {112, "Error shell executing file '%s'. Error = %d\""},
    {113, "J1939 Y61 Version"},
    {114, "CANOpen Safety (X51)"},
};

TEST(MessageCatalogue, QuotedTextsMatchTheirNumbers) {
    std::map<int, std::string> seen;
    for (const Citation& c : kCitations) {
        SCOPED_TRACE(c.id);
        // emplace keeps the first text seen for a number. When the number was already there, fresh
        // is false and the stored text must equal this one.
        auto [it, fresh] = seen.emplace(c.id, c.text);
        EXPECT_TRUE(fresh || it->second == c.text) << "two texts quoted as number " << c.id;
        EXPECT_TRUE(HasMsg(c.id));
        // EXPECT_STREQ compares contents, so Msg must return a text equal to the quotation, not
        // the same pointer.
        EXPECT_STREQ(Msg(c.id), c.text);
    }
}

TEST(MessageCatalogue, EveryNumberHasOneDistinctTextExceptTheUnusedOnes) {
    std::map<std::string, int> owner;
    for (int id = kFirstMsgId; id <= kLastMsgId; ++id) {
        SCOPED_TRACE(id);
        // 90 and 100 are the only gaps in the range. For them Msg returns "" rather than null,
        // which EXPECT_STREQ would treat as different.
        if (id == 90 || id == 100) {
            EXPECT_FALSE(HasMsg(id));
            EXPECT_STREQ(Msg(id), "");
            continue;
        }
        ASSERT_TRUE(HasMsg(id));
        const std::string text = Msg(id);
        EXPECT_FALSE(text.empty());
        // A shifted or pasted entry would repeat its neighbour's text.
        auto [it, fresh] = owner.emplace(text, id);
        EXPECT_TRUE(fresh) << "same text as number " << it->second;
        // Line breaks are stored as the real character, never as a written escape.
        EXPECT_EQ(text.find("\\r"), std::string::npos);
        // No text may contain a newline character at all.
        EXPECT_EQ(text.find('\n'), std::string::npos);
    }
}

TEST(MessageCatalogue, NumbersOutsideTheTableGiveAnEmptyText) {
    // -1 and 0 lie below the table, and 115 is one past the highest cited number, 114.
    for (int id : {-1, 0, 115, 1000}) {
        EXPECT_FALSE(HasMsg(id)) << id;
        EXPECT_STREQ(Msg(id), "") << id;
    }
}

TEST(MessageCatalogue, FormatsFillInAsTheWindowsShowThem) {
    // "%02d" pads 35 to two digits. A minor version of 5 would read "V2.05".
    EXPECT_EQ(FormatText(Msg(1), 2, 35), "VKT Trelvin V2.35");
    EXPECT_EQ(FormatText(Msg(33), 0x80, 0x01, 0x7F),
              "The address (80h) is out of the allowable range of 01h to 7Fh");
    // "%08X" pads 0xABCDEF to eight upper-case digits: "00ABCDEF".
    EXPECT_EQ(FormatText(Msg(39), 0x00ABCDEFu), "Sensor Serial Number: 00ABCDEF");
    EXPECT_EQ(FormatText(Msg(22), 0x011C, 3),
              "Error setting Systec USB CAN baud rate to 011Ch. Error = 3");
    // A catalogue text can itself be a %s argument: Msg(16) supplies "500 kbit/sec".
    EXPECT_EQ(FormatText(Msg(64), Msg(16), 0x7F),
              "Sensor found at baud rate 500 kbit/sec, node ID 7Fh");
    EXPECT_EQ(FormatText(Msg(8), 3, 11, 2, 5, 7), "Systec USB CAN Adapter (3.11) (2.5.7)");
}

TEST(FormatText, LongAndEmptyResults) {
    // The 5000-character path shows that the result is not cut to any fixed buffer length.
    const std::string longPath(5000, 'x');
    EXPECT_EQ(FormatText(Msg(86), longPath.c_str(), 2),
              "Unable to open file '" + longPath + "'. Error = 2");
    // An empty result comes back as an empty string, not as a failure.
    EXPECT_EQ(FormatText("%s", ""), "");
    // A carriage return in a format passes through as the one character.
    EXPECT_EQ(FormatText("Start \rRemaining Sync Requests: %d", 4),
              std::string("Start ") + '\r' + "Remaining Sync Requests: 4");
}

}  // namespace
}  // namespace trelvin

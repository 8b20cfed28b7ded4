/*
 * Checks how a CAN frame becomes one log line. CanAdapter::FormatFrameLine writes "TX->" for
 * direction 1 and "RX<-" for any other direction. The identifier follows as eight hex digits, then
 * the length clamped to 8, then R and E for the remote and extended flags, then the data bytes in
 * upper-case hex. LogFrame appends those lines to the adapter's log in call order. LogSentFrame
 * shows a sent frame's bytes only when its log flag is 1.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "can/CanAdapter.h"

namespace trelvin {
namespace {

// The bytes fill data from index 0. The length is set on its own, so a case can give a length that
// disagrees with the bytes it supplies.
CanFrame MakeFrame(uint32_t id, uint8_t flags, uint8_t length,
                   std::initializer_list<uint8_t> bytes) {
    CanFrame f;
    f.identifier = id;
    f.flags = flags;
    f.length = length;
    int i = 0;
    for (uint8_t b : bytes) f.data[i++] = b;
    return f;
}

// One named frame, its direction and the exact line it must produce.
struct LineCase {
    const char* name;
    CanFrame frame;
    int direction;
    const char* line;
};

TEST(FrameLogLine, FieldsInTheirFixedOrder) {
    const LineCase cases[] = {
        {"sdo read request", MakeFrame(0x67F, 0, 8, {0x40, 0x01, 0x20, 0, 0, 0, 0, 0}), 1,
         "TX->ID:0000067Fh,L=8,[40][01][20][00][00][00][00][00]"},
        {"length 0", MakeFrame(0x123, 0, 0, {0xAA, 0xBB}), 1, "TX->ID:00000123h,L=0,"},
        {"11-bit id in eight digits", MakeFrame(0x7EA, 0, 1, {0x05}), 0,
         "RX<-ID:000007EAh,L=1,[05]"},
        {"remote", MakeFrame(0x701, CanFrame::kRemote, 1, {0x05}), 0,
         "RX<-ID:00000701h,L=1,R,[05]"},
        {"extended", MakeFrame(0x18FF5380, CanFrame::kExtended, 2, {0xab, 0x0c}), 0,
         "RX<-ID:18FF5380h,L=2,E,[AB][0C]"},
        {"remote before extended",
         MakeFrame(0x1FFFFFFF, CanFrame::kRemote | CanFrame::kExtended, 0, {}), 1,
         "TX->ID:1FFFFFFFh,L=0,R,E,"},
        {"only the first length bytes", MakeFrame(0xABC, 0, 3, {1, 2, 3, 4, 5, 6, 7, 8}), 1,
         "TX->ID:00000ABCh,L=3,[01][02][03]"},
        {"direction 2 is a receive", MakeFrame(0x181, 0, 1, {0xFF}), 2,
         "RX<-ID:00000181h,L=1,[FF]"},
        {"direction -1 is a receive", MakeFrame(0x181, 0, 1, {0xFF}), -1,
         "RX<-ID:00000181h,L=1,[FF]"},
        // A broken driver's length never makes the line read past the eight data bytes.
        {"length 9 clamped", MakeFrame(0x100, 0, 9, {1, 2, 3, 4, 5, 6, 7, 8}), 0,
         "RX<-ID:00000100h,L=8,[01][02][03][04][05][06][07][08]"},
        {"length 255 clamped", MakeFrame(0x100, 0, 255, {1, 2, 3, 4, 5, 6, 7, 8}), 0,
         "RX<-ID:00000100h,L=8,[01][02][03][04][05][06][07][08]"},
    };
    // SCOPED_TRACE tags any failure with the case name, because the expected lines differ only
    // slightly.
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy is needed because the cases are const and the timestamp is set below.
        CanFrame frame = c.frame;
        // A length of 255 clamped to 8 stops at data[7], so these sentinel bytes would appear only
        // if the formatter read past data.
        frame.timestamp = 0xDEADBEEF;  // the bytes after data[] must never show up
        EXPECT_EQ(CanAdapter::FormatFrameLine(&frame, c.direction), c.line);
    }
}

TEST(FrameLogLine, WithoutAFrameOnlyThePrefix) {
    // With no frame only the direction prefix is written. Directions 0, 2 and -1 all give the
    // receive prefix.
    const std::pair<int, const char*> cases[] = {
        {1, "TX->"}, {0, "RX<-"}, {2, "RX<-"}, {-1, "RX<-"}};
    for (const auto& [direction, line] : cases)
        EXPECT_EQ(CanAdapter::FormatFrameLine(nullptr, direction), line) << direction;
}

TEST(FrameLogLine, LogFrameAppendsInOrder) {
    CanAdapter adapter;
    const CanFrame frame = MakeFrame(0x7E5, 0, 2, {0x04, 0x01});
    // A null frame logs the bare prefix between two full lines, and the log keeps the order of the
    // calls.
    adapter.LogFrame(&frame, 1);
    adapter.LogFrame(nullptr, 0);
    adapter.LogFrame(&frame, 0);
    EXPECT_EQ(adapter.GetLog().Snapshot(),
              (std::vector<std::string>{"TX->ID:000007E5h,L=2,[04][01]", "RX<-",
                                        "RX<-ID:000007E5h,L=2,[04][01]"}));
}

// Only log flag 1 shows a sent frame's contents: the unlock frames go out
// with flag 0 and must never reveal their code.
TEST(FrameLogLine, SentFrameHidesItsContentsWithoutTheLogFlag) {
    CanAdapter adapter;
    const CanFrame unlock = MakeFrame(0x67F, 0, 3, {0x54, 0x4C, 0x56});
    // Flags 0 and 2 both replace the bytes with "[RESERVED]", so only the exact value 1 lets the
    // data show.
    for (int flag : {1, 0, 2}) adapter.LogSentFrame(unlock, flag);
    EXPECT_EQ(adapter.GetLog().Snapshot(),
              (std::vector<std::string>{"TX->ID:0000067Fh,L=3,[54][4C][56]", "TX->[RESERVED]",
                                        "TX->[RESERVED]"}));
}

}  // namespace
}  // namespace trelvin

/*
 * Tests the codec that converts between CanFrame and the kernel's can_frame, its error-frame
 * descriptions, and SocketCanLink's bit-rate comparison and interface queries. Most of the file
 * checks acceptance filtering. ComputeAcceptance turns a filter call into register mask and code;
 * KernelFilters turns those into CAN_RAW_FILTER entries; AcceptancePasses then checks what the
 * entries leave open. The helpers Passes, KernelPasses and AdapterPasses model these two stages,
 * and the grid test compares them frame by frame with vbus::AcceptanceMatches, the controller's
 * own register compare.
 */
#include <gtest/gtest.h>
#include <linux/can/error.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "can/SocketCanCodec.h"
#include "can/SocketCanLink.h"
#include "sim/vbus/ControllerRegisters.h"

namespace trelvin {
namespace {

// All eight data bytes are filled (A0h to A7h) whatever the length, so the 8-byte memcmp below
// also checks bytes beyond the length.
CanFrame MakeFrame(uint32_t id, uint8_t flags, uint8_t length) {
    CanFrame f;
    f.identifier = id;
    f.flags = flags;
    f.length = length;
    for (int i = 0; i < 8; ++i) f.data[i] = static_cast<uint8_t>(0xA0 + i);
    return f;
}

// Each case gives a frame, the kernel word and length expected from it, and the frame expected
// when that record is read back.
struct ConversionCase {
    const char* name;
    CanFrame frame;
    canid_t canId;   // the kernel record's identifier word
    uint8_t len;     // the kernel record's length
    CanFrame back;   // the frame read back from that record
};

TEST(SocketCanCodec, ConvertsFramesBothWays) {
    // The cut cases show the identifier masked to its format: 80000FFFh keeps 11 bits, giving
    // 7FFh; E0000001h keeps 29 bits, giving 1. Length 12 comes back as 8 both ways.
    const ConversionCase cases[] = {
        {"standard", MakeFrame(0x67F, 0, 8), 0x67F, 8, MakeFrame(0x67F, 0, 8)},
        {"extended", MakeFrame(0x18FF5301, CanFrame::kExtended, 3),
         0x18FF5301 | CAN_EFF_FLAG, 3, MakeFrame(0x18FF5301, CanFrame::kExtended, 3)},
        {"remote", MakeFrame(0x701, CanFrame::kRemote, 1), 0x701 | CAN_RTR_FLAG, 1,
         MakeFrame(0x701, CanFrame::kRemote, 1)},
        {"remote extended", MakeFrame(0x1FFFFFFF, CanFrame::kRemote | CanFrame::kExtended, 0),
         0x1FFFFFFF | CAN_EFF_FLAG | CAN_RTR_FLAG, 0,
         MakeFrame(0x1FFFFFFF, CanFrame::kRemote | CanFrame::kExtended, 0)},
        // An identifier too wide for its format must not spill into the
        // kernel's flag bits (0x80000000 would turn it into an extended frame).
        {"standard id cut to 11 bits", MakeFrame(0x80000FFF, 0, 2), 0x7FF, 2,
         MakeFrame(0x7FF, 0, 2)},
        {"extended id cut to 29 bits", MakeFrame(0xE0000001, CanFrame::kExtended, 2),
         0x00000001 | CAN_EFF_FLAG, 2, MakeFrame(0x1, CanFrame::kExtended, 2)},
        {"length clamped", MakeFrame(0x100, 0, 12), 0x100, 8, MakeFrame(0x100, 0, 8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The frame goes to the kernel record and back, and the stamp comes only from
        // FromKernelFrame's second argument (1234).
        const can_frame raw = ToKernelFrame(c.frame);
        EXPECT_EQ(raw.can_id, c.canId);
        EXPECT_EQ(raw.len, c.len);
        // The data copy covers all 8 bytes, not only the first length bytes.
        EXPECT_EQ(0, std::memcmp(raw.data, c.frame.data, 8));
        const CanFrame back = FromKernelFrame(raw, 1234);
        EXPECT_EQ(back.identifier, c.back.identifier);
        EXPECT_EQ(back.flags, c.back.flags);
        EXPECT_EQ(back.length, c.back.length);
        EXPECT_EQ(0, std::memcmp(back.data, c.back.data, 8));
        EXPECT_EQ(back.timestamp, 1234u);
    }
}

TEST(SocketCanCodec, ClampsAnOverlongKernelLength) {
    can_frame raw;
    std::memset(&raw, 0, sizeof raw);
    raw.can_id = 0x123;
    // 15 is more than the 8 a classic frame holds, and FromKernelFrame clamps it to 8.
    raw.len = 15;
    EXPECT_EQ(FromKernelFrame(raw, 0).length, 8);
}

// The kernel's CAN_RAW_FILTER rule for one filter entry.
bool Passes(const can_filter& f, canid_t id) { return (id & f.can_mask) == (f.can_id & f.can_mask); }

// Whether any of the kernel's entries passes the frame.
bool KernelPasses(const AcceptanceRegisters& r, const CanFrame& frame) {
    // The kernel word carries CAN_EFF_FLAG and CAN_RTR_FLAG, so filter entries can match on frame
    // format and remote bit as well as the identifier.
    const canid_t id = ToKernelFrame(frame).can_id;
    // Entries are alternatives: any one passing accepts the frame, and an empty list accepts
    // nothing.
    for (const can_filter& f : KernelFilters(r))
        if (Passes(f, id)) return true;
    return false;
}

// What the SocketCAN adapter passes: the kernel's entries, then its own
// check of the data bytes.
bool AdapterPasses(const AcceptanceRegisters& r, const CanFrame& frame) {
    // The kernel entries see only the identifier word, so the data-byte check of AcceptancePasses
    // has to follow them.
    return KernelPasses(r, frame) && AcceptancePasses(r, frame);
}

CanFrame FrameWithData(canid_t kernelId, std::initializer_list<uint8_t> bytes) {
    CanFrame f;
    // Example: 18FF5301h | CAN_EFF_FLAG gives identifier 18FF5301h with kExtended; without the
    // flag only the low 11 bits are kept.
    f.identifier = kernelId & ((kernelId & CAN_EFF_FLAG) ? CAN_EFF_MASK : CAN_SFF_MASK);
    if (kernelId & CAN_EFF_FLAG) f.flags |= CanFrame::kExtended;
    if (kernelId & CAN_RTR_FLAG) f.flags |= CanFrame::kRemote;
    // Length is the byte count with no clamp, so callers pass at most 8 bytes.
    f.length = static_cast<uint8_t>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), f.data);
    return f;
}

TEST(SocketCanCodec, AcceptanceFilterPassesWhatTheRegisterAdaptersPass) {
    struct Case {
        const char* name;
        // extended, a, b, remote and anyRemote are ComputeAcceptance's arguments, in that order.
        int extended;
        uint32_t a, b;
        int remote, anyRemote;
        CanFrame frame;
        bool passes;
    };
    // E and R are short names for the kernel's flag bits, used in the table below.
    const canid_t E = CAN_EFF_FLAG, R = CAN_RTR_FLAG;
    auto F = [](canid_t id, std::initializer_list<uint8_t> bytes = {}) { return FrameWithData(id, bytes); };
    const Case cases[] = {
        // J1939's call opens the registers completely: every extended frame
        // and every standard one (configuration replies, CANopen frames).
        {"j1939 extended data", 1, 0, 0x1FFFFFFF, 0, 1, F(0x18FF5301 | E), true},
        {"j1939 extended remote", 1, 0, 0x1FFFFFFF, 0, 1, F(0x00000000 | E | R), true},
        {"j1939 standard", 1, 0, 0x1FFFFFFF, 0, 1, F(0x5FF, {0x43, 1, 0x20}), true},
        {"j1939 standard remote", 1, 0, 0x1FFFFFFF, 0, 1, F(0x701 | R), true},
        // One standard identifier, data frames only.
        {"exact id", 0, 0x581, 0x581, 0, 0, F(0x581, {1, 2}), true},
        {"other id", 0, 0x581, 0x581, 0, 0, F(0x582), false},
        {"remote refused", 0, 0x581, 0x581, 0, 0, F(0x581 | R), false},
        {"extended refused", 0, 0x581, 0x581, 0, 0, F(0x581 | E), false},
        // Remote flag set: remote frames only.
        {"remote wanted", 0, 0x701, 0x701, 1, 0, F(0x701 | R), true},
        {"data refused", 0, 0x701, 0x701, 1, 0, F(0x701), false},
        {"any remote, remote", 0, 0x701, 0x701, 0, 1, F(0x701 | R), true},
        {"any remote, data", 0, 0x701, 0x701, 0, 1, F(0x701), true},
        // 0x180 and 0x1FF differ in bits 0-6: 0x180-0x1FF pass, nothing else.
        {"range low", 0, 0x180, 0x1FF, 0, 0, F(0x180), true},
        {"range high", 0, 0x180, 0x1FF, 0, 0, F(0x1FF), true},
        {"range outside", 0, 0x180, 0x1FF, 0, 0, F(0x200), false},
        // Standard filters ignore identifier bits beyond 11.
        {"wide standard id", 0, 0xF581, 0xF581, 0, 0, F(0x581), true},
        {"extended exact", 1, 0x18EAFF00, 0x18EAFF00, 0, 0, F(0x18EAFF00 | E), true},
        {"extended other", 1, 0x18EAFF00, 0x18EAFF00, 0, 0, F(0x18EAFF01 | E), false},
        {"extended exact, standard frame", 1, 0x18EAFF00, 0x18EAFF00, 0, 0, F(0x63A | R), false},
        // The registers of an extended filter compare a standard frame's
        // identifier, remote bit and first two data bytes: 0C000ABCh gives
        // code 600055E0h, standard identifier 300h with data 55h E0h.
        {"extended filter, standard frame with its data", 1, 0x0C000ABC, 0x0C000ABC, 0, 0,
         F(0x300, {0x55, 0xE0, 7}), true},
        {"extended filter, standard frame with other data", 1, 0x0C000ABC, 0x0C000ABC, 0, 0,
         F(0x300, {0x54, 0xE0}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds the registers from its call and checks both stages together.
        const AcceptanceRegisters r = ComputeAcceptance(c.extended, c.a, c.b, c.remote, c.anyRemote);
        EXPECT_EQ(AdapterPasses(r, c.frame), c.passes);
    }
}

// Against the stand-in libraries' own controller compare, over a grid of
// calls and frames: the adapter passes exactly what they pass, the kernel's
// entries never refuse a frame they pass, and where no data byte is compared
// the kernel alone decides exactly.
TEST(SocketCanCodec, KernelFiltersAgreeWithTheControllerRegisters) {
    struct Call {
        int extended;
        uint32_t a, b;
        int remote, anyRemote;
    };
    // The calls cover fully open filters, single identifiers, ranges, remote-only filters and both
    // formats.
    const Call calls[] = {
        {1, 0, 0x1FFFFFFF, 0, 1}, {1, 0x18FF5300, 0x18FF53FF, 0, 1}, {1, 0x0C000ABC, 0x0C000ABC, 0, 0},
        {1, 0x18EAFF00, 0x18EAFF00, 1, 0}, {0, 0x581, 0x581, 0, 0}, {0, 0x180, 0x1FF, 0, 1},
        {0, 0x701, 0x701, 1, 0}, {0, 0, 0x7FF, 0, 1}, {1, 0x1FFFFFFF, 0x1FFFFFFF, 0, 0},
    };
    const canid_t E = CAN_EFF_FLAG, R = CAN_RTR_FLAG;
    // The frames cover standard, extended and remote frames with 0 to 3 data bytes, including the
    // 300h frames whose bytes an extended filter compares.
    const CanFrame frames[] = {
        FrameWithData(0x5FF, {0x43, 1, 0x20}), FrameWithData(0x581, {}), FrameWithData(0x581 | R, {}),
        FrameWithData(0x1A5, {1}), FrameWithData(0x300, {0x55, 0xE0}), FrameWithData(0x300, {0x55}),
        FrameWithData(0x63A | R, {}), FrameWithData(0x7FF, {0xFF, 0xFF}),
        FrameWithData(0x18FF5301 | E, {1, 2}), FrameWithData(0x18EAFF00 | E | R, {}),
        FrameWithData(0x0C000ABC | E, {}), FrameWithData(0x581 | E, {}),
        FrameWithData(0x1FFFFFFF | E, {}), FrameWithData(0x1607FFFF | E, {}),
    };
    for (const Call& call : calls) {
        const AcceptanceRegisters r =
            ComputeAcceptance(call.extended, call.a, call.b, call.remote, call.anyRemote);
        for (const CanFrame& frame : frames) {
            SCOPED_TRACE(::testing::Message() << std::hex << "call " << call.a << "/" << call.b
                                              << " ext " << call.extended << ", frame "
                                              << ToKernelFrame(frame).can_id);
            // The register compare is given the frame as the kernel word plus length and data, the
            // form a controller sees.
            vbus::WireFrame wire;
            wire.canId = ToKernelFrame(frame).can_id;
            wire.len = frame.length;
            std::memcpy(wire.data, frame.data, 8);
            const bool registers = vbus::AcceptanceMatches(r.mask, r.code, wire);
            EXPECT_EQ(AcceptancePasses(r, frame), registers);
            EXPECT_EQ(AdapterPasses(r, frame), registers);
            // The kernel entries may let through more than the registers do, because data bytes
            // are checked later, but never less.
            if (registers) {
                EXPECT_TRUE(KernelPasses(r, frame));
            }
            // Mask bits that are 0 are compared, and the low 16 bits cover data bytes, so any
            // clear bit there means data is compared.
            const bool dataCompared = (~r.mask & 0xFFFFu) != 0;
            // Data bytes matter only for standard data frames, so for extended or remote frames,
            // or when no data is compared, the kernel entries alone must match the registers
            // exactly.
            if (!dataCompared || frame.IsExtended() || frame.IsRemote()) {
                EXPECT_EQ(KernelPasses(r, frame), registers);
            }
        }
    }
}

TEST(SocketCanCodec, DescribesErrorFrames) {
    struct Case {
        canid_t classes;
        uint8_t data[8];
        const char* text;
    };
    // Class bits choose the phrases, and the data bytes add details: byte 1 for controller states,
    // bytes 2 and 3 for protocol type and location (shown in hex), byte 0 for the arbitration bit,
    // bytes 6 and 7 for the TX and RX counters. An unknown class prints the whole word in hex.
    const Case cases[] = {
        {CAN_ERR_BUSOFF, {}, "bus-off"},
        {CAN_ERR_ACK, {}, "no ACK on transmission"},
        {CAN_ERR_CRTL, {0, CAN_ERR_CRTL_RX_WARNING | CAN_ERR_CRTL_TX_WARNING},
         "controller problem (RX error warning, TX error warning)"},
        {CAN_ERR_CRTL, {}, "controller problem"},
        {CAN_ERR_PROT | CAN_ERR_BUSERROR, {0, 0, CAN_ERR_PROT_STUFF, CAN_ERR_PROT_LOC_ACK},
         "protocol violation (stuff error) at location 19h; bus error"},
        {CAN_ERR_LOSTARB, {5}, "lost arbitration at bit 5"},
        {CAN_ERR_CRTL | CAN_ERR_CNT, {0, CAN_ERR_CRTL_TX_PASSIVE, 0, 0, 0, 0, 130, 7},
         "controller problem (TX error passive); error counters TX 130, RX 7"},
        {CAN_ERR_RESTARTED, {}, "controller restarted"},
        {0x400, {}, "error frame 00000400h"},
    };
    for (const auto& c : cases) {
        can_frame raw;
        std::memset(&raw, 0, sizeof raw);
        // CAN_ERR_FLAG marks the record as an error frame, with the classes in the low bits.
        raw.can_id = CAN_ERR_FLAG | c.classes;
        raw.len = CAN_ERR_DLC;
        std::memcpy(raw.data, c.data, 8);
        EXPECT_EQ(DescribeErrorFrame(raw), c.text);
    }
    EXPECT_EQ(SocketCanErrorLine("bus-off"), "Error from SocketCAN interface: bus-off");
}

TEST(SocketCanLink, ComparesBitRatesWithinOnePercent) {
    // 615384 and 615000 differ by 384, about 0.06 %, and match; 800000 and 808100 differ by 8100,
    // just over 1 %, and do not.
    EXPECT_TRUE(SameBitrate(500000, 500000));
    EXPECT_TRUE(SameBitrate(615384, 615000));  // what the kernel reports for 615 kbit/s
    EXPECT_FALSE(SameBitrate(500000, 250000));
    EXPECT_FALSE(SameBitrate(800000, 808100));
    EXPECT_FALSE(SameBitrate(0, 0));  // "no rate" never matches
}

TEST(SocketCanLink, QueriesInterfaces) {
    SocketCanLink link;
    SocketCanLinkInfo info;
    // "lo" exists on every Linux host but is not CAN, so it has no bit rate.
    LinkResult result = link.Query("lo", info);
    ASSERT_TRUE(result.Ok()) << result.Text();
    EXPECT_EQ(info.name, "lo");
    EXPECT_GT(info.index, 0);
    EXPECT_FALSE(info.isCan);
    EXPECT_FALSE(info.HasBitRate());

    // A missing name, an empty name and a name longer than IFNAMSIZ all report ENODEV.
    EXPECT_EQ(link.Query("trelvin-none7", info).error, ENODEV);
    EXPECT_EQ(link.Query("", info).error, ENODEV);
    EXPECT_EQ(link.Query("a-name-longer-than-ifnamsiz", info).error, ENODEV);
}

}  // namespace
}  // namespace trelvin

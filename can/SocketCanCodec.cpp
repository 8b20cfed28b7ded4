/*
 * Translates between CanFrame and the kernel's can_frame records in both directions, turns the
 * controller acceptance registers into CAN_RAW_FILTER entries, and renders error frames as text.
 * The register word puts the identifier and remote bit at different positions for extended and
 * standard frames, so KernelFilters builds one filter for each format that can still match.
 * DescribeErrorFrame reads the error classes from can_id and their details from the data bytes,
 * joining the parts with "; ". SocketCanErrorLine then prefixes the result for the log.
 */
#include "can/SocketCanCodec.h"

#include <linux/can/error.h>

#include <cstring>
#include <iterator>

#include "common/MessageCatalogue.h"

namespace trelvin {

can_frame ToKernelFrame(const CanFrame& frame) {
    can_frame raw;
    // Zeroing first means padding, reserved bytes and unused data bytes never carry leftover stack
    // contents into the record.
    std::memset(&raw, 0, sizeof raw);
    // Masking before adding the flag keeps stray high identifier bits from turning into
    // CAN_EFF_FLAG, CAN_RTR_FLAG or CAN_ERR_FLAG.
    if (frame.IsExtended())
        raw.can_id = (frame.identifier & CAN_EFF_MASK) | CAN_EFF_FLAG;
    else
        raw.can_id = frame.identifier & CAN_SFF_MASK;
    if (frame.IsRemote()) raw.can_id |= CAN_RTR_FLAG;
    raw.len = frame.DataLength();
    // All eight bytes are copied whatever the length, so bytes past the length go out as they
    // stand in the frame.
    std::memcpy(raw.data, frame.data, sizeof raw.data);
    return raw;
}

CanFrame FromKernelFrame(const can_frame& raw, uint32_t timestamp) {
    CanFrame frame;
    if (raw.can_id & CAN_EFF_FLAG) {
        frame.identifier = raw.can_id & CAN_EFF_MASK;
        frame.flags |= CanFrame::kExtended;
    } else {
        frame.identifier = raw.can_id & CAN_SFF_MASK;
    }
    if (raw.can_id & CAN_RTR_FLAG) frame.flags |= CanFrame::kRemote;
    // A record whose len exceeds 8 becomes a frame of length 8, so the length never points past
    // the eight data bytes.
    frame.length = raw.len > 8 ? 8 : raw.len;
    std::memcpy(frame.data, raw.data, sizeof frame.data);
    frame.timestamp = timestamp;
    return frame;
}

std::vector<can_filter> KernelFilters(const AcceptanceRegisters& registers) {
    // A mask bit of 1 means "don't care", so the inverted mask holds the bits that are compared.
    const uint32_t compared = ~registers.mask;
    const uint32_t code = registers.code;
    std::vector<can_filter> filters;
    // Extended frames: identifier in bits 3-31, remote bit 2; bits 0 and 1
    // of their word are always 0, so a code of 1 there passes none of them.
    if ((compared & code & 0x3u) == 0) {
        can_filter f;
        // CAN_EFF_FLAG in both mask and id limits this entry to extended frames; shifting by 3
        // moves register bits 3-31 to identifier bits 0-28.
        f.can_mask = CAN_EFF_FLAG | ((compared >> 3) & CAN_EFF_MASK);
        f.can_id = CAN_EFF_FLAG | ((code >> 3) & CAN_EFF_MASK);
        if (compared & 0x4u) {
            f.can_mask |= CAN_RTR_FLAG;
            if (code & 0x4u) f.can_id |= CAN_RTR_FLAG;
        }
        filters.push_back(f);
    }
    // Standard frames: identifier in bits 21-31, remote bit 20; bits 16-19
    // of their word are always 0. Bits 0-15 (the data bytes) are left to
    // AcceptancePasses.
    if ((compared & code & 0x000F0000u) == 0) {
        can_filter f;
        f.can_mask = CAN_EFF_FLAG | ((compared >> 21) & CAN_SFF_MASK);
        f.can_id = (code >> 21) & CAN_SFF_MASK;
        if (compared & 0x00100000u) {
            f.can_mask |= CAN_RTR_FLAG;
            if (code & 0x00100000u) f.can_id |= CAN_RTR_FLAG;
        }
        filters.push_back(f);
    }
    // Clearing id bits outside the mask keeps each entry in the form the kernel's comparison
    // expects.
    for (can_filter& f : filters) f.can_id &= f.can_mask;
    return filters;
}

namespace {

struct BitText {
    uint8_t bit;
    const char* text;
};

// Appends "title (a, b)" for the named bits of `value`; "title" alone when
// no named bit is set.
void AppendDetails(std::string& out, const char* title, uint8_t value, const BitText* table,
                   size_t count) {
    // Joins this part to the earlier ones with "; ", as the add lambda in DescribeErrorFrame does.
    if (!out.empty()) out += "; ";
    out += title;
    std::string details;
    for (size_t i = 0; i < count; ++i) {
        if (!(value & table[i].bit)) continue;
        if (!details.empty()) details += ", ";
        details += table[i].text;
    }
    if (!details.empty()) out += " (" + details + ")";
}

constexpr BitText kControllerBits[] = {
    {CAN_ERR_CRTL_RX_OVERFLOW, "RX buffer overflow"},
    {CAN_ERR_CRTL_TX_OVERFLOW, "TX buffer overflow"},
    {CAN_ERR_CRTL_RX_WARNING, "RX error warning"},
    {CAN_ERR_CRTL_TX_WARNING, "TX error warning"},
    {CAN_ERR_CRTL_RX_PASSIVE, "RX error passive"},
    {CAN_ERR_CRTL_TX_PASSIVE, "TX error passive"},
    {CAN_ERR_CRTL_ACTIVE, "back to error active"},
};

constexpr BitText kProtocolBits[] = {
    {CAN_ERR_PROT_BIT, "bit error"},
    {CAN_ERR_PROT_FORM, "form error"},
    {CAN_ERR_PROT_STUFF, "stuff error"},
    {CAN_ERR_PROT_BIT0, "unable to send dominant bit"},
    {CAN_ERR_PROT_BIT1, "unable to send recessive bit"},
    {CAN_ERR_PROT_OVERLOAD, "bus overload"},
    {CAN_ERR_PROT_ACTIVE, "active error announcement"},
    {CAN_ERR_PROT_TX, "on transmission"},
};

}  // namespace

std::string DescribeErrorFrame(const can_frame& raw) {
    // CAN_ERR_MASK drops CAN_ERR_FLAG, leaving only the error class bits.
    const uint32_t classes = raw.can_id & CAN_ERR_MASK;
    std::string out;
    auto add = [&out](const std::string& text) {
        if (!out.empty()) out += "; ";
        out += text;
    };
    if (classes & CAN_ERR_TX_TIMEOUT) add("TX timeout");
    // A data[0] of 0 means the bit position is unknown.
    if (classes & CAN_ERR_LOSTARB)
        add(raw.data[0] ? FormatText("lost arbitration at bit %u", raw.data[0])
                        : std::string("lost arbitration"));
    if (classes & CAN_ERR_CRTL)
        AppendDetails(out, "controller problem", raw.data[1], kControllerBits,
                      std::size(kControllerBits));
    if (classes & CAN_ERR_PROT) {
        AppendDetails(out, "protocol violation", raw.data[2], kProtocolBits,
                      std::size(kProtocolBits));
        // The location follows the parenthesis of this same part.
        if (raw.data[3]) out += FormatText(" at location %02Xh", raw.data[3]);
    }
    if (classes & CAN_ERR_TRX) add(FormatText("transceiver status %02Xh", raw.data[4]));
    if (classes & CAN_ERR_ACK) add("no ACK on transmission");
    if (classes & CAN_ERR_BUSOFF) add("bus-off");
    if (classes & CAN_ERR_BUSERROR) add("bus error");
    if (classes & CAN_ERR_RESTARTED) add("controller restarted");
    if (classes & CAN_ERR_CNT)
        add(FormatText("error counters TX %u, RX %u", raw.data[6], raw.data[7]));
    // When no class was named, the raw class bits are shown in hex so the line is never empty.
    if (out.empty()) out = FormatText("error frame %08Xh", classes);
    return out;
}

std::string SocketCanErrorLine(const std::string& detail) {
    return "Error from SocketCAN interface: " + detail;
}

}  // namespace trelvin

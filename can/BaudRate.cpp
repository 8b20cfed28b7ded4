/*
 * Looks up the display text, string-table number and bit rate of single-bit baud codes in one
 * table. Every lookup searches that table linearly, so a mask of several rates matches no entry.
 */
#include "can/BaudRate.h"

#include "common/MessageCatalogue.h"

namespace trelvin {

namespace {

struct BaudEntry {
    uint32_t code;
    int messageId;
    uint32_t bps;
};

// 615 kbit/s is the nominal 615.384 kbit/s rate (8 MHz / 13).
constexpr BaudEntry kBauds[] = {
    {kBaud1M, 13, 1000000}, {kBaud800k, 14, 800000}, {kBaud615k, 15, 615000},
    {kBaud500k, 16, 500000}, {kBaud250k, 17, 250000}, {kBaud125k, 18, 125000},
    {kBaud50k, 19, 50000},   {kBaud20k, 20, 20000},   {kBaud10k, 21, 10000},
};

// Linear search: a code such as 3, which combines two rates, finds nothing, and each caller then
// returns its empty result.
const BaudEntry* Find(uint32_t code) {
    for (const auto& e : kBauds)
        if (e.code == code) return &e;
    return nullptr;
}

}  // namespace

const char* BaudCodeText(uint32_t code) {
    const BaudEntry* e = Find(code);
    return e ? Msg(e->messageId) : nullptr;
}

int BaudCodeMessageId(uint32_t code) {
    const BaudEntry* e = Find(code);
    return e ? e->messageId : 0;
}

uint32_t BaudCodeBitsPerSecond(uint32_t code) {
    const BaudEntry* e = Find(code);
    return e ? e->bps : 0;
}

uint32_t BaudCodeFromBitsPerSecond(uint32_t bps) {
    // Exact match only: 615384 gives 0, while 615000 gives kBaud615k.
    for (const auto& e : kBauds)
        if (e.bps == bps) return e.code;
    return 0;
}

}  // namespace trelvin

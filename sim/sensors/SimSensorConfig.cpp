/*
 * Answers every variant question from one table of name, part number and default node, searched in
 * order.
 */
#include "sim/sensors/SimSensorConfig.h"

namespace trelvin::sim {

namespace {

struct VariantInfo {
    SensorVariant variant;
    const char* name;
    uint32_t part;
    uint8_t node;
};

constexpr VariantInfo kVariants[] = {
    {SensorVariant::kQ51, "q51", 731417, 0x7F},
    {SensorVariant::kX51, "x51", 731445, 0x7F},
    {SensorVariant::kY63, "y63", 731438, 0xAB},
    {SensorVariant::kY64, "y64", 731406, 0xCB},
    {SensorVariant::kY61, "y61", 731459, 0xCB},
};

// A variant that is not in the table falls back to the first entry instead of failing.
const VariantInfo& Info(SensorVariant variant) {
    for (const VariantInfo& v : kVariants)
        if (v.variant == variant) return v;
    return kVariants[0];
}

}  // namespace

const char* VariantName(SensorVariant variant) { return Info(variant).name; }

// Folds ASCII letters to lower case before comparing, so "Y63" and "y63" both parse. On failure
// `out` is left unchanged.
bool ParseVariant(const std::string& text, SensorVariant& out) {
    std::string lower;
    for (char c : text) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (const VariantInfo& v : kVariants) {
        if (lower == v.name) {
            out = v.variant;
            return true;
        }
    }
    return false;
}

// Only these two variants count as CANopen; every other variant is treated as J1939, for example
// in the default cycle time.
bool IsCanOpenVariant(SensorVariant variant) {
    return variant == SensorVariant::kQ51 || variant == SensorVariant::kX51;
}

uint32_t VariantPartNumber(SensorVariant variant) { return Info(variant).part; }

uint8_t VariantDefaultNode(SensorVariant variant) { return Info(variant).node; }

}  // namespace trelvin::sim

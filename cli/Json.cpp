/*
 * Hand-built JSON encoding: strings are escaped byte by byte, measurements are printed with three
 * decimals, and an object collects its members as comma-joined text in call order.
 */
#include "cli/Json.h"

#include <cmath>
#include <cstdio>

namespace trelvin::cli {

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    // Bytes are taken as unsigned, so bytes of 80h and above pass through unchanged instead of
    // falling under the control-character test.
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

std::string JsonFixed(double value) {
    // NaN and infinities are no JSON numbers, so they print as null.
    if (!std::isfinite(value)) return "null";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", value);
    return buf;
}

std::string JsonArray(const std::vector<std::string>& elements) {
    std::string out = "[";
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (i) out += ",";
        out += elements[i];
    }
    return out + "]";
}

JsonObject& JsonObject::Raw(const std::string& key, const std::string& json) {
    // A comma goes only between members, never before the first.
    if (!body_.empty()) body_ += ",";
    body_ += JsonString(key) + ":" + json;
    return *this;
}

}  // namespace trelvin::cli

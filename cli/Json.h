#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace trelvin::cli {

// A JSON string literal (quoted, escaped).
std::string JsonString(const std::string& text);
// A JSON number for a measurement: fixed, three decimals ("50.000").
std::string JsonFixed(double value);
// A JSON array of already-encoded elements.
std::string JsonArray(const std::vector<std::string>& elements);

// One JSON object, its members in the order they are added.
class JsonObject {
public:
    JsonObject& Raw(const std::string& key, const std::string& json);
    JsonObject& String(const std::string& key, const std::string& value) {
        return Raw(key, JsonString(value));
    }
    template <typename T, typename = std::enable_if_t<std::is_integral_v<T>>>
    JsonObject& Number(const std::string& key, T value) {
        if constexpr (std::is_same_v<T, bool>)
            return Raw(key, value ? "true" : "false");
        else
            return Raw(key, std::to_string(value));
    }
    JsonObject& Fixed(const std::string& key, double value) { return Raw(key, JsonFixed(value)); }
    JsonObject& Bool(const std::string& key, bool value) { return Raw(key, value ? "true" : "false"); }
    JsonObject& Null(const std::string& key) { return Raw(key, "null"); }
    std::string Str() const { return "{" + body_ + "}"; }

private:
    std::string body_;
};

}  // namespace trelvin::cli

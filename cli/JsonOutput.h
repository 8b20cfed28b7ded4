#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace trelvin::cli {

// Every JSON object trelvin-cli prints: members in the order they are added.
using Json = nlohmann::ordered_json;

// One line of JSON. Always valid UTF-8: bytes of a text that are no UTF-8
// (a sensor may answer anything) become U+FFFD, control characters are
// escaped.
std::string DumpJson(const Json& value);

// A measurement in millimetres (or mm/s) as a JSON number with at most three
// decimals, the precision the displays show; null when it is no number.
Json Millimetres(double value);

}  // namespace trelvin::cli

/*
 * Prints ordered JSON as one line and rounds measurements to three decimals.
 */
#include "cli/JsonOutput.h"

#include <cmath>

namespace trelvin::cli {

std::string DumpJson(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json Millimetres(double value) {
    if (!std::isfinite(value)) return nullptr;
    // Rounds half away from zero at the third decimal, e.g. 1.2345 gives 1.235.
    const double rounded = std::round(value * 1000.0) / 1000.0;
    return rounded == 0.0 ? 0.0 : rounded;  // no "-0.0"
}

}  // namespace trelvin::cli

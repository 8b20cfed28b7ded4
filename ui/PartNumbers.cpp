/*
 * Finds the sensor variant a revision text names by searching it for each part number from a fixed
 * ordered table. It also turns a protocol index into its display name through the message
 * catalogue.
 */
#include "ui/PartNumbers.h"

#include <iterator>

#include "common/MessageCatalogue.h"
#include "sensor/ConnectionFactory.h"

namespace trelvin::ui {

namespace {

struct PartNumber {
    const char* digits;
    int match;
};
// Order matters: MatchPartNumber returns the first entry whose digits occur anywhere in the text,
// so an earlier entry wins when a text holds several part numbers.
constexpr PartNumber kOrder[] = {
    {kPartNumberY64, kProtocolY64}, {kPartNumberY63, kProtocolY63}, {kPartNumberY61, kProtocolY61},
    {kPartNumberQ51, kProtocolQ51}, {kPartNumberX51, kProtocolX51}, {kPartNumberZ7X, kPartSpecialZ7X},
};

// String-table entries of the variants' names, by protocol index.
constexpr int kNameIds[] = {12, 88, 81, 113, 114};

}  // namespace

int MatchPartNumber(const std::string& revisionText, bool withSpecial) {
    for (const PartNumber& part : kOrder) {
        if (part.match == kPartSpecialZ7X && !withSpecial) continue;
        if (revisionText.find(part.digits) != std::string::npos) return part.match;
    }
    return kPartUnknown;
}

std::string ProtocolName(int protocolIndex) {
    // An index outside kNameIds gives an empty string rather than reading past the table.
    if (protocolIndex < 0 || protocolIndex >= static_cast<int>(std::size(kNameIds))) return {};
    return Msg(kNameIds[protocolIndex]);
}

}  // namespace trelvin::ui

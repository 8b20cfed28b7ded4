/*
 * Reads one sample's live values from a connection and formats them as a text row under
 * SampleHeader or as a JSON object. The protocol decides how many status bytes a sample carries.
 */
#include "cli/SampleOutput.h"

#include "cli/CliProfile.h"
#include "common/MessageCatalogue.h"
#include "sensor/ConnectionFactory.h"
#include "sensor/SensorConnection.h"

namespace trelvin::cli {

Sample TakeSample(SensorConnection& connection, int protocol, uint64_t number) {
    Sample sample;
    sample.number = number;
    // Live value 0 is the position, 1 the velocity, and the status bytes follow from 2 on.
    sample.positionMm = connection.GetLiveValue(0);
    sample.velocity = connection.GetLiveValue(1);
    // The velocity counts as present only when its scale is positive.
    sample.hasVelocity = connection.GetScale(1) > 0.0;
    // CANopen frames carry no status; Y61 has three status bytes, the other
    // J1939 variants one.
    sample.statusCount = protocol == kProtocolY61 ? 3 : (IsCanOpenProtocol(protocol) ? 0 : 1);
    for (int i = 0; i < sample.statusCount; ++i)
        sample.status[i] = static_cast<uint8_t>(static_cast<uint32_t>(connection.GetLiveValue(2 + i)) & 0xFF);
    return sample;
}

std::string SampleHeader() { return "sample  position(mm)  velocity(mm/s)  status"; }

std::string SampleText(const Sample& sample) {
    std::string statusText;
    for (int i = 0; i < sample.statusCount; ++i)
        statusText += (i ? " " : "") + FormatText("%02X", sample.status[i]);
    // The field widths of 6, 12 and 14 characters line the values up under the column heads; a
    // missing velocity or missing status prints as "-".
    return FormatText("%6llu  %12.3f  %14s  %s", static_cast<unsigned long long>(sample.number),
                      sample.positionMm,
                      sample.hasVelocity ? FormatText("%.3f", sample.velocity).c_str() : "-",
                      statusText.empty() ? "-" : statusText.c_str());
}

Json SampleJson(const Sample& sample) {
    Json status = Json::array();
    for (int i = 0; i < sample.statusCount; ++i) status.push_back(sample.status[i]);
    Json object = Json::object();
    object["sample"] = sample.number;
    object["position_mm"] = Millimetres(sample.positionMm);
    // A missing velocity is null in JSON, never 0.
    object["velocity_mm_s"] = sample.hasVelocity ? Millimetres(sample.velocity) : Json(nullptr);
    object["status"] = status;
    return object;
}

}  // namespace trelvin::cli

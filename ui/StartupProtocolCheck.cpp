/*
 * Checks at start-up which sensor variant is connected. It reads the revision text at
 * kCheckFirstBaud and, if nothing usable came back, once more at the window's own baud code, then
 * matches the text to a part number. The result picks one message: no answer, the special Z7X
 * sensor, or a warning for a variant other than the selected protocol. Whatever the outcome, it
 * moves the test to step 13 and requests item 4.
 */
#include "ui/StartupProtocolCheck.h"

#include <string>

#include "common/MessageService.h"
#include "sensor/ConnectionFactory.h"
#include "ui/MainTestWindow.h"
#include "ui/PartNumbers.h"
#include "ui/ProtocolDetection.h"

namespace trelvin::ui {

namespace {

// The warning for a sensor of variant `match`, empty when `match` is the
// selected protocol.
const char* WarningFor(int match) {
    switch (match) {
        case kProtocolY64: return kCheckY64Text;
        case kProtocolY63: return kCheckY63Text;
        case kProtocolY61: return kCheckY61Text;
        case kProtocolQ51: return kCheckQ51Text;
        case kProtocolX51: return kCheckX51Text;
        case kPartSpecialZ7X: return kCheckZ7XText;
        default: return nullptr;
    }
}

}  // namespace

void CheckSensorProtocol(MainTestWindow& window) {
    CanAdapter* adapter = window.GetAdapter();
    SensorConnection* connection = window.GetConnection();
    if (adapter == nullptr || connection == nullptr) return;
    UiServices& services = window.Services();
    MainTestWindow::TestState& test = window.GetTestState();
    // The flag describes the sensor found by this check, not one found before.
    test.specialSensor = 0;

    adapter->SetBaudRate(kCheckFirstBaud);
    services.wait.WaitMs(kCheckBaudWaitMs);
    adapter->ResetReceive();

    int match = kPartUnknown;
    // The second pass runs only when the first found no known part, and the loop stops as soon as
    // a match is made.
    for (int attempt = 0; attempt < 2 && match == kPartUnknown; ++attempt) {
        if (attempt == 1) {
            adapter->SetBaudRate(static_cast<uint32_t>(window.GetBaudCode()));
            services.wait.WaitMs(kCheckBaudWaitMs);
            adapter->ResetReceive();
        }
        connection->RequestRead(1);
        services.wait.WaitMs(kRevisionWaitMs);
        std::string text;
        connection->GetRevisionText(1, text);
        // An empty revision text leaves match at kPartUnknown, the same result as a text that no
        // part number matches.
        if (!text.empty()) match = MatchPartNumber(text, true);
    }

    if (match == kPartUnknown) {
        services.messages.Show(kCheckNoAnswerText, kBoxCaption, MessageIcon::Warning, MessageButtons::Ok);
    } else if (match == kPartSpecialZ7X) {
        test.specialSensor = 1;
        services.messages.Show(kCheckZ7XText, kBoxCaption, MessageIcon::Information, MessageButtons::Ok);
    } else if (match != window.GetProtocolIndex()) {
        services.messages.Show(WarningFor(match), kBoxCaption, MessageIcon::Warning, MessageButtons::Ok);
    }

    // Reached after every outcome, including no answer.
    test.step = 13;
    connection->RequestRead(4);
}

}  // namespace trelvin::ui

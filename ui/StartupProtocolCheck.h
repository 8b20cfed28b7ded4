#pragma once

#include <cstdint>

namespace trelvin::ui {

class MainTestWindow;

// Fixed texts of the start-up protocol check.
inline constexpr const char* kCheckY64Text =
    "Your really have a J1939 Y64 sensor connected. Please select\r"
    "the \"Determine my procotol\" button to perform a proper search.";
inline constexpr const char* kCheckY63Text =
    "You really have a J1939 Y63 sensor connected. Please select\r"
    "the \"Determine my procotol\" button to perform a proper search.";
inline constexpr const char* kCheckY61Text =
    "You really have a J1939 Y61 sensor connected. Please select\r"
    "the \"Determine my procotol\" button to perform a proper search.";
inline constexpr const char* kCheckQ51Text =
    "Your really have a CANOpen (Q51) sensor connected. Please select\r"
    "the \"Determine my procotol\" button to perform a proper search.";
inline constexpr const char* kCheckX51Text =
    "You really have a CANOpen Safety (X51) sensor connected. Please select\r"
    "the \"Determine my procotol\" button to perform a proper search.";
inline constexpr const char* kCheckZ7XText = "You have a Special Z7X CANOpen sensor connected.";
inline constexpr const char* kCheckNoAnswerText =
    "Your baud rate may not be selected correcty or your sensor is not powered.\r"
    "Please check your connection and perform a search.";
// The rate the check asks at first, and its pause after each rate change.
inline constexpr uint32_t kCheckFirstBaud = 16;
inline constexpr uint32_t kCheckBaudWaitMs = 100;

// The start-up protocol check, run by timer 2 when an adapter is open: asks
// the sensor for its firmware revision at 250 kbit/s and, failing that, at
// the operator's rate; warns when the sensor is another variant than the one
// selected, says so for the special Z7X sensor (and sets the window's
// special sensor flag), or says that nobody answered. Ends by setting test
// step 13 and asking for item 4, so the preparation follows.
void CheckSensorProtocol(MainTestWindow& window);

}  // namespace trelvin::ui

/*
 * Fixed integer identifiers for the controls of the main test window and of the please-wait,
 * parameter, password and firmware dialogs, grouped by window in nested namespaces. The templates
 * in DialogTemplates.cpp and the window logic both look controls up by these names, so both sides
 * always agree on a number. A number only has to be unique within its own window: 1024 is the main
 * window's velocity radio button and also the please-wait text, and the parameter dialog reuses
 * the range from 1040 to 1070.
 */
#pragma once

namespace trelvin::ui {

// Control identifiers of the windows. The window logic addresses every
// control by its identifier; the Qt views build one widget per identifier.
namespace ctl {
// Main test window (layouts 102 and 107).
inline constexpr int kInterfaceGroup = 1002;
inline constexpr int kAdapterDescription = 1003;
inline constexpr int kProtocolLabel = 1004;
inline constexpr int kProtocolList = 1005;
inline constexpr int kBaudLabel = 1006;
inline constexpr int kBaudList = 1007;
inline constexpr int kNodeIdLabel = 1008;
inline constexpr int kNodeIdEdit = 1009;
inline constexpr int kNodeIdUnit = 1010;
inline constexpr int kStart = 1011;
inline constexpr int kStop = 1012;
inline constexpr int kSearchSensor = 1013;
inline constexpr int kTabs = 1014;
inline constexpr int kAdapterStatus = 1015;
inline constexpr int kLineList = 1016;
inline constexpr int kPositionDisplay = 1017;
inline constexpr int kVelocityDisplay = 1018;
inline constexpr int kPositionLabel = 1019;
inline constexpr int kVelocityLabel = 1020;
inline constexpr int kGraphPlaceholder = 1021;
inline constexpr int kGraphChannelGroup = 1022;
inline constexpr int kGraphPosition = 1023;
inline constexpr int kGraphVelocity = 1024;
inline constexpr int kDetectProtocol = 1025;
// 1039 sits between the status-bit fields, whose numbers skip it: bits 0 to 7 are 1031 to 1038,
// and bits 8 and 9 are 1040 and 1041.
inline constexpr int kStatusBitGroup = 1039;
inline constexpr int kModifyParameters = 1046;
inline constexpr int kSetupGraph = 1047;
inline constexpr int kResetGraph = 1048;
inline constexpr int kPrint = 1049;
inline constexpr int kHelp = 1050;
inline constexpr int kPrintPdf = 1051;
inline constexpr int kSystecRadio = 1055;
inline constexpr int kPeakRadio = 1056;
// The CAN Interface group offers every adapter kind this build supports:
// beside Systec (1055) and PEAK (1056), NI-CAN and SocketCAN.
inline constexpr int kNiCanRadio = 1057;
inline constexpr int kSocketCanRadio = 1058;
inline constexpr int kLogo = 1060;
// The ten status-bit fields, status bit 0 first.
inline constexpr int kStatusBits[10] = {1031, 1032, 1033, 1034, 1035, 1036, 1037, 1038, 1040, 1041};

// Please-wait box (dialog 109).
inline constexpr int kPleaseWaitText = 1024;
// Parameter dialog (dialog 105).
namespace param {
// Within this dialog, 1040 and 1041 name the node ID label and edit, the same numbers that are
// status bits 8 and 9 on the main window.
inline constexpr int kNodeIdLabel = 1040;
inline constexpr int kNodeIdEdit = 1041;
inline constexpr int kNodeIdUnit = 1042;
inline constexpr int kBaudList = 1043;
inline constexpr int kBaudLabel = 1044;
inline constexpr int kWriteNodeBaud = 1045;
inline constexpr int kOffsetLabel = 1046;
inline constexpr int kOffsetEdit = 1047;
inline constexpr int kOffsetUnit = 1048;
inline constexpr int kOffsetWrite = 1049;
inline constexpr int kOffsetRead = 1050;
inline constexpr int kOptionsWrite = 1051;
inline constexpr int kOptionsRead = 1052;
inline constexpr int kCycleTimeLabel = 1053;
inline constexpr int kCycleTimeEdit = 1054;
inline constexpr int kCycleTimeWrite = 1055;
inline constexpr int kOrvane = 1056;
inline constexpr int kOptionsGroup = 1057;
inline constexpr int kPellor = 1058;
inline constexpr int kCycleTimeRead = 1059;
inline constexpr int kTransmissionLabel = 1060;
inline constexpr int kTransmissionEdit = 1061;
inline constexpr int kTransmissionWrite = 1062;
inline constexpr int kTransmissionRead = 1063;
inline constexpr int kEnablePdo = 1064;
inline constexpr int kReverse = 1065;
inline constexpr int kPgnLabel = 1066;
inline constexpr int kPgnEdit = 1067;
inline constexpr int kPgnWrite = 1068;
inline constexpr int kPgnRead = 1069;
inline constexpr int kEraseEeprom = 1070;
// 1209 continues after the firmware dialog's 1201 to 1208, not after this dialog's run from 1040
// to 1070.
inline constexpr int kDownloadFirmware = 1209;
inline constexpr int kCycleTimeUnit = 65535;
}  // namespace param

// Password dialog (dialog 116).
namespace password {
inline constexpr int kPrompt = 1053;
inline constexpr int kEdit = 1054;
// OK and Cancel are 1 and 2; the firmware dialog's Close button uses 2 as well.
inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;
}  // namespace password

// Firmware download dialog (dialog 108).
namespace firmware {
inline constexpr int kFileLabel = 1201;
inline constexpr int kFilePath = 1202;
inline constexpr int kBrowse = 1203;
inline constexpr int kExecute = 1204;
inline constexpr int kProgress = 1205;
inline constexpr int kAddressLabel = 1206;
inline constexpr int kAddressEdit = 1207;
inline constexpr int kAddressUnit = 1208;
inline constexpr int kClose = 2;
}  // namespace firmware
}  // namespace ctl

}  // namespace trelvin::ui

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
}  // namespace ctl

}  // namespace trelvin::ui

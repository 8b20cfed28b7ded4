// The driver version a build of libusbcan32.so reports. The installed
// library may be told to report another one (TRELVIN_USBCAN_VERSION); the
// delivered newer driver ("Usbcan32.v311") always reports its own.
#include <cstdint>

#ifndef USBCAN_DELIVERED_COPY
#define USBCAN_DELIVERED_COPY 0
#endif

extern const uint32_t kUsbcanBuiltVersion = 0x030B;  // 3.11
extern const bool kUsbcanDeliveredCopy = USBCAN_DELIVERED_COPY != 0;

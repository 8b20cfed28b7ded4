#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace trelvin::cli {

// An SDO abort a sensor sent: the object it refused and why.
struct SdoAbort {
    uint16_t index = 0;
    uint8_t sub = 0;
    uint32_t code = 0;
};

// The last SDO abort among received communications-log lines (an "RX<-"
// line of a standard frame from an SDO server, 581h-5FFh, whose command byte
// is 80h), provided no other reply from the same server came after it.
bool FindSdoAbort(const std::vector<std::string>& logLines, SdoAbort& abort);

// The meaning of a CANopen abort code ("Attempt to write a read only
// object"), or "unknown abort code" for a code without one.
const char* SdoAbortMeaning(uint32_t code);

}  // namespace trelvin::cli

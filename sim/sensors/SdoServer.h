#pragma once

#include <array>
#include <cstdint>

#include "sim/sensors/BootLoader.h"
#include "sim/sensors/ObjectDictionary.h"
#include "sim/sensors/SdoCodes.h"

namespace trelvin::sim {

// What a sensor adds to plain object access: live values and side effects.
class SdoObjectHooks {
public:
    virtual ~SdoObjectHooks() = default;
    // Called before an upload; may refresh `value`. Returns 0 or an abort code.
    virtual uint32_t BeforeRead(uint16_t index, uint8_t sub, uint32_t& value) = 0;
    // Called before a download is stored; returns 0 or an abort code.
    virtual uint32_t CheckWrite(uint16_t index, uint8_t sub, uint32_t value) = 0;
    // Called after a download was stored.
    virtual void AfterWrite(uint16_t index, uint8_t sub, uint32_t value) = 0;
};

// The sensor's SDO server: expedited uploads and downloads of the object
// dictionary, the unlock object 2000h, and the boot loader's segmented
// download into 1F50h / 1.
//
// Unlocking: an expedited download to 2000h / 0 whose four data bytes are the
// three code characters and a zero opens protected writes; the next download
// to any other object closes them again (so every protected write needs its
// own unlock). A wrong code answers with an abort and leaves the sensor locked.
class SdoServer {
public:
    using UnlockCode = std::array<uint8_t, 3>;
    static constexpr uint16_t kUnlockIndex = 0x2000;

    enum class Outcome {
        kIgnored,       // no reply (not an SDO request, or a client abort)
        kReply,         // reply filled
        kSegmentReply,  // reply to a download segment of the boot loader
    };

    SdoServer(ObjectDictionary& dictionary, BootLoader& bootLoader, SdoObjectHooks& hooks,
              UnlockCode code);

    // Handles one request frame's data. Frames shorter than 8 bytes are ignored.
    Outcome Handle(const uint8_t* data, uint8_t len, uint8_t reply[8]);

    // Every write needs the unlock (the J1939 configuration server), or only
    // writes of protected objects (the CANopen sensors).
    void SetUnlockEveryWrite(bool every) { unlockEveryWrite_ = every; }
    // Answers every request with an abort (fault mode).
    void SetAbortAll(bool abortAll) { abortAll_ = abortAll; }

    bool Unlocked() const { return unlocked_; }
    void Relock() { unlocked_ = false; }
    uint32_t UnlockCount() const { return unlocks_; }
    uint32_t RejectedUnlocks() const { return rejectedUnlocks_; }
    // The code of the last abort sent, 0 when none.
    uint32_t LastAbort() const { return lastAbort_; }

private:
    Outcome Abort(uint8_t reply[8], uint16_t index, uint8_t sub, uint32_t code);
    Outcome Upload(uint16_t index, uint8_t sub, uint8_t reply[8]);
    Outcome Download(const uint8_t* data, uint16_t index, uint8_t sub, uint8_t reply[8]);
    Outcome Unlock(const uint8_t* data, uint8_t reply[8]);

    ObjectDictionary& dictionary_;
    BootLoader& bootLoader_;
    SdoObjectHooks& hooks_;
    UnlockCode code_;
    bool unlockEveryWrite_ = false;
    bool abortAll_ = false;
    bool unlocked_ = false;
    uint32_t unlocks_ = 0;
    uint32_t rejectedUnlocks_ = 0;
    uint32_t lastAbort_ = 0;
};

}  // namespace trelvin::sim

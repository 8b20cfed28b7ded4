/*
 * Decodes an 8-byte SDO request by its client command specifier and fills an 8-byte reply.
 * Segments, and initiate downloads of the boot loader's program object, go to the boot loader. An
 * expedited download to the unlock object runs the code check. Other downloads and uploads go to
 * the object dictionary, and the sensor's hooks are consulted before a read and before and after a
 * store. Every abort passes through Abort, which records its code for LastAbort.
 */
#include "sim/sensors/SdoServer.h"

#include <cstring>

#include "sim/sensors/SimFrames.h"

namespace trelvin::sim {

void sdo::MakeAbort(uint8_t reply[8], uint16_t index, uint8_t sub, uint32_t code) {
    reply[0] = kAbort;
    PutU16(reply + 1, index);
    reply[3] = sub;
    PutU32(reply + 4, code);
}

SdoServer::SdoServer(ObjectDictionary& dictionary, BootLoader& bootLoader, SdoObjectHooks& hooks,
                     UnlockCode code)
    : dictionary_(dictionary), bootLoader_(bootLoader), hooks_(hooks), code_(code) {}

// Always yields a plain reply. The segment path ignores this outcome and reports its own, so the
// abort still goes out as a segment reply.
SdoServer::Outcome SdoServer::Abort(uint8_t reply[8], uint16_t index, uint8_t sub, uint32_t code) {
    sdo::MakeAbort(reply, index, sub, code);
    lastAbort_ = code;
    return Outcome::kReply;
}

SdoServer::Outcome SdoServer::Handle(const uint8_t* data, uint8_t len, uint8_t reply[8]) {
    // A short frame returns before the reply is cleared, so the caller's buffer is left untouched.
    if (len < 8) return Outcome::kIgnored;
    std::memset(reply, 0, 8);
    // The top three bits of byte 0 give the command: 0 is a download segment, 1 an initiate
    // download, 2 an initiate upload and 4 a client abort. For example, 23h >> 5 = 1.
    const uint8_t ccs = data[0] >> 5;
    const uint16_t index = GetU16(data + 1);
    const uint8_t sub = data[3];
    if (ccs == 4) {  // the client aborts a transfer: no answer
        bootLoader_.Abort();
        return Outcome::kIgnored;
    }
    if (abortAll_) {
        bootLoader_.Abort();
        // A segment's bytes 1-3 carry data rather than an index, so in fault mode a segment's
        // abort names the program object instead.
        return ccs == 0 ? Abort(reply, BootLoader::kProgramIndex, BootLoader::kProgramSub,
                                sdo::kGeneralError)
                        : Abort(reply, index, sub, sdo::kGeneralError);
    }
    switch (ccs) {
        case 0: {  // download segment
            if (!bootLoader_.TransferOpen())
                return Abort(reply, 0, 0, sdo::kCommandInvalid);
            const uint32_t code = bootLoader_.Segment(data, reply);
            if (code)
                Abort(reply, BootLoader::kProgramIndex, BootLoader::kProgramSub, code);
            return Outcome::kSegmentReply;
        }
        case 1: {  // initiate download
            // This is tested before the Active check, so a new initiate reaches the boot loader
            // even while a transfer is running.
            if (index == BootLoader::kProgramIndex && sub == BootLoader::kProgramSub) {
                const uint32_t code = bootLoader_.Initiate(data, reply);
                return code ? Abort(reply, index, sub, code) : Outcome::kReply;
            }
            if (bootLoader_.Active()) return Abort(reply, index, sub, sdo::kDeviceState);
            // Bit 1 is the expedited flag: 23h passes, while 21h is refused.
            if (!(data[0] & 0x02))  // segmented: every application object is expedited
                return Abort(reply, index, sub, sdo::kUnsupportedAccess);
            // The unlock is routed before Download, so it does not use up an earlier unlock.
            if (index == kUnlockIndex && sub == 0) return Unlock(data, reply);
            return Download(data, index, sub, reply);
        }
        case 2:  // initiate upload
            if (bootLoader_.Active()) return Abort(reply, index, sub, sdo::kDeviceState);
            return Upload(index, sub, reply);
        default:  // upload segments and block transfers are not served
            return Abort(reply, index, sub, sdo::kCommandInvalid);
    }
}

SdoServer::Outcome SdoServer::Upload(uint16_t index, uint8_t sub, uint8_t reply[8]) {
    if (index == BootLoader::kProgramIndex || index == kUnlockIndex)
        return Abort(reply, index, sub, sdo::kWriteOnly);
    const ObjectDictionary::Entry* entry = dictionary_.Find(index, sub);
    if (!entry)
        return Abort(reply, index, sub,
                     dictionary_.HasIndex(index) ? sdo::kNoSubIndex : sdo::kNoObject);
    if (!(entry->access & ObjectDictionary::kRead)) return Abort(reply, index, sub, sdo::kWriteOnly);
    uint32_t value = entry->value;
    if (const uint32_t code = hooks_.BeforeRead(index, sub, value))
        return Abort(reply, index, sub, code);
    // Expedited upload, size indicated: 43h, 47h, 4Bh or 4Fh for 4, 3, 2, 1 bytes.
    reply[0] = static_cast<uint8_t>(0x43 | (4 - entry->size) << 2);
    PutU16(reply + 1, index);
    reply[3] = sub;
    // BeforeRead may have supplied a wider value, so it is cut to the object's size.
    if (entry->size < 4) value &= (1u << (8 * entry->size)) - 1u;
    PutU32(reply + 4, value);
    return Outcome::kReply;
}

SdoServer::Outcome SdoServer::Download(const uint8_t* data, uint16_t index, uint8_t sub,
                                       uint8_t reply[8]) {
    const bool wasUnlocked = unlocked_;
    // The unlock is cleared before any check, so even a download that aborts (unknown object, out
    // of range) uses it up.
    unlocked_ = false;  // an unlock covers one write
    ObjectDictionary::Entry* entry = dictionary_.Find(index, sub);
    if (!entry)
        return Abort(reply, index, sub,
                     dictionary_.HasIndex(index) ? sdo::kNoSubIndex : sdo::kNoObject);
    if (!(entry->access & ObjectDictionary::kWrite)) return Abort(reply, index, sub, sdo::kReadOnly);
    const bool needsUnlock = unlockEveryWrite_ || (entry->access & ObjectDictionary::kProtected);
    if (needsUnlock && !wasUnlocked) return Abort(reply, index, sub, sdo::kLocked);
    // Size: indicated in bits 3-2 when bit 0 is set; a value may come in
    // more bytes than the object holds as long as it fits its range.
    int bytes = 4;
    // With bit 0 set, bits 3-2 count the unused bytes. For 2Bh, (2Bh >> 2) & 3 = 2, so 2 bytes are
    // used. Without bit 0, all four bytes count.
    if (data[0] & 0x01) bytes = 4 - ((data[0] >> 2) & 0x03);
    uint32_t value = GetU32(data + 4);
    if (bytes < 4) value &= (1u << (8 * bytes)) - 1u;
    // The range check is unsigned and runs on the masked value. For a 1-byte object with the
    // default range, 100h sent in four bytes fails because the maximum is FFh.
    if (value < entry->minimum || value > entry->maximum)
        return Abort(reply, index, sub, sdo::kValueRange);
    if (const uint32_t code = hooks_.CheckWrite(index, sub, value))
        return Abort(reply, index, sub, code);
    // Only the working value changes here; the stored value stays as it was unless something later
    // copies it.
    entry->value = value;
    hooks_.AfterWrite(index, sub, value);
    reply[0] = sdo::kDownloadReply;
    PutU16(reply + 1, index);
    reply[3] = sub;
    return Outcome::kReply;
}

SdoServer::Outcome SdoServer::Unlock(const uint8_t* data, uint8_t reply[8]) {
    // Bytes 4-6 must equal the three code characters and byte 7 must be zero.
    if (data[4] != code_[0] || data[5] != code_[1] || data[6] != code_[2] || data[7] != 0) {
        // A wrong code also cancels an unlock that was still pending.
        unlocked_ = false;
        ++rejectedUnlocks_;
        return Abort(reply, kUnlockIndex, 0, sdo::kCannotStore);
    }
    unlocked_ = true;
    ++unlocks_;
    reply[0] = sdo::kDownloadReply;
    // The sub-index byte stays 0 from the memset in Handle.
    PutU16(reply + 1, kUnlockIndex);
    return Outcome::kReply;
}

}  // namespace trelvin::sim

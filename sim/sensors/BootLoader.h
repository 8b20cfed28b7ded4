#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace trelvin::sim {

// The sensor's boot loader: receives a firmware image as one segmented SDO
// download into object 1F50h sub-index 1 (program data). It checks the
// toggle bit of every segment and the size the initiate announced, keeps the
// last complete image, and leaves on the next reset.
//
// An initiate that announces size 0 completes an empty download at once
// (no segment follows it).
class BootLoader {
public:
    static constexpr uint16_t kProgramIndex = 0x1F50;
    static constexpr uint8_t kProgramSub = 1;

    // entryRequired: downloads are refused (SDO abort "device state") until
    // the application's boot-entry object has been written.
    explicit BootLoader(bool entryRequired = true) : entryRequired_(entryRequired) {}

    void SetEntryRequired(bool required) { entryRequired_ = required; }
    // The application hands over to the boot loader.
    void Enter() { active_ = true; }
    bool Active() const { return active_; }
    bool TransferOpen() const { return open_; }

    // Both return 0 and fill `reply` with the confirmation, or return an
    // SDO abort code (the transfer is then dropped).
    uint32_t Initiate(const uint8_t request[8], uint8_t reply[8]);
    uint32_t Segment(const uint8_t request[8], uint8_t reply[8]);
    // The client aborted the transfer.
    void Abort();
    // Reset or power-up: the transfer in progress is dropped, the boot loader
    // is left; the last complete image stays.
    void Restart();

    const std::vector<uint8_t>& Image() const { return image_; }
    // Bytes of the transfer in progress, or of the last transfer.
    std::size_t BytesReceived() const { return pending_.size(); }
    uint32_t CompletedDownloads() const { return completed_; }
    uint32_t SegmentsReceived() const { return segments_; }
    // The size announced by the last initiate (-1: none announced).
    int64_t AnnouncedSize() const { return announced_; }

private:
    void Complete();

    bool entryRequired_;
    bool active_ = false;
    bool open_ = false;
    uint8_t toggle_ = 0;
    int64_t announced_ = -1;
    std::vector<uint8_t> pending_;
    std::vector<uint8_t> image_;
    uint32_t completed_ = 0;
    uint32_t segments_ = 0;
};

}  // namespace trelvin::sim

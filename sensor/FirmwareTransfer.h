#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "can/CanAdapter.h"
#include "can/CanFrame.h"
#include "sensor/ReplyWait.h"

namespace trelvin {

class MessageService;

// Sends a firmware image to a sensor's boot loader: one CANopen segmented SDO
// download into object 1F50h sub-index 1, then an NMT reset of the node. The
// protocol classes run it from their DownloadFirmware and supply the steps
// that differ between them.
//
// The image is the whole file, sent unchanged. Its size must fit the 16 bits
// of the initiate frame: a file of 65,536 bytes or more is refused with a
// message before anything is sent. A file that cannot be read fails the
// transfer after the revision request, with nothing sent after it and a
// message that says why (the system's error text and number).
//
// Only a regular file is an image. The file is opened without blocking and
// anything else (a FIFO, a device, a folder, a socket) is refused without
// reading from it, so no path can hold the worker in an endless open or read.
class FirmwareTransfer {
public:
    static constexpr uint32_t kReplyTimeoutMs = 5000;
    static constexpr uint32_t kRestartPauseMs = 8000;
    static constexpr std::size_t kSegmentBytes = 7;

    enum class RestartPause {
        AfterAnyAttempt,  // once the boot loader was entered, success or not
        AfterSuccess,     // only after the reset was sent
    };

    struct Steps {
        // The firmware revision request (ReadParameter (1)); 1 = answered.
        std::function<int()> readRevision;
        // Puts the sensor into its boot loader; the result is not used.
        std::function<void()> enterBootLoader;
        // A fixed wait through the connection's clock; false when cut short.
        std::function<bool(uint32_t)> pause;
        // Bytes handed to the bus in segments so far.
        std::function<void(uint32_t)> setProgress;
        RestartPause restartPause = RestartPause::AfterAnyAttempt;
    };

    FirmwareTransfer(CanAdapter& adapter, MessageService& messages);

    // Sends the file at `path` to `node`. Returns the result of the last bus
    // operation: 1 when the image went out and the reset was handed to the
    // bus.
    int Run(const std::string& path, uint32_t node, const Steps& steps);

    // Reads the regular file at `path` into `image`. False when it cannot be
    // opened or read or is not a regular file; `why`, when given, then says
    // why ("Is a directory (error 21)", "not a regular file but a FIFO").
    // Reading stops after kMaxImageSize + 1 bytes: the size check only has
    // to know that the file is too large.
    static bool ReadImage(const std::string& path, std::vector<uint8_t>& image,
                          std::string* why = nullptr);

    // Fills `segment` with the next piece of the image: `remaining` bytes
    // start at `bytes`. With 8 or more remaining, 7 bytes after a command
    // byte of toggle x 10h; with 1 to 7, the last segment: 01h | toggle x
    // 10h | (7 - remaining) x 2. The frame keeps length 8; bytes past the
    // data of a last segment keep what the previous segment left there.
    // Returns the number of image bytes placed.
    static std::size_t FillSegment(CanFrame& segment, const uint8_t* bytes,
                                   std::size_t remaining, int toggle);

private:
    // Waits for the boot loader's answer to the frame just sent; an SDO
    // abort counts as a failure.
    int AwaitAnswer(const ReplyMatch& match);

    CanAdapter& adapter_;
    MessageService& messages_;
};

}  // namespace trelvin

/*
 * Sends a firmware image to a sensor as a segmented SDO download. The image is read and
 * size-checked, the revision is read and the boot loader entered through the caller's Steps, then
 * an initiate frame, segments with an alternating toggle bit, each answered by the node, and an
 * NMT reset follow. Every step runs only while the one before gave 1, and that result is what Run
 * returns. Problems found before anything is sent show a message box and give 0.
 */
#include "sensor/FirmwareTransfer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "common/MessageCatalogue.h"
#include "common/MessageService.h"
#include "sensor/ProtocolFrames.h"
#include "sensor/ReplyWait.h"

namespace trelvin {

namespace {

constexpr const char* kCaption = "Trelvin";
constexpr const char* kImageTooLarge =
    "The firmware image '%s' is too large: the sensor's boot loader takes at most %u bytes.";
constexpr const char* kImageUnreadable = "Unable to read the firmware image '%s': %s";

// Gives the generic message text followed by " (error N)" with the errno value.
std::string ErrnoText(int error) {
    return std::error_code(error, std::generic_category()).message() + " (error " +
           std::to_string(error) + ")";
}

const char* FileKind(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a file";
}

// Reads at most `limit` bytes of the regular file at `path`. The open does
// not block (a FIFO without a writer would hold it forever) and whatever is
// not a regular file is refused before a byte is read from it.
bool ReadRegularFile(const std::string& path, std::size_t limit, std::vector<uint8_t>& bytes,
                     std::string& why) {
    // O_NOCTTY keeps a terminal from becoming the controlling one, and O_CLOEXEC keeps the
    // descriptor out of child processes.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        why = ErrnoText(errno);
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        why = ErrnoText(errno);
        ::close(fd);
        return false;
    }
    // A folder gets the system's EISDIR text; every other non-regular kind is named by FileKind.
    if (S_ISDIR(info.st_mode)) {
        why = ErrnoText(EISDIR);
        ::close(fd);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        why = std::string("not a regular file but ") + FileKind(info.st_mode);
        ::close(fd);
        return false;
    }
    // A file larger than the limit is read only up to it: the caller only
    // needs to know that it is too large.
    bytes.resize(limit);
    std::size_t size = 0;
    bool ok = true;
    // Short reads are normal, so the loop keeps reading until end of file or the limit; EINTR
    // repeats the read.
    while (size < limit) {
        const ssize_t n = ::read(fd, bytes.data() + size, bytes.size() - size);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            why = ErrnoText(errno);
            ok = false;
            break;
        }
        size += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // After a read error the bytes read so far stay, but ok is false.
    bytes.resize(size);
    return ok;
}

}  // namespace

FirmwareTransfer::FirmwareTransfer(CanAdapter& adapter, MessageService& messages)
    : adapter_(adapter), messages_(messages) {}

bool FirmwareTransfer::ReadImage(const std::string& path, std::vector<uint8_t>& image,
                                 std::string* why) {
    image.clear();
    std::string reason;
    // One byte past the maximum is enough for Run to tell that an image is too large without
    // reading the rest of it.
    const bool ok = ReadRegularFile(path, frames::kMaxImageSize + 1, image, reason);
    if (!ok) image.clear();
    if (why) *why = reason;
    return ok;
}

std::size_t FirmwareTransfer::FillSegment(CanFrame& segment, const uint8_t* bytes,
                                          std::size_t remaining, int toggle) {
    const auto toggleBit = static_cast<uint8_t>(toggle ? 0x10 : 0x00);
    // Byte 0 follows the SDO download segment layout: bit 4 is the toggle, bit 0 marks the last
    // segment and bits 1 to 3 count unused data bytes. The last-segment form is chosen when fewer
    // than 8 bytes remain; otherwise byte 0 holds only the toggle. The frame is always 8 long, and
    // bytes past n keep what the previous segment left.
    const std::size_t n = std::min(remaining, kSegmentBytes);
    if (remaining < 8) {
        segment.data[0] = static_cast<uint8_t>(0x01 | toggleBit | ((kSegmentBytes - n) << 1));
    } else {
        segment.data[0] = toggleBit;
    }
    std::memcpy(segment.data + 1, bytes, n);
    segment.length = 8;
    return n;
}

// Waits kReplyTimeoutMs for a frame that fits `match`, then lets SdoResult judge it.
int FirmwareTransfer::AwaitAnswer(const ReplyMatch& match) {
    CanFrame reply;
    return SdoResult(ReceiveReply(adapter_, reply, match, kReplyTimeoutMs), reply);
}

int FirmwareTransfer::Run(const std::string& path, uint32_t node, const Steps& steps) {
    std::vector<uint8_t> image;
    std::string unreadable;
    const bool readable = ReadImage(path, image, &unreadable);
    // The size check comes before any frame, so a too-large image never reaches the sensor.
    if (readable && image.size() > frames::kMaxImageSize) {
        messages_.Show(FormatText(kImageTooLarge, path.c_str(), frames::kMaxImageSize),
                       kCaption, MessageIcon::Warning, MessageButtons::Ok);
        return 0;
    }

    adapter_.ResetReceive();
    if (steps.readRevision() != 1) {
        // A transfer cut short by the worker quitting needs no box.
        if (!adapter_.WaitAbort().Raised())
            messages_.Show(Msg(41), kCaption, MessageIcon::Warning, MessageButtons::Ok);
        return 0;
    }
    // An unreadable image is reported only after the revision was read, so a sensor that does not
    // answer gets the revision message instead.
    if (!readable) {
        messages_.Show(FormatText(kImageUnreadable, path.c_str(), unreadable.c_str()), kCaption,
                       MessageIcon::Warning, MessageButtons::Ok);
        return 0;
    }

    steps.enterBootLoader();

    const auto size = static_cast<uint32_t>(image.size());
    // The initiate frame carries the image size, and its answer must echo the program data object.
    int result = adapter_.WriteFrame(frames::MakeFirmwareInitiate(node, size), 1);
    const uint32_t replyId = frames::kSdoReplyBase + node;
    if (result == 1)
        result = AwaitAnswer(ReplyMatch::Sdo(
            replyId, frames::SdoObject{frames::kProgramDataIndex, frames::kProgramDataSub}));

    CanFrame segment;
    segment.identifier = frames::kSdoRequestBase + node;
    std::size_t sent = 0;
    int toggle = 0;
    while (result == 1 && sent < image.size()) {
        const std::size_t n =
            FillSegment(segment, image.data() + sent, image.size() - sent, toggle);
        // The toggle starts at 0 and flips with each segment.
        toggle ^= 1;
        result = adapter_.WriteFrame(segment, 1);
        if (result != 1) break;
        // Progress counts the bytes handed to the adapter and is reported before the node's answer
        // arrives.
        sent += n;
        steps.setProgress(static_cast<uint32_t>(sent));
        // Segment answers carry no object: any answer from the node counts.
        result = AwaitAnswer(ReplyMatch::Frame(replyId));
    }

    // The NMT reset goes to this node only after every segment was answered.
    if (result == 1)
        result = adapter_.WriteFrame(frames::MakeNmt(frames::kNmtReset, static_cast<uint8_t>(node)), 1);

    if (steps.restartPause == RestartPause::AfterAnyAttempt || result == 1)
        steps.pause(kRestartPauseMs);
    return result;
}

}  // namespace trelvin

// The firmware transfer against a scripted boot loader: segment framing,
// progress, the reset and the failure paths.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>

#include "common/Clock.h"
#include "sensor/CanOpenConnection.h"
#include "sensor/FirmwareTransfer.h"
#include "sensor/J1939Connection.h"
#include "sensor/ProtocolFrames.h"
#include "tests/protocols/ScriptedSensor.h"
#include "tests/support/RecordingNotifyTarget.h"
#include "tests/support/ScriptedAdapter.h"
#include "tests/support/TestSupport.h"

namespace trelvin {
namespace {

using test::TxLine;

// Each byte comes from its position, (i*37+11) mod 256, so a missing, doubled or moved byte
// changes the received image.
std::string Image(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 37 + 11) & 0xFF);
    return bytes;
}

TEST(FirmwareSegmentTest, SegmentCommandBytes) {
    struct Case {
        std::size_t remaining;
        int toggle;
        uint8_t command;
        std::size_t placed;
    };
    // In the segment command, bit 0 marks the last segment, bits 1-3 count the unused bytes and
    // bit 4 is the toggle. For example, 3 bytes left with toggle 0 leave 4 unused, giving 4<<1 | 1
    // = 09h.
    const Case cases[] = {{7, 0, 0x01, 7}, {1, 1, 0x1D, 1}, {7, 1, 0x11, 7}, {8, 0, 0x00, 7},
                          {100, 1, 0x10, 7}, {3, 0, 0x09, 3}};
    for (const Case& c : cases) {
        CanFrame segment;
        const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        // At most seven bytes fit, so 8 or 100 remaining give a non-final segment of seven.
        EXPECT_EQ(FirmwareTransfer::FillSegment(segment, bytes, c.remaining, c.toggle), c.placed);
        EXPECT_EQ(segment.data[0], c.command) << c.remaining << "/" << c.toggle;
        // The segment is always eight bytes long, even when fewer carry data.
        EXPECT_EQ(segment.length, 8);
    }
}

TEST(FirmwareSegmentTest, LastSegmentKeepsWhatThePreviousLeft) {
    CanFrame segment;
    const uint8_t first[7] = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7};
    FirmwareTransfer::FillSegment(segment, first, 8, 0);
    const uint8_t last[1] = {0xB1};
    FirmwareTransfer::FillSegment(segment, last, 1, 1);
    // Only one data byte is written, so bytes 2-7 keep the first segment's A2h..A7h. 1Dh marks the
    // last segment with the toggle set and six bytes unused.
    EXPECT_EQ(TxLine(segment), "TX->ID:00000000h,L=8,[1D][B1][A2][A3][A4][A5][A6][A7]");
}

class FirmwareScriptedTest : public ::testing::Test {
protected:
    // The message service and notify target are set before the worker starts, so its results reach
    // them.
    void SetUp() override {
        adapter.SetDiscardOnReset(true);
        connection->SetMessageService(&messages);
        connection->SetNotifyTarget(target, kMsgConnectionResult);
        // 2200h is the object written on the way into the boot loader.
        sensor.objects = {{{0x2200, 0}, 0}};
        ASSERT_EQ(connection->StartWorker(), 1);
    }
    void TearDown() override { connection->StopWorker(); }

    int Download(const std::string& path, uint32_t node = 0) {
        EXPECT_EQ(connection->RequestFirmwareDownload(node, path), 1);
        // Waits for the worker's result message. wParam carries 1 or 0, and -1 means none came
        // within 60 s.
        auto result = target->Take(std::chrono::seconds(60));
        return result ? static_cast<int>(result->wParam) : -1;
    }
    std::string WriteImage(std::size_t size) {
        // Every call rewrites the same file.
        const std::string path = dir.File("image.bin");
        test::WriteFile(path, Image(size));
        return path;
    }
    // Frames written from the last initiate on.
    std::vector<CanFrame> TransferFrames() const {
        const auto all = adapter.Written();
        // Scans from the end for the initiate, 21h followed by the low byte of 1F50h, so a test
        // with several downloads sees only the last one.
        for (std::size_t i = all.size(); i-- > 0;)
            if (all[i].data[0] == 0x21 && all[i].data[1] == 0x50)
                return {all.begin() + static_cast<std::ptrdiff_t>(i), all.end()};
        return {};
    }

    test::TempDir dir;
    test::ScriptedAdapter adapter;
    VirtualClock clock;
    test::RecordingMessageService messages;
    std::shared_ptr<test::RecordingNotifyTarget> target =
        std::make_shared<test::RecordingNotifyTarget>();
    std::unique_ptr<SensorConnection> connection =
        std::make_unique<CanOpenConnection>(adapter, clock);
    test::ScriptedSensor sensor{adapter, 127};
};

TEST_F(FirmwareScriptedTest, ImagesOfEdgeSizes) {
    struct Case {
        std::size_t size;
        std::vector<uint8_t> commands;
    };
    // The sizes sit around the seven-byte segment: 0 gives no segment, 7 one final segment, 8 and
    // 14 two segments; 3000 checks only counts.
    const Case cases[] = {{0, {}},
                          {7, {0x01}},
                          {8, {0x00, 0x1D}},
                          {14, {0x00, 0x11}},
                          {3000, {}}};
    for (const Case& c : cases) {
        adapter.GetLog().Clear();
        const std::string path = WriteImage(c.size);
        const uint64_t sleptBefore = clock.SleptMs();
        ASSERT_EQ(Download(path), 1) << c.size;
        const std::string image = Image(c.size);
        EXPECT_EQ(sensor.image, std::vector<uint8_t>(image.begin(), image.end()));
        EXPECT_EQ(sensor.announcedSize, c.size);
        EXPECT_EQ(connection->GetProgress(), c.size);
        const auto frames = TransferFrames();
        // This rounds up: 8 bytes give (8+6)/7 = 2 segments, and 0 bytes give 0.
        const std::size_t segments = (c.size + 6) / 7;
        // The frames are the initiate, the segments, then the NMT reset; for 8 bytes that makes 4.
        ASSERT_EQ(frames.size(), 1 + segments + 1) << c.size;
        EXPECT_EQ(TxLine(frames[0]), TxLine(frames::MakeFirmwareInitiate(127, c.size)));
        for (std::size_t i = 0; i < c.commands.size(); ++i)
            EXPECT_EQ(frames[1 + i].data[0], c.commands[i]) << c.size << " segment " << i;
        // NMT reset node (81h) goes to 7Fh, the sensor's node.
        EXPECT_EQ(TxLine(frames.back()), "TX->ID:00000000h,L=2,[81][7F]");
        // Each download waits 8000 ms after the reset.
        EXPECT_EQ(clock.SleptMs() - sleptBefore, 8000u);
        // The boot-loader entry went before: unlock, then the unlocked 2200h write.
        const auto log = adapter.GetLog().Snapshot();
        // Eight lines precede the initiate, so for 8 bytes the log holds 8 + 2 * 3 + 1 = 15 lines;
        // the reset gets no answer.
        EXPECT_EQ(log[0], "TX->ID:000007EAh,L=2,[00][FE]");
        EXPECT_EQ(log[2], "TX->[RESERVED]");
        EXPECT_EQ(log[4], "TX->[RESERVED]");
        EXPECT_EQ(log[6], TxLine(frames::MakeSdo(0x67F, 0x23, {0x2200, 0}, 0)));
        // Every frame of the transfer once: a TX line and the RX line of its answer.
        EXPECT_EQ(log.size(), 8 + 2 * (1 + segments) + 1);
    }
    // A successful download shows no message box.
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(FirmwareScriptedTest, LargestImageAndTheOneTooLarge) {
    // 65535 goes out as FFh FFh 00h 00h in bytes 4-7 of the initiate.
    ASSERT_EQ(Download(WriteImage(65535)), 1);
    EXPECT_EQ(sensor.image.size(), 65535u);
    EXPECT_EQ(TxLine(TransferFrames()[0]), "TX->ID:0000067Fh,L=8,[21][50][1F][01][FF][FF][00][00]");

    const std::size_t before = adapter.WrittenCount();
    // One byte more is refused before any frame is sent, with a message naming the limit.
    EXPECT_EQ(Download(WriteImage(65536)), 0);
    EXPECT_EQ(adapter.WrittenCount(), before);  // nothing at all was sent
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_NE(messages.boxes[0].text.find("65535"), std::string::npos);
}

// What cannot be an image is refused after the revision request, with the
// reason in a message. A FIFO or a device is never opened for a blocking read:
// the worker would wait for a writer (or read /dev/zero) for ever.
TEST_F(FirmwareScriptedTest, UnreadableFileStopsAfterTheRevisionRequest) {
    const std::string fifo = dir.File("image.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        std::string reason;
    };
    const Case cases[] = {
        {dir.File("missing.bin"), "No such file or directory (error 2)"},
        {dir.Path(), "Is a directory (error 21)"},
        {fifo, "not a regular file but a FIFO"},
        {"/dev/zero", "not a regular file but a character device"},
    };
    for (const Case& c : cases) {
        messages.boxes.clear();
        const std::size_t before = adapter.WrittenCount();
        // The request returns 1 as soon as the worker takes the job; the outcome comes through the
        // target.
        ASSERT_EQ(connection->RequestFirmwareDownload(0, c.path), 1);
        const auto result = target->Take(std::chrono::seconds(10));
        // A reader stuck in the FIFO's open is let go, so that a failure
        // here cannot hang the rest of the run.
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) ::close(writer);
        ASSERT_TRUE(result) << c.path << ": the worker is stuck";
        EXPECT_EQ(result->wParam, 0u) << c.path;
        const auto written = adapter.Written();
        // Only the revision request on 7EAh went out before the image was refused.
        ASSERT_EQ(written.size(), before + 1) << c.path;
        EXPECT_EQ(written.back().identifier, 0x7EAu);
        ASSERT_EQ(messages.boxes.size(), 1u) << c.path;
        EXPECT_EQ(messages.boxes[0].text,
                  "Unable to read the firmware image '" + c.path + "': " + c.reason);
    }
    // No wait is spent on a refused image.
    EXPECT_EQ(clock.SleptMs(), 0u);
}

TEST(FirmwareImageTest, ReadsARegularFileWhole) {
    test::TempDir dir;
    const std::string path = dir.File("image.bin");
    test::WriteFile(path, Image(3000));
    std::vector<uint8_t> image;
    std::string why = "unchanged";
    // On success the reason is set to empty.
    ASSERT_TRUE(FirmwareTransfer::ReadImage(path, image, &why));
    const std::string expected = Image(3000);
    EXPECT_EQ(image, std::vector<uint8_t>(expected.begin(), expected.end()));
    EXPECT_EQ(why, "");
}

TEST_F(FirmwareScriptedTest, SilentSensorFailsAtTheRevisionRequest) {
    sensor.silent = true;
    EXPECT_EQ(Download(WriteImage(20)), 0);
    // Only the unanswered revision request was written.
    EXPECT_EQ(adapter.WrittenCount(), 1u);
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].text, "Unable to read firmware revision");
}

TEST_F(FirmwareScriptedTest, SensorGoneMidTransferIsNotReset) {
    // The scripted sensor answers only the first three segments.
    sensor.answerSegments = 3;
    EXPECT_EQ(Download(WriteImage(70)), 0);
    const auto frames = TransferFrames();
    // 70 bytes would take ten segments, but the transfer stops at the first unanswered one.
    ASSERT_EQ(frames.size(), 1u + 4);  // initiate, three answered segments, the fourth
    EXPECT_NE(frames.back().identifier, 0u);  // no reset
    // Four sent segments of seven bytes each make 28.
    EXPECT_EQ(connection->GetProgress(), 28u);  // where the last sent segment left it
    EXPECT_EQ(clock.SleptMs(), 8000u);  // CANopen waits for the restart all the same
}

TEST_F(FirmwareScriptedTest, AbortedSegmentEndsTheTransfer) {
    // The order matters: 10h also passes the (data[0] & E0h) == 0 segment test, so it must be
    // checked first. Other segments get a 20h answer, the revision request its reply, and other
    // SDOs a 60h acknowledgement.
    adapter.SetOnWrite([this](const CanFrame& f, test::ScriptedAdapter& a) {
        if (f.data[0] == 0x10)  // the second segment is refused
            a.QueueFrame(frames::MakeSdo(0x5FF, 0x80, {0x1F50, 1}, 0x05030000));
        else if (f.identifier == 0x67F && (f.data[0] & 0xE0) == 0)
            a.QueueFrame(frames::MakeFrame(0x5FF, {0x20}));
        else if (f.identifier == 0x7EA)
            a.QueueFrame(frames::MakeFrame(0x7E9, {0, 0xFE}));
        else if (f.identifier == 0x67F)
            a.QueueFrame(frames::MakeSdo(0x5FF, 0x60, {frames::U16At(f, 1), f.data[3]}));
    });
    EXPECT_EQ(Download(WriteImage(30)), 0);
    // The first segment was answered and the second aborted: 2 × 7 = 14.
    EXPECT_EQ(connection->GetProgress(), 14u);
    // An aborted transfer sends no reset.
    EXPECT_NE(adapter.Written().back().identifier, 0u);
}

TEST_F(FirmwareScriptedTest, J1939SendsToTheRequestedNodeAndWaitsOnlyAfterSuccess) {
    // The worker is stopped before the connection is replaced, and the new connection is wired and
    // started the same way.
    connection->StopWorker();
    connection = std::make_unique<J1939Connection>(adapter, clock);
    connection->SetMessageService(&messages);
    connection->SetNotifyTarget(target, kMsgConnectionResult);
    // The Y63 hook silences the sensor's stream through the configuration
    // server; the boot loader answers at node 7Fh, the same node.
    sensor.objects[{0x6200, 0}] = 50;
    ASSERT_EQ(connection->StartWorker(), 1);
    test::ScriptedSensor& bootLoader = sensor;
    adapter.GetLog().Clear();
    ASSERT_EQ(Download(WriteImage(9), 0x7F), 1);
    EXPECT_EQ(bootLoader.image.size(), 9u);
    const auto log = adapter.GetLog().Snapshot();
    EXPECT_EQ(log[2], "TX->[RESERVED]");  // configuration unlock at node 127
    EXPECT_EQ(log[4], TxLine(frames::MakeSdo(0x67F, 0x23, {0x2200, 0}, 0)));  // 600h + 7Fh
    // After the whole 8000 ms restart waits, what remains is the hook's 100 ms.
    EXPECT_EQ(clock.SleptMs() % 8000, 100u);  // the hook's 100 ms, then one restart wait

    const uint64_t slept = clock.SleptMs();
    // The boot loader now aborts segments, so the download fails.
    bootLoader.abortSegments = true;
    EXPECT_EQ(Download(WriteImage(9), 0x7F), 0);
    EXPECT_EQ(clock.SleptMs(), slept);  // no restart wait after a failure
}

TEST_F(FirmwareScriptedTest, SecondRequestRefusedWhileBusy) {
    sensor.silent = true;
    // The silent sensor keeps the first job running, so the second request is refused. Once its
    // result is taken, a new request is accepted.
    ASSERT_EQ(connection->RequestFirmwareDownload(0, WriteImage(7)), 1);
    EXPECT_EQ(connection->RequestFirmwareDownload(0, WriteImage(7)), 0);
    ASSERT_TRUE(target->Take());
    EXPECT_EQ(connection->RequestFirmwareDownload(0, WriteImage(7)), 1);
    ASSERT_TRUE(target->Take());
}

}  // namespace
}  // namespace trelvin

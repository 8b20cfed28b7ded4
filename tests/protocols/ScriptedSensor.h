#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "can/CanFrame.h"
#include "sensor/UnlockCode.h"
#include "tests/support/ScriptedAdapter.h"

namespace trelvin::test {

// A small sensor behind a ScriptedAdapter: answers the frames the
// connections write by queueing replies. Enough to check the protocols
// frame by frame and to inject the failures the simulated sensors cannot:
// aborts of chosen objects, short or foreign replies, a missing answer.
class ScriptedSensor {
public:
    using Object = std::pair<uint16_t, uint8_t>;

    // `sdoNode`: the SDO server's node (600h + node / 580h + node).
    ScriptedSensor(ScriptedAdapter& adapter, uint32_t sdoNode);
    ~ScriptedSensor();

    // Object dictionary; an object not in it is answered with an abort.
    std::map<Object, uint32_t> objects;
    // Objects answered with an abort although present.
    std::set<Object> aborted;
    // Bytes 2.. of the revision reply on 7E9h.
    std::vector<uint8_t> revision = {0x07, 0x31, 0x41, 0x70, 0x02, 0x35};
    UnlockCode code = DefaultUnlockCode();
    // Answers nothing at all.
    bool silent = false;
    // Frames queued before every reply (other nodes talking).
    std::vector<CanFrame> noise;
    // Length of every reply (8 normally; less to send truncated replies).
    uint8_t replyLength = 8;
    // LSS store answer's error code (0 = stored).
    uint8_t lssStoreError = 0;
    // Stop answering the boot loader after this many segments (-1: never).
    int answerSegments = -1;
    // Answer every segment with an abort.
    bool abortSegments = false;

    // What the boot loader received.
    std::vector<uint8_t> image;
    uint32_t announcedSize = 0;
    int segments = 0;

private:
    void OnWrite(const CanFrame& frame, ScriptedAdapter& adapter);
    void Reply(ScriptedAdapter& adapter, CanFrame reply);

    ScriptedAdapter& adapter_;
    uint32_t node_;
    int toggle_ = 0;
};

// The adapter's communications log.
std::vector<std::string> LogLines(const CanAdapter& adapter);
// The log line of a frame as the adapter writes it.
std::string TxLine(const CanFrame& frame);
std::string RxLine(const CanFrame& frame);

}  // namespace trelvin::test

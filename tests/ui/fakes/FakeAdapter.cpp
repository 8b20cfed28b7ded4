/*
 * Counts opens and closes, runs the onOpen hook, records baud codes and flags deletion through a
 * test-owned bool.
 */
#include "tests/ui/fakes/FakeAdapter.h"

namespace trelvin::test {

FakeAdapter::~FakeAdapter() {
    if (deleted) *deleted = true;
}

int FakeAdapter::Open() {
    ++opens;
    if (onOpen) onOpen(*this);
    return openResult;
}

void FakeAdapter::Close() {
    ++closes;
    CanAdapter::Close();
}

int FakeAdapter::SetBaudRate(uint32_t baudCode) {
    baudCalls.push_back(baudCode);
    // Only result 1 stores the code.
    if (baudResult == 1) baudCode_ = baudCode;
    return baudResult;
}

}  // namespace trelvin::test

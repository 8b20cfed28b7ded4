#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "can/CanAdapter.h"

namespace trelvin::test {

// An adapter for window logic tests: no bus, preset answers, recorded calls.
class FakeAdapter final : public CanAdapter {
public:
    explicit FakeAdapter(int kind = kAdapterPeak) { kind_ = kind; }
    ~FakeAdapter() override;

    int GetKind() override { return kind_; }
    void SetKind(int kind) { kind_ = kind; }
    int Open() override;
    void Close() override;
    int SetBaudRate(uint32_t baudCode) override;
    void GetDescription(std::string& text) override { text = description; }

    int openResult = 1;
    int baudResult = 1;
    std::string description = "Fake CAN adapter";
    // Runs inside Open (an adapter's own boxes, a driver update).
    std::function<void(FakeAdapter&)> onOpen;
    std::vector<uint32_t> baudCalls;
    int opens = 0;
    int closes = 0;
    // Set by the destructor, so a test can see the adapter was deleted.
    bool* deleted = nullptr;
};

}  // namespace trelvin::test

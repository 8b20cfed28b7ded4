#pragma once

// The adapter round-trip benchmark: every adapter that registers here is
// opened at 500 kbit/s on a private virtual bus with a trelvin-echo peer in
// another process, and measured (see AdapterBenchMain.cpp). An adapter joins
// by one file in this folder:
//
//   static trelvin::bench::AdapterBenchRegistration reg{
//       "Systec", [] { return std::make_unique<trelvin::SystecAdapter>(); }};

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "can/CanAdapter.h"

namespace trelvin::bench {

struct AdapterBenchCase {
    std::string name;
    std::function<std::unique_ptr<CanAdapter>()> make;
};

std::vector<AdapterBenchCase>& AdapterBenchCases();

struct AdapterBenchRegistration {
    AdapterBenchRegistration(std::string name, std::function<std::unique_ptr<CanAdapter>()> make) {
        AdapterBenchCases().push_back({std::move(name), std::move(make)});
    }
};

}  // namespace trelvin::bench

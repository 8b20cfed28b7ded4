/*
 * Provides test doubles for the graph code. MemorySettings keeps values in a map keyed by section
 * and key, and it logs every write made through its Settings interface. RecordingChartHost hands
 * out RecordingChartView objects that copy each call into one ChartRecord owned by the host, and
 * tests read that record to see what the graph created, titled and scaled, and whether it let go
 * of its view. Views hold only a reference to the record, so the host must outlive every view it
 * made.
 */
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/Settings.h"
#include "ui/ChartView.h"
#include "ui/StripSeries.h"

namespace trelvin::test {

// Settings held in memory; section and key names compared as written.
class MemorySettings final : public Settings {
public:
    // A missing key, or text that std::stoi rejects as non-numeric or outside int range, gives the
    // default; trailing text after leading digits is accepted, so "12abc" reads as 12.
    int ReadInt(const std::string& section, const std::string& key, int defaultValue) const override {
        auto it = values.find({section, key});
        if (it == values.end()) return defaultValue;
        try {
            size_t used = 0;
            const int value = std::stoi(it->second, &used);
            return value;
        } catch (...) {
            return defaultValue;
        }
    }
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const override {
        auto it = values.find({section, key});
        return it == values.end() ? defaultValue : it->second;
    }
    bool WriteInt(const std::string& section, const std::string& key, int value) override {
        // The int is stored as decimal text through WriteString, so it also lands in the writes
        // log.
        return WriteString(section, key, std::to_string(value));
    }
    bool WriteString(const std::string& section, const std::string& key, const std::string& value) override {
        // A later write to the same section and key replaces the earlier value; the call never
        // reports failure.
        values[{section, key}] = value;
        writes.push_back(key + "=" + value);
        return true;
    }
    // Reads the GraphSetup section and returns "<missing>" for an absent key, so an unexpected
    // absence shows up as text in a failed comparison.
    std::string Get(const std::string& key) const { return ReadString("GraphSetup", key, "<missing>"); }
    // Writes the map directly and skips the writes log, so tests can seed values without them
    // counting as writes by the code under test.
    void Set(const std::string& key, const std::string& value) { values[{"GraphSetup", key}] = value; }

    std::map<std::pair<std::string, std::string>, std::string> values;
    std::vector<std::string> writes;  // "key=value", in order
};

// A chart that records what the graph told it.
struct ChartRecord {
    bool created = false;
    bool destroyed = false;
    ui::ChartLook look;
    ui::Rect area;
    // Points at the series last passed to SetSeries; the record does not own it.
    const ui::StripSeries* series = nullptr;
    // Number of SeriesChanged calls received.
    int changes = 0;
    std::string yTitle;
    // Stays true until a SetYScale call says otherwise, so a chart that was never scaled reads as
    // autoscaling.
    bool automatic = true;
    double yMin = 0.0, yMax = 0.0;
    int scaleCalls = 0;
};

class RecordingChartView final : public ui::ChartView {
public:
    explicit RecordingChartView(ChartRecord& record) : record_(record) {}
    // Marks the record when the graph drops its view, so tests can check the chart was released.
    ~RecordingChartView() override { record_.destroyed = true; }
    void SetSeries(const ui::StripSeries& series) override { record_.series = &series; }
    void SeriesChanged() override { ++record_.changes; }
    void SetYTitle(const std::string& text) override { record_.yTitle = text; }
    void SetYScale(bool automatic, double yMin, double yMax) override {
        record_.automatic = automatic;
        record_.yMin = yMin;
        record_.yMax = yMax;
        ++record_.scaleCalls;
    }

private:
    // Refers to the host's record, which must still exist when this view is destroyed.
    ChartRecord& record_;
};

class RecordingChartHost final : public ui::ChartHost {
public:
    std::unique_ptr<ui::ChartView> CreateChartView(const ui::ChartLook& look, const ui::Rect& area) override {
        // With fail set, the method records nothing and returns null, which lets tests exercise a
        // graph whose chart could not be made.
        if (fail) return nullptr;
        record.created = true;
        record.look = look;
        record.area = area;
        return std::make_unique<RecordingChartView>(record);
    }
    ChartRecord record;
    bool fail = false;
};

}  // namespace trelvin::test

#pragma once

#include <cstdint>
#include <vector>

namespace trelvin::sim {

// The object dictionary of a simulated sensor: every object is at most 32
// bits (all of them travel in expedited SDO transfers). Each object has a
// working value, a stored (non-volatile) value that a power-up loads, and a
// factory value that a restore brings back.
class ObjectDictionary {
public:
    enum Access : uint8_t {
        kRead = 1,
        kWrite = 2,
        kReadWrite = kRead | kWrite,
        kProtected = 4,  // writes need the unlock frame first
    };

    struct Entry {
        uint16_t index = 0;
        uint8_t sub = 0;
        uint8_t size = 4;  // bytes: 1, 2 or 4
        uint8_t access = kRead;
        uint32_t value = 0;
        uint32_t stored = 0;
        uint32_t factory = 0;
        uint32_t minimum = 0;
        uint32_t maximum = 0xFFFFFFFFu;  // unsigned range a write must fall in
    };

    // Adds (or replaces) an object. The range defaults to what `size` bytes hold.
    Entry& Add(uint16_t index, uint8_t sub, uint8_t size, uint8_t access, uint32_t value);
    Entry& Add(uint16_t index, uint8_t sub, uint8_t size, uint8_t access, uint32_t value,
               uint32_t minimum, uint32_t maximum);

    Entry* Find(uint16_t index, uint8_t sub);
    const Entry* Find(uint16_t index, uint8_t sub) const;
    bool HasIndex(uint16_t index) const;

    // The working value (0 for a missing object) and a direct set that
    // bypasses access rights and ranges (the sensor's own updates, tests).
    uint32_t Get(uint16_t index, uint8_t sub) const;
    void Set(uint16_t index, uint8_t sub, uint32_t value);
    // Sets the working and the stored value (as programmed at the factory).
    void Program(uint16_t index, uint8_t sub, uint32_t value);

    // Working values of writable objects into the stored values.
    void Save();
    // One object's working value into its stored value.
    void SaveEntry(uint16_t index, uint8_t sub);
    // Stored values into the working values (a power-up).
    void Load();
    // Factory values into the stored values (they apply at the next power-up).
    void RestoreFactory();

private:
    std::vector<Entry> entries_;
};

}  // namespace trelvin::sim

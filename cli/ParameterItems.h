#pragma once

#include <cstdint>
#include <string>

namespace trelvin::cli {

// The parameter items by name, and what each protocol does with them.
struct ItemInfo {
    uint32_t item;
    const char* name;
    const char* description;
    bool code;  // a four-character code (model, connection, ...)
};

// The item of a name ("serial") or number ("0"-"24"); false when unknown.
bool FindItem(const std::string& text, ItemInfo& out);
const ItemInfo* ItemByNumber(uint32_t item);

// Whether the protocol (index 0-4) reads or writes the item.
bool CanRead(int protocol, uint32_t item);
bool CanWrite(int protocol, uint32_t item);

// An item's value as the windows show codes: four characters, lowest byte
// first, up to the first NUL byte, '_' as a blank, blanks around removed.
std::string CodeText(uint32_t value);

// A value to write: a number (decimal, possibly negative, 0x.. or ..h) or,
// for the bit-rate item, a rate ("125k") that becomes its baud code.
// Items with a fixed value (FixedItemValue) take only that value.
bool ParseItemValue(uint32_t item, const std::string& text, uint32_t& value);

// The value the sensor requires for an item that only triggers an action:
// store (16) "save", 65766173h; erase (24) "load", 6C6F6164h. False for the
// other items.
bool FixedItemValue(uint32_t item, uint32_t& value);

}  // namespace trelvin::cli

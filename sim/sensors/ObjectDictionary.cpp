/*
 * Keeps a sensor's objects in a vector that is searched linearly by index and sub-index. Each
 * entry holds three values, and they move between each other only through these calls. Writes and
 * Set change the working value. Save or SaveEntry copy it into the stored value, and Load copies
 * stored values back, as a power-up does. RestoreFactory copies factory values into the stored
 * ones, so they show only after the next Load.
 */
#include "sim/sensors/ObjectDictionary.h"

namespace trelvin::sim {

namespace {

uint32_t MaxForSize(uint8_t size) {
    // Size 1 gives FFh and size 2 gives FFFFh. Sizes of 4 or more take the full range, because
    // shifting 1u by 32 bits is undefined.
    return size >= 4 ? 0xFFFFFFFFu : (1u << (8 * size)) - 1u;
}

}  // namespace

ObjectDictionary::Entry& ObjectDictionary::Add(uint16_t index, uint8_t sub, uint8_t size,
                                               uint8_t access, uint32_t value) {
    return Add(index, sub, size, access, value, 0, MaxForSize(size));
}

ObjectDictionary::Entry& ObjectDictionary::Add(uint16_t index, uint8_t sub, uint8_t size,
                                               uint8_t access, uint32_t value, uint32_t minimum,
                                               uint32_t maximum) {
    // Adding an existing index and sub-index again rewrites that entry in place, so duplicates
    // never exist. All three values, including the stored one, are reset to the new value.
    Entry* e = Find(index, sub);
    if (!e) {
        // A new entry may reallocate the vector, so Entry references or pointers from earlier Add
        // or Find calls must not be kept across an Add.
        entries_.emplace_back();
        e = &entries_.back();
    }
    e->index = index;
    e->sub = sub;
    e->size = size;
    e->access = access;
    e->value = e->stored = e->factory = value;
    e->minimum = minimum;
    e->maximum = maximum;
    return *e;
}

ObjectDictionary::Entry* ObjectDictionary::Find(uint16_t index, uint8_t sub) {
    for (Entry& e : entries_)
        if (e.index == index && e.sub == sub) return &e;
    return nullptr;
}

const ObjectDictionary::Entry* ObjectDictionary::Find(uint16_t index, uint8_t sub) const {
    for (const Entry& e : entries_)
        if (e.index == index && e.sub == sub) return &e;
    return nullptr;
}

bool ObjectDictionary::HasIndex(uint16_t index) const {
    for (const Entry& e : entries_)
        if (e.index == index) return true;
    return false;
}

uint32_t ObjectDictionary::Get(uint16_t index, uint8_t sub) const {
    const Entry* e = Find(index, sub);
    return e ? e->value : 0;
}

void ObjectDictionary::Set(uint16_t index, uint8_t sub, uint32_t value) {
    if (Entry* e = Find(index, sub)) e->value = value;
}

void ObjectDictionary::Program(uint16_t index, uint8_t sub, uint32_t value) {
    if (Entry* e = Find(index, sub)) e->value = e->stored = value;
}

void ObjectDictionary::Save() {
    // Only writable objects are saved; the stored values of read-only objects stay as they were
    // added or programmed.
    for (Entry& e : entries_)
        if (e.access & kWrite) e.stored = e.value;
}

void ObjectDictionary::SaveEntry(uint16_t index, uint8_t sub) {
    if (Entry* e = Find(index, sub)) e->stored = e->value;
}

void ObjectDictionary::Load() {
    for (Entry& e : entries_) e.value = e.stored;
}

void ObjectDictionary::RestoreFactory() {
    for (Entry& e : entries_) e.stored = e.factory;
}

}  // namespace trelvin::sim

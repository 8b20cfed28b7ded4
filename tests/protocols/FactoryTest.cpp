// The factories that turn the settings' numbers into adapters and
// connections.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "can/AdapterFactory.h"
#include "sensor/ConnectionFactory.h"
#include "sensor/ConnectionSettings.h"
#include "tests/support/ScriptedAdapter.h"

namespace trelvin {
namespace {

TEST(AdapterFactoryTest, EachKindGivesItsAdapter) {
    // Kinds 0 to 3 are valid. Each must create an adapter that reports its own kind, and its name
    // must map back to that kind.
    for (int kind = 0; kind < 4; ++kind) {
        auto adapter = CreateAdapter(kind);
        ASSERT_TRUE(adapter) << kind;
        EXPECT_EQ(adapter->GetKind(), kind);
        EXPECT_EQ(AdapterKindFromName(AdapterKindName(kind)), kind);
    }
    EXPECT_FALSE(CreateAdapter(-1));
    EXPECT_FALSE(CreateAdapter(4));
    EXPECT_EQ(AdapterKindFromName("PEAK"), 1);
    // An unknown name gives -1, and an out-of-range kind gives a null name.
    EXPECT_EQ(AdapterKindFromName("pcan"), -1);
    EXPECT_EQ(AdapterKindName(4), nullptr);
}

TEST(ConnectionFactoryTest, EachProtocolIndexGivesItsVariant) {
    struct Case {
        int index;
        const char* name;
        uint32_t node;
        uint32_t firstItem;
        uint32_t safety;
    };
    // Each case gives a protocol index's display name, default node ID, first identify item and
    // safety flag; only index 4 is the safety variant.
    const Case cases[] = {{0, "CANOpen Protocol (Q51)", 127, 0, 0},
                          {1, "J1939 Y63 Version", 0xAB, 3, 0},
                          {2, "J1939 Y64 Version", 0xCB, 3, 0},
                          {3, "J1939 Y61 Version", 0xCB, 3, 0},
                          {4, "CANOpen Safety (X51)", 127, 0, 1}};
    test::ScriptedAdapter adapter;
    for (const Case& c : cases) {
        auto connection = CreateConnection(c.index, adapter);
        ASSERT_TRUE(connection) << c.index;
        std::string name;
        connection->GetProtocolName(name);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(connection->GetNodeId(), c.node) << c.index;
        EXPECT_EQ(connection->GetFirstIdentifyItem(), c.firstItem) << c.index;
        EXPECT_EQ(connection->IsSafetyVariant(), c.safety) << c.index;
        // Each short name maps back to its index.
        EXPECT_EQ(ProtocolIndexFromName(ProtocolShortName(c.index)), c.index);
    }
    EXPECT_FALSE(CreateConnection(5, adapter));
    EXPECT_FALSE(CreateConnection(-1, adapter));
    EXPECT_EQ(ProtocolIndexFromName("y61"), 3);
    EXPECT_EQ(adapter.WrittenCount(), 0u);  // nothing is sent until the worker starts
}

TEST(ConnectionSettingsTest, ReadsItsKeysWithTheirDefaults) {
    std::map<std::string, std::string> values;
    // These readers work over the map: a key is the section and name joined by a slash, and a
    // missing key gives the default passed in.
    auto readString = [&](const std::string& s, const std::string& k, const std::string& d) {
        auto it = values.find(s + "/" + k);
        return it == values.end() ? d : it->second;
    };
    auto readInt = [&](const std::string& s, const std::string& k, int d) {
        auto it = values.find(s + "/" + k);
        return it == values.end() ? d : std::stoi(it->second);
    };
    ConnectionSettings defaults = LoadConnectionSettings(readInt, readString);
    EXPECT_EQ(defaults.unlockCode, DefaultUnlockCode());
    EXPECT_EQ(defaults.dataCycleTimeout, 500u);
    EXPECT_EQ(defaults.fixedY64Address, 0u);

    values = {{"CANSetup/UnlockCode", "k2P"},
              {"Y63Protocol/DataCycleTimeout", "250"},
              {"CANSetup/FixedY64Address", "-4"}};
    ConnectionSettings set = LoadConnectionSettings(readInt, readString);
    EXPECT_EQ(set.unlockCode, UnlockCodeFromSetting("k2P"));
    EXPECT_EQ(set.dataCycleTimeout, 250u);
    // A negative address is not taken; the value falls back to 0.
    EXPECT_EQ(set.fixedY64Address, 0u);

    values["CANSetup/UnlockCode"] = "too long";
    // A code too long to parse leaves the default code in place.
    EXPECT_EQ(LoadConnectionSettings(readInt, readString).unlockCode, DefaultUnlockCode());
}

}  // namespace
}  // namespace trelvin

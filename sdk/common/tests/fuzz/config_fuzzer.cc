// libFuzzer target for the configuration parser and checker. The first byte picks the key
// table (and whether the detector ranges are checked); the rest is the configuration string.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "sdk/asr/asr_key_tables.h"
#include "sdk/common/config_assistant.h"
#include "sdk/common/config_map.h"

// KWO_LOG and kwo_get_error_info come from sdk/tests/fuzz/kwo_log_stub.cc.

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t options = data[0];
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    kwo::ConfigMap map;
    if (!kwo::ParseConfig(text.c_str(), &map)) return 0;
    // Parsing what was rebuilt must give the same map back.
    kwo::ConfigMap again;
    if (!kwo::ParseConfig(kwo::RebuildConfig(map).c_str(), &again) || again != map) {
        // Keys or values holding "," or "=" in the key cannot round-trip; anything else is a bug.
        bool explained = false;
        for (const auto& [key, value] : map) {
            explained |= key.find_first_of(",=") != std::string::npos ||
                         value.find(',') != std::string::npos;
        }
        if (!explained) __builtin_trap();
    }
    const kwo::KeyTable tables[] = {kwo::InitKeyTable(), kwo::SessionKeyTable(),
                                    kwo::RecogKeyTable(), kwo::GrammarKeyTable(),
                                    kwo::VoiceCheckKeyTable()};
    const kwo::KeyTable& table = tables[(options & 0x7f) % 5];
    kwo::ConfigMap checked = map;
    int rc = kwo::ConfigAssistant::CheckAndRebuild(checked, table.rows, table.count);
    if (rc == 0 && (options & 0x80)) rc = kwo::CheckVadConfigRanges(checked);
    // The check only inserts defaults: every original entry is still there, unchanged.
    for (const auto& [key, value] : map) {
        auto found = checked.find(key);
        if (found == checked.end() || found->second != value) __builtin_trap();
    }
    int number = 0;
    for (const auto& [key, value] : checked) kwo::ParseConfigInt(value, &number);
    return 0;
}

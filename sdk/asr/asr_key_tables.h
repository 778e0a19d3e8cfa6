#pragma once
// The key tables of kwo_asr's operations, checked by ConfigAssistant::CheckAndRebuild.
#include <cstddef>

#include "sdk/common/config_assistant.h"

namespace kwo {

struct KeyTable {
    const ConfigKeyRow* rows;
    size_t count;
};

KeyTable InitKeyTable();          // kwo_asr_init
KeyTable SessionKeyTable();       // kwo_asr_session_start
KeyTable RecogKeyTable();         // kwo_asr_recog
KeyTable GrammarKeyTable();       // kwo_asr_load_grammar
KeyTable VoiceCheckKeyTable();    // kwo_asr_voice_check

}  // namespace kwo

/*
 * Runs the ASR side of the SDK: init and release, single-channel sessions kept in a fixed array of
 * slots, grammar calls, and forwarding of double-channel work to an AsrDoubleChannelHandler. A
 * config containing '#' or an id of 65536 or more goes to the handler; anything else is a slot
 * index. mutex_ guards initialized_, the slots, used_slots_, the bindings and the handler, while
 * dialog_mutex_ guards the kwo_nlu binding. Init must succeed before any other call, and Release
 * refuses while any slot is counted, counting from the start of a start until the end of a stop.
 */
#include "sdk/asr/asr_sdk.h"

#include <cstring>
#include <new>

#include "sdk/asr/asr_double_channel_handler.h"
#include "sdk/asr/asr_key_tables.h"
#include "sdk/asr/asr_session.h"
#include "sdk/common/recog_result_copy.h"
#include "sdk/common/config_assistant.h"
#include "sdk/common/vu_log.h"
#include "sdk/include/kwo_sys.h"

namespace kwo {

namespace {

// Logs the failure and returns the code unchanged, so that callers can write return Fail(...).
int Fail(const char* method, int code) {
    LogFailed(kTagCommon, method, code);
    return code;
}

int CheckTable(ConfigMap& map, KeyTable table) {
    return ConfigAssistant::CheckAndRebuild(map, table.rows, table.count);
}

// Parse, check against `table` and, when asked, the detector ranges.
int ParseAndCheck(const char* config, KeyTable table, bool vad_ranges, ConfigMap* map) {
    // A parse failure becomes KWO_ERR_CONFIG_INVALID; the detector ranges are checked only after
    // the table check has passed.
    if (!ParseConfig(config, map)) return KWO_ERR_CONFIG_INVALID;
    int rc = CheckTable(*map, table);
    if (rc == 0 && vad_ranges) rc = CheckVadConfigRanges(*map);
    return rc;
}

}  // namespace

AsrSdk::AsrSdk() = default;

AsrSdk::~AsrSdk() {
    // Only a released SDK is destroyed in normal use; a process ending without release
    // still lets every plug-in release before it is unloaded. Nothing else refers to the
    // object any more, so the sessions end before the bindings they hold.
    std::shared_ptr<AsrDoubleChannelHandler> handler;
    // Moved out under the lock and destroyed outside it, so that session and handler teardown run
    // without mutex_ held.
    std::shared_ptr<AsrSession> sessions[kSlotCount];
    Bindings bindings;
    {
        CVuAutoLock lock(mutex_);
        handler = std::move(double_channel_);
    }
    // Reset before the slots are emptied and the bindings taken, so that its channel sessions end
    // while the bindings are still held.
    handler.reset();  // stops its channel sessions through this object
    {
        CVuAutoLock lock(mutex_);
        // used_slots_ drops to zero together with the emptied slots, keeping the count equal to
        // the occupied slots.
        for (int slot = 0; slot < kSlotCount; ++slot) sessions[slot] = std::move(slots_[slot]);
        used_slots_ = 0;
        bindings = TakeAllBindings();
    }
    for (auto& session : sessions) session.reset();
    // The bindings are unloaded last, after every session that could use them has been dropped.
    UnloadBindings(std::move(bindings));
}

bool AsrSdk::initialized() {
    CVuAutoLock lock(mutex_);
    return initialized_;
}

// The lock is held for the rest of the call, so two concurrent inits run one after the other and
// the second gets KWO_ERR_ALREADY_INIT.
int AsrSdk::Init(const char* config) {
    constexpr const char* kMethod = "AsrSdk::Init";
    if (!KWO_IsInited()) return Fail(kMethod, KWO_ERR_SYS_NOT_INIT);
    CVuAutoLock lock(mutex_);
    if (initialized_) return Fail(kMethod, KWO_ERR_ALREADY_INIT);
    ConfigMap map;
    int rc = ParseAndCheck(config, InitKeyTable(), false, &map);
    if (rc != 0) return Fail(kMethod, rc);

    // Capped at kSlotCount so that every slot index given out stays inside slots_.
    max_sessions_ = KWO_GetMaxSessionCount();
    if (max_sessions_ > kSlotCount) max_sessions_ = kSlotCount;
    for (auto& slot : slots_) slot.reset();
    used_slots_ = 0;
    has_datapath_ = map.count("datapath") != 0;
    datapath_ = has_datapath_ ? std::string(TrimBlanks(map["datapath"])) : std::string();
    // For example "/data/res" becomes "/data/res/", and an empty or absent datapath stays empty.
    if (!datapath_.empty() && datapath_.back() != '/' && datapath_.back() != '\\') {
        datapath_ += '/';  // the platform's separator where the design appended a "\"
    }
    fileflag_ = map.count("fileflag") ? map["fileflag"] : std::string();
    // Copied before initcapkeys is erased further down, so init_map_ still holds it.
    init_map_ = map;

    // Splits on ';' and trims each piece; " a ; ;b" gives the keys "a" and "b", while empty pieces
    // and dialog capkeys are skipped, and the first failing key undoes the whole init.
    if (auto found = map.find("initcapkeys"); found != map.end()) {
        std::string_view rest(found->second);
        while (true) {
            size_t cut = rest.find(';');
            std::string key(TrimBlanks(rest.substr(0, cut)));
            if (!key.empty() && key.find("asr.local.dialog") == std::string::npos) {
                ConfigMap unused;
                rc = PrepareForCapkey(key, unused);
                if (rc != 0) {
                    // No session or grammar call can hold a binding before init succeeds.
                    UnloadBindings(ForgetInit());
                    return Fail(kMethod, rc);
                }
            }
            // The last piece has no ';' after it, so find returns npos and the loop ends.
            if (cut == std::string_view::npos) break;
            rest.remove_prefix(cut + 1);
        }
    }
    // Created before the SDK counts as initialized: a failure here must leave it as it was
    // before the call, so that later calls see 200 and a retried init can succeed.
    double_channel_.reset(new (std::nothrow) AsrDoubleChannelHandler(this));
    if (!double_channel_) {
        UnloadBindings(ForgetInit());
        return Fail(kMethod, KWO_ERR_NO_MEMORY);
    }
    // initcapkeys is left out of the config later handed to kwo_nlu_init by PrepareDialog.
    map.erase("initcapkeys");
    dialog_init_config_ = RebuildConfig(map);
    initialized_ = true;
    KWO_SDKLogIn(0);
    LogSuccess(kTagCommon, kMethod);
    return KWO_SUCCESS;
}

// Resets everything Init set, including the handler, and hands back the taken bindings for the
// caller to unload; both callers hold mutex_ when calling it.
SdkInterface::Bindings AsrSdk::ForgetInit() {
    double_channel_.reset();
    grammar_binding_ = nullptr;
    init_map_.clear();
    datapath_.clear();
    fileflag_.clear();
    dialog_init_config_.clear();
    has_datapath_ = false;
    initialized_ = false;
    return TakeAllBindings();
}

// Runs in three steps: it marks the SDK uninitialized under mutex_, then releases kwo_nlu under
// dialog_mutex_, then forgets the init state and unloads the plug-ins outside both locks.
int AsrSdk::Release() {
    constexpr const char* kMethod = "AsrSdk::Release";
    {
        CVuAutoLock lock(mutex_);
        if (!initialized_) return Fail(kMethod, KWO_ERR_NOT_INIT);
        // Open sessions are checked first: a dialog session still uses kwo_nlu. A session
        // whose start or stop is still running counts as open.
        if (used_slots_ > 0) return Fail(kMethod, KWO_ERR_SESSIONS_OPEN);
        // From here on no session starts and no grammar call takes a binding (both see
        // 200), so nothing can come to need kwo_nlu or a plug-in again.
        initialized_ = false;
    }
    {
        CVuAutoLock dialog_lock(dialog_mutex_);
        if (nlu_.bound()) {
            // A failing kwo_nlu release restores initialized_, so the SDK answers calls as before
            // and a later release can retry.
            int rc = nlu_.Release();
            if (rc != 0) {
                // kwo_nlu stays loaded and the SDK usable.
                CVuAutoLock lock(mutex_);
                initialized_ = true;
                return Fail(kMethod, rc);
            }
            nlu_.Unload();
        }
    }
    Bindings bindings;
    {
        CVuAutoLock lock(mutex_);
        bindings = ForgetInit();
    }
    // Outside the lock: waits for the holds still alive (a grammar call in its plug-in, a
    // stopped session on its way out of a refused call) before each plug-in is released.
    UnloadBindings(std::move(bindings));
    KWO_SDKLogOut(0);
    LogSuccess(kTagCommon, kMethod);
    return KWO_SUCCESS;
}

// Loads and inits kwo_nlu at most once under dialog_mutex_, so concurrent dialog starts share one
// load; KWO_ERR_NLU_ALREADY_INIT counts as success, and any other init error unloads the library
// again.
int AsrSdk::PrepareDialog(ConfigMap& map) {
    constexpr const char* kMethod = "AsrSdk::StartSessionSingleChannel";
    CVuAutoLock lock(dialog_mutex_);
    if (!nlu_.bound()) {
        int rc = nlu_.Dialog_LoadKwoNlu();
        if (rc != 0) return rc;
        rc = nlu_.Init(dialog_init_config_.c_str());
        if (rc != 0 && rc != KWO_ERR_NLU_ALREADY_INIT) {
            KWO_LOG(kLogError, "[%s][%s] kwo_nlu_init return (%d:%s)", kTagCommon, kMethod, rc,
                    kwo_get_error_info(rc));
            nlu_.Unload();
            return rc;
        }
        KWO_LOG(kLogTrace, "[%s][%s] Load Library kwo_nlu and invok kwo_nlu_init.", kTagCommon,
                kMethod);
    }
    // The capkey is rewritten: a dialogMode containing "freetalk" gives asr.local.freetalk, and a
    // missing or other dialogMode gives asr.local.grammar.v4.
    const std::string* mode = FindConfigValue(map, "dialogMode");
    map["capkey"] = mode != nullptr && mode->find("freetalk") != std::string::npos
                        ? "asr.local.freetalk"
                        : "asr.local.grammar.v4";
    map["dialog"] = "yes";
    return KWO_SUCCESS;
}

// Returns null once release has begun, so double-channel calls fall back to their KWO_ERR_NOT_INIT
// default.
std::shared_ptr<AsrDoubleChannelHandler> AsrSdk::DoubleChannel() {
    CVuAutoLock lock(mutex_);
    return initialized_ ? double_channel_ : nullptr;
}

int AsrSdk::StartSession(const char* config, int* session_id) {
    constexpr const char* kMethod = "AsrSdk::StartSession";
    if (!initialized()) return Fail(kMethod, KWO_ERR_NOT_INIT);
    if (config == nullptr || session_id == nullptr) return Fail(kMethod, KWO_ERR_INVALID_ARG);
    int rc = KWO_ERR_NOT_INIT;
    // A '#' anywhere in the config selects a double-channel session; rc stays KWO_ERR_NOT_INIT
    // when the handler is gone.
    if (std::strchr(config, '#') != nullptr) {
        if (std::shared_ptr<AsrDoubleChannelHandler> handler = DoubleChannel()) {
            rc = handler->Start(config, session_id);
        }
    } else {
        rc = StartSessionSingleChannel(config, session_id);
    }
    if (rc != 0) return Fail(kMethod, rc);
    LogSuccess(kTagCommon, kMethod);
    return KWO_SUCCESS;
}

// Checks the config, reserves a slot count, sets up dialog, holds the plug-in binding, starts the
// engine outside the lock, and only then puts the session in a slot.
int AsrSdk::StartSessionSingleChannel(const char* config, int* session_id) {
    constexpr const char* kMethod = "AsrSdk::StartSessionSingleChannel";
    ConfigMap map;
    int rc = ParseAndCheck(config, SessionKeyTable(), true, &map);
    if (rc != 0) return Fail(kMethod, rc);
    {
        CVuAutoLock lock(mutex_);
        if (!initialized_) return Fail(kMethod, KWO_ERR_NOT_INIT);
        if (FindConfigValue(map, "capkey") == nullptr) {
            return Fail(kMethod, KWO_ERR_CAPKEY_MISSING);
        }
        // For example, with max_sessions_ 4 and four slots counted, a fifth start fails here
        // before anything is loaded.
        if (used_slots_ >= max_sessions_) {
            KWO_LOG(kLogError,
                    "[%s][%s] Too Many Session    [SessionCount : %d],[MaxSessionCount : %d]",
                    kTagCommon, kMethod, used_slots_, max_sessions_);
            return Fail(kMethod, KWO_ERR_TOO_MANY_SESSIONS);
        }
        // Counted from here: the dialog set-up and the engine's start run outside the lock
        // (so that starts run in parallel), and the count keeps the limit honest meanwhile
        // and keeps release from unloading kwo_nlu or the plug-in under them.
        ++used_slots_;
    }
    // Every failure after the reservation must call this; a missed call leaves the count high, and
    // Release then keeps answering KWO_ERR_SESSIONS_OPEN.
    auto unreserve = [this] {
        CVuAutoLock lock(mutex_);
        --used_slots_;
    };
    const bool dialog = map["capkey"].find("asr.local.dialog") != std::string::npos;
    if (dialog) {
        rc = PrepareDialog(map);
        if (rc != 0) {
            unreserve();
            return Fail(kMethod, rc);
        }
    }
    AsrDllInterface* binding = nullptr;
    IDllInterface::Hold hold;
    {
        CVuAutoLock lock(mutex_);
        // Copied because PrepareForCapkey receives the map and the key is still needed afterwards
        // for the lookup and the log.
        const std::string capkey = map["capkey"];
        rc = PrepareForCapkey(capkey, map);
        if (rc != 0) {
            KWO_LOG(kLogError, "[%s][%s] PrepareForCapkey(%s) return %d", kTagCommon, kMethod,
                    capkey.c_str(), rc);
            unreserve();
            return Fail(kMethod, rc);
        }
        binding = FindBinding(capkey);
        if (binding == nullptr) {
            KWO_LOG(kLogError, "[%s][%s] %s can not found dll", kTagCommon, kMethod,
                    capkey.c_str());
            unreserve();
            return Fail(kMethod, KWO_ERR_NO_PLUGIN);
        }
        hold = binding->HoldBound();  // under the lock that found the binding
    }
    // Only a session set up for dialog gets kwo_nlu: a "dialog" key of the caller's own
    // finds none (23) rather than a library that may be bound or unbound meanwhile.
    std::shared_ptr<AsrSession> session(new (std::nothrow) AsrSession(dialog ? &nlu_ : nullptr));
    if (!session) {
        unreserve();
        return Fail(kMethod, KWO_ERR_NO_MEMORY);
    }
    // The session keeps the hold for its lifetime, so the plug-in stays bound while the session
    // uses it.
    session->SetDll(binding, std::move(hold));
    rc = session->Start(map);
    if (rc != 0) {
        unreserve();
        return Fail(kMethod, rc);
    }

    {
        CVuAutoLock lock(mutex_);
        // The first free slot becomes the id; with slots 0 and 2 taken and a limit of 4, the new
        // session gets id 1.
        int limit = max_sessions_ < kSlotCount ? max_sessions_ : kSlotCount;
        for (int slot = 0; slot < limit; ++slot) {
            if (slots_[slot]) continue;
            session->set_id(slot);
            slots_[slot] = session;
            *session_id = slot;
            return KWO_SUCCESS;
        }
    }
    // Not reached while the count is honest. The slot's count goes only after the stop.
    session->BeginStop();
    session->Stop();
    unreserve();
    return Fail(kMethod, KWO_ERR_TOO_MANY_SESSIONS);
}

// Out-of-range ids give null; the shared_ptr keeps the session alive through a call even if a
// concurrent stop empties the slot.
std::shared_ptr<AsrSession> AsrSdk::FindSession(int session_id) {
    CVuAutoLock lock(mutex_);
    if (session_id < 0 || session_id >= kSlotCount) return nullptr;
    return slots_[session_id];
}

int AsrSdk::Recog(int session_id, const void* voice, uint32_t length, const char* config,
                  const char* grammar, AsrRecogResult* result) {
    constexpr const char* kMethod = "AsrSdk::Recog";
    if (!initialized()) return Fail(kMethod, KWO_ERR_NOT_INIT);
    if (result == nullptr) return Fail(kMethod, KWO_ERR_INVALID_ARG);
    // Cleared before any check that can fail, so the caller never sees stale items in the result.
    result->items = nullptr;
    result->count = 0;
    int rc = KWO_ERR_NOT_INIT;
    // Slot ids stay below kSlotCount, while double-channel ids are 65536 or more, so the two kinds
    // never collide.
    if (!AsrDoubleChannelHandler::IsDoubleChannelId(session_id)) {
        rc = RecogSingleChannel(session_id, voice, length, config, grammar, result);
    } else if (std::shared_ptr<AsrDoubleChannelHandler> handler = DoubleChannel()) {
        rc = handler->Recog(session_id, voice, length, config, result);
    }
    // Progress codes are logged as progress, not as failures, but are still returned to the
    // caller.
    if (rc == 0) {
        LogSuccess(kTagCommon, kMethod);
    } else if (rc == KWO_PROGRESS_CONTINUE || rc == KWO_PROGRESS_END_OF_SPEECH) {
        LogProgress(kTagCommon, kMethod, rc);
    } else {
        LogFailed(kTagCommon, kMethod, rc);
    }
    return rc;
}

int AsrSdk::RecogSingleChannel(int session_id, const void* voice, uint32_t length,
                               const char* config, const char* grammar,
                               AsrRecogResult* result) {
    constexpr const char* kMethod = "AsrSdk::RecogSingleChannel";
    ConfigMap map;
    // The config is checked before the session lookup, so a bad config is reported even for an
    // invalid id.
    int rc = ParseAndCheck(config, RecogKeyTable(), true, &map);
    if (rc != 0) return Fail(kMethod, rc);
    std::shared_ptr<AsrSession> session = FindSession(session_id);
    if (!session) return Fail(kMethod, KWO_ERR_SESSION_INVALID);
    return session->Recog(grammar, result, voice, length, map);
}

// Same as the id overload, but takes an already found session object instead of looking up a slot.
int AsrSdk::RecogSingleChannel(const std::shared_ptr<AsrSession>& session, const void* voice,
                               uint32_t length, const char* config, const char* grammar,
                               AsrRecogResult* result) {
    constexpr const char* kMethod = "AsrSdk::RecogSingleChannel";
    ConfigMap map;
    int rc = ParseAndCheck(config, RecogKeyTable(), true, &map);
    if (rc != 0) return Fail(kMethod, rc);
    if (!session) return Fail(kMethod, KWO_ERR_SESSION_INVALID);
    return session->Recog(grammar, result, voice, length, map);
}

int AsrSdk::StopSession(int session_id) {
    constexpr const char* kMethod = "AsrSdk::StopSession";
    if (!initialized()) return Fail(kMethod, KWO_ERR_NOT_INIT);
    int rc = KWO_ERR_NOT_INIT;
    if (!AsrDoubleChannelHandler::IsDoubleChannelId(session_id)) {
        rc = StopSessionSingleChannel(session_id);
    } else if (std::shared_ptr<AsrDoubleChannelHandler> handler = DoubleChannel()) {
        rc = handler->Stop(session_id);
    }
    if (rc != 0) return Fail(kMethod, rc);
    LogSuccess(kTagCommon, kMethod);
    return KWO_SUCCESS;
}

int AsrSdk::StopSessionSingleChannel(int session_id) {
    constexpr const char* kMethod = "AsrSdk::StopSessionSingleChannel";
    std::shared_ptr<AsrSession> session = FindSession(session_id);
    if (!session) return Fail(kMethod, KWO_ERR_SESSION_INVALID);
    // One stop per session: a second one, while the first runs, finds it already ending.
    if (!session->BeginStop()) return Fail(kMethod, KWO_ERR_SESSION_INVALID);
    // A stop failure is returned only after the slot has been freed below, so the id is invalid
    // from here on either way.
    int rc = session->Stop();
    {
        // Freed only now, whatever the stop returned: until the engine's stop is over, the
        // counted slot makes release answer 18 instead of unloading the plug-in under it.
        // A session whose stop failed is not stopped again: the plug-in has had its say.
        CVuAutoLock lock(mutex_);
        slots_[session_id].reset();
        --used_slots_;
    }
    if (rc != 0) return Fail(kMethod, rc);
    return KWO_SUCCESS;
}

int AsrSdk::TaskCancel(int session_id) {
    constexpr const char* kMethod = "AsrSdk::TaskCancel";
    if (!initialized()) return Fail(kMethod, KWO_ERR_NOT_INIT);
    if (AsrDoubleChannelHandler::IsDoubleChannelId(session_id)) {
        std::shared_ptr<AsrDoubleChannelHandler> handler = DoubleChannel();
        // A double-channel id with the handler gone gets KWO_ERR_NOT_INIT.
        return handler ? handler->Cancel(session_id) : Fail(kMethod, KWO_ERR_NOT_INIT);
    }
    return TaskCancelSingleChannel(session_id);
}

int AsrSdk::TaskCancelSingleChannel(int session_id) {
    return TaskCancelSingleChannel(FindSession(session_id));
}

int AsrSdk::TaskCancelSingleChannel(const std::shared_ptr<AsrSession>& session) {
    constexpr const char* kMethod = "AsrSdk::TaskCancelSingleChannel";
    // Returns KWO_ERR_SESSION_INVALID after its own log line, not through Fail.
    if (!session) {
        KWO_LOG(kLogError, "[%s][%s] session id invalid", kTagCommon, kMethod);
        return KWO_ERR_SESSION_INVALID;
    }
    int rc = session->CancelCurrentTask();
    if (rc != 0) return Fail(kMethod, rc);
    return KWO_SUCCESS;
}

int AsrSdk::ConfirmResult(int session_id, const AsrConfirmInfo* info) {
    constexpr const char* kMethod = "AsrSdk::ConfirmResult";
    if (!initialized()) return Fail(kMethod, KWO_ERR_NOT_INIT);
    if (info == nullptr || info->text == nullptr || info->text[0] == '\0') {
        return Fail(kMethod, KWO_ERR_INVALID_ARG);
    }
    // The length check counts the terminator: a text of 2046 characters passes, and one of 2047
    // gets KWO_ERR_TOO_LONG.
    if (std::strlen(info->text) + 1 >= 2048) return Fail(kMethod, KWO_ERR_TOO_LONG);
    if (AsrDoubleChannelHandler::IsDoubleChannelId(session_id)) {
        return Fail(kMethod, KWO_ERR_NOT_SUPPORTED);
    }
    std::shared_ptr<AsrSession> session = FindSession(session_id);
    if (!session) return Fail("AsrSdk::ConfirmResultSingleChannel", KWO_ERR_SESSION_INVALID);
    int rc = session->ConfirmResult(info);
    if (rc != 0) return Fail("AsrSdk::ConfirmResultSingleChannel", rc);
    LogSuccess(kTagCommon, kMethod);
    return KWO_SUCCESS;
}

int AsrSdk::VoiceCheck(int session_id, int flag, const void* voice, uint32_t length,
                       const char* config, AsrVoiceCheckResult* out) {
    constexpr const char* kMethod = "AsrSdk::VoiceCheck";
    if (!initialized()) return Fail(kMethod, KWO_ERR_NOT_INIT);
    // flag must be 0, 1 or 2, and the voice must be a nonempty buffer with an even byte count.
    if (flag < 0 || flag > 2 || voice == nullptr || length == 0 || length % 2 != 0 ||
        out == nullptr) {
        return Fail(kMethod, KWO_ERR_INVALID_ARG);
    }
    ConfigMap map;
    int rc = ParseAndCheck(config, VoiceCheckKeyTable(), true, &map);
    if (rc != 0) return Fail(kMethod, rc);
    std::shared_ptr<AsrSession> session = FindSession(session_id);
    if (!session) return Fail(kMethod, KWO_ERR_SESSION_INVALID);
    rc = session->VoiceCheck(flag, voice, length, map, out);
    if (rc != 0) return Fail(kMethod, rc);
    return KWO_SUCCESS;
}

// The first grammar call with a capkey chooses the binding, with dialog capkeys mapped to
// asr.local.grammar.v4; later calls reuse it whatever capkey they pass, and ForgetInit clears it.
int AsrSdk::HoldGrammarBinding(const std::string& capkey, AsrDllInterface** binding,
                               IDllInterface::Hold* hold) {
    CVuAutoLock lock(mutex_);
    if (!initialized_) return KWO_ERR_NOT_INIT;
    if (grammar_binding_ == nullptr && !capkey.empty()) {
        grammar_binding_ = GetDllInterfaceForCapkey(
            capkey.find("asr.local.dialog") != std::string::npos ? "asr.local.grammar.v4"
                                                                 : capkey);
    }
    // An unload or save before any load with a capkey has chosen a binding gets KWO_ERR_NO_ENGINE.
    if (grammar_binding_ == nullptr) return KWO_ERR_NO_ENGINE;
    *binding = grammar_binding_;
    *hold = grammar_binding_->HoldBound();
    return KWO_SUCCESS;
}

int AsrSdk::LoadGrammar(const char* config, const char* grammar, uint32_t* grammar_id) {
    constexpr const char* kMethod = "AsrSdk::LoadGrammar";
    if (!initialized()) return Fail(kMethod, KWO_ERR_NOT_INIT);
    if (config == nullptr || grammar == nullptr || grammar_id == nullptr) {
        return Fail(kMethod, KWO_ERR_INVALID_ARG);
    }
    ConfigMap map;
    int rc = ParseAndCheck(config, GrammarKeyTable(), false, &map);
    if (rc != 0) return Fail(kMethod, rc);
    AsrDllInterface* binding = nullptr;
    IDllInterface::Hold hold;
    const std::string* capkey = FindConfigValue(map, "capkey");  // required by the table
    rc = HoldGrammarBinding(capkey != nullptr ? *capkey : std::string(), &binding, &hold);
    if (rc != 0) return Fail(kMethod, rc);
    // The hold lives until return, so a concurrent Release's UnloadBindings waits for this plug-in
    // call before releasing it.
    rc = binding->functions().load_grammar(&map, grammar, 0, grammar_id);
    if (rc != 0) return Fail(kMethod, rc);
    LogSuccess(kTagCommon, kMethod);
    return KWO_SUCCESS;
}

int AsrSdk::UnloadGrammar(uint32_t grammar_id) {
    constexpr const char* kMethod = "AsrSdk::UnloadGrammar";
    if (!initialized()) return Fail(kMethod, KWO_ERR_NOT_INIT);
    AsrDllInterface* binding = nullptr;
    IDllInterface::Hold hold;
    // An empty capkey never picks a binding; it only reuses the one a load has chosen.
    int rc = HoldGrammarBinding("", &binding, &hold);
    if (rc != 0) return Fail(kMethod, rc);
    rc = binding->functions().unload_grammar(grammar_id);
    if (rc != 0) return Fail(kMethod, rc);
    LogSuccess(kTagCommon, kMethod);
    return KWO_SUCCESS;
}

int AsrSdk::SaveGrammar(uint32_t grammar_id, const char* file_name) {
    constexpr const char* kMethod = "AsrSdk::SaveGrammar";
    if (!initialized()) return Fail(kMethod, KWO_ERR_NOT_INIT);
    if (file_name == nullptr) return Fail(kMethod, KWO_ERR_INVALID_ARG);
    AsrDllInterface* binding = nullptr;
    IDllInterface::Hold hold;
    int rc = HoldGrammarBinding("", &binding, &hold);
    if (rc != 0) return Fail(kMethod, rc);
    rc = binding->functions().save_grammar(grammar_id, file_name);
    if (rc != 0) return Fail(kMethod, rc);
    LogSuccess(kTagCommon, kMethod);
    return KWO_SUCCESS;
}

// Needs no init, so results fetched before a release can still be freed after it.
int AsrSdk::FreeRecogResult(AsrRecogResult* result) {
    if (result == nullptr) return Fail("AsrSdk::FreeRecogResult", KWO_ERR_INVALID_ARG);
    FreeRecogResultItems(result);
    LogSuccess(kTagCommon, "AsrSdk::FreeRecogResult");
    return KWO_SUCCESS;
}

}  // namespace kwo

/*
 * Runs the client's one start-up sequence and hosts its recorder callbacks. Init reads the account
 * file, joins its values into kwo_sys's comma-separated settings and starts kwo_sys. It then
 * classifies the capability key against the list kwo_sys reports, initialises the recorder and,
 * for a local grammar capability, loads a JSGF grammar. A failing step undoes the earlier ones in
 * reverse order, and the flags sys_initialised_ and recorder_initialised_ record what the
 * destructor must still release. The static callbacks recover the client from their user-data
 * pointer and turn the end of a recording and a final result into DeliverAnsiText calls.
 */
#include "app/recognition/sdk_recorder/sdk_recorder_client.h"

#include <glog/logging.h>

#include <string>
#include <vector>

#include "platform/text_codec.h"

namespace parlomo {

namespace {

// Appended to the account's test data path, so the grammar is read from, for example,
// "./testdata/stock_10001.gram".
constexpr char kGrammarFileName[] = "/stock_10001.gram";

// The capability keys kwo_sys lists for recognition; empty (with the cause logged) when it
// cannot list them, which leaves the capability unknown rather than refused.
std::vector<std::string> ListedCapabilities(const SdkCalls& sdk) {
    std::vector<std::string> keys;
    KwoCapabilityList list{};
    // The list is freed only after a successful call; on failure nothing was filled in, so nothing
    // is freed.
    int rc = sdk.capability_list("asr", &list);
    if (rc != 0) {
        LOG(WARNING) << "SDK recorder client: kwo_get_capability_list failed: " << rc << " ("
                     << sdk.error_info(rc) << ")";
        return keys;
    }
    for (unsigned int i = 0; i < list.count; ++i) {
        // Entries with a null capkey are skipped. The rest are copied into std::string before the
        // free below, so the returned keys outlive the SDK's list.
        if (list.items[i].capkey != nullptr) keys.emplace_back(list.items[i].capkey);
    }
    sdk.free_capability_list(&list);
    return keys;
}

}  // namespace

SdkRecorderClient::SdkRecorderClient(const SdkCalls& sdk, ResultOperations& results, std::ostream& console)
    : sdk_(sdk), results_(results), console_(console) {}

SdkRecorderClient::~SdkRecorderClient() {
    // The recorder is released before kwo_sys, the reverse of Init's order.
    if (recorder_initialised_) {
        int rc = sdk_.recorder_release();
        if (rc != KWO_RECORDER_SUCCESS) {
            LOG(WARNING) << "SDK recorder client: kwo_asr_recorder_release returned " << rc;
        }
    }
    ReleaseSdk();
}

bool SdkRecorderClient::Init(const char* capability_key) {
    if (capability_key == nullptr) {
        LOG(ERROR) << "SDK recorder client: no capability key";
        return false;
    }
    // This is checked before the account is read, so a refused second call leaves account_ and the
    // running SDK as the first call left them.
    if (sys_initialised_) {
        LOG(ERROR) << "SDK recorder client: already initialised for " << account_.cap_key;
        return false;
    }
    AccountInfo account;
    std::vector<std::string> refused;
    // ReadAccountFile writes its own messages to console_. The refused keys are named here only in
    // the log.
    if (!ReadAccountFile(kAccountFilePath, &account, console_, &refused)) {
        for (const std::string& key : refused)
            LOG(ERROR) << "SDK recorder client: the account's " << key
                       << " is refused: it holds a \",\" or a NUL, which would add settings of its own";
        LOG(ERROR) << "SDK recorder client: no usable account in " << kAccountFilePath;
        return false;
    }
    // The key passed in replaces any capKey the file gave.
    account.cap_key = capability_key;
    account_ = account;

    // The values are joined with ","; the account reader refuses values holding "," or NUL, so
    // each stays a single setting. For example, app key "a" and developer key "d" give
    // "appKey=a,developerKey=d,cloudUrl=…". The log size and level are fixed.
    const std::string sys_config =
        "appKey=" + account_.app_key + ",developerKey=" + account_.developer_key +
        ",cloudUrl=" + account_.cloud_url + ",authpath=" + account_.auth_path +
        ",logfilepath=" + account_.log_file_path + ",logfilesize=1024000,loglevel=5";
    int rc = sdk_.init(sys_config.c_str());
    if (rc != 0) {
        LOG(ERROR) << "SDK recorder client: kwo_init failed: " << rc << " ("
                   << sdk_.error_info(rc) << ")";
        return false;
    }
    sys_initialised_ = true;

    // When the list cannot be read it is empty, and CheckCapability then reports the key as
    // unknown (-1, -1). Init goes on in that case rather than refusing.
    capability_ = CheckCapability(account_.cap_key, ListedCapabilities(sdk_));
    // A cloud grammar is refused before the recorder is touched.
    if (IsCloudGrammar(capability_)) {
        LOG(ERROR) << "SDK recorder client: " << account_.cap_key
                   << " is a cloud grammar capability, which the recorder client does not serve";
        ReleaseSdk();
        return false;
    }
    if (!InitRecorder()) {
        ReleaseSdk();
        return false;
    }
    if (!LoadGrammar()) {
        // ReleaseSdk covers only kwo_sys, so the recorder is released here. The flag is cleared so
        // the destructor does not release it a second time.
        rc = sdk_.recorder_release();
        if (rc != KWO_RECORDER_SUCCESS) {
            LOG(WARNING) << "SDK recorder client: kwo_asr_recorder_release returned " << rc;
        }
        recorder_initialised_ = false;
        ReleaseSdk();
        return false;
    }
    return true;
}

bool SdkRecorderClient::InitRecorder() {
    // callbacks_ is a member, not a local, so the record the recorder keeps stays valid while the
    // client lives. Each user-data slot is this, which the static callbacks cast back.
    callbacks_.event = &SdkRecorderClient::OnEvent;
    callbacks_.event_user_data = this;
    callbacks_.voice_data = &SdkRecorderClient::OnVoiceData;
    callbacks_.voice_data_user_data = this;
    callbacks_.recog_finish = &SdkRecorderClient::OnRecognized;
    callbacks_.recog_finish_user_data = this;
    callbacks_.error = &SdkRecorderClient::OnError;
    callbacks_.error_user_data = this;
    callbacks_.recog_process = &SdkRecorderClient::OnProgress;
    callbacks_.recog_process_user_data = this;

    // For example, "initCapkeys=asr.cloud.freetalk,dataPath=./data".
    const std::string config =
        "initCapkeys=" + account_.cap_key + ",dataPath=" + account_.data_path;
    int rc = sdk_.recorder_init(config.c_str(), &callbacks_);
    if (rc != KWO_RECORDER_SUCCESS) {
        LOG(ERROR) << "SDK recorder client: kwo_asr_recorder_init(" << config << ") returned "
                   << rc;
        return false;
    }
    recorder_initialised_ = true;
    return true;
}

bool SdkRecorderClient::LoadGrammar() {
    // The id is reset first, so a failed load or a capability without a grammar reports -1.
    grammar_id_ = -1;
    // Only kind 1 with local 1 loads a grammar; "asr.local.grammar.v4" is such a key. Every other
    // capability succeeds with no grammar.
    if (capability_.kind != 1 || capability_.local != 1) return true;
    const std::string file = account_.test_data_path + kGrammarFileName;
    const std::string config = "grammarType=jsgf,isFile=yes,capkey=" + account_.cap_key;
    uint32_t id = 0;
    int rc = sdk_.recorder_load_grammar(config.c_str(), file.c_str(), &id);
    if (rc != KWO_RECORDER_SUCCESS) {
        LOG(ERROR) << "SDK recorder client: loading the grammar " << file << " for "
                   << account_.cap_key << " failed: " << rc;
        return false;
    }
    grammar_id_ = static_cast<int>(id);
    return true;
}

void SdkRecorderClient::ReleaseSdk() {
    // Does nothing unless this client's kwo_init succeeded. A kwo_sys that another caller started,
    // which makes kwo_init fail, is left running.
    if (!sys_initialised_) return;
    int rc = sdk_.release();
    if (rc != 0) {
        LOG(WARNING) << "SDK recorder client: kwo_release failed: " << rc << " ("
                     << sdk_.error_info(rc) << ")";
    }
    sys_initialised_ = false;
}

void SdkRecorderClient::OnEvent(RECORDER_EVENT event, void* user_data) {
    auto* client = static_cast<SdkRecorderClient*>(user_data);
    if (event == RECORDER_EVENT_BEGIN_RECOGNIZE) {
        // Written on a recorder thread and read through recognition_start(), hence the atomic.
        client->recognition_start_.store(std::clock());
    } else if (event == RECORDER_EVENT_END_RECORD) {
        // The recording is over: an empty last piece ends the press on the main window.
        client->results_.DeliverAnsiText(std::string(), true);
    }
}

// The recorded audio is ignored.
int SdkRecorderClient::OnVoiceData(const void*, uint32_t, void*) { return 0; }

void SdkRecorderClient::OnRecognized(RECORDER_EVENT, AsrRecogResult* result, void* user_data) {
    // Only the first candidate is delivered. A null or empty result is dropped; a null text is
    // delivered as an empty piece that does not end the press.
    if (result == nullptr || result->count == 0 || result->items == nullptr) return;
    const char* text = result->items[0].text;
    auto* client = static_cast<SdkRecorderClient*>(user_data);
    client->results_.DeliverAnsiText(Utf8ToNarrow(text != nullptr ? text : ""), false);
}

void SdkRecorderClient::OnError(RECORDER_EVENT event, int code, void*) {
    // Nothing is shown to the user; the log keeps the cause.
    LOG(WARNING) << "SDK recorder client: recorder error event " << event << ", code " << code;
}

// Progress results are ignored, so only final results reach the main window.
void SdkRecorderClient::OnProgress(RECORDER_EVENT, AsrRecogResult*, void*) {}

}  // namespace parlomo

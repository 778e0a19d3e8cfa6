/*
 * Judges the cloud service's XML replies and keeps what they report for the caller.
 * ParseCommitReply handles the single reply to a one-shot request. ParseRealTimeReply handles
 * replies to real-time pieces, which may arrive out of order. It keeps either candidates or, in
 * continuous mode, merged segments, and it remembers when the final reply came and its index.
 * FillResult then copies the kept candidates or finished segments into the caller's result. Clear
 * resets every field for the next utterance, and every member is accessed under mutex_.
 */
#include "sdk/cloud_recog/response/asr_response.h"

#include <algorithm>
#include <climits>

#include "sdk/common/recog_result_copy.h"
#include "sdk/common/vu_log.h"

namespace kwo {

namespace {

// One-shot replies of older services write the code in any letter case; ASCII only, so
// that the user's locale cannot change the verdict.
bool EqualsIgnoringCase(const std::string& text, const char* expected) {
    size_t i = 0;
    for (; i < text.size() && expected[i] != '\0'; ++i) {
        char a = text[i], b = expected[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
        if (a != b) return false;
    }
    // Both strings must end together, so "Successful" does not match "Success".
    return i == text.size() && expected[i] == '\0';
}

// The root element of `body`, null when it is not a well-formed document (TinyXML-2 itself
// lets a second root element pass).
const tinyxml2::XMLElement* ParseRoot(std::string_view body, tinyxml2::XMLDocument* doc) {
    if (body.empty()) return nullptr;
    doc->Parse(body.data(), body.size());
    // A parse error gives no root, so a truncated or broken body is refused here.
    const tinyxml2::XMLElement* root = doc->Error() ? nullptr : doc->RootElement();
    if (root == nullptr || root->NextSiblingElement() != nullptr) return nullptr;
    return root;
}

}  // namespace

bool AsrResponse::UpdateFromResponse(const tinyxml2::XMLElement& root, const std::string& text) {
    ScopedEnterLeave trace(kTagCloud, "AsrResponse::UpdateFromResponse");
    std::vector<ReplyCandidate> candidates;
    // Candidates are read before the lock is taken and before any field is touched, so a reply
    // that does not read leaves the kept state unchanged.
    if (!ReadCandidates(root, &candidates)) {
        LogTextSize(kLogError, kTagCloud, "AsrResponse::UpdateFromResponse", "http Parse error", text);
        return false;
    }
    CVuAutoLock lock(mutex_);
    token_ = ReadResultToken(root);
    context_ = ChildText(root, "Context");
    candidates_ = std::move(candidates);
    return true;
}

int AsrResponse::ParseCommitReply(std::string_view body) {
    static constexpr const char* kMethod = "AsrResponse::ParseCommitReply";
    ScopedEnterLeave trace(kTagCloud, kMethod);
    const std::string text(body);
    KWO_LOG(kLogTrace, "[%s][%s] Post 's http Parse :(%s)", kTagCloud, kMethod, text.c_str());
    tinyxml2::XMLDocument doc;
    const tinyxml2::XMLElement* root = ParseRoot(body, &doc);
    if (root == nullptr) {
        LogFailed(kTagCloud, kMethod, KWO_ERR_TRANSFER);
        return KWO_ERR_TRANSFER;
    }
    ReplyCode code = ReadReplyCode(*root);
    // A reply with no code, or with a res_code that is not an integer, counts as a transfer error
    // rather than a refusal.
    if (code.kind == ReplyCode::kNone || code.kind == ReplyCode::kBadNumber) {
        LogTextSize(kLogError, kTagCloud, kMethod, "http Parse error", text);
        LogFailed(kTagCloud, kMethod, KWO_ERR_TRANSFER);
        return KWO_ERR_TRANSFER;
    }
    // ResCode text is compared ignoring case, while a numeric res_code succeeds only when it is 0.
    bool success = code.kind == ReplyCode::kText ? EqualsIgnoringCase(code.text, "Success")
                                                  : code.number == 0;
    if (!success) {
        LogFailed(kTagCloud, kMethod, KWO_ERR_SERVICE_REFUSED);
        return KWO_ERR_SERVICE_REFUSED;
    }
    if (!UpdateFromResponse(*root, text)) {
        LogFailed(kTagCloud, kMethod, KWO_ERR_TRANSFER);
        return KWO_ERR_TRANSFER;
    }
    return KWO_SUCCESS;
}

RealTimeVerdict AsrResponse::ParseRealTimeReply(std::string_view body, bool continuous) {
    static constexpr const char* kMethod = "AsrResponse::ParseRealTimeReply";
    ScopedEnterLeave trace(kTagCloud, kMethod);
    const std::string text(body);
    KWO_LOG(kLogTrace, "[%s][%s] http response[%s]", kTagCloud, kMethod, text.c_str());
    tinyxml2::XMLDocument doc;
    const tinyxml2::XMLElement* root = ParseRoot(body, &doc);
    if (root == nullptr) {
        LogFailed(kTagCloud, kMethod, KWO_ERR_TRANSFER);
        return {true, KWO_ERR_TRANSFER};
    }
    // Real-time pieces are judged exactly: "success" is not the service's word here.
    ReplyCode code = ReadReplyCode(*root);
    // Only the exact texts Success (final) and InProgress are accepted; any numeric res_code is
    // refused here.
    const bool final = code.kind == ReplyCode::kText && code.text == "Success";
    if (!final && !(code.kind == ReplyCode::kText && code.text == "InProgress")) {
        LogTextSize(kLogError, kTagCloud, kMethod, "http Parse error", text);
        LogFailed(kTagCloud, kMethod, KWO_ERR_SERVICE_REFUSED);
        return {true, KWO_ERR_SERVICE_REFUSED};
    }
    long long reply_index = 0;
    std::vector<ReplySegment> segments;
    // A missing ResultIndex reads as 0, and segments are read only in continuous mode.
    bool readable = ChildInteger(*root, "ResultIndex", INT_MIN, INT_MAX, &reply_index) &&
                    (!continuous || ReadSegments(*root, &segments));
    // A reply that does not read is only logged here; it still passes the stale check below before
    // it counts as an error.
    if (!readable) {
        LogTextSize(kLogError, kTagCloud, kMethod, "http Parse error", text);
    }

    CVuAutoLock lock(mutex_);
    // Pieces travel in parallel: a reply older than the final one brings nothing new.
    // The fetch was woken already; waking it again could leak into the next utterance.
    if (final_seen_ && (reply_index < result_index_ || (!continuous && !final))) {
        return {false, KWO_SUCCESS};
    }
    if (readable && continuous) {
        segments_.Merge(static_cast<int>(reply_index), final, segments);
        token_ = ReadResultToken(*root);
    } else if (readable) {
        // Outside continuous mode, the token, context and candidates are replaced by this reply's.
        readable = UpdateFromResponse(*root, text);
    }
    if (!readable) {
        KWO_LOG(kLogError, "[%s][%s] http result init from response failed", kTagCloud, kMethod);
        LogFailed(kTagCloud, kMethod, KWO_ERR_TRANSFER);
        return {true, KWO_ERR_TRANSFER};
    }
    // final_seen_ and result_index_ change only once the final reply has read successfully.
    if (final) {
        final_seen_ = true;
        result_index_ = static_cast<int>(reply_index);
    }
    // Continuous mode reports whether the segment table holds a finished result; otherwise only
    // the final reply reports true.
    if (continuous) return {segments_.HoldsFinishedResult(), KWO_SUCCESS};
    return {final, KWO_SUCCESS};
}

bool AsrResponse::HoldsFinishedResult() const {
    CVuAutoLock lock(mutex_);
    return final_seen_ || segments_.HoldsFinishedResult();
}

bool AsrResponse::FinalArrived() const {
    CVuAutoLock lock(mutex_);
    return final_seen_;
}

int AsrResponse::FillResult(uint32_t candnum, bool continuous, AsrRecogResult* result) {
    static constexpr const char* kMethod = "AsrResponse::FillResult";
    ScopedEnterLeave trace(kTagCloud, kMethod);
    // Emptied first, so that the early return for segments leaves the result empty.
    result->items = nullptr;
    result->count = 0;
    CVuAutoLock lock(mutex_);
    std::vector<AsrRecogResultItem> view;
    std::string json;
    if (continuous) {
        // A TakeFinished failure is reported as KWO_ERR_NO_MEMORY; an empty json adds no item.
        if (!segments_.TakeFinished(&json)) {
            LogFailed(kTagCloud, kMethod, KWO_ERR_NO_MEMORY);
            return KWO_ERR_NO_MEMORY;
        }
        // The view points into json and candidates_, which both stay alive under the lock until
        // CopyRecogResult returns.
        if (!json.empty()) view.push_back({0, json.data()});
    } else {
        // At most candnum candidates are taken, in reply order: with 10 kept and candnum 3, the
        // first 3.
        size_t count = std::min<size_t>(candidates_.size(), candnum);
        for (size_t i = 0; i < count; ++i) {
            view.push_back({candidates_[i].score, candidates_[i].text.data()});
        }
    }
    // An empty view is passed as null items with a count of 0.
    AsrRecogResult from{view.empty() ? nullptr : view.data(), static_cast<uint32_t>(view.size())};
    int rc = CopyRecogResult(from, result);
    if (rc != KWO_SUCCESS) LogFailed(kTagCloud, kMethod, rc);
    return rc;
}

std::string AsrResponse::ResultToken() const {
    CVuAutoLock lock(mutex_);
    return token_;
}

std::string AsrResponse::Context() const {
    CVuAutoLock lock(mutex_);
    return context_;
}

int AsrResponse::ResultIndex() const {
    CVuAutoLock lock(mutex_);
    return result_index_;
}

void AsrResponse::Cancel() {
    CVuAutoLock lock(mutex_);
    // Only sets the flag that Cancelled reports; Clear resets it.
    cancelled_ = true;
}

bool AsrResponse::Cancelled() const {
    CVuAutoLock lock(mutex_);
    return cancelled_;
}

void AsrResponse::Clear() {
    // Every field returns to its initial value, including the final mark and the cancel flag, so
    // the next utterance starts unjudged.
    CVuAutoLock lock(mutex_);
    token_.clear();
    context_.clear();
    result_index_ = 0;
    candidates_.clear();
    final_seen_ = false;
    segments_.Clear();
    cancelled_ = false;
}

}  // namespace kwo

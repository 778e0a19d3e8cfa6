#pragma once
// The cloud service's XML replies, read with TinyXML-2 (formats in README.md beside this
// file). All state sits under one lock: replies to real-time pieces arrive on the transfer
// thread while the caller fetches.
#include <vector>

#include "sdk/cloud_recog/cloud_log.h"
#include "sdk/cloud_recog/response/reply_reader.h"
#include "sdk/cloud_recog/response/response_interface.h"
#include "sdk/cloud_recog/response/segment_table.h"
#include "sdk/common/vu_thread_mutex.h"

namespace kwo {

class AsrResponse : public ResponseInterface {
public:
    int ParseCommitReply(std::string_view body) override;
    RealTimeVerdict ParseRealTimeReply(std::string_view body, bool continuous) override;
    bool HoldsFinishedResult() const override;
    bool FinalArrived() const override;
    int FillResult(uint32_t candnum, bool continuous, AsrRecogResult* result) override;
    std::string ResultToken() const override;
    std::string Context() const override;
    int ResultIndex() const override;
    void Cancel() override;
    bool Cancelled() const override;
    void Clear() override;

private:
    // Token, context and candidates of a judged reply; false (logged) when they do not read.
    bool UpdateFromResponse(const tinyxml2::XMLElement& root, const std::string& text);

    mutable CVuThreadMutex mutex_;
    std::string token_;
    std::string context_;
    int result_index_ = 0;
    std::vector<ReplyCandidate> candidates_;
    bool final_seen_ = false;
    SegmentTable segments_;
    bool cancelled_ = false;
};

}  // namespace kwo

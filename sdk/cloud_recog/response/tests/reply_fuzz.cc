// libFuzzer target for the cloud replies. The first byte picks the options: bit 0 real-time
// (else one-shot), bit 1 continuous mode, bits 2-5 candnum (0..15). The rest is a sequence of
// reply bodies separated by byte 0x1e, fed to one response as the pieces of an utterance.
// Checks what the engine relies on: only the Part's codes, results within candnum, texts
// never null, segments as JSON and each delivered once, in index order.
#include <cjson/cJSON.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "sdk/cloud_recog/response/asr_response.h"
#include "sdk/common/recog_result_copy.h"

// KWO_LOG and kwo_get_error_info come from sdk/tests/fuzz/kwo_log_stub.cc.

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

// Fills, checks and frees the result; `next_segment` is the lowest index not yet delivered.
void FillAndCheck(kwo::AsrResponse& response, uint32_t candnum, bool continuous,
                  double* next_segment) {
    AsrRecogResult result;
    int rc = response.FillResult(candnum, continuous, &result);
    Check(rc == 0 || rc == KWO_ERR_NO_MEMORY);
    Check((result.items == nullptr) == (result.count == 0));
    Check(result.count <= (continuous ? 1u : (candnum < 10 ? candnum : 10u)));
    for (uint32_t i = 0; i < result.count; ++i) Check(result.items[i].text != nullptr);
    if (continuous && result.count == 1) {
        Check(result.items[0].score == 0);
        cJSON* root = cJSON_Parse(result.items[0].text);
        Check(root != nullptr);
        const cJSON* segments = cJSON_GetObjectItemCaseSensitive(root, "Segment");
        const cJSON* count = cJSON_GetObjectItemCaseSensitive(root, "SegmentCount");
        Check(cJSON_IsArray(segments) && cJSON_IsNumber(count) &&
              count->valuedouble == cJSON_GetArraySize(segments) && count->valuedouble > 0);
        const cJSON* segment = nullptr;
        cJSON_ArrayForEach(segment, segments) {
            const cJSON* index = cJSON_GetObjectItemCaseSensitive(segment, "SegmentIndex");
            Check(cJSON_IsNumber(index) && index->valuedouble >= *next_segment);
            *next_segment = index->valuedouble + 1;
        }
        cJSON_Delete(root);
    }
    kwo::FreeRecogResultItems(&result);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool realtime = data[0] & 1;
    const bool continuous = realtime && (data[0] & 2);
    const uint32_t candnum = (data[0] >> 2) & 15;
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    kwo::AsrResponse response;
    double next_segment = 0;
    while (true) {
        size_t cut = rest.find('\x1e');
        std::string_view body = rest.substr(0, cut);
        if (realtime) {
            kwo::RealTimeVerdict verdict = response.ParseRealTimeReply(body, continuous);
            Check(verdict.code == 0 || verdict.code == KWO_ERR_TRANSFER ||
                  verdict.code == KWO_ERR_SERVICE_REFUSED);
            Check(verdict.code == 0 || verdict.signal);
            if (verdict.signal && verdict.code == 0) Check(response.HoldsFinishedResult());
            FillAndCheck(response, candnum, continuous, &next_segment);
        } else {
            int rc = response.ParseCommitReply(body);
            Check(rc == 0 || rc == KWO_ERR_TRANSFER || rc == KWO_ERR_SERVICE_REFUSED);
            if (rc == 0) FillAndCheck(response, candnum, false, &next_segment);
        }
        (void)response.ResultToken();
        (void)response.Context();
        if (cut == std::string_view::npos) break;
        rest.remove_prefix(cut + 1);
    }
    return 0;
}

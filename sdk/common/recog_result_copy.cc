/*
 * Deep-copies recognition candidates into buffers from calloc and malloc, copying each text
 * separately, so every copy is released with free through FreeRecogResultItems whatever the source
 * used.
 */
#include "sdk/common/recog_result_copy.h"

#include <cstdlib>
#include <cstring>

namespace kwo {

namespace {
char* CopyText(const char* text) {
    if (text == nullptr) text = "";
    size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(size));
    if (copy != nullptr) std::memcpy(copy, text, size);
    return copy;
}
}  // namespace

// Whatever `to` held is overwritten without being freed. It is emptied first so that every return
// leaves it valid, and more than 10 candidates are cut to 10.
int CopyRecogResult(const AsrRecogResult& from, AsrRecogResult* to) {
    to->items = nullptr;
    to->count = 0;
    uint32_t count = from.items == nullptr ? 0 : from.count;
    if (count > kMaxCandidates) count = kMaxCandidates;
    if (count == 0) return KWO_SUCCESS;
    auto* items = static_cast<AsrRecogResultItem*>(std::calloc(count, sizeof(AsrRecogResultItem)));
    if (items == nullptr) return KWO_ERR_NO_MEMORY;
    to->items = items;
    for (uint32_t i = 0; i < count; ++i) {
        items[i].score = from.items[i].score;
        items[i].text = CopyText(from.items[i].text);
        if (items[i].text == nullptr) {
            // Only the texts copied so far are freed.
            to->count = i;
            FreeRecogResultItems(to);
            return KWO_ERR_NO_MEMORY;
        }
    }
    to->count = count;
    return KWO_SUCCESS;
}

void FreeRecogResultItems(AsrRecogResult* result) {
    if (result->items != nullptr) {
        for (uint32_t i = 0; i < result->count; ++i) std::free(result->items[i].text);
        std::free(result->items);
    }
    result->items = nullptr;
    result->count = 0;
}

int ReplaceCandidateText(AsrRecogResult* result, uint32_t index, const char* text) {
    if (result->items == nullptr || index >= result->count) return KWO_ERR_INVALID_ARG;
    // The copy is made before the old text is freed, so on failure the old text stays.
    char* copy = CopyText(text);
    if (copy == nullptr) return KWO_ERR_NO_MEMORY;
    std::free(result->items[index].text);
    result->items[index].text = copy;
    return KWO_SUCCESS;
}

}  // namespace kwo

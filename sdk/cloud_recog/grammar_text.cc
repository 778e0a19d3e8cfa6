/*
 * Produces the grammar text that a grammar-mode request sends, either taken straight from the
 * caller's string or read whole from a named file. A UTF-8 byte-order mark is then removed, and
 * UTF-16 marks and oversized text are refused. PrepareGrammarText reads the config map to decide
 * whether a grammar is needed at all. It hands file reading to a helper that closes the file on
 * every return path. Each failure is logged under the engine's grammar-preparation method name.
 */
#include "sdk/cloud_recog/grammar_text.h"

#include <cerrno>
#include <cstdio>
#include <memory>

#include "sdk/cloud_recog/cloud_log.h"
#include "sdk/include/kwo_errors.h"
#include "sdk/include/kwo_sys.h"

namespace kwo {

namespace {

constexpr const char* kMethod = "AsrCloudEngine::PrepareForGrammarRecog";

// Deleter for the unique_ptr, so the FILE is closed on every return from ReadGrammarFile.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

int ReadGrammarFile(const char* name, std::string* text) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(name, "rb"));
    if (!file) {
        KWO_LOG(1, "[%s][%s] open file (%s) failed and errno=%d", kTagCloud, kMethod, name, errno);
        return KWO_ERR_GRAMMAR_FILE;
    }
    // Reads 4096-byte chunks, appending each partial chunk, until fread gives 0; ferror then tells
    // a read failure apart from a plain end of file.
    char chunk[4096];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) text->append(chunk, got);
    if (std::ferror(file.get())) {
        KWO_LOG(1, "[%s][%s] read file (%s) failed and errno=%d", kTagCloud, kMethod, name, errno);
        return KWO_ERR_GRAMMAR_FILE;
    }
    // A file that opens and reads without error but holds no bytes is still refused.
    if (text->empty()) {
        KWO_LOG(1, "[%s][%s] file (%s) len==0", kTagCloud, kMethod, name);
        return KWO_ERR_GRAMMAR_FILE;
    }
    return KWO_SUCCESS;
}

}  // namespace

int PrepareGrammarText(const ConfigMap& map, const char* grammar, std::string* text) {
    // Cleared first, so that the id path returns with an empty text.
    text->clear();
    const std::string* type = FindConfigValue(map, "grammartype");
    // A missing grammartype is treated the same as id.
    if (type == nullptr || *type == "id") return KWO_SUCCESS;
    if (grammar == nullptr) return KWO_ERR_INVALID_ARG;
    if (ConfigIsYes(map, "isfile")) {
        int rc = ReadGrammarFile(grammar, text);
        if (rc != 0) return rc;
    } else {
        *text = grammar;
    }
    // compare on a text shorter than the mark compares only what is there, so a short text simply
    // does not match.
    if (text->compare(0, 3, "\xEF\xBB\xBF") == 0) {
        text->erase(0, 3);
    } else if (text->compare(0, 2, "\xFF\xFE") == 0 || text->compare(0, 2, "\xFE\xFF") == 0) {
        KWO_LOG(1, "[%s][%s] grammardata [not utf-8 but Unicode]", kTagCloud, kMethod);
        return KWO_ERR_GRAMMAR_NOT_UTF8;
    }
    // The size is checked after the mark is removed: a text of 65539 bytes starting with the UTF-8
    // mark passes at exactly 65536.
    if (text->size() > kMaxGrammarBytes) {
        KWO_LOG(3, "[%s][%s] grammarlen(%d) > %d", kTagCloud, kMethod,
                static_cast<int>(text->size()), static_cast<int>(kMaxGrammarBytes));
        return KWO_ERR_GRAMMAR_TOO_LONG;
    }
    return KWO_SUCCESS;
}

}  // namespace kwo

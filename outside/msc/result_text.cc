#include "outside/msc/result_text.h"

#include <errno.h>
#include <iconv.h>

#include <algorithm>
#include <cstring>

namespace msc {

namespace {

class Converter {
public:
    explicit Converter(const char* to) : handle_(iconv_open(to, "UTF-8")) {}
    ~Converter() {
        if (ok()) iconv_close(handle_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool ok() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return handle_; }

private:
    iconv_t handle_;
};

// Bytes of the UTF-8 sequence that starts with `lead` (1 for a byte that cannot start one,
// so that a broken sequence is skipped a byte at a time).
size_t SequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
    if (lead >= 0xC2) return 2;
    return 1;
}

}  // namespace

bool EncodeResultText(std::string_view utf8, ResultEncoding encoding, std::string* out, std::string* error) {
    if (encoding == ResultEncoding::kUtf8) {
        out->assign(utf8);
        return true;
    }
    Converter converter("GB2312");
    if (!converter.ok()) {
        *error = std::string("no converter from UTF-8 to GB2312: ") + std::strerror(errno);
        return false;
    }
    std::string converted;
    // GB2312 needs at most two bytes for a character UTF-8 spends one to four on.
    char buffer[256];
    char* in = const_cast<char*>(utf8.data());
    size_t in_left = utf8.size();
    while (in_left > 0) {
        char* to = buffer;
        size_t to_left = sizeof buffer;
        const size_t result = iconv(converter.get(), &in, &in_left, &to, &to_left);
        converted.append(buffer, static_cast<size_t>(to - buffer));
        if (result != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) continue;
        if (errno != EILSEQ && errno != EINVAL) {
            *error = std::string("converting to GB2312 failed: ") + std::strerror(errno);
            return false;
        }
        // A character without a GB2312 form, or broken UTF-8: one "?" in its place.
        converted.push_back('?');
        const size_t skip = std::min(in_left, SequenceLength(static_cast<unsigned char>(*in)));
        in += skip;
        in_left -= skip;
        iconv(converter.get(), nullptr, nullptr, nullptr, nullptr);
    }
    *out = std::move(converted);
    return true;
}

}  // namespace msc

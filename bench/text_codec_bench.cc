// UTF-8 <-> UTF-16 throughput of the program's codec against two references on the same
// 4 MB of mixed text (ASCII, Latin, CJK, emoji): a plain iconv call and Qt's QString.
#include <benchmark/benchmark.h>
#include <cerrno>
#include <iconv.h>
#include <QString>
#include <string>

#include "platform/text_codec.h"

namespace {

// Built once, on first use. The piece is appended whole until the text reaches 4 MiB (4u << 20 =
// 4,194,304 bytes), so it ends a little past that mark on a piece boundary and no multi-byte
// sequence is cut.
const std::string& MixedUtf8() {
    static const std::string text = [] {
        const std::string piece =
            "Please hold down the voice key to speak. "          // ASCII
            "Caf\xC3\xA9 cr\xC3\xA8" "me br\xC3\xBBl\xC3\xA9" "e, na\xC3\xAF" "ve. "  // Latin
            "\xE8\xAE\xA1\xE7\xAE\x97\xE5\x99\xA8\xE6\x89\x93\xE5\xBC\x80\xE3\x80\x82 "  // CJK
            "\xF0\x9F\x98\x80\xF0\x9F\x8E\xA4 ok\n";             // emoji
        std::string all;
        while (all.size() < 4u << 20) all += piece;
        return all;
    }();
    return text;
}

// All three reverse benches start from this one copy, made by the program's own codec, so the
// three encoders read the same input.
const std::u16string& MixedUtf16() {
    static const std::u16string text = parlomo::Utf8ToUtf16(MixedUtf8());
    return text;
}

// The output is sized at one UTF-16 unit per input byte, which always suffices: a four-byte
// sequence yields two units and a shorter one yields one. The unused tail (dst_left bytes, two per
// unit) is cut off afterwards.
std::u16string IconvUtf8ToUtf16(const std::string& in) {
    iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
    std::u16string out(in.size(), u'\0');
    char* src = const_cast<char*>(in.data());
    size_t src_left = in.size();
    char* dst = reinterpret_cast<char*>(out.data());
    size_t dst_left = out.size() * 2;
    iconv(cd, &src, &src_left, &dst, &dst_left);
    out.resize(out.size() - dst_left / 2);
    iconv_close(cd);
    return out;
}

std::string IconvUtf16ToUtf8(const std::u16string& in) {
    iconv_t cd = iconv_open("UTF-8", "UTF-16LE");
    // Three bytes per UTF-16 unit is the most any unit needs. A surrogate pair takes two units and
    // yields four bytes.
    std::string out(in.size() * 3, '\0');
    char* src = reinterpret_cast<char*>(const_cast<char16_t*>(in.data()));
    size_t src_left = in.size() * 2;
    char* dst = out.data();
    size_t dst_left = out.size();
    iconv(cd, &src, &src_left, &dst, &dst_left);
    out.resize(out.size() - dst_left);
    iconv_close(cd);
    return out;
}

// Both directions report the UTF-8 length as the bytes processed, so the throughput figures of all
// six benches are on one scale.
void SetBytes(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(MixedUtf8().size()));
}

void BM_Utf8ToUtf16_Parlomo(benchmark::State& state) {
    // DoNotOptimize keeps each converted string observable, so the conversion is not dropped as
    // dead code.
    for (auto _ : state) benchmark::DoNotOptimize(parlomo::Utf8ToUtf16(MixedUtf8()));
    SetBytes(state);
}
void BM_Utf8ToUtf16_Iconv(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(IconvUtf8ToUtf16(MixedUtf8()));
    SetBytes(state);
}
void BM_Utf8ToUtf16_QString(benchmark::State& state) {
    for (auto _ : state) {
        QString s = QString::fromUtf8(MixedUtf8().data(), static_cast<qsizetype>(MixedUtf8().size()));
        benchmark::DoNotOptimize(s);
    }
    SetBytes(state);
}

void BM_Utf16ToUtf8_Parlomo(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(parlomo::Utf16ToUtf8(MixedUtf16()));
    SetBytes(state);
}
void BM_Utf16ToUtf8_Iconv(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(IconvUtf16ToUtf8(MixedUtf16()));
    SetBytes(state);
}
void BM_Utf16ToUtf8_QString(benchmark::State& state) {
    // The QString is built outside the loop, so only toUtf8 is timed, just as the other encoders
    // are timed from ready UTF-16.
    const QString source = QString::fromUtf16(MixedUtf16().data(), static_cast<qsizetype>(MixedUtf16().size()));
    for (auto _ : state) {
        QByteArray bytes = source.toUtf8();
        benchmark::DoNotOptimize(bytes);
    }
    SetBytes(state);
}

BENCHMARK(BM_Utf8ToUtf16_Parlomo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Utf8ToUtf16_Iconv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Utf8ToUtf16_QString)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Utf16ToUtf8_Parlomo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Utf16ToUtf8_Iconv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Utf16ToUtf8_QString)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

#pragma once
// What another program's selection answered, turned into the ClipboardContent that is kept,
// with no X11 in between. The owner is another program and every answer it gives is outside
// input: this decides which forms to ask for, refuses what is too big before it is read, and
// says what each form's bytes are. The X conversation (x_selection_owner.cc) asks, waits with
// its deadlines and hands every answer here, in this order:
//
//   Targets(names)                   once, the atom names of the owner's TARGETS answer
//   then, while Next() names a form:
//     Refused(why)                   the owner gave no property for it, or a malformed one
//     or Reply(type, format, size)   the answer's property before its bytes are read:
//       kWhole       -> Value(bytes)
//       kIncremental -> Incremental(lower_bound), then while it returns true:
//                       ChunkComing(type, format, size) (false: refused, stop reading it),
//                       Chunk(bytes) (an empty chunk ends the form)
//       kSkip        -> nothing more; the form is not kept
//     Abandon(why)                   the owner stopped answering: nothing more is read
//
// The rules:
//   - Forms are named as the toolkit names them when it offers them again: the text targets
//     (UTF8_STRING, STRING, TEXT, COMPOUND_TEXT) are one form "text/plain" in UTF-8, asked for
//     as UTF8_STRING when offered, else STRING, else TEXT, else COMPOUND_TEXT; an answer in
//     STRING (Latin-1) is converted, one in another text type is not kept. Every other target
//     keeps its name. Questions about the selection (TARGETS, TIMESTAMP, MULTIPLE, ...), server
//     resources (PIXMAP, BITMAP, ...) and the toolkit's decoded image are not content. Each
//     form is asked for once; at most kMaxForms forms are asked for.
//   - A form is bounded by size before its bytes are read whole: a property the server
//     reports larger than kFormLimit, an incremental transfer that announces more, or chunks
//     that add up to more refuse the form; so does anything that would take the kept forms
//     together over kTotalLimit. A form that is not 8-bit data is not kept.
//   - An owner that offers "x-kde-passwordManagerHint" is asked for it first: "secret" there
//     marks a password; then nothing of the clipboard is kept and nothing more is asked for.
//
// Not thread-safe; one object per save. Summary() names forms and sizes, never bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clipboard.h"

namespace parlomo::x11 {

class SelectionReading {
public:
    static constexpr std::uint64_t kFormLimit = std::uint64_t{16} << 20;
    static constexpr std::uint64_t kTotalLimit = std::uint64_t{64} << 20;
    static constexpr std::size_t kMaxForms = 64;
    // The TARGETS answer is read whole only when it is at most this big.
    static constexpr std::uint64_t kTargetsLimit = 64 << 10;
    static constexpr char kPasswordHint[] = "x-kde-passwordManagerHint";

    struct Request {
        std::string target;  // the atom to ask the owner for
        std::string form;    // the form it is kept as
    };
    enum class Read { kWhole, kIncremental, kSkip };

    void Targets(const std::vector<std::string>& names);

    // The form to ask for now, or null when nothing more is to be read.
    const Request* Next() const;

    void Refused(std::string_view why);
    Read Reply(std::string_view type, int format, std::uint64_t size);
    void Value(std::string_view bytes);
    bool Incremental(std::uint64_t lower_bound);
    bool ChunkComing(std::string_view type, int format, std::uint64_t size);
    bool Chunk(std::string_view bytes);
    void Abandon(std::string_view why);

    // True once the owner marked its content as a password.
    bool secret() const { return secret_; }
    // True once the owner stopped answering (Abandon).
    bool abandoned() const { return abandoned_; }
    // The forms kept, in the order they were asked for; none when secret.
    ClipboardContent Content() const;
    // For the log: forms kept with their sizes, and forms left out with the reason.
    std::string Summary() const;

private:
    // Ends the current form: kept with `bytes_`, or left out for `why`.
    void Finish(bool keep, std::string_view why);
    void Skip(std::string_view why) { Finish(false, why); }

    std::vector<Request> requests_;
    std::size_t current_ = 0;
    std::string reply_type_;
    std::string bytes_;
    std::uint64_t total_ = 0;
    bool secret_ = false;
    bool abandoned_ = false;
    ClipboardContent kept_;
    std::string left_out_;
};

}  // namespace parlomo::x11

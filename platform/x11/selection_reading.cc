/*
 * Holds the state of one save. Targets builds the request list, and current_ walks it. Each reply
 * method checks Next() first, so a secret mark, an abandon or the end of the list makes later
 * calls do nothing. Each form ends in Finish, which adds its bytes to kept_ and total_ or notes
 * why in left_out_, then advances.
 */
#include "platform/x11/selection_reading.h"

#include <algorithm>
#include <iterator>

namespace parlomo::x11 {
namespace {

// Targets that are not content: questions about the selection itself, server-side resources
// (an id, not the picture), and the toolkit's decoded image, which it makes again from the
// image forms that are kept anyway.
constexpr std::string_view kNotContent[] = {
    "TARGETS",         "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS", "DELETE",   "INSERT_SELECTION",
    "INSERT_PROPERTY", "PIXMAP",   "BITMAP",    "DRAWABLE",     "COLORMAP", "application/x-qt-image",
};

// The X text targets in the order they are preferred; all of them are the one form below.
constexpr std::string_view kTextTargets[] = {"UTF8_STRING", "STRING", "TEXT", "COMPOUND_TEXT"};
constexpr char kTextForm[] = "text/plain";

template <std::size_t N>
bool OneOf(std::string_view name, const std::string_view (&list)[N]) {
    return std::find(std::begin(list), std::end(list), name) != std::end(list);
}

// Each byte from 0x80 up becomes two UTF-8 bytes, at most doubling the size: 0xE9 gives 0xC0|3 =
// 0xC3, then 0x80|0x29 = 0xA9.
std::string Latin1ToUtf8(std::string_view latin1) {
    std::string utf8;
    utf8.reserve(latin1.size());
    for (unsigned char c : latin1) {
        if (c < 0x80) {
            utf8.push_back(static_cast<char>(c));
        } else {
            utf8.push_back(static_cast<char>(0xC0 | (c >> 6)));
            utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return utf8;
}

// A name the owner chose, made safe for one log line.
std::string Printable(std::string_view name) {
    constexpr std::size_t kMax = 80;
    std::string out;
    // Control bytes and DEL become '?', and bytes from 0x80 up pass unchanged. A 100-byte name
    // prints as its first 80 bytes and "...".
    for (char c : name.substr(0, kMax)) out.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c);
    if (name.size() > kMax) out += "...";
    return out;
}

}  // namespace

void SelectionReading::Targets(const std::vector<std::string>& names) {
    requests_.clear();
    current_ = 0;
    auto asked = [this](std::string_view form) {
        return std::any_of(requests_.begin(), requests_.end(), [form](const Request& r) { return r.form == form; });
    };
    // The hint decides whether anything is kept, so it is asked for before any content.
    if (std::find(names.begin(), names.end(), kPasswordHint) != names.end())
        requests_.push_back({kPasswordHint, kPasswordHint});
    // The first of kTextTargets the owner offers, in preference order: an owner offering STRING
    // and UTF8_STRING gives UTF8_STRING.
    std::string best_text;
    for (std::string_view text : kTextTargets) {
        if (std::find(names.begin(), names.end(), text) != names.end()) {
            best_text = text;
            break;
        }
    }
    for (const std::string& name : names) {
        // The limit counts the hint request too. Once 64 requests are listed, the remaining names
        // are not looked at, and one note says so.
        if (requests_.size() >= kMaxForms) {
            left_out_ += " (more than " + std::to_string(kMaxForms) + " forms)";
            break;
        }
        if (name.empty() || name == kPasswordHint || OneOf(name, kNotContent)) continue;
        if (OneOf(name, kTextTargets) || name == kTextForm) {
            // Example: TARGETS, STRING, UTF8_STRING, image/png give two requests, UTF8_STRING kept
            // as text/plain and image/png as itself. With no X text target, an offered text/plain
            // is asked for by its own name.
            if (!asked(kTextForm)) requests_.push_back({best_text.empty() ? name : best_text, kTextForm});
            continue;
        }
        if (!asked(name)) requests_.push_back({name, name});
    }
}

const SelectionReading::Request* SelectionReading::Next() const {
    // Finish indexes requests_ unchecked and relies on this guard, which every caller passes
    // first.
    if (secret_ || abandoned_ || current_ >= requests_.size()) return nullptr;
    return &requests_[current_];
}

void SelectionReading::Refused(std::string_view why) {
    if (Next()) Skip(why);
}

SelectionReading::Read SelectionReading::Reply(std::string_view type, int format, std::uint64_t size) {
    const Request* request = Next();
    if (!request) return Read::kSkip;
    bytes_.clear();
    reply_type_ = type;
    if (type == "INCR") return Read::kIncremental;
    if (format != 8) {
        Skip("not 8-bit data");
        return Read::kSkip;
    }
    // This is the size the server reports, refused before any bytes are read. With 60 MiB kept, a
    // 5 MiB form fails the total check at 65 MiB.
    if (size > kFormLimit) {
        Skip(std::to_string(size) + " bytes, over the limit");
        return Read::kSkip;
    }
    if (total_ + size > kTotalLimit) {
        Skip(std::to_string(size) + " bytes, over the limit of all forms");
        return Read::kSkip;
    }
    // Only text asked for under an X text target is checked; a text form asked for as text/plain
    // keeps any reply type.
    if (OneOf(request->target, kTextTargets) && type != "UTF8_STRING" && type != "STRING") {
        Skip("text as " + Printable(type));
        return Read::kSkip;
    }
    return Read::kWhole;
}

void SelectionReading::Value(std::string_view bytes) {
    if (!Next()) return;
    if (bytes.size() > kFormLimit || total_ + bytes.size() > kTotalLimit) {
        Skip(std::to_string(bytes.size()) + " bytes, over the limit");
        return;
    }
    bytes_.assign(bytes);
    Finish(true, {});
}

bool SelectionReading::Incremental(std::uint64_t lower_bound) {
    if (!Next()) return false;
    if (lower_bound > kFormLimit || total_ + lower_bound > kTotalLimit) {
        Skip(std::to_string(lower_bound) + " bytes announced, over the limit");
        return false;
    }
    bytes_.clear();
    reply_type_.clear();  // each chunk says its type; the first one counts
    return true;
}

bool SelectionReading::ChunkComing(std::string_view type, int format, std::uint64_t size) {
    const Request* request = Next();
    if (!request) return false;
    // The empty last piece passes without type or format checks, so that Chunk can end the form.
    if (size == 0) return true;  // the end, whatever type it carries
    if (format != 8) {
        Skip("not 8-bit data");
        return false;
    }
    if (reply_type_.empty()) {
        reply_type_ = type;  // the first piece's type is the form's
        if (OneOf(request->target, kTextTargets) && type != "UTF8_STRING" && type != "STRING") {
            Skip("text as " + Printable(type));
            return false;
        }
    }
    // Counts what is gathered plus the coming piece. With 50 MiB kept and 10 MiB gathered, a 5 MiB
    // piece passes the form limit at 15 MiB but fails the total at 65 MiB.
    if (bytes_.size() + size > kFormLimit || total_ + bytes_.size() + size > kTotalLimit) {
        Skip("more than " + std::to_string(bytes_.size()) + " bytes in pieces, over the limit");
        return false;
    }
    return true;
}

bool SelectionReading::Chunk(std::string_view bytes) {
    if (!Next()) return false;
    // False here means the form is done and kept, not refused; either way the caller stops reading
    // it.
    if (bytes.empty()) {
        Finish(true, {});
        return false;
    }
    if (bytes_.size() + bytes.size() > kFormLimit || total_ + bytes_.size() + bytes.size() > kTotalLimit) {
        Skip("more than " + std::to_string(bytes_.size()) + " bytes in pieces, over the limit");
        return false;
    }
    bytes_.append(bytes);
    return true;
}

void SelectionReading::Abandon(std::string_view why) {
    // Only the form in progress is noted; later requests are not listed, and forms kept before
    // stay in kept_.
    if (const Request* request = Next()) left_out_ += " " + Printable(request->form) + " (" + std::string(why) + ")";
    abandoned_ = true;
}

void SelectionReading::Finish(bool keep, std::string_view why) {
    const Request& request = requests_[current_];
    if (request.form == kPasswordHint) {
        // Password managers write the hint as plain "secret"; a trailing NUL or newline is tolerated.
        std::string_view value = bytes_;
        while (!value.empty() && (value.back() == '\0' || value.back() == '\n')) value.remove_suffix(1);
        // A refused hint leaves secret_ false, and its bytes never count toward total_.
        secret_ = keep && value == "secret";
    } else if (keep) {
        // Only a text form answered as STRING is converted; otherwise the bytes are moved, and
        // bytes_ is cleared below either way.
        std::string bytes = request.form == kTextForm && reply_type_ == "STRING" ? Latin1ToUtf8(bytes_) : std::move(bytes_);
        if (bytes.empty()) {
            left_out_ += " " + Printable(request.form) + " (no bytes)";
        } else if (bytes.size() > kFormLimit) {  // Latin-1 grows as UTF-8
            left_out_ += " " + Printable(request.form) + " (" + std::to_string(bytes.size()) + " bytes, over the limit)";
        } else if (total_ + bytes.size() > kTotalLimit) {
            left_out_ += " " + Printable(request.form) + " (over the limit of all forms)";
        } else {
            total_ += bytes.size();
            kept_.forms.push_back({request.form, std::move(bytes)});
        }
    } else {
        left_out_ += " " + Printable(request.form) + " (" + std::string(why) + ")";
    }
    bytes_.clear();
    reply_type_.clear();
    ++current_;
}

ClipboardContent SelectionReading::Content() const { return secret_ ? ClipboardContent{} : kept_; }

std::string SelectionReading::Summary() const {
    if (secret_) return "marked secret by a password manager: nothing kept";
    std::string text = std::to_string(kept_.forms.size()) + " form(s), " + std::to_string(total_) + " bytes:";
    for (const ClipboardContent::Form& form : kept_.forms)
        text += " " + Printable(form.type) + " (" + std::to_string(form.bytes.size()) + ")";
    if (!left_out_.empty()) text += "; not kept:" + left_out_;
    return text;
}

}  // namespace parlomo::x11

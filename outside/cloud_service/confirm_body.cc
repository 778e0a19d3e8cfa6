/*
 * Splits a /ConfirmResult body at each "&" into name=value fields. Each name picks one of the two
 * ConfirmBody strings, and the value is percent-decoded into it. Seen flags refuse a repeated
 * name, and once the text ends they refuse a missing field.
 */
#include "outside/cloud_service/confirm_body.h"

#include "outside/cloud_service/percent_text.h"

namespace cloud {

bool ParseConfirmBody(std::string_view body, ConfirmBody* parsed, std::string* error) {
    bool have_token = false, have_text = false;
    size_t field = 0;
    while (true) {
        ++field;
        // Without a further "&", amp is npos and the piece is the rest of the body. An empty body
        // or a trailing "&" therefore gives an empty piece, refused as having no "=".
        const size_t amp = body.find('&');
        const std::string_view piece = body.substr(0, amp);
        const size_t equals = piece.find('=');
        if (equals == std::string_view::npos) {
            *error = "field " + std::to_string(field) + " of the body has no \"=\"";
            return false;
        }
        const std::string_view name = piece.substr(0, equals);
        std::string* value = nullptr;
        bool* seen = nullptr;
        if (name == "Result_Token") {
            value = &parsed->token;
            seen = &have_token;
        } else if (name == "confirm_text") {
            value = &parsed->text;
            seen = &have_text;
        } else {
            *error = "field " + std::to_string(field) + " of the body is neither Result_Token nor confirm_text";
            return false;
        }
        if (*seen) {
            *error = std::string(name) + " is given twice";
            return false;
        }
        *seen = true;
        // Only the first "=" splits the piece; the rest, including any later "=", goes to
        // PercentDecode. Fields decoded before a later failure stay written in *parsed.
        if (!PercentDecode(piece.substr(equals + 1), value, error)) {
            *error = std::string(name) + ": " + *error;
            return false;
        }
        if (amp == std::string_view::npos) break;
        body.remove_prefix(amp + 1);
    }
    if (!have_token || !have_text) {
        *error = have_token ? "no confirm_text in the body" : "no Result_Token in the body";
        return false;
    }
    return true;
}

}  // namespace cloud

#pragma once
// The body of POST /ConfirmResult: "Result_Token=<token>&confirm_text=<text>", both
// values "%XX"-encoded (percent_text.h).
#include <string>
#include <string_view>

namespace cloud {

struct ConfirmBody {
    std::string token;
    std::string text;  // what the user took the result to be, UTF-8; may be empty
};

// Fields in either order, each exactly once, no other field; names compared exactly.
// False with the cause in `error` otherwise, or for a value that does not decode.
bool ParseConfirmBody(std::string_view body, ConfirmBody* parsed, std::string* error);

}  // namespace cloud

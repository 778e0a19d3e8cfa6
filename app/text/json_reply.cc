#include "app/text/json_reply.h"

#include <exception>
#include <memory>

namespace parlomo {

bool ParseJsonReply(std::string_view reply, Json::Value* root, std::string* errors) {
    Json::CharReaderBuilder builder;
    builder["allowComments"] = true;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    // The reader throws rather than reports for some input, nesting deeper than its stack
    // limit among them; a reply from the network must never end the program.
    try {
        return reader->parse(reply.data(), reply.data() + reply.size(), root, errors);
    } catch (const std::exception& e) {
        if (errors != nullptr) *errors = e.what();
        *root = Json::Value();
        return false;
    }
}

}  // namespace parlomo

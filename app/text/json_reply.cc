#include "app/text/json_reply.h"

#include <memory>

namespace parlomo {

bool ParseJsonReply(std::string_view reply, Json::Value* root, std::string* errors) {
    Json::CharReaderBuilder builder;
    builder["allowComments"] = true;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    return reader->parse(reply.data(), reply.data() + reply.size(), root, errors);
}

}  // namespace parlomo

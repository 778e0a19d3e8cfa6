/*
 * Turns a JsonCpp value into text with a StreamWriterBuilder set for no indentation and raw UTF-8
 * output.
 */
#include "outside/web_services/json_text.h"

namespace web {

std::string CompactJson(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

}  // namespace web

#include "outside/speech_service/reply.h"

#include <json/json.h>

namespace speech {
namespace {

std::string Write(std::string_view token, std::string_view text) {
    Json::Value reply(Json::objectValue);
    reply["token"] = Json::Value(token.data(), token.data() + token.size());
    reply["text"] = Json::Value(text.data(), text.data() + text.size());
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, reply);
}

// Drops the last character, never leaving half of a UTF-8 sequence behind.
std::string_view DropLastCharacter(std::string_view text) {
    size_t end = text.size();
    if (end == 0) return text;
    --end;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

}  // namespace

std::string FormatRecognizedReply(std::string_view token, std::string_view text) {
    std::string reply = Write(token, text);
    if (reply.size() <= kMaxReplyBytes) return reply;
    // Escapes make the JSON longer than the text: keep the share that fits at the text's
    // average escaped size, then trim what is still over.
    size_t frame = Write(token, "").size();
    size_t room = kMaxReplyBytes > frame ? kMaxReplyBytes - frame : 0;
    size_t keep = static_cast<size_t>(static_cast<double>(text.size()) * room / (reply.size() - frame));
    while (keep > 0 && keep < text.size() && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
    text = text.substr(0, keep);
    reply = Write(token, text);
    while (reply.size() > kMaxReplyBytes && !text.empty()) {
        text = DropLastCharacter(text);
        reply = Write(token, text);
    }
    return reply;
}

}  // namespace speech

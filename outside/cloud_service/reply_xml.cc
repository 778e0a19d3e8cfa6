#include "outside/cloud_service/reply_xml.h"

#include <tinyxml2.h>

#include <functional>

namespace cloud {
namespace {

void Element(tinyxml2::XMLPrinter* printer, const char* name, std::string_view text) {
    printer->OpenElement(name, true);
    printer->PushText(std::string(text).c_str());
    printer->CloseElement(true);
}

std::string Document(const std::function<void(tinyxml2::XMLPrinter*)>& children) {
    tinyxml2::XMLPrinter printer(nullptr, true);
    printer.PushHeader(false, true);
    printer.OpenElement("Response", true);
    children(&printer);
    printer.CloseElement(true);
    return std::string(printer.CStr(), printer.CStrSize() - 1);
}

}  // namespace

std::string SuccessReply(std::string_view token, const std::vector<Candidate>& candidates,
                         std::string_view context) {
    return Document([&](tinyxml2::XMLPrinter* printer) {
        Element(printer, "ResCode", "Success");
        Element(printer, "ResultToken", token);
        if (!context.empty()) Element(printer, "Context", context);
        Element(printer, "ResultCount", std::to_string(candidates.size()));
        for (const Candidate& candidate : candidates) {
            printer->OpenElement("Result", true);
            Element(printer, "Text", candidate.text);
            Element(printer, "Score", std::to_string(candidate.score));
            printer->CloseElement(true);
        }
    });
}

std::string ConfirmedReply() {
    return Document([&](tinyxml2::XMLPrinter* printer) { Element(printer, "ResCode", "Success"); });
}

std::string ErrorReply(std::string_view res_code) {
    return Document([&](tinyxml2::XMLPrinter* printer) { Element(printer, "ResCode", res_code); });
}

}  // namespace cloud

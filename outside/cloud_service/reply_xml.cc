/*
 * Builds each reply with a tinyxml2 printer that writes to memory. Document writes the XML
 * declaration and a Response root, and a callback writes the children in the order the reader
 * expects. Element writes one text child, leaving the escaping to tinyxml2. A real-time reply
 * lists either candidates or, in continuous mode, segments, each with Score fixed at 0.
 */
#include "outside/cloud_service/reply_xml.h"

#include <tinyxml2.h>

#include <functional>

namespace cloud {
namespace {

void Element(tinyxml2::XMLPrinter* printer, const char* name, std::string_view text) {
    printer->OpenElement(name, true);
    // PushText needs a NUL-terminated string, which a string_view does not promise, hence the
    // copy.
    printer->PushText(std::string(text).c_str());
    printer->CloseElement(true);
}

std::string Document(const std::function<void(tinyxml2::XMLPrinter*)>& children) {
    // No FILE and compact mode: the printer fills its own buffer with no indentation or line
    // breaks.
    tinyxml2::XMLPrinter printer(nullptr, true);
    // The XML declaration is written, without a byte-order mark.
    printer.PushHeader(false, true);
    printer.OpenElement("Response", true);
    children(&printer);
    printer.CloseElement(true);
    // CStrSize counts the terminating NUL, so one is taken off and the string ends at the last
    // '>'.
    return std::string(printer.CStr(), printer.CStrSize() - 1);
}

// ResultCount and a Result element (Text, Score) for each candidate.
void Candidates(tinyxml2::XMLPrinter* printer, const std::vector<Candidate>& candidates) {
    // ResultCount comes before the Result elements; an empty list gives ResultCount 0 and no
    // Result, the shape of "nothing heard".
    Element(printer, "ResultCount", std::to_string(candidates.size()));
    for (const Candidate& candidate : candidates) {
        printer->OpenElement("Result", true);
        Element(printer, "Text", candidate.text);
        Element(printer, "Score", std::to_string(candidate.score));
        printer->CloseElement(true);
    }
}

}  // namespace

std::string SuccessReply(std::string_view token, const std::vector<Candidate>& candidates,
                         std::string_view context) {
    return Document([&](tinyxml2::XMLPrinter* printer) {
        Element(printer, "ResCode", "Success");
        Element(printer, "ResultToken", token);
        if (!context.empty()) Element(printer, "Context", context);
        Candidates(printer, candidates);
    });
}

std::string RealtimeReply(std::string_view res_code, int result_index, std::string_view token,
                          const std::vector<Candidate>& candidates, bool continuous,
                          const std::vector<ResultSegment>& segments, std::string_view context) {
    return Document([&](tinyxml2::XMLPrinter* printer) {
        Element(printer, "ResCode", res_code);
        Element(printer, "ResultIndex", std::to_string(result_index));
        // An empty token or context is left out entirely rather than written as an empty element.
        if (!token.empty()) Element(printer, "ResultToken", token);
        if (!context.empty()) Element(printer, "Context", context);
        // Without continuous mode the segments are ignored; with it the candidates are, and only
        // segments are listed.
        if (!continuous) {
            Candidates(printer, candidates);
            return;
        }
        Element(printer, "SegmentCount", std::to_string(segments.size()));
        for (const ResultSegment& segment : segments) {
            printer->OpenElement("Segment", true);
            Element(printer, "SegmentIndex", std::to_string(segment.index));
            Element(printer, "Text", segment.text);
            Element(printer, "Score", "0");
            Element(printer, "StartTime", std::to_string(segment.start_ms));
            Element(printer, "EndTime", std::to_string(segment.end_ms));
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

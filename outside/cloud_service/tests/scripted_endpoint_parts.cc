/*
 * Parse reads a reply's XML with tinyxml2 into a ParsedReply. ResCode, ResultToken and Context are
 * taken as text, ResultCount as a number when present, and each Result's Text in order. A parse
 * failure fails the test and leaves the fields as ParsedReply starts.
 */
#include "outside/cloud_service/tests/scripted_endpoint_parts.h"

#include <tinyxml2.h>

namespace cloud::testing_parts {

ParsedReply Parse(const std::string& xml) {
    tinyxml2::XMLDocument document;
    ParsedReply parsed;
    EXPECT_EQ(document.Parse(xml.c_str(), xml.size()), tinyxml2::XML_SUCCESS) << xml;
    const tinyxml2::XMLElement* root = document.RootElement();
    if (root == nullptr) return parsed;
    auto text = [](const tinyxml2::XMLElement* e) { return std::string(e && e->GetText() ? e->GetText() : ""); };
    parsed.res_code = text(root->FirstChildElement("ResCode"));
    parsed.token = text(root->FirstChildElement("ResultToken"));
    parsed.context = text(root->FirstChildElement("Context"));
    // std::stoi throws when ResultCount holds no number.
    if (auto count = root->FirstChildElement("ResultCount")) parsed.count = std::stoi(text(count));
    for (auto r = root->FirstChildElement("Result"); r; r = r->NextSiblingElement("Result"))
        parsed.texts.push_back(text(r->FirstChildElement("Text")));
    return parsed;
}

}  // namespace cloud::testing_parts

/*
 * Turns a confirmation reply's XML body into an engine code. A body that does not parse, or has no
 * root, and a root without a ResCode child both give KWO_ERR_TRANSFER. Any ResCode text other than
 * "Success" gives KWO_ERR_SERVICE_REFUSED. Each failure is logged at level 1 under the confirm
 * action's name.
 */
#include "sdk/cloud_recog/confirm_reply.h"

#include <tinyxml2.h>

#include "sdk/cloud_recog/cloud_log.h"
#include "sdk/include/kwo_errors.h"
#include "sdk/include/kwo_sys.h"

namespace kwo {

int ConfirmReplyCode(const std::string& body) {
    constexpr const char* kMethod = "ConfirmResultAction::DoProcess";
    tinyxml2::XMLDocument document;
    const tinyxml2::XMLElement* root = nullptr;
    if (document.Parse(body.data(), body.size()) == tinyxml2::XML_SUCCESS) {
        root = document.RootElement();
    }
    if (root == nullptr) {
        KWO_LOG(1, "[%s][%s] http Parse error", kTagCloud, kMethod);
        return KWO_ERR_TRANSFER;
    }
    const tinyxml2::XMLElement* code = root->FirstChildElement("ResCode");
    if (code == nullptr) {
        KWO_LOG(1, "[%s][%s] http ResCode no found.", kTagCloud, kMethod);
        return KWO_ERR_TRANSFER;
    }
    // A ResCode with no text is read as empty, so it is refused and the log shows an empty code.
    const char* text = code->GetText() != nullptr ? code->GetText() : "";
    if (std::string(text) != "Success") {
        KWO_LOG(1, "[%s][%s] http rescode %s.xml", kTagCloud, kMethod, text);
        return KWO_ERR_SERVICE_REFUSED;
    }
    return KWO_SUCCESS;
}

}  // namespace kwo

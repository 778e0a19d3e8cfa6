/*
 * Builds the feedback request, sends it through WebRequests and turns the JSON answer into what
 * the window does. Submit reads the three fields, sets sending_, disables the submit button and
 * posts. The worker's callback is routed through the UI-thread runner to OnAnswer, which
 * re-enables the button and classifies the reply with ReadFeedbackAnswer. OnAnswer then either
 * only logs the answer, when the user already closed the window, or shows a message and closes,
 * briefly hides, or stays.
 */
#include "app/housekeeping/feedback_dlg.h"

#include "app/text/json_reply.h"
#include "app/text/service_addresses.h"
#include "app/text/url_encode.h"
#include "app/text/web_requests.h"
#include "platform/program_paths.h"
#include "platform/text_codec.h"
#include "ui/message_box.h"

#include <glog/logging.h>

namespace parlomo {

// The three fields travel as one parameter. For title "a", phone "1" and content "b", the value
// encoded is a|1|b.
std::u16string FeedbackUrl(std::u16string_view base, std::u16string_view title, std::u16string_view phone,
                           std::u16string_view content) {
    std::u16string joined(title);
    joined += u"|";
    joined += phone;
    joined += u"|";
    joined += content;
    return std::u16string(base) + kFeedbackPath + u"?feedback_content=" + UrlEncodeUtf8(joined) +
           u"&uuid=0&customerChannel=Parlomo";
}

// A failed request yields Nothing. In a JSON object, an "rc" that is the text "0" means Accepted,
// any other text means Refused, and anything else means Nothing. Indexing a top level such as an
// array by key throws Json::LogicError, which becomes Unreadable with the reader's message.
FeedbackAnswer ReadFeedbackAnswer(bool ok, std::string_view reply) {
    if (!ok) return {};
    Json::Value root;
    std::string errors;
    if (!ParseJsonReply(reply, &root, &errors)) {
        LOG(WARNING) << "feedback answer is not JSON: " << errors;
        return {};
    }
    try {
        const Json::Value& rc = root["rc"];
        if (!rc.isString()) return {};
        return {rc.asString() == "0" ? FeedbackAnswer::Accepted : FeedbackAnswer::Refused, {}};
    } catch (const Json::LogicError& e) {
        return {FeedbackAnswer::Unreadable, e.what()};
    }
}

CFeedbackDlg::CFeedbackDlg(const ProfileStore& profile, WebRequests& web) : profile_(profile), web_(web) {}

void CFeedbackDlg::OnClick(ui::TNotifyUI& msg) {
    if (!msg.pSender) return;
    const std::u16string name = msg.pSender->GetName();
    // Both buttons mark the window closed before closing it, so OnAnswer only logs an answer that
    // arrives later.
    if (name == u"close" || name == u"CancelBtn") {
        closed_ = true;
        Close(1);
    } else if (name == u"SubmitBtn") {
        Submit();
    }
}

std::u16string CFeedbackDlg::FieldText(const char16_t* name) const {
    ui::CControlUI* field = FindControl(name);
    return field ? field->GetText() : std::u16string();
}

void CFeedbackDlg::Submit() {
    // A second click while a request is out is ignored. The disabled button is the visible half of
    // this guard.
    if (sending_) return;
    const std::u16string url =
        FeedbackUrl(ServiceBaseUrl(profile_, SettingsPath(), WebService::Reports), FieldText(u"title"),
                    FieldText(u"phone"), FieldText(u"content"));
    sending_ = true;
    if (ui::CControlUI* submit = FindControl(u"SubmitBtn")) submit->SetEnabled(false);
    ui::WindowImplBase::UiRunner on_ui = UiThreadRunner();
    // The answer comes back on a worker; it reaches this window only while it exists.
    web_.Post(url, [this, on_ui](bool ok, const std::string& reply) {
        // ok and reply are captured by value, so the task posted to the UI thread does not depend
        // on the worker's string.
        on_ui([this, ok, reply] { OnAnswer(ok, reply); });
    });
}

void CFeedbackDlg::OnAnswer(bool ok, const std::string& reply) {
    sending_ = false;
    if (ui::CControlUI* submit = FindControl(u"SubmitBtn")) submit->SetEnabled(true);
    FeedbackAnswer answer = ReadFeedbackAnswer(ok, reply);
    if (closed_) {
        // The user gave up on the window: no message about it, and it must not come back.
        static constexpr const char* kKinds[] = {"nothing usable", "accepted", "refused", "unreadable"};
        // kKinds is indexed by FeedbackAnswer::Kind, so its entries must follow the enum's order.
        LOG(INFO) << "feedback answer after the window was closed: " << kKinds[answer.kind];
        return;
    }
    switch (answer.kind) {
    case FeedbackAnswer::Nothing:
        LOG(INFO) << "feedback not taken: " << (ok ? "the answer has no rc text" : "no answer");
        break;
    case FeedbackAnswer::Accepted:
        ShowWindow(false, false);
        ui::MessageBox(nullptr, kFeedbackSentMessage, u"");
        Close(1);
        break;
    case FeedbackAnswer::Refused:
        // The window is hidden while the message box is up, then shown again with its fields
        // intact for another try.
        ShowWindow(false, false);
        ui::MessageBox(nullptr, kFeedbackFailedMessage, u"");
        ShowWindow(true, true);
        break;
    case FeedbackAnswer::Unreadable:
        // The window stays shown and keeps its fields. Only the reader's message is shown.
        ui::MessageBox(nullptr, Utf8ToUtf16(answer.error), u"");
        break;
    }
}

}  // namespace parlomo

#pragma once
// The feedback window: a title, a telephone number and the text of the feedback, sent to
// the maker as one value (title|phone|content). The request runs on a worker; the window
// stays responsive and Submit is unavailable until the answer is in. {"rc":"0"} says
// "反馈成功" and closes the window; another "rc" says "反馈失败" and keeps it with its
// fields for another try; no answer, or one that is not JSON or has no text "rc", leaves
// the window as it is. An answer that arrives after the user closed the window (Cancel or
// close) is only logged.
#include <string>
#include <string_view>

#include "ui/window_impl_base.h"

namespace parlomo {

class ProfileStore;
class WebRequests;

inline constexpr char16_t kFeedbackSentMessage[] = u"反馈成功";
inline constexpr char16_t kFeedbackFailedMessage[] = u"反馈失败";
inline constexpr char16_t kFeedbackPath[] = u"/feedback.json";

// `base` + "/feedback.json?feedback_content=<title|phone|content, percent-encoded>&uuid=0&customerChannel=Parlomo"
std::u16string FeedbackUrl(std::u16string_view base, std::u16string_view title, std::u16string_view phone,
                           std::u16string_view content);

// What an answer to a feedback asks of the window.
struct FeedbackAnswer {
    enum Kind { Nothing, Accepted, Refused, Unreadable } kind = Nothing;
    std::string error;  // Unreadable: the JSON reader's words
};
// `ok` and `reply` as the web request gives them. Not JSON, or an "rc" that is not a text:
// Nothing. A top level that is not an object: Unreadable.
FeedbackAnswer ReadFeedbackAnswer(bool ok, std::string_view reply);

class CFeedbackDlg : public ui::WindowImplBase {
public:
    // `profile` gives the report server's address; `web` sends. Both outlive the window.
    CFeedbackDlg(const ProfileStore& profile, WebRequests& web);

    std::u16string GetWindowClassName() const override { return u"Feedback"; }
    std::u16string GetSkinFolder() override { return u"res"; }
    std::u16string GetSkinFile() override { return u"res/Feedback.xml"; }
    void OnClick(ui::TNotifyUI& msg) override;

    bool sending() const { return sending_; }

private:
    void Submit();
    void OnAnswer(bool ok, const std::string& reply);
    std::u16string FieldText(const char16_t* name) const;

    const ProfileStore& profile_;
    WebRequests& web_;
    bool sending_ = false;
    bool closed_ = false;  // the user closed the window: answers are only logged
};

}  // namespace parlomo

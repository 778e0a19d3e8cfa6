// The end of a press that produced a result: dictation ends it, a translation press has
// its text translated and pasted, a command press opens what the text names.
#include "app/shell/main_window.h"

#include "app/text/service_addresses.h"
#include "app/text/translation_language.h"
#include "app/text/translation_request.h"
#include "app/text/voice_command.h"
#include "app/text/web_requests.h"
#include "platform/profile_store.h"
#include "platform/program_paths.h"
#include "platform/shell_open.h"
#include "ui/message_box.h"

#include <glog/logging.h>
#include <optional>

namespace parlomo {

void CZoviroZovedovovuDlg::DispatchResult() {
    KillTimer(kProcessingHideTimer);
    if (GetRecordState() != RecordState::Delivered) return;
    LOG(INFO) << "录音返回结果[" << GetResultText() << "] 录音状态：" << static_cast<int>(GetRecordState());
    if (voice_mode_ == VoiceMode::Translation) {
        if (TranslateResult()) return;  // its reply ends the press
        SetRecordState(RecordState::Idle);
        SetTimer(kStatusHideTimer, 1000);
        return;
    }
    if (voice_mode_ == VoiceMode::Command && RunCommand()) return;  // the service's reply ends it
    FinishPress();
}

void CZoviroZovedovovuDlg::FinishPress() {
    {
        std::lock_guard lock(state_mutex_);
        ansi_text_buffer_.fill(0);
    }
    SetRecordState(RecordState::Idle);
    SetTimer(kStatusHideTimer, 1000);
}

bool CZoviroZovedovovuDlg::RunCommand() {
    const std::string settings = SettingsPath();
    const std::u16string text_w = GetResultTextW();
    const std::string text = GetResultText();
    for (const std::u16string& target : ExactCommandTargets(*services_.profile, settings, text_w))
        if (OpenTarget(target)) return false;
    for (const std::u16string& target : ExpressionCommandTargets(*services_.profile, settings, text))
        if (OpenTarget(target)) return false;
    if (!services_.web) {
        OpenWebSearch(text_w);
        return false;
    }
    std::u16string url =
        QuestionUrl(ServiceBaseUrl(*services_.profile, settings, WebService::Questions), text_w, language_);
    int64_t token = press_token_;
    ui::WindowImplBase::UiRunner on_ui = UiThreadRunner();
    services_.web->Post(url, [this, on_ui, token](bool ok, const std::string& reply) {
        on_ui([this, token, ok, reply] { OnQuestionReply(token, ok, reply); });
    });
    return true;
}

void CZoviroZovedovovuDlg::OnQuestionReply(int64_t token, bool ok, const std::string& reply) {
    if (token != press_token_ || GetRecordState() != RecordState::Delivered) {
        LOG(INFO) << "the question-answer reply of an earlier press is dropped";
        return;
    }
    const std::u16string text_w = GetResultTextW();
    if (!ok) {
        OpenWebSearch(text_w);
    } else {
        QuestionAnswer answer = ReadQuestionReply(reply);
        switch (answer.kind) {
        case QuestionAnswer::Nothing:
            break;
        case QuestionAnswer::NoResult:
            ui::MessageBox(nullptr, kNoResultMessage, u"");
            break;
        case QuestionAnswer::WebSearch:
            OpenWebSearch(text_w);
            break;
        case QuestionAnswer::Open:
            // Only a web address: a remote reply must not start programs or open files here.
            if (IsWebAddress(answer.target)) {
                if (services_.shell) services_.shell->Open(answer.target);
            } else {
                LOG(WARNING) << "the question-answer service named something that is not a web address; not opened: "
                             << answer.target;
            }
            break;
        }
    }
    FinishPress();
}

bool CZoviroZovedovovuDlg::OpenTarget(const std::u16string& target) {
    if (!services_.shell) return false;
    SysStatus opened = services_.shell->Open(target);
    if (!opened) LOG(WARNING) << "command target not opened: " << opened.message;
    return opened.ok;
}

void CZoviroZovedovovuDlg::OpenWebSearch(const std::u16string& text) {
    if (!services_.shell) return;
    std::u16string url = WebSearchUrl(ServiceBaseUrl(*services_.profile, SettingsPath(), WebService::Search), text);
    if (SysStatus opened = services_.shell->Open(url); !opened) LOG(WARNING) << "web search not opened: " << opened.message;
}

bool CZoviroZovedovovuDlg::TranslateResult() {
    if (GetResultText().empty() || !services_.web) return false;
    std::u16string text = GetResultTextW();
    PlaceNearCaret(ForegroundCaret(), text);
    const std::string settings = SettingsPath();
    std::u16string from(TranslationCode(GetTranslateSource()));
    std::u16string to(TranslationCode(services_.profile->GetInt(settings, u"translate", u"target", 0)));
    std::u16string url =
        TranslationUrl(ServiceBaseUrl(*services_.profile, settings, WebService::Translation), text, from, to);
    int64_t token = press_token_;
    ui::WindowImplBase::UiRunner on_ui = UiThreadRunner();
    // The request waits on a worker; `this` is used only on the UI thread while the window lives.
    services_.web->Post(url, [this, on_ui, token](bool ok, const std::string& reply) {
        on_ui([this, token, ok, reply] { OnTranslationReply(token, ok, reply); });
    });
    return true;
}

void CZoviroZovedovovuDlg::OnTranslationReply(int64_t token, bool ok, const std::string& reply) {
    if (token != press_token_ || GetRecordState() != RecordState::Delivered) {
        LOG(INFO) << "the translation of an earlier press is dropped";
        return;
    }
    if (ok) {
        std::optional<std::u16string> translation = TranslationFromReply(reply);
        // An error reply translates to nothing: the clipboard is left as the user had it.
        if (translation && !translation->empty()) PasteHoldingStatusLine(*translation);
    }
    SetRecordState(RecordState::Idle);
    SetTimer(kStatusHideTimer, 1000);
}

}  // namespace parlomo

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
    LOG(INFO) << "录音返回结果: " << GetResultText().size() << " bytes, 录音状态：" << static_cast<int>(GetRecordState());
    VLOG(1) << "录音返回结果[" << GetResultText() << "]";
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
    services_.web->PostTellingWhy(url, [this, on_ui, token](bool ok, const std::string& reply, PostFailure failure) {
        on_ui([this, token, ok, reply, failure] { OnQuestionReply(token, ok, reply, failure); });
    });
    return true;
}

void CZoviroZovedovovuDlg::OnQuestionReply(int64_t token, bool ok, const std::string& reply, PostFailure failure) {
    if (token != press_token_ || GetRecordState() != RecordState::Delivered) {
        LOG(INFO) << "the question-answer reply of an earlier press is dropped";
        return;
    }
    const std::u16string text_w = GetResultTextW();
    if (!ok) {
        // Another user's service heard nothing: the words go to the public search instead,
        // as when the service is down, and the user learns why.
        OpenWebSearch(text_w);
        if (failure == PostFailure::ServiceOfAnotherUser) {
            LOG(WARNING) << "the question-answer service belongs to another user; nothing was sent";
            FinishPress();
            ShowMessage(kForeignWebServicesMessage, kClipboardMessageShowMs);
            return;
        }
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
                LOG(WARNING) << "the question-answer service named something that is not a web address; not opened";
                VLOG(1) << "not opened: " << answer.target;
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
    // The address carries the user's words: only the debug log shows why it failed.
    if (SysStatus opened = services_.shell->Open(url); !opened) {
        LOG(WARNING) << "the web search could not be opened";
        VLOG(1) << "web search not opened: " << opened.message;
    }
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
    services_.web->PostTellingWhy(url, [this, on_ui, token](bool ok, const std::string& reply, PostFailure failure) {
        on_ui([this, token, ok, reply, failure] { OnTranslationReply(token, ok, reply, failure); });
    });
    return true;
}

void CZoviroZovedovovuDlg::OnTranslationReply(int64_t token, bool ok, const std::string& reply, PostFailure failure) {
    if (token != press_token_ || GetRecordState() != RecordState::Delivered) {
        LOG(INFO) << "the translation of an earlier press is dropped";
        return;
    }
    bool typed = true;
    if (ok) {
        std::optional<std::u16string> translation = TranslationFromReply(reply);
        // An error reply translates to nothing: the clipboard is left as the user had it.
        if (translation && !translation->empty()) typed = DeliverToPressWindow(*translation);
    } else if (failure == PostFailure::ServiceOfAnotherUser) {
        LOG(WARNING) << "the translation service belongs to another user; nothing was sent";
        SetRecordState(RecordState::Idle);
        ShowMessage(kForeignWebServicesMessage, kClipboardMessageShowMs);
        return;
    } else {
        LOG(WARNING) << "the translation request failed";
    }
    SetRecordState(RecordState::Idle);
    SetTimer(kStatusHideTimer, typed ? 1000 : kClipboardMessageShowMs);
}

}  // namespace parlomo

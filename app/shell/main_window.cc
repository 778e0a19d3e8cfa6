#include "app/shell/main_window.h"

#include "app/recognition/language_table.h"
#include "app/recognition/speech_service_client.h"
#include "app/shell/pop_wnd.h"
#include "platform/clipboard.h"
#include "platform/key_synthesizer.h"
#include "platform/profile_store.h"
#include "platform/program_paths.h"
#include "platform/text_codec.h"
#include "platform/voice_key_grab.h"
#include "ui/message_box.h"
#include "ui/screen.h"
#include "ui/ui_thread.h"

#include <QString>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <cwchar>
#include <future>
#include <glog/logging.h>
#include <thread>

namespace parlomo {
namespace {

// How long a worker waits for the UI thread to run something for it. The UI thread never
// waits for workers, so this only runs out while the program is closing.
constexpr auto kUiHandOverLimit = std::chrono::seconds(5);

int ReadLanguage(const ProfileStore& profile) {
    return profile.GetInt(SettingsPath(), u"language", u"language", 0);
}

// The longest prefix of `text` of at most `limit` bytes that does not end inside a
// character of the locale's encoding.
size_t NarrowPrefixLength(const std::string& text, size_t limit) {
    if (text.size() <= limit) return text.size();
    std::mbstate_t state{};
    size_t at = 0;
    while (at < limit) {
        size_t n = std::mbrlen(text.data() + at, text.size() - at, &state);
        if (n == 0) n = 1;                         // an embedded NUL
        if (n == size_t(-1) || n == size_t(-2)) {  // invalid here: take the byte alone
            state = {};
            n = 1;
        }
        if (at + n > limit) break;
        at += n;
    }
    return at;
}

}  // namespace

CZoviroZovedovovuDlg::CZoviroZovedovovuDlg(MainWindowServices services) : services_(std::move(services)) {
    if (!services_.now) services_.now = [] { return static_cast<int64_t>(std::time(nullptr)); };
    language_ = ReadLanguage(*services_.profile);
    press_time_ = services_.now();
    if (services_.speech_service) {
        // Ends whatever the service may still be recording from an earlier run.
        StartStartExchange();
        StartStopExchange();
    }
}

CZoviroZovedovovuDlg::~CZoviroZovedovovuDlg() {
    *alive_ = false;
    if (services_.voice_keys) services_.voice_keys->Stop();
    // An exchange ends within its connect and receive time-outs; wait a little longer.
    if (!WaitForWorkers(std::chrono::seconds(30)))
        LOG(WARNING) << "main window closes while speech service exchanges still run";
}

// ---------------------------------------------------------------- window

void CZoviroZovedovovuDlg::InitWindow() {
    SetRecordState(RecordState::Idle);
    {
        std::lock_guard lock(state_mutex_);
        ansi_text_buffer_.fill(0);
    }
    InstallKeyboardHook();
    result_worker_registered_ = false;
    status_label_ = FindControl(u"voice_text");
    if (!status_label_) LOG(ERROR) << "res/main.xml has no control named voice_text";
    if (services_.speech_service) {
        std::string code = NarrowLanguageCode();
        StartWorker([code] { RunSetLanguageExchange(code); });
    }
}

void CZoviroZovedovovuDlg::OnClick(ui::TNotifyUI& msg) {
    if (msg.pSender && msg.pSender->GetName() == u"PopWnd") {
        pop_wnd_ = std::make_unique<CPopWnd>();
        if (!pop_wnd_->Create(this, u"", ui::UI_WNDSTYLE_DIALOG, 0)) {
            LOG(ERROR) << "cannot open the popup window: " << pop_wnd_->GetCreateError();
            return;
        }
        pop_wnd_->CenterWindow();
        pop_wnd_->ShowModal();
    }
}

void CZoviroZovedovovuDlg::OnTimer(std::uint32_t id) {
    ui::WindowImplBase::OnTimer(id);
    if (id == kStatusHideTimer || id == kProcessingHideTimer) {
        ShowWindow(false, false);
        KillTimer(id);
    }
}

bool CZoviroZovedovovuDlg::HandleMessage(const ui::WindowMessage& msg) {
    return ui::WindowImplBase::HandleMessage(msg);
}

// ---------------------------------------------------------------- voice key

void CZoviroZovedovovuDlg::InstallKeyboardHook() {
    if (!services_.voice_keys) return;
    services_.voice_keys->Stop();
    GrabResult grabbed = services_.voice_keys->Start([this](VoiceKey key) { OnVoiceKey(key); });
    if (!grabbed) {
        LOG(ERROR) << "the voice key cannot be used: " << grabbed.message;
        ui::MessageBox(nullptr, u"The voice key cannot be used: " + Utf8ToUtf16(grabbed.message), u"");
    }
}

void CZoviroZovedovovuDlg::OnVoiceKey(VoiceKey key) {
    switch (key) {
    case VoiceKey::CtrlSlash:
        LOG(WARNING) << "Ctrl +/";
        OnVoiceKeyUp();
        break;
    case VoiceKey::CtrlBackslash:
        LOG(WARNING) << "Ctrl +\\";
        voice_mode_ = VoiceMode::Dictation;
        OnVoiceKeyDown();
        break;
    case VoiceKey::CtrlBracketLeft:
        LOG(WARNING) << "Ctrl +[";
        voice_mode_ = VoiceMode::Command;
        OnVoiceKeyDown();
        break;
    case VoiceKey::CtrlBracketRight:
        LOG(WARNING) << "Ctrl +]";
        OnVoiceKeyUp();
        break;
    case VoiceKey::Ctrl0:
        LOG(WARNING) << "Ctrl +0 电量低";
        OnBatteryLow();
        break;
    case VoiceKey::Ctrl1:
        voice_mode_ = VoiceMode::Translation;
        OnVoiceKeyDown();
        break;
    case VoiceKey::Ctrl2:
        OnVoiceKeyUp();
        break;
    }
}

int CZoviroZovedovovuDlg::OnVoiceKeyDown() {
    press_token_ = services_.now();
    // A late answer of the previous press's worker no longer matches the press token.
    result_worker_registered_ = false;
    CaretPoint caret = ForegroundCaret();

    if (voice_mode_ == VoiceMode::Translation && GetTranslateSource() == kNoTranslateSource) {
        std::u16string text = kNoTranslationMessage;
        PlaceNearCaret(caret, text);
        ShowStatusText(text, true);
        SetTimer(kStatusHideTimer, 3000);
        return 0;
    }
    {
        std::lock_guard lock(state_mutex_);
        result_text_.clear();
        result_text_w_.clear();
        LOG(INFO) << "开始录音 录音状态：" << static_cast<int>(record_state_);
        record_state_ = RecordState::Recording;
    }
    press_time_ = services_.now();
    KillTimer(kStatusHideTimer);
    KillTimer(kProcessingHideTimer);
    std::u16string text = kHoldKeyMessage;
    PlaceNearCaret(caret, text);
    ShowStatusText(text, true);
    if (services_.speech_service) StartStartExchange();
    return 1;
}

int CZoviroZovedovovuDlg::OnVoiceKeyUp() {
    SetRecordState(RecordState::Idle);
    LOG(INFO) << "停止录音 录音状态：" << static_cast<int>(RecordState::Idle);
    int64_t now = services_.now();
    if (now - press_time_ >= 1) {
        press_time_ = now;
        ShowStatusText(kProcessingMessage, true);
        if (services_.speech_service) StartStopExchange();
        result_worker_registered_ = true;
        SetTimer(kProcessingHideTimer, 4000);
    } else {
        if (services_.speech_service) StartWorker([] { RunStopQuickExchange(); });
        std::u16string text = kTooFastMessage;
        if (voice_mode_ != VoiceMode::Command) PlaceNearCaret(ForegroundCaret(), text);
        ShowStatusText(text, true);
        SetTimer(kStatusHideTimer, 1000);
    }
    return 1;
}

int CZoviroZovedovovuDlg::OnBatteryLow() {
    SetRecordState(RecordState::Idle);
    // The cloud dictation controller, once there is one, is told to stop here.
    ShowStatusText(kBatteryLowMessage, true);
    SetTimer(kStatusHideTimer, 1000);
    return 1;
}

// ---------------------------------------------------------------- status line

void CZoviroZovedovovuDlg::ShowStatusText(const std::u16string& text, bool status) {
    if (!ui::IsUiThread()) {
        OnUiThread([this, text, status] { ShowStatusText(text, status); });
        return;
    }
    int language = ReadLanguage(*services_.profile);
    int char_width = StatusCharWidth(status, language);
    ui::Rect work_area = ui::GetWorkArea();
    ui::Rect current = GetWindowRect();
    std::u16string shown = text;
    int width = StatusLineWidth(shown, char_width, work_area.width());
    if (IsCreated()) {
        if (voice_mode_ == VoiceMode::Command) {
            SetWindowPos(ui::ZOrder::TopMost, work_area.left + work_area.width() - width,
                         work_area.top + work_area.height() - current.height(), width, kStatusLineHeight,
                         ui::SWP_NOACTIVATE);
        } else if (current.left + width > work_area.right) {
            // Widening in place would push the line past the right edge (always so when no
            // caret is known and it sits in the corner): keep its end on the screen.
            SetWindowPos(ui::ZOrder::TopMost, std::max(work_area.left, work_area.right - width), current.top,
                         width, kStatusLineHeight, ui::SWP_NOACTIVATE);
        } else {
            SetWindowPos(ui::ZOrder::TopMost, 0, 0, width, kStatusLineHeight,
                         ui::SWP_NOMOVE | ui::SWP_NOACTIVATE);
        }
    }
    if (!shown.empty() && status_label_) {
        status_label_->SetText(shown);
        // The title carries the line too, for screen readers and desktop automation.
        if (QWidget* widget = GetWidget())
            widget->setWindowTitle(QString::fromUtf16(shown.data(), static_cast<qsizetype>(shown.size())));
    }
}

void CZoviroZovedovovuDlg::PlaceNearCaret(const CaretPoint& caret, const std::u16string& text) {
    if (!ui::IsUiThread()) {
        OnUiThread([this, caret, text] { PlaceNearCaret(caret, text); });
        return;
    }
    if (!IsCreated()) return;
    ui::Rect work_area = ui::GetWorkArea();
    ui::Rect r = GetWindowRect();
    ScreenRect current{r.left, r.top, r.right, r.bottom};
    ScreenPoint at = CaretPlacement(voice_mode_, caret, &text, current, work_area.width(), work_area.height());
    SetWindowPos(ui::ZOrder::TopMost, work_area.left + at.x, work_area.top + at.y, kStatusLineBaseWidth,
                 kStatusLineHeight, ui::SWP_NOACTIVATE | ui::SWP_SHOWWINDOW);
}

CaretPoint CZoviroZovedovovuDlg::ForegroundCaret() const {
    // The desktop does not tell other programs where the focused window's caret is; the
    // status line then goes to the bottom-right corner of the work area.
    return CaretPoint{};
}

// ---------------------------------------------------------------- results

void CZoviroZovedovovuDlg::StoreResult(const std::string& utf8_text) {
    std::u16string wide = Utf8ToUtf16(utf8_text);
    std::lock_guard lock(state_mutex_);
    result_text_ = utf8_text;
    result_text_w_ = std::move(wide);
}

void CZoviroZovedovovuDlg::DeliverResult() {
    CaretPoint caret = ForegroundCaret();
    std::u16string text = GetResultTextW();
    if (voice_mode_ == VoiceMode::Dictation) {
        CopyToClipboard(text);
        services_.keys->SendPaste();
        PlaceNearCaret(caret, text);
    }
    ShowStatusText(text, false);
    SetRecordState(RecordState::Delivered);
    DispatchResult();
}

void CZoviroZovedovovuDlg::DeliverAnsiText(const std::string& narrow_text, bool last_piece) {
    // The buffer keeps a terminating zero: a longer text is cut to the characters that fit.
    size_t kept = NarrowPrefixLength(narrow_text, kAnsiTextBufferSize - 1);
    if (kept < narrow_text.size())
        LOG(WARNING) << "text piece of " << narrow_text.size() << " bytes cut to " << kept;
    std::string piece = narrow_text.substr(0, kept);
    {
        std::lock_guard lock(state_mutex_);
        ansi_text_buffer_.fill(0);
        std::memcpy(ansi_text_buffer_.data(), piece.data(), piece.size());
        result_text_ += piece;
    }
    std::u16string wide = NarrowToUtf16(piece);
    CaretPoint caret = ForegroundCaret();
    if (voice_mode_ == VoiceMode::Dictation) {
        CopyAnsiToClipboard(piece);
        services_.keys->SendPaste();
        PlaceNearCaret(caret, wide);
    }
    ShowStatusText(wide, false);
    if (!last_piece && narrow_text.size() + piece.size() <= kAnsiTextBufferSize) return;
    SetRecordState(RecordState::Delivered);
    DispatchResult();
}

void CZoviroZovedovovuDlg::DispatchResult() {
    KillTimer(kProcessingHideTimer);
    if (GetRecordState() != RecordState::Delivered) return;
    if (voice_mode_ != VoiceMode::Translation) {
        // Command words are looked up here once they exist; dictation ends the press.
        std::lock_guard lock(state_mutex_);
        ansi_text_buffer_.fill(0);
    }
    SetRecordState(RecordState::Idle);
    SetTimer(kStatusHideTimer, 1000);
}

void CZoviroZovedovovuDlg::SetIdle() { SetRecordState(RecordState::Idle); }

bool CZoviroZovedovovuDlg::CopyToClipboard(const std::u16string& text) {
    auto written = std::make_shared<std::atomic<bool>>(false);
    Clipboard* clipboard = services_.clipboard;
    OnUiThreadAndWait([clipboard, text, written] { *written = clipboard->SetText(text); });
    if (!*written) LOG(ERROR) << "the clipboard could not be written";
    return *written;
}

bool CZoviroZovedovovuDlg::CopyAnsiToClipboard(const std::string& narrow_text) {
    return CopyToClipboard(NarrowToUtf16(narrow_text));
}

// ---------------------------------------------------------------- languages

std::u16string CZoviroZovedovovuDlg::GetLanguageCode() const { return std::u16string(LanguageCode(language_)); }

std::string CZoviroZovedovovuDlg::NarrowLanguageCode() const { return Utf16ToUtf8(GetLanguageCode()); }

void CZoviroZovedovovuDlg::SetLanguage(int index) {
    if (index == language_) return;
    language_ = index;
    if (services_.speech_service) {
        std::string code = NarrowLanguageCode();
        StartWorker([code] { RunSetLanguageExchange(code); });
    }
    std::u16string value = Utf8ToUtf16(std::to_string(index));
    services_.profile->Write(SettingsPath(), u"language", u"language", value);
    services_.profile->Write(SettingsPath(), u"translate", u"source", value);
}

int CZoviroZovedovovuDlg::GetTranslateSource() const { return TranslateSourceOf(ReadLanguage(*services_.profile)); }

// ---------------------------------------------------------------- state

RecordState CZoviroZovedovovuDlg::GetRecordState() const {
    std::lock_guard lock(state_mutex_);
    return record_state_;
}

void CZoviroZovedovovuDlg::SetRecordState(RecordState state) {
    std::lock_guard lock(state_mutex_);
    record_state_ = state;
}

std::string CZoviroZovedovovuDlg::GetResultText() const {
    std::lock_guard lock(state_mutex_);
    return result_text_;
}

std::u16string CZoviroZovedovovuDlg::GetResultTextW() const {
    std::lock_guard lock(state_mutex_);
    return result_text_w_;
}

std::string CZoviroZovedovovuDlg::GetAnsiTextBuffer() const {
    std::lock_guard lock(state_mutex_);
    return std::string(ansi_text_buffer_.data());
}

std::u16string CZoviroZovedovovuDlg::GetStatusText() const {
    return status_label_ ? status_label_->GetText() : std::u16string();
}

// ---------------------------------------------------------------- workers

void CZoviroZovedovovuDlg::StartWorker(std::function<void()> work) {
    {
        std::lock_guard lock(workers_mutex_);
        ++active_workers_;
    }
    std::thread([this, work = std::move(work)] {
        work();
        std::lock_guard lock(workers_mutex_);
        --active_workers_;
        workers_done_.notify_all();
    }).detach();
}

bool CZoviroZovedovovuDlg::WaitForWorkers(std::chrono::milliseconds timeout) {
    std::unique_lock lock(workers_mutex_);
    return workers_done_.wait_for(lock, timeout, [this] { return active_workers_ == 0; });
}

void CZoviroZovedovovuDlg::StartStartExchange() {
    std::string code = NarrowLanguageCode();
    StartWorker([code] { RunStartExchange(code); });
}

void CZoviroZovedovovuDlg::StartStopExchange() {
    std::string code = NarrowLanguageCode();
    int64_t token = press_token_;
    StartWorker([this, token, code] {
        RunStopExchange(token, code, [this] { return press_token_.load(); }, *this);
    });
}

void CZoviroZovedovovuDlg::OnUiThread(std::function<void()> task) {
    if (ui::IsUiThread()) {
        task();
        return;
    }
    std::shared_ptr<bool> alive = alive_;
    ui::PostToUiThread([alive, task = std::move(task)] {
        if (*alive) task();
    });
}

void CZoviroZovedovovuDlg::OnUiThreadAndWait(std::function<void()> task) {
    if (ui::IsUiThread()) {
        task();
        return;
    }
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    std::shared_ptr<bool> alive = alive_;
    bool posted = ui::PostToUiThread([alive, done, task = std::move(task)] {
        if (*alive) task();
        done->set_value();
    });
    if (posted && finished.wait_for(kUiHandOverLimit) != std::future_status::ready)
        LOG(WARNING) << "the UI thread did not take a hand-over in time";
}

}  // namespace parlomo

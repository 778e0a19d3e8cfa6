/*
 * The main window connects the voice keys to the speech service and delivers the recognised words.
 * A key press records the press token, the target window and the caret, then starts the service's
 * "start" exchange. A key release sends "stop", whose reply comes back on a worker thread and
 * returns to the UI thread through UiThreadRunner into OnStopOutcome, and only the current press
 * token is accepted there. Results reach the window through StoreResult, DeliverResult and
 * DeliverAnsiText, which move themselves onto the UI thread when needed. Pasting then holds the
 * status line until the target has read the text. The record state, the result texts and the
 * narrow buffer are shared with other threads under state_mutex_.
 */
#include "app/shell/main_window.h"

#include "app/housekeeping/update_check.h"
#include "app/housekeeping/usage_reports.h"
#include "app/recognition/language_setting.h"
#include "app/recognition/language_table.h"
#include "app/recognition/recognition_clients.h"
#include "app/recognition/stop_reply.h"
#include "app/text/service_addresses.h"
#include "app/text/translation_language.h"
#include "app/text/translation_request.h"
#include "app/text/voice_command.h"
#include "app/text/web_requests.h"
#include "app/shell/menu_dlg.h"
#include "app/shell/pop_wnd.h"
#include "platform/caret_locator.h"
#include "platform/focused_window.h"
#include "platform/profile_store.h"
#include "platform/shell_open.h"
#include "platform/program_paths.h"
#include "platform/text_codec.h"
#include "platform/voice_key_grab.h"
#include "ui/message_box.h"
#include "ui/screen.h"
#include "ui/ui_thread.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <glog/logging.h>

namespace parlomo {
namespace {

// How long a message that the user must see stays on the screen.
constexpr std::uint32_t kMessageShowMs = 3000;

}  // namespace

CZoviroZovedovovuDlg::CZoviroZovedovovuDlg(MainWindowServices services)
    : services_(std::move(services)), delivery_(services_.clipboard, services_.keys) {
    // Without an injected clock, time is in whole seconds, and that sets the unit for press_time_
    // and the too-fast test in OnVoiceKeyUp.
    if (!services_.now) services_.now = [] { return static_cast<int64_t>(std::time(nullptr)); };
    language_ = ReadLanguageSetting(*services_.profile, SettingsPath());
    // Gives the first key release a reference time even if no key-down came before it.
    press_time_ = services_.now();
    // Ends whatever the service may still be recording from an earlier run.
    StartStartExchange();
    StartStopExchange();
}

CZoviroZovedovovuDlg::~CZoviroZovedovovuDlg() {
    // Stopped first, so no voice key can call into a window that is being destroyed.
    if (services_.voice_keys) services_.voice_keys->Stop();
    // Their threads deliver into this window: they end before it goes.
    if (services_.recognition) services_.recognition->Shutdown();
}

// ---------------------------------------------------------------- window

void CZoviroZovedovovuDlg::InitWindow() {
    SetRecordState(RecordState::Idle);
    {
        std::lock_guard lock(state_mutex_);
        // Cleared under state_mutex_, as every access to the buffer is, because the getters may be
        // called from other threads.
        ansi_text_buffer_.fill(0);
    }
    InstallKeyboardHook();
    result_worker_registered_ = false;
    // Cloud dictation receives the address of this member, which stays valid for the whole life of
    // the window.
    startup_language_ = language_;
    if (services_.recognition) services_.recognition->StartCloudDictation(&startup_language_, *this);
    if (services_.reports) services_.reports->SendDeviceReport();
    if (services_.updates) services_.updates->StartAutomatic();
    // The result is of no use here: without the SDK the program works as before.
    if (services_.recognition) services_.recognition->InitSdkRecorder(CapabilityKeyFor(language_), *this);
    tray_icon_.InitTrayIcon(this, kTrayCallbackMessage, kTrayCallbackMessage);
    tray_icon_.ShowTrayIcon(kTrayIconImage, kTrayToolTip);
    status_label_ = FindControl(u"voice_text");
    if (!status_label_) LOG(ERROR) << "res/main.xml has no control named voice_text";
    // Tells the service the stored language at start-up; the outcome is only logged.
    services_.speech->SetLanguage(NarrowLanguageCode(), LogOutcome("language"));
}

void CZoviroZovedovovuDlg::OnClick(ui::TNotifyUI& msg) {
    if (msg.pSender && msg.pSender->GetName() == u"PopWnd") {
        // A new popup on every click; the previous one is replaced.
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
    // The base handler runs first, then the program's own timers.
    ui::WindowImplBase::OnTimer(id);
    // The fallback release of a paste's hold on the status line; it passes the current hold id, so
    // it always matches while a hold is on.
    if (id == kStatusAfterPasteTimer) ReleaseStatusLine(status_hold_id_);
    if (id == kStatusHideTimer || id == kProcessingHideTimer) {
        ShowWindow(false, false);
        // The hide timers are one-shot: killed as soon as they fire.
        KillTimer(id);
    }
}

bool CZoviroZovedovovuDlg::HandleMessage(const ui::WindowMessage& msg) {
    // A right click on the tray icon opens the menu; the message still goes on to the base
    // handler.
    if (msg.message == kTrayCallbackMessage && msg.lParam == ui::WM_RBUTTONDOWN) ShowMenu();
    // When the main window loses focus, an open menu is hidden.
    if (msg.message == ui::WM_KILLFOCUS && menu_) menu_->ShowWindow(false, false);
    return ui::WindowImplBase::HandleMessage(msg);
}

void CZoviroZovedovovuDlg::ShowMenu() {
    ui::Point cursor = ui::GetCursorPos();
    // The menu is created once and then reused; if creation fails, menu_ stays empty and the next
    // call tries again.
    if (!menu_) {
        auto menu = std::make_unique<CMenuDlg>(*services_.profile, *this, this, services_.web, services_.updates);
        if (!menu->Create(this, u"", ui::UI_WNDSTYLE_DIALOG, 0)) {
            LOG(ERROR) << "cannot open the menu: " << menu->GetCreateError();
            return;
        }
        menu_ = std::move(menu);
    }
    ui::Rect work_area = ui::GetWorkArea();
    // Shown before its rectangle is read, so that its size is known for the placement.
    menu_->ShowWindow(true, true);
    ui::Rect r = menu_->GetWindowRect();
    // Above the cursor, kept inside the right edge; the top is not clamped.
    int x = cursor.x;
    // Example: cursor x 1900, menu 200 wide, work area right edge at 1920: 2100 would pass the
    // edge, so x becomes 1720.
    if (cursor.x + r.width() > work_area.right) x = work_area.right - r.width();
    int y = cursor.y - r.height();
    menu_->SetWindowPos(ui::ZOrder::TopMost, x, y, 0, 0, ui::SWP_NOSIZE | ui::SWP_NOACTIVATE);
    menu_->BringToForeground();
}

// ---------------------------------------------------------------- voice key

void CZoviroZovedovovuDlg::InstallKeyboardHook() {
    if (!services_.voice_keys) return;
    // Stopped first, so that a second call does not leave two grabs running.
    services_.voice_keys->Stop();
    GrabResult grabbed = services_.voice_keys->Start([this](VoiceKey key) { OnVoiceKey(key); });
    // A failed grab is reported to the user, but the program goes on without voice keys.
    if (!grabbed) {
        LOG(ERROR) << "the voice key cannot be used: " << grabbed.message;
        ui::MessageBox(nullptr, u"The voice key cannot be used: " + Utf8ToUtf16(grabbed.message), u"");
    }
}

void CZoviroZovedovovuDlg::OnVoiceKey(VoiceKey key) {
    // Each key either sets the mode and acts as a press, or acts as a release. Releases do not
    // change voice_mode_, so a release reuses the mode of the last press.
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
    // The press token; the stop exchange captures it, and a reply that carries an older token is
    // dropped.
    press_token_ = services_.now();
    DropStatusLineHold();
    // A late answer of the previous press's worker no longer matches the press token.
    result_worker_registered_ = false;
    CaretPoint caret = ForegroundCaret();

    // Translation with no source language set: only a message is shown, nothing is recorded, and
    // the return value is 0.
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
    // Where the words of this press go, however long the stop takes.
    press_window_ = services_.focus ? services_.focus->Current() : std::nullopt;
    // Words left on the clipboard by the previous press are not added to this one.
    left_on_clipboard_.clear();
    press_time_ = services_.now();
    // Stops a hide that an earlier press scheduled, so the new hint stays on screen.
    KillTimer(kStatusHideTimer);
    KillTimer(kProcessingHideTimer);
    std::u16string text = kHoldKeyMessage;
    PlaceNearCaret(caret, text);
    ShowStatusText(text, true);
    StartStartExchange();
    if (services_.reports) services_.reports->SendKeyDownReport();
    return 1;
}

int CZoviroZovedovovuDlg::OnVoiceKeyUp() {
    SetRecordState(RecordState::Idle);
    LOG(INFO) << "停止录音 录音状态：" << static_cast<int>(RecordState::Idle);
    int64_t now = services_.now();
    // Measured in the units of services_.now. With the default clock, a press and release in the
    // same second give 0, so the press is too fast and the service only gets StopQuick, with no
    // result expected.
    if (now - press_time_ >= 1) {
        press_time_ = now;
        // The exchange first: the service answers while the status line is being redrawn.
        StartStopExchange();
        result_worker_registered_ = true;
        ShowStatusText(kProcessingMessage, true);
        SetTimer(kProcessingHideTimer, 4000);
    } else {
        services_.speech->StopQuick(LogOutcome("stop_quick"));
        std::u16string text = kTooFastMessage;
        // In command mode the status line stays at the corner rather than following the caret.
        if (voice_mode_ != VoiceMode::Command) PlaceNearCaret(ForegroundCaret(), text);
        ShowStatusText(text, true);
        SetTimer(kStatusHideTimer, 1000);
    }
    return 1;
}

int CZoviroZovedovovuDlg::OnBatteryLow() {
    SetRecordState(RecordState::Idle);
    if (services_.recognition) services_.recognition->SendCloudDictationCommand('s');
    ShowStatusText(kBatteryLowMessage, true);
    SetTimer(kStatusHideTimer, 1000);
    return 1;
}

// ---------------------------------------------------------------- status line

void CZoviroZovedovovuDlg::ShowStatusText(const std::u16string& text, bool status) {
    if (!ui::IsUiThread()) {
        // The text is copied into the task, so it stays valid after the caller returns.
        RunOnUiThread([this, text, status] { ShowStatusText(text, status); });
        return;
    }
    if (status_held_) {
        // While a paste holds the line, only the latest request is kept, and ReleaseStatusLine
        // replays it.
        held_show_.emplace(text, status);
        return;
    }
    // The language is read fresh from the settings to choose the character width, not taken from
    // language_.
    int language = ReadLanguageSetting(*services_.profile, SettingsPath());
    int char_width = StatusCharWidth(status, language);
    ui::Rect work_area = ui::GetWorkArea();
    ui::Rect current = GetWindowRect();
    std::u16string shown = text;
    int width = StatusLineWidth(shown, char_width, work_area.width());
    if (IsCreated()) {
        // Command mode always places the line at the bottom-right corner of the work area,
        // whatever width it has.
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
            // Width only; the position stays where PlaceNearCaret put it.
            SetWindowPos(ui::ZOrder::TopMost, 0, 0, width, kStatusLineHeight,
                         ui::SWP_NOMOVE | ui::SWP_NOACTIVATE);
        }
    }
    if (!shown.empty() && status_label_) {
        status_label_->SetText(shown);
        // The title carries the line too, for screen readers and desktop automation.
        SetTitle(shown);
    }
}

void CZoviroZovedovovuDlg::PlaceNearCaret(const CaretPoint& caret, const std::u16string& text) {
    if (!ui::IsUiThread()) {
        RunOnUiThread([this, caret, text] { PlaceNearCaret(caret, text); });
        return;
    }
    if (status_held_) {
        // Stored like held_show_; a later call replaces it.
        held_place_.emplace(caret, text);
        return;
    }
    // Before the window exists there is nothing to move.
    if (!IsCreated()) return;
    ui::Rect work_area = ui::GetWorkArea();
    ui::Rect r = GetWindowRect();
    ScreenRect current{r.left, r.top, r.right, r.bottom};
    // The placement rules count from the work area's corner, the caret from the screen's: a
    // panel above or left of the work area would otherwise push the line off the caret.
    CaretPoint in_work_area = caret;
    // Example: a 32-pixel panel at the top gives work_area.top 32, and a caret at y 500 becomes
    // 468 here; the 32 is added back when the window is placed.
    in_work_area.x -= work_area.left;
    in_work_area.y -= work_area.top;
    ScreenPoint at =
        CaretPlacement(voice_mode_, in_work_area, &text, current, work_area.width(), work_area.height());
    SetWindowPos(ui::ZOrder::TopMost, work_area.left + at.x, work_area.top + at.y, kStatusLineBaseWidth,
                 kStatusLineHeight, ui::SWP_NOACTIVATE | ui::SWP_SHOWWINDOW);
}

bool CZoviroZovedovovuDlg::FocusStillOnPressWindow() {
    // When the focus cannot be told, or no window was recorded at the press, the words are typed.
    if (!services_.focus || !press_window_) return true;
    return services_.focus->Current() == press_window_;
}

bool CZoviroZovedovovuDlg::DeliverToPressWindow(const std::u16string& text) {
    if (FocusStillOnPressWindow()) {
        PasteHoldingStatusLine(text);
        return true;
    }
    // Typed into what has the focus now, the words could land in a terminal or a chat the
    // user did not mean them for. All of this press's words, not only the last piece.
    left_on_clipboard_ += text;
    if (delivery_.LeaveOnClipboard(left_on_clipboard_)) {
        LOG(WARNING) << "the focus left the window of the press: " << left_on_clipboard_.size()
                     << " characters left on the clipboard instead of typed";
        ShowMessage(kWordsOnClipboardMessage, kClipboardMessageShowMs);
    } else {
        LOG(ERROR) << "the focus left the window of the press and the clipboard could not be written: "
                   << left_on_clipboard_.size() << " characters not delivered";
        ShowMessage(kWordsNotDeliveredMessage, kClipboardMessageShowMs);
    }
    return false;
}

void CZoviroZovedovovuDlg::PasteHoldingStatusLine(const std::u16string& text) {
    // Each paste has its own hold id, so a late release from an earlier paste does not end this
    // paste's hold.
    std::uint64_t hold = ++status_hold_id_;
    status_held_ = true;
    // The timer releases the line even if the delivery's callback never comes.
    SetTimer(kStatusAfterPasteTimer, kStatusAfterPasteMs);
    ui::WindowImplBase::UiRunner on_ui = UiThreadRunner();
    // The delivery's callback may run off the UI thread; the release is posted back to the UI
    // thread.
    delivery_.Paste(text, [this, on_ui, hold] { on_ui([this, hold] { ReleaseStatusLine(hold); }); });
}

void CZoviroZovedovovuDlg::ReleaseStatusLine(std::uint64_t hold) {
    if (!status_held_ || hold != status_hold_id_) return;
    status_held_ = false;
    KillTimer(kStatusAfterPasteTimer);
    // The placement is replayed before the text, the same order that DeliverResult uses.
    if (held_place_) {
        auto [caret, text] = std::move(*held_place_);
        held_place_.reset();
        PlaceNearCaret(caret, text);
    }
    if (held_show_) {
        auto [text, status] = std::move(*held_show_);
        held_show_.reset();
        ShowStatusText(text, status);
    }
}

void CZoviroZovedovovuDlg::DropStatusLineHold() {
    // A new press drops whatever a paste was holding; the held requests are not replayed.
    status_held_ = false;
    held_place_.reset();
    held_show_.reset();
    KillTimer(kStatusAfterPasteTimer);
}

void CZoviroZovedovovuDlg::ShowMessage(const std::u16string& text, std::uint32_t hide_ms) {
    // The processing hide would hide the message too early, so it is cancelled.
    KillTimer(kProcessingHideTimer);
    PlaceNearCaret(ForegroundCaret(), text);
    ShowStatusText(text, true);
    SetTimer(kStatusHideTimer, hide_ms);
}

CaretPoint CZoviroZovedovovuDlg::ForegroundCaret() const {
    // Only a focused text that tells the accessibility bus where its caret is has one here;
    // for any other window the status line goes to the bottom-right corner of the work area.
    // The caret is a bar: its bottom-right corner is the bottom of the bar.
    if (!services_.caret) return CaretPoint{};
    std::optional<ScreenCaret> caret = services_.caret->Current();
    if (!caret) return CaretPoint{};
    return CaretPoint{true, caret->x, caret->bottom};
}

// ---------------------------------------------------------------- results

void CZoviroZovedovovuDlg::StoreResult(const std::string& utf8_text) {
    if (!ui::IsUiThread()) {
        // The text is converted and stored on the UI thread.
        RunOnUiThread([this, utf8_text] { StoreResult(utf8_text); });
        return;
    }
    std::u16string wide = Utf8ToUtf16(utf8_text);
    std::lock_guard lock(state_mutex_);
    // Replaces the previous result, whereas DeliverAnsiText appends to it.
    result_text_ = utf8_text;
    result_text_w_ = std::move(wide);
}

void CZoviroZovedovovuDlg::DeliverResult() {
    if (!ui::IsUiThread()) {
        RunOnUiThread([this] { DeliverResult(); });
        return;
    }
    CaretPoint caret = ForegroundCaret();
    // The whole result stored by StoreResult; it is typed only in dictation mode, and the other
    // modes leave typed true and go straight on to DispatchResult.
    std::u16string text = GetResultTextW();
    bool typed = true;
    if (voice_mode_ == VoiceMode::Dictation) {
        typed = DeliverToPressWindow(text);
        if (typed) PlaceNearCaret(caret, text);
    }
    if (typed) ShowStatusText(text, false);
    SetRecordState(RecordState::Delivered);
    DispatchResult();
    // The end of the press hides the line soon; the message needs longer.
    if (!typed) SetTimer(kStatusHideTimer, kClipboardMessageShowMs);
}

void CZoviroZovedovovuDlg::DeliverAnsiText(const std::string& narrow_text, bool last_piece) {
    if (!ui::IsUiThread()) {
        RunOnUiThread([this, narrow_text, last_piece] { DeliverAnsiText(narrow_text, last_piece); });
        return;
    }
    // The buffer keeps a terminating zero and what fits of the piece; the piece itself is
    // delivered whole: cut, the user would lose the rest of what they said.
    size_t kept = NarrowPrefixLength(narrow_text, kAnsiTextBufferSize - 1);
    if (kept < narrow_text.size())
        LOG(INFO) << "text piece of " << narrow_text.size() << " bytes is longer than the buffer; delivered whole";
    {
        std::lock_guard lock(state_mutex_);
        ansi_text_buffer_.fill(0);
        std::memcpy(ansi_text_buffer_.data(), narrow_text.data(), kept);
        // The result text grows with each piece of the same press.
        result_text_ += narrow_text;
    }
    std::u16string wide = NarrowToUtf16(narrow_text);
    CaretPoint caret = ForegroundCaret();
    bool typed = true;
    if (voice_mode_ == VoiceMode::Dictation) {
        typed = DeliverToPressWindow(wide);
        if (typed) PlaceNearCaret(caret, wide);
    }
    if (typed) ShowStatusText(wide, false);
    if (!last_piece && narrow_text.size() + kept <= kAnsiTextBufferSize) return;
    SetRecordState(RecordState::Delivered);
    DispatchResult();
    // A hide timer of the message's length is set if any piece of this press was left on the
    // clipboard, not only when the last piece was.
    if (!typed || !left_on_clipboard_.empty()) SetTimer(kStatusHideTimer, kClipboardMessageShowMs);
}

void CZoviroZovedovovuDlg::SetIdle() {
    if (!ui::IsUiThread()) {
        RunOnUiThread([this] { SetIdle(); });
        return;
    }
    SetRecordState(RecordState::Idle);
}

// Copies only; nothing is pasted.
bool CZoviroZovedovovuDlg::CopyToClipboard(const std::u16string& text) { return delivery_.CopyToClipboard(text); }

bool CZoviroZovedovovuDlg::CopyAnsiToClipboard(const std::string& narrow_text) {
    return delivery_.CopyToClipboard(NarrowToUtf16(narrow_text));
}

void CZoviroZovedovovuDlg::OnStopOutcome(int64_t sent_token, const ExchangeOutcome& outcome) {
    // Presses happen on this thread too: nothing can come between this check and the
    // delivery below. A later press owns the status line and the state.
    if (sent_token != press_token_) {
        LOG(INFO) << "the stop reply of an earlier press is dropped";
        return;
    }
    switch (outcome.status) {
    case ExchangeStatus::Answered: {
        // The press token is passed on, so HandleStopReply reports under the press that this reply
        // belongs to.
        StopReply handled = HandleStopReply(outcome.reply, press_token_, *this);
        if (handled == StopReply::Unanswered || handled == StopReply::Unreadable)
            LOG(ERROR) << "the stop brought no result: " << outcome.detail;
        // Only replies that StopReplyMessage maps to a message show anything; the others show
        // nothing here.
        if (const char16_t* message = StopReplyMessage(handled)) ShowMessage(message, kMessageShowMs);
        break;
    }
    case ExchangeStatus::Stalled:
        LOG(ERROR) << "the speech service did not answer the stop: " << outcome.detail;
        // A token of 0 marks the stop sent at construction, before any press.
        if (sent_token == 0) break;  // the start-up stop: no press waits for it
        ShowMessage(kTimedOutMessage, kMessageShowMs);
        // The press gets no result, so the state goes back to Idle here.
        SetIdle();
        break;
    case ExchangeStatus::ForeignService:
        LOG(ERROR) << "the speech service belongs to another user: " << outcome.detail;
        if (sent_token == 0) break;
        ShowMessage(kForeignServiceMessage, kMessageShowMs);
        SetIdle();
        break;
    case ExchangeStatus::NoService:
        LOG(ERROR) << "nothing answers the stop: " << outcome.detail;
        // At start-up the launcher may not have started the service yet.
        if (sent_token == 0) break;
        ShowMessage(kServiceDownMessage, kMessageShowMs);
        SetIdle();
        break;
    }
}

// ---------------------------------------------------------------- speech service

void CZoviroZovedovovuDlg::StartStartExchange() {
    services_.speech->Start(NarrowLanguageCode(), LogOutcome("start"));
}

void CZoviroZovedovovuDlg::StartStopExchange() {
    // Captured now; a later press changes press_token_ before this reply comes.
    int64_t token = press_token_;
    ui::WindowImplBase::UiRunner on_ui = UiThreadRunner();
    services_.speech->Stop(token, NarrowLanguageCode(), [this, on_ui, token](const ExchangeOutcome& outcome) {
        // `this` is used only on the UI thread, and only while the window lives.
        on_ui([this, token, outcome] { OnStopOutcome(token, outcome); });
    });
}

ExchangeDone CZoviroZovedovovuDlg::LogOutcome(const char* exchange) {
    ui::WindowImplBase::UiRunner on_ui = UiThreadRunner();
    // Read when the exchange is sent, not when its reply comes.
    bool during_press = GetRecordState() == RecordState::Recording;
    int64_t token = press_token_;
    return [this, on_ui, exchange, during_press, token](const ExchangeOutcome& outcome) {
        // The byte count goes to the log at WARNING; the reply itself is logged only at verbose
        // level 1.
        if (outcome.status == ExchangeStatus::Answered && !outcome.reply.empty()) {
            LOG(WARNING) << exchange << " reply of " << outcome.reply.size() << " bytes";
            VLOG(1) << exchange << " reply: " << outcome.reply;
        }
        if (outcome.status == ExchangeStatus::NoService || outcome.status == ExchangeStatus::Stalled)
            LOG(WARNING) << exchange << ": " << outcome.detail;
        // Every status other than ForeignService ends here, after being logged.
        if (outcome.status != ExchangeStatus::ForeignService) return;
        LOG(ERROR) << "the speech service belongs to another user: " << outcome.detail;
        // The press that started the exchange learns why nothing will be recognized.
        if (!during_press) return;
        on_ui([this, token] {
            // The check is repeated on the UI thread: the message is shown only while the same
            // press is still recording.
            if (token == press_token_ && GetRecordState() == RecordState::Recording)
                ShowMessage(kForeignServiceMessage, kMessageShowMs);
        });
    };
}

// ---------------------------------------------------------------- languages

std::u16string CZoviroZovedovovuDlg::GetLanguageCode() const { return std::u16string(LanguageCode(language_)); }

std::string CZoviroZovedovovuDlg::NarrowLanguageCode() const { return Utf16ToUtf8(GetLanguageCode()); }

void CZoviroZovedovovuDlg::SetLanguage(int index) {
    // An unchanged index sends nothing to the service and writes nothing to the settings.
    if (index == language_) return;
    language_ = index;
    services_.speech->SetLanguage(NarrowLanguageCode(), LogOutcome("language"));
    // The service is told first; the setting is written whatever the outcome, since LogOutcome
    // only logs.
    WriteLanguageSetting(*services_.profile, SettingsPath(), index);
}

int CZoviroZovedovovuDlg::GetTranslateSource() const {
    // Read from the settings file at each call, so it can differ from language_.
    return TranslateSourceOf(ReadLanguageSetting(*services_.profile, SettingsPath()));
}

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
    // Stops at the first zero byte, which DeliverAnsiText always leaves within the buffer.
    return std::string(ansi_text_buffer_.data());
}

std::u16string CZoviroZovedovovuDlg::GetStatusText() const {
    // Without the voice_text control, the result is an empty string.
    return status_label_ ? status_label_->GetText() : std::u16string();
}

}  // namespace parlomo

#pragma once
// The program's one main window and the hub of the voice key: a small always-on-top status
// line shown next to the caret while a press runs, the state of the current press and the
// result text. It starts the speech service exchanges through the interface it is given.
//
// Threads: everything runs on the UI thread. The result operations (ResultOperations) may
// be called from workers: off the UI thread each one is handed over whole, in call order.
// A stop reply crosses to the UI thread once and is checked against the current press
// there, so a new press can never be overtaken by the delivery of an older one.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "app/recognition/language_owner.h"
#include "app/recognition/speech_service_exchanges.h"
#include "app/shell/result_operations.h"
#include "app/shell/status_line_layout.h"
#include "app/shell/system_tray_icon.h"
#include "app/shell/text_delivery.h"
#include "app/text/post_request.h"
#include "ui/window_impl_base.h"

namespace parlomo {

class CaretLocator;
class Clipboard;
class FocusedWindow;
class CMenuDlg;
class RecognitionClients;
class ShellOpen;
class UpdateChecker;
class UsageReports;
class WebRequests;
class CPopWnd;
class KeySynthesizer;
class ProfileStore;
class VoiceKeyGrab;
enum class VoiceKey;

enum class RecordState { Recording = 0, Idle = 1, Delivered = 2 };

inline constexpr std::uint32_t kStatusHideTimer = 17;
inline constexpr std::uint32_t kProcessingHideTimer = 18;
// Lets the status line change after a paste the focused window did not read.
inline constexpr std::uint32_t kStatusAfterPasteTimer = 19;
inline constexpr std::uint32_t kStatusAfterPasteMs = 200;
inline constexpr size_t kAnsiTextBufferSize = 5000;
// How long the line says where undelivered words went: long enough to read and act on it.
inline constexpr std::uint32_t kClipboardMessageShowMs = 6000;

inline constexpr char16_t kHoldKeyMessage[] = u"Please hold down the voice key to speak";
inline constexpr char16_t kNoTranslationMessage[] =
    u"Sorry, it does not support the translation of the current input language";
inline constexpr char16_t kProcessingMessage[] = u"Being processed";
inline constexpr char16_t kTooFastMessage[] =
    u"You are loosing your hand too fast. Please hold down your voice key.";
inline constexpr char16_t kBatteryLowMessage[] =
    u"Mouse power is low, please charge or replace the battery, otherwise it will reduce the "
    u"accuracy of speech typing";
inline constexpr char16_t kForeignServiceMessage[] =
    u"The speech service on this computer belongs to another user: Parlomo does not use it";
inline constexpr char16_t kForeignWebServicesMessage[] =
    u"The web services on this computer belong to another user: Parlomo does not use them";
inline constexpr char16_t kServiceDownMessage[] =
    u"The speech service is not answering: nothing was typed, please restart Parlomo";
// The focus left the window of the press before its words came: they are not typed into
// whatever has it now.
inline constexpr char16_t kWordsOnClipboardMessage[] = u"The words are on the clipboard: press Ctrl+V to paste";
inline constexpr char16_t kWordsNotDeliveredMessage[] =
    u"The focus moved and the clipboard could not be written: the words are lost";

// What the main window works with. The window does not own them; they outlive it.
struct MainWindowServices {
    ProfileStore* profile = nullptr;
    Clipboard* clipboard = nullptr;
    KeySynthesizer* keys = nullptr;
    VoiceKeyGrab* voice_keys = nullptr;
    SpeechServiceExchanges* speech = nullptr;
    WebRequests* web = nullptr;
    ShellOpen* shell = nullptr;
    // The reports to the maker and the update check; either may be missing (tests).
    UsageReports* reports = nullptr;
    UpdateChecker* updates = nullptr;
    // The msc dictation and the SDK recorder client, prepared at initialisation; may be
    // missing (tests).
    RecognitionClients* recognition = nullptr;
    // Where the focused text's caret is; may be missing (tests), and then, as when it does
    // not know, the status line goes to the corner.
    CaretLocator* caret = nullptr;
    // Which window has the keyboard focus; may be missing (tests), and then the words go to
    // whatever window has it when they arrive.
    FocusedWindow* focus = nullptr;
    // Calendar time in whole seconds (time(nullptr) unless a test sets another clock).
    std::function<int64_t()> now;
};

class CZoviroZovedovovuDlg : public ui::WindowImplBase, public ResultOperations, public LanguageOwner {
public:
    explicit CZoviroZovedovovuDlg(MainWindowServices services);
    ~CZoviroZovedovovuDlg() override;

    // ---- The window
    std::u16string GetWindowClassName() const override { return u"ZoviroZovedovovu"; }
    std::u16string GetSkinFolder() override { return u"res"; }
    std::u16string GetSkinFile() override { return u"res/main.xml"; }
    void InitWindow() override;
    void OnClick(ui::TNotifyUI& msg) override;
    void OnTimer(std::uint32_t id) override;
    bool HandleMessage(const ui::WindowMessage& msg) override;

    // ---- The voice key (UI thread)
    void InstallKeyboardHook();
    void OnVoiceKey(VoiceKey key);
    int OnVoiceKeyDown();
    int OnVoiceKeyUp();
    int OnBatteryLow();
    void SetVoiceMode(VoiceMode mode) { voice_mode_ = mode; }
    VoiceMode GetVoiceMode() const { return voice_mode_; }

    // ---- Status line (UI thread; from a worker it is handed over)
    void ShowStatusText(const std::u16string& text, bool status) override;
    void PlaceNearCaret(const CaretPoint& caret, const std::u16string& text);

    // ---- Result operations (any thread)
    void StoreResult(const std::string& utf8_text) override;
    void DeliverResult() override;
    void DeliverAnsiText(const std::string& narrow_text, bool last_piece) override;
    void SetIdle() override;
    void DispatchResult();
    // Starts the translation of the result (translation presses); false when there is
    // nothing to translate. The reply pastes the translation and ends the press.
    bool TranslateResult();
    // The command steps of a command press: the user's commands, else the question-answer
    // service. False when they are done; true when the service's reply ends the press.
    bool RunCommand();
    // Both return false when the clipboard could not be written.
    bool CopyToClipboard(const std::u16string& text);
    bool CopyAnsiToClipboard(const std::string& narrow_text);
    // ---- Tray icon and menu (UI thread)
    // Opens the menu above the cursor (created on first use, then shown again).
    void ShowMenu();
    CMenuDlg* GetMenu() const { return menu_.get(); }
    const CSystemTrayIcon& GetTrayIcon() const { return tray_icon_; }

    // The question-answer service's reply for the press at `token` (UI thread).
    void OnQuestionReply(int64_t token, bool ok, const std::string& reply, PostFailure failure);
    // The translation service's reply for the press at `token` (UI thread).
    void OnTranslationReply(int64_t token, bool ok, const std::string& reply, PostFailure failure);
    // What became of the stop exchange sent for the press at `sent_token` (UI thread).
    void OnStopOutcome(int64_t sent_token, const ExchangeOutcome& outcome);

    // ---- Languages
    int GetLanguage() const override { return language_; }
    std::u16string GetLanguageCode() const;
    void SetLanguage(int index) override;
    int GetTranslateSource() const;

    // ---- State, as tests and the other windows read it
    RecordState GetRecordState() const;
    int64_t GetPressToken() const { return press_token_; }
    std::string GetResultText() const;
    std::u16string GetResultTextW() const;
    std::string GetAnsiTextBuffer() const;
    std::u16string GetStatusText() const;

private:
    void StartStartExchange();
    void StartStopExchange();
    // Where the outcome of a start or set-language exchange goes: replies are logged, a
    // service of another user is reported.
    ExchangeDone LogOutcome(const char* exchange);
    // A message that must be seen even when the window is hidden: shown near the caret and
    // hidden after `hide_ms`.
    void ShowMessage(const std::u16string& text, std::uint32_t hide_ms);
    // Whether words may be typed now: the window that had the focus when the voice key went
    // down still has it (or it cannot be told).
    bool FocusStillOnPressWindow();
    // Types `text` into the window of the press (PasteHoldingStatusLine), or, when the focus
    // has moved, leaves the press's words on the clipboard and says so. True when typed.
    bool DeliverToPressWindow(const std::u16string& text);
    // Pastes `text`, holding the status line's changes back until the focused window has
    // read it (or kStatusAfterPasteMs passed): redrawing the line meanwhile would compete
    // with the target for the display server and hold the text up.
    void PasteHoldingStatusLine(const std::u16string& text);
    // Ends hold `hold` (if it is still the current one) and makes the changes it held.
    void ReleaseStatusLine(std::uint64_t hold);
    // A new press owns the status line: what a paste still holds back is dropped.
    void DropStatusLineHold();
    void SetRecordState(RecordState state);
    // Opens a command's target (a program, file, folder or web address); false when it fails.
    bool OpenTarget(const std::u16string& target);
    void OpenWebSearch(const std::u16string& text);
    // Clears the narrow buffer, sets Idle and hides the line a second later.
    void FinishPress();
    CaretPoint ForegroundCaret() const;
    std::string NarrowLanguageCode() const;

    MainWindowServices services_;
    TextDelivery delivery_;

    std::unique_ptr<CPopWnd> pop_wnd_;
    std::unique_ptr<CMenuDlg> menu_;
    CSystemTrayIcon tray_icon_;
    ui::CControlUI* status_label_ = nullptr;
    std::atomic<int> language_{0};
    // The language as initialisation found it, for the msc login thread, which reads it
    // when it runs and keeps what it read.
    int startup_language_ = 0;
    std::atomic<VoiceMode> voice_mode_{VoiceMode::Dictation};
    std::atomic<int64_t> press_token_{0};
    int64_t press_time_ = 0;
    // The window focused when the voice key went down (nullopt: none, or not known), and
    // the words of this press left on the clipboard since the focus moved away from it.
    std::optional<std::uint64_t> press_window_;
    std::u16string left_on_clipboard_;
    bool result_worker_registered_ = false;

    // The status line's changes held back while a pasted text waits to be read: the
    // latest placement and the latest text.
    bool status_held_ = false;
    std::uint64_t status_hold_id_ = 0;
    std::optional<std::pair<CaretPoint, std::u16string>> held_place_;
    std::optional<std::pair<std::u16string, bool>> held_show_;

    // Shared with the workers.
    mutable std::mutex state_mutex_;
    RecordState record_state_ = RecordState::Idle;
    std::array<char, kAnsiTextBufferSize> ansi_text_buffer_{};
    std::string result_text_;
    std::u16string result_text_w_;
};

}  // namespace parlomo

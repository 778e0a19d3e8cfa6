#include "app/shell/application.h"

#include "app/housekeeping/update_check.h"
#include "app/housekeeping/usage_reports.h"
#include "app/recognition/program_recognition_clients.h"
#include "app/recognition/speech_service_client.h"
#include "app/shell/exit_deadline.h"
#include "app/shell/main_window.h"
#include "app/text/web_requests.h"
#include "app/shell/system_info.h"
#include "app/startup/first_boot_dlg.h"
#include "platform/atspi/atspi_caret_locator.h"
#include "platform/caret_locator.h"
#include "platform/clipboard.h"
#include "platform/focused_window.h"
#include "platform/instance_lock.h"
#include "platform/key_synthesizer.h"
#include "platform/logging.h"
#include "platform/private_folder.h"
#include "platform/profile_store.h"
#include "platform/program_paths.h"
#include "platform/shell_open.h"
#include "platform/text_codec.h"
#include "platform/voice_key_grab.h"
#include "ui/instance_requests.h"
#include "ui/message_box.h"
#include "ui/paint_manager.h"
#include "ui/quit_signals.h"
#include "ui/screen.h"
#include "ui/ui_thread.h"
#include "ui/window_message.h"

#include <QApplication>
#include <chrono>
#include <clocale>
#include <string_view>
#include <glog/logging.h>

namespace parlomo {

CZoviroZovedovovuApp::CZoviroZovedovovuApp() = default;

CZoviroZovedovovuApp::~CZoviroZovedovovuApp() = default;

int CZoviroZovedovovuApp::Run(int argc, char** argv) {
    QApplication qt(argc, argv);
    // The program lives in the tray: closing a dialog must not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    // A start-up that ended early (its message box said why) exits with 1; so does a first
    // run whose main window cannot be created (it ends the loop with that code).
    bool started = InitInstance(argc, argv);
    int loop_code = started ? QApplication::exec() : early_exit_code_;
    return ExitInstance(loop_code);
}

bool CZoviroZovedovovuApp::InitInstance(int argc, char** argv) {
    const char* argv0 = argc > 0 ? argv[0] : "parlomo";
    bool menu_asked = false;
    for (int i = 1; i < argc; ++i) menu_asked = menu_asked || std::string_view(argv[i]) == kMenuOption;
    std::setlocale(LC_ALL, "");
    SysStatus logging = SetUpLogging(argv0);
    // Crashes leave a stack trace in the log; an ordinary request to end ends the event
    // loop instead, so the program closes as usual.
    google::InstallFailureSignalHandler();
    ui::QuitEventLoopOnTerminationSignals();
    if (!logging) std::fprintf(stderr, "parlomo: %s\n", logging.message.c_str());
    LOG(INFO) << "开始启动";

    const std::string folder = ProgramFolder();
    if (folder.empty()) {
        // A bare "runj.sh" would be looked for in the current folder and on PATH: whatever
        // is found there is not ours to run.
        LOG(ERROR) << "the program folder cannot be found; nothing is started";
        ui::MessageBox(nullptr, kNoProgramFolderMessage, u"");
        return false;
    }
    ui::CPaintManagerUI::SetResourcePath(folder);
    profile_ = MakeProfileStore();
    shell_ = MakeShellOpen();

    SysStatus started = shell_->Open(folder + kSpeechServiceLauncher);
    if (!started) {
        LOG(ERROR) << "cannot start the speech service: " << started.message;
        ui::MessageBox(nullptr, kServiceStartFailedMessage, u"");
        return false;
    }
    LOG(INFO) << SystemVersionLine();
    LOG(INFO) << WordSizeLine();

    instance_lock_ = MakeInstanceLock();
    SysStatus cause;
    InstanceLockResult lock = instance_lock_->Acquire(kInstanceLockName, &cause);
    if (lock == InstanceLockResult::AlreadyRunning) {
        if (menu_asked) {
            std::string error;
            SysStatus no_folder;
            std::string folder = PrivateRuntimeFolder(&no_folder);
            if (!folder.empty() && ui::SendInstanceRequest(folder + "/" + kRequestSocketName, kMenuRequest,
                                                           std::chrono::seconds(5), &error)) {
                LOG(INFO) << "the running program opened its menu";
                early_exit_code_ = 0;
                return false;
            }
            LOG(ERROR) << "cannot ask the running program to open its menu: "
                       << (folder.empty() ? no_folder.message : error);
        }
        ui::MessageBox(nullptr, kAlreadyRunningMessage, u"");
        return false;
    }
    // A lock that cannot even be checked must not keep the user from their program.
    if (lock == InstanceLockResult::Failed) LOG(ERROR) << "single-instance check failed: " << cause.message;

    clipboard_ = CreateClipboard();
    keys_ = CreateKeySynthesizer();
    voice_keys_ = CreateVoiceKeyGrab();
    speech_ = std::make_unique<SpeechServiceClient>();
    web_ = std::make_unique<WebRequestClient>();
    reports_ = std::make_unique<UsageReports>(*profile_, *web_, SettingsPath(), folder);
    UpdateCheckHost update_host;
    update_host.run_on_ui = [](std::function<void()> task) { ui::PostToUiThread(std::move(task)); };
    update_host.tell = [](std::u16string_view text, std::u16string_view caption) {
        ui::MessageBox(nullptr, text, caption, ui::MessageIcon::kInformation);
    };
    // Nothing is installed that the user did not agree to.
    update_host.confirm = [](std::u16string_view text, std::u16string_view caption) {
        return ui::AskYesNo(nullptr, text, caption) == ui::IDYES;
    };
    update_host.end_program = [] {
        LOG(INFO) << "the program ends for the installer";
        ui::QuitEventLoop(0);
    };
    updates_ = std::make_unique<UpdateChecker>(*profile_, *shell_, SettingsPath(), folder, std::move(update_host));
    recognition_ = std::make_unique<ProgramRecognitionClients>(reports_.get());
    // Its thread looks for the focused text from now on, well before the first press.
    caret_ = CreateAtspiCaretLocator();
    focus_ = CreateFocusedWindow();
    MainWindowServices services;
    services.profile = profile_.get();
    services.clipboard = clipboard_.get();
    services.keys = keys_.get();
    services.voice_keys = voice_keys_.get();
    services.speech = speech_.get();
    services.web = web_.get();
    services.shell = shell_.get();
    services.reports = reports_.get();
    services.updates = updates_.get();
    services.recognition = recognition_.get();
    services.caret = caret_.get();
    services.focus = focus_.get();
    main_window_ = std::make_unique<CZoviroZovedovovuDlg>(services);

    int startup = profile_->GetInt(SettingsPath(), u"startup", u"startup", 0);
    // The main window comes later, from the first-run dialog's "NowOpen". A dialog that
    // cannot be shown must not keep the user from their program: it starts as usual.
    bool first_run = startup != 0 && ShowFirstBoot();
    if (!first_run && !ShowMainWindow()) {
        // Without its window the program could do nothing but hold the instance lock.
        ui::MessageBox(nullptr, kNoMainWindowMessage + Utf8ToUtf16(main_window_->GetCreateError()), u"");
        return false;
    }
    if (lock == InstanceLockResult::Acquired) ListenForRequests();
    // The menu belongs to the main window; while the first-run dialog waits, it is what
    // the user sees instead.
    if (menu_asked && !first_run) main_window_->ShowMenu();
    return true;
}

bool CZoviroZovedovovuApp::ShowFirstBoot() {
    first_boot_ = std::make_unique<CFirstBootDlg>([this] { return OpenMainWindowFromFirstBoot(); },
                                                  [] { ui::QuitEventLoop(0); });
    // Shown once centred, so that it never flashes at the corner first.
    if (!first_boot_->Create(nullptr, u"", ui::UI_WNDSTYLE_FRAME & ~ui::WS_VISIBLE, 0x100)) {
        LOG(ERROR) << "cannot show the first-run dialog: " << first_boot_->GetCreateError();
        first_boot_.reset();
        return false;
    }
    first_boot_->CenterWindow();
    first_boot_->ShowWindow(true, true);
    LOG(INFO) << "first run: the first-run dialog is shown";
    // Once shown, never again for this installation.
    SysStatus cleared = profile_->Write(SettingsPath(), u"startup", u"startup", u"0");
    if (!cleared) LOG(ERROR) << "the first-run flag could not be cleared: " << cleared.message;
    return true;
}

bool CZoviroZovedovovuApp::OpenMainWindowFromFirstBoot() {
    if (ShowMainWindow()) return true;
    ui::MessageBox(nullptr, kNoMainWindowMessage + Utf8ToUtf16(main_window_->GetCreateError()), u"");
    ui::QuitEventLoop(1);
    return false;
}

void CZoviroZovedovovuApp::ListenForRequests() {
    SysStatus no_folder;
    std::string folder = PrivateRuntimeFolder(&no_folder);
    if (folder.empty()) {
        LOG(ERROR) << "later starts cannot reach this one: " << no_folder.message;
        return;
    }
    requests_ = std::make_unique<ui::InstanceRequestServer>();
    std::string error;
    bool listening = requests_->Listen(folder + "/" + kRequestSocketName, [this](const std::string& request) {
        if (request != kMenuRequest) return false;
        if (main_window_->IsCreated()) {
            main_window_->ShowMenu();
        } else if (first_boot_) {
            // No menu before the first-run dialog is answered: it is brought back instead.
            first_boot_->ShowWindow(true, true);
            first_boot_->BringToForeground();
        }
        return true;
    }, &error);
    if (!listening) {
        LOG(ERROR) << "later starts cannot reach this one: " << error;
        requests_.reset();
    }
}

bool CZoviroZovedovovuApp::ShowMainWindow() {
    if (!main_window_->Create(nullptr, u"", ui::UI_WNDSTYLE_FRAME, 0x100 | ui::WS_EX_TOOLWINDOW | ui::WS_EX_TOPMOST)) {
        LOG(ERROR) << "cannot create the main window: " << main_window_->GetCreateError();
        return false;
    }
    ui::Rect work_area = ui::GetWorkArea();
    ui::Rect r = main_window_->GetWindowRect();
    main_window_->SetWindowPos(ui::ZOrder::TopMost, work_area.left + work_area.width() - r.width(),
                               work_area.top + work_area.height() - r.height(), 0, 0,
                               ui::SWP_NOSIZE | ui::SWP_NOACTIVATE);
    main_window_->ShowWindow(true, false);
    main_window_->ShowWindow(false, false);
    return true;
}

int CZoviroZovedovovuApp::ExitInstance(int code) {
    // A stop the service holds, a download or msc finishing its result must not keep the
    // program (and its lock) from the user who chose to end it.
    ExitDeadline deadline(kExitLimit, code);
    requests_.reset();
    first_boot_.reset();
    // The voice keys and the lock go first: a start right after this one's end finds both free.
    if (voice_keys_) voice_keys_->Stop();
    instance_lock_.reset();
    LOG(INFO) << "the program ends";
    main_window_.reset();
    caret_.reset();
    focus_.reset();
    // Interrupts the exchanges, checks and requests still running and waits for them.
    updates_.reset();
    reports_.reset();
    speech_.reset();
    web_.reset();
    FlushLogs();
    return code;
}

}  // namespace parlomo

#pragma once
// The program's start-up and end: logging, the local speech service, the single-instance
// guard, the main window and the event loop.
#include <chrono>
#include <memory>

namespace ui {
class InstanceRequestServer;
}

namespace parlomo {

class CaretLocator;
class CFirstBootDlg;
class FocusedWindow;
class UpdateChecker;
class UsageReports;
class Clipboard;
class CZoviroZovedovovuDlg;
class InstanceLock;
class KeySynthesizer;
class ProfileStore;
class RecognitionClients;
class ShellOpen;
class SpeechServiceClient;
class WebRequestClient;
class VoiceKeyGrab;

inline constexpr char16_t kServiceStartFailedMessage[] =
    u"Java program failed to start, please check the existence of java-related programs";
inline constexpr char16_t kAlreadyRunningMessage[] = u"You have already run this software";
inline constexpr char16_t kNoProgramFolderMessage[] =
    u"Parlomo cannot find the folder it was started from, so it cannot start its speech service";
inline constexpr char16_t kNoMainWindowMessage[] = u"Parlomo cannot open its main window: ";
inline constexpr char kSpeechServiceLauncher[] = "runj.sh";
// Started with this while the program runs, a start asks the running one to open its menu
// (for desktops that show no tray icon) and ends.
inline constexpr char kMenuOption[] = "--menu";
inline constexpr char kMenuRequest[] = "menu";
inline constexpr char kRequestSocketName[] = "Parlomo.socket";
// How long the end of the program may take once its event loop has ended (Exit, a request
// to end): what still runs then is abandoned, so that the program is gone and its lock
// free within a second of the user's choice.
inline constexpr std::chrono::milliseconds kExitLimit{700};

class CZoviroZovedovovuApp {
public:
    CZoviroZovedovovuApp();
    ~CZoviroZovedovovuApp();

    // Runs the program from start-up to the end of its event loop; returns the exit code.
    int Run(int argc, char** argv);
    // Creates the main window, hidden at the bottom-right corner of the work area. False
    // (logged) when it cannot be created.
    bool ShowMainWindow();

    CZoviroZovedovovuDlg* GetMainWindow() const { return main_window_.get(); }

private:
    // False when start-up ended early (a message box said why, unless the start only asked
    // the running program to open its menu); early_exit_code_ is then the exit code.
    bool InitInstance(int argc, char** argv);
    // Shows the first-run dialog centred and clears the first-run flag; false (logged)
    // when the dialog cannot be created.
    bool ShowFirstBoot();
    // The first-run dialog's "NowOpen": the main window, or the end of the program with
    // the start-up message and exit code 1 when it cannot be created.
    bool OpenMainWindowFromFirstBoot();
    // Takes requests of later starts (the menu).
    void ListenForRequests();
    // Ends everything within kExitLimit and returns `code`.
    int ExitInstance(int code);

    std::unique_ptr<ProfileStore> profile_;
    std::unique_ptr<ShellOpen> shell_;
    std::unique_ptr<InstanceLock> instance_lock_;
    std::unique_ptr<Clipboard> clipboard_;
    std::unique_ptr<KeySynthesizer> keys_;
    std::unique_ptr<VoiceKeyGrab> voice_keys_;
    std::unique_ptr<SpeechServiceClient> speech_;
    std::unique_ptr<WebRequestClient> web_;
    std::unique_ptr<UsageReports> reports_;
    std::unique_ptr<UpdateChecker> updates_;
    std::unique_ptr<RecognitionClients> recognition_;
    std::unique_ptr<CaretLocator> caret_;
    std::unique_ptr<FocusedWindow> focus_;
    std::unique_ptr<ui::InstanceRequestServer> requests_;
    std::unique_ptr<CFirstBootDlg> first_boot_;
    int early_exit_code_ = 1;
    // After everything it uses: it goes first.
    std::unique_ptr<CZoviroZovedovovuDlg> main_window_;
};

}  // namespace parlomo

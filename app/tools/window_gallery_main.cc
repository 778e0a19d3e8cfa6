// window_gallery: draws every window of the program with representative content and saves
// a picture of each into the folder named on its command line, one PNG per window. The
// windows are the program's own classes built against in-memory stand-ins for the keys, the
// clipboard, the speech service and the web, so nothing is sent anywhere and the user's
// desktop is left alone; settings and the log-on entry live in a temporary folder that is
// removed at the end. Every file is read back before the program says it is done: exit
// status 0 only when all of them are real, painted pictures.
//
//   QT_QPA_PLATFORM=offscreen build/bin/window_gallery docs/windows
#include "app/housekeeping/feedback_dlg.h"
#include "app/recognition/lan_menu_dlg.h"
#include "app/recognition/language_setting.h"
#include "app/recognition/language_table.h"
#include "app/shell/main_window.h"
#include "app/shell/menu_dlg.h"
#include "app/shell/pop_wnd.h"
#include "app/startup/auto_restart.h"
#include "app/startup/first_boot_dlg.h"
#include "app/tests/recorded_exchanges.h"
#include "app/tests/recorded_web_requests.h"
#include "app/text/custom_dlg.h"
#include "app/text/translate_dlg.h"
#include "app/tools/gallery_settings.h"
#include "app/tools/window_shot.h"
#include "platform/fakes/recording_shell_open.h"
#include "platform/profile_store.h"
#include "platform/program_paths.h"
#include "platform/text_codec.h"
#include "platform/x11/fakes/fake_clipboard.h"
#include "platform/x11/fakes/fake_key_synthesizer.h"
#include "platform/x11/fakes/fake_voice_key_grab.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "ui/paint_manager.h"
#include "ui/window_impl_base.h"

#include <QApplication>
#include <clocale>
#include <cstdio>
#include <ctime>
#include <exception>
#include <filesystem>
#include <functional>
#include <glog/logging.h>
#include <memory>
#include <string>
#include <vector>

namespace parlomo {
namespace {

namespace fs = std::filesystem;

// One picture: the window, how it is created, and what is put into it before it is drawn.
struct Picture {
    const char* file;
    ui::WindowImplBase* window;
    std::function<bool(ui::WindowImplBase&)> create;
    std::function<void(ui::WindowImplBase&)> fill;
};

// Creates a dialog the way the menu opens it (the main window as parent), hidden until
// its picture is taken, centred on the screen.
bool CreateDialog(ui::WindowImplBase& dialog, ui::WindowImplBase* parent) {
    if (!dialog.Create(parent, u"", ui::UI_WNDSTYLE_DIALOG & ~ui::WS_VISIBLE, 0)) return false;
    dialog.CenterWindow();
    return true;
}

void SetControlText(ui::WindowImplBase& window, const char16_t* name, const std::u16string& text) {
    if (ui::CControlUI* control = window.FindControl(name))
        control->SetText(text);
    else
        LOG(WARNING) << Utf16ToUtf8(window.GetSkinFile()) << " has no control " << Utf16ToUtf8(name)
                     << ": the picture shows it without that text";
}

int RunGallery(const fs::path& out_dir, const fs::path& program_dir) {
    std::error_code ec;
    fs::create_directories(out_dir, ec);
    if (ec) {
        std::fprintf(stderr, "window_gallery: cannot create %s: %s\n", out_dir.c_str(), ec.message().c_str());
        return 1;
    }
    ui::CPaintManagerUI::SetResourcePath(program_dir);

    std::unique_ptr<ProfileStore> profile = MakeProfileStore();
    if (SysStatus written = WriteGallerySettings(*profile, SettingsPath()); !written) {
        std::fprintf(stderr, "window_gallery: %s\n", written.message.c_str());
        return 1;
    }

    // What the main window works with: nothing here reaches the keyboard, the clipboard,
    // the speech service or the network.
    fakes::FakeClipboard clipboard;
    fakes::FakeKeySynthesizer keys;
    fakes::FakeVoiceKeyGrab voice_keys;
    testing::RecordedExchanges speech;
    testing::RecordedWebRequests web;
    RecordingShellOpen shell;
    MainWindowServices services;
    services.profile = profile.get();
    services.clipboard = &clipboard;
    services.keys = &keys;
    services.voice_keys = &voice_keys;
    services.speech = &speech;
    services.web = &web;
    services.shell = &shell;
    services.now = [] { return static_cast<int64_t>(std::time(nullptr)); };

    CZoviroZovedovovuDlg main_window(services);
    CMenuDlg menu(*profile, main_window, &main_window, &web);
    CLanMenuDlg language_menu(main_window);
    CTranslateDlg translation(*profile, TranslateSourceOf(ReadLanguageSetting(*profile, SettingsPath())));
    CCustomDlg custom(*profile);
    CFeedbackDlg feedback(*profile, web);
    CAutoRestart auto_start;
    CFirstBootDlg first_run([] { return false; }, [] {});
    CPopWnd popup;

    auto as_dialog = [&](ui::WindowImplBase& w) { return CreateDialog(w, &main_window); };
    auto nothing = [](ui::WindowImplBase&) {};
    const std::vector<Picture> pictures = {
        {"status-line.png", &main_window,
         [](ui::WindowImplBase& w) {
             return w.Create(nullptr, u"", ui::UI_WNDSTYLE_FRAME & ~ui::WS_VISIBLE,
                             ui::WS_EX_TOOLWINDOW | ui::WS_EX_TOPMOST);
         },
         // As a dictation's text arrives: placed where no caret is known, then sized to it.
         [&](ui::WindowImplBase&) {
             main_window.PlaceNearCaret(CaretPoint{}, kGallerySentence);
             main_window.ShowStatusText(kGallerySentence, false);
         }},
        {"menu.png", &menu, as_dialog, nothing},
        {"language-menu.png", &language_menu, as_dialog, nothing},
        {"translation.png", &translation, as_dialog, nothing},
        {"custom-commands.png", &custom, as_dialog, nothing},
        {"feedback.png", &feedback, as_dialog,
         [](ui::WindowImplBase& w) {
             SetControlText(w, u"title", u"Place names");
             SetControlText(w, u"phone", u"0123 456 789");
             SetControlText(w, u"content", u"Street names in dictated addresses come out in lower case.");
         }},
        {"auto-start.png", &auto_start, as_dialog, nothing},
        {"first-run.png", &first_run,
         [](ui::WindowImplBase& w) {
             if (!w.Create(nullptr, u"", ui::UI_WNDSTYLE_FRAME & ~ui::WS_VISIBLE, 0)) return false;
             w.CenterWindow();
             return true;
         },
         nothing},
        {"popup.png", &popup, as_dialog, nothing},
    };

    int failures = 0;
    for (const Picture& picture : pictures) {
        const fs::path file = out_dir / picture.file;
        std::string error;
        bool ok = picture.create(*picture.window);
        if (!ok) error = "cannot create the window: " + picture.window->GetCreateError();
        if (ok) {
            picture.fill(*picture.window);
            ok = SaveWindowImage(*picture.window, file, &error) && CheckWindowImage(file, &error);
        }
        if (!ok) {
            std::fprintf(stderr, "window_gallery: %s: %s\n", picture.file, error.c_str());
            ++failures;
            continue;
        }
        std::printf("%s\n", file.c_str());
    }
    std::fflush(stdout);
    return failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace parlomo

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argc > 0 ? argv[0] : "window_gallery");
        return 2;
    }
    FLAGS_logtostderr = true;
    FLAGS_minloglevel = google::GLOG_WARNING;
    google::InitGoogleLogging(argv[0]);
    try {
        // The layouts are read from res/ beside this program, as the program reads its own.
        const std::filesystem::path program = parlomo::ProgramPath();
        if (program.empty()) {
            std::fprintf(stderr, "window_gallery: the program's own folder cannot be found\n");
            return 1;
        }
        // Settings and the log-on entry are read and written in a private folder, never in
        // the user's own.
        testsupport::TempDir scratch;
        std::filesystem::create_directories(scratch / "config");
        testsupport::ScopedEnv settings_dir(parlomo::kProgramDirVariable, scratch.path().string());
        testsupport::ScopedEnv config_dir("XDG_CONFIG_HOME", (scratch / "config").string());

        QApplication app(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        // The stored commands go through the narrow encoding; the pictures must not depend
        // on the locale the tool was started in.
        std::setlocale(LC_ALL, "C.UTF-8");
        return parlomo::RunGallery(argv[1], program.parent_path());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "window_gallery: %s\n", e.what());
        return 1;
    }
}

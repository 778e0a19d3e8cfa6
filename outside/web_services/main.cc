// web_services: the translation, question-answer and report endpoints and static files,
// over HTTP on 127.0.0.1.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glog/logging.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <thread>

#include "outside/web_services/apertium_translator.h"
#include "outside/stand_in/stop_signals.h"
#include "outside/web_services/language_routes.h"
#include "outside/web_services/report_store.h"
#include "outside/web_services/web_options.h"
#include "outside/web_services/web_server.h"

int main(int argc, char** argv) {
    web::WebOptions options;
    std::string error;
    if (!web::ParseWebOptions(argc, argv, &options, &error)) {
        std::cerr << "web_services: " << error << "\n" << web::kWebUsage;
        return 2;
    }
    if (options.help) {
        std::cout << web::kWebUsage;
        return 0;
    }
    // Everything this program creates (the store, its journals, its folders) is the user's only.
    umask(077);
    FLAGS_logtostderr = true;
    google::InitGoogleLogging(argv[0]);

    // The store first: a service that cannot keep what it is sent should not look as if it could.
    const std::filesystem::path db =
        options.db.empty() ? web::DefaultReportDbPath(std::getenv("XDG_STATE_HOME"), std::getenv("HOME")) : options.db;
    if (db.empty()) {
        LOG(ERROR) << "no report store: give --db, or set HOME or XDG_STATE_HOME";
        return 1;
    }
    if (options.db.empty()) {
        // Parlomo's own state folder, which an earlier version made readable by all; a folder
        // --db names is the caller's to choose.
        struct stat folder;
        if (lstat(db.parent_path().c_str(), &folder) == 0 && S_ISDIR(folder.st_mode) && folder.st_uid == geteuid() &&
            (folder.st_mode & 077) != 0 && chmod(db.parent_path().c_str(), 0700) != 0)
            PLOG(WARNING) << "cannot make " << db.parent_path().string() << " private";
    }
    std::unique_ptr<web::ReportStore> store = web::ReportStore::Open(db, &error);
    if (!store) {
        LOG(ERROR) << error;
        return 1;
    }
    LOG(INFO) << "reports stored in " << db.string();

    if (!standin::InstallStopSignals(&error)) {
        LOG(ERROR) << error;
        return 1;
    }

    std::set<std::string> modes = web::InstalledModes(options.modes);
    if (modes.empty())
        LOG(WARNING) << "no Apertium modes in " << options.modes << ": every translation will be refused";
    else
        LOG(INFO) << modes.size() << " Apertium modes in " << options.modes;
    web::ApertiumTranslator translator(options.apertium, std::move(modes), options.translate_limit);

    web::WebServer server({options.account, options.engine_id, options.files}, &translator, store.get());
    if (!server.Bind(options.port, &error)) {
        LOG(ERROR) << "cannot serve: " << error;
        return 1;
    }
    LOG(INFO) << "listening on 127.0.0.1:" << server.port()
              << (options.files.empty() ? std::string() : ", files from " + options.files.string());

    std::thread stopper([&server] {
        standin::WaitForStop();
        server.Stop();
    });
    bool served = server.Serve();
    if (!served) LOG(ERROR) << "serving failed";
    // Serving can only end through the stopper, or by failing: make the stopper return too.
    standin::RequestStop();
    stopper.join();
    LOG(INFO) << "stopping";
    return served ? 0 : 1;
}

// cloud_service: the cloud recognition service, over HTTP on 127.0.0.1.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glog/logging.h>

#include <cerrno>
#include <csignal>
#include <iostream>
#include <thread>

#include "outside/cloud_service/accounts_file.h"
#include "outside/cloud_service/capability.h"
#include "outside/stand_in/stop_signals.h"
#include "outside/cloud_service/cloud_options.h"
#include "outside/cloud_service/cloud_server.h"
#include "outside/cloud_service/recognise.h"
#include "outside/speech_recognizer/english_model.h"
#include "outside/speech_recognizer/recognizer_registry.h"

int main(int argc, char** argv) {
    cloud::CloudOptions options;
    std::string error;
    if (!cloud::ParseCloudOptions(argc, argv, &options, &error)) {
        std::cerr << "cloud_service: " << error << "\n" << cloud::kCloudUsage;
        return 2;
    }
    if (options.help) {
        std::cout << cloud::kCloudUsage;
        return 0;
    }
    // Nothing this program creates is for other users' eyes.
    umask(077);
    FLAGS_logtostderr = true;
    google::InitGoogleLogging(argv[0]);
    cloud::Accounts accounts;
    if (options.accounts_file.empty()) {
        LOG(WARNING) << "no --accounts: every request will be refused";
    } else if (!cloud::ReadAccountsFile(options.accounts_file, &accounts, &error)) {
        LOG(ERROR) << error;
        return 1;
    }

    if (!standin::InstallStopSignals(&error)) {
        LOG(ERROR) << error;
        return 1;
    }

    // Languages without a model (uyghur, taiwan, kazak, …) are simply not assigned: the
    // registry refuses them with its cause.
    speech::RecognizerRegistry recognizers;
    speech::AddEnglishModel(&recognizers, options.model_root);
    recognizers.Assign(cloud::kEnglish, speech::kEnglishModel);

    // Partial real-time results have a decoder of their own: a decoder adapts to what it
    // hears, so sharing one would make final results depend on how many partials ran first.
    speech::RecognizerRegistry partial_recognizers;
    speech::AddEnglishModel(&partial_recognizers, options.model_root);
    partial_recognizers.Assign(cloud::kEnglish, speech::kEnglishModel);

    cloud::RecogniseEndpoint recognise(accounts, &recognizers, &partial_recognizers);
    cloud::ConfirmEndpoint confirm(accounts, recognise.issued_tokens());
    cloud::CloudServer server(&recognise, &confirm, options.max_body);
    if (!server.Bind(options.port, &error)) {
        LOG(ERROR) << "cannot serve: " << error;
        return 1;
    }
    // On stdout for whoever started the service with --port 0, in the log for the reader.
    std::cout << "listening on 127.0.0.1:" << server.port() << std::endl;
    LOG(INFO) << "listening on 127.0.0.1:" << server.port() << ", " << accounts.size() << " account(s)";

    // Load the English decoder while nobody waits for it, so the first request is quick.
    std::thread preload([&recognizers, &partial_recognizers] {
        std::string cause;
        if (auto recognizer = partial_recognizers.Get(cloud::kEnglish, &cause))
            LOG(INFO) << "partial results decoder: " << recognizer->Describe();
        else
            LOG(WARNING) << "no partial results in English: " << cause;
        // Last, so that "loaded " tells whoever waits for it that both are there.
        if (auto recognizer = recognizers.Get(cloud::kEnglish, &cause))
            LOG(INFO) << "loaded " << recognizer->Describe();
        else
            LOG(WARNING) << "English recognition unavailable: " << cause;
    });
    std::thread stopper([&server] {
        standin::WaitForStop();
        server.Stop();
    });
    bool served = server.Serve();
    if (!served) LOG(ERROR) << "serving failed";
    // Serving can only end through the stopper, or by failing: make the stopper return too.
    standin::RequestStop();
    stopper.join();
    preload.join();
    LOG(INFO) << "stopping";
    return served ? 0 : 1;
}

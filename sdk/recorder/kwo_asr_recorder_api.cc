// The exported kwo_asr_recorder_ functions: each finds the process's recorder engine, logs
// its entry, result and exit, and routes the call; nothing here throws across the C
// boundary.
#include <memory>
#include <mutex>
#include <new>

#include "platform/wave_in.h"
#include "sdk/include/kwo_asr_recorder.h"
#include "sdk/recorder/asr_api.h"
#include "sdk/recorder/recorder_engine.h"
#include "sdk/recorder/recorder_log.h"

namespace {

using kwo::_tarvo_asr_recoder_engine;
using kwo::kLogError;
using kwo::kTagRecorder;

// The sound card, or the WAVE file this variable names.
constexpr const char* kWavVariable = "KWO_RECORDER_WAV";

// The process's engine: created by the first call, destroyed by release. Calls hold their
// own reference, so a release on one thread never destroys it under a call on another; the
// last reference, whichever thread drops it, destroys it (never the record thread, which
// the release has ended by then).
std::mutex g_engine_mutex;
std::shared_ptr<_tarvo_asr_recoder_engine> g_engine;

std::shared_ptr<_tarvo_asr_recoder_engine> Engine() {
    std::lock_guard<std::mutex> lock(g_engine_mutex);
    if (!g_engine) {
        std::unique_ptr<parlomo::WaveInSystem> wave_in = parlomo::MakeWaveInSystem(kWavVariable);
        if (wave_in) {
            g_engine.reset(new (std::nothrow)
                               _tarvo_asr_recoder_engine(std::move(wave_in), kwo::KwoAsrApi()));
        }
    }
    return g_engine;
}

// Runs `body` on the engine, which must be initialized; logs a failure with `what`.
template <typename Body>
int WithEngine(const char* function, const char* what, Body body) {
    kwo::ScopedEnterLeave trace(kTagRecorder, function);
    int rc;
    try {
        std::shared_ptr<_tarvo_asr_recoder_engine> engine = Engine();
        if (!engine) {
            rc = KWO_RECORDER_NO_MEMORY;
        } else if (!engine->initialized()) {
            kwo::RecorderLog(kLogError, function, "recorder not init");
            rc = KWO_RECORDER_NOT_INIT;
        } else {
            rc = body(*engine);
        }
    } catch (const std::bad_alloc&) {
        rc = KWO_RECORDER_NO_MEMORY;
    } catch (...) {
        rc = KWO_RECORDER_FAILED;
    }
    if (rc != KWO_RECORDER_SUCCESS) {
        KWO_LOG(kLogError, "[%s][%s] recorder %s return %d", kTagRecorder, function, what, rc);
    }
    return rc;
}

}  // namespace

extern "C" {

KWO_API int kwo_asr_recorder_init(const char* config, const AsrRecorderCallbacks* callbacks) {
    constexpr const char* kFunction = "kwo_asr_recorder_init";
    kwo::ScopedEnterLeave trace(kTagRecorder, kFunction);
    int rc;
    try {
        std::shared_ptr<_tarvo_asr_recoder_engine> engine = Engine();
        if (!engine) {
            rc = KWO_RECORDER_NO_MEMORY;
        } else if (engine->initialized()) {
            kwo::RecorderLog(kLogError, kFunction, "kwo_asr already init");
            rc = KWO_RECORDER_ALREADY_INIT;
        } else {
            rc = engine->Init(config, callbacks);
        }
    } catch (const std::bad_alloc&) {
        rc = KWO_RECORDER_NO_MEMORY;
    } catch (...) {
        rc = KWO_RECORDER_FAILED;
    }
    if (rc != KWO_RECORDER_SUCCESS) {
        KWO_LOG(kLogError, "[%s][%s] recorder init return %d", kTagRecorder, kFunction, rc);
    }
    return rc;
}

KWO_API int kwo_asr_recorder_start(const char* config, const char* grammar) {
    constexpr const char* kFunction = "kwo_asr_recorder_start";
    return WithEngine(kFunction, "start", [&](_tarvo_asr_recoder_engine& engine) {
        KWO_LOG(kwo::kLogTrace, "[%s][%s] kwo_asr_recorder_start config:%s", kTagRecorder,
                kFunction, config ? config : "");
        KWO_LOG(kwo::kLogTrace, "[%s][%s] kwo_asr_recorder_start inited", kTagRecorder,
                kFunction);
        return engine.Start(config, grammar);
    });
}

KWO_API int kwo_asr_recorder_stop_and_recog(void) {
    return WithEngine("kwo_asr_recorder_stop_and_recog", "stop_and_recog",
                      [](_tarvo_asr_recoder_engine& engine) { return engine.StopAndRecog(); });
}

KWO_API int kwo_asr_recorder_cancel(void) {
    return WithEngine("kwo_asr_recorder_cancel", "cancel",
                      [](_tarvo_asr_recoder_engine& engine) { return engine.Cancel(); });
}

KWO_API int kwo_asr_recorder_confirm(const AsrConfirmInfo* info) {
    return WithEngine("kwo_asr_recorder_confirm", "confirm",
                      [&](_tarvo_asr_recoder_engine& engine) { return engine.Confirm(info); });
}

KWO_API int kwo_asr_recorder_load_grammar(const char* config, const char* grammar,
                                          uint32_t* grammar_id) {
    return WithEngine("kwo_asr_recorder_load_grammar", "load_grammar",
                      [&](_tarvo_asr_recoder_engine& engine) {
                          return engine.LoadGrammar(config, grammar, grammar_id);
                      });
}

KWO_API int kwo_asr_recorder_unload_grammar(uint32_t grammar_id) {
    return WithEngine("kwo_asr_recorder_unload_grammar", "unload_grammar",
                      [&](_tarvo_asr_recoder_engine& engine) {
                          return engine.UnloadGrammar(grammar_id);
                      });
}

KWO_API int kwo_asr_recorder_release(void) {
    constexpr const char* kFunction = "kwo_asr_recorder_release";
    kwo::ScopedEnterLeave trace(kTagRecorder, kFunction);
    std::shared_ptr<_tarvo_asr_recoder_engine> engine;
    {
        std::lock_guard<std::mutex> lock(g_engine_mutex);
        engine = g_engine;
    }
    if (!engine) {
        kwo::RecorderLog(kLogError, kFunction, "recorder release, but not init");
        return KWO_RECORDER_NOT_INIT;
    }
    if (engine->InCallbackOnThisThread()) {
        // The release would wait for the thread this callback runs on, or free what the
        // call that raised it still uses.
        kwo::RecorderLog(kLogError, kFunction, "release from inside a callback refused");
        return KWO_RECORDER_IN_CALLBACK;
    }
    try {
        engine->Release();
    } catch (...) {
        kwo::RecorderLog(kLogError, kFunction, "the recorder failed while releasing");
    }
    {
        // Kept until now, so that calls meanwhile find this engine not initialized
        // rather than make a new one.
        std::lock_guard<std::mutex> lock(g_engine_mutex);
        if (g_engine == engine) g_engine.reset();
    }
    return KWO_RECORDER_SUCCESS;
}

}  // extern "C"

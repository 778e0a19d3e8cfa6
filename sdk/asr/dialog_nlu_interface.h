#pragma once
// kwo_nlu, bound at the first dialog session: turns a recognized text into an intention.
// Its calls need no hold: dialog sessions call it only while counted in the SDK's session
// table (from before the binding until their stop has returned), and the SDK releases and
// unloads it only when none is counted and no session can start (AsrSdk::Release).
#include <string>

#include "sdk/include/kwo_asr.h"

namespace kwo {

class DialogNluInterface {
public:
    ~DialogNluInterface();

    // Loads libkwo_nlu.so beside kwo_asr and binds its six functions; 23 on failure (the
    // library is then left unbound). 0 when already bound.
    int Dialog_LoadKwoNlu();
    void Unload();
    bool bound() const { return handle_ != nullptr; }

    int Init(const char* config) const { return init_(config); }
    int SessionStart(const char* config, int* id) const { return session_start_(config, id); }
    int Recog(int id, const char* text, AsrRecogResult* result) const {
        return recog_(id, text, nullptr, result);
    }
    int FreeRecogResult(AsrRecogResult* result) const { return free_result_(result); }
    int SessionStop(int id) const { return session_stop_(id); }
    int Release() const { return release_(); }

private:
    void* handle_ = nullptr;
    int (*init_)(const char*) = nullptr;
    int (*session_start_)(const char*, int*) = nullptr;
    int (*recog_)(int, const char*, const char*, AsrRecogResult*) = nullptr;
    int (*free_result_)(AsrRecogResult*) = nullptr;
    int (*session_stop_)(int) = nullptr;
    int (*release_)() = nullptr;
};

}  // namespace kwo

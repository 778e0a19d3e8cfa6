#pragma once
// What a test learns from inside the gated test engine (gated_engine_plugin.cc), kept in a
// shared library of its own so that it outlives the engine's unloading: which calls are
// inside the engine, gates that hold chosen calls until the test lets them go, and every
// call that came when the plug-in contract says none may come.
//
// Threads: every function may be called from any thread; the engine side from inside the
// engine's functions, the test side from the test's threads.
#include <chrono>

namespace asrtest {

enum class PluginCall { kInit, kStart, kRecog, kFree, kStop, kCancel, kConfirm, kGrammar };

// Contract breaches the probe saw; all zero when the core kept its word.
struct ProbeFaults {
    int calls_after_release = 0;   // a call entered after KwoAsrRelease, before a new init
    int release_during_call = 0;   // KwoAsrRelease came while another call was inside
    int stop_overlapping = 0;      // a stop entered beside another call on its engine, or a
                                   // call entered beside a stop on its engine
    int calls_after_stop = 0;      // a call for an engine the plug-in had already stopped
};

// Engine side. A call of kind `call` for `engine` (null for calls without one) enters;
// it waits here while the test holds calls of its kind.
void ProbeEnter(PluginCall call, const void* engine);
void ProbeLeave(PluginCall call, const void* engine);
// The engine destroyed `engine` in a successful stop.
void ProbeStopped(const void* engine);
// From KwoAsrRelease. A release while calls are inside is a fault; they are let go and
// waited for, so that the fault shows in ProbeFaultsSoFar instead of as a crash.
void ProbeRelease();

// The engine-side calls of one plug-in call, for its whole scope.
class ProbedCall {
public:
    ProbedCall(PluginCall call, const void* engine) : call_(call), engine_(engine) {
        ProbeEnter(call_, engine_);
    }
    ~ProbedCall() { ProbeLeave(call_, engine_); }
    ProbedCall(const ProbedCall&) = delete;
    ProbedCall& operator=(const ProbedCall&) = delete;

private:
    PluginCall call_;
    const void* engine_;
};

// Test side.
void ProbeReset();
// From now on calls of kind `call` wait in ProbeEnter until ProbeLetGo(call).
void ProbeHold(PluginCall call);
void ProbeLetGo(PluginCall call);
// True once `calls` calls of kind `call` wait at its gate; false when they did not come
// within `timeout`.
bool ProbeWaitHeld(PluginCall call, int calls, std::chrono::milliseconds timeout);
// How many calls of kind `call` entered since the last reset.
int ProbeCount(PluginCall call);
int ProbeReleases();
ProbeFaults ProbeFaultsSoFar();

}  // namespace asrtest

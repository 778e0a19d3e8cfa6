/*
 * Keeps one process-wide Probe, guarded by a single mutex, that records every plug-in call
 * entering and leaving and checks each entry against the contract counted in ProbeFaults.
 * Engine-side ProbeEnter and ProbeLeave, paired by ProbedCall, keep a multimap of calls inside per
 * engine plus a total count; ProbeStopped marks destroyed engines and ProbeRelease marks the
 * plug-in released until the next kInit. Test-side functions set gates, wait on the condition
 * variable `changed` and read counters. Each change a waiter watches for is followed by notify_all
 * on `changed`.
 */
#include "sdk/asr/tests/plugin_probe.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

namespace asrtest {

namespace {

// Counts on kGrammar being the enum's last value: the arrays below are indexed by Index(call) from
// 0 to kKinds - 1.
constexpr int kKinds = static_cast<int>(PluginCall::kGrammar) + 1;

struct Probe {
    std::mutex mutex;
    std::condition_variable changed;
    bool held[kKinds] = {};
    int waiting[kKinds] = {};    // calls waiting at their gate
    int entered[kKinds] = {};
    std::multimap<const void*, PluginCall> inside;  // calls inside, by engine
    int inside_count = 0;
    std::set<const void*> stopped;
    bool released = false;
    int releases = 0;
    ProbeFaults faults;
};

// A function-local static, so the probe is built on first use from either side and lives until
// program exit.
Probe& TheProbe() {
    static Probe probe;
    return probe;
}

int Index(PluginCall call) { return static_cast<int>(call); }

// True when any kStop call for `engine` is inside right now.
bool StopInside(const Probe& p, const void* engine) {
    auto [first, last] = p.inside.equal_range(engine);
    for (auto it = first; it != last; ++it) {
        if (it->second == PluginCall::kStop) return true;
    }
    return false;
}

}  // namespace

// Fault checks run before the call is recorded in `inside`, so a stop's own entry never counts
// against it. Example: a recog for engine E is inside and a stop for E enters, so `others` is true
// and stop_overlapping becomes 1; a cancel for E entering while that stop is inside finds
// StopInside true and makes it 2.
void ProbeEnter(PluginCall call, const void* engine) {
    Probe& p = TheProbe();
    std::unique_lock<std::mutex> lock(p.mutex);
    // Cleared before the check below, so the init that follows a release is not itself counted as
    // a call after release.
    if (call == PluginCall::kInit) p.released = false;
    if (p.released) ++p.faults.calls_after_release;
    if (engine != nullptr) {
        if (call == PluginCall::kStart) {
            p.stopped.erase(engine);  // a new engine at a freed address
        } else if (p.stopped.count(engine) != 0) {
            ++p.faults.calls_after_stop;
        }
        const bool others = p.inside.count(engine) != 0;
        if ((call == PluginCall::kStop && others) || StopInside(p, engine)) {
            ++p.faults.stop_overlapping;
        }
        p.inside.emplace(engine, call);
    }
    ++p.inside_count;
    ++p.entered[Index(call)];
    // Counts and `inside` are updated before the gate, so ProbeCount includes held calls and the
    // overlap checks see a held call as inside.
    if (p.held[Index(call)]) {
        ++p.waiting[Index(call)];
        // Wakes ProbeWaitHeld, which watches `waiting`.
        p.changed.notify_all();
        p.changed.wait(lock, [&] { return !p.held[Index(call)]; });
        --p.waiting[Index(call)];
    }
}

// Removes only one matching entry, so two calls of one kind on one engine leave one entry each.
void ProbeLeave(PluginCall call, const void* engine) {
    Probe& p = TheProbe();
    std::lock_guard<std::mutex> lock(p.mutex);
    if (engine != nullptr) {
        auto [first, last] = p.inside.equal_range(engine);
        for (auto it = first; it != last; ++it) {
            if (it->second == call) {
                p.inside.erase(it);
                break;
            }
        }
    }
    --p.inside_count;
    // Wakes ProbeRelease, which waits for inside_count to reach zero.
    p.changed.notify_all();
}

void ProbeStopped(const void* engine) {
    Probe& p = TheProbe();
    std::lock_guard<std::mutex> lock(p.mutex);
    p.stopped.insert(engine);
}

// Every gate is opened so that held calls can finish; the wait then ends when none is inside or
// after 60 seconds.
void ProbeRelease() {
    Probe& p = TheProbe();
    std::unique_lock<std::mutex> lock(p.mutex);
    ++p.releases;
    if (p.inside_count > 0) {
        ++p.faults.release_during_call;
        for (bool& held : p.held) held = false;
        p.changed.notify_all();
        // Bounded, so that a call stuck for another reason cannot hang the suite here.
        p.changed.wait_for(lock, std::chrono::seconds(60), [&] { return p.inside_count == 0; });
    }
    p.released = true;
}

// Clears gates, entry counts, stopped engines, releases and faults; `inside`, inside_count,
// `waiting` and `released` keep their values.
void ProbeReset() {
    Probe& p = TheProbe();
    std::lock_guard<std::mutex> lock(p.mutex);
    for (int i = 0; i < kKinds; ++i) {
        p.held[i] = false;
        p.entered[i] = 0;
    }
    p.stopped.clear();
    p.releases = 0;
    p.faults = ProbeFaults{};
    p.changed.notify_all();
}

void ProbeHold(PluginCall call) {
    Probe& p = TheProbe();
    std::lock_guard<std::mutex> lock(p.mutex);
    p.held[Index(call)] = true;
}

void ProbeLetGo(PluginCall call) {
    Probe& p = TheProbe();
    std::lock_guard<std::mutex> lock(p.mutex);
    p.held[Index(call)] = false;
    p.changed.notify_all();
}

// `waiting` counts only calls at the gate now, so calls already let go do not help reach `calls`.
bool ProbeWaitHeld(PluginCall call, int calls, std::chrono::milliseconds timeout) {
    Probe& p = TheProbe();
    std::unique_lock<std::mutex> lock(p.mutex);
    return p.changed.wait_for(lock, timeout, [&] { return p.waiting[Index(call)] >= calls; });
}

int ProbeCount(PluginCall call) {
    Probe& p = TheProbe();
    std::lock_guard<std::mutex> lock(p.mutex);
    return p.entered[Index(call)];
}

int ProbeReleases() {
    Probe& p = TheProbe();
    std::lock_guard<std::mutex> lock(p.mutex);
    return p.releases;
}

ProbeFaults ProbeFaultsSoFar() {
    Probe& p = TheProbe();
    std::lock_guard<std::mutex> lock(p.mutex);
    return p.faults;
}

}  // namespace asrtest

// Session start-and-stop rate through kwo_asr with a test engine beside it, and a bare
// mutex-guarded table insert and erase as the floor to compare with.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <mutex>

#include "sdk/include/kwo_asr.h"
#include "sdk/include/kwo_sys.h"

namespace {

void BM_SessionStartStop(benchmark::State& state) {
    kwo_init("appKey=app,cloudUrl=http://127.0.0.1:9/asr,loglevel=0");
    kwo_asr_init("datapath=/tmp,initCapkeys=asr.local.freetalk");
    for (auto _ : state) {
        int id = -1;
        if (kwo_asr_session_start("capkey=asr.local.freetalk,realtime=yes", &id) != 0) {
            state.SkipWithError("session start failed");
            break;
        }
        kwo_asr_session_stop(id);
    }
    state.SetItemsProcessed(state.iterations());
    kwo_asr_release();
    kwo_release();
}

void BM_GuardedTableInsertErase(benchmark::State& state) {
    std::mutex mutex;
    std::map<int, std::shared_ptr<int>> table;
    int next = 0;
    for (auto _ : state) {
        std::lock_guard<std::mutex> lock(mutex);
        table[next] = std::make_shared<int>(next);
        table.erase(next++);
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_SessionStartStop);
BENCHMARK(BM_GuardedTableInsertErase);

}  // namespace

BENCHMARK_MAIN();

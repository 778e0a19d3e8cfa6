/* The recorder's functions called from inside its own callbacks (start, stop, cancel,
 * confirm and release, and init and the grammar calls), as a C caller of the public headers
 * does, and from a second thread while it recognizes: the local free-talk engine over
 * PocketSphinx hears a sentence that espeak-ng speaks into a WAVE file, played as the sound
 * card (KWO_RECORDER_WAV).
 *
 * One table of cases. Each case makes its calls once, at the first callback of its kind, and
 * expects each call's code and the exact reports of the whole case in their order: events as
 * their numbers, "e<event>:<code>" for the error callback (the voice data, delivered as it
 * comes, are not listed). A case must end within a generous bound (a hang is reported and
 * ends the program); leaks are AddressSanitizer's to find at exit.
 *
 * Plain C11 over the public headers; prints one line per case and "N passed, M failed". */
#define _GNU_SOURCE
#include <errno.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "sdk/include/kwo_asr_recorder.h"
#include "sdk/include/kwo_sys.h"

/* How long a case may wait for its reports; the hang detector allows a little more. */
enum { kBoundSeconds = 60, kHangSeconds = 90 };

static const char kModel[] = "/usr/share/pocketsphinx/model/en-us";
static const char kSentence[] = "what is the weather like today";
/* The head time is long: the sentence comes after a second of quiet. */
static const char kStart[] = "capkey=asr.local.freetalk,vadhead=5000";
/* Device 7 does not exist: the device cannot open, after the session opened. */
static const char kFailingStart[] = "capkey=asr.local.freetalk,vadhead=5000,deviceid=7";

typedef enum {
    CALL_NONE,
    CALL_START,
    CALL_STOP,
    CALL_CANCEL,
    CALL_CONFIRM,
    CALL_RELEASE,
    CALL_INIT,
    CALL_LOAD_GRAMMAR,   /* without grammar data: kwo_asr refuses it with 1 */
    CALL_UNLOAD_GRAMMAR  /* no grammar engine is bound: kwo_asr refuses it with 23 */
} Call;
typedef enum { AT_EVENT, AT_VOICE, AT_RESULT, AT_ERROR } Kind;
typedef enum { IN_CALLBACK, ON_SECOND_THREAD } Where;

typedef struct {
    const char *name;
    Where where;
    Kind kind;          /* the callback whose first call makes the calls (or lets the second
                           thread make them) */
    int event;          /* AT_EVENT: which event */
    Call calls[3];
    int codes[3];       /* what each call returns */
    int failing_start;  /* the case opens with a start that fails (its error is the trigger) */
    const char *reports;
    int heard;          /* the first final result holds words (which words depends on how much
                           audio a busy machine lost, as a real sound card loses it) */
    int last_release;   /* what the release after the case returns */
} Case;

/* The natural course of one recording: the end of speech stops it and brings the result. */
#define HEARD "0 5 4 6 12"
/* Init and the grammar calls: each grammar call's refusal comes through the error callback,
   inside the callback that made it. */
#define INIT_AND_GRAMMAR {CALL_INIT, CALL_LOAD_GRAMMAR, CALL_UNLOAD_GRAMMAR}
#define INIT_AND_GRAMMAR_CODES {KWO_RECORDER_ALREADY_INIT, KWO_RECORDER_FAILED, KWO_RECORDER_FAILED}
#define GRAMMAR_ERRORS "e7:1 e7:23"

static const Case kCases[] = {
    /* From the event callback. */
    {"stop at BEGIN_RECOGNIZE: the end of speech and the stop end one utterance", IN_CALLBACK,
     AT_EVENT, RECORDER_EVENT_BEGIN_RECOGNIZE, {CALL_STOP}, {0}, 0, HEARD, 1, 0},
    {"cancel at BEGIN_RECOGNIZE", IN_CALLBACK, AT_EVENT, RECORDER_EVENT_BEGIN_RECOGNIZE,
     {CALL_CANCEL}, {0}, 0, "0 5 4 12", 0, 0},
    {"start at END_RECORD while the stop task is pending", IN_CALLBACK, AT_EVENT,
     RECORDER_EVENT_END_RECORD, {CALL_START}, {KWO_RECORDER_IN_CALLBACK}, 0, HEARD, 1, 0},
    {"confirm at END_RECORD", IN_CALLBACK, AT_EVENT, RECORDER_EVENT_END_RECORD, {CALL_CONFIRM},
     {0}, 0, HEARD, 1, 0},
    {"start at TASK_FINISH records again", IN_CALLBACK, AT_EVENT, RECORDER_EVENT_TASK_FINISH,
     {CALL_START}, {0}, 0, HEARD " " HEARD, 1, 0},
    {"release at TASK_FINISH", IN_CALLBACK, AT_EVENT, RECORDER_EVENT_TASK_FINISH,
     {CALL_RELEASE}, {KWO_RECORDER_IN_CALLBACK}, 0, HEARD, 1, 0},
    {"init and grammar calls at END_RECORD", IN_CALLBACK, AT_EVENT, RECORDER_EVENT_END_RECORD,
     INIT_AND_GRAMMAR, INIT_AND_GRAMMAR_CODES, 0, "0 5 4 " GRAMMAR_ERRORS " 6 12", 1, 0},
    /* From the voice data callback, at the first block. */
    {"stop at voice data", IN_CALLBACK, AT_VOICE, 0, {CALL_STOP}, {0}, 0, "0 4 6 12", 0, 0},
    {"cancel at voice data", IN_CALLBACK, AT_VOICE, 0, {CALL_CANCEL}, {0}, 0, "0 4 12", 0, 0},
    {"stop, then start at voice data", IN_CALLBACK, AT_VOICE, 0, {CALL_STOP, CALL_START},
     {0, KWO_RECORDER_IN_CALLBACK}, 0, "0 4 6 12", 0, 0},
    {"start at voice data", IN_CALLBACK, AT_VOICE, 0, {CALL_START},
     {KWO_RECORDER_ALREADY_RECORDING}, 0, HEARD, 1, 0},
    {"confirm at voice data", IN_CALLBACK, AT_VOICE, 0, {CALL_CONFIRM}, {0}, 0, HEARD, 1, 0},
    {"release at voice data", IN_CALLBACK, AT_VOICE, 0, {CALL_RELEASE},
     {KWO_RECORDER_IN_CALLBACK}, 0, HEARD, 1, 0},
    {"init and grammar calls at voice data", IN_CALLBACK, AT_VOICE, 0, INIT_AND_GRAMMAR,
     INIT_AND_GRAMMAR_CODES, 0, "0 " GRAMMAR_ERRORS " 5 4 6 12", 1, 0},
    /* From the recognition finished callback. */
    {"start at the result", IN_CALLBACK, AT_RESULT, 0, {CALL_START},
     {KWO_RECORDER_IN_CALLBACK}, 0, HEARD, 1, 0},
    {"stop at the result", IN_CALLBACK, AT_RESULT, 0, {CALL_STOP},
     {KWO_RECORDER_NOT_RECORDING}, 0, HEARD, 1, 0},
    {"cancel at the result", IN_CALLBACK, AT_RESULT, 0, {CALL_CANCEL},
     {KWO_RECORDER_NOT_RECORDING}, 0, HEARD, 1, 0},
    {"confirm at the result", IN_CALLBACK, AT_RESULT, 0, {CALL_CONFIRM}, {0}, 0, HEARD, 1, 0},
    {"release at the result", IN_CALLBACK, AT_RESULT, 0, {CALL_RELEASE},
     {KWO_RECORDER_IN_CALLBACK}, 0, HEARD, 1, 0},
    {"init and grammar calls at the result", IN_CALLBACK, AT_RESULT, 0, INIT_AND_GRAMMAR,
     INIT_AND_GRAMMAR_CODES, 0, "0 5 4 6 " GRAMMAR_ERRORS " 12", 1, 0},
    /* From the error callback of a start whose device cannot open (on the caller's thread;
       the failed start stopped its session, so a confirm finds none: an engine error). */
    {"start at a start's error", IN_CALLBACK, AT_ERROR, 0, {CALL_START}, {0}, 1,
     "e8:-1 " HEARD, 1, 0},
    {"stop at a start's error", IN_CALLBACK, AT_ERROR, 0, {CALL_STOP},
     {KWO_RECORDER_NOT_RECORDING}, 1, "e8:-1", 0, 0},
    {"cancel at a start's error", IN_CALLBACK, AT_ERROR, 0, {CALL_CANCEL},
     {KWO_RECORDER_NOT_RECORDING}, 1, "e8:-1", 0, 0},
    {"confirm at a start's error", IN_CALLBACK, AT_ERROR, 0, {CALL_CONFIRM}, {0}, 1, "e8:-1 7",
     0, 0},
    {"release at a start's error", IN_CALLBACK, AT_ERROR, 0, {CALL_RELEASE},
     {KWO_RECORDER_IN_CALLBACK}, 1, "e8:-1", 0, 0},
    {"init and grammar calls at a start's error", IN_CALLBACK, AT_ERROR, 0, INIT_AND_GRAMMAR,
     INIT_AND_GRAMMAR_CODES, 1, "e8:-1 " GRAMMAR_ERRORS, 0, 0},
    /* From a second thread while the blocks are recognized as they come. */
    {"second thread: start while recording", ON_SECOND_THREAD, AT_VOICE, 0, {CALL_START},
     {KWO_RECORDER_ALREADY_RECORDING}, 0, HEARD, 1, 0},
    {"second thread: stop while recording", ON_SECOND_THREAD, AT_VOICE, 0, {CALL_STOP}, {0}, 0,
     "0 4 6 12", 0, 0},
    {"second thread: cancel while recording", ON_SECOND_THREAD, AT_VOICE, 0, {CALL_CANCEL},
     {0}, 0, "0 4 12", 0, 0},
    {"second thread: confirm while recording", ON_SECOND_THREAD, AT_VOICE, 0, {CALL_CONFIRM},
     {0}, 0, HEARD, 1, 0},
    {"second thread: release while recording", ON_SECOND_THREAD, AT_VOICE, 0, {CALL_RELEASE},
     {0}, 0, "0 4 12", 0, KWO_RECORDER_NOT_INIT},
    /* From a second thread while the final recognition runs. */
    {"second thread: start waits for the final result", ON_SECOND_THREAD, AT_EVENT,
     RECORDER_EVENT_END_RECORD, {CALL_START}, {0}, 0, HEARD " " HEARD, 1, 0},
    {"second thread: confirm during the final recognition", ON_SECOND_THREAD, AT_EVENT,
     RECORDER_EVENT_END_RECORD, {CALL_CONFIRM}, {0}, 0, HEARD, 1, 0},
    {"second thread: release during the final recognition", ON_SECOND_THREAD, AT_EVENT,
     RECORDER_EVENT_END_RECORD, {CALL_RELEASE}, {0}, 0, HEARD, 1, KWO_RECORDER_NOT_INIT},
};

/* ---- What the recorder reported in the current case. ---- */

static pthread_mutex_t g_mutex = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t g_changed = PTHREAD_COND_INITIALIZER;
static const Case *g_case;
static char g_reports[512];
static int g_report_count;
static char g_first_text[256];
static int g_results;
static int g_fired;       /* the case's callback came */
static int g_calls_done;  /* its calls returned */
static int g_codes[3];
static int g_quit_second; /* the second thread is no longer needed */

static void Note(const char *fmt, ...) {
    char item[32];
    va_list args;
    va_start(args, fmt);
    vsnprintf(item, sizeof item, fmt, args);
    va_end(args);
    pthread_mutex_lock(&g_mutex);
    size_t used = strlen(g_reports);
    snprintf(g_reports + used, sizeof g_reports - used, "%s%s", used ? " " : "", item);
    ++g_report_count;
    pthread_cond_broadcast(&g_changed);
    pthread_mutex_unlock(&g_mutex);
}

static int MakeCall(Call call) {
    char text[] = "the weather";
    AsrConfirmInfo info = {text};
    char init[512];
    uint32_t grammar_id = 0;
    switch (call) {
        case CALL_INIT:
            snprintf(init, sizeof init, "initCapkeys=asr.local.freetalk,datapath=%s", kModel);
            return kwo_asr_recorder_init(init, NULL);
        case CALL_LOAD_GRAMMAR:
            return kwo_asr_recorder_load_grammar("capkey=asr.local.grammar", NULL, &grammar_id);
        case CALL_UNLOAD_GRAMMAR: return kwo_asr_recorder_unload_grammar(12345);
        case CALL_START: return kwo_asr_recorder_start(kStart, NULL);
        case CALL_STOP: return kwo_asr_recorder_stop_and_recog();
        case CALL_CANCEL: return kwo_asr_recorder_cancel();
        case CALL_CONFIRM: return kwo_asr_recorder_confirm(&info);
        case CALL_RELEASE: return kwo_asr_recorder_release();
        case CALL_NONE: break;
    }
    return 0;
}

static void MakeCalls(void) {
    int codes[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) codes[i] = MakeCall(g_case->calls[i]);
    pthread_mutex_lock(&g_mutex);
    memcpy(g_codes, codes, sizeof g_codes);
    g_calls_done = 1;
    pthread_cond_broadcast(&g_changed);
    pthread_mutex_unlock(&g_mutex);
}

/* At every callback: the first one of the case's kind makes the calls, or hands them to the
 * second thread. Never called holding g_mutex: the calls may raise callbacks themselves. */
static void Trigger(Kind kind, int event) {
    pthread_mutex_lock(&g_mutex);
    const int now = !g_fired && g_case->kind == kind && (kind != AT_EVENT || g_case->event == event);
    if (now) g_fired = 1;
    pthread_cond_broadcast(&g_changed);
    pthread_mutex_unlock(&g_mutex);
    if (now && g_case->where == IN_CALLBACK) MakeCalls();
}

static void OnEvent(RECORDER_EVENT event, void *user) {
    (void)user;
    Note("%d", (int)event);
    Trigger(AT_EVENT, (int)event);
}

static int OnVoice(const void *data, uint32_t length, void *user) {
    (void)data;
    (void)length;
    (void)user;
    Trigger(AT_VOICE, -1);
    return 0;
}

static void OnFinish(RECORDER_EVENT event, AsrRecogResult *result, void *user) {
    (void)user;
    pthread_mutex_lock(&g_mutex);
    if (g_results++ == 0 && result != NULL && result->count > 0 && result->items[0].text) {
        snprintf(g_first_text, sizeof g_first_text, "%s", result->items[0].text);
    }
    pthread_mutex_unlock(&g_mutex);
    Note("%d", (int)event);
    Trigger(AT_RESULT, (int)event);
}

static void OnProcess(RECORDER_EVENT event, AsrRecogResult *result, void *user) {
    (void)result;
    (void)user;
    Note("%d", (int)event);
}

static void OnError(RECORDER_EVENT event, int code, void *user) {
    (void)user;
    Note("e%d:%d", (int)event, code);
    Trigger(AT_ERROR, (int)event);
}

/* The second thread: makes the calls once the case's callback came. */
static void *SecondThread(void *unused) {
    (void)unused;
    pthread_mutex_lock(&g_mutex);
    while (!g_fired && !g_quit_second) pthread_cond_wait(&g_changed, &g_mutex);
    const int go = g_fired;
    pthread_mutex_unlock(&g_mutex);
    if (go) MakeCalls();
    return NULL;
}

/* ---- The hang detector: a case that has not ended in time ends the program. ---- */

static pthread_mutex_t g_watch_mutex = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t g_watch_changed = PTHREAD_COND_INITIALIZER;
static struct timespec g_deadline;
static const char *g_watched; /* NULL: nothing watched; the watchdog ends when g_watch_end */
static int g_watch_end;

static struct timespec InSeconds(int seconds) {
    struct timespec at;
    clock_gettime(CLOCK_REALTIME, &at);
    at.tv_sec += seconds;
    return at;
}

static void Watch(const char *name) {
    pthread_mutex_lock(&g_watch_mutex);
    g_watched = name;
    g_deadline = InSeconds(kHangSeconds);
    pthread_cond_broadcast(&g_watch_changed);
    pthread_mutex_unlock(&g_watch_mutex);
}

static void *Watchdog(void *unused) {
    (void)unused;
    pthread_mutex_lock(&g_watch_mutex);
    while (!g_watch_end) {
        if (g_watched == NULL) {
            pthread_cond_wait(&g_watch_changed, &g_watch_mutex);
            continue;
        }
        if (pthread_cond_timedwait(&g_watch_changed, &g_watch_mutex, &g_deadline) == ETIMEDOUT &&
            g_watched != NULL) {
            pthread_mutex_lock(&g_mutex);
            fprintf(stderr, "FAIL %s: did not end within %d s (a hang); reports so far: %s\n",
                    g_watched, kHangSeconds, g_reports);
            fflush(stderr);
            _exit(2);
        }
    }
    pthread_mutex_unlock(&g_watch_mutex);
    return NULL;
}

/* ---- Set-up. ---- */

static int Run(char *const argv[]) {
    pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        execvp(argv[0], argv);
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/* The sentence after a second of quiet and before four: the end of speech stops the
 * recording long before the file ends. */
static int MakeSpeech(const char *dir, char *wav, size_t size) {
    char spoken[300];
    snprintf(spoken, sizeof spoken, "%s/spoken.wav", dir);
    snprintf(wav, size, "%s/speech.wav", dir);
    char *speak[] = {"espeak-ng", "-v", "en-us", "-s", "150", "-w", spoken, (char *)kSentence,
                     NULL};
    char *convert[] = {"sox", spoken, "-r", "16000", "-c", "1", "-b", "16", "-e",
                       "signed-integer", wav, "pad", "1", "4", NULL};
    if (Run(speak) != 0 || Run(convert) != 0) return -1;
    return 0;
}

static int WaitForCase(int expected_reports) {
    struct timespec until = InSeconds(kBoundSeconds);
    int ok = 1;
    pthread_mutex_lock(&g_mutex);
    while (g_report_count < expected_reports || !g_fired || !g_calls_done) {
        if (pthread_cond_timedwait(&g_changed, &g_mutex, &until) == ETIMEDOUT) {
            ok = 0;
            break;
        }
    }
    pthread_mutex_unlock(&g_mutex);
    return ok;
}

static int CountReports(const char *reports) {
    int count = 0;
    for (const char *p = reports; *p;) {
        while (*p == ' ') ++p;
        if (!*p) break;
        ++count;
        while (*p && *p != ' ') ++p;
    }
    return count;
}

static int RunCase(const Case *c, const char *dir) {
    pthread_mutex_lock(&g_mutex);
    g_case = c;
    g_reports[0] = '\0';
    g_report_count = 0;
    g_first_text[0] = '\0';
    g_results = 0;
    g_fired = 0;
    g_calls_done = 0;
    g_codes[0] = g_codes[1] = g_codes[2] = -100;
    g_quit_second = 0;
    pthread_mutex_unlock(&g_mutex);
    Watch(c->name);

    char failure[1200] = "";
    AsrRecorderCallbacks callbacks;
    memset(&callbacks, 0, sizeof callbacks);
    callbacks.event = OnEvent;
    callbacks.voice_data = OnVoice;
    callbacks.recog_finish = OnFinish;
    callbacks.recog_process = OnProcess;
    callbacks.error = OnError;
    char init[512];
    snprintf(init, sizeof init, "initCapkeys=asr.local.freetalk,datapath=%s", kModel);
    int rc = kwo_asr_recorder_init(init, &callbacks);
    if (rc != 0) {
        snprintf(failure, sizeof failure, "init returned %d (log in %s)", rc, dir);
        kwo_asr_recorder_release();
        goto report;
    }

    pthread_t second;
    const int has_second = c->where == ON_SECOND_THREAD;
    if (has_second && pthread_create(&second, NULL, SecondThread, NULL) != 0) {
        snprintf(failure, sizeof failure, "no second thread");
        kwo_asr_recorder_release();
        goto report;
    }
    rc = kwo_asr_recorder_start(c->failing_start ? kFailingStart : kStart, NULL);
    const int start_code = c->failing_start ? KWO_RECORDER_FAILED : 0;
    const int ended = WaitForCase(CountReports(c->reports));
    if (has_second) {
        pthread_mutex_lock(&g_mutex);
        g_quit_second = 1;
        pthread_cond_broadcast(&g_changed);
        pthread_mutex_unlock(&g_mutex);
        pthread_join(second, NULL);
    }
    const int last_release = kwo_asr_recorder_release();

    pthread_mutex_lock(&g_mutex);
    if (rc != start_code) {
        snprintf(failure, sizeof failure, "the case's start returned %d, not %d", rc, start_code);
    } else if (!ended) {
        snprintf(failure, sizeof failure, "the reports did not come within %d s",
                 kBoundSeconds);
    } else if (memcmp(g_codes, c->codes, sizeof g_codes) != 0) {
        snprintf(failure, sizeof failure, "the calls returned %d, %d, %d, not %d, %d, %d",
                 g_codes[0], g_codes[1], g_codes[2], c->codes[0], c->codes[1], c->codes[2]);
    } else if (last_release != c->last_release) {
        snprintf(failure, sizeof failure, "the release after the case returned %d, not %d",
                 last_release, c->last_release);
    }
    if (!failure[0] && strcmp(g_reports, c->reports) != 0) {
        snprintf(failure, sizeof failure, "reports \"%s\", not \"%s\"", g_reports, c->reports);
    }
    if (!failure[0] && c->heard && g_first_text[0] == '\0') {
        snprintf(failure, sizeof failure, "the final result of the sentence holds no words");
    }
    pthread_mutex_unlock(&g_mutex);

report:
    Watch(NULL);
    if (failure[0]) {
        printf("FAIL %s: %s\n", c->name, failure);
    } else {
        printf("ok   %s\n", c->name);
    }
    fflush(stdout);
    return failure[0] == '\0';
}

int main(void) {
    const char *tmp = getenv("TMPDIR");
    char dir[256];
    snprintf(dir, sizeof dir, "%s/recorder_callbacks_XXXXXX", tmp && *tmp ? tmp : "/tmp");
    if (mkdtemp(dir) == NULL) {  /* 0700: the log may hold what was heard */
        perror("mkdtemp");
        return 1;
    }
    char wav[300];
    if (MakeSpeech(dir, wav, sizeof wav) != 0) {
        fprintf(stderr, "espeak-ng or sox failed\n");
        return 1;
    }
    setenv("KWO_RECORDER_WAV", wav, 1);
    char sys[1400];
    snprintf(sys, sizeof sys,
             "appKey=app-7,developerKey=dev-7,cloudUrl=http://127.0.0.1:9/asr,authpath=%s/,"
             "logfilepath=%s/,loglevel=3,logfilesize=100000000",
             dir, dir);
    if (kwo_init(sys) != 0) {
        fprintf(stderr, "kwo_init failed\n");
        return 1;
    }

    pthread_t watchdog;
    if (pthread_create(&watchdog, NULL, Watchdog, NULL) != 0) return 1;
    const int total = (int)(sizeof kCases / sizeof kCases[0]);
    int passed = 0;
    for (int i = 0; i < total; ++i) passed += RunCase(&kCases[i], dir);
    pthread_mutex_lock(&g_watch_mutex);
    g_watch_end = 1;
    pthread_cond_broadcast(&g_watch_changed);
    pthread_mutex_unlock(&g_watch_mutex);
    pthread_join(watchdog, NULL);

    kwo_release();
    printf("%d passed, %d failed\n", passed, total - passed);
    if (passed == total) {
        char *remove[] = {"rm", "-rf", dir, NULL};
        Run(remove);
    } else {
        printf("the SDK's log is in %s\n", dir);
    }
    return passed == total ? 0 : 1;
}

/* record: records the sound card and prints the words of each sentence as it ends,
 * recognized by the SDK's local engine through the recorder library.
 *
 *   record [MODEL_FOLDER]
 *
 * MODEL_FOLDER: a PocketSphinx acoustic model (default /usr/share/pocketsphinx/model/en-us).
 * Recording ends with Enter (when standard input is a terminal) or when the device closes;
 * with KWO_RECORDER_WAV=FILE.wav in the environment, the file is played as the sound card
 * and its end closes the device. Exits 0, or 1 with the failed call or event. */
#define _POSIX_C_SOURCE 200809L /* poll, pipe */

#include <kwo/kwo_asr_recorder.h>
#include <kwo/kwo_sys.h>

#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <unistd.h>

/* The callbacks run on the recorder's threads; they print, and tell the main thread about
 * the events it waits for through a pipe. */
static int events[2];

static void on_event(RECORDER_EVENT event, void *user_data) {
    (void)user_data;
    char mark = event == RECORDER_EVENT_END_RECORD ? 'e' : event == RECORDER_EVENT_TASK_FINISH ? 'f' : 0;
    if (mark && write(events[1], &mark, 1) != 1) perror("record: event pipe");
}

static void on_result(RECORDER_EVENT event, AsrRecogResult *result, void *user_data) {
    (void)user_data;
    const char *text = result && result->count ? result->items[0].text : "";
    if (!*text) return; /* nothing heard in that stretch */
    printf(event == RECORDER_EVENT_RECOGNIZE_PROCESS ? "... %s\n" : "%s\n", text);
    fflush(stdout);
}

static void on_error(RECORDER_EVENT event, int code, void *user_data) {
    (void)user_data;
    fprintf(stderr, "record: event %d, code %d (%s)\n", (int)event, code, code < 0 ? "device" : kwo_get_error_info(code));
    char mark = 'x';
    if (write(events[1], &mark, 1) != 1) perror("record: event pipe");
}

/* Waits for one of the marks in `wanted` (or, with `stdin_too`, for a line on standard
 * input); returns the mark, 'i' for input, or 0 when the pipe fails. */
static char wait_for(const char *wanted, int stdin_too) {
    for (;;) {
        struct pollfd fds[2] = {{events[0], POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        if (poll(fds, stdin_too ? 2 : 1, -1) < 0) {
            if (errno == EINTR) continue;
            return 0;
        }
        if (stdin_too && fds[1].revents) return 'i';
        char mark;
        if (read(events[0], &mark, 1) != 1) return 0;
        for (const char *w = wanted; *w; ++w)
            if (*w == mark) return mark;
    }
}

int main(int argc, char **argv) {
    const char *model = argc > 1 ? argv[1] : "/usr/share/pocketsphinx/model/en-us";
    if (pipe(events) != 0) {
        perror("record: pipe");
        return 1;
    }
    int code = kwo_init("authpath=./,loglevel=0");
    if (code != 0) {
        fprintf(stderr, "kwo_init: %d (%s)\n", code, kwo_get_error_info(code));
        return 1;
    }
    AsrRecorderCallbacks callbacks = {0};
    callbacks.event = on_event;
    callbacks.recog_process = on_result;
    callbacks.recog_finish = on_result;
    callbacks.error = on_error;
    char config[512];
    snprintf(config, sizeof config, "initCapkeys=asr.local.freetalk,datapath=%s", model);
    int status = 1;
    if ((code = kwo_asr_recorder_init(config, &callbacks)) != 0) {
        fprintf(stderr, "kwo_asr_recorder_init: %d\n", code);
    } else if ((code = kwo_asr_recorder_start("capkey=asr.local.freetalk,continuous=yes", NULL)) != 0) {
        fprintf(stderr, "kwo_asr_recorder_start: %d\n", code);
    } else {
        /* A continuous session reports each sentence and records on until it is stopped. */
        char ended = wait_for("ex", isatty(STDIN_FILENO));
        if (ended != 'x') {
            /* The rest of the recording is recognized; its words come before the finish. */
            code = kwo_asr_recorder_stop_and_recog();
            if (code == KWO_RECORDER_SUCCESS && wait_for("fx", 0) == 'f') status = 0;
            else if (code != KWO_RECORDER_SUCCESS) fprintf(stderr, "kwo_asr_recorder_stop_and_recog: %d\n", code);
        }
    }
    kwo_asr_recorder_release();
    kwo_release();
    return status;
}

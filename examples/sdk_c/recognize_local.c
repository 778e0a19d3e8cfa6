/* recognize_local: the words of a WAVE file, heard by the SDK's local engine.
 *
 *   recognize_local FILE.wav [MODEL_FOLDER]
 *
 * FILE.wav: mono 16-bit PCM at 16000 Hz. MODEL_FOLDER: a PocketSphinx acoustic model
 * (default /usr/share/pocketsphinx/model/en-us, from Debian's pocketsphinx-en-us).
 * Prints the best candidate; exits 0, or 1 with the failed call and the SDK's reason. */
#include <kwo/kwo_asr.h>
#include <kwo/kwo_sys.h>

#include <stdio.h>

#include "wav_read.h"

static int failed(const char *call, int code) {
    fprintf(stderr, "%s: %d (%s)\n", call, code, kwo_get_error_info(code));
    return 1;
}

int main(int argc, char **argv) {
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: %s FILE.wav [MODEL_FOLDER]\n", argv[0]);
        return 2;
    }
    const char *model = argc > 2 ? argv[2] : "/usr/share/pocketsphinx/model/en-us";
    WavSamples wav;
    char error[256];
    if (wav_read(argv[1], &wav, error, sizeof error) != 0) {
        fprintf(stderr, "%s\n", error);
        return 1;
    }

    /* kwo_sys first: the local engine needs no keys; no log file is written. */
    int code = kwo_init("authpath=./,loglevel=0");
    if (code != 0) return failed("kwo_init", code);
    char config[512];
    snprintf(config, sizeof config, "initCapkeys=asr.local.freetalk,datapath=%s", model);
    int status = 0;
    if ((code = kwo_asr_init(config)) != 0) {
        status = failed("kwo_asr_init", code);
    } else {
        int session = -1;
        if ((code = kwo_asr_session_start("capkey=asr.local.freetalk", &session)) != 0) {
            status = failed("kwo_asr_session_start", code);
        } else {
            /* The whole recording in one call: the result comes with it. */
            AsrRecogResult result = {NULL, 0};
            code = kwo_asr_recog(session, wav.samples, (uint32_t)(wav.count * 2), NULL, NULL, &result);
            if (code != 0)
                status = failed("kwo_asr_recog", code);
            else
                printf("%s\n", result.count ? result.items[0].text : "");
            kwo_asr_free_recog_result(&result);
            kwo_asr_session_stop(session);
        }
        kwo_asr_release();
    }
    kwo_release();
    wav_free(&wav);
    return status;
}

/* recognize_cloud: the words of a WAVE file, heard by the cloud recognition service.
 *
 *   recognize_cloud URL APPKEY DEVELOPERKEY FILE.wav
 *
 * URL: the service (cloudUrl of kwo_init), for example http://127.0.0.1:8080.
 * APPKEY, DEVELOPERKEY: the account every request is signed with.
 * FILE.wav: mono 16-bit PCM at 16000 or 8000 Hz, at most 10 s.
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
    if (argc != 5) {
        fprintf(stderr, "usage: %s URL APPKEY DEVELOPERKEY FILE.wav\n", argv[0]);
        return 2;
    }
    WavSamples wav;
    char error[256];
    if (wav_read(argv[4], &wav, error, sizeof error) != 0) {
        fprintf(stderr, "%s\n", error);
        return 1;
    }

    /* kwo_sys holds the account and the service's address for every engine. */
    char config[1024];
    snprintf(config, sizeof config, "appKey=%s,developerKey=%s,cloudUrl=%s,authpath=./,loglevel=0",
             argv[2], argv[3], argv[1]);
    int code = kwo_init(config);
    if (code != 0) return failed("kwo_init", code);
    int status = 0;
    if ((code = kwo_asr_init("initCapkeys=asr.cloud.freetalk")) != 0) {
        status = failed("kwo_asr_init", code);
    } else {
        int session = -1;
        snprintf(config, sizeof config, "capkey=asr.cloud.freetalk,audioformat=%s,realtime=no,vadSwitch=no,candnum=1",
                 wav.rate == 8000 ? "pcm8k16bit" : "pcm16k16bit");
        if ((code = kwo_asr_session_start(config, &session)) != 0) {
            status = failed("kwo_asr_session_start", code);
        } else {
            /* One request with the whole recording; the reply carries the result. */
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

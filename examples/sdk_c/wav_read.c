/*
 * Reads a WAVE file through stdio: first the 12-byte RIFF/WAVE header, then chunk headers until a
 * "data" chunk follows a "fmt " chunk of at least 16 bytes, whose first 16 bytes are kept. The
 * data goes straight into a malloc'ed buffer owned by the WavSamples record, and wav_free releases
 * it.
 */
#include "wav_read.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static uint32_t le32(const unsigned char *p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static uint16_t le16(const unsigned char *p) { return (uint16_t)(p[0] | p[1] << 8); }

int wav_read(const char *path, WavSamples *wav, char *error, size_t error_size) {
    /* Zeroed first so that wav_free is harmless after any failure. */
    memset(wav, 0, sizeof *wav);
    FILE *file = fopen(path, "rb");
    if (!file) {
        snprintf(error, error_size, "cannot open %s: %s", path, strerror(errno));
        return -1;
    }
    unsigned char header[12], chunk[8], format[16];
    int have_format = 0;
    if (fread(header, 1, 12, file) != 12 || memcmp(header, "RIFF", 4) || memcmp(header + 8, "WAVE", 4)) {
        snprintf(error, error_size, "%s is not a WAVE file", path);
        fclose(file);
        return -1;
    }
    /* Chunks until "data"; "fmt " must come before it. */
    while (fread(chunk, 1, 8, file) == 8) {
        uint32_t size = le32(chunk + 4);
        if (!memcmp(chunk, "fmt ", 4) && size >= 16) {
            /* Skips the rest of the fmt body and its pad byte, so the next fread lands on the next
               chunk header. */
            if (fread(format, 1, 16, file) != 16 || fseek(file, (long)(size - 16 + (size & 1)), SEEK_CUR)) break;
            have_format = 1;
        } else if (!memcmp(chunk, "data", 4) && have_format) {
            /* Checks format tag 1, one channel and 16 bits; the rate is taken as the file gives
               it. */
            if (le16(format) != 1 || le16(format + 2) != 1 || le16(format + 14) != 16) {
                snprintf(error, error_size, "%s is not mono 16-bit PCM", path);
                fclose(file);
                return -1;
            }
            wav->rate = (int)le32(format + 4);
            /* Asks for at least one byte, since malloc(0) may return NULL and would then read as
               out of memory. */
            wav->samples = malloc(size ? size : 1);
            if (!wav->samples) {
                snprintf(error, error_size, "no memory for %u bytes of audio", (unsigned)size);
                fclose(file);
                return -1;
            }
            /* size / 2 drops an odd byte; count is the number of whole samples fread actually got. */
            wav->count = fread(wav->samples, 2, size / 2, file); /* a short file keeps what it has */
            fclose(file);
            return 0;
        } else if (fseek(file, (long)(size + (size & 1)), SEEK_CUR)) {
            break;
        }
    }
    snprintf(error, error_size, "%s has no audio data", path);
    fclose(file);
    return -1;
}

void wav_free(WavSamples *wav) {
    free(wav->samples);
    wav->samples = NULL;
    wav->count = 0;
}

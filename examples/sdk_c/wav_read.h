/* Reading the samples of a WAVE file, as the examples need them: mono 16-bit PCM. */
#ifndef EXAMPLE_WAV_READ_H
#define EXAMPLE_WAV_READ_H

#include <stdint.h>
#include <stddef.h>

typedef struct WavSamples {
    int16_t *samples; /* malloc'ed; free with wav_free */
    size_t count;
    int rate;         /* samples per second */
} WavSamples;

/* 0 on success; otherwise -1 and `error` (of `error_size` bytes) says why. */
int wav_read(const char *path, WavSamples *wav, char *error, size_t error_size);
/* Frees what wav_read allocated; accepts a zeroed or already freed record. */
void wav_free(WavSamples *wav);

#endif

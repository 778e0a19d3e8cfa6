#pragma once
// Moved to the recognizer library the speech stand-ins share; this name stays only until
// bench/speech_service_bench.cc includes it from there.
#include "outside/speech_recognizer/pocketsphinx_recognizer.h"

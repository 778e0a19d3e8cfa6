// kwo_sys's log and error texts for fuzz targets of SDK code. The code under test logs
// through kwo_sys; formatting every line keeps the format arguments under the sanitizers'
// eyes without writing a file.
#include <cstdarg>
#include <cstdio>

extern "C" void KWO_LOG(int, const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
}

extern "C" const char* kwo_get_error_info(int) { return "fuzz"; }

#include "app/shell/application.h"

#include <sys/stat.h>

int main(int argc, char** argv) {
    // Everything the program creates (its log, downloads, settings) is the user's alone.
    umask(077);
    parlomo::CZoviroZovedovovuApp app;
    return app.Run(argc, argv);
}

#include "app/shell/application.h"

int main(int argc, char** argv) {
    parlomo::CZoviroZovedovovuApp app;
    return app.Run(argc, argv);
}

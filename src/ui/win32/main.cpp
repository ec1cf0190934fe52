/*
 * Passes the command line to RunApplication and returns its result.
 */
#include "ui/win32/Application.h"

int main(int argc, char** argv) {
    return ostra::ui::RunApplication(argc, argv);
}

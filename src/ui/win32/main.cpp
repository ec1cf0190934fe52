#include "ui/win32/Win32Application.h"

int main(int argc, char** argv) {
    return ostra::ui::RunApplication(argc, argv);
}

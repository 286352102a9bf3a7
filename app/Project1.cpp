// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// The program block: ready the application, give it its title, create the
// main window, run the event loop until the window closes.
#include "Application.h"
#include "StartUp.h"

int main(int argc, char *argv[])
{
    TApplication Application(argc, argv);
    StartUp(Application);
    return Application.Run();
}

// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// The program block: answer --help and --version, ready the application,
// give it its title, create the main window, run the event loop until the
// window closes.
#include <iostream>

#include "Application.h"
#include "CommandLine.h"
#include "StartUp.h"

int main(int argc, char *argv[])
{
    if (const auto status = AnswerInformationOptions(argc, argv, std::cout)) return *status;
    TApplication Application(argc, argv);
    StartUp(Application);
    return Application.Run();
}

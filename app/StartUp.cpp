// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
#include "StartUp.h"

#include "Application.h"
#include "Unit1.h"

void StartUp(TApplication &Application)
{
    // The one place the program's name is written: message boxes show it as
    // it stands, and the main window's caption is made from it.
    Application.SetTitle(QStringLiteral("Tavrimo by Skarvu"));
    Application.CreateForm(Form1);
}

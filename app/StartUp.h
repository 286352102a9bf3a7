// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// The program block up to the event loop: gives the application its title
// and creates the main window. main() runs it, then the loop; the tests run
// the very same steps.
#pragma once

class TApplication;

void StartUp(TApplication &Application);

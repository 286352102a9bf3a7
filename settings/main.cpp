// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// tavrimo-settings: answers --help and --version without a display, loads
// the translation of the desktop's language, and shows the settings window
// over the settings file and this desktop's shortcut store.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QTranslator>

#include <iostream>
#include <string_view>

#include "SettingsWindow.h"
#include "Shortcut.h"

namespace {

// Gathers what the window needs from the command line and environment: the settings path, the
// desktop's shortcut store and the program the shortcut runs, held together by one model. Order
// matters here: the text options come before QApplication, which needs a display, and the
// translator is installed before the window builds its texts. A missing settings path ends the
// program with status 1, while a missing store still opens the window.
constexpr std::string_view kHelp = R"(Usage: tavrimo-settings [QT-OPTION]...
Open Tavrimo's settings: the repair key, the desktop shortcut that runs
tavrimo-fix-selection (on GNOME, Cinnamon, MATE, Xfce and KDE Plasma; for
other desktops the line to add), and correction as you type: on or off,
the key that turns it on and off, terminals, the applications where it
stays off. Nothing is changed until Save.

      --help     display this help and exit
      --version  output version information and exit

The window follows the desktop's language (English or Russian).

)";

// tavrimo-fix-selection beside this program, as installed; else in PATH.
QString FixSelectionProgram()
{
    // applicationDirPath needs the QApplication object, so main calls this after creating it.
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("tavrimo-fix-selection"));
    if (QFileInfo(beside).isExecutable()) return beside;
    const QString found = QStandardPaths::findExecutable(QStringLiteral("tavrimo-fix-selection"));
    return found.isEmpty() ? QStringLiteral(TAVRIMO_FIX_SELECTION) : found;
}

}  // namespace

int main(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help") {
            std::cout << kHelp << "Report bugs to: <" TAVRIMO_BUGS_URL ">\nTavrimo home page: <" TAVRIMO_HOME_PAGE
                                  ">\n";
            // The flush brings out a failed write, such as one to a full disk, so that the exit
            // status can report it.
            return std::cout.flush() ? 0 : 1;
        }
        if (arg == "--version") {
            std::cout << "tavrimo-settings (Tavrimo) " TAVRIMO_VERSION "\n"
                         "Copyright (C) 2026 the Tavrimo developers.\n"
                         "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
                         "This is free software: you are free to change and redistribute it.\n"
                         "There is NO WARRANTY, to the extent permitted by law.\n";
            return std::cout.flush() ? 0 : 1;
        }
    }
    shortcut::NameProgram("tavrimo-settings");
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("tavrimo-settings"));
    app.setApplicationVersion(QStringLiteral(TAVRIMO_VERSION));
    app.setDesktopFileName(QStringLiteral("io.github.tavrimo.Tavrimo.Settings"));
    // installTranslator takes no ownership, so the translator lives in main until exec returns.
    // For a Russian locale, load tries names such as tavrimo-settings_ru; when nothing loads, the
    // source texts stay.
    QTranslator translator;
    if (translator.load(QLocale(), QStringLiteral("tavrimo-settings"), QStringLiteral("_"), QStringLiteral(":/i18n")))
        QApplication::installTranslator(&translator);

    const std::string path = typing::SettingsPath();
    if (path.empty()) {
        std::cerr << "tavrimo-settings: neither XDG_CONFIG_HOME nor HOME names a folder for the settings file\n";
        return 1;
    }
    const shortcut::Desktop desktop = shortcut::CurrentDesktop();
    std::string why;
    const std::string program = FixSelectionProgram().toStdString();
    // Declared before the window, which keeps a reference to it, so the model is destroyed after
    // the window.
    settings::SettingsModel model(path, shortcut::OpenStore(desktop, why), program);
    std::string byHand;
    std::string ignored;
    // The line to add is built from the default key, not from one in the settings file. If that
    // key does not parse, byHand stays empty.
    if (const auto key = shortcut::ParseKey(shortcut::kDefaultKey, ignored))
        byHand = shortcut::LineToAdd(desktop, *key, program);
    SettingsWindow window(model, settings::FindFrameworks(), QString::fromStdString(byHand));
    window.Show(model.Load());
    window.show();
    return app.exec();
}

// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
#include "Application.h"

#include <QIcon>
#include <QMessageBox>

#include <exception>

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("tavrimo"));
    setApplicationVersion(QStringLiteral(TAVRIMO_VERSION));
    // Ties the running program to its desktop entry (Wayland app id, task
    // bar grouping), from which the desktop takes its name and icon.
    setDesktopFileName(QStringLiteral(TAVRIMO_APP_ID));
    setWindowIcon(QIcon(QStringLiteral(":/icons/" TAVRIMO_APP_ID ".png")));
}

TApplication::~TApplication()
{
    // The windows go before the rest of QApplication does.
    forms_.clear();
}

int TApplication::Run()
{
    if (!forms_.empty()) forms_.front()->show();
    return exec();
}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    QString text;
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        text = QString::fromLocal8Bit(e.what());
    } catch (...) {
        text = QStringLiteral("An exception of unknown type left an event handler.");
    }
    // Shown after the catch block, when the exception object is gone, so the
    // box's own event loop does not run inside exception handling.
    ShowException(text);
    return false;
}

void TApplication::ShowException(const QString &text)
{
    QMessageBox box(QMessageBox::Critical, title_, text, QMessageBox::Ok);
    box.exec();
}

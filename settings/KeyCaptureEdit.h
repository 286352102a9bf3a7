// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// A field that takes a key by its being pressed: Ctrl+Alt+Y pressed shows
// "Ctrl+Alt+Y", written as --install-shortcut and the settings file take
// keys. Tab and Shift+Tab still move on, so the field is used by keyboard
// alone; BackSpace or Delete alone empties it. Modifiers pressed alone
// change nothing.
#pragma once

#include <QLineEdit>
#include <QString>

class QKeyEvent;

class KeyCaptureEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit KeyCaptureEdit(QWidget *parent = nullptr);

    // The name of a pressed key with its modifiers; empty for a modifier
    // alone or a key without a name. Static so that the tests read what a
    // key event gives without a window.
    static QString KeyText(const QKeyEvent &event);

Q_SIGNALS:
    // A key was taken (or the field emptied).
    void keyCaptured(const QString &text);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

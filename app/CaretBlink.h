// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// Keeps the text caret from costing anything while nobody types.
//
// Every blink repaints the field, and Qt's QLineEdit shapes and measures the
// whole of its text at every repaint: in mixed scripts a blink costs well
// under a millisecond at 1,000 characters, about 10 ms at 10,000 and most of
// a second at 1,000,000, so a blinking caret in a long text keeps a core
// busy. The caret therefore blinks, at the
// desktop's rate, only while the user works in a short text: it stays lit,
// without blinking, once BlinkFor has passed without input (as the desktops'
// own caret time-outs do) and whenever the field with the caret holds more
// than LongestBlinkingText characters. A lit caret needs no repaint at all.
#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <initializer_list>
#include <vector>

class QLineEdit;

class CaretBlink : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds BlinkFor{5000};
    static constexpr qsizetype LongestBlinkingText = 1000;

    // Watches `fields`; owned by `parent`.
    CaretBlink(std::initializer_list<QLineEdit *> fields, QObject *parent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Lets the caret blink or holds it lit, by the application's cursor
    // flash time, which every text field follows.
    void Apply();

    std::vector<QLineEdit *> fields_;
    QTimer sinceInput_;
};

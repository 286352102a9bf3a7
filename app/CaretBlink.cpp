// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
#include "CaretBlink.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QStyleHints>

#include <algorithm>

namespace {

// A flash time of 0 holds the caret lit; a negative one gives the desktop's
// setting back.
constexpr int kHeld = 0;
constexpr int kDesktops = -1;

void SetFlashTime(int flashTime)
{
    QGuiApplication::styleHints()->setCursorFlashTime(flashTime);
}

}  // namespace

CaretBlink::CaretBlink(std::initializer_list<QLineEdit *> fields, QObject *parent)
    : QObject(parent), fields_(fields)
{
    sinceInput_.setSingleShot(true);
    sinceInput_.setInterval(BlinkFor);
    connect(&sinceInput_, &QTimer::timeout, this, &CaretBlink::Apply);
    for (QLineEdit *field : fields_) {
        field->installEventFilter(this);
        connect(field, &QLineEdit::textChanged, this, &CaretBlink::Apply);
    }
}

bool CaretBlink::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::InputMethod:
        case QEvent::MouseButtonPress:
        case QEvent::FocusIn:
            // Before the field handles the event, so that a field taking the
            // focus starts its caret under the rule already.
            sinceInput_.start();
            Apply();
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

void CaretBlink::Apply()
{
    const auto focused = std::find_if(fields_.begin(), fields_.end(),
                                      [](const QLineEdit *field) { return field->hasFocus(); });
    if (focused == fields_.end()) return;  // the caret is in no field of ours
    const bool hold =
        !sinceInput_.isActive() || (*focused)->text().size() > LongestBlinkingText;
    // The flash time is the whole application's: set whenever a field of
    // ours has the caret. Setting the value it has already does nothing.
    SetFlashTime(hold ? kHeld : kDesktops);
}

// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
#include "KeyCaptureEdit.h"

#include <QKeyEvent>

#include <xkbcommon/xkbcommon.h>

#include <array>

namespace {

// Qt's keys whose X keysym name differs from Qt's own, for platforms that
// give no keysym with the event (the tests' offscreen one).
struct Named {
    int key;
    const char *keysym;
};
constexpr std::array<Named, 18> kNamed{{
    {Qt::Key_Pause, "Pause"},       {Qt::Key_Print, "Print"},      {Qt::Key_ScrollLock, "Scroll_Lock"},
    {Qt::Key_Insert, "Insert"},     {Qt::Key_Delete, "Delete"},    {Qt::Key_Home, "Home"},
    {Qt::Key_End, "End"},           {Qt::Key_PageUp, "Prior"},     {Qt::Key_PageDown, "Next"},
    {Qt::Key_Left, "Left"},         {Qt::Key_Right, "Right"},      {Qt::Key_Up, "Up"},
    {Qt::Key_Down, "Down"},         {Qt::Key_Space, "space"},      {Qt::Key_Return, "Return"},
    {Qt::Key_Escape, "Escape"},     {Qt::Key_Backspace, "BackSpace"}, {Qt::Key_Menu, "Menu"},
}};

bool IsModifier(int key)
{
    switch (key) {
        case Qt::Key_Shift: case Qt::Key_Control: case Qt::Key_Alt: case Qt::Key_Meta:
        case Qt::Key_Super_L: case Qt::Key_Super_R: case Qt::Key_AltGr: case Qt::Key_CapsLock:
        case Qt::Key_NumLock: case Qt::Key_Hyper_L: case Qt::Key_Hyper_R:
            return true;
        default:
            return false;
    }
}

QString KeysymName(const QKeyEvent &event)
{
    // X11 and Wayland give the keysym itself.
    if (const quint32 sym = event.nativeVirtualKey(); sym != 0) {
        std::array<char, 64> name{};
        if (xkb_keysym_get_name(xkb_keysym_to_lower(sym), name.data(), name.size()) > 0)
            return QString::fromLatin1(name.data());
    }
    const int key = event.key();
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return QChar(key).toLower();
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35) return QStringLiteral("F%1").arg(key - Qt::Key_F1 + 1);
    for (const Named &n : kNamed)
        if (n.key == key) return QString::fromLatin1(n.keysym);
    return {};
}

}  // namespace

KeyCaptureEdit::KeyCaptureEdit(QWidget *parent) : QLineEdit(parent)
{
    // Typed into by pressing keys alone: no input method, no context menu
    // of editing commands.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setContextMenuPolicy(Qt::NoContextMenu);
}

QString KeyCaptureEdit::KeyText(const QKeyEvent &event)
{
    if (IsModifier(event.key())) return {};
    QString name = KeysymName(event);
    if (name.isEmpty()) return {};
    if (name.size() == 1) name = name.toUpper();
    QString text;
    const Qt::KeyboardModifiers m = event.modifiers();
    if (m & Qt::ControlModifier) text += QStringLiteral("Ctrl+");
    if (m & Qt::AltModifier) text += QStringLiteral("Alt+");
    if (m & Qt::ShiftModifier) text += QStringLiteral("Shift+");
    if (m & Qt::MetaModifier) text += QStringLiteral("Super+");
    return text + name;
}

bool KeyCaptureEdit::event(QEvent *event)
{
    // Every key comes to the field first, before any shortcut of the window
    // (the buttons' Alt+letter) can take it.
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    return QLineEdit::event(event);
}

void KeyCaptureEdit::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers m = event->modifiers() & ~Qt::KeypadModifier;
    if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && (m & ~Qt::ShiftModifier) == 0) {
        event->ignore();  // the focus moves on
        return;
    }
    if ((key == Qt::Key_Backspace || key == Qt::Key_Delete) && m == 0) {
        clear();
        Q_EMIT keyCaptured(QString());
        return;
    }
    const QString captured = KeyText(*event);
    if (captured.isEmpty()) return;
    setText(captured);
    Q_EMIT keyCaptured(captured);
}

// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// The program's only window: the field for the wrongly typed text, the field
// for the repaired text, a label above each and, between them, the two option
// buttons that choose the direction. Its controls and their settings come
// from the form description Unit1.ui.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QRadioButton;

namespace Ui {
class TForm1;
}

class TForm1 : public QWidget {
    Q_OBJECT

public:
    // The controls, in the order the form lists them. The window owns them.
    QLineEdit *Edit1;
    QLabel *Label1;
    QLineEdit *Edit2;
    QLabel *Label2;
    QRadioButton *RadioButton1;
    QRadioButton *RadioButton2;

    // What the window takes on the screen, frame included.
    static constexpr QSize OuterSize{678, 172};

    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // Where a window of `outer` size, frame included, goes to sit in the
    // middle of `desktop`: never left of or above the desktop's own origin.
    static QPoint CentredOn(const QRect &desktop, QSize outer);

    void setVisible(bool visible) override;

public Q_SLOTS:
    // Runs at every change of Edit1: shows Edit1's text, re-typed on the
    // other layout in the direction the option buttons choose, in Edit2.
    // `Sender` is the control whose text changed.
    void Edit1Change(QObject *Sender);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Gives the whole window the light palette under the form's own colours.
    void UseLightPalette();
    // Keeps the frame plus the client area at OuterSize, for whatever frame
    // the platform draws (none at all without a window manager).
    void FitClientToFrame();

    std::unique_ptr<Ui::TForm1> ui_;
    bool placed_ = false;
};

// The one instance, set when the application creates it.
extern TForm1 *Form1;

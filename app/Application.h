// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// The application object: Qt's QApplication with what the program block needs
// of it. It keeps the program's title, owns the windows it creates, and is the
// last stop for an exception that leaves an event handler: the exception's
// text is shown in a message box and the event loop goes on.
#pragma once

#include <QApplication>
#include <QString>

#include <memory>
#include <vector>

class TApplication : public QApplication {
    Q_OBJECT

public:
    TApplication(int &argc, char **argv);
    ~TApplication() override;

    // The title names the program in its message boxes and, through the
    // desktop entry, in the task bar. It is deliberately not Qt's
    // applicationDisplayName: the X11 and Wayland platforms append that to
    // every window caption, and the window has a caption of its own.
    const QString &Title() const { return title_; }
    void SetTitle(const QString &title) { title_ = title; }

    // Creates a window of type T, owned by the application, and points
    // `reference` at it. The first window created is the main window.
    template <typename T>
    void CreateForm(T *&reference)
    {
        auto form = std::make_unique<T>();
        reference = form.get();
        forms_.push_back(std::move(form));
    }

    // Shows the main window and dispatches events until the last window has
    // closed. Returns the exit code, 0 in the normal course.
    int Run();

    bool notify(QObject *receiver, QEvent *event) override;

    // Shows an exception's text in a modal message box captioned with the
    // title and returns when the user has closed it.
    virtual void ShowException(const QString &text);

private:
    QString title_;
    std::vector<std::unique_ptr<QWidget>> forms_;
};

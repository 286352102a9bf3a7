// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// tavrimo-settings' window: the repair key and correction as you type, each
// control a view of SettingsModel. Nothing is changed until Save: then the
// values are handed to the model, which refuses a bad one with the reason,
// shown under the buttons with the field concerned focused.
#pragma once

#include <QWidget>

#include "SettingsModel.h"

class KeyCaptureEdit;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

class SettingsWindow : public QWidget {
    Q_OBJECT

public:
    SettingsWindow(settings::SettingsModel &model, settings::Frameworks frameworks, QString byHandLine,
                   QWidget *parent = nullptr);

    // Shows the model's values, and PROBLEMS found reading the file.
    void Show(const std::vector<std::string> &problems);

private:
    void ShowClash();
    void Save();
    void Report(const QString &text, QWidget *field);

    settings::SettingsModel &model_;
    QCheckBox *repairOn_;
    KeyCaptureEdit *repairKey_;
    QLabel *clash_;
    QCheckBox *force_;
    QCheckBox *asYouType_;
    KeyCaptureEdit *toggleKey_;
    QCheckBox *terminals_;
    QPlainTextEdit *offApps_;
    QLabel *status_;
    QPushButton *save_;
};

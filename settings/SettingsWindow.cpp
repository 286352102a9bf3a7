// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
#include "SettingsWindow.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "KeyCaptureEdit.h"

namespace {

// Builds the settings form and moves values between its controls and the model. The constructor
// lays out and connects the controls, Show fills them from the model, and Save hands them back.
// ShowClash runs when a repair key is captured or its box is toggled, and asks the model who else
// holds that key. Show has to follow the constructor, which sets no values. The model is held by
// reference, so it must outlive the window.
QString FromStd(const std::string &text) { return QString::fromStdString(text); }

QLabel *Paragraph(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    // Selectable text lets the user copy the line or command to add by hand, which the constructor
    // shows through this same helper.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace

SettingsWindow::SettingsWindow(settings::SettingsModel &model, settings::Frameworks frameworks,
                               QString byHandLine, QWidget *parent)
    : QWidget(parent), model_(model)
{
    setWindowTitle(tr("Tavrimo Settings"));
    auto *layout = new QVBoxLayout(this);
    // Wrapped paragraphs get the height their width needs.
    layout->setSizeConstraint(QLayout::SetMinimumSize);

    // ---- The repair key --------------------------------------------------
    auto *repair = new QGroupBox(tr("Repair key"), this);
    repair->setMinimumWidth(520);
    auto *repairLayout = new QVBoxLayout(repair);
    repairLayout->addWidget(Paragraph(
        tr("Select text typed on the wrong keyboard layout, or just type it, and press the repair key: "
           "the text is repaired where it stands."),
        repair));
    repairOn_ = new QCheckBox(tr("&Repair text with a key"), repair);
    repairLayout->addWidget(repairOn_);
    auto *keyForm = new QFormLayout;
    repairKey_ = new KeyCaptureEdit(repair);
    repairKey_->setAccessibleName(tr("Repair key"));
    repairKey_->setAccessibleDescription(tr("Press the keys to use, such as Ctrl+Alt+Y"));
    keyForm->addRow(tr("&Key:"), repairKey_);
    repairLayout->addLayout(keyForm);
    clash_ = Paragraph(QString(), repair);
    repairLayout->addWidget(clash_);
    force_ = new QCheckBox(tr("Take this key &all the same"), repair);
    repairLayout->addWidget(force_);
    // Without a store no desktop shortcut can be set from here, so the controls are disabled and a
    // line to copy is added instead. ShowClash tests HasStore again, since it would otherwise
    // re-enable the key field.
    if (!model_.HasStore()) {
        // sway, i3 and the rest: the line to add, said plainly.
        repairOn_->setEnabled(false);
        repairKey_->setEnabled(false);
        force_->hide();
        // sway and i3 take a line in their configuration file; any other
        // desktop, a key bound to the command in its own keyboard settings.
        const QString how = byHandLine.startsWith(QStringLiteral("bindsym "))
            ? tr("This desktop keeps its shortcuts in a file of yours. Add this line to it:")
            : tr("Bind a key to this command in your desktop's keyboard settings:");
        repairLayout->addWidget(Paragraph(how + QStringLiteral("\n\n") + byHandLine, repair));
    }
    layout->addWidget(repair);

    // ---- Correction as you type ------------------------------------------
    auto *typing = new QGroupBox(tr("Correction as you type"), this);
    auto *typingLayout = new QVBoxLayout(typing);
    asYouType_ = new QCheckBox(tr("&Correct words typed on the wrong layout as you type"), typing);
    typingLayout->addWidget(asYouType_);
    auto *typingForm = new QFormLayout;
    toggleKey_ = new KeyCaptureEdit(typing);
    toggleKey_->setAccessibleName(tr("Key that turns correction on and off"));
    toggleKey_->setAccessibleDescription(tr("Press the keys to use, such as Shift+Pause"));
    typingForm->addRow(tr("&On and off with:"), toggleKey_);
    typingLayout->addLayout(typingForm);
    terminals_ = new QCheckBox(tr("Correct in &terminals too"), typing);
    typingLayout->addWidget(terminals_);
    auto *offLabel = new QLabel(tr("O&ff in these applications, one a line:"), typing);
    offApps_ = new QPlainTextEdit(typing);
    // Tab moves to the next control instead of being typed into the list, so the keyboard alone
    // can leave the field.
    offApps_->setTabChangesFocus(true);
    offApps_->setAccessibleName(tr("Applications where correction stays off"));
    // A QLabel takes no focus itself: the buddy receives it when the label's Alt+F is pressed. The
    // QFormLayout rows above set their buddies on their own.
    offLabel->setBuddy(offApps_);
    typingLayout->addWidget(offLabel);
    typingLayout->addWidget(offApps_);
    // Each installed framework adds one step, so with both there are two paragraphs, and with
    // neither a single one that says what to install.
    QStringList steps;
    if (frameworks.ibus)
        steps << tr("IBus: add the input source \"Tavrimo\" in the desktop's keyboard settings (GNOME: Settings, "
                    "Keyboard, Input Sources, +; elsewhere: ibus-setup, Input Method, Add), then choose it with "
                    "Super+Space.");
    if (frameworks.fcitx5)
        steps << tr("Fcitx5: open Fcitx 5 Configuration (fcitx5-configtool), add \"Tavrimo\" to the input methods "
                    "and apply.");
    if (steps.isEmpty())
        steps << tr("Neither IBus nor Fcitx5 is installed here: correction as you type works through one of "
                    "them. Install one (package ibus or fcitx5) with Tavrimo's input method, then come back.");
    typingLayout->addWidget(Paragraph(tr("These steps are yours to take; this window cannot take them:"), typing));
    for (const QString &step : steps) typingLayout->addWidget(Paragraph(step, typing));
    layout->addWidget(typing);

    // ---- Save --------------------------------------------------------------
    status_ = Paragraph(QString(), this);
    layout->addWidget(status_);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    save_ = new QPushButton(tr("&Save"), this);
    save_->setDefault(true);
    auto *close = new QPushButton(tr("C&lose"), this);
    buttons->addWidget(save_);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    connect(repairOn_, &QCheckBox::toggled, this, &SettingsWindow::ShowClash);
    connect(repairKey_, &KeyCaptureEdit::keyCaptured, this, &SettingsWindow::ShowClash);
    connect(save_, &QPushButton::clicked, this, &SettingsWindow::Save);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
}

void SettingsWindow::Show(const std::vector<std::string> &problems)
{
    repairOn_->setChecked(model_.RepairKeyOn());
    repairKey_->setText(FromStd(model_.RepairKeyText()));
    asYouType_->setChecked(model_.Typing().correctAsYouType);
    toggleKey_->setText(FromStd(typing::FormatKeyCombo(model_.Typing().toggleKey)));
    terminals_->setChecked(model_.Typing().terminals);
    offApps_->setPlainText(FromStd(model_.OffAppsText()));
    QStringList lines;
    for (const std::string &p : problems) lines << FromStd(p);
    // Both placeholders are filled by one arg call, so a path that itself contains %2 is not
    // mistaken for the second placeholder.
    status_->setText(lines.isEmpty() ? QString()
                                     : tr("%1 has problems; the defaults stand in for these settings:\n%2")
                                           .arg(FromStd(model_.Path()), lines.join(QLatin1Char('\n'))));
    // toggled is emitted only when the box changes state, so filling the form may not have run
    // ShowClash. This call makes the clash text match the final box and key.
    ShowClash();
}

// Tests the key in the field by setting it in the model first, since RepairKeyClashes takes no key
// of its own. It ends in one of four ways: no text when off or without a store, the model's reason
// for refusing the key, a note that the key is free, or the holders' names with the force box.
void SettingsWindow::ShowClash()
{
    std::string why;
    const bool on = repairOn_->isChecked();
    repairKey_->setEnabled(on && model_.HasStore());
    // Consent to take a held key counts for that key alone, so each run hides and clears the box.
    // Save reads the box even while it is hidden, and a leftover tick would carry over to another
    // key.
    force_->setVisible(false);
    force_->setChecked(false);
    if (!model_.HasStore() || !on) {
        clash_->clear();
        return;
    }
    const QString key = repairKey_->text();
    if (!model_.SetRepairKey(true, key.toStdString(), why)) {
        clash_->setText(FromStd(why));
        return;
    }
    const std::vector<std::string> holders = model_.RepairKeyClashes();
    if (holders.empty()) {
        clash_->setText(tr("%1 is free on this desktop.").arg(key));
        return;
    }
    QStringList names;
    for (const std::string &h : holders) names << FromStd(h);
    clash_->setText(tr("%1 is taken by %2. Choose another key, or take it all the same.")
                        .arg(key, names.join(tr(", and by "))));
    force_->setVisible(true);
}

void SettingsWindow::Report(const QString &text, QWidget *field)
{
    status_->setText(text);
    if (field != nullptr) field->setFocus();
}

// Stops at the first value the model refuses, so one reason is shown at a time and model_.Save,
// the last step, is not reached. The next press sends the controls again from the top.
void SettingsWindow::Save()
{
    std::string why;
    // Without a store the repair key is skipped altogether, so text in the disabled field cannot
    // block saving the typing settings.
    if (model_.HasStore() && !model_.SetRepairKey(repairOn_->isChecked(), repairKey_->text().toStdString(), why))
        return Report(FromStd(why), repairKey_);
    if (!model_.SetToggleKey(toggleKey_->text().toStdString(), why)) return Report(FromStd(why), toggleKey_);
    if (!model_.SetOffApps(offApps_->toPlainText().toStdString(), why)) return Report(FromStd(why), offApps_);
    model_.SetCorrectAsYouType(asYouType_->isChecked());
    model_.SetTerminals(terminals_->isChecked());
    model_.SetForce(force_->isChecked());
    if (!model_.Save(why)) return Report(FromStd(why), nullptr);
    Report(tr("Saved to %1.").arg(FromStd(model_.Path())), nullptr);
}

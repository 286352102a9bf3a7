// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// The same six controls as the program's window, with the same texts, font
// and colour, written in code and with nothing of the program's own: no form
// description, no conversion, no icon, no application subclass. The second
// reference for the start-up time (see bench/README.md): what Qt itself
// spends on showing these controls.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QWidget>

#include <limits>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Plain form"));
    window.setFixedSize(678, 172);
    QFont font(QStringLiteral("MS Sans Serif"), 8);
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                      QStringLiteral("Nimbus Sans"), QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    window.setFont(font);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(233, 221, 199));
    window.setPalette(palette);

    // No length limit, as in the program (QLineEdit's own is 32,767).
    auto *edit1 = new QLineEdit(&window);
    edit1->setGeometry(8, 24, 657, 21);
    edit1->setMaxLength(std::numeric_limits<int>::max());
    auto *label1 = new QLabel(QString::fromUtf8("\"Неправильный\" текст"), &window);
    label1->move(16, 8);
    label1->adjustSize();
    auto *edit2 = new QLineEdit(&window);
    edit2->setGeometry(8, 104, 657, 21);
    edit2->setMaxLength(std::numeric_limits<int>::max());
    auto *label2 = new QLabel(QString::fromUtf8("Исправленный текст"), &window);
    label2->move(16, 88);
    label2->adjustSize();
    auto *radio1 = new QRadioButton(QString::fromUtf8("Латиница - кириллица"), &window);
    radio1->setGeometry(56, 64, 177, 17);
    radio1->setChecked(true);
    auto *radio2 = new QRadioButton(QString::fromUtf8("Кириллица - латиница"), &window);
    radio2->setGeometry(264, 64, 169, 17);
    edit1->setFocus();

    window.show();
    return app.exec();
}

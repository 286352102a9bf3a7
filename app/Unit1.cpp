// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
#include "Unit1.h"

// uic names setupUi's parameter after the form, Form1, which is also the
// name of the global reference to the window.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include "ui_Unit1.h"
#pragma GCC diagnostic pop

#include <QKeyEvent>
#include <QScreen>
#include <QStyle>
#include <QStringView>
#include <QWindow>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "Application.h"
#include "CaretBlink.h"
#include "layout/ConvertLayout.h"

TForm1 *Form1 = nullptr;

TForm1::TForm1(QWidget *parent) : QWidget(parent), ui_(std::make_unique<Ui::TForm1>())
{
    ui_->setupUi(this);
    UseLightPalette();
    Edit1 = ui_->Edit1;
    Label1 = ui_->Label1;
    Edit2 = ui_->Edit2;
    Label2 = ui_->Label2;
    RadioButton1 = ui_->RadioButton1;
    RadioButton2 = ui_->RadioButton2;

    // A system menu and a minimise button, no maximise button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowIcon(QApplication::windowIcon());
    // The caption is the application's title with three blanks between the
    // words.
    if (const auto *app = qobject_cast<const TApplication *>(QCoreApplication::instance()))
        setWindowTitle(app->Title().split(QLatin1Char(' '), Qt::SkipEmptyParts)
                           .join(QStringLiteral("   ")));
    FitClientToFrame();

    // The form asks for "MS Sans Serif"; where that face is missing, the
    // nearest sans-serif faces in turn, at the same size.
    QFont face = font();
    face.setFamilies({face.family(), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                      QStringLiteral("Nimbus Sans"), QStringLiteral("DejaVu Sans")});
    face.setStyleHint(QFont::SansSerif);
    setFont(face);

    // The labels fit their captions in whatever face was found.
    Label1->adjustSize();
    Label2->adjustSize();

    // The option buttons are one group: only the checked one is a tab stop,
    // and the arrow keys move the choice within the group.
    for (QRadioButton *button : {RadioButton1, RadioButton2}) {
        button->setFocusPolicy(button->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
        connect(button, &QRadioButton::toggled, button, [button](bool checked) {
            button->setFocusPolicy(checked ? Qt::StrongFocus : Qt::ClickFocus);
        });
        button->installEventFilter(this);
    }

    connect(Edit1, &QLineEdit::textChanged, this, [this] { Edit1Change(Edit1); });
    new CaretBlink({Edit1, Edit2}, this);
    Edit1->setFocus();
}

TForm1::~TForm1()
{
    if (Form1 == this) Form1 = nullptr;
}

void TForm1::UseLightPalette()
{
    // The form fixes two colours, the beige and black text on it; the rest
    // of its look (the fields' white, the option buttons' discs and marks)
    // assumes the light palette they were chosen with. Under a dark desktop
    // scheme, the desktop's dark colours would draw dark discs with dark
    // marks on the beige. So every colour of every group is set here, the
    // style's light palette under the form's two, and none is left for the
    // desktop's palette to fill in.
    const QPalette form = palette();
    const QPalette light = style()->standardPalette();
    QPalette whole;
    for (int group = 0; group < QPalette::NColorGroups; ++group)
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto g = static_cast<QPalette::ColorGroup>(group);
            const auto r = static_cast<QPalette::ColorRole>(role);
            const bool formsOwn = r == QPalette::Window || r == QPalette::WindowText;
            whole.setBrush(g, r, formsOwn ? form.brush(g, r) : light.brush(g, r));
        }
    setPalette(whole);
}

void TForm1::Edit1Change(QObject * /*Sender*/)
{
    const QString input = Edit1->text();
    const auto direction = RadioButton1->isChecked()
                               ? layout::ConversionDirection::LatinToCyrillic
                               : layout::ConversionDirection::CyrillicToLatin;
    const QStringView view = input;
    const std::u16string converted = layout::ConvertLayout(
        std::u16string_view(view.utf16(), static_cast<std::size_t>(view.size())), direction);
    const QString output = QString::fromStdU16String(converted);
    // setText would move Edit2's caret to the end and clear its undo history
    // even for the same text; a result that changes nothing leaves them be.
    if (Edit2->text() != output) Edit2->setText(output);
}

QPoint TForm1::CentredOn(const QRect &desktop, QSize outer)
{
    return desktop.topLeft() + QPoint(std::max(0, (desktop.width() - outer.width()) / 2),
                                      std::max(0, (desktop.height() - outer.height()) / 2));
}

void TForm1::FitClientToFrame()
{
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    const QSize client(std::max(1, OuterSize.width() - frame.left() - frame.right()),
                       std::max(1, OuterSize.height() - frame.top() - frame.bottom()));
    if (minimumSize() != client || maximumSize() != client) setFixedSize(client);
}

void TForm1::setVisible(bool visible)
{
    if (visible && !placed_) {
        // Centred on all screens together when first shown. Placed before
        // the native window exists, the position is taken as the frame's
        // (Qt's posIncludesFrame), so it holds for a frame that a window
        // manager adds only after the window is mapped.
        placed_ = true;
        move(CentredOn(screen()->virtualGeometry(), OuterSize));
    }
    QWidget::setVisible(visible);
}

bool TForm1::event(QEvent *event)
{
    switch (event->type()) {
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Resize:
            // Some platforms know the frame as soon as the native window
            // exists; a window manager reports its frame once it has put one
            // around the window, which shows as a move or a resize.
            FitClientToFrame();
            break;
        default:
            break;
    }
    return QWidget::event(event);
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const std::array<QRadioButton *, 2> group{RadioButton1, RadioButton2};
        const auto current = std::find(group.begin(), group.end(), watched);
        int step = 0;
        switch (static_cast<QKeyEvent *>(event)->key()) {
            case Qt::Key_Left:
            case Qt::Key_Up:
                step = -1;
                break;
            case Qt::Key_Right:
            case Qt::Key_Down:
                step = 1;
                break;
            default:
                break;
        }
        if (current != group.end() && step != 0) {
            // The arrows wrap round the group, as in Windows dialogs.
            const auto size = static_cast<std::ptrdiff_t>(group.size());
            const auto index = (current - group.begin() + step + size) % size;
            QRadioButton *next = group[static_cast<std::size_t>(index)];
            next->setChecked(true);
            next->setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

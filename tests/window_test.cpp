// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// Tests of the main window and the application object on a real QApplication,
// driven by key events as a person would drive it.
//
// The frame the platform draws is handed in by the test registration
// (TAVRIMO_EXPECTED_FRAME, "left,top,right,bottom"), so that a run with a
// frame and a run without one each prove the window keeps 678 x 172 overall.
#include <QAccessible>
#include <QClipboard>
#include <QFile>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <climits>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include "Application.h"
#include "CaretBlink.h"
#include "StartUp.h"
#include "Unit1.h"

namespace {

const QColor kFormColour(233, 221, 199);
const QString kTitle = QStringLiteral("Tavrimo by Skarvu");

TApplication *App() { return static_cast<TApplication *>(QCoreApplication::instance()); }

// Types `text` into `widget` one key at a time, each key carrying its
// character, as a keyboard with the matching layout would.
void Type(QWidget *widget, const QString &text)
{
    for (QChar c : text) QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), {});
}

void Paste(QWidget *widget, const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
    QTest::keySequence(widget, QKeySequence::Paste);
}

// The colour that covers most of a control when it is drawn on its own.
QColor MainColour(QWidget *widget)
{
    const QImage image = widget->grab().toImage();
    std::map<QRgb, int> count;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ++count[image.pixel(x, y) | 0xFF000000u];
    auto best = count.begin();
    for (auto it = count.begin(); it != count.end(); ++it)
        if (it->second > best->second) best = it;
    return QColor(best->first);
}

// The desktop's colours under a dark scheme: light text on dark grey.
QPalette DarkPalette()
{
    QPalette p;
    const QColor window(53, 53, 53), base(35, 35, 35), text(Qt::white), grey(127, 127, 127);
    for (auto [role, colour] : {std::pair{QPalette::Window, window}, {QPalette::WindowText, text},
                                {QPalette::Base, base}, {QPalette::AlternateBase, window},
                                {QPalette::Text, text}, {QPalette::Button, window},
                                {QPalette::ButtonText, text}, {QPalette::PlaceholderText, grey}})
        p.setColor(role, colour);
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(QPalette::HighlightedText, Qt::black);
    p.setColor(QPalette::Disabled, QPalette::Text, grey);
    p.setColor(QPalette::Disabled, QPalette::WindowText, grey);
    return p;
}

// The light palette the window's fixed colours assume: the style's own,
// which the desktop's scheme does not change.
QPalette LightPalette() { return QApplication::style()->standardPalette(); }

// Relative luminance and contrast ratio as WCAG 2 defines them.
double Luminance(QColor c)
{
    const auto linear = [](int channel) {
        const double v = channel / 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) + 0.0722 * linear(c.blue());
}
double Contrast(QColor a, QColor b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of a text against its background, read from the pixels of
// `area` of `image`: the background is the colour that covers most of it,
// the text the pixel that stands out most (the core of a stroke; its edges
// are blended with the background).
struct TextContrast {
    QColor background;
    double ratio = 1;
    int textPixels = 0;  // pixels that differ from the background
};
TextContrast MeasureText(const QImage &image, const QRect &area)
{
    std::map<QRgb, int> count;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) ++count[image.pixel(x, y) | 0xFF000000u];
    TextContrast result;
    result.background = QColor(std::max_element(count.begin(), count.end(), [](auto &a, auto &b) {
                                    return a.second < b.second;
                                })->first);
    for (const auto &[rgb, n] : count) {
        if (QColor(rgb) == result.background) continue;
        result.textPixels += n;
        result.ratio = std::max(result.ratio, Contrast(QColor(rgb), result.background));
    }
    return result;
}

// Whether `field` shows its caret: a vertical stroke in the text's colour
// where the caret stands, with blanks on either side of it.
bool CaretShown(QLineEdit *field)
{
    const QImage image = field->grab().toImage();
    const QRect around = field->inputMethodQuery(Qt::ImCursorRectangle).toRect() & field->rect();
    const QColor base = field->palette().color(QPalette::Base);
    for (int x = around.left(); x <= around.right(); ++x) {
        int stroke = 0;
        for (int y = around.top(); y <= around.bottom(); ++y)
            if (Contrast(QColor(image.pixel(x, y)), base) > 3) ++stroke;
        if (stroke >= around.height() / 2) return true;
    }
    return false;
}

// Counts the paint events that reach the watched widgets.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// Runs `closeBox` on each message box the application shows while `action`
// runs, and returns what the boxes said.
struct Box {
    QString title, text;
    QMessageBox::Icon icon;
};
QList<Box> BoxesShownDuring(const std::function<void()> &action)
{
    QList<Box> boxes;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&boxes] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            boxes.append({box->windowTitle(), box->text(), box->icon()});
            box->accept();
        }
    });
    poll.start();
    action();
    return boxes;
}

class ThrowingObject : public QObject {
public:
    std::function<void()> onEvent;
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::User) {
            onEvent();
            return true;
        }
        return QObject::event(event);
    }
};

}  // namespace

class WindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TForm1> form;

    QWidget *Control(const QString &name) { return form->findChild<QWidget *>(name); }

    // Opens the window afresh under the dark scheme when `dark`, as a user
    // starting it under that scheme sees it; the desktop's palette comes back
    // when the guard it returns ends.
    [[nodiscard]] auto UnderScheme(bool dark)
    {
        auto restore = qScopeGuard([desktop = QApplication::palette()] { QApplication::setPalette(desktop); });
        if (dark) {
            QApplication::setPalette(DarkPalette());
            cleanup();
            init();
        }
        return restore;
    }

private Q_SLOTS:
    void init()
    {
        form = std::make_unique<TForm1>();
        form->show();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }
    void cleanup() { form.reset(); }

    // ---- The window's settings and controls -----------------------------

    void controls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("checked");
        QTest::newRow("Label1") << "Label1" << "QLabel" << QRect(16, 8, 117, 13)
                                << QString::fromUtf8("\"Неправильный\" текст") << false;
        QTest::newRow("Edit1") << "Edit1" << "QLineEdit" << QRect(8, 24, 657, 21) << QString() << false;
        QTest::newRow("RadioButton1") << "RadioButton1" << "QRadioButton" << QRect(56, 64, 177, 17)
                                      << QString::fromUtf8("Латиница - кириллица") << true;
        QTest::newRow("RadioButton2") << "RadioButton2" << "QRadioButton" << QRect(264, 64, 169, 17)
                                      << QString::fromUtf8("Кириллица - латиница") << false;
        QTest::newRow("Label2") << "Label2" << "QLabel" << QRect(16, 88, 107, 13)
                                << QString::fromUtf8("Исправленный текст") << false;
        QTest::newRow("Edit2") << "Edit2" << "QLineEdit" << QRect(8, 104, 657, 21) << QString() << false;
    }
    void controls()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        QFETCH(bool, checked);

        QWidget *control = Control(name);
        QVERIFY(control);
        QCOMPARE(control->parentWidget(), form.get());
        QCOMPARE(QString::fromLatin1(control->metaObject()->className()), kind);
        QCOMPARE(control->font(), form->font());
        if (auto *label = qobject_cast<QLabel *>(control)) {
            // A label stands where the form puts it and sizes itself to its
            // caption in whatever face the font fell back to.
            QCOMPARE(label->text(), text);
            QCOMPARE(label->pos(), geometry.topLeft());
            QCOMPARE(label->size(), label->sizeHint());
            QCOMPARE(label->focusPolicy(), Qt::NoFocus);
        } else if (auto *edit = qobject_cast<QLineEdit *>(control)) {
            QCOMPARE(edit->geometry(), geometry);
            QCOMPARE(edit->text(), text);
            QCOMPARE(edit->maxLength(), INT_MAX);
            QVERIFY(!edit->isReadOnly());
        } else {
            auto *button = qobject_cast<QRadioButton *>(control);
            QVERIFY(button);
            QCOMPARE(button->geometry(), geometry);
            QCOMPARE(button->text(), text);
            QCOMPARE(button->isChecked(), checked);
            QVERIFY(button->autoExclusive());
        }
    }

    void windowSettings()
    {
        QCOMPARE(form->objectName(), QStringLiteral("Form1"));
        QCOMPARE(form->windowTitle(), QStringLiteral("Tavrimo   by   Skarvu"));
        const Qt::WindowFlags flags = form->windowFlags();
        QVERIFY(flags & Qt::WindowSystemMenuHint);
        QVERIFY(flags & Qt::WindowMinimizeButtonHint);
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(!form->windowIcon().isNull());

        const QFont font = form->font();
        QCOMPARE(font.families().value(0), QStringLiteral("MS Sans Serif"));
        QCOMPARE(font.pointSize(), 8);
        QCOMPARE(font.styleHint(), QFont::SansSerif);
        QVERIFY(!font.bold() && !font.italic() && !font.underline());
        // The face actually drawn is one of those asked for, at 8 points.
        const QFontInfo drawn(font);
        QVERIFY2(font.families().contains(drawn.family()), qPrintable(drawn.family()));
        QCOMPARE(qRound(drawn.pointSizeF()), 8);
    }

    void colours_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("formColour");  // else the system's base colour
        QTest::newRow("Form1") << "" << true;
        QTest::newRow("Label1") << "Label1" << true;
        QTest::newRow("Label2") << "Label2" << true;
        QTest::newRow("RadioButton1") << "RadioButton1" << true;
        QTest::newRow("RadioButton2") << "RadioButton2" << true;
        QTest::newRow("Edit1") << "Edit1" << false;
        QTest::newRow("Edit2") << "Edit2" << false;
    }
    void colours()
    {
        QFETCH(QString, name);
        QFETCH(bool, formColour);
        QWidget *control = name.isEmpty() ? form.get() : Control(name);
        QVERIFY(control);
        const QColor base = QApplication::palette().color(QPalette::Base);
        QVERIFY(base != kFormColour);
        QCOMPARE(MainColour(control), formColour ? kFormColour : base);
    }

    // Every text, whatever the desktop's scheme: dark on the window's colour,
    // dark on white in the edit fields, at least 4.5:1 (WCAG AA).
    void textContrast_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("name");
        for (bool dark : {false, true})
            for (const char *name :
                 {"Label1", "Label2", "RadioButton1", "RadioButton2", "Edit1", "Edit2"})
                QTest::addRow("%s, %s scheme", name, dark ? "dark" : "light")
                    << dark << QString::fromLatin1(name);
    }
    void textContrast()
    {
        QFETCH(bool, dark);
        QFETCH(QString, name);
        const auto restore = UnderScheme(dark);
        Type(form->Edit1, QStringLiteral("Ghbdtn? Rfr ltkf&"));  // text in both fields

        QWidget *control = Control(name);
        QVERIFY(control);
        QRect area = control->rect();
        QColor expectedBackground = kFormColour;
        if (auto *button = qobject_cast<QRadioButton *>(control)) {
            // The caption only, without the round indicator.
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            area = button->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, button);
        } else if (qobject_cast<QLineEdit *>(control)) {
            // Inside the frame, in the light palette's colours whatever the
            // desktop's scheme.
            area = control->rect().adjusted(3, 3, -3, -3);
            expectedBackground = LightPalette().color(QPalette::Base);
            QVERIFY(Luminance(expectedBackground) > 0.8);
        }
        const TextContrast measured = MeasureText(control->grab().toImage(), area);
        QCOMPARE(measured.background, expectedBackground);
        QVERIFY2(measured.textPixels >= 20, "no text drawn");
        QVERIFY2(measured.ratio >= 4.5, qPrintable(QString::number(measured.ratio, 'f', 2)));
    }

    // The option buttons' round indicators, whatever the desktop's scheme,
    // measured as the captions are: what a checked indicator shows differs
    // from what an unchecked one shows there by at least 3:1 (WCAG's
    // contrast for the parts of a control).
    void indicatorContrast_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addRow("light scheme") << false;
        QTest::addRow("dark scheme") << true;
    }
    void indicatorContrast()
    {
        QFETCH(bool, dark);
        const auto restore = UnderScheme(dark);
        QRadioButton *button = form->RadioButton2;
        QVERIFY(!button->isChecked());
        QStyleOptionButton option;
        option.initFrom(button);
        const QRect area = button->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, button);
        const QImage unchecked = button->grab(area).toImage();
        button->setChecked(true);
        const QImage checked = button->grab(area).toImage();
        QCOMPARE(checked.size(), unchecked.size());

        double mark = 1, outline = 1;
        int markPixels = 0;
        for (int y = 0; y < checked.height(); ++y)
            for (int x = 0; x < checked.width(); ++x) {
                const QColor before(unchecked.pixel(x, y)), after(checked.pixel(x, y));
                outline = std::max(outline, Contrast(before, kFormColour));
                if (before == after) continue;
                ++markPixels;
                mark = std::max(mark, Contrast(before, after));
            }
        qInfo("indicator, %s scheme: mark %.2f:1 over %d pixels, outline %.2f:1 on the window's colour",
              dark ? "dark" : "light", mark, markPixels, outline);
        QVERIFY2(markPixels >= 4, "checking the button changed nothing in its indicator");
        QVERIFY2(mark >= 3, qPrintable(QString::number(mark, 'f', 2)));
        // The outline is the style's own on the fixed beige, about 2:1 by
        // the window's design (docs/window.md); it is reported, not held
        // to 3:1, which the fixed colours would not allow.
    }

    // A dark desktop scheme changes nothing in the window: the option
    // buttons, checked and not, and the fields are drawn pixel for pixel as
    // under the light scheme.
    void sameLookUnderADarkScheme()
    {
        const auto look = [this] {
            Type(form->Edit1, QStringLiteral("Ghbdtn"));
            form->Edit2->clearFocus();
            return std::vector<QImage>{form->RadioButton1->grab().toImage(), form->RadioButton2->grab().toImage(),
                                       form->Edit2->grab().toImage()};
        };
        const std::vector<QImage> light = look();
        const auto restore = UnderScheme(true);
        const std::vector<QImage> dark = look();
        const char *names[] = {"RadioButton1", "RadioButton2", "Edit2"};
        for (size_t i = 0; i < light.size(); ++i) QVERIFY2(light[i] == dark[i], names[i]);
    }

    // What a screen reader says of each control: its role, its name (for an
    // edit field, the caption of the label above it) and, for the fields,
    // what the field is for.
    void accessibility_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("spoken");
        QTest::addColumn<QString>("labelledBy");  // the label that names it, if any
        QTest::newRow("Edit1") << "Edit1" << int(QAccessible::EditableText)
                               << QString::fromUtf8("\"Неправильный\" текст") << "Label1";
        QTest::newRow("Edit2") << "Edit2" << int(QAccessible::EditableText)
                               << QString::fromUtf8("Исправленный текст") << "Label2";
        QTest::newRow("RadioButton1") << "RadioButton1" << int(QAccessible::RadioButton)
                                      << QString::fromUtf8("Латиница - кириллица") << QString();
        QTest::newRow("RadioButton2") << "RadioButton2" << int(QAccessible::RadioButton)
                                      << QString::fromUtf8("Кириллица - латиница") << QString();
        QTest::newRow("Label1") << "Label1" << int(QAccessible::StaticText)
                                << QString::fromUtf8("\"Неправильный\" текст") << QString();
        QTest::newRow("Label2") << "Label2" << int(QAccessible::StaticText)
                                << QString::fromUtf8("Исправленный текст") << QString();
    }
    void accessibility()
    {
        QFETCH(QString, name);
        QFETCH(int, role);
        QFETCH(QString, spoken);
        QFETCH(QString, labelledBy);
        QWidget *control = Control(name);
        QVERIFY(control);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(control);
        QVERIFY(iface);
        QCOMPARE(int(iface->role()), role);
        QCOMPARE(iface->text(QAccessible::Name), spoken);
        const auto labels = iface->relations(QAccessible::Label);
        if (labelledBy.isEmpty()) {
            QVERIFY(labels.isEmpty());
            return;
        }
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels.first().first->object(), Control(labelledBy));
        // A field says what it is for, beyond its name; each its own.
        const QString description = iface->text(QAccessible::Description);
        QVERIFY(description.size() > spoken.size());
        QCOMPARE(description, control->accessibleDescription());
        QVERIFY(form->Edit1->accessibleDescription() != form->Edit2->accessibleDescription());
    }

    void initialState()
    {
        QVERIFY(form->Edit1->text().isEmpty());
        QVERIFY(form->Edit2->text().isEmpty());
        QCOMPARE(QApplication::focusWidget(), form->Edit1);
    }

    // ---- Size and place --------------------------------------------------

    void fixedOuterSize()
    {
        const QString expected = qEnvironmentVariable("TAVRIMO_EXPECTED_FRAME");
        const QMargins frame = form->windowHandle()->frameMargins();
        if (!expected.isEmpty()) {
            const QStringList m = expected.split(QLatin1Char(','));
            QCOMPARE(frame, QMargins(m.value(0).toInt(), m.value(1).toInt(), m.value(2).toInt(),
                                     m.value(3).toInt()));
        }
        const QSize client(678 - frame.left() - frame.right(), 172 - frame.top() - frame.bottom());
        QCOMPARE(form->frameGeometry().size(), QSize(678, 172));
        QCOMPARE(form->size(), client);
        QCOMPARE(form->minimumSize(), client);
        QCOMPARE(form->maximumSize(), client);

        form->resize(900, 400);
        QCOMPARE(form->size(), client);
    }

    void centredOn_data()
    {
        QTest::addColumn<QRect>("desktop");
        QTest::addColumn<QPoint>("expected");
        QTest::newRow("one screen") << QRect(0, 0, 1024, 768) << QPoint(173, 298);
        QTest::newRow("odd remainder rounds down") << QRect(0, 0, 1365, 767) << QPoint(343, 297);
        QTest::newRow("two screens side by side") << QRect(0, 0, 3200, 1080) << QPoint(1261, 454);
        QTest::newRow("screen left of the primary") << QRect(-1920, 0, 3840, 1080) << QPoint(-339, 454);
        QTest::newRow("screen above the primary") << QRect(0, -1080, 1920, 2160) << QPoint(621, -86);
        QTest::newRow("desktop narrower than the window") << QRect(0, 0, 640, 480) << QPoint(0, 154);
        QTest::newRow("desktop smaller than the window") << QRect(-10, -20, 600, 100) << QPoint(-10, -20);
    }
    void centredOn()
    {
        QFETCH(QRect, desktop);
        QFETCH(QPoint, expected);
        QCOMPARE(TForm1::CentredOn(desktop, TForm1::OuterSize), expected);
    }

    void placedOnFirstShow()
    {
        const QRect desktop = form->screen()->virtualGeometry();
        QCOMPARE(form->frameGeometry(), QRect(TForm1::CentredOn(desktop, {678, 172}), QSize(678, 172)));
        // Moved by the user, hidden and shown again, it stays where it was.
        form->move(desktop.topLeft() + QPoint(5, 7));
        form->hide();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QCOMPARE(form->frameGeometry().topLeft(), desktop.topLeft() + QPoint(5, 7));
    }

    // ---- Focus -----------------------------------------------------------

    void tabOrder_data()
    {
        QTest::addColumn<bool>("secondChecked");
        QTest::addColumn<bool>("backwards");
        QTest::addColumn<QStringList>("visits");  // from Edit1, one Tab each
        QTest::newRow("forward") << false << false
                                 << QStringList{"Edit2", "RadioButton1", "Edit1"};
        QTest::newRow("forward, second option chosen")
            << true << false << QStringList{"Edit2", "RadioButton2", "Edit1"};
        QTest::newRow("backward") << false << true
                                  << QStringList{"RadioButton1", "Edit2", "Edit1"};
        QTest::newRow("backward, second option chosen")
            << true << true << QStringList{"RadioButton2", "Edit2", "Edit1"};
    }
    void tabOrder()
    {
        QFETCH(bool, secondChecked);
        QFETCH(bool, backwards);
        QFETCH(QStringList, visits);
        if (secondChecked) form->RadioButton2->setChecked(true);
        QCOMPARE(QApplication::focusWidget(), form->Edit1);
        for (const QString &name : visits) {
            if (backwards)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            else
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget()->objectName(), name);
        }
    }

    void arrowKeys_data()
    {
        QTest::addColumn<bool>("fromSecond");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("toSecond");
        QTest::newRow("right") << false << int(Qt::Key_Right) << true;
        QTest::newRow("down") << false << int(Qt::Key_Down) << true;
        QTest::newRow("left") << true << int(Qt::Key_Left) << false;
        QTest::newRow("up") << true << int(Qt::Key_Up) << false;
        QTest::newRow("right from the last wraps") << true << int(Qt::Key_Right) << false;
        QTest::newRow("left from the first wraps") << false << int(Qt::Key_Left) << true;
    }
    void arrowKeys()
    {
        QFETCH(bool, fromSecond);
        QFETCH(int, key);
        QFETCH(bool, toSecond);
        QRadioButton *from = fromSecond ? form->RadioButton2 : form->RadioButton1;
        QRadioButton *to = toSecond ? form->RadioButton2 : form->RadioButton1;
        Type(form->Edit1, QStringLiteral("ghbdtn"));
        from->setChecked(true);
        from->setFocus();
        QTest::keyClick(from, Qt::Key(key));
        QVERIFY(to->isChecked());
        QVERIFY(to->hasFocus());
        // The chosen one is now the group's only tab stop.
        QCOMPARE(int(to->focusPolicy() & Qt::TabFocus), int(Qt::TabFocus));
        QCOMPARE(int(from->focusPolicy() & Qt::TabFocus), 0);
        // Choosing converts nothing by itself.
        QCOMPARE(form->Edit2->text(), QString::fromUtf8("привет"));
    }

    // ---- The conversion at every change of Edit1 -------------------------

    void typing_data()
    {
        QTest::addColumn<bool>("cyrillicToLatin");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("word") << false << "ghbdtn" << QString::fromUtf8("привет");
        QTest::newRow("sentence") << false << "Ghbdtn? Rfr ltkf&" << QString::fromUtf8("Привет, Как дела?");
        QTest::newRow("no keys of the table") << false << "2 + 2 = 4" << "2 + 2 = 4";
        QTest::newRow("Cyrillic already there") << false << QString::fromUtf8("ghbdtn мир")
                                                << QString::fromUtf8("привет мир");
        QTest::newRow("reverse") << true << QString::fromUtf8("руддщб цщкдв") << "hello, world";
    }
    void typing()
    {
        QFETCH(bool, cyrillicToLatin);
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        if (cyrillicToLatin) form->RadioButton2->setChecked(true);
        QSignalSpy changes(form->Edit2, &QLineEdit::textChanged);
        Type(form->Edit1, typed);
        QCOMPARE(form->Edit1->text(), typed);
        QCOMPARE(form->Edit2->text(), expected);
        QCOMPARE(changes.count(), typed.size());  // one conversion a keystroke
    }

    void deletingTheLastCharacterEmptiesEdit2()
    {
        Type(form->Edit1, QStringLiteral("gh"));
        QTest::keyClick(form->Edit1, Qt::Key_Backspace);
        QCOMPARE(form->Edit2->text(), QString::fromUtf8("п"));
        QTest::keyClick(form->Edit1, Qt::Key_Backspace);
        QCOMPARE(form->Edit2->text(), QString());
    }

    void undoAndCutConvert()
    {
        Type(form->Edit1, QStringLiteral("ghbdtn"));
        QTest::keySequence(form->Edit1, QKeySequence::SelectAll);
        QTest::keySequence(form->Edit1, QKeySequence::Cut);
        QCOMPARE(form->Edit2->text(), QString());
        QTest::keySequence(form->Edit1, QKeySequence::Undo);
        QCOMPARE(form->Edit2->text(), QString::fromUtf8("привет"));
    }

    void pasteConvertsInOneEvent()
    {
        QSignalSpy changes(form->Edit2, &QLineEdit::textChanged);
        Paste(form->Edit1, QStringLiteral("Ghbdtn? Rfr ltkf&"));
        QCOMPARE(form->Edit2->text(), QString::fromUtf8("Привет, Как дела?"));
        QCOMPARE(changes.count(), 1);
    }

    void switchingTheOptionThenTypingConvertsAllOfEdit1()
    {
        Type(form->Edit1, QStringLiteral("ghbdtn"));
        QCOMPARE(form->Edit2->text(), QString::fromUtf8("привет"));
        QTest::mouseClick(form->RadioButton2, Qt::LeftButton);
        QVERIFY(form->RadioButton2->isChecked());
        QCOMPARE(form->Edit2->text(), QString::fromUtf8("привет"));  // nothing yet
        Type(form->Edit1, QString::fromUtf8("ш"));
        // The whole of Edit1, not only the new key, under the new option.
        QCOMPARE(form->Edit2->text(), QStringLiteral("ghbdtni"));
    }

    void textTypedIntoEdit2IsReplacedAtTheNextChange()
    {
        Type(form->Edit1, QStringLiteral("ghbdt"));
        Type(form->Edit2, QStringLiteral(" mine"));
        QCOMPARE(form->Edit2->text(), QString::fromUtf8("приве mine"));
        Type(form->Edit1, QStringLiteral("n"));
        QCOMPARE(form->Edit2->text(), QString::fromUtf8("привет"));
    }

    void unchangedResultLeavesEdit2Alone()
    {
        // The user finishes the word in Edit2, then types the same key into
        // Edit1: the result is what Edit2 already holds.
        Type(form->Edit1, QStringLiteral("ghbdt"));
        Type(form->Edit2, QString::fromUtf8("т"));
        form->Edit2->setSelection(1, 3);
        QVERIFY(form->Edit2->isUndoAvailable());
        Type(form->Edit1, QStringLiteral("n"));
        QCOMPARE(form->Edit2->text(), QString::fromUtf8("привет"));
        QCOMPARE(form->Edit2->selectionStart(), 1);
        QCOMPARE(form->Edit2->selectedText(), QString::fromUtf8("рив"));
        QCOMPARE(form->Edit2->cursorPosition(), 4);
        QVERIFY(form->Edit2->isUndoAvailable());
        // A result that differs replaces the text as usual.
        Type(form->Edit1, QStringLiteral("s"));
        QCOMPARE(form->Edit2->text(), QString::fromUtf8("приветы"));
    }

    void longPasteConvertsWhole_data()
    {
        QTest::addColumn<int>("length");
        QTest::newRow("QLineEdit's default limit") << 32767;
        QTest::newRow("one past it") << 32768;
        QTest::newRow("100,000") << 100000;
    }
    void longPasteConvertsWhole()
    {
        QFETCH(int, length);
        const QString unit = QStringLiteral("Ghbdtn? Rfr ltkf& ");
        const QString unitConverted = QString::fromUtf8("Привет, Как дела? ");
        QString input, expected;
        while (input.size() < length) {
            input += unit;
            expected += unitConverted;
        }
        input.truncate(length);
        expected.truncate(length);
        Paste(form->Edit1, input);
        QCOMPARE(form->Edit1->text().size(), length);
        QCOMPARE(form->Edit2->text().size(), length);
        QVERIFY(form->Edit2->text() == expected);
        // And it keeps going: one more key converts all of it again.
        Type(form->Edit1, QStringLiteral("&"));
        QCOMPARE(form->Edit2->text().size(), length + 1);
        QVERIFY(form->Edit2->text() == expected + QLatin1Char('?'));
    }

    // ---- The caret costs nothing while nobody types ----------------------

    // Each blink repaints the field with the caret: no blinks, no paints,
    // once the text is longer than a repaint can afford.
    void caretBlinksOnlyInShortText_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("inEdit2");
        QTest::addColumn<bool>("blinks");
        const int limit = int(CaretBlink::LongestBlinkingText);
        QTest::newRow("short") << 20 << false << true;
        QTest::newRow("at the limit") << limit << false << true;
        QTest::newRow("one past the limit") << limit + 1 << false << false;
        QTest::newRow("one past the limit, caret in Edit2") << limit + 1 << true << false;
        QTest::newRow("100,000") << 100000 << false << false;
    }
    void caretBlinksOnlyInShortText()
    {
        QFETCH(int, length);
        QFETCH(bool, inEdit2);
        QFETCH(bool, blinks);
        // Blanks last, so that nothing but the caret is drawn where it stands.
        Paste(form->Edit1, QString(length - 3, QLatin1Char('g')));
        Type(form->Edit1, QStringLiteral("   "));
        if (inEdit2) QTest::keyClick(form->Edit1, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), inEdit2 ? form->Edit2 : form->Edit1);
        QTest::qWait(200);  // the repaints of the input itself
        PaintCounter counter;
        form->Edit1->installEventFilter(&counter);
        form->Edit2->installEventFilter(&counter);
        // The desktop's blink turns the caret every half flash time.
        const int flashTime = QApplication::cursorFlashTime();
        if (blinks && flashTime <= 0) QSKIP("the platform's caret does not blink");
        QTest::qWait(blinks ? 2 * flashTime : 1500);
        if (blinks)
            QVERIFY2(counter.paints >= 2, qPrintable(QString::number(counter.paints)));
        else
            QCOMPARE(counter.paints, 0);
        // Held, the caret stays lit.
        if (!blinks) QVERIFY(CaretShown(static_cast<QLineEdit *>(QApplication::focusWidget())));
    }

    void caretStopsBlinkingWhenIdleAndStartsAgainAtInput()
    {
        Type(form->Edit1, QStringLiteral("ghbdtn"));
        if (QApplication::cursorFlashTime() <= 0) QSKIP("the platform's caret does not blink");
        QTest::qWait(int(CaretBlink::BlinkFor.count()) + 300);
        PaintCounter counter;
        form->Edit1->installEventFilter(&counter);
        form->Edit2->installEventFilter(&counter);
        QTest::qWait(1500);
        QCOMPARE(counter.paints, 0);
        // One key, and it blinks again, after the key's own repaint.
        Type(form->Edit1, QStringLiteral(" "));
        QTest::qWait(200);
        counter.paints = 0;
        QTRY_VERIFY_WITH_TIMEOUT(counter.paints >= 2, 3000);
    }

    // ---- Exceptions that leave an event handler --------------------------

    void exceptionIsShownAndTheLoopGoesOn_data()
    {
        QTest::addColumn<bool>("standard");
        QTest::addColumn<QString>("message");
        QTest::newRow("std::exception") << true << QString::fromUtf8("Ошибка: буфер переполнен");
        QTest::newRow("anything else") << false
                                       << "An exception of unknown type left an event handler.";
    }
    void exceptionIsShownAndTheLoopGoesOn()
    {
        QFETCH(bool, standard);
        QFETCH(QString, message);
        // A second handler on Edit1 that throws after the conversion has run.
        connect(form->Edit1, &QLineEdit::textChanged, form.get(), [standard, message] {
            if (standard) throw std::runtime_error(message.toStdString());
            throw 42;
        });
        const QList<Box> boxes = BoxesShownDuring([this] { Type(form->Edit1, QStringLiteral("gh")); });
        QCOMPARE(boxes.size(), 2);  // one for each key: the loop went on
        for (const Box &box : boxes) {
            QCOMPARE(box.title, kTitle);
            QCOMPARE(box.text, message);
            QCOMPARE(box.icon, QMessageBox::Critical);
        }
        QCOMPARE(form->Edit1->text(), QStringLiteral("gh"));
        QCOMPARE(form->Edit2->text(), QString::fromUtf8("пр"));
    }

    void exceptionFromAQueuedEvent()
    {
        // An event that the loop itself delivers throws; the next one queued
        // behind it is still delivered.
        ThrowingObject thrower;
        int delivered = 0;
        thrower.onEvent = [&delivered] {
            if (++delivered == 1) throw std::runtime_error("first");
        };
        const QList<Box> boxes = BoxesShownDuring([&thrower, &delivered] {
            QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
            QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
            QTRY_COMPARE(delivered, 2);
        });
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.value(0).text, QStringLiteral("first"));
    }

    // ---- Icon ------------------------------------------------------------

    void icon()
    {
        const QImage png(QStringLiteral(":/icons/io.github.tavrimo.Tavrimo.png"));
        QCOMPARE(png.size(), QSize(32, 32));
        QVERIFY(!png.hasAlphaChannel());
        QVERIFY(!QApplication::windowIcon().isNull());

        // The Windows icon holds the same picture as its first image, in
        // 24-bit colour; other sizes follow.
        QFile ico(QStringLiteral(TAVRIMO_PACKAGING_DIR "/io.github.tavrimo.Tavrimo.ico"));
        QVERIFY(ico.open(QIODevice::ReadOnly));
        const QByteArray bytes = ico.readAll();
        QVERIFY(bytes.size() > 22);
        QCOMPARE(bytes.mid(0, 4), QByteArray("\0\0\1\0", 4));  // an icon
        QCOMPARE(int(static_cast<unsigned char>(bytes[6])), 32);   // width
        QCOMPARE(int(static_cast<unsigned char>(bytes[7])), 32);   // height
        QCOMPARE(int(static_cast<unsigned char>(bytes[12])), 24);  // bits a pixel
        const QImage fromIco = QImage::fromData(bytes, "ICO").convertToFormat(QImage::Format_RGB32);
        QCOMPARE(fromIco, png.convertToFormat(QImage::Format_RGB32));
    }

    // ---- Start-up: last, since closing the window ends the loop ----------

    void startUp()
    {
        // What the program block set, in main() below as in the program.
        QCOMPARE(App()->Title(), kTitle);
        // Qt appends a display name to every caption on X11 and Wayland; the
        // title must not become one.
        QCOMPARE(QGuiApplication::applicationDisplayName(), QGuiApplication::applicationName());
        QCOMPARE(QGuiApplication::applicationVersion(), QStringLiteral("1.0.0.0"));

        // It created the main window, not shown until the loop runs.
        cleanup();
        QVERIFY(Form1);
        QVERIFY(!Form1->isVisible());
        bool shown = false;
        QTimer::singleShot(0, [&shown] {
            shown = Form1->isVisible() && Form1->windowTitle() == QStringLiteral("Tavrimo   by   Skarvu");
            Form1->close();
        });
        QCOMPARE(App()->Run(), 0);
        QVERIFY(shown);
    }
};

int main(int argc, char *argv[])
{
    TApplication app(argc, argv);
    StartUp(app);
    WindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "window_test.moc"

// Tests of the main window and the application object on a real QApplication,
// driven by key events as a person would drive it.
//
// The frame the platform draws is handed in by the test registration
// (TAVRIMO_EXPECTED_FRAME, "left,top,right,bottom"), so that a run with a
// frame and a run without one each prove the window keeps 678 x 172 overall.
#include <QClipboard>
#include <QFile>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <climits>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>

#include "Application.h"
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
        QCOMPARE(App()->Title(), kTitle);
        // Qt appends a display name to every caption on X11 and Wayland; the
        // title must not become one.
        QCOMPARE(QGuiApplication::applicationDisplayName(), QGuiApplication::applicationName());
        QCOMPARE(QGuiApplication::applicationVersion(), QStringLiteral("1.0.0.0"));

        cleanup();
        QCOMPARE(Form1, nullptr);
        App()->CreateForm(Form1);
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
    app.SetTitle(kTitle);
    WindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "window_test.moc"

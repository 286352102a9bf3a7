// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// tavrimo-settings without its window: the model reading the settings file,
// writing it, refusing bad values and keeping the last good ones, and
// setting the repair key over a fake shortcut store; then the key capture
// field, driven by key events.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractButton>
#include <QScopeGuard>
#include <QTranslator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "KeyCaptureEdit.h"
#include "SettingsWindow.h"
#include "SettingsModel.h"

namespace {

// A desktop's shortcuts in memory: what is set, what else holds which key,
// and what the model asked for.
class FakeStore final : public shortcut::Store {
public:
    // The key must be a text that ParseKey accepts, because Holders parses it through Key(), which
    // takes the result unchecked.
    struct Binding {
        std::string key, holder;
    };
    // Empty means that no shortcut is set. Tests plant a key here before Load and read it back
    // after Save.
    std::optional<shortcut::Key> installed;
    std::vector<Binding> others;
    std::string program;
    // The counts tell a Save that left the store alone from one that set the same key again, which
    // the stored key alone would not show.
    int installs = 0, uninstalls = 0;

    // Having no shortcut is a successful answer: the call returns true and hands back an empty
    // key.
    bool Installed(std::optional<shortcut::Key> &key, std::string &) override
    {
        key = installed;
        return true;
    }
    // Parsed keys are compared, not their texts, so two spellings that parse to the same key
    // match. Several bindings of one key give several holders, in the order of the list.
    std::vector<std::string> Holders(const shortcut::Key &key) override
    {
        std::vector<std::string> holders;
        for (const Binding &b : others)
            if (Key(b.key) == key) holders.push_back(b.holder);
        return holders;
    }
    // It replaces the key without asking Holders, so when a test sees a taken key refused, the
    // refusal came from the model.
    bool Install(const shortcut::Key &key, const std::string &path, std::string &) override
    {
        installed = key;
        program = path;
        ++installs;
        return true;
    }
    bool Uninstall(std::string &) override
    {
        installed.reset();
        ++uninstalls;
        return true;
    }
    std::string Where() const override { return "the fake"; }

    // Meant for the tests' own key texts: the parse result is dereferenced unchecked and the
    // reason is dropped, so the text has to be a valid key.
    static shortcut::Key Key(const std::string &text)
    {
        std::string why;
        return *shortcut::ParseKey(text, why);
    }
};

// A file that cannot be opened reads as empty, so a later check for a line in it fails in the
// ordinary way.
QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The parent folder must exist already. A failed QVERIFY marks the test as failed but returns only
// from this helper, so the caller goes on. The file is closed on return, so the text is there for
// the model's Load.
void Write(const QString &path, const QByteArray &text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

}  // namespace

// Qt Test runs each private slot as a test, once per row where a slot of the same name with _data
// supplies rows. The temporary folder lasts for the whole run, while init renews the file, the
// store and the model before each row.
class SettingsTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString path_;
    // Does not own the store, which is handed to the model. It is valid only until the next Open,
    // and null when the model was opened without a store.
    FakeStore *store_ = nullptr;
    std::unique_ptr<settings::SettingsModel> model_;

    // Acts as a new start of the program: the settings file stays, but the model and the fake
    // store begin afresh, so a shortcut installed before is gone.
    void Open(bool withStore = true)
    {
        auto store = std::make_unique<FakeStore>();
        // The raw pointer has to be taken before the move below, which leaves the local one null.
        store_ = withStore ? store.get() : nullptr;
        model_ = std::make_unique<settings::SettingsModel>(path_.toStdString(),
                                                           withStore ? std::move(store) : nullptr,
                                                           "/usr/bin/tavrimo-fix-selection");
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(dir_.isValid());
        // The subfolder is not made here, so a test that writes the file by hand makes it first.
        // Only the file is removed between tests; the folder may remain from an earlier one.
        path_ = dir_.filePath(QStringLiteral("tavrimo/tavrimo.conf"));
        QFile::remove(path_);
        Open();
    }

    // ---- The settings file ---------------------------------------------------

    void readsTheFile_data()
    {
        // An empty text means that no file is written at all. The problems are the beginnings of
        // the expected messages, in order, and offApps is in the window's form, with a line break
        // after each name.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("correct");
        QTest::addColumn<QString>("toggleKey");
        QTest::addColumn<bool>("terminals");
        QTest::addColumn<QString>("offApps");
        QTest::addColumn<QStringList>("problems");
        QTest::newRow("no file") << QByteArray() << true << "Shift+Pause" << false << "" << QStringList();
        // The blank after the semicolon is dropped: "gimp; org.kde.krita" is shown as "gimp", then
        // "org.kde.krita", each on its own line.
        QTest::newRow("every key set")
            << QByteArray("# mine\ncorrect-as-you-type = false\ntoggle-key = Ctrl+Alt+F5\nterminals = true\n"
                          "off-apps = gimp; org.kde.krita\n")
            << false << "Ctrl+Alt+F5" << true << "gimp\norg.kde.krita\n" << QStringList();
        // Each bad line named with its number; its setting keeps the default.
        QTest::newRow("bad values")
            << QByteArray("terminals = true\ntoggle-key = NoSuchKey\ncorrect-as-you-type = maybe\n")
            << true << "Shift+Pause" << true << ""
            << QStringList{QStringLiteral("line 2: toggle-key"), QStringLiteral("line 3: correct-as-you-type")};
    }
    void readsTheFile()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, correct);
        QFETCH(QString, toggleKey);
        QFETCH(bool, terminals);
        QFETCH(QString, offApps);
        QFETCH(QStringList, problems);
        if (!text.isEmpty()) {
            QVERIFY(QDir().mkpath(QFileInfo(path_).path()));
            Write(path_, text);
        }
        const std::vector<std::string> found = model_->Load();
        // A difference in the counts ends the test here, which keeps the indexing in the loop
        // below in range.
        QCOMPARE(found.size(), size_t(problems.size()));
        for (qsizetype i = 0; i < problems.size(); ++i)
            QVERIFY2(QString::fromStdString(found[size_t(i)]).startsWith(problems[i]), found[size_t(i)].c_str());
        QCOMPARE(model_->Typing().correctAsYouType, correct);
        QCOMPARE(QString::fromStdString(typing::FormatKeyCombo(model_->Typing().toggleKey)), toggleKey);
        QCOMPARE(model_->Typing().terminals, terminals);
        QCOMPARE(QString::fromStdString(model_->OffAppsText()), offApps);
    }

    void writesTheFile()
    {
        model_->Load();
        std::string why;
        model_->SetCorrectAsYouType(false);
        model_->SetTerminals(true);
        QVERIFY(model_->SetToggleKey("ctrl+alt+f5", why));
        // Blanks around a name and empty lines do not count: this text is saved as
        // "gimp;org.kde.krita".
        QVERIFY(model_->SetOffApps("  gimp \n\norg.kde.krita\n", why));
        QVERIFY2(model_->Save(why), why.c_str());
        const QByteArray text = ReadAll(path_);
        // Each line is looked for anywhere in the file, so its order and any comments are free.
        // The line break at the end makes sure that the value stops there.
        for (const char *line : {"correct-as-you-type = false\n", "toggle-key = Ctrl+Alt+F5\n", "terminals = true\n",
                                 "off-apps = gimp;org.kde.krita\n"})
            QVERIFY2(text.contains(line), line);
        // And a new model reads back what was saved.
        Open();
        // The model was replaced just above, so these values can only have come from the file.
        QVERIFY(model_->Load().empty());
        QCOMPARE(model_->Typing().terminals, true);
        QCOMPARE(QString::fromStdString(model_->OffAppsText()), QStringLiteral("gimp\norg.kde.krita\n"));
    }

    // A refused value leaves the last good one, which Save writes.
    void refusesBadValues_data()
    {
        // The field chooses the setter: "toggle", "apps", or the repair key for anything else. The
        // reason is a part of the expected message.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("reason");
        QTest::newRow("toggle key that does not exist") << "toggle" << "Ctrl+NoSuchKey" << "key name";
        QTest::newRow("toggle key, not a modifier") << "toggle" << "Hyper+y" << "not a modifier";
        // The first name is good, yet the whole list is refused. The semicolon separates names in
        // the file, so "krita;x" would read back as two applications.
        QTest::newRow("application with the separator") << "apps" << "gimp\nkrita;x" << "';'";
        QTest::newRow("application with a control character") << "apps" << "gi\x1bmp" << "control character";
        QTest::newRow("repair key that does not exist") << "repair" << "Ctrl+Alt+NoSuchKey" << "not the name of a key";
        QTest::newRow("repair key that types a letter") << "repair" << "y" << "types a character";
    }
    void refusesBadValues()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, reason);
        std::string why;
        // Good values go in first, and Ctrl+F6 differs from the default Shift+Pause, so the saved
        // file shows whether the last good value was kept or the default came back.
        QVERIFY(model_->SetToggleKey("Ctrl+F6", why));
        QVERIFY(model_->SetOffApps("gimp", why));
        QVERIFY(model_->SetRepairKey(true, "Ctrl+Alt+Y", why));
        // Emptied so that the message checked below can only come from the refused call.
        why.clear();
        const std::string text = value.toStdString();
        const bool taken = field == QLatin1String("toggle") ? model_->SetToggleKey(text, why)
                           : field == QLatin1String("apps") ? model_->SetOffApps(text, why)
                                                            : model_->SetRepairKey(true, text, why);
        QVERIFY(!taken);
        QVERIFY2(QString::fromStdString(why).contains(reason), why.c_str());
        // A refused value does not block saving: the file and the store both get the earlier good
        // values.
        QVERIFY2(model_->Save(why), why.c_str());
        const QByteArray saved = ReadAll(path_);
        QVERIFY(saved.contains("toggle-key = Ctrl+F6\n"));
        QVERIFY(saved.contains("off-apps = gimp\n"));
        QCOMPARE(shortcut::Readable(*store_->installed), std::string("Ctrl+Alt+Y"));
    }

    // ---- The repair key ------------------------------------------------------

    void showsTheShortcutSetNow()
    {
        // Planted before Load, which is where the model learns what the desktop has set.
        store_->installed = FakeStore::Key("Super+F9");
        model_->Load();
        QVERIFY(model_->RepairKeyOn());
        QCOMPARE(model_->RepairKeyText(), std::string("Super+F9"));
        // The fresh store has nothing installed, so the repair key is now off and its text is the
        // default, Pause.
        Open();
        model_->Load();
        QVERIFY(!model_->RepairKeyOn());
        QCOMPARE(model_->RepairKeyText(), std::string("Pause"));
    }

    void aTakenKeyIsRefusedUntilForced()
    {
        store_->others = {{"Ctrl+Alt+Delete", "Log out"}};
        model_->Load();
        std::string why;
        // Setting a taken key succeeds and only reports the clash. Save is the step that refuses
        // it.
        QVERIFY(model_->SetRepairKey(true, "Ctrl+Alt+Delete", why));
        QCOMPARE(model_->RepairKeyClashes(), std::vector<std::string>{"Log out"});
        QVERIFY(!model_->Save(why));
        QVERIFY2(why.find("taken by Log out") != std::string::npos, why.c_str());
        // The refusal comes before anything is changed: neither the shortcut nor the settings file
        // may be half saved.
        QCOMPARE(store_->installs, 0);
        QVERIFY2(!QFile::exists(path_), "the file was written though the save was refused");
        model_->SetForce(true);
        QVERIFY2(model_->Save(why), why.c_str());
        QCOMPARE(store_->installs, 1);
        QCOMPARE(store_->program, std::string("/usr/bin/tavrimo-fix-selection"));
        QVERIFY(QFile::exists(path_));
    }

    void changedRemovedAndLeftAlone()
    {
        store_->installed = FakeStore::Key("Pause");
        model_->Load();
        std::string why;
        QVERIFY(model_->Save(why));  // nothing changed: the store is not touched
        // Neither count can go below zero, so a sum of 0 proves that both are 0.
        QCOMPARE(store_->installs + store_->uninstalls, 0);
        QVERIFY(model_->SetRepairKey(true, "Ctrl+Alt+Y", why));
        QVERIFY(model_->Save(why));
        QCOMPARE(store_->installs, 1);
        QCOMPARE(shortcut::Readable(*store_->installed), std::string("Ctrl+Alt+Y"));
        // Turning the key off takes an empty key text, which would be no valid key when turning it
        // on.
        QVERIFY(model_->SetRepairKey(false, "", why));
        QVERIFY(model_->Save(why));
        QCOMPARE(store_->uninstalls, 1);
        QVERIFY(!store_->installed);
    }

    void theRepairKeyIsNotTheToggleKey()
    {
        model_->Load();
        std::string why;
        // Shift+Pause is the default toggle key. The repair key is accepted on its own, and Save
        // finds the conflict when it compares the two, before the store is touched.
        QVERIFY(model_->SetRepairKey(true, "Shift+Pause", why));
        QVERIFY(!model_->Save(why));
        QVERIFY2(why.find("both Shift+Pause") != std::string::npos, why.c_str());
        QCOMPARE(store_->installs, 0);
    }

    void setByHandWithoutAStore()
    {
        // From here store_ is null and must not be used. Without a store the repair key cannot be
        // turned on, but turning it off and saving the file still work.
        Open(false);
        model_->Load();
        QVERIFY(!model_->HasStore());
        std::string why;
        QVERIFY(!model_->SetRepairKey(true, "Pause", why));
        QVERIFY(model_->SetRepairKey(false, "", why));
        QVERIFY2(model_->Save(why), why.c_str());
    }

    // ---- The window's languages ----------------------------------------------

    // Under a Russian desktop every text of the window is Russian: none is
    // left as the English source has it.
    void russianEverywhere()
    {
        QTranslator russian;
        QVERIFY(russian.load(QLocale(QLocale::Russian), QStringLiteral("tavrimo-settings"), QStringLiteral("_"),
                             QStringLiteral(":/i18n")));
        // Builds a new window on each call, so its texts are made under the translator installed
        // at that moment. Both calls walk the same widgets in the same order, so equal positions
        // hold the same text in two languages.
        const auto texts = [this] {
            model_->Load();
            SettingsWindow window(*model_, {true, true}, QStringLiteral("bindsym Pause exec x"));
            window.Show({});
            // The title goes first, which the check of the first translated text relies on.
            QStringList all{window.windowTitle()};
            for (const QLabel *w : window.findChildren<QLabel *>()) all << w->text();
            for (const QAbstractButton *w : window.findChildren<QAbstractButton *>()) all << w->text();
            for (const QGroupBox *w : window.findChildren<QGroupBox *>()) all << w->title();
            for (const QWidget *w : window.findChildren<QWidget *>()) all << w->accessibleName();
            // Widgets without a text or an accessible name would otherwise count as untranslated,
            // being equal in both lists.
            all.removeAll(QString());
            return all;
        };
        const QStringList english = texts();
        QCoreApplication::installTranslator(&russian);
        // Also runs when a failed check returns early, so the tests after this one see the English
        // texts again.
        const auto restore = qScopeGuard([&russian] { QCoreApplication::removeTranslator(&russian); });
        const QStringList translated = texts();
        // Must hold before the lists are compared by position. A text translated to nothing would
        // be dropped from one list and show up here.
        QCOMPARE(translated.size(), english.size());
        QCOMPARE(translated.first(), QStringLiteral("Настройки Tavrimo"));
        // Texts that begin with Shift+ or Pause are passed over, since key names read the same in
        // both languages.
        for (qsizetype i = 0; i < english.size(); ++i)
            if (!english[i].startsWith(QLatin1String("Shift+")) && !english[i].startsWith(QLatin1String("Pause")))
                QVERIFY2(translated[i] != english[i], qPrintable(english[i]));
    }

    // ---- The key capture field -----------------------------------------------

    void keyCapture_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("shown");
        QTest::newRow("Ctrl+Alt+Y") << int(Qt::Key_Y) << int(Qt::ControlModifier | Qt::AltModifier) << "Ctrl+Alt+Y";
        QTest::newRow("Pause") << int(Qt::Key_Pause) << 0 << "Pause";
        QTest::newRow("Super+F9") << int(Qt::Key_F9) << int(Qt::MetaModifier) << "Super+F9";
        // The field shows the XKB name of the key, Prior for Page Up, because its text has to be
        // one that ParseKey takes.
        QTest::newRow("Shift+Page Up") << int(Qt::Key_PageUp) << int(Qt::ShiftModifier) << "Shift+Prior";
        QTest::newRow("Ctrl+S, no window shortcut") << int(Qt::Key_S) << int(Qt::ControlModifier) << "Ctrl+S";
        // F1 is what the field holds before the key press, so as an expected text it means that
        // nothing was captured.
        QTest::newRow("Shift alone changes nothing") << int(Qt::Key_Shift) << int(Qt::ShiftModifier) << "F1";
        QTest::newRow("BackSpace empties") << int(Qt::Key_Backspace) << 0 << "";
    }
    void keyCapture()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, shown);
        QWidget window;
        auto *field = new KeyCaptureEdit(&window);
        field->setText(QStringLiteral("F1"));
        window.show();
        field->setFocus();
        // The field has the keyboard focus only while its window is active, so the key is sent
        // after that.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QSignalSpy captured(field, &KeyCaptureEdit::keyCaptured);
        QTest::keyClick(field, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(field->text(), shown);
        // Emptying the field by BackSpace counts as a capture too and is signalled once; only the
        // unchanged F1 row expects no signal.
        QCOMPARE(captured.count(), shown == QLatin1String("F1") ? 0 : 1);
        // What the field shows is a key the model takes.
        std::string why;
        if (!shown.isEmpty()) QVERIFY2(shortcut::ParseKey(shown.toStdString(), why), why.c_str());
    }

    void keyCaptureLetsTabMoveOn()
    {
        QWidget window;
        auto *field = new KeyCaptureEdit(&window);
        // Created after the capture field in the same window, so it is next in Qt's default tab
        // order.
        auto *next = new QLineEdit(&window);
        window.show();
        field->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(field, Qt::Key_Tab);
        QVERIFY(next->hasFocus());
        // Tab moved the focus without being taken as a key, so the field is still empty.
        QVERIFY(field->text().isEmpty());
    }
};

// Supplies main, which creates the application object and runs the test slots. The moc include
// after it is needed because a class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(SettingsTest)
#include "settings_test.moc"

// The message dialog: what each operation shows, code entry rules, the typed code, and
// that a request while it is open is dropped.
#include "UiTestKit.h"

#include <QtTest>

// Checks the modal message dialog by arming a watcher from UiTestKit before each blocking call;
// the watcher reads or drives the dialog once it is open and then closes it, which lets the call
// return. Each test builds its own dialog over the shared owner widget in the language held by the
// language field. The title test changes that field for each row and sets it back to 1 at its end.
// Results are read after the call returns, through the Shown record, the return value, Tag and
// TypedCode.
class MessageDialogTest : public QObject {
    Q_OBJECT
    int language = 1;
    // Parent for every dialog; as a member it lives longer than each dialog built on the stack.
    QWidget owner;

  private slots:
    // Loads the images the dialog draws with; these tests never call MakeMain, which would load
    // them otherwise.
    void initTestCase() { LoadArtwork(); }

    void operationsShowTheirParts() {
        MessageDialog dlg(&owner, language);
        uitest::Shown s;

        // The watcher has to be armed before the call, because ShowMessageBox does not return
        // until the dialog has been closed.
        uitest::ConfirmNext(&s);
        dlg.ShowMessageBox("Warning", "Currently\r\nthis Lamp");
        QCOMPARE(s.title, QString("Warning"));
        QCOMPARE(s.text, QString("Currently\nthis Lamp"));
        QVERIFY(!s.edit && !s.cancel && s.okEnabled);
        QCOMPARE(dlg.okButton->x(), 97);

        uitest::ConfirmNext(&s);
        dlg.ShowError("PIN-code Error");
        QCOMPARE(s.title, QString("Error"));
        QVERIFY(!s.edit && !s.cancel);

        uitest::ConfirmNext(&s);
        QVERIFY(dlg.AskConfirm("Restore?"));
        QCOMPARE(s.title, QString("WARNING"));
        QVERIFY(s.cancel && !s.edit && s.okEnabled);
        QCOMPARE(dlg.okButton->x(), 180);
        QCOMPARE(dlg.cancelButton->text(), QString("Cancel"));

        // Closing with Cancel makes AskConfirm answer false, and Tag afterwards reads 0.
        uitest::OnNextDialog(
            [](MessageDialog* d) { QTest::mouseClick(d->cancelButton, Qt::LeftButton); });
        QVERIFY(!dlg.AskConfirm("Restore?"));
        QCOMPARE(dlg.Tag(), 0);
    }

    // Modes 0 to 3 pick the title for a new, repeated, first or second code; the row with language
    // 0 checks the other language.
    void codeTitlesFollowTheModeAndLanguage_data() {
        QTest::addColumn<int>("lang");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("title");
        QTest::newRow("new") << 1 << 0 << "Enter new PIN-code";
        QTest::newRow("repeat") << 1 << 1 << "Repeat new PIN-code";
        QTest::newRow("first") << 1 << 2 << "Enter PIN-code 1";
        QTest::newRow("second") << 1 << 3 << "Enter PIN-code 2";
        QTest::newRow("first ru") << 0 << 2 << "Введите ПИН 1";
    }
    void codeTitlesFollowTheModeAndLanguage() {
        QFETCH(int, lang);
        QFETCH(int, mode);
        QFETCH(QString, title);
        language = lang;
        MessageDialog dlg(&owner, language);
        uitest::Shown s;
        // Read runs before "1" is typed, so the Shown record sees an empty edit and a disabled OK.
        uitest::TypeCodeNext("1", &s);
        QVERIFY(dlg.AskCode(mode));
        QCOMPARE(s.title, title);
        QVERIFY(s.edit && s.cancel && s.text.isEmpty());
        QVERIFY(!s.okEnabled); // nothing typed yet
        // The Cancel label is text 7 of the row's language.
        QCOMPARE(dlg.cancelButton->text(), MessageDialog::Text(lang, 7));
        // Sets the language back so that the tests after this one build dialogs in language 1.
        language = 1;
    }

    void typedCodeTakesTheLowByteOfEachCharacter() {
        MessageDialog dlg(&owner, language);
        // 17 keystrokes: the edit keeps 16.
        uitest::TypeCodeNext(QString("abcdefghijklmnopq"));
        // The 17th character is dropped, so all 16 bytes of TypedCode are letters and none is
        // zero.
        QVERIFY(dlg.AskCode(2));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(dlg.TypedCode().data()), 16),
                 QByteArray("abcdefghijklmnop"));

        // Cyrillic "Ж" is U+0416: only 0x16 reaches the code; the rest is zero-filled.
        uitest::OnNextDialog([](MessageDialog* d) {
            // A key event that carries only text puts the Cyrillic character into the edit without
            // a matching key.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8("Ж"));
            QApplication::sendEvent(d->codeEdit, &press);
            QTest::keyClicks(d->codeEdit, "1");
            QTest::mouseClick(d->okButton, Qt::LeftButton);
        });
        QVERIFY(dlg.AskCode(2));
        // The array starts all zero, so bytes 2 to 15 must be zero as well.
        std::array<uint8_t, 16> want{};
        want[0] = 0x16;
        want[1] = '1';
        QVERIFY(dlg.TypedCode() == want);

        // Cancel keeps the last code and answers false.
        uitest::OnNextDialog([](MessageDialog* d) {
            QTest::keyClicks(d->codeEdit, "zz");
            QTest::mouseClick(d->cancelButton, Qt::LeftButton);
        });
        // The "zz" typed before Cancel is thrown away and the code from the earlier confirm stays.
        QVERIFY(!dlg.AskCode(2));
        QVERIFY(dlg.TypedCode() == want);
    }

    void emptyCodeCannotBeConfirmed() {
        MessageDialog dlg(&owner, language);
        bool okWhileEmpty = true, enterClosed = false;
        uitest::OnNextDialog([&](MessageDialog* d) {
            okWhileEmpty = d->okButton->isEnabled();
            // While OK is disabled, Return does not close the dialog, so isVisible is still true
            // here.
            QTest::keyClick(d->codeEdit, Qt::Key_Return); // refused: OK is disabled
            enterClosed = !d->isVisible();
            QTest::keyClicks(d->codeEdit, "7");
            QVERIFY(d->okButton->isEnabled());
            QTest::keyClick(d->codeEdit, Qt::Key_Backspace);
            QVERIFY(!d->okButton->isEnabled());
            QTest::keyClicks(d->codeEdit, "42");
            QTest::keyClick(d->codeEdit, Qt::Key_Return); // now it confirms
        });
        QVERIFY(dlg.AskCode(0));
        QVERIFY(!okWhileEmpty);
        QVERIFY(!enterClosed);
        // Only "42" counts, because the "7" was erased with Backspace.
        QCOMPARE(dlg.TypedCode()[0], uint8_t('4'));
        QCOMPARE(dlg.TypedCode()[1], uint8_t('2'));
    }

    // A title that contains "PIN" still gives a plain message box: no code edit, OK enabled, and
    // closed after the confirm.
    void messageWhoseTitleMentionsPinStaysConfirmable() {
        MessageDialog dlg(&owner, language);
        uitest::Shown s;
        uitest::ConfirmNext(&s);
        dlg.ShowMessageBox("PIN-code changed", "ok");
        QVERIFY(s.okEnabled);
        QVERIFY(!s.edit);
        QVERIFY(!dlg.isVisible());
    }

    // Both nested calls come from inside the watcher while the first dialog is still open. Neither
    // call replaces its title, and AskCode answers false.
    void requestsWhileOpenAreDropped() {
        MessageDialog dlg(&owner, language);
        QString titleAfterNested;
        bool nestedCode = true;
        uitest::OnNextDialog([&](MessageDialog* d) {
            d->ShowError("second"); // returns at once, shows nothing new
            nestedCode = d->AskCode(2);
            titleAfterNested = d->titleLabel->text();
            QTest::mouseClick(d->okButton, Qt::LeftButton);
        });
        dlg.ShowMessageBox("first", "text");
        QCOMPARE(titleAfterNested, QString("first"));
        QVERIFY(!nestedCode); // the running dialog's Tag, still 0
    }
};

QTEST_MAIN(MessageDialogTest)
#include "MessageDialogTest.moc"

/*
 * Checks the language store and the private INI helpers against real files in a fresh temporary
 * folder for each test. init points both the user and the system settings paths there, so
 * default-built stores and LoadEffectiveConstants stay inside it. The data-driven cases fix how a
 * stored Language value turns into a value and an index, and that a rewrite changes only the
 * Language line, byte for byte. Other cases check that protocol constants survive language
 * switches, that user constants override the shipped ones key by key, that write failures are
 * reported, and that the file ends up with mode 0600.
 */
#include "platform/LanguageStore.h"
#include "platform/PrivateIni.h"
#include "platform/UserConstants.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using platform::LanguageStore;

namespace {

// Makes any missing parent folders first, so paths under user/ work. It succeeds only if the whole
// text was written. Truncate makes a rewrite replace a longer old file instead of leaving its tail
// behind.
bool WriteFile(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

// Keeps only the permission bits, so 0100600 becomes 0600 and compares directly with mode_t(0600).
// A failed stat gives 0, which no expected mode matches.
mode_t ModeOf(const QString& path) {
    struct stat st {};
    return ::stat(path.toLocal8Bit().constData(), &st) == 0 ? st.st_mode & 0777 : 0;
}

// A missing or unreadable file gives an empty array, so a comparison with expected content fails
// instead of aborting.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Turns any byte container, such as the UserCode bytes, into a std::string so it can be compared
// with a QByteArray's toStdString().
std::string Text(const auto& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// 16 printable characters that a naive INI writer would quote, escape, split or cut.
const QByteArray TrickyCode = "a,b;c\"d\\e=f#g'hi";

} // namespace

class SettingsStoreTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void storedValueSelectsTheLanguage_data();
    void storedValueSelectsTheLanguage();
    void choiceSurvivesInTheUserSettings();
    void switchingLanguageKeepsTheUserConstants();
    void unwritableStoreSaysSoAndKeepsTheValue();
    void userConstantsOverrideTheShippedOnes();
    void rewritingKeepsEveryOtherLine_data();
    void rewritingKeepsEveryOtherLine();
    void theFileIsReadableByItsOwnerOnly();

  private:
    // Replaced in init before every test function and every data row, which deletes the previous
    // folder, so no case sees another case's files.
    std::unique_ptr<QTemporaryDir> dir_;
};

void SettingsStoreTest::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    // The user's settings and the machine-wide fallback both inside the temporary folder.
    QSettings::setPath(platform::PlainIniFormat(), QSettings::UserScope, dir_->filePath("user"));
    QSettings::setPath(platform::PlainIniFormat(), QSettings::SystemScope,
                       dir_->filePath("system"));
}

// Only Language=1049 read from [General], or from before any section, gives index 0. Every other
// case gives index 1 with an empty error: other codes, zero, text, a wrong section, a missing key
// or a missing file.
void SettingsStoreTest::storedValueSelectsTheLanguage_data() {
    QTest::addColumn<QByteArray>("file"); // null: no file at all
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("index");
    QTest::newRow("Russian") << QByteArray("[General]\nLanguage=1049\n") << 1049 << 0;
    QTest::newRow("English") << QByteArray("[General]\nLanguage=1033\n") << 1033 << 1;
    QTest::newRow("zero") << QByteArray("[General]\nLanguage=0\n") << 0 << 1;
    QTest::newRow("other code") << QByteArray("[General]\nLanguage=1031\n") << 1031 << 1;
    // Text reads as 0, the same as a missing value, and does not count as an error.
    QTest::newRow("not a number") << QByteArray("[General]\nLanguage=ru\n") << 0 << 1;
    QTest::newRow("blanks around") << QByteArray("[General]\n Language = 1049 \n") << 1049 << 0;
    QTest::newRow("before any section") << QByteArray("Language=1049\n") << 1049 << 0;
    QTest::newRow("other section") << QByteArray("[Map]\nLanguage=1049\n") << 0 << 1;
    QTest::newRow("no value") << QByteArray("[General]\n") << 0 << 1;
    // A null QByteArray, unlike an empty one, tells the test to write no file at all.
    QTest::newRow("no file") << QByteArray() << 0 << 1;
}

void SettingsStoreTest::storedValueSelectsTheLanguage() {
    QFETCH(QByteArray, file);
    QFETCH(int, value);
    QFETCH(int, index);
    const QString path = dir_->filePath("lang.ini");
    // Only the writing is conditional, so in the no-file row the store is built on a path that
    // does not exist.
    if (!file.isNull()) QVERIFY(WriteFile(path, file));
    LanguageStore store(path);
    QString error;
    QCOMPARE(store.ReadLangKey(&error), value);
    QCOMPARE(store.LanguageIndex(), index);
    QVERIFY(error.isEmpty());
}

// The first store is scoped so that it is gone before the file is checked. Each later
// LanguageStore() is a new default store, so its value can only come from the file on disk.
void SettingsStoreTest::choiceSurvivesInTheUserSettings() {
    {
        LanguageStore store;
        QCOMPARE(store.Location(), platform::UserSettingsPath());
        QVERIFY(store.Location().startsWith(dir_->filePath("user")));
        QCOMPARE(store.LanguageIndex(), 1); // nothing stored yet
        QVERIFY(store.SetLangKey(LanguageStore::Russian));
    }
    QVERIFY(QFile::exists(platform::UserSettingsPath()));
    LanguageStore again;
    QCOMPARE(again.ReadLangKey(), LanguageStore::Russian);
    QCOMPARE(again.LanguageIndex(), 0);
    QVERIFY(again.SetLangKey(LanguageStore::English));
    QCOMPARE(LanguageStore().ReadLangKey(), LanguageStore::English);
    QCOMPARE(LanguageStore().LanguageIndex(), 1);
}

void SettingsStoreTest::switchingLanguageKeepsTheUserConstants() {
    const QString path = platform::UserSettingsPath();
    // Like TrickyCode, the host holds '?', '=', ',' and ';', which must come back unchanged after
    // two rewrites by separate stores.
    const QByteArray host = "maps.example.org/?a=1,2;b";
    QVERIFY(WriteFile(path, "; my own codes\n[Protocol]\nUserCode=" + TrickyCode +
                                "\n[Map]\nHost=" + host + "\n"));
    QVERIFY(LanguageStore().SetLangKey(LanguageStore::Russian));
    QVERIFY(LanguageStore().SetLangKey(LanguageStore::English));

    ProtocolConstants c;
    std::string error;
    QVERIFY2(platform::LoadUserConstants(path.toStdString(), c, error), error.c_str());
    QVERIFY(Text(c.UserCode) == TrickyCode.toStdString());
    QVERIFY(c.MapHost == host.toStdString());
    QCOMPARE(LanguageStore().ReadLangKey(), LanguageStore::English);
}

// Because blocker is a regular file, blocker/ can never be made. SetLangKey must fail with an
// error that names the file, and reading it back gives 0 and index 1, as if nothing were stored.
void SettingsStoreTest::unwritableStoreSaysSoAndKeepsTheValue() {
    // Below a plain file no folder can be made, whoever runs the test.
    QVERIFY(WriteFile(dir_->filePath("blocker"), "x"));
    LanguageStore nowhere(dir_->filePath("blocker/RirivuDoroz.ini"));
    QString error;
    QVERIFY(!nowhere.SetLangKey(LanguageStore::Russian, &error));
    QVERIFY(error.contains("RirivuDoroz.ini"));
    QCOMPARE(nowhere.ReadLangKey(), 0);
    QCOMPARE(nowhere.LanguageIndex(), 1);
}

// Compares LoadEffectiveConstants with LoadDefaultConstants for three states of the user file:
// absent, overriding UserCode only, and holding a Firmware/Key value that must be rejected.
void SettingsStoreTest::userConstantsOverrideTheShippedOnes() {
    ProtocolConstants shipped;
    std::string error;
    QVERIFY2(LoadDefaultConstants(shipped, error), error.c_str());

    // No user file: exactly the shipped values.
    ProtocolConstants c;
    QVERIFY2(platform::LoadEffectiveConstants(c, error), error.c_str());
    QVERIFY(c.UserCode == shipped.UserCode && c.FirmwareKey == shipped.FirmwareKey &&
            c.MapHost == shipped.MapHost);

    // One key overridden, the rest kept; the language value beside it is ignored.
    QVERIFY(WriteFile(platform::UserSettingsPath(),
                      "[General]\nLanguage=1049\n[Protocol]\nUserCode=" + TrickyCode + "\n"));
    QVERIFY2(platform::LoadEffectiveConstants(c, error), error.c_str());
    QVERIFY(Text(c.UserCode) == TrickyCode.toStdString());
    QVERIFY(c.ServiceCode == shipped.ServiceCode && c.FirmwareKey == shipped.FirmwareKey &&
            c.FirmwareIv == shipped.FirmwareIv && c.FrameCheck == shipped.FrameCheck);

    // A malformed override fails, names the key and changes nothing.
    QVERIFY(WriteFile(platform::UserSettingsPath(), "[Firmware]\nKey=00\n"));
    // c is copied first, so the check can show that a failed load leaves the earlier override,
    // TrickyCode included, in place.
    ProtocolConstants before = c;
    error.clear();
    QVERIFY(!platform::LoadEffectiveConstants(c, error));
    QVERIFY(error.find("Firmware/Key") != std::string::npos);
    QVERIFY(c.UserCode == before.UserCode && c.FirmwareKey == before.FirmwareKey);
}

// Each after is the exact file expected once SetLangKey(Russian) has run. The new line is always
// written as Language=1049 with no blanks.
void SettingsStoreTest::rewritingKeepsEveryOtherLine_data() {
    QTest::addColumn<QByteArray>("before"); // null: no file
    QTest::addColumn<QByteArray>("after");  // with Language=1049
    QTest::newRow("no file") << QByteArray() << QByteArray("[General]\nLanguage=1049\n");
    QTest::newRow("value replaced, comment kept")
        << QByteArray("[General]\n; chosen by hand\nLanguage = 1033 \n[Map]\nHost=h\n")
        << QByteArray("[General]\n; chosen by hand\nLanguage=1049\n[Map]\nHost=h\n");
    // A key above the first section is replaced where it stands, and no [General] is added.
    QTest::newRow("before any section") << QByteArray("# mine\nLanguage=1033\n[Protocol]\n")
                                        << QByteArray("# mine\nLanguage=1049\n[Protocol]\n");
    // A missing key goes after the section's last key line, ahead of the blank line and the
    // comment that follow it.
    QTest::newRow("added to its section")
        << QByteArray("[General]\nOther=1\n\n; codes\n[Protocol]\nUserCode=" + TrickyCode + "\n")
        << QByteArray("[General]\nOther=1\nLanguage=1049\n\n; codes\n[Protocol]\nUserCode=" +
                      TrickyCode + "\n");
    // Without any [General], the section is put first with a blank line after it, and Language
    // under [Map] is left alone.
    QTest::newRow("section added first")
        << QByteArray("; my codes\n[Map]\nLanguage=5\n")
        << QByteArray("[General]\nLanguage=1049\n\n; my codes\n[Map]\nLanguage=5\n");
    // Every Language line in every [General] is replaced, not only the first.
    QTest::newRow("repeated key and section")
        << QByteArray("[General]\nLanguage=2\n[Radio]\nPacing=fast\n[General]\nLanguage=2\n")
        << QByteArray("[General]\nLanguage=1049\n[Radio]\nPacing=fast\n[General]\nLanguage=1049\n");
    // [GEneral] does not count as [General], so the key is added to the exact-case section.
    QTest::newRow("section names match exactly")
        << QByteArray("[General]\n\n[GEneral]\nLanguage=1\n")
        << QByteArray("[General]\nLanguage=1049\n\n[GEneral]\nLanguage=1\n");
    // CRLF line ends are kept on every line, including the rewritten one.
    QTest::newRow("windows line ends") << QByteArray("[General]\r\n;c\r\nLanguage=1\r\n")
                                       << QByteArray("[General]\r\n;c\r\nLanguage=1049\r\n");
}

void SettingsStoreTest::rewritingKeepsEveryOtherLine() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    const QString path = dir_->filePath("keep.ini");
    if (!before.isNull()) QVERIFY(WriteFile(path, before));
    LanguageStore store(path);
    QVERIFY(store.SetLangKey(LanguageStore::Russian));
    // Byte-for-byte equality, then a read back as Russian, so the inserted line is also one the
    // reader accepts.
    QCOMPARE(ReadAll(path), after);
    QCOMPARE(store.ReadLangKey(), LanguageStore::Russian);
}

void SettingsStoreTest::theFileIsReadableByItsOwnerOnly() {
    // Made by the program: 0600 from the start.
    QVERIFY(LanguageStore().SetLangKey(LanguageStore::Russian));
    // This is the default store's file under dir_/user, created by the SetLangKey call above.
    QCOMPARE(ModeOf(platform::UserSettingsPath()), mode_t(0600));
    // Made by hand with codes in it and left open: closed on the next write.
    const QString path = dir_->filePath("open.ini");
    QVERIFY(WriteFile(path, "[Protocol]\nUserCode=" + TrickyCode + "\n"));
    // Leaves the file at 0644: owner read and write, group and others read only.
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ReadGroup | QFileDevice::ReadOther));
    // Writing through a store tightens an existing file to 0600, not only a new one.
    QVERIFY(LanguageStore(path).SetLangKey(LanguageStore::English));
    QCOMPARE(ModeOf(path), mode_t(0600));
    // A value with a line break would add a line of its own: refused, file unchanged.
    const QByteArray kept = ReadAll(path);
    QString error;
    // Calls the INI helper directly with a value containing a line break, which must be refused
    // with an error and leave every byte as it was.
    QVERIFY(!platform::SetPrivateIniValue(path, "General", "Language", "1\n[Protocol]", &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(ReadAll(path), kept);
}

QTEST_GUILESS_MAIN(SettingsStoreTest)
#include "SettingsStoreTest.moc"

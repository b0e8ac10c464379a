#pragma once
// The interface language, remembered per user as the value "Language": 1049 selects
// Russian, anything else (1033, 0, missing) English. On Windows it lives in the registry
// (HKEY_CURRENT_USER\Software\Tessaworks\RirivuDoroz, falling back to the machine-wide
// key for reading); elsewhere in the user's INI file, which it shares with the user's
// overrides of the protocol constants (see UserConstants.h).

#include <QSettings>
#include <QString>

#include <memory>

namespace platform {

class LanguageStore {
  public:
    static constexpr int Russian = 1049;
    static constexpr int English = 1033;

    LanguageStore();                                // the user's settings
    explicit LanguageStore(const QString& iniPath); // one given INI file

    // The stored value, 0 when there is none or it is not a number. On a store that
    // cannot be read returns 0 and sets `error` (a text for the user).
    int ReadLangKey(QString* error = nullptr) const;
    // Writes the value; on failure the stored value is unchanged and `error` says why.
    bool SetLangKey(int value, QString* error = nullptr);

    // 0 = Russian, 1 = English, as the screens index their texts.
    static int LanguageIndexOf(int value) { return value == Russian ? 0 : 1; }
    int LanguageIndex(QString* error = nullptr) const {
        return LanguageIndexOf(ReadLangKey(error));
    }

    QString Location() const;

  private:
    // A fresh view per call: nothing cached survives a failed write or another writer.
    std::unique_ptr<QSettings> Open() const;

    QString iniPath_; // empty: the user's settings
};

// The INI format of the user's settings file. Unlike QSettings' own INI format it keeps
// values byte for byte as written (no quoting, escapes, comma lists or ';' comments), so
// that a constant such as an access code survives the file being rewritten when the
// language changes, and the file stays readable by LoadConstants.
QSettings::Format PlainIniFormat();

// The user's settings file: <config dir>/Tessaworks/RirivuDoroz.ini.
QString UserSettingsPath();

} // namespace platform

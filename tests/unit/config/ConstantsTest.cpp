/*
 * Checks LoadConstants, OverlayConstants and FindConstantsFile against the shipped configuration
 * named by DOROZ_TEST_CONFIG. Every expected value is read back out of that file's text by small
 * string helpers, never typed in. Broken inputs are made by editing that text and writing it to a
 * TempFile. A failed load must name the file and the "Section/Key" at fault and leave the keys it
 * was given unchanged, while an overlay replaces only the keys it carries. Two tests change
 * DOROZ_CONFIG or DOROZ_PACING and put back what they found, so later tests see the same
 * environment.
 */
#include "core/config/Constants.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace {

// The shipped file's text; the tests take every value from it, never from a literal.
std::string ShippedText() {
    // Copies the whole file in one step through its stream buffer, so every line reaches the
    // helpers below as written.
    std::ifstream in(DOROZ_TEST_CONFIG);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The value of `key` on its own "key=value" line of `text` (first match), trimmed.
std::string ValueOf(const std::string& text, const std::string& key) {
    // Section headers play no part in the search, so a key that appears in two sections yields the
    // first one's value.
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // Lines without '=' are headers or blanks and are skipped; only the first '=' splits, so a
        // value may itself contain '='.
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string k = line.substr(0, eq), v = line.substr(eq + 1);
        // Strips spaces, tabs and carriage returns at both ends, so "Host = x\r" gives key "Host"
        // and value "x".
        auto trim = [](std::string s) {
            s.erase(0, s.find_first_not_of(" \t\r"));
            s.erase(s.find_last_not_of(" \t\r") + 1);
            return s;
        };
        // Keys compare exactly, so a key written in another case does not match.
        if (trim(k) == key) return trim(v);
    }
    // No matching line gives an empty string.
    return {};
}

// `text` without the line that sets `key`.
std::string Without(const std::string& text, const std::string& key) {
    std::istringstream in(text);
    std::string out;
    // rfind(..., 0) only tests whether the line begins with the key, so "Key" drops "Key=..." and
    // "Key =..." but keeps "Keyboard=..." and any indented line; every kept line gets a newline,
    // even a last line that had none.
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key + "=", 0) != 0 && line.rfind(key + " =", 0) != 0) out += line + "\n";
    return out;
}

// Replaces only the first occurrence of `from`; text without it comes back as it was.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Two lower-case hex digits per byte, e.g. {0x0A, 0xFF} gives "0aff"; b holds the two digits plus
// snprintf's terminator.
std::string Hex(const uint8_t* p, size_t n) {
    std::string s;
    char b[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02x", p[i]);
        s += b;
    }
    return s;
}

// Lower-cases ASCII letters only, so the file may write its hex digits in either case and still
// match Hex's output.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// A uniquely named file under /tmp holding `text`, deleted when the object goes out of scope.
// mkstemp creates the file and fills in the X's; the descriptor is closed at once and the text
// written through an ofstream in binary mode, so the bytes arrive unaltered.
class TempFile {
  public:
    explicit TempFile(const std::string& text) {
        char name[] = "/tmp/doroz-constants-XXXXXX";
        const int fd = mkstemp(name);
        // A failed mkstemp is recorded, but the constructor still goes on to write.
        EXPECT_GE(fd, 0);
        close(fd);
        path_ = name;
        std::ofstream(path_, std::ios::binary) << text;
    }
    ~TempFile() { std::filesystem::remove_all(path_); }
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

// Each loaded field must equal the text the file gives for its key: the three codes as characters,
// the binary keys as hex and MapHost as a string.
TEST(Constants, ShippedFileLoadsWhatItSays) {
    const std::string text = ShippedText();
    ProtocolConstants c;
    std::string error;
    ASSERT_TRUE(LoadConstants(DOROZ_TEST_CONFIG, c, error)) << error;
    EXPECT_EQ(std::string(c.UserCode.begin(), c.UserCode.end()), ValueOf(text, "UserCode"));
    EXPECT_EQ(std::string(c.ServiceCode.begin(), c.ServiceCode.end()),
              ValueOf(text, "ServiceCode"));
    EXPECT_EQ(std::string(c.CodeChangeConstant.begin(), c.CodeChangeConstant.end()),
              ValueOf(text, "CodeChangeConstant"));
    // Key, Iv and FrameCheck are 32, 16 and 4 bytes, so the file must give 64, 32 and 8 hex
    // digits; Lower lets upper-case digits in the file match.
    EXPECT_EQ(Hex(c.FirmwareKey.data(), 32), Lower(ValueOf(text, "Key")));
    EXPECT_EQ(Hex(c.FirmwareIv.data(), 16), Lower(ValueOf(text, "Iv")));
    EXPECT_EQ(Hex(c.FrameCheck.data(), 4), Lower(ValueOf(text, "FrameCheck")));
    EXPECT_EQ(c.MapHost, ValueOf(text, "Host"));
}

// A broken shipped file must stop the program, never leave zero keys behind.
TEST(Constants, ABrokenFileNamesTheFileAndTheKeyNotTheValueAndChangesNothing) {
    // The real user code is kept so that each error can be checked for not quoting it.
    const std::string text = ShippedText();
    const std::string userCode = ValueOf(text, "UserCode");
    // Each row is a file text and the "Section/Key" its error must name. Both the empty and the
    // garbled file name Protocol/UserCode, and a misspelt [Firmware] header names Firmware/Key.
    struct Case {
        const char* name;
        std::string file;
        const char* key; // named in the error
    } cases[] = {
        {"empty", "", "Protocol/UserCode"},
        {"garbled", std::string("\x7f\x45\x4c\x46\x00\x01 ;;[[==\n\xff\xfe") + "\n",
         "Protocol/UserCode"},
        {"no service code", Without(text, "ServiceCode"), "Protocol/ServiceCode"},
        {"no code change constant", Without(text, "CodeChangeConstant"),
         "Protocol/CodeChangeConstant"},
        {"no key", Without(text, "Key"), "Firmware/Key"},
        {"no iv", Without(text, "Iv"), "Firmware/Iv"},
        {"no frame check", Without(text, "FrameCheck"), "Firmware/FrameCheck"},
        {"no map host", Without(text, "Host"), "Map/Host"},
        {"no pacing", Without(text, "Pacing"), "Radio/Pacing"},
        {"misspelt section", Replace(text, "[Firmware]", "[Firmwar]"), "Firmware/Key"},
        {"misspelt key", Replace(text, "UserCode=", "UserCod="), "Protocol/UserCode"},
        {"short code", Replace(text, "UserCode=" + userCode, "UserCode=abc"), "Protocol/UserCode"},
        {"key not hex", Replace(text, "Key=", "Key=zz"), "Firmware/Key"},
        {"empty host", Replace(text, "Host=" + ValueOf(text, "Host"), "Host="), "Map/Host"},
    };
    // One good load gives the keys every case is loaded over, so an unchanged result shows that
    // the failed load wrote nothing into them.
    ProtocolConstants good;
    std::string error;
    ASSERT_TRUE(LoadConstants(DOROZ_TEST_CONFIG, good, error)) << error;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFile file(c.file);
        // A fresh copy of the good keys per case, so a load that wrote part of a file would show
        // in UserCode or FirmwareKey.
        ProtocolConstants k = good;
        error.clear();
        EXPECT_FALSE(LoadConstants(file.Path(), k, error));
        // The error must name the key and the file's path, but quote neither the real user code
        // nor the rejected short value "abc".
        EXPECT_NE(error.find(c.key), std::string::npos) << error;
        EXPECT_NE(error.find(file.Path()), std::string::npos) << error;
        EXPECT_EQ(error.find(userCode), std::string::npos);
        EXPECT_EQ(error.find("abc"), std::string::npos);
        EXPECT_EQ(k.UserCode, good.UserCode);
        EXPECT_EQ(k.FirmwareKey, good.FirmwareKey);
    }
}

TEST(Constants, AFolderOrNoFileIsRefused) {
    // A folder with an .ini name, so the refusal must come from what the path is and not from its
    // extension.
    const std::string dir = std::filesystem::temp_directory_path() / "doroz-constants-dir.ini";
    std::filesystem::create_directories(dir);
    ProtocolConstants c;
    std::string error;
    EXPECT_FALSE(LoadConstants(dir, c, error));
    EXPECT_NE(error.find("folder"), std::string::npos) << error;
    // Unlike a missing file, a folder is an error for the overlay too.
    EXPECT_FALSE(OverlayConstants(dir, c, error));
    std::filesystem::remove_all(dir);
    // A missing file fails, and its path appears in the error.
    EXPECT_FALSE(LoadConstants("/nonexistent/doroz.ini", c, error));
    EXPECT_NE(error.find("/nonexistent/doroz.ini"), std::string::npos) << error;
}

TEST(Constants, AnOverlayReplacesSomeKeysAndKeepsTheRest) {
    ProtocolConstants c;
    std::string error;
    // The overlay starts from a full load, and shipped is kept to compare the keys it must not
    // touch.
    ASSERT_TRUE(LoadConstants(DOROZ_TEST_CONFIG, c, error));
    const ProtocolConstants shipped = c;
    // The override sets only UserCode, with spaces around the '='.
    const TempFile file("[Protocol]\nUserCode = 0000111122223333\n");
    ASSERT_TRUE(OverlayConstants(file.Path(), c, error)) << error;
    EXPECT_EQ(std::string(c.UserCode.begin(), c.UserCode.end()), "0000111122223333");
    EXPECT_EQ(c.FirmwareKey, shipped.FirmwareKey);
    EXPECT_EQ(c.ServiceCode, shipped.ServiceCode);
    // No user file is no error and changes nothing.
    ASSERT_TRUE(OverlayConstants("/nonexistent/user.ini", c, error));
    // A malformed override fails and changes nothing.
    const TempFile bad("[Firmware]\nIv=00\n");
    // Iv=00 gives one byte where 16 are needed; the failed overlay must name Firmware/Iv and leave
    // the Iv from before.
    const ProtocolConstants before = c;
    EXPECT_FALSE(OverlayConstants(bad.Path(), c, error));
    EXPECT_NE(error.find("Firmware/Iv"), std::string::npos) << error;
    EXPECT_EQ(c.FirmwareIv, before.FirmwareIv);
}

TEST(Constants, TheFileIsFoundFromTheOptionTheEnvironmentOrBesideTheProgram) {
    // DOROZ_CONFIG is saved and set back at the end, since the test changes the process
    // environment.
    const char* saved = std::getenv("DOROZ_CONFIG");
    const std::string restore = saved ? saved : "";
    std::string error;
    setenv("DOROZ_CONFIG", "/from/env.ini", 1);
    // An explicit option wins over the environment, and the environment is used once the option is
    // empty.
    EXPECT_EQ(FindConstantsFile("/from/option.ini", error), "/from/option.ini");
    EXPECT_EQ(FindConstantsFile("", error), "/from/env.ini");
    unsetenv("DOROZ_CONFIG");
    // The test binaries sit beside the build tree's copy.
    const std::string found = FindConstantsFile("", error);
    // /proc/self/exe resolves to the running test binary, so the expected path is doroz.ini in the
    // same folder.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(found, (exe.parent_path() / "doroz.ini").string()) << error;
    // If the variable was unset at the start it is left unset.
    if (saved) setenv("DOROZ_CONFIG", restore.c_str(), 1);
}

} // namespace

// Pacing is read from [Radio] and overridden by DOROZ_PACING; a bad value in either fails, and the
// error names the source at fault.
TEST(Constants, PacingComesFromTheFileAndTheEnvironmentOverridesIt) {
    const char* saved = std::getenv("DOROZ_PACING");
    const std::string restore = saved ? saved : "";
    // The shipped text without its Pacing line plus a fresh [Radio] header, so each case's
    // appended Pacing line is the only one the loader sees.
    const std::string text = Without(ShippedText(), "Pacing") + "[Radio]\n";
    // "Classic" with a capital must load as Classic, like the lower-case spellings.
    struct Case {
        const char* name;
        const char* pacing; // the file's value
        const char* env;    // DOROZ_PACING, nullptr: unset
        bool ok;
        RadioPacing expected;
    } cases[] = {
        {"file fast", "fast", nullptr, true, RadioPacing::Fast},
        {"file classic", "Classic", nullptr, true, RadioPacing::Classic},
        {"environment over file", "classic", "fast", true, RadioPacing::Fast},
        {"bad file value", "slow", nullptr, false, RadioPacing::Fast},
        {"bad environment value", "fast", "quick", false, RadioPacing::Fast},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sets or clears DOROZ_PACING itself, so no case inherits the previous one's
        // value.
        if (c.env)
            setenv("DOROZ_PACING", c.env, 1);
        else
            unsetenv("DOROZ_PACING");
        const TempFile file(text + "Pacing = " + c.pacing + "\n");
        ProtocolConstants k;
        std::string error;
        EXPECT_EQ(LoadConstants(file.Path(), k, error), c.ok) << error;
        // The failing rows expect Fast as well, which holds only while a default ProtocolConstants
        // carries Fast and a failed load leaves Pacing as it was.
        EXPECT_EQ(k.Pacing, c.expected);
        if (!c.ok) {
            // A bad environment value must name the variable, and a bad file value must name
            // Radio/Pacing.
            const char* key = c.env ? "DOROZ_PACING" : "Radio/Pacing";
            EXPECT_NE(error.find(key), std::string::npos) << error;
        }
    }
    // Restores DOROZ_PACING as found: set back to its old value, or removed.
    if (saved)
        setenv("DOROZ_PACING", restore.c_str(), 1);
    else
        unsetenv("DOROZ_PACING");
}

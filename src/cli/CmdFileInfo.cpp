// file-info: what a settings or curve file holds, without a lamp.

#include "cli/Cli.h"
#include "cli/SettingsFileText.h"
#include "core/files/FileInfo.h"
#include "core/files/SettingsFile.h"
#include "platform/BinaryFile.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <ostream>

namespace {

// Far above any settings or curve file; a larger file is refused before it is read.
constexpr qint64 kMaxFileBytes = 64 * 1024;

// Returns 2 for a usage error, 1 when the file cannot be read or decoded, and 0 otherwise. With
// --json nothing is printed until the end, where one compact JSON object holds the path and every
// field.
int FileInfo(CliContext& ctx) {
    std::string path;
    bool json = false;
    for (const std::string& a : ctx.Args) {
        if (a == "--json") {
            json = true;
        } else if (a.rfind("--", 0) == 0 || !path.empty()) {
            ctx.Err << "file-info: bad argument \"" << a << "\"\n";
            return 2;
        } else {
            path = a;
        }
    }
    if (path.empty()) {
        ctx.Err << "file-info: FILE is required\n";
        return 2;
    }
    std::vector<uint8_t> bytes;
    QString readError;
    // The size cap goes into the read itself, so a file over kMaxFileBytes fails here and
    // readError carries the message.
    if (!platform::ReadBinaryFile(QString::fromStdString(path), kMaxFileBytes, bytes, readError)) {
        ctx.Err << "file-info: " << readError.toStdString() << "\n";
        return 1;
    }
    const ByteView view(bytes.data(), bytes.size());
    QJsonObject o;
    o["file"] = QString::fromStdString(path);
    // A nonzero settings-file version selects the settings decoder. Every other file, including
    // one the version check does not recognise, goes to the curve-file describer below.
    if (files::SettingsFileVersion(view) != 0) {
        files::SettingsFileContents contents;
        files::FileError error;
        if (!files::DecodeSettingsFile(view, contents, error)) {
            ctx.Err << "file-info: " << path << ": " << FileErrorText(error) << "\n";
            return 1;
        }
        if (json) {
            // The settings JSON is built separately and its keys are copied one by one into o,
            // beside the "file" key set above.
            const QJsonObject s = SettingsFileJson(contents);
            for (auto it = s.begin(); it != s.end(); ++it)
                o[it.key()] = it.value();
        } else {
            ctx.Out << "File: " << path << "\n";
            PrintSettingsFile(ctx.Out, contents);
        }
    } else {
        std::vector<files::FileField> fields;
        std::string error;
        if (!files::DescribeCurveFile(view, fields, error)) {
            ctx.Err << "file-info: " << path << ": " << error << "\n";
            return 1;
        }
        if (!json) ctx.Out << "File: " << path << "\n";
        for (const files::FileField& f : fields) {
            const QString value = QString::fromStdString(f.Value);
            bool isNumber = false;
            // A field becomes a JSON number only when it is marked IsNumber and its text also
            // parses as a double. For example, "12.5" gives 12.5, while "n/a" stays a string even
            // if marked. Plain output prints Value unchanged either way.
            const double number = f.IsNumber ? value.toDouble(&isNumber) : 0;
            if (json)
                o[QString::fromStdString(f.Key)] =
                    isNumber ? QJsonValue(number) : QJsonValue(value);
            else
                ctx.Out << f.Key << ": " << f.Value << "\n";
        }
    }
    // Both file kinds share this single output point, so the JSON is one compact line followed by
    // a newline.
    if (json) ctx.Out << QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString() << "\n";
    return 0;
}

} // namespace

DOROZ_CLI_COMMAND("file-info", "file-info FILE [--json]", FileInfo);

/*
 * Turns XML, YAML or CSV files into document values and writes values out as JSON files. The
 * path's extension picks the converter, which gets the file's whole text once it has passed the
 * UTF-8 check. Failures travel as text: the read and write functions return a description or
 * nothing, and convert_to_json wraps a read error in Converted.
 */
#include "formats/convert.h"

#include "json/reader.h"
#include "json/writer.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace morvane::formats {

QString conversion_extension(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // mid(dot) keeps the dot: "Table.Old.CSV" gives ".csv".
    return dot < 0 ? QString() : name.mid(dot).toLower();
}

bool is_convertible_extension(const QString& extension) {
    return extension == QLatin1String(".xml") || extension == QLatin1String(".yml") ||
           extension == QLatin1String(".yaml") || extension == QLatin1String(".csv");
}

namespace {

std::optional<std::string> read_utf8_file(const QString& path, std::string& out) {
    QFile file(path);
    // Tested before open so that a folder gets this message instead of a general open error.
    if (QFileInfo(path).isDir()) {
        return "cannot read " + path.toStdString() + ": it is a folder";
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return "cannot read " + path.toStdString() + ": " + file.errorString().toStdString();
    }
    const QByteArray bytes = file.readAll();
    // readAll can return partial bytes after a failure, so error() must be asked as well.
    if (file.error() != QFileDevice::NoError) {
        return "cannot read " + path.toStdString() + ": " + file.errorString().toStdString();
    }
    file.close();
    out.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (!json::is_valid_utf8(out)) {
        return "the file is not valid UTF-8 text";
    }
    return std::nullopt;
}

}  // namespace

Converted convert_to_json(const QString& path, const QString& extension) {
    if (!is_convertible_extension(extension)) {
        // The file is not opened on this path, so a missing one gives no error either.
        return Converted::success(json::Value());
    }
    std::string text;
    if (auto error = read_utf8_file(path, text)) {
        return Converted::failure(std::move(*error));
    }
    if (extension == QLatin1String(".xml")) {
        return xml_to_json(text);
    }
    if (extension == QLatin1String(".csv")) {
        return csv_to_json(text);
    }
    // Only .yml and .yaml are left here; an extension added to is_convertible_extension without
    // its own branch would be read as YAML.
    return yaml_to_json(text);
}

Converted convert_to_json(const QString& path) {
    return convert_to_json(path, conversion_extension(path));
}

QString json_path_for(const QString& source_path) {
    const QFileInfo info(source_path);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Length of the folder part. The dot is sought in the name alone, so folder dots do not count:
    // "a.b/data.csv" has base_length 4 and dot 4, giving "a.b/data.json".
    const qsizetype base_length = source_path.size() - name.size();
    const QString stem = dot < 0 ? source_path : source_path.left(base_length + dot);
    return stem + QLatin1String(".json");
}

std::optional<std::string> write_json_file(const QString& path, const json::Value& value) {
    const std::string text = json::write(value, {json::Layout::Beautified});
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return "cannot write " + path.toStdString() + ": " + file.errorString().toStdString();
    }
    const auto size = static_cast<qint64>(text.size());
    if (file.write(text.data(), size) != size) {
        std::string error = "cannot write " + path.toStdString() + ": " + file.errorString().toStdString();
        file.cancelWriting();
        return error;
    }
    if (!file.commit()) {
        return "cannot write " + path.toStdString() + ": " + file.errorString().toStdString();
    }
    return std::nullopt;
}

}  // namespace morvane::formats

/*
 * Works out which schema applies to a document and keeps the user's choices as one map in the
 * settings, from document path to schema path. Changing a choice reads the whole map, alters one
 * entry and writes the map back. Paths are made absolute before they are stored or looked up, so a
 * relative and an absolute spelling meet at the same entry.
 */
#include "validation/schema_choice.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QVariantMap>

namespace morvane {

namespace {

constexpr const char* kKey = "schema/by_document";

QString normalized(const QString& path) {
    return path.isEmpty() ? path : QFileInfo(path).absoluteFilePath();
}

}  // namespace

QString SchemaChoice::chosen_for(const QString& document_path) const {
    if (document_path.isEmpty()) {
        return {};
    }
    return store_.value(kKey).toMap().value(normalized(document_path)).toString();
}

void SchemaChoice::choose(const QString& document_path, const QString& schema_path) {
    if (document_path.isEmpty()) {
        return;
    }
    QVariantMap map = store_.value(kKey).toMap();
    // An empty schema path is stored as an empty string, which chosen_for() returns just as it
    // does for a document with no entry.
    map.insert(normalized(document_path), normalized(schema_path));
    store_.setValue(kKey, map);
}

void SchemaChoice::clear(const QString& document_path) {
    QVariantMap map = store_.value(kKey).toMap();
    // The settings are written only if there was an entry to remove.
    if (map.remove(normalized(document_path)) > 0) {
        store_.setValue(kKey, map);
    }
}

QString SchemaChoice::effective_for(const QString& document_path,
                                    const morvane::json::Value& document) const {
    QString chosen = chosen_for(document_path);
    // A chosen path wins even if its file no longer exists; only the "$schema" route tests for the
    // file.
    return chosen.isEmpty() ? local_schema_named_by(document_path, document) : chosen;
}

QString SchemaChoice::local_schema_named_by(const QString& document_path,
                                            const morvane::json::Value& document) {
    if (!document.is_object()) {
        return {};
    }
    const morvane::json::Value* named = document.as_object().find("$schema");
    if (!named || !named->is_string()) {
        return {};
    }
    const QString text =
        QString::fromUtf8(named->as_string().data(), static_cast<qsizetype>(named->as_string().size()));
    QString path;
    const QUrl url(text);
    if (url.isLocalFile()) {
        path = url.toLocalFile();
    } else if (!url.scheme().isEmpty() && url.scheme().size() > 1) {
        return {};  // http:, https:, urn: ...: nothing is fetched
    } else {
        const QString base =
            document_path.isEmpty() ? QDir::currentPath() : QFileInfo(document_path).absolutePath();
        // absoluteFilePath() leaves an absolute path as it is. For the document "/data/a.json",
        // "b.json" becomes "/data/b.json".
        path = QDir(base).absoluteFilePath(text);
    }
    // A folder or a missing file counts as no schema.
    QFileInfo info(path);
    return info.isFile() ? info.absoluteFilePath() : QString();
}

}  // namespace morvane

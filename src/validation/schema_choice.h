// Which schema validates a document: the schema file the user chose for the document's path
// (remembered in the settings store), else a local file that the document's own "$schema" names,
// else none.
#pragma once

#include "json/value.h"

#include <QSettings>
#include <QString>

namespace morvane {

class SchemaChoice {
public:
    explicit SchemaChoice(QSettings& store) : store_(store) {}

    // The schema file chosen for this document path; empty when none.
    QString chosen_for(const QString& document_path) const;
    void choose(const QString& document_path, const QString& schema_path);
    void clear(const QString& document_path);

    // The chosen schema, or else the existing local file that the document's "$schema" names (a
    // path relative to the document's folder, an absolute path or a "file:" URI). Schemas on the
    // network are never used. Empty when there is none.
    QString effective_for(const QString& document_path, const morvane::json::Value& document) const;
    // The existing local file that the document's "$schema" names; empty when there is none.
    static QString local_schema_named_by(const QString& document_path, const morvane::json::Value& document);

private:
    QSettings& store_;
};

}  // namespace morvane

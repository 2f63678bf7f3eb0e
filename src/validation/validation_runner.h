// Validation of the document against its schema on a worker thread, so that typing never waits for
// it. A request supersedes the ones before it: only the newest request's result is delivered.
#pragma once

#include "json/value.h"
#include "schema/schema.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <memory>

struct SchemaIssue {
    QString pointer;          // JSON Pointer of the value at fault ("" for the whole document)
    QString schema_location;  // schema file URI '#' pointer of the keyword
    QString message;
};

class ValidationRunner : public QObject {
    Q_OBJECT

public:
    explicit ValidationRunner(QObject* parent = nullptr);
    ~ValidationRunner() override;

    // Reads and compiles the schema file and checks it against its meta-schema; false with the reason
    // in *error (the previous schema is kept then).
    bool set_schema_file(const QString& path, const morvane::schema::SchemaOptions& options, QString* error);
    void clear_schema();
    bool has_schema() const { return schema_ != nullptr; }

    // Validates this copy of the document in the background; validated() follows, unless a newer
    // request or clear_schema() comes first.
    void request(morvane::json::Value snapshot);
    bool busy() const { return pending_ != 0; }

signals:
    void validated(const QList<SchemaIssue>& issues);

private:
    std::shared_ptr<const morvane::schema::Schema> schema_;
    quint64 generation_ = 0;
    int pending_ = 0;
    QThreadPool pool_;
};

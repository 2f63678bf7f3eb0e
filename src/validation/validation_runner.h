// Validation of the document against its schema on a worker thread, so that typing never waits for
// it. The worker reads the document (a code editor's text, shared with the editor rather than
// copied, or a value), finds its schema (the file chosen for it, else a local file its "$schema"
// names), validates it and finds where each error's value stands in the text. A request supersedes
// the ones before it: only the newest request's outcome is delivered.
#pragma once

#include "json/value.h"
#include "schema/schema.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <memory>

namespace morvane {

struct SchemaIssue {
    QString pointer;          // JSON Pointer of the value at fault ("" for the whole document)
    QString schema_location;  // schema file URI '#' pointer of the keyword
    QString message;
    // Where the value stands in the text validated: [text_start, text_end) in UTF-16 positions;
    // -1 when the document was validated as a value, or the text has no such value.
    qsizetype text_start = -1;
    qsizetype text_end = -1;
};

struct ValidationRequest {
    // Tells the outcome of this request apart from older ones.
    quint64 revision = 0;
    // The document as a JSON text, unless `value` is set.
    QString text;
    std::shared_ptr<const morvane::json::Value> value;
    // The schema file chosen for the document; empty: the local file its "$schema" names, if any.
    QString schema_path;
    // The document's file, against whose folder a relative "$schema" is resolved.
    QString document_path;
    // `format` asserts the common formats (date-time, email, uri, ...) instead of only annotating.
    bool assert_formats = false;
};

struct ValidationOutcome {
    enum class State {
        NoSchema,       // no schema chosen, and "$schema" names no local file
        Unreadable,     // the text does not read as JSON (the editor says why)
        SchemaProblem,  // the schema cannot be used: `problem` says why
        Checked,        // validated: `issues` (empty when valid)
    };
    quint64 revision = 0;
    State state = State::NoSchema;
    QString schema_path;
    QString problem;
    QList<SchemaIssue> issues;
};

class ValidationRunner : public QObject {
    Q_OBJECT

public:
    explicit ValidationRunner(QObject* parent = nullptr);
    ~ValidationRunner() override;

    // Reads and compiles a schema file and checks it against its meta-schema; null with the reason
    // in *error when it cannot be used.
    static std::shared_ptr<const morvane::schema::Schema> load_schema(const QString& path, QString* error,
                                                                      bool assert_formats = false);

    // Starts validating in the background; finished() follows unless a newer request or cancel()
    // comes first. Requests not started yet are dropped.
    void request(ValidationRequest request);
    // Drops the outcome of any request on its way.
    void cancel();
    bool busy() const { return pending_; }

signals:
    void finished(const ValidationOutcome& outcome);

private:
    ValidationOutcome run(const ValidationRequest& request, const std::atomic<bool>& stop);
    // The compiled schema of a file, reused while the file keeps its size and modification time.
    std::shared_ptr<const morvane::schema::Schema> schema_of(const QString& path, bool assert_formats,
                                                             QString* error);

    struct CachedSchema {
        QDateTime modified;
        qint64 size = -1;
        bool assert_formats = false;
        std::shared_ptr<const morvane::schema::Schema> schema;
        QString error;
    };
    QMutex cache_mutex_;
    QHash<QString, CachedSchema> cache_;
    quint64 generation_ = 0;
    // Set when the request running is superseded: its validation ends early instead of taking the
    // processor time that the next keystrokes need.
    std::shared_ptr<std::atomic<bool>> stop_running_;
    bool pending_ = false;
    QThreadPool pool_;
};

}  // namespace morvane

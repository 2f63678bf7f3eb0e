#include "validation/validation_runner.h"

#include <QMetaObject>

ValidationRunner::ValidationRunner(QObject* parent) : QObject(parent) {
    pool_.setMaxThreadCount(1);
    // Documents nest up to the reader's limit; the validator recurses along them.
    pool_.setStackSize(64u << 20);
}

ValidationRunner::~ValidationRunner() {
    pool_.clear();
    pool_.waitForDone();
}

bool ValidationRunner::set_schema_file(const QString& path, const morvane::schema::SchemaOptions& options,
                                       QString* error) {
    std::string message;
    std::unique_ptr<morvane::schema::Schema> compiled =
        morvane::schema::Schema::load_file(path.toStdString(), options, &message);
    if (compiled) {
        std::vector<morvane::schema::ValidationError> faults;
        if (!compiled->check_against_metaschema(&faults)) {
            message = "the schema is not a valid " +
                      std::string(morvane::schema::draft_name(compiled->draft())) + " schema: " +
                      (faults.empty() ? std::string()
                                      : faults.front().instance_location + ": " + faults.front().message);
            compiled.reset();
        }
    }
    if (!compiled) {
        if (error) {
            *error = QString::fromStdString(message);
        }
        return false;
    }
    schema_ = std::move(compiled);
    ++generation_;
    return true;
}

void ValidationRunner::clear_schema() {
    schema_.reset();
    ++generation_;  // a result on its way is dropped
    pending_ = 0;
}

void ValidationRunner::request(morvane::json::Value snapshot) {
    if (!schema_) {
        return;
    }
    const quint64 generation = ++generation_;
    pool_.clear();  // requests not started yet are superseded
    pending_ = 1;
    auto schema = schema_;
    auto document = std::make_shared<morvane::json::Value>(std::move(snapshot));
    pool_.start([this, schema, document, generation] {
        std::vector<morvane::schema::ValidationError> errors;
        schema->validate(*document, &errors);
        QList<SchemaIssue> issues;
        issues.reserve(static_cast<qsizetype>(errors.size()));
        for (const auto& e : errors) {
            issues.push_back({QString::fromStdString(e.instance_location),
                              QString::fromStdString(e.schema_location), QString::fromStdString(e.message)});
        }
        QMetaObject::invokeMethod(
            this,
            [this, generation, issues] {
                if (generation != generation_) {
                    return;
                }
                pending_ = 0;
                emit validated(issues);
            },
            Qt::QueuedConnection);
    });
}

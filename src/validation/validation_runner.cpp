/*
 * Runs one validation at a time on a pool thread and hands its outcome back to the runner's own
 * thread. request() numbers each job and gives it a stop flag of its own; run() reads the
 * document, finds and loads the schema, validates and locates the errors; a queued call then emits
 * finished() if the number is still the newest. The schema cache is locked because the worker uses
 * it, while generation_ and pending_ have no lock and must stay on the runner's thread.
 */
#include "validation/validation_runner.h"

#include "editor/code_editor.h"
#include "validation/json_locations.h"
#include "validation/schema_choice.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QMutexLocker>

#include <optional>

#include <sys/resource.h>
#include <unistd.h>

namespace morvane {

namespace {

// The worker yields to the GUI thread: a validation running while the user types must not take the
// processor time the keystrokes need.
void lower_this_threads_priority() {
    // Kept per thread because the pool may end an idle thread and start another, which has to be
    // lowered in its turn.
    thread_local bool lowered = false;
    if (!lowered) {
        lowered = true;
        // On Linux a thread id given here changes the nice value of that thread alone, so the GUI
        // thread keeps its own.
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
    }
}

}  // namespace

ValidationRunner::ValidationRunner(QObject* parent) : QObject(parent) {
    // With a single thread, requests wait in the pool's queue behind the running one, where
    // request() can still clear them.
    pool_.setMaxThreadCount(1);
    // Documents nest up to the reader's limit; the validator recurses along them.
    pool_.setStackSize(64u << 20);
}

ValidationRunner::~ValidationRunner() {
    // The job uses this object, so the destructor has to wait for it; raising the flag first keeps
    // that wait short.
    if (stop_running_) {
        stop_running_->store(true);
    }
    pool_.clear();
    pool_.waitForDone();
}

std::shared_ptr<const morvane::schema::Schema> ValidationRunner::load_schema(const QString& path,
                                                                             QString* error,
                                                                             bool assert_formats) {
    std::string message;
    morvane::schema::SchemaOptions options;
    options.assert_formats = assert_formats;
    std::unique_ptr<morvane::schema::Schema> compiled =
        morvane::schema::Schema::load_file(path.toStdString(), options, &message);
    if (compiled) {
        std::vector<morvane::schema::ValidationError> faults;
        // A file can compile and still break the rules of its draft. It is then dropped, so that
        // null is returned, and the message gives the first fault with its location.
        if (!compiled->check_against_metaschema(&faults)) {
            message = "the schema is not a valid " +
                      std::string(morvane::schema::draft_name(compiled->draft())) + " schema: " +
                      (faults.empty() ? std::string()
                                      : faults.front().instance_location + ": " + faults.front().message);
            compiled.reset();
        }
    }
    if (!compiled && error) {
        *error = QString::fromStdString(message);
    }
    return compiled;
}

std::shared_ptr<const morvane::schema::Schema> ValidationRunner::schema_of(const QString& path,
                                                                           bool assert_formats,
                                                                           QString* error) {
    // Size and time are taken before the file is read. If it is saved in between, the entry
    // carries the older stamp and the next lookup loads the file again.
    const QFileInfo info(path);
    const QDateTime modified = info.lastModified();
    const qint64 size = info.size();
    {
        QMutexLocker lock(&cache_mutex_);
        auto it = cache_.constFind(path);
        if (it != cache_.constEnd() && it->modified == modified && it->size == size &&
            it->assert_formats == assert_formats) {
            *error = it->error;
            return it->schema;
        }
    }
    // Compiled without holding the lock. A failure is cached with its message too, so a broken
    // schema is not read again on each change of the document. There is one entry per path, so a
    // request with the other assert_formats replaces it.
    CachedSchema entry{modified, size, assert_formats, load_schema(path, error, assert_formats), QString()};
    entry.error = entry.schema ? QString() : *error;
    QMutexLocker lock(&cache_mutex_);
    cache_.insert(path, entry);
    return entry.schema;
}

ValidationOutcome ValidationRunner::run(const ValidationRequest& request, const std::atomic<bool>& stop) {
    ValidationOutcome outcome;
    outcome.revision = request.revision;
    std::optional<morvane::json::Value> read;
    const morvane::json::Value* document = request.value.get();
    // This applies to text that would not read as JSON as well: with no schema in question the
    // outcome is NoSchema, not Unreadable.
    if (document == nullptr && request.schema_path.isEmpty() &&
        !request.text.contains(QLatin1String("\"$schema\""))) {
        outcome.state = ValidationOutcome::State::NoSchema;  // nothing to read the text for
        return outcome;
    }
    if (document == nullptr) {
        if (check_json_text(request.text, &read).state != JsonTextCheck::State::Valid || !read) {
            outcome.state = ValidationOutcome::State::Unreadable;
            return outcome;
        }
        // Points into `read`, which therefore has to live until the end of the function.
        document = &*read;
    }
    if (stop.load()) {
        return outcome;  // superseded: never delivered
    }
    outcome.schema_path = request.schema_path.isEmpty()
                              ? SchemaChoice::local_schema_named_by(request.document_path, *document)
                              : request.schema_path;
    if (outcome.schema_path.isEmpty()) {
        outcome.state = ValidationOutcome::State::NoSchema;
        return outcome;
    }
    const std::shared_ptr<const morvane::schema::Schema> schema =
        schema_of(outcome.schema_path, request.assert_formats, &outcome.problem);
    if (!schema) {
        outcome.state = ValidationOutcome::State::SchemaProblem;
        return outcome;
    }
    std::vector<morvane::schema::ValidationError> errors;
    schema->validate(*document, &errors, &stop);
    // A stopped validation may have found only part of the errors, so they are not turned into
    // issues. The flag is raised only where the outcome is also dropped or the runner is being
    // destroyed.
    if (stop.load()) {
        return outcome;
    }
    outcome.state = ValidationOutcome::State::Checked;
    outcome.issues.reserve(static_cast<qsizetype>(errors.size()));
    QStringList pointers;
    for (const auto& e : errors) {
        SchemaIssue issue{QString::fromStdString(e.instance_location),
                          QString::fromStdString(e.schema_location), QString::fromStdString(e.message)};
        pointers.push_back(issue.pointer);
        outcome.issues.push_back(std::move(issue));
    }
    // The ranges are matched to the issues by index, so `pointers` is filled in the same order,
    // duplicates included. For a document given as a value there is no text, and the positions
    // stay -1.
    if (request.value == nullptr && !pointers.isEmpty()) {
        const QList<morvane::validation::TextRange> ranges =
            morvane::validation::locate_in_text(request.text, pointers);
        for (qsizetype i = 0; i < ranges.size(); ++i) {
            outcome.issues[i].text_start = ranges[i].start;
            outcome.issues[i].text_end = ranges[i].end;
        }
    }
    return outcome;
}

void ValidationRunner::request(ValidationRequest request) {
    const quint64 generation = ++generation_;
    pool_.clear();  // requests not started yet are superseded
    pending_ = true;
    if (stop_running_) {
        stop_running_->store(true);
    }
    // A new flag, not the old one reset: the running job still holds the old one and would carry
    // on if it went back to false.
    stop_running_ = std::make_shared<std::atomic<bool>>(false);
    auto job = std::make_shared<ValidationRequest>(std::move(request));
    pool_.start([this, job, generation, stop = stop_running_]() mutable {
        lower_this_threads_priority();
        ValidationOutcome outcome = run(*job, *stop);
        job.reset();  // the text goes back to being the editor's alone before the outcome arrives
        // The generation is compared in the runner's thread, when the call arrives: if request()
        // makes generation 5 while the outcome of 4 is queued, 4 is dropped and pending_ stays
        // true for 5.
        QMetaObject::invokeMethod(
            this,
            [this, generation, outcome = std::move(outcome)] {
                if (generation != generation_) {
                    return;
                }
                pending_ = false;
                emit finished(outcome);
            },
            Qt::QueuedConnection);
    });
}

void ValidationRunner::cancel() {
    ++generation_;  // an outcome on its way is dropped
    if (stop_running_) {
        stop_running_->store(true);
    }
    pool_.clear();
    pending_ = false;
}

}  // namespace morvane

// Load on the local web server, next to Python's http.server serving the same bytes in the same run.
//
//   ui_web_bench [seconds] [connections]   wrk against our server and python3 -m http.server, for the
//                                          published ~1 MB document and a small one; a timer on the GUI
//                                          thread measures how late it fires while the load runs.
//   ui_web_bench --serve [small]           starts the server (through its dialog) on a free port,
//                                          prints "port N", serves until a line arrives on standard
//                                          input, then prints the GUI timer's worst lateness
//                                          (used by bench/web_abuse.py; "small" publishes the small
//                                          document instead of the ~1 MB one, for profiling).
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "generate.h"
#include "json/reader.h"
#include "json/writer.h"
#include "net/http_client.h"
#include "net/http_server.h"
#include "ui_bench_env.h"
#include "web/web_server_dialog.h"

using namespace morvane;

namespace {

// Fires every 10 ms on the GUI thread and keeps the worst delay beyond that.
class LatenessProbe {
public:
    LatenessProbe() {
        // The default coarse timer may drift by some percent of its interval. The precise type
        // keeps ticks to about a millisecond, so the delay measured comes from a busy thread and
        // not from the timer.
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            // Lateness is the gap between two ticks less the 10 ms interval: ticks at 20 ms and 45
            // ms give 25 - 10 = 15 ms. The first tick after start() has no predecessor (last_ is
            // -1) and only sets the base.
            if (last_ >= 0 && now - last_ - 10'000'000 > worst_ns_) {
                worst_ns_ = now - last_ - 10'000'000;
                worst_at_ns_ = now;
            }
            last_ = now;
        });
    }
    void start() {
        // Clearing the results here lets one probe measure several periods in turn, as load_mode
        // does for the idle period and then the load. Read the figures of one period before
        // starting the next.
        worst_ns_ = 0;
        worst_at_ns_ = 0;
        last_ = -1;
        clock_.start();
        timer_.start();
    }
    double stop_ms() {
        // A delay counts only once the tick that ends it has fired, so the result covers the gaps
        // between ticks up to the last one handled.
        timer_.stop();
        return static_cast<double>(worst_ns_) / 1e6;
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = -1;
    qint64 worst_ns_ = 0;
    qint64 worst_at_ns_ = 0;

public:
    // When the worst lateness ended, in seconds since start().
    double worst_at_s() const { return static_cast<double>(worst_at_ns_) / 1e9; }
};

// The machine's own ceiling: a few threads that accept, read the request head, write the same
// answer bytes in one call and close; no parsing, no limits, no log, no GUI.
class BareLoop {
public:
    // Leaves port_ at 0 and starts no threads when bind or listen fails. The threads capture
    // `this`, so they rely on the object staying in place until the destructor has joined them.
    BareLoop(std::string answer, int threads) : answer_(std::move(answer)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // The zeroed structure leaves sin_port at 0, which makes the kernel choose a free port.
        // getsockname then reads the chosen number back for port().
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof address;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), len) != 0 || ::listen(fd_, 1024) != 0) {
            return;
        }
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &len);
        port_ = ntohs(address.sin_port);
        for (int i = 0; i < threads; ++i) {
            // Every thread blocks in accept4 on the same listening socket, and the kernel hands
            // each connection to one of them, so no queue or lock is needed between them.
            threads_.emplace_back([this] { serve(); });
        }
    }
    ~BareLoop() {
        ::shutdown(fd_, SHUT_RDWR);  // wakes the blocked accepts
        // The descriptor is closed only after the joins. Closed earlier, its number could be given
        // to another file while a thread still passes it to accept4. A thread in the middle of an
        // answer finishes that connection first.
        for (auto& t : threads_) {
            t.join();
        }
        ::close(fd_);
    }
    int port() const { return port_; }

private:
    void serve() {
        for (;;) {
            const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) {
                // These two errors concern a single attempt, so the thread tries again. Other
                // errors end it, including the one accept4 reports once the destructor has shut
                // the socket down.
                if (errno == EINTR || errno == ECONNABORTED) {
                    continue;
                }
                return;
            }
            std::string head;
            char buf[4096];
            // The search runs over all bytes received so far, so a blank line split between two
            // reads is still found. If the peer closes or fails first, the loop ends and the
            // answer is attempted anyway.
            while (head.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0) {
                    break;
                }
                head.append(buf, static_cast<std::size_t>(n));
            }
            std::size_t sent = 0;
            while (sent < answer_.size()) {
                // send may take only part of a large answer, so the loop goes on from the count
                // already sent. MSG_NOSIGNAL turns a write to a closed connection into an error
                // return; without it SIGPIPE would end the whole benchmark.
                const ssize_t n = ::send(c, answer_.data() + sent, answer_.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) {
                    break;
                }
                sent += static_cast<std::size_t>(n);
            }
            ::close(c);
        }
    }

    // Set before the threads start and not changed afterwards, which is why they can read it
    // together without a lock.
    std::string answer_;
    int fd_ = -1;
    int port_ = 0;
    std::vector<std::thread> threads_;
};

// CPU time used so far by the calling thread.
qint64 thread_cpu_ns() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<qint64>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Asks for port 0 and reports the number obtained. The probe goes out of scope on return, so the
// number is not reserved: code that starts the dialog on it checks is_running afterwards.
int free_port() {
    morvane::net::HttpServer probe(nullptr, nullptr);
    probe.start(0);
    return probe.port();
}

// Runs a program to its end while the event loop keeps going; returns its standard output.
QString run(const QString& program, const QStringList& args) {
    QProcess p;
    // Error output is merged in so that a complaint from the program reaches the caller too;
    // print_row shows that text when wrk reports no requests.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    p.waitForStarted();
    QEventLoop loop;
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    // A program that failed to start, or ended during waitForStarted, will not emit finished
    // again, and entering the loop then would wait forever. Otherwise the nested loop keeps the
    // GUI thread handling timers and the dialog while the program runs.
    if (p.state() != QProcess::NotRunning) {
        loop.exec();
    }
    return QString::fromUtf8(p.readAll());
}

struct WrkResult {
    double rps = 0;
    // Kept as text because wrk prints each latency with its own unit, such as us or ms.
    QString p50, p90, p99;
    long long requests = 0;
    long long errors = 0;  // socket errors and answers other than 2xx/3xx
    QString raw;
};

// Reads the figures out of wrk's printed report. A line that is absent gives an empty capture, so
// its number stays 0 or its text empty; a failed run therefore appears as zero requests.
WrkResult wrk(const QString& url, int seconds, int connections) {
    WrkResult r;
    r.raw =
        run(QStringLiteral("wrk"), {QStringLiteral("-t2"), QStringLiteral("-c%1").arg(connections),
                                    QStringLiteral("-d%1s").arg(seconds), QStringLiteral("--latency"), url});
    const auto grab = [&](const QString& pattern) {
        // The multiline option lets ^ match at the start of each report line, not just at the
        // start of the whole text.
        const auto m = QRegularExpression(pattern, QRegularExpression::MultilineOption).match(r.raw);
        return m.hasMatch() ? m.captured(1) : QString();
    };
    r.rps = grab(QStringLiteral("^Requests/sec:\\s+([0-9.]+)")).toDouble();
    r.p50 = grab(QStringLiteral("^\\s+50%\\s+(\\S+)"));
    r.p90 = grab(QStringLiteral("^\\s+90%\\s+(\\S+)"));
    r.p99 = grab(QStringLiteral("^\\s+99%\\s+(\\S+)"));
    r.requests = grab(QStringLiteral("^\\s+(\\d+) requests in")).toLongLong();
    const auto errors = QRegularExpression(QStringLiteral("Socket errors: connect (\\d+), read (\\d+), write "
                                                          "(\\d+), timeout (\\d+)"))
                            .match(r.raw);
    // wrk prints the socket line only when there were such errors; without a match the loop does
    // not run. Counts of 0, 3, 0 and 2 add 5, and the answers with a bad status are added after
    // that.
    for (int i = 1; errors.hasMatch() && i <= 4; ++i) {
        r.errors += errors.captured(i).toLongLong();
    }
    r.errors += grab(QStringLiteral("Non-2xx or 3xx responses: (\\d+)")).toLongLong();
    return r;
}

void print_row(const char* server, const WrkResult& r, double late_ms) {
    std::printf("  %-22s %10.0f req/s   p50 %-9s p90 %-9s p99 %-9s requests %-8lld errors %-5lld", server,
                r.rps, qPrintable(r.p50), qPrintable(r.p90), qPrintable(r.p99), r.requests, r.errors);
    // A negative value means that lateness was not measured, as for the two reference servers,
    // which do not run on the GUI thread.
    if (late_ms >= 0) {
        std::printf("  GUI timer worst lateness %.1f ms", late_ms);
    }
    std::printf("\n");
    if (r.requests == 0) {
        std::printf("%s\n", qPrintable(r.raw));
    }
    std::fflush(stdout);
}

std::string published_document(std::size_t target_bytes) {
    // The generator sizes compact text; scale it so that the beautified form is about the target.
    const std::string sample = morvane::bench::generate_document(target_bytes);
    const auto value = morvane::json::parse(sample);
    // The first document serves only to measure how much beautifying enlarges the text. With a
    // ratio of 2.5, a target of 1048576 bytes asks the generator for 419430 bytes of compact text,
    // which make() then expands to about the target.
    const double ratio = static_cast<double>(morvane::json::write(*value.value).size()) / sample.size();
    const std::string compact = morvane::bench::generate_document(
        static_cast<std::size_t>(static_cast<double>(target_bytes) / ratio));
    return compact;
}

const int kBareThreads = 4;

const char* const kSmallDocument = R"({"name": "small", "items": [1, 2, 3], "ok": true})";

// Both members hold the same document: the dialog receives the value, while the Python server and
// the bare loop are given the text byte for byte.
struct Published {
    morvane::json::Value value;
    std::string text;  // what the server publishes
};

// The parse result is used without a check, so the argument must be valid JSON. The callers pass
// generated text or the constant above.
Published make(const std::string& compact) {
    Published p;
    p.value = *morvane::json::parse(compact).value;
    p.text = morvane::json::write(p.value);
    return p;
}

// The dialog, started on `port` through its own controls.
std::unique_ptr<WebServerDialog> start_dialog(const morvane::json::Value& value, int port) {
    // The dialog reads the value through a reference, so the caller's object must outlive the
    // dialog; serve_mode uses a static and load_mode declares its documents before the loop.
    auto dialog = std::make_unique<WebServerDialog>(
        [&value]() -> const morvane::json::Value& { return value; },
        [] { return std::optional<QString>(QStringLiteral("/b/doc.json")); });
    dialog->show();
    // The port must be in place before the click, because the click starts the server. Failure is
    // not reported here; callers look at server->is_running.
    dialog->custom_port_checkbox->setChecked(true);
    dialog->port_spinbox->setValue(port);
    dialog->toggle_button->click();
    return dialog;
}

int serve_mode(bool small) {
    static const Published doc = small ? make(kSmallDocument) : make(published_document(1 << 20));
    const int port = free_port();
    auto dialog = start_dialog(doc.value, port);
    if (!dialog->server->is_running) {
        std::fprintf(stderr, "could not start\n");
        return 1;
    }
    // Let the first paint of the dialog and its log happen before the timer starts.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    LatenessProbe probe;
    // Started before the port is announced, so the measurement covers whatever load a client sends
    // after reading it.
    probe.start();
    std::printf("port %d\n", port);
    // Output to a pipe is buffered in blocks. Without the flush, a script waiting for the port
    // would wait while this process sits in exec().
    std::fflush(stdout);
    QSocketNotifier input(0, QSocketNotifier::Read);
    // Runs on the GUI thread as soon as descriptor 0 is readable. The line itself is not read, and
    // end of input triggers it as well, so closing the pipe also stops the server.
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        const double late = probe.stop_ms();
        std::printf("gui-lateness-ms %.1f (%.1f s after the start)\n", late, probe.worst_at_s());
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    return QApplication::exec();
}

// For each document the three servers take turns under the same wrk arguments, each stopped before
// the next is measured, so they do not compete for the processor.
int load_mode(int seconds, int connections) {
    const Published big = make(published_document(1 << 20));
    const Published small = make(kSmallDocument);
    std::printf(
        "Local web server under wrk (-t2 -c%d -d%ds), loopback; reference: python3 -m http.server "
        "serving the same bytes; the machine's ceiling: a bare loop of %d threads that accept, read the "
        "head, write the same answer in one call and close\n",
        connections, seconds, kBareThreads);

    for (const Published* doc : {&big, &small}) {
        std::printf("\nDocument of %zu bytes:\n", doc->text.size());
        const int port = free_port();
        auto dialog = start_dialog(doc->value, port);
        if (!dialog->server->is_running) {
            std::printf("  could not start our server\n");
            return 1;
        }
        // The dialog's own log, timed: the longest single append of a batch of lines.
        qint64 longest_append_ns = 0;
        qint64 longest_append_cpu_ns = 0;
        qsizetype longest_append_lines = 0;
        WebServerDialog* raw = dialog.get();
        // The callback still passes each batch to the dialog, so the log fills during the load
        // while the appends are timed.
        dialog->server->set_log_batch_callback([raw, &longest_append_ns, &longest_append_cpu_ns,
                                                &longest_append_lines](const QStringList& lines) {
            QElapsedTimer t;
            t.start();
            // CPU time is taken beside elapsed time to tell work from waiting: 8 ms elapsed with 2
            // ms of CPU means the thread was off the processor for 6 ms. Both readings must come
            // from the thread that does the append.
            const qint64 cpu = thread_cpu_ns();
            raw->add_log_lines(lines);
            // The three figures are replaced together, so they describe the same append.
            if (t.nsecsElapsed() > longest_append_ns) {
                longest_append_ns = t.nsecsElapsed();
                longest_append_cpu_ns = thread_cpu_ns() - cpu;
                longest_append_lines = lines.size();
            }
        });
        LatenessProbe probe;
        // The same timer with no load, as the machine's own scheduling noise.
        probe.start();
        QElapsedTimer idle;
        idle.start();
        while (idle.elapsed() < 2000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        // Read now, because the next start() clears it.
        const double idle_late = probe.stop_ms();
        probe.start();
        // wrk() runs an event loop on this same thread, so the difference holds the GUI work done
        // during the load, but not the time of wrk or of other threads.
        const qint64 gui_cpu_before = thread_cpu_ns();
        const WrkResult ours =
            wrk(QStringLiteral("http://127.0.0.1:%1/doc.json").arg(port), seconds, connections);
        const double gui_cpu_ms = static_cast<double>(thread_cpu_ns() - gui_cpu_before) / 1e6;
        // The probe stops before the click, which keeps the server's shutdown out of the lateness
        // figure.
        const double late = probe.stop_ms();
        dialog->toggle_button->click();
        print_row("Morvane", ours, late);
        std::printf("  (GUI timer worst lateness with no load, same run: %.1f ms)\n", idle_late);
        std::printf(
            "  (log lines in the dialog: %d; longest single append to the log: %.1f ms, of which %.1f ms on "
            "the "
            "CPU, %lld lines; GUI thread CPU time during the load: %.0f ms)\n",
            dialog->log_console->blockCount(), static_cast<double>(longest_append_ns) / 1e6,
            static_cast<double>(longest_append_cpu_ns) / 1e6, static_cast<long long>(longest_append_lines),
            gui_cpu_ms);

        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("doc.json")));
        f.open(QIODevice::WriteOnly);
        f.write(doc->text.data(), static_cast<qint64>(doc->text.size()));
        // Closing writes out what QFile still buffers, so the Python server finds the complete
        // file from its first request.
        f.close();
        const int py_port = free_port();
        // Declared after the directory, so on leaving the scope the process object goes first and
        // the directory it serves is removed afterwards.
        QProcess python;
        // Its access log (one line per request on standard error) is written, then discarded.
        python.setStandardOutputFile(QProcess::nullDevice());
        python.setStandardErrorFile(QProcess::nullDevice());
        python.start(QStringLiteral("python3"),
                     {QStringLiteral("-m"), QStringLiteral("http.server"), QString::number(py_port),
                      QStringLiteral("--bind"), QStringLiteral("127.0.0.1"), QStringLiteral("--directory"),
                      dir.path()});
        python.waitForStarted();
        // Wait until it answers.
        for (int i = 0; i < 200; ++i) {
            morvane::net::HttpRequest ping;
            ping.url = QStringLiteral("http://127.0.0.1:%1/doc.json").arg(py_port).toStdString();
            // HEAD proves that the server answers for this document without transferring its body.
            ping.method = "HEAD";
            if (morvane::net::perform(ping).ok()) {
                break;
            }
            QElapsedTimer t;
            t.start();
            // Pauses for about 50 ms between attempts while still handling GUI events. With 200
            // attempts the wait lasts at least ten seconds if no answer comes; the run then
            // continues, and wrk's figures show the failure.
            while (t.elapsed() < 50) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            }
        }
        const WrkResult py =
            wrk(QStringLiteral("http://127.0.0.1:%1/doc.json").arg(py_port), seconds, connections);
        python.terminate();
        // Gives the process up to three seconds to exit, so that it does not take processor time
        // from the bare loop measured next.
        python.waitForFinished(3000);
        print_row("python3 -m http.server", py, -1);

        WrkResult bare;
        {
            // Built once before the load, so the loop does nothing but send it. Each answer ends
            // with a closed connection, as the header announces, so wrk has to connect again for
            // the next request.
            const std::string answer =
                "HTTP/1.0 200 OK\r\nServer: Morvane\r\nContent-Type: application/json\r\n"
                "Content-Length: " +
                std::to_string(doc->text.size()) + "\r\nConnection: close\r\n\r\n" + doc->text;
            // The inner scope ends the loop and joins its threads before the row is printed and
            // the next document starts.
            BareLoop loop(answer, kBareThreads);
            bare = wrk(QStringLiteral("http://127.0.0.1:%1/doc.json").arg(loop.port()), seconds, connections);
        }
        print_row("bare accept-write loop", bare, -1);
        // Without a rate for the reference there is nothing to divide by, so the line is left out.
        // With 3000 requests per second against 1500 it prints 2.0x.
        if (py.rps > 0) {
            std::printf("  ratio: %.1fx the reference's requests per second (the bare loop: %.1fx)\n",
                        ours.rps / py.rps, bare.rps / py.rps);
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    morvane::bench::UiBenchEnvironment environment;
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() > 1 && args[1] == QLatin1String("--serve")) {
        return serve_mode(args.size() > 2 && args[2] == QLatin1String("small"));
    }
    const int seconds = args.size() > 1 ? args[1].toInt() : 5;
    const int connections = args.size() > 2 ? args[2].toInt() : 50;
    // toInt gives 0 for text that is not a number, so such an argument falls back to the default
    // just like zero or a negative one: "abc -3" runs 5 seconds with 50 connections.
    return load_mode(seconds > 0 ? seconds : 5, connections > 0 ? connections : 50);
}

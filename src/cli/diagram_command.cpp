// morvane-cli diagram: the diagram picture of a document, drawn by the editor's own diagram code
// on Qt's offscreen platform, so that it runs on a machine without a display.
#include "cli/commands.h"

#include "json/reader.h"

#include <cstdio>
#include <string>

#ifdef MORVANE_CLI_DIAGRAM
#include <QApplication>
#include <QByteArray>
#include <QString>

#include "diagram/diagram_export.h"
#include "diagram/json_diagram_view.h"
#endif

namespace morvane::cli {

namespace {

// Compiled in with or without the GUI, so --help answers the same way in both builds.
constexpr const char* kDiagramHelp =
    "Usage: morvane-cli diagram FILE OUT\n"
    "\n"
    "Draws the diagram of the JSON document in FILE (\"-\" is standard input) and writes it to OUT\n"
    "as the editor's \"Export Diagram\" would: SVG when OUT ends in .svg, otherwise a raster image\n"
    "on a white ground in the format named by OUT's suffix (png, jpg, jpeg). The picture is the\n"
    "drawing with a margin of 20 on every side, in the light theme, without the grid.\n"
    "\n"
    "Exit status: 0 when the picture is written, 1 when the document does not read or the picture\n"
    "cannot be written, 2 for a usage error.\n"
    "\n"
    "Options:\n"
    "  -h, --help         show this help\n"
    "  --                 treat every following argument as a file name\n";

// Ignores write errors, unlike the commands that print their result: only help and messages pass
// through here, and the picture goes to a file.
void print(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

}  // namespace

// Arguments are checked before the build switch below, so a usage error gives the same message and
// status 2 whether or not the GUI is built in.
int run_diagram(const std::vector<std::string>& args) {
    std::vector<std::string> files;
    bool options_done = false;
    for (const std::string& arg : args) {
        if (!options_done && (arg == "-h" || arg == "--help")) {
            print(stdout, kDiagramHelp);
            return kExitOk;
        }
        if (!options_done && arg == "--") {
            options_done = true;
        } else if (!options_done && arg.size() > 1 && arg[0] == '-') {
            print(stderr, "morvane-cli: diagram: unknown option '" + arg +
                              "'\nRun 'morvane-cli diagram --help' for usage.\n");
            return kExitUsage;
        } else {
            files.push_back(arg);
        }
    }
    // Order gives the two names their meaning: first the document, then the picture.
    if (files.size() != 2) {
        print(stderr, std::string("morvane-cli: diagram: ") +
                          (files.size() < 2 ? "give the document and the picture to write"
                                            : "only one document and one picture") +
                          "\nRun 'morvane-cli diagram --help' for usage.\n");
        return kExitUsage;
    }
#ifndef MORVANE_CLI_DIAGRAM
    print(stderr, "morvane-cli: diagram: unavailable, this build has no Qt GUI support (MORVANE_GUI=OFF)\n");
    return kExitFailure;
#else
    const std::string& path = files[0];
    InputText input = read_json_input(path);
    if (!input.bytes) {
        print(stderr, "morvane-cli: " + path + ": " + input.reason + "\n");
        return kExitFailure;
    }
    json::ParseResult result = json::parse(*input.bytes);
    if (!result.ok()) {
        print(stderr, "morvane-cli: " + path + ": " + result.error.message() + "\n");
        return kExitFailure;
    }
    // Frees the text before drawing starts; the parsed value is still needed until the picture is
    // written.
    input.bytes.reset();
    const QString out = QString::fromStdString(files[1]);
    // A raster picture too large to make is refused before anything is drawn.
    if (const QString unfit = morvane::diagram::picture_error_before_drawing(*result.value, out);
        !unfit.isEmpty()) {
        print(stderr, "morvane-cli: Failed to export diagram: " + unfit.toStdString() + "\n");
        return kExitFailure;
    }
    // Qt's own remarks (a missing runtime folder, fonts without OpenType tables on the offscreen
    // platform) are kept back, and shown only when the picture cannot be written.
    static std::string qt_messages;
    // The string is static because a lambda must capture nothing to serve as a Qt message handler.
    // It therefore outlives the call and has to be emptied at the start of each one.
    qt_messages.clear();
    // Installed before QApplication is created, so that messages from the platform's start are
    // collected too. The earlier handler is kept to be put back afterwards.
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
            qt_messages += message.toStdString() + "\n";
        });
    // Only this command needs Qt's GUI, and never a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication holds on to argc and argv, so both must outlive it and are declared outside its
    // block. The name is an array because argv needs writable characters, and the list ends in a
    // null pointer.
    int argc = 1;
    char name[] = "morvane-cli";
    char* argv[] = {name, nullptr};
    QString error;
    {
        // The application must exist before the first widget and outlast the last one. view is
        // declared second and so destroyed first, and the block ends both while the message
        // handler is still collecting.
        QApplication app(argc, argv);
        JsonDiagramView view(nullptr);
        view.visualize_json(*result.value);
        error = morvane::diagram::write_diagram_picture(view, out);
    }
    // Put back on success and failure alike, before anything is printed. An empty error means that
    // the picture was written.
    qInstallMessageHandler(previous);
    if (!error.isEmpty()) {
        print(stderr, qt_messages);
        print(stderr, "morvane-cli: Failed to export diagram: " + error.toStdString() + "\n");
        return kExitFailure;
    }
    return kExitOk;
#endif
}

}  // namespace morvane::cli

// Diagram pictures written to real files in a temporary folder and read back; the interactive
// export answered through its dialogs; the command-line tool's pictures against the editor's.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QGraphicsItem>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <string>

#include "diagram/diagram_export.h"
#include "diagram/diagram_items.h"
#include "diagram/json_diagram_view.h"
#include "support/json_helpers.h"
#include "support/modal_answerer.h"
#include "support/test_settings.h"

namespace morvane {

using morvane::diagram::write_diagram_picture;
using morvane::test::J;

namespace {

// Works on a copy of the application's current palette, replacing only the window colour, so the
// other roles stay as they are. Nothing changes on screen until the caller hands the result to
// QApplication::setPalette.
QPalette palette_with_window(const QColor& window) {
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, window);
    return palette;
}

// Fixture with a fresh view and a fresh temporary folder for each test. A test shows a document
// with visualize_json, writes a picture to path(...), then reads the file back. The view keeps the
// document between calls, so a test can show a second one and check that nothing of the first
// remains.
class DiagramExport : public testing::Test {
protected:
    void SetUp() override {
        morvane::test::clear_settings();
        // Saved before the next line replaces it, because the palette belongs to the whole process
        // and would otherwise leak into later tests.
        saved_palette_ = QApplication::palette();
        QApplication::setPalette(palette_with_window(QColor("#EFEFEF")));
        settings = std::make_unique<QSettings>(QStringLiteral("Quillmarsh"), QStringLiteral("Morvane"));
        // The setting is on for every test here, so the checks for white ground, such as 1600 of
        // 1600 pixels in the empty picture, hold with it switched on.
        settings->setValue(QStringLiteral("diagram_grid_enabled"), true);
        view = std::make_unique<JsonDiagramView>(settings.get());
        view->resize(640, 480);
        ASSERT_TRUE(dir.isValid());
    }
    // The view goes first, while the settings object whose raw pointer it received still exists.
    // Then the process-wide palette is put back.
    void TearDown() override {
        view.reset();
        QApplication::setPalette(saved_palette_);
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    // The extent is truncated, not rounded, and gets 20 pixels of margin on each side: a drawing
    // 480.6 wide gives 480 + 40 = 520. It reads the view's present drawing, so call it after the
    // visualize_json whose picture is being checked.
    QSize expected_size() const {
        const QRectF r = view->drawing_rect();
        return QSize(static_cast<int>(std::trunc(r.width())) + 40,
                     static_cast<int>(std::trunc(r.height())) + 40);
    }

    // Declared before the view so that it also outlives it when members are destroyed in reverse
    // order.
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<JsonDiagramView> view;
    // Deletes the folder with everything in it when the fixture object goes, so tests need not
    // remove their files.
    QTemporaryDir dir;
    QPalette saved_palette_;
};

// Looks at the 20-pixel frame of the picture, but fails only on a non-white pixel in its outer
// part: the outer 10 columns on the left and right, the top 10 rows and the bottom 8. A grey pixel
// at x = 12 halfway down is let through, one at x = 5 is not. The comparison is exact, so it suits
// lossless pictures only.
bool margin_is_white(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const bool in_margin = x < 20 || y < 20 || x >= image.width() - 20 || y >= image.height() - 20;
            if (in_margin && image.pixelColor(x, y).rgb() != QColor(Qt::white).rgb()) {
                // The boxes' shadows may reach a few units into the margin below and beside them.
                if (x >= 10 && y >= 10 && x < image.width() - 10 && y < image.height() - 8) {
                    continue;
                }
                return false;
            }
        }
    }
    return true;
}

// Each channel may differ by up to the tolerance, inclusive, and alpha is ignored. For #CCCCCC
// (204 per channel) a tolerance of 20 accepts 184 to 224. The three comparisons form a bool that
// adds 0 or 1 to the count.
int count_colour(const QImage& image, const QColor& colour, int tolerance = 0) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += std::abs(c.red() - colour.red()) <= tolerance &&
                 std::abs(c.green() - colour.green()) <= tolerance &&
                 std::abs(c.blue() - colour.blue()) <= tolerance;
        }
    }
    return n;
}

TEST_F(DiagramExport, RasterPicturesHaveTheExtentPlusMarginsOnWhite) {
    view->visualize_json(J(R"({"name": "Ada", "tags": ["x", "y"], "n": null})"));
    struct Case {
        const char* file;
        int tolerance;  // JPEG is lossy
    };
    // The upper-case suffix is there to show that the picture type is chosen without regard to
    // case.
    for (const Case& c : {Case{"d.png", 0}, Case{"d.jpg", 12}, Case{"d.JPEG", 12}}) {
        // An empty string means success; anything else is the error text.
        ASSERT_EQ(write_diagram_picture(*view, path(c.file)), QString()) << c.file;
        QImage image(path(c.file));
        ASSERT_FALSE(image.isNull()) << c.file;
        EXPECT_EQ(image.size(), expected_size()) << c.file;
        // The corners are white ground; the boxes' fill and text colours are inside.
        EXPECT_GE(QColor(image.pixel(0, 0)).lightness(), 255 - c.tolerance);
        EXPECT_GE(QColor(image.pixel(image.width() - 1, image.height() - 1)).lightness(), 255 - c.tolerance);
        EXPECT_GT(count_colour(image, QColor("#F5F5F5"), c.tolerance), 1000) << c.file;
        // Text is thin and mostly antialiased, so few pixels have its exact colour. The extra 30
        // accepts 21 to 81 per channel around #333333 (51) in the PNG, and a handful of hits is
        // enough.
        EXPECT_GT(count_colour(image, QColor("#333333"), c.tolerance + 30), 10) << c.file;
        // JPEG compression can tint pixels near an edge, so the exact white check applies to the
        // PNG alone.
        if (c.tolerance == 0) {
            EXPECT_TRUE(margin_is_white(image));
        }
    }
}

TEST_F(DiagramExport, DarkThemePictureShowsDarkBoxesOnWhite) {
    // Switched before the document is shown, so that both the items and the picture are made under
    // the dark palette. The ground must stay white all the same.
    QApplication::setPalette(palette_with_window(QColor("#202020")));
    view->visualize_json(J(R"({"a": 1})"));
    ASSERT_EQ(write_diagram_picture(*view, path("dark.png")), QString());
    const QImage image(path("dark.png"));
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::white));
    EXPECT_GT(count_colour(image, QColor("#2D2D2D")), 1000);
    // The box's light text is drawn over the dark fill.
    EXPECT_GT(count_colour(image, QColor("#CCCCCC"), 20), 5);
}

TEST_F(DiagramExport, SvgIsParsedWithTheViewBoxAndSize) {
    view->visualize_json(J(R"({"a": [1, 2], "b": "text"})"));
    for (const char* name : {"d.svg", "D.SVG"}) {
        ASSERT_EQ(write_diagram_picture(*view, path(name)), QString());
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QDomDocument document;
        ASSERT_TRUE(document.setContent(&file)) << name;
        const QDomElement root = document.documentElement();
        EXPECT_EQ(root.tagName(), QStringLiteral("svg"));
        const QSize size = expected_size();
        // The drawing's top-left corner is the origin of the SVG's coordinates and the margin lies
        // at negative ones. A drawing 480 by 52 gives "-20 -20 520 92".
        EXPECT_EQ(root.attribute(QStringLiteral("viewBox")),
                  QStringLiteral("-20 -20 %1 %2").arg(size.width()).arg(size.height()));
        // The texts are there as text, the boxes as vector paths.
        const QString all = document.toString();
        EXPECT_TRUE(all.contains(QStringLiteral(">text<"))) << name;
        // "[1]" is the index box of the array's second element. The enclosing angle brackets make
        // sure that it is an element's whole content and not part of a longer text.
        EXPECT_TRUE(all.contains(QStringLiteral(">[1]<"))) << name;
        QSvgRenderer renderer(path(name));
        EXPECT_TRUE(renderer.isValid());
        EXPECT_EQ(renderer.viewBox(), QRect(-20, -20, size.width(), size.height()));
        // Rendered back, the picture has the light boxes.
        QImage back(size, QImage::Format_ARGB32);
        // A new QImage has undefined pixels, so it must be filled before anything is painted or
        // counted.
        back.fill(Qt::white);
        QPainter painter(&back);
        renderer.render(&painter);
        // Painting is ended before the pixels are read.
        painter.end();
        EXPECT_GT(count_colour(back, QColor("#F5F5F5"), 2), 1000) << name;
    }
}

TEST_F(DiagramExport, PictureIsBoundedByTheCurrentDrawing) {
    std::string big = "[";
    for (int i = 0; i < 50; ++i) {
        // Each element takes two rows, one for the 1 and one for the nested 2, so fifty make 100
        // rows of 100 units. The deepest value box starts at 900 and ends at 1080, against 480 for
        // the small document below.
        big += i ? ",[1,[2]]" : "[1,[2]]";
    }
    big += "]";
    view->visualize_json(J(big));
    ASSERT_EQ(write_diagram_picture(*view, path("big.png")), QString());
    const QSize big_size = QImage(path("big.png")).size();
    // Shown in the same view after the large document: the extent must shrink to the new drawing
    // and not keep the old one.
    view->visualize_json(J(R"({"a": 1})"));
    ASSERT_EQ(write_diagram_picture(*view, path("small.png")), QString());
    const QImage small(path("small.png"));
    EXPECT_EQ(small.size(), expected_size());
    EXPECT_LT(small.height(), big_size.height() / 10);
    EXPECT_LT(small.width(), big_size.width());
    // The drawing of one member: two boxes and the gap between them, the text sticking out at most
    // a little: 480 wide and about 52 tall, plus the margins.
    EXPECT_NEAR(small.width(), 480 + 40, 3);
    EXPECT_NEAR(small.height(), 52 + 40, 3);
}

TEST_F(DiagramExport, EmptyDiagramIsAFortyPixelWhiteSquare) {
    // No document has been shown yet, so the extent is empty and only the two 20-pixel margins
    // remain: 40 by 40, which is 1600 pixels.
    ASSERT_EQ(write_diagram_picture(*view, path("never.png")), QString());
    QImage never(path("never.png"));
    EXPECT_EQ(never.size(), QSize(40, 40));
    EXPECT_EQ(count_colour(never, Qt::white), 1600);
    view->visualize_json(J(R"({"a": 1})"));
    // An empty array after a drawn document must clear the drawing, giving the same square as a
    // view that never had one.
    view->visualize_json(J("[]"));
    ASSERT_EQ(write_diagram_picture(*view, path("empty.png")), QString());
    EXPECT_EQ(QImage(path("empty.png")).size(), QSize(40, 40));
    ASSERT_EQ(write_diagram_picture(*view, path("empty.svg")), QString());
    EXPECT_TRUE(QSvgRenderer(path("empty.svg")).isValid());
}

TEST_F(DiagramExport, FailuresLeaveNoFile) {
    view->visualize_json(J(R"({"a": 1})"));
    // An unknown picture type names the ones offered.
    EXPECT_EQ(write_diagram_picture(*view, path("picture.xyz")),
              QStringLiteral("Failed to save image: \".xyz\" is not a picture type it can write; use .png, "
                             ".jpg, .jpeg or .svg"));
    EXPECT_FALSE(QFile::exists(path("picture.xyz")));
    EXPECT_EQ(write_diagram_picture(*view, path("noext")),
              QStringLiteral("Failed to save image: the file name has no picture type; use .png, .jpg, .jpeg "
                             "or .svg"));
    EXPECT_EQ(write_diagram_picture(*view, path("missing/d.png")), QStringLiteral("Failed to save image"));
    // For the SVG only the presence of an error is required, not its wording.
    EXPECT_FALSE(write_diagram_picture(*view, path("missing/d.svg")).isEmpty());
    EXPECT_FALSE(QFile::exists(path("missing/d.svg")));
    // An existing picture is replaced whole, never left half written.
    QFile old(path("keep.png"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // These bytes are no picture, so an image that loads afterwards proves that the content was
    // replaced.
    old.write("old");
    old.close();
    ASSERT_EQ(write_diagram_picture(*view, path("keep.png")), QString());
    EXPECT_FALSE(QImage(path("keep.png")).isNull());
}

// The dark pixels (text) within `area` of `image`: their bounding rectangle.
QRect text_bounds(const QImage& image, const QRect& area) {
    // Uniting a null rectangle with another gives the other, so the first dark pixel sets the
    // bounds. With no dark pixel the result stays null and isEmpty() is true.
    QRect bounds;
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence <= here
    // and in the inner loop.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            // On the light theme the fill has lightness 245 and the text 51, so an edge pixel
            // counts as text once it holds about 44 per cent of the text colour: 245 - 0.44 * 194
            // is just under 160.
            if (image.pixelColor(x, y).lightness() < 160) {
                bounds |= QRect(x, y, 1, 1);
            }
        }
    }
    return bounds;
}

// Passing the PNG's size makes the view box fill the image one to one, so that both pictures can
// be compared at the same coordinates.
QImage rasterised_svg(const QString& file, const QSize& size) {
    QSvgRenderer renderer(file);
    // A fatal assertion returns without a value and would not compile in a function returning
    // QImage, so this check lets the function go on.
    EXPECT_TRUE(renderer.isValid());
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    return image;
}

TEST_F(DiagramExport, SvgShowsTheSamePictureAsThePng) {
    view->visualize_json(
        J(R"({"name": "Ada Lovelace", "born": 1815, "works": ["Notes", {"on": "Analytical engine"}],
                              "tags": [], "x": null, "long key of the box number 7": true})"));
    ASSERT_EQ(write_diagram_picture(*view, path("same.png")), QString());
    ASSERT_EQ(write_diagram_picture(*view, path("same.svg")), QString());
    const QImage png = QImage(path("same.png")).convertToFormat(QImage::Format_ARGB32);
    const QImage svg = rasterised_svg(path("same.svg"), png.size());

    // Every box's text is as large and stands where it stands in the PNG (the scene's 96 dpi: at
    // 72 dpi it would be a quarter smaller and off-centre).
    const QRectF extent = view->drawing_rect();
    int boxes = 0;
    for (QGraphicsItem* item : view->scene->items()) {
        // The scene holds other items besides boxes; the cast picks out the boxes and gives null
        // for the rest.
        auto* box = dynamic_cast<morvane::diagram::BoxItem*>(item);
        if (box == nullptr) {
            continue;
        }
        ++boxes;
        // From scene to picture coordinates: subtract the drawing's top-left corner, then add the
        // margin. With the drawing starting at (-300, -100), a box at (0, -100) lands at (320,
        // 20).
        const QRectF on_picture = box->sceneBoundingRect().translated(-extent.topLeft() + QPointF(20, 20));
        // Rounded outwards to whole pixels, then shrunk by 4 on each side so that pixels along the
        // box's edge are not taken for text.
        const QRect inside = on_picture.toAlignedRect().adjusted(4, 4, -4, -4);
        const QRect a = text_bounds(png, inside);
        const QRect b = text_bounds(svg, inside);
        // Every box must show some text. This also keeps the division by a.width() below from
        // dividing by zero.
        ASSERT_FALSE(a.isEmpty());
        // The same height and line, the same centre; the width within a few per cent (the raster
        // picture's glyphs are hinted to whole pixels, the SVG renderer's are not).
        EXPECT_NEAR(a.top(), b.top(), 1);
        EXPECT_NEAR(a.bottom(), b.bottom(), 1);
        EXPECT_NEAR(a.center().x(), b.center().x(), 2);
        EXPECT_NEAR(double(b.width()) / a.width(), 1.0, 0.07);
    }
    // Six top-level keys, five values beside them ("works" has no value box of its own), "[0]"
    // with "Notes", "[1]", then "on" with its value: 6 + 5 + 2 + 1 + 2 = 16. The count guards
    // against a loop that finds no boxes and so passes without checking.
    EXPECT_EQ(boxes, 16);

    // The whole picture: boxes, shadows and connectors in the same places and colours, texts
    // differing at most in the antialiasing of a few edges.
    ASSERT_EQ(svg.size(), png.size());
    double total = 0;
    int far_apart = 0;
    for (int y = 0; y < png.height(); ++y) {
        for (int x = 0; x < png.width(); ++x) {
            const QColor p = png.pixelColor(x, y);
            const QColor q = svg.pixelColor(x, y);
            // The largest of the three channel differences, so a shift in one colour is not
            // averaged away by the others.
            const int d = std::max({std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                                    std::abs(p.blue() - q.blue())});
            total += d;
            far_apart += d > 64;
        }
    }
    const double pixels = double(png.width()) * png.height();
    EXPECT_LT(total / pixels, 1.0);
    // The mean above could hide a small misplaced shape in a mostly white picture, so strongly
    // differing pixels are limited separately. For a picture of 775,000 pixels, half a per cent is
    // 3,875.
    EXPECT_LT(far_apart / pixels, 0.005) << far_apart;
}

TEST_F(DiagramExport, SvgWritesEachRepeatedShapeOnce) {
    std::string text = "[";
    for (int i = 0; i < 400; ++i) {
        // Each element draws an index box, the "id" key box and a value box, with one connector
        // per key box: 400 * 3 = 1200 boxes and 400 * 2 = 800 connectors.
        text += (i ? "," : "") + std::string(R"({"id": )") + std::to_string(i) + "}";
    }
    text += "]";
    view->visualize_json(J(text));
    ASSERT_EQ(write_diagram_picture(*view, path("many.svg")), QString());
    QFile file(path("many.svg"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray svg = file.readAll();
    // 1200 boxes and 800 connectors: the boxes' shadows are one image or a few (one per position
    // within a pixel), the boxes and connectors a few paths, all else refers to them.
    EXPECT_GE(svg.count("<image "), 1);
    EXPECT_LE(svg.count("<image "), 16);
    EXPECT_LE(svg.count("<path "), 16);
    // Each box accounts for two graphics, its shape and its shadow, and each connector for one:
    // 3200 in all. Each is either written out or a reference to one already written, so the sum
    // shows that none was dropped.
    EXPECT_EQ(svg.count("<image ") + svg.count("<path ") + svg.count("<use "), 1200 * 2 + 800);
    EXPECT_EQ(svg.count("<text "), 1200);
    EXPECT_LT(svg.size(), 1200 * 300);
    // Rows far from the origin keep their places: numbers are written without exponents.
    EXPECT_FALSE(svg.contains("e+"));
    // It is well-formed XML that the renderer reads.
    QXmlStreamReader reader(svg);
    // atEnd() also becomes true on a parse error, so the loop ends either way and only hasError()
    // below tells the two apart.
    while (!reader.atEnd()) {
        reader.readNext();
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
}

TEST_F(DiagramExport, TextsWithMarkupAndControlCharactersStayWellFormed) {
    view->visualize_json(J(R"({"<a & b>": "\"quoted\" \u0001 'x'", "two\nlines": "  spaced  "})"));
    ASSERT_EQ(write_diagram_picture(*view, path("marks.svg")), QString());
    QFile file(path("marks.svg"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader reader(&file);
    QStringList texts;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QStringLiteral("text")) {
            // Raises a reader error if the text element has child elements, which the check after
            // the loop would report.
            texts << reader.readElementText();
        }
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    // The control character is dropped, leaving the two spaces around it. The line break splits
    // its key into two text elements, and leading and trailing spaces survive.
    EXPECT_EQ(texts,
              QStringList({QStringLiteral("<a & b>"), QStringLiteral("\"quoted\"  'x'"),
                           QStringLiteral("two"), QStringLiteral("lines"), QStringLiteral("  spaced  ")}));
}

TEST_F(DiagramExport, CancelledPictureLeavesTheFileAsItWas) {
    std::string text = "[";
    for (int i = 0; i < 300; ++i) {
        text += (i ? "," : "") + std::to_string(i);
    }
    text += "]";
    view->visualize_json(J(text));
    for (const char* name : {"kept.png", "kept.svg"}) {
        QFile old(path(name));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("earlier content");
        old.close();
        int calls = 0;
        bool cancelled = false;
        const QString error = write_diagram_picture(
            *view, path(name),
            [&](double done) {
                EXPECT_GE(done, 0.0);
                EXPECT_LE(done, 1.0);
                // The first call raises the counter to 1, and 1 < 1 is false, so the export is
                // told to stop at once. The count of 1 checked below shows that it does not ask
                // again.
                return ++calls < 1;
            },
            &cancelled);
        EXPECT_TRUE(cancelled) << name;
        EXPECT_EQ(error, QStringLiteral("cancelled"));
        EXPECT_EQ(calls, 1);
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), QByteArray("earlier content")) << name;
        old.close();
        // Nothing else is left in the folder (no temporary file).
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).filter(QStringLiteral("kept")).size(), 1) << name;
        // Removed so that the next name starts afresh: a leftover kept.png would also match "kept"
        // and make the file count 2 for kept.svg.
        QFile::remove(path(name));
    }
}

TEST_F(DiagramExport, InteractiveExportShowsProgressAndCancels) {
    // Long enough for the dialog to be answered while the picture is made.
    std::string text = "[";
    for (int i = 0; i < 5000; ++i) {
        text += (i ? "," : "") + std::to_string(i);
    }
    text += "]";
    view->visualize_json(J(text));
    QFile old(path("slow.svg"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("earlier content");
    old.close();
    morvane::test::ModalAnswerer answerer;
    // Answers are queued before the export starts, because export_diagram does not return until
    // its dialogs have been dealt with.
    answerer.answer_file(path("slow.svg"));
    QString label;
    answerer.answer_dialog<QProgressDialog>([&](QProgressDialog* dialog) {
        label = dialog->labelText();
        auto* cancel = dialog->findChild<QPushButton*>();
        // Inside the lambda a fatal assertion leaves only the lambda, not the test.
        ASSERT_NE(cancel, nullptr);
        EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
        cancel->click();
    });
    // Shown at once here, as a large picture's is after a second.
    morvane::diagram::export_diagram(*view, nullptr, 0);
    // Nothing pending means that both the file dialog and the progress dialog really appeared.
    EXPECT_EQ(answerer.pending(), 0);
    EXPECT_EQ(label, QStringLiteral("Exporting the diagram..."));
    // No message after a cancel, and the file is as it was.
    EXPECT_FALSE(answerer.unexpected_dialog);
    for (const auto& seen : answerer.seen) {
        EXPECT_NE(seen.kind, QStringLiteral("message")) << seen.text.toStdString();
    }
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("earlier content"));
    // Null means that no override cursor is left on the application's stack, so any set during the
    // export was taken back on the cancel path too.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(DiagramExport, RasterSizeIsCheckedBeforeDrawing) {
    // 6000 rows: a picture over 600,000 pixels tall, too large for a raster image, and known to be
    // so from the document alone.
    std::string text = "[";
    for (int i = 0; i < 6000; ++i) {
        text += (i ? "," : "") + std::to_string(i);
    }
    text += "]";
    const auto value = J(text);
    // Takes the document and a file name, with no view and no drawing. The same document is
    // refused as .png and accepted as .svg.
    const QString error = morvane::diagram::picture_error_before_drawing(value, QStringLiteral("big.png"));
    EXPECT_TRUE(error.contains(QStringLiteral("too large for a raster image"))) << error.toStdString();
    EXPECT_EQ(morvane::diagram::picture_error_before_drawing(value, QStringLiteral("big.svg")), QString());
    EXPECT_EQ(morvane::diagram::picture_error_before_drawing(J("[1, 2]"), QStringLiteral("small.png")),
              QString());
    EXPECT_EQ(morvane::diagram::picture_error_before_drawing(J("[1, 2]"), QStringLiteral("small.gif_nope")),
              QStringLiteral("Failed to save image: \".gif_nope\" is not a picture type it can write; use "
                             ".png, .jpg, .jpeg or .svg"));
}

TEST_F(DiagramExport, InteractiveExportAsksAndReports) {
    view->visualize_json(J(R"({"a": 1})"));
    morvane::test::ModalAnswerer answerer;
    // Cancelled: nothing written, nothing shown.
    answerer.answer_file(QString());
    morvane::diagram::export_diagram(*view, nullptr);
    ASSERT_EQ(answerer.seen.size(), 1);
    EXPECT_EQ(answerer.seen[0].title, QStringLiteral("Export Diagram"));
    EXPECT_EQ(answerer.seen[0].filters,
              QStringList({"PNG Image (*.png)", "JPEG Image (*.jpg *.jpeg)", "SVG Image (*.svg)"}));
    EXPECT_TRUE(dir.isValid() && QDir(dir.path()).isEmpty());

    answerer.answer_file(path("chosen.png"));
    answerer.answer_message(QMessageBox::Ok);
    morvane::diagram::export_diagram(*view, nullptr);
    // The list of seen dialogs grows over the whole test: one from the cancelled run, then a file
    // dialog and a message from each later run. The messages are therefore at index 2 and index 4.
    ASSERT_EQ(answerer.seen.size(), 3);
    EXPECT_EQ(answerer.seen[2].title, QStringLiteral("Success"));
    EXPECT_EQ(answerer.seen[2].text, QStringLiteral("Diagram exported successfully!"));
    EXPECT_EQ(answerer.seen[2].icon, QMessageBox::Information);
    EXPECT_EQ(QImage(path("chosen.png")).size(), expected_size());

    answerer.answer_file(path("chosen.bad"));
    answerer.answer_message(QMessageBox::Ok);
    morvane::diagram::export_diagram(*view, nullptr);
    ASSERT_EQ(answerer.seen.size(), 5);
    EXPECT_EQ(answerer.seen[4].title, QStringLiteral("Error"));
    EXPECT_EQ(answerer.seen[4].icon, QMessageBox::Critical);
    // The message is the dialog's own prefix followed by the unchanged error text that
    // write_diagram_picture gives for such a suffix.
    EXPECT_EQ(answerer.seen[4].text,
              QStringLiteral("Failed to export diagram: Failed to save image: \".bad\" is not a picture type "
                             "it can write; use .png, .jpg, .jpeg or .svg"));
    EXPECT_FALSE(answerer.unexpected_dialog);
}

// The command-line tool writes the same picture as the editor's export of the same document.
class DiagramCommand : public DiagramExport {
protected:
    // Runs the built tool and waits up to a minute. Returns its exit code, or -1 if it crashed,
    // which cannot be confused with the 0, 1 and 2 the tests expect. When given, err is
    // overwritten, so it holds the output of the latest run only.
    int run_tool(const QStringList& args, QByteArray* err = nullptr) {
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));  // the tool must choose offscreen itself
        // With no display named in the environment, the tool cannot lean on the desktop the tests
        // may be running on.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        tool.setProcessEnvironment(env);
        tool.start(QStringLiteral(MORVANE_BINARY_DIR "/morvane-cli"), args);
        EXPECT_TRUE(tool.waitForFinished(60000));
        if (err) {
            *err = tool.readAllStandardError();
        }
        return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    }
};

TEST_F(DiagramCommand, SamePictureAsTheEditor) {
    const QByteArray document =
        R"({"user": {"name": "Ada", "langs": ["en", "fr"]}, "score": 1.5, "ok": true})";
    QFile in(path("doc.json"));
    ASSERT_TRUE(in.open(QIODevice::WriteOnly));
    in.write(document);
    in.close();
    // The editor's picture is made under the fixture's light palette, so the equality below also
    // requires the tool to draw light boxes.
    view->visualize_json(J(document.toStdString()));
    for (const char* name : {"cli.png", "cli.svg"}) {
        QByteArray err;
        ASSERT_EQ(run_tool({QStringLiteral("diagram"), path("doc.json"), path(name)}, &err), 0)
            << err.toStdString();
        // A successful export says nothing (no runtime-folder or font remarks from Qt).
        EXPECT_EQ(err, QByteArray()) << name;
        // A separate name keeps the tool's file from being overwritten before the comparison.
        const QString mine = path(QStringLiteral("editor-") + name);
        ASSERT_EQ(write_diagram_picture(*view, mine), QString());
        if (QString(name).endsWith(QStringLiteral(".png"))) {
            const QImage a(path(name));
            const QImage b(mine);
            ASSERT_EQ(a.size(), b.size());
            // Both are brought to one format, so that the comparison depends on the pixels and not
            // on how each file was loaded. No tolerance is given.
            EXPECT_EQ(a.convertToFormat(QImage::Format_ARGB32), b.convertToFormat(QImage::Format_ARGB32));
        } else {
            QSvgRenderer a(path(name));
            QSvgRenderer b(mine);
            EXPECT_TRUE(a.isValid());
            EXPECT_EQ(a.viewBox(), b.viewBox());
        }
    }
}

TEST_F(DiagramCommand, Errors) {
    QFile bad(path("bad.json"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("{\"a\": }");
    bad.close();
    QByteArray err;
    EXPECT_EQ(run_tool({QStringLiteral("diagram"), path("bad.json"), path("o.png")}, &err), 1);
    // The value is missing where the closing brace stands: characters are counted from 0 and
    // columns from 1, so the brace in {"a": } is char 6 and column 7.
    EXPECT_TRUE(err.contains("Expecting value: line 1 column 7 (char 6)")) << err.toStdString();
    EXPECT_FALSE(QFile::exists(path("o.png")));
    // Exit code 2 is for a wrong command line, here a missing output path and next an unknown
    // option. Code 1 is for a well-formed command that fails on its files.
    EXPECT_EQ(run_tool({QStringLiteral("diagram"), path("bad.json")}, &err), 2);
    EXPECT_EQ(run_tool({QStringLiteral("diagram"), QStringLiteral("--bogus"), QStringLiteral("a"),
                        QStringLiteral("b")}),
              2);
    QFile good(path("good.json"));
    ASSERT_TRUE(good.open(QIODevice::WriteOnly));
    good.write("[1]");
    good.close();
    EXPECT_EQ(run_tool({QStringLiteral("diagram"), path("good.json"), path("o.gif_nope")}, &err), 1);
    EXPECT_TRUE(err.contains("Failed to export diagram: Failed to save image")) << err.toStdString();
    // A raster picture too large to make is refused from the document's measures.
    QFile tall(path("tall.json"));
    ASSERT_TRUE(tall.open(QIODevice::WriteOnly));
    tall.write("[");
    for (int i = 0; i < 6000; ++i) {
        tall.write(i ? ",0" : "0");
    }
    tall.write("]");
    tall.close();
    EXPECT_EQ(run_tool({QStringLiteral("diagram"), path("tall.json"), path("tall.png")}, &err), 1);
    // Checked from the first character on, so nothing else may be printed to standard error before
    // the tool's own message.
    EXPECT_TRUE(err.startsWith("morvane-cli: Failed to export diagram: the picture would be"))
        << err.toStdString();
    EXPECT_FALSE(QFile::exists(path("tall.png")));
    EXPECT_EQ(run_tool({QStringLiteral("diagram"), path("absent.json"), path("o.png")}, &err), 1);
    EXPECT_TRUE(err.contains("No such file or directory")) << err.toStdString();
}

}  // namespace

}  // namespace morvane

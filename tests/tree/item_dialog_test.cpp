// The add/edit dialog's own rules, on the real dialog: start values, the value field per type, the
// OK button's enabling and default state, Enter, and the resize rule.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "tree/item_dialog.h"
#include "tree/tree_mapping.h"

namespace morvane {

namespace {

// Drives real ItemDialog objects through their widgets and checks what a user would see after each
// change of key, value or type. Each fixture test builds its dialog in Add or Edit mode, switches
// types through choose() and checks both buttons together through expect_ok(). Tests that depend
// on key handling or geometry show the dialog and wait until it is exposed; the others work on a
// dialog that is never shown. A separate layout suite grabs two labels as images and compares
// where their ink begins.
class ItemDialogTest : public ::testing::Test {
protected:
    // Looks the type up by the combo's item data, not its shown text, so the name must be one the
    // combo holds as data.
    void choose(ItemDialog& d, const char* type) {
        d.type_combo->setCurrentIndex(d.type_combo->findData(QString::fromLatin1(type)));
    }
    // OK is enabled exactly when it is the default button, and Cancel is the default otherwise.
    static void expect_ok(const ItemDialog& d, bool enabled) {
        EXPECT_EQ(d.ok_button->isEnabled(), enabled);
        EXPECT_EQ(d.ok_button->isDefault(), enabled);
        // The Enter test depends on this: with OK disabled, Return has to land on Cancel.
        EXPECT_EQ(d.cancel_button->isDefault(), !enabled);
    }
    // Belongs to the fixture, so it outlives the dialogs, which are locals of the test bodies.
    TypeIcons icons = load_type_icons();
};

TEST_F(ItemDialogTest, AddStartsEmptyAndEnablesCreateOnlyWithKeyAndValue) {
    ItemDialog d(ItemDialog::Mode::Add, icons, nullptr);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Add Item"));
    EXPECT_EQ(d.ok_button->text(), QStringLiteral("Create"));
    EXPECT_EQ(d.chosen_type(), morvane::tree::ValueType::String);
    EXPECT_EQ(d.title_label->text(), QStringLiteral("Text String"));
    EXPECT_EQ(d.value_edit->placeholderText(), QStringLiteral("Enter text"));
    // An assertion that stops the test, because index 6 below is only meaningful with seven
    // entries.
    ASSERT_EQ(d.type_combo->count(), 7);
    EXPECT_EQ(d.type_combo->itemText(6), QStringLiteral("color"));
    expect_ok(d, false);

    d.key_edit->setText(QStringLiteral("   "));
    d.value_edit->setText(QStringLiteral("v"));
    expect_ok(d, false);  // a key of blanks only
    // Blanks around a key do not count against it, unlike a key made only of blanks.
    d.key_edit->setText(QStringLiteral(" k "));
    expect_ok(d, true);
    d.value_edit->clear();
    expect_ok(d, false);

    // A boolean needs only the key; the box drives the field.
    choose(d, "bool");
    // isHidden() reads the widget's own hidden flag, so it works here although the dialog was
    // never shown; isVisible() would be false for both fields.
    EXPECT_TRUE(d.value_edit->isHidden());
    EXPECT_FALSE(d.bool_row->isHidden());
    EXPECT_EQ(d.bool_edit->text(), QStringLiteral("false"));
    EXPECT_FALSE(d.bool_edit->isEnabled());
    // The value field was cleared just above, so only the key can be enabling OK here.
    expect_ok(d, true);
    d.bool_check->setChecked(true);
    EXPECT_EQ(d.value_text(), QStringLiteral("true"));
    EXPECT_EQ(d.title_label->text(), QStringLiteral("Boolean"));
    // Back to "bool" in the Add dialog: the boolean starts at false again.
    choose(d, "string");
    EXPECT_TRUE(d.bool_row->isHidden());
    choose(d, "bool");
    // The box was checked before the switch to "string", so "false" proves a reset and not merely
    // an untouched start value.
    EXPECT_EQ(d.value_text(), QStringLiteral("false"));
    EXPECT_FALSE(d.bool_check->isChecked());
}

TEST_F(ItemDialogTest, ValueFieldFollowsTheType) {
    ItemDialog d(ItemDialog::Mode::Add, icons, nullptr);
    d.key_edit->setText(QStringLiteral("k"));
    // Gives the field a text that the switch to "null" must replace.
    d.value_edit->setText(QStringLiteral("12"));
    choose(d, "null");
    EXPECT_EQ(d.value_edit->text(), QStringLiteral("null"));
    EXPECT_FALSE(d.value_edit->isEnabled());
    expect_ok(d, true);
    choose(d, "number");
    // The "null" shown for the previous type must not stay behind as a typed number.
    EXPECT_TRUE(d.value_edit->text().isEmpty());
    EXPECT_TRUE(d.value_edit->isEnabled());
    EXPECT_EQ(d.value_edit->placeholderText(), QStringLiteral("Enter a number"));
    expect_ok(d, false);
    const struct {
        const char* type;
        const char* placeholder;
        const char* title;
    } rows[] = {{"color", "#RRGGBB or rgb(r,g,b)", "Color Value"},
                {"array", "[]", "Array"},
                {"object", "{}", "Object"},
                {"string", "Enter text", "Text String"}};
    // The type is "number" on entry and each row names a different type from the one before, so
    // every choose() really changes the index. A combo box sends no index change for the index it
    // already has.
    for (const auto& r : rows) {
        // Without this text the emptiness check below would pass even if the switch cleared
        // nothing.
        d.value_edit->setText(QStringLiteral("x"));
        choose(d, r.type);
        EXPECT_TRUE(d.value_edit->text().isEmpty()) << r.type;
        EXPECT_EQ(d.value_edit->placeholderText(), QString::fromLatin1(r.placeholder)) << r.type;
        EXPECT_EQ(d.title_label->text(), QString::fromLatin1(r.title)) << r.type;
    }
}

TEST_F(ItemDialogTest, EditGivesTheInitialValueBackForTheInitialType) {
    ItemDialog d(ItemDialog::Mode::Edit, icons, nullptr);
    d.start_edit(
        {QStringLiteral("price"), morvane::tree::ValueType::Number, QStringLiteral("2.5"), false, {}});
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Edit Item"));
    EXPECT_EQ(d.ok_button->text(), QStringLiteral("Save"));
    EXPECT_EQ(d.chosen_type(), morvane::tree::ValueType::Number);
    EXPECT_EQ(d.value_edit->text(), QStringLiteral("2.5"));
    expect_ok(d, true);
    choose(d, "string");
    EXPECT_TRUE(d.value_edit->text().isEmpty());
    expect_ok(d, false);
    choose(d, "number");
    // The field was empty under "string", so "2.5" must come from the value given to start_edit().
    EXPECT_EQ(d.value_edit->text(), QStringLiteral("2.5"));
    expect_ok(d, true);

    // A null item: "null" in a disabled field, Save enabled.
    ItemDialog n(ItemDialog::Mode::Edit, icons, nullptr);
    // The item's text is empty here, so the "null" in the field comes from the type.
    n.start_edit({QStringLiteral("gone"), morvane::tree::ValueType::Null, QString(), false, {}});
    EXPECT_EQ(n.value_edit->text(), QStringLiteral("null"));
    EXPECT_FALSE(n.value_edit->isEnabled());
    expect_ok(n, true);

    // A boolean item keeps its box when the type goes away and comes back.
    ItemDialog b(ItemDialog::Mode::Edit, icons, nullptr);
    b.start_edit(
        {QStringLiteral("on"), morvane::tree::ValueType::Bool, QString(), true, QStringLiteral("true")});
    EXPECT_TRUE(b.bool_check->isChecked());
    EXPECT_TRUE(b.value_edit->isHidden());
    choose(b, "string");
    choose(b, "bool");
    // Unlike in the Add dialog, where the same round trip unchecks the box.
    EXPECT_TRUE(b.bool_check->isChecked());
    EXPECT_EQ(b.value_text(), QStringLiteral("true"));
}

TEST_F(ItemDialogTest, EnterClosesThroughTheDefaultButton) {
    // Only the key differs between the rounds: blanks leave Cancel as the default, so Return
    // rejects; "k" makes OK the default, so Return accepts.
    for (const bool complete : {false, true}) {
        ItemDialog d(ItemDialog::Mode::Add, icons, nullptr);
        d.show();
        // QDialog clicks its default button on Return only while that button is visible, so the
        // dialog has to be shown first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
        QSignalSpy accepted(&d, &QDialog::accepted);
        QSignalSpy rejected(&d, &QDialog::rejected);
        d.key_edit->setText(complete ? QStringLiteral("k") : QStringLiteral("  "));
        d.value_edit->setText(QStringLiteral("v"));
        d.key_edit->setFocus();
        QTest::keyClick(d.key_edit, Qt::Key_Return);
        EXPECT_EQ(accepted.count(), complete ? 1 : 0);
        EXPECT_EQ(rejected.count(), complete ? 0 : 1);
    }
}

TEST_F(ItemDialogTest, RightSideTakesHalfTheWidthOnResize) {
    ItemDialog d(ItemDialog::Mode::Add, icons, nullptr);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    EXPECT_EQ(d.width(), 600);
    EXPECT_EQ(d.right_container->width(), 300);
    d.resize(801, 300);
    // Lets the event loop run so that pending layout work is done before the widths are read.
    QTest::qWait(1);
    // Half of 801 is rounded down to 400. The key, type and value fields are 50 narrower than
    // that, and the boolean's field 80 narrower.
    EXPECT_EQ(d.right_container->width(), 400);
    EXPECT_EQ(d.key_edit->width(), 350);
    EXPECT_EQ(d.type_combo->width(), 350);
    EXPECT_EQ(d.value_edit->width(), 350);
    EXPECT_EQ(d.bool_edit->width(), 320);
}

}  // namespace

namespace {

// The x, in the dialog, of the leftmost pixel that differs from the label's background: where the
// first letter's ink starts.
int ink_left(QLabel* label, const QWidget* dialog) {
    const QImage image = label->grab().toImage();
    // Takes the top right pixel as background, which holds as long as the text does not reach that
    // corner.
    const QRgb background = image.pixel(image.width() - 1, 0);
    // Columns are the outer loop, so the first differing pixel found is the leftmost one, whatever
    // its height.
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (image.pixel(x, y) != background) {
                // Dialog coordinates make labels comparable even if they sit in different parents.
                return label->mapTo(dialog, QPoint(x, 0)).x();
            }
        }
    }
    // A label without any ink, which callers must rule out before comparing.
    return -1;
}

// The type's title and its description start at the same left edge (to a pixel of glyph bearing).
TEST(ItemDialogLayout, TitleAndDescriptionShareTheirLeftEdge) {
    const TypeIcons icons = load_type_icons();
    for (auto mode : {ItemDialog::Mode::Add, ItemDialog::Mode::Edit}) {
        ItemDialog d(mode, icons, nullptr);
        d.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
        for (int i = 0; i < d.type_combo->count(); ++i) {
            d.type_combo->setCurrentIndex(i);
            // The new type changes the label texts; the layout must settle before they are
            // grabbed.
            QApplication::processEvents();
            const int title = ink_left(d.title_label, &d);
            const int description = ink_left(d.description_label, &d);
            // Two blank labels would both give -1, differ by 0 and pass the comparison below.
            ASSERT_GE(title, 0);
            ASSERT_GE(description, 0);
            EXPECT_LE(std::abs(title - description), 1)
                << d.title_label->text().toStdString() << ": " << title << " vs " << description;
        }
    }
}

}  // namespace

}  // namespace morvane

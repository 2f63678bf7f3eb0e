/*
 * Builds the form for one key, type and value, and keeps its fields in step with the chosen type.
 * The constructor creates and connects the widgets and brings them to the Add state; for an edit,
 * start_edit then loads the item's values over that state. Changes of type lead to
 * on_type_changed, which picks the visible field, fills it, sets whether it can be edited and ends
 * in update_buttons. The initial_ members remember what the edit began with, so that returning to
 * the first type restores its text. Input is tested just for being empty; whether it suits the
 * type is left to the code that reads the dialog.
 */
#include "tree/item_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace morvane {

namespace {

using morvane::tree::ValueType;

// Holds plain pointers to string literals, which lets the table below be constexpr; the QString is
// made when a text is asked for.
struct TypeText {
    ValueType type;
    const char* title;
    const char* description;
};

// The texts are read with fromLatin1, so they must stay within Latin-1. A type added to the enum
// needs a row here, or the left side of the dialog goes blank for it.
constexpr TypeText kTypeTexts[] = {
    {ValueType::String, "Text String",
     "Basic text value for storing names, descriptions and other textual data."},
    {ValueType::Number, "Number",
     "Numeric value that can be integer or decimal for calculations and measurements."},
    {ValueType::Bool, "Boolean", "Simple true/false value for flags and conditions."},
    {ValueType::Null, "Null Value", "Special value indicating absence of data."},
    {ValueType::Array, "Array", "Ordered collection of values in square brackets []."},
    {ValueType::Object, "Object", "Collection of key-value pairs in curly braces {}."},
    {ValueType::Color, "Color Value", "Color in hex (#RRGGBB) or RGB format."},
};

// Null means the type has no row; type_title and type_description turn that into an empty string.
const TypeText* type_text(ValueType type) {
    for (const TypeText& t : kTypeTexts) {
        if (type == t.type) {
            return &t;
        }
    }
    return nullptr;
}

// Placeholder of the value field for a type (the field is emptied for each of these).
QString placeholder_for(ValueType type) {
    // There is no default case, so compiler warnings can point to an enum value that is not
    // handled here.
    switch (type) {
        case ValueType::Number:
            return QStringLiteral("Enter a number");
        case ValueType::Color:
            return QStringLiteral("#RRGGBB or rgb(r,g,b)");
        case ValueType::Array:
            return QStringLiteral("[]");
        case ValueType::Object:
            return QStringLiteral("{}");
        case ValueType::String:
        case ValueType::Bool:
        case ValueType::Null:
            break;
    }
    return QStringLiteral("Enter text");
}

// Pixels taken off the right half's width to get the fixed width of its fields. The boolean field,
// which shares its row with the check box, gives up 30 more.
constexpr int kFieldInset = 50;
constexpr int kBoolFieldInset = 80;

}  // namespace

QString ItemDialog::type_title(ValueType type) {
    const TypeText* t = type_text(type);
    return t ? QString::fromLatin1(t->title) : QString();
}

QString ItemDialog::type_description(ValueType type) {
    const TypeText* t = type_text(type);
    return t ? QString::fromLatin1(t->description) : QString();
}

ItemDialog::ItemDialog(Mode mode, const TypeIcons& type_icons, QWidget* parent)
    : QDialog(parent), mode_(mode) {
    setObjectName(QStringLiteral("item_dialog"));
    setWindowTitle(mode == Mode::Add ? QStringLiteral("Add Item") : QStringLiteral("Edit Item"));
    setMinimumSize(500, 150);
    resize(600, 150);

    auto* main_layout = new QHBoxLayout(this);
    main_layout->setSpacing(10);
    main_layout->setContentsMargins(10, 10, 10, 10);

    auto* left = new QVBoxLayout();
    left->setSpacing(4);
    left->setContentsMargins(0, 0, 0, 0);
    left->setAlignment(Qt::AlignLeft);
    // Both labels start at the layout's left edge: no margin, padding or indent of their own (a
    // style sheet's box model put the title a few pixels right of the description).
    title_label = new QLabel(this);
    title_label->setObjectName(QStringLiteral("title_label"));
    title_label->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold;"));
    description_label = new QLabel(this);
    description_label->setObjectName(QStringLiteral("description_label"));
    description_label->setWordWrap(true);
    for (QLabel* label : {title_label, description_label}) {
        label->setIndent(0);
        label->setMargin(0);
        label->setContentsMargins(0, 0, 0, 0);
    }
    left->addWidget(title_label, 0, Qt::AlignLeft);
    left->addWidget(description_label, 0, Qt::AlignLeft);
    left->addStretch();
    main_layout->addLayout(left, 50);

    right_container = new QWidget(this);
    right_container->setObjectName(QStringLiteral("right_container"));
    auto* right = new QVBoxLayout(right_container);
    right->setSpacing(10);
    right->setContentsMargins(0, 0, 0, 0);
    auto* form = new QFormLayout();
    form->setSpacing(8);
    form->setContentsMargins(0, 0, 0, 0);

    key_edit = new QLineEdit(right_container);
    key_edit->setObjectName(QStringLiteral("key_edit"));
    type_combo = new QComboBox(right_container);
    type_combo->setObjectName(QStringLiteral("type_combo"));
    // The name is stored both as label and as item data; chosen_type and start_edit go by the
    // data. Adding to an empty combo box selects the first entry, so the order of type_icons
    // decides the type the Add dialog starts with.
    for (const auto& [name, icon] : type_icons) {
        type_combo->addItem(icon, name, name);
    }
    value_edit = new QLineEdit(right_container);
    value_edit->setObjectName(QStringLiteral("value_edit"));

    bool_row = new QWidget(right_container);
    bool_row->setObjectName(QStringLiteral("bool_row"));
    auto* bool_layout = new QHBoxLayout(bool_row);
    bool_layout->setContentsMargins(0, 0, 0, 0);
    bool_layout->setSpacing(5);
    bool_check = new QCheckBox(bool_row);
    bool_check->setObjectName(QStringLiteral("bool_check"));
    bool_edit = new QLineEdit(bool_row);
    bool_edit->setObjectName(QStringLiteral("bool_edit"));
    // Disabled because it mirrors the check box: its text is set from code, not typed.
    bool_edit->setEnabled(false);
    bool_layout->addWidget(bool_check);
    bool_layout->addWidget(bool_edit);
    bool_layout->addStretch();
    bool_row->hide();

    form->addRow(QStringLiteral("Key:"), key_edit);
    form->addRow(QStringLiteral("Type:"), type_combo);
    form->addRow(QStringLiteral("Value:"), value_edit);
    form->addRow(bool_row);
    right->addLayout(form);
    right->addStretch();

    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(0, 10, 0, 0);
    buttons->addStretch();
    ok_button = new QPushButton(mode == Mode::Add ? QStringLiteral("Create") : QStringLiteral("Save"),
                                right_container);
    ok_button->setObjectName(QStringLiteral("ok_button"));
    cancel_button = new QPushButton(QStringLiteral("Cancel"), right_container);
    cancel_button->setObjectName(QStringLiteral("cancel_button"));
    for (QPushButton* b : {ok_button, cancel_button}) {
        b->setFixedWidth(80);
        // Only the button rules below decide which button Enter presses.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    ok_button->setDefault(true);
    right->addLayout(buttons);
    main_layout->addWidget(right_container);
    // No resize event has arrived yet, so the field widths are set once by hand from the 600
    // pixels requested above.
    fit_widths(width());

    connect(ok_button, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
    // Must come after the combo box is filled: the first addItem moves the index from -1 to 0, and
    // on_type_changed would then run while value_edit is still null.
    connect(type_combo, &QComboBox::currentIndexChanged, this, [this] { on_type_changed(); });
    connect(bool_check, &QCheckBox::toggled, this, [this](bool on) {
        bool_edit->setText(on ? QStringLiteral("true") : QStringLiteral("false"));
        update_buttons();
    });
    connect(key_edit, &QLineEdit::textChanged, this, [this] { update_buttons(); });
    connect(value_edit, &QLineEdit::textChanged, this, [this] { update_buttons(); });

    // Add: key empty, type "string", the boolean at false, the value field for "string".
    set_bool(false);
    on_type_changed();
}

// The initial_ members have to be set before on_type_changed runs, because it compares the chosen
// type with them to decide between restoring the old text and emptying the field.
void ItemDialog::start_edit(const EditStart& start) {
    key_edit->setText(start.key);
    initial_type_ = start.type;
    initial_value_text_ = start.value_text;
    initial_is_preview_ = start.value_is_preview;
    {
        // Keeps the toggled handler from writing its own "true" or "false"; the field gets
        // bool_text exactly as given.
        const QSignalBlocker block(bool_check);
        bool_check->setChecked(start.bool_value);
    }
    bool_edit->setText(start.bool_text);
    {
        // Blocked because the signal comes only when the index really changes. The direct call
        // below runs the update exactly once in either case.
        const QSignalBlocker block(type_combo);
        // findData returns -1 for a type that is not in the list; the first entry is taken then.
        type_combo->setCurrentIndex(
            std::max(0, type_combo->findData(morvane::tree::type_name(initial_type_))));
    }
    on_type_changed();
}

ValueType ItemDialog::chosen_type() const {
    return morvane::tree::value_type_or_string(type_combo->currentData().toString());
}

QString ItemDialog::key_text() const {
    return key_edit->text();
}

// Turns true again when the user tries another type and comes back, as the preview text is
// restored with it. While it is true, value_text returns the shortened preview, which must not be
// stored as the value.
bool ItemDialog::keeps_previewed_value() const {
    return mode_ == Mode::Edit && initial_is_preview_ && chosen_type() == initial_type_;
}

// The hidden field keeps its old text, so the type has to decide which one is read.
QString ItemDialog::value_text() const {
    return chosen_type() == ValueType::Bool ? bool_edit->text() : value_edit->text();
}

// Writes the text itself because setChecked(false) on an unchecked box emits nothing and would
// leave the field empty. With the signal blocked, update_buttons does not run from here; both
// callers reach it through on_type_changed.
void ItemDialog::set_bool(bool value) {
    const QSignalBlocker block(bool_check);
    bool_check->setChecked(value);
    bool_edit->setText(value ? QStringLiteral("true") : QStringLiteral("false"));
}

void ItemDialog::set_value_field_for(ValueType type) {
    if (type == ValueType::Null) {
        // Real text rather than a placeholder: the field is disabled for this type, and OK needs
        // it to be non-empty.
        value_edit->setText(QStringLiteral("null"));
        return;
    }
    value_edit->clear();
    value_edit->setPlaceholderText(placeholder_for(type));
}

// Example for an edit that began as the number 5: choosing Array empties the field, and going back
// to Number shows 5 again, even if 7 had been typed in between. In Add mode there is nothing to
// restore, so each change of type starts afresh.
void ItemDialog::on_type_changed() {
    const ValueType type = chosen_type();
    if (type == ValueType::Bool) {
        value_edit->hide();
        bool_row->show();
        // An edit that began as a boolean keeps the current check box and text, also after a
        // detour through another type.
        if (mode_ == Mode::Add || initial_type_ != ValueType::Bool) {
            set_bool(false);
        }
    } else {
        bool_row->hide();
        value_edit->show();
        if (mode_ == Mode::Edit && type == initial_type_) {
            value_edit->setText(type == ValueType::Null ? QStringLiteral("null") : initial_value_text_);
        } else {
            set_value_field_for(type);
        }
    }
    // Set on each change, not just for null, so that leaving the null type enables the field
    // again. The read-only state below is undone in the same way.
    value_edit->setEnabled(type != ValueType::Null);
    const bool preview = keeps_previewed_value();
    value_edit->setReadOnly(preview);
    value_edit->setToolTip(preview ? QStringLiteral("This value is too long to edit here; it is kept whole. "
                                                    "Edit it in the code view, or choose another type.")
                                   : QString());
    title_label->setText(type_title(type));
    description_label->setText(type_description(type));
    update_buttons();
}

// A key of blanks alone counts as missing, though key_text returns the key untrimmed. The value is
// not trimmed, so a single space is enough. A boolean needs no test because its field always holds
// text by then.
void ItemDialog::update_buttons() {
    const bool has_key = !key_edit->text().trimmed().isEmpty();
    const bool enabled =
        chosen_type() == ValueType::Bool ? has_key : has_key && !value_edit->text().isEmpty();
    ok_button->setEnabled(enabled);
    // Enter presses the default button: OK while it can act, Cancel otherwise.
    (enabled ? cancel_button : ok_button)->setDefault(false);
    (enabled ? ok_button : cancel_button)->setDefault(true);
}

// At a width of 600 the right half gets 300, its fields 250 and the boolean field 220. The clamp
// to 0 keeps a very narrow width from giving a negative size.
void ItemDialog::fit_widths(int dialog_width) {
    const int container = dialog_width / 2;
    right_container->setFixedWidth(container);
    for (QWidget* field : {static_cast<QWidget*>(key_edit), static_cast<QWidget*>(type_combo),
                           static_cast<QWidget*>(value_edit)}) {
        field->setFixedWidth(std::max(0, container - kFieldInset));
    }
    bool_edit->setFixedWidth(std::max(0, container - kBoolFieldInset));
}

// Fixed widths do not follow the layout, so they are worked out again for each new size.
void ItemDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    fit_widths(event->size().width());
}

}  // namespace morvane

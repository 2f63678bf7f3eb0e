// The dialog that adds an item or edits one: key, type and value on the right, the chosen type's
// title and description on the left. It only collects the user's choice; TreeEditing reads it and
// applies it to the tree.
#pragma once

#include "tree/tree_mapping.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace morvane {

class ItemDialog : public QDialog {
    Q_OBJECT
public:
    enum class Mode { Add, Edit };

    // What the Edit dialog starts from.
    struct EditStart {
        QString key;
        morvane::tree::ValueType type = morvane::tree::ValueType::String;
        QString value_text;  // the value field's text for every type but "bool" and "null"
        bool bool_value = false;
        QString bool_text;  // the boolean field's text for the type "bool"
        // The value text is a shortened preview of a value too long to edit in a line field: it is
        // shown read-only, and the value stays whole unless another type is chosen.
        bool value_is_preview = false;
    };

    ItemDialog(Mode mode, const TypeIcons& type_icons, QWidget* parent);

    // Sets the Edit dialog's start values (the Add dialog starts empty with the type "string").
    void start_edit(const EditStart& start);

    morvane::tree::ValueType chosen_type() const;
    QString key_text() const;
    // The boolean field's text for "bool", the value field's text otherwise.
    QString value_text() const;
    // Whether the value is still the whole value the Edit dialog started from, shown as a preview.
    bool keeps_previewed_value() const;

    // The title and description shown for a type.
    static QString type_title(morvane::tree::ValueType type);
    static QString type_description(morvane::tree::ValueType type);

    // Named widgets.
    QLabel* title_label = nullptr;
    QLabel* description_label = nullptr;
    QWidget* right_container = nullptr;
    QLineEdit* key_edit = nullptr;
    QComboBox* type_combo = nullptr;
    QLineEdit* value_edit = nullptr;
    QWidget* bool_row = nullptr;
    QCheckBox* bool_check = nullptr;
    QLineEdit* bool_edit = nullptr;
    QPushButton* ok_button = nullptr;
    QPushButton* cancel_button = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void on_type_changed();
    void set_value_field_for(morvane::tree::ValueType type);
    void set_bool(bool value);
    void update_buttons();
    void fit_widths(int dialog_width);

    Mode mode_;
    morvane::tree::ValueType initial_type_ = morvane::tree::ValueType::String;
    QString initial_value_text_;
    bool initial_is_preview_ = false;
};

}  // namespace morvane

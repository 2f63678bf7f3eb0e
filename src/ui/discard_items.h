// Letting go of a large tree's items without a long pause: the items leave the tree at once (a
// cheap change for its model) and are deleted a slice at a time over the next turns of the event
// loop. Items still waiting when the tree itself goes are deleted with it.
#pragma once

class QTreeWidget;

namespace morvane {

namespace ui {

// Takes every item out of `tree` now; they are deleted later.
void discard_items_later(QTreeWidget* tree);

}  // namespace ui

}  // namespace morvane

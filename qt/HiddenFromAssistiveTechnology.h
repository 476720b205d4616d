#pragma once

class QWidget;

namespace kobunote::qt {

// Keeps a child widget out of what screen readers see: it is left out of its
// parent's accessible children. For controls that only hold state and are
// never on screen. Call it before the parent is first shown, since Qt keeps
// the accessible view of a widget once it has made one.
void hideFromAssistiveTechnology(QWidget *child);

} // namespace kobunote::qt

#pragma once

class QAction;
class QWidget;

namespace burnboard {

// "Quit Burnboard" with Ctrl+Q, added to `window`; the window turns its trigger into its
// quit request.
QAction* addQuitAction(QWidget* window);

} // namespace burnboard

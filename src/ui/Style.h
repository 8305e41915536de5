#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>

class QAbstractButton;
class QLabel;
class QPalette;
class QWidget;

// The look shared by every view: text styles, colours and label helpers. Sizes are
// device-independent pixels; text styles keep the proportions of the desktop's standard
// styles and scale with the system font.
namespace burnboard::Style {

enum class Text { title2, headline, subheadline, body, callout, caption, caption2 };
enum class Tone { primary, secondary, white, accent, green, red };

// `text` with a break allowed anywhere in a long word (zero-width spaces): a handle of 64
// letters and no space otherwise widens its label past the window.
QString breakLongWords(const QString& text);
// A button never narrower than its text and its side padding, however tight its row.
void keepPadding(QAbstractButton* button);

// The system font at a text style's size.
QFont font(Text style, QFont::Weight weight = QFont::Normal);
// The system font at a size in points of the layout (the rounded design maps to it too).
QFont fontOfSize(qreal size, QFont::Weight weight = QFont::Normal);
QFont monospaced(QFont font);
// True when the ten digits share one advance, so figures keep their width as they change.
bool hasTabularDigits(const QFont& font);
// The font itself when its digits are tabular, otherwise a sans-serif face whose digits are.
QFont monospacedDigits(QFont font);

QColor accent(const QPalette& palette);
// The dimmed foreground; `opacity` multiplies its own.
QColor secondary(const QPalette& palette, qreal opacity = 1);
QColor green();
QColor orange();
// Warnings and refusals in text; darker on light backgrounds so that it stays readable.
QColor red(const QPalette& palette);
// The red of light surfaces, under white text too (6.5:1): the tray badge.
QColor deepRed();
QColor withOpacity(QColor color, qreal opacity);
// Standard translucent backdrop of cards and bars.
QColor material(const QPalette& palette);
QColor controlBackground(const QPalette& palette);
QColor windowBackground(const QPalette& palette);
// A tone's text colour, readable (at least `minimumContrast`) on every surface text is drawn
// on: the window, fields and boxes, cards, and the faint tints of badges and the user's row.
QColor colorOf(Tone tone, const QPalette& palette);
inline constexpr double minimumContrast = 4.5;
// WCAG contrast ratio of two opaque colours (1 to 21).
double contrast(const QColor& a, const QColor& b);
// `top` painted over the opaque `bottom`.
QColor over(const QColor& top, const QColor& bottom);
// The surfaces of `palette` that text is drawn on, as opaque colours.
QList<QColor> textSurfaces(const QPalette& palette);
// `color` moved toward black or white, whichever its backgrounds are farther from, until it
// reaches the minimum contrast on each of them.
QColor readableOn(QColor color, const QList<QColor>& backgrounds);

// A label in a style and tone; word wrap off unless asked for.
QLabel* label(const QString& text, Text style, QFont::Weight weight = QFont::Normal, Tone tone = Tone::primary,
              QWidget* parent = nullptr);
void setTone(QLabel* label, Tone tone);
// Wraps over as many lines as needed instead of being cut.
void wrap(QLabel* label);
// What of `text` fits in `width` pixels: the whole text, or whole characters as the user
// sees them (a letter with its marks is one) followed by "…".
QString elidedText(const QString& text, const QFontMetrics& metrics, int width);
// Shows what fits on one line and ends with an ellipsis (the whole text stays the tool tip).
// The label asks for no width of its own, so a long text never widens its row.
void elide(QLabel* label);
// Changes the text of a label made with elide().
void setElidedText(QLabel* label, const QString& text);

// Style sheet of the one prominent button of a screen: filled with the accent colour.
QString prominentButtonStyle();
// Its fill: the accent, darkened where the highlighted text would not stand out on it.
QColor prominentButtonFill(const QPalette& palette);

} // namespace burnboard::Style

#include "Style.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPalette>
#include <QResizeEvent>

#include <cmath>

namespace burnboard::Style {

QString breakLongWords(const QString& text) {
    constexpr qsizetype longWord = 20;
    QString out;
    out.reserve(text.size() * 2);
    qsizetype run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        out += text[i];
        run = text[i].isSpace() ? 0 : run + 1;
        // Not inside a surrogate pair.
        if (run >= longWord && !text[i].isHighSurrogate() && i + 1 < text.size() && !text[i + 1].isSpace())
            out += QChar(0x200B);
    }
    return out;
}

void keepPadding(QAbstractButton* button) { button->setMinimumWidth(button->sizeHint().width()); }

namespace {

// Sizes of the standard text styles in layout points.
qreal pointsOf(Text style) {
    switch (style) {
    case Text::title2: return 17;
    case Text::headline: return 13;
    case Text::subheadline: return 11;
    case Text::body: return 13;
    case Text::callout: return 12;
    case Text::caption: return 11;
    case Text::caption2: return 10.5;
    }
    return 13;
}

// The system's body text is 13 layout points; a larger system font scales every style.
qreal scale() {
    const qreal body = QFontInfo(QApplication::font()).pixelSize();
    return std::clamp(body / 13.0, 0.9, 1.5);
}

// Keeps the whole text for the tool tip and shows what fits.
class ElideFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize || event->type() == QEvent::DynamicPropertyChange)
            update(static_cast<QLabel*>(watched));
        return false;
    }
    static void update(QLabel* label) {
        const QString full = label->property("fullText").toString();
        const QString shown = elidedText(full, label->fontMetrics(), label->width());
        if (label->text() != shown)
            label->setText(shown);
        label->setToolTip(shown == full ? QString() : full);
    }
};

} // namespace

QFont font(Text style, QFont::Weight weight) {
    QFont f = fontOfSize(pointsOf(style), weight);
    if (style == Text::headline && weight == QFont::Normal)
        f.setWeight(QFont::DemiBold);
    return f;
}

QFont fontOfSize(qreal size, QFont::Weight weight) {
    QFont f = QApplication::font();
    f.setPixelSize(std::max(1, int(std::lround(size * scale()))));
    f.setWeight(weight);
    return f;
}

QFont monospaced(QFont font) {
    font.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    return font;
}

bool hasTabularDigits(const QFont& font) {
    const QFontMetricsF metrics(font);
    const qreal zero = metrics.horizontalAdvance(QLatin1Char('0'));
    for (char digit = '1'; digit <= '9'; ++digit)
        if (!qFuzzyCompare(metrics.horizontalAdvance(QLatin1Char(digit)), zero))
            return false;
    return true;
}

QFont monospacedDigits(QFont font) {
    if (hasTabularDigits(font))
        return font;
    // Qt 6.4 cannot ask a font for its tabular figures; DejaVu Sans has only tabular ones.
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    return font;
}

QColor accent(const QPalette& palette) { return palette.color(QPalette::Active, QPalette::Highlight); }

QColor secondary(const QPalette& palette, qreal opacity) {
    return withOpacity(palette.color(QPalette::WindowText), 0.6 * opacity);
}

QColor green() { return QColor(52, 199, 89); }
QColor orange() { return QColor(255, 149, 0); }

QColor deepRed() { return QColor(196, 0, 18); }

QColor red(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() < 128 ? QColor(255, 105, 97) : deepRed();
}

QColor withOpacity(QColor color, qreal opacity) {
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

QColor material(const QPalette& palette) {
    const QColor base = palette.color(QPalette::Base);
    return withOpacity(base.lightness() < 128 ? base.lighter(140) : base, 0.72);
}

QColor controlBackground(const QPalette& palette) { return palette.color(QPalette::Base); }
QColor windowBackground(const QPalette& palette) { return palette.color(QPalette::Window); }

namespace {
double linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}
double luminance(const QColor& c) {
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}
QColor mix(const QColor& from, const QColor& to, double amount) {
    const auto at = [amount](double a, double b) { return a + (b - a) * amount; };
    return QColor::fromRgbF(float(at(from.redF(), to.redF())), float(at(from.greenF(), to.greenF())),
                            float(at(from.blueF(), to.blueF())));
}
} // namespace

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor over(const QColor& top, const QColor& bottom) {
    const double a = top.alphaF();
    QColor result = mix(bottom, QColor::fromRgbF(top.redF(), top.greenF(), top.blueF()), a);
    result.setAlphaF(1);
    return result;
}

QList<QColor> textSurfaces(const QPalette& palette) {
    const QColor window = palette.color(QPalette::Window);
    const QColor base = palette.color(QPalette::Base);
    const QColor card = over(material(palette), over(withOpacity(accent(palette), 0.10), window));
    QList<QColor> surfaces{window, base, card, palette.color(QPalette::Button)};
    // Badges and the user's own row are faintly tinted with their colour.
    for (const QColor& tint : {accent(palette), green(), red(palette), secondary(palette)}) {
        surfaces << over(withOpacity(tint, 0.12), base) << over(withOpacity(tint, 0.12), card);
    }
    return surfaces;
}

QColor readableOn(QColor color, const QList<QColor>& backgrounds) {
    double brightness = 0;
    for (const QColor& background : backgrounds)
        brightness += luminance(background) / double(std::max<qsizetype>(1, backgrounds.size()));
    const QColor target = brightness > 0.18 ? QColor(Qt::black) : QColor(Qt::white);
    const QColor start = color;
    for (int step = 0; step <= 20; ++step) {
        color = mix(start, target, step / 20.0);
        bool enough = true;
        for (const QColor& background : backgrounds)
            enough =
                enough && contrast(over(withOpacity(color, start.alphaF()), background), background) >= minimumContrast;
        if (enough)
            break;
    }
    color.setAlphaF(start.alphaF());
    // Still short (a translucent colour): fully opaque.
    for (const QColor& background : backgrounds)
        if (contrast(over(color, background), background) < minimumContrast)
            color.setAlphaF(1);
    return color;
}

QColor colorOf(Tone tone, const QPalette& palette) {
    switch (tone) {
    case Tone::primary: return palette.color(QPalette::WindowText);
    case Tone::secondary: return readableOn(secondary(palette), textSurfaces(palette));
    case Tone::white: return Qt::white;
    case Tone::accent: return readableOn(accent(palette), textSurfaces(palette));
    case Tone::green: return readableOn(green(), textSurfaces(palette));
    case Tone::red: return readableOn(red(palette), textSurfaces(palette));
    }
    return palette.color(QPalette::WindowText);
}

QLabel* label(const QString& text, Text style, QFont::Weight weight, Tone tone, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(font(style, weight));
    setTone(l, tone);
    return l;
}

void setTone(QLabel* label, Tone tone) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colorOf(tone, QApplication::palette()));
    label->setPalette(p);
}

void wrap(QLabel* label) {
    label->setWordWrap(true);
    // Height for width, which setWordWrap turned on, and a height that may shrink to it: a
    // policy that only grows makes the label's minimum its narrow size hint, up to three
    // times the lines it needs.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    label->setSizePolicy(policy);
}

QString elidedText(const QString& text, const QFontMetrics& metrics, int width) {
    return metrics.elidedText(text, Qt::ElideRight, std::max(0, width));
}

void elide(QLabel* label) {
    label->setProperty("fullText", label->text());
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    label->setMinimumWidth(1);
    label->installEventFilter(new ElideFilter(label));
    ElideFilter::update(label);
}

void setElidedText(QLabel* label, const QString& text) { label->setProperty("fullText", text); }

QColor prominentButtonFill(const QPalette& palette) {
    return readableOn(accent(palette), {palette.color(QPalette::HighlightedText)});
}

QString prominentButtonStyle() {
    const QPalette palette = QApplication::palette();
    const QColor fill = prominentButtonFill(palette);
    // Disabled: the accent faded, so the button still reads as the screen's main action.
    const QColor faded = withOpacity(fill, 0.35);
    return QStringLiteral("QPushButton { background: %2; color: palette(highlighted-text); border: none;"
                          " border-radius: 8px; padding: 8px; font-weight: 600; }"
                          "QPushButton:disabled { background: %1; color: rgba(255, 255, 255, 200); }"
                          "QPushButton:pressed { background: palette(dark); }")
        .arg(faded.name(QColor::HexArgb), fill.name(QColor::HexRgb));
}

} // namespace burnboard::Style

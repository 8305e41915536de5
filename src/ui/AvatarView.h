#pragma once

#include <QWidget>

#include <optional>

namespace burnboard {

// A person's round avatar: the picture filling the circle, or initials on a gradient;
// a faint white ring and a soft shadow.
class AvatarView : public QWidget {
    Q_OBJECT
public:
    AvatarView(const QString& handle, const std::optional<QString>& avatarDataURL, qreal size = 42,
               QWidget* parent = nullptr);
    void setPerson(const QString& handle, const std::optional<QString>& avatarDataURL);

    // The handle trimmed, its first two characters as seen, upper-cased.
    static QString initials(const QString& handle);
    static qreal initialsSize(qreal size);
    // The avatar drawn alone, at `size` points (what the widget paints).
    static QImage render(const QString& handle, const std::optional<QString>& avatarDataURL, qreal size,
                         const QPalette& palette, qreal devicePixelRatio = 1);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_handle;
    std::optional<QString> m_avatarDataURL;
    qreal m_size;
};

} // namespace burnboard

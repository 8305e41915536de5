#pragma once

#include <QLocale>

class QCoreApplication;

namespace burnboard::Translations {

// Makes the app speak `locale`'s language where it has a translation (translations/, kept
// under :/i18n), Qt's own texts (the standard buttons, the file dialog) too; English
// otherwise. The translators live as long as `app`.
void install(QCoreApplication& app, const QLocale& locale = QLocale());

} // namespace burnboard::Translations

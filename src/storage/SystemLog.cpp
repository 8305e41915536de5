#include "SystemLog.h"

#include <syslog.h>

namespace burnboard {

void writeToSystemLog(const QString& message) { syslog(LOG_USER | LOG_ERR, "%s", message.toUtf8().constData()); }

} // namespace burnboard

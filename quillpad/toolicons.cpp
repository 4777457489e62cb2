#include "toolicons.h"

#include <QFile>

QString toolBarIconPath(const QString &name) {
    // The file name is the command name in lower case without blanks.
    QString file = name.toLower();
    file.remove(u' ');
    if (file.isEmpty() || file.contains(u'-'))
        return {};
    const QString path = QStringLiteral(":/icons/") + file + QStringLiteral(".svg");
    return QFile::exists(path) ? path : QString();
}

QIcon toolBarIcon(const QString &name) {
    const QString path = toolBarIconPath(name);
    return path.isEmpty() ? QIcon() : QIcon(path);
}

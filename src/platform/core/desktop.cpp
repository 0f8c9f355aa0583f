// The desktop's viewer of a file (see desktop.h).
#include "platform/core/desktop.h"

#include <QProcess>
#include <QStandardPaths>
#include <QString>

DesktopOpenResult OpenWithDesktop(const std::string &linuxPath) {
    // Looked up beforehand so that a missing xdg-open can be told apart from a failed start.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return DesktopOpenResult::NoOpener;
    // The path is its own argument with no shell between, so blanks need no quoting.
    return QProcess::startDetached(opener, {QString::fromStdString(linuxPath)})
               ? DesktopOpenResult::Started
               : DesktopOpenResult::StartFailed;
}

// frmEdit's part of recovery after a crash: starting the service with the
// frame's documents, and the offer at start-up of what ended copies left,
// opening the recovered documents in windows of the frame. The files and
// their upkeep are the recovery module's (recovery.h, recfile.h).
#include "edit.h"

#include "inioptions.h"
#include "msgbox.h"
#include "nativename.h"
#include "qpedit.h"
#include "recovery.h"
#include "textchld.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSessionManager>
#include <QTimer>

namespace {

// Offers one recovery file; true when its document was recovered.
bool recoverLeftover(frmEdit *frame, const QString &file) {
    QpRecFile::Document document;
    QString why;
    const QString title = QStringLiteral("Recover Document");
    if (!QpRecovery::readLeftover(file, document, &why)) {
        const QString kept = QpRecovery::keepUnrecovered(file);
        QpUi::msgBox(QStringLiteral("A recovery file left when Quill Pad ended cannot be read: "
                                    "%1.  It is kept as %2.")
                         .arg(why, kept),
                     QpUi::Buttons::Ok, title, QpUi::Icon::Warning, frame);
        return false;
    }
    const QString path = QpNativeName::fromNative(document.path);
    const QString name = path.isEmpty() ? QStringLiteral("(Untitled%1)").arg(document.slot)
                                        : QpNativeName::shown(path);
    const QString when =
        QFileInfo(file).lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    const QpUi::Answer answer =
        QpUi::msgBox(QStringLiteral("Unsaved changes to %1 were kept when Quill Pad ended (%2).\n\n"
                                    "Recover them?  No discards them.")
                         .arg(name, when),
                     QpUi::Buttons::YesNo, title, QpUi::Icon::Question, frame, QpUi::Answer::Yes);
    if (answer != QpUi::Answer::Yes) {
        QpRecovery::discard(file);
        return false;
    }
    frmTextChild *child = frame->newUntitledWindow();
    if (!child)
        return false; // kept for the next start
    if (!document.journal) {
        child->adoptText(document.body, document.utf8, document.unixFlag, path);
        child->setFileStamp(document.stamp);
    } else if (!child->replayJournal(document, &why)) {
        child->closeWithoutSaving();
        const QString kept = QpRecovery::keepUnrecovered(file);
        QpUi::msgBox(QStringLiteral("The unsaved changes to %1 cannot be recovered: %2.\n\n"
                                    "They are kept in %3.")
                         .arg(name, why, kept),
                     QpUi::Buttons::Ok, title, QpUi::Icon::Warning, frame);
        return false;
    }
    QpRecovery::writeNow(child); // in this copy's directory before the old file goes
    QpRecovery::discard(file);
    return true;
}

} // namespace

void frmEdit::startRecovery() {
    QpRecovery::start(QpIniOptions::read(profiles_.ini, QpIniOptions::Flag::RecoveryFiles));
    for (frmTextChild *child : documents())
        QpRecovery::track(child);
    connect(qApp, &QGuiApplication::commitDataRequest, this,
            [](QSessionManager &) { QpRecovery::writeAllNow(); });
    QTimer::singleShot(0, this, [this] { offerRecovery(); });
}

int frmEdit::offerRecovery() {
    int recovered = 0;
    for (const QString &file : QpRecovery::claimLeftovers())
        recovered += recoverLeftover(this, file) ? 1 : 0;
    QpRecovery::releaseLeftovers();
    return recovered;
}

// The About box and the system figures it shows.
#include "about.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSysInfo>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Reads figures from the proc file system and QSysInfo on demand, turns them into text and puts
// that text into the labels of a dialog. The readers of numbers return -1 when a figure can't be
// had, the formatters take plain numbers, and refresh() joins the two, testing for a negative
// before it formats. The constructor creates the labels, fills them once through refresh() and
// then starts a timer that calls it again. Nothing is cached between ticks, and summary() reads
// the labels back, so it reports what was last shown.
const QString programName = QStringLiteral("Quill Pad");

// The value of key ("MemTotal", ...) in /proc/meminfo, in kB, or -1.
qint64 meminfoKb(const char *key) {
    QFile file(QStringLiteral("/proc/meminfo"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // The colon makes the whole name match, so a key that is the start of a longer one is not
    // taken for it.
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.startsWith(prefix))
            continue;
        bool ok = false;
        // For "MemTotal:   16384 kB" the part after the prefix trims to "16384 kB", whose first
        // field gives 16384. A missing number fails the conversion and ends as -1.
        const qint64 value = line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong(&ok);
        return ok ? value : -1;
    }
    return -1;
}

} // namespace

namespace QpAbout {

QString uptimeText(qint64 seconds) {
    // A negative count would give negative remainders below, so it is shown as zero. As an
    // example, 93784 seconds give 1 day, 2 hours, 3 minutes and 4 seconds: "1 Day 2:03:04 ago".
    seconds = std::max<qint64>(seconds, 0);
    const qint64 days = seconds / 86400;
    const qint64 hours = seconds / 3600 % 24;
    const qint64 minutes = seconds / 60 % 60;
    const qint64 secs = seconds % 60;
    QString text;
    if (days == 1)
        text = QStringLiteral("1 Day ");
    else if (days > 1)
        text = QString::number(days) + QStringLiteral(" Days ");
    text += QStringLiteral("%1:%2:%3 ago")
                .arg(hours)
                .arg(minutes, 2, 10, QLatin1Char('0'))
                .arg(secs, 2, 10, QLatin1Char('0'));
    return text;
}

QString memoryText(qint64 kb) {
    QString digits = QString::number(std::max<qint64>(kb, 0));
    // Going from the right keeps the positions still to come valid: 1234567 becomes 1234,567 and
    // then 1,234,567. Stopping at 0 keeps 123456 from getting a leading comma.
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, u',');
    return digits + QStringLiteral(" KB Free");
}

QString resourcesText(int percent) { return QString::number(percent) + u'%'; }

qint64 uptimeSeconds() {
    QFile file(QStringLiteral("/proc/uptime"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    // The first field is the time since boot with a fraction, which the cast below cuts off.
    const double value = file.readAll().split(' ').value(0).toDouble(&ok);
    return ok ? static_cast<qint64>(value) : -1;
}

qint64 availableMemoryKb() { return meminfoKb("MemAvailable"); }

int availableMemoryPercent() {
    const qint64 total = meminfoKb("MemTotal");
    const qint64 available = meminfoKb("MemAvailable");
    // Ruling out a zero total also protects the division below.
    if (total <= 0 || available < 0)
        return -1;
    // Multiplying first keeps the integer division from losing the share: 4000 of 16000 gives 25,
    // not 0.
    return static_cast<int>(available * 100 / total);
}

bool hasFloatingPointUnit() {
    QFile file(QStringLiteral("/proc/cpuinfo"));
    if (!file.open(QIODevice::ReadOnly))
        return QSysInfo::currentCpuArchitecture() == QLatin1String("x86_64");
    for (const QByteArray &line : file.readAll().split('\n')) {
        // The first such line decides, so one processor stands for all. The blanks in the patterns
        // keep " fp " from matching a longer name such as "fphp".
        if (line.startsWith("flags") || line.startsWith("Features"))
            return line.contains(" fpu") || line.contains(" fp ") || line.contains(" vfp");
    }
    return QSysInfo::currentCpuArchitecture() == QLatin1String("x86_64");
}

QString systemMode() {
    // Only the first letter is raised, so "linux" becomes "Linux".
    return QSysInfo::kernelType().replace(0, 1, QSysInfo::kernelType().left(1).toUpper()) + u' ' +
           QSysInfo::kernelVersion() + u' ' + QString::number(QSysInfo::WordSize) +
           QStringLiteral("-bit Mode");
}

} // namespace QpAbout

frmAbout::frmAbout(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About ") + programName);
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("<b>") + programName + QStringLiteral("</b>"), this);
    title->setObjectName(QStringLiteral("lblTitle"));
    QFont big = title->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    title->setFont(big);
    layout->addWidget(title);
    // QUILLPAD_VERSION must be a string literal, since QStringLiteral takes nothing else.
    lblVersion = new QLabel(
        programName + QStringLiteral(" Version ") + QStringLiteral(QUILLPAD_VERSION), this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    layout->addWidget(lblVersion);

    auto *form = new QFormLayout;
    // The dialog is each label's parent and so deletes it; the object name lets a label be found
    // from outside.
    const auto row = [this, form](const char *name, const QString &caption) {
        auto *label = new QLabel(this);
        label->setObjectName(QLatin1String(name));
        form->addRow(caption, label);
        return label;
    };
    lblStarted = row("lblStarted", QStringLiteral("System Started:"));
    lblMemory = row("lblMemory", QStringLiteral("Memory:"));
    lblResources = row("lblResources", QStringLiteral("Memory Available:"));
    lblCoprocessor = row("lblCoprocessor", QStringLiteral("Math Coprocessor:"));
    lblMode = row("lblMode", QStringLiteral("Mode"));
    layout->addLayout(form);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("cmdOK"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);

    // Must follow the rows above, because refresh() writes through their label pointers.
    refresh();
    tmrRefresh = new QTimer(this);
    tmrRefresh->setInterval(1000);
    connect(tmrRefresh, &QTimer::timeout, this, &frmAbout::refresh);
    tmrRefresh->start();
}

void frmAbout::refresh() {
    const qint64 up = QpAbout::uptimeSeconds();
    // Tested here because uptimeText() would turn -1 into "0:00:00 ago", hiding that the figure is
    // unknown.
    lblStarted->setText(up < 0 ? QStringLiteral("unknown") : QpAbout::uptimeText(up));
    const qint64 kb = QpAbout::availableMemoryKb();
    lblMemory->setText(kb < 0 ? QStringLiteral("unknown") : QpAbout::memoryText(kb));
    const int percent = QpAbout::availableMemoryPercent();
    lblResources->setText(percent < 0 ? QStringLiteral("unknown")
                                      : QpAbout::resourcesText(percent));
    lblCoprocessor->setText(QpAbout::hasFloatingPointUnit() ? QStringLiteral("Present")
                                                            : QStringLiteral("Not Present"));
    lblMode->setText(QpAbout::systemMode());
}

// The captions are written out again here, in row order, so a caption changed in the constructor
// must be changed here too.
QString frmAbout::summary() const {
    return QStringList{lblVersion->text(),
                       QStringLiteral("System Started: ") + lblStarted->text(),
                       QStringLiteral("Memory: ") + lblMemory->text(),
                       QStringLiteral("Memory Available: ") + lblResources->text(),
                       QStringLiteral("Math Coprocessor: ") + lblCoprocessor->text(),
                       QStringLiteral("Mode ") + lblMode->text()}
        .join(u'\n');
}

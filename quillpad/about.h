// frmAbout: the About box. It shows the program's name and version and
// figures of the running system, filled when it opens and refreshed every
// second: the time since the system started, the free memory, the share of
// memory still free, whether the processor has floating-point hardware, and
// the system's kernel and word size.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QTimer;

namespace QpAbout {

// "1 Day " or n + " Days " when at least a day has passed, then hours "#0",
// minutes "00", seconds "00" joined by ":", then " ago".
QString uptimeText(qint64 seconds);
// kb grouped by thousands with "," ("###,###,###"), then " KB Free".
QString memoryText(qint64 kb);
// percent + "%".
QString resourcesText(int percent);

// Figures of this system; -1 where unknown.
qint64 uptimeSeconds();       // from /proc/uptime
qint64 availableMemoryKb();   // MemAvailable of /proc/meminfo
int availableMemoryPercent(); // MemAvailable against MemTotal
bool hasFloatingPointUnit();  // the "fpu" flag of /proc/cpuinfo (always true on x86-64)
QString systemMode();         // e.g. "Linux 6.1.0 64-bit Mode"

} // namespace QpAbout

class frmAbout : public QDialog {
    Q_OBJECT
  public:
    explicit frmAbout(QWidget *parent = nullptr);

    // The texts shown, one "label value" per line, for the test seam.
    QString summary() const;

  private:
    void refresh();

    QLabel *lblVersion = nullptr;
    QLabel *lblStarted = nullptr;
    QLabel *lblMemory = nullptr;
    QLabel *lblResources = nullptr;
    QLabel *lblCoprocessor = nullptr;
    QLabel *lblMode = nullptr;
    QTimer *tmrRefresh = nullptr;
};

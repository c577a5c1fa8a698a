#pragma once

#include "web/upload/SiteCommands.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace kv::data {
class TProgramDataForm;
}

namespace kv::web {

// The "FTP" window: the progress of one site command. It stays responsive
// while the command waits for the server and offers Cancel; it is
// application-modal while shown, so no other command starts meanwhile.
class TFTPForm : public QDialog, public FtpDisplay {
    Q_OBJECT
public:
    explicit TFTPForm(QWidget* owner = nullptr);

    void showTitles(const QString& title, const QString& detail1, const QString& detail2) override;
    void setProcess(const QString& text) override;
    void setStatus(const QString& text) override;
    void showGauge(int maximum) override;
    void stepGauge() override;
    void hideGauge() override;
    void setFileBytes(qint64 done, qint64 total) override;
    bool keepGoing() override;

    bool canceled() const { return m_canceled; }

    QLabel* TitleLabel;
    QLabel* Detail1;
    QLabel* Detail2;
    QLabel* Process1;
    QProgressBar* Gauge1;
    QLabel* CountLabel;  // "n of N" of the gauge
    QLabel* FileBytes;
    QProgressBar* FileGauge;
    QLabel* StatusLabel;
    QPushButton* CancelButton;

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;  // Esc and the close button cancel

private:
    void setLabel(QLabel* label, const QString& text);
    bool m_canceled = false;
    int m_countTotal = 0;
    int m_countDone = 0;
};

using SiteCommand = SiteOutcome (*)(const SiteSettings&, FtpDisplay&, const HostKeyQuestion&);

// Runs the command with the catalogue's settings in the FTP window, closes
// it (logging off) and then shows the failure, or "Operation Canceled".
// True when the command went through.
bool RunSiteCommand(SiteCommand command, QWidget* owner);

// The question before an SFTP server's unknown host key is trusted.
bool AskToTrustHostKey(const QString& host, const QString& fingerprint);

// "Web Options": "Current Report Upload" and "Delete Web Site", each after
// its question. A generate directory that is not a folder of its own
// (CheckSiteSettings) is not sent.
void CurrentReportUploadClick(data::TProgramDataForm& dm, QWidget* owner);
void DeleteWebSiteClick(QWidget* owner);

}  // namespace kv::web
